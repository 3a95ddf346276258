/*
 * Carries out an approved output plan and reads recorded outputs back. `execute` hands `run` to
 * the catalogue's coordination; `run` takes the file lock, settles open runs, confirms the
 * destination area, creates the manifest and records the plan, and only then deals with files,
 * those already present before the ready ones. For each ready file `write_one` puts the intent in
 * the journal and then makes the file, and `run` adds the move line afterwards. `stopped` and
 * `area_changed` carry a failure forward, so later ready files get a failed line without being
 * touched. `output_manifests` and `output_state` judge a run from its manifests alone.
 */
#include "domain/stacking/output_run.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/reconcile.hpp"
#include "platform/file_system.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::output_run {

namespace fs = std::filesystem;
namespace files = platform::files;
using destination::path_text;
using output_plan::OutputItem;
using output_plan::OutputPlan;

namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.stacking.output_run");
  return instance;
}

// The run's record cannot be written: no further file is written without one.
class RecordStopped : public std::runtime_error {
 public:
  explicit RecordStopped(const std::string& message) : std::runtime_error(message) {}
};

// This one sentence serves as the message of `RecordStopped`, as the error of the failed lines
// that follow, and as "stopped" in the end line.
std::string record_stop_text(const std::exception& e) {
  return std::string(RECORD_FAILED) + " (" + recorded_text(e) + "), so no further file is written";
}

// `take_back` compares all four values, so a file rewritten in place under the same id still
// counts as another file once its size or modification time differs.
manifest::WrittenFile written_of(const files::Status& status) {
  return {status.device, status.file_id, status.size, status.modified_ns};
}

// Links the target to the held source and proves both names lead to it; its SHA-256.
std::string link_verified(const fs::path& source, const fs::path& target, const files::Status& held) {
  files::link(source, target);
  db::fault_points::reach("output link made");
  const file_transfer::Pinned made(target, false);
  const files::Status own = made.stat();
  const files::Status raw = files::status(source, false);
  // Three views must agree: the new name, the source name as it is now, and the source as it was
  // held. If the source name was switched from file 7 to file 9 before the link was made, the
  // first two both say 9 and only the comparison with the held 7 notices. An id of 0 is refused,
  // because two files without a usable id would seem equal.
  const bool same = own.file_id != 0 && own.device == raw.device && own.file_id == raw.file_id &&
                    raw.device == held.device && raw.file_id == held.file_id;
  if (!same) throw file_transfer::SourceChangedError(EAGAIN, LINK_MISMATCH, target);
  return made.digest();
}

// Announces one item in the journal and writes it; the move line of what was written.
// `announced` holds the intent once it is on the device.
manifest::MoveRecord write_one(manifest::Manifest& out, const destination_area::Area& area, const OutputItem& item,
                               int64_t position, bool hardlink, std::optional<manifest::Intent>& announced) {
  // `way` lives until the function returns, so it covers the transfer and also the status read of
  // the finished file.
  const destination_area::Scope way = area.writing(item.target.parent_path());
  db::fault_points::reach("output writing");
  const file_transfer::Pinned held(item.source, false);
  const files::Status& status = held.held_status();
  manifest::Intent in;
  // The operation number joins this intent to its later move or failed line.
  in.op = out.next_op();
  in.item = position;
  in.role = std::string(manifest::ROLE_PRIMARY);
  in.frame_id = item.frame_id;
  in.source = path_text(item.source);
  in.target = path_text(item.target);
  in.identity = file_transfer::Pinned::identity_of(status);
  in.size = status.size;
  in.at = now_text();
  in.device = status.device;
  in.sample = held.sample();
  // A hard link appears under its final name at once, so only a copy has a partial name. The same
  // `in.partial` is handed to the copy below, which keeps the journal and the file on disk in
  // agreement.
  if (!hardlink) in.partial = path_text(file_transfer::partial_path(item.target).filename());
  // Only a journal failure becomes `RecordStopped`. That lets `run` end all writing for it, while
  // an ordinary error in the transfer costs just this one file.
  try {
    out.intend(in);
  } catch (const std::exception& e) {
    throw RecordStopped(record_stop_text(e));
  }
  // Set only after `intend` has returned, so a failed line never quotes an operation number whose
  // intent was not written.
  announced = in;
  db::fault_points::reach("output intent flushed");
  // The source was pinned before the intent was built, and its identity goes along with the copy
  // or is compared by `link_verified`, so what gets written is tied to the file the journal
  // describes.
  const std::string digest =
      hardlink ? link_verified(item.source, item.target, status)
               : file_transfer::copy(item.source, item.target, file_transfer::SourceCheck::read_again, std::nullopt,
                                     file_transfer::CopyCache::keep, nullptr, in.partial, in.identity);
  manifest::MoveRecord move{item.frame_id,
                            in.source,
                            in.target,
                            std::string(hardlink ? OPERATION_HARDLINK : OPERATION_COPY),
                            digest,
                            item.size_bytes,
                            now_text(),
                            in.op,
                            position,
                            std::nullopt};
  // Read after the transfer, because this identity describes the published file. `run` also passes
  // it to `take_back` when the move line fails.
  move.written = written_of(files::status(item.target, false));
  return move;
}

