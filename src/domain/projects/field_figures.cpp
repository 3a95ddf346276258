/*
 * Works out a project's field of view, that is focal length, pixel size, sensor, rotation, centre
 * and scale, and says where each figure comes from. `compute` tallies the header values of the raw
 * lights in one pass, then lets a person's value or the setup fill or override them before
 * deriving the scale and size. Rotation takes its own path: angles are read from the stored
 * headers, ranked by how they were obtained and reduced to a median. What stays unknown is listed
 * as missing, and disagreements between header and setup as conflicts. `set_manual` stores the
 * person's values, which the next `compute` reads from the project row it is given.
 */
#include "domain/projects/field_figures.hpp"

#include <algorithm>
#include <array>

#include "db/crud.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/headers/fits_header.hpp"
#include "domain/headers/plate_solution.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/reference/target_identification.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::field_figures {
namespace {

// Arcseconds per radian divided by the µm-per-mm factor: the plate scale of 1 µm at 1 mm.
constexpr double PLATE_SCALE = 206.265;

// Every keyword the position angle can read, the axis units last; SQLite picks these out of the
// stored headers instead of their being parsed whole.
constexpr std::array<std::string_view, 13> ANGLE_KEYWORDS{"CD1_1",  "CD1_2",  "CD2_1",  "CD2_2",  "CDELT1",
                                                          "CDELT2", "PC1_2",  "PC2_2",  "CROTA2", "OBJCTROT",
                                                          "SWCREATE", "CUNIT1", "CUNIT2"};
// Index of CUNIT1 in the list above; it must follow when keywords are added or removed before the
// units.
constexpr size_t FIRST_UNIT = 11;

using plate_solution::wrap_360;

// With an empty tally the value and source stay empty, but `of_frames` still tells how many lights
// were looked at. Otherwise `frames` counts only the lights that agree with the chosen value.
Value header_value(const Tally& tally, int64_t lights) {
  Value out{.source = std::nullopt, .of_frames = lights};
  if (const auto best = tally.dominant()) {
    out.value = best->first;
    out.source = std::string(SOURCE_HEADER);
    out.frames = best->second;
  }
  return out;
}

// Leaves the frame counts at their defaults, since no light backs this figure.
Value setup_value(std::optional<double> value) {
  return Value{.value = value, .source = std::string(SOURCE_SETUP)};
}

// The header figure when known, else the setup's value when it has one, else the absent header
// figure.
Value preferred(const Value& header, const std::optional<SetupOptics>& setup, std::optional<double> setup_value_of) {
  // A setup value of zero counts as not filled in.
  if (header.known() || !setup || setup_value_of.value_or(0) == 0) return header;
  return setup_value(setup_value_of);
}

// Returns one entry per light whose header yields an angle, in frame id order. `lights` is a
// condition on the alias `f`, and its parameters must be appended after the keyword paths because
// they bind by position.
std::vector<HeaderAngle> header_angles(db::Session& db, const query::Sql& lights) {
  // One parse per header, shared by the three functions through SQLite's parse cache; a header
  // that is not valid JSON states no angle instead of failing the statement.
  const std::string header = "CASE WHEN json_valid(f.raw_header) THEN f.raw_header END";
  // Given several paths, json_extract returns one array in path order, so element i belongs to
  // `ANGLE_KEYWORDS[i]`.
  query::Sql sql("SELECT f.id, f.session_id, json_extract(" + header);
  for (const auto keyword : ANGLE_KEYWORDS) {
    sql.text += ", ?";
    sql.params.emplace_back("$." + std::string(keyword));
  }
  // An absent unit means degrees, a stored null no unit at all: only the type tells them apart.
  sql.text += "), json_type(" + header + ", '$.CUNIT1'), json_type(" + header + ", '$.CUNIT2') FROM frame AS f WHERE ";
  // No ORDER BY: it would tempt the planner into walking every light of the archive in id order
  // instead of the project's own lights; they are put in order afterwards.
  sql += lights;

  // The frame id is carried along only for the sort below.
  std::vector<std::pair<int64_t, HeaderAngle>> found;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const auto values = row.opt_json(2);
    if (!values || !values->is_array() || values->size() != ANGLE_KEYWORDS.size()) return;
    std::vector<fits_header::Card> cards;
    for (size_t i = 0; i < ANGLE_KEYWORDS.size(); ++i) {
      const Json& value = (*values)[i];
      // Columns 3 and 4 hold the types of CUNIT1 and CUNIT2, so index 11 reads column 3 and index
      // 12 column 4. json_type gives the text "null" for a stored null and an SQL null for an
      // absent key, while the array shows null for both.
      const bool stored_null = i >= FIRST_UNIT && row.opt_text(3 + i - FIRST_UNIT) == "null";
      if (value.is_null() && !stored_null) continue;  // absent
      cards.push_back({std::string(ANGLE_KEYWORDS[i]), fits_header::from_json_value(value)});
    }
    if (auto angle = sky_offsets::position_angle(fits_header::Header(std::move(cards)))) {
      found.push_back({row.integer(0), {row.opt_integer(1), angle->degrees, std::move(angle->family)}});
    }
  });
  // A fixed order matters because `rotation_of` measures its low and high ends from the first
  // angle.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<HeaderAngle> out;
  out.reserve(found.size());
  for (auto& [id, angle] : found) out.push_back(std::move(angle));
  return out;
}

