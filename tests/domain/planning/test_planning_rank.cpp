// The night ranking over chosen windows: the usable minutes of each combination, the one total
// order, the result's readings and the progress callback.

#include <gtest/gtest.h>

#include <stdexcept>

#include "domain/planning/chosen_nights.hpp"
#include "domain/planning/planning_rank.hpp"

namespace corvane::test {
namespace {

using namespace corvane::planning_rank;
using night::EvalFilter;

// First night of the ranges below; later nights are written as offsets from it.
const QDate D1(2025, 3, 1);

const EvalFilter HA = night::line_filter("Ha", 7.0);
const EvalFilter OIII = night::line_filter("OIII", 7.0);

// Both ends of the range belong to it, so the same date twice asks for one night. Unless a test
// says otherwise there is no focus line and the bands are combined simultaneously. Time zone and
// window settings stay at the request's defaults.
RankRequest request(QDate start, QDate end, std::vector<EvalFilter> bands, std::optional<std::string> focus = {},
                    BandCombination combination = BandCombination::SIMULTANEOUS) {
  return RankRequest({.latitude = 48.1,
                      .longitude = 11.6,
                      .sqm = 20.5,
                      .ra_deg = 83.82,
                      .dec_deg = -5.39,
                      .start_date = start,
                      .end_date = end,
                      .bands = std::move(bands),
                      .focus_line = std::move(focus),
                      .combination = combination});
}

// Keeps the order of the list it is given, so the same helper can check the ranking order and the
// date order.
std::vector<QDate> dates_of(const std::vector<NightRank>& nights) {
  std::vector<QDate> out;
  for (const NightRank& n : nights) out.push_back(n.night_date);
  return out;
}

TEST(NightRanking, OneNightRangeIsRankedFirst) {
  ChosenNights chosen;
  chosen.on(D1).windows["Ha"] = ChosenNights::minutes(D1, 90);
  // The empty second argument is the progress callback; a run works without one.
  const RankingResult result = rank_nights(request(D1, D1, {HA}), {}, chosen.model());
  ASSERT_EQ(result.nights.size(), 1U);
  const NightRank& night = result.nights.front();
  EXPECT_EQ(night.rank, 1);
  EXPECT_EQ(night.night_date, D1);
  EXPECT_EQ(night.usable_minutes, 90.0);
  EXPECT_EQ(night.line_minutes, (std::vector<std::pair<std::string, double>>{{"Ha", 90.0}}));
  EXPECT_EQ(night.focused_minutes, std::nullopt);
  EXPECT_EQ(night.night_max_altitude_deg, 45.0);
  // The transit is 3,600,000 ms, one hour, after noon, which the next line reads as 13:00 UTC.
  EXPECT_EQ(night.transit_ms, ChosenNights::noon(D1) + 3'600'000);
  EXPECT_EQ(night.transit_utc(), QDateTime(D1, QTime(13, 0), Qt::UTC));
  EXPECT_EQ(night.transit_altitude_deg, 45.0);
  EXPECT_EQ(night.astronomical_night_minutes, 300.0);
  EXPECT_EQ(night.moon_illumination, 10.0);
  // The key sorts ascending. Its first part is 0 for a usable night; minutes and peak altitude are
  // negated so that larger values come first, and the Julian day settles what is left in favour of
  // the earlier date.
  EXPECT_EQ(night.sort_key(), (NightRank::SortKey{0, -90.0, -45.0, D1.toJulianDay()}));
  EXPECT_EQ(result.best(), night);
  EXPECT_EQ(result.line_keys, std::vector<std::string>{"Ha"});
  // One night modelled once, its one band windowed once.
  EXPECT_EQ(chosen.night_calls, 1);
  EXPECT_EQ(chosen.target_calls, 1);
  EXPECT_EQ(chosen.sky_calls, 1);
  EXPECT_EQ(chosen.window_calls, 1);
}

TEST(NightRanking, CombinationDecidesTheUsableMinutes) {
  // Ha 22:00 to 01:00, OIII 00:00 to 03:00 (hours after noon: 10 to 13 and 12 to 15).
  const struct {
    // Shown with a failing check, since the cases share one loop.
    const char* name;
    BandCombination combination;
    // When set, the minutes of this line alone decide the usable minutes, whatever the
    // combination.
    std::optional<std::string> focus;
    std::vector<night::Interval> ha, oiii;
    // Sequential use takes the union: hours 10 to 13 and 12 to 15 cover 10 to 15, so 300 minutes
    // rather than 180 + 180. In the case with a gap, 10 to 11.5 and 14 to 15 give 90 + 60 = 150.
    // Simultaneous use takes the smallest total of the bands, not their overlap: 180 and 120
    // minutes give 120, although the two windows share just one hour.
    double usable;
    // Empty unless a focus line is requested, so "no focus" stays distinct from a focus line with
    // zero minutes.
    std::optional<double> focused;
  } cases[] = {
      {"sequential counts each minute once", BandCombination::SEQUENTIAL, {},
       {ChosenNights::hours(D1, 10, 13)}, {ChosenNights::hours(D1, 12, 15)}, 300.0, {}},
      {"sequential joins windows that touch", BandCombination::SEQUENTIAL, {},
       {ChosenNights::hours(D1, 10, 12)}, {ChosenNights::hours(D1, 12, 13)}, 180.0, {}},
      {"sequential keeps separate windows apart", BandCombination::SEQUENTIAL, {},
       {ChosenNights::hours(D1, 10, 11), ChosenNights::hours(D1, 14, 15)}, {ChosenNights::hours(D1, 10.5, 11.5)},
       150.0, {}},
      {"simultaneous takes the weakest band", BandCombination::SIMULTANEOUS, {},
       {ChosenNights::hours(D1, 10, 13)}, {ChosenNights::hours(D1, 12, 14)}, 120.0, {}},
      {"simultaneous with a band that never opens", BandCombination::SIMULTANEOUS, {},
       {ChosenNights::hours(D1, 10, 12)}, {}, 0.0, {}},
      {"focus wins under the simultaneous combination", BandCombination::SIMULTANEOUS, "OIII",
       ChosenNights::minutes(D1, 150), ChosenNights::minutes(D1, 40), 40.0, 40.0},
      {"focus wins under the sequential combination", BandCombination::SEQUENTIAL, "OIII",
       ChosenNights::minutes(D1, 150), ChosenNights::minutes(D1, 40), 40.0, 40.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenNights chosen;
    chosen.on(D1).windows = {{"Ha", c.ha}, {"OIII", c.oiii}};
    const RankingResult result = rank_nights(request(D1, D1, {HA, OIII}, c.focus, c.combination), {}, chosen.model());
    const NightRank& night = result.nights.front();
    EXPECT_EQ(night.usable_minutes, c.usable);
    EXPECT_EQ(night.focused_minutes, c.focused);
    EXPECT_EQ(night.is_usable(), c.usable > 0);
    // Both bands are listed in request order even when one never opens or the focus is on the
    // other.
    EXPECT_EQ(night.line_minutes.size(), 2U);
    EXPECT_EQ(night.line_minutes[0].first, "Ha");
    EXPECT_EQ(night.line_minutes[1].first, "OIII");
    EXPECT_EQ(result.combination, c.combination);
    EXPECT_EQ(result.focus_line, c.focus);
  }
}

TEST(NightRanking, NightsFollowOneTotalOrder) {
  // Usable minutes first, then the night's peak (none after any), then the date; blocked last.
  ChosenNights chosen;
  // Seven consecutive nights. The comments in the table count them from 1, the array from 0, so
  // "night 4" there is d[3].
  const QDate d[] = {D1, D1.addDays(1), D1.addDays(2), D1.addDays(3), D1.addDays(4), D1.addDays(5), D1.addDays(6)};
  const struct {
    double ha, oiii;
    std::optional<double> peak;
  } nights[] = {
      {120, 0, 70.0},  // blocked: the simultaneous OIII never opens, whatever the peak
      {60, 60, 50.0},  // equal minutes, lower peak
      {60, 60, {}},    // equal minutes, no astronomical night
      {60, 60, 60.0},  // equal minutes, the highest peak
      {90, 80, 20.0},  // the most usable minutes
      {60, 60, 60.0},  // equal to night 4 in all but its later date
      {0, 0, 80.0},    // blocked, higher peak than night 1
  };
  // The peak is set independently of the windows, so a blocked night can be given a high peak to
  // show that altitude never outranks usable minutes.
  for (size_t i = 0; i < std::size(nights); ++i) {
    ChosenNight& night = chosen.on(d[i]);
    night.windows = {{"Ha", ChosenNights::minutes(d[i], nights[i].ha)},
                     {"OIII", ChosenNights::minutes(d[i], nights[i].oiii)}};
    night.peak = nights[i].peak;
  }
  const RankingResult result = rank_nights(request(d[0], d[6], {HA, OIII}), {}, chosen.model());
  // d[4] leads with min(90, 80) = 80 minutes. Four nights tie at 60: d[3] and d[5] peak at 60° and
  // are split by date, d[1] peaks at 50°, and d[2] has no peak. Of the blocked nights, d[6] with
  // 80° comes before d[0] with 70°.
  EXPECT_EQ(dates_of(result.nights), (std::vector<QDate>{d[4], d[3], d[5], d[1], d[2], d[6], d[0]}));
  // Ranks start at 1 and run on through the blocked nights without a gap.
  for (size_t i = 0; i < result.nights.size(); ++i) EXPECT_EQ(result.nights[i].rank, static_cast<int>(i) + 1);
  EXPECT_EQ(result.nights[4].night_max_altitude_deg, std::nullopt);
  // A missing peak becomes positive infinity in the key. Real peaks are negated and therefore
  // finite, so the night without one sorts behind them at equal minutes.
  EXPECT_EQ(std::get<2>(result.nights[4].sort_key()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(result.best()->night_date, d[4]);
  EXPECT_EQ(dates_of(result.usable_nights()), (std::vector<QDate>{d[4], d[3], d[5], d[1], d[2]}));
  EXPECT_EQ(dates_of(result.by_date()), (std::vector<QDate>(std::begin(d), std::end(d))));
  // Sorting by date leaves the ranks alone: the earliest night still carries its rank 7, the last
  // place.
  EXPECT_EQ(result.by_date()[0].rank, 7);
}

TEST(NightRanking, AllNightsBlockedAreStillReturned) {
  ChosenNights chosen;
  // No window is set for these nights, so the order rests on peak and date: 55° first, then the
  // two nights at 30° with the earlier one ahead, then the night without a peak.
  const std::optional<double> peaks[] = {30.0, {}, 55.0, 30.0};
  for (int i = 0; i < 4; ++i) chosen.on(D1.addDays(i)).peak = peaks[i];
  const RankingResult result = rank_nights(request(D1, D1.addDays(3), {HA}), {}, chosen.model());
  EXPECT_EQ(dates_of(result.nights), (std::vector<QDate>{D1.addDays(2), D1, D1.addDays(3), D1.addDays(1)}));
  // A ranked list does not imply a best night: the first entry is blocked, so there is none to
  // recommend.
  EXPECT_EQ(result.best(), std::nullopt);
  EXPECT_TRUE(result.usable_nights().empty());
  EXPECT_EQ(dates_of(result.by_date()), (std::vector<QDate>{D1, D1.addDays(1), D1.addDays(2), D1.addDays(3)}));
}

TEST(NightRanking, NightPeakCountsOnlyInstantsInsideAstronomicalNight) {
  // The target climbs to 80° after the night's end: the peak is the highest altitude inside.
  planning_model::NightModel model = planning_model::standard_model();
  // The four functions of the model are replaced one by one, because this test needs full control
  // over the instants and the altitudes.
  model.night = [](double, double, QDate, std::string_view) {
    night::NightResult n;
    n.times = {0, 120'000, 240'000, 360'000};
    n.astronomical_night = {{60'000, 240'000}};  // holds the second and the third instant, edge included
    return n;
  };
  model.target = [](const night::NightResult&, double, double) {
    night::TargetResult t;
    // One altitude for each instant above, by position. The instants at 120,000 and 240,000 ms lie
    // inside the night, so the peak is the larger of 40° and 50°; the 70° before it and the 80°
    // after it must not count.
    t.altitude = {70.0, 40.0, 50.0, 80.0};
    return t;
  };
  model.sky = [](const night::NightResult&, const night::TargetResult&, double) { return night::SkyResult{}; };
  // No window opens, which shows that the peak is reported for a blocked night as well.
  model.window = [](const night::SkyResult&, const EvalFilter&, const night::WindowSettings&) {
    return std::vector<night::Interval>{};
  };
  EXPECT_EQ(rank_nights(request(D1, D1, {HA}), {}, model).nights.front().night_max_altitude_deg, 50.0);
}

TEST(NightRanking, ProgressComesBeforeEachNightAndItsErrorEndsTheRun) {
  ChosenNights chosen;
  std::vector<RankProgress> seen;
  rank_nights(
      request(D1, D1.addDays(2), {HA}), [&](const RankProgress& p) { seen.push_back(p); }, chosen.model());
  // The first number counts the nights already finished, so it starts at 0 and ends at 2 for a
  // total of 3. A bar driven by it alone never reaches the total.
  EXPECT_EQ(seen, (std::vector<RankProgress>{{0, 3, D1}, {1, 3, D1.addDays(1)}, {2, 3, D1.addDays(2)}}));

  ChosenNights stopped;
  int calls = 0;
  try {
    rank_nights(
        request(D1, D1.addDays(9), {HA}),
        [&](const RankProgress&) {
          // The third call comes before the third night is computed, so throwing here leaves
          // exactly two computed nights. This is how a caller can cancel a run.
          if (++calls == 3) throw std::runtime_error("stop here");
        },
        stopped.model());
    ADD_FAILURE() << "the callback's error did not end the run";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "stop here");
  }
  EXPECT_EQ(stopped.night_calls, 2);  // two nights computed, the third never started
}

TEST(NightRanking, NightModelErrorsReachTheCaller) {
  ChosenNights chosen;
  // Only the second night fails, so the error arises in the middle of a run. The whole call
  // throws; the first night is not returned as a partial result.
  chosen.before_night = [](QDate date) {
    if (date == D1.addDays(1)) throw ValueError("the ephemeris refused");
  };
  EXPECT_THROW(rank_nights(request(D1, D1.addDays(2), {HA}), {}, chosen.model()), ValueError);
}

// The last check merges 0 to 120 s with 60 to 180 s, which also swallows the nested 100 to 110 s,
// making 3 minutes. The windows 600 to 900 s and 900 to 960 s touch and make 6 more.
TEST(NightRanking, UnionOfWindows) {
  using night::Interval;
  // No bands at all is valid input and gives zero; in the next check, a band without windows
  // simply adds nothing to the one minute of the other.
  EXPECT_EQ(union_minutes({}), 0.0);
  EXPECT_EQ(union_minutes({{{0, 60'000}}, {}}), 1.0);
  // Out of order across bands, nested, touching and apart.
  EXPECT_EQ(union_minutes({{{600'000, 900'000}, {0, 120'000}}, {{60'000, 180'000}, {100'000, 110'000}, {900'000, 960'000}}}),
            3.0 + 6.0);
}

}  // namespace
}  // namespace corvane::test
