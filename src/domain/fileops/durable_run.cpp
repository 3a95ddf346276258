/*
 * Carries out an approved plan file by file, and undoes such a run, in a way that can be picked up
 * after a cut at any step. Each file is announced in the run's record as an intent, then
 * transferred, then recorded as a move; a primary file's catalogue entry is written last. An error
 * after the intent is judged by what became of the file. The first lasting trouble sets a stop
 * text, after which the remaining files are only recorded as not attempted. Both directions hold
 * the file operations lock and let reconcile settle earlier runs before they touch a file.
 */
#include "domain/fileops/durable_run.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "db/fault_points.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/fileops/reconcile.hpp"
#include "platform/file_system.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::durable_run {
namespace {

namespace fs = std::filesystem;

using manifest::FailureRecord;
using manifest::Intent;
using manifest::Manifest;
using manifest::MoveRecord;
namespace files = platform::files;
using organizer::PlannedMove;

const log::Logger& logger() {
  static const log::Logger instance("corvane.fileops.durable_run");
  return instance;
}

std::string text_of(const fs::path& path) { return destination::path_text(path); }

// While files move, the catalogue's own automatic checkpoints are rarer: each flushes the
// write-ahead log and the catalogue to the device and copies the same few hot pages again, and
// the run ends with a full checkpoint of its own. Every frame is still committed right after its
// file moved; only the copying into the catalogue file waits.
class RareCheckpoints {
 public:
  // Zero or a negative value means automatic checkpoints are switched off, and a value of 8192 or
  // more is already rare enough; both are left alone. A failure here only costs speed, so it is
  // logged and the run goes on.
  explicit RareCheckpoints(db::Session& db) : connection_(db.connection()) {
    try {
      const auto row = connection_.query_one("PRAGMA wal_autocheckpoint");
      if (!row || row->is_null(0)) return;
      const int64_t pages = row->integer(0);
      if (pages <= 0 || pages >= RUN_PAGES) return;
      set(RUN_PAGES);
      // Remembered only after the new value was set, so the destructor restores nothing that was
      // not changed.
      before_ = pages;
    } catch (const std::exception& e) {
      logger().warning("the catalogue keeps its usual checkpoints during the run: " + recorded_text(e));
    }
  }
  // An exception leaving a destructor would end the program, so a failed restore is only logged.
  ~RareCheckpoints() {
    if (!before_) return;
    try {
      set(*before_);
    } catch (const std::exception& e) {
      logger().warning("could not restore the catalogue's checkpoints: " + recorded_text(e));
    }
  }
  RareCheckpoints(const RareCheckpoints&) = delete;
  RareCheckpoints& operator=(const RareCheckpoints&) = delete;

 private:
  // About 32 MB of log at most between checkpoints.
  static constexpr int64_t RUN_PAGES = 8192;
  void set(int64_t pages) {
    std::string sql = "PRAGMA wal_autocheckpoint = ";
    sql += std::to_string(pages);
    connection_.query_one(sql);
  }
  db::Connection& connection_;
  std::optional<int64_t> before_;
};

// `open` means that neither a completed move nor an untouched source could be established; such a
// file is left to a later reconcile pass.
enum class Outcome { moved, failed, open };

// `op` is the number of the recorded intent and is absent when the file failed before one was
// written. A companion's intent names its primary's `op` as parent.
struct Filed {
  Outcome outcome = Outcome::failed;
  std::optional<int64_t> op;
};

// One file of a unit.
struct FileJob {
  std::string role;
  std::optional<int64_t> id;
  // The hash the catalogue holds for the file. Without it the intent carries a sample of the
  // file's content instead.
  std::optional<std::string> hash;
  std::optional<int64_t> parent;
  const PrimaryGuard* guard = nullptr;
  // The route found at planning, which `holding_source` checks. It may be absent, unlike `route`
  // below, which is then read afresh when the unit starts and is what goes into the record.
  std::optional<std::string> source_route;
  std::optional<std::string> route;
  fs::path source;
  fs::path target;
  int64_t item = 0;
};

// Works through the units of one plan, a unit being a primary file with its companions. Each unit
// raises exactly one of `moved_`, `partial_`, `failed_` and `unresolved_`, so for a run that got
// through its list they add up to the number of moves. `items` must be followed by `close`, also
// after an error, or the record gets no end line.
class Run {
 public:
  // Keeps references to the session, record, area and guard, so all four must outlive the run.
  Run(db::Session& db, Manifest& manifest, const destination_area::Area& area, std::string kind,
      const PrimaryGuard& guard)
      : db_(db), manifest_(manifest), area_(area), kind_(std::move(kind)), guard_(guard) {
    // Other kinds leave `flag_` absent and so pass no flag change to the catalogue.
    if (kind_ == manifest::QUARANTINE) flag_ = std::string(organizer::FLAG_SET);
    if (kind_ == manifest::RESTORE) flag_ = std::string(organizer::FLAG_CLEAR);
  }

  void items(const std::vector<PlannedMove>& moves, const Progress& on_progress) {
    const int64_t total = static_cast<int64_t>(moves.size());
    // Items count from 1, as in the plan lines `execute` recorded, so item 3 is `moves[2]` in both
    // places.
    for (int64_t i = 1; i <= total; ++i) {
      const PlannedMove& move = moves[static_cast<size_t>(i - 1)];
      // The report comes before the file is touched, and a callback that throws stops the run
      // there. With five moves and a throw at item 3, items 1 and 2 were worked on and items 3, 4
      // and 5 are recorded as not attempted.
      if (!stopped_ && on_progress) {
        try {
          on_progress(i, total, move);
        } catch (const std::exception& e) {
          logger().error("the progress report failed; the run stops here: " + recorded_text(e));
          stop(recorded_text(e));
        }
      }
      if (stopped_) {
        not_attempted(i, move);
        continue;
      }
      unit(i, move);
    }
  }

