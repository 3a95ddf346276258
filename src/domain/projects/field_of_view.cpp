/*
 * Builds the read model of a project's framing from its single-field figures, its capture blocks
 * and the deep-sky catalogue. Positioned lights are first reduced to one pointing per capture
 * block, and the blocks are sorted with the largest first. They then found or join panels in that
 * order, so the sort decides where the panels lie. Panels must exist before objects are looked up,
 * because with more than one sized panel an object is tested against the panels instead of the
 * single field. Panel and object offsets are tangent-plane degrees about the project centre, while
 * field sizes are arcminutes.
 */
#include "domain/projects/field_of_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/target_identification.hpp"

namespace corvane::field_of_view {
namespace {

// Arcseconds per radian divided by 1000, so that micrometres over millimetres give arcseconds per
// pixel: 4 um at 825.06 mm is 1.0, and 6000 such pixels span 100 arcminutes.
constexpr double PLATE_SCALE = 206.265;

using field_figures::Figures;
using field_figures::Tally;

// Turns a zero into an absent value, so that a zero size or factor counts as unknown instead of
// entering the panel arithmetic.
std::optional<double> non_zero(std::optional<double> value) {
  return value && *value != 0 ? value : std::nullopt;
}

std::optional<double> dominant(const Tally& tally) {
  const auto best = tally.dominant();
  return best ? std::optional<double>(best->first) : std::nullopt;
}

// One capture block's positioned lights, reduced to its pointing and optics.
struct Pointing {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<int64_t> project_id;
  double ra_deg = 0;
  double dec_deg = 0;
  // As the headers state it; the reducer is applied later, in panels_of.
  std::optional<double> focal_length;
  std::optional<double> pixel_size;
  std::optional<double> width;
  std::optional<double> height;
  int64_t lights = 0;
};

// Collects the raw lights that have both coordinates by capture block, then takes the median
// pointing and the most common optics of each. Lights without a position do not count towards a
// block's size.
std::vector<Pointing> session_pointings(db::Session& db, const std::vector<int64_t>& project_ids) {
  struct Block {
    std::optional<std::string> night;
    std::optional<int64_t> project_id;
    std::vector<std::pair<double, double>> positions;
    Tally focal, pixel, width, height;
  };
  std::map<int64_t, Block> blocks;
  const query::Sql sql =
      query::Sql(
          "SELECT f.session_id, s.session_date, s.project_id, f.frame_ra_deg, f.frame_dec_deg, f.focal_length_mm,"
          " f.pixel_size_um, f.image_width, f.image_height FROM frame AS f JOIN session AS s ON s.id = f.session_id"
          " WHERE f.frame_ra_deg IS NOT NULL AND f.frame_dec_deg IS NOT NULL AND ") +
      query::in_list("f.project_id", project_ids) + query::Sql(" AND ") + raw_data::raw_lights("f");
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    auto [it, added] = blocks.try_emplace(row.integer(0));
    Block& b = it->second;
    // Night and project belong to the joined session row and repeat on each of its lights, so the
    // first row settles them.
    if (added) {
      b.night = row.opt_text(1);
      b.project_id = row.opt_integer(2);
    }
    b.positions.emplace_back(row.real(3), row.real(4));
    b.focal.add(row.opt_real(5));
    b.pixel.add(row.opt_real(6));
    b.width.add(row.opt_real(7));
    b.height.add(row.opt_real(8));
  });

  std::vector<Pointing> out;
  for (const auto& [id, b] : blocks) {
    const auto centre = target_identification::median_pointing(b.positions);
    // Without a median pointing the block can neither found nor join a panel, so its lights appear
    // in no panel's count.
    if (!centre.ra_deg || !centre.dec_deg) continue;
    // The values are matched to the members of Pointing by position. Width, height and the other
    // optics share one type, so a swapped pair would still compile.
    out.push_back({id, b.night, b.project_id, *centre.ra_deg, *centre.dec_deg, dominant(b.focal), dominant(b.pixel),
                   dominant(b.width), dominant(b.height), static_cast<int64_t>(b.positions.size())});
  }
  // The block a project is mostly about founds the first panel; outliers are measured against it.
  std::sort(out.begin(), out.end(), [](const Pointing& a, const Pointing& b) {
    if (a.lights != b.lights) return a.lights > b.lights;
    // At equal light counts a block without a night comes before a dated one. Once this is
    // settled, two nights that still differ are both present, which makes the dereference in the
    // next comparison valid. The session id breaks the last tie, so the panels do not depend on
    // the order in which rows arrive.
    if (a.night.has_value() != b.night.has_value()) return !a.night.has_value();
    if (a.night != b.night) return *a.night < *b.night;
    return a.session_id < b.session_id;
  });
  return out;
}

