#pragma once
// The lines of a run journal (`manifest`): the vocabulary they use, the records they carry, each
// record's line form, and the reading of one line into its record.
//
// File format: UTF-8, one JSON object per line ended by a line feed, members in a fixed order,
// ", " and ": " as separators, non-ASCII characters as themselves (`json_text_unicode`). The
// first line is the header (`kind` "run"); every further line names its kind. Readers build
// records from the members they know and pass over other members and other kinds; a line is
// never trusted, so a member of the wrong type makes its record unreadable, never an error.
// Stateless; safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/fileops/file_transfer.hpp"
#include "util/json.hpp"

namespace corvane::manifest {

// Run kinds (the header's `run_kind` and the file-name prefix).
inline constexpr std::string_view ORGANISE = "organise";
inline constexpr std::string_view QUARANTINE = "quarantine";
inline constexpr std::string_view RESTORE = "restore";
inline constexpr std::string_view OFFLOAD = "offload";
inline constexpr std::string_view DUPLICATES = "duplicates";
inline constexpr std::string_view UNDO = "undo";
inline constexpr std::string_view STACKING_OUTPUT = "stacking-output";
inline constexpr std::string_view STACKING_OUTPUT_REMOVAL = "stacking-output-removal";
inline constexpr std::string_view ARCHIVE_BACKUP = "archive-backup";

// The line a copy-out run writes for a file it found at its target with its source's bytes and
// took as part of its output: the members of a move line, what the run verified of that file.
inline constexpr std::string_view PRESENT_LINE = "present";

// Roles of an intent.
inline constexpr std::string_view ROLE_PRIMARY = "primary";
inline constexpr std::string_view ROLE_COMPANION = "companion";
inline constexpr std::string_view ROLE_UNDO = "undo";

// Where a route line's target identity came from.
inline constexpr std::string_view EVIDENCE_HELD = "held";
inline constexpr std::string_view EVIDENCE_UNAVAILABLE = "unavailable";
inline constexpr std::string_view EVIDENCE_RECONCILED = "reconciled";
inline constexpr std::string_view NO_PROOF_CAPTURED = "no proof of the file was captured";
inline constexpr std::string_view NO_PROOF_RECORDED = "the run's record holds no proof for this file";

// States of a failed line.
inline constexpr std::string_view FAILED_NOT_MOVED = "not-moved";
inline constexpr std::string_view FAILED_INTERRUPTED = "interrupted";
inline constexpr std::string_view FAILED_NOT_ATTEMPTED = "not-attempted";
// States of an operation that is not settled (a doubt, not a failure).
inline constexpr std::string_view OPEN_STATES[] = {
    "unreachable",       "both-present",       "source-changed",        "neither-present",       "target-unproven",
    "unexpected-entry",  "catalogue-conflict", "catalogue-moved-on",    "catalogue-write-failed"};
bool is_open_state(std::string_view state);

// Outcomes of an operation.
inline constexpr std::string_view OUTCOME_MOVED = "moved";
inline constexpr std::string_view OUTCOME_FAILED = "failed";

// ----- Records -----

// What a writer read of the file it left at a target, right after writing it: a later reader
// tells by it whether the file at that path is still the one written.
struct WrittenFile {
  uint64_t device = 0;
  uint64_t file_id = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const WrittenFile&) const = default;
};

// A move line: a completed move, copy, link or removal.
struct MoveRecord {
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  std::string operation;
  std::optional<std::string> file_hash;
  std::optional<int64_t> size_bytes;
  std::string at;
  std::optional<int64_t> op;
  std::optional<int64_t> item;
  // Written as `written` [device, file id, size, modification ns]; left out when absent.
  std::optional<WrittenFile> written;
  bool operator==(const MoveRecord&) const = default;
};

// A failed line: a file that was not moved, or whose outcome is in doubt (an open `state`).
struct FailureRecord {
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  std::string error;
  std::string at;
  std::optional<int64_t> op;
  std::optional<int64_t> item;
  std::optional<std::string> state;
  bool operator==(const FailureRecord&) const = default;
};

// An intent line: announced, and flushed, before an operation touches its file.
struct Intent {
  int64_t op = 0;
  int64_t item = 0;
  std::string role;
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  // (file id, size) read while the run held the file; absent without file ids (written as null).
  std::optional<file_transfer::Identity> identity;
  std::optional<uint64_t> size;
  std::optional<std::string> digest;
  std::optional<std::string> route;
  std::optional<int64_t> parent;
  std::string at;
  std::optional<uint64_t> device;
  std::optional<std::string> sample;  // only without a digest; left out of the line when absent
  // The file name a copy across file systems is first written under beside the target: the pass
  // that settles the operation removes what a cut copy left there. Left out of the line when absent.
  std::optional<std::string> partial;
  bool operator==(const Intent&) const = default;
};

// A planned line: one item of the approved plan.
struct PlannedItem {
  int64_t item = 0;
  std::optional<int64_t> frame_id;
  std::string source;
  std::string target;
  std::vector<std::pair<std::string, std::string>> companions;  // (source, target)
  bool operator==(const PlannedItem&) const = default;
};

// A route line: how the source was reached and which file the move left at its target.
struct RouteRecord {
  std::string source;
  std::string target;
  std::optional<std::string> source_route;
  std::optional<uint64_t> target_inode;
  std::optional<uint64_t> target_size;
  std::optional<std::string> evidence;
  std::optional<std::string> evidence_note;
  // (target_inode, target_size) when the inode is set and not 0 and the size is set.
  std::optional<file_transfer::Identity> target_identity() const;
  // Whether the record says there is no proof ("unavailable").
  bool unproven() const { return evidence == EVIDENCE_UNAVAILABLE; }
  bool operator==(const RouteRecord&) const = default;
};

// The line form of each record (members in the journal's order, `kind` first).
Json line_of(const MoveRecord& record);
Json line_of(const FailureRecord& record);
Json line_of(const Intent& intent);
Json line_of(const PlannedItem& item);
Json line_of(const RouteRecord& record);
// Appends `json_text_unicode(line_of(record))` and a line feed to `out`, written from the fields:
// a batch of many moves builds no line values.
void append_line(std::string& out, const MoveRecord& record);

// The route record of a move that has just happened: the target's identity from the transfer's
// held handle ("held"), or "unavailable" with the transfer's reason. Never looks at the target.
RouteRecord route_record(std::string source, std::string target, std::optional<std::string> source_route,
                         const file_transfer::Transfer& transfer);

// ----- Reading one line -----

// The member `key` of an object line, or nothing.
const Json* member(const Json& line, std::string_view key);
// The line's `kind` when it is a text, else the empty text.
std::string kind_of_line(const Json& line);
// An integer value as a signed number; nothing for any other value or one out of range.
std::optional<int64_t> as_int(const Json& value);

// The record a line of that kind carries; nothing when a member the record needs is missing or
// of the wrong type. With `take`, the caller gives up the line: its texts are moved out of it.
std::optional<MoveRecord> move_of(const Json& line, bool take = false);
std::optional<FailureRecord> failure_of(const Json& line, bool take = false);
std::optional<RouteRecord> route_of_line(const Json& line, bool take = false);
std::optional<Intent> intent_of(const Json& line, bool take = false);
std::optional<PlannedItem> planned_of(const Json& line);

// What an unresolved line says of its operation.
struct Unresolved {
  std::string state;
  std::optional<std::string> detail;
};
std::optional<Unresolved> unresolved_of(const Json& line);

// Whether a closing line's `open` counts nothing: missing, null or a number equal to 0.
bool nothing_open(const Json& line);

}  // namespace corvane::manifest
