/*
 * Shows a project's light frames as a table under a calendar of its nights, and lets a person
 * overrule the stored verdicts. Nights and rows are pushed in through set_nights and set_records;
 * picking a night only emits night_requested, and the caller answers by pushing again. Making a
 * row current reads that frame's stored header from the catalogue and lists it below the table. A
 * hand decision is written in a session of its own and then announced by a signal, and the rows on
 * screen stay as they are until new ones are pushed. The columns on show are worked out again from
 * the loaded rows and talix_ on each push.
 */
#include "ui/projects/project_frames.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "db/session.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "util/error.hpp"
#include "util/json_lines.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

// Shared by tx and by the direct translate calls that carry a count, so that all of them are
// looked up under one context.
constexpr const char* CONTEXT = "ProjectFramesPanel";
const QString DOT = QStringLiteral(" \u00b7 ");

// Passes no count, so texts with %n call translate directly instead.
QString tx(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

using subframe_rows::LightRow;

// A missing text and an empty one look the same in the table.
QString or_dash(const std::optional<std::string>& text) {
  return text && !text->empty() ? q(*text) : QStringLiteral("-");
}

// A light nobody judged carries the default status "included"; that is no verdict.
QString verdict_text(const LightRow& row) {
  if (!verdicts::decided(row.source)) return tx("not assessed");
  if (row.status == verdicts::STATUS_INCLUDED) return tx("kept");
  if (row.status == verdicts::STATUS_EXCLUDED) return tx("excluded");
  // A status that is neither constant is shown as stored rather than passed off as one of the two.
  return q(row.status);
}

// Tests in the same order as verdict_text: the source comes first, so an undecided row stays
// neutral although its status reads "included". Change both together, or chip text and colour will
// disagree.
QString verdict_tone(const LightRow& row) {
  if (!verdicts::decided(row.source)) return QStringLiteral("neutral");
  if (row.status == verdicts::STATUS_INCLUDED) return QStringLiteral("good");
  if (row.status == verdicts::STATUS_EXCLUDED) return QStringLiteral("danger");
  return QStringLiteral("neutral");
}

QString source_text(const LightRow& row) {
  if (row.source == verdicts::SOURCE_MANUAL) return tx("by hand");
  if (row.source == verdicts::SOURCE) return tx("night model");
  // Reached by each source that matches neither constant.
  return tx("not assessed");
}

// "+1.3", "-0.4": the sign always shown, one decimal.
QString format_signed(double value) {
  // The sign is judged on the rounded text, not on the number: 1.26 becomes "1.3", which has no
  // minus, and so "+1.3"; 0 becomes "+0.0".
  const QString text = q(format_fixed(value, 1));
  return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

QString quality_tooltip(const LightRow& row) {
  // The z-score is dereferenced below, so this test has to come first.
  if (!row.background || !row.background_z) return tx("No pixel measurement yet.");
  return measure::quality_summary(row.outlier, *row.background_z, row.reference);
}

}  // namespace

// Turns one stored header value into its table text; the switch on the JSON type makes sure that
// each get<> asks for the type the value really holds.
QString header_value_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return QStringLiteral("\u2013");
    case Json::value_t::boolean:
      return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::number_integer:
      return QString::number(value.get<int64_t>());
    // The JSON parser stores non-negative integers as unsigned. Reading them as uint64_t keeps a
    // value such as 9223372036854775808, one more than int64_t can hold.
    case Json::value_t::number_unsigned:
      return QString::number(value.get<uint64_t>());
    case Json::value_t::number_float:
      return q(float_text(value.get<double>()));
    case Json::value_t::string:
      return q(value.get<std::string>());
    default:
      // Arrays and objects end up here and are written out as JSON text.
      return q(json_text_unicode(value));
  }
}

