#pragma once
// The modelled sky of one night at one place: Sun and Moon on a two-minute grid over a 24-hour
// window from local noon, a fixed target's track, the sky background towards it and the windows
// in which a band of a filter is worth exposing. Pure functions over plain records: no catalogue,
// no shared state; every function may be called from any thread at the same time. Times are
// epoch milliseconds (UTC).

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/sky/ephemeris.hpp"

namespace corvane::night {

// ---- Units and constants -------------------------------------------------------------------

inline constexpr double DEG = 3.14159265358979323846 / 180.0;
inline constexpr double K_EXT = 0.2;        // extinction, magnitudes per airmass
inline constexpr double V_WIDTH_NM = 89.0;  // width of the visual band every fraction refers to
inline constexpr int SAMPLE_STEP_MINUTES = 2;
inline constexpr int SAMPLE_COUNT = 721;
inline constexpr int64_t J2000_MS = ephemeris::J2000_MS;
inline constexpr int64_t DAY_MS = ephemeris::DAY_MS;
inline constexpr int64_t MINUTE_MS = 60'000;
inline constexpr int64_t SAMPLE_STEP_MS = SAMPLE_STEP_MINUTES * MINUTE_MS;

struct LineWavelength {
  std::string_view key;
  double nm;
};
// Centre wavelengths of the emission lines the model knows, in nm.
inline constexpr std::array<LineWavelength, 4> LINE_WAVELENGTHS{{
    {"Ha", 656.3}, {"OIII", 500.7}, {"SII", 671.6}, {"Hb", 486.1}}};
struct LineRank {
  std::string_view key;
  int rank;
};
// Display and evaluation order of the lines.
inline constexpr std::array<LineRank, 4> LINE_ORDER{{{"SII", 0}, {"Ha", 1}, {"OIII", 2}, {"Hb", 3}}};

// The centre of a line, absent for a key the model does not know.
std::optional<double> line_wavelength(std::string_view key);
// The rank of a line key in LINE_ORDER; 99 for any other key.
int line_order(std::string_view key);

// Surface brightness in mag/arcsec² to nanolambert and back (exact inverses; b > 0).
double mag2nl(double v);
double nl2mag(double b);
// Rayleigh weight of scattered light at a band centre relative to V: (550 / centre)^4.
double scattered_light_weight(double centre_nm);
// Kasten and Young (1989); +infinity at or below the horizon.
double airmass(double altitude_deg);

// ---- Time ----------------------------------------------------------------------------------

// A UTC date-time, or absent for an absent instant.
std::optional<QDateTime> to_datetime(std::optional<int64_t> epoch_ms);
// Epoch milliseconds of a date-time; one without a zone (local time) is taken as UTC.
int64_t to_epoch_ms(const QDateTime& time);
// Start of the night's window: 12:00 wall-clock time on the date in an IANA zone the time-zone
// database knows (a skipped or repeated noon takes the offset in force before the transition),
// else 12:00 UTC minus longitude / 15 hours. An empty, unknown or malformed name counts as none.
int64_t window_start_ms(QDate night_date, double longitude, std::string_view timezone = {});
// The same for an ISO date text "YYYY-MM-DD"; ValueError for any other text.
int64_t window_start_ms(std::string_view night_date, double longitude,
                        std::string_view timezone = {});
// The night whose window contains the instant: the date D with window_start_ms(D) <= instant <
// window_start_ms(D + 1 day), under the same zone-else-longitude rule. Observing nights of frames
// are named by it, so a frame's night and its modelled window cannot disagree. ValueError for a
// longitude that is not finite when no known zone is given.
QDate night_of(int64_t instant_ms, double longitude, std::string_view timezone = {});
// Parses "YYYY-MM-DD"; ValueError for any other text or an impossible date.
QDate parse_night_date(std::string_view text);
// The instant at which a zone's clocks show `wall` (epoch ms of the wall time read as UTC); a
// repeated wall time takes its first instant, a skipped one the offset in force before the jump.
int64_t instant_of_wall_time(const QTimeZone& zone, int64_t wall);

// ---- Intervals -----------------------------------------------------------------------------

// Epoch milliseconds [start, end]; windows are ordered lists of intervals that do not overlap.
struct Interval {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Interval&) const = default;
};

