/*
 * Builds project rows in two steps: one grouped query over the chosen project ids gives figures
 * and order, then a second pass finds the techniques. That pass reduces the lights to distinct
 * triples of project, Bayer pattern and filter, and looks each filter up in the definitions to
 * turn it into a key. The list functions differ only in the id query and limit they hand to the
 * shared routine, and the lookups for one project or for filter names use the same key rules.
 */
#include "domain/projects/project_summaries.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/stats.hpp"
#include "util/text.hpp"

namespace corvane::project_summaries {

using query::Sql;

namespace {

// A filter definition cut down to what the technique rules ask: the kind for the colour test, and
// the key worked out once per definition instead of once per triple.
struct Definition {
  std::string kind;
  std::optional<std::string> key;  // `filter_key` of the definition
};

// A stored JSON column as a value: old rows keep the list as its text, and a value that does
// not parse counts as none rather than failing the whole list.
std::optional<Json> stored_json(const db::Row& row, size_t column) {
  // Both the column read and the second parse sit inside the try, so a ValueError from either one
  // gives none.
  try {
    std::optional<Json> value = row.opt_json(column);
    if (value && value->is_string()) value = parse_json(value->get<std::string>());
    return value;
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

// A null kind becomes the empty string, which yields no key. Should a raw name come twice, emplace
// keeps the first row.
std::map<std::string, Definition> definitions(db::Session& db) {
  std::map<std::string, Definition> out;
  db.each("SELECT raw_name, kind, lines FROM filter_definition", {}, [&](const db::Row& row) {
    const std::string kind = row.opt_text(1).value_or(std::string());
    out.emplace(row.text(0), Definition{kind, filter_key(kind, stored_json(row, 2))});
  });
  return out;
}

// Walks the fixed order because the set sorts by text, which would put "ha_o3" before "o3". A key
// that TECHNIQUE_ORDER lacks is dropped, so a new key must be added there too.
std::vector<std::string> ordered(const std::set<std::string>& keys) {
  std::vector<std::string> out;
  for (std::string_view key : TECHNIQUE_ORDER) {
    if (keys.contains(std::string(key))) out.emplace_back(key);
  }
  return out;
}

// The technique keys of the projects whose science lights meet `projects` (a condition over
// the frame alias "f"), in one read of the distinct (project, Bayer pattern, filter) triples.
std::map<int64_t, std::vector<std::string>> techniques_where(db::Session& db, const Sql& projects) {
  // The optics index lists the triples of all raw lights without reading a frame row; only one
  // science light per triple is then looked up for its purpose. Named, so that no index without the
  // Bayer pattern is ever taken for it: that one reads every light's row.
  const Sql sql = Sql("SELECT t.project_id, t.bayer_pattern, t.filter FROM (SELECT DISTINCT f.project_id AS project_id,"
                      " f.bayer_pattern AS bayer_pattern, f.filter AS filter FROM frame AS f INDEXED BY ix_frame_project_optics WHERE ") +
                  projects + Sql(" AND ") + stats::ALL_LIGHTS("f") +
                  Sql(") AS t WHERE EXISTS (SELECT 1 FROM frame AS g INDEXED BY ix_frame_project_optics WHERE g.project_id = t.project_id"
                      " AND g.filter IS t.filter AND g.bayer_pattern IS t.bayer_pattern AND ") +
                  stats::IS_LIGHT("g") + Sql(")");
  // The lookup above compares filter and pattern with IS, which matches null to null; with = the
  // lights that have no filter or no Bayer pattern would be lost.
  std::vector<std::tuple<int64_t, std::optional<std::string>, std::optional<std::string>>> triples;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    if (row.is_null(0)) return;
    triples.emplace_back(row.integer(0), row.opt_text(1), row.opt_text(2));
  });
  std::map<int64_t, std::set<std::string>> keys;
  if (!triples.empty()) {
    const auto defs = definitions(db);
    for (const auto& [project, bayer, filter] : triples) {
      // The entry is created before any key is found, so a project whose filters yield nothing
      // ends with an empty list.
      auto& found = keys[project];
      // A light without a filter is judged by the definition of the empty name.
      const auto def = defs.find(filter.value_or(std::string()));
      if (def == defs.end()) continue;
      const bool broad = def->second.kind == "broadband" || def->second.kind == "blocking";
      // A broadband or blocking filter counts only on a colour sensor: "RGGB" adds "rgb", a null
      // pattern adds nothing. These kinds have no key of their own, so one triple adds at most one
      // technique.
      if (broad && colour_sensor(bayer)) found.emplace(RGB);
      if (def->second.key) found.insert(*def->second.key);
    }
  }
  std::map<int64_t, std::vector<std::string>> out;
  for (const auto& [project, set] : keys) out.emplace(project, ordered(set));
  return out;
}

}  // namespace

std::optional<std::string> line_key(std::string_view line) {
  std::string folded;
  for (char c : casefold(line)) {
    // The cast matters: std::isspace is undefined for a negative char, which a UTF-8 byte can be.
    // "H-Alpha" is reduced to "halpha" and "O III" to "oiii".
    if (c == '-' || std::isspace(static_cast<unsigned char>(c))) continue;
    folded += c;
  }
  if (folded == "ha" || folded == "halpha") return std::string(HA);
  if (folded == "sii" || folded == "s2") return std::string(S2);
  if (folded == "oiii" || folded == "o3") return std::string(O3);
  return std::nullopt;
}

// Keys gather in a set, so "Ha" and "H-alpha" in one narrowband definition count once and still
// give "ha". Entries that are no object, have no text under "line" or name another line are passed
// over: a dual filter with Ha, OIII and Hb still gives "ha_o3".
std::optional<std::string> filter_key(std::string_view kind, const std::optional<Json>& lines) {
  if (kind != "narrowband" && kind != "dual") return std::nullopt;
  std::set<std::string> keys;
  if (lines && lines->is_array()) {
    for (const auto& entry : *lines) {
      if (!entry.is_object()) continue;
      const auto line = entry.find("line");
      if (line == entry.end() || !line->is_string()) continue;
      if (auto key = line_key(line->get<std::string>())) keys.insert(std::move(*key));
    }
  }
  if (kind == "narrowband") {
    if (keys.size() == 1) return *keys.begin();
    return std::nullopt;
  }
  // The sets must match exactly: Ha alone, Ha with S2, or all three together give no key for a
  // dual filter.
  if (keys == std::set<std::string>{std::string(HA), std::string(O3)}) return std::string(HA_O3);
  if (keys == std::set<std::string>{std::string(S2), std::string(O3)}) return std::string(S2_O3);
  return std::nullopt;
}

// Any text but blank, "none" or "n/a" counts as a colour pattern, so " None " is false and "RGGB"
// true.
bool colour_sensor(const std::optional<std::string>& bayer_pattern) {
  if (!bayer_pattern) return false;
  const std::string folded = casefold(strip(*bayer_pattern));
  return !folded.empty() && folded != "none" && folded != "n/a";
}

namespace {

// The list over the projects `listed` selects, in the list's order, cut after `limit` rows when
// one is given; the techniques are read for the rows kept only.
std::vector<ProjectSummary> summaries_of(db::Session& db, const Sql& listed, std::optional<int64_t> limit) {

  // The left joins keep projects without frames in the list. Ordering by IS NULL first puts rows
  // with a night (0) before those without (1), and the id as last key settles equal names, so a
  // limit cuts at a definite place.
  const Sql light = stats::IS_LIGHT("r");
  const Sql sql =
      Sql("WITH listed AS (") + listed + Sql("), r AS (") +
      stats::project_rollup(Sql("f.project_id IN (SELECT id FROM listed)")) +
      Sql(") SELECT p.id, p.name, MAX(s.session_date), MIN(r.instrument), COUNT(DISTINCT s.session_date), ") +
      stats::frames_where(light, "r") + Sql(", ") + stats::total_where(light, "r", "exposure_seconds") + Sql(", ") +
      stats::total_where(light, "r", "usable_seconds") +
      Sql(", COALESCE(SUM(r.file_size_bytes), 0), p.rating, p.status, MIN(e.name), COUNT(DISTINCT e.id), p.mosaic_id"
          " FROM project AS p LEFT JOIN r ON r.project_id = p.id"
          " LEFT JOIN session AS s ON s.id = r.session_id"
          " LEFT JOIN equipment_setup AS e ON e.id = s.setup_id"
          " WHERE p.id IN (SELECT id FROM listed) GROUP BY p.id"
          " ORDER BY MAX(s.session_date) IS NULL, MAX(s.session_date) DESC, p.name, p.id") +
      (limit ? Sql(" LIMIT ?", {*limit}) : Sql(""));
  std::vector<ProjectSummary> out;
  // Columns are read by position, so a change to the SELECT list above must be matched here.
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    out.push_back(ProjectSummary{.project_id = row.integer(0),
                                 .name = row.opt_text(1).value_or(std::string()),
                                 .last_night = row.opt_text(2),
                                 .instrument = row.opt_text(3),
                                 .nights = row.integer(4),
                                 .lights = row.integer(5),
                                 .integration_seconds = row.real(6),
                                 .usable_integration_seconds = row.real(7),
                                 .total_bytes = row.integer(8),
                                 .rating = row.opt_integer(9),
                                 .status = row.opt_text(10).value_or("active"),
                                 .setup_name = row.opt_text(11),
                                 .setup_count = row.integer(12),
                                 .mosaic_id = row.opt_integer(13)});
  });
  // Without rows there is nothing to look up, and no id list is built from an empty vector.
  if (out.empty()) return out;

