#pragma once
// The dry run of a stacking output: a saved plan's frames (and, on request, the calibration
// files their lights need) resolved to sources and to targets in a tree below an approved
// folder, each target judged before anything is written. Reads the catalogue and the disk and
// writes nothing; the plan is an immutable value handed unchanged to the writer.
//
// Tree: project / plan / signal / night / file ("signal_night") or project / plan / night /
// signal / file ("night_signal"); calibration files under project / plan / Calibration / ….

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "util/error.hpp"

namespace corvane::output_plan {

namespace fs = std::filesystem;

inline constexpr std::string_view MODE_COPY = "copy";
inline constexpr std::string_view MODE_HARDLINK = "hardlink";
inline constexpr std::string_view LAYOUT_SIGNAL_NIGHT = "signal_night";
inline constexpr std::string_view LAYOUT_NIGHT_SIGNAL = "night_signal";

using file_output::ALREADY_PRESENT;
using file_output::READY;
using file_output::SOURCE_MISSING;
using file_output::TARGET_CONFLICT;
using file_output::TARGET_INVALID;
inline constexpr std::string_view LINK_UNAVAILABLE = "link_unavailable";
inline constexpr std::array<std::string_view, 4> BLOCKING{SOURCE_MISSING, TARGET_CONFLICT, TARGET_INVALID,
                                                          LINK_UNAVAILABLE};
bool is_blocking(std::string_view status);

// Reasons of the items.
inline constexpr std::string_view IDENTICAL_PRESENT = "an identical verified file is already present";
inline constexpr std::string_view FRAME_GONE = "the catalogue frame no longer exists";
inline constexpr std::string_view RAW_UNREACHABLE = "the raw file is not currently reachable";
inline constexpr std::string_view CALIBRATION_UNREACHABLE = "the calibration file is not currently reachable";
inline constexpr std::string_view RECORD_CLASH = "two selected records resolve to the same target";
inline constexpr std::string_view DIFFERENT_PRESENT = "a different file already exists at the target";
inline constexpr std::string_view CROSSES_VOLUMES = "a hard link cannot cross storage volumes";

inline constexpr std::string_view PROJECT_FALLBACK = "Project";
inline constexpr std::string_view PLAN_FALLBACK = "Stacking plan";
inline constexpr std::string_view SIGNAL_FALLBACK = "Unknown signal";

// An output that cannot be planned or carried out safely; the English text is shown as it is.
class OutputError : public ValueError {
 public:
  using ValueError::ValueError;
  std::string kind() const override { return "OutputError"; }
};

// One file to write.
struct OutputItem {
  int64_t frame_id = 0;
  std::string frame_type;  // "light", or the calibration frame's type
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::string filter_name;
  std::string line;
  fs::path source;  // never opened when the frame has no reachable path
  fs::path target;
  fs::path relative_target;
  int64_t size_bytes = 0;
  std::string status;
  std::optional<destination::Reason> reason;
};

struct OutputPlan {
  int64_t stored_plan_id = 0;
  std::string stored_plan_name;
  int64_t project_id = 0;
  std::string project_name;
  fs::path root;
  std::string layout;
  std::string mode;
  std::vector<OutputItem> items;  // lights in stored order, then calibration files by id
  std::vector<selected_sets::SelectedSet> calibration_sets;
  int64_t required_bytes = 0;
  std::optional<uint64_t> free_bytes;
  std::optional<std::string> root_issue;
  std::optional<destination_area::Area> area;
  std::optional<destination::Issue> destination_issue;
  // A write tried where the output will write failed: the whole output would fail file by file.
  std::optional<file_output::WriteIssue> write_issue;

  std::vector<OutputItem> ready_items() const;
  int64_t already_present() const;
  int64_t calibration_items() const;
  int64_t missing_calibration_sets() const;
  int64_t short_calibration_sets() const;
  std::vector<OutputItem> blocked_items() const;
  std::optional<bool> enough_space() const;
  bool can_execute() const;
};

// The reviewed plan of one saved stacking plan below `root`. OutputError for an unknown layout
// or mode, or a project that no longer exists.
OutputPlan build_plan(db::Session& session, const stacking_plans::StoredPlan& plan, const fs::path& root,
                      std::string_view layout = LAYOUT_SIGNAL_NIGHT, std::string_view mode = MODE_COPY,
                      bool include_calibration = false);

}  // namespace corvane::output_plan