// A panel while blocks are still joining it; pointing and optics are its founding block's.
struct Building {
  double ra_deg = 0;
  double dec_deg = 0;
  std::optional<double> focal_length;
  std::optional<double> pixel_size;
  std::optional<double> width;
  std::optional<double> height;
  // Set only when the founding block has focal length, pixel size, width and height; otherwise
  // joining falls back to a fixed distance.
  std::optional<double> width_arcmin;
  std::optional<double> height_arcmin;
  int64_t lights = 0;
  std::vector<int64_t> session_ids;
  std::vector<std::string> nights;
  std::vector<std::pair<std::optional<int64_t>, int64_t>> project_lights;  // in the order met
  std::vector<double> sky_angles;
  std::vector<double> planned_angles;

  // Adds to the panel total and to the project's own entry. Lights without a project share one
  // entry, since two absent ids compare equal.
  void add_lights(std::optional<int64_t> project, int64_t count) {
    lights += count;
    for (auto& [id, n] : project_lights) {
      if (id == project) {
        n += count;
        return;
      }
    }
    project_lights.emplace_back(project, count);
  }
};

// Two absent values match, but an absent one never matches a known one. The difference is taken
// relative to the block, so a 500 mm panel accepts a 510 mm block (10/510 = 0.0196) and refuses a
// 490 mm one (10/490 = 0.0204).
bool optics_match(std::optional<double> panel, std::optional<double> block) {
  if (!panel || !block) return !panel && !block;
  return *block != 0 && std::fabs(*panel - *block) / *block <= PANEL_OPTICS_TOLERANCE;
}

