/*
 * Turns what a run's journal holds into counts of frames and files and a list of problems, and
 * works out from the undo journals which runs have been put back. A summary is built from one
 * outline of the journal; the digest counts the moves still standing during that same reading. A
 * move counts as put back when some undo of that run moved a file the opposite way between the
 * same two paths, and runs and undos are tied by the journal's file name. The free functions read
 * the undo series afresh at each call, while UndoLedger reads it once when built and answers from
 * that.
 */
#include "domain/fileops/run_summary.hpp"
#include "domain/fileops/undo_ledger.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "domain/fileops/destination.hpp"
#include "platform/paths.hpp"
#include "util/json.hpp"

namespace corvane::run_summary {

using manifest::Manifest;
using manifest::MoveRecord;
namespace member = record_json;

// Counts companions too: a primary and two companions cut together make three interrupted files
// but one interrupted frame.
int64_t RunSummary::interrupted_files() const {
  return std::count_if(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.state == manifest::FAILED_INTERRUPTED; });
}

int64_t RunSummary::interrupted_frames() const {
  return std::count_if(problems.begin(), problems.end(), [](const Problem& p) {
    return p.state == manifest::FAILED_INTERRUPTED && p.role != manifest::ROLE_COMPANION;
  });
}

// Both unresolved and open_ops are tested because they count different things: the first counts
// frames whose primary has no outcome, the second single operations, mostly as the closing line
// gives them.
bool RunSummary::clean() const {
  return closed && partial == 0 && failed == 0 && unresolved == 0 && pending == 0 && open_ops == 0 && !stopped &&
         !interrupted();
}

// ----- summarise -----