  std::vector<int64_t> kept;
  kept.reserve(out.size());
  for (const auto& summary : out) kept.push_back(summary.project_id);
  // With a limit the kept rows are named by id, since `listed` covers more projects than were
  // kept. Without one `listed` is used again as a subquery, which spares binding every id.
  auto techniques = techniques_where(db, limit ? query::in_list("f.project_id", kept)
                                               : Sql("f.project_id IN (") + listed + Sql(")"));
  for (auto& summary : out) {
    // A project without matching lights has no entry and keeps its empty list. Moving out of the
    // map is fine because the grouping gives each id once.
    if (auto found = techniques.find(summary.project_id); found != techniques.end()) {
      summary.techniques = std::move(found->second);
    }
  }
  return out;
}

}  // namespace

std::vector<ProjectSummary> project_summaries(db::Session& db, std::optional<int64_t> panels_of,
                                              bool include_hidden) {
  // The constant condition lets either filter be appended with AND, alone or together.
  Sql listed("SELECT p.id FROM project AS p WHERE 1");
  if (panels_of) listed += Sql(" AND p.mosaic_id = ?", {*panels_of});
  if (!include_hidden) listed += Sql(" AND ") + stats::VISIBLE_PROJECT("p");
  return summaries_of(db, listed, std::nullopt);
}

std::vector<ProjectSummary> recent_projects(db::Session& db, int64_t limit) {
  // SQLite reads a negative LIMIT as no limit, so -1 would otherwise return the whole list.
  if (limit <= 0) return {};
  return summaries_of(db, Sql("SELECT p.id FROM project AS p"), limit);
}

std::vector<std::string> project_techniques(db::Session& db, int64_t project_id) {
  auto techniques = techniques_where(db, Sql("f.project_id = ?", {project_id}));
  const auto found = techniques.find(project_id);
  return found == techniques.end() ? std::vector<std::string>{} : std::move(found->second);
}

std::map<std::string, std::string> filter_techniques(db::Session& db, const std::vector<std::string>& filter_names) {
  std::set<std::string> names;
  for (const auto& name : filter_names) {
    // The empty name is dropped here although a definition may carry it; only the technique read
    // uses that one, for lights without a filter.
    if (!name.empty()) names.insert(name);
  }
  std::map<std::string, std::string> out;
  if (names.empty()) return out;
  for (const auto& [raw_name, definition] : definitions(db)) {
    if (definition.key && names.contains(raw_name)) out.emplace(raw_name, *definition.key);
  }
  return out;
}

}  // namespace corvane::project_summaries
