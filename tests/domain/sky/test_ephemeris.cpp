#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "domain/sky/ephemeris.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::ephemeris;

namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;

int64_t at(const char* iso) {
  const auto parsed = parse_iso(iso);
  EXPECT_TRUE(parsed) << iso;
  return parsed ? parsed->epoch_us / 1000 : 0;
}

double separation_deg(const Place& a, const Place& b) {
  const double c = std::sin(a.dec_of_date_rad) * std::sin(b.dec_of_date_rad) +
                   std::cos(a.dec_of_date_rad) * std::cos(b.dec_of_date_rad) *
                       std::cos(a.ra_of_date_rad - b.ra_of_date_rad);
  return std::acos(std::min(1.0, c)) / DEG;
}

}  // namespace

TEST(Refraction, SaemundssonWithClampAndFadeBelowTheHorizon) {
  struct Case {
    double geometric;
    double apparent;
  } cases[] = {
      {90.0, 90.0 - 0.0019 / 60.0},  // the formula's own small negative value at the zenith
      {45.0, 45.0 + 1.0127 / 60.0},  // about one arc minute at 45°
      {0.0, 0.0 + 28.98 / 60.0},     // the classic half degree at the horizon
      {-1.0, -1.0 + 38.79 / 60.0},   // the clamp point
      {-2.0, -2.0 + 38.79 / 60.0 * 88.0 / 89.0},
      {-45.5, -45.5 + 38.79 / 60.0 / 2.0},
      {-90.0, -90.0},
      {-95.0, -95.0},  // outside the range: no refraction
  };
  for (const Case& c : cases)
    EXPECT_NEAR(refracted_altitude(c.geometric), c.apparent, 2e-4) << c.geometric;
  // Monotonic, so every threshold below the horizon is crossed once per pass.
  double last = refracted_altitude(-90.0);
  for (double h = -89.9; h <= 90.0; h += 0.1) {
    const double now = refracted_altitude(h);
    EXPECT_GT(now, last) << h;
    last = now;
  }
}

TEST(TimeScales, LeapSecondsAndDubiousYearsAreUsable) {
  EXPECT_DOUBLE_EQ(tt_minus_utc_seconds(at("2024-06-20T12:00:00")), 69.184);
  EXPECT_DOUBLE_EQ(tt_minus_utc_seconds(at("2016-12-31T12:00:00")), 68.184);
  EXPECT_DOUBLE_EQ(tt_minus_utc_seconds(at("2017-01-01T12:00:00")), 69.184);
  // Far beyond the leap-second table: ERFA calls the year dubious, planning still needs it.
  EXPECT_DOUBLE_EQ(tt_minus_utc_seconds(at("2090-01-01T00:00:00")), 69.184);
}

