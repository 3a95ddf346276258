#pragma once
// The inputs of a project's single field of view (focal length, pixel size, sensor size,
// binning, position angle, pointing), each with the source it came from (a person's statement
// beats the headers, which beat the one assigned setup), and what follows from them: pixel
// scale and field size. Nothing is estimated: a missing input leaves the figure absent and a
// missing key names it. Reads run in the caller's session; `set_manual` flushes and leaves the
// commit to the caller.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"

namespace corvane::field_figures {

inline constexpr std::string_view SOURCE_MANUAL = "manual";
inline constexpr std::string_view SOURCE_HEADER = "header";
inline constexpr std::string_view SOURCE_SETUP = "setup";

// Missing inputs, in the order they are listed.
inline constexpr std::string_view NEEDS_CENTRE = "centre";
inline constexpr std::string_view NEEDS_FOCAL_LENGTH = "focal_length";
inline constexpr std::string_view NEEDS_PIXEL_SIZE = "pixel_size";
inline constexpr std::string_view NEEDS_SENSOR = "sensor";
inline constexpr std::string_view NEEDS_ROTATION = "rotation";

// The relative deviation above which header and setup disagree.
inline constexpr double CONFLICT_TOLERANCE = 0.005;
// A rotation spread above this means the project was shot at more than one rotation.
inline constexpr double ROTATION_SPREAD_DEG = 2.0;

// One figure and where it came from. For a header figure `frames` counts the lights carrying
// the chosen value and `of_frames` the lights considered.
struct Value {
  std::optional<double> value;
  std::optional<std::string> source;
  int64_t frames = 0;
  int64_t of_frames = 0;

  bool known() const { return value.has_value(); }
  bool unanimous() const { return of_frames > 0 && frames == of_frames; }
  bool operator==(const Value&) const = default;
};

// A position angle with its family (see sky_offsets) and how far the angles behind it spread.
struct Rotation : Value {
  std::optional<std::string> keyword;
  std::optional<double> spread_deg;
  std::optional<double> low_deg;
  std::optional<double> high_deg;

  bool varies() const { return spread_deg && *spread_deg > ROTATION_SPREAD_DEG; }
  // Established on the sky: stated by a person, or from a plate solution or CROTA2. Only such
  // an angle decides which objects fall inside the frame.
  bool sky_known() const;
  std::optional<double> sky_value() const { return sky_known() ? value : std::nullopt; }
  // A capture program's planned angle: drawn as a preview, proves nothing.
  bool planned() const;
  std::optional<double> preview_value() const { return sky_known() || planned() ? value : std::nullopt; }
  bool rotator_only() const { return known() && !sky_known() && !planned(); }
  bool operator==(const Rotation&) const = default;
};

// Where a project points: the median pointing of its positioned lights and how far the
// farthest of them lies from it.
struct Centre {
  double ra_deg = 0;
  double dec_deg = 0;
  int64_t frames = 0;
  double scatter_arcmin = 0;

  double ra_hours() const { return ra_deg / 15.0; }
  bool operator==(const Centre&) const = default;
};

// The object a project is meant to show; positioned once somebody confirmed its position.
struct Target {
  std::string name;
  std::optional<std::string> catalog_id;
  std::optional<std::string> common_name;
  std::optional<std::string> object_type;
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;

  bool positioned() const { return ra_deg && dec_deg; }
  bool operator==(const Target&) const = default;
};

// The one setup assigned to the project's capture blocks, with what of its sensor is filled in.
struct SetupOptics {
  int64_t setup_id = 0;
  std::string name;
  std::string camera_name;
  std::string telescope_name;
  std::optional<int64_t> sensor_width_px;
  std::optional<int64_t> sensor_height_px;
  std::optional<double> pixel_size_um;
  std::optional<double> focal_reducer;

  bool specified() const {
    return sensor_width_px.value_or(0) != 0 && sensor_height_px.value_or(0) != 0 && pixel_size_um.value_or(0) != 0;
  }
  bool operator==(const SetupOptics&) const = default;
};

// A figure on which the headers and the setup disagree ("pixel_size", "sensor_width",
// "sensor_height").
struct Conflict {
  std::string what;
  double header = 0;
  double setup = 0;

  double deviation() const { return setup == 0 ? 0.0 : std::fabs(header - setup) / setup; }
  bool operator==(const Conflict&) const = default;
};

// The position angle one stored header states, with the capture block of its light.
struct HeaderAngle {
  std::optional<int64_t> session_id;
  double angle_deg = 0;
  std::string family;
  bool operator==(const HeaderAngle&) const = default;
};

// Counts of a setting over lights; the most common value wins and, among equally common ones,
// the smaller, so that the answer does not depend on the order in which lights are read.
class Tally {
 public:
  explicit Tally(int decimals = 4) : decimals_(decimals) {}
  // Zero and absent values are not counted; reals are taken to `decimals` places first.
  void add(std::optional<double> value);
  // The winning value and how many lights carry it.
  std::optional<std::pair<double, int64_t>> dominant() const;

 private:
  int decimals_;
  std::map<double, int64_t> raw_;  // exact values first; rounded once per distinct value
};

// Everything the single field is computed from, for a project read together with the given
// mosaic panel ids.
struct Figures {
  std::optional<SetupOptics> setup;
  std::vector<std::string> setup_names;
  int64_t lights = 0;
  Value focal_length;
  Value native_focal_length;
  std::optional<double> reducer;
  Value pixel_size;
  Value sensor_width;
  Value sensor_height;
  Value binning;
  Rotation rotation;
  // The angle of every raw light whose stored header states one, in light order; read once and
  // shared with the per-panel rotations.
  std::vector<HeaderAngle> angles;
  std::optional<Centre> centre;
  std::optional<double> pixel_scale_arcsec;
  std::optional<double> width_arcmin;
  std::optional<double> height_arcmin;
  std::vector<std::string> missing;
  std::vector<Conflict> conflicts;
  bool operator==(const Figures&) const = default;
};

// The figures of `project` (which supplies the manual statements) over `project_ids` (the
// project followed by any mosaic panel ids).
Figures compute(db::Session& db, const db::Project& project, const std::vector<int64_t>& project_ids);

// What `set_manual` changes: an absent member leaves its figure alone; `CLEAR` withdraws it so
// the headers decide again.
struct ManualChange {
  std::optional<std::optional<double>> focal_length_mm;
  std::optional<std::optional<double>> rotation_deg;
};
inline constexpr std::optional<double> CLEAR{};

// Records or withdraws the figures a person states on a project and returns the row. ValueError
// "unknown project {id}", "a focal length must be positive", or "a rotation must be a finite
// angle"; nothing is written before a refusal.
db::Project set_manual(db::Session& db, int64_t project_id, const ManualChange& change);

}  // namespace corvane::field_figures