// Splits a stored header into keyword and value pairs. Input that cannot be used yields an empty
// list instead of an error, and the header table then shows its empty text.
std::vector<HeaderLine> header_lines(std::string_view stored) {
  Json header;
  try {
    header = parse_json(stored);
  } catch (const ValueError&) {
    // Only a ValueError counts as "no header"; other exceptions go on to the caller.
    return {};
  }
  // Valid JSON need not be an object. For an array such as [7, 8], items() would hand out the
  // positions "0" and "1" as if they were keywords.
  if (!header.is_object()) return {};
  std::vector<HeaderLine> lines;
  lines.reserve(header.size());
  for (const auto& [keyword, value] : header.items()) lines.push_back({q(keyword), header_value_text(value)});
  return lines;
}

// The position in this list is the column number. The FRAMES_* constants address columns by that
// number for delegates, stretching and hiding, so inserting or moving an entry means adjusting
// them too. Where the text is a formatted number, sort_value supplies the number itself: as text,
// "120 s" would sort before "30 s".
std::vector<kit::Column> subframe_columns() {
  const auto left = Qt::AlignLeft | Qt::AlignVCenter;
  std::vector<kit::Column> columns{
      {.heading = tx("Night"), .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(or_dash(r.night)); })},
      // Local at the site, as the Nights tab shows the same frames; a night without a known
      // site says UTC beside its time.
      {.heading = tx("Taken (local time)"), .value = kit::on<LightRow>([](const LightRow& r) {
         const QString clock = q(r.time_of_night());
         // A clock of "21:14" without a local time becomes "21:14 UTC". The placeholder "-" is
         // left alone, since a missing time has no zone to name.
         return kit::Value(r.local_time() || clock == QLatin1String("-") ? clock : tx("%1 UTC").arg(clock));
       })},
      {.heading = tx("Filter"),
       .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(or_dash(r.filter_name)); })},
      {.heading = tx("Exposure"),
       .value = kit::on<LightRow>(
           [](const LightRow& r) { return kit::Value(q(format_g(r.exposure_seconds)) + QStringLiteral(" s")); }),
       .align = Qt::AlignRight | Qt::AlignVCenter,
       .sort_value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.exposure_seconds); })},
      {.heading = tx("Verdict"),
       .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(verdict_text(r)); }),
       .align = left,
       .tone = kit::on<LightRow>(verdict_tone)},
      {.heading = tx("Decided by"),
       .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(source_text(r)); })},
      {.heading = tx("Lines"),
       .value = kit::on<LightRow>(
           [](const LightRow& r) { return kit::Value(r.lines.empty() ? QStringLiteral("-") : q(r.lines)); })},
      {.heading = tx("Background"),
       .value = kit::on<LightRow>([](const LightRow& r) {
         return kit::Value(r.background ? q(format_fixed(*r.background, 1)) : QStringLiteral("-"));
       }),
       .align = Qt::AlignRight | Qt::AlignVCenter,
       .sort_value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.background); })},
      {.heading = tx("Noise"),
       .value = kit::on<LightRow>(
           [](const LightRow& r) { return kit::Value(r.noise ? q(format_fixed(*r.noise, 2)) : QStringLiteral("-")); }),
       .align = Qt::AlignRight | Qt::AlignVCenter,
       .sort_value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.noise); })},
      {.heading = tx("Z-score"),
       .value = kit::on<LightRow>([](const LightRow& r) {
         return kit::Value(r.background_z ? format_signed(*r.background_z) : QStringLiteral("-"));
       }),
       .align = Qt::AlignRight | Qt::AlignVCenter,
       .sort_value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.background_z); })},
      {.heading = tx("Outlier"),
       .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.outlier ? tx("outlier") : QString()); }),
       .align = left,
       .tone = kit::on<LightRow>([](const LightRow&) { return QStringLiteral("warning"); }),
       .sort_value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.outlier); })},
      {.heading = tx("File"), .value = kit::on<LightRow>([](const LightRow& r) { return kit::Value(r.file_name); })},
  };
  // Set in a loop after the list, so that the quality summary appears on whichever cell is hovered
  // and a newly added column gets it as well.
  for (kit::Column& column : columns) column.tooltip = kit::on<LightRow>(quality_tooltip);
  return columns;
}

