/*
 * Reads and sets two flags of a project, hidden and in_statistics, and lists them beside its
 * nights and integration. Each setter looks for the row first, writes, then returns the project
 * through the same query as the list, so its figures are fresh. Between them the setters keep one
 * rule: only a hidden project can be taken out of the statistics.
 */
#include "domain/projects/project_visibility.hpp"

#include <algorithm>

#include "domain/archive/query.hpp"
#include "domain/archive/stats.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::project_visibility {

using query::Sql;

namespace {

// `where` is a condition over the alias "p". Left joins keep projects without frames or mosaic;
// nights are counted distinct because the join gives one row per frame. The rows have no set
// order.
std::vector<ProjectVisibility> read(db::Session& db, const Sql& where) {
  const Sql sql = Sql("SELECT p.id, p.name, p.hidden, p.in_statistics, COUNT(DISTINCT s.session_date), ") +
                  stats::seconds_where(stats::IS_LIGHT("f"), "f") +
                  Sql(", MAX(s.session_date), m.name FROM project AS p"
                      " LEFT JOIN frame AS f ON f.project_id = p.id"
                      " LEFT JOIN session AS s ON s.id = f.session_id"
                      " LEFT JOIN project AS m ON m.id = p.mosaic_id WHERE ") +
                  where + Sql(" GROUP BY p.id");
  std::vector<ProjectVisibility> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    out.push_back(ProjectVisibility{.project_id = row.integer(0),
                                    .name = row.opt_text(1).value_or(std::string()),
                                    .hidden = row.boolean(2),
                                    .in_statistics = row.boolean(3),
                                    .nights = row.integer(4),
                                    .integration_seconds = row.real(5),
                                    .last_night = row.opt_text(6),
                                    .mosaic_name = row.opt_text(7)});
  });
  return out;
}

std::optional<ProjectVisibility> one(db::Session& db, int64_t project_id) {
  auto rows = read(db, Sql("p.id = ?", {project_id}));
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::set<int64_t> ids(db::Session& db, const Sql& sql) {
  std::set<int64_t> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) { out.insert(row.integer(0)); });
  return out;
}

}  // namespace

std::vector<ProjectVisibility> overview(db::Session& db) {
  auto rows = read(db, Sql("1"));
  std::vector<std::pair<std::string, ProjectVisibility>> keyed;
  keyed.reserve(rows.size());
  // std::move only passes a reference here; the row is moved inside emplace_back, after to_lower
  // has read its name.
  for (auto& row : rows) keyed.emplace_back(to_lower(row.name), std::move(row));
  // "M31" and "m31" compare equal, and the stable sort leaves them in the order read.
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ProjectVisibility> out;
  out.reserve(keyed.size());
  for (auto& [key, row] : keyed) out.push_back(std::move(row));
  return out;
}

std::optional<ProjectVisibility> set_hidden(db::Session& db, int64_t project_id, bool hidden) {
  if (!db.query_one("SELECT 1 FROM project WHERE id = ?", {project_id})) return std::nullopt;
  // Hiding leaves in_statistics alone, so the project goes on counting until that flag is cleared
  // too. Showing it sets the flag back to 1: hidden 1 with in_statistics 0 becomes 0 and 1, and
  // hiding it again does not bring the 0 back.
  if (hidden) {
    db.exec("UPDATE project SET hidden = ? WHERE id = ?", {int64_t{1}, project_id});
  } else {
    db.exec("UPDATE project SET hidden = ?, in_statistics = ? WHERE id = ?", {int64_t{0}, int64_t{1}, project_id});
  }
  return one(db, project_id);
}

std::optional<ProjectVisibility> set_in_statistics(db::Session& db, int64_t project_id, bool in_statistics) {
  const auto row = db.query_one("SELECT hidden FROM project WHERE id = ?", {project_id});
  if (!row) return std::nullopt;
  // Only clearing the flag of a shown project throws; setting it is accepted in either state.
  if (!in_statistics && !row->boolean(0)) throw ValueError(ALWAYS_COUNTED);
  db.exec("UPDATE project SET in_statistics = ? WHERE id = ?", {int64_t{in_statistics ? 1 : 0}, project_id});
  return one(db, project_id);
}

// Asks the project's own flag alone: a panel of a hidden mosaic is missing here unless it is
// hidden itself.
std::set<int64_t> hidden_ids(db::Session& db) {
  return ids(db, Sql("SELECT id FROM project WHERE hidden = ?", {int64_t{1}}));
}

std::set<int64_t> uncounted_ids(db::Session& db) {
  return ids(db, Sql("SELECT p.id FROM project AS p WHERE ") + stats::UNCOUNTED_PROJECT("p"));
}

}  // namespace corvane::project_visibility
