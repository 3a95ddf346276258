#include "domain/projects/activity.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/stats.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"

namespace corvane::activity {

using query::Sql;

namespace {

bool caseless_less(const std::string& a, const std::string& b) {
  const std::string fa = casefold(a), fb = casefold(b);
  return fa != fb ? fa < fb : a < b;
}

// Adds a block's science exposure to the day's group of `key`, created on first appearance.
void add_to_group(std::vector<ActivityGroup>& groups, int64_t key, const std::string& name, const std::string& color,
                  double seconds) {
  auto found = std::ranges::find_if(groups, [&](const ActivityGroup& g) { return g.key == key; });
  if (found == groups.end()) {
    groups.push_back(ActivityGroup{.key = key, .name = name, .color = color});
    found = std::prev(groups.end());
  }
  found->integration_seconds += seconds;
}

}  // namespace

std::vector<SessionActivity> session_activity(db::Session& db, const std::optional<std::vector<std::string>>& days,
                                              std::optional<int64_t> project_id) {
  // One project's own nights answer whatever its flags say.
  const Sql counted = project_id ? Sql("1") : stats::COUNTED("f");
  const Sql light = query::all_of({stats::IS_LIGHT("f"), counted});
  Sql where("s.session_date IS NOT NULL");
  if (days) where += Sql(" AND ") + query::in_texts("s", "session_date", *days);
  if (project_id) where += Sql(" AND s.project_id = ?", {*project_id});
  const Sql sql =
      Sql("SELECT s.id, s.session_date, s.project_id, p.name, s.site_lat, s.site_lon,"
          " s.site_id, site.name, site.color, s.setup_id, e.name, e.color, ") +
      stats::count_where(light) + Sql(", ") + stats::seconds_where(light, "f") + Sql(", ") +
      stats::count_where(query::all_of({stats::AUXILIARY_LIGHT("f"), counted})) +
      Sql(" FROM session AS s LEFT JOIN frame AS f ON f.session_id = s.id"
          " LEFT JOIN project AS p ON p.id = s.project_id"
          " LEFT JOIN observing_site AS site ON site.id = s.site_id"
          " LEFT JOIN equipment_setup AS e ON e.id = s.setup_id WHERE ") +
      where + Sql(" GROUP BY s.id HAVING ") + stats::count_where(query::all_of({stats::ALL_LIGHTS("f"), counted})) +
      Sql(" > 0 ORDER BY s.session_date, s.id");

  const std::vector<db::ObservingSite> described = sites::all_sites(db);
  std::vector<SessionActivity> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::string date = row.text(1);
    if (out.empty() || out.back().date != date) out.push_back(SessionActivity{.date = date});
    SessionActivity& day = out.back();
    const int64_t lights = row.integer(12);
    const double seconds = row.real(13);
    day.session_ids.push_back(row.integer(0));
    ++day.sessions;
    day.lights += lights;
    day.integration_seconds += seconds;
    day.auxiliary_lights += row.integer(14);
    if (lights > 0) {
      if (row.is_null(2) || row.is_null(6) || row.is_null(9)) ++day.unassigned_sessions;
      if (!row.is_null(2)) {
        const std::string name = row.opt_text(3).value_or(std::string());
        if (std::ranges::find(day.target_names, name) == day.target_names.end()) day.target_names.push_back(name);
      }
    }
    // A matched site shows where the block was taken; it does not make the block assigned.
    if (!row.is_null(6)) {
      add_to_group(day.sites, row.integer(6), row.opt_text(7).value_or(std::string()),
                   row.opt_text(8).value_or(std::string()), seconds);
    } else if (const auto match = sites::match_site(described, row.opt_real(4), row.opt_real(5))) {
      add_to_group(day.sites, match->id, match->name, match->color, seconds);
    }
    if (!row.is_null(9)) {
      add_to_group(day.setups, row.integer(9), row.opt_text(10).value_or(std::string()),
                   row.opt_text(11).value_or(std::string()), seconds);
    }
  });

  std::erase_if(out, [](const SessionActivity& day) { return day.lights == 0; });
  for (auto& day : out) std::ranges::sort(day.target_names, caseless_less);
  return out;
}

std::vector<AnnualActivity> annual_activity(db::Session& db) {
  const Sql counted = stats::COUNTED("f");
  const Sql light = stats::IS_LIGHT("f");
  const Sql year_sql =
      Sql("SELECT substr(s.session_date, 1, 4) AS year, COUNT(DISTINCT CASE WHEN ") + light +
      Sql(" THEN s.session_date END), COUNT(DISTINCT CASE WHEN ") + light +
      Sql(" THEN s.id END), COUNT(DISTINCT CASE WHEN ") + light + Sql(" THEN s.project_id END), ") +
      stats::count_where(light) + Sql(", ") + stats::seconds_where(light, "f") +
      Sql(", COALESCE(SUM(f.file_size_bytes), 0) FROM session AS s JOIN frame AS f ON f.session_id = s.id"
          " WHERE s.session_date IS NOT NULL AND ") +
      counted + Sql(" GROUP BY year ORDER BY year");
  std::vector<AnnualActivity> out;
  db.each(year_sql.text, year_sql.params, [&](const db::Row& row) {
    const auto year = parse_int(row.opt_text(0).value_or(std::string()));
    // A year with only calibration frames or auxiliary lights has no science night.
    if (!year || row.integer(4) == 0) return;
    out.push_back(AnnualActivity{.year = *year,
                                 .nights = row.integer(1),
                                 .sessions = row.integer(2),
                                 .projects = row.integer(3),
                                 .lights = row.integer(4),
                                 .integration_seconds = row.real(5),
                                 .total_bytes = row.integer(6)});
  });
  if (out.empty()) return out;

  const Sql month_sql = Sql("SELECT substr(s.session_date, 1, 7) AS month, COUNT(DISTINCT s.session_date)"
                            " FROM session AS s JOIN frame AS f ON f.session_id = s.id"
                            " WHERE s.session_date IS NOT NULL AND ") +
                        light + Sql(" AND ") + counted + Sql(" GROUP BY month ORDER BY month");
  std::map<int64_t, AnnualActivity*> by_year;
  for (auto& record : out) by_year.emplace(record.year, &record);
  db.each(month_sql.text, month_sql.params, [&](const db::Row& row) {
    const std::string text = row.opt_text(0).value_or(std::string());
    if (text.size() != 7 || text[4] != '-') return;
    const auto year = parse_int(text.substr(0, 4));
    const auto month = parse_int(text.substr(5, 2));
    if (!year || !month || *month < 1 || *month > 12) return;
    const auto found = by_year.find(*year);
    if (found == by_year.end()) return;
    // Months come in ascending order and only a strictly larger count replaces the held one.
    AnnualActivity& record = *found->second;
    if (row.integer(1) > record.active_month_nights) {
      record.active_month = *month;
      record.active_month_nights = row.integer(1);
    }
  });
  return out;
}

}  // namespace corvane::activity
