/*
 * Computes when a sky target is worth observing during one night. compute_night lays an even time
 * grid over 24 hours from local noon and derives Sun and Moon tracks, crossings and dark
 * intervals. compute_target puts a fixed point on the same grid, and compute_sky joins both by
 * sample index into a brightness per sample. The window functions at the end then turn passing
 * samples into intervals for a filter. Light is summed in nanolamberts, which add linearly, and
 * converted to magnitudes afterwards. Times are UTC epoch milliseconds; local time serves only to
 * place the window and name the night.
 */
#include "domain/sky/night.hpp"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::night {

// ---- Units ---------------------------------------------------------------------------------

std::optional<double> line_wavelength(std::string_view key) {
  for (const auto& line : LINE_WAVELENGTHS)
    if (line.key == key) return line.nm;
  return std::nullopt;
}

// An unknown key gets rank 99 instead of an error, whereas line_filter throws for a key without a
// wavelength.
int line_order(std::string_view key) {
  for (const auto& line : LINE_ORDER)
    if (line.key == key) return line.rank;
  return 99;
}

// A larger magnitude means a darker sky, so the result falls by a factor of about 2.51 per
// magnitude; 22.0 gives about 54 nL.
double mag2nl(double v) { return 34.08 * std::exp(20.7233 - 0.92104 * v); }

// Inverse of mag2nl. The argument must be positive: zero yields infinity and a negative value NaN.
double nl2mag(double b) { return (20.7233 - std::log(b / 34.08)) / 0.92104; }

// Rayleigh scattering goes with the inverse fourth power of wavelength, taken relative to 550 nm.
// A centre of 656 nm gives about 0.49, so scattered light counts half as much there.
double scattered_light_weight(double centre_nm) { return std::pow(550.0 / centre_nm, 4); }

double airmass(double altitude_deg) {
  // The negated test also sends NaN here. At or below the horizon the result is infinite, which
  // compute_sky replaces by its cap.
  if (!(altitude_deg > 0.0)) return std::numeric_limits<double>::infinity();
  // The second term keeps the result finite near the horizon, where 1/sin would diverge: about
  // 1.99 at 30° and about 38 just above 0°.
  return 1.0 / (std::sin(altitude_deg * DEG) + 0.50572 * std::pow(altitude_deg + 6.07995, -1.6364));
}

// ---- Time ----------------------------------------------------------------------------------

std::optional<QDateTime> to_datetime(std::optional<int64_t> epoch_ms) {
  if (!epoch_ms) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*epoch_ms, Qt::UTC);
}

int64_t to_epoch_ms(const QDateTime& time) {
  // A time with the LocalTime spec has its clock reading taken as UTC, so the machine's own zone
  // has no influence: 21:00 becomes 21:00 UTC. Other specs keep their true instant.
  if (time.timeSpec() == Qt::LocalTime)
    return QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch();
  return time.toMSecsSinceEpoch();
}