// Lower is stronger. The rank is also the index into `FAMILIES` in `rotation_of`, so both must
// change together; any family not named here ranks with the rotator.
int family_rank(std::string_view family) {
  if (family == sky_offsets::FROM_WCS) return 0;
  if (family == sky_offsets::FROM_CROTA) return 1;
  if (family == sky_offsets::FROM_NINA_PLANNED) return 2;
  return 3;
}

bool is_sky_family(std::string_view family) {
  return family == sky_offsets::FROM_WCS || family == sky_offsets::FROM_CROTA;
}

// A manual rotation wins outright and returns without frame counts or spread. Otherwise
// `of_frames` is the number of lights with a header, including those whose header gave no angle.
Rotation rotation_of(const db::Project& project, const std::vector<HeaderAngle>& angles, int64_t with_header) {
  Rotation out;
  if (project.framing_rotation_deg) {
    out.value = wrap_360(*project.framing_rotation_deg);
    out.source = std::string(SOURCE_MANUAL);
    return out;
  }
  out.of_frames = with_header;
  if (angles.empty()) return out;

  // Solved angles outrank planned ones, which outrank bare rotator positions.
  const bool any_sky = std::any_of(angles.begin(), angles.end(), [](const auto& a) { return is_sky_family(a.family); });
  const bool any_planned = std::any_of(angles.begin(), angles.end(),
                                       [](const auto& a) { return a.family == sky_offsets::FROM_NINA_PLANNED; });
  std::vector<double> used;
  // Since `angles` is not empty and the chosen class was found in it, at least one angle is taken
  // below; that keeps this from staying at -1 and being used as an index.
  int weakest = -1;
  for (const auto& a : angles) {
    // Classes are not mixed: one sky angle is enough to drop all planned and rotator angles. The
    // two sky families do count together, and the weaker one present names the result.
    const bool take = any_sky ? is_sky_family(a.family) : any_planned ? a.family == sky_offsets::FROM_NINA_PLANNED : true;
    if (!take) continue;
    used.push_back(a.angle_deg);
    weakest = std::max(weakest, family_rank(a.family));
  }
  static constexpr std::array<std::string_view, 4> FAMILIES{sky_offsets::FROM_WCS, sky_offsets::FROM_CROTA,
                                                            sky_offsets::FROM_NINA_PLANNED, sky_offsets::FROM_ROTATOR};
  // The same unwrapping as the circular median: every angle within half a turn of the first.
  double low = used.front(), high = used.front();
  for (double a : used) {
    // With a first angle of 350, an angle of 10 becomes 370, so the spread is 20 degrees and not
    // 340.
    const double unwrapped = used.front() + (wrap_360(a - used.front() + 180.0) - 180.0);
    low = std::min(low, unwrapped);
    high = std::max(high, unwrapped);
  }
  out.value = sky_offsets::median_angle(used);
  out.source = std::string(SOURCE_HEADER);
  out.frames = static_cast<int64_t>(used.size());
  out.keyword = std::string(FAMILIES[static_cast<size_t>(weakest)]);
  // Taken before wrapping. Afterwards the low end can be the larger number, as with 350 to 10, so
  // the spread can't be recomputed from the two ends.
  out.spread_deg = high - low;
  out.low_deg = wrap_360(low);
  out.high_deg = wrap_360(high);
  return out;
}

