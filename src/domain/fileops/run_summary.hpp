#pragma once
// What a recorded run did and what of it can still be put back, read from run journals alone.
//
// A summary counts plan items (a frame with its companions), not lines, and lists one problem per
// file that did not simply move. The undo bookkeeping answers from the "undo" series only: an
// undo never changes the journal of the run it takes back. Nothing here opens an archive file;
// only `conclude_undo` writes (a journal of its own).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/fileops/manifest.hpp"

namespace corvane::run_summary {

namespace fs = std::filesystem;

inline constexpr std::string_view IN_FLIGHT = "in-flight";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view IN_FLIGHT_ERROR = "the run ended while this file was being moved";
inline constexpr std::string_view NEEDS_CHECKING = "the recorded transfer still needs checking";
inline constexpr std::string_view NOT_ATTEMPTED_ERROR = "Interrupted: the run ended before this file was attempted";

// One file of a run whose outcome is not a plain move.
struct Problem {
  std::string state;  // a failed line's state, "failed", an open state, or "in-flight"
  std::string role;   // "primary", "companion" or "undo"
  std::string source;
  std::string target;
  std::string error;  // the recorded English diagnostic
  bool settled = true;  // the file is known to be at its source; false: someone has to act
  bool operator==(const Problem&) const = default;
};

struct RunSummary {
  int64_t complete = 0;    // items whose frame and every companion moved
  int64_t partial = 0;     // the frame moved, some companion did not (or is undecided)
  int64_t failed = 0;      // the frame stayed at its source
  int64_t unresolved = 0;  // the frame's operation is undecided
  int64_t files_moved = 0;  // move lines, companions included
  int64_t pending = 0;      // moved files whose catalogue entry is still to be written
  int64_t open_ops = 0;     // operations not settled, an open catalogue flush not counted
  std::optional<std::string> stopped;
  std::vector<Problem> problems;
  bool closed = true;
  bool unsynced = false;  // the catalogue was not yet flushed to the device when the run closed

  bool operator==(const RunSummary&) const = default;
  int64_t interrupted_files() const;
  int64_t interrupted_frames() const;
  bool interrupted() const { return interrupted_files() > 0; }
  bool clean() const;
};

// The outcome of one undo.
struct UndoResult {
  int64_t restored = 0;
  int64_t failed = 0;
  std::vector<manifest::FailureRecord> failures;  // every file left where the run had put it
  std::optional<fs::path> record;                 // the undo's journal, when one was written
};

// Reads the journal in one pass (whether it is open reads the tail once more). Fails
// only when the file cannot be read at all.
RunSummary summarise(const manifest::Manifest& run);

// What a listing of runs shows of one run, from one reading of its record.
struct RunDigest {
  RunSummary summary;     // as `summarise`
  int64_t moves = 0;      // move lines, as `Manifest::moves` counts them
  int64_t remaining = 0;  // of those, the moves without a recorded return among `restored`
  bool failures = false;  // as `Manifest::failures` being non-empty
  bool ended = false;     // as `Manifest::ended`
};
RunDigest digest(const manifest::Manifest& run, const std::set<std::pair<std::string, std::string>>& restored);

// File names of the runs an undo has put back in full.
std::set<std::string> undone_names();
// The run's journaled undos that are still open, newest first.
std::vector<manifest::Manifest> unfinished_undos(const manifest::Manifest& run);
// Every (source, target) an undo of the named run recorded as moved back (the undo's own pair).
std::set<std::pair<std::string, std::string>> restored_pairs(std::string_view run_name);
// The run's moves, in file order, without a recorded return.
std::vector<manifest::MoveRecord> remaining_moves(const manifest::Manifest& run);
// Writes an undo record without a journal (nothing when nothing was restored and nothing failed).
UndoResult conclude_undo(const manifest::Manifest& run, const fs::path& root, int64_t restored,
                         const std::vector<manifest::FailureRecord>& failures);

}  // namespace corvane::run_summary