QDate parse_night_date(std::string_view text) {
  const auto refuse = [&] {
    return ValueError(cat("night date '", text, "' is not a date of the form YYYY-MM-DD"));
  };
  // The length is tested first, because the fixed positions read here and in the loop below exist
  // only in a text of ten characters.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw refuse();
  int parts[3] = {0, 0, 0};
  const size_t begin[3] = {0, 5, 8}, length[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (size_t i = begin[p]; i < begin[p] + length[p]; ++i) {
      // Digits are tested one by one, so signs and blanks inside a field are refused too.
      if (text[i] < '0' || text[i] > '9') throw refuse();
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  const QDate date(parts[0], parts[1], parts[2]);
  // Well-formed text can still name no day, such as 2023-02-30.
  if (!date.isValid()) throw refuse();
  return date;
}

namespace {

// Epoch milliseconds of 12:00 on the date read as UTC.
int64_t noon_as_utc(QDate date) {
  // Whole days since 1970 plus half a day: 2000-01-01 is day 10957, which gives 946,728,000,000,
  // the value of J2000_MS.
  return days_from_civil(date.year(), static_cast<unsigned>(date.month()),
                         static_cast<unsigned>(date.day())) *
             DAY_MS +
         DAY_MS / 2;
}

}  // namespace

// The instant at which the zone's clocks show `wall` (epoch ms of the wall time read as UTC).
// Among several such instants (clocks set back) the first, i.e. the offset in force before the
// transition; when none shows it (clocks set forward) the offset in force before the jump.
int64_t instant_of_wall_time(const QTimeZone& zone, int64_t wall) {
  // Zones differ from UTC by less than a day, so transitions two days around cover every case.
  const int64_t from = wall - 2 * DAY_MS, to = wall + 2 * DAY_MS;
  // A stretch of constant offset, valid from begin up to the begin of the next segment.
  struct Segment {
    int64_t begin;
    int64_t offset_ms;
  };
  std::vector<Segment> segments;
  const QDateTime from_time = QDateTime::fromMSecsSinceEpoch(from, Qt::UTC);
  // The first segment reaches back without limit, so every candidate instant falls into some
  // segment.
  segments.push_back({std::numeric_limits<int64_t>::min(), zone.offsetFromUtc(from_time) * 1000LL});
  if (zone.hasTransitions()) {
    for (const QTimeZone::OffsetData& change :
         zone.transitions(from_time, QDateTime::fromMSecsSinceEpoch(to, Qt::UTC))) {
      const int64_t at = change.atUtc.toMSecsSinceEpoch();
      // The offset looked up at `from` already includes a change at that very instant.
      if (at <= from) continue;
      segments.push_back({at, change.offsetFromUtc * 1000LL});
    }
  }
  // Segments are tried in time order, which makes the earlier of two matches win. If clocks go
  // from +2 h back to +1 h at 01:00 UTC, the wall time 02:30 yields 00:30 UTC, although 01:30 UTC
  // shows it as well.
  for (size_t k = 0; k < segments.size(); ++k) {
    const int64_t candidate = wall - segments[k].offset_ms;
    const int64_t end =
        k + 1 < segments.size() ? segments[k + 1].begin : std::numeric_limits<int64_t>::max();
    if (candidate >= segments[k].begin && candidate < end) return candidate;
  }
  // No segment matched, so the wall time lies in a gap. If clocks go from +1 h to +2 h at 01:00
  // UTC, the times from 02:00 up to 03:00 are skipped; 02:30 with the old offset gives 01:30 UTC,
  // shown as 03:30.
  for (size_t k = 1; k < segments.size(); ++k) {
    const int64_t at = segments[k].begin;
    if (wall >= at + segments[k - 1].offset_ms && wall < at + segments[k].offset_ms)
      return wall - segments[k - 1].offset_ms;
  }
  return wall - zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall, Qt::UTC)) * 1000LL;
}

namespace {

// How a place tells the time of day: the wall clock of a known zone, else local mean solar time.
struct LocalClock {
  std::optional<QTimeZone> zone;
  int64_t offset_ms = 0;  // mean solar time minus UTC, used when there is no zone
};

// An empty or unrecognised zone name falls back to the longitude rather than failing. The
// longitude is checked only on that path, so a valid zone works without a usable one.
LocalClock local_clock(double longitude, std::string_view timezone) {
  if (!timezone.empty()) {
    QTimeZone zone(QByteArray(timezone.data(), static_cast<qsizetype>(timezone.size())));
    if (zone.isValid()) return {std::move(zone), 0};
  }
  if (!std::isfinite(longitude))
    throw ValueError(cat("longitude ", float_text(longitude), " is not a number of degrees"));
  // The Earth turns 15° per hour, east positive: −75° gives −5 hours, or −18,000,000 ms.
  return {std::nullopt, std::llround(longitude / 15.0 * 3'600'000.0)};
}

// Local noon of the date as a UTC instant. With mean solar time at −75° that is 17:00 UTC.
int64_t window_start(const LocalClock& clock, QDate night_date) {
  const int64_t noon = noon_as_utc(night_date);
  return clock.zone ? instant_of_wall_time(*clock.zone, noon) : noon - clock.offset_ms;
}

// Integer division in C++ truncates towards zero, which would put instants before 1970 on the
// wrong day: −1 / DAY_MS is 0, while the floor is −1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t window_start_ms(QDate night_date, double longitude, std::string_view timezone) {
  if (!night_date.isValid()) throw ValueError("the night date is not a valid date");
  return window_start(local_clock(longitude, timezone), night_date);
}