  // The checkpoint comes before the end line because that line states whether the catalogue was
  // synced. A record that cannot be closed is only logged, since the files have already moved.
  void close() {
    db::fault_points::reach("before the checkpoint");
    const bool synced = file_operations::checkpoint(db_);
    db::fault_points::reach("before the end line");
    Json counts = Json::object();
    counts["partial"] = partial_;
    counts["unresolved"] = unresolved_;
    counts["pending"] = pending_;
    if (stopped_) counts["stopped"] = *stopped_;
    counts["unsynced"] = !synced;
    try {
      // The third number tells how much is still unsettled: with one unrecorded move, one pending
      // catalogue entry and a failed checkpoint it is 3. It is 0 only when nothing is left to
      // settle.
      manifest_.finish(moved_, failed_, open_ops_ + pending_ + (synced ? 0 : 1), counts);
    } catch (const std::exception& e) {
      logger().warning("could not close the record " + text_of(manifest_.path().filename()) + ": " + recorded_text(e));
    }
    logger().info(cat(kind_, " run ", text_of(manifest_.path().filename()), " ended: ", moved_, " moved, ", partial_,
                      " partial, ", failed_, " failed, ", unresolved_, " unresolved, ", pending_, " pending, ",
                      open_ops_ + pending_ + (synced ? 0 : 1), " open", stopped_ ? "; stopped: " + *stopped_ : ""));
  }

 private:
  // The first reason wins; troubles that follow from it must not replace it in the record.
  void stop(const std::string& text) {
    if (!stopped_) stopped_ = text;
  }

  // For failures of files that have no intent in the record. Losing such a line leaves no
  // operation open, so it is logged and not counted.
  void fail_line(const FailureRecord& failure, const std::string& file) {
    try {
      manifest_.record_failure(failure);
    } catch (const std::exception& e) {
      logger().warning("could not record the failure of " + file + ": " + recorded_text(e));
    }
  }

  // Needs `stopped_` to be set, as its text becomes the reason recorded for the file.
  void not_attempted(int64_t item, const PlannedMove& move) {
    fail_line({move.frame_id, text_of(move.source), text_of(move.target), *stopped_, now_text(), std::nullopt, item,
               std::string(manifest::FAILED_NOT_ATTEMPTED)},
              text_of(move.source));
    ++failed_;
  }

  // Nothing is returned for kinds not kept in the frame table, for a missing, null or empty hash,
  // and when the reading fails. None of these refuses the move; the intent then relies on a
  // sample.
  std::optional<std::string> catalogue_hash(int64_t id) {
    if (organizer::catalogue_model(kind_) != organizer::CatalogueModel::Frame) return std::nullopt;
    try {
      const auto row = db_.query_one("SELECT file_hash FROM frame WHERE id = ?", {id});
      if (row && !row->is_null(0) && !row->text(0).empty()) return row->text(0);
    } catch (const std::exception&) {
      logger().warning("could not read the catalogue's hash of frame " + std::to_string(id));
      file_operations::rollback_quietly(db_);
    }
    return std::nullopt;
  }