// Groups the blocks greedily into panels, orders these by night, and converts them to offsets from
// the project centre. Returns the panels with the number of blocks left out by the limit; without
// a centre there is nothing to measure offsets from, so both are empty.
std::pair<std::vector<FieldPanel>, int64_t> panels_of(db::Session& db, const std::vector<int64_t>& project_ids,
                                                      const Figures& figures,
                                                      const std::map<int64_t, std::string>& names) {
  std::vector<FieldPanel> panels;
  int64_t omitted = 0;
  if (!figures.centre) return {panels, omitted};

  std::map<int64_t, std::pair<std::vector<double>, std::vector<double>>> block_angles;  // sky, planned
  for (const auto& a : figures.angles) {
    if (!a.session_id) continue;
    // Sky angles and planned ones are kept apart because only the former make a panel's rotation
    // known. Angles of any other family are dropped and never turn a panel.
    if (a.family == sky_offsets::FROM_WCS || a.family == sky_offsets::FROM_CROTA) {
      block_angles[*a.session_id].first.push_back(a.angle_deg);
    } else if (a.family == sky_offsets::FROM_NINA_PLANNED) {
      block_angles[*a.session_id].second.push_back(a.angle_deg);
    }
  }
  const std::optional<double> reducer = non_zero(figures.reducer);

  std::vector<Building> building;
  for (const Pointing& p : session_pointings(db, project_ids)) {
    // A block whose lights state no value borrows the project's figure, so it can still be
    // compared and sized.
    const auto pixel = non_zero(p.pixel_size ? p.pixel_size : figures.pixel_size.value);
    const auto width = non_zero(p.width ? p.width : figures.sensor_width.value);
    const auto height = non_zero(p.height ? p.height : figures.sensor_height.value);
    std::optional<double> focal = p.focal_length;
    // Scaled before any comparison, so panels hold the effective length: 1000 mm with a 0.8
    // reducer becomes 800 mm.
    if (focal && reducer) *focal *= *reducer;

    Building* joined = nullptr;
    // The first panel that fits wins, not the nearest, and joining never moves it. A chain of
    // slightly shifted blocks therefore cannot drag a panel across the sky.
    for (Building& panel : building) {
      if (!optics_match(panel.focal_length, focal) || !optics_match(panel.pixel_size, pixel)) continue;
      const auto [east, north] = sky_offsets::tangent_offsets(p.ra_deg, p.dec_deg, panel.ra_deg, panel.dec_deg);
      // A panel of 80 by 60 arcminutes has a diagonal of 100, so blocks within 20 arcminutes of
      // its founding pointing join it.
      const double limit = panel.width_arcmin && panel.height_arcmin
                               ? PANEL_SEPARATION_SHARE * std::hypot(*panel.width_arcmin, *panel.height_arcmin)
                               : PANEL_SEPARATION_FALLBACK_ARCMIN;
      if (std::hypot(east, north) * 60.0 <= limit) {
        joined = &panel;
        break;
      }
    }
    if (joined == nullptr) {
      // The limit stops new panels only: later blocks that fit an existing panel still join it. An
      // omitted block adds no lights, nights or angles anywhere.
      if (static_cast<int>(building.size()) >= PANEL_LIMIT) {
        ++omitted;
        continue;
      }
      Building panel{.ra_deg = p.ra_deg,
                     .dec_deg = p.dec_deg,
                     .focal_length = focal,
                     .pixel_size = pixel,
                     .width = width,
                     .height = height};
      // Binning does not enter: a block's own pixel size already describes its image.
      if (focal && pixel && width && height) {
        const double scale = PLATE_SCALE * *pixel / *focal;
        panel.width_arcmin = scale * *width / 60.0;
        panel.height_arcmin = scale * *height / 60.0;
      }
      building.push_back(std::move(panel));
      // Taken after the push, which may move the vector's elements; a pointer from before it could
      // dangle.
      joined = &building.back();
    }
    joined->add_lights(p.project_id, p.lights);
    joined->session_ids.push_back(p.session_id);
    if (p.night && !p.night->empty()) joined->nights.push_back(*p.night);
    if (const auto it = block_angles.find(p.session_id); it != block_angles.end()) {
      const auto& [sky, planned] = it->second;
      joined->sky_angles.insert(joined->sky_angles.end(), sky.begin(), sky.end());
      joined->planned_angles.insert(joined->planned_angles.end(), planned.begin(), planned.end());
    }
  }

  const auto first_night = [](const Building& b) {
    return b.nights.empty() ? std::string() : *std::min_element(b.nights.begin(), b.nights.end());
  };
  // Panels are numbered by their earliest night, and those without a night come first because an
  // empty string sorts lowest. Each panel has at least its founding block, so reading the front
  // session id is valid.
  std::stable_sort(building.begin(), building.end(), [&](const Building& a, const Building& b) {
    const std::string na = first_night(a), nb = first_night(b);
    if (na != nb) return na < nb;
    return a.session_ids.front() < b.session_ids.front();
  });

  const Centre& centre = *figures.centre;
  const bool manual_rotation = figures.rotation.known() && figures.rotation.source == field_figures::SOURCE_MANUAL;
  for (const Building& b : building) {
    FieldPanel panel;
    panel.index = static_cast<int>(panels.size()) + 1;
    panel.ra_deg = b.ra_deg;
    panel.dec_deg = b.dec_deg;
    std::tie(panel.east_deg, panel.north_deg) =
        sky_offsets::tangent_offsets(b.ra_deg, b.dec_deg, centre.ra_deg, centre.dec_deg);
    panel.width_arcmin = b.width_arcmin;
    panel.height_arcmin = b.height_arcmin;
    if (!b.sky_angles.empty()) {
      panel.rotation_deg = sky_offsets::median_angle(b.sky_angles);
    } else if (manual_rotation) {
      panel.rotation_deg = figures.rotation.value;
    }
    panel.rotation_known = panel.rotation_deg.has_value();
    // A planned angle is offered only where no rotation is known, and it leaves rotation_known
    // false, so it cannot decide which objects are inside.
    if (!panel.rotation_known && !b.planned_angles.empty()) {
      panel.planned_rotation_deg = sky_offsets::median_angle(b.planned_angles);
    }
    panel.sessions = static_cast<int64_t>(b.session_ids.size());
    panel.lights = b.lights;
    if (!b.nights.empty()) {
      panel.first_night = *std::min_element(b.nights.begin(), b.nights.end());
      panel.last_night = *std::max_element(b.nights.begin(), b.nights.end());
    }
    panel.session_ids = b.session_ids;
    // On equal counts max_element keeps the first entry, which is the project whose block joined
    // the panel earliest.
    const auto owner = std::max_element(b.project_lights.begin(), b.project_lights.end(),
                                        [](const auto& x, const auto& y) { return x.second < y.second; });
    if (owner != b.project_lights.end()) {
      panel.project_id = owner->first;
      if (owner->first) {
        if (const auto it = names.find(*owner->first); it != names.end()) panel.name = it->second;
      }
    }
    panels.push_back(std::move(panel));
  }
  return {panels, omitted};
}

