#include "domain/stacking/output_run.hpp"

#include <optional>
#include <string>

#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "platform/file_system.hpp"
#include "util/time_text.hpp"

namespace corvane::output_run {

namespace fs = std::filesystem;
namespace files = platform::files;
using destination::path_text;
using output_plan::OutputItem;
using output_plan::OutputPlan;

namespace {

// Links the target to the source and proves both names lead to one file; its SHA-256.
std::string link_verified(const fs::path& source, const fs::path& target) {
  files::link(source, target);
  db::fault_points::reach("output link made");
  const file_transfer::Pinned made(target, false);
  const files::Status own = made.stat();
  const files::Status raw = files::status(source, false);
  if (own.file_id == 0 || own.device != raw.device || own.file_id != raw.file_id) {
    throw file_transfer::SourceChangedError(EAGAIN, LINK_MISMATCH, target);
  }
  return made.digest();
}

// Writes one item; its SHA-256.
std::string write_one(const destination_area::Area& area, const OutputItem& item, bool hardlink) {
  const destination_area::Scope way = area.writing(item.target.parent_path());
  db::fault_points::reach("output writing");
  return hardlink ? link_verified(item.source, item.target) : file_output::copy_verified(item.source, item.target);
}

manifest::Manifest run(db::Session&, const OutputPlan& plan, const Progress& progress) {
  if (!plan.can_execute()) throw output_plan::OutputError(std::string(NOT_SAFE));
  const destination_area::Area& area = *plan.area;
  const bool hardlink = plan.mode == output_plan::MODE_HARDLINK;
  area.confirm(hardlink ? 0 : static_cast<uint64_t>(plan.required_bytes));

  Json metadata = Json::object();
  metadata["project_id"] = plan.project_id;
  metadata["project_name"] = plan.project_name;
  metadata["stacking_plan_id"] = plan.stored_plan_id;
  metadata["stacking_plan_name"] = plan.stored_plan_name;
  metadata["output_mode"] = plan.mode;
  manifest::Manifest out =
      manifest::Manifest::create(plan.root, {.kind = std::string(manifest::STACKING_OUTPUT), .metadata = metadata});

  const std::vector<OutputItem> ready = plan.ready_items();
  const auto total = static_cast<int64_t>(ready.size());
  int64_t moved = 0;
  int64_t failed = 0;
  std::optional<std::string> area_changed;
  for (int64_t at = 0; at < total; ++at) {
    const OutputItem& item = ready[static_cast<size_t>(at)];
    if (progress) progress(at + 1, total, item);
    std::optional<std::string> error = area_changed;
    std::string digest;
    if (!error) {
      try {
        digest = write_one(area, item, hardlink);
      } catch (const destination::AreaChangedError& e) {
        area_changed = recorded_text(e);
        error = area_changed;
      } catch (const std::exception& e) {
        error = recorded_text(e);
      }
    }
    if (error) {
      out.record_failure({item.frame_id, path_text(item.source), path_text(item.target), *error, now_text()});
      ++failed;
      continue;
    }
    out.record({item.frame_id, path_text(item.source), path_text(item.target),
                std::string(hardlink ? OPERATION_HARDLINK : OPERATION_COPY), digest, item.size_bytes, now_text()});
    ++moved;
    db::fault_points::reach("output move recorded");
  }
  out.finish(moved, failed);
  return out;
}

}  // namespace

manifest::Manifest execute(db::Session& session, const OutputPlan& plan, const Progress& progress) {
  return db::ownership::coordinated(session, run, plan, progress);
}

std::vector<manifest::Manifest> output_manifests(int64_t project_id) {
  std::vector<manifest::Manifest> out;
  for (const fs::path& path : manifest::list_manifests(manifest::STACKING_OUTPUT)) {
    try {
      manifest::Manifest found = manifest::Manifest::open(path);
      const Json& header = found.run();
      const Json& project = record_json::member(header, "project_id");
      if (!project.is_number_integer()) continue;
      if (record_json::text_of(header, "run_kind") != manifest::STACKING_OUTPUT) continue;
      if (project.get<int64_t>() != project_id) continue;
      out.push_back(std::move(found));
    } catch (const std::exception&) {
      // A header that cannot be read is no output run.
    }
  }
  return out;
}

std::string output_state(const manifest::Manifest& output) {
  const std::string name = path_text(output.path().filename());
  for (const fs::path& path : manifest::list_manifests(manifest::STACKING_OUTPUT_REMOVAL)) {
    try {
      const manifest::Manifest removal = manifest::Manifest::open(path);
      if (record_json::text_of(removal.run(), "source_manifest") == name && removal.ended()) {
        return std::string(STATE_REMOVED);
      }
    } catch (const std::exception&) {
      // A removal record that cannot be read removed nothing that can be shown.
    }
  }
  const std::optional<Json> ended = output.ended();
  if (!ended) return std::string(STATE_INTERRUPTED);
  return record_json::id_of(record_json::member(*ended, "failed")).value_or(0) > 0 ? std::string(STATE_FAILED)
                                                                                     : std::string(STATE_WRITTEN);
}

}  // namespace corvane::output_run