  // The primary goes first and decides the unit. Only when it has moved are the catalogue written
  // and the companions moved; otherwise the companions stay beside it at the source.
  void unit(int64_t item, const PlannedMove& move) {
    const std::string source = text_of(move.source);
    const std::string target = text_of(move.target);
    if (kind_ != manifest::OFFLOAD && kind_ != manifest::DUPLICATES) {
      try {
        organizer::_refuse_late_arrivals(move);
      } catch (const OSError& e) {
        logger().warning("could not move " + source + " to " + target + ": " + recorded_text(e));
        fail_line({move.frame_id, source, target, recorded_text(e), now_text(), std::nullopt, item,
                   std::string(manifest::FAILED_NOT_MOVED)},
                  source);
        ++failed_;
        return;
      }
    }
    // Read before the move, while the source folder still stands as the run found it, so that the
    // record can lead an undo back the same way. The companions share this route.
    const std::optional<std::string> route =
        move.source_route ? move.source_route : destination_area::route_of(move.source.parent_path());
    FileJob job{std::string(manifest::ROLE_PRIMARY), move.frame_id, catalogue_hash(move.frame_id), std::nullopt,
                guard_ ? &guard_ : nullptr, move.source_route, route, move.source, move.target, item};
    Filed primary;
    try {
      primary = file(job, move);
    } catch (const RunStoppedError& e) {
      // The stop came before an intent for this file was on record, so the file counts as not
      // attempted, like those after it.
      stop(recorded_text(e));
      not_attempted(item, move);
      return;
    }
    if (primary.outcome == Outcome::failed) {
      ++failed_;
      return;
    }
    // Where the file is remains unclear, so the catalogue keeps its old entry and the companions
    // are not moved.
    if (primary.outcome == Outcome::open) {
      ++unresolved_;
      return;
    }
    try {
      // The frame's reads and its write in one transaction, begun only now that the file moved.
      db_.begin_write();
      organizer::apply_to_catalogue(db_, move.frame_id, move.target, flag_, std::nullopt, kind_, &volumes_);
      db_.commit();
      db::fault_points::reach("catalogue committed");
    } catch (const std::exception& e) {
      logger().error("the catalogue entry of frame " + std::to_string(move.frame_id) +
                     " could not be written: " + recorded_text(e));
      file_operations::rollback_quietly(db_);
      // The file itself has moved, so the unit is not a failure. Without companions it still
      // counts as moved; with two of them both are recorded as not attempted because of the stop,
      // and the unit counts as partial.
      ++pending_;
      stop(recorded_text(RunStoppedError(
          "the catalogue cannot be written (" + recorded_text(e) +
          "); the moved files are recorded and the catalogue is brought in line when it can be written again")));
    }
    bool whole = true;
    for (const fs::path& companion : move.companions) {
      const fs::path companion_target = move.target.parent_path() / companion.filename();
      if (stopped_) {
        fail_line({std::nullopt, text_of(companion), text_of(companion_target), *stopped_, now_text(), std::nullopt,
                   item, std::string(manifest::FAILED_NOT_ATTEMPTED)},
                  text_of(companion));
        whole = false;
        continue;
      }
      // A companion has no frame, hash or guard of its own; `primary.op` ties its intent to the
      // file it belongs to.
      FileJob side{std::string(manifest::ROLE_COMPANION), std::nullopt, std::nullopt, primary.op, nullptr,
                   move.source_route, route, companion, companion_target, item};
      try {
        // A companion that could not be moved makes the unit partial but does not keep the next
        // companion from being tried.
        if (file(side, move).outcome != Outcome::moved) whole = false;
      } catch (const RunStoppedError& e) {
        stop(recorded_text(e));
        fail_line({std::nullopt, text_of(companion), text_of(companion_target), *stopped_, now_text(), std::nullopt,
                   item, std::string(manifest::FAILED_NOT_ATTEMPTED)},
                  text_of(companion));
        whole = false;
      }
    }
    ++(whole ? moved_ : partial_);
  }

  // The file steps; RunStoppedError reaches the unit unchanged.
  Filed file(const FileJob& job, const PlannedMove& move) {
    std::optional<Intent> intent;
    const std::string source = text_of(job.source);
    const std::string target = text_of(job.target);
    try {
      std::shared_ptr<void> guarded;
      file_transfer::Transfer transfer;
      {
        const destination_area::HeldPath from = destination_area::holding_source(job.source, job.source_route);
        // Chosen once and given to both the intent and the transfer, so a partial copy left by a
        // cut run carries the name its intent recorded.
        const std::string partial = text_of(file_transfer::partial_path(job.target).filename());
        const file_transfer::Announce announce = [&](file_transfer::Pinned& pin) {
          // The guard is asked while the file is pinned and before the intent is written, so a
          // guard that throws leaves no intent behind.
          if (job.guard) guarded = (*job.guard)(move, pin);
          Intent in;
          in.op = manifest_.next_op();
          in.item = job.item;
          in.role = job.role;
          in.frame_id = job.id;
          in.source = source;
          in.target = target;
          // Identity, size and device come from the file actually held, not from the plan, so the
          // intent describes the very file that is about to move.
          const platform::files::Status& held = pin.held_status();
          in.identity = file_transfer::Pinned::identity_of(held);
          in.size = held.size;
          in.digest = job.hash;
          in.route = job.route;
          in.parent = job.parent;
          in.at = now_text();
          in.device = held.device;
          if (!job.hash) in.sample = pin.sample();
          in.partial = partial;
          try {
            manifest_.intend(in);
          } catch (const std::exception& e) {
            // A file must not move without its intent on record, since a later pass could not tell
            // what happened to it. The error therefore ends the whole run and not just this file.
            throw RunStoppedError("the run's record cannot be written (" + recorded_text(e) +
                                  "), so no further file is moved");
          }
          // Set only once the intent is written. The error paths below take an empty `intent` to
          // mean that this file has nothing on record to settle.
          intent = std::move(in);
          db::fault_points::reach("intent flushed");
        };
        transfer = organizer::transfer_file(from.path, job.target, &area_, announce, partial);
        db::fault_points::reach("transfer done");
      }
      guarded.reset();
      manifest::MoveRecord record;
      record.frame_id = job.id;
      record.source = source;
      record.target = target;
      const bool companion = job.role == manifest::ROLE_COMPANION;
      if (companion) {
        record.operation = std::string(manifest::ROLE_COMPANION);
      } else if (kind_ == manifest::OFFLOAD || kind_ == manifest::DUPLICATES) {
        record.operation = kind_;
      } else {
        // A digest is present only when the bytes were copied and verified; a plain rename yields
        // none.
        record.operation = transfer.digest ? "copy_verify" : "rename";
      }
      if (!companion) {
        record.file_hash = transfer.digest;
        if (intent->size) record.size_bytes = static_cast<int64_t>(*intent->size);
      }
      record.at = now_text();
      record.op = intent->op;
      record.item = job.item;
      try {
        manifest_.record_move(record, manifest::route_record(source, target, job.route, transfer));
        db::fault_points::reach("route and move lines written");
      } catch (const std::exception& e) {
        // The file is at its target whatever the record says, so the unit goes on and the
        // catalogue is still written. The intent without an outcome is counted as open for a later
        // pass.
        logger().warning("the move of " + source + " is not recorded yet: " + recorded_text(e));
        ++open_ops_;
      }
      return {Outcome::moved, intent->op};
    } catch (const RunStoppedError&) {
      throw;
    } catch (const OSError& e) {
      logger().warning("could not move " + source + " to " + target + ": " + recorded_text(e));
      const Filed judged = judge(job, intent, e, false);
      // A changed root would refuse the files that follow as well, so the run stops. Any other
      // system error concerns this file alone and the next one is tried.
      if (dynamic_cast<const destination::AreaChangedError*>(&e)) stop(recorded_text(e));
      return judged;
    } catch (const std::exception& e) {
      logger().error("unexpected error while moving " + source + " to " + target + ": " + recorded_text(e));
      const Filed judged = judge(job, intent, e, true);
      // An error of an unexpected type may come back with each file, so the run does not go on to
      // the next.
      stop(recorded_text(e));
      return judged;
    }
  }