// Runs fn in a session on the panel's own engine, or through the overload without an engine when
// none was given, and returns what fn returns. The return type is deduced, so this definition has
// to stay above the methods that call it.
template <class F>
auto ProjectFramesPanel::in_session(F&& fn) {
  return engine_ ? db::session_scope(engine_, std::forward<F>(fn)) : db::session_scope(std::forward<F>(fn));
}

ProjectFramesPanel::ProjectFramesPanel(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : QWidget(parent), engine_(std::move(engine)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);

  calendar = new overview::YearHeatmap(
      tx("Nights of this project"), tx("Pick a night to list its subframes. Darker squares are longer recordings."), this);
  // Hidden until set_nights brings at least one record.
  calendar->setVisible(false);
  column->addWidget(calendar);
  // Picking a day leaves selected_ and the caption untouched; they change when set_nights is
  // called with the new night.
  connect(calendar, &overview::YearHeatmap::day_activated, this,
          [this](const QString& date, const activity::SessionActivity&) { emit night_requested(date); });

  auto* selection_row = new QHBoxLayout();
  selection_row->setSpacing(8);
  caption = new kit::WrappingLabel(QString(), this);
  caption->setProperty("role", QStringLiteral("caption"));
  selection_row->addWidget(caption, 1);
  all_nights_button = new QToolButton(this);
  all_nights_button->setText(tx("All nights"));
  all_nights_button->setProperty("component", QStringLiteral("quiet-action"));
  all_nights_button->setCursor(Qt::PointingHandCursor);
  all_nights_button->setToolTip(tx("List every subframe of the project. Large projects take a moment."));
  all_nights_button->setEnabled(false);
  selection_row->addWidget(all_nights_button);
  column->addLayout(selection_row);
  // ALL_NIGHTS is the empty text, which set_nights and write_caption read as "no single night
  // chosen".
  connect(all_nights_button, &QToolButton::clicked, this, [this] { emit night_requested(ALL_NIGHTS); });

  column->addWidget(new kit::SectionHeader(tx("Subframes"), this));
  hint = new kit::WrappingLabel(tx("Select subframes to overrule the automatic verdict. A hand decision is never "
                                   "overwritten by a later assessment, and it records what it replaced."),
                                this);
  hint->setEnabled(false);
  column->addWidget(hint);
  context_line = new kit::WrappingLabel(QString(), this);
  context_line->setProperty("role", QStringLiteral("caption"));
  context_line->setVisible(false);
  column->addWidget(context_line);

  model_ = new kit::RecordTableModel(subframe_columns(), {}, {}, {}, this);
  table_ = kit::make_table(model_, {.context_actions = true,
                                    .empty_text = tx("No subframes in this project."),
                                    .flex_column = FRAMES_FILE_COLUMN,
                                    .accessible_name = tx("Subframes")});
  table_->setParent(this);
  // Fitted once by hand (see set_records): measuring every row at each refresh costs more than
  // reading the rows.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setSectionResizeMode(FRAMES_FILE_COLUMN, QHeaderView::Stretch);
  // The view does not take ownership of a column delegate, so the table is passed as parent to
  // have it deleted along with the table.
  table_->setItemDelegateForColumn(FRAMES_VERDICT_COLUMN, new kit::ChipDelegate(table_));
  table_->setItemDelegateForColumn(FRAMES_OUTLIER_COLUMN, new kit::ChipDelegate(table_));
  table_->setMinimumHeight(280);
  column->addWidget(table_, 1);
  // Bound to the selection model the table has at this moment. Setting another model on the table
  // later would replace that object, and the header would stop following the current row.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!quiet_current_) show_header();
  });

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  keep_button = new QPushButton(tx("Keep by hand"), this);
  exclude_button = new QPushButton(tx("Exclude by hand"), this);
  automatic_button = new QPushButton(tx("Back to automatic"), this);
  // Each button gets a twin action on the table. The action clicks the button instead of calling
  // the slot, so both ways run the same code and a disabled button blocks both. The actions are
  // kept in actions_ so that collapse_columns can hide them together with the buttons.
  for (QPushButton* button : {keep_button, exclude_button, automatic_button}) {
    buttons->addWidget(button);
    auto* action = new QAction(button->text(), table_);
    connect(action, &QAction::triggered, button, &QPushButton::click);
    table_->addAction(action);
    actions_.push_back(action);
  }
  column->addLayout(buttons);
  connect(keep_button, &QPushButton::clicked, this, &ProjectFramesPanel::keep_by_hand);
  connect(exclude_button, &QPushButton::clicked, this, &ProjectFramesPanel::exclude_by_hand);
  connect(automatic_button, &QPushButton::clicked, this, &ProjectFramesPanel::back_to_automatic);

  column->addWidget(
      new kit::SectionHeader(tx("FITS header"), this, tx("The complete stored header of the selected subframe.")));
  header_model = new kit::RecordTableModel(
      {{.heading = tx("Keyword"), .value = kit::on<HeaderLine>([](const HeaderLine& l) { return kit::Value(l.keyword); })},
       {.heading = tx("Value"), .value = kit::on<HeaderLine>([](const HeaderLine& l) { return kit::Value(l.value); })}},
      {}, {}, {}, this);
  header_table = kit::make_table(header_model, {.empty_text = tx("Select a subframe to display its FITS header."),
                                                .sortable = false,
                                                .flex_column = 1,
                                                .accessible_name = tx("FITS header")});
  header_table->setParent(this);
  // The keyword width is fitted in show_header, for each header that has lines.
  header_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  header_table->setMinimumHeight(190);
  column->addWidget(header_table, 1);
  // nights_ is still empty here, so the caption starts with the text for a project without nights.
  write_caption();
}