// Fills `names` with every setup used by the projects' sessions, each once, but returns optics
// only when there is exactly one. With several setups no single sensor or reducer would describe
// the project; sessions without a setup don't count against it.
std::optional<SetupOptics> setups_of(db::Session& db, const std::vector<int64_t>& ids,
                                     std::vector<std::string>& names) {
  const query::Sql sessions = query::in_list("project_id", ids);
  const auto rows = db::select<db::EquipmentSetup>(
      db, "WHERE id IN (SELECT setup_id FROM session WHERE " + sessions.text + ") ORDER BY name, id", sessions.params);
  for (const auto& row : rows) names.push_back(row.name);
  if (rows.size() != 1) return std::nullopt;
  const auto& s = rows.front();
  return SetupOptics{s.id,
                     s.name,
                     s.camera_name,
                     s.telescope_name,
                     s.sensor_width_px,
                     s.sensor_height_px,
                     s.pixel_size_um,
                     s.focal_reducer};
}

}  // namespace

// A manual rotation is taken as a sky angle. A header rotation qualifies by its keyword, so a
// planned or rotator angle has a value but doesn't count here.
bool Rotation::sky_known() const {
  return known() && (source == SOURCE_MANUAL || (keyword && is_sky_family(*keyword)));
}

bool Rotation::planned() const { return known() && keyword == sky_offsets::FROM_NINA_PLANNED; }

// Zero is treated as an unfilled header field. NaN has to stay out because it has no place in the
// map's ordering.
void Tally::add(std::optional<double> value) {
  if (!value || *value == 0 || std::isnan(*value)) return;
  ++raw_[*value];
}

// Rounding happens here and not in `add`, so values that differ only beyond `decimals_` places
// pool their counts before the comparison. On a tie the smaller value wins.
std::optional<std::pair<double, int64_t>> Tally::dominant() const {
  std::map<double, int64_t> counted;
  for (const auto& [value, count] : raw_) counted[round_half_even(value, decimals_)] += count;
  std::optional<std::pair<double, int64_t>> best;
  // Ascending order, so a later value wins only by a strictly larger count.
  for (const auto& [value, count] : counted) {
    if (!best || count > best->second) best = {value, count};
  }
  return best;
}