  // Turns an error into an outcome and records it. An error does not prove that the file stayed: a
  // move may be complete although a later step of the transfer failed, and such a file is recorded
  // as moved.
  Filed judge(const FileJob& job, const std::optional<Intent>& intent, const std::exception& error, bool unforeseen) {
    const std::string source = text_of(job.source);
    const std::string target = text_of(job.target);
    const std::string text = recorded_text(error);
    if (!intent) {
      fail_line({job.id, source, target, text, now_text(), std::nullopt, job.item,
                 std::string(manifest::FAILED_NOT_MOVED)},
                source);
      return {Outcome::failed, std::nullopt};
    }
    // A name already taken at the target and a refused destination are known to leave the source
    // as it was, so the files need not be examined. An unforeseen error gives no such assurance
    // and is put to `classify`.
    const bool changed_nothing = !unforeseen && (error_number_of(error) == EEXIST ||
                                                 dynamic_cast<const destination::DestinationError*>(&error) != nullptr);
    const reconcile::Verdict verdict = changed_nothing ? reconcile::Verdict{std::string(reconcile::NOT_MOVED), {}, {}, "rename", {}}
                                                       : reconcile::classify(*intent);
    Outcome outcome = Outcome::open;
    if (verdict.state == reconcile::NOT_MOVED) outcome = Outcome::failed;
    if (verdict.state == reconcile::MOVED) outcome = Outcome::moved;
    try {
      if (outcome == Outcome::failed) {
        manifest_.record_failure({job.id, source, target, text, now_text(), intent->op, job.item,
                                  std::string(manifest::FAILED_NOT_MOVED)});
      } else if (outcome == Outcome::moved) {
        logger().warning("the transfer of " + source + " reported " + text + ", but the file is at the target");
        const auto [move, route] = reconcile::moved_lines(*intent, verdict);
        if (route) {
          manifest_.record_move(move, *route);
        } else {
          manifest_.record(move);
        }
      } else {
        manifest_.record_failure(
            {job.id, source, target, text + "; " + verdict.detail, now_text(), intent->op, job.item, verdict.state});
        ++open_ops_;
      }
    } catch (const std::exception& e) {
      logger().warning("could not record the outcome of " + source + ": " + recorded_text(e));
      // The intent has no outcome line now, so the operation counts as open even when the outcome
      // itself is known.
      ++open_ops_;
    }
    return {outcome, intent->op};
  }

  db::Session& db_;
  Manifest& manifest_;
  const destination_area::Area& area_;
  std::string kind_;
  const PrimaryGuard& guard_;
  std::optional<std::string> flag_;
  organizer::TargetVolumes volumes_;
  // Units moved together with all their companions.
  int64_t moved_ = 0;
  int64_t partial_ = 0;
  int64_t failed_ = 0;
  int64_t unresolved_ = 0;
  // Operations, not units: intents whose outcome is unknown or could not be recorded. One unit can
  // add several, one for each of its files.
  int64_t open_ops_ = 0;
  // Files that moved but whose catalogue entry could not be written. The first one stops the run.
  int64_t pending_ = 0;
  std::optional<std::string> stopped_;
};

// ----- Undo -----

class Undo {
 public:
  Undo(db::Session& db, const Manifest& manifest, const OnRestored& on_restored)
      : db_(db), manifest_(manifest), on_restored_(on_restored) {
    const Json& header = manifest.run();
    const auto root = record_json::text_of(header, "root");
    // A record without a root falls back to the current folder.
    root_ = root && !root->empty() ? destination::text_path(*root) : fs::path(".");
    run_kind_ = record_json::text_of(header, "run_kind").value_or(std::string(manifest::ORGANISE));
    if (run_kind_ == manifest::QUARANTINE) flag_ = std::string(organizer::FLAG_CLEAR);
  }

