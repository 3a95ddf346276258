/*
 * Reads figures for observing sessions from the catalogue: the blocks of chosen nights, the most
 * recent blocks, or full dossiers for given ids. Statements are put together from `Sql` pieces
 * that carry their parameters with their text, and the predicates for kinds of frames come from
 * `stats` and `verdicts`, so the reads here count alike. `night_summaries` and `recent_sessions`
 * share the first seven result columns and add filter names in a second read. `session_dossiers`
 * works through the ids in chunks, creating the entries first and then filling in figures and
 * filters.
 */
#include "domain/projects/night_summaries.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/stats.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/reference/capture_times.hpp"
#include "util/text.hpp"

namespace corvane::night_summaries {

using query::Sql;

namespace {

// The night restriction for the session alias `s`; always true without days.
Sql on_days(std::string_view s, const std::optional<std::vector<std::string>>& days) {
  // The literal 1 is a true condition, so callers can join this piece with AND whether or not days
  // were given.
  return days ? query::in_texts(s, "session_date", *days) : Sql("1");
}

// Keeps the order of the first mentions. `session_dossiers` needs unique ids because it appends
// filter rows, and an id present in two chunks would receive its filters twice.
std::vector<int64_t> first_occurrences(const std::vector<int64_t>& ids) {
  std::vector<int64_t> out;
  std::set<int64_t> seen;
  for (int64_t id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// The distinct filters of the science lights of each listed block (`blocks` selects session ids),
// in one read; a light without a filter name adds none.
std::map<int64_t, std::string> filter_lists(db::Session& db, const Sql& blocks) {
  std::map<int64_t, std::set<std::string>> names;
  const Sql sql = Sql("SELECT DISTINCT f.session_id, f.filter FROM frame AS f WHERE f.session_id IN (") + blocks +
                  Sql(") AND ") + stats::IS_LIGHT("f") + Sql(" AND f.filter IS NOT NULL AND f.filter <> ''");
  // The set orders the names, so the joined text doesn't depend on the order of the rows: OIII
  // read before Ha still gives "Ha, OIII". A block without a named filter gets no entry at all.
  db.each(sql.text, sql.params, [&](const db::Row& row) { names[row.integer(0)].insert(row.text(1)); });
  std::map<int64_t, std::string> out;
  for (const auto& [block, set] : names) out.emplace(block, join(std::vector<std::string>(set.begin(), set.end()), ", "));
  return out;
}

// The block, its night, project, instrument and light figures from the first seven columns.
NightSummary summary_head(const db::Row& row) {
  // Columns are read by position, so both statements that use this must start with the same seven
  // columns in this order. Night, project and instrument may be NULL.
  return NightSummary{.session_id = row.integer(0),
                      .night = row.opt_text(1),
                      .project_name = row.opt_text(2),
                      .instrument = row.opt_text(3),
                      .lights = row.integer(4),
                      .integration_seconds = row.real(5),
                      .usable_integration_seconds = row.real(6)};
}

// Gives every listed block its filter list (`blocks` selects their ids); returns their ids in order.
std::vector<int64_t> attach_filters(db::Session& db, std::vector<NightSummary>& out, const Sql& blocks) {
  std::vector<int64_t> listed;
  listed.reserve(out.size());
  for (const auto& summary : out) listed.push_back(summary.session_id);
  auto filters = filter_lists(db, blocks);
  for (auto& summary : out) {
    // The text can be moved out because each block occurs once in the list, both callers grouping
    // by session id. Blocks without an entry keep their filter text untouched.
    if (auto found = filters.find(summary.session_id); found != filters.end()) summary.filters = std::move(found->second);
  }
  return listed;
}

}  // namespace

std::vector<NightSummary> night_summaries(db::Session& db, const std::optional<std::vector<std::string>>& days) {
  // Narrowing the inner read as well keeps a one-night call from looking at every block.
  const Sql science_nights =
      Sql("SELECT n.session_date FROM session AS n WHERE n.session_date IS NOT NULL AND ") + on_days("n", days) +
      Sql(" AND EXISTS (SELECT 1 FROM frame AS nf WHERE nf.session_id = n.id AND ") + stats::IS_LIGHT("nf") +
      Sql(")");
  // Selects every block of a night that has a science light in some block, not just the blocks
  // that have one themselves. A block without science lights thus appears beside one that has
  // them.
  const Sql blocks =
      Sql("SELECT s.id FROM session AS s WHERE ") + on_days("s", days) + Sql(" AND s.session_date IN (") +
      science_nights + Sql(")");
  // These predicates are written for `r`, the rolled-up rows, and not for single frames, so they
  // fit only the columns that `block_rollup` provides.
  const Sql light = stats::IS_LIGHT("r");
  const Sql any_light = stats::ALL_LIGHTS("r");
  // `listed` limits the rollup to the wanted blocks. The outer query groups by session and
  // aggregates `r` again, so a block may have several rolled-up rows. The left joins keep blocks
  // without a project or site, and HAVING drops blocks in which no frame matches `ALL_LIGHTS`. The
  // first and last times cover all those frames, while the integration figures count science
  // lights only.
  const Sql sql =
      Sql("WITH listed AS (") + blocks + Sql("), r AS (") +
      stats::block_rollup(Sql("f.session_id IN (SELECT id FROM listed)")) +
      Sql(") SELECT s.id, s.session_date, p.name AS project_name, s.instrument, ") + stats::frames_where(light, "r") +
      Sql(", ") + stats::total_where(light, "r", "exposure_seconds") + Sql(", ") +
      stats::total_where(light, "r", "usable_seconds") + Sql(", ") +
      stats::frames_where(stats::AUXILIARY_LIGHT("r"), "r") + Sql(", MIN(CASE WHEN ") + any_light +
      Sql(" THEN r.first_captured_at END) AS first_at, MAX(CASE WHEN ") + any_light +
      Sql(" THEN r.last_captured_at END), s.setup_id, s.site_id, site.timezone, s.filter_override, s.filter_name"
          " FROM session AS s JOIN r ON r.session_id = s.id"
          " LEFT JOIN project AS p ON p.id = s.project_id"
          " LEFT JOIN observing_site AS site ON site.id = s.site_id"
          " WHERE s.id IN (SELECT id FROM listed) GROUP BY s.id HAVING ") +
      stats::frames_where(any_light, "r") + Sql(" > 0 ORDER BY s.session_date DESC, first_at, project_name, s.id");

  std::vector<NightSummary> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    NightSummary summary = summary_head(row);
    // Columns 7 to 14 follow the seven that `summary_head` reads; a change to the SELECT list has
    // to be repeated here.
    summary.auxiliary_lights = row.integer(7);
    summary.first_captured_at = row.opt_text(8);
    summary.last_captured_at = row.opt_text(9);
    summary.setup_id = row.opt_integer(10);
    summary.site_id = row.opt_integer(11);
    summary.timezone = row.opt_text(12);
    summary.filter_override = row.opt_text(13);
    summary.header_filter = row.opt_text(14);
    out.push_back(std::move(summary));
  });
  if (out.empty()) return out;

