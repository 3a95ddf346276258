#pragma once
// Data-hygiene findings: what the archive holds that should not count as capture material, or
// that the catalogue cannot vouch for. Computed from the catalogue on every call and never
// stored, so a file that reads cleanly on a later scan leaves the list by itself. Nothing here
// writes anything.
//
// `findings` and `resolve_path` only read, through the caller's session; nothing raises for a
// state of the data, and a failing catalogue read passes to the caller.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::hygiene {

inline constexpr std::string_view KIND_EDITED = "edited-fits";
inline constexpr std::string_view KIND_DUPLICATE = "duplicate";
inline constexpr std::string_view KIND_XISF = "xisf";
inline constexpr std::string_view KIND_UNREADABLE = "unreadable-fits";
inline constexpr std::string_view KIND_POOL_STRAY = "pool-stray";
inline constexpr std::string_view KIND_MISSING = "missing";
inline constexpr std::string_view KIND_INCOMPLETE_SCAN = "incomplete-scan";
// The order in which every result lists the kinds.
inline constexpr std::array<std::string_view, 7> KINDS{KIND_EDITED,     KIND_DUPLICATE, KIND_XISF,
                                                       KIND_UNREADABLE, KIND_POOL_STRAY, KIND_MISSING,
                                                       KIND_INCOMPLETE_SCAN};

// The pool folder when a caller names none.
inline constexpr std::string_view POOL_ROOT = "Calibration";

// The detail of an unreadable FITS file whose header the scan read but whose pixels could not be
// read (`quality_failures`); a file the scan could not read at all has none.
inline constexpr std::string_view DETAIL_PIXELS = "pixels";

// Why a finding resolves to no path: fixed English keys the page words in its own sentences.
inline constexpr std::string_view REASON_NO_VOLUME = "the finding names no volume";
inline constexpr std::string_view REASON_NOT_MOUNTED = "the volume is not currently mounted";
inline constexpr std::string_view REASON_FOLDER_GONE = "the folder this file was in is not currently there";

// The key of `summarize` holding the bytes of all rows.
inline constexpr std::string_view SUMMARY_BYTES = "bytes";

// One row of the list.
struct Finding {
  std::string kind;
  // The label of the storage location, else its volume identity, else "?".
  std::string volume;
  // The file, or the folder of an incomplete scan, in canonical volume-relative form.
  std::string relative_path;
  std::optional<int64_t> size_bytes;
  // A duplicate: the copy that stays, and how many copies the volume holds.
  std::optional<std::string> related_path;
  std::optional<int64_t> copy_count;
  std::vector<std::string> evidence;
  // An XISF file: whether its contents were read.
  bool opened = false;
  std::optional<int64_t> location_id;
  // An incomplete scan root: its coverage state ("incomplete" or "unreachable"); an unreadable
  // FITS file whose pixels could not be read: DETAIL_PIXELS.
  std::optional<std::string> detail;
  bool operator==(const Finding&) const = default;
};

// Every finding, ordered by kind (`KINDS`), then volume label, then path by code point; equal
// keys keep the collection order. A dark or bias is a pool stray unless its path begins with
// the pool folder (`pool_root`, slashes at both ends removed; compared in lower case). With an
// `archive_root` (an absolute folder), on the storage location whose last known mount holds it
// (the longest such mount) a dark or bias below "<root's volume-relative path>/<pool folder>/"
// is no stray either.
std::vector<Finding> findings(db::Session& session, std::string_view pool_root = POOL_ROOT,
                              const std::optional<std::string>& archive_root = std::nullopt);

// Where a finding lives on disk: exactly one of the two is set.
struct Resolved {
  std::optional<std::string> path;
  std::optional<std::string> reason;  // one of the REASON_ keys
  bool operator==(const Resolved&) const = default;
};
// The absolute path of the finding's file or folder, joined through the volumes' rule; a stored
// path that would leave its volume counts as a folder that is not there.
Resolved resolve_path(db::Session& session, const Finding& finding);

// The number of rows of each kind (every kind present) and SUMMARY_BYTES, the sum of sizes
// (none counts 0).
std::map<std::string, int64_t> summarize(const std::vector<Finding>& rows);

// The last piece of a volume-relative path.
std::string file_name(std::string_view relative_path);

}  // namespace corvane::hygiene
