/*
 * Restores files of one backup version into a chosen folder in two stages. The preview reads the
 * inventory, locates, measures and hashes files, and gathers items and errors into a plan; the run
 * refuses a plan that has errors, has no items or lacks room. The run creates its journal, then
 * its history session, and then copies through `copy_verified`, which calls back to locate each
 * target and to account for each outcome. The first failure or stop ends the copying, yet the
 * journal and the history are still brought to an end before that failure passes on. Copying works
 * with or without a helper session and ends in the same callbacks.
 */
#include "domain/backup/repository/recovery.hpp"

#include <cerrno>
#include <cstring>

#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/fileops/file_output.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_recovery {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;
using backup_plan::_check_stop;

// Whether `path` is `folder` or lies below it, as this platform compares paths.
bool within(const fs::path& path, const fs::path& folder) {
  const std::string inner = repo::case_key(path.lexically_normal().generic_string());
  // A folder spelled with a closing slash keeps it through normalising, so it is cut off here;
  // otherwise "/a/b" would not equal "/a/b/".
  std::string outer = repo::case_key(folder.lexically_normal().generic_string());
  while (outer.size() > 1 && outer.back() == '/') outer.pop_back();
  // The added slash keeps out a neighbour that merely begins alike: for the folder "/a/b",
  // "/a/b/x" lies within but "/a/bc/x" does not. The root "/" already ends in one and is used as
  // it stands.
  return inner == outer || inner.starts_with(outer == "/" ? outer : outer + "/");
}

// The status of a file, none when nothing is there.
std::optional<backup_io::StatResult> stat_if_there(const fs::path& path) {
  try {
    return backup_io::stat(path);
  } catch (const OSError& e) {
    // Only ENOENT counts as absence. A refused or failed look passes on, so a target that cannot
    // be examined is not taken for a free place.
    if (e.error_number() == ENOENT) return std::nullopt;
    throw;
  }
}

// Whether a measured path is there; an error other than its absence is raised.
bool there(const backup_io::NameStatus& measured) {
  if (!measured.error) return true;
  try {
    // A stored error can only be examined by raising it again; an exception that is not an OSError
    // leaves this function unchanged.
    std::rethrow_exception(measured.error);
  } catch (const OSError& e) {
    if (e.error_number() == ENOENT) return false;
    throw;
  }
}

// Free bytes at the folder, or none when they cannot be learnt. None does not block a plan:
// `can_execute` compares the room only when it is known.
std::optional<int64_t> free_space(const fs::path& folder) {
  try {
    if (backup_io::current()) {
      const Json usage = backup_io::file_operation("disk_usage", folder);
      // The helper's answer counts only as a list of three whose last value is a whole number; in
      // any other shape the room is unknown.
      if (usage.is_array() && usage.size() == 3 && usage[2].is_number_integer()) return usage[2].get<int64_t>();
      return std::nullopt;
    }
    const auto free = file_output::free_bytes(folder);
    return free ? std::optional<int64_t>(static_cast<int64_t>(*free)) : std::nullopt;
  } catch (const backup_io::OperationStopped&) {
    // A stop must end the preview, so only a file error is turned into unknown room.
    throw;
  } catch (const OSError&) {
    return std::nullopt;
  }
}

// The target path relative to the plan's folder, with forward slashes.
std::string relative_of(const RecoveryPlan& plan, const RecoveryItem& item) {
  return item.target.lexically_relative(plan.root).generic_string();
}

