#pragma once
// The night retrospect: one capture block set against its model, per filter and emission line.
// The window is computed afresh from the site, the night, the pointing and the night's analysis
// options; the verdicts are read back from each frame's stored detail and never recomputed, so
// every line says where its verdicts came from. Nothing is written.
//
// `retrospect` reads in the caller's session on the caller's thread (the interface thread calls
// it inside its own unit of work). Its result holds plain values only: safe to hand to any
// thread. Errors of the catalogue, and a pointing the ephemeris refuses, pass to the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/night.hpp"
#include "domain/sky/settings.hpp"

namespace corvane::retrospect {

inline constexpr std::string_view SKY_NONE = "none";    // no verdict of the line was found
inline constexpr std::string_view SKY_MIXED = "mixed";  // the line's verdicts come from several sources
inline constexpr std::string_view ANALYSIS_EMPTY = "empty";      // the block has no lights
inline constexpr std::string_view ANALYSIS_PENDING = "pending";  // no light has a stored assessment
inline constexpr std::string_view ANALYSIS_PARTIAL = "partial";  // some lights have one
inline constexpr std::string_view ANALYSIS_COMPLETE = "complete";  // every light has one
// The filter name of lines whose lights carry none.
inline constexpr std::string_view NO_FILTER = "-";

// One emission line of one filter over the night.
struct LineRetrospect {
  std::string filter_name;  // raw name, NO_FILTER for lights without one
  std::string line;         // band key ("Ha", "OIII", "SII", "Hb", "RGB")
  double bandwidth_nm = 0.0;
  std::vector<night::Interval> window;   // the modelled window after the options and the altitude limit
  std::vector<night::Interval> exposed;  // the joined shutter intervals of the filter's lights
  double window_minutes = 0.0;
  double exposed_minutes = 0.0;
  double inside_minutes = 0.0;  // of `exposed` inside `window`
  int64_t captured_frames = 0;  // lights taken through the filter
  int64_t frames = 0;           // lights with a stored verdict for this line
  int64_t usable_frames = 0;    // of those, the kept ones
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  std::string sky_source{SKY_NONE};  // "none", "modelled", "measured", "manual" or "mixed"
  std::vector<int64_t> frame_ids;         // in frame order
  std::vector<int64_t> usable_frame_ids;  // in frame order
  std::vector<night::Interval> model_window;  // the band's modelled window alone
  bool active = true;
  std::string window_mode{analysis_options::WINDOW_MODEL};
  std::vector<analysis_options::ClockPair> configured_intervals;
  // The measured sky of the filter's lights for this line (the sky measurement's stored lines):
  // how many carry one, and the means of their measured and predicted brightness, mag/arcsec².
  int64_t sky_frames = 0;
  std::optional<double> measured_mag;
  std::optional<double> predicted_mag;
  // Magnitudes by which the measured sky was brighter than the model (the negated mean of the
  // lines' stored differences), as `quality::excess_brightness` takes it over a frame's lines.
  std::optional<double> excess_mag;

  const std::string& label() const { return line; }
  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  double caught_fraction() const { return window_minutes > 0.0 ? inside_minutes / window_minutes : 0.0; }
  bool operator==(const LineRetrospect&) const = default;
};

// One stored line verdict of one frame.
struct FrameLineRetrospect {
  std::string line;
  bool usable = false;
  double coverage = 0.0;
  double window_minutes = 0.0;
  std::string sky_source{SKY_NONE};
  bool operator==(const FrameLineRetrospect&) const = default;
};

// One light on the night's timeline.
struct FrameRetrospect {
  int64_t frame_id = 0;
  std::string file_name;  // the file name, else the relative path
  std::optional<std::string> filter_name;
  std::optional<std::string> captured_at;
  int64_t start_ms = 0;  // the shutter interval, epoch ms
  int64_t end_ms = 0;
  double exposure_seconds = 0.0;
  std::string status{ANALYSIS_PENDING};  // the stored status, "pending" when not assessed
  std::optional<std::string> source;     // absent when not assessed
  std::optional<std::string> reason;
  std::optional<double> gain;
  std::optional<double> temperature_c;
  // From the frame's pixel-quality score; all absent when it has none.
  std::optional<double> background;
  std::optional<double> noise;
  std::optional<double> clipped_fraction;
  std::optional<double> background_z;
  std::optional<bool> quality_outlier;
  std::optional<std::string> quality_reference;
  // How much brighter than modelled its measured sky was (`quality::excess_brightness`).
  std::optional<double> sky_excess;
  std::vector<FrameLineRetrospect> line_verdicts;  // empty when not assessed

  bool assessed() const { return status != ANALYSIS_PENDING; }
  std::optional<FrameLineRetrospect> verdict_for(std::string_view line) const;
  bool operator==(const FrameRetrospect&) const = default;
};

struct NightRetrospect {
  int64_t session_id = 0;
  std::optional<std::string> night;  // the night used; the block's stored date when unresolved
  std::optional<std::string> project_name;
  std::optional<std::string> site_name;
  std::vector<LineRetrospect> lines;    // empty when the night is not computed
  std::vector<FrameRetrospect> frames;  // every light with a shutter interval, computed or not
  int64_t light_frames = 0;
  double exposure_seconds = 0.0;
  int64_t assessed_frames = 0;
  int64_t stacking_ready_frames = 0;  // assessed and "included", their pixels not known to be unreadable
  double stacking_ready_seconds = 0.0;
  std::optional<std::string> timezone;
  std::optional<night::NightResult> computed_night;
  std::optional<night::TargetResult> target;
  std::optional<night::SkyResult> sky;
  std::optional<std::string> skipped;  // why the night has no lines
  std::optional<std::string> analysis_profile;
  std::optional<std::string> analysis_aggregate;
  std::optional<double> analysis_min_coverage;
  // Lights whose pixels were measured but whose sky was not (the sky measurement withdrew them).
  int64_t sky_unmeasured_frames = 0;

  bool computed() const { return computed_night.has_value(); }
  // The distinct filter names of the lines, first seen first.
  std::vector<std::string> filters() const;
  // A workflow state: an unassessed night is "pending", never a night without usable frames.
  std::string_view analysis_state() const;
  int64_t pending_frames() const;
  bool operator==(const NightRetrospect&) const = default;
};

// A read-only keep-set of one line of one night; it never moves or copies a file.
struct StackingSelection {
  int64_t session_id = 0;
  std::string filter_name;
  std::string line;
  std::vector<int64_t> frame_ids;
  bool operator==(const StackingSelection&) const = default;
};

// The retrospect of one block, or absent when no block has that id. Without settings the
// stored ones are read.
std::optional<NightRetrospect> retrospect(db::Session& db, int64_t session_id,
                                          const std::optional<settings::AssessmentSettings>& settings = std::nullopt);

// The keep-set of the first line with that filter name and line key (lights without a filter
// under NO_FILTER), or absent.
std::optional<StackingSelection> stacking_selection(const NightRetrospect& night, std::string_view filter_name,
                                                    std::string_view line);

// The shutter intervals sorted and joined without tolerance: only intervals that touch or
// overlap become one, so a break between subframes, however short, stays a gap.
std::vector<night::Interval> join_exposures(std::vector<night::Interval> intervals);

}  // namespace corvane::retrospect