  run_summary::UndoResult put_back() {
    std::vector<MoveRecord> records;
    {
      // One reading of the run's record for its intents, routes and moves.
      const Manifest::Snapshot snapshot = manifest_.snapshot();
      for (manifest::OpState& state : manifest_.ops()) {
        // The number is read before the intent is moved into the map on the next line, and this
        // order must stay.
        if (state.outcome) settled_ops_.insert(state.intent.op);
        intents_.emplace(state.intent.op, std::move(state.intent));
      }
      routes_ = manifest_.routes();
      records = run_summary::remaining_moves(manifest_);
    }
    // Last moved, first back. If a run moved A to B and then C to A, A has to go back to C before
    // B can return to A.
    std::reverse(records.begin(), records.end());
    try {
      int64_t item = 0;
      for (const auto& [op, intent] : intents_) {
        // Copies left at both places are settled before any file is taken back. Each unsettled
        // intent uses up an item number, even when there turns out to be nothing to settle: after
        // three of them the first record is item 4.
        if (!stopped_ && !settled_ops_.contains(op)) settle_doubled(intent, ++item);
      }
      for (const MoveRecord& record : records) {
        ++item;
        if (stopped_) {
          not_attempted(record, item);
          continue;
        }
        file(record, item);
      }
    } catch (...) {
      // The journal gets its end line even when the undo breaks off, and the error then goes on to
      // the caller.
      close();
      throw;
    }
    close();
    remove_emptied_folders();
    run_summary::UndoResult result;
    result.restored = restored_;
    result.failed = static_cast<int64_t>(failures_.size());
    result.failures = failures_;
    if (journal_) result.record = journal_->path();
    return result;
  }

 private:
  // Created at the first need, so an undo that finds nothing to do leaves no record. `next_op` and
  // `intend` are reached through `journal_` directly, which is valid only after this was called.
  Manifest& journal() {
    if (!journal_) {
      Json metadata = Json::object();
      metadata["undoes"] = destination::path_text(manifest_.path().filename());
      metadata["undoes_kind"] = run_kind_;
      journal_.emplace(Manifest::create(
          root_, {.kind = std::string(manifest::UNDO), .metadata = metadata, .evidence = false, .journal = true}));
    }
    return *journal_;
  }

  void stop(const std::string& text) {
    if (!stopped_) stopped_ = text;
  }

  // What the file at the run's target must be: the confirmed copy's hash, else the run's catalogue
  // hash, else its sample.
  std::optional<file_transfer::Reference> reference_of(const MoveRecord& record) const {
    if (record.file_hash) return file_transfer::Reference{record.file_hash, std::nullopt};
    if (record.op) {
      const auto found = intents_.find(*record.op);
      if (found != intents_.end()) {
        if (found->second.digest) return file_transfer::Reference{found->second.digest, std::nullopt};
        if (found->second.sample) return file_transfer::Reference{std::nullopt, found->second.sample};
      }
    }
    return std::nullopt;
  }

  void fail(const MoveRecord& record, int64_t item, const std::string& text, std::string_view state,
            std::optional<int64_t> op, bool judged = false) {
    FailureRecord failure = organizer::undo_failure(record, text);
    failure.op = op;
    failure.item = item;
    failure.state = std::string(state);
    // Listed for the caller before the journal is tried, so the result names the file even when
    // the line cannot be written.
    failures_.push_back(failure);
    try {
      journal().record_failure(failure);
    } catch (const std::exception& e) {
      // A judged failure has an intent in the journal, which stays open without this line. The
      // others have none, so nothing is left to settle.
      if (judged) {
        logger().warning("could not record the outcome of " + record.target + ": " + recorded_text(e));
        ++open_ops_;
      } else {
        logger().warning("could not record that " + record.target + " was not put back: " + recorded_text(e));
      }
    }
  }

  // Like its counterpart in `Run`, it needs `stopped_` to be set.
  void not_attempted(const MoveRecord& record, int64_t item) {
    fail(record, item, *stopped_, manifest::FAILED_NOT_ATTEMPTED, std::nullopt);
  }

  // Mirrors the run's `file` with source and target exchanged: `at` is where the run put the file
  // and `home` where it came from.
  void file(const MoveRecord& record, int64_t item) {
    const fs::path at = destination::text_path(record.target);
    const fs::path home = destination::text_path(record.source);
    bool there = false;
    try {
      there = files::status_if_exists(at, true).has_value();
    } catch (const std::exception&) {
      there = true;  // the transfer names what is wrong
    }
    if (!there) {
      logger().warning("cannot put back " + record.target + ": it is no longer there");
      fail(record, item, "FileNotFoundError: it is no longer there", manifest::FAILED_NOT_MOVED, std::nullopt);
      return;
    }
    // Called outside the try block on purpose of its effect: a journal that cannot be created ends
    // the whole undo before a file is moved, and is not counted as the failure of one file.
    journal();
    std::optional<Intent> intent;
    const std::optional<file_transfer::Reference> reference = reference_of(record);
    const std::string partial = text_of(file_transfer::partial_path(home).filename());
    try {
      const file_transfer::Announce announce = [&](file_transfer::Pinned& pin) {
        Intent in;
        in.op = journal_->next_op();
        in.item = item;
        in.role = std::string(manifest::ROLE_UNDO);
        in.frame_id = record.frame_id;
        in.source = record.target;
        in.target = record.source;
        const platform::files::Status& held = pin.held_status();
        in.identity = file_transfer::Pinned::identity_of(held);
        in.size = held.size;
        in.at = now_text();
        in.device = held.device;
        // The evidence the transfer checks against is carried into the intent, so a later pass
        // judges the file by the same measure.
        if (reference && reference->digest) {
          in.digest = reference->digest;
        } else if (reference && reference->sample) {
          in.sample = reference->sample;
        } else {
          in.sample = pin.sample();
        }
        in.partial = partial;
        try {
          journal_->intend(in);
        } catch (const std::exception& e) {
          throw RunStoppedError("the undo's record cannot be written (" + recorded_text(e) +
                                "), so no further file is put back");
        }
        // As in the run, set only after the intent is on record, which is what `judge` relies on.
        intent = std::move(in);
        db::fault_points::reach("undo intent flushed");
      };
      const file_transfer::Transfer transfer = organizer::take_back_transfer(
          at, home, root_, manifest_.route_for(record, &routes_), announce, reference, partial);
      db::fault_points::reach("undo transfer done");
      MoveRecord back;
      back.frame_id = record.frame_id;
      back.source = record.target;
      back.target = record.source;
      back.operation = transfer.digest ? "copy_verify" : "rename";
      back.file_hash = transfer.digest;
      if (intent->size) back.size_bytes = static_cast<int64_t>(*intent->size);
      back.at = now_text();
      back.op = intent->op;
      back.item = item;
      try {
        journal_->record(back);
        db::fault_points::reach("undo move line written");
      } catch (const std::exception& e) {
        logger().warning("the undo of " + record.target + " is not recorded yet: " + recorded_text(e));
        ++open_ops_;
      }
      ++restored_;
      // Only folders a file has really left are candidates for removal at the end.
      left_.insert(at.parent_path());
      catalogue(record);
    } catch (const RunStoppedError& e) {
      stop(recorded_text(e));
      // No intent was recorded for this file, so it is listed like the ones that follow it,
      // without an operation number.
      not_attempted(record, item);
    } catch (const OSError& e) {
      logger().warning("could not put " + record.target + " back to " + record.source + ": " + recorded_text(e));
      judge(record, item, intent, e, false);
    } catch (const std::exception& e) {
      logger().error("unexpected error while putting " + record.target + " back: " + recorded_text(e));
      judge(record, item, intent, e, true);
      stop(recorded_text(e));
    }
  }

