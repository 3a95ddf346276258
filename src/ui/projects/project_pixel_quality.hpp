#pragma once
// The Analysis tab's "Pixel quality by night" section: per night and filter of the project, the
// measured lights, their median background, its spread and the frames scored as outliers within
// that night and filter (`quality::session_quality`), and while lights of the project still lack
// a pixel measurement the offer to measure them. It shows what the dossier read and opens no
// catalogue session. Texts in context "ProjectPixelQuality". GUI thread only.

#include <QFrame>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/assessment/quality.hpp"
#include "domain/projects/project_nights.hpp"

class QLabel;

namespace corvane::ui::kit {
class RecordTableModel;
class RecordTableView;
}  // namespace corvane::ui::kit
namespace corvane::ui::measure {
class MeasureOffer;
}

namespace corvane::ui::projects {

// One row: a night and filter of the project with its score summary.
struct PixelQualityRow {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<std::string> filter;
  int64_t frames = 0;
  double background = 0.0;
  double spread = 0.0;
  int64_t outliers = 0;
  bool operator==(const PixelQualityRow&) const = default;
};

// The rows of the groups, each with its night's date, newest night first, filters by name.
std::vector<PixelQualityRow> pixel_quality_rows(const std::vector<quality::SessionQuality>& groups,
                                                const std::vector<project_nights::ProjectNight>& nights);

class PixelQualitySection : public QFrame {
  Q_OBJECT
 public:
  explicit PixelQualitySection(QWidget* parent = nullptr);

  // The rows and how many lights of the project still lack a measurement.
  void set_quality(const std::vector<PixelQualityRow>& rows, int64_t unmeasured_lights);

  measure::MeasureOffer* offer;
  kit::RecordTableModel* model;
  kit::RecordTableView* table;
  QLabel* note;

 signals:
  void measure_requested();
  void session_requested(qint64 session_id);

 private:
  void fit_rows();
};

}  // namespace corvane::ui::projects
