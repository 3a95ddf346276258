/*
 * Builds the panel that lists a project's light frames by capture settings, with a capture plan
 * block and a calibration hint below the table. The column functions turn one Acquisition into two
 * things: the text shown and, for number columns, the raw value it is sorted by. The constructor
 * creates the widgets and forwards the signals of the plan and the calibration button. After that,
 * set_detail is the entry point for data: it fills the model, refits the table height to the new
 * row count, and passes the same detail on to the plan.
 */
#include "ui/projects/project_capture.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/projects/project_goals.hpp"
#include "ui/window/page.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

// Must stay equal to the context written in the QT_TRANSLATE_NOOP marks below, or tx would look
// the headings up in the wrong context and show them untranslated.
constexpr const char* CONTEXT = "ProjectCapturePanel";
const QString UNKNOWN = QStringLiteral("\u2014");

QString tx(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

using project_detail::Acquisition;

// Formats a number that may be missing. The unit is added only to a real value, so a missing
// exposure reads as a bare dash and not as a dash followed by " s".
QString general(const std::optional<double>& value, const QString& unit = {}) {
  return value ? QString::fromStdString(format_g(*value)) + unit : UNKNOWN;
}

// An empty string counts as missing, so a blank name shows the dash and not an empty cell.
QString named_text(const std::optional<std::string>& text) {
  return text && !text->empty() ? q(*text) : UNKNOWN;
}

// Takes two getters because the shown text would sort wrongly: as text, "120 s" comes before "30
// s", while the raw values 30 and 120 sort in numeric order.
kit::Column number_column(const char* heading, std::function<kit::Value(const Acquisition&)> shown,
                          std::function<kit::Value(const Acquisition&)> sorted) {
  return {.heading = tx(heading),
          .value = kit::on<Acquisition>(std::move(shown)),
          .align = Qt::AlignRight | Qt::AlignVCenter,
          .sort_value = kit::on<Acquisition>(std::move(sorted))};
}

kit::Column text_column(const char* heading, std::function<kit::Value(const Acquisition&)> shown) {
  return {.heading = tx(heading), .value = kit::on<Acquisition>(std::move(shown))};
}

// Treats a binning of 0 as unknown, the same as no value. Both the shown and the sorted getter of
// the Binning column go through here, so a cell with a dash also has no number to sort by.
std::optional<int64_t> known_binning(const Acquisition& a) {
  return a.binning && *a.binning != 0 ? a.binning : std::nullopt;
}

}  // namespace