int64_t window_start_ms(std::string_view night_date, double longitude, std::string_view timezone) {
  return window_start_ms(parse_night_date(night_date), longitude, timezone);
}

// Names the night by the date on which its window starts, the counterpart of window_start_ms.
QDate night_of(int64_t instant_ms, double longitude, std::string_view timezone) {
  const LocalClock clock = local_clock(longitude, timezone);
  const int64_t offset =
      clock.zone ? clock.zone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instant_ms, Qt::UTC)) * 1000LL
                 : clock.offset_ms;
  int year = 0;
  unsigned month = 0, day = 0;
  // Taking off half a day makes the date change at noon: 03:00 on 21 June becomes 15:00 on 20 June
  // and belongs to the night of the 20th.
  civil_from_days(floor_div(instant_ms + offset - DAY_MS / 2, DAY_MS), year, month, day);
  QDate night(year, static_cast<int>(month), static_cast<int>(day));
  // The wall clock guess can miss by a day where a zone's noon was skipped or repeated; the
  // windows themselves decide, so a night and its modelled window always agree.
  for (int step = 0; step < 3 && window_start(clock, night) > instant_ms; ++step) night = night.addDays(-1);
  // The `<=` gives an instant exactly at noon to the night that begins there, not to the one
  // before.
  for (int step = 0; step < 3 && window_start(clock, night.addDays(1)) <= instant_ms; ++step)
    night = night.addDays(1);
  return night;
}

// ---- Intervals -----------------------------------------------------------------------------

std::vector<Interval> subtract(const std::vector<Interval>& base, const std::vector<Interval>& cuts) {
  // Each cut is applied to what the earlier cuts left, so cuts may overlap and come in any order.
  // [0, 100] without [20, 30] and [50, 60] leaves [0, 20], [30, 50] and [60, 100].
  std::vector<Interval> current = base;
  for (const Interval& cut : cuts) {
    std::vector<Interval> next;
    next.reserve(current.size() + 1);
    for (const Interval& segment : current) {
      // Intervals that merely touch do not overlap, so the segment stays whole.
      if (cut.end <= segment.start || cut.start >= segment.end) {
        next.push_back(segment);
        continue;
      }
      // A cut inside the segment leaves two pieces, one over an edge leaves one, and one covering
      // it leaves none.
      if (cut.start > segment.start) next.push_back({segment.start, cut.start});
      if (cut.end < segment.end) next.push_back({cut.end, segment.end});
    }
    current = std::move(next);
  }
  // Empty or reversed intervals in the base can pass the loop untouched, or meet no cuts at all,
  // so they are dropped here.
  std::erase_if(current, [](const Interval& i) { return i.end <= i.start; });
  return current;
}

double duration_minutes(const std::vector<Interval>& intervals) {
  int64_t total = 0;
  for (const Interval& i : intervals) total += i.end - i.start;
  return static_cast<double>(total) / MINUTE_MS;
}

// Disjoint pairs give a negative difference, which counts as 0. Segments that overlap one another
// are counted more than once.
int64_t overlap_ms(const Interval& interval, const std::vector<Interval>& segments) {
  int64_t total = 0;
  for (const Interval& s : segments)
    total += std::max<int64_t>(0, std::min(interval.end, s.end) - std::max(interval.start, s.start));
  return total;
}