// Works in passes: choose the entries, locate all their paths, measure them, then check one item
// after another. A file error or mismatch of one item becomes an error text, so a single preview
// can show many problems; a stop, or an exception while locating paths, ends the whole preview
// without a plan.
RecoveryPlan planned(const fs::path& root, const std::string& inventory, const fs::path& target,
                     const PlanOptions& options) {
  const Json version = repo::read_inventory(root, inventory);
  RecoveryPlan plan;
  // `recovery_plan` has set this thread's limit before calling; keeping it in the plan lets
  // `recover` run at the speed of the preview.
  plan.speed_limit_mibps = backup_io::speed_limit();
  plan.backup_id = version["id"].get<std::string>();
  plan.source_root = root.string();
  plan.name = version.contains("name") && version["name"].is_string() ? version["name"].get<std::string>() : "";
  plan.total_files = static_cast<int64_t>(version["entries"].size());

  // Both folders are resolved before they are compared, so the check does not depend on how the
  // target was spelled. The resolved target also becomes the base from which `relative_of` later
  // derives each relative path.
  const fs::path resolved_root = backup_io::resolve(root);
  plan.root = backup_io::resolve(target);
  if (within(plan.root, resolved_root)) throw ValueError(INSIDE_DESTINATION);

  std::vector<const Json*> chosen;
  int64_t planned_bytes = 0;
  for (const Json& entry : version["entries"]) {
    // Without a selection every entry is chosen. A selected name that the inventory does not hold
    // simply matches nothing and gives no error.
    if (options.selected && !options.selected->contains(entry["relative"].get<std::string>())) continue;
    chosen.push_back(&entry);
    planned_bytes += entry["size"].get<int64_t>();
  }
  // The destination total is an upper bound: only targets that already exist are hashed, and
  // completing the task later closes the difference. Without source checks the first task has no
  // bytes and is skipped.
  Recorder recorder({Task{"recovery_source", options.verify_sources ? planned_bytes : 0, std::string(backup_activity::BYTES)},
                     Task{"recovery_destination", planned_bytes, std::string(backup_activity::BYTES)},
                     Task{"recovery_space", 1, std::string(backup_activity::STEP)}},
                    options.telemetry);
  if (!options.verify_sources) recorder.skip("recovery_source");
  try {
    // Every object and target located first, then measured folder by folder.
    std::vector<fs::path> sources;
    std::vector<fs::path> targets;
    sources.reserve(chosen.size());
    targets.reserve(chosen.size());
    for (const Json* entry : chosen) {
      _check_stop(options.stop);
      sources.push_back(repo::_inside(root, (*entry)["object"].get_ref<const std::string&>()));
      targets.push_back(repo::_inside(plan.root, (*entry)["relative"].get_ref<const std::string&>()));
    }
    // Left empty when the sources are to be hashed, so `source_statuses[k]` may be read only in
    // the branch where `verify_sources` is off.
    const std::vector<backup_io::NameStatus> source_statuses =
        options.verify_sources ? std::vector<backup_io::NameStatus>() : backup_io::stat_paths(sources);
    const std::vector<backup_io::NameStatus> target_statuses = backup_io::stat_paths(targets);
    std::set<std::string> claimed;
    int64_t hashed_sources = 0;
    int64_t hashed_targets = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
      const Json* entry = chosen[k];
      _check_stop(options.stop);
      const std::string& digest = (*entry)["digest"].get_ref<const std::string&>();
      const int64_t size = (*entry)["size"].get<int64_t>();
      RecoveryItem item;
      item.source = sources[k];
      item.target = targets[k];
      item.digest = digest;
      item.size = size;
      if (const auto stamp = entry->find("mtime_ns"); stamp != entry->end() && stamp->is_number_integer())
        item.mtime_ns = stamp->get<int64_t>();
      const std::string shown = item.target.string();
      // Compared without regard to case, as "M31/a.fits" and "m31/A.fits" may be one file on the
      // target volume. The second one adds the error but is still checked and kept as an item; the
      // error alone is enough to block the run.
      if (!claimed.insert(casefold(shown)).second) plan.errors.push_back(MULTIPLE_FILES + shown);
      const std::string name = item.target.filename().string();
      try {
        if (options.windows_rules && repo::too_long_for_windows(shown)) {
          plan.errors.push_back(cat(shown, ": ", repo::PATH_TOO_LONG));
          continue;
        }
        if (options.verify_sources) {
          // The callback counts the bytes of the current file only, so the files hashed before are
          // added: after files of 100 and 50 bytes, 20 bytes into the third are told as 170.
          const int64_t base = hashed_sources;
          const std::string found = backup_plan::digest_file(item.source, [&](int64_t bytes) {
            recorder.update("recovery_source", base + bytes, name);
          });
          hashed_sources += size;
          if (found != digest) {
            plan.errors.push_back(cat(shown, ": ", OBJECT_DAMAGED));
            continue;
          }
        } else {
          // Raised inside this item's try, so a file error becomes a line in `errors`; the status
          // is read only once an error is ruled out.
          if (source_statuses[k].error) std::rethrow_exception(source_statuses[k].error);
          if (source_statuses[k].status->size != size) {
            plan.errors.push_back(cat(shown, ": ", UNEXPECTED_SIZE));
            continue;
          }
        }
        // A target that is already there is compared by content, not by size or time. Equal
        // content makes the item present and spares its copy; other content is an error and blocks
        // the run.
        if (there(target_statuses[k])) {
          const int64_t base = hashed_targets;
          const std::string found = backup_plan::digest_file(item.target, [&](int64_t bytes) {
            recorder.update("recovery_destination", base + bytes, name);
          });
          hashed_targets += size;
          if (found != digest) {
            plan.errors.push_back(cat(shown, ": ", DIFFERENT_FILE));
            continue;
          }
          item.present = true;
        }
      } catch (const OSError& e) {
        // Only file errors are gathered per item. Other exceptions reach the outer handlers, which
        // close the recorder and pass them on.
        plan.errors.push_back(cat(shown, ": ", e.message()));
        continue;
      }
      plan.items.push_back(std::move(item));
    }
    if (options.verify_sources) recorder.complete("recovery_source");
    recorder.complete("recovery_destination");
    recorder.update("recovery_space", 0);
    plan.free_bytes = free_space(plan.root);
    recorder.complete("recovery_space");
  } catch (const backup_io::OperationStopped&) {
    recorder.finish(std::string(backup_activity::STOPPED));
    throw;
  } catch (...) {
    recorder.finish(std::string(backup_activity::FAILED));
    throw;
  }
  // Gathered errors mark the activity as failed, yet the plan is still returned so that the caller
  // can show them.
  recorder.finish(std::string(plan.errors.empty() ? backup_activity::COMPLETE : backup_activity::FAILED));
  return plan;
}