// A file the plan found already at its target, verified again: still a regular file reached below
// the root without a link, with the bytes of its source (a link: that very file). The record of
// what was verified; OutputError PRESENT_CHANGED when it no longer is.
manifest::MoveRecord verified_present(const OutputItem& item) {
  const file_transfer::Pinned there(item.target, false);
  // Resolving the parent folder and comparing the result with the path as given shows whether a
  // link now sits somewhere on the way.
  if (!destination::_same_path(files::real_path(item.target.parent_path()), item.target.parent_path())) {
    throw output_plan::OutputError(std::string(PRESENT_CHANGED));
  }
  const file_transfer::Pinned raw(item.source, false);
  const files::Status own = there.stat();
  const files::Status source = raw.stat();
  // What is found decides the recorded operation, not the plan's mode: a target that shares its
  // source's device and id is recorded as a hard link even in a copy plan.
  const bool linked = own.file_id != 0 && own.device == source.device && own.file_id == source.file_id;
  // The sizes are compared first, so files of 10 and 12 bytes are told apart without hashing
  // either.
  if (own.size != source.size) throw output_plan::OutputError(std::string(PRESENT_CHANGED));
  std::string digest = there.digest();
  // With a hard link both names lead to the same data, and a second hash would prove nothing more.
  if (!linked && raw.digest() != digest) throw output_plan::OutputError(std::string(PRESENT_CHANGED));
  // Operation number and position stay empty, since no intent was announced for a file that was
  // already there.
  return {item.frame_id,
          path_text(item.source),
          path_text(item.target),
          std::string(linked ? OPERATION_HARDLINK : OPERATION_COPY),
          std::move(digest),
          item.size_bytes,
          now_text(),
          std::nullopt,
          std::nullopt,
          written_of(own)};
}

// Removes a file this run wrote but could not record, while it is still that file: nobody would
// ever know to remove it otherwise.
void take_back(const fs::path& target, const std::optional<manifest::WrittenFile>& written) {
  // Removal is a best effort: an error is only logged, because the caller still has to record the
  // failure and stop the run.
  try {
    file_transfer::Pinned made(target, true);
    // Without a known identity, or with one value different, the file is left alone, as it may
    // belong to somebody else by now.
    if (!written || written_of(made.stat()) != *written) return;
    made.unlink();
  } catch (const std::exception& e) {
    logger().warning("could not remove the unrecorded output " + path_text(target) + ": " + recorded_text(e));
  }
}

// One file-run at a time: the check of interrupted runs must never settle an output being written.
db::named_locks::Held file_operations_lock() {
  // Callers see one kind of "busy" for file runs, with the original lock error nested inside. The
  // returned hold has to be kept for as long as files are handled.
  try {
    return db::named_locks::hold(file_operations::LOCK_KEY);
  } catch (const db::BackupBusy&) {
    std::throw_with_nested(file_operations::FileOperationsBusy());
  }
}

