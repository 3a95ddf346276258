/*
 * Joins the quality scores per capture block and filter to the project's nights and shows them as
 * a table below an offer to measure the remaining lights. `pixel_quality_rows` does the joining
 * and ordering without touching a widget, and `set_quality` puts finished rows on screen. The
 * table does not sort, so the order made there is the one shown. Activating a row asks for its
 * night by session id, and the offer's request is passed on as a signal.
 */
#include "ui/projects/project_pixel_quality.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {
namespace {

using kit::Column;
using kit::Value;

QString tx(const char* text) { return QCoreApplication::translate("ProjectPixelQuality", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
// More nights than this scroll inside the table.
constexpr int ROWS_SHOWN = 10;

// Positions matter to the constructor: column 1, the filter, takes the spare width and column 5,
// the outliers, is drawn as a chip. Its tone turns to "warning" from the first outlier.
std::vector<Column> columns() {
  using R = PixelQualityRow;
  return {
      {.heading = tx("Night"),
       .value = kit::on<R>([](const R& r) { return Value(night_date_text(r.night)); }),
       .tooltip = kit::on<R>([](const R&) { return tx("Open this night"); }),
       .sort_value = kit::on<R>([](const R& r) { return Value(r.night.value_or(std::string())); })},
      {.heading = tx("Filter"), .value = kit::on<R>([](const R& r) { return Value(r.filter ? q(*r.filter) : QStringLiteral("-")); })},
      {.heading = tx("Measured lights"), .value = kit::on<R>([](const R& r) { return Value(r.frames); }), .align = RIGHT},
      {.heading = tx("Median background"),
       .value = kit::on<R>([](const R& r) { return Value(q(format_fixed(r.background, 1))); }),
       .align = RIGHT,
       .sort_value = kit::on<R>([](const R& r) { return Value(r.background); })},
      {.heading = tx("Spread"),
       .value = kit::on<R>([](const R& r) { return Value(q(format_fixed(r.spread, 1))); }),
       .align = RIGHT,
       .sort_value = kit::on<R>([](const R& r) { return Value(r.spread); })},
      {.heading = tx("Outliers"),
       .value = kit::on<R>([](const R& r) { return Value(r.outliers); }),
       .align = RIGHT,
       .tone = kit::on<R>([](const R& r) { return r.outliers > 0 ? QStringLiteral("warning") : QStringLiteral("neutral"); })},
  };
}

}  // namespace

std::vector<PixelQualityRow> pixel_quality_rows(const std::vector<quality::SessionQuality>& groups,
                                                const std::vector<project_nights::ProjectNight>& nights) {
  std::vector<PixelQualityRow> rows;
  for (const quality::SessionQuality& g : groups) {
    // Session id 0 marks a group without a capture block; the activation handler relies on it to
    // leave such a row without effect.
    PixelQualityRow row{.session_id = g.session_id.value_or(0), .filter = g.filter_name, .frames = g.frames,
                        .background = g.background, .spread = g.spread, .outliers = g.outliers};
    // Looks for the block with the group's session id. A group without an id, or whose block is
    // not among `nights`, stays in the list with no date and shows "-".
    for (const project_nights::ProjectNight& night : nights) {
      if (g.session_id && night.session_id == *g.session_id) row.night = night.night;
    }
    rows.push_back(std::move(row));
  }
  // Dates compare as text in descending order, which is newest first for dates written year first:
  // "2024-03-10" comes before "2024-03-09". A row without a date compares as empty text and goes
  // last, while within a night a row without a filter goes first. The sort is stable, so two
  // blocks with the same night and filter keep the order of `groups`.
  std::stable_sort(rows.begin(), rows.end(), [](const PixelQualityRow& a, const PixelQualityRow& b) {
    const std::string na = a.night.value_or(std::string()), nb = b.night.value_or(std::string());
    if (na != nb) return na > nb;
    return a.filter.value_or(std::string()) < b.filter.value_or(std::string());
  });
  return rows;
}

PixelQualitySection::PixelQualitySection(QWidget* parent) : QFrame(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new QLabel(tx("Pixel quality by night"), this);
  heading->setObjectName(QStringLiteral("projectAnalysisSubheading"));
  column->addWidget(heading);
  offer = new measure::MeasureOffer(this);
  column->addWidget(offer);
  model = new kit::RecordTableModel(columns(), {}, {}, {}, this);
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection,
                                  .empty_text = tx("No measured lights in this project yet."),
                                  .sortable = false,
                                  .flex_column = 1,
                                  .accessible_name = tx("Pixel quality by night")});
  // Column 5 is "Outliers", the one column with a tone for the chip to show.
  table->setItemDelegateForColumn(5, new kit::ChipDelegate(table));
  // Needed once there are more than `ROWS_SHOWN` rows, as the table then stops growing and
  // scrolls.
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column->addWidget(table);
  note = new kit::WrappingLabel(tx("Backgrounds in the camera's own units, spread as a robust sigma. A light is an "
                                   "outlier when its sky lies 3σ or more from the rest of its night and filter, or "
                                   "from the model once its sky was measured."),
                                this);
  note->setProperty("role", "muted");
  column->addWidget(note);
  connect(offer, &measure::MeasureOffer::requested, this, &PixelQualitySection::measure_requested);
  connect(table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    // The record is looked up at the moment of activation, since `set_quality` may have replaced
    // the rows; a row that no longer exists yields none and nothing is sent.
    const std::optional<kit::Record> record = model->record_at(index.row());
    if (record && record->as<PixelQualityRow>().session_id != 0) emit session_requested(record->as<PixelQualityRow>().session_id);
  });
  // Gives the still empty table its height before the first `set_quality`.
  fit_rows();
}

// Replaces both the offer and the rows. The height is fitted last because it depends on the new
// number of rows.
void PixelQualitySection::set_quality(const std::vector<PixelQualityRow>& rows, int64_t unmeasured_lights) {
  offer->set_pending(unmeasured_lights, measure::project_pending_text(unmeasured_lights));
  model->set_records(kit::records(rows));
  fit_rows();
}

// Sized to its rows: the tab's own scroll area carries the page.
void PixelQualitySection::fit_rows() { kit::fit_to_rows(*table, 2, ROWS_SHOWN); }

}  // namespace corvane::ui::projects
