// The planners against the real night model: every figure they report is the night model's own
// (compared with ==), and runs on several threads give what they give alone.

#include <gtest/gtest.h>

#include <thread>

#include "domain/planning/night_detail.hpp"
#include "domain/planning/planning_rank.hpp"
#include "domain/planning/project_schedule.hpp"

namespace corvane::test {
namespace {

using night::EvalFilter;

// Munich, a suburban sky, Orion's nebula.
constexpr double LAT = 48.1374, LON = 11.5755, SQM = 20.5, RA = 83.82, DEC = -5.39;
const char* const ZONE = "Europe/Berlin";
// The seasons differ on purpose for this target. In June the Sun stands near right ascension 90°,
// close to the target's 83.82°, so the target is up mostly by day and empty windows are possible;
// in January it is well placed in the evening.
const QDate NIGHTS[] = {QDate(2025, 1, 10), QDate(2025, 6, 21), QDate(2025, 10, 5)};

// The same filter constants go into the requests and into the direct calls to the night model. A
// different bandwidth on either side would break the exact comparisons.
const EvalFilter HA = night::line_filter("Ha", 7.0);
const EvalFilter OIII = night::line_filter("OIII", 7.0);
const EvalFilter RGB = night::broadband_filter();
// Thresholds made absolute for a site, as callers hand them in.
const night::WindowSettings SETTINGS{.threshold_broadband = 19.8, .threshold_narrowband = 22.3,
                                     .min_altitude_deg = 25.0, .gap_minutes = 12.0};

// The sequential combination makes the usable minutes the union of the three windows, which the
// test recomputes with union_minutes. The simultaneous one would report the shortest band's
// minutes instead.
planning_rank::RankRequest rank_request(QDate start, QDate end) {
  return planning_rank::RankRequest({.latitude = LAT,
                                     .longitude = LON,
                                     .sqm = SQM,
                                     .ra_deg = RA,
                                     .dec_deg = DEC,
                                     .start_date = start,
                                     .end_date = end,
                                     .bands = {HA, OIII, RGB},
                                     .timezone = ZONE,
                                     .settings = SETTINGS,
                                     .combination = planning_rank::BandCombination::SEQUENTIAL});
}

// Three goals cover the ways a window is picked: goal 1 wants one line of a dual filter and gets
// that line's window, goal 2 wants the whole dual filter and gets the window of its shorter line,
// goal 3 has a single broadband filter. Remaining equals target for each, so all three goals are
// still open.
project_schedule::ScheduleRequest schedule_request(QDate start, QDate end) {
  using namespace project_schedule;
  // Without the fourth member that goal 1's option sets to "Ha", both lines of the filter count,
  // and the shorter one limits it.
  const AcquisitionOption duo({"Duo", "dual", {HA, OIII}});
  return ScheduleRequest({.latitude = LAT,
                          .longitude = LON,
                          .sqm = SQM,
                          .ra_deg = RA,
                          .dec_deg = DEC,
                          .start_date = start,
                          .end_date = end,
                          .goals = {OpenGoal({.goal_id = 1, .kind = "signal", .label = "Ha", .target_seconds = 1,
                                              .remaining_seconds = 1, .options = {AcquisitionOption({"Duo", "dual", {HA, OIII}, "Ha"})}}),
                                    OpenGoal({.goal_id = 2, .kind = "filter", .label = "Duo", .target_seconds = 36000,
                                              .remaining_seconds = 36000, .options = {duo}}),
                                    OpenGoal({.goal_id = 3, .kind = "filter", .label = "L", .target_seconds = 36000,
                                              .remaining_seconds = 36000,
                                              .options = {AcquisitionOption({"L", "broadband", {RGB}})}})},
                          .timezone = ZONE,
                          .settings = SETTINGS});
}

// Broadband is left out of the bands here. The test still finds the broadband window in the
// result, as the reference.
night_detail::NightDetailRequest detail_request(QDate date) {
  return night_detail::NightDetailRequest({.latitude = LAT,
                                           .longitude = LON,
                                           .sqm = SQM,
                                           .ra_deg = RA,
                                           .dec_deg = DEC,
                                           .night_date = date,
                                           .bands = {HA, OIII},
                                           .timezone = ZONE,
                                           .settings = SETTINGS});
}

// Rows are looked up by goal id, so the tests do not depend on the order in which the schedule
// lists its goals. The returned reference points into the given night, which must outlive it. An
// unknown id throws and fails the test instead of handing back a wrong row.
const project_schedule::GoalOpportunity& row_of(const project_schedule::NightRoadmap& night, int64_t goal) {
  for (const auto& row : night.opportunities)
    if (row.goal_id == goal) return row;
  throw std::runtime_error("no row");
}

TEST(PlanningModel, EveryFigureIsTheNightModelsOwn) {
  for (const QDate date : NIGHTS) {
    SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
    // The expected values come from the night model called step by step: the target needs the
    // night, the sky needs both, and the windows are cut from the sky. These are the same inputs
    // the three planners receive below, so exact equality can be demanded even for floating-point
    // figures.
    const night::NightResult n = night::compute_night(LAT, LON, date, ZONE);
    const night::TargetResult target = night::compute_target(n, RA, DEC);
    const night::SkyResult sky = night::compute_sky(n, target, SQM);
    const auto ha = night::worthwhile_segments(sky, HA, SETTINGS);
    const auto oiii = night::worthwhile_segments(sky, OIII, SETTINGS);
    const auto rgb = night::worthwhile_segments(sky, RGB, SETTINGS);

    // The range starts and ends on the same date and so holds one night. It is copied out of the
    // temporary result; a reference to it would dangle after this statement.
    const planning_rank::NightRank rank = planning_rank::rank_nights(rank_request(date, date)).nights.front();
    EXPECT_EQ(rank.transit_ms, target.transit_ms);
    EXPECT_EQ(rank.transit_altitude_deg, target.transit_altitude);
    EXPECT_EQ(rank.astronomical_night_minutes, n.night_minutes);
    EXPECT_EQ(rank.moon_illumination, n.moon_illumination);
    // The pairs are in the order of the requested bands, Ha, OIII, RGB, not sorted by minutes.
    EXPECT_EQ(rank.line_minutes, (std::vector<std::pair<std::string, double>>{{"Ha", night::duration_minutes(ha)},
                                                                              {"OIII", night::duration_minutes(oiii)},
                                                                              {"RGB", night::duration_minutes(rgb)}}));
    EXPECT_EQ(rank.usable_minutes, planning_rank::union_minutes({ha, oiii, rgb}));

    const project_schedule::NightRoadmap roadmap = project_schedule::build_schedule(schedule_request(date, date)).nights.front();
    EXPECT_EQ(row_of(roadmap, 1).window_segments, ha);
    // The comparison is strict: 30 minutes of OIII against 40 of Ha selects the OIII window, while
    // 40 against 40, or two empty windows, leaves Ha.
    const bool oiii_limits = night::duration_minutes(oiii) < night::duration_minutes(ha);  // a tie goes to "Ha"
    EXPECT_EQ(row_of(roadmap, 2).window_segments, oiii_limits ? oiii : ha);
    EXPECT_EQ(row_of(roadmap, 3).window_segments, rgb);

    const night_detail::NightDetail detail = night_detail::evaluate(detail_request(date));
    EXPECT_EQ(detail.night, n);
    EXPECT_EQ(detail.target, target);
    EXPECT_EQ(detail.sky, sky);
    EXPECT_EQ(detail.reference->segments, rgb);
    EXPECT_EQ(detail.selected[0]->segments, ha);
    EXPECT_EQ(detail.selected[1]->segments, oiii);
  }
}

TEST(PlanningModel, RunsOnSeveralThreadsGiveTheirSequentialResults) {
  const QDate start(2025, 1, 10), end(2025, 1, 12);
  // The sequential results are taken before any thread starts, so nothing runs beside them.
  const planning_rank::RankingResult rank_alone = planning_rank::rank_nights(rank_request(start, end));
  const project_schedule::ScheduleResult schedule_alone = project_schedule::build_schedule(schedule_request(start, end));
  const night_detail::NightDetail detail_alone = night_detail::evaluate(detail_request(start));

  // Each of these two results is written by one thread alone and read only after that thread has
  // been joined, so they need no lock.
  planning_rank::RankingResult rank_beside;
  project_schedule::ScheduleResult schedule_beside;
  std::thread ranking([&] { rank_beside = planning_rank::rank_nights(rank_request(start, end)); });
  std::thread roadmap([&] { schedule_beside = project_schedule::build_schedule(schedule_request(start, end)); });
  std::vector<night_detail::NightDetail> details;
  // The read-outs run on the test's own thread while the other two planners may still be working,
  // so all three planners can overlap.
  for (int i = 0; i < 3; ++i) details.push_back(night_detail::evaluate(detail_request(start)));
  // Both joins come before the checks. A failing ASSERT returns from the test at once, and
  // destroying a thread that is still joinable ends the whole process.
  ranking.join();
  roadmap.join();

  EXPECT_EQ(rank_beside, rank_alone);
  EXPECT_EQ(schedule_beside, schedule_alone);
  for (const night_detail::NightDetail& d : details) {
    EXPECT_EQ(d.sky, detail_alone.sky);
    // The fatal size check keeps the index in the next line within both lists.
    ASSERT_EQ(d.rows.size(), detail_alone.rows.size());
    // The rows are pointers, and separate runs build separate objects, so the windows behind them
    // are compared.
    for (size_t i = 0; i < d.rows.size(); ++i) EXPECT_EQ(*d.rows[i], *detail_alone.rows[i]);
  }
}

}  // namespace
}  // namespace corvane::test
