/*
 * Shows per camera whether its light frames have matching calibration frames, and lets the person
 * exclude a suspect calibration series or count it again. reload reads everything in one database
 * session and keeps the derived rows of all cameras in members; choosing a camera only filters
 * those. refill_cameras rebuilds the camera list with its signals blocked and then calls
 * show_camera itself. The Checks table stands apart: reload fills it with the suspects of all
 * cameras, and a change of camera leaves its rows alone. Confirming or withdrawing an exclusion
 * writes it, reloads and then emits changed.
 */
#include "ui/calibration/calibration_page.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/calibration/calibration_checks_text.hpp"
#include "ui/calibration/calibration_gaps.hpp"
#include "ui/calibration/calibration_text.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/text.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::calibration {
namespace {

namespace m = corvane::matching;
namespace cov = corvane::coverage;
namespace ex = corvane::exclusions;

using kit::Chip;
using kit::Column;
using kit::Record;
using kit::Value;
using window::fill;

QString tx(const char* text) { return QCoreApplication::translate("CalibrationPage", text); }
// The count picks the plural form and replaces %n. It is narrowed to int, which is what translate
// takes, so it has to fit one.
QString tx_n(const char* text, int64_t count) {
  return QCoreApplication::translate("CalibrationPage", text, nullptr, static_cast<int>(count));
}
QString q(const std::string& text) { return QString::fromStdString(text); }

// Each camera item keeps its stored camera name under this role, or an empty string for lights
// without a camera. Selection, restoring and show_frame compare this key and not the translated
// name on the row.
constexpr int KEY_ROLE = Qt::UserRole;
const QString DASH = QStringLiteral("\u2014");
const QString SEPARATOR = QStringLiteral(" \u00b7 ");
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// One row of the Checks table: the suspect and whether a confirmation covers it, so a change of
// state alone is a change of rows.
struct CheckRow {
  ex::Suspect suspect;
  bool excluded = false;
  // Compares the suspect as well as the flag, so ex::Suspect has to stay comparable.
  bool operator==(const CheckRow&) const = default;
};

// The test is for a missing value, not for zero: a gain or offset of 0 is passed on as a number
// and does not become a dash.
QString number_or_dash(std::optional<double> value) { return value ? q(m::number_text(*value)) : DASH; }
QString exposure_text(std::optional<double> seconds) { return seconds ? q(m::seconds_text(*seconds)) : DASH; }
QString temperature_text(std::optional<double> degrees) { return degrees ? q(m::celsius_text(*degrees)) : DASH; }
QString text_or_dash(const std::optional<std::string>& text) { return text ? q(*text) : DASH; }
// Each axis falls back by itself: 2 with no second value reads "2×—".
QString binning_text(std::optional<int64_t> x, std::optional<int64_t> y) {
  const auto one = [](std::optional<int64_t> v) { return v ? QString::number(*v) : DASH; };
  return one(x) + QStringLiteral("\u00d7") + one(y);
}
QString joined_or_dash(const std::vector<std::string>& parts, const QString& separator) {
  if (parts.empty()) return DASH;
  QStringList shown;
  for (const std::string& part : parts) shown << q(part);
  return shown.join(separator);
}
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }
QString camera_name(const std::optional<std::string>& camera) {
  return camera ? q(*camera) : tx("Unknown camera");
}
QString project_name(const std::optional<std::string>& project) { return project ? q(*project) : tx("Unassigned"); }

// Any status not listed here reads "Unknown", so a newly added status needs its own line.
QString status_text(const std::string& status) {
  if (status == m::STATUS_OK) return tx("Complete");
  if (status == m::STATUS_SHORT) return tx("Too few");
  if (status == m::STATUS_MISSING) return tx("Missing");
  if (status == m::STATUS_NOT_NEEDED) return tx("Not needed");
  return tx("Unknown");
}

// "12 frames · Complete", or "Not needed".
QString coverage_text(int64_t frames, const std::string& status) {
  // Decided before the frame count is worded, so "0 frames" never stands beside "Not needed".
  if (status == m::STATUS_NOT_NEEDED) return tx("Not needed");
  return q(plurals::frames(frames)) + SEPARATOR + status_text(status);
}

// Adds to the dark count why other darks do not fit; without mismatches the text is the plain
// coverage.
QString dark_coverage_text(const cov::ProjectCoverage& row) {
  QString text = coverage_text(row.dark_frames, row.dark_status);
  // Compares the whole list: only a lone "camera" means there are no darks for it. Should "camera"
  // come with another setting, the text lists the settings instead.
  if (row.mismatches == std::vector<std::string>{"camera"}) {
    text += SEPARATOR + tx("No darks for this camera.");
  } else if (!row.mismatches.empty()) {
    text += SEPARATOR + fill(tx("Available darks differ in: {settings}."), {{"settings", _settings(row.mismatches)}});
  }
  return text;
}

// Leaves out the camera, since the table shows the sets of one camera at a time. A set with 60 s,
// -10 °C and gain 100 reads "60 s · -10 °C · Gain 100"; one with none of the three gets the
// generic name.
QString dark_set_label(const cov::DarkLibrarySet& set) {
  QStringList parts;
  if (set.exposure_seconds) parts << q(m::seconds_text(*set.exposure_seconds));
  if (set.set_temp_c) parts << q(m::celsius_text(*set.set_temp_c));
  if (set.gain) parts << fill(tx("Gain {gain}"), {{"gain", q(m::number_text(*set.gain))}});
  return parts.isEmpty() ? tx("Dark set") : parts.join(SEPARATOR);
}