namespace {

// Outcome words of one item, gathered from several places of the outline before the item is judged
// as a whole. A slot that ends without a primary is counted in no frame total.
struct Slot {
  std::optional<std::string> primary;
  std::vector<std::string> companions;
};

// A member that is missing or gives no id reads as 0.
int64_t integer_member(const Json& line, std::string_view key) {
  return member::id_of(member::member(line, key)).value_or(0);
}

// Such a run has no operations to group, so frames come straight from the outline's count and each
// failed line makes one failed primary. No frame can come out as partial here.
RunSummary summarise_unjournaled(const manifest::RunOutline& contents) {
  RunSummary out;
  out.files_moved = contents.moves;
  out.complete = contents.moves_of_frames;
  for (const auto& failure : contents.failures) {
    ++out.failed;
    out.problems.push_back({failure.state.value_or(std::string(FAILED)), std::string(manifest::ROLE_PRIMARY),
                            failure.source, failure.target, failure.error, true});
  }
  return out;
}

// Fills one slot per item from three sources in turn: announced operations, failed lines without
// an operation, and files not attempted. Only then are the frames counted, since a frame is
// complete or partial depending on all its files. `contents` must be the outline of `run` itself.
RunSummary summary_of(const Manifest& run, const manifest::RunOutline& contents) {
  RunSummary out;
  {
    if (!run.journaled()) return summarise_unjournaled(contents);
    const Json closing = contents.closing.value_or(Json::object());
    const Json ended = contents.ended.value_or(Json::object());
    const bool has_closing = !closing.empty();
    const Json& states = member::member(closing, "states");

    std::map<int64_t, Slot> slots;
    int64_t own_slot = 0;  // slots of failed lines without an item, below every real item
    for (const manifest::OpBrief& op : contents.ops) {
      const manifest::OpBrief& intent = op;
      const std::string word = op.outcome.value_or("open");
      Slot& slot = slots[intent.item];
      if (intent.role == manifest::ROLE_COMPANION) {
        slot.companions.push_back(word);
      } else {
        // If an item has more than one primary operation, the last one in the list decides.
        slot.primary = word;
      }
      if (word == manifest::OUTCOME_FAILED && op.failed_line) {
        out.problems.push_back({op.failure_state.value_or(std::string(FAILED)), intent.role, intent.source,
                                intent.target, op.failure_error, true});
      } else if (word == "open") {
        // The state a pass recorded for the operation wins over the plain in-flight one. The
        // problem is not settled, so it also counts as open further down when there is no closing
        // line.
        out.problems.push_back({op.unresolved.value_or(std::string(IN_FLIGHT)), intent.role, intent.source,
                                intent.target, op.detail.value_or(std::string(IN_FLIGHT_ERROR)), false});
      } else if (word == manifest::OUTCOME_MOVED && states.is_object()) {
        // The closing line keys its states by operation number as text. With operation 7 moved and
        // a string under "7", the file is listed as an unsettled problem, yet its slot still says
        // moved, so the frame can count as complete.
        const auto it = states.find(std::to_string(intent.op));
        if (it != states.end() && it->is_string()) {
          out.problems.push_back(
              {it->get<std::string>(), intent.role, intent.source, intent.target, std::string(NEEDS_CHECKING), false});
        }
      }
    }
    for (const auto& failure : contents.failures) {
      // A failure that names an operation is left to the loop above; taking it here as well would
      // list the file twice.
      if (failure.op) continue;
      // Lines without an item get slots -1, -2 and so on, so two of them count as two failed
      // frames instead of overwriting one another.
      Slot& slot = slots[failure.item ? *failure.item : --own_slot];
      const bool companion = !failure.frame_id && failure.item;
      if (companion) {
        slot.companions.emplace_back(manifest::OUTCOME_FAILED);
      } else {
        slot.primary = std::string(manifest::OUTCOME_FAILED);
      }
      out.problems.push_back({failure.state.value_or(std::string(FAILED)),
                              std::string(failure.frame_id ? manifest::ROLE_PRIMARY : manifest::ROLE_COMPANION),
                              failure.source, failure.target, failure.error, true});
    }
    // Files the run did not get to count as failed, with the interrupted state that
    // interrupted_files() and interrupted_frames() look for.
    for (const auto& file : contents.unattempted()) {
      Slot& slot = slots[file.item];
      if (file.role == manifest::ROLE_COMPANION) {
        slot.companions.emplace_back(manifest::OUTCOME_FAILED);
      } else {
        slot.primary = std::string(manifest::OUTCOME_FAILED);
      }
      out.problems.push_back({std::string(manifest::FAILED_INTERRUPTED), file.role, file.source, file.target,
                              std::string(NOT_ATTEMPTED_ERROR), true});
    }
    for (const auto& [item, slot] : slots) {
      if (!slot.primary) continue;
      // A moved primary with one companion moved and one failed is partial; with no companions at
      // all the test holds and the frame is complete. The companions matter only here: an open or
      // failed primary decides the frame alone.
      if (*slot.primary == manifest::OUTCOME_MOVED) {
        const bool all_moved = std::all_of(slot.companions.begin(), slot.companions.end(),
                                           [](const std::string& w) { return w == manifest::OUTCOME_MOVED; });
        ++(all_moved ? out.complete : out.partial);
      } else if (*slot.primary == "open") {
        ++out.unresolved;
      } else {
        ++out.failed;
      }
    }
    out.files_moved = contents.moves;
    const bool unsynced = truthy(member::member(closing, "unsynced"));
    if (!has_closing) {
      // An "end" line carries its own pending number. For another kind of closing line it is the
      // number of states that say the catalogue write failed: one such state among three gives 1.
      out.pending = 0;
    } else if (member::text_of(closing, "kind") == "end") {
      out.pending = integer_member(closing, "pending");
    } else if (states.is_object()) {
      for (const auto& state : states) out.pending += state.is_string() && state.get<std::string>() == "catalogue-write-failed";
    }
    if (has_closing) {
      // The unsynced mark takes one off the open count, as it is reported on its own: 3 open with
      // the mark gives 2, and 0 stays 0.
      out.open_ops = std::max<int64_t>(0, integer_member(closing, "open") - (unsynced ? 1 : 0));
    } else {
      // Without a closing line there are no states either, so the unsettled problems are just the
      // operations without an outcome.
      out.open_ops = std::count_if(out.problems.begin(), out.problems.end(), [](const Problem& p) { return !p.settled; });
    }
    out.stopped = member::text_of(ended, "stopped");
    out.unsynced = unsynced;
  }
  out.closed = !run.is_open();
  return out;
}

}  // namespace