// Move lines journaled a block at a time.
constexpr size_t MOVE_BLOCK = 256;

// The move lines not yet written when a recovery ends early, before its failure line (a journal
// that cannot be written is logged, as the failure is what passes on).
void journal_pending(manifest::Manifest& journal, std::vector<manifest::MoveRecord>& moves) noexcept {
  try {
    journal.record_moves(moves);
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot journal the recovered files", std::current_exception());
  }
  // Cleared whether or not the write succeeded, so these lines are not offered to the journal
  // again.
  moves.clear();
}

// One recovery, inside its lock, speed limit and catalogue activity.
manifest::Manifest recovered(const RecoveryPlan& plan, const RecoverOptions& options) {
  // Checked before the journal is created, so a refused plan leaves neither a journal nor a
  // history session behind.
  if (!plan.can_execute()) throw ValueError(CANNOT_EXECUTE);
  manifest::Manifest::Options journal_options;
  journal_options.kind = JOURNAL_KIND;
  journal_options.metadata["backup_id"] = plan.backup_id ? Json(*plan.backup_id) : Json();
  journal_options.metadata["selected_files"] = static_cast<int64_t>(plan.items.size());
  journal_options.metadata["preview"] = preview(plan);
  manifest::Manifest journal = manifest::Manifest::create(plan.root, journal_options);
  db::fault_points::reach("recovery-journal-created");

  backup_history::RecoveryStart start;
  start.backup_id = plan.backup_id;
  start.name = plan.name;
  start.source_root = plan.source_root;
  start.root = plan.root.string();
  start.total_files = plan.total_files;
  start.items = static_cast<int64_t>(plan.items.size());
  const std::string session_id = backup_history::begin(start, journal);
  db::fault_points::reach("recovery-history-begun");
  // The caller learns the session's id before the first file is copied.
  if (options.begun) options.begun(session_id);

  int64_t all_bytes = 0;
  for (const RecoveryItem& item : plan.items) all_bytes += item.size;
  // The two totals differ when files are already there, since those are hashed again but not
  // copied: with a present item of 100 bytes and a missing one of 300, the copy total is 300 and
  // the verify total 400.
  Recorder recorder({Task{"recovery_copy", plan.required_bytes(), std::string(backup_activity::BYTES)},
                     Task{"recovery_verify", all_bytes, std::string(backup_activity::BYTES)},
                     Task{"finalize", 1, std::string(backup_activity::STEP)}},
                    options.telemetry);

  std::string state = std::string(backup_activity::COMPLETE);
  std::optional<std::string> error;
  std::exception_ptr failure;
  int64_t copied = 0;
  int64_t reused = 0;
  std::vector<manifest::MoveRecord> moves;
  Json details = Json::array();
  const auto total = static_cast<int64_t>(plan.items.size());
  // The item being handled while it is not yet finished, for a failure's journal line.
  size_t at = 0;
  bool finished = false;
  try {
    int64_t copied_bytes = 0;
    int64_t verified_bytes = 0;
    int64_t done = 0;
    // Move lines a block at a time, in their order: the helper publishes a whole request's files
    // before this process hears of any, so a line per file would only cost an append each.
    const auto journal_moves = [&] {
      // The lines leave `moves` before the write. Should the write throw, `journal_pending` finds
      // them gone and does not journal the same block twice.
      std::vector<manifest::MoveRecord> block;
      block.swap(moves);
      journal.record_moves(block);
    };
    // The folders below the target may have changed since the review: each target must still
    // lead inside the target folder when its turn comes.
    std::vector<fs::path> targets(plan.items.size());
    // Also fills `targets[k]`, which `handled` and `told` read, so it must have run for an item
    // before either of them is called for it.
    const auto copy_of = [&](size_t k) {
      const RecoveryItem& item = plan.items[k];
      targets[k] = repo::_inside(plan.root, relative_of(plan, item));
      return VerifiedCopy{item.source, targets[k], item.digest, item.size, item.present, item.mtime_ns};
    };
    const auto handled = [&](size_t k, Copied outcome) {
      const RecoveryItem& item = plan.items[k];
      const fs::path& target = targets[k];
      const std::string name = target.filename().string();
      Json detail = {{"relative", relative_of(plan, item)}, {"digest", item.digest}, {"size", item.size}};
      // Reached both for a file the preview found and for one that appeared since. It is hashed
      // now because it may have changed after the review; a mismatch ends the recovery. A reused
      // file gets a detail but no move line, as nothing was copied.
      if (outcome == Copied::present) {
        const int64_t base = verified_bytes;
        const std::string found = backup_plan::digest_file(target, [&](int64_t bytes) {
          recorder.update("recovery_verify", base + bytes, name);
        });
        if (found != item.digest) throw ValueError(DESTINATION_CHANGED + target.string());
        verified_bytes += item.size;
        ++reused;
        detail["result"] = "reused";
      } else {
        db::fault_points::reach("recovery-file-published");
        // A finished copy has been through both phases, so its size counts towards both tasks.
        copied_bytes += item.size;
        verified_bytes += item.size;
        ++copied;
        detail["result"] = "copied";
        moves.push_back(copy_record(item.source, target, item.digest, item.size));
        if (moves.size() >= MOVE_BLOCK) journal_moves();
      }
      details.push_back(std::move(detail));
      ++done;
      if (options.progress) options.progress(done, total, name);
    };
    const auto told = [&](const std::string& phase, int64_t bytes, size_t first) {
      // With a helper, the bytes are those of the whole request and the name is that of its first
      // file. The two counters grow only in `handled`, after the request is answered, so adding
      // them does not count a byte twice.
      const std::string name = targets[first].filename().string();
      if (phase == "copy") {
        recorder.update("recovery_copy", copied_bytes + bytes, name);
      } else {
        recorder.update("recovery_verify", verified_bytes + bytes, name);
      }
    };
    copy_verified(plan.items.size(), copy_of, handled, told, options.stop, at);
    // Writes what did not fill a block: of 600 copies, two blocks of 256 were written on the way
    // and the last 88 lines go out here.
    journal_moves();
    finished = true;
    recorder.complete("recovery_copy");
    recorder.complete("recovery_verify");
  } catch (const backup_io::OperationStopped&) {
    // A stop is not an error: `error` stays empty, so no failure line is written, no error is
    // noted in the history and the journal ends with zero failures.
    state = std::string(backup_activity::STOPPED);
    failure = std::current_exception();
    journal_pending(journal, moves);
  } catch (const std::exception& e) {
    state = std::string(backup_activity::FAILED);
    error = recorded_text(e);
    failure = std::current_exception();
    journal_pending(journal, moves);
    // `at` still names the last item after all copies are done, so `finished` keeps a later
    // failure from being journaled as that item's.
    if (!finished && at < plan.items.size()) {
      journal_failure(journal, plan.items[at].source, plan.items[at].target, *error);
    }
  }

  // Noted before the closing steps, so the cause is already recorded if one of them fails.
  if (error) record_failure(session_id, state, *error);
  std::exception_ptr ending;
  journal.note("status", state);
  journal.note("copied_files", copied);
  journal.note("reused_files", reused);
  const bool complete = state == backup_activity::COMPLETE;
  if (complete) recorder.update("finalize", 0);
  // Each closing step is guarded on its own: when the journal cannot be ended, the error is kept
  // in `ending` and the history is still finished.
  end_step(session_id, "end the journal", [&] {
    db::fault_points::reach("recovery-journal-ending");
    journal.finish(copied, error ? 1 : 0);
  }, ending);
  if (complete) recorder.complete("finalize");
  const backup_activity::Activity telemetry = recorder.finish(state);
  backup_history::Finish outcome;
  outcome.copied = copied;
  outcome.reused = reused;
  outcome.error = error;
  outcome.session = telemetry;
  outcome.details = details;
  end_step(session_id, "record the end", [&] {
    db::fault_points::reach("recovery-history-ending");
    backup_history::finish(session_id, state, outcome);
  }, ending);
  db::fault_points::reach("recovery-history-finished");
  try {
    // Written last because it carries the final timings. Losing it costs only a warning and does
    // not turn a finished recovery into a failed one.
    journal._write(Json{{"kind", SESSION_LINE_KIND},
                        {"status", state},
                        {"copied_files", copied},
                        {"reused_files", reused},
                        {"session", session_id},
                        {"telemetry", telemetry.serialise()}});
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot append recovery timings", std::current_exception());
  }
  // The failure of the copying outranks one of the closing steps. The journal is returned only
  // when there was neither.
  if (failure) std::rethrow_exception(failure);
  if (ending) std::rethrow_exception(ending);
  return journal;
}

}  // namespace

