/*
 * Shows one filtered and sorted set of records either as pages of cards or as a table. New items
 * and search text both go through apply_search() into the model, whose signals lead to refresh(),
 * which brings page, cards, table, pager and texts into line. The selection is held as a key, not
 * a row, so it can be found again after sorting, filtering or the replacement of cards, and the
 * page is derived from it. Card buttons report focus and keys through eventFilter(), which feeds
 * the same key.
 */
#include "ui/safety/safety_cards.hpp"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/text.hpp"

namespace corvane::ui::safety {

namespace {

QString tr_collection(const char* text) { return QCoreApplication::translate("SafetyCollection", text); }
QString tr_card(const char* text) { return QCoreApplication::translate("SafetyCard", text); }

// The record must hold a SafetyItem. The result is a reference into the record, so it may not be
// used after the record's item is gone.
const SafetyItem& item_of(const kit::Record& record) { return record.as<SafetyItem>(); }

// Ordering of two present cell values: numbers by number, texts by text.
int compare_values(const kit::Value& a, const kit::Value& b) {
  if (a.is_text() && b.is_text()) return a.text().compare(b.text());
  // In a column that mixes both kinds, numbers come before texts. Without a fixed rule here the
  // comparison would not be a consistent order, which the sort requires.
  if (a.is_text() != b.is_text()) return a.is_text() ? 1 : -1;
  const double x = a.number(), y = b.number();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

QLabel* text_label(const QString& text, const QString& role, bool wrap) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", role);
  label->setWordWrap(wrap);
  return label;
}

// ---------------------------------------------------------------------------------------------

TwoLineName::TwoLineName(const QString& text, QWidget* parent) : kit::ElidedLabel(QString(), parent) {
  // The base constructor is given an empty text because a virtual call made while it runs cannot
  // reach this class's shorten(). The name is set once this class is in place.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setText(text);
  // Room for two lines is kept even for a name that needs one, so the rows below it start at the
  // same height on neighbouring cards. A line spacing of 16 gives 36 pixels.
  setFixedHeight(2 * fontMetrics().lineSpacing() + 4);
}

QSize TwoLineName::minimumSizeHint() const {
  return {MINIMUM_WIDTH, 2 * fontMetrics().lineSpacing() + 4};
}

void TwoLineName::changeEvent(QEvent* event) {
  kit::ElidedLabel::changeEvent(event);
  // Both the fixed height and the place where the name breaks depend on the font, so both are
  // worked out again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    setFixedHeight(2 * fontMetrics().lineSpacing() + 4);
    shorten();
  }
}

// Lets QTextLayout find where the first line ends, then elides the remainder into a second line by
// hand. The full name stays reachable as tooltip and accessible name.
void TwoLineName::shorten() {
  const QString shown = full_text().simplified();
  setAccessibleName(full_text());
  setToolTip(kit::plain_tooltip(full_text()));
  // Before the first layout the contents can have no width; the line is still given at least one
  // pixel.
  const int width = std::max(1, contentsRect().width());
  QTextLayout layout(shown, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  QString text = shown;
  if (first.isValid()) {
    first.setLineWidth(width);
    const int end = first.textStart() + first.textLength();
    // A name that fits on one line is shown as it is. Otherwise the spaces around the break are
    // dropped: if the first line ends after the 15 characters of "Harbour survey ", the head
    // becomes "Harbour survey" and the second line starts at the next word.
    if (end < shown.size()) {
      QString head = shown.left(end);
      while (head.endsWith(QLatin1Char(' '))) head.chop(1);
      QString rest = shown.mid(end);
      while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
      text = head + QLatin1Char('\n') + fontMetrics().elidedText(rest, Qt::ElideRight, width);
    }
  }
  layout.endLayout();
  // Sets the displayed text through QLabel itself: full_text() has to remain the whole name, since
  // the next call starts from it again.
  QLabel::setText(text);
}

// ---------------------------------------------------------------------------------------------

SafetyCard::SafetyCard(const SafetyItem& item, bool project, QWidget* parent)
    : kit::Card(QStringLiteral("true"), parent, 16), item_(item) {
  setProperty("role", "safety-card");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  kit::ElidedLabel* name = project ? new TwoLineName(item.name) : new kit::ElidedLabel(item.name);
  name->setTextFormat(Qt::PlainText);
  name->setProperty("role", "lead");
  name->setAccessibleName(item.name);
  add(name);

  auto* state_row = new QHBoxLayout;
  auto* chip = new kit::StatusChip(item.state, item.tone);
  chip->setTextFormat(Qt::PlainText);
  state_row->addWidget(chip);
  state_row->addStretch(1);
  body->addLayout(state_row);
  if (!item.evidence.isEmpty()) add(text_label(item.evidence, QStringLiteral("muted")));
  add(text_label(item.context, QStringLiteral("muted")));
  // Takes up the spare height, so the buttons of cards in one grid row line up at the bottom even
  // when one card has no evidence line.
  body->addStretch(1);

  auto* button_row = new QHBoxLayout;
  button_row->addStretch(1);
  open_button = new QPushButton(tr_card("View details"));
  open_button->setAccessibleName(tr_card("View details: %1").arg(item.name));
  // Gives a screen reader the card's texts along with its button, in the order shown; the evidence
  // is left out when empty so that no bare separator is read.
  QStringList description{item.state};
  if (!item.evidence.isEmpty()) description << item.evidence;
  description << item.context;
  open_button->setAccessibleDescription(description.join(QStringLiteral(" · ")));
  button_row->addWidget(open_button);
  body->addLayout(button_row);
  // Focus given to the card lands on its button, the widget whose focus and key events
  // SafetyCollection filters.
  setFocusProxy(open_button);
  connect(open_button, &QPushButton::clicked, this, [this] { emit activated(item_); });
}

void SafetyCard::mouseReleaseEvent(QMouseEvent* event) {
  // A click anywhere on the card acts like its button, and dragging out before the release cancels
  // it. Focus moves first, so that the collection has recorded this card as selected by the time
  // activated() is handled.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    open_button->setFocus(Qt::MouseFocusReason);
    emit activated(item_);
    return;
  }
  kit::Card::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------

SafetyGrid::SafetyGrid(int minimum_card_width, QWidget* parent)
    : QWidget(parent), minimum_(minimum_card_width), layout_(new QGridLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(GAP);
}

// One gap is added to the width because n cards have only n - 1 gaps between them. With a minimum
// of 340, a width of 1044 gives 1056 / 352 = 3 columns and 1043 gives 2. A width too small for one
// card still gives one column.
int SafetyGrid::columns_for(int width, int minimum_card_width) {
  return std::max(1, std::min(MAX_COLUMNS, (width + GAP) / (minimum_card_width + GAP)));
}

void SafetyGrid::set_cards(const std::vector<SafetyCard*>& cards) {
  for (SafetyCard* card : cards_) {
    layout_->removeWidget(card);
    card->hide();
    // Deletion waits for the event loop, because a key press on a card's own button can lead here
    // and that button is still handling the event.
    card->deleteLater();
  }
  cards_ = cards;
  for (SafetyCard* card : cards_) card->setParent(this);
  // arrange() returns early when the column count is unchanged. Zero is a count it cannot produce,
  // so the new cards are sure to be placed.
  columns_ = 0;
  arrange();
  // setParent() leaves a widget hidden, so cards added to a visible grid must be shown explicitly.
  for (SafetyCard* card : cards_) card->show();
}

// One card's width, not the width of the present columns; otherwise a grid with several columns
// could not be narrowed enough to drop one.
QSize SafetyGrid::minimumSizeHint() const { return {minimum_, layout_->minimumSize().height()}; }

void SafetyGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void SafetyGrid::arrange() {
  int columns = columns_for(width(), minimum_);
  // Two or more cards share the full width: three cards where four would fit get three columns. A
  // single card is exempt and keeps the width of one column instead of stretching across the grid.
  if (cards_.size() > 1) columns = std::min(columns, static_cast<int>(cards_.size()));
  if (columns == columns_) return;
  columns_ = columns;
  for (SafetyCard* card : cards_) layout_->removeWidget(card);
  // Stretch is reset for the unused columns as well, since one left over from a wider arrangement
  // would go on claiming space.
  for (int c = 0; c < MAX_COLUMNS; ++c) layout_->setColumnStretch(c, c < columns ? 1 : 0);
  for (size_t i = 0; i < cards_.size(); ++i) {
    const int index = static_cast<int>(i);
    // Fills row by row: with 3 columns, index 5 goes to row 1, column 2.
    layout_->addWidget(cards_[i], index / columns, index % columns);
  }
  updateGeometry();
}

// ---------------------------------------------------------------------------------------------

SafetyTableModel::SafetyTableModel(const QStringList& headings, QObject* parent)
    : kit::RecordTableModel(
          [&headings] {
            std::vector<kit::Column> columns;
            for (int i = 0; i < headings.size(); ++i) {
              // `i` is captured by value because the function outlives this loop. An item with
              // fewer cells than there are headings shows an empty cell.
              const auto cell = [i](const kit::Record& record) {
                const QStringList& cells = item_of(record).cells;
                return i < cells.size() ? cells[i] : QString();
              };
              columns.push_back({.heading = headings[i],
                                 .value = [cell](const kit::Record& r) { return kit::Value(cell(r)); },
                                 .tooltip = cell});
            }
            return columns;
          }(),
          {}, {}, {}, parent) {}

std::vector<kit::Record> SafetyTableModel::sorted(std::vector<kit::Record> records) const {
  if (!sort_column_) return records;
  const size_t column = static_cast<size_t>(*sort_column_);
  // Each row's sort facts are worked out once, not again in every comparison: folding a name
  // costs an allocation, and a sort of thousands of rows compares each row many times.
  struct Row {
    // Points into an item held by `records`, or at `none`. It is read during sorting, before the
    // records are moved out below.
    const kit::Value* value;
    QString folded;
    int64_t key;
    size_t index;
  };
  static const kit::Value none;
  std::vector<Row> present, absent;
  for (size_t i = 0; i < records.size(); ++i) {
    const SafetyItem& item = item_of(records[i]);
    const kit::Value* value = column < item.sort_values.size() ? &item.sort_values[column] : &none;
    // Rows without a value are kept apart from the comparison, which is why they stay at the end
    // in both directions.
    if (value->absent())
      absent.push_back({value, QString(), item.key, i});
    else
      present.push_back({value, item.name.toCaseFolded(), item.key, i});
  }
  const bool descending = sort_order_ == Qt::DescendingOrder;
  std::stable_sort(present.begin(), present.end(), [descending](const Row& x, const Row& y) {
    // The key settles equal values and names, so the result does not depend on the incoming order.
    // Values 1 (b), 2 (c), 1 (a) give 1a, 1b, 2c ascending and 2c, 1b, 1a descending.
    int order = compare_values(*x.value, *y.value);
    if (order == 0) order = x.folded.compare(y.folded);
    if (order == 0) order = x.key < y.key ? -1 : (x.key > y.key ? 1 : 0);
    return descending ? order > 0 : order < 0;
  });
  std::vector<kit::Record> ordered;
  ordered.reserve(records.size());
  for (const std::vector<Row>* part : {&present, &absent})
    for (const Row& row : *part) ordered.push_back(std::move(records[row.index]));
  return ordered;
}

// ---------------------------------------------------------------------------------------------

SafetyCollection::SafetyCollection(const QString& title, const QStringList& headings, bool projects, QWidget* parent)
    : QWidget(parent), title_(title), projects_(projects) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header_row = new QHBoxLayout;
  header_row->setSpacing(12);
  header = new kit::SectionHeader(title, this);
  header_row->addWidget(header, 1);
  search = new QLineEdit(this);
  const QString prompt = projects ? tr_collection("Search projects…") : tr_collection("Search volumes…");
  search->setPlaceholderText(prompt);
  search->setAccessibleName(prompt);
  search->setClearButtonEnabled(true);
  search->setMinimumWidth(120);
  search->setMaximumWidth(240);
  header_row->addWidget(search, 0, Qt::AlignBottom);
  controls = new QHBoxLayout;
  controls->setSpacing(8);
  header_row->addLayout(controls);
  column->addLayout(header_row);

  sort_hint = text_label(QString(), QStringLiteral("muted"));
  column->addWidget(sort_hint);

  grid = new SafetyGrid(projects ? 340 : 260, this);
  column->addWidget(grid);

  model = new SafetyTableModel(headings, this);
  table = kit::make_table(model, {.selection_mode = QAbstractItemView::SingleSelection, .accessible_name = title});
  table->setParent(this);
  const std::vector<int> widths =
      projects ? std::vector<int>{200, 280, 100, 100, 260, 340} : std::vector<int>{200, 260, 160, 100, 100, 130, 280, 160};
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  for (size_t i = 0; i < widths.size() && static_cast<int>(i) < model->columnCount(); ++i)
    table->setColumnWidth(static_cast<int>(i), widths[i]);
  // Applied while the model's signals are still unconnected, because refresh() also touches the
  // pager and button widgets created further down.
  const int first_column = projects ? 0 : 1;
  table->sortByColumn(first_column, Qt::AscendingOrder);
  table->installEventFilter(this);
  column->addWidget(table);

  empty = new kit::EmptyState(tr_collection("Reading catalogue…"), QString(), this);
  column->addWidget(empty);

  auto* pager = new QHBoxLayout;
  pager->setSpacing(8);
  range = text_label(QString(), QStringLiteral("muted"), false);
  pager->addWidget(range, 1);
  previous = new QPushButton(tr_collection("Previous"), this);
  next = new QPushButton(tr_collection("Next"), this);
  pager->addWidget(previous);
  pager->addWidget(next);
  auto* pager_widget = new QWidget(this);
  // Taking over the layout also makes this widget the parent of the range label and both buttons.
  // refresh() relies on that when it hides the pager through the label's parent.
  pager_widget->setLayout(pager);
  pager->setContentsMargins(0, 0, 0, 0);
  pager_widget->setObjectName(QStringLiteral("pager"));
  column->addWidget(pager_widget);

  table_row_ = new QWidget(this);
  auto* details_row = new QHBoxLayout(table_row_);
  details_row->setContentsMargins(0, 0, 0, 0);
  details_row->addStretch(1);
  view_details = new QPushButton(tr_collection("View details"), table_row_);
  details_row->addWidget(view_details);
  column->addWidget(table_row_);

  search_timer = new QTimer(this);
  search_timer->setSingleShot(true);
  search_timer->setInterval(SEARCH_DELAY_MS);
  // Each change of text restarts the single-shot timer, so the search runs once typing has paused
  // for the delay.
  connect(search, &QLineEdit::textChanged, search_timer, qOverload<>(&QTimer::start));
  connect(search_timer, &QTimer::timeout, this, &SafetyCollection::apply_search);
  connect(previous, &QPushButton::clicked, this, [this] { turn(-1); });
  connect(next, &QPushButton::clicked, this, [this] { turn(1); });
  connect(view_details, &QPushButton::clicked, this, &SafetyCollection::activate_current);
  connect(table, &QAbstractItemView::activated, this, [this](const QModelIndex&) { activate_current(); });
  // New records and a changed sort order both reach refresh() through the model, so code that
  // changes the model need not call it as well.
  connect(model, &QAbstractItemModel::modelReset, this, &SafetyCollection::refresh);
  connect(model, &QAbstractItemModel::layoutChanged, this, &SafetyCollection::refresh);
  connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // An invalid index leaves the key alone, so that a table losing its current row does
            // not lose the selection.
            if (!current.isValid()) return;
            if (auto record = model->record_at(current.row())) selected_key_ = item_of(*record).key;
          });
  refresh();
}