// Used twice: as the tooltip of the set and, split at line breaks and at ": ", as the rows of the
// inspector. A translation therefore has to keep one "label: value" pair to a line, or the
// inspector shows the line as a label without a value.
QString dark_set_details(const cov::DarkLibrarySet& set) {
  return fill(tx("Camera: {camera}\nExposure: {exposure}\nGain: {gain}\nOffset: {offset}\nTemperature: "
                 "{temperature}\nBinning: {binning}\nRead mode: {read_mode}"),
              {{"camera", text_or_dash(set.instrument)},
               {"exposure", exposure_text(set.exposure_seconds)},
               {"gain", number_or_dash(set.gain)},
               {"offset", number_or_dash(set.offset)},
               {"temperature", temperature_text(set.set_temp_c)},
               {"binning", binning_text(set.binning, set.binning_y)},
               {"read_mode", text_or_dash(set.read_mode)}});
}

QString captured_text(const cov::DarkLibrarySet& set) { return set.night ? q(*set.night) : tx("Unknown"); }

// A set that is due shows no date, and a status outside the three reads "Date unknown". The dash
// covers a soon or current set that carries no date.
QString renewal_text(const cov::DarkLibrarySet& set) {
  const QString date = set.renewal_due ? q(*set.renewal_due) : DASH;
  if (set.renewal_status == cov::RENEWAL_DUE) return tx("Renew now");
  if (set.renewal_status == cov::RENEWAL_SOON) return fill(tx("Due {date}"), {{"date", date}});
  if (set.renewal_status == cov::RENEWAL_CURRENT) return fill(tx("Current until {date}"), {{"date", date}});
  return tx("Date unknown");
}

// Branches on the same statuses as renewal_text, so the two have to change together; the neutral
// tone belongs to "Date unknown".
QString renewal_tone(const cov::DarkLibrarySet& set) {
  if (set.renewal_status == cov::RENEWAL_CURRENT) return QStringLiteral("good");
  if (set.renewal_status == cov::RENEWAL_SOON) return QStringLiteral("warning");
  if (set.renewal_status == cov::RENEWAL_DUE) return QStringLiteral("danger");
  return QStringLiteral("neutral");
}

// Names the projects where the table cell gives only their number.
QString users_text(const cov::DarkLibrarySet& set) {
  return set.projects.empty() ? tx("Not currently used") : joined_or_dash(set.projects, QStringLiteral(", "));
}

// The tone follows the number and the kind, not the text, so "Bias 12" and a bare "12" for bias
// get the same colour.
Chip count_chip(const QString& text, int64_t frames, std::string_view kind) {
  return {text, count_tone(kind, frames)};
}

// Bias always has a chip, even at zero. Dark flats get one only where the row says they are
// needed, so a missing chip means "not needed" and a zero chip means "none found".
QList<Chip> support_chips(const cov::ProjectCoverage& row) {
  QList<Chip> chips{count_chip(fill(tx("Bias {count}"), {{"count", QString::number(row.bias_frames)}}),
                               row.bias_frames, matching::BIAS)};
  if (row.dark_flat_needed()) {
    chips << count_chip(fill(tx("Darkflats {count}"), {{"count", QString::number(row.dark_flat_frames)}}),
                        row.dark_flat_frames, matching::DARK_FLAT);
  }
  return chips;
}

// The order here is a contract: the page addresses columns by index for the stretching column, the
// chip delegates and the moved sections, and sizes section 0 as the project. Inserting a heading
// means adjusting those constants too.
std::vector<Column> coverage_columns() {
  using Row = cov::ProjectCoverage;
  const auto right = [](QString heading, std::function<Value(const Row&)> value) {
    return Column{.heading = std::move(heading), .value = kit::on<Row>(std::move(value)), .align = RIGHT};
  };
  // Builds a column from a pointer to a count member, so the value and its chip read the same
  // number. The value stays an integer and does not become text. The kind is kept as a view, so
  // callers have to pass one whose characters outlive the table, as the matching constants do.
  const auto count_column = [](QString heading, int64_t Row::*frames, std::string_view kind) {
    return Column{.heading = std::move(heading),
                  .value = kit::on<Row>([frames](const Row& r) { return Value(r.*frames); }),
                  .chips = kit::on<Row>([frames, kind](const Row& r) {
                    return QList<Chip>{count_chip(QString::number(r.*frames), r.*frames, kind)};
                  })};
  };
  return {
      {.heading = tx("Project"),
       .value = kit::on<Row>([](const Row& r) { return Value(project_name(r.project)); }),
       .tooltip = kit::on<Row>([](const Row& r) {
         // An empty configuration shows as a dash, so the tooltip keeps its second line.
         const std::string configuration = r.configuration();
         return project_name(r.project) + QLatin1Char('\n') + (configuration.empty() ? DASH : q(configuration));
       })},
      right(tx("Exposure"), [](const Row& r) { return Value(exposure_text(r.exposure_seconds)); }),
      {.heading = tx("Read mode"), .value = kit::on<Row>([](const Row& r) { return Value(text_or_dash(r.read_mode)); })},
      right(tx("Gain"), [](const Row& r) { return Value(number_or_dash(r.gain)); }),
      right(tx("Offset"), [](const Row& r) { return Value(number_or_dash(r.offset)); }),
      right(tx("Temperature"), [](const Row& r) { return Value(temperature_text(r.set_temp_c)); }),
      right(tx("Lights"), [](const Row& r) { return Value(r.lights); }),
      {.heading = tx("Filters"),
       .value = kit::on<Row>([](const Row& r) { return Value(joined_or_dash(r.filters, QStringLiteral(", "))); })},
      right(tx("Nights"), [](const Row& r) { return Value(static_cast<int64_t>(r.nights.size())); }),
      count_column(tx("Darks"), &Row::dark_frames, matching::DARK),
      count_column(tx("Flats"), &Row::flat_frames, matching::FLAT),
      {.heading = tx("Bias / Darkflats"),
       .value = kit::on<Row>([](const Row& r) {
         // The cell's text is put together from the chips themselves, so the two cannot differ: 12
         // bias and no dark flats give "Bias 12 · Darkflats 0".
         QStringList texts;
         for (const Chip& chip : support_chips(r)) texts << chip.text;
         return Value(texts.join(SEPARATOR));
       }),
       .tooltip = kit::on<Row>([](const Row& r) {
         // Uses the same test as support_chips, so the explanation fits the chips shown.
         if (r.dark_flat_needed()) {
           return fill(tx("Either route calibrates these lights: {bias} matching bias frames, {dark_flats} matching "
                          "dark flats."),
                       {{"bias", QString::number(r.bias_frames)}, {"dark_flats", QString::number(r.dark_flat_frames)}});
         }
         return fill(tx("{bias} matching bias frames. No flats matched, so dark flats are not needed."),
                     {{"bias", QString::number(r.bias_frames)}});
       }),
       .chips = kit::on<Row>(support_chips)},
  };
}

