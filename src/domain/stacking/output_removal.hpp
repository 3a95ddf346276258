#pragma once
// Removal of a recorded stacking output: a file one output run wrote is deleted only while it is
// provably still the file that was written, reached below the recorded root without any link,
// and its raw data still exist intact under a name the removal keeps (a separate copy with the
// recorded SHA-256, or the raw name of a hard link with at least one other name). One file that
// fails either proof at review blocks the whole removal. Raw files are never written, moved or
// deleted; folders emptied by a deletion are removed up to, never including, the root.
//
// `build_removal_plan` reads and changes nothing; `execute_removal` reviews the manifest again,
// checks each file a third time right before its deletion with its holds kept, and records each
// deletion, and each file that stayed, in a "stacking-output-removal" run manifest. On Linux and
// macOS the identities are compared through open descriptors and the name is deleted after an
// identity check; on Windows the holds keep both names in place until the output's is removed.
//
// Points reached through db::fault_points for crash tests: "output unlinked", "output removal
// recorded", "output folder pruned".

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/manifest.hpp"

namespace corvane::output_removal {

namespace fs = std::filesystem;

inline constexpr std::string_view REMOVABLE = "removable";
inline constexpr std::string_view ABSENT = "absent";
inline constexpr std::string_view CHANGED = "changed";
inline constexpr std::string_view UNVERIFIABLE = "unverifiable";
inline constexpr std::string_view OUTSIDE_ROOT = "outside_root";
inline constexpr std::string_view REDIRECTED = "redirected";
inline constexpr std::string_view RAW_UNCONFIRMED = "raw_unconfirmed";
// A later output recorded a file under the same name (written, or taken as already there), or
// another file than the one written sits there now: the file is not this output's and stays.
inline constexpr std::string_view SUPERSEDED = "superseded";
inline constexpr std::array<std::string_view, 5> REMOVAL_BLOCKING{CHANGED, UNVERIFIABLE, OUTSIDE_ROOT, REDIRECTED,
                                                                  RAW_UNCONFIRMED};
bool is_blocking(std::string_view status);

inline constexpr std::string_view RAW_MISSING = "no raw file was found at its recorded or catalogued location";
inline constexpr std::string_view RAW_DIFFERENT = "the raw file no longer holds the data of this output";
inline constexpr std::string_view RAW_LAST_NAME = "the raw file has no file name other than this output";
inline constexpr std::string_view RAW_UNREADABLE = "the raw file could not be checked";

inline constexpr std::string_view WHY_OUTSIDE = "the recorded target is outside the output root";
inline constexpr std::string_view WHY_ABSENT = "the generated file is already absent";
inline constexpr std::string_view WHY_ROOT_REDIRECTED = "the output folder now points to another location";
inline constexpr std::string_view WHY_FOLDER_LINKED = "a folder on the way to the generated file is now a link or junction";
inline constexpr std::string_view WHY_TARGET_LINKED = "the generated file was replaced by a link";
inline constexpr std::string_view WHY_NOT_A_FILE = "the recorded target is no longer a file";
inline constexpr std::string_view WHY_CHANGED_DURING = "the generated file changed during the check";
inline constexpr std::string_view WHY_CHANGED_AFTER = "the generated file was changed after output";
inline constexpr std::string_view WHY_NO_HASH = "the manifest cannot verify this generated file";
inline constexpr std::string_view WHY_SUPERSEDED = "a later output recorded a file under this name";
inline constexpr std::string_view WHY_REPLACED = "the file under this name is no longer the one this output wrote";

inline constexpr std::string_view NOT_AN_OUTPUT = "the manifest does not describe a stacking output";
inline constexpr std::string_view INVALID_ROOT = "the stacking output root is invalid";
inline constexpr std::string_view RECORD_CHANGED = "the output record changed since it was checked";
inline constexpr std::string_view NOT_SAFE = "the stacking output is not safe to remove";
inline constexpr std::string_view OPERATION_REMOVE = "remove_output";
// The removal record's line for a file that is not the output's any more and was left in place
// ("frame_id", "source": the file, "reason", "at"); the end line counts them as "kept".
inline constexpr std::string_view KEPT_LINE = "kept";

// One recorded output file.
struct RemovalItem {
  std::optional<int64_t> frame_id;
  fs::path source;
  fs::path target;
  std::string operation;
  std::optional<std::string> expected_hash;
  int64_t size_bytes = 0;
  std::string status{UNVERIFIABLE};
  std::optional<std::string> reason;
  std::optional<fs::path> catalogued;
  // What the output run read of the file right after writing it (absent in older records).
  std::optional<manifest::WrittenFile> written;

  // The raw-data reason a "raw_unconfirmed" reason begins with.
  std::optional<std::string> raw_issue() const;
};

struct RemovalPlan {
  fs::path manifest_path;
  fs::path root;
  std::optional<int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::string> stored_plan_name;
  std::vector<RemovalItem> items;  // one per "present" line, then one per "move" line, in line order

  std::vector<RemovalItem> removable_items() const;
  std::vector<RemovalItem> absent_items() const;
  std::vector<RemovalItem> blocked_items() const;
  std::vector<RemovalItem> superseded_items() const;
  int64_t removable_bytes() const;
  bool can_execute() const;
};

// Position counted from 1, the number of files to delete, the item.
using Progress = std::function<void(int64_t, int64_t, const RemovalItem&)>;

// Reviews a recorded output. With a session the frames' catalogued places are raw candidates
// too. OutputError for another kind of manifest or an invalid root; the read error of a header
// that cannot be read.
RemovalPlan build_removal_plan(const fs::path& manifest_path, db::Session* session = nullptr);
// Deletes what the review allows inside the catalogue activity of `session` (no catalogue row is
// written). OutputError or CatalogueBusy before anything is deleted.
manifest::Manifest execute_removal(db::Session& session, const RemovalPlan& plan, const Progress& progress = {});

}  // namespace corvane::output_removal
