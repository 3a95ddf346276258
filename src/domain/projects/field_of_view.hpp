#pragma once
// A project's field of view as one read model: the single-field figures with their sources
// (field_figures), the distinct pointings its capture blocks cover (panels), and the deep-sky
// objects in the frame. A mosaic is read with its panels' project ids. Reads only, in the
// caller's session; the deep-sky catalogue is loaded on first use and its load error reaches
// the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/projects/field_figures.hpp"

namespace corvane::field_of_view {

using field_figures::Centre;
using field_figures::Conflict;
using field_figures::Rotation;
using field_figures::SetupOptics;
using field_figures::Target;
using field_figures::Value;

// The most panels a field has; further pointings are only counted.
inline constexpr int PANEL_LIMIT = 24;
// A capture block joins a panel within this share of the panel's frame diagonal …
inline constexpr double PANEL_SEPARATION_SHARE = 0.2;
// … or within this many arcminutes when the panel has no field size.
inline constexpr double PANEL_SEPARATION_FALLBACK_ARCMIN = 5.0;
// The largest relative difference of focal length or pixel size through the same optics.
inline constexpr double PANEL_OPTICS_TOLERANCE = 0.02;
inline constexpr int CANDIDATE_LIMIT = 400;
inline constexpr int OBJECT_LIMIT = 30;

// One distinct pointing. Offsets are degrees in the tangent plane of the project centre.
struct FieldPanel {
  int index = 0;
  double ra_deg = 0;
  double dec_deg = 0;
  double east_deg = 0;
  double north_deg = 0;
  std::optional<double> width_arcmin;
  std::optional<double> height_arcmin;
  std::optional<double> rotation_deg;  // established on the sky
  bool rotation_known = false;
  int64_t sessions = 0;
  int64_t lights = 0;
  std::optional<std::string> first_night;
  std::optional<std::string> last_night;
  std::vector<int64_t> session_ids;  // in the order they joined
  std::optional<int64_t> project_id;  // the project owning most of its lights
  std::optional<std::string> name;    // that project's name, when read over mosaic panels
  std::optional<double> planned_rotation_deg;

  std::optional<double> preview_rotation_deg() const { return rotation_known ? rotation_deg : planned_rotation_deg; }
  const std::optional<std::string>& label() const { return name; }
  bool has_field() const { return width_arcmin && height_arcmin; }
  std::optional<double> half_width_deg() const;
  std::optional<double> half_height_deg() const;
  std::optional<double> diagonal_arcmin() const;
  double separation_arcmin() const;
  bool operator==(const FieldPanel&) const = default;
};

// A catalogue object in the frame, or possibly in it: `certain` is false only when the frame's
// orientation is open and the object lies between its inscribed and circumscribed circles.
struct FieldObject {
  std::string name;
  std::string common;
  std::string type;
  std::optional<double> mag;
  std::optional<double> size_arcmin;
  double separation_arcmin = 0;  // great-circle distance from the field centre
  double east_deg = 0;
  double north_deg = 0;
  bool certain = false;
  double ra_deg = 0;
  double dec_deg = 0;
  std::optional<double> minor_arcmin;
  std::optional<double> pa_deg;

  std::string label() const { return common.empty() ? name : name + " (" + common + ")"; }
  bool operator==(const FieldObject&) const = default;
};

// The box, in degrees about the project centre, that every panel with a field fits in.
struct Bounds {
  double min_east = 0;
  double max_east = 0;
  double min_north = 0;
  double max_north = 0;
  bool operator==(const Bounds&) const = default;
};

struct Framing {
  int64_t project_id = 0;
  std::string project_name;
  Target target;
  std::optional<SetupOptics> setup;
  std::vector<std::string> setup_names;
  std::optional<Centre> centre;
  int64_t lights = 0;
  Value focal_length;
  Value native_focal_length;  // before any reducer
  std::optional<double> reducer;
  Value pixel_size;
  Value sensor_width;
  Value sensor_height;
  Value binning;
  Rotation rotation;
  std::optional<double> pixel_scale_arcsec;
  std::optional<double> width_arcmin;
  std::optional<double> height_arcmin;
  std::vector<FieldObject> objects;
  std::vector<std::string> missing;
  std::vector<Conflict> conflicts;
  std::vector<FieldPanel> panels;
  int64_t panels_omitted = 0;

  bool has_field() const { return width_arcmin && height_arcmin; }
  // Several pieces of sky: the single-field figures then stand for the dominant framing only.
  bool several_fields() const { return panels.size() > 1 || panels_omitted > 0; }
  std::optional<Bounds> panel_bounds() const;
  std::optional<double> diagonal_arcmin() const;
  // Distinct sources of focal length, pixel size, sensor width, sensor height and rotation.
  std::vector<std::string> sources() const;
  bool ambiguous_setup() const { return setup_names.size() > 1; }
  // How far the confirmed catalogue position lies from the field centre.
  std::optional<double> target_offset_arcmin() const;
  bool operator==(const Framing&) const = default;
};

// The field of view of the project, widened to the given mosaic panel ids; absent when no
// project has that id.
std::optional<Framing> framing(db::Session& db, int64_t project_id, const std::vector<int64_t>& panel_ids = {});

}  // namespace corvane::field_of_view
