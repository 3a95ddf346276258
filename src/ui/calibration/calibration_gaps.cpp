/*
 * Lists the calibration sets one camera still lacks and words the exposure they hold up. set_data
 * reduces the requirement groups, derives the gaps of all cameras from them and keeps both;
 * show_camera then filters the two lists by camera, so changing the camera computes no gaps anew.
 * set_data itself writes only the note about the sky measurement, so show_camera has to follow it
 * before the table and the sentence above it show the new data. The free functions word a gap for
 * the table's cells and tooltips.
 */
#include "ui/calibration/calibration_gaps.hpp"

#include <QCoreApplication>
#include <QHeaderView>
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

namespace corvane::ui::calibration {
namespace {

namespace m = corvane::matching;
using kit::Column;
using kit::Value;
using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("CalibrationGaps", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
const QString SEPARATOR = QStringLiteral(" \u00b7 ");

// A kind outside these four is shown as its stored word, untranslated, so a row never lacks a
// kind.
QString kind_text(const std::string& kind) {
  if (kind == m::DARK) return tx("Darks");
  if (kind == m::BIAS) return tx("Bias");
  if (kind == m::FLAT) return tx("Flats");
  if (kind == m::DARK_FLAT) return tx("Dark flats");
  return q(kind);
}

// Serves as the tooltip of the Nights column, whose cell shows only how many nights there are.
QString nights_text(const gaps::Gap& gap) {
  if (gap.nights.empty()) return QStringLiteral("\u2014");
  QStringList nights;
  for (const std::string& night : gap.nights) nights << q(night);
  return nights.join(QStringLiteral(", "));
}

// The table stretches the column at index 0, so the set label has to stay first. The two duration
// columns hand over raw seconds for sorting, because as text "10 h" would come before "2 h".
std::vector<Column> columns() {
  using G = gaps::Gap;
  return {
      {.heading = tx("Set to shoot"),
       .value = kit::on<G>([](const G& g) { return Value(gap_label(g)); }),
       .tooltip = kit::on<G>([](const G& g) { return gap_label(g) + QStringLiteral("\n") + q(g.detail); })},
      {.heading = tx("Nights"),
       .value = kit::on<G>([](const G& g) { return Value(static_cast<int64_t>(g.nights.size())); }),
       .align = RIGHT,
       .tooltip = kit::on<G>(nights_text)},
      {.heading = tx("Lights"), .value = kit::on<G>([](const G& g) { return Value(g.lights); }), .align = RIGHT},
      {.heading = tx("Stackable once shot"),
       .value = kit::on<G>([](const G& g) { return Value(g.seconds > 0.0 ? duration(g.seconds) : QStringLiteral("\u2014")); }),
       .align = RIGHT,
       .sort_value = kit::on<G>([](const G& g) { return Value(g.seconds); })},
      {.heading = tx("Measured sky"),
       .value = kit::on<G>([](const G& g) { return Value(gap_sky_text(g)); }),
       .tooltip = kit::on<G>([](const G& g) { return g.sky_detail.empty() ? QString() : q(g.sky_detail); }),
       .sort_value = kit::on<G>([](const G& g) { return Value(g.sky_seconds); })},
  };
}

}  // namespace

std::vector<m::Requirement> stackable_groups(const std::vector<m::Requirement>& groups) {
  std::vector<m::Requirement> out = groups;
  for (m::Requirement& group : out) {
    // Only the matches are emptied, and only in the copy: the group itself stays in the list with
    // its camera and settings.
    if (group.usable_lights == 0) group.matches.clear();
  }
  return out;
}

QString gap_label(const gaps::Gap& gap) {
  // Kind and camera always stand in the label, the rest only where the gap has a value: a bias gap
  // with no camera and gain 100 reads "Bias · ? · gain 100".
  QStringList parts{kind_text(gap.kind), gap.instrument ? q(*gap.instrument) : QStringLiteral("?")};
  if (gap.exposure_seconds) parts << q(m::seconds_text(*gap.exposure_seconds));
  if (gap.gain) parts << fill(tx("gain {gain}"), {{QStringLiteral("gain"), q(m::number_text(*gap.gain))}});
  if (gap.set_temp_c) parts << q(m::celsius_text(*gap.set_temp_c));
  // For darks and bias a filter is left out even when the gap carries one.
  if ((gap.kind == m::FLAT || gap.kind == m::DARK_FLAT) && gap.filter) parts << q(*gap.filter);
  return parts.join(SEPARATOR);
}

QString gap_sky_text(const gaps::Gap& gap) {
  // Zero seconds means there is no sky exposure to word, so the state is not looked at.
  if (gap.sky_seconds == 0.0) return QStringLiteral("\u2014");
  return fill(tx("{duration} from {state} to measured sky"),
              {{QStringLiteral("duration"), duration(gap.sky_seconds)},
               {QStringLiteral("state"), measure::pedestal_state(gap.sky_state)}});
}

CalibrationGapsTab::CalibrationGapsTab(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, theme::SPACE_MD, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  column->addWidget(new kit::SectionHeader(tx("Calibration still to shoot"), this));
  blocked = new kit::WrappingLabel(QString(), this);
  blocked->setObjectName(QStringLiteral("calibrationBlocked"));
  blocked->setProperty("role", "lead");
  column->addWidget(blocked);
  note = new kit::WrappingLabel(QString(), this);
  note->setObjectName(QStringLiteral("calibrationGapsNote"));
  note->setProperty("role", "muted");
  column->addWidget(note);
  model = new kit::RecordTableModel(columns(), {}, {}, {}, this);
  // Largest first, as the list comes, until the person sorts by a heading.
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection,
                                  .empty_text = tx("Nothing to shoot: every usable light of this camera has its "
                                                   "calibration, and the sky measurement misses no dark."),
                                  .sortable = false,
                                  .flex_column = 0,
                                  .accessible_name = tx("Calibration still to shoot")});
  // Enabling sorting sorts at once by the section the header indicates, and a fresh header
  // indicates section 0. Clearing the indicator first keeps the order of the rows; with the two
  // calls swapped the table would start sorted by label.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
  column->addWidget(table, 1);
  // Gives the sentence above the table its first text while both lists are still empty; the note
  // stays blank until set_data.
  show_camera(std::nullopt);
}

