/*
 * Lets the user edit a list of clock windows, one row of widgets per window. The time edits
 * themselves hold the values: intervals() reads them back on request, and rows_ keeps only widget
 * pointers in display order. append_row() is the one place where rows are made, and it does not
 * emit; its callers decide whether to report. While updating_ is set, add_interval() and
 * row_changed() stay silent, so a rebuild through set_intervals() reports once.
 */
#include "ui/settings/time_window_editor.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme/palette.hpp"

namespace corvane::ui::settings {

namespace {

const QString FORMAT = QStringLiteral("HH:mm");

QString tr_(const char* text) { return QCoreApplication::translate("TimeWindowEditor", text); }

// The fallback is the default start for either end of a window. An end of "25:00" therefore
// becomes 22:00, which beside a start of 22:30 counts as the next day.
QTime read_time(const QString& text) {
  const QTime time = QTime::fromString(text, FORMAT);
  return time.isValid() ? time : QTime::fromString(QString::fromLatin1(TimeWindowEditor::DEFAULT_START), FORMAT);
}

QTimeEdit* time_edit(const QString& object_name, const QString& accessible, const QString& text, QWidget* parent) {
  auto* edit = new QTimeEdit(parent);
  edit->setObjectName(object_name);
  edit->setDisplayFormat(FORMAT);
  edit->setAccessibleName(accessible);
  edit->setTime(read_time(text));
  return edit;
}

QToolButton* step_button(const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setProperty("component", "interval-step");
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

}  // namespace

TimeWindowEditor::TimeWindowEditor(const std::vector<ClockWindow>& intervals, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("analysisIntervalEditor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);

  list_ = new QVBoxLayout;
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(theme::SPACE_XS);
  column->addLayout(list_);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 0, 0, 0);
  footer->setSpacing(theme::SPACE_SM);
  auto* hint = new QLabel(tr_("An earlier end time continues into the following day."), this);
  hint->setObjectName(QStringLiteral("analysisIntervalHint"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  footer->addWidget(hint, 1);
  add_ = step_button(tr_("+ Add time window"), this);
  // clicked carries a bool; the lambda drops it, so add_interval() runs with its default times.
  connect(add_, &QToolButton::clicked, this, [this] { add_interval(); });
  footer->addWidget(add_, 0, Qt::AlignTop);
  column->addLayout(footer);

  updating_ = true;
  for (const auto& [start, end] : intervals) append_row(start, end);
  updating_ = false;
}

void TimeWindowEditor::set_intervals(const std::vector<ClockWindow>& intervals) {
  updating_ = true;
  for (const Row& row : rows_) {
    // Rows leave the layout and the screen at once, but the widgets live until the event loop runs
    // again. A row may thus be replaced from within a signal of one of its own widgets.
    list_->removeWidget(row.widget);
    row.widget->hide();
    row.widget->deleteLater();
  }
  rows_.clear();
  for (const auto& [start, end] : intervals) append_row(start, end);
  updating_ = false;
  emit changed();
}

void TimeWindowEditor::ensure_intervals(const std::vector<ClockWindow>& intervals) {
  if (!rows_.empty()) return;
  if (intervals.empty()) add_interval();
  else set_intervals(intervals);
}

void TimeWindowEditor::add_interval(const QString& start, const QString& end) {
  append_row(start, end);
  if (!updating_) emit changed();
}

void TimeWindowEditor::clear() { set_intervals({}); }

std::vector<ClockWindow> TimeWindowEditor::intervals() const {
  std::vector<ClockWindow> out;
  out.reserve(rows_.size());
  for (const Row& row : rows_) out.emplace_back(row.start->time().toString(FORMAT), row.end->time().toString(FORMAT));
  return out;
}

void TimeWindowEditor::append_row(const QString& start, const QString& end) {
  auto* widget = new QWidget(this);
  widget->setObjectName(QStringLiteral("analysisIntervalRow"));
  auto* line = new QHBoxLayout(widget);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(theme::SPACE_SM);

  const auto text = [widget](const QString& shown) {
    auto* label = new QLabel(shown, widget);
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  line->addWidget(text(tr_("From")));
  Row row{widget, nullptr, nullptr, nullptr, nullptr};
  row.start = time_edit(QStringLiteral("analysisIntervalStart"), tr_("From"), start, widget);
  line->addWidget(row.start);
  line->addWidget(text(tr_("to")));
  row.end = time_edit(QStringLiteral("analysisIntervalEnd"), tr_("To"), end, widget);
  line->addWidget(row.end);
  row.next_day = text({});
  row.next_day->setObjectName(QStringLiteral("analysisIntervalNextDay"));
  line->addWidget(row.next_day);
  line->addStretch(1);
  row.remove = step_button(tr_("Remove"), widget);
  row.remove->setToolTip(tr_("Remove time window"));
  line->addWidget(row.remove);

  list_->addWidget(widget);
  // The row is stored, and copied into the handlers below, only now that its pointers are all set.
  // The handlers hold copies because a reference into rows_ would dangle once the vector grows or
  // a row is erased.
  rows_.push_back(row);

  connect(row.start, &QTimeEdit::timeChanged, this, [this, row] { row_changed(row); });
  connect(row.end, &QTimeEdit::timeChanged, this, [this, row] { row_changed(row); });
  // Identifies the row by its widget and not by an index, since indexes shift when an earlier row
  // is removed.
  connect(row.remove, &QToolButton::clicked, this, [this, widget] { remove_row(widget); });
  show_next_day(row);
}

void TimeWindowEditor::show_next_day(const Row& row) {
  // Equal times count as a full day: 22:00 to 22:00 and 22:00 to 02:00 are marked, 22:00 to 23:00
  // is not.
  const bool next_day = row.end->time() <= row.start->time();
  row.next_day->setText(next_day ? tr_("next day") : QString());
  // An empty badge would still draw its padded background.
  row.next_day->setVisible(next_day);
}

void TimeWindowEditor::row_changed(const Row& row) {
  show_next_day(row);
  if (!updating_) emit changed();
}

// Runs inside the click of a button that belongs to the row, so the widget must outlive this call;
// hence deleteLater(). A widget that is no longer listed is ignored and nothing is emitted.
void TimeWindowEditor::remove_row(QWidget* widget) {
  const auto found = std::ranges::find_if(rows_, [widget](const Row& row) { return row.widget == widget; });
  if (found == rows_.end()) return;
  rows_.erase(found);
  list_->removeWidget(widget);
  widget->hide();
  widget->deleteLater();
  emit changed();
}

}  // namespace corvane::ui::settings