// Logs first, then stores the error in the history. A failure to store it is only logged, so it
// cannot hide the error the caller is about to raise.
void record_failure(const std::string& session_id, const std::string& state, const std::string& error) {
  backup_log::logger().warning(cat("recovery ", session_id, " ", state, ": ", error));
  try {
    backup_history::note_error(session_id, error);
  } catch (const std::exception&) {
    backup_log::logger().error("cannot record the error of recovery " + session_id, std::current_exception());
  }
}

// Runs one closing step and keeps its exception instead of raising it. Only the first exception is
// kept in `failure`; later ones are just logged.
void end_step(const std::string& session_id, const char* what, const std::function<void()>& step,
              std::exception_ptr& failure) {
  try {
    step();
  } catch (const std::exception&) {
    backup_log::logger().error(cat("cannot ", what, " of recovery ", session_id), std::current_exception());
    if (!failure) failure = std::current_exception();
  }
}

// Extracts the helper's own words from an EIO error by cutting the number in front and the quoted
// path behind. For the path "/r/a", "[Errno 5] bad sum: '/r/a'" gives "bad sum". A text that
// begins with the system's wording for EIO is a real input/output error and gives none.
std::optional<std::string> helper_refusal(const OSError& error, const fs::path& path) {
  if (error.error_number() != EIO) return std::nullopt;
  std::string text = error.message();
  const std::string prefix = "[Errno 5] ";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.erase(0, prefix.size());
  const std::string suffix = ": '" + path.string() + "'";
  if (text.ends_with(suffix)) text.erase(text.size() - suffix.size());
  if (text.starts_with(std::strerror(EIO))) return std::nullopt;
  return text;
}