  // A run cut between a published copy and the removal of its source left the file at both
  // places. The file never left its source, so putting it back is removing the copy, and only once
  // its bytes are proven to be the source's; otherwise both stay and the result says so.
  void settle_doubled(const Intent& intent, int64_t item) {
    if (intent.role == manifest::ROLE_UNDO || reconcile::classify(intent).state != reconcile::BOTH_PRESENT) return;
    MoveRecord record;
    record.frame_id = intent.role == manifest::ROLE_COMPANION ? std::nullopt : intent.frame_id;
    record.source = intent.source;
    record.target = intent.target;
    const fs::path copy = destination::text_path(intent.target);
    const fs::path home = destination::text_path(intent.source);
    std::optional<reconcile::Removed> removed;
    try {
      // The callback opens the journal, because the lines written after the removal go through
      // `journal_`. An empty result means the two files differ, and then neither is removed.
      removed = reconcile::remove_doubled(home, copy, {}, [&] { journal(); });
      if (!removed) {
        fail(record, item, std::string(DOUBLED_DIFFERS), reconcile::BOTH_PRESENT, std::nullopt);
        return;
      }
      db::fault_points::reach("undo doubled copy removed");
    } catch (const std::exception& e) {
      logger().warning("could not settle the copy " + intent.target + ": " + recorded_text(e));
      fail(record, item, recorded_text(e), manifest::FAILED_NOT_MOVED, std::nullopt);
      return;
    }
    const std::string& digest = removed->digest;
    // Recorded as a return proven by its bytes: an intent and its move line, so that a pass
    // finding the copy gone and the source with these bytes settles it the same way.
    try {
      Intent in;
      in.op = journal_->next_op();
      in.item = item;
      in.role = std::string(manifest::ROLE_UNDO);
      in.frame_id = record.frame_id;
      in.source = intent.target;
      in.target = intent.source;
      in.identity = removed->identity;
      in.size = intent.size;
      in.digest = digest;
      in.at = now_text();
      journal_->intend(in);
      MoveRecord back;
      back.frame_id = record.frame_id;
      back.source = intent.target;
      back.target = intent.source;
      back.operation = "copy_verify";
      back.file_hash = digest;
      if (intent.size) back.size_bytes = static_cast<int64_t>(*intent.size);
      back.at = now_text();
      back.op = in.op;
      back.item = item;
      journal_->record(back);
    } catch (const std::exception& e) {
      logger().warning("the undo of " + intent.target + " is not recorded yet: " + recorded_text(e));
      // The copy is already gone and the source is in place, so the file counts as restored; only
      // its journal entry remains open.
      ++open_ops_;
    }
    ++restored_;
  }

  // Differs from the run's `judge` in that a return found at both places may be completed here. A
  // file that proves to be back gets its catalogue entry too, just as after a transfer without
  // errors.
  void judge(const MoveRecord& record, int64_t item, const std::optional<Intent>& intent, const std::exception& error,
             bool unforeseen) {
    const std::string text = recorded_text(error);
    if (!intent) {
      fail(record, item, text, manifest::FAILED_NOT_MOVED, std::nullopt);
      return;
    }
    const bool changed_nothing = !unforeseen && (error_number_of(error) == EEXIST ||
                                                 dynamic_cast<const destination::DestinationError*>(&error) != nullptr);
    // A return cut with the file at both places is completed once both prove one file's bytes.
    const reconcile::Verdict verdict =
        changed_nothing ? reconcile::Verdict{std::string(reconcile::NOT_MOVED), {}, {}, "rename", {}}
                        : reconcile::complete_return(*intent, reconcile::classify(*intent));
    // The file is still where the run left it, and its operation is closed with a failure line.
    if (verdict.state == reconcile::NOT_MOVED) {
      fail(record, item, text, manifest::FAILED_NOT_MOVED, intent->op, true);
      return;
    }
    if (verdict.state == reconcile::MOVED) {
      try {
        journal_->record(reconcile::moved_lines(*intent, verdict).first);
      } catch (const std::exception& e) {
        // The journal stays open: the next pass records the return and brings the catalogue in line.
        logger().warning("could not record the outcome of " + record.target + ": " + recorded_text(e));
        ++open_ops_;
        return;
      }
      ++restored_;
      left_.insert(destination::text_path(record.target).parent_path());
      catalogue(record);
      return;
    }
    ++open_ops_;
    fail(record, item, text + "; the file is not provably back: " + verdict.detail, verdict.state, intent->op, true);
  }

