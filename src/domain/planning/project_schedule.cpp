/*
 * Checks the options, goals and date range of a roadmap on construction, then walks the nights in
 * date order. On each night every goal is reduced to one row: each of its options is measured by
 * one deciding band, and the option with the longest window stands for the goal. The rows are
 * sorted by priority key, and the first is recommended if it is usable. The list of working
 * remainders is the only state carried from one night to the next, so the nights have to be built
 * in ascending order.
 */
#include "domain/planning/project_schedule.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::project_schedule {

using night::EvalFilter;
using night::Interval;

AcquisitionOption::AcquisitionOption(OptionFields fields) : f_(std::move(fields)) {
  f_.filter_name = planning_model::collapse_blanks(f_.filter_name);
  // The stored kind is trimmed and case-folded, so " Dual " is held as "dual" and simultaneous()
  // can compare plain text.
  f_.filter_kind = casefold(strip(f_.filter_kind));
  if (f_.filter_name.empty()) throw ValueError("an acquisition option needs a filter name");
  if (f_.bands.empty()) throw ValueError("an acquisition option needs at least one described band");
  // The key is compared exactly, without folding. limiting_band relies on this check to find the
  // focus band among the option's bands.
  if (f_.focus_line && std::none_of(f_.bands.begin(), f_.bands.end(),
                                    [&](const EvalFilter& band) { return band.key == *f_.focus_line; }))
    throw ValueError(cat("focus line '", *f_.focus_line, "' is not passed by ", f_.filter_name));
}

// Any other kind, an unknown one included, makes limiting_band fall back to the first listed band
// unless a focus line is set.
bool AcquisitionOption::simultaneous() const { return f_.filter_kind == "dual" || f_.filter_kind == "multi"; }

OpenGoal::OpenGoal(GoalFields fields) : f_(std::move(fields)) {
  f_.kind = casefold(strip(f_.kind));
  f_.label = planning_model::collapse_blanks(f_.label);
  if (f_.kind != KIND_FILTER && f_.kind != KIND_SIGNAL) throw ValueError("unknown capture goal kind: " + f_.kind);
  if (f_.label.empty()) throw ValueError("an open goal needs a label");
  // Written so that a value that is not a number is refused too.
  if (!(f_.target_seconds > 0.0)) throw ValueError("target integration must be positive");
  // Zero is accepted, because a goal may have no seconds left and still count frames. The negated
  // form also refuses NaN.
  if (!(f_.remaining_seconds >= 0.0)) throw ValueError("remaining integration cannot be negative");
  if (f_.remaining_frames && *f_.remaining_frames < 0) throw ValueError("remaining frame count cannot be negative");
  // goal_row copies this reason into the goal's row, where it marks the row as not usable. For a
  // goal that has options the field is accepted but not read.
  if (f_.options.empty() && (!f_.missing_prerequisite || strip(*f_.missing_prerequisite).empty()))
    throw ValueError("a goal without acquisition options needs a missing prerequisite");
}

namespace {

QDate request_date(std::string_view field, const planning_model::DateInput& value) {
  const std::optional<QDate> date = planning_model::calendar_date(field, value);
  if (!date) throw ValueError(cat(field, " must be a date or ISO date string"));
  return *date;
}

}  // namespace

ScheduleRequest::ScheduleRequest(ScheduleFields fields)
    : PlaceMembers(planning_model::place_of(fields)),
      settings_(fields.settings) {
  start_ = request_date("start_date", fields.start_date);
  end_ = request_date("end_date", fields.end_date);
  goals_ = std::move(fields.goals);
  // This has to come before the count check: a range ending two days before its start has a
  // night_count() of -1, which would pass the upper limit.
  if (end_ < start_) throw ValueError("the project roadmap end date precedes its start date");
  if (night_count() > MAX_NIGHTS) throw ValueError(cat("at most ", MAX_NIGHTS, " nights can be planned"));
  if (goals_.empty()) throw ValueError("at least one open capture goal is required");
  // The id is the last part of the priority key, so unique ids mean that no two goals can tie on a
  // night.
  std::set<int64_t> ids;
  for (const OpenGoal& goal : goals_)
    if (!ids.insert(goal.goal_id()).second) throw ValueError("open capture goal ids must be unique");
}