std::vector<SafetyItem> SafetyCollection::rows() const {
  std::vector<SafetyItem> result;
  for (const auto& record : model->records()) result.push_back(item_of(record));
  return result;
}

const std::vector<SafetyCard*>& SafetyCollection::cards() const { return grid->cards(); }

QString SafetyCollection::range_text() const { return range->text(); }

void SafetyCollection::set_items(std::vector<SafetyItem> items) {
  // Must be set before apply_search(), since refresh() chooses the empty-state text by it.
  loaded_ = true;
  // Each item becomes one shared record and its name is folded once, so that a keystroke only
  // compares and shares what is already there.
  items_.clear();
  folded_names_.clear();
  items_.reserve(items.size());
  folded_names_.reserve(items.size());
  for (SafetyItem& item : items) {
    // The name has to be read before the next line moves the item away. Both vectors share one
    // index, which apply_search() depends on.
    folded_names_.push_back(item.name.toCaseFolded());
    items_.emplace_back(std::move(item));
  }
  apply_search();
}

void SafetyCollection::apply_search() {
  // Stops a search that is still waiting, so that it does not run a second time after a direct
  // call.
  search_timer->stop();
  // An empty query is contained in every name and so brings back the whole list.
  const QString query = search->text().trimmed().toCaseFolded();
  std::vector<kit::Record> matching;
  for (size_t i = 0; i < items_.size(); ++i)
    if (folded_names_[i].contains(query)) matching.push_back(items_[i]);
  page_ = 0;
  // When set_records() returns true, refresh() is left to the model's signals. Otherwise it is
  // called here, because the heading and the empty-state text may have changed even so.
  if (!model->set_records(std::move(matching))) refresh();
}

