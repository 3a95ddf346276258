#pragma once
// Shared by the planner page's roadmap tab (planner_roadmap.cpp) and its run
// (planner_roadmap_run.cpp): the heatmap's range and the nights of a roadmap. GUI thread only.

#include <QDate>
#include <QString>

#include <cstdint>

#include "domain/planning/project_schedule.hpp"

namespace corvane::ui::planning {

class MonthIslandHeatmap;

// Sets the heatmap's range unless it shows that range already: rebuilding the month cards costs
// a repaint of each.
void show_range(MonthIslandHeatmap& heatmap, const QDate& first, const QDate& last);
// The longest window among a night's opportunities; 0 when none opens.
double window_minutes(const project_schedule::NightRoadmap& night);
// The roadmap's night of that date, or none.
const project_schedule::NightRoadmap* night_of(const project_schedule::ScheduleResult& result, const QDate& date);
// The roadmap's summary line; the verb follows `usable`, the noun `total`.
QString usable_nights_text(const QString& filter, int64_t usable, int64_t total, const QString& date);

}  // namespace corvane::ui::planning