// Renewal has to stay at index 4, where the constructor installs the chip delegate, and the set
// label at index 0, which stretches.
std::vector<Column> dark_columns() {
  using Set = cov::DarkLibrarySet;
  return {
      {.heading = tx("Dark set"),
       .value = kit::on<Set>([](const Set& s) { return Value(dark_set_label(s)); }),
       .tooltip = kit::on<Set>(dark_set_details)},
      {.heading = tx("Captured"), .value = kit::on<Set>([](const Set& s) { return Value(captured_text(s)); })},
      {.heading = tx("Frames"), .value = kit::on<Set>([](const Set& s) { return Value(s.frames); }), .align = RIGHT},
      {.heading = tx("Used by"),
       .value = kit::on<Set>([](const Set& s) {
         // Only the size of the list is worded here, in the form that follows "Used by"; the
         // tooltip gives the names.
         return Value(q(plurals::projects_after_preposition(static_cast<int64_t>(s.projects.size()))));
       }),
       .tooltip = kit::on<Set>(users_text)},
      {.heading = tx("Renewal"),
       .value = kit::on<Set>([](const Set& s) { return Value(renewal_text(s)); }),
       .tone = kit::on<Set>(renewal_tone)},
  };
}

// The finding has to stay at index 4, the column the constructor lets stretch.
std::vector<Column> check_columns() {
  return {
      {.heading = tx("Series"), .value = kit::on<CheckRow>([](const CheckRow& r) { return Value(series_text(r.suspect.series)); })},
      {.heading = tx("Frames"),
       .value = kit::on<CheckRow>([](const CheckRow& r) { return Value(r.suspect.series.frames); }),
       .align = RIGHT},
      {.heading = tx("Captured"),
       .value = kit::on<CheckRow>([](const CheckRow& r) {
         // taken_text is empty for a series without capture times; the cell then gets a mark so it
         // does not look unfilled.
         const QString taken = taken_text(r.suspect.series);
         return Value(taken.isEmpty() ? QStringLiteral("-") : taken);
       })},
      {.heading = tx("State"),
       .value = kit::on<CheckRow>([](const CheckRow& r) { return Value(r.excluded ? tx("Excluded") : tx("Counted")); })},
      {.heading = tx("Finding"),
       .value = kit::on<CheckRow>([](const CheckRow& r) { return Value(findings_text(r.suspect, QStringLiteral("; "))); }),
       // The finding is long and the column elides it: the whole text, one finding a line.
       .tooltip = kit::on<CheckRow>([](const CheckRow& r) { return findings_text(r.suspect, QStringLiteral("\n")); })},
  };
}

// A table in the order its rows were handed over until the person sorts it by a heading.
kit::RecordTableView* table_over(kit::RecordTableModel* model, const kit::TableOptions& options) {
  // The caller's options are copied and two of them overruled, so all three tables of the page
  // select single rows and start unsorted whatever was passed in.
  kit::TableOptions unsorted = options;
  unsorted.sortable = false;
  unsorted.selection_mode = QAbstractItemView::SingleSelection;
  kit::RecordTableView* table = kit::make_table(model, unsorted);
  // Has to come before sorting is switched on: Qt then sorts at once by the indicated section,
  // which is 0 on a fresh header, and the order of the rows would be lost.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
  return table;
}

// The parent may be left out when a layout takes the label over later, as tab_page does with its
// explanation.
QLabel* plain_label(const QString& text, const char* role, QWidget* parent = nullptr) {
  auto* label = new kit::WrappingLabel(text, parent);
  label->setProperty("role", role);
  return label;
}

// A tab: its heading, its explanation, an optional legend and what follows.
QWidget* tab_page(const QString& heading, QLabel* explanation, QWidget* table, QWidget* legend = nullptr) {
  // Created without a parent, because addTab takes the page over. The layout in turn adopts the
  // explanation, the legend and the table, so callers may pass them without a parent.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, theme::SPACE_MD, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  column->addWidget(new kit::SectionHeader(heading, page));
  column->addWidget(explanation);
  if (legend != nullptr) column->addWidget(legend);
  // The only item with a stretch, so extra height goes to the table and not to the texts above it.
  column->addWidget(table, 1);
  return page;
}

// What the colours of the count chips say; the project's Analysis tab paints its calibration
// badges by the same rule.
QWidget* count_legend() {
  auto* legend = new QWidget;
  legend->setObjectName(QStringLiteral("calibrationLegend"));
  auto* rows = new QVBoxLayout(legend);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(theme::SPACE_HAIR);
  // The numbers are filled in from the matching constants, so a changed recommendation shows in
  // the legend without touching the text.
  const QString enough =
      fill(tx("at least the recommended number of matching frames (darks {dark}, flats {flat}, bias {bias}, dark "
              "flats {dark_flat})"),
           {{"dark", QString::number(matching::RECOMMENDED_DARK)},
            {"flat", QString::number(matching::RECOMMENDED_FLAT)},
            {"bias", QString::number(matching::RECOMMENDED_BIAS)},
            {"dark_flat", QString::number(matching::RECOMMENDED_DARK_FLAT)}});
  // From best to worst, each tone beside its meaning in words, so the legend can also be read
  // without telling the colours apart.
  const std::pair<const char*, QString> entries[] = {
      {"good", enough}, {"warning", tx("fewer than recommended")}, {"danger", tx("none matching")}};
  for (const auto& [tone, text] : entries) {
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::SPACE_SM);
    auto* dot = new QLabel(QStringLiteral("\u25cf"), legend);
    dot->setProperty("tone", QLatin1String(tone));
    row->addWidget(dot, 0, Qt::AlignTop);
    auto* words = plain_label(text, "caption", legend);
    words->setObjectName(QStringLiteral("calibrationLegendEntry"));
    row->addWidget(words, 1, Qt::AlignTop);
    rows->addLayout(row);
  }
  return legend;
}

