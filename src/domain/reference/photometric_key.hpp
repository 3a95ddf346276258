#pragma once
// The group over which a light's measured sky brightness is fitted, and the stored record of
// that measurement (`frame.sky_measured`). The writer (the sky measurement) and every reader
// (the assessment, the pixel-quality comparison, the filter-change withdrawal) agree through
// these declarations. Pure values; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "util/json.hpp"

namespace corvane::photometric_key {

// Everything that sets the conversion from ADU to sky brightness. Optics belong to it because
// the sky per pixel follows the focal ratio. Equal only when all ten fields are exactly equal
// (absent equals absent).
struct PhotometricKey {
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;
  std::optional<std::string> read_mode;
  std::optional<std::string> filter;
  std::optional<double> exposure_seconds;

  // The same key with only its filter replaced.
  PhotometricKey with_filter(std::optional<std::string> other) const;
  // "instrument · telescope · 300 s · gain 100 · filter": "?" without an instrument, the
  // telescope only when it is non-empty, exposure and gain only when present, and
  // "(no filter name)" without a filter. Stored as the measurement's `group`.
  std::string label() const;
  bool operator==(const PhotometricKey&) const = default;
};

struct PhotometricKeyHash {
  size_t operator()(const PhotometricKey& key) const noexcept;
};

// The key of a frame, from its columns (`binning_x` as the binning).
PhotometricKey key_of(const db::Frame& frame);

// One measured line of a `sky_measured` record. Read member by member: a member that is
// missing or of the wrong shape is absent.
struct MeasuredLine {
  std::string line;  // "Ha", "OIII", "SII", "Hb" or "RGB"
  std::optional<std::string> channel;  // "r", "g" or "b"
  std::optional<double> measured_mag;   // mag/arcsec²
  std::optional<double> error_mag;
  std::optional<double> predicted_mag;
  std::optional<double> difference_mag;  // measured minus predicted; negative is brighter
  bool operator==(const MeasuredLine&) const = default;
};

// The stored measurement of one raw light, keys in their stored order.
struct SkyMeasured {
  std::string computed_at;  // one stamp per run, whole seconds, "+00:00"
  std::string group;        // `label` of the frame's key
  double pedestal = 0.0;
  std::string pedestal_source;
  std::vector<MeasuredLine> lines;  // in the order of the filter's bands
  bool operator==(const SkyMeasured&) const = default;
};

// The stored JSON form: magnitudes and the pedestal rounded to 3 decimals (half to even),
// `difference_mag` rounded from the unrounded difference the caller passes.
Json to_json(const SkyMeasured& record);

// The measured lines of a stored value. Null, a value that is not an object, or a "lines" that
// is not a list give none; entries that are not objects or carry no text "line" are skipped.
std::vector<MeasuredLine> measured_lines(const std::optional<Json>& stored);

}  // namespace corvane::photometric_key
