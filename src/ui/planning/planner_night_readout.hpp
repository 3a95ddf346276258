#pragma once
// The read-out of the selected night on the planner page: one row per band with its window,
// the clock texts of those windows, the caption under the chart and the recommendation for a
// handed-over project. The page's `recompute` draws them (planner_night_readout.cpp). Texts in
// context "PlannerPage"; formatted values are not translated. Any thread that may translate.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/planning/night_detail.hpp"
#include "domain/planning/project_schedule.hpp"
#include "domain/sky/night.hpp"

namespace corvane::ui::planning::planner {

// One band's window of the shown night.
struct Row {
  std::string key;
  std::string label;
  double bandwidth_nm = 0.0;
  night::EvalFilter band;
  std::vector<night::Interval> segments;
  double minutes = 0.0;
  std::optional<std::string> timezone;
  double rgb_minutes = 0.0;
  double average_quality = 0.0;
  bool is_reference = false;

  double gain_minutes() const { return minutes - rgb_minutes; }
  // "-" without a segment, else "21:40–23:05, 01:10–03:00" in the row's zone.
  QString span() const;
  bool operator==(const Row&) const = default;
};

// What a night's caption needs beside its figures.
struct NightContext {
  std::string target_name;
  std::optional<std::string> timezone;
  double min_altitude_deg = 20.0;
};

// A moment as "HH:MM" in the named zone, UTC when the zone is missing or invalid; "–" for none.
QString local_time(std::optional<int64_t> instant_ms, const std::optional<std::string>& timezone);
// Each segment as its start and end clock times joined by "–", the segments joined by ", ".
QString segments_text(const std::vector<night::Interval>& segments, const std::optional<std::string>& timezone);
// The sentences of the project recommendation for the chosen filter's rows (request order).
QStringList recommendation(const project_schedule::OpenGoal& goal, const std::vector<Row>& rows,
                           const QString& filter_text);
// The caption of a drawn night, without the project recommendation.
QStringList night_caption(const night_detail::NightDetail& detail, const NightContext& context);

}  // namespace corvane::ui::planning::planner