void SafetyCollection::set_mode(const QString& mode) {
  mode_ = mode == QLatin1String("list") ? mode : QStringLiteral("tiles");
  refresh();
}

// The row in the filtered and sorted order, or none when the search has left that item out.
std::optional<int> SafetyCollection::row_of_key(int64_t key) const {
  const auto& records = model->records();
  for (size_t i = 0; i < records.size(); ++i)
    if (item_of(records[i]).key == key) return static_cast<int>(i);
  return std::nullopt;
}

// Finds cards of the current page only, as no others exist; null for the rest.
SafetyCard* SafetyCollection::card_of_key(int64_t key) const {
  for (SafetyCard* card : grid->cards())
    if (card->item().key == key) return card;
  return nullptr;
}

// Derives the whole view from the model, `selected_key_` and the mode. The order matters: the
// selection fixes the page, the page fixes the cards, and focus is handed back last.
void SafetyCollection::refresh() {
  // Noted before the cards are replaced, because hiding a focused card takes its focus away.
  bool card_focus = false;
  for (SafetyCard* card : grid->cards())
    if (card->open_button->hasFocus()) card_focus = true;

  const int count = model->rowCount();
  header->label->setText(QStringLiteral("%1 · %2").arg(title_).arg(count));
  // Counts the items before filtering; counting the matches would make the field vanish while
  // someone types in it.
  search->setVisible(projects_ || static_cast<int>(items_.size()) > page_size());

  std::optional<int> selected = selected_key_ ? row_of_key(*selected_key_) : std::nullopt;
  // If the selected item is gone or filtered out, the first row takes its place.
  if (!selected && count > 0) selected = 0;
  if (count == 0) selected_key_.reset();
  if (selected) {
    selected_key_ = item_of(model->records()[static_cast<size_t>(*selected)]).key;
    // The page follows the selection: with 24 to a page, row 30 is on page 1, counted from zero.
    page_ = *selected / page_size();
    table->setCurrentIndex(model->index(*selected, 0));
  }
  // Subtracting one keeps a full last page from adding an empty one: 48 rows of 24 end at page 1,
  // not 2.
  const int last_page = count > 0 ? (count - 1) / page_size() : 0;
  page_ = std::min(page_, last_page);

  const bool tiles = mode_ == QLatin1String("tiles");
  std::vector<const SafetyItem*> shown;
  if (tiles)
    for (int row = page_ * page_size(); row < std::min(count, (page_ + 1) * page_size()); ++row)
      shown.push_back(&item_of(model->records()[static_cast<size_t>(row)]));
  // Cards whose items are unchanged stay, and with them their focus. The sizes are compared first
  // because std::equal is given no end for the second range. In list mode `shown` is empty, so the
  // cards are dropped.
  const bool same = grid->cards().size() == shown.size() &&
                    std::equal(shown.begin(), shown.end(), grid->cards().begin(),
                               [](const SafetyItem* item, SafetyCard* card) { return card->item() == *item; });
  if (!same) {
    std::vector<SafetyCard*> cards;
    for (const SafetyItem* shown_item : shown) {
      const SafetyItem& item = *shown_item;
      auto* card = new SafetyCard(item, projects_);
      connect(card, &SafetyCard::activated, this, &SafetyCollection::activated);
      card->open_button->installEventFilter(this);
      cards.push_back(card);
    }
    grid->set_cards(cards);
    // Hiding the old cards can pass focus to another one, whose FocusIn makes eventFilter()
    // overwrite the key; this puts back the row chosen above.
    if (selected) selected_key_ = item_of(model->records()[static_cast<size_t>(*selected)]).key;
  }

  grid->setVisible(tiles && count > 0);
  table->setVisible(!tiles && count > 0);
  // A single row still gets the height of three; 40 projects get 12 rows and scroll.
  const int visible_rows = std::clamp(count, 3, projects_ ? 12 : 6);
  const int row_height = table->verticalHeader()->defaultSectionSize();
  table->setFixedHeight(visible_rows * row_height + table->horizontalHeader()->sizeHint().height() +
                        table->horizontalScrollBar()->sizeHint().height() + 2);
  table_row_->setVisible(!tiles && count > 0);
  view_details->setEnabled(selected.has_value());

  empty->setVisible(count == 0);
  if (!loaded_) {
    empty->set_text(tr_collection("Reading catalogue…"));
  } else if (!items_.empty()) {
    // Items exist but no row is left, so the search is the cause. The two texts below are for a
    // catalogue with nothing to list.
    empty->set_text(tr_collection("No matching entries"), tr_collection("Try another name."));
  } else if (projects_) {
    empty->set_text(tr_collection("No projects with raw files yet"),
                    tr_collection("Projects appear here after importing raw files."));
  } else {
    empty->set_text(tr_collection("No storage volumes catalogued yet"),
                    tr_collection("Import a capture folder to get started."));
  }

  range->parentWidget()->setVisible(tiles && count > page_size());
  // `last` is exclusive and zero-based, which makes it the one-based number of the last card: page
  // 1 of 30 projects reads "25–30 of 30", and Next is off since 30 is not below 30.
  const int first = page_ * page_size();
  const int last = std::min(count, first + page_size());
  range->setText(tr_collection("%1–%2 of %3").arg(first + 1).arg(last).arg(count));
  previous->setEnabled(page_ > 0);
  next->setEnabled(last < count);

  sort_hint->setVisible(projects_ && count > 0);
  const auto column = model->sort_column();
  if (column == 0 && model->sort_order() == Qt::AscendingOrder) {
    // An unset column does not compare equal to 0. The next branch tests for presence, not value,
    // so column 0 in descending order is named there.
    sort_hint->setText(tr_collection("Needs action first"));
  } else if (column) {
    sort_hint->setText(
        tr_collection("Sorted by: %1").arg(model->headerData(*column, Qt::Horizontal).toString()));
  }

  // Focus returns to a card only if one had it before, so a refresh during typing does not pull it
  // out of the search field.
  if (card_focus && tiles && selected_key_) {
    if (SafetyCard* card = card_of_key(*selected_key_)) {
      card->open_button->setFocus(Qt::OtherFocusReason);
      // Scrolling waits for the event loop so that new cards can be laid out first. Another
      // refresh may delete the button before then, which the QPointer reveals.
      QPointer<QPushButton> button = card->open_button;
      QTimer::singleShot(0, this, [this, button] {
        if (button) emit ensure_visible(button);
      });
    }
  }
}