// One pass over the file for every reader of the summary.
RunSummary summarise(const Manifest& run) { return summary_of(run, run.outline()); }

// `restored` holds pairs as an undo writes them, the run's target first and its source second.
// With an empty set every move remains.
RunDigest digest(const Manifest& run, const std::set<std::pair<std::string, std::string>>& restored) {
  RunDigest out;
  const manifest::RunOutline contents = run.outline([&](MoveRecord& move) {
    ++out.moves;
    // The texts are taken, not copied: the record is not needed after this look-up.
    if (restored.empty() || !restored.contains({std::move(move.target), std::move(move.source)})) ++out.remaining;
  });
  out.summary = summary_of(run, contents);
  out.failures = !contents.failures.empty();
  out.ended = contents.ended.has_value();
  return out;
}

// ----- Undo bookkeeping -----

namespace {

// The undo series as read once: each record's header and, on demand, its move lines.
struct UndoRecord {
  Manifest manifest;
  std::string undoes;
};

std::vector<UndoRecord> undo_series() {
  std::vector<UndoRecord> out;
  for (const fs::path& path : manifest::list_manifests(manifest::UNDO)) {
    try {
      Manifest record = Manifest::open(path);
      if (member::text_of(record.run(), "run_kind").value_or("") != manifest::UNDO) continue;
      // Read before the record is moved into the list, because the header belongs to the record.
      std::string undoes = member::text_of(record.run(), "undoes").value_or("");
      out.push_back({std::move(record), std::move(undoes)});
    } catch (const std::exception&) {
      // One damaged undo record hides only itself.
    }
  }
  return out;
}

using Pairs = std::set<std::pair<std::string, std::string>>;

// Every undo's move lines, by the run it undoes.
std::map<std::string, Pairs> pairs_by_run(const std::vector<UndoRecord>& series) {
  // Several undos of one run merge into one set, so two partial undos can together put it back. A
  // run gets an entry only once a move line is read for it, which is why callers fall back to an
  // empty set.
  std::map<std::string, Pairs> out;
  for (const UndoRecord& undo : series) {
    try {
      for (const MoveRecord& move : undo.manifest.moves()) out[undo.undoes].emplace(move.source, move.target);
    } catch (const std::exception&) {
    }
  }
  return out;
}

std::vector<MoveRecord> remaining_of(const Manifest& run, const Pairs& restored) {
  std::vector<MoveRecord> out;
  for (MoveRecord& move : run.moves()) {
    // The pair is looked up reversed: a move from A to B is put back by an undo's move from B to
    // A, stored as {B, A}. Both paths must match as exact text.
    if (!restored.contains({move.target, move.source})) out.push_back(std::move(move));
  }
  return out;
}

// Only a bare journal name is looked up in the manifests folder, so no header can make the
// bookkeeping read a file elsewhere.
bool bare_journal_name(std::string_view name) {
  // A name that is nothing but the suffix is refused too.
  if (name.size() <= manifest::MANIFEST_SUFFIX.size() || !name.ends_with(manifest::MANIFEST_SUFFIX)) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  // A system call would end the path at the zero character and so open another name than the one
  // checked here.
  if (name.find('\0') != std::string_view::npos) return false;
  // On Windows a colon can start a drive-relative path or name an alternate stream, so the name
  // would not be a plain file in the folder.
  return !(destination::WINDOWS && name.find(':') != std::string_view::npos);
}

// The key that joins a run to its undos: conclude_undo() writes this text as "undoes", and the
// look-ups compare against it.
std::string name_of(const Manifest& run) { return destination::path_text(run.path().filename()); }

// An undo that cannot be read counts as not open. It then does not block its run as pending; the
// run becomes a candidate, and its remaining moves decide.
bool is_open_quietly(const Manifest& manifest) {
  try {
    return manifest.is_open();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

namespace {

// What the undo series alone tells: the runs put back by a closed undo without a journal (none
// failed), and the runs a journaled undo names, put back only when none of their moves remains.
struct Verdicts {
  std::set<std::string> undone;
  std::set<std::string> candidates;
};

Verdicts verdicts_of(const std::vector<UndoRecord>& series) {
  Verdicts out;
  // Collected first and applied after the loop, so an open undo rules its run out in whatever
  // order the records come.
  std::set<std::string> pending;
  for (const UndoRecord& undo : series) {
    if (undo.manifest.journaled()) {
      if (is_open_quietly(undo.manifest)) {
        pending.insert(undo.undoes);
      } else {
        out.candidates.insert(undo.undoes);
      }
    } else if (member::id_of(member::member(undo.manifest.run(), "failed")).value_or(0) == 0) {
      out.undone.insert(undo.undoes);
    }
  }
  // A run with an open undo is never put back, and one already put back needs no look.
  for (const std::string& name : pending) {
    out.undone.erase(name);
    out.candidates.erase(name);
  }
  std::erase_if(out.candidates,
                [&](const std::string& name) { return out.undone.contains(name) || !bare_journal_name(name); });
  return out;
}

// Opens each candidate and compares its moves with the merged pairs: of 5 moves with 3 put back, 2
// remain and the name stays out. The candidates must come from verdicts_of(), which has dropped
// names that are not bare journal names.
std::set<std::string> undone_in(const Verdicts& verdicts, const std::map<std::string, Pairs>& pairs) {
  std::set<std::string> result = verdicts.undone;
  for (const std::string& name : verdicts.candidates) {
    try {
      const Manifest run = Manifest::open(paths::manifest_dir() / destination::text_path(name));
      const auto found = pairs.find(name);
      if (remaining_of(run, found == pairs.end() ? Pairs{} : found->second).empty()) result.insert(name);
    } catch (const std::exception&) {
      // A run that cannot be opened is not counted as put back.
    }
  }
  return result;
}

}  // namespace

std::set<std::string> undone_names() {
  const std::vector<UndoRecord> series = undo_series();
  const Verdicts verdicts = verdicts_of(series);
  // The undo move lines are read only when some candidate needs them.
  return verdicts.candidates.empty() ? verdicts.undone : undone_in(verdicts, pairs_by_run(series));
}

std::vector<Manifest> unfinished_undos(const Manifest& run) {
  const std::string name = name_of(run);
  std::vector<Manifest> out;
  for (UndoRecord& undo : undo_series()) {
    if (undo.undoes == name && undo.manifest.journaled() && is_open_quietly(undo.manifest)) {
      // The record is moved out of the local series, so the caller owns it;
      // UndoLedger::unfinished() lends pointers instead.
      out.push_back(std::move(undo.manifest));
    }
  }
  return out;
}

std::set<std::pair<std::string, std::string>> restored_pairs(std::string_view run_name) {
  std::vector<UndoRecord> series = undo_series();
  std::erase_if(series, [&](const UndoRecord& undo) { return undo.undoes != run_name; });
  auto pairs = pairs_by_run(series);
  // After the filter all records undo the same run, so the map has at most one entry and the first
  // is the right one.
  return pairs.empty() ? Pairs{} : std::move(pairs.begin()->second);
}

std::vector<MoveRecord> remaining_moves(const Manifest& run) { return remaining_of(run, restored_pairs(name_of(run))); }

UndoResult conclude_undo(const Manifest& run, const fs::path& root, int64_t restored,
                         const std::vector<manifest::FailureRecord>& failures) {
  // With nothing restored and nothing failed, no record is written and the result is empty.
  if (restored == 0 && failures.empty()) return {};
  Json metadata = Json::object();
  metadata["undoes"] = name_of(run);
  metadata["restored"] = restored;
  // The count goes in when the record is created, since verdicts_of() reads "failed" from the
  // header: for an undo without a journal, 0 there marks the run as put back.
  metadata["failed"] = static_cast<int64_t>(failures.size());
  Manifest record = Manifest::create(root, {.kind = std::string(manifest::UNDO), .metadata = metadata});
  for (const auto& failure : failures) record.record_failure(failure);
  record.finish(restored, static_cast<int64_t>(failures.size()));
  return {restored, static_cast<int64_t>(failures.size()), failures, record.path()};
}

struct UndoLedger::Series {
  std::vector<UndoRecord> records;
  // One reading of each record for the ledger's life (declared after the records they read).
  std::vector<std::unique_ptr<Manifest::Snapshot>> readings;
  std::map<std::string, Pairs> pairs;
  Verdicts verdicts;
};

UndoLedger::UndoLedger() : series_(std::make_unique<Series>()) {
  // Filled once and not grown afterwards: the readings depend on these records, and unfinished()
  // hands out pointers to them.
  series_->records = undo_series();
  for (const UndoRecord& undo : series_->records) {
    try {
      series_->readings.emplace_back(new Manifest::Snapshot(undo.manifest.snapshot()));
    } catch (const std::exception&) {
      // An unreadable record is read (and fails) again where it is used.
    }
  }
  // Pairs and verdicts come after the readings are taken, so that they work from the same reading
  // of each record.
  series_->pairs = pairs_by_run(series_->records);
  series_->verdicts = verdicts_of(series_->records);
}

const std::set<std::string>& UndoLedger::undone() const {
  // Opening the candidate runs is put off to the first call and the set is then kept, so later
  // undos do not show in this ledger.
  if (!undone_) undone_ = undone_in(series_->verdicts, series_->pairs);
  return *undone_;
}

// Tries the cheap answers first and reads the moves of this one run only when it is a candidate,
// without opening the others. A run that cannot be read is not put back, as in undone_in().
bool UndoLedger::undone(const Manifest& run) const {
  const std::string name = name_of(run);
  if (undone_) return undone_->contains(name);
  if (series_->verdicts.undone.contains(name)) return true;
  if (!series_->verdicts.candidates.contains(name)) return false;
  try {
    return remaining(run).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// For a caller that has already counted, for example with digest() given restored(run), and so
// spares another reading of the run. The count must be taken against this ledger's pairs; it is
// ignored once the full set is there.
bool UndoLedger::undone(const Manifest& run, int64_t remaining) const {
  const std::string name = name_of(run);
  if (undone_) return undone_->contains(name);
  if (series_->verdicts.undone.contains(name)) return true;
  return series_->verdicts.candidates.contains(name) && remaining == 0;
}

// The reference points into the ledger, or to a shared empty set, so it must not outlive the
// ledger.
const Pairs& UndoLedger::restored(const Manifest& run) const {
  static const Pairs none;
  const auto found = series_->pairs.find(name_of(run));
  return found == series_->pairs.end() ? none : found->second;
}

// Defined here because the unique_ptr needs the complete Series to delete it.
UndoLedger::~UndoLedger() = default;

// The pointers lead into the ledger's own records and end with it.
std::vector<const Manifest*> UndoLedger::unfinished(const Manifest& run) const {
  const std::string name = name_of(run);
  std::vector<const Manifest*> out;
  for (const UndoRecord& undo : series_->records) {
    if (undo.undoes == name && undo.manifest.journaled() && is_open_quietly(undo.manifest)) out.push_back(&undo.manifest);
  }
  return out;
}

// Reads the run's moves at the time of the call but compares them with the undo pairs as they were
// when the ledger was built.
std::vector<MoveRecord> UndoLedger::remaining(const Manifest& run) const {
  const auto found = series_->pairs.find(name_of(run));
  return remaining_of(run, found == series_->pairs.end() ? Pairs{} : found->second);
}

}  // namespace corvane::run_summary