  const std::vector<int64_t> listed = attach_filters(db, out, blocks);
  // Needs the ids returned by `attach_filters`, and looks at the same wide choice of lights as the
  // first and last capture times.
  auto ends = capture_times::session_end_times(db, listed, stats::ALL_LIGHTS("frame"));
  for (auto& summary : out) {
    const auto end = ends.find(summary.session_id);
    // Where no end time was worked out for a block, its last capture time stands in.
    summary.ended_at = end != ends.end() ? std::optional<std::string>(end->second) : summary.last_captured_at;
  }
  return out;
}

std::vector<NightSummary> recent_sessions(db::Session& db, int64_t limit) {
  // SQLite treats a negative LIMIT as no limit, so without this check -1 would return every block.
  if (limit <= 0) return {};
  const Sql light = stats::IS_LIGHT("f");
  // Only blocks with at least one science light are listed, unlike in `night_summaries`. Usable
  // seconds add the `INCLUDED` condition to the light condition. `session_date IS NULL` is 0 for
  // dated blocks and 1 for the others, so blocks without a date come last.
  const Sql sql = Sql("SELECT s.id, s.session_date, p.name AS project_name, s.instrument, ") + stats::count_where(light) +
                  Sql(", ") + stats::seconds_where(light, "f") + Sql(", ") +
                  stats::seconds_where(query::all_of({light, stats::INCLUDED("f")}), "f") +
                  Sql(" FROM session AS s JOIN frame AS f ON f.session_id = s.id"
                      " LEFT JOIN project AS p ON p.id = s.project_id GROUP BY s.id HAVING ") +
                  stats::count_where(light) +
                  Sql(" > 0 ORDER BY s.session_date IS NULL, s.session_date DESC, project_name, s.id LIMIT ?", {limit});
  std::vector<NightSummary> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) { out.push_back(summary_head(row)); });
  std::vector<int64_t> listed;
  for (const auto& summary : out) listed.push_back(summary.session_id);
  // Names the listed ids explicitly, so the filter read covers just the blocks that the limit let
  // through.
  if (!out.empty()) attach_filters(db, out, Sql("SELECT s.id FROM session AS s WHERE ") + query::in_list("s.id", listed));
  return out;
}

// Runs the batch read with a single id, so both give the same figures. An id without a session row
// gives an absent result, and the dossier is moved out of the local map.
std::optional<SessionDossier> session_dossier(db::Session& db, int64_t session_id) {
  auto dossiers = session_dossiers(db, {session_id});
  const auto found = dossiers.find(session_id);
  if (found == dossiers.end()) return std::nullopt;
  return std::move(found->second);
}