// The words of a camera's figures: "2/3 projects covered · 2 h 05 min".
QString camera_meta(const cov::CameraCoverage& camera) {
  // The total decides the form, not the covered part: "0/1 project covered" but "1/2 projects
  // covered". Zero projects take the plural.
  const QString text = camera.projects == 1 ? tx("{complete}/{projects} project covered · {integration}")
                                            : tx("{complete}/{projects} projects covered · {integration}");
  return fill(text, {{"complete", QString::number(camera.complete_projects)},
                     {"projects", QString::number(camera.projects)},
                     {"integration", duration(camera.seconds)}});
}

// Two lines: the camera's name, then its projects, its configurations and its exposure.
QString camera_tooltip(const cov::CameraCoverage& camera) {
  return camera_name(camera.instrument) + QLatin1Char('\n') + q(plurals::projects(camera.projects)) + SEPARATOR +
         tx_n("%n capture configurations", camera.configurations) + SEPARATOR + duration(camera.seconds);
}

QWidget* camera_row(const cov::CameraCoverage& camera) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("calibrationCameraRow"));
  row->setProperty("component", "browser-row");
  // Lets the mouse reach the list underneath, so selecting a camera and showing the item's tooltip
  // remain the list's work.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(row);
  // The margins belong to the layout, so they are already part of the height measure_rows asks it
  // for.
  column->setContentsMargins(theme::SPACE_SM, theme::SPACE_XS, theme::SPACE_SM, theme::SPACE_XS);
  column->setSpacing(theme::SPACE_HAIR);
  auto* name = plain_label(camera_name(camera.instrument), "lead", row);
  name->setObjectName(QStringLiteral("calibrationCameraName"));
  auto* meta = plain_label(camera_meta(camera), "caption", row);
  meta->setObjectName(QStringLiteral("calibrationCameraMeta"));
  column->addWidget(name);
  column->addWidget(meta);
  return row;
}

// The inverse of the key refill_cameras stores: an empty key becomes "no camera", which is how the
// coverage rows and the dark sets express it.
std::optional<std::string> key_text(const QString& key) {
  if (key.isEmpty()) return std::nullopt;
  return key.toStdString();
}

}  // namespace