// What of the base no cut covers.
std::vector<Interval> subtract(const std::vector<Interval>& base, const std::vector<Interval>& cuts);
// Summed length in minutes.
double duration_minutes(const std::vector<Interval>& intervals);
// Milliseconds of one interval inside the segments.
int64_t overlap_ms(const Interval& interval, const std::vector<Interval>& segments);
// The segments in the given order with gaps of at most `gap_ms` closed.
std::vector<Interval> merge_segments(const std::vector<Interval>& segments, int64_t gap_ms);

namespace detail {
enum class Test { Below, Above };  // strict: value < threshold, value > threshold
enum class Direction { Downward, Upward };
// Where the test holds, edges interpolated between samples (the model's region finder).
std::vector<Interval> regions(std::span<const int64_t> times, std::span<const double> values,
                              double threshold, Test test);
// The first crossing of the threshold in a direction, interpolated; absent when none.
std::optional<int64_t> first_cross(std::span<const int64_t> times, std::span<const double> values,
                                   double threshold, Direction direction);
}  // namespace detail

// ---- Night ---------------------------------------------------------------------------------

struct NightResult {
  int64_t window_start_ms = 0;
  int64_t window_end_ms = 0;  // start + one day
  double latitude = 0.0;      // degrees north
  double longitude = 0.0;     // degrees east
  std::vector<int64_t> times;        // 721 samples, two minutes apart, both ends included
  std::vector<double> sun_altitude;  // apparent altitude of the centre, degrees
  std::vector<double> moon_altitude;
  std::optional<int64_t> astronomical_dusk_ms;  // first downward crossing of −12°
  std::optional<int64_t> night_begin_ms;        // first downward crossing of −18°
  std::optional<int64_t> night_end_ms;          // first upward crossing of −18°
  std::optional<int64_t> astronomical_dawn_ms;  // first upward crossing of −12°
  std::vector<Interval> astronomical_night;     // Sun below −18°
  std::vector<Interval> moon_up;                // Moon above 0°
  std::vector<Interval> moon_free;              // astronomical night without the Moon
  double night_minutes = 0.0;
  double moon_free_minutes = 0.0;
  int64_t astro_midnight_ms = 0;  // the Sun's lower culmination
  double moon_illumination = 0.0;  // percent, at astronomical midnight
  std::optional<int64_t> moonrise_ms;  // first rise inside the window
  std::optional<int64_t> moonset_ms;   // last set inside the window
  // For the sky model: the Moon's apparent topocentric place of date at every sample, and its
  // phase angle in degrees at astronomical midnight.
  std::vector<double> moon_ra_of_date_rad;
  std::vector<double> moon_dec_of_date_rad;
  double moon_phase_angle_deg = 0.0;

  bool has_night() const { return !astronomical_night.empty(); }
  ephemeris::Observer observer() const { return {latitude, longitude}; }
  bool operator==(const NightResult&) const = default;
};

// The night of a date at a site. ValueError for a latitude outside [−90, 90], coordinates that
// are not finite or a date text that is not "YYYY-MM-DD".
NightResult compute_night(double latitude, double longitude, QDate night_date,
                          std::string_view timezone = {});
NightResult compute_night(double latitude, double longitude, std::string_view night_date,
                          std::string_view timezone = {});

// ---- Target and sky ------------------------------------------------------------------------

struct TargetResult {
  std::vector<double> altitude;  // apparent altitude at each sample of the night, degrees
  int64_t transit_ms = 0;        // upper culmination
  double transit_altitude = 0.0;
  double max_altitude = 0.0;  // on the grid
  double min_altitude = 0.0;
  double ra_of_date_rad = 0.0;  // apparent place of date at astronomical midnight
  double dec_of_date_rad = 0.0;
  bool operator==(const TargetResult&) const = default;
};

