#pragma once
// One project's read model: totals, frame types, ways of exposing, per-filter and per-line
// figures, goal progress, why lights were excluded, pots, storage, calibration, processing output
// and the capture blocks, computed from the catalogue on every call and stored nowhere. Each
// figure is one grouped read. Per-line figures are never added up (a dual-band subframe stands
// in two lines); the project's light counts are sums over the per-filter rows, where each
// subframe counts once. A mosaic is read with its panel ids: only what can be united over panels
// without counting twice (nights, sites, rigs, capture blocks) is widened.
//
// Reads only, in the caller's session; nothing is flushed or committed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/ingest/processing_figures.hpp"
#include "domain/projects/project_conditions.hpp"
#include "domain/projects/project_nights.hpp"
#include "domain/projects/quarantine_pots.hpp"

namespace corvane::project_detail {

using matching::Requirement;
using hand_verdicts::LineSummary;
using processing_figures::CleanupCandidate;
using processing_figures::Master;
using processing_figures::StageSummary;
using project_conditions::EXCLUDED;
using project_conditions::INCLUDED;
using project_conditions::IS_LIGHT;
using project_conditions::IS_RAW;
using project_conditions::JUDGED;
using project_nights::ProjectNight;
using quarantine_pots::PotSummary;

// Keys of the exclusion causes.
inline constexpr std::string_view CAUSE_MANUAL = "manual";
inline constexpr std::string_view CAUSE_BACKGROUND_OUTLIER = "background_outlier";
inline constexpr std::string_view CAUSE_MEASURED_SKY = "measured_sky";
inline constexpr std::string_view CAUSE_OUTSIDE_WINDOW = "outside_window";
inline constexpr std::string_view CAUSE_OTHER_MODEL = "other_model";
// The reason the window assessment gives a light whose background stands far above its night.
inline constexpr std::string_view REASON_OUTLIER = "background far above the rest of its night";
// The share of an exposure a line needs inside its window when the verdict names none.
inline constexpr double DEFAULT_MIN_COVERAGE = 0.8;

// The project's raw frames of one type.
struct FrameTypeCount {
  std::string frame_type;  // "-" when empty
  int64_t frames = 0;
  int64_t total_bytes = 0;
  double seconds = 0.0;
  bool operator==(const FrameTypeCount&) const = default;
};

// One way of exposing and every raw light shot that way.
struct Acquisition {
  std::optional<std::string> filter_name;
  std::optional<double> exposure_seconds;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<int64_t> binning;
  std::optional<double> set_temp_c;
  std::optional<std::string> read_mode;
  std::optional<std::string> instrument;
  int64_t frames = 0;
  int64_t usable_frames = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  int64_t nights = 0;

  // "Ha · 300 s · gain 100": the filter ("-" when empty), the exposure and the gain when known.
  std::string label() const;
  // The other key fields ("offset 30 · bin 2×2 · -10 °C · High Gain"), "-" when none applies.
  std::string settings() const;
  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  bool operator==(const Acquisition&) const = default;
};

// The physical subframes of one filter; each counts once, so rows may be added.
struct FilterAnalysis {
  std::string filter_name;  // "-" for lights without a filter
  int64_t frames = 0;
  int64_t assessed_frames = 0;
  int64_t usable_frames = 0;
  int64_t excluded_frames = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  int64_t nights = 0;
  std::vector<std::string> lines;  // lines whose own verdicts explain this filter's result

  int64_t unassessed_frames() const { return frames - assessed_frames; }
  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  double assessed_fraction() const {
    return frames > 0 ? static_cast<double>(assessed_frames) / static_cast<double>(frames) : 0.0;
  }
  bool operator==(const FilterAnalysis&) const = default;
};

// One stated goal against usable material.
struct CaptureGoalProgress {
  int64_t goal_id = 0;
  std::string kind;
  std::string label;
  double target_seconds = 0.0;
  std::optional<int64_t> target_frames;
  double achieved_seconds = 0.0;
  int64_t achieved_frames = 0;

