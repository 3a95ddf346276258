/*
 * Builds the widgets, table columns and texts that the restructuring dialogs put together, from
 * plain values and without touching the catalogue. Nights travel as kit::Record: night_records
 * wraps each session move in a NightRow, and the columns, ticked_row and row_session read it back
 * through row_of. The builders return small structs of plain pointers that own nothing; the
 * widgets belong to their Qt parents, or get one when the caller places the returned piece. An
 * Outcome starts empty from outcome_card and gets its words from show, which can be called again
 * as the plan changes.
 */
#include "ui/projects/restructuring_parts.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/text/quantities.hpp"
#include "ui/kit/dialogs.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects::restructuring {

namespace {

// A missing text and an empty one look the same in a cell: both become "-".
QString q(const std::optional<std::string>& text) {
  return text && !text->empty() ? QString::fromStdString(*text) : QStringLiteral("-");
}

// Expects a record made from a NightRow, as night_records makes them; the columns and the two row
// accessors below rely on it.
const NightRow& row_of(const kit::Record& record) { return record.as<NightRow>(); }

}  // namespace

ConfirmAction::ConfirmAction(QPushButton* action_button, QWidget* parent) : kit::BlockedAction(action_button, parent) {}

// isHidden asks for the label's own state, so words shown inside a dialog that is not on screen
// yet can still be read, where isVisible would be false.
QString ConfirmAction::reason() const { return reason_->isHidden() ? QString() : reason_->text(); }

QLabel* ConfirmAction::reason_label() const { return reason_; }

QString from_target_text(std::optional<double> arcmin) {
  if (!arcmin) return QStringLiteral("-");
  // Rounding first would show 59.6 as "1.0°"; the unrounded value decides the unit.
  if (*arcmin >= 60.0) return QString::fromStdString(format_fixed(*arcmin / 60.0, 1)) + QChar(0x00b0);
  // A tie goes to the even neighbour, so 12.5 gives 12 and 13.5 gives 14. The cast to an integer
  // keeps decimals out of the text.
  return QString::number(static_cast<qint64>(round_half_even(*arcmin))) + QChar(0x2032);
}

std::vector<kit::Column> night_columns(const char* context, bool from_target) {
  // Used while the columns are built and not kept by their callbacks, so `context` need not
  // outlive this call.
  const auto tx = [context](const char* text) { return QCoreApplication::translate(context, text); };
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  std::vector<kit::Column> columns = {
      {.heading = tx("Night"), .value = [](const kit::Record& r) { return kit::Value(q(row_of(r).night.night)); }},
      {.heading = tx("Filter"),
       .value = [](const kit::Record& r) { return kit::Value(q(row_of(r).night.filter_name)); },
       .tooltip = [](const kit::Record& r) { return q(row_of(r).night.filter_name); }},
      {.heading = tx("Camera"),
       .value = [](const kit::Record& r) { return kit::Value(q(row_of(r).night.instrument)); },
       .tooltip = [](const kit::Record& r) { return q(row_of(r).night.instrument); }},
      {.heading = tx("Lights"),
       .value = [](const kit::Record& r) { return kit::Value(row_of(r).night.lights); },
       .align = right},
      {.heading = tx("Integration"),
       .value =
           [](const kit::Record& r) {
             // Exactly zero seconds is shown as a dash, not as a formatted duration.
             const double seconds = row_of(r).night.seconds;
             return kit::Value(seconds == 0.0 ? QStringLiteral("-")
                                              : QString::fromStdString(quantities::format_duration(seconds)));
           },
       .align = right},
  };
  // Appended last, so the columns before it keep their indexes; night_table names the camera
  // column by index.
  if (from_target)
    columns.push_back({.heading = tx("From target"),
                       .value = [](const kit::Record& r) { return kit::Value(from_target_text(row_of(r).night.separation_arcmin)); },
                       .align = right});
  return columns;
}

kit::RecordTableView* night_table(kit::RecordTableModel* model, const char* context, const QString& empty_text) {
  // Column 2 counts from zero: Night 0, Filter 1, Camera 2. A change of the order in night_columns
  // has to be followed here.
  kit::RecordTableView* table =
      kit::make_table(model, {.selection_mode = QAbstractItemView::NoSelection,
                              .empty_text = empty_text,
                              .sortable = false,
                              .flex_column = 2,
                              .accessible_name = QCoreApplication::translate(context, "Observing nights")});
  table->setMinimumHeight(140);
  return table;
}

std::vector<kit::Record> night_records(const std::vector<project_merge::SessionMove>& nights,
                                       const std::function<bool(int64_t)>& ticked) {
  std::vector<kit::Record> out;
  out.reserve(nights.size());
  // `ticked` may be empty, and calling an empty std::function throws, so it is tested first;
  // without it every row is unticked.
  for (const auto& night : nights) out.emplace_back(NightRow{.night = night, .ticked = ticked && ticked(night.session_id)});
  return out;
}

