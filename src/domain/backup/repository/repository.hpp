#pragma once
// The backup repository on a destination: ".corvane-backup" at the top of the job's root, with
// content-addressed objects and one folder per version (inventory, file journal, catalogue copy,
// run-journal copies, last check). A version is recoverable from the destination alone; the
// catalogue's `backup_run` rows only index versions, and `discover` enters those it finds.
//
// Everything read from a destination comes from elsewhere: every path taken from an inventory
// or journal passes the lexical rule and the containment rule before anything is opened, and an
// inventory whose members are missing or of the wrong type is refused, never trusted.
//
// File access goes through the calling thread's helper session when it has one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "domain/backup/helper/inventory_format.hpp"
#include "util/json.hpp"

namespace corvane::backup_repository {

namespace fs = std::filesystem;

// How long a resolved folder is reused, and how many folders the cache holds before it is emptied.
inline constexpr double RESOLVE_SECONDS = 5.0;
inline constexpr size_t RESOLVE_KEYS = 4096;

// The absolute path to open for `relative` below `root`: the lexical rule, then the root and the
// folder part resolved (the final name kept as it is); ValueError "path escapes the destination:
// <path>" unless the result lies strictly below the resolved root.
fs::path _inside(const fs::path& root, std::string_view relative);

// A folder resolved through the process-wide cache (keyed by the current helper session and the
// case-normalised folder; entries live RESOLVE_SECONDS of the process's monotonic clock).
fs::path _resolved(const fs::path& folder);
// A file path with its folder resolved through the cache and its name kept.
fs::path _resolve_file(const fs::path& file);
// Empties the cache (tests, and a caller that knows the folders changed).
void clear_resolved();
// How many folders the cache has resolved since the process started (a counting seam).
int64_t resolutions();

// A path as this platform compares paths: case-folded on Windows, unchanged elsewhere.
std::string case_key(const std::string& path);

// Whether a Windows path of this length, or its folder plus a scratch name, exceeds
// MAX_WINDOWS_PATH.
bool too_long_for_windows(std::string_view target);

// The identity of the volume holding `path` (or its nearest existing parent), from the helper's
// "volume" operation; equal identities mean a copy is not independent of its source.
std::string volume_identity(const fs::path& path);

// An entry's path inside the version: the location's label made one safe segment ("Archive" when
// it gives nothing), "-", 12 hexadecimal digits of the SHA-256 of the volume identity, "/", then
// the file's path below the (resolved) mount, or its bare name when it lies elsewhere or no
// mount is known.
std::string volume_folder(const std::string& label, const std::string& volume_id);
std::string entry_relative(const std::string& label, const std::string& volume_id,
                           const std::optional<std::string>& mount, const fs::path& file);

// The validated inventory at `inventory` (relative to `root`); a running inventory carries the
// entries of its file journal. ValueError with the refusal texts above; reading errors pass on.
Json read_inventory(const fs::path& root, std::string_view inventory);

// Enters every version found on the destination into the local index (status "imported", no
// job), then the trashed versions it does not know; returns how many rows it added. The first
// unreadable inventory or trash ledger ends it with its error.
int64_t discover(const fs::path& root);

}  // namespace corvane::backup_repository