// Headings are translated when this runs, so a model built from the result keeps the language of
// that moment. The order matters to the constructor, which picks a column by its index.
std::vector<kit::Column> capture_group_columns() {
  return {
      text_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Filter"),
                  [](const Acquisition& a) { return named_text(a.filter_name); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Exposure"),
                    [](const Acquisition& a) { return general(a.exposure_seconds, QStringLiteral(" s")); },
                    [](const Acquisition& a) { return kit::Value(a.exposure_seconds); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Gain"),
                    [](const Acquisition& a) { return general(a.gain); },
                    [](const Acquisition& a) { return kit::Value(a.gain); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Offset"),
                    [](const Acquisition& a) { return general(a.offset); },
                    [](const Acquisition& a) { return kit::Value(a.offset); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Temperature"),
                    [](const Acquisition& a) { return general(a.set_temp_c, QStringLiteral(" \u00b0C")); },
                    [](const Acquisition& a) { return kit::Value(a.set_temp_c); }),
      number_column(
          QT_TRANSLATE_NOOP("ProjectCapturePanel", "Binning"),
          [](const Acquisition& a) {
            // QString::arg replaces both %1 marks with the same number, so a binning of 2 reads as
            // 2×2.
            const auto n = known_binning(a);
            return kit::Value(n ? QStringLiteral("%1\u00d7%1").arg(*n) : UNKNOWN);
          },
          [](const Acquisition& a) { return kit::Value(known_binning(a)); }),
      text_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Read mode"),
                  [](const Acquisition& a) { return named_text(a.read_mode); }),
      text_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Camera"),
                  [](const Acquisition& a) { return named_text(a.instrument); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Lights"),
                    [](const Acquisition& a) { return kit::Value(a.frames); },
                    [](const Acquisition& a) { return kit::Value(a.frames); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Nights"),
                    [](const Acquisition& a) { return kit::Value(a.nights); },
                    [](const Acquisition& a) { return kit::Value(a.nights); }),
      number_column(QT_TRANSLATE_NOOP("ProjectCapturePanel", "Integration"),
                    [](const Acquisition& a) { return q(quantities::format_duration(a.seconds_total)); },
                    [](const Acquisition& a) { return kit::Value(a.seconds_total); }),
  };
}

ProjectCapturePanel::ProjectCapturePanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("projectCapturePanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);
  auto* title = new QLabel(tx("How this project was exposed"), this);
  title->setProperty("role", QStringLiteral("lead"));
  column->addWidget(title);
  auto* intro = new kit::WrappingLabel(tx("Grouped by filter and camera settings, exactly as the FITS header recorded "
                                          "them. Nothing here is estimated."),
                                       this);
  intro->setProperty("role", QStringLiteral("muted"));
  column->addWidget(intro);

  column->addWidget(new kit::SectionHeader(tx("Capture groups"), this));
  model = new kit::RecordTableModel(capture_group_columns(), {}, {}, {}, this);
  // Index 7 of capture_group_columns is Camera, counting Filter as 0. Adding or moving a column
  // before it means changing flex_column too.
  table = kit::make_table(model, {.empty_text = tx("No light frames in this project."),
                                  .flex_column = 7,
                                  .accessible_name = tx("Capture groups")});
  table->setParent(this);
  column->addWidget(table);

  plan = new CapturePlanBlock(CONTEXT, this);
  column->addWidget(plan);
  connect(plan, &CapturePlanBlock::goals_saved, this, &ProjectCapturePanel::goals_saved);
  auto* note = new kit::WrappingLabel(tx("Progress counts frames with an explicit keep verdict only."), this);
  note->setProperty("role", QStringLiteral("muted"));
  column->addWidget(note);

  column->addWidget(new kit::SectionHeader(tx("Calibration"), this));
  auto* calibration_line = new QHBoxLayout();
  calibration_line->setSpacing(8);
  calibration_hint = new kit::WrappingLabel(
      tx("Each capture group needs its own darks, flats and bias, matched on exactly these settings."), this);
  calibration_hint->setProperty("role", QStringLiteral("muted"));
  calibration_line->addWidget(calibration_hint, 1);
  calibration_button = new QPushButton(tx("Check calibration coverage\u2026"), this);
  calibration_button->setProperty("component", QStringLiteral("quiet-action"));
  calibration_line->addWidget(calibration_button, 0, Qt::AlignVCenter);
  column->addLayout(calibration_line);
  connect(calibration_button, &QPushButton::clicked, this, &ProjectCapturePanel::calibration_requested);
  column->addStretch(1);
  // Gives the empty table its height before the first set_detail.
  fit_table();
}

void ProjectCapturePanel::set_detail(const project_detail::ProjectDetail& detail,
                                     const std::map<std::string, std::string>& techniques,
                                     const std::vector<std::string>& signal_lines) {
  // The records go in before fit_table, which reads the row count from the model; the other way
  // round the table would keep the height of the previous project.
  model->set_records(kit::records(detail.acquisitions));
  fit_table();
  plan->render(detail, signal_lines, techniques);
  // Asked again on each new detail, so the button follows whether the calibration section is
  // offered at that time.
  calibration_button->setVisible(window::section_offered(this, window::Section::CALIBRATION));
}

// Sized to its rows (room for three while empty, for the empty text), so no row is cut at the
// bottom edge and no empty band stands under the last one.
void ProjectCapturePanel::fit_table() {
  const int rows = model->rowCount();
  // With no rows, or a row height that is not positive yet, the default section size stands in, so
  // the height is not computed from zero.
  int row_height = rows > 0 ? table->rowHeight(0) : 0;
  if (row_height <= 0) row_height = table->verticalHeader()->defaultSectionSize();
  // With a header of 28 and rows of 24 pixels, 5 rows give 28 + 120 + 4 = 152, and an empty table
  // gets three rows, 28 + 72 + 4 = 104. From 13 rows on the height stays at 12 rows plus the
  // scroll bar's height, and the rest is scrolled.
  const int shown = rows == 0 ? 3 : std::min(rows, ROWS_SHOWN);
  const int bar = rows > ROWS_SHOWN ? table->horizontalScrollBar()->sizeHint().height() : 0;
  table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + shown * row_height + bar + 4);
}

}  // namespace corvane::ui::projects
