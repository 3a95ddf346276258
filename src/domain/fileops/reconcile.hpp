#pragma once
// Settling runs that stopped between a file's move and its catalogue commit.
//
// A journaled run announces each file (its intent) before it moves and commits the frame's new
// place right after; a run that stops in between leaves an operation without an outcome, or a
// recorded move the catalogue does not show yet. A pass looks at every open run, establishes from
// the disk where each such file is, appends what it established to the run's journal and brings
// the catalogue in line where the bytes prove the move. It never moves or copies a file, and
// deletes one only to complete an undo that was cut with the file at both places, once both are
// proven one file's bytes; its other writes are journal lines and catalogue rows, each repair
// committed on its own.
//
// Only bytes prove that a file at a recorded place is the file the run moved: the full SHA-256
// the run recorded, else its sample. A file id alone proves nothing (a freed id passes to the
// next new file at once), so an operation without proof stays open and is looked at again by
// every later pass, until a person acts. A second pass over an unchanged disk writes nothing.
//
// A journaled run that writes copies or links beside sources that stay (a stacking output) is
// settled by its targets alone: the partial a cut copy left goes, a file at a target with the
// bytes of the source the run held (a link: that very file) gets its move line, anything else is
// recorded as not written and left as it is. Nothing of the catalogue is read or written for it.
//
// A pass runs on the caller's thread with the caller's session, inside the file-operations lock
// (taken here, or already held by a run or an undo). Points reached for crash tests:
// "reconcile move lines written", "reconcile repair committed".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/manifest_lines.hpp"

namespace corvane::reconcile {

namespace fs = std::filesystem;

// The run kinds a pass looks at, in this order.
inline constexpr std::string_view JOURNALED_KINDS[] = {manifest::ORGANISE, manifest::QUARANTINE, manifest::RESTORE,
                                                       manifest::UNDO,     manifest::OFFLOAD,    manifest::DUPLICATES};
// Journaled runs that write copies or links and leave their sources in place (stacking output):
// a cut one is settled by what its targets hold, never by where a source went.
inline constexpr std::string_view COPY_KINDS[] = {manifest::STACKING_OUTPUT};
inline constexpr std::string_view INTERRUPTED_BEFORE_WRITE = "Interrupted: the run ended before this file was written";
inline constexpr std::string_view NOT_THE_WRITTEN_FILE =
    "Interrupted: the file at the target is not provably the one the run wrote; it was left as it is";

// States of an operation (the open ones are `manifest::OPEN_STATES`).
inline constexpr std::string_view MOVED = "moved";
inline constexpr std::string_view NOT_MOVED = "not-moved";
inline constexpr std::string_view BOTH_PRESENT = "both-present";
inline constexpr std::string_view NEITHER_PRESENT = "neither-present";
inline constexpr std::string_view TARGET_UNPROVEN = "target-unproven";
inline constexpr std::string_view SOURCE_CHANGED = "source-changed";
inline constexpr std::string_view UNREACHABLE = "unreachable";
inline constexpr std::string_view UNEXPECTED_ENTRY = "unexpected-entry";
inline constexpr std::string_view CATALOGUE_CONFLICT = "catalogue-conflict";
inline constexpr std::string_view CATALOGUE_MOVED_ON = "catalogue-moved-on";
inline constexpr std::string_view CATALOGUE_WRITE_FAILED = "catalogue-write-failed";

inline constexpr std::string_view INTERRUPTED_BEFORE_MOVE = "Interrupted: the run ended before this file was moved";
inline constexpr std::string_view INTERRUPTED_BEFORE_ATTEMPT =
    "Interrupted: the run ended before this file was attempted";
inline constexpr std::string_view NOT_A_FULL_PATH = "the path is not a full path";
// Why a file at both places stays there.
inline constexpr std::string_view SAME_FILE_TWICE = "both names lead to the same file";
inline constexpr std::string_view DOUBLE_DIFFERS =
    "a file exists at both places, and the two are not proven to have the same bytes; both are left as they are";

// What the disk says about one operation.
struct Verdict {
  std::string state;
  std::string detail;
  std::optional<file_transfer::Identity> identity;  // of the file the verdict is about
  std::string operation = "rename";                 // "copy_verify" for a proven copy
  std::optional<std::string> digest;                // the full SHA-256 that proved a copy
  bool settled() const { return !manifest::is_open_state(state); }
};

// The standing of one operation of one run after a pass.
struct Finding {
  std::string run;  // the journal's file name
  std::string run_kind;
  int64_t op = 0;
  std::string role;
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  std::string state;
  std::string detail;
  bool fresh = true;  // false when the run's last line already held this state for this operation
};

struct Report {
  std::vector<Finding> resolved;
  std::vector<Finding> open;
  int64_t repaired_frames = 0;
  int64_t not_attempted = 0;
  int64_t runs = 0;  // open runs that could be read
  bool busy = false;  // the file-operations lock was held elsewhere; nothing was looked at
  std::optional<std::string> error;

  // Cut copy runs: files found written and recorded, files written but removed because their
  // record could not be completed, files recorded as never written.
  int64_t copies_recorded = 0;
  int64_t copies_removed = 0;
  int64_t copies_not_written = 0;

  bool changed() const {
    return !resolved.empty() || repaired_frames > 0 || not_attempted > 0 || copies_recorded > 0 ||
           copies_removed > 0 || copies_not_written > 0;
  }
  bool quiet() const { return !changed() && open.empty() && !error; }
};

// (run number from 1, number of open runs, journal file name)
using Progress = std::function<void(int64_t, int64_t, const std::string&)>;

// Settles every open run. Without `held` takes the file-operations lock first (a `Report` with
// `busy` when it is taken elsewhere); with `held` the caller holds it.
Report run(db::Session& db, bool held = false, const Progress& on_progress = {});
// The journals of `JOURNALED_KINDS` and `COPY_KINDS` that are open, oldest first (header and tail
// read only).
std::vector<fs::path> open_runs();
// Whether an open run has an operation a person has to decide, or a catalogue entry to write.
bool needs_a_person();
// Where the file of one announced operation is (reads, never writes).
Verdict classify(const manifest::Intent& intent);
// The lines recording an operation the disk shows done: the move, and its route (none for an undo).
std::pair<manifest::MoveRecord, std::optional<manifest::RouteRecord>> moved_lines(const manifest::Intent& intent,
                                                                                  const Verdict& verdict);

// What `remove_doubled` removed: the one SHA-256 of both files, and the removed file's identity.
struct Removed {
  std::string digest;
  std::optional<file_transfer::Identity> identity;
};
// One file left at two places by a copy across file systems that was cut before the file it was
// copied from went. Removes `spare` only once it and `kept` are proven two separate files (never
// two names of one file) with one full SHA-256 that, when `recorded` is set, has the recorded
// bytes; `before_removal` runs right before the name goes. Nothing when not proven: both stay.
// System failures are raised.
std::optional<Removed> remove_doubled(const fs::path& kept, const fs::path& spare,
                                      const file_transfer::Reference& recorded = {},
                                      const std::function<void()>& before_removal = {});
// An undo cut between the copy it published at home and the removal of the file it copied left
// that file at both places (`doubled`, a "both-present" verdict of the undo's `intent`): when the
// two prove one file's bytes, those the undo recorded, the return is completed by removing the
// file the undo copied, and the verdict is that of the completed return; otherwise both stay, and
// the verdict says why. Never raises: what cannot be done now stays "both-present".
Verdict complete_return(const manifest::Intent& intent, const Verdict& doubled);

}  // namespace corvane::reconcile