TEST(SunPlace, NoonAltitudeAtGreenwichAtTheSolstice) {
  // Almanac: 90° − 51.4769° + 23.438° + refraction = 61.96° on 2024-06-20.
  const Observer greenwich{51.4769, -0.0005};
  const HourAngleHit noon = find_hour_angle(Body::sun(), greenwich, 0.0, at("2024-06-20T11:00:00"));
  EXPECT_NEAR(noon.altitude_deg, 61.96, 0.1);
  // Equation of time about −1.7 minutes: the Sun culminates near 12:01:40 UTC.
  EXPECT_NEAR(static_cast<double>(noon.time_ms - at("2024-06-20T12:01:40")), 0.0, 30'000.0);
}

TEST(MoonPlace, ParallaxPutsTheMoonOnTheSunAtTotality) {
  // Total solar eclipse of 2024-04-08: mid-totality at Dallas about 18:42:30 UTC. Seen from the
  // Earth's centre the two discs are almost a degree apart; only the topocentric Moon covers
  // the Sun.
  const Observer dallas{32.7767, -96.7970};
  const int64_t mid = at("2024-04-08T18:42:30");
  EXPECT_LT(separation_deg(place(Body::sun(), dallas, mid), place(Body::moon(), dallas, mid)), 0.02);
  const int64_t before = at("2024-04-08T17:30:00");
  EXPECT_GT(separation_deg(place(Body::sun(), dallas, before), place(Body::moon(), dallas, before)),
            0.4);
}

TEST(MoonIllumination, FullAndNewMoonsOf2024) {
  // Full moon 2024-03-25 07:00 UTC (a penumbral eclipse: the Moon about a degree off the
  // antisolar point); new moon 2024-04-08 18:21 UTC (the total solar eclipse).
  const Illumination full = moon_illumination(at("2024-03-25T07:00:00"));
  EXPECT_LT(full.phase_angle_deg, 1.5);
  EXPECT_GT(full.fraction, 0.9998);
  const Illumination young = moon_illumination(at("2024-04-08T18:21:00"));
  EXPECT_GT(young.phase_angle_deg, 179.0);
  EXPECT_LT(young.fraction, 0.0001);
  // First quarter 2024-03-17 04:11 UTC: half lit.
  EXPECT_NEAR(moon_illumination(at("2024-03-17T04:11:00")).fraction, 0.5, 0.02);
}

TEST(StarPlace, PrecessionOfAJ2000PlaceToDate) {
  // Annual precession m = 3.075 s and n = 20.04″: the J2000 origin at (0 h, 0°) has moved by
  // 24.25 years × (0.01281°, 0.00557°); nutation and aberration add up to 0.011°.
  const Observer site{50.0, 10.0};
  const Place p = place(Body::star(0.0, 0.0), site, at("2024-04-01T00:00:00"));
  EXPECT_NEAR(p.ra_of_date_rad / DEG, 0.3106, 0.015);
  EXPECT_NEAR(p.dec_of_date_rad / DEG, 0.1350, 0.015);
}

TEST(StarPlace, RefusesPlacesOutsideTheSky) {
  const double bad[][2] = {{24.0, 0.0}, {-0.001, 0.0}, {12.0, 90.5}, {12.0, -90.01},
                           {NAN, 0.0},  {1.0, INFINITY}};
  for (const auto& b : bad) EXPECT_THROW(Body::star(b[0], b[1]), ValueError) << b[0] << " " << b[1];
  EXPECT_NO_THROW(Body::star(23.999999, -90.0));
}

TEST(HourAngleSearch, FindsTheFirstPassageAtOrAfterTheStart) {
  const Observer site{48.0, 11.0};
  const int64_t start = at("2024-01-10T12:00:00");
  const Body bodies[] = {Body::sun(), Body::moon(), Body::star(5.5, 22.0)};
  for (const Body& body : bodies) {
    for (double hours : {0.0, 6.0, 12.0, 23.5}) {
      const HourAngleHit hit = find_hour_angle(body, site, hours, start);
      EXPECT_GE(hit.time_ms, start);
      EXPECT_LT(hit.time_ms - start, 90'000'000);  // within one lunar day
      const Place p = place(body, site, hit.time_ms);
      EXPECT_NEAR(std::remainder(p.hour_angle_rad - hours * 15.0 * DEG, 360.0 * DEG), 0.0, 1e-6);
      EXPECT_NEAR(p.altitude_deg, hit.altitude_deg, 1e-5);
    }
  }
  // Starting exactly on a passage finds that passage; a moment later finds the next one.
  const HourAngleHit noon = find_hour_angle(Body::sun(), site, 0.0, start);
  EXPECT_EQ(find_hour_angle(Body::sun(), site, 0.0, noon.time_ms).time_ms, noon.time_ms);
  const HourAngleHit next = find_hour_angle(Body::sun(), site, 0.0, noon.time_ms + 1000);
  EXPECT_NEAR(static_cast<double>(next.time_ms - noon.time_ms), 86'400'000.0, 60'000.0);
  EXPECT_THROW(find_hour_angle(Body::sun(), site, 24.0, start), ValueError);
}

TEST(Timeline, InterpolatedPlacesMatchTheDirectComputation) {
  const Observer site{-33.87, 151.21};
  const int64_t start = at("2024-02-01T02:00:00");
  const Timeline line(site, start, start + DAY_MS);
  std::vector<int64_t> times;
  for (int k = 0; k <= 720; k += 13) times.push_back(start + k * 120'000LL);
  times.push_back(start - 3'600'000);  // outside the stretch: computed directly
  for (const Body& body : {Body::sun(), Body::moon(), Body::star(18.6, 38.8)}) {
    const auto fast = line.places(body, times);
    for (size_t i = 0; i < times.size(); ++i) {
      const Place exact = place(body, site, times[i]);
      EXPECT_NEAR(fast[i].altitude_deg, exact.altitude_deg, 1e-5);
      EXPECT_NEAR(separation_deg(fast[i], exact), 0.0, 1e-5);
      EXPECT_EQ(line.place(body, times[i]), fast[i]);
    }
  }
}