// Expects segments sorted by start, since each is compared only with the last merged one. With a
// gap of 5, [0, 10], [15, 20], [26, 30] become [0, 20], [26, 30].
std::vector<Interval> merge_segments(const std::vector<Interval>& segments, int64_t gap_ms) {
  if (segments.size() < 2) return segments;
  std::vector<Interval> merged{segments.front()};
  for (size_t i = 1; i < segments.size(); ++i) {
    // The maximum keeps the longer end when a segment lies inside the one before it.
    if (segments[i].start - merged.back().end <= gap_ms)
      merged.back().end = std::max(merged.back().end, segments[i].end);
    else
      merged.push_back(segments[i]);
  }
  return merged;
}

namespace detail {

namespace {
// Time at which the straight line between two samples meets the threshold: −17.9 and −18.1 taken
// 120,000 ms apart cross −18 after 60,000 ms.
int64_t interpolate(int64_t t0, int64_t t1, double v0, double v1, double threshold) {
  if (v0 == v1) return t0;
  return t0 + std::llround((threshold - v0) / (v1 - v0) * static_cast<double>(t1 - t0));
}
}  // namespace

// Intervals in which the value lies strictly beyond the threshold, with edges interpolated between
// samples. Times must ascend; if the spans differ in length, the surplus is ignored.
std::vector<Interval> regions(std::span<const int64_t> times, std::span<const double> values,
                              double threshold, Test test) {
  std::vector<Interval> out;
  const auto holds = [&](double v) { return test == Test::Below ? v < threshold : v > threshold; };
  std::optional<int64_t> open;
  const size_t n = std::min(times.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    const bool now = holds(values[i]);
    if (now && !open) {
      // A region that already holds at the first sample has no earlier neighbour to interpolate
      // from, so it starts at the edge of the data.
      open = i == 0 ? times[0]
                    : interpolate(times[i - 1], times[i], values[i - 1], values[i], threshold);
    } else if (!now && open) {
      out.push_back({*open, interpolate(times[i - 1], times[i], values[i - 1], values[i], threshold)});
      open.reset();
    }
  }
  // A region still open at the end is closed at the last sample, so such an end is no real
  // crossing; the moonset search in compute_night filters it out.
  if (open) out.push_back({*open, times[n - 1]});
  return out;
}

// Reports a change of side only: a series that starts beyond the threshold has no crossing until
// it has come back. Fewer than two samples give none.
std::optional<int64_t> first_cross(std::span<const int64_t> times, std::span<const double> values,
                                   double threshold, Direction direction) {
  const size_t n = std::min(times.size(), values.size());
  for (size_t i = 1; i < n; ++i) {
    const double a = values[i - 1], b = values[i];
    // Equality belongs to one side, so a sample exactly on the threshold counts once: downward on
    // the step that leaves it, upward on the step that reaches it.
    const bool crossed = direction == Direction::Downward ? (a >= threshold && threshold > b)
                                                          : (a < threshold && threshold <= b);
    if (crossed) return interpolate(times[i - 1], times[i], a, b, threshold);
  }
  return std::nullopt;
}

}  // namespace detail

// ---- Night ---------------------------------------------------------------------------------

