#pragma once
// The "Panels" tab of a mosaic's dossier: the panels weakest first, since a mosaic goes only as
// deep as its thinnest panel, the sum of what the nights cost, and the panel to point at next.
// It reads nothing: the dossier hands it the mosaic's summary on every reload. GUI thread only.

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "domain/projects/mosaic.hpp"

namespace corvane::ui::kit {
class EmptyState;
class MetricStrip;
class RecordTableModel;
class RecordTableView;
class SectionHeader;
}  // namespace corvane::ui::kit

namespace corvane::ui::projects {

// The most rows the table shows before it scrolls.
inline constexpr int PANEL_ROWS_SHOWN = 12;

// A whole percentage, an exact half to the even neighbour ("46%").
QString whole_percent(double fraction);

class ProjectPanels : public QWidget {
  Q_OBJECT
 public:
  explicit ProjectPanels(QWidget* parent = nullptr);

  void set_summary(const std::optional<mosaic::MosaicSummary>& summary);
  const std::optional<mosaic::MosaicSummary>& summary() const { return summary_; }

  kit::SectionHeader* header;
  kit::MetricStrip* metrics;
  QLabel* next_line;
  kit::RecordTableModel* model;
  kit::RecordTableView* table;
  kit::EmptyState* empty;

 signals:
  void panel_activated(qint64 project_id);

 private:
  void fit_table();

  std::optional<mosaic::MosaicSummary> summary_;
};

}  // namespace corvane::ui::projects
