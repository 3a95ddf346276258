#pragma once
// Apparent topocentric places of the Sun, the Moon and fixed points of the sky, built on ERFA.
//
// Model. Time: UTC from epoch milliseconds, TT = UTC + (TAI − UTC) + 32.184 s from ERFA's
// leap-second table (a date ERFA calls "dubious", such as a year beyond its table, is used as it
// is: planning looks a year ahead); UT1 is taken as UTC (|UT1 − UTC| < 0.9 s, at most 0.004° of
// hour angle). Frame: CIRS throughout (IAU 2006/2000A precession-nutation through eraApci13),
// Earth rotation angle from UT1, polar motion ignored. Sun: eraEpv00 heliocentric Earth with
// annual aberration. Moon: eraMoon98 (a few arcseconds) with geocentric light time; it travels
// with the Earth, so no annual aberration applies. Fixed point: eraAtciq on the eraApci13
// context, i.e. eraAtci13 split in two, at a distance of 1000 light-years. Places are
// topocentric (WGS84 observer at height 0, the Moon's parallax of up to 1° included); altitude
// from eraHd2ae on the geodetic vertical.
//
// Refraction ("normal refraction"). Saemundsson's formula on the geometric altitude h in
// degrees: h' = max(h, −1), R = 1.02 / tan(h' + 10.3 / (h' + 5.11)) arc minutes; below −1° R is
// scaled by (h + 90) / 89 so that it fades to 0 at −90°; nothing outside [−90°, 90°]. The
// apparent altitude is h + R, rising monotonically with h, so thresholds below the horizon
// (−12°, −18°) are crossed once per pass. At the zenith R is −0.002′.
//
// Accuracy, measured by tests/domain/test_ephemeris.cpp and test_night.cpp against facts not
// taken from this code: the Sun's noon altitude at Greenwich on 2024-06-20 is 61.969° (almanac
// 61.96°); sunrise and sunset at London, New York, Washington and Sydney fall within half a
// minute of the published almanac minutes; at Dallas the Moon's centre comes within 0.007° of
// the Sun's at mid-totality of the eclipse of 2024-04-08 (their geocentric places are 0.9°
// apart); the Moon's phase angle is 0.96° at the full moon of 2024-03-25 07:00 UTC (a penumbral
// eclipse) and 179.65° at the new moon of 2024-04-08 18:21 UTC; the J2000 origin precessed to
// 2024-04-01 lies within 0.007° of the annual rates m = 3.075 s, n = 20.04″. Places on a
// `Timeline` agree with the direct computation within 4e-7°.
//
// Thread safety: pure functions over their arguments; no process-wide state (the fixed point is
// an argument, so nothing needs a lock). A `Timeline` is immutable after construction and may be
// read from any number of threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::ephemeris {

inline constexpr int64_t J2000_MS = 946'728'000'000;  // 2000-01-01 12:00:00 UTC
inline constexpr int64_t DAY_MS = 86'400'000;

// A place on the Earth's surface (WGS84, height 0 m); degrees, north and east positive.
struct Observer {
  double latitude_deg = 0.0;
  double longitude_deg = 0.0;
  bool operator==(const Observer&) const = default;
};

// What is observed: the Sun, the Moon or a fixed point at its J2000 (ICRS) place.
struct Body {
  enum class Kind { Sun, Moon, Star };
  Kind kind = Kind::Sun;
  double ra_rad = 0.0;   // fixed point only
  double dec_rad = 0.0;  // fixed point only

  static Body sun() { return Body{Kind::Sun}; }
  static Body moon() { return Body{Kind::Moon}; }
  // A fixed point at 1000 light-years; refuses (ValueError) a right ascension outside [0, 24)
  // hours, a declination outside [−90, 90] degrees, or values that are not finite.
  static Body star(double ra_hours, double dec_deg);
  bool operator==(const Body&) const = default;
};

// Apparent topocentric place of date (aberration, light time and parallax applied).
struct Place {
  double ra_of_date_rad = 0.0;   // right ascension, true equator and equinox of date, [0, 2π)
  double dec_of_date_rad = 0.0;  // declination of date
  double hour_angle_rad = 0.0;   // local apparent hour angle, (−π, π], west positive
  double altitude_deg = 0.0;     // refracted (apparent) altitude of the centre
  double distance_au = 0.0;      // from the observer
  bool operator==(const Place&) const = default;
};

struct HourAngleHit {
  int64_t time_ms = 0;        // the body at the asked hour angle, within a millisecond
  double altitude_deg = 0.0;  // its refracted altitude then
  bool operator==(const HourAngleHit&) const = default;
};

struct Illumination {
  double phase_angle_deg = 0.0;  // Sun–Moon–Earth angle from the geocentric vectors, [0, 180]
  double fraction = 0.0;         // (1 + cos phase angle) / 2, in [0, 1]
  bool operator==(const Illumination&) const = default;
};

// Apparent altitude in degrees from the geometric altitude by the rule above.
double refracted_altitude(double geometric_deg);

// TT − UTC in seconds at an instant; ValueError for a date ERFA cannot place at all.
double tt_minus_utc_seconds(int64_t epoch_ms);

// The ephemeris over one stretch of time: Earth orientation, Sun and Moon are computed exactly
// at nodes at most three hours apart and interpolated (cubic) in between, which is what makes a
// 721-sample night cheap; instants outside the stretch are computed directly. Construction may
// throw ValueError (time scales); the object is then immutable and thread-safe.
class Timeline {
 public:
  Timeline(const Observer& observer, int64_t first_ms, int64_t last_ms);
  ~Timeline();
  Timeline(const Timeline&);
  Timeline(Timeline&&) noexcept;
  Timeline& operator=(const Timeline&);
  Timeline& operator=(Timeline&&) noexcept;

  const Observer& observer() const { return observer_; }
  Place place(const Body& body, int64_t epoch_ms) const;
  // Places at many instants (any order); cheaper than one `place` per instant.
  std::vector<Place> places(const Body& body, std::span<const int64_t> times) const;
  // The first instant at or after `start_ms` at which the body's local apparent hour angle is
  // `hour_angle_hours` (in [0, 24)), found by Newton steps on the hour angle; throws
  // RuntimeError when the search does not settle.
  HourAngleHit find_hour_angle(const Body& body, double hour_angle_hours, int64_t start_ms) const;
  Illumination moon_illumination(int64_t epoch_ms) const;

  struct Node;  // one exactly computed instant

 private:
  struct Geo;  // geocentric apparent CIRS vector and equation of the origins at one instant
  struct Weights {
    std::size_t first = 0;
    std::size_t used = 0;
    double w[4] = {};
  };
  Geo geocentric(const Body& body, int64_t epoch_ms) const;
  Weights weights(int64_t epoch_ms) const;
  Place topocentric(const Geo& geo, int64_t epoch_ms) const;

  Observer observer_;
  double site_au_[3] = {0.0, 0.0, 0.0};  // terrestrial geocentric position of the observer
  std::vector<Node> nodes_;
};

// Direct computation at one instant (no interpolation).
Place place(const Body& body, const Observer& observer, int64_t epoch_ms);
HourAngleHit find_hour_angle(const Body& body, const Observer& observer, double hour_angle_hours,
                             int64_t start_ms);
Illumination moon_illumination(int64_t epoch_ms);

}  // namespace corvane::ephemeris
