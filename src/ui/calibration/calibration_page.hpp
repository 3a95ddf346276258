#pragma once
// The Calibration workspace (section "calibration"): the cameras of the light archive beside, for
// the chosen camera, one row per project and capture configuration with its matching darks,
// flats, bias frames and dark flats, the shared dark library with its renewal dates, and the
// calibration series whose measured pixels contradict their type, which a person confirms as
// unusable or counts again, with an offer to measure the frames such a check needs, and the
// calibration still to shoot. No file is touched either way.
//
// Everything runs on the GUI thread in short synchronous catalogue sessions. A reload reads the
// light groups, the pool, the suspect series and the exclusions once and works out every camera,
// so choosing another camera only filters what it read. The constructor reads nothing. A failed
// read or a refused exclusion write escapes to the application's handler after its session
// rolled back; nothing on the page changes and `changed` is not emitted.

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "domain/calibration/coverage.hpp"
#include "domain/calibration/exclusions.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/side_panel.hpp"
#include "ui/window/page.hpp"

class QAbstractItemView;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace corvane::ui::kit {
class InspectorPane;
class MetricStrip;
class RecordTableView;
class WrappingLabel;
}  // namespace corvane::ui::kit

namespace corvane::ui::measure {
class MeasureOffer;
}

namespace corvane::ui::calibration {

class CalibrationGapsTab;

// The width the project column starts at, and is set back to, in pixels.
inline constexpr int PROJECT_COLUMN_WIDTH = 190;
// The coverage columns of darks, flats and bias / dark flats (model order); shown right after
// the project.
inline constexpr int FIRST_CALIBRATION_COLUMN = 9;
inline constexpr int LAST_CALIBRATION_COLUMN = 11;
// The coverage column that takes the spare width of a wide window (model order): the list of
// filters, which can use it, while the project column keeps its set width.
inline constexpr int FILTERS_COLUMN = 7;
// A camera row is never measured narrower than this, so a very narrow rail cannot make it tall.
inline constexpr int MIN_CAMERA_ROW_WIDTH = 160;

// The tabs, by index.
inline constexpr int COVERAGE_TAB = 0;
inline constexpr int LIBRARY_TAB = 1;
inline constexpr int CHECKS_TAB = 2;
inline constexpr int GAPS_TAB = 3;

class CalibrationPage : public window::PageOf<CalibrationPage> {
  Q_OBJECT
 public:
  // Today's local calendar date, for the renewal of dark sets.
  using Today = std::function<QDate()>;

  // Builds the widgets with zero figures; reads nothing. Without `today` the system clock's
  // local date is used.
  explicit CalibrationPage(QWidget* parent = nullptr, Today today = {});

  // Reads everything again and redraws, keeping the chosen camera while it exists.
  void reload() override;
  // Reveals the camera and the first coverage row of a frame's project; an unknown id changes
  // nothing.
  void show_frame(int64_t frame_id) override;
  // The coverage rows shown for the chosen camera.
  int count() const override;

  // The details of a row of the coverage or dark table; none for any other table.
  std::optional<kit::InspectorContent> inspector_content(const QAbstractItemView* table,
                                                         const kit::Record& record) const;

  // "Confirm as unusable" and "Count it again" on the selected suspect.
  void confirm_selected();
  void count_selected_again();

  // The key of the chosen camera ("" for lights without a camera), or none.
  std::optional<QString> current_camera() const;

  QSplitter* splitter;
  QListWidget* camera_list;
  kit::WrappingLabel* camera_summary;
  kit::MetricStrip* metrics;
  QTabWidget* tabs;
  kit::RecordTableModel* coverage_model;
  kit::RecordTableModel* dark_model;
  kit::RecordTableModel* checks_model;
  kit::RecordTableView* coverage_table;
  kit::RecordTableView* dark_table;
  kit::RecordTableView* checks_table;
  QPushButton* confirm_button;
  QPushButton* count_again_button;
  // Over the Checks table while calibration frames of the chosen camera lack a measurement.
  measure::MeasureOffer* measure_offer;
  CalibrationGapsTab* gaps_tab;
  // The details of the selected coverage row or dark set beside the tabs; its "Details" switch
  // sits at the tabs' corner.
  kit::InspectorPane* inspector;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refill_cameras(const std::optional<QString>& remembered);
  void show_camera(const QString& key);
  // The Checks tab's offer and empty text and the Gaps tab for one camera.
  void show_measurement(const std::optional<std::string>& camera);
  void measure_rows();
  void show_zero_figures();
  std::optional<exclusions::Suspect> selected_suspect() const;
  bool excluded(const exclusions::Suspect& suspect) const;

  Today today_;
  std::set<exclusions::SeriesKey> exclusion_keys_;
  std::vector<coverage::ProjectCoverage> rows_;
  std::vector<coverage::CameraCoverage> cameras_;
  std::vector<coverage::DarkLibrarySet> dark_sets_;
  std::map<std::optional<std::string>, int64_t> unmeasured_;  // calibration frames by camera
};

// Registers the Calibration workspace as the section "calibration".
void add_calibration_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::calibration
