/*
 * Turns a mosaic summary into a table of panels, a line naming the panel to capture next and a
 * strip of totals. `set_summary` is the one way in: it rebuilds the rows, switches between the
 * table and the empty state, and then fills the texts. The rows keep the summary's order, and its
 * first panel is taken as the weakest, so that order must hold before the summary arrives. A
 * double click on a row sends out the panel's project id.
 */
#include "ui/projects/project_panels.hpp"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/projects/project_nights.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

constexpr const char* CONTEXT = "ProjectPanels";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
QString duration(double seconds) { return QString::fromStdString(quantities::format_duration(seconds)); }

// A row of the table: the standing with its place in the order.
struct PanelRow {
  mosaic::PanelStanding panel;
  bool weakest = false;
  // The integration of the deepest panel in seconds, the same in every row, as the full length of
  // the integration bars.
  double deepest = 0.0;
  bool operator==(const PanelRow&) const = default;
};

// The first matching case wins, so the weakest panel reads as the limit even when its goal is
// reached. A panel with neither a reached goal nor missing time gets an empty cell.
QString standing_text(const PanelRow& row) {
  if (row.weakest) return tx("limits the mosaic");
  if (row.panel.goals_met()) return tx("capture goal reached");
  if (row.panel.shortfall_seconds() > 0.0) return tx("%1 short").arg(duration(row.panel.shortfall_seconds()));
  return {};
}

// The constructor refers to these columns by position: 0 takes the spare width and 1 draws the
// bar, so a reordering has to be matched there.
std::vector<kit::Column> panel_columns() {
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {.heading = tx("Panel"),
       .value = kit::on<PanelRow>([](const PanelRow& r) { return kit::Value(r.panel.name()); }),
       .tooltip = kit::on<PanelRow>([](const PanelRow& r) { return QString::fromStdString(r.panel.name()); })},
      {.heading = tx("Integration"),
       .value = kit::on<PanelRow>([](const PanelRow& r) { return kit::Value(duration(r.panel.integration_seconds())); }),
       .align = right,
       .ratio = kit::on<PanelRow>([](const PanelRow& r) -> std::optional<double> {
         // Without any integration there is nothing to scale by, and this avoids a division by
         // zero. Otherwise a panel of 2 h beside a deepest one of 8 h gets 0.25.
         if (r.deepest <= 0.0) return std::nullopt;
         return r.panel.integration_seconds() / r.deepest;
       })},
      {.heading = tx("Capture goal"),
       .value = kit::on<PanelRow>([](const PanelRow& r) {
         const auto fraction = r.panel.goal_fraction();
         return kit::Value(fraction ? whole_percent(*fraction) : tx("none set"));
       }),
       .align = right},
      {.heading = tx("Nights"),
       .value = kit::on<PanelRow>([](const PanelRow& r) { return kit::Value(r.panel.summary.nights); }),
       .align = right},
      {.heading = tx("Last capture"),
       .value = kit::on<PanelRow>([](const PanelRow& r) {
         return kit::Value(night_date_text(r.panel.summary.last_night));
       }),
       .align = right},
      {.heading = tx("Standing"), .value = kit::on<PanelRow>([](const PanelRow& r) { return kit::Value(standing_text(r)); })},
  };
}

}  // namespace

// Halves go to the even neighbour: 0.125 gives 12.5 and reads "12%", 0.375 gives 37.5 and reads
// "38%".
QString whole_percent(double fraction) {
  return QString::number(static_cast<int64_t>(round_half_even(fraction * 100.0))) + QLatin1Char('%');
}

ProjectPanels::ProjectPanels(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("projectPanels"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  header = new kit::SectionHeader(
      tx("Panels"), this,
      tx("A mosaic goes as deep as its thinnest panel is exposed, so that one is first. The sum below says what the "
         "nights cost, which is a different question."),
      QStringLiteral("sub"));
  column->addWidget(header);
  metrics = new kit::MetricStrip(this, false);
  column->addWidget(metrics);
  next_line = new QLabel(this);
  next_line->setProperty("role", QStringLiteral("strong"));
  next_line->setWordWrap(true);
  next_line->setTextFormat(Qt::PlainText);
  column->addWidget(next_line);
  model = new kit::RecordTableModel(panel_columns(), {},
                                    [](const kit::Record& r) { return r.as<PanelRow>().panel.goals_met(); }, {}, this);
  // Sorting stays off because the row order itself carries meaning, weakest first; the header is
  // made unclickable below for the same reason.
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection,
                                  .sortable = false,
                                  .flex_column = 0,
                                  .accessible_name = tx("Panels")});
  table->setParent(this);
  table->setItemDelegateForColumn(1, new kit::BarDelegate(QStringLiteral("ACCENT"), table));
  table->horizontalHeader()->setSectionsClickable(false);
  column->addWidget(table, 1);
  connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || index.row() >= static_cast<int>(model->records().size())) return;
    emit panel_activated(model->records()[static_cast<size_t>(index.row())].as<PanelRow>().panel.project_id());
  });
  empty = new kit::EmptyState(tx("Not a mosaic"),
                              tx("This project holds no panels. Two projects become a mosaic through Merge, by answering "
                                 "that they are panels of one picture."),
                              this);
  column->addWidget(empty);
  // Starts in the empty state. This has to come last, as `set_summary` uses the model, the table
  // and the labels created above.
  set_summary(std::nullopt);
}