// The steps build on each other: the focal length needs the setup's reducer, the scale needs focal
// length, pixel size and binning, and the missing and conflict lists need all of it. Without
// project ids the result is the default one, with nothing listed as missing either.
Figures compute(db::Session& db, const db::Project& project, const std::vector<int64_t>& project_ids) {
  Figures out;
  if (project_ids.empty()) return out;
  out.setup = setups_of(db, project_ids, out.setup_names);

  // Shared by the tally query and the angle query, so both look at the same lights; each must name
  // the table `f`.
  const query::Sql lights = query::in_list("f.project_id", project_ids) + query::Sql(" AND ") + raw_data::raw_lights("f");
  Tally focal, pixel, width, height, binning;
  std::vector<std::pair<double, double>> positions;
  int64_t with_header = 0;
  const query::Sql sql = query::Sql(
                             "SELECT f.focal_length_mm, f.pixel_size_um, f.image_width, f.image_height, f.binning_x,"
                             " f.frame_ra_deg, f.frame_dec_deg, f.raw_header IS NOT NULL FROM frame AS f WHERE ") +
                         lights;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    ++out.lights;
    focal.add(row.opt_real(0));
    pixel.add(row.opt_real(1));
    width.add(row.opt_real(2));
    height.add(row.opt_real(3));
    binning.add(row.opt_real(4));
    // Half a position is useless for the scatter, so both coordinates must be present.
    if (!row.is_null(5) && !row.is_null(6)) positions.emplace_back(row.real(5), row.real(6));
    if (row.boolean(7)) ++with_header;
  });

  // The header figures are kept in their own variables because the conflict check at the end needs
  // them even where another source won.
  const Value header_focal = header_value(focal, out.lights);
  const Value header_pixel = header_value(pixel, out.lights);
  const Value header_width = header_value(width, out.lights);
  const Value header_height = header_value(height, out.lights);
  out.binning = header_value(binning, out.lights);

  // A stored focal length of zero is treated as not set.
  if (project.framing_focal_length_mm.value_or(0) != 0) {
    out.native_focal_length = Value{.value = project.framing_focal_length_mm, .source = std::string(SOURCE_MANUAL)};
  } else {
    out.native_focal_length = header_focal;
  }
  if (out.setup) out.reducer = out.setup->focal_reducer;
  // Copied so that the reducer changes only the focal length in use: a header's 1000 mm with a 0.8
  // reducer becomes 800 here, while the native one stays 1000.
  out.focal_length = out.native_focal_length;
  // A person's focal length is the one in use; only a header focal length is before the reducer.
  if (out.focal_length.known() && out.focal_length.source != SOURCE_MANUAL && out.reducer.value_or(0) != 0) {
    *out.focal_length.value *= *out.reducer;
  }

  const auto& setup = out.setup;
  out.pixel_size = preferred(header_pixel, setup, setup ? setup->pixel_size_um : std::nullopt);
  out.sensor_width = preferred(header_width, setup,
                               setup && setup->sensor_width_px ? std::optional<double>(*setup->sensor_width_px)
                                                               : std::nullopt);
  out.sensor_height = preferred(header_height, setup,
                                setup && setup->sensor_height_px ? std::optional<double>(*setup->sensor_height_px)
                                                                 : std::nullopt);

  // The header condition matches what `with_header` counted, so the number of angles can't exceed
  // it.
  out.angles = header_angles(db, query::Sql("f.raw_header IS NOT NULL AND ") + lights);
  out.rotation = rotation_of(project, out.angles, with_header);

  const auto centre = target_identification::project_centre(db, project_ids);
  if (centre.ra_deg && centre.dec_deg) {
    // The count covers the lights with a position, and the scatter grows to the distance of the
    // farthest of them from the centre. Without positions both stay zero.
    Centre c{*centre.ra_deg, *centre.dec_deg, static_cast<int64_t>(positions.size()), 0.0};
    for (const auto& [ra, dec] : positions) {
      const auto [east, north] = sky_offsets::tangent_offsets(ra, dec, c.ra_deg, c.dec_deg);
      c.scatter_arcmin = std::max(c.scatter_arcmin, std::hypot(east, north) * 60.0);
    }
    out.centre = c;
  }

  // A header pixel size already describes the binned image; a setup's is the bare sensor's.
  std::optional<double> effective_pixel = out.pixel_size.value;
  // A setup's 3.76 µm at binning 2 counts as 7.52 µm, but `pixel_size` itself keeps the 3.76.
  if (effective_pixel && out.pixel_size.source == SOURCE_SETUP && out.binning.value.value_or(0) > 1) {
    *effective_pixel *= *out.binning.value;
  }
  if (out.focal_length.value.value_or(0) > 0 && effective_pixel.value_or(0) != 0) {
    // For 3.76 µm at 800 mm this gives about 0.97 arcseconds per pixel, and a side of 6000 pixels
    // then spans about 97 arcminutes. Each side is set on its own, so one can be known without the
    // other.
    out.pixel_scale_arcsec = PLATE_SCALE * *effective_pixel / *out.focal_length.value;
    if (out.sensor_width.known()) out.width_arcmin = *out.pixel_scale_arcsec * *out.sensor_width.value / 60.0;
    if (out.sensor_height.known()) out.height_arcmin = *out.pixel_scale_arcsec * *out.sensor_height.value / 60.0;
  }

  if (!out.centre) out.missing.emplace_back(NEEDS_CENTRE);
  if (!out.focal_length.known()) out.missing.emplace_back(NEEDS_FOCAL_LENGTH);
  if (!out.pixel_size.known()) out.missing.emplace_back(NEEDS_PIXEL_SIZE);
  if (!out.sensor_width.known() || !out.sensor_height.known()) out.missing.emplace_back(NEEDS_SENSOR);
  // A rotation can hold a value and still be listed here, when it is only planned or a rotator
  // position.
  if (!out.rotation.sky_known()) out.missing.emplace_back(NEEDS_ROTATION);

  // Compares the header with the setup even where the header figure was used, so that a wrong
  // setup shows up. It needs a value on both sides, and a deviation equal to the tolerance is
  // still accepted.
  if (setup) {
    const std::array<std::tuple<std::string_view, const Value*, std::optional<double>>, 3> checks{{
        {"pixel_size", &header_pixel, setup->pixel_size_um},
        {"sensor_width", &header_width,
         setup->sensor_width_px ? std::optional<double>(*setup->sensor_width_px) : std::nullopt},
        {"sensor_height", &header_height,
         setup->sensor_height_px ? std::optional<double>(*setup->sensor_height_px) : std::nullopt},
    }};
    for (const auto& [what, header, specified] : checks) {
      if (!header->known() || specified.value_or(0) == 0) continue;
      Conflict conflict{std::string(what), *header->value, *specified};
      if (conflict.deviation() > CONFLICT_TOLERANCE) out.conflicts.push_back(std::move(conflict));
    }
  }
  return out;
}