NightResult compute_night(double latitude, double longitude, QDate night_date,
                          std::string_view timezone) {
  if (!std::isfinite(latitude) || latitude < -90.0 || latitude > 90.0)
    throw ValueError(cat("latitude ", float_text(latitude), " lies outside [-90, 90] degrees"));
  // Checked even when a time zone is given, because the observer's position needs the longitude.
  if (!std::isfinite(longitude))
    throw ValueError(cat("longitude ", float_text(longitude), " is not a number of degrees"));

  NightResult n;
  n.latitude = latitude;
  n.longitude = longitude;
  n.window_start_ms = window_start_ms(night_date, longitude, timezone);
  // The window lasts 24 hours even when a clock change puts the next local noon 23 or 25 hours
  // away, which keeps the sample grid the same for every night.
  n.window_end_ms = n.window_start_ms + DAY_MS;
  n.times.resize(SAMPLE_COUNT);
  for (int k = 0; k < SAMPLE_COUNT; ++k) n.times[k] = n.window_start_ms + k * SAMPLE_STEP_MS;

  const ephemeris::Timeline line(n.observer(), n.window_start_ms, n.window_end_ms);
  const auto sun = line.places(ephemeris::Body::sun(), n.times);
  const auto moon = line.places(ephemeris::Body::moon(), n.times);
  n.sun_altitude.reserve(SAMPLE_COUNT);
  n.moon_altitude.reserve(SAMPLE_COUNT);
  n.moon_ra_of_date_rad.reserve(SAMPLE_COUNT);
  n.moon_dec_of_date_rad.reserve(SAMPLE_COUNT);
  for (int k = 0; k < SAMPLE_COUNT; ++k) {
    n.sun_altitude.push_back(sun[k].altitude_deg);
    n.moon_altitude.push_back(moon[k].altitude_deg);
    n.moon_ra_of_date_rad.push_back(moon[k].ra_of_date_rad);
    n.moon_dec_of_date_rad.push_back(moon[k].dec_of_date_rad);
  }

  using detail::Direction;
  // Each of these four times stays empty if the Sun makes no such crossing in the window, as at
  // high latitudes in summer when it does not sink to −18°.
  n.astronomical_dusk_ms = detail::first_cross(n.times, n.sun_altitude, -12.0, Direction::Downward);
  n.night_begin_ms = detail::first_cross(n.times, n.sun_altitude, -18.0, Direction::Downward);
  n.night_end_ms = detail::first_cross(n.times, n.sun_altitude, -18.0, Direction::Upward);
  n.astronomical_dawn_ms = detail::first_cross(n.times, n.sun_altitude, -12.0, Direction::Upward);
  n.astronomical_night = detail::regions(n.times, n.sun_altitude, -18.0, detail::Test::Below);
  n.moon_up = detail::regions(n.times, n.moon_altitude, 0.0, detail::Test::Above);

  // An hour angle of 12 h is the Sun's lowest passage. If the search does not settle, the sample
  // with the lowest Sun stands in, so later steps always have a midnight.
  try {
    n.astro_midnight_ms =
        line.find_hour_angle(ephemeris::Body::sun(), 12.0, n.window_start_ms).time_ms;
  } catch (const RuntimeError&) {
    const auto lowest = std::min_element(n.sun_altitude.begin(), n.sun_altitude.end());
    n.astro_midnight_ms = n.times[static_cast<size_t>(lowest - n.sun_altitude.begin())];
  }
  // One phase serves the whole night, taken at the midnight found above; compute_sky derives the
  // Moon's intensity from it.
  const ephemeris::Illumination light = line.moon_illumination(n.astro_midnight_ms);
  n.moon_illumination = light.fraction * 100.0;
  n.moon_phase_angle_deg = light.phase_angle_deg;

  n.moon_free = subtract(n.astronomical_night, n.moon_up);
  n.night_minutes = duration_minutes(n.astronomical_night);
  n.moon_free_minutes = duration_minutes(n.moon_free);

  // First real rise: a region beginning at the window start means the Moon was already up, and the
  // minute of margin excludes it.
  for (const Interval& up : n.moon_up)
    if (up.start > n.window_start_ms + MINUTE_MS) {
      n.moonrise_ms = up.start;
      break;
    }
  // Last real set, searched from the end; a region reaching the window end means the Moon is still
  // up. If it sets early and rises again later, moonset precedes moonrise.
  for (auto up = n.moon_up.rbegin(); up != n.moon_up.rend(); ++up)
    if (up->end < n.window_end_ms - MINUTE_MS) {
      n.moonset_ms = up->end;
      break;
    }
  return n;
}