// OpenGoal refuses a target that is not above zero, so rows built from one can be divided here.
double GoalOpportunity::expected_target_fraction() const {
  return std::min(expected_seconds / target_seconds, 1.0);
}

// A remainder of zero answers 0 instead of dividing zero by zero.
double GoalOpportunity::remaining_fraction_covered() const {
  if (remaining_seconds <= 0.0) return 0.0;
  return std::min(expected_seconds / remaining_seconds, 1.0);
}

double GoalOpportunity::remaining_after_seconds() const {
  return std::max(remaining_seconds - expected_seconds, 0.0);
}

// The larger-is-better figures are negated so that an ascending sort puts them first. The share of
// the target counts, not the raw seconds: 3600 of 7200 s gives -0.5 and comes before 7200 of 36000
// s with -0.2.
GoalOpportunity::PriorityKey GoalOpportunity::priority_key() const {
  return {is_usable() ? 0 : 1, -expected_target_fraction(), -window_minutes, casefold(goal_label), goal_id};
}

std::optional<GoalOpportunity> NightRoadmap::recommendation() const {
  for (const GoalOpportunity& row : opportunities)
    if (row.recommended) return row;
  return std::nullopt;
}

// The earliest night is returned even if nothing is recommended on it; only an empty result gives
// no night.
std::optional<NightRoadmap> ScheduleResult::selected_night() const {
  if (nights.empty()) return std::nullopt;
  return nights.front();
}

namespace {

// One night's windows, each distinct band (compared by its whole value) computed once.
class BandMemo {
 public:
  // Only references are kept, so the model, the sky and the settings must outlive the memo.
  BandMemo(const planning_model::NightModel& model, const night::SkyResult& sky, const night::WindowSettings& settings)
      : model_(model), sky_(sky), settings_(settings) {}
  // The returned reference stays valid while more bands are added, since an unordered_map does not
  // move its elements on rehashing. LimitingBand depends on this for its window pointer.
  const std::vector<Interval>& window(const EvalFilter& band) {
    auto found = windows_.find(band);
    if (found == windows_.end()) found = windows_.emplace(band, model_.window(sky_, band, settings_)).first;
    return found->second;
  }

 private:
  const planning_model::NightModel& model_;
  const night::SkyResult& sky_;
  const night::WindowSettings& settings_;
  std::unordered_map<EvalFilter, std::vector<Interval>> windows_;
};

struct LimitingBand {
  const EvalFilter* band = nullptr;
  const std::vector<Interval>* window = nullptr;
  double minutes = 0.0;
};

// A focus line decides first, then the weakest band of a simultaneous filter, then the first
// listed band. With bands of 240 and 90 minutes, a dual filter yields 90, but 240 if the focus
// line names the longer one. The option's constructor guarantees at least one band, so front() is
// valid.
LimitingBand limiting_band(const AcquisitionOption& option, BandMemo& memo) {
  std::vector<LimitingBand> bands;
  bands.reserve(option.bands().size());
  for (const EvalFilter& band : option.bands()) {
    const std::vector<Interval>& window = memo.window(band);
    bands.push_back({&band, &window, night::duration_minutes(window)});
  }
  if (option.focus_line()) {
    for (const LimitingBand& b : bands)
      if (b.band->key == *option.focus_line()) return b;
  }
  if (option.simultaneous() && bands.size() > 1) {
    // The fewest minutes; among equals the key first in plain text order, then the earlier band.
    return *std::min_element(bands.begin(), bands.end(), [](const LimitingBand& a, const LimitingBand& b) {
      if (a.minutes != b.minutes) return a.minutes < b.minutes;
      return a.band->key < b.band->key;
    });
  }
  return bands.front();
}

// The remainder passed in is the working one, already lowered by earlier recommended nights, while
// the frame count is the goal's own and does not fall.
GoalOpportunity base_row(const OpenGoal& goal, QDate date, double remainder) {
  GoalOpportunity row;
  row.night_date = date;
  row.goal_id = goal.goal_id();
  row.goal_kind = goal.kind();
  row.goal_label = goal.label();
  row.target_seconds = goal.target_seconds();
  row.remaining_seconds = remainder;
  row.remaining_frames = goal.remaining_frames();
  return row;
}

GoalOpportunity option_row(const OpenGoal& goal, const AcquisitionOption& option, QDate date, double remainder,
                           BandMemo& memo) {
  GoalOpportunity row = base_row(goal, date, remainder);
  const LimitingBand limit = limiting_band(option, memo);
  row.filter_name = option.filter_name();
  row.window_minutes = limit.minutes;
  row.window_segments = *limit.window;
  // With 4000 s left, a 90-minute window (5400 s) offers only 4000 s.
  row.expected_seconds = std::min(remainder, limit.minutes * 60.0);
  // Expected seconds are already zero here, so the row is unusable either way; the marker tells
  // the reader why.
  if (remainder <= 0.0 && goal.remaining_frames().value_or(0) > 0)
    row.missing_prerequisite = std::string(FRAME_EXPOSURE_UNKNOWN);
  if (option.bands().size() > 1) row.limiting_line = limit.band->key;
  return row;
}

GoalOpportunity goal_row(const OpenGoal& goal, QDate date, double remainder, BandMemo& memo) {
  if (goal.options().empty()) {
    GoalOpportunity row = base_row(goal, date, remainder);
    row.missing_prerequisite = goal.missing_prerequisite();
    return row;
  }
  // The longest window; among equals the filter name first once case-folded, then the earlier option.
  std::optional<GoalOpportunity> best;
  std::string best_name;
  for (const AcquisitionOption& option : goal.options()) {
    GoalOpportunity row = option_row(goal, option, date, remainder, memo);
    std::string name = casefold(option.filter_name());
    // Window length is compared, not expected seconds, so the longer window wins even when both
    // would cover the whole remainder.
    if (!best || row.window_minutes > best->window_minutes ||
        (row.window_minutes == best->window_minutes && name < best_name)) {
      best = std::move(row);
      best_name = std::move(name);
    }
  }
  return *best;
}

}  // namespace