void SafetyCollection::select_row(int row, bool focus_card) {
  const int count = model->rowCount();
  // Rows outside the list are ignored, and turn() and the arrow keys can lean on this at both
  // ends.
  if (row < 0 || row >= count) return;
  // Set before refresh(), which works out the page from this key.
  selected_key_ = item_of(model->records()[static_cast<size_t>(row)]).key;
  page_ = row / page_size();
  refresh();
  if (focus_card && mode_ == QLatin1String("tiles"))
    if (SafetyCard* card = card_of_key(*selected_key_)) {
      card->open_button->setFocus(Qt::OtherFocusReason);
      emit ensure_visible(card->open_button);
    }
}

// Selects the first row of the target page: from page 0 of projects, Next asks for row 24 and
// Previous for -24, which select_row() ignores.
void SafetyCollection::turn(int delta) { select_row((page_ + delta) * page_size(), true); }

void SafetyCollection::activate_current() {
  // Serves tiles as well as the table, since refresh() and focus on a card keep the table's
  // current row in step.
  const QModelIndex current = table->currentIndex();
  if (!current.isValid()) return;
  if (auto record = model->record_at(current.row())) emit activated(item_of(*record));
}

bool SafetyCollection::card_key(SafetyCard* card, int key) {
  const auto row = row_of_key(card->item().key);
  if (!row) return false;
  const int columns = std::max(1, grid->columns());
  const int last = model->rowCount() - 1;
  // Targets are rows of the whole list, not of the page, so movement crosses pages: with 3
  // columns, Down from row 22 reaches row 25 on the next page of projects.
  int target = *row;
  switch (key) {
    case Qt::Key_Left: target = *row - 1; break;
    case Qt::Key_Right: target = *row + 1; break;
    case Qt::Key_Up: target = *row - columns; break;
    case Qt::Key_Down: target = *row + columns; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit activated(card->item()); return true;
    default: return false;
  }
  if (target >= 0 && target <= last && target != *row) select_row(target, true);
  // An arrow at the edge counts as handled too; passed on, it would let Qt move the focus by its
  // own rules.
  return true;
}

bool SafetyCollection::eventFilter(QObject* watched, QEvent* event) {
  // Space opens the current row, as it presses the button on a card.
  if (watched == table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    activate_current();
    return true;
  }
  if (auto* button = qobject_cast<QPushButton*>(watched); button && watched != table) {
    auto* card = qobject_cast<SafetyCard*>(button->parentWidget());
    if (card) {
      // Focus arriving by Tab or mouse selects the card, so that a switch to the table shows the
      // same row as current.
      if (event->type() == QEvent::FocusIn) {
        selected_key_ = card->item().key;
        if (auto row = row_of_key(card->item().key)) table->setCurrentIndex(model->index(*row, 0));
        emit ensure_visible(button);
      } else if (event->type() == QEvent::KeyPress) {
        // False for keys that card_key() does not know, which leaves Space and Tab to the button's
        // own handling.
        return card_key(card, static_cast<QKeyEvent*>(event)->key());
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::ui::safety