struct Membership {
  bool inside = false;
  bool certain = false;
};

// Whether an offset lies in a frame of these half sizes: with a known rotation by the turned
// sensor; without one, certainly within the inscribed circle, possibly up to the circumscribed.
Membership membership(double east, double north, double half_width, double half_height,
                      std::optional<double> rotation) {
  if (rotation) {
    const bool in = sky_offsets::inside_frame(east, north, half_width, half_height, rotation);
    return {in, in};
  }
  // For half sizes of 1.0 and 0.75 degrees the circles have radii 0.75 and 1.25: an object at 0.7
  // is certain, one at 1.0 is possible, and one at 1.3 is out.
  const double distance = std::hypot(east, north);
  if (distance > std::hypot(half_width, half_height)) return {};
  return {true, distance <= std::min(half_width, half_height)};
}

// Fetches candidates from one circle around the centre that covers the whole field, then keeps
// those that membership places in at least one frame.
std::vector<FieldObject> objects_of(const Figures& figures, const std::vector<FieldPanel>& panels) {
  std::vector<FieldObject> out;
  // Objects around an assumed sensor would look exactly like a real answer.
  if (!figures.centre || !figures.width_arcmin || !figures.height_arcmin) return out;
  const Centre& centre = *figures.centre;
  // Dividing by 120 halves the size and turns arcminutes into degrees, the unit of the offsets.
  const double half_width = *figures.width_arcmin / 120.0;
  const double half_height = *figures.height_arcmin / 120.0;

  std::vector<const FieldPanel*> fields;
  for (const auto& panel : panels) {
    if (panel.has_field()) fields.push_back(&panel);
  }
  // A single sized panel is not enough: the project's own figures and centre are then used
  // instead.
  const bool by_panels = fields.size() > 1;
  double radius = std::hypot(half_width, half_height);
  if (by_panels) {
    radius = 0;
    for (const FieldPanel* panel : fields) {
      // The circle must reach the far corner of the outermost panel whatever its orientation. A
      // panel 1.0 degree out with a 90 arcminute diagonal needs 1.0 + 0.75 = 1.75 degrees.
      radius = std::max(radius, std::hypot(panel->east_deg, panel->north_deg) + *panel->diagonal_arcmin() / 120.0);
    }
  }

  std::vector<FieldObject> certain, uncertain;
  for (const auto& match : catalog::identify(centre.ra_deg, centre.dec_deg, radius, CANDIDATE_LIMIT)) {
    const auto& obj = match.obj;
    const auto [east, north] = sky_offsets::tangent_offsets(obj.ra_deg, obj.dec_deg, centre.ra_deg, centre.dec_deg);
    Membership m;
    if (by_panels) {
      for (const FieldPanel* panel : fields) {
        const Membership in =
            membership(east - panel->east_deg, north - panel->north_deg, *panel->half_width_deg(),
                       *panel->half_height_deg(), panel->rotation_known ? panel->rotation_deg : std::nullopt);
        // Overlapping panels combine: one panel that surely holds the object makes it certain,
        // even if it is merely possible in another.
        m.inside = m.inside || in.inside;
        m.certain = m.certain || in.certain;
      }
    } else {
      m = membership(east, north, half_width, half_height, figures.rotation.sky_value());
    }
    if (!m.inside) continue;
    FieldObject o{.name = obj.name,
                  .common = obj.common(),
                  .type = obj.type,
                  .mag = obj.mag,
                  .size_arcmin = obj.size_arcmin,
                  .separation_arcmin = match.separation_arcmin(),
                  .east_deg = east,
                  .north_deg = north,
                  .certain = m.certain,
                  .ra_deg = obj.ra_deg,
                  .dec_deg = obj.dec_deg,
                  .minor_arcmin = obj.minor_arcmin,
                  .pa_deg = obj.pa_deg};
    (m.certain ? certain : uncertain).push_back(std::move(o));
  }
  // Certain objects go first, so the cut removes possible ones before them: with 25 certain and 10
  // possible, 5 of the latter remain. Within each group the catalogue's order is kept.
  out = std::move(certain);
  for (auto& o : uncertain) out.push_back(std::move(o));
  if (out.size() > static_cast<size_t>(OBJECT_LIMIT)) out.resize(OBJECT_LIMIT);
  return out;
}

}  // namespace

std::optional<double> FieldPanel::half_width_deg() const {
  return width_arcmin ? std::optional<double>(*width_arcmin / 120.0) : std::nullopt;
}

