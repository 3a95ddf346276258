/*
 * Works out what interrupted file runs really did, by comparing each run's journal with the disk,
 * and writes the answer back to the journal and the catalogue. A pass lists the open journals
 * oldest first and gives each to one of two settlers: one for moves and undos, which also mends
 * the catalogue, and one for copies and links, where only the target matters. A verdict rests on
 * recorded bytes, never on a file id alone. Journal lines are written before the catalogue
 * changes, so a pass that is cut short can be repeated. File operations must be locked throughout.
 */
#include "domain/fileops/reconcile.hpp"

#include <algorithm>
#include <map>

#include "db/fault_points.hpp"
#include "db/sqlite.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::reconcile {
namespace {

namespace files = platform::files;
using file_transfer::Identity;
using manifest::Intent;
using manifest::Manifest;
namespace member = record_json;

const log::Logger& logger() {
  static const log::Logger instance("corvane.fileops.reconcile");
  return instance;
}

// ----- A look at a path -----

enum class Kind { absent, file, other, unreachable };

// Identity, size and device are set only for a regular file that could be held, and the reason
// only for an unreachable path. Digest and sample stay empty unless asked for, so an unread file
// never matches recorded bytes.
struct Look {
  Kind kind = Kind::absent;
  std::optional<Identity> identity;
  uint64_t size = 0;
  uint64_t device = 0;
  std::string reason;
  std::optional<std::string> digest;
  std::optional<std::string> sample;
};

// Which bytes the proof needs, decided once the file's size is known.
struct Wanted {
  std::optional<std::string> digest;
  std::optional<std::string> sample;
  std::optional<uint64_t> size;
};

Look unreachable(std::string reason) {
  Look out;
  out.kind = Kind::unreachable;
  out.reason = std::move(reason);
  return out;
}

// Looks once and turns every failure into an unreachable result instead of throwing. The file's
// facts and its bytes come from one held file, so they describe the same file even if the path is
// replaced meanwhile.
Look look_at(const std::string& text, const std::optional<Wanted>& wanted = std::nullopt) {
  const fs::path path = destination::text_path(text);
  // A hand-edited or foreign journal may name a relative path: never resolved against the
  // working folder.
  if (text.empty() || !path.is_absolute()) return unreachable(std::string(NOT_A_FULL_PATH));
  try {
    const std::optional<files::Status> status = files::status_if_exists(path, false);
    if (!status) {
      // On Windows a file on an unplugged drive also looks absent. The drive's root is checked so
      // that a missing drive is not read as a file that has moved away.
      if (destination::WINDOWS && !path.root_name().empty()) {
        const auto top = files::status_if_exists(path.root_name() / path.root_directory(), true);
        if (!top || !top->is_folder()) return unreachable("the drive is not available");
      }
      return {};
    }
    if (!status->is_regular()) return Look{Kind::other};
  } catch (const std::exception& e) {
    return unreachable(recorded_text(e));
  }
  try {
    const file_transfer::Pinned pin(path);
    const files::Status held = pin.stat();
    Look out;
    out.kind = Kind::file;
    out.identity = file_transfer::Pinned::identity_of(held);
    out.size = held.size;
    out.device = held.device;
    // Reading a large file is slow, so it is skipped when the size already rules it out: with 100
    // bytes recorded and 90 found, the digest stays empty and the later comparison fails. A sample
    // is read only where there is no digest to compare.
    if (wanted && !(wanted->size && *wanted->size != held.size)) {
      if (wanted->digest) {
        out.digest = pin.digest();
      } else if (wanted->sample) {
        out.sample = pin.sample();
      }
    }
    return out;
  } catch (const FileNotFoundError&) {
    return {};  // vanished while it was being held
  } catch (const std::exception& e) {
    return unreachable(recorded_text(e));
  }
}

// False whenever the intent or the look has no identity. The device is compared only if the intent
// recorded one.
bool same_file_id(const Intent& intent, const Look& look) {
  if (!intent.identity || look.identity != intent.identity) return false;
  return !intent.device || look.device == *intent.device;
}

// A proof by bytes, or nothing.
std::optional<Verdict> proof_by_bytes(const Intent& intent, const Look& look, const std::optional<std::string>& digest,
                                      const std::optional<std::string>& sample, std::string reason) {
  if (digest) {
    if (look.digest != digest) return std::nullopt;
  } else if (sample) {
    if (look.sample != sample) return std::nullopt;
    reason += " (compared by a sample of its start and end)";
  } else {
    return std::nullopt;
  }
  if (same_file_id(intent, look)) {
    return Verdict{std::string(MOVED), reason + " and it is the file that was held", look.identity, "rename", {}};
  }
  return Verdict{std::string(MOVED), reason, look.identity, "copy_verify", digest};
}

std::optional<Verdict> unusable(const std::string& path, const Look& look) {
  if (look.kind == Kind::unreachable) {
    return Verdict{std::string(UNREACHABLE), path + " cannot be reached: " + look.reason, {}, "rename", {}};
  }
  if (look.kind == Kind::other) {
    return Verdict{std::string(UNEXPECTED_ENTRY), path + " is a folder or a link, not a file", {}, "rename", {}};
  }
  return std::nullopt;
}

// The proof for a move recorded earlier: one look at the target, with bytes.
Verdict recorded_move_proof(const Intent& intent, const manifest::MoveRecord* move) {
  const std::optional<std::string> digest = move && move->file_hash ? move->file_hash : intent.digest;
  const std::optional<std::string> sample = digest ? std::nullopt : intent.sample;
  const Look target = look_at(intent.target, Wanted{digest, sample, intent.size});
  if (target.kind == Kind::unreachable) {
    return {std::string(UNREACHABLE), intent.target + " cannot be reached: " + target.reason, {}, "rename", {}};
  }
  if (target.kind != Kind::file) {
    return {std::string(NEITHER_PRESENT), "the file the run moved is no longer at the target", {}, "rename", {}};
  }
  if (auto proof = proof_by_bytes(intent, target, digest, sample, "the file at the target has the bytes that were moved")) {
    return *proof;
  }
  return {std::string(TARGET_UNPROVEN),
          std::string("the file at the target is not provably the file that moved: ") +
              (digest || sample ? "it does not have the recorded bytes" : "the run recorded no hash or sample of the file"),
          {}, "rename", {}};
}

// ----- The catalogue -----

struct Stuck {
  std::string state;
  std::string detail;
};
enum class Line { in_line, changed, stuck };
// `stuck` has meaning only when `result` is Line::stuck.
struct InLine {
  Line result = Line::in_line;
  Stuck stuck;
};

// The record's current place: its volume's last known mount joined with its stored path.
std::optional<std::string> current_place(db::Session& db, bool artifact, int64_t location_id,
                                         const std::string& relative) {
  (void)artifact;
  const auto mount = db.query_one("SELECT last_known_mount FROM storage_location WHERE id = ?", {location_id});
  if (!mount || mount->is_null(0) || mount->text(0).empty()) return std::nullopt;
  return storage_paths::path_on_volume(mount->text(0), relative);
}

// The catalogue may hold the file at the target, at the source or elsewhere. At the target only
// the quarantine flag can need mending; at the source the entry is moved once the move is proven;
// elsewhere it is left alone. `verdict` is given for a move proven in this pass; without it the
// proof is made here.
InLine bring_in_line(db::Session& db, const Json& header, const Intent& intent, const manifest::MoveRecord* move,
                     const std::optional<Verdict>& verdict) {
  const std::optional<std::string> kind = organizer::catalogue_kind(header);
  const bool artifact = organizer::catalogue_model(kind) == organizer::CatalogueModel::PipelineArtifact;
  const int64_t id = *intent.frame_id;
  const auto row = artifact ? db.query_one("SELECT storage_location_id, relative_path FROM pipeline_artifact WHERE id = ?",
                                           {id})
                            : db.query_one("SELECT storage_location_id, relative_path, quarantined_at FROM frame "
                                           "WHERE id = ?",
                                           {id});
  // An entry no longer in the catalogue has nothing to mend and counts as in line.
  if (!row) return {};
  const std::optional<std::string> flag = organizer::flag_effect(header);
  const std::optional<std::string> current =
      row->is_null(0) ? std::nullopt : current_place(db, artifact, row->integer(0), row->opt_text(1).value_or(""));
  const auto same = [&](const std::string& place) {
    return current && destination::_same_path(destination::text_path(*current), destination::text_path(place));
  };
  bool write = false;
  if (same(intent.target)) {
    // Only the frame query selects a third column, so the artifact test must come first.
    const bool stamped = !artifact && !row->is_null(2);
    // For example a run that sets the flag needs a write when the frame has no quarantine stamp,
    // even though its path is already right.
    const bool differs = (flag == organizer::FLAG_SET && !stamped) || (flag == organizer::FLAG_CLEAR && stamped);
    if (!differs) return {};
    write = true;
  } else if (!same(intent.source)) {
    return {Line::stuck,
            {std::string(CATALOGUE_MOVED_ON), "the catalogue holds this frame at " + current.value_or("no known place") +
                                                  ", neither where the run took it from nor where it moved it"}};
  }
  if (!write) {
    const Verdict proof = verdict ? *verdict : recorded_move_proof(intent, move);
    if (proof.state != MOVED) {
      // A file an undo brought back across file systems is a new file at the source: its
      // recorded bytes, not its id, show that the catalogue is right to place it there.
      const std::optional<std::string> digest = move && move->file_hash ? move->file_hash : intent.digest;
      const Look source = look_at(intent.source, Wanted{digest, digest ? std::nullopt : intent.sample, intent.size});
      // The file is back at the source, by its id or simply by being there when no identity was
      // recorded, so the catalogue entry that points there is right as it stands.
      if (source.kind == Kind::file && (!intent.identity || same_file_id(intent, source))) return {};
      if (source.kind == Kind::file && ((digest && source.digest == digest) ||
                                        (!digest && intent.sample && source.sample == intent.sample))) {
        return {};
      }
      return {Line::stuck, {proof.state, proof.detail}};
    }
  }
  const std::optional<std::string> at = move && !move->at.empty() ? std::optional<std::string>(move->at) : std::nullopt;
  try {
    // Path and flag change in one transaction, committed for this entry alone. A failure rolls
    // back only this entry and is reported as stuck, so the pass can go on with the next one.
    organizer::apply_to_catalogue(db, id, destination::text_path(intent.target), flag, organizer::stamp(at), kind);
    db.commit();
  } catch (const db::IntegrityError& e) {
    file_operations::rollback_quietly(db);
    return {Line::stuck,
            {std::string(CATALOGUE_CONFLICT), std::string("the catalogue already holds another entry at the new path: ") +
                                                  e.what()}};
  } catch (const db::SqliteError& e) {
    file_operations::rollback_quietly(db);
    return {Line::stuck, {std::string(CATALOGUE_WRITE_FAILED), recorded_text(e)}};
  }
  db::fault_points::reach("reconcile repair committed");
  return {Line::changed, {}};
}

// ----- Settling -----

std::string name_of(const Manifest& run) { return destination::path_text(run.path().filename()); }

// Reads the open operations and their states from a journal line, keyed by operation number as
// text. Anything missing or malformed gives an empty map, which makes every open finding count as
// fresh.
std::map<std::string, std::string> states_of(const std::optional<Json>& line) {
  std::map<std::string, std::string> out;
  if (!line) return out;
  const Json& states = member::member(*line, "states");
  if (!states.is_object()) return out;
  for (auto it = states.begin(); it != states.end(); ++it) {
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

// Handles one run of moves or undos: every operation without an outcome gets one if the disk
// allows it, then recorded moves are checked against the catalogue, then files never attempted are
// recorded as failures. `open_` gathers what stays undecided, and `news_` notes whether anything
// changed that calls for a closing line.
class Settling {
 public:
  Settling(db::Session& db, Manifest& run, Report& report)
      : db_(db), run_(run), report_(report), name_(name_of(run)),
        kind_(member::text_of(run.run(), "run_kind").value_or("")) {}

  void settle() {
    const std::optional<Json> last = run_.last_line();
    const std::map<std::string, std::string> previous = states_of(last);
    std::vector<manifest::OpState> ops;
    {
      const auto snapshot = run_.snapshot();
      ops = run_.ops();
    }
    for (manifest::OpState& op : ops) {
      const Intent& intent = op.intent;
      const std::string key = std::to_string(intent.op);
      const auto previously = previous.find(key);
      // True when the run's last line already gave this state for the operation, so a finding that
      // merely persists is not reported as fresh on every pass.
      const auto told = [&](const std::string& state) { return previously != previous.end() && previously->second == state; };
      if (!op.outcome) {
        const Verdict verdict = complete_return(intent, classify(intent));
        // A settled operation's copy can no longer be under way: what it left half-written goes.
        if ((verdict.state == NOT_MOVED || verdict.state == MOVED) && intent.partial) {
          file_transfer::discard_left_partial(destination::text_path(intent.target), *intent.partial);
        }
        if (verdict.state == NOT_MOVED) {
          run_.record_failure({intent.frame_id, intent.source, intent.target, std::string(INTERRUPTED_BEFORE_MOVE),
                               now_text(), intent.op, intent.item, std::string(manifest::FAILED_INTERRUPTED)});
          resolved(intent, verdict.state, verdict.detail);
          news_ = true;
        } else if (verdict.state == MOVED) {
          // The move is journaled before the catalogue is touched. If the pass stops in between,
          // the operation already has the outcome "moved", and a later pass over this run mends
          // the catalogue through the second branch.
          auto [move, route] = moved_lines(intent, verdict);
          if (route) {
            run_.record_move(move, *route);
          } else {
            run_.record(move);
          }
          db::fault_points::reach("reconcile move lines written");
          news_ = true;
          // Companions and entries without a frame id have no catalogue row to mend, so the
          // journal lines settle them.
          if (intent.frame_id && intent.role != manifest::ROLE_COMPANION) {
            const InLine line = bring_in_line(db_, run_.run(), intent, &move, verdict);
            if (line.result == Line::stuck) {
              open(intent, line.stuck.state, line.stuck.detail, true);
            } else {
              resolved(intent, verdict.state, verdict.detail);
              if (line.result == Line::changed) ++report_.repaired_frames;
            }
          } else {
            resolved(intent, verdict.state, verdict.detail);
          }
        } else {
          // Written only when the state differs from the one already recorded, so repeated passes
          // over a stuck file do not keep adding lines.
          if (op.unresolved != verdict.state) run_.record_unresolved(intent.op, verdict.state, verdict.detail);
          open(intent, verdict.state, verdict.detail, !told(verdict.state));
        }
      } else if (op.outcome == manifest::OUTCOME_MOVED && intent.role != manifest::ROLE_COMPANION && intent.frame_id) {
        // The journal calls this operation done, but the run may have ended before the catalogue
        // followed. An entry already in line produces no finding.
        const InLine line = bring_in_line(db_, run_.run(), intent, op.moved ? &*op.moved : nullptr, std::nullopt);
        if (line.result == Line::stuck) {
          open(intent, line.stuck.state, line.stuck.detail, !told(line.stuck.state));
        } else if (line.result == Line::changed) {
          resolved(intent, std::string(MOVED), "the catalogue was brought in line");
          ++report_.repaired_frames;
          news_ = true;
        }
      }
    }
    // Read after the proven moves are recorded: a frame's companions are due only once it moved.
    for (const manifest::Unattempted& file : run_.unattempted()) {
      const bool companion = file.role == manifest::ROLE_COMPANION;
      // A companion's failure is recorded without a frame id, so it is not counted against the
      // frame itself.
      run_.record_failure({companion ? std::nullopt : file.frame_id, file.source, file.target,
                           std::string(INTERRUPTED_BEFORE_ATTEMPT), now_text(), std::nullopt, file.item,
                           std::string(manifest::FAILED_INTERRUPTED)});
      ++report_.not_attempted;
      news_ = true;
    }
    close(previous);
  }

 private:
  Finding finding(const Intent& intent, std::string state, std::string detail, bool fresh) const {
    return {name_, kind_, intent.op, intent.role, intent.frame_id, intent.source, intent.target, std::move(state),
            std::move(detail), fresh};
  }
  void resolved(const Intent& intent, std::string state, std::string detail) {
    report_.resolved.push_back(finding(intent, std::move(state), std::move(detail), true));
  }
  void open(const Intent& intent, const std::string& state, std::string detail, bool fresh) {
    open_[intent.op] = state;
    report_.open.push_back(finding(intent, state, std::move(detail), fresh));
  }

  // A run is reported closed only once the catalogue is flushed to the device.
  void close(const std::map<std::string, std::string>& previous) {
    bool unsynced = false;
    if (open_.empty()) unsynced = !file_operations::checkpoint(db_);
    const int64_t count = static_cast<int64_t>(open_.size()) + (unsynced ? 1 : 0);
    std::map<std::string, std::string> now;
    for (const auto& [op, state] : open_) now[std::to_string(op)] = state;
    const std::optional<Json> last = run_.last_line();
    // No line is added when nothing changed: no news, the same states, and a last line of a
    // closing kind with the same count. Otherwise each pass would lengthen the journal of a run
    // that is waiting for a person.
    if (last && !news_ && now == previous) {
      const std::string kind = member::text_of(*last, "kind").value_or("");
      const int64_t recorded = member::id_of(member::member(*last, "open")).value_or(0);
      if ((kind == "end" || kind == "reconciled") && recorded == count) return;
    }
    run_.record_reconciled(count, open_, unsynced);
  }

  db::Session& db_;
  Manifest& run_;
  Report& report_;
  std::string name_;
  std::string kind_;
  std::map<int64_t, std::string> open_;
  bool news_ = false;
};

// Settles a cut run that writes copies or links beside sources that stay: only what sits at each
// target tells what was written. A file there is the run's when it has the bytes of the source
// the run held (a link: when it is that very file); it is then recorded, or removed again when
// its record cannot be written, since nobody would ever know to remove it otherwise. Anything
// else at a target is left as it is.
class CopySettling {
 public:
  CopySettling(Manifest& run, Report& report)
      : run_(run), report_(report), name_(name_of(run)), kind_(member::text_of(run.run(), "run_kind").value_or("")),
        links_(member::text_of(run.run(), "output_mode").value_or("") == "hardlink") {}

  // Partial files are discarded before the target is looked at. The catalogue is not involved, so
  // unlike the move settler this one needs no checkpoint before its closing line.
  void settle() {
    const std::map<std::string, std::string> previous = states_of(run_.last_line());
    std::vector<manifest::OpState> ops;
    {
      const auto snapshot = run_.snapshot();
      ops = run_.ops();
    }
    for (const manifest::OpState& op : ops) {
      if (op.outcome) continue;
      // The copy under way when the run ended can no longer be finished.
      if (op.intent.partial) {
        file_transfer::discard_left_partial(destination::text_path(op.intent.target), *op.intent.partial);
      }
      settle_one(op);
    }
    for (const manifest::Unattempted& file : run_.unattempted()) {
      record_failure({file.frame_id, file.source, file.target, std::string(INTERRUPTED_BEFORE_ATTEMPT), now_text(),
                      std::nullopt, file.item, std::string(manifest::FAILED_INTERRUPTED)});
      ++report_.copies_not_written;
    }
    std::map<std::string, std::string> now;
    for (const auto& [number, state] : open_) now[std::to_string(number)] = state;
    // Here only an earlier "reconciled" line can stand in for a new one; a plain "end" line does
    // not count.
    if (!news_ && now == previous) {
      const std::optional<Json> last = run_.last_line();
      if (last && member::text_of(*last, "kind").value_or("") == "reconciled" &&
          member::id_of(member::member(*last, "open")).value_or(0) == static_cast<int64_t>(open_.size())) {
        return;
      }
    }
    run_.record_reconciled(static_cast<int64_t>(open_.size()), open_);
  }

 private:
  void record_failure(const manifest::FailureRecord& failure) {
    run_.record_failure(failure);
    news_ = true;
  }

  void not_written(const Intent& intent, std::string_view why) {
    record_failure({intent.frame_id, intent.source, intent.target, std::string(why), now_text(), intent.op,
                    intent.item, std::string(manifest::FAILED_INTERRUPTED)});
    ++report_.copies_not_written;
  }

  // Ends in one of four ways: still open when the target cannot be looked at, not written when
  // nothing of the run's is there, recorded, or removed. Only the first leaves the operation for a
  // later pass.
  void settle_one(const manifest::OpState& op) {
    const Intent& intent = op.intent;
    const fs::path target = destination::text_path(intent.target);
    std::optional<files::Status> there;
    try {
      if (intent.target.empty() || !target.is_absolute()) throw ValueError(std::string(NOT_A_FULL_PATH));
      there = files::status_if_exists(target, false);
    } catch (const std::exception& e) {
      still_open(op, std::string(UNREACHABLE), intent.target + " cannot be reached: " + recorded_text(e));
      return;
    }
    if (!there) return not_written(intent, INTERRUPTED_BEFORE_WRITE);
    if (!there->is_regular()) return not_written(intent, NOT_THE_WRITTEN_FILE);
    try {
      // The same held file serves the check, the digest, the record and a possible removal, so all
      // four concern one file even if the path changes meanwhile.
      file_transfer::Pinned held(target, true);
      const files::Status status = held.stat();
      if (!written_by_run(intent, held, status)) return not_written(intent, NOT_THE_WRITTEN_FILE);
      manifest::MoveRecord move{intent.frame_id,
                                intent.source,
                                intent.target,
                                links_ ? "hardlink" : "copy_verify",
                                held.digest(),
                                intent.size ? std::optional<int64_t>(static_cast<int64_t>(*intent.size)) : std::nullopt,
                                now_text(),
                                intent.op,
                                intent.item,
                                manifest::WrittenFile{status.device, status.file_id, status.size, status.modified_ns}};
      try {
        // A failed record removes the file and passes the error on, which ends work on this run;
        // settle_all logs it and goes on to the next run unless it is a database error.
        run_.record(move);
      } catch (const std::exception& e) {
        logger().warning("the written file " + intent.target + " cannot be recorded and is removed: " +
                         recorded_text(e));
        held.unlink();
        ++report_.copies_removed;
        throw;
      }
      news_ = true;
      ++report_.copies_recorded;
    } catch (const FileNotFoundError&) {
      not_written(intent, INTERRUPTED_BEFORE_WRITE);  // gone while it was being held
    }
  }

  // A link is judged by file id and device alone, because it must be the source file itself. A
  // copy has its own id, so size and bytes decide. With neither digest nor sample recorded the
  // answer is no, and the file stays where it is, unclaimed.
  bool written_by_run(const Intent& intent, const file_transfer::Pinned& held, const files::Status& status) const {
    if (links_) {
      return intent.identity && intent.device && status.file_id == intent.identity->file_id &&
             status.device == *intent.device;
    }
    if (intent.size && status.size != *intent.size) return false;
    if (intent.digest) return held.digest() == *intent.digest;
    return intent.sample && held.sample() == *intent.sample;
  }

  // Adds a journal line only for a new state, but always lists the operation in `open_` and in the
  // report, because the closing line must name everything still undecided.
  void still_open(const manifest::OpState& op, const std::string& state, const std::string& detail) {
    const Intent& intent = op.intent;
    if (op.unresolved != state) {
      run_.record_unresolved(intent.op, state, detail);
      news_ = true;
    }
    open_[intent.op] = state;
    report_.open.push_back({name_, kind_, intent.op, intent.role, intent.frame_id, intent.source, intent.target, state,
                            detail, op.unresolved != state});
  }

  Manifest& run_;
  Report& report_;
  std::string name_;
  std::string kind_;
  bool links_ = false;
  std::map<int64_t, std::string> open_;
  bool news_ = false;
};

// The part of a journal's name after its first hyphen: its time stamp and serial.
std::string time_key(const fs::path& path) {
  const std::string name = destination::path_text(path.filename());
  const size_t hyphen = name.find('-');
  return hyphen == std::string::npos ? name : name.substr(hyphen + 1);
}

// Runs are handled one after another in the order open_runs gives, so later runs meet the effects
// of earlier ones already settled.
void settle_all(db::Session& db, Report& report, const Progress& on_progress) {
  const std::vector<fs::path> runs = open_runs();
  const int64_t total = static_cast<int64_t>(runs.size());
  int64_t number = 0;
  for (const fs::path& path : runs) {
    ++number;
    if (on_progress) on_progress(number, total, destination::path_text(path.filename()));
    std::optional<Manifest> run;
    try {
      // A journal that cannot be opened is skipped without being counted or reported as an error.
      run.emplace(Manifest::open(path));
    } catch (const std::exception&) {
      continue;
    }
    ++report.runs;
    try {
      const std::string kind = member::text_of(run->run(), "run_kind").value_or("");
      // What this run adds to the pass's report, for its line in the log.
      const Report before = report;
      const auto added = [](auto now, auto then) { return static_cast<int64_t>(now) - static_cast<int64_t>(then); };
      if (std::find(std::begin(COPY_KINDS), std::end(COPY_KINDS), kind) != std::end(COPY_KINDS)) {
        CopySettling(*run, report).settle();
        logger().info(cat("checked the interrupted run ", name_of(*run), ": ",
                          added(report.copies_recorded, before.copies_recorded), " written files recorded, ",
                          added(report.copies_removed, before.copies_removed), " removed, ",
                          added(report.copies_not_written, before.copies_not_written), " not written, ",
                          added(report.open.size(), before.open.size()), " still open"));
      } else {
        Settling(db, *run, report).settle();
        logger().info(cat("checked the interrupted run ", name_of(*run), ": ",
                          added(report.resolved.size(), before.resolved.size()), " settled, ",
                          added(report.repaired_frames, before.repaired_frames), " catalogue entries brought in line, ",
                          added(report.not_attempted, before.not_attempted), " never attempted, ",
                          added(report.open.size(), before.open.size()), " still open"));
      }
    } catch (const db::SqliteError& e) {
      file_operations::rollback_quietly(db);
      logger().error("could not settle " + name_of(*run) + ": " + recorded_text(e));
      report.error = recorded_text(e);
      return;
    } catch (const std::exception& e) {
      file_operations::rollback_quietly(db);
      logger().error("could not settle " + name_of(*run) + ": " + recorded_text(e));
      report.error = recorded_text(e);
    }
  }
}

}  // namespace

// Decides from what exists at the two places. Source only: not moved, or changed if it is another
// file. Both: undecided. Target only: moved if its bytes match. Neither: lost from view. An
// unusable source is reported before the target is looked at. Changes nothing on disk.
Verdict classify(const Intent& intent) {
  const Look source = look_at(intent.source);
  if (auto bad = unusable(intent.source, source)) return *bad;
  // The target's bytes are needed only when the source is gone.
  const bool prove = source.kind == Kind::absent;
  const Look target = look_at(intent.target, prove ? std::optional<Wanted>(Wanted{intent.digest, intent.sample, intent.size})
                                                   : std::nullopt);
  if (auto bad = unusable(intent.target, target)) return *bad;
  if (source.kind == Kind::file && target.kind == Kind::absent) {
    if (!intent.identity || same_file_id(intent, source)) {
      return {std::string(NOT_MOVED), "the file is still where it was and nothing is at the target", {}, "rename", {}};
    }
    return {std::string(SOURCE_CHANGED), "the file at the source is not the one the run was about to move", {}, "rename", {}};
  }
  if (source.kind == Kind::file) {
    // Equal device and identity mean one file under two names, such as a hard link. The distinct
    // detail matters, because complete_return keeps that text instead of saying that the two files
    // differ.
    const bool same = source.identity && source.device == target.device && source.identity == target.identity;
    return {std::string(BOTH_PRESENT), std::string(same ? SAME_FILE_TWICE : "a file exists at both places"), {},
            "rename", {}};
  }
  if (target.kind == Kind::file) {
    if (auto proof = proof_by_bytes(intent, target, intent.digest, intent.sample,
                                    "the file at the target has the bytes the run recorded before the move")) {
      return *proof;
    }
    std::string detail = "a file sits at the target, but it is not provably the moved one: ";
    detail += intent.digest || intent.sample ? "it does not have the recorded bytes"
                                             : "the run recorded no hash or sample of the file to tell it from another file";
    // Only a hint for the reader: the id is named in the text but does not change the verdict.
    if (same_file_id(intent, target)) detail += " (it has the held file's id, which a file that took its place can have too)";
    return {std::string(TARGET_UNPROVEN), detail, {}, "rename", {}};
  }
  return {std::string(NEITHER_PRESENT), "there is no file at the source or at the target", {}, "rename", {}};
}

// Builds the lines the run would have written itself. An undo gets no route line, and a
// companion's move carries neither hash nor size. Expects a verdict of MOVED; the time is that of
// this pass, not of the move.
std::pair<manifest::MoveRecord, std::optional<manifest::RouteRecord>> moved_lines(const Intent& intent,
                                                                                  const Verdict& verdict) {
  const bool companion = intent.role == manifest::ROLE_COMPANION;
  manifest::MoveRecord move;
  move.frame_id = intent.frame_id;
  move.source = intent.source;
  move.target = intent.target;
  move.operation = companion ? std::string(manifest::ROLE_COMPANION) : verdict.operation;
  if (!companion) {
    move.file_hash = verdict.digest;
    if (intent.size) move.size_bytes = static_cast<int64_t>(*intent.size);
  }
  move.at = now_text();
  move.op = intent.op;
  move.item = intent.item;
  if (intent.role == manifest::ROLE_UNDO) return {std::move(move), std::nullopt};
  manifest::RouteRecord route{intent.source, intent.target, intent.route, {}, {}, {}, {}};
  // Without an identity the route still gets written, with evidence marked unavailable and a note
  // giving the reason.
  if (verdict.identity) {
    route.target_inode = verdict.identity->file_id;
    route.target_size = verdict.identity->size;
    route.evidence = std::string(manifest::EVIDENCE_RECONCILED);
  } else {
    route.evidence = std::string(manifest::EVIDENCE_UNAVAILABLE);
    route.evidence_note = std::string(file_transfer::NO_FILE_ID);
  }
  return {std::move(move), std::move(route)};
}

// Removes `spare` only when it is a separate file with the same full digest as `kept`, and that
// digest or sample also fits what was recorded. Any doubt returns nothing and leaves both files.
// Errors from reading or removing are thrown to the caller.
std::optional<Removed> remove_doubled(const fs::path& kept, const fs::path& spare,
                                      const file_transfer::Reference& recorded,
                                      const std::function<void()>& before_removal) {
  file_transfer::Pinned there(spare, true);
  const file_transfer::Pinned original(kept, false);
  const files::Status held = there.stat();
  const files::Status home = original.stat();
  // Two names of one file are one file: removing either loses it. Without file ids only two
  // volumes tell two files apart.
  const bool separate =
      held.device != home.device || (held.file_id != 0 && home.file_id != 0 && held.file_id != home.file_id);
  if (!separate || held.size != home.size) return std::nullopt;
  std::string digest = there.digest();
  if (digest != original.digest()) return std::nullopt;
  if (recorded.digest && *recorded.digest != digest) return std::nullopt;
  // One sample is enough here, because the two files have just been shown to have equal digests.
  if (!recorded.digest && recorded.sample && original.sample() != *recorded.sample) return std::nullopt;
  // Called before the last look at the spare file, so a change made while the callback runs is
  // still noticed.
  if (before_removal) before_removal();
  // Still the file whose bytes were read: nothing else is ever removed under its name.
  const std::optional<files::Status> now = files::status_if_exists(spare, false);
  if (!now || now->file_id != held.file_id || now->device != held.device || now->size != held.size) {
    return std::nullopt;
  }
  there.unlink();
  try {
    files::sync_folder(spare.parent_path());
  } catch (const std::exception&) {
    // A folder that cannot be flushed leaves the removal as durable as the system makes it.
  }
  return Removed{std::move(digest), file_transfer::Pinned::identity_of(held)};
}

// An undo across file systems copies the file home and then removes the copy it came from; a cut
// between the two leaves both. For such an intent the target is the home and the source is the
// spare. Every other verdict is passed through unchanged.
Verdict complete_return(const Intent& intent, const Verdict& doubled) {
  if (intent.role != manifest::ROLE_UNDO || doubled.state != BOTH_PRESENT) return doubled;
  const fs::path home = destination::text_path(intent.target);
  const fs::path copied = destination::text_path(intent.source);
  try {
    if (!home.is_absolute() || !copied.is_absolute()) return doubled;
    const std::optional<Removed> removed =
        remove_doubled(home, copied, file_transfer::Reference{intent.digest, intent.sample});
    if (!removed) {
      Verdict out = doubled;
      if (out.detail != SAME_FILE_TWICE) out.detail = std::string(DOUBLE_DIFFERS);
      return out;
    }
    logger().info("the undo's return of " + intent.target + " was completed: the file it was copied from, " +
                  intent.source + ", had the same bytes and was removed");
  } catch (const std::exception& e) {
    logger().warning("could not complete the return of " + intent.target + ": " + recorded_text(e));
    return doubled;
  }
  // The disk has changed, so the verdict is taken anew: the source is now absent and the file at
  // home is checked against the recorded bytes.
  return classify(intent);
}

// Ordered by the time part of the name, then by the kind's place in the list, so the result does
// not depend on how folders are listed. A journal that cannot be read is left out.
std::vector<fs::path> open_runs() {
  struct Found {
    std::string key;
    size_t kind;
    fs::path path;
  };
  std::vector<std::string_view> kinds(std::begin(JOURNALED_KINDS), std::end(JOURNALED_KINDS));
  kinds.insert(kinds.end(), std::begin(COPY_KINDS), std::end(COPY_KINDS));
  std::vector<Found> found;
  for (size_t k = 0; k < kinds.size(); ++k) {
    for (const fs::path& path : manifest::list_manifests(kinds[k])) {
      try {
        // The tail first: a closed run is not read further, whatever its header (a duplicate
        // run's names every group it kept) holds.
        if (Manifest::closed_at_end(path)) continue;
        const Manifest run = Manifest::open(path);
        // A journal is taken only under the kind its own header names, whatever name it was listed
        // by.
        if (member::text_of(run.run(), "run_kind").value_or("") != kinds[k]) continue;
        if (run.is_open()) found.push_back({time_key(path), k, path});
      } catch (const std::exception&) {
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.key != b.key ? a.key < b.key : a.kind < b.kind;
  });
  std::vector<fs::path> out;
  for (Found& f : found) out.push_back(std::move(f.path));
  return out;
}

// Only reads the journals: nothing is settled and no lock is taken. It stops at the first run with
// something open, unresolved or pending, and a journal that cannot be summarised does not count.
bool needs_a_person() {
  for (const fs::path& path : open_runs()) {
    try {
      const run_summary::RunSummary summary = run_summary::summarise(Manifest::open(path));
      if (summary.open_ops > 0 || summary.unresolved > 0 || summary.pending > 0) return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}

// `held` says that the caller already holds the file operations; otherwise they are taken here. If
// someone else has them, the report comes back with only `busy` set and nothing has been looked
// at.
Report run(db::Session& db, bool held, const Progress& on_progress) {
  Report report;
  if (held) {
    settle_all(db, report, on_progress);
    return report;
  }
  // Declared outside the try block so that the hold lasts until settle_all has finished.
  std::optional<file_operations::Held> lock;
  try {
    lock.emplace(file_operations::hold(db));
  } catch (const file_operations::FileOperationsBusy&) {
    report.busy = true;
    return report;
  }
  settle_all(db, report, on_progress);
  return report;
}

}  // namespace corvane::reconcile
