/*
 * Suggests a catalogue target for capture blocks that have no project, and files a block under the
 * target a person chooses. For each such block the median position of its raw lights is searched
 * in the catalogue, within a radius derived from the focal length. `assign_session` then sets the
 * project on the block and its frames and records the object names as aliases, after which the
 * block no longer appears among the candidates. The project centres use the same median, taken
 * over frames by their own project.
 */
#include "domain/reference/target_identification.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "db/crud.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/headers/plate_solution.hpp"
#include "domain/reference/target_names.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::target_identification {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
constexpr double MIN_RADIUS_DEG = 0.25;
constexpr double MAX_RADIUS_DEG = 10.0;

// Needs at least one value, as `n / 2 - 1` would wrap around for an empty list; `median_pointing`
// returns before that. The list is taken by value because sorting reorders it.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `condition` has to name the table as `frame`, since the query gives it no alias. Frames lacking
// either coordinate are left out, so no frame contributes half a position.
Pointing pointing_where(db::Session& db, const query::Sql& condition) {
  const query::Sql sql = query::Sql(
                             "SELECT frame.frame_ra_deg, frame.frame_dec_deg FROM frame"
                             " WHERE frame.frame_ra_deg IS NOT NULL AND frame.frame_dec_deg IS NOT NULL AND ") +
                         condition + query::Sql(" AND ") + raw_data::raw_lights();
  std::vector<std::pair<double, double>> positions;
  db.each(sql.text, sql.params, [&](const db::Row& row) { positions.emplace_back(row.real(0), row.real(1)); });
  return median_pointing(positions);
}

}  // namespace

std::optional<catalog::Match> SessionCandidate::best() const {
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

// An empty match list has two causes, told apart by the position: either the search found nothing
// or there was no position to search from.
std::string SessionCandidate::summary() const {
  if (matches.empty()) return ra_deg && dec_deg ? "nothing within range" : "no position in the header";
  const catalog::Match& first = matches.front();
  const auto arcmin = static_cast<long long>(round_half_even(first.separation_arcmin()));
  return cat(first.obj.label(), "  (", arcmin, "\u2032)");
}

double search_radius_deg(std::optional<double> focal_length_mm) {
  // Written as a negated comparison so that NaN takes the fallback along with zero and negative
  // lengths.
  if (!focal_length_mm || !(*focal_length_mm > 0)) return FALLBACK_RADIUS_DEG;
  // The angle from the centre of the field to its corner, in degrees. It nears 90 for very short
  // focal lengths and 0 for very long ones, so the clamp keeps the search between 0.25 and 10
  // degrees.
  const double half_diagonal = std::atan(ASSUMED_SENSOR_DIAGONAL_MM / 2 / *focal_length_mm) / DEG;
  return std::clamp(half_diagonal, MIN_RADIUS_DEG, MAX_RADIUS_DEG);
}

Pointing median_pointing(const std::vector<std::pair<double, double>>& positions) {
  if (positions.empty()) return {};
  // The anchor comes from the whole set, so the answer does not depend on row order.
  double sin_sum = 0, cos_sum = 0;
  // Summing unit vectors gives a mean direction that does not break at 0 h, as averaging the
  // degrees would: 359 and 1 average to 180, but their vectors point to 0.
  for (const auto& [ra, dec] : positions) {
    sin_sum += std::sin(ra * DEG);
    cos_sum += std::cos(ra * DEG);
  }
  const double anchor = std::atan2(sin_sum, cos_sum) / DEG;
  std::vector<double> ras, decs;
  ras.reserve(positions.size());
  decs.reserve(positions.size());
  for (const auto& [ra, dec] : positions) {
    // Moves each right ascension to within 180 degrees of the anchor, so that sorting follows the
    // sky. For 359, 1 and 2 the values become -1, 1 and 2 with median 1; the raw numbers would
    // give 2.
    ras.push_back(anchor + (plate_solution::wrap_360(ra - anchor + 180.0) - 180.0));
    decs.push_back(dec);
  }
  // Reduced into [0, 360): a centre a hair west of 0 h is 359.99…, never 360.
  return {plate_solution::wrap_360(median(std::move(ras))), median(std::move(decs))};
}

Pointing field_centre(db::Session& db, int64_t session_id) {
  return pointing_where(db, query::Sql("frame.session_id = ?", {session_id}));
}

Pointing project_centre(db::Session& db, const std::vector<int64_t>& project_ids) {
  // Without ids there is nothing to select, so the empty pointing is returned without a query.
  if (project_ids.empty()) return {};
  return pointing_where(db, query::in_list("frame.project_id", project_ids));
}

Pointing project_centre(db::Session& db, int64_t project_id) {
  return project_centre(db, std::vector<int64_t>{project_id});
}

namespace {

// Blocks without a project holding raw lights, one or all, with their candidates.
std::vector<SessionCandidate> candidates_of(db::Session& db, std::optional<int64_t> session_id) {
  // The inner join drops blocks that hold no raw lights, and COUNT(*) counts the lights of each
  // block that remains.
  query::Sql sql = query::Sql(
                       "SELECT s.id, s.session_date, s.instrument, s.focal_length_mm, COUNT(*) FROM session AS s"
                       " JOIN frame AS f ON f.session_id = s.id WHERE s.project_id IS NULL AND ") +
                   raw_data::raw_lights("f");
  if (session_id) sql = sql + query::Sql(" AND s.id = ?", {*session_id});
  // `IS NULL` sorts as 0 before 1, so dated blocks come first, newest on top, and undated ones
  // last; the id settles ties.
  sql = sql + query::Sql(" GROUP BY s.id ORDER BY s.session_date IS NULL, s.session_date DESC, s.id");
  std::vector<SessionCandidate> candidates;
  std::vector<std::optional<double>> focal_lengths;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    SessionCandidate c;
    c.session_id = row.integer(0);
    c.night = row.opt_text(1);
    c.instrument = row.opt_text(2);
    c.lights = row.integer(4);
    candidates.push_back(std::move(c));
    // Both lists grow in the same callback, so an index refers to the same block in each.
    focal_lengths.push_back(row.opt_real(3));
  });
  // The centres are looked up after the listing has been read to its end, with one further query
  // per block.
  for (size_t i = 0; i < candidates.size(); ++i) {
    SessionCandidate& c = candidates[i];
    const Pointing centre = field_centre(db, c.session_id);
    c.ra_deg = centre.ra_deg;
    c.dec_deg = centre.dec_deg;
    c.matches = catalog::identify(c.ra_deg, c.dec_deg, search_radius_deg(focal_lengths[i]));
  }
  return candidates;
}

}  // namespace