void CalibrationGapsTab::set_data(const std::vector<m::Requirement>& groups,
                                  const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps,
                                  const std::optional<std::string>& measured_at) {
  // The gaps are computed from the reduced groups, so this assignment has to come first.
  // show_camera reads the same reduced groups, which keeps the table and the blocked figure on one
  // basis.
  groups_ = stackable_groups(groups);
  gaps_ = gaps::gaps(groups_, pedestal_gaps);
  note->setText(measured_at ? fill(tx("The measured-sky figures come from the sky measurement of {time}."),
                                   {{QStringLiteral("time"), q(quantities::local_time(*measured_at))}})
                            : tx("The sky has not been measured yet, so no dark is listed for it: measure the "
                                 "frames to add the darks the measured sky is missing."));
}

void CalibrationGapsTab::show_camera(const std::optional<std::string>& camera) {
  std::vector<kit::Record> rows;
  for (const gaps::Gap& gap : gaps_) {
    // Both sides are optional: no camera equals only a gap without a camera, never a named one.
    // The order of gaps_ carries over to the rows.
    if (gap.instrument == camera) rows.emplace_back(gap);
  }
  model->set_records(std::move(rows));
  std::vector<m::Requirement> own;
  for (const m::Requirement& group : groups_) {
    if (group.instrument == camera) own.push_back(group);
  }
  // The figure is worked out from the camera's groups and not by adding up the seconds of the rows
  // shown.
  const double seconds = gaps::blocked_seconds(own);
  blocked->setText(seconds > 0.0
                       ? fill(tx("{duration} of usable exposure of this camera cannot be stacked until these sets are "
                                 "shot."),
                              {{QStringLiteral("duration"), duration(seconds)}})
                       : tx("Every usable exposure of this camera can be stacked."));
}

}  // namespace corvane::ui::calibration