  // The frame's entry and whatever `on_restored_` writes are committed together, so an error in
  // either undoes both. The file stays back and is counted as pending, and the undo stops, since
  // the next entry would probably fail too. A companion has no frame, so only the callback runs
  // for it.
  void catalogue(const MoveRecord& record) {
    try {
      if (record.frame_id) {
        db_.begin_write();
        organizer::apply_to_catalogue(db_, *record.frame_id, destination::text_path(record.source), flag_,
                                      std::nullopt, run_kind_, &volumes_);
      }
      if (on_restored_) on_restored_(record);
      db_.commit();
      db::fault_points::reach("undo catalogue committed");
    } catch (const std::exception& e) {
      logger().error("the catalogue entry of frame " + (record.frame_id ? std::to_string(*record.frame_id) : "-") +
                     " could not be written: " + recorded_text(e));
      file_operations::rollback_quietly(db_);
      ++pending_;
      stop(recorded_text(RunStoppedError(
          "the catalogue cannot be written (" + recorded_text(e) +
          "); the files that came back are recorded and the catalogue is brought in line when it can be written "
          "again")));
    }
  }

  // The folders the run made on its way to the files it moved are left empty once those files are
  // back: each is removed, deepest first, up to the run's root, which stays. A folder that still
  // holds anything ends the walk up from it, so nothing but an empty folder is ever removed.
  void remove_emptied_folders() {
    const fs::path root = root_.lexically_normal();
    std::set<fs::path, std::greater<>> folders;
    for (const fs::path& folder : left_) {
      // The walk ends at the root and does not start for a folder outside it. The set drops the
      // ancestors that several folders share.
      for (fs::path at = folder.lexically_normal(); at != root && is_below(at, root); at = at.parent_path()) {
        folders.insert(at);
      }
    }
    // Deepest first: a reverse order of the path texts puts every folder before its parent.
    std::set<fs::path> kept;
    for (const fs::path& folder : folders) {
      if (kept.contains(folder)) continue;
      try {
        const std::optional<files::Status> status = files::status_if_exists(folder, false);
        if (status && status->is_folder()) files::remove_folder(folder);
      } catch (const std::exception& e) {
        // Not empty (or not ours to remove): it and every folder above it stay.
        for (fs::path up = folder; up != root && is_below(up, root); up = up.parent_path()) kept.insert(up);
      }
    }
  }

  // Works on the path texts alone. Below /r, /r/a/b gives "a/b" and passes; /x gives "../x" and /r
  // itself gives ".", and both are turned down. An empty result means the paths have no common
  // base, such as an absolute and a relative one.
  static bool is_below(const fs::path& path, const fs::path& root) {
    const fs::path rest = path.lexically_relative(root);
    return !rest.empty() && *rest.begin() != ".." && rest != ".";
  }

  // Without a journal nothing was moved or recorded, so both the checkpoint and the end line are
  // left out. Otherwise the order is that of the run's `close`.
  void close() {
    const std::string undone = text_of(manifest_.path().filename());
    if (!journal_) {
      logger().info("undo of " + undone + ": nothing was left to put back");
      return;
    }
    const bool synced = file_operations::checkpoint(db_);
    db::fault_points::reach("undo before the end line");
    Json counts = Json::object();
    counts["pending"] = pending_;
    if (stopped_) counts["stopped"] = *stopped_;
    counts["unsynced"] = !synced;
    try {
      journal_->finish(restored_, static_cast<int64_t>(failures_.size()), open_ops_ + pending_ + (synced ? 0 : 1),
                       counts);
    } catch (const std::exception& e) {
      logger().warning("could not close the record " + text_of(journal_->path().filename()) + ": " +
                       recorded_text(e));
    }
    logger().info(cat("undo ", text_of(journal_->path().filename()), " of ", undone, " ended: ", restored_,
                      " put back, ", failures_.size(), " not put back, ", pending_, " pending, ",
                      open_ops_ + pending_ + (synced ? 0 : 1), " open", stopped_ ? "; stopped: " + *stopped_ : ""));
  }

  db::Session& db_;
  const Manifest& manifest_;
  const OnRestored& on_restored_;
  fs::path root_;
  std::string run_kind_;
  std::optional<std::string> flag_;
  std::optional<Manifest> journal_;
  organizer::TargetVolumes volumes_;
  // The run's intents by operation number. The ordered map lets the doubled copies be settled in
  // the order in which the run announced them.
  std::map<int64_t, Intent> intents_;
  std::set<int64_t> settled_ops_;  // the run's operations with a recorded outcome
  manifest::Routes routes_;
  int64_t restored_ = 0;
  std::set<fs::path> left_;  // the folders files were taken back out of
  std::vector<FailureRecord> failures_;
  int64_t open_ops_ = 0;
  int64_t pending_ = 0;
  std::optional<std::string> stopped_;
};

}  // namespace