// Copies one file and turns a checksum mismatch, which the helper reports as an EIO error, into a
// ValueError. Every other file error passes on as it came.
void verified_copy(const fs::path& source, const fs::path& target, const std::string& digest,
                   const std::shared_ptr<const StopEvent>& stop, const std::function<void(int64_t)>& copying,
                   const std::function<void(int64_t)>& verifying, const std::optional<int64_t>& modified_ns) {
  try {
    backup_run::_copy(source, target, digest, stop, copying, verifying, modified_ns);
  } catch (const OSError& e) {
    const std::optional<std::string> refusal = helper_refusal(e, target);
    if (refusal && refusal->starts_with(CHECKSUM_MISMATCH)) throw ValueError(*refusal);
    throw;
  }
}

namespace {

// Files smaller than this on average are written a group at a time before any is synced: for
// small files the syncs between creations cost the most, while large files copy fastest side by
// side, each synced as soon as it is written.
constexpr int64_t GROUPED_BELOW = 1048576;

// A failure the helper answered for one copy of a batch, raised as that copy's own request
// would have raised it.
[[noreturn]] void raise_copy_failure(const std::exception_ptr& failure, const fs::path& target) {
  try {
    std::rethrow_exception(failure);
  } catch (const OSError& e) {
    const std::optional<std::string> refusal = helper_refusal(e, target);
    if (refusal && refusal->starts_with(CHECKSUM_MISMATCH)) throw ValueError(*refusal);
    throw;
  }
}

}  // namespace

