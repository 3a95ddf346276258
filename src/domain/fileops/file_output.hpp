#pragma once
// What every writer that copies files out of the archive settles before a byte is written:
// whether the source can be reached, whether the target is free, identical or taken, whether
// there is room, and whether the destination lies inside a folder the scans read as captures.
// Shared by the stacking output, the project copy, the offload and the duplicate cleanup.
//
// Nothing here overwrites a file or touches a source: copies go through the transfer engine's
// verified partial copy. A stored frame path becomes a file path only by the volumes' join rule;
// a frame whose volume has no known mount, or whose stored path that rule refuses, has no path
// and is never opened.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/organizer_plan.hpp"

namespace corvane::file_output {

namespace fs = std::filesystem;

// Per-target statuses.
inline constexpr std::string_view READY = "ready";
inline constexpr std::string_view ALREADY_PRESENT = "already_present";
inline constexpr std::string_view SOURCE_MISSING = "source_missing";
inline constexpr std::string_view TARGET_CONFLICT = "target_conflict";
inline constexpr std::string_view TARGET_INVALID = "target_invalid";
// The statuses that keep a writer from executing its plan.
inline constexpr std::array<std::string_view, 3> BLOCKING{SOURCE_MISSING, TARGET_CONFLICT, TARGET_INVALID};
bool is_blocking(std::string_view status);
// The default reason of a name collision inside one plan.
inline constexpr std::string_view CLASH = "two selected files resolve to the same target";

// Folder names of a written calibration tree.
inline constexpr std::string_view CALIBRATION_FOLDER = "Calibration";
// The folder of a calibration kind ("dark" → "Darks" …); any other kind keeps its value.
std::string kind_folder(std::string_view kind);
inline constexpr std::string_view UNKNOWN_CAMERA = "Unknown camera";
inline constexpr std::string_view UNKNOWN_NIGHT = "Unknown night";
inline constexpr std::string_view UNKNOWN_FILTER = "Unknown filter";
inline constexpr std::string_view UNKNOWN_EXPOSURE = "unknown exposure";
inline constexpr std::string_view UNKNOWN_GAIN = "unknown gain";
inline constexpr std::string_view UNKNOWN_TEMPERATURE = "unknown temperature";

// How one planned target was judged from the destination alone.
struct TargetCheck {
  std::string status;
  std::optional<destination::Reason> reason;
  bool file_there = false;  // a regular file already sits at the target
};

// The comparison key of a relative target under the area's name rules.
std::string target_key(const destination_area::Area& area, const std::vector<std::string>& names);

// Judges the target `relative` (below the approved root) against the plan's `targets`; `claimed`
// holds the keys the plan has taken so far and gains this one, also when the target is refused,
// so a second file with the same key is reported as a clash. `copies`: room for the partial name.
TargetCheck check_target(destination_area::Targets& targets, std::set<std::string>& claimed,
                         std::string_view relative, bool copies, std::string_view clash = CLASH);

// The status of a source that is a regular file now; nothing without a path, for anything else
// and for an entry that cannot be read.
std::optional<platform::files::Status> regular_source(const std::optional<fs::path>& path);
// `regular_source` of each path, with each folder looked up once: a plan's thousands of files
// sit in a few folders.
// By the paths' native texts (null for no path).
std::vector<std::optional<platform::files::Status>> regular_sources(
    const std::vector<const fs::path::string_type*>& natives);
// `Path`: a `fs::path`, or a path kept as its native text (`organizer::PathText`), which is then
// never parsed.
template <class Path>
std::vector<std::optional<platform::files::Status>> regular_sources(const std::vector<std::optional<Path>>& paths) {
  std::vector<const fs::path::string_type*> natives;
  natives.reserve(paths.size());
  for (const std::optional<Path>& path : paths) natives.push_back(path ? &path->native() : nullptr);
  return regular_sources(natives);
}
// A verified copy through the transfer engine; its SHA-256. `check`, `recorded`, `cache` and
// `ahead` as for the engine's copy.
std::string copy_verified(const fs::path& source, const fs::path& target,
                          file_transfer::SourceCheck check = file_transfer::SourceCheck::read_again,
                          const std::optional<std::string>& recorded = std::nullopt,
                          file_transfer::CopyCache cache = file_transfer::CopyCache::keep,
                          const file_transfer::ReadAhead* ahead = nullptr);
// Same size and same SHA-256; false on any failure.
bool same_file_content(const fs::path& source, const fs::path& target);
// The free space at `root`, or at its nearest existing folder; absent when unreadable.
std::optional<uint64_t> free_bytes(const fs::path& root);

inline constexpr std::string_view INSIDE_SCANNED = "the destination is inside a scanned capture folder";
// INSIDE_SCANNED when `root` is a scanned folder or lies below one; nothing otherwise. Only the
// catalogue and the paths are compared: nothing is opened.
std::optional<std::string> destination_issue(db::Session& session, const fs::path& root);

// Why files cannot be written where an output will write: the folder a write was tried in (the
// root, or its nearest existing folder when the output would create it) and the error.
struct WriteIssue {
  fs::path folder;
  std::string reason;
};
// Tries a write at `root` (a scratch file created and removed again); nothing when it succeeds.
// Permissions and read-only mounts show up here, before any file of a plan is written.
std::optional<WriteIssue> write_issue(const fs::path& root);

// `root / relative` with the joined text parsed once: `operator/` copies the root's parsed parts
// and then parses again, which thousands of planned targets feel.
fs::path below_root(const fs::path& root, const fs::path& relative);
// `below_root` of a relative target in the catalogue's notation, as the joined path's native text:
// on POSIX a relative text is joined as text, never parsed.
fs::path::string_type below_root_text(const fs::path& root, const std::string& relative);

// Where the frame's file is now: the stored path joined to the volume's known mount by the
// volumes' join rule. Absent without a known mount or when the rule refuses the stored path.
std::optional<fs::path> absolute_source(std::string_view relative_path, const std::optional<std::string>& mount);
// The same as the catalogue's text of the path, for a plan that keeps thousands of them as text.
std::optional<std::string> absolute_source_text(std::string_view relative_path, const std::optional<std::string>& mount);
std::optional<fs::path> absolute_source(const db::Frame& frame, const std::optional<db::StorageLocation>& location);

// "frame-<id>.fits".
std::string fallback_name(int64_t frame_id);
// One safe file name for the frame: its stored file name, else the source's name, else the
// fallback, made safe; never empty and never a path.
std::string output_name(const db::Frame& frame, const std::optional<fs::path>& source);

// Where one calibration file goes in a written tree ("Calibration/<kind>/<series>"), from what
// made its set match and the frame's own header facts.
fs::path calibration_hierarchy(const db::Frame& frame, const selected_sets::SelectedSet& selected);
// prefix + the value as printf's %g + suffix, made a safe segment; the fallback for no value.
std::string number_segment(std::optional<double> value, std::string_view fallback, std::string_view prefix = "",
                           std::string_view suffix = "");

}  // namespace corvane::file_output