NightResult compute_night(double latitude, double longitude, std::string_view night_date,
                          std::string_view timezone) {
  return compute_night(latitude, longitude, parse_night_date(night_date), timezone);
}

// ---- Target --------------------------------------------------------------------------------

TargetResult compute_target(const NightResult& night, double ra_deg, double dec_deg) {
  if (!std::isfinite(ra_deg) || ra_deg < 0.0 || ra_deg >= 360.0)
    throw ValueError(cat("right ascension ", float_text(ra_deg), "° lies outside [0, 360) degrees"));
  if (!std::isfinite(dec_deg) || dec_deg < -90.0 || dec_deg > 90.0)
    throw ValueError(cat("declination ", float_text(dec_deg), "° lies outside [-90, 90] degrees"));
  // The first and last sample and the extremes below are read without further checks, so at least
  // one sample must exist.
  if (night.times.empty()) throw ValueError("the night holds no samples");

  const ephemeris::Body star = ephemeris::Body::star(ra_deg / 15.0, dec_deg);
  const ephemeris::Timeline line(night.observer(), night.times.front(), night.times.back());
  const auto track = line.places(star, night.times);

  TargetResult r;
  r.altitude.reserve(track.size());
  for (const auto& p : track) r.altitude.push_back(p.altitude_deg);
  // The highest sample is the provisional transit. max_altitude keeps this grid value, so a
  // transit altitude found by the search below can lie slightly above it.
  const auto highest = std::max_element(r.altitude.begin(), r.altitude.end());
  r.transit_ms = night.times[static_cast<size_t>(highest - r.altitude.begin())];
  r.transit_altitude = *highest;
  r.max_altitude = *highest;
  r.min_altitude = *std::min_element(r.altitude.begin(), r.altitude.end());
  try {
    const ephemeris::HourAngleHit hit = line.find_hour_angle(star, 0.0, night.window_start_ms);
    // A meridian passage after the window is ignored and the highest sample within it stays.
    if (hit.time_ms <= night.window_end_ms) {
      r.transit_ms = hit.time_ms;
      r.transit_altitude = hit.altitude_deg;
    }
  } catch (const RuntimeError&) {
    // The grid's highest sample stands.
  }
  // A fixed point hardly moves in one night, so its place at midnight serves compute_sky for the
  // Moon separation at every sample.
  const ephemeris::Place at_midnight = line.place(star, night.astro_midnight_ms);
  r.ra_of_date_rad = at_midnight.ra_of_date_rad;
  r.dec_of_date_rad = at_midnight.dec_of_date_rad;
  return r;
}

// ---- Sky -----------------------------------------------------------------------------------