void ProjectPanels::set_summary(const std::optional<mosaic::MosaicSummary>& summary) {
  summary_ = summary;
  std::vector<kit::Record> rows;
  if (summary_) {
    const double deepest = summary_->deepest_seconds();
    for (size_t i = 0; i < summary_->panels.size(); ++i)
      rows.emplace_back(PanelRow{summary_->panels[i], i == 0, deepest});
  }
  model->set_records(std::move(rows));
  // A summary without panels counts as no mosaic, just like a missing one.
  const bool any = summary_ && !summary_->panels.empty();
  table->setVisible(any);
  metrics->setVisible(any);
  next_line->setVisible(any);
  empty->setVisible(!any);
  // The rest needs at least one panel, since `weakest()` is dereferenced below. The hidden line
  // and strip keep their former texts until the next summary with panels.
  if (!any) return;

  const mosaic::MosaicSummary& m = *summary_;
  // "Reached" is tested before the share, so a mosaic with all its goals met shows the word
  // instead of a percentage; without a share no goals are set.
  QString goals;
  if (m.goals_met())
    goals = tx("reached");
  else if (const auto fraction = m.goal_fraction())
    goals = whole_percent(*fraction);
  else
    goals = tx("none are set");
  // Needs the new rows in the model, because the height follows from their count.
  fit_table();

  // When no panel is proposed, the weakest one is named instead. The text then depends on whether
  // time is missing, no goal exists, or goals exist without a shortfall.
  const auto next = mosaic::next_panel(m);
  const QString name = QString::fromStdString(next ? next->name() : m.weakest()->name());
  if (next && next->shortfall_seconds() > 0.0)
    next_line->setText(tx("Next: %1 · %2 short of its capture goal").arg(name, duration(next->shortfall_seconds())));
  else if (!m.goal_fraction())
    next_line->setText(tx("Next: %1 · the thinnest panel, and no capture goal is set").arg(name));
  else
    next_line->setText(tx("Next: %1 · the thinnest panel, and no panel is short of its capture goal time").arg(name));

  // The mosaic is as deep as its thinnest panel: with panels of 2 h, 5 h and 8 h the depth reads 2
  // h and the span 2 h to 8 h.
  const auto [thinnest, deepest] = m.integration_span();
  metrics->set_metrics({
      {tx("Mosaic depth"), duration(thinnest)},
      {tx("Span"), QStringLiteral("%1 \u2013 %2").arg(duration(thinnest), duration(deepest))},
      {tx("Nights cost"), duration(m.integration_total())},
      {tx("Panels"), QString::number(m.panel_count())},
      {tx("Capture goals"), goals},
  });
}

// Sized to its rows, so no row is ever cut in half at the bottom edge.
void ProjectPanels::fit_table() {
  const int rows = model->rowCount();
  // The old height stays, which does no harm because the table is hidden without rows.
  if (rows == 0) return;
  int row_height = table->rowHeight(0);
  // A row can report no height, for instance while it is hidden; the header's default then stands
  // in, so the table does not collapse.
  if (row_height <= 0) row_height = table->verticalHeader()->defaultSectionSize();
  // With 5 rows of 30 px and a header of 28 px the height is 28 + 150 + 0 + 4 = 182. With 20 rows
  // only 12 are counted, and room for a horizontal scroll bar is added.
  const int shown = std::min(rows, PANEL_ROWS_SHOWN);
  const int bar = rows > PANEL_ROWS_SHOWN ? table->horizontalScrollBar()->sizeHint().height() : 0;
  table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + shown * row_height + bar + 4);
}

}  // namespace corvane::ui::projects