// Builds the widgets and connects them without reading the database; until the first reload the
// page shows zeros and empty tables. A given today replaces the system clock for the renewal
// dates, and an empty one falls back to the current date.
CalibrationPage::CalibrationPage(QWidget* parent, Today today)
    : PageOf(parent), today_(today ? std::move(today) : Today([] { return QDate::currentDate(); })) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("calibrationWorkspace"));
  splitter->setProperty("component", "project-workspace");
  // Neither side can be dragged shut, so the camera list stays in reach.
  splitter->setChildrenCollapsible(false);
  outer->addWidget(splitter);

  auto* navigator = new QFrame(splitter);
  navigator->setObjectName(QStringLiteral("projectBrowser"));
  navigator->setProperty("component", "project-browser");
  navigator->setAttribute(Qt::WA_StyledBackground);
  navigator->setMinimumWidth(theme::BROWSER_RAIL_MIN);
  navigator->setMaximumWidth(theme::BROWSER_RAIL_MAX);
  auto* rail = new QVBoxLayout(navigator);
  rail->setContentsMargins(theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD, theme::SPACE_MD);
  rail->setSpacing(theme::SPACE_MD);
  auto* title = new QLabel(tx("Cameras"), navigator);
  title->setObjectName(QStringLiteral("projectBrowserTitle"));
  title->setProperty("role", "lead");
  rail->addWidget(title);
  camera_summary = new kit::WrappingLabel(QString(), navigator);
  camera_summary->setProperty("role", "muted");
  rail->addWidget(camera_summary);
  camera_list = new QListWidget(navigator);
  camera_list->setObjectName(QStringLiteral("calibrationCameraList"));
  camera_list->setAccessibleName(tx("Cameras"));
  camera_list->setProperty("component", "browser-list");
  camera_list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A long camera name wraps onto more lines, so rows differ in height and the list must not
  // assume that the first one's size fits all.
  camera_list->setUniformItemSizes(false);
  camera_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  camera_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The filter sits on the viewport and not on the list, because the viewport also changes width
  // when the vertical scroll bar comes or goes, and the wrapped rows then need new heights.
  camera_list->viewport()->installEventFilter(this);
  rail->addWidget(camera_list, 1);

  auto* content = new QWidget(splitter);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);
  column->addWidget(new kit::PageHeader(tx("Calibration"),
                                        tx("See at a glance whether each camera and project has the correction "
                                           "frames it needs, and keep the shared dark library current."),
                                        content, tx("Cameras and correction frames")));
  metrics = new kit::MetricStrip(content);
  column->addWidget(metrics);

  coverage_model = new kit::RecordTableModel(coverage_columns(), {}, {}, {}, this);
  dark_model = new kit::RecordTableModel(dark_columns(), {}, {}, {}, this);
  checks_model = new kit::RecordTableModel(check_columns(), {}, {}, {}, this);
  coverage_table = table_over(coverage_model, {.empty_text = tx("No projects with light frames for this camera."),
                                               .flex_column = FILTERS_COLUMN,
                                               .accessible_name = tx("Projects")});
  for (int chips = FIRST_CALIBRATION_COLUMN; chips <= LAST_CALIBRATION_COLUMN; ++chips) {
    // Delegates are set by logical column, so moving the section afterwards does not detach them.
    // The table does not own its delegates; passing it as the parent is what frees them.
    coverage_table->setItemDelegateForColumn(chips, new kit::ChipDelegate(coverage_table));
    // What the page answers - darks, flats, bias - stands beside the project, ahead of the
    // configuration columns that would push it off a narrower window.
    coverage_table->horizontalHeader()->moveSection(chips, 1 + chips - FIRST_CALIBRATION_COLUMN);
  }
  // Lets the person drag the project column, starting from a set width.
  coverage_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  coverage_table->horizontalHeader()->resizeSection(0, PROJECT_COLUMN_WIDTH);
  dark_table = table_over(dark_model, {.empty_text = tx("No dark sets for this camera."), .flex_column = 0,
                                       .accessible_name = tx("Dark sets")});
  // Column 4 is Renewal, drawn as a chip in the tone renewal_tone gives it.
  dark_table->setItemDelegateForColumn(4, new kit::ChipDelegate(dark_table));
  checks_table = table_over(checks_model, {.empty_text = tx("No questionable calibration series found."),
                                           .flex_column = 4, .accessible_name = tx("Questionable calibration series")});

  tabs = new QTabWidget(content);
  tabs->setObjectName(QStringLiteral("workspaceTabs"));
  // The tabs have to be added in the order COVERAGE_TAB and LIBRARY_TAB count them: the inspector
  // and show_frame find their tab by index.
  tabs->addTab(tab_page(tx("Projects captured with this camera"),
                        plain_label(tx("One row per capture configuration: a different exposure, read mode, gain, "
                                       "offset or set temperature needs its own correction frames. The counts are the "
                                       "matching frames actually in the archive."),
                                    "muted"),
                        coverage_table, count_legend()),
               tx("Project coverage"));
  QLabel* notice = plain_label(tx("Darks are shared by every matching project. Capture a fresh set after twelve "
                                  "months, but keep older sets: projects that used them must remain reproducible and "
                                  "old raw data may still depend on them."),
                               "lead");
  notice->setObjectName(QStringLiteral("calibrationLibraryNotice"));
  tabs->addTab(tab_page(tx("Shared dark library"), notice, dark_table), tx("Dark library"));

  // Groups the measuring offer, the table and the buttons into one widget, which tab_page then
  // places where the other tabs have just a table.
  auto* checks = new QWidget;
  auto* checks_column = new QVBoxLayout(checks);
  checks_column->setContentsMargins(0, 0, 0, 0);
  checks_column->setSpacing(theme::SPACE_SM);
  measure_offer = new measure::MeasureOffer(checks);
  checks_column->addWidget(measure_offer);
  checks_column->addWidget(checks_table, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(theme::SPACE_SM);
  // The two buttons do not follow the selection; their handlers return without effect when no row
  // is selected or its state does not fit.
  confirm_button = new QPushButton(tx("Confirm as unusable"), checks);
  count_again_button = new QPushButton(tx("Count it again"), checks);
  buttons->addWidget(confirm_button);
  buttons->addWidget(count_again_button);
  buttons->addStretch(1);
  checks_column->addLayout(buttons);
  tabs->addTab(tab_page(tx("Questionable calibration series"),
                        plain_label(tx("This deeper check flags series whose measured pixels contradict their FITS "
                                       "type. Nothing is excluded and no file is touched until you confirm it."),
                                    "muted"),
                        checks),
               tx("Checks"));
  // Gets its parent from addTab. Its data comes from reload and its camera from show_measurement.
  gaps_tab = new CalibrationGapsTab;
  tabs->addTab(gaps_tab, tx("Gaps"));
  // The first callback builds the details for a record, the second names the table of the open
  // tab. Checks and Gaps have no details, so for them it returns null.
  inspector = new kit::InspectorPane(
      tabs, tx("Select a project row or a dark set to see its details."), QStringLiteral("calibration/details"),
      [this](const QAbstractItemView* table, const Record& record) { return inspector_content(table, record); },
      [this]() -> const QAbstractItemView* {
        if (tabs->currentIndex() == COVERAGE_TAB) return coverage_table;
        if (tabs->currentIndex() == LIBRARY_TAB) return dark_table;
        return nullptr;
      },
      content);
  inspector->watch(coverage_table);
  inspector->watch(dark_table);
  tabs->setCornerWidget(inspector->toggle, Qt::TopRightCorner);
  // Handing the toggle to the tab widget gives it a new parent, and Qt hides a widget when its
  // parent changes, so it has to be shown again.
  inspector->toggle->show();
  // Another tab changes which table the second callback names, so the pane has to ask again.
  connect(tabs, &QTabWidget::currentChanged, inspector, &kit::InspectorPane::refresh);
  column->addWidget(inspector, 1);

  splitter->addWidget(navigator);
  splitter->addWidget(content);
  // Extra width goes to the content; the camera rail keeps its size when the window grows.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({300, 1020});

  // The item is null when the list loses its current row, and the tables then keep what they show.
  // refill_cameras blocks this signal, so the path serves the person's own choice and show_frame.
  connect(camera_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    if (item) show_camera(item->data(KEY_ROLE).toString());
  });
  connect(confirm_button, &QPushButton::clicked, this, &CalibrationPage::confirm_selected);
  connect(count_again_button, &QPushButton::clicked, this, &CalibrationPage::count_selected_again);
  connect(measure_offer, &measure::MeasureOffer::requested, this, &Page::measure_requested);

  camera_summary->setText(fill(tx("{cameras} in the light archive"), {{"cameras", q(plurals::cameras(0))}}));
  show_zero_figures();
}

