// The acquisition roadmap over chosen windows: the carried remainder, the choice among a goal's
// filters, the limiting band, the priority order, the one recommendation per night and the
// per-night band memo.

#include <gtest/gtest.h>

#include <stdexcept>

#include "domain/planning/chosen_nights.hpp"
#include "domain/planning/project_schedule.hpp"

namespace corvane::test {
namespace {

using namespace corvane::project_schedule;
using night::EvalFilter;

// request and every_night both count from this date, so the chosen windows fall on the planned
// nights. Changing the start in just one of them would leave nights without a window.
const QDate D1(2026, 1, 5);

// The keys in the minutes maps below have to match these bands: "Ha", "OIII" and "SII" for the
// line filters, "RGB" for the broadband one.
const EvalFilter HA = night::line_filter("Ha", 7.0);
const EvalFilter OIII = night::line_filter("OIII", 7.0);
const EvalFilter SII = night::line_filter("SII", 7.0);
const EvalFilter RGB = night::broadband_filter();

AcquisitionOption option(std::string name, std::string kind, std::vector<EvalFilter> bands,
                         std::optional<std::string> focus = {}) {
  return AcquisitionOption({std::move(name), std::move(kind), std::move(bands), std::move(focus)});
}

// The kind is fixed because these tests vary the figures and the options. target is the whole
// integration and remaining the part still open, both in seconds.
OpenGoal goal(int64_t id, std::string label, double target, double remaining, std::vector<AcquisitionOption> options,
              std::optional<int64_t> frames = {}, std::optional<std::string> missing = {}) {
  return OpenGoal({.goal_id = id,
                   .kind = "filter",
                   .label = std::move(label),
                   .target_seconds = target,
                   .remaining_seconds = remaining,
                   .remaining_frames = frames,
                   .options = std::move(options),
                   .missing_prerequisite = std::move(missing)});
}

// The end date is itself a night, hence the minus one: four nights run from 5 to 8 January. nights
// must be at least 1, since 0 would put the end before the start, which ScheduleRequest refuses.
ScheduleRequest request(int nights, std::vector<OpenGoal> goals) {
  return ScheduleRequest({.latitude = 48.1,
                          .longitude = 11.6,
                          .sqm = 20.5,
                          .ra_deg = 83.82,
                          .dec_deg = -5.39,
                          .start_date = D1,
                          .end_date = D1.addDays(nights - 1),
                          .goals = std::move(goals)});
}

// Every night of the range with the same window minutes per band key.
void every_night(ChosenNights& chosen, int nights, const std::map<std::string, double>& minutes) {
  // A key that is missing from minutes gets no entry on any night, so a test has to list each band
  // its options use.
  for (int i = 0; i < nights; ++i) {
    const QDate date = D1.addDays(i);
    for (const auto& [key, m] : minutes) chosen.on(date).windows[key] = ChosenNights::minutes(date, m);
  }
}

// The ids come out in the order the roadmap stored the rows, so comparing them checks the ranking
// itself.
std::vector<int64_t> order_of(const NightRoadmap& night) {
  std::vector<int64_t> ids;
  for (const GoalOpportunity& row : night.opportunities) ids.push_back(row.goal_id);
  return ids;
}

// A window of 50 minutes gives 3000 seconds a night. Of 3600 seconds the first night takes 3000,
// the second only the 600 left, and the last two start at 0 and are no longer recommended although
// their window is still 50 minutes.
TEST(AcquisitionRoadmap, RemainderIsCarriedFromNightToNight) {
  // Both runs expect the same figures. A frame count changes just the missing prerequisite, and
  // only on nights that start with no seconds left.
  for (const std::optional<int64_t> frames : {std::optional<int64_t>{}, std::optional<int64_t>{4}}) {
    SCOPED_TRACE(frames ? "frames left" : "no frame count");
    ChosenNights chosen;
    every_night(chosen, 4, {{"Ha", 50}});
    const ScheduleResult result =
        build_schedule(request(4, {goal(1, "Ha", 7200, 3600, {option("Ha 7nm", "narrowband", {HA})}, frames)}), {},
                       chosen.model());
    ASSERT_EQ(result.nights.size(), 4U);
    // remaining is the figure at the start of the night, and expected is the smaller of it and the
    // 3000 seconds of the window.
    const struct {
      double remaining, expected;
      bool recommended;
    } expected[] = {{3600, 3000, true}, {600, 600, true}, {0, 0, false}, {0, 0, false}};
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const NightRoadmap& night = result.nights[i];
      EXPECT_EQ(night.night_date, D1.addDays(static_cast<int>(i)));
      // An assertion that stops the test is needed here, since front() on an empty list is
      // undefined.
      ASSERT_EQ(night.opportunities.size(), 1U);
      const GoalOpportunity& row = night.opportunities.front();
      EXPECT_EQ(row.window_minutes, 50.0);
      EXPECT_EQ(row.window_segments, ChosenNights::minutes(night.night_date, 50));
      EXPECT_EQ(row.filter_name, "Ha 7nm");
      EXPECT_EQ(row.remaining_seconds, expected[i].remaining);
      EXPECT_EQ(row.expected_seconds, expected[i].expected);
      EXPECT_EQ(row.recommended, expected[i].recommended);
      EXPECT_EQ(row.is_usable(), expected[i].recommended);
      EXPECT_EQ(night.recommendation().has_value(), expected[i].recommended);
      EXPECT_EQ(row.limiting_line, std::nullopt);
      // Only a night that starts with nothing left, and still counts frames, cannot be planned.
      const bool unknown = frames && expected[i].remaining == 0;
      EXPECT_EQ(row.missing_prerequisite,
                unknown ? std::optional<std::string>(FRAME_EXPOSURE_UNKNOWN) : std::optional<std::string>{});
    }
    EXPECT_EQ(result.selected_night(), result.nights.front());
  }
}

// Goal 1 comes first in the request and has the smaller id, yet its row stands last, because a row
// that is not usable ranks behind a usable one. It still gets a row each night, with no filter, an
// empty window and its own code passed through.
TEST(AcquisitionRoadmap, GoalWithoutOptionsStandsLastWithItsCode) {
  ChosenNights chosen;
  every_night(chosen, 2, {{"Ha", 30}});
  const ScheduleResult result = build_schedule(
      request(2, {goal(1, "L", 3600, 3600, {}, {}, "filter_definition"),
                  goal(2, "Ha", 3600, 3600, {option("Ha", "narrowband", {HA})})}),
      {}, chosen.model());
  for (const NightRoadmap& night : result.nights) {
    ASSERT_EQ(order_of(night), (std::vector<int64_t>{2, 1}));
    const GoalOpportunity& row = night.opportunities[1];
    EXPECT_EQ(row.filter_name, std::nullopt);
    EXPECT_EQ(row.window_minutes, 0.0);
    EXPECT_TRUE(row.window_segments.empty());
    EXPECT_EQ(row.expected_seconds, 0.0);
    EXPECT_EQ(row.limiting_line, std::nullopt);
    EXPECT_EQ(row.missing_prerequisite, "filter_definition");
    EXPECT_FALSE(row.is_usable());
    EXPECT_FALSE(row.recommended);
  }
}

// A dual or multi option is as long as its shortest band, unless a focus line names the band that
// counts. A narrowband option with two bands uses the first one listed, whether it is the shorter
// or not. With a single band there is nothing to compare, so no limiting line is given.
TEST(AcquisitionRoadmap, LimitingBandOfAnOption) {
  const struct {
    const char* name;
    AcquisitionOption option;
    std::map<std::string, double> minutes;
    double window;
    std::optional<std::string> limiting;
  } cases[] = {
      {"dual: the band with the shorter window", option("Duo", "dual", {HA, OIII}), {{"Ha", 200}, {"OIII", 90}}, 90,
       "OIII"},
      {"dual with a focus line: that line", option("Duo", "dual", {HA, OIII}, "Ha"), {{"Ha", 200}, {"OIII", 90}}, 200,
       "Ha"},
      {"multi: equal windows go to the key first in text order", option("Tri", " Multi ", {SII, OIII, HA}),
       {{"Ha", 60}, {"OIII", 60}, {"SII", 60}}, 60, "Ha"},
      {"narrowband with two bands: its first band", option("Pair", "narrowband", {HA, OIII}),
       {{"Ha", 200}, {"OIII", 90}}, 200, "Ha"},
      {"narrowband with two bands, first one shorter", option("Pair", "narrowband", {OIII, HA}),
       {{"Ha", 200}, {"OIII", 90}}, 90, "OIII"},
      {"one band: no limiting line", option("Ha", "narrowband", {HA}), {{"Ha", 200}}, 200, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenNights chosen;
    every_night(chosen, 1, c.minutes);
    // The target of 1e6 seconds is far above the longest window, 200 minutes or 12000 seconds, so
    // the expected seconds are not capped and show the window directly.
    const ScheduleResult result = build_schedule(request(1, {goal(1, "Ha", 1e6, 1e6, {c.option})}), {}, chosen.model());
    const GoalOpportunity& row = result.nights.front().opportunities.front();
    EXPECT_EQ(row.window_minutes, c.window);
    EXPECT_EQ(row.expected_seconds, c.window * 60);
    EXPECT_EQ(row.limiting_line, c.limiting);
  }
}

// The expected names depend on case folding. By plain character codes "Beta" would come before
// "alpha" and "HA" before "Ha", as capitals sort first. Folded, alpha wins the first case, and the
// second is a full tie that goes to the option listed first. In the third the dual option has only
// its shorter 30 minutes against 60.
TEST(AcquisitionRoadmap, GoalTakesItsLongestFilterThenTheFirstName) {
  // It has the same key as HA but another width, so it gets the same window while being a
  // different band.
  const EvalFilter wide_ha = night::line_filter("Ha", 12.0);
  const struct {
    const char* name;
    std::vector<AcquisitionOption> options;
    std::map<std::string, double> minutes;
    const char* filter;
  } cases[] = {
      {"equal windows: the name first once case-folded",
       {option("Beta", "narrowband", {HA}), option("alpha", "narrowband", {HA})}, {{"Ha", 60}}, "alpha"},
      {"equal windows and names: the earlier option",
       {option("Ha", "narrowband", {HA}), option("HA", "narrowband", {wide_ha})}, {{"Ha", 60}}, "Ha"},
      {"the longer window wins over the name",
       {option("alpha", "dual", {HA, OIII}), option("Beta", "narrowband", {HA})}, {{"Ha", 60}, {"OIII", 30}}, "Beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenNights chosen;
    every_night(chosen, 1, c.minutes);
    const ScheduleResult result = build_schedule(request(1, {goal(1, "Ha", 3600, 3600, c.options)}), {}, chosen.model());
    EXPECT_EQ(result.nights.front().opportunities.front().filter_name, c.filter);
  }
}

// Each case ties the goals on the earlier criteria so that the next one decides: usable first,
// then the share covered, the window, the folded label and the id. The 50 minutes are 3000
// seconds, which covers a target of 600 completely, so both shares are capped at 1 and tie. In the
// share case Ha covers 3000 of 6000, a half, and beats OIII with 12000 of 1e6 despite its shorter
// window.
TEST(AcquisitionRoadmap, PriorityOrderAmongGoals) {
  const AcquisitionOption ha = option("Ha", "narrowband", {HA});
  const AcquisitionOption oiii = option("OIII", "narrowband", {OIII});
  const struct {
    const char* name;
    std::map<std::string, double> minutes;
    std::vector<OpenGoal> goals;
    std::vector<int64_t> order;
  } cases[] = {
      {"both covered: the longer window", {{"Ha", 50}, {"OIII", 80}},
       {goal(1, "Ha", 600, 600, {ha}), goal(2, "OIII", 600, 600, {oiii})}, {2, 1}},
      {"both covered, equal windows: the label first once case-folded", {{"Ha", 50}, {"OIII", 50}},
       {goal(1, "zeta", 600, 600, {ha}), goal(2, "Alpha", 600, 600, {oiii})}, {2, 1}},
      {"equal in all but the id: the smaller id", {{"Ha", 50}, {"OIII", 50}},
       {goal(7, "same", 600, 600, {oiii}), goal(3, "Same", 600, 600, {ha})}, {3, 7}},
      {"the larger share of its target before the longer window", {{"Ha", 50}, {"OIII", 200}},
       {goal(1, "OIII", 1e6, 1e6, {oiii}), goal(2, "Ha", 6000, 6000, {ha})}, {2, 1}},
      {"a usable row before any other", {{"Ha", 50}, {"OIII", 0}},
       {goal(1, "OIII", 600, 600, {oiii}), goal(2, "Ha", 1e9, 1e9, {ha})}, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenNights chosen;
    every_night(chosen, 1, c.minutes);
    const ScheduleResult result = build_schedule(request(1, c.goals), {}, chosen.model());
    const NightRoadmap& night = result.nights.front();
    EXPECT_EQ(order_of(night), c.order);
    // The recommendation is optional, so it has to be checked before the next line reads through
    // it.
    ASSERT_TRUE(night.recommendation());
    EXPECT_EQ(night.recommendation()->goal_id, c.order.front());
    EXPECT_TRUE(night.opportunities[0].recommended);
    EXPECT_FALSE(night.opportunities[1].recommended);
    // The smaller key ranks first, and strictly so: even goals alike in all but their id do not
    // compare equal.
    EXPECT_LT(night.opportunities[0].priority_key(), night.opportunities[1].priority_key());
  }
}

// Ha gets 3600 seconds a night, so 7200 falls to 3600 and then to 0. OIII could take 1800 each
// night, but a night has one recommendation, and only the recommended row reduces its goal's
// remainder. OIII still shows 9000 on the third night because a row holds the figure from before
// that night's work.
TEST(AcquisitionRoadmap, OnlyTheRecommendedGoalsRemainderFalls) {
  ChosenNights chosen;
  every_night(chosen, 3, {{"Ha", 60}, {"OIII", 30}});
  const ScheduleResult result = build_schedule(
      request(3, {goal(1, "Ha", 7200, 7200, {option("Ha", "narrowband", {HA})}),
                  goal(2, "OIII", 36000, 9000, {option("OIII", "narrowband", {OIII})})}),
      {}, chosen.model());
  // Ha offers half its target each night and is recommended until it is done; OIII's row is
  // usable all along but keeps its remainder until it is the recommended one.
  const struct {
    double ha_remaining, oiii_remaining;
    int64_t recommended;
  } expected[] = {{7200, 9000, 1}, {3600, 9000, 1}, {0, 9000, 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const NightRoadmap& night = result.nights[i];
    // The rows are looked up by goal id because their order changes on the third night, when Ha is
    // done and OIII moves to the front.
    std::map<int64_t, GoalOpportunity> rows;
    for (const GoalOpportunity& row : night.opportunities) rows.emplace(row.goal_id, row);
    EXPECT_EQ(rows.at(1).remaining_seconds, expected[i].ha_remaining);
    EXPECT_EQ(rows.at(2).remaining_seconds, expected[i].oiii_remaining);
    EXPECT_TRUE(rows.at(2).is_usable());
    EXPECT_EQ(night.recommendation()->goal_id, expected[i].recommended);
  }
}

// The figures are computed from the row's own fields, so no schedule is needed: 300 of 1000 is
// 0.3, 300 of 400 is 0.75, and 400 less 300 leaves 100.
TEST(AcquisitionRoadmap, DerivedFiguresOfARow) {
  GoalOpportunity row;
  row.target_seconds = 1000;
  row.remaining_seconds = 400;
  row.expected_seconds = 300;
  EXPECT_EQ(row.expected_target_fraction(), 0.3);
  EXPECT_EQ(row.remaining_fraction_covered(), 0.75);
  EXPECT_EQ(row.remaining_after_seconds(), 100.0);
  row.expected_seconds = 2000;  // more than target and remainder: both fractions capped
  EXPECT_EQ(row.expected_target_fraction(), 1.0);
  EXPECT_EQ(row.remaining_fraction_covered(), 1.0);
  EXPECT_EQ(row.remaining_after_seconds(), 0.0);
  // With nothing left to cover the fraction is 0, not 1 and not a division by zero, even though
  // 2000 seconds are still expected.
  row.remaining_seconds = 0;
  EXPECT_EQ(row.remaining_fraction_covered(), 0.0);
  row.goal_label = "Straße";
  row.goal_id = 4;
  // The fourth part of the key is the label after full case folding, which turns "ß" into "ss".
  // Plain lowercasing would keep the "ß".
  EXPECT_EQ(std::get<3>(row.priority_key()), "strasse");
}

// The options name eight bands in all, but only five differ, so five windows are computed per
// night and 15 over three nights. Options and goals share a window when their bands are equal in
// every field, not just in their key.
TEST(AcquisitionRoadmap, EachDistinctBandIsWindowedOncePerNight) {
  ChosenNights chosen;
  every_night(chosen, 3, {{"Ha", 60}, {"OIII", 30}, {"SII", 20}, {"RGB", 100}});
  // The key stays "Ha", so it finds the same 60 minutes and needs no entry of its own above.
  EvalFilter relabelled = HA;
  relabelled.label = "Ha 7 nm (L-eXtreme)";  // another band by value: computed on its own
  const AcquisitionOption duo = option("Duo", "dual", {HA, OIII});
  const ScheduleResult result = build_schedule(
      request(3, {goal(1, "Ha", 3600, 3600, {option("Ha", "narrowband", {HA}), option("Duo", "dual", {HA, OIII}, "Ha")}),
                  goal(2, "OIII", 3600, 3600, {duo}), goal(3, "SII", 3600, 3600, {option("SII", "narrowband", {SII})}),
                  goal(4, "RGB", 3600, 3600, {option("RGB", "broadband", {RGB}), option("X", "narrowband", {relabelled})})}),
      {}, chosen.model());
  EXPECT_EQ(result.nights.size(), 3U);
  // The night, the target and the sky are each worked out once per night, however many goals and
  // bands use them.
  EXPECT_EQ(chosen.night_calls, 3);
  EXPECT_EQ(chosen.target_calls, 3);
  EXPECT_EQ(chosen.sky_calls, 3);
  EXPECT_EQ(chosen.window_calls, 3 * 5);  // Ha, OIII, SII, RGB and the relabelled Ha
}

// Progress is reported before a night is computed, with the number of nights already done, so two
// nights give 0 and 1 and no closing report of 2.
TEST(AcquisitionRoadmap, ProgressAndItsErrorEndTheRun) {
  ChosenNights chosen;
  std::vector<ScheduleProgress> seen;
  const std::vector<OpenGoal> goals{goal(1, "Ha", 3600, 3600, {option("Ha", "narrowband", {HA})})};
  build_schedule(request(2, goals), [&](const ScheduleProgress& p) { seen.push_back(p); }, chosen.model());
  EXPECT_EQ(seen, (std::vector<ScheduleProgress>{{0, 2, D1}, {1, 2, D1.addDays(1)}}));

  ChosenNights stopped;
  int calls = 0;
  // The error thrown by the callback leaves build_schedule, and no result is returned. It comes
  // with the third report, before the third night is computed, which is why only two nights are
  // counted below.
  EXPECT_THROW(build_schedule(
                   request(5, goals),
                   [&](const ScheduleProgress&) {
                     if (++calls == 3) throw std::runtime_error("stop");
                   },
                   stopped.model()),
               std::runtime_error);
  EXPECT_EQ(stopped.night_calls, 2);
}

}  // namespace
}  // namespace corvane::test