// Each field of the change is an optional within an optional: an empty outer one leaves the stored
// value alone, an empty inner one clears it. Both fields are checked before the update, so a
// refused value writes nothing.
db::Project set_manual(db::Session& db, int64_t project_id, const ManualChange& change) {
  auto project = db::get<db::Project>(db, project_id);
  if (!project) throw ValueError("unknown project " + std::to_string(project_id));
  if (change.focal_length_mm) {
    const auto& focal = *change.focal_length_mm;
    // A zero would give an infinite pixel scale; an unbounded one, a scale of nothing.
    if (focal && !(*focal > 0 && std::isfinite(*focal))) throw ValueError("a focal length must be positive");
    project->framing_focal_length_mm = focal;
  }
  if (change.rotation_deg) {
    const auto& rotation = *change.rotation_deg;
    if (rotation && !std::isfinite(*rotation)) throw ValueError("a rotation must be a finite angle");
    // Stored within one turn, so -10 is kept as 350.
    project->framing_rotation_deg = rotation ? std::optional<double>(wrap_360(*rotation)) : std::nullopt;
  }
  if (change.focal_length_mm || change.rotation_deg) {
    // Both columns are written each time; the one not in the change gets back the value loaded
    // above.
    db.exec("UPDATE project SET framing_focal_length_mm = ?, framing_rotation_deg = ? WHERE id = ?",
            {db::to_value(project->framing_focal_length_mm), db::to_value(project->framing_rotation_deg), project_id});
  }
  return *project;
}

}  // namespace corvane::field_figures
