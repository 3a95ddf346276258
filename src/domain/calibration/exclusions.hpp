#pragma once
// Calibration series whose measured pixel levels contradict their type, and a person's
// confirmation that such a series is not calibration. A series is one type, one sensor state and
// one exposure; its levels are the stored pixel measurements (`quality` "background"), nothing is
// read from disk, and flats take no part. Nothing acts on a finding until a person confirms it;
// the confirmation is a row of `calibration_exclusion`, keyed by the series so that the same
// material scanned again still matches. No frame and no file is ever changed either way.
//
// `series`, `suspects` and `exclusions` only read; `confirm_exclusion` and `withdraw_exclusion`
// write in the caller's session, flush and leave the commit to the caller (a refused write
// raises CatalogueBusy and leaves the table unchanged). Detection raises nothing of its own:
// frames without a usable measurement are skipped.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/query.hpp"

namespace corvane::exclusions {

inline constexpr int64_t MIN_FRAMES_FOR_SPREAD = 5;
inline constexpr double MIN_SUSPICIOUS_LEVEL_STEP = 0.02;  // of the level
inline constexpr double SPREAD_FACTOR = 10.0;
inline constexpr double MIN_SUSPICIOUS_SPREAD = 0.01;  // relative
inline constexpr double BIAS_EXPOSURE_S = 0.0;

// Type, camera, gain, offset, set temperature, horizontal binning, read mode, exposure: the key of
// a series and of an exclusion row alike.
using SeriesKey = std::tuple<std::string, std::optional<std::string>, std::optional<double>, std::optional<double>,
                             std::optional<double>, std::optional<int64_t>, std::optional<std::string>, double>;
// Camera, gain, offset, set temperature, binning, read mode: neither type nor exposure.
using SensorKey = std::tuple<std::optional<std::string>, std::optional<double>, std::optional<double>,
                             std::optional<double>, std::optional<int64_t>, std::optional<std::string>>;

// One calibration series.
struct Series {
  std::string frame_type;  // "dark", "bias" or "dark_flat"
  std::optional<std::string> instrument;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;  // horizontal
  std::optional<std::string> read_mode;
  double exposure_seconds = 0.0;  // 0.0 for bias and for frames without an exposure
  int64_t frames = 0;             // frames with a background measurement
  double level = 0.0;             // median background, ADU
  double spread = 0.0;            // robust frame-to-frame scatter, ADU
  std::vector<std::string> nights;
  std::optional<std::string> first_captured;
  std::optional<std::string> last_captured;

  SensorKey sensor_key() const;
  // `spread` over `level`; 0.0 for a zero level.
  double relative_spread() const;
  // "2024-03-01T21:05 to 22:40 UTC", the closing date written when it differs; empty without
  // both time stamps.
  std::string taken() const;
  // "dark · ZWO ASI2600MM Pro · 300 s · gain 100 · -10 °C".
  std::string label() const;
  // "600.00 ± 3.00 ADU from 5 frames, taken …".
  std::string measurement() const;
  bool operator==(const Series&) const = default;
};

// "<label> — <measurement>".
std::string series_label(const Series& series);

// A series that cannot be what its header says.
// One failed test in figures, so the interface can word it in its own language.
inline constexpr std::string_view FINDING_BRIGHTER = "brighter";  // than a series of longer exposure
inline constexpr std::string_view FINDING_SCATTER = "scatter";    // far more than the sensor's other series
struct Finding {
  std::string test;  // one of the FINDING_ codes
  // The brighter test: the other series' exposure, both levels and spreads in ADU.
  double other_exposure_seconds = 0.0;
  double level = 0.0;
  double spread = 0.0;
  double other_level = 0.0;
  double other_spread = 0.0;
  // The scatter test: the series' relative spread and the sensor's typical one, as fractions.
  double relative_spread = 0.0;
  double typical_spread = 0.0;
  bool operator==(const Finding&) const = default;
};

struct Suspect {
  Series series;
  std::vector<std::string> reasons;   // English, one per failed test; stored as the exclusion reason
  std::vector<Series> compared_with;  // the siblings the findings rest on, each once
  std::vector<Finding> findings;      // the same tests in the same order, in figures

  // "<series_label>: <reasons joined by '; '>".
  std::string summary() const;
  bool operator==(const Suspect&) const = default;
};

// Confirmed exclusions by key; of two rows with one key the one read last.
using Exclusions = std::map<SeriesKey, db::CalibrationExclusion>;

// Every dark, bias and dark-flat series with measured backgrounds, series without a camera
// first, then by camera name (with case) and exposure; equal keys keep their reading order.
std::vector<Series> series(db::Session& db);
// The same over the rows of `detail::series_query` (or rows laid out alike, in frame id order)
// read by the caller; touches no catalogue.
std::vector<Series> series_of(std::span<const db::Row> rows);

// The suspects among the given series (read with `series` when none are given), sensor state by
// sensor state in the order first met, each in exposure order.
std::vector<Suspect> suspects(db::Session& db, const std::optional<std::vector<Series>>& list = std::nullopt);
// The same over series already read; touches no catalogue.
std::vector<Suspect> suspects(const std::vector<Series>& list);

SeriesKey series_key(const Series& series);
SeriesKey row_key(const db::CalibrationExclusion& row);

Exclusions exclusions(db::Session& db);
// The keys of the exclusions, for `matches_exclusion`.
std::vector<SeriesKey> keys_of(const Exclusions& confirmed);

// Whether a frame (or pool entry) belongs to a confirmed series: same type, camera, binning and
// read mode, equal gain and offset, set temperature within 1 °C and exposure (absent: 0.0)
// within 0.05 s of a key.
bool matches_exclusion(std::span<const SeriesKey> keys, std::string_view frame_type,
                       const std::optional<std::string>& instrument, std::optional<double> gain,
                       std::optional<double> offset, std::optional<double> set_temp_c, std::optional<int64_t> binning,
                       const std::optional<std::string>& read_mode, std::optional<double> exposure_seconds);
bool matches_exclusion(const Exclusions& keys, std::string_view frame_type,
                       const std::optional<std::string>& instrument, std::optional<double> gain,
                       std::optional<double> offset, std::optional<double> set_temp_c, std::optional<int64_t> binning,
                       const std::optional<std::string>& read_mode, std::optional<double> exposure_seconds);

// Records the series as not calibration: one row per key, created with the time of the first
// confirmation, its reason and notes replaced on a second one. Flushed, not committed.
db::CalibrationExclusion confirm_exclusion(db::Session& db, const Series& series, const std::string& reason,
                                           const std::optional<std::string>& notes = std::nullopt);

// Takes the confirmation back: true when a row was deleted (every row of the key), false when the
// series had none. Flushed, not committed.
bool withdraw_exclusion(db::Session& db, const Series& series);

namespace detail {
// A frame's stored background level over `frame AS f`, NULL where the record holds no number.
inline constexpr std::string_view BACKGROUND =
    "CASE WHEN json_valid(f.quality) THEN CASE WHEN json_type(f.quality, '$.background') IN ('integer', 'real')"
    " THEN json_extract(f.quality, '$.background') END END";
// The measured darks, bias and dark flats in id order: type, camera, gain, offset, set
// temperature, horizontal binning, read mode, exposure, background, night, capture time.
query::Sql series_query();
// The scatter of a list of backgrounds: 1.4826 × the median absolute deviation, else the
// interquartile range / 1.349, else the population standard deviation; 0.0 below two values.
double robust_spread(std::vector<double> values);
}  // namespace detail

}  // namespace corvane::exclusions
