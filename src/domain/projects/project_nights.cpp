/*
 * Builds a project's night rows and rig labels from its sessions and frames, reading only. The
 * night listing runs one grouped query, keeps each row's stored position and filter names in
 * vectors parallel to the result, and completes the rows in a second pass with end times, matched
 * sites and described lines. The rig listing groups frames by their header values, then replaces
 * focal lengths by their band's length before building labels, so near-equal lengths fall
 * together. Both return early when no project id is given.
 */
#include "domain/projects/project_nights.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/stats.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/projects/project_conditions.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/reference/capture_times.hpp"
#include "domain/reference/sites.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::project_nights {

using query::Sql;
namespace pc = project_conditions;

namespace {

// A missing config, a non-object config and a falsy name all yield no profile. A name that is not
// a string is kept as compact JSON, so the number 7 becomes "7".
std::optional<std::string> profile_name(const std::optional<Json>& config) {
  if (!config || !config->is_object()) return std::nullopt;
  const auto name = config->find("name");
  if (name == config->end() || !truthy(*name)) return std::nullopt;
  return name->is_string() ? name->get<std::string>() : json_compact(*name);
}

// Raw filter name → the line names its description lists, each non-empty "line" in list order.
std::map<std::string, std::vector<std::string>> described_lines(db::Session& db) {
  std::map<std::string, std::vector<std::string>> out;
  // Ordering by id keeps the line order stable. Rows sharing a raw_name append to one entry in
  // that order, and repeats are dropped later by the caller.
  db.each("SELECT raw_name, lines FROM filter_definition ORDER BY id", {}, [&](const db::Row& row) {
    const std::optional<Json> lines = quarantine_pots::stored_detail(row, 1);
    // The entry is created before the list is checked, so a filter with no readable list maps to
    // an empty vector and contributes no lines.
    auto& names = out[row.text(0)];
    if (!lines || !lines->is_array()) return;
    for (const Json& entry : *lines) {
      if (!entry.is_object()) continue;
      const auto line = entry.find("line");
      if (line == entry.end() || !truthy(*line)) continue;
      names.push_back(line->is_string() ? line->get<std::string>() : json_compact(*line));
    }
  });
  return out;
}

}  // namespace

std::vector<ProjectNight> nights(db::Session& db, const std::vector<int64_t>& project_ids, bool name_panels) {
  std::vector<ProjectNight> out;
  if (project_ids.empty()) return out;
  // The frame join brings in every frame of a session, not just lights, so this condition is
  // repeated inside each aggregate instead of standing in WHERE.
  const Sql light = pc::IS_LIGHT("f");
  // The row callback reads these columns by position, 0 to 21, so adding or moving one means
  // renumbering the reads below. HAVING drops sessions without a light, including those whose
  // frame join found nothing.
  const Sql sql = Sql("SELECT s.id, s.session_date, s.instrument, s.site_id, s.site_lat, s.site_lon, s.analysis_config,"
                      " p.name, site.name, site.color, site.timezone, setup.name, setup.color, ") +
                  stats::count_where(light) + Sql(", ") + stats::count_where(query::all_of({light, pc::JUDGED("f")})) +
                  Sql(", ") + stats::count_where(query::all_of({light, pc::INCLUDED("f")})) + Sql(", ") +
                  stats::count_where(query::all_of({light, pc::EXCLUDED("f")})) + Sql(", ") +
                  stats::seconds_where(light, "f") + Sql(", ") +
                  stats::seconds_where(query::all_of({light, pc::INCLUDED("f")}), "f") + Sql(", MIN(CASE WHEN ") +
                  light + Sql(" THEN f.captured_at END), MAX(CASE WHEN ") + light +
                  Sql(" THEN f.captured_at END), json_group_array(DISTINCT CASE WHEN ") + light +
                  Sql(" AND f.filter <> '' THEN f.filter END)"
                      " FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id"
                      " LEFT JOIN observing_site AS site ON site.id = s.site_id"
                      " LEFT JOIN equipment_setup AS setup ON setup.id = s.setup_id"
                      " LEFT JOIN frame AS f ON f.session_id = s.id"
                      " WHERE s.project_id IN ") +
                  pc::id_list(project_ids) + Sql(" GROUP BY s.id HAVING ") + stats::count_where(light) +
                  Sql(" > 0 ORDER BY s.session_date, s.id");

  // Input for the site lookup in the second pass, kept out of ProjectNight because callers do not
  // get it.
  struct Position {
    bool assigned = false;
    std::optional<double> lat;
    std::optional<double> lon;
  };
  // Both vectors get one entry per row pushed to out, so index i means the same session in all
  // three.
  std::vector<Position> positions;
  std::vector<std::vector<std::string>> block_filters;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    ProjectNight n;
    n.session_id = row.integer(0);
    n.night = row.opt_text(1);
    n.instrument = row.opt_text(2);
    n.analysis_profile = profile_name(quarantine_pots::stored_detail(row, 6));
    if (name_panels) n.panel_name = row.opt_text(7);
    n.site_name = row.opt_text(8);
    n.site_color = row.opt_text(9);
    n.timezone = row.opt_text(10);
    n.setup_name = row.opt_text(11);
    n.setup_color = row.opt_text(12);
    n.lights = row.integer(13);
    n.assessed_lights = row.integer(14);
    n.usable_lights = row.integer(15);
    n.excluded_lights = row.integer(16);
    n.seconds_total = row.real(17);
    n.seconds_usable = row.real(18);
    n.first_captured_at = row.opt_text(19);
    n.last_captured_at = row.opt_text(20);
    std::vector<std::string> names;
    if (const auto list = quarantine_pots::stored_detail(row, 21); list && list->is_array()) {
      for (const Json& name : *list) {
        // The aggregate's CASE yields NULL for non-lights and unfiltered frames, which
        // json_group_array keeps as a JSON null. The string test drops it.
        if (name.is_string()) names.push_back(name.get<std::string>());
      }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Must run before names is moved into block_filters below.
    n.filters = join(names, ", ");
    // A site id alone is not enough: if the joined site has no name, as when its row is gone, the
    // session counts as unassigned and is matched by position.
    positions.push_back({!row.is_null(3) && !row.is_null(8), row.opt_real(4), row.opt_real(5)});
    block_filters.push_back(std::move(names));
    out.push_back(std::move(n));
  });
  if (out.empty()) return out;

  std::vector<int64_t> block_ids;
  for (const auto& n : out) block_ids.push_back(n.session_id);
  const auto ends = capture_times::session_end_times(db, block_ids, raw_data::raw_lights("frame"));
  const std::vector<db::ObservingSite> all_sites = sites::all_sites(db);
  const auto lines_of = described_lines(db);

  for (size_t i = 0; i < out.size(); ++i) {
    ProjectNight& n = out[i];
    // Sessions for which no end time was found fall back to the latest captured_at among their
    // lights.
    if (const auto end = ends.find(n.session_id); end != ends.end()) {
      n.ended_at = end->second;
    } else {
      n.ended_at = n.last_captured_at;
    }
    if (!positions[i].assigned) {
      // Name, color and timezone are replaced together so they describe one site. Without a match
      // the row keeps what the query gave.
      if (const auto site = sites::match_site(all_sites, positions[i].lat, positions[i].lon)) {
        n.site_name = site->name;
        n.site_color = site->color;
        n.timezone = site->timezone;
      }
    }
    // Filters come in sorted order and a line is kept where it first appears: with A listing x, y
    // and B listing y, z, the result is x, y, z.
    for (const auto& filter : block_filters[i]) {
      const auto found = lines_of.find(filter);
      if (found == lines_of.end()) continue;
      for (const auto& line : found->second) {
        if (std::find(n.analysis_lines.begin(), n.analysis_lines.end(), line) == n.analysis_lines.end()) {
          n.analysis_lines.push_back(line);
        }
      }
    }
  }
  return out;
}