// Takes over the nights and the chosen one, where an empty `selected` means all nights. The table
// is not touched: its rows arrive separately through set_records. Both members must be stored
// before write_caption, which reads them.
void ProjectFramesPanel::set_nights(const std::vector<activity::SessionActivity>& records, const QString& selected) {
  nights_ = records;
  selected_ = selected;
  calendar->set_records(records);
  if (!selected.isEmpty()) calendar->select_date(selected);
  calendar->setVisible(!records.empty());
  // Offered only while a single night is listed; with all nights already shown, or none at all,
  // there is nothing to widen to.
  all_nights_button->setEnabled(!selected.isEmpty() && !records.empty());
  write_caption();
}

// The tests run from the general case to the particular one: no nights, all nights, a night that
// is gone, and last the found night with its date, number of lights and recorded time.
void ProjectFramesPanel::write_caption() {
  if (nights_.empty()) {
    caption->setText(tx("This project has no observing nights yet."));
    return;
  }
  if (selected_.isEmpty()) {
    // The count goes to translate itself, which picks the plural form and replaces %n.
    caption->setText(QCoreApplication::translate(CONTEXT, "Every night of this project, %n in total.", nullptr,
                                                 static_cast<int>(nights_.size())));
    return;
  }
  const auto found = std::find_if(nights_.begin(), nights_.end(),
                                  [&](const activity::SessionActivity& n) { return q(n.date) == selected_; });
  // set_nights stores the selection without checking it against the records, so a night that has
  // since dropped out arrives here.
  if (found == nights_.end()) {
    caption->setText(tx("That night is no longer part of this project."));
    return;
  }
  caption->setText(q(quantities::long_date(found->date)) + DOT + q(plurals::lights(found->lights)) +
                   DOT + q(quantities::format_duration(found->integration_seconds)));
}