namespace {

constexpr double MAX_AIRMASS = 5.0;
constexpr double SCATTER_RAYLEIGH = 229086.76527677747;  // 10^5.36

// Krisciunas and Schaefer: moonlight in nanolambert towards a target.
double moonlight_nl(double intensity, double rho_rad, double moon_alt, double target_alt) {
  // Further below the horizon the Moon adds nothing; the fade below has already dropped to about
  // 0.005 at −4°, so the cut makes no visible step.
  if (!(moon_alt > -4.0)) return 0.0;
  // Both altitudes are held just above the horizon, so the path formulas stay in range for a body
  // that has set.
  const double zm = (90.0 - std::max(moon_alt, 0.3)) * DEG;
  const double zt = (90.0 - std::max(target_alt, 0.1)) * DEG;
  const double rho_deg = rho_rad / DEG;
  const double cos_rho = std::cos(rho_rad);
  // The first term is molecular scattering, symmetric about 90°; the second is the glow around the
  // Moon, falling tenfold for every 40° of separation.
  const double scattering =
      SCATTER_RAYLEIGH * (1.06 + cos_rho * cos_rho) + std::pow(10.0, 6.15 - rho_deg / 40.0);
  const double sin_zm = std::sin(zm), sin_zt = std::sin(zt);
  // This path length stays finite, from 1 at the zenith to at most 5 at the horizon.
  const double xm = 1.0 / std::sqrt(1.0 - 0.96 * sin_zm * sin_zm);
  const double xt = 1.0 / std::sqrt(1.0 - 0.96 * sin_zt * sin_zt);
  // Smooth switch at moonrise and moonset: 0.5 at altitude 0°, about 0.995 at +4°.
  const double fade = 0.5 * (1.0 + std::tanh(moon_alt / 1.5));
  // Moonlight is dimmed along the Moon's path, then multiplied by the share that the air along the
  // target's path scatters.
  const double m = scattering * intensity * std::pow(10.0, -0.4 * K_EXT * xm) *
                   (1.0 - std::pow(10.0, -0.4 * K_EXT * xt)) * fade;
  return std::isfinite(m) && m > 0.0 ? m : 0.0;
}

double band_fraction(const EvalFilter& band) {
  return band.broadband ? 1.0 : band.bandwidth_nm / V_WIDTH_NM;
}

// The wavelength weight applies to twilight and moonlight but not to light pollution.
double in_band_nl(const SkySample& sample, const EvalFilter& band) {
  return (sample.light_pollution_nl + sample.scattered_nl * band.wave_f) * band_fraction(band);
}

// Unlike detail::regions, runs begin and end on sample times without interpolation; a run ends at
// the first failing sample. Interruptions up to gap_minutes are bridged, so a result may contain
// samples that fail the test.
template <class Passes>
std::vector<Interval> runs(const SkyResult& sky, const WindowSettings& settings, Passes passes) {
  std::vector<Interval> out;
  if (sky.samples.empty()) return out;
  std::optional<int64_t> open;
  for (const SkySample& s : sky.samples) {
    const bool ok = passes(s);
    if (ok && !open) open = s.t;
    if (!ok && open) {
      out.push_back({*open, s.t});
      open.reset();
    }
  }
  if (open) out.push_back({*open, sky.samples.back().t});
  return merge_segments(out, std::llround(settings.gap_minutes * MINUTE_MS));
}

}  // namespace

SkyResult compute_sky(const NightResult& night, const TargetResult& target, double sqm_zenith) {
  const size_t n = night.times.size();
  // Sun, Moon and target are joined by index alone, so all tracks must have the grid's length.
  if (target.altitude.size() != n || night.sun_altitude.size() != n ||
      night.moon_altitude.size() != n || night.moon_ra_of_date_rad.size() != n ||
      night.moon_dec_of_date_rad.size() != n)
    throw ValueError("the target's track does not belong to the night's samples");

  const double alpha = night.moon_phase_angle_deg;
  const double lp0 = mag2nl(sqm_zenith);
  // Brightness of the Moon from its phase angle: about 0.029 at 0° and 0.0026 at 90°, an eleventh
  // of the full Moon.
  const double intensity =
      std::pow(10.0, -0.4 * (3.84 + 0.026 * std::abs(alpha) + 4e-9 * std::pow(alpha, 4)));
  const double sin_dt = std::sin(target.dec_of_date_rad), cos_dt = std::cos(target.dec_of_date_rad);

  SkyResult sky;
  sky.sqm_zenith = sqm_zenith;
  sky.samples.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double ht = target.altitude[i];
    const double x = airmass(ht);
    // The cap also covers a target below the horizon, whose airmass is infinite, and limits the
    // boost to 5^0.7, about 3.1.
    const double x_eff = std::isfinite(x) ? std::min(x, MAX_AIRMASS) : MAX_AIRMASS;
    const double boost = std::pow(x_eff, 0.7);
    const double lp = lp0 * boost;
    // Twilight equals 22 mag with the Sun at −18° and brightens by 0.58 mag per degree: 18.52 at
    // −12°. Below −18° it quickly becomes negligible.
    const double tw = mag2nl(22.0 - 0.58 * (night.sun_altitude[i] + 18.0)) * boost;
    const double dm = night.moon_dec_of_date_rad[i];
    // Cosine of the separation from both places of date. Rounding can push it just past ±1, where
    // acos would return NaN.
    const double cos_rho = std::clamp(
        sin_dt * std::sin(dm) +
            cos_dt * std::cos(dm) * std::cos(target.ra_of_date_rad - night.moon_ra_of_date_rad[i]),
        -1.0, 1.0);
    const double rho = std::acos(cos_rho);
    const double moon = moonlight_nl(intensity, rho, night.moon_altitude[i], ht);
    SkySample s;
    s.t = night.times[i];
    s.altitude = ht;
    // Moonlight gets no boost, since moonlight_nl already accounts for the target's path.
    s.magnitude = nl2mag(lp + tw + moon);
    s.light_pollution_nl = lp;
    s.scattered_nl = tw + moon;
    s.twilight_nl = tw;
    s.moon_nl = moon;
    s.moon_separation_deg = rho / DEG;
    sky.samples.push_back(s);
  }
  return sky;
}