// Reads the archive anew and rebuilds all the page shows. The session fills locals, and the
// members change only after it has returned, so no widget is touched while the session is open.
void CalibrationPage::reload() {
  // Taken before refill_cameras clears the list; afterwards there is no current item left to ask.
  const std::optional<QString> remembered = current_camera();
  std::vector<m::Requirement> groups;
  std::vector<m::PoolEntry> pool;
  std::vector<ex::Suspect> suspects;
  std::set<ex::SeriesKey> keys;
  std::optional<measure_frames::RunRecord> sky_run;
  std::map<std::optional<std::string>, int64_t> unmeasured;
  db::session_scope([&](db::Session& db) {
    // Read first, because both the set of keys and the pool are built from the same confirmed
    // exclusions.
    const ex::Exclusions confirmed = ex::exclusions(db);
    for (const auto& [key, row] : confirmed) keys.insert(key);
    // Gives two things: the pool, which feeds the requirements and the dark library, and the
    // series, which are examined for suspects.
    m::PoolAndSeries calibration = m::pool_and_series(db, confirmed);
    pool = std::move(calibration.pool);
    groups = m::requirements(db, pool, false);
    suspects = ex::suspects(calibration.series);
    sky_run = measure_frames::load_record(db);
    unmeasured = measure_frames::pending_calibration(db);
  });
  // Has to be in place before refill_cameras, which looks up the camera's unmeasured frames
  // through show_measurement.
  unmeasured_ = std::move(unmeasured);
  // Only hands the data over; the gap table follows when refill_cameras chooses a camera. Without
  // a sky run both values are empty, and the tab says the sky has not been measured.
  gaps_tab->set_data(groups, sky_run ? std::optional(sky_run->pedestal_gaps) : std::nullopt,
                     sky_run ? std::optional(sky_run->computed_at) : std::nullopt);
  // Set before the suspects are gone through, because excluded() looks them up in this member.
  exclusion_keys_ = std::move(keys);
  // Each step feeds the next: the cameras are summed up from the project rows, so they cannot be
  // computed first.
  rows_ = cov::project_coverage(groups);
  cameras_ = cov::camera_coverage(rows_);
  // The date is asked for at each reload, so a page left open past midnight gets the new day with
  // the next one.
  dark_sets_ = cov::dark_library(pool, groups, today_());

  std::vector<Record> checks;
  checks.reserve(suspects.size());
  for (ex::Suspect& suspect : suspects) {
    // Worked out on a line of its own before the suspect is moved into the row: afterwards its
    // series would no longer be there to look up.
    const bool out = excluded(suspect);
    checks.emplace_back(CheckRow{std::move(suspect), out});
  }
  checks_model->set_records(std::move(checks));

  refill_cameras(remembered);
  camera_summary->setText(fill(tx("{cameras} in the light archive"),
                               {{"cameras", q(plurals::cameras(static_cast<int64_t>(cameras_.size())))}}));
}

// Rebuilds the camera list and shows one camera: the remembered one if it is still there,
// otherwise the first, otherwise empty tables and zeros.
void CalibrationPage::refill_cameras(const std::optional<QString>& remembered) {
  QListWidgetItem* target = nullptr;
  {
    // Clearing and filling the list changes its current item; with signals on, show_camera would
    // run for a half-built list.
    const QSignalBlocker quiet(camera_list);
    camera_list->clear();
    for (const cov::CameraCoverage& camera : cameras_) {
      const QString key = camera.instrument ? q(*camera.instrument) : QString();
      auto* item = new QListWidgetItem(camera_list);
      item->setData(KEY_ROLE, key);
      // The item has no text of its own, as a widget draws the row, so this gives a screen reader
      // the camera's name.
      item->setData(Qt::AccessibleTextRole, camera_name(camera.instrument));
      item->setToolTip(kit::plain_tooltip(camera_tooltip(camera)));
      camera_list->setItemWidget(item, camera_row(camera));
      // An empty remembered key is a real choice, the lights without a camera, and differs from
      // nothing remembered.
      if (remembered && *remembered == key && !target) target = item;
    }
  }
  // Runs once all rows are in the list, because it sets the height of each from its widget.
  measure_rows();
  if (!target && camera_list->count() > 0) target = camera_list->item(0);
  if (target) {
    {
      // Blocked again, so the selection does not call show_camera through the signal in addition
      // to the direct call below.
      const QSignalBlocker quiet(camera_list);
      camera_list->setCurrentItem(target);
    }
    // Called directly, so the tables are refilled even when the same camera is chosen as before
    // the reload.
    show_camera(target->data(KEY_ROLE).toString());
  } else {
    coverage_model->set_records({});
    dark_model->set_records({});
    show_zero_figures();
    // With no camera in the list there can still be unmeasured calibration frames recorded without
    // one, so the offer and the gaps are updated for that case.
    show_measurement(std::nullopt);
  }
}

// Updates what depends on the camera beyond the two tables: the offer to measure, the wording of
// an empty Checks table and the Gaps tab.
void CalibrationPage::show_measurement(const std::optional<std::string>& camera) {
  const auto found = unmeasured_.find(camera);
  // A camera missing from the map has nothing left to measure and counts as zero.
  const int64_t missing = found == unmeasured_.end() ? 0 : found->second;
  measure_offer->set_pending(missing, measure::camera_pending_text(missing));
  // An empty table can mean that nothing was found or that nothing could be compared yet, so the
  // text depends on the unmeasured frames.
  checks_table->set_empty_text(missing > 0 ? tx("Not checked yet: the calibration frames of this camera have no "
                                                "pixel measurement to compare.")
                                           : tx("No questionable calibration series found."));
  // The rows do not change here, so the repaint is asked for explicitly to bring up the new text.
  checks_table->viewport()->update();
  gaps_tab->show_camera(camera);
}