// The track of a fixed target at J2000 right ascension and declination in degrees. ValueError
// for a right ascension outside [0, 360) or a declination outside [−90, 90]; nothing is held
// after a refusal.
TargetResult compute_target(const NightResult& night, double ra_deg, double dec_deg);

struct SkySample {
  int64_t t = 0;
  double altitude = 0.0;            // the target's, degrees
  double magnitude = 0.0;           // total sky brightness towards the target, mag/arcsec²
  double light_pollution_nl = 0.0;  // the site's own glow
  double scattered_nl = 0.0;        // twilight plus moonlight
  double twilight_nl = 0.0;
  double moon_nl = 0.0;
  std::optional<double> moon_separation_deg;
  bool operator==(const SkySample&) const = default;
};

struct SkyResult {
  std::vector<SkySample> samples;
  double sqm_zenith = 0.0;
  bool operator==(const SkyResult&) const = default;
};

// The sky background towards the target at every sample (moonlight after Krisciunas and
// Schaefer 1991). ValueError when the target's track does not belong to the night's grid.
SkyResult compute_sky(const NightResult& night, const TargetResult& target, double sqm_zenith);

// One band to judge: an emission line of a filter, or the visual channel ("RGB").
struct EvalFilter {
  std::string key;
  std::string label;
  bool broadband = false;
  double wave_f = 1.0;        // weight of scattered light relative to V
  double bandwidth_nm = 0.0;
  bool operator==(const EvalFilter&) const = default;
};

struct WindowSettings {
  double threshold_broadband = 20.6;   // darkest acceptable in-band sky, mag/arcsec²
  double threshold_narrowband = 23.1;
  double min_altitude_deg = 20.0;
  double gap_minutes = 12.0;
  double threshold_for(const EvalFilter& band) const {
    return band.broadband ? threshold_broadband : threshold_narrowband;
  }
  bool operator==(const WindowSettings&) const = default;
};
inline constexpr WindowSettings DEFAULT_SETTINGS{};

EvalFilter broadband_filter(double width_nm = 89.0, std::string label = "RGB");
// KeyError for a line key outside LINE_WAVELENGTHS. The default label is "<key> <width> nm"
// with the width in its shortest general form ("OIII 6 nm").
EvalFilter line_filter(std::string_view line, double bandwidth_nm,
                       std::optional<std::string> label = std::nullopt);

double in_band_magnitude(const SkySample& sample, const EvalFilter& band);
double relative_band_quality(const SkySample& sample, const EvalFilter& band, double sqm_zenith);
double minimum_sky_brightness(const EvalFilter& band,
                              const WindowSettings& settings = DEFAULT_SETTINGS);
bool is_worthwhile(const SkySample& sample, const EvalFilter& band,
                   const WindowSettings& settings = DEFAULT_SETTINGS);
// Where the target stands at least `min_altitude_deg` high, short gaps closed.
std::vector<Interval> above_altitude(const SkyResult& sky,
                                     const WindowSettings& settings = DEFAULT_SETTINGS);
// Where a band is worth exposing, short gaps closed.
std::vector<Interval> worthwhile_segments(const SkyResult& sky, const EvalFilter& band,
                                          const WindowSettings& settings = DEFAULT_SETTINGS);

}  // namespace corvane::night

// A band serves as a memo key: hashed over all five fields that its equality compares. Both
// zeros hash alike because they compare equal.
template <>
struct std::hash<corvane::night::EvalFilter> {
  size_t operator()(const corvane::night::EvalFilter& band) const noexcept {
    const auto real = [](double value) { return std::hash<double>{}(value == 0.0 ? 0.0 : value); };
    size_t seed = std::hash<std::string>{}(band.key);
    for (const size_t part : {std::hash<std::string>{}(band.label), std::hash<bool>{}(band.broadband),
                              real(band.wave_f), real(band.bandwidth_nm)})
      seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};
