#pragma once
// The dossier's "Capture" tab: how the project's lights were exposed, one row per capture
// configuration (the calibration match key), and the capture goals a person stated. Everything in
// the table comes from the header facts of the lights and nothing from a verdict, so the tab is
// offered with the window assessment on or off. It renders what the dossier hands in and opens no
// catalogue session. GUI thread only.

#include <QFrame>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_detail.hpp"
#include "ui/kit/record_table_model.hpp"

class QLabel;
class QPushButton;

namespace corvane::ui::kit {
class RecordTableView;
}

namespace corvane::ui::projects {

class CapturePlanBlock;

// The capture-group columns: texts as shown, numbers sorted by their values.
std::vector<kit::Column> capture_group_columns();

class ProjectCapturePanel : public QFrame {
  Q_OBJECT
 public:
  // At most this many rows are shown before the table scrolls.
  static constexpr int ROWS_SHOWN = 12;

  explicit ProjectCapturePanel(QWidget* parent = nullptr);
  void set_detail(const project_detail::ProjectDetail& detail,
                  const std::map<std::string, std::string>& techniques = {},
                  const std::vector<std::string>& signal_lines = {});

  kit::RecordTableModel* model;
  kit::RecordTableView* table;
  CapturePlanBlock* plan;
  QLabel* calibration_hint;
  QPushButton* calibration_button;

 signals:
  void goals_saved(const std::vector<corvane::capture_goals::GoalDraft>& drafts);
  void calibration_requested();

 private:
  void fit_table();
};

}  // namespace corvane::ui::projects