// Filters the rows kept by the last reload and reads nothing from the database.
void CalibrationPage::show_camera(const QString& key) {
  const std::optional<std::string> camera = key_text(key);
  std::vector<Record> rows;
  for (const cov::ProjectCoverage& row : rows_) {
    // Compares optionals, so the empty key selects exactly the rows without a camera.
    if (row.instrument == camera) rows.emplace_back(row);
  }
  std::vector<Record> sets;
  for (const cov::DarkLibrarySet& set : dark_sets_) {
    if (set.instrument == camera) sets.emplace_back(set);
  }
  coverage_model->set_records(std::move(rows));
  dark_model->set_records(std::move(sets));
  show_measurement(camera);
  dark_table->resizeColumnsToContents();
  // Puts the project column back to its set width at each change of camera, also after the person
  // has dragged it.
  coverage_table->horizontalHeader()->resizeSection(0, PROJECT_COLUMN_WIDTH);

  const auto summary = std::find_if(cameras_.begin(), cameras_.end(),
                                    [&](const cov::CameraCoverage& c) { return c.instrument == camera; });
  // A key without a camera summary still gets figures, namely zeros, so those of the previous
  // camera do not stay on screen.
  if (summary == cameras_.end()) {
    show_zero_figures();
    return;
  }
  // Hours carry one decimal, so 12.34 reads "12.3 h". The four labels and their order are repeated
  // in show_zero_figures and have to match it.
  metrics->set_metrics({{tx("Lights"), QString::number(summary->lights)},
                        {tx("Exposure"), fill(tx("{hours} h"), {{"hours", QString::number(summary->hours(), 'f', 1)}})},
                        {tx("Projects"), QString::number(summary->projects)},
                        {tx("Projects without darks"), QString::number(summary->projects_missing_darks)}});
}

void CalibrationPage::show_zero_figures() {
  metrics->set_metrics({{tx("Lights"), QStringLiteral("0")},
                        {tx("Exposure"), fill(tx("{hours} h"), {{"hours", QString::number(0.0, 'f', 1)}})},
                        {tx("Projects"), QStringLiteral("0")},
                        {tx("Projects without darks"), QStringLiteral("0")}});
}

// Gives each list item the height its wrapped labels need at the present width. It has to run
// after the rows are built and whenever the viewport changes size.
void CalibrationPage::measure_rows() {
  // The row is narrower than the viewport by the margin on both sides. The lower bound keeps the
  // width usable while the list has not been laid out yet and the subtraction could even turn
  // negative.
  const int width = std::max(camera_list->viewport()->width() - 2 * theme::SPACE_HAIR, MIN_CAMERA_ROW_WIDTH);
  for (int i = 0; i < camera_list->count(); ++i) {
    QListWidgetItem* item = camera_list->item(i);
    QWidget* row = camera_list->itemWidget(item);
    if (!row) continue;
    // Applies the style first; otherwise the height would be measured with a font the row is not
    // drawn in.
    row->ensurePolished();
    // A wrapping label's preferred height is worked out at a width of its own choosing (a short
    // text may come out as two lines), so the height at the row's real width decides.
    const QLayout* layout = row->layout();
    // The row's own size hint is used only when its layout does not depend on the width.
    const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                             : row->sizeHint().height();
    // The list's item style takes its padding (twice XS) and its margin (twice HAIR) out of the
    // row's height; without the margin the last line of a label is cut.
    const QSize size(width, height + 2 * theme::SPACE_XS + 2 * theme::SPACE_HAIR);
    // A new size hint makes the list lay out again, which can show or hide the scroll bar, resize
    // the viewport and lead back here. Setting only a changed size lets that come to rest.
    if (item->sizeHint() != size) item->setSizeHint(size);
  }
}

// Only reacts to the resize and always passes the event on, so the viewport still handles it
// itself.
bool CalibrationPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == camera_list->viewport() && event->type() == QEvent::Resize) measure_rows();
  return PageOf::eventFilter(watched, event);
}

// No value means that no row is selected; an empty string means that the row for lights without a
// camera is.
std::optional<QString> CalibrationPage::current_camera() const {
  const QListWidgetItem* item = camera_list->currentItem();
  if (!item) return std::nullopt;
  return item->data(KEY_ROLE).toString();
}

// Counts the coverage rows of the camera on show, not the cameras or the whole archive.
int CalibrationPage::count() const { return coverage_model->rowCount(); }

// Answers from the keys of the last reload, so after a change it is right only once reload has
// run.
bool CalibrationPage::excluded(const ex::Suspect& suspect) const {
  return exclusion_keys_.contains(ex::series_key(suspect.series));
}

// Returns a copy, so the callers can go on using the suspect after the table's records have been
// replaced.
std::optional<ex::Suspect> CalibrationPage::selected_suspect() const {
  const QModelIndexList rows = checks_table->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  // Table and model share their row numbers, as no proxy stands between them, so this also holds
  // after sorting by a heading.
  const std::optional<Record> record = checks_model->record_at(rows.front().row());
  if (!record) return std::nullopt;
  return record->as<CheckRow>().suspect;
}

void CalibrationPage::confirm_selected() {
  const std::optional<ex::Suspect> suspect = selected_suspect();
  // A series already excluded is left alone, so it is neither asked about nor written twice.
  if (!suspect || excluded(*suspect)) return;
  // The person reads the findings in the interface language; the stored reason stays English.
  const QString bullets = QStringLiteral("\u2022 ") + findings_text(*suspect, QStringLiteral("\n\u2022 "));
  QStringList reasons;
  for (const std::string& reason : suspect->reasons) reasons << q(reason);
  QMessageBox box(QMessageBox::Question, tx("Confirm as unusable"),
                  fill(tx("{series}\n\n{reasons}\n\nThis series will stop counting as calibration. No file is moved or "
                          "deleted, and this can be taken back."),
                       {{"series", series_details(suspect->series)}, {"reasons", bullets}}),
                  QMessageBox::Yes | QMessageBox::No, this);
  // Camera names and findings come from data, so they are shown literally; otherwise Qt could take
  // a "<" in them for markup.
  box.setTextFormat(Qt::PlainText);
  // Pressing Enter without reading keeps the series counted.
  box.setDefaultButton(QMessageBox::No);
  // Anything but Yes ends here, closing the window included, and nothing has been written by then.
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;
  const std::string reason = reasons.join(QStringLiteral("; ")).toStdString();
  // Runs in a session of its own, which is finished before reload reads the exclusions back.
  db::session_scope([&](db::Session& db) { ex::confirm_exclusion(db, suspect->series, reason); });
  reload();
  // Emitted after the reload, so whoever listens finds this page already up to date.
  emit changed();
}

