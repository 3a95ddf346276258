/*
 * Turns stored blocks of frames into figures per day and per year, each built on one grouped read.
 * The frames are first rolled up in a table expression named r, then joined to their sessions and
 * grouped by session id, so the callbacks receive one row per block. session_activity relies on
 * the date order of its query to gather rows into days, while annual_activity collects them in a
 * map keyed by year. Days and years without a science light are dropped at the end.
 */
#include "domain/projects/activity.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/stats.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"

namespace corvane::activity {

using query::Sql;

namespace {

// Names that differ only in case are ordered by their raw text, so "M31" always comes before
// "m31".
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
  // A block without science exposure still creates its group, with zero seconds added. Name and
  // colour stay those of the first block seen.
  found->integration_seconds += seconds;
}

}  // namespace

std::vector<SessionActivity> session_activity(db::Session& db, const std::optional<std::vector<std::string>>& days,
                                              std::optional<int64_t> project_id) {
  // One project's own nights answer whatever its flags say.
  const Sql counted = project_id ? Sql("1") : stats::COUNTED("r");
  const Sql light = query::all_of({stats::IS_LIGHT("r"), counted});
  // This condition is used both in the frame sub-select and in the outer query, so it may refer
  // only to the alias s, which both of them define.
  Sql where("s.session_date IS NOT NULL");
  if (days) where += Sql(" AND ") + query::in_texts("s", "session_date", *days);
  if (project_id) where += Sql(" AND s.project_id = ?", {*project_id});
  // A narrowed call folds only the frames of its own blocks.
  const Sql frames = days || project_id
                         ? Sql("f.session_id IN (SELECT s.id FROM session AS s WHERE ") + where + Sql(")")
                         : Sql("1");
  // One project's calendar reads no project flag, so its roll-up needs neither the frames' project
  // nor their sizes: the block index then covers it and no frame row is read.
  const Sql rollup =
      project_id ? Sql("SELECT f.session_id AS session_id, f.frame_type AS frame_type,"
                       " f.capture_purpose AS capture_purpose, f.processing_origin AS processing_origin,"
                       " COUNT(*) AS frames, TOTAL(f.exposure_seconds) AS exposure_seconds FROM frame AS f WHERE ") +
                       frames + Sql(" GROUP BY f.session_id, f.frame_type, f.capture_purpose, f.processing_origin")
                 : stats::project_rollup(frames);
  // r can hold several rows per block, one for each mix of frame type, purpose and origin, which
  // GROUP BY s.id sums again. The callback reads columns by position: 12 is the science lights, 13
  // their seconds and 14 the auxiliary lights, so a column added in the middle shifts those
  // indexes. The inner join leaves out blocks without rolled-up frames.
  const Sql sql =
      Sql("WITH r AS (") + rollup +
      Sql(") SELECT s.id, s.session_date, s.project_id, p.name, s.site_lat, s.site_lon,"
          " s.site_id, site.name, site.color, s.setup_id, e.name, e.color, ") +
      stats::frames_where(light, "r") + Sql(", ") + stats::total_where(light, "r", "exposure_seconds") + Sql(", ") +
      stats::frames_where(query::all_of({stats::AUXILIARY_LIGHT("r"), counted}), "r") +
      Sql(" FROM session AS s JOIN r ON r.session_id = s.id"
          " LEFT JOIN project AS p ON p.id = s.project_id"
          " LEFT JOIN observing_site AS site ON site.id = s.site_id"
          " LEFT JOIN equipment_setup AS e ON e.id = s.setup_id WHERE ") +
      where + Sql(" GROUP BY s.id HAVING ") + stats::frames_where(query::all_of({stats::ALL_LIGHTS("r"), counted}), "r") +
      Sql(" > 0 ORDER BY s.session_date, s.id");

  // Read once before the rows, so that matching coordinates needs no further query per block.
  const std::vector<db::ObservingSite> described = sites::all_sites(db);
  std::vector<SessionActivity> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::string date = row.text(1);
    // Comparing with the last day is enough because the rows arrive sorted by date; without that
    // order one date could appear as several days.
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
      // A block lacking project, site and setup counts once, not three times. Blocks with
      // auxiliary lights alone are not counted.
      if (row.is_null(2) || row.is_null(6) || row.is_null(9)) ++day.unassigned_sessions;
      if (!row.is_null(2)) {
        const std::string name = row.opt_text(3).value_or(std::string());
        // Compared by name, so two projects with the same name on one day give a single entry.
        if (std::ranges::find(day.target_names, name) == day.target_names.end()) day.target_names.push_back(name);
      }
    }
    // A matched site shows where the block was taken; it does not make the block assigned.
    if (!row.is_null(6)) {
      add_to_group(day.sites, row.integer(6), row.opt_text(7).value_or(std::string()),
                   row.opt_text(8).value_or(std::string()), seconds);
    } else if (const auto match = sites::match_site(described, row.opt_real(4), row.opt_real(5))) {
      // Keyed by the matched site's id, so this block shares a group with blocks assigned to that
      // site on the same day.
      add_to_group(day.sites, match->id, match->name, match->color, seconds);
    }
    if (!row.is_null(9)) {
      add_to_group(day.setups, row.integer(9), row.opt_text(10).value_or(std::string()),
                   row.opt_text(11).value_or(std::string()), seconds);
    }
  });

  // The query lets through blocks that have only auxiliary lights. A day can be judged only after
  // all its blocks are read, since a later one may bring the first science light.
  std::erase_if(out, [](const SessionActivity& day) { return day.lights == 0; });
  for (auto& day : out) std::ranges::sort(day.target_names, caseless_less);
  return out;
}