// Handles the items in index order and calls `done` after each. `copy_of` may be called twice for
// one item, as an item that ends a batch is located again when it leads the next, so it must bear
// repetition.
void copy_verified(size_t count, const std::function<VerifiedCopy(size_t)>& copy_of,
                   const std::function<void(size_t, Copied)>& done,
                   const std::function<void(const std::string&, int64_t, size_t)>& progress,
                   const std::shared_ptr<const StopEvent>& stop, size_t& at) {
  // Updated before each step that may throw, so that the caller can tell which item a failure
  // belongs to.
  at = 0;
  if (!backup_io::current()) {
    for (size_t k = 0; k < count; ++k) {
      at = k;
      _check_stop(stop);
      const VerifiedCopy copy = copy_of(k);
      // A file that is already there is not copied over; `done` is told and decides whether its
      // content will do.
      if (stat_if_there(copy.target)) {
        done(k, Copied::present);
        continue;
      }
      verified_copy(
          copy.source, copy.target, copy.digest, stop, [&](int64_t bytes) { progress("copy", bytes, k); },
          [&](int64_t bytes) { progress("verify", bytes, k); }, copy.mtime_ns);
      done(k, Copied::copied);
    }
    return;
  }
  // The first request holds one file and each next twice as many, so the first files are told of
  // as soon as they are safe and a long recovery pays one request per hundreds of files.
  size_t limit = backup_run::_first_batch();
  size_t next = 0;
  while (next < count) {
    at = next;
    _check_stop(stop);
    std::vector<VerifiedCopy> batch;
    batch.push_back(copy_of(next));
    // A target the plan found there is measured on its own: a batch would end at it anyway.
    if (batch.front().expected_present && stat_if_there(batch.front().target)) {
      // `next` has moved on by the time `done` runs, but `at` still names this item should its
      // check throw.
      done(next++, Copied::present);
      continue;
    }
    int64_t bytes = batch.front().size;
    // The bytes are compared before a file is added, so the last one may carry the batch beyond
    // BATCH_BYTES, and a single file larger than that still travels alone.
    while (next + batch.size() < count && batch.size() < limit && bytes < backup_run::BATCH_BYTES) {
      std::optional<VerifiedCopy> more;
      try {
        // Failing to locate a later item only closes the batch, so the items gathered before it
        // are still copied.
        more = copy_of(next + batch.size());
      } catch (const std::exception&) {
        break;  // raised again when it is the first of its request
      }
      if (more->expected_present) break;
      bytes += more->size;
      batch.push_back(std::move(*more));
    }
    std::vector<backup_io::BatchCopy> copies;
    copies.reserve(batch.size());
    for (const VerifiedCopy& copy : batch) copies.push_back(backup_io::BatchCopy{copy.source, copy.target, copy.digest, std::nullopt, copy.mtime_ns});
    const size_t first = next;
    // The sync mode follows the average size: three files of 2,000,000 bytes together stay below 3
    // x 1,048,576 and are swept as a group, while one file of exactly 1,048,576 bytes is synced on
    // its own. The stop is also checked at each progress call, so it need not wait for the request
    // to end.
    const std::vector<backup_io::BatchCopied> answers =
        backup_io::copy_batch(copies, false, [&](const std::string& phase, int64_t bytes_done) {
          _check_stop(stop);
          progress(phase, bytes_done, first);
        }, bytes < static_cast<int64_t>(batch.size()) * GROUPED_BELOW ? backup_io::CopySync::sweep
                                                                       : backup_io::CopySync::each);
    limit = std::min(limit * 2, backup_run::BATCH_FILES);
    // Each answer belongs to the batch entry of the same index. Copies answered before a failed
    // one therefore still reach `done` and are counted and journaled before the failure ends the
    // loop.
    for (size_t i = 0; i < answers.size(); ++i) {
      at = next;
      switch (answers[i].kind) {
        case backup_io::BatchCopied::Kind::copied: done(next, Copied::copied); break;
        case backup_io::BatchCopied::Kind::present: done(next, Copied::present); break;
        case backup_io::BatchCopied::Kind::changed:
          // A recovery has no outcome for this kind of answer, so it ends the run instead of being
          // counted as a copy.
          throw ValueError("the backup file helper sent a malformed answer for copy_batch");
        case backup_io::BatchCopied::Kind::failed: raise_copy_failure(answers[i].error, batch[i].target);
      }
      ++next;
    }
  }
}