// Until the manifest is created an error simply leaves the function. After that, errors of single
// files become failed lines, and only a failure to record the plan is still thrown from the
// recording steps.
manifest::Manifest run(db::Session& session, const OutputPlan& plan, const Progress& progress,
                       const ShouldStop& should_stop) {
  if (!plan.can_execute()) throw output_plan::OutputError(std::string(NOT_SAFE));
  // Taken before the reconcile pass and held until `run` returns, so no other holder of this lock
  // can work between settling the old runs and writing the new one.
  const db::named_locks::Held lock = file_operations_lock();
  auto settled = std::make_shared<const reconcile::Report>(reconcile::run(session, true));
  const destination_area::Area& area = *plan.area;
  const bool hardlink = plan.mode == output_plan::MODE_HARDLINK;
  // Hard links take no room for file data, so no bytes are asked for; copies need the plan's full
  // sum.
  area.confirm(hardlink ? 0 : static_cast<uint64_t>(plan.required_bytes));

  Json metadata = Json::object();
  metadata["project_id"] = plan.project_id;
  metadata["project_name"] = plan.project_name;
  metadata["stacking_plan_id"] = plan.stored_plan_id;
  metadata["stacking_plan_name"] = plan.stored_plan_name;
  metadata["output_mode"] = plan.mode;
  manifest::Manifest out = manifest::Manifest::create(
      plan.root, {.kind = std::string(manifest::STACKING_OUTPUT), .metadata = metadata, .journal = true});
  out.settled_before = settled;

  const std::vector<OutputItem> ready = plan.ready_items();
  const auto total = static_cast<int64_t>(ready.size());
  std::vector<manifest::PlannedItem> planned;
  planned.reserve(ready.size());
  for (int64_t at = 0; at < total; ++at) {
    const OutputItem& item = ready[static_cast<size_t>(at)];
    // Positions count from 1, so index 0 becomes position 1. The second loop derives them from the
    // same list, which keeps plan, intent and result lines in step.
    planned.push_back({at + 1, item.frame_id, path_text(item.source), path_text(item.target), {}});
  }
  // No file has been touched yet, so the run can be closed with zero counts before the error goes
  // on to the caller.
  try {
    out.record_plan(planned);
  } catch (const std::exception& e) {
    try {
      Json counts = Json::object();
      counts["stopped"] = "the approved plan could not be written to the run's record";
      out.finish(0, 0, 0, counts);
    } catch (const std::exception&) {
      // The next check of interrupted runs closes it.
    }
    // The inner handler has ended here, so this rethrows the error of `record_plan` and not one
    // from `finish`.
    throw;
  }

  int64_t moved = 0;
  int64_t failed = 0;
  int64_t present = 0;
  // Both end the writing but are recorded differently: after `stopped` the remaining files are
  // "not attempted", after `area_changed` they are "not moved".
  std::optional<std::string> area_changed;
  std::optional<std::string> stopped;
  // The files already there are this output's as much as those it writes: recorded first, so no
  // removal of an earlier output takes them away and this output's own removal counts them.
  for (const OutputItem& item : plan.items) {
    if (item.status != output_plan::ALREADY_PRESENT || stopped) continue;
    std::optional<manifest::MoveRecord> verified;
    try {
      verified = verified_present(item);
    } catch (const std::exception& e) {
      try {
        out.record_failure({item.frame_id, path_text(item.source), path_text(item.target), recorded_text(e),
                            now_text()});
      } catch (const std::exception& again) {
        logger().warning("could not record the failure of " + path_text(item.source) + ": " + recorded_text(again));
      }
      // Counted even when the failed line could not be written, and the run goes on with the next
      // file.
      ++failed;
      continue;
    }
    Json line = manifest::line_of(*verified);
    line["kind"] = std::string(manifest::PRESENT_LINE);
    try {
      out._write(line);
    } catch (const std::exception& e) {
      // Set before the ready loop starts, so no ready file is written once a present line has
      // failed.
      stopped = record_stop_text(e);
      continue;
    }
    ++present;
  }
  for (int64_t at = 0; at < total; ++at) {
    const OutputItem& item = ready[static_cast<size_t>(at)];
    const int64_t position = at + 1;
    if (!stopped && progress) progress(position, total, item);
    // The answer already applies to the current item. With five ready files and a stop at the
    // third, two are written and the third to fifth get failed lines, giving moved 2 and failed 3.
    if (!stopped && should_stop && should_stop()) stopped = std::string(STOP_ASKED);
    const auto fail = [&](const std::string& error, std::optional<int64_t> op, std::string_view state) {
      try {
        out.record_failure({item.frame_id, path_text(item.source), path_text(item.target), error, now_text(), op,
                            position, std::string(state)});
      } catch (const std::exception& e) {
        logger().warning("could not record the failure of " + path_text(item.source) + ": " + recorded_text(e));
      }
      ++failed;
    };
    if (stopped) {
      fail("RunStoppedError: " + *stopped, std::nullopt, manifest::FAILED_NOT_ATTEMPTED);
      continue;
    }
    if (area_changed) {
      fail(*area_changed, std::nullopt, manifest::FAILED_NOT_MOVED);
      continue;
    }
    // Declared outside the `try` so that the handlers can still see whether the intent was written
    // before the error.
    std::optional<manifest::Intent> announced;
    std::optional<manifest::MoveRecord> written;
    try {
      written = write_one(out, area, item, position, hardlink, announced);
    } catch (const RecordStopped& e) {
      stopped = e.what();
      fail("RunStoppedError: " + *stopped, std::nullopt, manifest::FAILED_NOT_ATTEMPTED);
      continue;
    } catch (const destination::AreaChangedError& e) {
      area_changed = recorded_text(e);
      fail(*area_changed, announced ? std::optional<int64_t>(announced->op) : std::nullopt, manifest::FAILED_NOT_MOVED);
      continue;
    } catch (const std::exception& e) {
      fail(recorded_text(e), announced ? std::optional<int64_t>(announced->op) : std::nullopt,
           manifest::FAILED_NOT_MOVED);
      continue;
    }
    try {
      out.record(*written);
    } catch (const std::exception& e) {
      logger().warning("the output " + written->target + " is not recorded: " + recorded_text(e));
      // For a hard link this takes away only the name just added; the raw file keeps its own.
      take_back(item.target, written->written);
      stopped = record_stop_text(e);
      fail("RunStoppedError: " + *stopped, written->op, manifest::FAILED_NOT_MOVED);
      continue;
    }
    ++moved;
    db::fault_points::reach("output move recorded");
  }
  db::fault_points::reach("output before the end line");
  Json counts = Json::object();
  counts["present"] = present;
  // Added only when there is a stop, because `output_state` recognises a stopped run by this
  // member being there.
  if (stopped) counts["stopped"] = *stopped;
  try {
    out.finish(moved, failed, std::nullopt, counts);
  } catch (const std::exception& e) {
    // The run stays open; the next check of interrupted runs closes it.
    logger().warning("could not close the record " + path_text(out.path().filename()) + ": " + recorded_text(e));
  }
  return out;
}

}  // namespace

