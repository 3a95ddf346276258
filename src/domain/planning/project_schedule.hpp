#pragma once
// The acquisition roadmap: a project's open capture goals laid over up to 366 coming nights.
// Each night every goal is judged through each filter that can advance it, with the same night
// model the ranking uses; the goals are put in a visible priority order and at most one is
// recommended, whose remainder alone falls for the nights after. A model result only: it
// creates, changes and stores nothing, and may run on any thread beside other runs.

#include <QDate>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/planning/planning_model.hpp"
#include "domain/sky/night.hpp"

namespace corvane::project_schedule {

// The most nights one roadmap may span, both ends counted.
inline constexpr int MAX_NIGHTS = 366;
inline constexpr std::string_view KIND_FILTER = "filter";  // integration through a named filter
inline constexpr std::string_view KIND_SIGNAL = "signal";  // one emission line through any filter passing it
// The goal has no seconds left but still counts frames, whose exposure the roadmap cannot know.
inline constexpr std::string_view FRAME_EXPOSURE_UNKNOWN = "frame_exposure_unknown";

struct OptionFields {
  std::string filter_name;
  std::string filter_kind;  // "broadband", "narrowband", "dual", "multi", "blocking"
  std::vector<night::EvalFilter> bands;
  std::optional<std::string> focus_line;  // the line the goal is about, for a filter passing several
  bool operator==(const OptionFields&) const = default;
};

// One physical filter through which a goal can be advanced; immutable. Construction collapses
// the name's blanks, trims and case-folds the kind, and refuses with ValueError: "an acquisition
// option needs a filter name", "an acquisition option needs at least one described band",
// "focus line '…' is not passed by <name>".
class AcquisitionOption {
 public:
  explicit AcquisitionOption(OptionFields fields);
  const std::string& filter_name() const { return f_.filter_name; }
  const std::string& filter_kind() const { return f_.filter_kind; }
  const std::vector<night::EvalFilter>& bands() const { return f_.bands; }
  const std::optional<std::string>& focus_line() const { return f_.focus_line; }
  // All bands are exposed at once ("dual", "multi").
  bool simultaneous() const;
  bool operator==(const AcquisitionOption&) const = default;

 private:
  OptionFields f_;
};

struct GoalFields {
  int64_t goal_id = 0;
  std::string kind;   // KIND_FILTER or KIND_SIGNAL
  std::string label;  // the goal's filter name or line
  double target_seconds = 0.0;
  double remaining_seconds = 0.0;
  std::optional<int64_t> remaining_frames;
  std::vector<AcquisitionOption> options;
  // Why there is no option: "filter_definition", "signal_filter".
  std::optional<std::string> missing_prerequisite;
  bool operator==(const GoalFields&) const = default;
};

// An incomplete capture goal with every confirmed way to acquire it; immutable. Construction
// trims and case-folds the kind, collapses the label's blanks, and refuses with ValueError:
// "unknown capture goal kind: …", "an open goal needs a label", "target integration must be
// positive", "remaining integration cannot be negative", "remaining frame count cannot be
// negative", "a goal without acquisition options needs a missing prerequisite".
class OpenGoal {
 public:
  explicit OpenGoal(GoalFields fields);
  int64_t goal_id() const { return f_.goal_id; }
  const std::string& kind() const { return f_.kind; }
  const std::string& label() const { return f_.label; }
  double target_seconds() const { return f_.target_seconds; }
  double remaining_seconds() const { return f_.remaining_seconds; }
  const std::optional<int64_t>& remaining_frames() const { return f_.remaining_frames; }
  const std::vector<AcquisitionOption>& options() const { return f_.options; }
  const std::optional<std::string>& missing_prerequisite() const { return f_.missing_prerequisite; }
  bool operator==(const OpenGoal&) const = default;

 private:
  GoalFields f_;
};

struct ScheduleFields {
  double latitude = 0.0;
  double longitude = 0.0;
  double sqm = 0.0;
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  planning_model::DateInput start_date;
  planning_model::DateInput end_date;  // the last night, included
  std::vector<OpenGoal> goals;
  std::optional<std::string> timezone;
  night::WindowSettings settings = night::DEFAULT_SETTINGS;
};

// An immutable, checked roadmap request. Construction refuses with ValueError, in this order:
// "start_date is not an ISO date: '…'" (then end_date; "… must be a date or ISO date string"
// for an invalid date value), "the project roadmap end date precedes its start date", "at most
// 366 nights can be planned", "at least one open capture goal is required", "open capture goal
// ids must be unique".
class ScheduleRequest : public planning_model::PlaceMembers {
 public:
  explicit ScheduleRequest(ScheduleFields fields);

  QDate start_date() const { return start_; }
  QDate end_date() const { return end_; }
  const std::vector<OpenGoal>& goals() const { return goals_; }
  const night::WindowSettings& settings() const { return settings_; }

  int night_count() const { return static_cast<int>(start_.daysTo(end_)) + 1; }
  std::vector<QDate> night_dates() const { return planning_model::dates_from(start_, end_); }

 private:
  QDate start_;
  QDate end_;
  std::vector<OpenGoal> goals_;
  night::WindowSettings settings_;
};

using ScheduleProgress = planning_model::NightProgress;
using ProgressCallback = planning_model::ProgressCallback;

// One goal's best confirmed option on one night.
struct GoalOpportunity {
  QDate night_date;
  int64_t goal_id = 0;
  std::string goal_kind;
  std::string goal_label;
  double target_seconds = 0.0;
  double remaining_seconds = 0.0;  // the working remainder at the start of this night
  std::optional<int64_t> remaining_frames;
  std::optional<std::string> filter_name;  // none for a goal without options
  double window_minutes = 0.0;             // of the limiting band
  std::vector<night::Interval> window_segments;
  double expected_seconds = 0.0;            // what the night can offer: min(remainder, window)
  std::optional<std::string> limiting_line;  // the limiting band's key when the option has several
  std::optional<std::string> missing_prerequisite;
  bool recommended = false;

  // Usable first, the larger share of the goal's target, the longer window, the case-folded
  // label, the smaller id. No blended score.
  using PriorityKey = std::tuple<int, double, double, std::string, int64_t>;

  bool is_usable() const { return expected_seconds > 0.0 && !missing_prerequisite; }
  double expected_target_fraction() const;
  double remaining_fraction_covered() const;
  double remaining_after_seconds() const;
  PriorityKey priority_key() const;
  bool operator==(const GoalOpportunity&) const = default;
};

struct NightRoadmap {
  QDate night_date;
  std::vector<GoalOpportunity> opportunities;  // one per goal, in priority order
  std::optional<GoalOpportunity> recommendation() const;
  bool operator==(const NightRoadmap&) const = default;
};

struct ScheduleResult {
  std::vector<NightRoadmap> nights;  // one per date, ascending
  std::optional<NightRoadmap> selected_night() const;
  bool operator==(const ScheduleResult&) const = default;
};

// The roadmap over every night of the request. Each night is modelled once and each distinct
// band's window computed once per night, whatever number of options and goals share it.
// `progress` is called on this thread before each night, in date order; whatever it throws ends
// the run and reaches the caller unchanged, as do the night model's errors.
ScheduleResult build_schedule(const ScheduleRequest& request, const ProgressCallback& progress = {},
                              const planning_model::NightModel& model = planning_model::standard_model());

}  // namespace corvane::project_schedule
