#include "domain/projects/subframe_rows.hpp"

#include <QString>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::subframe_rows {

bool LightRow::by_hand() const { return source == verdicts::SOURCE_MANUAL; }

std::string LightRow::time_of_night() const {
  if (!captured_at) return "-";
  // Characters, not bytes, so an odd stored text is never cut inside a character.
  return QString::fromStdString(*captured_at).mid(11, 8).toStdString();
}

std::string lines_text(const std::vector<std::string>& usable, const std::vector<std::string>& unusable) {
  if (unusable.empty()) return join(usable, ", ");
  if (usable.empty()) return "none of " + join(unusable, ", ");
  return join(usable, ", ") + " (" + join(unusable, ", ") + " out)";
}

std::vector<LightRow> light_rows(db::Session& db, int64_t project_id,
                                 const std::optional<std::vector<int64_t>>& session_ids) {
  std::vector<LightRow> out;
  if (session_ids && session_ids->empty()) return out;
  query::Sql sql = query::Sql(
                       "SELECT f.id, f.file_name, f.relative_path, s.session_date, f.captured_at, f.filter,"
                       " f.exposure_seconds, f.analysis_status, f.analysis_status_source, f.analysis_status_reason,"
                       " f.analysis_detail FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id WHERE ") +
                   raw_data::raw_lights("f");
  if (session_ids) {
    // The unary plus keeps the planner on the capture-block index: a night is a few hundred
    // rows, the project may be thousands.
    sql += query::Sql(" AND +f.project_id = ? AND f.session_id IN (SELECT value FROM json_each(?))",
                      {project_id, json_compact(Json(*session_ids))});
  } else {
    sql += query::Sql(" AND f.project_id = ?", {project_id});
  }
  sql += query::Sql(" ORDER BY f.captured_at, f.id");
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    LightRow r;
    r.frame_id = row.integer(0);
    r.file_name = row.opt_text(1).value_or(std::string());
    if (r.file_name.empty()) {
      const std::string path = row.text(2);
      const size_t slash = path.rfind('/');
      r.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    r.night = row.opt_text(3);
    r.captured_at = row.opt_text(4);
    r.filter_name = row.opt_text(5);
    r.exposure_seconds = row.opt_real(6).value_or(0.0);
    r.status = row.opt_text(7).value_or(std::string());
    r.source = row.opt_text(8).value_or(std::string());
    r.reason = row.opt_text(9);
    const auto pot = quarantine_pots::pot_of(r.source, quarantine_pots::stored_detail(row, 10));
    r.pot = pot.pot;
    r.lines = lines_text(pot.usable_lines, pot.unusable_lines);
    out.push_back(std::move(r));
  });
  return out;
}

}  // namespace corvane::subframe_rows
