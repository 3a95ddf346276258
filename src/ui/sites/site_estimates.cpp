/*
 * Turns the record of the last sky measurement into one sentence of counts and a table with one
 * row per site estimate. The constructor builds the label, the model and the table once; from then
 * on set_record is the single way in and replaces both the sentence and the rows. The panel reads
 * nothing from the catalogue itself. Columns are described by functions that take an estimate and
 * return its cell value or tooltip, so a cell's text is made from the estimate when it is asked
 * for.
 */
#include "ui/sites/site_estimates.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::sites {
namespace {

using Estimate = sky_reports::SiteEstimate;
using kit::Column;
using kit::Value;

// This form is for texts without a number; the overload with a count below is needed wherever a
// text contains %n.
QString tx(const char* text) { return QCoreApplication::translate("SiteEstimatesPanel", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
constexpr int ROWS_SHOWN = 6;

QString nights_text(const Estimate& e) {
  QStringList dates;
  for (const std::string& date : e.session_dates) dates << q(date);
  return dates.join(QStringLiteral(", "));
}

// Qt replaces %n by the count and picks the plural form that fits it. It takes an int, hence the
// cast.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("SiteEstimatesPanel", text, nullptr, static_cast<int>(count));
}

// Two counted parts, so that groups and lights each follow their own number.
QString summary_text(const measure_frames::RunRecord& record) {
  // One translation can follow just one %n, so the lights are worded first and put into the
  // groups' sentence as {sky}. With 180 of 200 lights measured and 3 of 4 groups calibrated it
  // reads "3 of 4 groups calibrated, measured sky for 180 of 200 lights".
  const QString sky = window::fill(tx("measured sky for {lights} of %n lights", record.sky.frames),
                                   {{QStringLiteral("lights"), QString::number(record.sky.frames_measured)}});
  return window::fill(tx("From the sky measurement of {time}: {calibrated} of %n groups calibrated, {sky}.",
                         record.sky.groups),
                      {{QStringLiteral("time"), q(quantities::local_time(record.computed_at))},
                       {QStringLiteral("calibrated"), QString::number(record.sky.groups_calibrated)},
                       {QStringLiteral("sky"), sky}});
}

// The order matters: flex_column in the constructor names a column by its index from 0, and 7 is
// "Caveat". A column added or moved before it means changing that number too. Headings are
// translated once, when the panel is built.
std::vector<Column> columns() {
  return {
      {.heading = tx("Site"), .value = kit::on<Estimate>([](const Estimate& e) { return Value(q(e.site_name)); })},
      {.heading = tx("Frames of"),
       .value = kit::on<Estimate>([](const Estimate& e) { return Value(q(e.group)); }),
       .tooltip = kit::on<Estimate>([](const Estimate& e) { return q(e.group) + QStringLiteral("\n") + nights_text(e); })},
      {.heading = tx("Channel"), .value = kit::on<Estimate>([](const Estimate& e) { return Value(q(e.channel)); })},
      {.heading = tx("Zenith at most"),
       .value = kit::on<Estimate>([](const Estimate& e) {
         return Value(window::fill(tx("{mag} mag/arcsec²"), {{QStringLiteral("mag"), measure::magnitude(e.upper_bound_mag)}}));
       }),
       .align = RIGHT,
       .sort_value = kit::on<Estimate>([](const Estimate& e) { return Value(e.upper_bound_mag); })},
      {.heading = tx("Channels agree within"),
       .value = kit::on<Estimate>([](const Estimate& e) {
         // The agreement can be absent; the cell then shows a dash, so that it is not read as
         // perfect agreement of 0.
         return Value(e.channel_agreement_mag
                          ? window::fill(tx("{mag} mag"), {{QStringLiteral("mag"), measure::magnitude(*e.channel_agreement_mag)}})
                          : QStringLiteral("\u2014"));
       }),
       .align = RIGHT},
      {.heading = tx("Frames"), .value = kit::on<Estimate>([](const Estimate& e) { return Value(e.frames); }), .align = RIGHT},
      {.heading = tx("Nights"),
       .value = kit::on<Estimate>([](const Estimate& e) { return Value(static_cast<int64_t>(e.session_dates.size())); }),
       .align = RIGHT,
       .tooltip = kit::on<Estimate>(nights_text)},
      {.heading = tx("Caveat"),
       .value = kit::on<Estimate>([](const Estimate& e) { return Value(measure::caveat(e.broadband)); }),
       .tooltip = kit::on<Estimate>([](const Estimate& e) { return measure::caveat(e.broadband); })},
  };
}

}  // namespace

SiteEstimatesPanel::SiteEstimatesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("siteEstimates"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  column->addWidget(new kit::SectionHeader(
      tx("Sky estimates from measured frames"), this,
      tx("The zenith brightness the sky measurement's fit implies at each site: an upper bound of how dark the site "
         "is, never a measurement of it. A site's sky quality above is what the assessment uses.")));
  summary = new kit::WrappingLabel(QString(), this);
  summary->setProperty("role", "muted");
  column->addWidget(summary);
  model = new kit::RecordTableModel(columns(), {}, {}, {}, this);
  // The table can be empty in two cases: nothing was measured yet, or a measurement gave no
  // estimate. The summary above it tells them apart, as it shows counts in the second.
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection,
                                  .empty_text = tx("No estimate yet: it needs a group of lights whose sky could be "
                                                   "calibrated against the moon."),
                                  .sortable = false,
                                  .flex_column = 7,
                                  .accessible_name = tx("Sky estimates from measured frames")});
  column->addWidget(table);
  // Last, because it writes to the summary, the model and the table, which are uninitialised
  // pointers until created above. It puts the panel in its "not measured yet" state before any
  // record arrives.
  set_record(std::nullopt);
}

void SiteEstimatesPanel::set_record(const std::optional<measure_frames::RunRecord>& record) {
  summary->setText(record ? summary_text(*record)
                          : tx("The sky has not been measured yet. Measure frames (in Calibration, a project's "
                               "Analysis tab or Data hygiene) reads every light once and fits its sky."));
  // Without a record the rows are cleared as well, so estimates of an earlier record do not stay
  // under the "not measured" text.
  model->set_records(record ? kit::records(record->site_estimates) : std::vector<kit::Record>{});
  // Repeated after each change of the rows, because the fitted height depends on how many there
  // are.
  kit::fit_to_rows(*table, 2, ROWS_SHOWN);
}

}  // namespace corvane::ui::sites
