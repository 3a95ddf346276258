/*
 * Turns finished stacking runs into selectable groups, works out where each intermediate of the
 * chosen groups goes below one destination, and hands the moves to the durable run. build_plan
 * lists the groups afresh, so a key kept from an earlier listing counts only while it still names
 * a candidate. It then walks the artifact records once and gives each item a status, which
 * can_execute weighs and execute insists on. The group key ties both halves together: it is
 * derived once from the candidate and once from each record's path and signature, so both must go
 * through group_key.
 */
#include "domain/tidying/offload.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/headers/wbpp.hpp"
#include "domain/ingest/processing_figures.hpp"
#include "domain/tidying/move_plans.hpp"
#include "platform/file_system.hpp"
#include "util/text.hpp"

namespace corvane::offload {
namespace {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  for (std::string& part : split(path, "/")) {
    // Dropping empty parts makes "/a//b/" and "a/b" both give two components, so the depth of a
    // path and of its run can be compared by count.
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

std::string group_key(std::string_view run, std::string_view signature) {
  return std::string(run) + "|" + std::string(signature);
}

std::vector<OffloadGroup> groups(db::Session& session) {
  std::vector<OffloadGroup> out;
  for (const processing_figures::CleanupCandidate& candidate : processing_figures::cleanup_candidates(session)) {
    OffloadGroup group{.key = group_key(candidate.run, candidate.config_signature),
                       .run = candidate.run,
                       .configuration = candidate.configuration(),
                       .project_name = candidate.project_name,
                       .master_files = candidate.master_files,
                       .files = candidate.files(),
                       .bytes = candidate.reclaimable_bytes(),
                       .stages = {}};
    for (const processing_figures::StageSummary& stage : candidate.stages) {
      // Entries without a stage name, without files or for masters stay out, so the list names
      // only stages that hold something to move.
      if (stage.stage && stage.files > 0 && !stage.is_master()) group.stages.push_back(*stage.stage);
    }
    out.push_back(std::move(group));
  }
  return out;
}

// For run "x/y/z" and path "x/y/z/registered/a.fit" the last two run folders "y/z" are kept and
// the path after its first three components is added, giving "y/z/registered/a.fit".
std::string relative_target(std::string_view relative_path, std::string_view run) {
  const std::vector<std::string> path = components(relative_path);
  const std::vector<std::string> folders = components(run);
  if (folders.empty()) return path.empty() ? std::string() : path.back();
  std::vector<std::string> out(folders.size() > 1 ? folders.end() - 2 : folders.begin(), folders.end());
  // The length check keeps the start iterator inside the path; a path no deeper than its run adds
  // nothing.
  if (path.size() > folders.size()) out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(folders.size()), path.end());
  return join(out, "/");
}

std::vector<OffloadItem> OffloadPlan::ready_items() const { return move_plans::ready(items); }

std::vector<OffloadItem> OffloadPlan::blocked_items() const { return move_plans::blocked(items, BLOCKING); }

int64_t OffloadPlan::required_bytes() const {
  return move_plans::required_bytes(items, copied, [](const OffloadItem& item) { return item.artifact_id; });
}

std::optional<bool> OffloadPlan::enough_space() const {
  return move_plans::enough_space(required_bytes(), free_bytes);
}

bool OffloadPlan::can_execute() const {
  // An unknown answer passes here, because an empty optional compares unequal to false; only a
  // definite lack of space stops the plan.
  return !ready_items().empty() && blocked_items().empty() && !root_issue && !destination_issue && area &&
         enough_space() != false;
}

OffloadPlan build_plan(db::Session& db, const std::set<std::string>& keys, const fs::path& root) {
  const destination_area::Area area = destination_area::approve(root);
  destination_area::Targets targets(area);
  OffloadPlan plan;
  plan.root = area.root;
  for (OffloadGroup& group : groups(db)) {
    if (keys.contains(group.key)) plan.groups.push_back(std::move(group));
  }
  if (plan.groups.empty()) throw OffloadError(NO_RUN_SELECTED);
  std::set<std::string> chosen;
  for (const OffloadGroup& group : plan.groups) chosen.insert(group.key);

  const auto mounts = move_plans::mounts(db);
  move_plans::Routes routes;
  move_plans::Volumes volumes;
  // Shared by the target checks of all rows, so it has to live outside the row callback.
  std::set<std::string> claimed;
  std::set<int64_t> copied;
  db.each(
      "SELECT id, storage_location_id, relative_path, file_size_bytes, config_signature FROM pipeline_artifact "
      "WHERE config_signature IS NOT NULL AND pipeline_stage IS NOT NULL AND pipeline_stage <> 'master' "
      "ORDER BY relative_path, id",
      {}, [&](const db::Row& row) {
        const std::string relative_path = row.text(2);
        // A path without a pipeline root counts as the empty run, which gives the same key as a
        // group whose run is empty.
        const std::string run = wbpp::pipeline_root(relative_path).value_or("");
        const std::string key = group_key(run, row.text(4));
        if (!chosen.contains(key)) return;
        const auto mount_of = mounts.find(row.integer(1));
        const std::optional<std::string> mount = mount_of == mounts.end() ? std::nullopt : mount_of->second;
        const move_plans::Located at = move_plans::locate(relative_path, mount);
        OffloadItem item{.artifact_id = row.integer(0),
                         .key = key,
                         .source = at.path,
                         .target = {},
                         .relative_target = {},
                         .size_bytes = row.opt_integer(3).value_or(0),
                         .status = std::string(file_output::READY),
                         .reason = std::nullopt,
                         .source_route = std::nullopt};
        const std::string relative = relative_target(relative_path, run);
        item.relative_target = destination::text_path(relative);
        item.target = plan.root / item.relative_target;
        if (const auto found = move_plans::regular_file(at)) {
          item.source_route = routes.of(at.path.parent_path());
          // A record with no size or with size 0 takes the size found on disk, so that the space
          // estimate does not count it as nothing.
          if (item.size_bytes == 0) item.size_bytes = static_cast<int64_t>(found->size);
        } else {
          item.status = file_output::SOURCE_MISSING;
          item.reason = destination::Reason(NOT_THERE);
        }
        const bool copies = area.crosses_file_system(item.source);
        // Checked even when the source is missing; the helper receives the status and reason set
        // so far and may change them, so the test for READY has to come after it.
        move_plans::take_target_check(file_output::check_target(targets, claimed, relative, copies), item.status,
                                      item.reason);
        if (item.status == file_output::READY) {
          // Only items that are still ready count as copied or as freeing the archive; a blocked
          // item will not move.
          if (copies) copied.insert(item.artifact_id);
          if (!volumes.same(item.source, item.target)) plan.frees_archive = true;
        }
        plan.items.push_back(std::move(item));
      });
  plan.free_bytes = file_output::free_bytes(plan.root);
  plan.root_issue = file_output::destination_issue(db, plan.root);
  plan.area = area;
  plan.destination_issue = area.issue;
  plan.copied = std::move(copied);
  return plan;
}

manifest::Manifest execute(db::Session& db, const OffloadPlan& plan, const Progress& on_progress) {
  if (!plan.can_execute()) throw OffloadError(PLAN_NOT_SAFE);
  const std::vector<OffloadItem> ready = plan.ready_items();
  organizer::OrganisePlan moves;
  moves.root = plan.root;
  moves.area = plan.area;
  moves.required_bytes = plan.required_bytes();
  if (plan.free_bytes) moves.free_bytes = static_cast<int64_t>(*plan.free_bytes);
  for (const OffloadItem& item : ready) {
    // The moves are added in the order of the ready items, and the progress callback relies on
    // that to find the item by position.
    moves.moves.push_back(organizer::PlannedMove{item.artifact_id, item.source, item.target, {}, item.source_route});
  }
  Json header = Json::object();
  header["runs"] = Json::array();
  // One entry per group, so a run chosen in two configurations is listed twice.
  for (const OffloadGroup& group : plan.groups) header["runs"].push_back(group.run);
  const durable_run::Progress progress = [&](int64_t index, int64_t total, const organizer::PlannedMove&) {
    // Positions start at 1, so position 1 is ready item 0; at() throws on a position outside the
    // list instead of reading past it.
    if (on_progress) on_progress(index, total, ready.at(static_cast<size_t>(index - 1)));
  };
  return durable_run::execute(db, moves, progress, manifest::OFFLOAD, header);
}

run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored) {
  return durable_run::undo(db, manifest, on_restored);
}

}  // namespace corvane::offload