  double remaining_seconds() const;
  std::optional<int64_t> remaining_frames() const;
  // The time share, or the smaller of time and frame share with a frame target; within 0..1.
  double progress_fraction() const;
  bool complete() const;
  bool operator==(const CaptureGoalProgress&) const = default;
};

// One explanation of excluded lights; every excluded light stands in exactly one.
struct ExclusionCause {
  std::string key;
  int64_t frames = 0;
  double seconds = 0.0;
  int64_t nights = 0;

  double share_of_assessed(int64_t assessed) const {
    return assessed > 0 ? static_cast<double>(frames) / static_cast<double>(assessed) : 0.0;
  }
  bool operator==(const ExclusionCause&) const = default;
};

// How much of the project sits on one volume.
struct StorageShare {
  std::string label;
  std::optional<std::string> mount;
  std::string volume_id;
  int64_t frames = 0;
  int64_t total_bytes = 0;
  bool operator==(const StorageShare&) const = default;
};

struct CalibrationCoverage {
  int64_t groups = 0;
  int64_t complete = 0;
  int64_t incomplete = 0;
  int64_t unevaluated = 0;  // groups without usable lights count as neither of the above
  std::vector<std::string> missing_kinds;
  bool operator==(const CalibrationCoverage&) const = default;
};

struct ProjectDetail {
  int64_t project_id = 0;
  std::string name;
  std::optional<std::string> catalog_id;
  std::string status;
  std::optional<int64_t> rating;
  std::optional<std::string> notes;
  std::optional<std::string> first_night;
  std::optional<std::string> last_night;
  int64_t nights = 0;
  int64_t frames = 0;
  int64_t lights = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  int64_t total_bytes = 0;
  std::vector<FrameTypeCount> frame_types;
  std::vector<Acquisition> acquisitions;
  std::vector<FilterAnalysis> filters;
  std::vector<LineSummary> lines;
  std::vector<CaptureGoalProgress> capture_goals;
  std::vector<ExclusionCause> exclusion_causes;
  std::vector<PotSummary> pots;
  std::vector<StorageShare> storage;
  std::vector<std::string> sites;
  std::vector<std::string> equipment;  // rig labels
  CalibrationCoverage calibration;
  std::vector<Requirement> calibration_groups;
  std::vector<ProjectNight> project_nights;
  std::vector<StageSummary> pipeline_stages;
  std::vector<Master> masters;
  std::vector<CleanupCandidate> cleanup;

  int64_t processing_bytes() const;
  int64_t reclaimable_bytes() const;
  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  int64_t assessed_lights() const;
  int64_t usable_lights() const;
  int64_t excluded_lights() const;
  int64_t unassessed_lights() const;
  // Something usable and nothing left unjudged.
  bool stacking_ready() const { return usable_lights() > 0 && unassessed_lights() == 0; }
  // The open goal that lags most: smallest progress, then most seconds left, then first label.
  std::optional<CaptureGoalProgress> capture_gap() const;
  bool capture_plan_complete() const;
  // The cause removing most lights.
  std::optional<ExclusionCause> quality_focus() const;
  // The assessed night keeping the smallest share: ties to more excluded, then earlier date.
  std::optional<ProjectNight> weakest_night() const;
  // The filter with most usable material, or with most material when nothing is usable yet.
  std::optional<FilterAnalysis> analysis_focus() const;
  // "-", one night date, or "first – last".
  std::string period() const;
  bool operator==(const ProjectDetail&) const = default;
};

// The read model of one project (its facts widened to the panel ids where they unite), or
// nothing when no project has that id.
std::optional<ProjectDetail> detail(db::Session& db, int64_t project_id, const std::vector<int64_t>& panel_ids = {});

// The ways of exposing over the raw lights of all the given projects together, by filter, then
// exposure, absent values first.
std::vector<Acquisition> capture_settings(db::Session& db, const std::vector<int64_t>& project_ids);

// The goals of one project with their progress, by exactly the computation `detail` uses.
std::vector<CaptureGoalProgress> goal_progress(db::Session& db, int64_t project_id);

}  // namespace corvane::project_detail
