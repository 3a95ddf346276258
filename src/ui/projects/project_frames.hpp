#pragma once
// The dossier's "Frames" tab: the science lights of a project one observing night at a time (or
// all of them when asked), the complete stored header of the subframe under the cursor, and the
// one place where a person overrules the automatic verdict. The panel reads only the current
// row's stored header, in one short session; its rows and nights arrive from the dossier, and
// what it writes (one session per hand verdict or withdrawal) or wants leaves as a signal. A write
// refused because another writer holds the catalogue is not caught: the session rolls back,
// nothing is emitted and the application's handler tells the person. GUI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/engine.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/subframe_rows.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/projects/project_detail.hpp"
#include "util/json.hpp"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace corvane::ui::kit {
class RecordTableView;
class SectionHeader;
}  // namespace corvane::ui::kit

namespace corvane::ui::overview {
class YearHeatmap;
}

namespace corvane::ui::projects {

// Fixed positions of the subframe table's columns.
inline constexpr int FRAMES_FILTER_COLUMN = 2;
inline constexpr int FRAMES_EXPOSURE_COLUMN = 3;
inline constexpr int FRAMES_VERDICT_COLUMN = 4;
inline constexpr int FRAMES_SOURCE_COLUMN = 5;
inline constexpr int FRAMES_LINES_COLUMN = 6;
inline constexpr int FRAMES_BACKGROUND_COLUMN = 7;
inline constexpr int FRAMES_NOISE_COLUMN = 8;
inline constexpr int FRAMES_SCORE_COLUMN = 9;
inline constexpr int FRAMES_OUTLIER_COLUMN = 10;
inline constexpr int FRAMES_FILE_COLUMN = 11;
// The pixel-quality columns, hidden while no row carries a measurement.
inline const std::vector<int> FRAMES_QUALITY_COLUMNS = {FRAMES_BACKGROUND_COLUMN, FRAMES_NOISE_COLUMN,
                                                        FRAMES_SCORE_COLUMN, FRAMES_OUTLIER_COLUMN};
// The columns that fold into the context line when every row holds the same value.
inline const std::vector<int> FRAMES_COLLAPSIBLE = {FRAMES_FILTER_COLUMN, FRAMES_EXPOSURE_COLUMN,
                                                    FRAMES_SOURCE_COLUMN, FRAMES_LINES_COLUMN};
// The columns only a verdict fills.
inline const std::vector<int> FRAMES_VERDICT_COLUMNS = {FRAMES_VERDICT_COLUMN, FRAMES_SOURCE_COLUMN,
                                                        FRAMES_LINES_COLUMN};

// One stored header keyword as shown.
struct HeaderLine {
  QString keyword;
  QString value;
  bool operator==(const HeaderLine&) const = default;
};

// A stored header value as shown: arrays and objects as JSON text in their stored key order with
// non-ASCII kept, null "–", "True"/"False", reals in their shortest round-trip form.
QString header_value_text(const Json& value);
// The keywords of a stored header text in stored order; nothing for text that is no JSON object.
std::vector<HeaderLine> header_lines(std::string_view stored);

// The subframe table's columns; every cell's tooltip is the row's pixel-quality summary.
std::vector<kit::Column> subframe_columns();

class ProjectFramesPanel : public QWidget {
  Q_OBJECT
 public:
  // The process-wide catalogue when `engine` is none.
  explicit ProjectFramesPanel(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);

  void set_nights(const std::vector<activity::SessionActivity>& records, const QString& selected);
  void set_records(const std::vector<subframe_rows::LightRow>& records);
  void set_talix_enabled(bool enabled);

  kit::RecordTableModel* model() const { return model_; }
  kit::RecordTableView* table() const { return table_; }
  const QString& selected_night() const { return selected_; }
  std::vector<int64_t> session_ids_for(const QString& night) const;

  // The hand-verdict actions as their buttons run them.
  void keep_by_hand();
  void exclude_by_hand();
  void back_to_automatic();

  overview::YearHeatmap* calendar;
  QLabel* caption;
  QToolButton* all_nights_button;
  QLabel* hint;
  QLabel* context_line;
  QPushButton* keep_button;
  QPushButton* exclude_button;
  QPushButton* automatic_button;
  kit::RecordTableModel* header_model;
  kit::RecordTableView* header_table;

 signals:
  void overruled();
  void reassessment_requested(const std::vector<int64_t>& session_ids);
  void night_requested(const QString& night);

 private:
  template <class F>
  auto in_session(F&& fn);
  std::vector<int64_t> selected_frame_ids() const;
  void decide(std::string_view status);
  void collapse_columns();
  void show_header();
  void write_caption();

  std::shared_ptr<db::Engine> engine_;
  std::vector<activity::SessionActivity> nights_;
  QString selected_ = ALL_NIGHTS;
  bool talix_ = true;
  bool fitted_ = false;
  bool quiet_current_ = false;
  kit::RecordTableModel* model_;
  kit::RecordTableView* table_;
  std::vector<QAction*> actions_;
};

}  // namespace corvane::ui::projects
