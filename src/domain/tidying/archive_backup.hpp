#pragma once
// The plain project copy: an ordinary, verified second copy of chosen projects, with the shared
// calibration frames their lights need, in a folder tree below a folder the person picks.
//
// `candidates` lists the projects that can be copied, `build_plan` resolves a choice into a
// reviewable plan without writing anything (no folder, file, journal or catalogue row), and
// `execute` writes the plan's ready files. Sources are only read and the catalogue is never
// written: the copy is registered nowhere. Its only record is one "archive-backup" run journal
// (not journaled in the durable-run sense: no intents, no device flushes, never reconciled), so
// a run cut short keeps its header and the lines written so far and no end line.
//
// Every file is written by the verified copy of the safe file operations: a private partial
// name beside the target, flushed, read back, the source re-checked, published without replacing.
//
// Points reached through db::fault_points for crash tests: "backup header written" (the journal
// exists, no file written yet) and "backup end" (every file done, the end line not written); the
// copy's own points are the transfer engine's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "util/error.hpp"

namespace corvane::archive_backup {

namespace fs = std::filesystem;

inline constexpr std::string_view LAYOUT_ARCHIVE = "archive";
inline constexpr std::string_view LAYOUT_PROJECT = "project";
inline constexpr std::array<std::string_view, 2> LAYOUTS{LAYOUT_ARCHIVE, LAYOUT_PROJECT};
// The folder rule of a chosen project's own frames per layout: "archive" mirrors the archive's
// own tree, "project" keeps everything of one project together. Darks and bias go by the
// organiser's default pool rule in both.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> PROJECT_TEMPLATES{{
    {LAYOUT_ARCHIVE, organizer::DEFAULT_PROJECT_TEMPLATE},
    {LAYOUT_PROJECT, "{target}/{frame_type}/{filter}/{night}"},
}};

inline constexpr std::string_view UNPLACEABLE = "unplaceable";
inline constexpr std::string_view UNCHECKED = "unchecked";
using file_output::ALREADY_PRESENT;
using file_output::READY;
using file_output::SOURCE_MISSING;
using file_output::TARGET_CONFLICT;
using file_output::TARGET_INVALID;
using file_output::BLOCKING;

inline constexpr std::string_view IDENTICAL_PRESENT = "an identical verified copy is already there";
inline constexpr std::string_view IDENTICAL_SELECTED =
    "a file with the same recorded content is copied to this target already";
inline constexpr std::string_view DIFFERENT_PRESENT = "a different file already sits at the target";
inline constexpr std::string_view NOT_REACHABLE = "the file is not currently reachable";
inline constexpr std::string_view NO_PROJECT = "no project selected";
inline constexpr std::string_view NOT_SAFE = "the backup plan is not safe to execute";
inline constexpr std::string_view OPERATION_COPY = "copy_verify";
inline constexpr std::string_view STOPPED_CANCELLED = "cancelled";

// A plan refused, or its execution refused in the current state; the English text as it is.
class BackupError : public ValueError {
 public:
  using ValueError::ValueError;
  std::string kind() const override { return "BackupError"; }
};

// One project offered for copying.
struct BackupCandidate {
  int64_t project_id = 0;
  std::string name;
  std::string status;
  int64_t files = 0;  // raw files, one per content hash
  int64_t bytes = 0;
  std::string safety = std::string(UNCHECKED);
  std::vector<std::string> volumes;  // labels, case-insensitively sorted
  bool operator==(const BackupCandidate&) const = default;
};

// One file of a plan.
struct BackupItem {
  int64_t frame_id = 0;
  std::optional<int64_t> project_id;  // none for a file that came in through a calibration need
  std::optional<std::string> project_name;
  std::string kind;
  // Kept as text: a plan holds thousands of items, and each is only turned into a path when a
  // file is opened.
  organizer::PathText source;
  organizer::PathText target;           // the source itself for an unplaceable frame
  organizer::PathText relative_target;  // the source's file name for an unplaceable frame
  int64_t size_bytes = 0;
  std::optional<std::string> file_hash;  // the catalogue's SHA-256 of the source, when recorded
  std::string status;
  std::optional<destination::Reason> reason;

  bool shared_calibration() const { return !project_id; }
};

// One calibration set the chosen projects' lights need.
struct CalibrationNeed {
  std::string kind;
  std::string status;  // "ok", "short" or "missing"
  std::string detail;
  std::optional<std::string> instrument;
  std::optional<std::string> filter;
  std::optional<std::string> night;
  std::optional<double> exposure_seconds;
  int64_t frames = 0;  // files this plan adds through the need
  int64_t bytes = 0;
  std::vector<std::string> projects;  // case-insensitively sorted

  bool missing() const { return status == "missing"; }
  bool is_short() const { return status == "short"; }
};

struct BackupPlan {
  fs::path root;
  std::string layout;
  bool include_calibration = true;
  std::vector<BackupCandidate> projects;
  std::vector<BackupItem> items;  // project frames in query order, then calibration files by id
  std::vector<CalibrationNeed> needs;
  std::optional<uint64_t> free_bytes;
  std::optional<std::string> root_issue;
  std::optional<destination_area::Area> area;
  std::optional<destination::Issue> destination_issue;

  std::vector<BackupItem> ready_items() const;
  std::vector<BackupItem> blocked_items() const;
  std::vector<BackupItem> unplaceable_items() const;
  int64_t already_present() const;
  int64_t project_items() const;
  int64_t calibration_items() const;
  int64_t required_bytes() const;
  std::vector<CalibrationNeed> missing_sets() const;
  std::vector<CalibrationNeed> short_sets() const;
  std::optional<bool> enough_space() const;
  bool can_execute() const;
  // Every item but the unplaceable ones, by the folder of its relative target (plain character
  // order of the folder text), each group in plan order.
  std::map<std::string, std::vector<BackupItem>> by_target_directory() const;
};

// Every project that holds raw frames, as the safety overview orders them: by verdict, then by
// name case-insensitively. Reads only. With `check_files` each candidate carries its verdict;
// without, no file is touched and every candidate's safety is UNCHECKED.
std::vector<BackupCandidate> candidates(db::Session& session, bool check_files = true);

// The reviewable plan of copying `project_ids` (none: every candidate) below `root`. BackupError
// for an unknown layout or a choice that names no candidate. Writes nothing.
BackupPlan build_plan(db::Session& session, const std::optional<std::set<int64_t>>& project_ids, const fs::path& root,
                      std::string_view layout = LAYOUT_ARCHIVE, bool include_calibration = true);

// Position counted from 1, the number of ready items, the item; called before the file.
using Progress = std::function<void(int64_t, int64_t, const BackupItem&)>;
// Asked before each file; may read a flag another thread sets.
using ShouldStop = std::function<bool()>;

// Writes the plan's ready items, holding the activity of the application's open catalogue for
// the whole call. Before the journal exists: BackupError NOT_SAFE, AreaChangedError,
// CatalogueBusy. Afterwards a file-system error of one file becomes its "failed" line and the
// run goes on; any other error ends the run at once without an end line.
manifest::Manifest execute(const BackupPlan& plan, const Progress& on_progress = {},
                           const ShouldStop& should_stop = {});

}  // namespace corvane::archive_backup
