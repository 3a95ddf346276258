/*
 * Checks the model of one observing night, from unit conversions up to the windows worth using
 * with a filter. Data flows in one direction: compute_night lays out a time grid with Sun and
 * Moon, compute_target adds a track on that same grid, compute_sky pairs the two into brightness
 * samples, and worthwhile_segments turns runs of good samples into intervals. Real nights are
 * compared with direct ephemeris places or almanac times, while hand-made nights and samples
 * isolate the arithmetic. Grid and interval times are epoch milliseconds.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <unordered_set>

#include "domain/sky/ephemeris.hpp"
#include "domain/sky/night.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::night;

namespace {

// Turns ISO text, with or without an offset, into epoch milliseconds; the parser delivers
// microseconds, hence the division. Text that cannot be parsed records a failure and gives 0, so
// the test runs on to its other checks.
int64_t at(const char* iso) {
  const auto parsed = parse_iso(iso);
  EXPECT_TRUE(parsed) << iso;
  return parsed ? parsed->epoch_us / 1000 : 0;
}

constexpr int64_t MIN = MINUTE_MS;

// Keeps the pairs exactly as given, without sorting or merging, so tests can feed in lists that
// overlap or are out of order.
std::vector<Interval> iv(std::initializer_list<std::pair<int64_t, int64_t>> pairs) {
  std::vector<Interval> out;
  for (auto [a, b] : pairs) out.push_back({a, b});
  return out;
}

// A hand-made night of a few samples, for the sky model's own arithmetic.
NightResult synthetic_night(std::vector<double> moon_altitudes, double sun_altitude = -30.0) {
  // The Moon's altitudes are taken as given and need not fit its place, which stays at RA 0, Dec
  // 0. A target's separation from the Moon therefore depends on the target alone. Phase angle 0
  // means full moon; the night's intervals and event times stay unset.
  NightResult n;
  n.latitude = 50.0;
  n.longitude = 10.0;
  for (size_t i = 0; i < moon_altitudes.size(); ++i) {
    n.times.push_back(static_cast<int64_t>(i) * SAMPLE_STEP_MS);
    n.sun_altitude.push_back(sun_altitude);
    n.moon_ra_of_date_rad.push_back(0.0);
    n.moon_dec_of_date_rad.push_back(0.0);
  }
  // Moved only after the loop, which still reads the vector's size.
  n.moon_altitude = std::move(moon_altitudes);
  n.moon_phase_angle_deg = 0.0;
  return n;
}

// Builds a track of constant altitude with its place converted from degrees to radians. The length
// is free, so a test can make a track that does not match its night.
TargetResult synthetic_target(size_t count, double altitude, double ra_deg, double dec_deg) {
  TargetResult t;
  t.altitude.assign(count, altitude);
  t.ra_of_date_rad = ra_deg * DEG;
  t.dec_of_date_rad = dec_deg * DEG;
  return t;
}

// Books all scattered light as twilight and derives the magnitude from the same two parts, so the
// sample's fields agree with each other.
SkySample sample(int64_t t, double altitude, double lp, double scattered) {
  SkySample s;
  s.t = t;
  s.altitude = altitude;
  s.light_pollution_nl = lp;
  s.scattered_nl = scattered;
  s.twilight_nl = scattered;
  s.magnitude = nl2mag(lp + scattered);
  return s;
}

}  // namespace

// ---- Units ---------------------------------------------------------------------------------

TEST(NightUnits, BrightnessAirmassAndLineWeights) {
  for (double v : {14.0, 18.5, 20.17, 21.3, 22.0, 25.0})
    EXPECT_NEAR(nl2mag(mag2nl(v)), v, 1e-12) << v;
  EXPECT_NEAR(mag2nl(22.0), 54.0079, 1e-3);

  // On or below the horizon the air mass is infinite, so code that uses it as a factor has to
  // limit it.
  EXPECT_TRUE(std::isinf(airmass(0.0)));
  EXPECT_TRUE(std::isinf(airmass(-5.0)));
  // The approximation ends slightly under 1 at the zenith, and the zenith test for compute_sky
  // relies on that. At 30° it gives 1.9943, a little less than the 2 of the plain 1/sin rule.
  EXPECT_LT(airmass(90.0), 1.0);
  EXPECT_GT(airmass(90.0), 0.999);
  EXPECT_NEAR(airmass(30.0), 1.9943, 1e-4);

  // Scattering falls with the fourth power of the wavelength: OIII at 500.7 nm against Ha at 656.3
  // nm gives (656.3 / 500.7)^4, about 2.95, the same as 1.456 / 0.493.
  const std::pair<const char*, double> weights[] = {
      {"Ha", 0.493}, {"OIII", 1.456}, {"SII", 0.450}, {"Hb", 1.639}};
  for (auto [key, weight] : weights)
    EXPECT_NEAR(scattered_light_weight(*line_wavelength(key)), weight, 5e-4) << key;
  // NII has no wavelength here. Known lines sort from SII at 0 to Hb at 3, and a key that is not a
  // line, such as RGB, gets 99 and so comes after them.
  EXPECT_FALSE(line_wavelength("NII"));
  EXPECT_EQ(line_order("SII"), 0);
  EXPECT_EQ(line_order("Hb"), 3);
  EXPECT_EQ(line_order("RGB"), 99);
}

TEST(NightUnits, DateTimesAtTheBoundaries) {
  EXPECT_FALSE(to_datetime(std::nullopt));
  // The quarter second shows that milliseconds survive the conversion in both directions.
  const QDateTime t = *to_datetime(at("2024-03-30T11:00:00.250"));
  EXPECT_EQ(t.timeSpec(), Qt::UTC);
  EXPECT_EQ(t.toString(Qt::ISODateWithMs), "2024-03-30T11:00:00.250Z");
  EXPECT_EQ(to_epoch_ms(t), at("2024-03-30T11:00:00.250"));
  // Without a zone the calendar time is UTC, never the machine's local time.
  EXPECT_EQ(to_epoch_ms(QDateTime(QDate(2024, 3, 30), QTime(11, 0), Qt::LocalTime)),
            at("2024-03-30T11:00:00"));
  // Berlin is still on winter time on this date, one day before the change, so 13:00 there is
  // 12:00 UTC.
  EXPECT_EQ(to_epoch_ms(QDateTime(QDate(2024, 3, 30), QTime(13, 0), QTimeZone("Europe/Berlin"))),
            at("2024-03-30T12:00:00"));
}

// ---- Window start --------------------------------------------------------------------------

TEST(WindowStart, LocalNoonByZoneElseByLongitude) {
  // Without a usable zone, noon is 12:00 UTC minus longitude / 15 hours: 7.5° east gives 11:30 and
  // 120° west gives 20:00. The rows with bad zone names use 15° east and so expect 11:00.
  struct Case {
    const char* date;
    double longitude;
    const char* zone;
    const char* start;
  } cases[] = {
      {"2024-03-30", 7.5, "", "2024-03-30T11:30:00"},
      {"2024-03-30", -120.0, "", "2024-03-30T20:00:00"},
      {"2024-03-30", 15.0, "Europe/Berlin", "2024-03-30T11:00:00"},  // winter time
      {"2024-07-01", 15.0, "Europe/Berlin", "2024-07-01T10:00:00"},  // summer time
      {"2024-11-03", -74.0, "America/New_York", "2024-11-03T17:00:00"},
      // Unknown, malformed or empty names count as no zone.
      {"2024-03-30", 15.0, "Mars/Olympus_Mons", "2024-03-30T11:00:00"},
      {"2024-03-30", 15.0, "../../etc/passwd", "2024-03-30T11:00:00"},
      {"2024-03-30", 15.0, "Europe/", "2024-03-30T11:00:00"},
      {"2024-03-30", 15.0, "", "2024-03-30T11:00:00"},
      // A skipped noon takes the offset before the jump: Khartoum went from +2 to +3 at 12:00
      // wall time; Samoa dropped the whole day from −10 to +14.
      {"2000-01-15", 32.5, "Africa/Khartoum", "2000-01-15T10:00:00"},
      {"2011-12-30", -171.8, "Pacific/Apia", "2011-12-30T22:00:00"},
      // A repeated noon takes the first: Kwajalein went from +11 to −12 on 1969-09-30.
      {"1969-09-30", 167.7, "Pacific/Kwajalein", "1969-09-30T01:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_start_ms(c.date, c.longitude, c.zone), at(c.start)) << c.date << " " << c.zone;
    // The overload for a parsed date must agree with the one for text.
    EXPECT_EQ(window_start_ms(parse_night_date(c.date), c.longitude, c.zone), at(c.start));
  }
}

TEST(WindowStart, RefusesTextThatIsNotADate) {
  // The text must be exactly yyyy-mm-dd and a real calendar day: a one-digit month, an appended
  // time and a stray letter are all refused, as is 30 February.
  for (const char* text : {"2024-02-30", "2024-3-30", "2024-03-30T00:00", "", "30.03.2024", "2024-0a-30"})
    EXPECT_THROW(window_start_ms(text, 0.0), ValueError) << text;
  EXPECT_EQ(parse_night_date("2024-02-29"), QDate(2024, 2, 29));
}

// ---- Intervals -----------------------------------------------------------------------------

TEST(Intervals, MergeSubtractOverlapAndDuration) {
  // The gap limit is inclusive: the gap from 10 to 22 closes at 12 and stays open at 11.
  EXPECT_EQ(merge_segments(iv({{0, 10}, {22, 30}}), 12), iv({{0, 30}}));
  EXPECT_EQ(merge_segments(iv({{0, 10}, {22, 30}}), 11), iv({{0, 10}, {22, 30}}));
  EXPECT_EQ(merge_segments(iv({{0, 10}}), 100), iv({{0, 10}}));
  EXPECT_EQ(merge_segments({}, 100), iv({}));
  // Merging chains: each gap of 5 joins the next segment to the one already grown, giving 0 to 30,
  // while the gap of 10 before 40 stays.
  EXPECT_EQ(merge_segments(iv({{0, 10}, {15, 20}, {25, 30}, {40, 50}}), 5), iv({{0, 30}, {40, 50}}));
  // A segment inside the last one never shortens it.
  EXPECT_EQ(merge_segments(iv({{0, 100}, {10, 20}}), 0), iv({{0, 100}}));

  EXPECT_EQ(subtract(iv({{0, 100}}), iv({{20, 30}, {50, 60}})), iv({{0, 20}, {30, 50}, {60, 100}}));
  EXPECT_EQ(subtract(iv({{0, 100}}), iv({{-5, 200}})), iv({}));
  // A cut that only touches an end removes nothing, and the cuts need not be in order.
  EXPECT_EQ(subtract(iv({{0, 100}}), iv({{100, 120}, {-20, 0}})), iv({{0, 100}}));
  // One cut may take the end of one segment and the start of the next.
  EXPECT_EQ(subtract(iv({{0, 10}, {20, 30}}), iv({{5, 25}})), iv({{0, 5}, {25, 30}}));
  EXPECT_EQ(subtract(iv({}), iv({{5, 25}})), iv({}));

  // The overlap adds 10 to 20 and 30 to 50, so 10 + 20 = 30; the last segment starts after 55.
  EXPECT_EQ(overlap_ms({10, 55}, iv({{0, 20}, {30, 50}, {60, 70}})), 30);
  EXPECT_EQ(overlap_ms({10, 55}, iv({})), 0);
  EXPECT_DOUBLE_EQ(duration_minutes(iv({{0, 2 * MIN}, {3 * MIN, 5 * MIN}})), 4.0);
  EXPECT_DOUBLE_EQ(duration_minutes(iv({})), 0.0);
}

TEST(Intervals, RegionsAndCrossingsInterpolateBetweenSamples) {
  const std::vector<int64_t> t{0, 120'000, 240'000, 360'000, 480'000};
  const std::vector<double> sun{-17.0, -19.0, -20.0, -17.0, -19.0};
  // Edges are interpolated linearly. From −17 to −19 the threshold lies halfway, at 60,000. From
  // −20 at 240,000 to −17 at 360,000 it lies two thirds along, at 320,000. The last region is
  // still open when the data ends, so it closes at the last sample.
  EXPECT_EQ(detail::regions(t, sun, -18.0, detail::Test::Below),
            iv({{60'000, 320'000}, {420'000, 480'000}}));
  EXPECT_EQ(detail::regions(t, sun, -18.0, detail::Test::Above), iv({{0, 60'000}, {320'000, 420'000}}));
  EXPECT_EQ(detail::regions(t, sun, -25.0, detail::Test::Below), iv({}));
  EXPECT_EQ(detail::regions(t, sun, -5.0, detail::Test::Below), iv({{0, 480'000}}));
  // Strict tests: a value exactly on the threshold does not hold.
  const std::vector<double> flat{-18.0, -18.0, -19.0, -18.0, -18.0};
  // Only the middle sample is below the threshold, yet the region reaches out to both neighbours,
  // because interpolation puts the crossing at the samples that sit exactly on −18.
  EXPECT_EQ(detail::regions(t, flat, -18.0, detail::Test::Below), iv({{120'000, 360'000}}));

  using detail::Direction;
  // The second downward crossing, at 420,000, is ignored: only the first in the wanted direction
  // counts.
  EXPECT_EQ(detail::first_cross(t, sun, -18.0, Direction::Downward), 60'000);
  EXPECT_EQ(detail::first_cross(t, sun, -18.0, Direction::Upward), 320'000);
  EXPECT_EQ(detail::first_cross(t, flat, -18.0, Direction::Downward), 120'000);
  EXPECT_EQ(detail::first_cross(t, flat, -18.0, Direction::Upward), 360'000);
  // A threshold that is never reached gives no value, and neither does an empty series.
  EXPECT_FALSE(detail::first_cross(t, sun, -30.0, Direction::Downward));
  EXPECT_FALSE(detail::first_cross(std::vector<int64_t>{}, std::vector<double>{}, 0.0, Direction::Upward));
}

// ---- Night ---------------------------------------------------------------------------------

TEST(ComputeNight, GridOfTwoMinutesOverTheWholeWindow) {
  // The clocks go forward during this night. The window is a fixed 24 hours from local noon, so it
  // ends at 13:00 local time instead of the next noon. 1440 minutes in steps of 2 give 720 steps
  // and, with both ends included, 721 samples.
  const NightResult n = compute_night(52.5, 13.4, "2024-03-30", "Europe/Berlin");
  EXPECT_EQ(n.window_start_ms, at("2024-03-30T11:00:00"));
  EXPECT_EQ(n.window_end_ms, at("2024-03-31T11:00:00"));  // 13:00 summer time
  ASSERT_EQ(n.times.size(), 721u);
  EXPECT_EQ(n.times.front(), n.window_start_ms);
  EXPECT_EQ(n.times.back(), n.window_end_ms);
  for (size_t i = 1; i < n.times.size(); ++i) EXPECT_EQ(n.times[i] - n.times[i - 1], 120'000);
  EXPECT_EQ(n.sun_altitude.size(), 721u);
  EXPECT_EQ(n.moon_altitude.size(), 721u);
  EXPECT_EQ(n.observer(), (ephemeris::Observer{52.5, 13.4}));
  // The same night from a date value and an unknown zone falls back to the longitude.
  EXPECT_EQ(compute_night(52.5, 13.4, QDate(2024, 3, 30), "Europe/Berlin"), n);
  EXPECT_EQ(compute_night(52.5, 15.0, "2024-03-30", "No/Such_Zone").window_start_ms,
            at("2024-03-30T11:00:00"));
}

TEST(ComputeNight, NoAstronomicalNightInHighSummer) {
  // A night without darkness is a valid result, not an error: the interval lists are empty, the
  // totals exactly zero and the event times without a value.
  const NightResult n = compute_night(55.0, 10.0, "2024-06-21");
  EXPECT_TRUE(n.astronomical_night.empty());
  EXPECT_TRUE(n.moon_free.empty());
  EXPECT_EQ(n.night_minutes, 0.0);
  EXPECT_EQ(n.moon_free_minutes, 0.0);
  EXPECT_FALSE(n.has_night());
  EXPECT_FALSE(n.night_begin_ms);
  EXPECT_FALSE(n.night_end_ms);
  // The Sun stays above −12° as well (its lowest is about −11.5°).
  EXPECT_FALSE(n.astronomical_dusk_ms);
  EXPECT_FALSE(n.astronomical_dawn_ms);
}

TEST(ComputeNight, PolarNightIsOneIntervalWithoutCrossings) {
  // The Sun stays below −18° for the whole window, so there is a night but no crossing. Code that
  // needs its limits here must take them from the interval, since the begin and end times are
  // empty although has_night() is true.
  const NightResult n = compute_night(89.0, 0.0, "2024-12-21");
  EXPECT_EQ(n.astronomical_night, iv({{n.window_start_ms, n.window_end_ms}}));
  EXPECT_TRUE(n.has_night());
  EXPECT_DOUBLE_EQ(n.night_minutes, 1440.0);
  EXPECT_FALSE(n.astronomical_dusk_ms);
  EXPECT_FALSE(n.night_begin_ms);
  EXPECT_FALSE(n.night_end_ms);
  EXPECT_FALSE(n.astronomical_dawn_ms);
}

TEST(ComputeNight, DuskAndDawnAreTheTwelveDegreeCrossings) {
  const NightResult n = compute_night(50.0, 10.0, "2024-01-15");
  // Stops the test here if an event is missing, because the lines below dereference all four.
  ASSERT_TRUE(n.astronomical_dusk_ms && n.night_begin_ms && n.night_end_ms && n.astronomical_dawn_ms);
  EXPECT_LT(*n.astronomical_dusk_ms, *n.night_begin_ms);
  EXPECT_LT(*n.night_begin_ms, *n.night_end_ms);
  EXPECT_LT(*n.night_end_ms, *n.astronomical_dawn_ms);
  // Computes the Sun's altitude directly at the event time, so the check does not depend on the
  // grid's interpolation.
  const auto sun_at = [&](int64_t t) {
    return ephemeris::place(ephemeris::Body::sun(), n.observer(), t).altitude_deg;
  };
  EXPECT_NEAR(sun_at(*n.astronomical_dusk_ms), -12.0, 0.01);
  EXPECT_NEAR(sun_at(*n.night_begin_ms), -18.0, 0.01);
  EXPECT_NEAR(sun_at(*n.night_end_ms), -18.0, 0.01);
  EXPECT_NEAR(sun_at(*n.astronomical_dawn_ms), -12.0, 0.01);
  ASSERT_EQ(n.astronomical_night.size(), 1u);
  // The interval's ends and the begin and end times must be the very same values, not merely close
  // ones.
  EXPECT_EQ(n.astronomical_night[0], (Interval{*n.night_begin_ms, *n.night_end_ms}));
  EXPECT_NEAR(n.night_minutes,
              static_cast<double>(*n.night_end_ms - *n.night_begin_ms) / MIN, 1e-9);
  // Astronomical midnight: the Sun's lowest point, near 00:00 local mean time (−9 min equation
  // of time in mid-January).
  EXPECT_NEAR(static_cast<double>(n.astro_midnight_ms - at("2024-01-15T23:29:00")), 0.0, 3.0 * MIN);
}

TEST(ComputeNight, SunriseAndSunsetAgreeWithPublishedAlmanacs) {
  // Upper limb on the horizon with the almanacs' 34' refraction: the centre's geometric
  // altitude is −50'; the model's apparent altitude rises monotonically with it.
  const double horizon = ephemeris::refracted_altitude(-50.0 / 60.0);
  // A window runs from noon to noon, so the morning and evening of one calendar day fall into
  // different nights: the sunrise of 20 June belongs to the night dated 19 June, the sunset to the
  // one dated 20 June.
  struct Case {
    const char* site;
    double latitude, longitude;
    const char* rise_night;  // the night whose window holds the sunrise
    const char* sunrise;
    const char* set_night;
    const char* sunset;
  } cases[] = {
      // HM Nautical Almanac Office times for London, as printed to the minute.
      {"London", 51.5074, -0.1278, "2024-06-19", "2024-06-20T04:43+01:00", "2024-06-20",
       "2024-06-20T21:21+01:00"},
      {"London", 51.5074, -0.1278, "2024-12-20", "2024-12-21T08:04+00:00", "2024-12-21",
       "2024-12-21T15:53+00:00"},
      // US Naval Observatory, Sun and Moon Data for One Day.
      {"New York", 40.7128, -74.0060, "2024-12-20", "2024-12-21T07:17-05:00", "2024-12-21",
       "2024-12-21T16:32-05:00"},
      {"Washington", 38.8895, -77.0353, "2024-06-19", "2024-06-20T05:43-04:00", "2024-06-20",
       "2024-06-20T20:37-04:00"},
      // Geoscience Australia sunrise and sunset tables, Sydney.
      {"Sydney", -33.8688, 151.2093, "2024-06-20", "2024-06-21T07:00+10:00", "2024-06-21",
       "2024-06-21T16:54+10:00"},
  };
  for (const Case& c : cases) {
    const NightResult before = compute_night(c.latitude, c.longitude, c.rise_night);
    const NightResult evening = compute_night(c.latitude, c.longitude, c.set_night);
    const auto rise =
        detail::first_cross(before.times, before.sun_altitude, horizon, detail::Direction::Upward);
    const auto set = detail::first_cross(evening.times, evening.sun_altitude, horizon,
                                         detail::Direction::Downward);
    ASSERT_TRUE(rise && set) << c.site;
    // The almanac text carries its UTC offset, which at() resolves, so both sides are compared in
    // UTC. Two minutes leave room for times printed to the minute.
    EXPECT_NEAR(static_cast<double>(*rise - at(c.sunrise)), 0.0, 2.0 * MIN) << c.site << " " << c.sunrise;
    EXPECT_NEAR(static_cast<double>(*set - at(c.sunset)), 0.0, 2.0 * MIN) << c.site << " " << c.sunset;
  }
}

// The value here is a percentage from 0 to 100, unlike the fraction from 0 to 1 that
// ephemeris::moon_illumination returns.
TEST(ComputeNight, MoonIlluminationAtFullAndNewMoon) {
  // Full moon 2024-03-25 07:00 UTC, new moon 2024-04-08 18:21 UTC.
  EXPECT_GE(compute_night(48.1, 11.6, "2024-03-24", "Europe/Berlin").moon_illumination, 99.0);
  EXPECT_LE(compute_night(48.1, 11.6, "2024-04-08", "Europe/Berlin").moon_illumination, 1.0);
  EXPECT_GE(compute_night(40.7, -74.0, "2024-03-24", "America/New_York").moon_illumination, 99.0);
  EXPECT_LE(compute_night(40.7, -74.0, "2024-04-08", "America/New_York").moon_illumination, 1.0);
}

TEST(ComputeNight, MoonriseIsTheFirstRiseAndMoonsetTheLastSetInTheWindow) {
  // Thirty nights in a row span a whole lunar month. The two flags prove that the loop really met
  // a Moon already up at the start, and one that also rose later in the same window; without them
  // the checks on those cases could pass unused.
  bool seen_up_at_start = false, seen_later_rise_after_up_at_start = false;
  for (int day = 0; day < 30; ++day) {
    const QDate date = QDate(2024, 5, 1).addDays(day);
    const NightResult n = compute_night(50.0, 10.0, date);
    const auto moon_at = [&](int64_t t) {
      return ephemeris::place(ephemeris::Body::moon(), n.observer(), t).altitude_deg;
    };
    // An interval that begins exactly at the window start means the Moon was already up, so that
    // start is not a moonrise.
    const bool up_at_start = !n.moon_up.empty() && n.moon_up.front().start == n.window_start_ms;
    seen_up_at_start |= up_at_start;
    // The Moon rises later from day to day, so a window may hold no rise or no set; the checks
    // apply only when there is one.
    if (n.moonrise_ms) {
      // A real rise inside the window, never the window start.
      EXPECT_GT(*n.moonrise_ms, n.window_start_ms + MIN) << date.toString().toStdString();
      EXPECT_NEAR(moon_at(*n.moonrise_ms), 0.0, 0.02);
      // Lower ten minutes before than ten minutes after proves a rise; the altitude of zero alone
      // would also fit a set.
      EXPECT_LT(moon_at(*n.moonrise_ms - 10 * MIN), moon_at(*n.moonrise_ms + 10 * MIN));
      seen_later_rise_after_up_at_start |= up_at_start;
    }
    if (n.moonset_ms) {
      EXPECT_LT(*n.moonset_ms, n.window_end_ms - MIN);
      EXPECT_NEAR(moon_at(*n.moonset_ms), 0.0, 0.02);
      EXPECT_GT(moon_at(*n.moonset_ms - 10 * MIN), moon_at(*n.moonset_ms + 10 * MIN));
    }
    // The moon-free night is the astronomical night without the Moon.
    for (const Interval& free : n.moon_free) EXPECT_EQ(overlap_ms(free, n.moon_up), 0);
    // Adds up the moonlit part of the dark hours from the intervals, which checks
    // moon_free_minutes by a second route.
    int64_t covered = 0;
    for (const Interval& dark : n.astronomical_night) covered += overlap_ms(dark, n.moon_up);
    EXPECT_NEAR(n.moon_free_minutes, n.night_minutes - static_cast<double>(covered) / MIN, 1e-9);
  }
  EXPECT_TRUE(seen_up_at_start);
  EXPECT_TRUE(seen_later_rise_after_up_at_start);
}

TEST(ComputeNight, TwoRisesOrSetsInOneWindowGiveTheFirstRiseAndTheLastSet) {
  // Near the Arctic Circle the Moon's fast change of declination packs two sets (or two rises)
  // into one 24-hour window.
  const NightResult sets = compute_night(66.0, 10.0, "2024-12-21");
  // An interval cut off by the window end is not a set, and the one-minute margin leaves it out.
  std::vector<int64_t> set_times;
  for (const Interval& up : sets.moon_up)
    if (up.end < sets.window_end_ms - MIN) set_times.push_back(up.end);
  // Requires two real sets; with a single one, the first and the last would be the same and the
  // next check would prove nothing.
  ASSERT_EQ(set_times.size(), 2u);
  EXPECT_EQ(sets.moonset_ms, set_times.back());

  const NightResult rises = compute_night(66.0, 10.0, "2024-01-12");
  // Mirrors the case above: an interval that opens with the window is a Moon already up, not a
  // rise.
  std::vector<int64_t> rise_times;
  for (const Interval& up : rises.moon_up)
    if (up.start > rises.window_start_ms + MIN) rise_times.push_back(up.start);
  ASSERT_EQ(rise_times.size(), 2u);
  EXPECT_EQ(rises.moonrise_ms, rise_times.front());
}

TEST(ComputeNight, RefusesPlacesThatAreNotOnTheEarth) {
  EXPECT_THROW(compute_night(90.5, 0.0, "2024-01-01"), ValueError);
  // NaN is neither below nor above a limit, so a check made only of two out-of-range comparisons
  // would let it through.
  EXPECT_THROW(compute_night(NAN, 0.0, "2024-01-01"), ValueError);
  EXPECT_THROW(compute_night(50.0, INFINITY, "2024-01-01"), ValueError);
  EXPECT_THROW(compute_night(50.0, 0.0, "2024-13-01"), ValueError);
}

// ---- Target --------------------------------------------------------------------------------

TEST(ComputeTarget, TransitAndPlaceOfDate) {
  const NightResult n = compute_night(50.0, 10.0, "2024-01-15", "Europe/Berlin");
  // Betelgeuse-like place: culminates near local midnight in January.
  const TargetResult t = compute_target(n, 88.79, 7.41);
  ASSERT_EQ(t.altitude.size(), 721u);
  EXPECT_GT(t.transit_ms, n.window_start_ms);
  EXPECT_LE(t.transit_ms, n.window_end_ms);
  // The refined transit lies within a sample of the grid's highest point and not below it.
  const size_t top = static_cast<size_t>(
      std::max_element(t.altitude.begin(), t.altitude.end()) - t.altitude.begin());
  EXPECT_LE(std::abs(t.transit_ms - n.times[top]), 2 * MIN);
  EXPECT_GE(t.transit_altitude, t.max_altitude - 1e-9);
  // max_altitude is the highest grid sample, while transit_altitude belongs to the refined time
  // between samples and may therefore be slightly higher.
  EXPECT_DOUBLE_EQ(t.max_altitude, t.altitude[top]);
  EXPECT_DOUBLE_EQ(t.min_altitude, *std::min_element(t.altitude.begin(), t.altitude.end()));
  // 90° − 50° + 7.41° plus precession since J2000 (+0.003°) and refraction (+0.015°).
  EXPECT_NEAR(t.transit_altitude, 47.43, 0.02);
  // The target gets a single place of date for the whole night, taken at astronomical midnight.
  const ephemeris::Place midnight =
      ephemeris::place(ephemeris::Body::star(88.79 / 15.0, 7.41), n.observer(), n.astro_midnight_ms);
  EXPECT_NEAR(t.ra_of_date_rad, midnight.ra_of_date_rad, 1e-9);
  EXPECT_NEAR(t.dec_of_date_rad, midnight.dec_of_date_rad, 1e-9);
  // At transit the hour angle must be zero; 1e-5 rad corresponds to about 0.14 seconds of time.
  EXPECT_NEAR(ephemeris::place(ephemeris::Body::star(88.79 / 15.0, 7.41), n.observer(), t.transit_ms)
                  .hour_angle_rad,
              0.0, 1e-5);
}

TEST(ComputeTarget, RefusesCoordinatesOutsideTheSkyAndStaysUsable) {
  const NightResult n = compute_night(50.0, 10.0, "2024-01-15");
  // Right ascension excludes 360 itself, while declination includes both poles, as the accepted
  // call with 359.999 and −90 shows for the southern one.
  const double bad[][2] = {{360.0, 0.0}, {-1.0, 0.0}, {10.0, 90.5}, {10.0, -91.0}, {NAN, 0.0}, {10.0, NAN}};
  for (const auto& b : bad) {
    // A plain try block is used because the message matters too: it has to contain "outside".
    try {
      compute_target(n, b[0], b[1]);
      ADD_FAILURE() << b[0] << " " << b[1] << " was accepted";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("outside"), std::string::npos) << e.what();
    }
  }
  // The next call works on this thread and on another one.
  EXPECT_NO_THROW(compute_target(n, 359.999, -90.0));
  TargetResult other;
  std::thread worker([&] { other = compute_target(n, 10.68, 41.27); });
  // The result is read only after the join, so the two threads never touch it at the same time.
  worker.join();
  EXPECT_EQ(other, compute_target(n, 10.68, 41.27));
}

// ---- Sky -----------------------------------------------------------------------------------

TEST(ComputeSky, TargetThatNeverRises) {
  const NightResult n = compute_night(50.0, 10.0, "2024-01-15");
  // At latitude 50° a declination of −60° culminates at 90 − 50 − 60 = −20°, well below the
  // horizon.
  const TargetResult t = compute_target(n, 100.0, -60.0);
  EXPECT_LT(t.max_altitude, 0.0);
  const SkyResult sky = compute_sky(n, t, 21.0);
  ASSERT_EQ(sky.samples.size(), 721u);
  EXPECT_EQ(sky.sqm_zenith, 21.0);
  // Below the horizon the air mass is infinite, so the model caps it at 5 before raising it to
  // 0.7. The light pollution therefore stays finite in every sample.
  const double boost = std::pow(5.0, 0.7);  // about 3.085
  for (const SkySample& s : sky.samples) {
    EXPECT_NEAR(s.light_pollution_nl, mag2nl(21.0) * boost, 1e-9);
    EXPECT_TRUE(s.moon_separation_deg);
  }
  EXPECT_TRUE(above_altitude(sky).empty());
  EXPECT_TRUE(worthwhile_segments(sky, broadband_filter()).empty());
  EXPECT_TRUE(worthwhile_segments(sky, line_filter("Ha", 3.0)).empty());
}

TEST(ComputeSky, TargetAtTheZenithHasABoostBelowOne) {
  const NightResult n = compute_night(50.0, 10.0, "2024-01-15");
  // A declination equal to the latitude brings the target almost to the zenith, where the air mass
  // is just under 1. The boost must follow it there and is not held at 1.
  const TargetResult t = compute_target(n, 88.79, 50.0);
  const SkyResult sky = compute_sky(n, t, 21.0);
  const auto top = std::max_element(sky.samples.begin(), sky.samples.end(),
                                    [](const SkySample& a, const SkySample& b) { return a.altitude < b.altitude; });
  EXPECT_GT(top->altitude, 89.5);
  EXPECT_LT(top->light_pollution_nl, mag2nl(21.0));
  EXPECT_GT(top->light_pollution_nl, 0.999 * mag2nl(21.0));
}

TEST(ComputeSky, MoonlightAndTwilightFollowTheModel) {
  // Full moon (phase angle 0) on the celestial equator at RA 0; target 60° away on the equator.
  NightResult n = synthetic_night({-4.0, -3.9, 0.0, 0.3, 30.0, -10.0});
  const TargetResult t = synthetic_target(n.times.size(), 60.0, 60.0, 0.0);
  const SkyResult sky = compute_sky(n, t, 21.0);
  ASSERT_EQ(sky.samples.size(), 6u);
  EXPECT_EQ(sky.samples[0].moon_nl, 0.0);  // −4° exactly: no moonlight
  EXPECT_GT(sky.samples[1].moon_nl, 0.0);  // −3.9°: faded
  EXPECT_LT(sky.samples[1].moon_nl, sky.samples[2].moon_nl);
  // Same zenith distance (floor 0.3°), fade one half at 0° against 0.5 · (1 + tanh(0.2)).
  EXPECT_NEAR(sky.samples[2].moon_nl / sky.samples[3].moon_nl, 1.0 / (1.0 + std::tanh(0.2)), 1e-12);
  // Krisciunas and Schaefer evaluated by hand for ρ = 60°, Moon at 30°, target at 60°.
  EXPECT_NEAR(sky.samples[4].moon_nl, 1349.48973, 1e-4);
  EXPECT_NEAR(*sky.samples[4].moon_separation_deg, 60.0, 1e-9);
  EXPECT_EQ(sky.samples[5].moon_nl, 0.0);
  for (const SkySample& s : sky.samples) {
    // At 60° the air mass is about 1.15 and the boost about 1.1; light pollution and twilight both
    // carry it. For a Sun at −30° the twilight term is 22 + 0.58 · 12 = 28.96 mag, nearly nothing.
    const double boost = std::pow(airmass(60.0), 0.7);
    EXPECT_NEAR(s.light_pollution_nl, mag2nl(21.0) * boost, 1e-9);
    EXPECT_NEAR(s.twilight_nl, mag2nl(22.0 - 0.58 * (-30.0 + 18.0)) * boost, 1e-12);
    EXPECT_DOUBLE_EQ(s.scattered_nl, s.twilight_nl + s.moon_nl);
    EXPECT_NEAR(s.magnitude, nl2mag(s.light_pollution_nl + s.scattered_nl), 1e-12);
  }
  // A gibbous moon (phase angle 90°) is much fainter.
  n.moon_phase_angle_deg = 90.0;
  // Only the phase angle has changed, and the moonlight drops from about 1349 to 123, roughly an
  // eleventh.
  EXPECT_NEAR(compute_sky(n, t, 21.0).samples[4].moon_nl, 122.798647, 1e-4);
}

TEST(ComputeSky, RefusesATrackOfAnotherGrid) {
  const NightResult n = synthetic_night({10.0, 10.0});
  // Two night samples against three track samples: they are matched by position, so tracks of
  // another length must be refused.
  EXPECT_THROW(compute_sky(n, synthetic_target(3, 50.0, 0.0, 0.0), 21.0), ValueError);
}

// ---- Bands and windows ---------------------------------------------------------------------

TEST(Bands, FiltersAndTheirLabels) {
  const EvalFilter rgb = broadband_filter();
  // Broadband has a weight of 1 and by default 89 nm, the width against which narrow bands are
  // scaled.
  EXPECT_EQ(rgb, (EvalFilter{"RGB", "RGB", true, 1.0, 89.0}));
  EXPECT_EQ(broadband_filter(120.0, "L").label, "L");
  const EvalFilter oiii = line_filter("OIII", 6.0);
  EXPECT_EQ(oiii.key, "OIII");
  EXPECT_EQ(oiii.label, "OIII 6 nm");
  EXPECT_FALSE(oiii.broadband);
  EXPECT_NEAR(oiii.wave_f, 1.456, 5e-4);
  EXPECT_EQ(line_filter("Ha", 3.5).label, "Ha 3.5 nm");
  EXPECT_EQ(line_filter("SII", 12.0, "Sulphur").label, "Sulphur");
  // A key without a known wavelength fails with a KeyError, unlike the ValueError for bad
  // coordinates.
  EXPECT_THROW(line_filter("NII", 6.0), KeyError);
}

TEST(Bands, MinimumSkyBrightness) {
  // For a line the limit is 23.1 at 89 nm and drops by 2.5 · log10(89 / width): 6 nm gives 23.1 −
  // 2.93 = 20.17, 3 nm gives 19.42. The broadband limit is taken from the settings as it stands,
  // so a width of 40 nm leaves 19.5 unchanged.
  struct Case {
    EvalFilter band;
    WindowSettings settings;
    double expected;
  } cases[] = {
      {line_filter("OIII", 6.0), DEFAULT_SETTINGS, 20.17},
      {line_filter("OIII", 3.0), DEFAULT_SETTINGS, 19.42},
      {line_filter("Ha", 89.0), DEFAULT_SETTINGS, 23.1},
      {broadband_filter(), DEFAULT_SETTINGS, 20.6},
      {broadband_filter(40.0), WindowSettings{19.5, 22.0, 30.0, 12.0}, 19.5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(minimum_sky_brightness(c.band, c.settings), c.expected, 0.005) << c.band.label;
}

TEST(Bands, InBandBrightnessAndQuality) {
  const EvalFilter oiii = line_filter("OIII", 6.0), ha = line_filter("Ha", 6.0);
  const SkySample lit = sample(0, 50.0, 100.0, 80.0);
  // A smaller magnitude means a brighter sky: the scattered light is weighted by 1.456 for OIII
  // but only 0.493 for Ha.
  EXPECT_LT(in_band_magnitude(lit, oiii), in_band_magnitude(lit, ha));  // blue line: brighter
  const SkySample dark = sample(0, 50.0, 100.0, 0.0);
  // Without scattered light two lines of equal width see the same sky, because the weight applies
  // to the scattered part alone.
  EXPECT_DOUBLE_EQ(in_band_magnitude(dark, oiii), in_band_magnitude(dark, ha));
  EXPECT_NEAR(in_band_magnitude(dark, broadband_filter()), nl2mag(100.0), 1e-12);
  EXPECT_NEAR(in_band_magnitude(dark, ha), nl2mag(100.0 * 6.0 / 89.0), 1e-12);

  // A sky without any light gives full quality instead of a division by zero.
  EXPECT_EQ(relative_band_quality(sample(0, 50.0, 0.0, 0.0), ha, 21.0), 1.0);
  const double zenith = mag2nl(21.0);
  // A sky darker than the zenith reference would give 1 / 0.99, so the quality is capped at 1.
  EXPECT_EQ(relative_band_quality(sample(0, 90.0, 0.99 * zenith, 0.0), ha, 21.0), 1.0);
  // Dividing by the weight makes the scattered part count as one more zenith sky: twice the
  // reference light gives a quality of one half.
  EXPECT_NEAR(relative_band_quality(sample(0, 50.0, zenith, zenith / ha.wave_f), ha, 21.0), 0.5, 1e-12);

  EXPECT_FALSE(is_worthwhile(sample(0, 19.9, 1.0, 0.0), ha));  // below 20°
  EXPECT_TRUE(is_worthwhile(sample(0, 20.0, 1.0, 0.0), ha));
  EXPECT_FALSE(is_worthwhile(sample(0, 60.0, 1e6, 0.0), ha));  // bright sky
}

TEST(Bands, WindowsFromRunsOfPassingSamples) {
  const EvalFilter ha = line_filter("Ha", 6.0);
  // Samples every two minutes; `pass` marks the ones with a dark sky and a high target.
  const auto sky_of = [](std::string_view pass) {
    // A failing sample is both too low and too bright, so the altitude test and the full test pick
    // the same samples and can share the expected windows.
    SkyResult sky;
    sky.sqm_zenith = 21.0;
    for (size_t i = 0; i < pass.size(); ++i)
      sky.samples.push_back(pass[i] == '+' ? sample(static_cast<int64_t>(i) * SAMPLE_STEP_MS, 60.0, 1.0, 0.0)
                                           : sample(static_cast<int64_t>(i) * SAMPLE_STEP_MS, 10.0, 1e6, 0.0));
    return sky;
  };
  // A run ends at the time of the first failing sample after it, not at its last passing one. In
  // "-+-" that gives 2 to 4 minutes; at the end of the data no sample follows, so "--+" has zero
  // length. In "++------++" the first run ends at 4 minutes and the next starts at 16, a gap of
  // exactly 12.
  struct Case {
    const char* pass;
    std::vector<Interval> window;
  } cases[] = {
      {"", {}},
      {"-+-", iv({{2 * MIN, 4 * MIN}})},  // one passing sample: two minutes
      {"--+", iv({{4 * MIN, 4 * MIN}})},  // a passing last sample: zero length
      {"++------++", iv({{0, 18 * MIN}})},   // a 12-minute gap is closed
      {"++-------++", iv({{0, 4 * MIN}, {18 * MIN, 20 * MIN}})},  // 14 minutes stay open
      {"+++", iv({{0, 4 * MIN}})},
  };
  for (const Case& c : cases) {
    const SkyResult sky = sky_of(c.pass);
    EXPECT_EQ(worthwhile_segments(sky, ha), c.window) << c.pass;
    EXPECT_EQ(above_altitude(sky), c.window) << c.pass;
  }
  const SkyResult sky = sky_of("++-------++");
  WindowSettings wide;
  // The limit counts as closed here too: a setting of 14 joins the 14-minute gap that the default
  // leaves open.
  wide.gap_minutes = 14.0;
  EXPECT_EQ(worthwhile_segments(sky, ha, wide), iv({{0, 20 * MIN}}));
}

TEST(Bands, BandIsAMemoKeyOverAllFiveFields) {
  const EvalFilter ha = line_filter("Ha", 7.0);
  EXPECT_EQ(std::hash<EvalFilter>{}(ha), std::hash<EvalFilter>{}(line_filter("Ha", 7.0)));
  // Zero and negative zero compare equal but differ in their bits, so a hash over the raw bits
  // would give equal keys different hashes.
  EvalFilter zero = broadband_filter(0.0), negative_zero = broadband_filter(-0.0);
  EXPECT_EQ(zero, negative_zero);
  EXPECT_EQ(std::hash<EvalFilter>{}(zero), std::hash<EvalFilter>{}(negative_zero));

  std::unordered_set<EvalFilter> keys{ha};
  // Each copy differs from the first band in one field, and each must enter the set as a new key.
  // Even 1e-9 in the weight counts, so the comparison is exact.
  std::vector<EvalFilter> others(5, ha);
  others[0].key = "OIII";
  others[1].label = "Ha 7 nm (other)";
  others[2].broadband = true;
  others[3].wave_f += 1e-9;
  others[4].bandwidth_nm = 7.5;
  for (const EvalFilter& other : others) EXPECT_TRUE(keys.insert(other).second) << other.label;
  // A band built afresh with the same values must find the existing entry, which leaves one
  // original and five variants.
  EXPECT_FALSE(keys.insert(line_filter("Ha", 7.0)).second);
  EXPECT_EQ(keys.size(), 6U);
}