// The weight of 1 leaves scattered light unchanged, and band_fraction ignores the width of a
// broadband filter.
EvalFilter broadband_filter(double width_nm, std::string label) {
  return EvalFilter{"RGB", std::move(label), true, 1.0, width_nm};
}

EvalFilter line_filter(std::string_view line, double bandwidth_nm, std::optional<std::string> label) {
  const std::optional<double> centre = line_wavelength(line);
  if (!centre) throw KeyError(cat("'", line, "' is not an emission line of the night model"));
  std::string text = label ? std::move(*label) : cat(line, " ", format_g(bandwidth_nm, 6), " nm");
  return EvalFilter{std::string(line), std::move(text), false, scattered_light_weight(*centre),
                    bandwidth_nm};
}

double in_band_magnitude(const SkySample& sample, const EvalFilter& band) {
  return nl2mag(in_band_nl(sample, band));
}

double relative_band_quality(const SkySample& sample, const EvalFilter& band, double sqm_zenith) {
  const double current = in_band_nl(sample, band);
  // Guards the division; no light in the band counts as best quality.
  if (!(current > 0.0)) return 1.0;
  // The reference is the zenith sky with light pollution alone. The band fraction cancels in the
  // ratio, so a line filter gains only through its scattering weight. At airmass 2 without Moon or
  // twilight, the quality is about 0.62.
  const double optimum = mag2nl(sqm_zenith) * band_fraction(band);
  return std::clamp(optimum / current, 0.0, 1.0);
}

double minimum_sky_brightness(const EvalFilter& band, const WindowSettings& settings) {
  const double threshold = settings.threshold_for(band);
  if (band.broadband) return threshold;
  // Turns the in-band threshold into one for the whole V band: a filter a tenth as wide tolerates
  // a sky 2.5 mag brighter. The scattering weight is not included, whereas is_worthwhile applies
  // it.
  return threshold + 2.5 * std::log10(band.bandwidth_nm / V_WIDTH_NM);
}

bool is_worthwhile(const SkySample& sample, const EvalFilter& band, const WindowSettings& settings) {
  if (sample.altitude < settings.min_altitude_deg) return false;
  // Larger magnitudes are darker, so the sky must reach at least the threshold.
  return in_band_magnitude(sample, band) >= settings.threshold_for(band);
}

std::vector<Interval> above_altitude(const SkyResult& sky, const WindowSettings& settings) {
  return runs(sky, settings,
              [&](const SkySample& s) { return s.altitude >= settings.min_altitude_deg; });
}

std::vector<Interval> worthwhile_segments(const SkyResult& sky, const EvalFilter& band,
                                          const WindowSettings& settings) {
  return runs(sky, settings, [&](const SkySample& s) { return is_worthwhile(s, band, settings); });
}

}  // namespace corvane::night