ScheduleResult build_schedule(const ScheduleRequest& request, const ProgressCallback& progress,
                              const planning_model::NightModel& model) {
  const std::vector<OpenGoal>& goals = request.goals();
  std::vector<double> remainders;
  remainders.reserve(goals.size());
  for (const OpenGoal& goal : goals) remainders.push_back(goal.remaining_seconds());

  const std::vector<QDate> dates = request.night_dates();
  const int total = static_cast<int>(dates.size());
  ScheduleResult result;
  result.nights.reserve(dates.size());
  for (int i = 0; i < total; ++i) {
    const QDate date = dates[static_cast<size_t>(i)];
    if (progress) progress(ScheduleProgress{i, total, date});
    // Progress has already been reported for this date, so a callback that throws stops the run
    // before the night is modelled.
    const planning_model::ModelledNight modelled = planning_model::model_night(model, request.place(), date);
    BandMemo memo(model, modelled.sky, request.settings());

    // Rows with their keys and the index of their goal, so the remainder can follow the choice.
    struct Ranked {
      GoalOpportunity::PriorityKey key;
      size_t goal;
      GoalOpportunity row;
    };
    std::vector<Ranked> rows;
    rows.reserve(goals.size());
    for (size_t g = 0; g < goals.size(); ++g) {
      GoalOpportunity row = goal_row(goals[g], date, remainders[g], memo);
      // Braced initialisation evaluates left to right, so the key is taken before the row is moved
      // from.
      rows.push_back({row.priority_key(), g, std::move(row)});
    }
    std::sort(rows.begin(), rows.end(), [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    if (!rows.empty() && rows.front().row.is_usable()) {
      rows.front().row.recommended = true;
      // Lowered only after all rows of the night are built, so every goal is judged on its
      // remainder at the start of the night. With 10000 s left and a 120-minute window, 7200 s are
      // used and later nights start from 2800 s.
      remainders[rows.front().goal] = rows.front().row.remaining_after_seconds();
    }

    NightRoadmap roadmap;
    roadmap.night_date = date;
    roadmap.opportunities.reserve(rows.size());
    for (Ranked& ranked : rows) roadmap.opportunities.push_back(std::move(ranked.row));
    result.nights.push_back(std::move(roadmap));
  }
  return result;
}

}  // namespace corvane::project_schedule