std::optional<double> FieldPanel::half_height_deg() const {
  return height_arcmin ? std::optional<double>(*height_arcmin / 120.0) : std::nullopt;
}

std::optional<double> FieldPanel::diagonal_arcmin() const {
  return has_field() ? std::optional<double>(std::hypot(*width_arcmin, *height_arcmin)) : std::nullopt;
}

double FieldPanel::separation_arcmin() const { return std::hypot(east_deg, north_deg) * 60.0; }

// Merges one box per sized panel and is absent when no panel has a size.
std::optional<Bounds> Framing::panel_bounds() const {
  std::optional<Bounds> out;
  for (const auto& panel : panels) {
    if (!panel.has_field()) continue;
    // Half the diagonal on each side holds the panel at any rotation, so the box may be larger
    // than the panels need.
    const double reach = *panel.diagonal_arcmin() / 120.0;
    const Bounds box{panel.east_deg - reach, panel.east_deg + reach, panel.north_deg - reach,
                     panel.north_deg + reach};
    if (!out) {
      out = box;
      continue;
    }
    out->min_east = std::min(out->min_east, box.min_east);
    out->max_east = std::max(out->max_east, box.max_east);
    out->min_north = std::min(out->min_north, box.min_north);
    out->max_north = std::max(out->max_north, box.max_north);
  }
  return out;
}

std::optional<double> Framing::diagonal_arcmin() const {
  return has_field() ? std::optional<double>(std::hypot(*width_arcmin, *height_arcmin)) : std::nullopt;
}

std::vector<std::string> Framing::sources() const {
  std::vector<std::string> out;
  // The order here is the order of the result. Rotation needs the cast because a braced list must
  // hold pointers of a single type.
  for (const Value* v : {&focal_length, &pixel_size, &sensor_width, &sensor_height,
                         static_cast<const Value*>(&rotation)}) {
    if (v->source && std::find(out.begin(), out.end(), *v->source) == out.end()) out.push_back(*v->source);
  }
  return out;
}

// Measured in the tangent plane about the field centre; absent without a centre or a target with
// both coordinates.
std::optional<double> Framing::target_offset_arcmin() const {
  if (!centre || !target.positioned()) return std::nullopt;
  const auto [east, north] = sky_offsets::tangent_offsets(*target.ra_deg, *target.dec_deg, centre->ra_deg,
                                                          centre->dec_deg);
  return std::hypot(east, north) * 60.0;
}

// Loads the project, computes the figures once over all ids, and hands the same figures to the
// panel and object steps so that they agree.
std::optional<Framing> framing(db::Session& db, int64_t project_id, const std::vector<int64_t>& panel_ids) {
  const auto project = db::get<db::Project>(db, project_id);
  if (!project) return std::nullopt;
  std::vector<int64_t> ids{project_id};
  ids.insert(ids.end(), panel_ids.begin(), panel_ids.end());
  std::map<int64_t, std::string> names;
  // Names are read only for a mosaic, so the panels of a project read alone carry none.
  if (!panel_ids.empty()) {
    const query::Sql in = query::in_list("id", ids);
    db.each("SELECT id, name FROM project WHERE " + in.text, in.params,
            [&](const db::Row& row) { names.emplace(row.integer(0), row.text(1)); });
  }

  Figures figures = field_figures::compute(db, *project, ids);
  Framing out;
  out.project_id = project->id;
  out.project_name = project->name;
  out.target = Target{project->name, project->catalog_id, project->common_name, project->object_type,
                      project->ra,   project->dec};
  out.setup = figures.setup;
  out.setup_names = figures.setup_names;
  out.centre = figures.centre;
  out.lights = figures.lights;
  out.focal_length = figures.focal_length;
  out.native_focal_length = figures.native_focal_length;
  out.reducer = non_zero(figures.reducer);
  out.pixel_size = figures.pixel_size;
  out.sensor_width = figures.sensor_width;
  out.sensor_height = figures.sensor_height;
  out.binning = figures.binning;
  out.rotation = figures.rotation;
  out.pixel_scale_arcsec = figures.pixel_scale_arcsec;
  out.width_arcmin = figures.width_arcmin;
  out.height_arcmin = figures.height_arcmin;
  out.missing = figures.missing;
  out.conflicts = figures.conflicts;
  // The panels must be filled in before the next call, which reads them to choose between panel
  // and single-field tests.
  std::tie(out.panels, out.panels_omitted) = panels_of(db, ids, figures, names);
  out.objects = objects_of(figures, out.panels);
  return out;
}

}  // namespace corvane::field_of_view
