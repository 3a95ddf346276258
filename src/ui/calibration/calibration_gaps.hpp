#pragma once
// The Calibration workspace's "Gaps" tab: the sets the chosen camera still needs shot, largest
// first, each with the usable exposure waiting for it and, for darks, the exposure whose measured
// sky would rest on a measured pedestal once it exists (the pedestal gaps of the last sky
// measurement, folded in), and above them the exposure of that camera that cannot be stacked
// yet. It shows what the page read; it opens no catalogue session. Texts in context
// "CalibrationGaps". GUI thread only.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "domain/calibration/gaps.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/calibration/sky_reports.hpp"

class QLabel;

namespace corvane::ui::kit {
class RecordTableModel;
class RecordTableView;
}  // namespace corvane::ui::kit

namespace corvane::ui::calibration {

// The groups as the gap list reads them: a group with nothing usable left to stack is not
// evaluated, whatever the page read it for.
std::vector<matching::Requirement> stackable_groups(const std::vector<matching::Requirement>& groups);

// "Darks · ZWO ASI2600MM Pro · 300 s · gain 100 · -10 °C", the filter for flats and dark flats.
QString gap_label(const gaps::Gap& gap);
// "12 h 30 min from extrapolated to measured sky", or "—".
QString gap_sky_text(const gaps::Gap& gap);

class CalibrationGapsTab : public QWidget {
  Q_OBJECT
 public:
  explicit CalibrationGapsTab(QWidget* parent = nullptr);

  // The groups of every camera (as the page read them) and the pedestal gaps of the last sky
  // measurement with its time, or none before the first.
  void set_data(const std::vector<matching::Requirement>& groups,
                const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps,
                const std::optional<std::string>& measured_at);
  // Shows the gaps and the blocked exposure of one camera (none: lights without a camera).
  void show_camera(const std::optional<std::string>& camera);

  QLabel* blocked;
  QLabel* note;
  kit::RecordTableModel* model;
  kit::RecordTableView* table;

 private:
  std::vector<matching::Requirement> groups_;
  std::vector<gaps::Gap> gaps_;
};

}  // namespace corvane::ui::calibration