manifest::MoveRecord copy_record(const fs::path& source, const fs::path& target, const std::string& digest,
                                 int64_t size) {
  manifest::MoveRecord move;
  move.source = source.string();
  move.target = target.string();
  move.operation = "copy_verify";
  move.file_hash = digest;
  move.size_bytes = size;
  // The time is taken when the copy is accounted for, since the line may be written only later
  // with its block.
  move.at = now_text();
  return move;
}

void journal_copy(manifest::Manifest& journal, const fs::path& source, const fs::path& target,
                  const std::string& digest, int64_t size) {
  // Written at once, without the block buffer that `recovered` uses.
  journal.record(copy_record(source, target, digest, size));
}

// Does not raise a journal error: it is called while another failure is being handled, and that
// one must pass on.
void journal_failure(manifest::Manifest& journal, const fs::path& source, const fs::path& target,
                     const std::string& error) {
  try {
    manifest::FailureRecord failed;
    failed.source = source.string();
    failed.target = target.string();
    failed.error = error;
    failed.at = now_text();
    journal.record_failure(failed);
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot journal the failed copy to " + target.string(), std::current_exception());
  }
}

// Present files take no new room, so only the missing ones count.
int64_t RecoveryPlan::required_bytes() const {
  int64_t total = 0;
  for (const RecoveryItem& item : items) {
    if (!item.present) total += item.size;
  }
  return total;
}

bool RecoveryPlan::can_execute() const {
  // Unknown room does not block the run, and room exactly equal to the need is enough. A plan
  // whose files are all present needs 0 bytes and may still run, which hashes them again.
  return !items.empty() && errors.empty() && (!free_bytes || *free_bytes >= required_bytes());
}

Json preview(const RecoveryPlan& plan) {
  // Holds the kept items only; the plan's errors are not part of it.
  Json out = Json::array();
  for (const RecoveryItem& item : plan.items) {
    out.push_back(Json{{"source", item.source.string()},
                       {"target", item.target.string()},
                       {"digest", item.digest},
                       {"size", item.size},
                       {"present", item.present}});
  }
  return out;
}

RecoveryPlan recovery_plan(const fs::path& root, const std::string& inventory, const fs::path& target,
                           const PlanOptions& options) {
  static const auto operation = backup_log::logged(
      "recovery preview",
      [](const fs::path& where, const std::string& path, const fs::path& into, const PlanOptions& given) {
        // Must be in force before `planned` runs, both to slow its hashing and because `planned`
        // copies the limit into the plan.
        const backup_io::LimitSpeed limit(Json(backup_verify::_run_speed(where, path)));
        return planned(where, path, into, given);
      },
      [](const fs::path&, const std::string& path, const fs::path& into, const PlanOptions& given) {
        return backup_log::recovery_preview_label(
            path, into.string(),
            given.selected ? std::optional<int64_t>(static_cast<int64_t>(given.selected->size())) : std::nullopt);
      },
      [](const RecoveryPlan& plan) {
        return backup_log::recovery_preview_summary(static_cast<int64_t>(plan.items.size()), plan.errors,
                                                    plan.free_bytes.value_or(0));
      });
  return operation(root, inventory, target, options);
}

manifest::Manifest recover(const RecoveryPlan& plan, const RecoverOptions& options) {
  static const auto operation = backup_log::logged(
      "recovery",
      [](const RecoveryPlan& reviewed, const RecoverOptions& given) {
        // Declared first and so released last: the lock outlives the speed limit and the catalogue
        // activity. It is taken on the folder being written to, not on the backup being read.
        const db::named_locks::Held lock =
            db::named_locks::hold_repository(backup_devices::absolute_root(reviewed.root.string()));
        const backup_io::LimitSpeed limit(Json(reviewed.speed_limit_mibps));
        db::Session activity(db::init());
        return db::ownership::coordinated(activity, [&](db::Session&) { return recovered(reviewed, given); });
      },
      [](const RecoveryPlan& reviewed, const RecoverOptions&) {
        return backup_log::recovery_label(reviewed.root.string(), static_cast<int64_t>(reviewed.items.size()));
      });
  return operation(plan, options);
}

}  // namespace corvane::backup_recovery
