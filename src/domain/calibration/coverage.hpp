#pragma once
// The light groups of the matcher folded into what a person reads: one row per project and
// capture configuration, one summary per camera, and one entry per captured dark set with the
// projects it serves and the date by which it should be renewed; and the one rule by which a
// count of correction frames is coloured. Pure computation over values already read: nothing
// here touches the catalogue, and everything is safe on any thread.

#include <QDate>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/calibration/matching.hpp"

namespace corvane::coverage {

inline constexpr int64_t COUNT_POOR = 20;
inline constexpr int64_t COUNT_GOOD = 30;

inline constexpr std::string_view RENEWAL_CURRENT = "current";
inline constexpr std::string_view RENEWAL_SOON = "soon";
inline constexpr std::string_view RENEWAL_DUE = "due";
inline constexpr std::string_view RENEWAL_UNKNOWN = "unknown";
// A set is "soon" due at most this many days before its renewal date.
inline constexpr int64_t RENEWAL_NOTICE_DAYS = 30;

// One exposure recipe within a coverage row.
struct LightExposure {
  std::optional<std::string> filter;
  std::optional<double> exposure_seconds;
  int64_t frames = 0;  // captured lights through this filter
  double seconds = 0.0;
  bool operator==(const LightExposure&) const = default;
};

// The lights of one project taken at one capture configuration, with the calibration serving them.
struct ProjectCoverage {
  std::optional<std::string> instrument;
  std::optional<std::string> project;
  std::optional<double> exposure_seconds;
  std::optional<std::string> read_mode;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;  // horizontal
  std::vector<std::string> nights;
  int64_t lights = 0;
  double seconds = 0.0;
  int64_t usable_lights = 0;
  double usable_seconds = 0.0;
  std::vector<std::string> filters;
  std::vector<LightExposure> light_details;
  // Matching frames per kind for the weakest folded group.
  int64_t dark_frames = 0;
  int64_t flat_frames = 0;
  int64_t bias_frames = 0;
  int64_t dark_flat_frames = 0;
  std::string dark_status;
  std::string flat_status;
  std::string bias_status;
  std::string dark_flat_status;
  // "ok" when bias or dark flats are, as either route corrects the pedestal.
  std::string support_status;
  std::vector<std::string> mismatches;
  std::optional<int64_t> binning_y;

  // Darks, flats and support all "ok".
  bool complete() const;
  // False exactly where no flat matched in any folded group.
  bool dark_flat_needed() const;
  // "300 s · High Gain · gain 100 · offset 50 · -10 °C · bin 2", each part only when present.
  std::string configuration() const;
  bool operator==(const ProjectCoverage&) const = default;
};

// The compact summary of one camera.
struct CameraCoverage {
  std::optional<std::string> instrument;
  int64_t projects = 0;  // lights without a project count as one project
  int64_t complete_projects = 0;
  int64_t projects_missing_darks = 0;
  int64_t configurations = 0;
  int64_t lights = 0;  // captured, never the usable figures
  double seconds = 0.0;

  double hours() const { return seconds / 3600.0; }
  bool operator==(const CameraCoverage&) const = default;
};

// One captured dark set and the projects whose lights it can calibrate.
struct DarkLibrarySet {
  std::optional<std::string> instrument;
  std::optional<std::string> night;
  int64_t frames = 0;
  std::optional<double> exposure_seconds;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;
  std::optional<std::string> read_mode;
  std::vector<std::string> projects;
  std::optional<std::string> renewal_due;  // ISO date one year after the night
  std::string renewal_status;
  std::optional<int64_t> binning_y;
  bool operator==(const DarkLibrarySet&) const = default;
};

// One row per project and configuration over the evaluated groups, ordered by camera, project,
// exposure, read mode, gain, offset and set temperature.
std::vector<ProjectCoverage> project_coverage(const std::vector<matching::Requirement>& groups);

// One summary per camera over the coverage rows, ordered by camera name without case.
std::vector<CameraCoverage> camera_coverage(const std::vector<ProjectCoverage>& rows);

// Every dark entry of the pool with the projects it serves and its renewal, judged on `today`
// (the caller's local calendar date); the most recent sets of a camera first.
std::vector<DarkLibrarySet> dark_library(const std::vector<matching::PoolEntry>& pool,
                                         const std::vector<matching::Requirement>& groups, const QDate& today);

// The palette tone of a count of correction frames: "danger" below 20, "warning" below 30, else "good".
std::string_view count_tone(int64_t frames);

namespace detail {
// "missing" for none or any missing, else "short" for any short, else "ok".
std::string worst_status(const std::vector<std::string>& statuses);
// Bias and dark flats: "ok" when either is, else "short" when either is, else "missing".
std::string support_status(std::string_view bias_status, std::string_view dark_flat_status);
// The same calendar day a year later; 29 February becomes 28 February.
QDate anniversary(const QDate& date);
}  // namespace detail

}  // namespace corvane::coverage
