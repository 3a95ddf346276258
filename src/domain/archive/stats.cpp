/*
 * Builds the SQL conditions and aggregates behind the archive figures and runs three reads with
 * them. The small builders return fragments that carry their own `?` values, so fragments must be
 * joined in the order their placeholders stand in the text. `project_rollup` and `block_rollup`
 * fold frames into groups, and `frames_where` and `total_where` then sum over those groups.
 * `archive_totals`, `archive_scope` and `archive_tasks` each compose one statement and read its
 * single row by column position.
 */
#include "domain/archive/stats.hpp"

#include <string>

namespace corvane::stats {

using query::column;
using query::Sql;

namespace detail {

Sql uncounted_project(std::string_view project) {
  return query::all_of({Sql(column(project, "hidden") + " = ?", {int64_t{1}}),
                        Sql(column(project, "in_statistics") + " = ?", {int64_t{0}})});
}

// The LEFT JOIN keeps projects without a mosaic; their joined columns are null, so just their own
// flags can select them. A panel is selected through the joined row when its mosaic has `hidden` 1
// and `in_statistics` 0, even if its own flags differ.
Sql uncounted_project_ids() {
  // Aliases of their own, so the sub-select never binds to a caller's tables.
  return Sql("SELECT uncounted_project.id FROM project AS uncounted_project"
             " LEFT JOIN project AS uncounted_mosaic ON uncounted_mosaic.id = uncounted_project.mosaic_id WHERE ") +
         query::any_of({uncounted_project("uncounted_project"), uncounted_project("uncounted_mosaic")});
}

Sql visible_project(std::string_view project) {
  const std::string mosaic = column(project, "mosaic_id");
  // A `mosaic_id` that matches no row still leaves the project visible, since NOT EXISTS then
  // holds.
  return query::all_of(
      {Sql(column(project, "hidden") + " = ?", {int64_t{0}}),
       query::any_of({Sql(mosaic + " IS NULL"), Sql("NOT EXISTS (SELECT 1 FROM project AS visible_mosaic"
                                                    " WHERE visible_mosaic.id = " +
                                                        mosaic + " AND visible_mosaic.hidden = ?)",
                                                    {int64_t{1}})})});
}

Sql counted(std::string_view frame) {
  const std::string project = column(frame, "project_id");
  // The null test is needed: in SQL `NULL NOT IN (1, 2)` is null, which WHERE treats as false, so
  // frames without a project would drop out of the counts.
  return query::any_of({Sql(project + " IS NULL"), Sql(project + " NOT IN (") + uncounted_project_ids() + Sql(")")});
}

}  // namespace detail

Sql seconds_where(const Sql& condition, std::string_view frame) {
  // TOTAL, not SUM: it skips nulls and gives 0.0 for no rows.
  return Sql("TOTAL(CASE WHEN ") + condition + Sql(" THEN " + column(frame, "exposure_seconds") + " END)");
}

// A CASE without ELSE gives null and COUNT skips nulls, so a false or null condition adds nothing.
Sql count_where(const Sql& condition) { return Sql("COUNT(CASE WHEN ") + condition + Sql(" THEN 1 END)"); }

Sql project_rollup(const Sql& where) {
  // GROUP BY puts null ids into groups of their own, so frames without a project or block stay in
  // the roll-up.
  return Sql("SELECT f.project_id AS project_id, f.frame_type AS frame_type, f.capture_purpose AS capture_purpose,"
             " f.processing_origin AS processing_origin, f.session_id AS session_id, COUNT(*) AS frames,"
             " TOTAL(f.exposure_seconds) AS exposure_seconds, ") +
         seconds_where(INCLUDED("f"), "f") +
         Sql(" AS usable_seconds, COALESCE(SUM(f.file_size_bytes), 0) AS file_size_bytes,"
             " MIN(f.instrument) AS instrument FROM frame AS f WHERE ") +
         where +
         Sql(" GROUP BY f.project_id, f.frame_type, f.capture_purpose, f.processing_origin, f.session_id");
}

Sql block_rollup(const Sql& where) {
  return Sql("SELECT f.session_id AS session_id, f.frame_type AS frame_type, f.capture_purpose AS capture_purpose,"
             " f.processing_origin AS processing_origin, COUNT(*) AS frames,"
             " TOTAL(f.exposure_seconds) AS exposure_seconds, ") +
         seconds_where(INCLUDED("f"), "f") +
         Sql(" AS usable_seconds, MIN(f.captured_at) AS first_captured_at, MAX(f.captured_at) AS last_captured_at"
             " FROM frame AS f WHERE ") +
         where + Sql(" GROUP BY f.session_id, f.frame_type, f.capture_purpose, f.processing_origin");
}

Sql frames_where(const Sql& condition, std::string_view rollup) {
  // Sums the groups' `frames`, because counting rows would count groups: matching groups of 40 and
  // 12 frames give 52, not 2. SUM over no values is null, hence the COALESCE.
  return Sql("COALESCE(SUM(CASE WHEN ") + condition + Sql(" THEN " + column(rollup, "frames") + " END), 0)");
}

Sql total_where(const Sql& condition, std::string_view rollup, std::string_view name) {
  return Sql("TOTAL(CASE WHEN ") + condition + Sql(" THEN " + column(rollup, name) + " END)");
}

ArchiveTotals archive_totals(db::Session& db) {
  // The project roll-up index on `frame` covers every column read here, so the scan never
  // touches the wide frame rows.
  const Sql sql = Sql("SELECT COUNT(*), ") + count_where(IS_LIGHT("f")) + Sql(", ") +
                  seconds_where(IS_LIGHT("f"), "f") + Sql(", ") +
                  seconds_where(query::all_of({IS_LIGHT("f"), INCLUDED("f")}), "f") +
                  Sql(", COALESCE(SUM(f.file_size_bytes), 0) FROM frame AS f WHERE ") + COUNTED("f");
  // An aggregate without GROUP BY returns one row even for an empty table, so `row` is read
  // without a test.
  const auto row = db.query_one(sql.text, sql.params);
  return ArchiveTotals{.frames = row->integer(0),
                       .lights = row->integer(1),
                       .integration_seconds = row->real(2),
                       .usable_integration_seconds = row->real(3),
                       .total_bytes = row->integer(4)};
}

// Groups the roll-up again by block, so a block whose lights belong to two projects counts once:
// partial sums of 0 and 12 make 12, which passes `> 0`. The inner join drops frames without a
// block, and COUNT(DISTINCT) skips blocks without a date.
ArchiveScope archive_scope(db::Session& db) {
  // The science condition sits in HAVING, so it stays on the folded rows and never steers the
  // frame read away from the roll-up index.
  const Sql sql = Sql("SELECT (SELECT COUNT(*) FROM project AS p WHERE p.mosaic_id IS NULL AND NOT ") +
                  UNCOUNTED_PROJECT("p") +
                  Sql("), COUNT(*), COUNT(DISTINCT s.session_date) FROM session AS s JOIN (SELECT r.session_id AS id"
                      " FROM (") +
                  project_rollup() + Sql(") AS r GROUP BY r.session_id HAVING ") +
                  frames_where(query::all_of({IS_LIGHT("r"), COUNTED("r")}), "r") +
                  Sql(" > 0) AS b ON b.id = s.id");
  const auto row = db.query_one(sql.text, sql.params);
  return ArchiveScope{.projects = row->integer(0), .sessions = row->integer(1), .nights = row->integer(2)};
}

ArchiveTasks archive_tasks(db::Session& db) {
  const Sql light = IS_LIGHT("f");
  // Both sub-selects of the subtraction must share this condition: 500 unjudged raw lights, 20 of
  // them no science lights, give 480. SQLite rejects the statement if the index named by INDEXED
  // BY does not exist. The unary plus further down changes no value but keeps the term it precedes
  // from steering the index choice.
  const Sql unjudged = query::all_of({ALL_LIGHTS("f"), verdicts::UNJUDGED("f")});
  // Unjudged raw lights are read from the partial index of frames without verdict detail alone;
  // the few that are not science lights are subtracted after a walk of the roll-up index, so
  // only those rows are ever read.
  const Sql sql =
      Sql("SELECT (SELECT COUNT(DISTINCT f.session_id) FROM frame AS f WHERE f.project_id IS NULL AND ") + light +
      Sql("), (SELECT COUNT(*) FROM frame AS f WHERE ") + unjudged +
      Sql(") - (SELECT COUNT(*) FROM frame AS f INDEXED BY ix_frame_project_rollup WHERE ") + unjudged +
      Sql(" AND NOT ") + light +
      Sql("), (SELECT COUNT(*) FROM (SELECT f.project_id FROM frame AS f WHERE f.project_id IS NOT NULL AND +") + light +
      Sql(" GROUP BY f.project_id HAVING COUNT(DISTINCT f.storage_location_id) < 2))");
  const auto row = db.query_one(sql.text, sql.params);
  return ArchiveTasks{.unassigned_sessions = row->integer(0),
                      .unreviewed_lights = row->integer(1),
                      .single_copy_projects = row->integer(2)};
}

}  // namespace corvane::stats