manifest::Manifest execute(db::Session& session, const OutputPlan& plan, const Progress& progress,
                           const ShouldStop& should_stop) {
  return db::ownership::coordinated(session, run, plan, progress, should_stop);
}

std::vector<manifest::Manifest> output_manifests(int64_t project_id) {
  std::vector<manifest::Manifest> out;
  // The result keeps the order of `list_manifests`; nothing is sorted here.
  for (const fs::path& path : manifest::list_manifests(manifest::STACKING_OUTPUT)) {
    try {
      manifest::Manifest found = manifest::Manifest::open(path);
      const Json& header = found.run();
      const Json& project = record_json::member(header, "project_id");
      // The type is checked before `get`, so a header without a whole-number project id is
      // skipped.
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
  // Removals are looked at first, so even an interrupted output is "removed" once a finished
  // removal names it. The match uses the file name alone, not the folder.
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
  // Tested before the failed count, since files left out by a stop are counted as failed too: a
  // run with failed 3 and a stop is "stopped", not "failed".
  if (record_json::text_of(*ended, "stopped")) return std::string(STATE_STOPPED);
  return record_json::id_of(record_json::member(*ended, "failed")).value_or(0) > 0 ? std::string(STATE_FAILED)
                                                                                     : std::string(STATE_WRITTEN);
}

}  // namespace corvane::output_run