// The counterpart of confirm_selected: it acts only on a series that is excluded now, and without
// a question.
void CalibrationPage::count_selected_again() {
  const std::optional<ex::Suspect> suspect = selected_suspect();
  if (!suspect || !excluded(*suspect)) return;
  db::session_scope([&](db::Session& db) { ex::withdraw_exclusion(db, suspect->series); });
  reload();
  emit changed();
}

// Opens the page at the camera and project of one frame. An unknown frame leaves the page as it
// is.
void CalibrationPage::show_frame(int64_t frame_id) {
  // Stays empty when the frame has no project or its project is not found, and then matches the
  // "Unassigned" row.
  std::optional<std::string> project;
  QString camera;
  const bool found = db::session_scope([&](db::Session& db) {
    const std::optional<db::Frame> frame = db::get<db::Frame>(db, frame_id);
    if (!frame) return false;
    if (frame->project_id) {
      if (const auto owner = db::get<db::Project>(db, *frame->project_id)) project = owner->name;
    }
    // Takes the same form as the keys in the camera list, so the two can be compared directly.
    camera = frame->instrument ? q(*frame->instrument) : QString();
    return true;
  });
  if (!found) return;
  // Comes before the search, so the list and the rows include frames added since the last reload.
  reload();
  for (int i = 0; i < camera_list->count(); ++i) {
    if (camera_list->item(i)->data(KEY_ROLE).toString() == camera) {
      // A different row fires the list's signal, which fills the tables through show_camera; for
      // the current row the reload has already done so. If no key matches, the camera chosen by
      // the reload stays.
      camera_list->setCurrentRow(i);
      break;
    }
  }
  tabs->setCurrentIndex(COVERAGE_TAB);
  // A project has one row per capture configuration; the first one in the table's present order is
  // selected.
  for (int row = 0; row < coverage_model->rowCount(); ++row) {
    if (coverage_model->record_at(row)->as<cov::ProjectCoverage>().project == project) {
      coverage_table->selectRow(row);
      coverage_table->scrollTo(coverage_model->index(row, 0));
      break;
    }
  }
}

std::optional<kit::InspectorContent> CalibrationPage::inspector_content(const QAbstractItemView* table,
                                                                        const Record& record) const {
  // The table tells which type the record should have. get_if returns null for a different type,
  // and the pane then gets no content.
  if (table == coverage_table) {
    const auto* row = record.get_if<cov::ProjectCoverage>();
    if (!row) return std::nullopt;
    QStringList recipes;
    // One entry per kind of light, such as "40× 300 s Ha", with words in place of a missing
    // exposure or filter.
    for (const cov::LightExposure& recipe : row->light_details) {
      recipes << fill(tx("{frames}× {exposure} {filter}"),
                      {{"frames", QString::number(recipe.frames)},
                       {"exposure", recipe.exposure_seconds ? q(m::seconds_text(*recipe.exposure_seconds))
                                                            : tx("unknown exposure")},
                       {"filter", recipe.filter ? q(*recipe.filter) : tx("no filter")}});
    }
    return kit::InspectorContent{
        .title = project_name(row->project),
        .sections = {
            {tx("Light capture"),
             {{tx("Camera"), text_or_dash(row->instrument)},
              {tx("Nights"), joined_or_dash(row->nights, QStringLiteral(", "))},
              {tx("Lights"), QString::number(row->lights)},
              {tx("Captured"), duration(row->seconds)},
              {tx("Usable after review"), q(plurals::lights(row->usable_lights)) + SEPARATOR + duration(row->usable_seconds)},
              {tx("Exposures"), recipes.isEmpty() ? DASH : recipes.join(SEPARATOR)},
              {tx("Filters"), joined_or_dash(row->filters, QStringLiteral(", "))}}},
            {tx("Capture configuration"),
             {{tx("Exposure"), exposure_text(row->exposure_seconds)},
              {tx("Read mode"), text_or_dash(row->read_mode)},
              {tx("Gain"), number_or_dash(row->gain)},
              {tx("Offset"), number_or_dash(row->offset)},
              {tx("Temperature"), temperature_text(row->set_temp_c)},
              {tx("Binning"), binning_text(row->binning, row->binning_y)}}},
            {tx("Correction frames"),
             {{tx("Darks"), dark_coverage_text(*row)},
              {tx("Flats"), coverage_text(row->flat_frames, row->flat_status)},
              {tx("Bias"), coverage_text(row->bias_frames, row->bias_status)},
              {tx("Darkflats"), coverage_text(row->dark_flat_frames, row->dark_flat_status)}}},
        }};
  }
  if (table == dark_table) {
    const auto* set = record.get_if<cov::DarkLibrarySet>();
    if (!set) return std::nullopt;
    kit::InspectorSection details{tx("Dark set"), {}};
    for (const QString& line : dark_set_details(*set).split(QLatin1Char('\n'))) {
      // Splits at the first ": " only, so a value may contain one itself. In "Gain: 100" it is
      // found at 4: the label is the first four characters and the value starts at 6. A line
      // without it becomes a label with an empty value.
      const qsizetype at = line.indexOf(QStringLiteral(": "));
      details.rows.emplace_back(at < 0 ? line : line.left(at), at < 0 ? QString() : line.mid(at + 2));
    }
    return kit::InspectorContent{
        .title = dark_set_label(*set),
        .sections = {std::move(details),
                     {tx("Retention"),
                      {{tx("Captured"), captured_text(*set)},
                       {tx("Renewal"), renewal_text(*set)},
                       {tx("Used by"), users_text(*set)}}}}};
  }
  return std::nullopt;
}

// Registers how the page is made. The page is given no date source, so it uses the system date,
// and the parent widget owns it.
void add_calibration_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::CALIBRATION, [](const window::PageContext&, QWidget* parent) -> window::Page* {
    return new CalibrationPage(parent);
  });
}

}  // namespace corvane::ui::calibration