bool ticked_row(const kit::Record& record) { return row_of(record).ticked; }

int64_t row_session(const kit::Record& record) { return row_of(record).night.session_id; }

ModeChoice add_mode_choice(QVBoxLayout* block, const QString& title, const QString& caption, const char* property,
                           const QString& mode) {
  ModeChoice out;
  // Radio buttons under one parent exclude each other by default, so choices added to the layout
  // of one widget need no button group.
  out.button = new QRadioButton(title);
  out.button->setProperty(property, mode);
  block->addWidget(out.button);
  out.caption = kit::label(caption, QStringLiteral("caption"));
  auto* indent = new QHBoxLayout;
  indent->setContentsMargins(24, 0, 0, 8);
  indent->addWidget(out.caption);
  block->addLayout(indent);
  return out;
}

TickHeading tick_heading(const QString& caption, const QString& all, const QString& none) {
  TickHeading out;
  // The row has no parent yet: the caller has to place it. The caption gets the row as its parent
  // through the layout, the buttons get it directly.
  out.row = new QWidget;
  auto* row = new QHBoxLayout(out.row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  out.caption = kit::label(caption, QStringLiteral("caption"));
  row->addWidget(out.caption, 1);
  out.all = new QPushButton(all, out.row);
  out.none = new QPushButton(none, out.row);
  for (QPushButton* button : {out.all, out.none}) {
    button->setProperty("component", QStringLiteral("quiet-action"));
    // A push button inside a dialog is auto-default unless told otherwise; Enter would then press
    // All or None while it has the focus.
    button->setAutoDefault(false);
    row->addWidget(button, 0, Qt::AlignTop);
  }
  return out;
}

// Const because the labels change, not the pointers to them. Hiding an empty line also removes the
// gap it would leave in the card.
void Outcome::show(const QString& summary_text, const QStringList& figure_texts, const QString& note_text) const {
  summary->setText(summary_text);
  figures->setText(figure_texts.join(FIGURES_SEPARATOR));
  figures->setVisible(!figure_texts.isEmpty());
  notes->setText(note_text);
  notes->setVisible(!note_text.isEmpty());
}

// The labels start without text; the first call of show sets the words and which lines are
// visible.
Outcome outcome_card() {
  Outcome out;
  out.card = new kit::Card(QStringLiteral("quiet"));
  out.summary = out.card->add(kit::label({}, QStringLiteral("strong")));
  out.figures = out.card->add(kit::label({}));
  out.notes = out.card->add(kit::label({}, QStringLiteral("caption")));
  return out;
}

Footer add_footer(QDialog* dialog, QBoxLayout* outer, const QString& confirm_text, const QString& cancel_text) {
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  auto* confirm_button = new QPushButton(confirm_text, dialog);
  // Enter in the dialog presses this button.
  confirm_button->setDefault(true);
  Footer out;
  out.confirm = new ConfirmAction(confirm_button, dialog);
  footer->addWidget(out.confirm, 1);
  out.cancel = new QPushButton(cancel_text, dialog);
  // Keeps Cancel from becoming the default button when it takes the focus.
  out.cancel->setAutoDefault(false);
  footer->addWidget(out.cancel);
  outer->addLayout(footer);
  // A disabled button emits no click, so this button cannot accept the dialog while the action is
  // blocked.
  QObject::connect(confirm_button, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(out.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return out;
}

const char* text_for(KeyTexts table, const std::string& key) {
  // A linear search where the first match wins. The pointer returned is the table's own text, not
  // a copy, and callers have to expect null.
  for (const auto& [name, text] : table)
    if (name == key) return text;
  return nullptr;
}

QScrollArea* scrolling_column(QWidget* parent, QVBoxLayout*& column) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the width of the viewport, so texts wrap to it; with the horizontal
  // bar off, anything wider could not be scrolled to.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  scroll->setWidget(content);
  return scroll;
}

QString joined_texts(const std::vector<std::string>& keys, const std::function<QString(const std::string&)>& text,
                     const QString& separator) {
  QStringList parts;
  for (const auto& key : keys) {
    const QString shown = text(key);
    // Skipping empty texts avoids doubled separators: texts "A", "" and "C" joined by ", " give
    // "A, C".
    if (!shown.isEmpty()) parts.append(shown);
  }
  return parts.join(separator);
}

// Unlike joined_texts this keeps empty entries; an empty list gives an empty string.
QString listed(const std::vector<std::string>& texts) {
  QStringList parts;
  for (const auto& t : texts) parts.append(QString::fromStdString(t));
  return parts.join(QStringLiteral(", "));
}

}  // namespace corvane::ui::projects::restructuring