std::vector<SessionCandidate> unattributed_sessions(db::Session& db) { return candidates_of(db, std::nullopt); }

// Absent also for a block that exists but already has a project or holds no raw lights, since the
// same conditions apply as for the full list.
std::optional<SessionCandidate> unattributed_session(db::Session& db, int64_t session_id) {
  std::vector<SessionCandidate> found = candidates_of(db, session_id);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

db::Project assign_session(db::Session& db, int64_t session_id, std::string_view target_name) {
  const std::string name = target_names::normalise_target_name(target_name);
  // A project without a name could never be found or shown again.
  if (name.empty()) throw ValueError("a target needs a name");
  // The block is checked first, so a refused call leaves no new project behind.
  if (!db::get<db::ObservingSession>(db, session_id)) throw ValueError(cat("unknown session ", session_id));

  // The lookup uses the normalised name, so spellings that normalise alike share one project. If
  // several carry the name, the lowest id is taken.
  auto found = db::select<db::Project>(db, "WHERE name = ? ORDER BY id LIMIT 1", {name});
  db::Project project;
  if (found.empty()) {
    project.name = name;
    db::insert(db, project);
  } else {
    project = std::move(found.front());
  }

  // Block and frames each store the project and have to change together: the candidate list reads
  // it from the block, `project_centre` from the frames. In the frame update, the explicit NULL
  // test keeps untyped frames included, because `NULL NOT IN (...)` is not true.
  db.exec("UPDATE session SET project_id = ? WHERE id = ?", {project.id, session_id});
  // Darks and bias belong to the calibration pool and keep the project they had.
  db.exec(
      "UPDATE frame SET project_id = ? WHERE session_id = ?"
      " AND (frame_type IS NULL OR frame_type NOT IN (?, ?))",
      {project.id, session_id, std::string("dark"), std::string("bias")});
  const auto objects = db.query(
      "SELECT DISTINCT object FROM frame WHERE session_id = ? AND object IS NOT NULL AND object <> ''"
      " ORDER BY object",
      {session_id});
  for (const auto& row : objects) {
    const std::string raw = row.text(0);
    // An object name that already has an alias keeps it, even if it leads to another project; this
    // assignment moves the block but does not redirect the name.
    if (db.scalar("SELECT 1 FROM object_alias WHERE raw_object = ?", {raw})) continue;
    db::ObjectAlias alias{.raw_object = raw, .project_id = project.id};
    db::insert(db, alias);
  }
  return project;
}

}  // namespace corvane::target_identification