std::vector<std::string> equipment(db::Session& db, const std::vector<int64_t>& project_ids) {
  std::vector<std::string> out;
  if (project_ids.empty()) return out;
  const Sql sql = Sql("SELECT f.instrument, f.telescope, f.focal_length_mm, COUNT(*) FROM frame AS f"
                      " WHERE f.project_id IN ") +
                  pc::id_list(project_ids) + Sql(" AND ") + pc::IS_LIGHT("f") +
                  Sql(" GROUP BY f.instrument, f.telescope, f.focal_length_mm"
                      " ORDER BY f.instrument, f.telescope, f.focal_length_mm");
  struct RigRow {
    std::optional<std::string> instrument;
    std::optional<std::string> telescope;
    std::optional<double> focal;
  };
  std::vector<RigRow> rows;
  using Rig = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // Frame counts per focal length, kept apart for each instrument and telescope pair so that one
  // rig's lengths never shape another's bands. Rows without a focal length are left out.
  std::map<Rig, std::map<double, int64_t>> counts;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    RigRow r{row.opt_text(0), row.opt_text(1), row.opt_real(2)};
    if (r.focal) counts[{r.instrument, r.telescope}][*r.focal] += row.integer(3);
    rows.push_back(std::move(r));
  });
  std::map<Rig, grouping::FocalBands> bands;
  for (const auto& [rig, lengths] : counts) bands.emplace(rig, grouping::focal_length_bands(lengths));

  for (const auto& r : rows) {
    std::vector<std::string> parts;
    if (r.instrument && !r.instrument->empty()) parts.push_back(*r.instrument);
    if (r.telescope && !r.telescope->empty()) parts.push_back(*r.telescope);
    if (r.focal && *r.focal != 0.0) {
      double length = *r.focal;
      // The exact double works as a key because counts was filled from these same values. A length
      // absent from the bands is shown unchanged.
      if (const auto rig = bands.find({r.instrument, r.telescope}); rig != bands.end()) {
        if (const auto band = rig->second.find(length); band != rig->second.end()) length = band->second;
      }
      parts.push_back(format_g(length) + " mm");
    }
    std::string label = join(parts, " \u00b7 ");
    // Banding can make rows equal: if 529.8 and 530.2 both map to 530, the second label is
    // skipped. Frames with no usable header value give an empty label, which is dropped too.
    if (label.empty() || std::find(out.begin(), out.end(), label) != out.end()) continue;
    out.push_back(std::move(label));
  }
  return out;
}

}  // namespace corvane::project_nights
