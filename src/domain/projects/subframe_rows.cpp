#include "domain/projects/subframe_rows.hpp"

#include <QString>
#include <QTimeZone>

#include <unordered_map>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/reference/capture_times.hpp"
#include "domain/reference/sites.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::subframe_rows {

bool LightRow::by_hand() const { return source == verdicts::SOURCE_MANUAL; }

bool LightRow::local_time() const {
  // An unreadable stored time stays as stored, and so is not local either.
  return timezone && !timezone->empty() && QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(*timezone)) &&
         capture_times::local_datetime(captured_at, *timezone).has_value();
}

std::string LightRow::time_of_night() const {
  if (!captured_at) return "-";
  if (local_time()) return capture_times::local_datetime(captured_at, *timezone)->toString(QStringLiteral("HH:mm:ss")).toStdString();
  // Characters, not bytes, so an odd stored text is never cut inside a character.
  return QString::fromStdString(*captured_at).mid(11, 8).toStdString();
}

std::string lines_text(const std::vector<std::string>& usable, const std::vector<std::string>& unusable) {
  if (unusable.empty()) return join(usable, ", ");
  if (usable.empty()) return "none of " + join(unusable, ", ");
  return join(usable, ", ") + " (" + join(unusable, ", ") + " out)";
}

namespace {

// Scores are taken within whole (night, filter) groups, so every block of the rows is scored.
void add_scores(db::Session& db, int64_t project_id, const std::optional<std::vector<int64_t>>& session_ids,
                std::vector<LightRow>& rows) {
  std::vector<int64_t> blocks;
  if (session_ids) {
    blocks = *session_ids;
  } else {
    db.each("SELECT DISTINCT session_id FROM frame WHERE project_id = ? AND session_id IS NOT NULL", {project_id},
            [&](const db::Row& row) { blocks.push_back(row.integer(0)); });
  }
  if (blocks.empty()) return;
  std::unordered_map<int64_t, quality::FrameQuality> scores;
  for (quality::FrameQuality& q : quality::frame_quality(db, quality::DEFAULT_OUTLIER_Z, blocks)) {
    const int64_t id = q.frame_id;
    scores.emplace(id, std::move(q));
  }
  for (LightRow& row : rows) {
    const auto it = scores.find(row.frame_id);
    if (it == scores.end()) continue;
    row.background = it->second.background;
    row.noise = it->second.noise;
    row.background_z = it->second.background_z;
    row.outlier = it->second.outlier;
    row.reference = it->second.reference;
  }
}

}  // namespace

std::vector<LightRow> light_rows(db::Session& db, int64_t project_id,
                                 const std::optional<std::vector<int64_t>>& session_ids) {
  std::vector<LightRow> out;
  if (session_ids && session_ids->empty()) return out;
  query::Sql sql = query::Sql(
                       "SELECT f.id, f.file_name, f.relative_path, s.session_date, f.captured_at, f.filter,"
                       " f.exposure_seconds, f.analysis_status, f.analysis_status_source, f.analysis_status_reason,"
                       " f.analysis_detail, f.quality IS NOT NULL, s.site_id, site.timezone, s.site_lat, s.site_lon"
                       " FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id"
                       " LEFT JOIN observing_site AS site ON site.id = s.site_id WHERE ") +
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
  bool measured = false;
  // Blocks without an assigned site take the site their header position matches, as the
  // project's nights do; the sites are read once, and only when such a block is met.
  std::optional<std::vector<db::ObservingSite>> sites;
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
    measured = measured || row.integer(11) != 0;
    if (!row.is_null(12)) {
      r.timezone = row.opt_text(13);
    } else if (const auto lat = row.opt_real(14), lon = row.opt_real(15); lat && lon) {
      if (!sites) sites = sites::all_sites(db);
      if (const auto site = sites::match_site(*sites, lat, lon)) r.timezone = site->timezone;
    }
    out.push_back(std::move(r));
  });
  // Without a measured light there is nothing to score, and nothing more is read.
  if (measured) add_scores(db, project_id, session_ids, out);
  return out;
}

}  // namespace corvane::subframe_rows