std::map<int64_t, SessionDossier> session_dossiers(db::Session& db, const std::vector<int64_t>& session_ids) {
  std::map<int64_t, SessionDossier> out;
  const Sql light = stats::IS_LIGHT("f");
  const std::vector<int64_t> ids = first_occurrences(session_ids);
  // The loop pairs the two lists by index, so both must split the same ids at the same places.
  // Otherwise figures would be looked up for dossiers that aren't created yet, and be skipped.
  const std::vector<Sql> block_chunks = query::in_chunks("s", "id", ids);
  const std::vector<Sql> frame_chunks = query::in_chunks("f", "session_id", ids);
  for (size_t chunk = 0; chunk < block_chunks.size(); ++chunk) {
    const Sql& in = block_chunks[chunk];
    const Sql& frames_in = frame_chunks[chunk];
    const Sql blocks =
        Sql("SELECT s.id, s.session_date, p.name, s.setup_id, e.name, e.color, s.site_id, site.name, site.color,"
            " s.instrument, s.telescope, s.focal_length_mm, s.filter_override, s.filter_name"
            " FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id"
            " LEFT JOIN equipment_setup AS e ON e.id = s.setup_id"
            " LEFT JOIN observing_site AS site ON site.id = s.site_id WHERE ") +
        in;
    // This read has to come first in each chunk, because the two below only fill entries that
    // exist. An id without a session row gets none and is missing from the result.
    db.each(blocks.text, blocks.params, [&](const db::Row& row) {
      out.emplace(row.integer(0), SessionDossier{.session_id = row.integer(0),
                                                 .date = row.opt_text(1),
                                                 .project_name = row.opt_text(2),
                                                 .setup_id = row.opt_integer(3),
                                                 .setup_name = row.opt_text(4),
                                                 .setup_color = row.opt_text(5),
                                                 .site_id = row.opt_integer(6),
                                                 .site_name = row.opt_text(7),
                                                 .site_color = row.opt_text(8),
                                                 .camera = row.opt_text(9),
                                                 .telescope = row.opt_text(10),
                                                 .focal_length_mm = row.opt_real(11),
                                                 .filter_override = row.opt_text(12),
                                                 .header_filter = row.opt_text(13)});
    });

    // All five figures are restricted to science lights, so reviewed and excluded are parts of the
    // light count. A session without frames yields no row here and keeps its initial figures.
    const Sql figures =
        Sql("SELECT f.session_id, ") + stats::count_where(light) + Sql(", ") + stats::seconds_where(light, "f") +
        Sql(", ") + stats::seconds_where(query::all_of({light, stats::INCLUDED("f")}), "f") + Sql(", ") +
        stats::count_where(query::all_of({light, verdicts::DECIDED("f")})) + Sql(", ") +
        stats::count_where(query::all_of({light, verdicts::RULED_OUT("f")})) + Sql(" FROM frame AS f WHERE ") +
        frames_in + Sql(" GROUP BY f.session_id");
    db.each(figures.text, figures.params, [&](const db::Row& row) {
      const auto found = out.find(row.integer(0));
      if (found == out.end()) return;
      found->second.lights = row.integer(1);
      found->second.integration_seconds = row.real(2);
      found->second.usable_seconds = row.real(3);
      found->second.reviewed_lights = row.integer(4);
      found->second.excluded_lights = row.integer(5);
    });

    // An empty filter name is no filter, like a missing one: both are shown as one "-" row.
    const Sql per_filter = Sql("SELECT f.session_id, NULLIF(f.filter, '') AS name, COUNT(*), TOTAL(f.exposure_seconds)"
                               " FROM frame AS f WHERE ") +
                           frames_in + Sql(" AND ") + light +
                           Sql(" GROUP BY f.session_id, name ORDER BY f.session_id, name");
    // Three lights with a NULL filter and two with an empty one arrive as one row of 5. SQLite
    // sorts NULL first, so the `NO_FILTER` row leads and the named filters follow in order.
    // `TOTAL` gives 0.0 where every exposure is NULL, so the seconds can be read as a plain
    // number.
    db.each(per_filter.text, per_filter.params, [&](const db::Row& row) {
      const auto found = out.find(row.integer(0));
      if (found == out.end()) return;
      found->second.filters.push_back(SessionFilter{.name = row.opt_text(1).value_or(std::string(NO_FILTER)),
                                                    .lights = row.integer(2),
                                                    .integration_seconds = row.real(3)});
    });
  }
  // The map is ordered by session id, so the order in which the ids were asked for is not kept.
  return out;
}

}  // namespace corvane::night_summaries
