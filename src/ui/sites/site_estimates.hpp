#pragma once
// The Sites page's "Sky estimates from measured frames": per calibrated group and channel of the
// last sky measurement, the zenith brightness its fit implies at the group's sites, shown as an
// upper bound of how dark the site is with the caveat that keeps it from being read as a
// measurement. It shows what the page read. Texts in context "SiteEstimatesPanel". GUI thread
// only.

#include <QFrame>
#include <optional>
#include <vector>

#include "domain/calibration/measure_frames.hpp"

class QLabel;

namespace corvane::ui::kit {
class RecordTableModel;
class RecordTableView;
}  // namespace corvane::ui::kit

namespace corvane::ui::sites {

class SiteEstimatesPanel : public QFrame {
  Q_OBJECT
 public:
  explicit SiteEstimatesPanel(QWidget* parent = nullptr);

  // The estimates of the last sky measurement, or none before the first.
  void set_record(const std::optional<measure_frames::RunRecord>& record);

  QLabel* summary;
  kit::RecordTableModel* model;
  kit::RecordTableView* table;
};

}  // namespace corvane::ui::sites
