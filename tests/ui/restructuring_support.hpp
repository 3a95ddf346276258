#pragma once
// Shared by the tests of the restructuring dialogs: a small catalogue written into the test's
// own SQLite file (projects with nights of lights at chosen pointings, header names), the
// domain's merges carried out as the dossier would, and reads of what a dialog shows.

#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_split.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/overview_support.hpp"
#include "ui/projects/restructuring_parts.hpp"

namespace corvane::test {

class RestructuringUiTest : public OverviewTest {
 protected:
  int64_t named(const std::string& name) { return project(name); }

  // A capture block of the project on that night (camera ASI2600MM, RC8 at 530 mm, filter Ha)
  // holding `count` raw lights of `seconds` each with OBJECT `object`, pointed at (ra, dec) when
  // given.
  int64_t night(int64_t project_id, const std::string& date, int count = 2, double seconds = 300.0,
                std::optional<double> ra = {}, std::optional<double> dec = {}, const std::string& object = "M 31") {
    const int64_t id = block(date, project_id,
                             {.instrument = "ASI2600MM", .telescope = "RC8", .focal_length_mm = 530.0, .filter_name = "Ha"});
    for (int i = 0; i < count; ++i)
      light(id, date + "T22:" + two_digits(i) + ":00+00:00",
            {.exposure_seconds = seconds,
             .filter = "Ha",
             .instrument = "ASI2600MM",
             .telescope = "RC8",
             .focal_length_mm = 530.0,
             .object = object,
             .frame_ra_deg = ra,
             .frame_dec_deg = dec});
    return id;
  }
  void alias(const std::string& raw, int64_t project_id) {
    edit([&](db::Session& s) {
      db::ObjectAlias a{.raw_object = raw, .project_id = project_id};
      db::insert(s, a);
    });
  }
  // The project goes as another window would remove it: merged whole into a project elsewhere.
  void remove_project(int64_t project_id) {
    const int64_t elsewhere = named("Elsewhere " + std::to_string(project_id));
    merge(project_id, elsewhere);
  }
  project_merge::MergeResult merge(int64_t source, int64_t target, const project_merge::Options& options = {}) {
    return edit([&](db::Session& s) { return project_merge::merge(s, source, target, options); });
  }
  // The newest merge recorded into the project.
  int64_t newest_record(int64_t project_id) {
    return edit([&](db::Session& s) { return project_split::recorded(s, project_id).front().record_id; });
  }
  std::optional<int64_t> project_of_block(int64_t block_id) {
    return edit([&](db::Session& s) {
      return s.query_one("SELECT project_id FROM session WHERE id = ?", {block_id})->opt_integer(0);
    });
  }
  bool project_exists(int64_t project_id) {
    return edit([&](db::Session& s) { return db::get<db::Project>(s, project_id).has_value(); });
  }

 private:
  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
};

// The session ids of a night table's rows, in row order.
inline std::vector<int64_t> row_ids(const ui::kit::RecordTableModel& model) {
  std::vector<int64_t> ids;
  for (const auto& record : model.records()) ids.push_back(ui::projects::restructuring::row_session(record));
  return ids;
}

// The ticked rows' session ids, in row order.
inline std::vector<int64_t> ticked_ids(const ui::kit::RecordTableModel& model) {
  std::vector<int64_t> ids;
  for (const auto& record : model.records())
    if (ui::projects::restructuring::ticked_row(record)) ids.push_back(ui::projects::restructuring::row_session(record));
  return ids;
}

// Ticks or clears row `row` as a click on its box would.
inline bool set_tick(ui::kit::RecordTableModel& model, int row, bool on) {
  return model.setData(model.index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// The shown cell text of `row` under the column headed `heading`.
inline QString cell(const ui::kit::RecordTableModel& model, int row, const QString& heading) {
  for (int c = 0; c < model.columnCount(); ++c)
    if (model.headerData(c, Qt::Horizontal).toString() == heading) return model.index(row, c).data().toString();
  return QStringLiteral("<no column %1>").arg(heading);
}

}  // namespace corvane::test
