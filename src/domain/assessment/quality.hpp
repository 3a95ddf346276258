#pragma once
// Pixel quality: what an exposure actually came out like, from its pixels alone. A measurement
// reads a frame's primary image once and stores a small record in `frame.quality` (sky
// background, noise, maximum, clipped share, size and, on a colour sensor, the background of
// each Bayer colour); a comparison scores every measured raw light against the other lights of
// its capture block and filter with a robust z-score, on the raw background or, where the sky
// of every frame of the group was measured, on how much brighter it was than modelled.
//
// `measure_archive` holds the catalogue activity for the whole call, writes in the caller's
// session and never commits. The comparison only reads. The pure parts are safe on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::quality {

inline constexpr int SAMPLE_STRIDE = 4;         // every 4th row and column is sampled
inline constexpr double MAD_TO_SIGMA = 1.4826;  // median absolute deviation to sigma
inline constexpr int CLIP_PASSES = 2;
inline constexpr double CLIP_SIGMA = 3.0;
inline constexpr double DEFAULT_OUTLIER_Z = 3.0;
inline constexpr double MIN_RELATIVE_SPREAD = 0.005;     // of the group's median background
inline constexpr double MIN_RESIDUAL_SPREAD_MAG = 0.05;  // magnitudes
inline constexpr std::string_view REFERENCE_SESSION = "session median";
inline constexpr std::string_view REFERENCE_RESIDUAL = "model residual";

struct MeasureResult {
  int64_t measured = 0;
  int64_t skipped = 0;  // not found at its recorded place, or the place is not known
  std::vector<std::pair<std::string, std::string>> unreadable;  // (path, error text)
  bool operator==(const MeasureResult&) const = default;
};

struct FrameQuality {
  int64_t frame_id = 0;
  std::optional<int64_t> session_id;
  std::optional<std::string> filter_name;
  std::optional<std::string> captured_at;
  double background = 0.0;
  double noise = 0.0;
  double clipped_fraction = 0.0;
  double background_z = 0.0;  // positive is brighter
  bool outlier = false;
  std::string reference{REFERENCE_SESSION};

  // "ordinary", or e.g. "sky 3.4σ brighter than the rest of its night".
  std::string summary() const;
  bool operator==(const FrameQuality&) const = default;
};

struct SessionQuality {
  std::optional<int64_t> session_id;
  std::optional<std::string> filter_name;
  int64_t frames = 0;
  double background = 0.0;  // median of the stored backgrounds
  double spread = 0.0;      // their median absolute deviation × 1.4826, may be 0
  int64_t outliers = 0;
  bool operator==(const SessionQuality&) const = default;
};

// The quality record of one FITS file's primary image. The pattern passed wins; only when none
// is passed the header's BAYERPAT is read. Non-finite pixels enter no statistic. Fails with
// the OSError kinds (unreadable, not FITS, damaged, larger than its file, "no image data" for a
// primary unit without an image or without one finite pixel) or with ValueError for an image
// that cannot be measured (one axis, an empty axis, more than three axes, too few pixels).
Json measure_file(const std::filesystem::path& path, const std::optional<std::string>& bayer_pattern = std::nullopt);

// A frame the measurement would read: where it lies and how its mosaic is laid out.
struct Candidate {
  int64_t id = 0;
  std::string frame_type;
  std::string relative_path;
  std::optional<std::string> file_name;
  std::optional<std::string> bayer_pattern;
  std::optional<std::string> mount;  // the volume's last known mount
  int64_t size_bytes = 0;            // as the scan recorded it
  std::optional<int64_t> session_id;

  // The stored name, else the last component of the relative path.
  std::string name() const;
  // The file on its volume; none when the volume has no known mount or the stored path would
  // leave it, so a frame is never read relative to the working folder.
  std::optional<std::string> path() const;
  bool operator==(const Candidate&) const = default;
};

// The frames `measure_archive` selects, ordered by relative path: of the given types (a light
// only when its purpose is unset or "science"; no types: every frame), unmeasured ones unless
// `remeasure`.
std::vector<Candidate> candidates(db::Session& db, const std::vector<std::string>& frame_types = {"light"},
                                  bool remeasure = false);
// Stores one measurement: `quality` and its time (now, whole seconds); nothing else.
void store(db::Session& db, int64_t frame_id, const Json& quality);

// (number from 1, total, file name), once per frame before it is read.
using MeasureProgress = std::function<void(int64_t, int64_t, const std::string&)>;

// Measures the selected frames: of the given types (a light only when its purpose is unset or
// "science"; no types: every frame), unmeasured ones unless `remeasure`. A frame whose volume
// has no known mount, or whose stored path leaves its volume, is skipped unopened like one not
// found; a file that cannot be measured is listed and the run goes on with the next. Any other
// error ends the run.
MeasureResult measure_archive(db::Session& db, const std::vector<std::string>& frame_types = {"light"},
                              bool remeasure = false, const MeasureProgress& on_progress = {});

// Magnitudes by which the measured sky was brighter than predicted (the negated mean of the
// lines' differences), or absent.
std::optional<double> excess_brightness(const std::optional<Json>& sky_measured);

// Every measured raw light scored within its (block, filter) group, ordered by capture time
// text and id. A given but empty list of blocks returns nothing without reading.
std::vector<FrameQuality> frame_quality(db::Session& db, double outlier_z = DEFAULT_OUTLIER_Z,
                                        const std::optional<std::vector<int64_t>>& session_ids = std::nullopt);

// One row per (block, filter) group, most outliers first; with `session_ids` only those blocks'
// groups (a given but empty list returns nothing without reading).
std::vector<SessionQuality> session_quality(db::Session& db, double outlier_z = DEFAULT_OUTLIER_Z,
                                            const std::optional<std::vector<int64_t>>& session_ids = std::nullopt);

namespace detail {
struct Background {
  double level = 0.0;
  double noise = 0.0;
};
// Clipped mean and robust sigma of a sample (consumed); ValueError for an empty sample.
Background robust_background(std::vector<double> values);
// Robust z-scores with a relative floor (times the absolute centre) and an absolute floor.
std::vector<double> robust_z(const std::vector<double>& values, double relative_floor = 0.0,
                             double absolute_floor = 0.0);
// The median of the values (mean of the two middle ones for an even count); reorders them.
double median(std::vector<double>& values);
}  // namespace detail

}  // namespace corvane::quality