// Identifies a plan by its content. A move of frame 7 from /a/x to /b/x with the companion /a/y
// adds a line "7|/a/x|/b/x|/a/y" after the root. The order of moves and companions counts, and so
// would any change to this format. The first 16 hex digits, 64 bits of the hash, are kept.
std::string fingerprint(const organizer::OrganisePlan& plan) {
  std::string bytes = text_of(plan.root);
  for (const PlannedMove& move : plan.moves) {
    bytes += '\n';
    bytes += std::to_string(move.frame_id);
    bytes += '|';
    bytes += text_of(move.source);
    bytes += '|';
    bytes += text_of(move.target);
    bytes += '|';
    for (size_t i = 0; i < move.companions.size(); ++i) {
      if (i) bytes += "|";
      bytes += text_of(move.companions[i]);
    }
  }
  return sha256_hex(bytes).substr(0, 16);
}

Manifest execute(db::Session& db, const organizer::OrganisePlan& plan, const Progress& on_progress,
                 std::string_view kind, const Json& metadata, const PrimaryGuard& primary_guard) {
  // Refused before the lock is taken or anything is written.
  if (!plan.area) throw organizer::PlanError(std::string(NO_AREA));
  // Declared first and so released last, after the run is closed and the checkpoint setting
  // restored.
  file_operations::Held lock = file_operations::hold(db);
  auto settled = std::make_shared<reconcile::Report>(reconcile::run(db, true));
  // Comes before the record is created, so a refused area leaves no record of a run. The lower
  // bound of 0 matters for the cast: -1 would become 18446744073709551615 required bytes and no
  // volume would have room.
  plan.area->confirm(static_cast<uint64_t>(std::max<int64_t>(0, plan.required_bytes)));
  Json header = Json::object();
  if (metadata.is_object()) {
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
      // These two keys describe the plan itself and are set below, so a caller's values for them
      // are dropped.
      if (it.key() != "plan" && it.key() != "items") header[it.key()] = it.value();
    }
  }
  header["plan"] = fingerprint(plan);
  header["items"] = static_cast<int64_t>(plan.moves.size());
  Manifest manifest = Manifest::create(
      plan.root, {.kind = std::string(kind), .metadata = header, .evidence = true, .journal = true});
  std::vector<manifest::PlannedItem> items;
  items.reserve(plan.moves.size());
  for (size_t i = 0; i < plan.moves.size(); ++i) {
    const PlannedMove& move = plan.moves[i];
    manifest::PlannedItem planned{static_cast<int64_t>(i + 1), move.frame_id, text_of(move.source),
                                  text_of(move.target), {}};
    for (const fs::path& companion : move.companions) {
      // Must build the companion's target exactly as `Run::unit` does, or the recorded plan would
      // name other places than the run uses.
      planned.companions.emplace_back(text_of(companion), text_of(move.target.parent_path() / companion.filename()));
    }
    items.push_back(std::move(planned));
  }
  try {
    // The whole plan is on record before the first file moves.
    manifest.record_plan(items);
  } catch (...) {
    try {
      // Nothing has moved, so the record is closed with zero counts and the reason. A failure of
      // this closing is swallowed, so that the caller gets the error that caused it.
      manifest.finish(0, 0, 0, Json{{"stopped", "the approved plan could not be written to the run's record"}});
    } catch (const std::exception&) {
    }
    throw;
  }
  manifest.settled_before = settled;
  Run run(db, manifest, *plan.area, std::string(kind), primary_guard);
  // Outlives `run.close()`, so the rarer automatic checkpoints apply until the run's own full
  // checkpoint is done.
  const RareCheckpoints rare(db);
  try {
    run.items(plan.moves, on_progress);
  } catch (...) {
    run.close();
    throw;
  }
  run.close();
  return manifest;
}

Manifest execute_plan(db::Session& db, const organizer::OrganisePlan& plan, const Progress& on_progress,
                      std::string_view kind) {
  return execute(db, plan, on_progress, kind);
}

// The first reconcile pass runs before the record is read for the undo, so moves it settles are
// seen by `put_back`. An error in that pass ends the undo before a file is touched, unlike one in
// the second pass.
run_summary::UndoResult undo(db::Session& db, const Manifest& manifest, const OnRestored& on_restored) {
  file_operations::Held lock = file_operations::hold(db);
  reconcile::run(db, true);
  run_summary::UndoResult result;
  {
    const RareCheckpoints rare(db);
    result = Undo(db, manifest, on_restored).put_back();
  }
  // What the undo settled (a copy removed, files back that the run still counted as moved) is
  // recorded in the run's own journal at once, so the run closes without waiting for a restart.
  // The undo's outcome stands whatever this pass meets: what it cannot read now, the next pass
  // settles.
  try {
    if (!Manifest::closed_at_end(manifest.path())) reconcile::run(db, true);
  } catch (const std::exception& e) {
    logger().warning("the run could not be settled after its undo: " + recorded_text(e));
  }
  return result;
}

}  // namespace corvane::durable_run

namespace corvane::organizer {

run_summary::UndoResult undo(db::Session& db, const manifest::Manifest& manifest,
                             const durable_run::OnRestored& on_restored) {
  return durable_run::undo(db, manifest, on_restored);
}

}  // namespace corvane::organizer