// Gives the capture blocks of one night by its date. The empty text yields an empty list here, not
// the blocks of all nights, and so does an unknown date; callers have to tell these cases apart
// themselves.
std::vector<int64_t> ProjectFramesPanel::session_ids_for(const QString& night) const {
  if (night.isEmpty()) return {};
  for (const auto& record : nights_)
    if (q(record.date) == night) return record.session_ids;
  return {};
}

// Replaces the rows and makes the first one current. The columns are worked out after the model
// holds the new rows, because collapse_columns reads them from it.
void ProjectFramesPanel::set_records(const std::vector<subframe_rows::LightRow>& records) {
  // fitted_ limits the costly measuring to one time, so widths a person has dragged survive later
  // refreshes.
  if (model_->set_records(kit::records(records)) && !fitted_) {
    table_->resizeColumnsToContents();
    fitted_ = true;
  }
  collapse_columns();
  // Cleared before the early return, so that an empty table does not keep the header of a frame
  // that is no longer listed.
  header_model->set_records({});
  if (model_->rowCount() == 0) return;
  // currentRowChanged fires only if the current row really changes. Muting the slot and calling
  // show_header directly gives one header read here, whether or not row 0 was current before.
  quiet_current_ = true;
  // Selects the whole row as well as making it current, since the hand decisions work on the
  // selected rows.
  table_->selectionModel()->setCurrentIndex(model_->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_current_ = false;
  show_header();
}

void ProjectFramesPanel::set_talix_enabled(bool enabled) {
  if (enabled == talix_) return;
  talix_ = enabled;
  collapse_columns();
}

// Works out from talix_ and the loaded rows which columns and actions are on show, then writes
// what the hidden columns had in common into the context line. It has to run again whenever either
// input changes. The order matters: a column named in several lists keeps the state set by the
// last loop that touches it.
void ProjectFramesPanel::collapse_columns() {
  for (QPushButton* button : {keep_button, exclude_button, automatic_button}) button->setVisible(talix_);
  for (QAction* action : actions_) action->setVisible(talix_);
  hint->setVisible(talix_);
  std::vector<int> collapsible = {FRAMES_FILTER_COLUMN, FRAMES_EXPOSURE_COLUMN};
  if (talix_) {
    collapsible = FRAMES_COLLAPSIBLE;
    // Shown outright, because a column hidden earlier by the other branch stays hidden until it is
    // told otherwise.
    table_->setColumnHidden(FRAMES_VERDICT_COLUMN, false);
  } else {
    for (int column : FRAMES_VERDICT_COLUMNS) table_->setColumnHidden(column, true);
  }
  // A column whose value is the same throughout is hidden and its value moves to the context line.
  // If all rows have filter Ha and 300 s, both columns go and the line ends in "Filter: Ha ·
  // Exposure: 300 s".
  const std::vector<kit::UniformValue> uniform = model_->uniform_values(collapsible);
  bool measured = false;
  // One row with a background is enough to show the quality columns, so the search stops at the
  // first. An empty table counts as unmeasured.
  for (int row = 0; row < model_->rowCount() && !measured; ++row) {
    measured = model_->record_at(row)->as<LightRow>().background.has_value();
  }
  for (int column : FRAMES_QUALITY_COLUMNS) table_->setColumnHidden(column, !measured);
  for (int column : collapsible)
    table_->setColumnHidden(column, std::any_of(uniform.begin(), uniform.end(),
                                                [column](const kit::UniformValue& u) { return u.column == column; }));
  const int count = model_->rowCount();
  QStringList parts = {q(plurals::subframes(count))};
  std::vector<kit::UniformValue> in_order = uniform;
  // Sorted by column number, so that the line names the values in the order of the table's
  // columns.
  std::sort(in_order.begin(), in_order.end(), [](const auto& a, const auto& b) { return a.column < b.column; });
  for (const auto& u : in_order) parts << u.heading + QStringLiteral(": ") + u.text;
  context_line->setText(parts.join(DOT));
  context_line->setVisible(count > 0);
}

// Follows the current row, not the selection: with several rows selected, the header shown belongs
// to the one that is current. The text is fetched by frame id on each change, in a short session
// of its own.
void ProjectFramesPanel::show_header() {
  const QModelIndex current = table_->selectionModel()->currentIndex();
  const std::optional<kit::Record> record = current.isValid() ? model_->record_at(current.row()) : std::nullopt;
  if (!record) {
    header_model->set_records({});
    return;
  }
  const int64_t frame_id = record->as<LightRow>().frame_id;
  const std::optional<std::string> stored = in_session([frame_id](db::Session& s) -> std::optional<std::string> {
    const auto row = s.query_one("SELECT raw_header FROM frame WHERE id = ?", {frame_id});
    // A frame that no longer exists and one stored without a header are treated alike: both leave
    // the header table empty.
    if (!row || row->is_null(0)) return std::nullopt;
    return row->text(0);
  });
  const std::vector<HeaderLine> lines = stored ? header_lines(*stored) : std::vector<HeaderLine>{};
  header_model->set_records(kit::records(lines));
  if (!lines.empty()) header_table->resizeColumnToContents(0);
}

// Qt does not promise an order for selectedRows, so the rows are sorted first and the ids follow
// the table from top to bottom. Only rows selected across their full width are reported.
std::vector<int64_t> ProjectFramesPanel::selected_frame_ids() const {
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<int64_t> ids;
  for (const QModelIndex& index : rows)
    if (const auto record = model_->record_at(index.row())) ids.push_back(record->as<LightRow>().frame_id);
  return ids;
}

void ProjectFramesPanel::keep_by_hand() { decide(verdicts::STATUS_INCLUDED); }

void ProjectFramesPanel::exclude_by_hand() { decide(verdicts::STATUS_EXCLUDED); }

// Shared by both hand verdicts. The ids are collected before the dialog opens, so the decision
// applies to the frames that were selected when the button was pressed, even if the table is
// refilled while the dialog is up.
void ProjectFramesPanel::decide(std::string_view status) {
  const std::vector<int64_t> ids = selected_frame_ids();
  if (ids.empty()) return;
  QInputDialog dialog(this);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(tx("Decide by hand"));
  dialog.setLabelText(QCoreApplication::translate(CONTEXT, "Why? (optional, kept with the verdict for %n subframes)",
                                                  nullptr, static_cast<int>(ids.size())));
  // Cancelling writes nothing and sends no signal. Accepting with an empty field still decides,
  // just without a note.
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  // Trimmed first, so a reason of blanks alone is stored as no note.
  const QString reason = dialog.textValue().trimmed();
  const std::optional<std::string> note =
      reason.isEmpty() ? std::nullopt : std::optional<std::string>(reason.toStdString());
  in_session([&](db::Session& s) { hand_verdicts::set_by_hand(s, ids, status, note); });
  // Sent after the session has ended, so that a listener reading the rows again does so outside
  // it. If the write throws, the signal is not sent.
  emit overruled();
}

// Withdraws the hand verdicts of the selected frames without asking for a reason. clear_by_hand
// returns the capture blocks that need a new assessment: if there are some, the caller is asked to
// assess them; if not, overruled reports the change. One of the two signals is sent, not both.
void ProjectFramesPanel::back_to_automatic() {
  const std::vector<int64_t> ids = selected_frame_ids();
  if (ids.empty()) return;
  const std::vector<int64_t> blocks = in_session([&](db::Session& s) { return hand_verdicts::clear_by_hand(s, ids); });
  if (blocks.empty())
    emit overruled();
  else
    emit reassessment_requested(blocks);
}

}  // namespace corvane::ui::projects