std::vector<AnnualActivity> annual_activity(db::Session& db) {
  // One grouped read of the dated blocks with their counted figures, folded into years and
  // months here.
  const Sql light = stats::IS_LIGHT("r");
  const Sql sql = Sql("WITH r AS (") + stats::project_rollup() +
                  Sql(") SELECT s.session_date, s.project_id, ") + stats::frames_where(light, "r") + Sql(", ") +
                  stats::total_where(light, "r", "exposure_seconds") +
                  Sql(", COALESCE(SUM(r.file_size_bytes), 0) FROM session AS s JOIN r ON r.session_id = s.id"
                      " WHERE s.session_date IS NOT NULL AND ") +
                  stats::COUNTED("r") + Sql(" GROUP BY s.id");

  // Sets hold the dates and project ids because several blocks can share them: two blocks on one
  // date are two sessions but one night.
  struct Year {
    AnnualActivity record;
    std::set<std::string> nights;
    std::set<int64_t> projects;
    std::map<int64_t, std::set<std::string>> months;
  };
  std::map<int64_t, Year> years;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::string date = row.text(0);
    // A date whose first four characters are not a number is left out of every figure.
    const auto year = parse_int(std::string_view(date).substr(0, 4));
    if (!year) return;
    Year& y = years[*year];
    // Added before the check for lights, so counted blocks holding only calibration frames still
    // contribute their file sizes to a year that has science nights.
    y.record.total_bytes += row.integer(4);
    const int64_t lights = row.integer(2);
    if (lights == 0) return;
    y.record.lights += lights;
    y.record.integration_seconds += row.real(3);
    ++y.record.sessions;
    y.nights.insert(date);
    if (!row.is_null(1)) y.projects.insert(row.integer(1));
    // The length and the dash are checked before the two digits are cut out: "2024-03-15" gives 3.
    // A block whose month cannot be read still counts for its year.
    const auto month = date.size() >= 7 && date[4] == '-' ? parse_int(std::string_view(date).substr(5, 2)) : std::nullopt;
    if (month && *month >= 1 && *month <= 12) y.months[*month].insert(date);
  });

  std::vector<AnnualActivity> out;
  // The map iterates by ascending year, which gives the returned list its order.
  for (auto& [year, y] : years) {
    // A year with only calibration frames or auxiliary lights has no science night.
    if (y.nights.empty()) continue;
    AnnualActivity record = y.record;
    record.year = year;
    record.nights = static_cast<int64_t>(y.nights.size());
    record.projects = static_cast<int64_t>(y.projects.size());
    // Months in ascending order; only a strictly larger count replaces the held one.
    for (const auto& [month, nights] : y.months) {
      // On a tie the earlier month stays: with five nights each in March and October, March is
      // reported.
      if (static_cast<int64_t>(nights.size()) > record.active_month_nights) {
        record.active_month = month;
        record.active_month_nights = static_cast<int64_t>(nights.size());
      }
    }
    out.push_back(record);
  }
  return out;
}

}  // namespace corvane::activity
