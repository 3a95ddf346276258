// States, chips, cell painters and the standard table.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QHBoxLayout>
#include <cmath>
#include <limits>

#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"
#include "ui/theme/palette.hpp"

using namespace corvane;
using namespace corvane::ui::kit;
namespace theme = corvane::ui::theme;

namespace {

class Tables : public test::KitTest {};

struct Item {
  QString name;
  int count = 0;
  bool operator==(const Item&) const = default;
};

// Columns are Name (0), Count (1) and Note (2); only Name has a tooltip, and Note is the same dash
// in every row. The caller owns the model and the views get a bare pointer, so the tests declare
// the model before the table and it is destroyed after it.
std::unique_ptr<RecordTableModel> item_model(std::vector<Item> items = {}) {
  return std::make_unique<RecordTableModel>(
      std::vector<Column>{{.heading = "Name", .value = on<Item>([](const Item& i) { return Value(i.name); }),
                           .tooltip = on<Item>([](const Item& i) { return i.name; })},
                          {.heading = "Count", .value = on<Item>([](const Item& i) { return Value(i.count); })},
                          {.heading = "Note", .value = on<Item>([](const Item&) { return Value("—"); })}},
      records(items));
}

// Exposes the delegate's style-option step.
class OpenDelegate : public RowToneDelegate {
 public:
  using RowToneDelegate::initStyleOption;
  using RowToneDelegate::RowToneDelegate;
};

}  // namespace

TEST_F(Tables, StatusChipFallsBackToNeutral) {
  // Each pair holds the tone asked for and the tone expected on the chip. Names the chip does not
  // know become "neutral" instead of leaving it without a matching style rule.
  for (const auto& [tone, shown] : {std::pair{"good", "good"}, std::pair{"accent", "accent"},
                                    std::pair{"critical", "neutral"}, std::pair{"muted", "neutral"}}) {
    StatusChip chip(test::HOSTILE, tone);
    EXPECT_EQ(chip.property("chip").toString(), shown) << tone;
    EXPECT_EQ(test::shown_text(chip), test::HOSTILE);
  }
  StatusChip chip("Copied", "good");
  // Showing the chip polishes it, so the colour kept in before is the styled one. A changed
  // property alone does not restyle a widget; the comparison below fails if set_tone() leaves that
  // out.
  chip.show();
  const QColor before = chip.palette().color(QPalette::WindowText);
  chip.set_tone("danger");
  EXPECT_EQ(chip.property("chip").toString(), "danger");
  EXPECT_NE(chip.palette().color(QPalette::WindowText), before);  // the new rule applies at once
}

// There is one button, and set_action() gives it a new text and a new callback each time. The
// earlier callback must go, or one click would run both actions.
TEST_F(Tables, EmptyStateKeepsOneActionAtATime) {
  EmptyState state("No frames yet", "", nullptr, "✦");
  state.show();
  EXPECT_TRUE(state.glyph_label()->isVisible());
  EXPECT_TRUE(state.title_label()->isVisible());
  EXPECT_FALSE(state.body_label()->isVisible());
  EXPECT_FALSE(state.action()->isVisible());
  EXPECT_EQ(state.objectName(), "emptyState");

  int first = 0, second = 0;
  QPushButton* button = state.set_action("Import", [&first] { ++first; });
  EXPECT_EQ(button, state.action());
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Import");
  state.set_action("Scan", [&second] { ++second; });
  button->click();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // Without arguments the action is withdrawn. The button is clicked again because click() also
  // works on a hidden button: hiding it is not enough, the old callback has to be gone as well.
  state.set_action();
  EXPECT_FALSE(button->isVisible());
  button->click();
  EXPECT_EQ(second, 1);
  // A text without a callback would give a button that does nothing, so it stays hidden.
  state.set_action("Only text");
  EXPECT_FALSE(button->isVisible());

  state.set_text(test::HOSTILE, "body");
  EXPECT_EQ(test::shown_text(*state.title_label()), test::HOSTILE);
  EXPECT_TRUE(state.body_label()->isVisible());
  EXPECT_TRUE(state.glyph_label()->isVisible());
}

// The stack follows the model's signals: rows bring the table forward, an empty model brings back
// the empty state, and sorting, which keeps the rows, must not switch pages.
TEST_F(Tables, TableStackShowsTheTableOnlyWhileTheModelHasRows) {
  auto model = item_model();
  RecordTableView* table = make_table(model.get());
  TableStack stack(table);
  EXPECT_EQ(stack.currentWidget(), stack.empty);
  // This property tells the table that something else shows the empty state, so that it does not
  // paint its own text as well.
  EXPECT_TRUE(table->property("stackedEmptyState").toBool());
  model->set_records(records(std::vector<Item>{{"a", 1}}));
  EXPECT_EQ(stack.currentWidget(), table);
  model->sort(1);
  EXPECT_EQ(stack.currentWidget(), table);
  model->set_records({});
  EXPECT_EQ(stack.currentWidget(), stack.empty);

  // With no model set, the stack starts on the empty state, and a given one is used instead of a
  // new one being built.
  auto* bare = new RecordTableView;
  auto* given = new EmptyState("Nothing");
  TableStack without_model(bare, given);
  EXPECT_EQ(without_model.empty, given);
  EXPECT_EQ(without_model.currentWidget(), given);
}

TEST_F(Tables, RecordTableViewPaintsItsEmptyTextOnlyOutsideAStack) {
  auto model = item_model();
  // Every view is brought to the same size before it is grabbed, since the images are compared
  // pixel by pixel.
  const auto rendered = [](RecordTableView& view) {
    view.resize(400, 200);
    return view.viewport()->grab().toImage();
  };
  std::unique_ptr<RecordTableView> silent(make_table(model.get()));
  std::unique_ptr<RecordTableView> speaking(make_table(model.get(), {.empty_text = "No items match"}));
  std::unique_ptr<RecordTableView> stacked(make_table(model.get(), {.empty_text = "No items match"}));
  // Sets by hand the mark that TableStack puts on its table, so the painting can be tested without
  // a stack.
  stacked->setProperty("stackedEmptyState", true);
  // A table without an empty text is the reference: the speaking one must differ from it, the
  // stacked one must not.
  const QImage blank = rendered(*silent);
  EXPECT_NE(rendered(*speaking), blank);
  EXPECT_EQ(rendered(*stacked), blank);
  model->set_records(records(std::vector<Item>{{"a", 1}}));
  // Once there is a row, the table with an empty text must look exactly like one that was never
  // given any, so nothing of the message may remain.
  std::unique_ptr<RecordTableView> filled(make_table(model.get()));
  EXPECT_EQ(rendered(*speaking), rendered(*filled));
}

// The row holds a stretch, the reason and the button at positions 0, 1 and 2, so the stretch
// pushes the other two to the right edge.
TEST_F(Tables, BlockedActionShowsItsReasonLeftOfTheButton) {
  auto* button = new QPushButton("Apply");
  BlockedAction action(button);
  action.show();
  auto* row = qobject_cast<QHBoxLayout*>(action.layout());
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
  EXPECT_EQ(row->itemAt(2)->widget(), button);
  auto* reason = qobject_cast<QLabel*>(row->itemAt(1)->widget());
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->property("role").toString(), "blocker");
  EXPECT_FALSE(reason->isVisible());
  EXPECT_TRUE(button->isEnabled());

  // A reason both disables the button and appears beside it; calling without one undoes both. The
  // two change together, so a disabled button is not left without its explanation.
  action.set_blocked(test::HOSTILE);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(reason->isVisible());
  EXPECT_EQ(test::shown_text(*reason), test::HOSTILE);
  action.set_blocked();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(reason->isVisible());
}

TEST_F(Tables, MutedRowsDimTheirTextAlsoWhileSelected) {
  std::vector<Item> items = {{"quiet", 0}, {"loud", 1}};
  // The last argument decides which rows are muted: here those with a count of 0, so "quiet" is
  // dimmed and "loud" is not.
  RecordTableModel model({{.heading = "Name", .value = on<Item>([](const Item& i) { return Value(i.name); })}},
                         records(items), on<Item>([](const Item& i) { return i.count == 0; }));
  OpenDelegate delegate;
  QColor muted = theme::TEXT_MUTED;
  muted.setAlpha(170);
  QStyleOptionViewItem option;
  option.state = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Enabled;
  delegate.initStyleOption(&option, model.index(0, 0));
  EXPECT_EQ(option.palette.color(QPalette::HighlightedText), muted);
  // Selected cells take their text colour from HighlightedText and others from Text. Both must be
  // dimmed, or a muted row would turn bright when selected.
  EXPECT_EQ(option.palette.color(QPalette::Text), muted);
  // The focus state is taken out for muted and ordinary rows alike, so no focus frame is drawn
  // around a single cell of a selected row.
  EXPECT_FALSE(option.state & QStyle::State_HasFocus);
  QStyleOptionViewItem loud;
  loud.state = QStyle::State_HasFocus;
  delegate.initStyleOption(&loud, model.index(1, 0));
  EXPECT_NE(loud.palette.color(QPalette::Text), muted);
  EXPECT_FALSE(loud.state & QStyle::State_HasFocus);
}

TEST_F(Tables, BarDelegateGrowsLeftwardsFromTheRightEdge) {
  const QRect cell(10, 0, 104, 30);
  // A margin of 2 px on each side leaves 100 of the 104 px. Half of that is 50, and the left edge
  // is 10 + 104 - 2 - 50 = 62.
  EXPECT_EQ(BarDelegate::bar_rect(cell, 0.5), QRectF(62, 5, 50, 20));  // ends 2 px before the edge
  // Ratios above 1 are cut to a full bar, so it fills the cell between its margins and does not
  // run into the next column.
  EXPECT_EQ(BarDelegate::bar_rect(cell, 1.5), QRectF(12, 5, 100, 20));
  // None of these gives a bar: no value, zero, a negative number, not-a-number, a string even when
  // it reads as a number, and a ratio so small that the bar would be 0.1 px wide.
  for (const QVariant& none : {QVariant(), QVariant(0.0), QVariant(-0.2), QVariant(std::nan("")), QVariant("0.5"),
                               QVariant(0.001)})
    EXPECT_TRUE(BarDelegate::bar_rect(cell, none).isEmpty()) << none.toString().toStdString();
  EXPECT_EQ(palette_colour("WARNING"), theme::WARNING);
  // Each lookup has its own fallback: an unknown palette name gives the accent colour, an unknown
  // tone the muted text colour.
  EXPECT_EQ(palette_colour("NOT_A_COLOUR"), theme::ACCENT);
  EXPECT_EQ(tone_colour("critical"), theme::TEXT_MUTED);
  EXPECT_EQ(tone_colour("good"), theme::GOOD);

  // Painted behind the text at alpha 55, in the named entry's colour.
  QStandardItemModel model(1, 1);
  // Only the ratio is set and no display text, so the pixels read below show the bar alone.
  model.setData(model.index(0, 0), 1.0, RATIO_ROLE);
  BarDelegate delegate("GOOD");
  QImage image(104, 30, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 104, 30);
  delegate.paint(&painter, option, model.index(0, 0));
  painter.end();
  // The full bar covers x from 2 to 101, so this pixel lies inside it. Over black, each channel
  // becomes its colour times 55 / 255; the tolerance of 2 allows for rounding.
  const QColor middle = image.pixelColor(52, 15);
  EXPECT_NEAR(middle.green(), theme::GOOD.green() * 55 / 255, 2);
  // x = 1 lies in the 2 px margin and must keep the background.
  EXPECT_EQ(image.pixelColor(1, 15), QColor(Qt::black));
}

TEST_F(Tables, ChipDelegateCutsChipsAtTheCellLimit) {
  const QFontMetrics metrics(QApplication::font());
  const QList<Chip> chips = {{"Verified", "good"}, {"On another volume", "accent"}, {"Third", "danger"}};
  const int first_width = metrics.horizontalAdvance("Verified") + 16;
  // Wide enough for the whole first chip and a piece of the second. A chip is as wide as its text
  // plus 16 px.
  const QRect cell(0, 0, first_width + 40, 30);
  const QList<QRect> rects = ChipDelegate::chip_rects(cell, metrics, chips);
  ASSERT_EQ(rects.size(), 2);  // the third starts beyond the limit
  EXPECT_EQ(rects[0], QRect(4, 4, first_width, 22));
  // QRect::right() is the last pixel inside, left + width - 1, so the gap is counted from that
  // pixel.
  EXPECT_EQ(rects[1].left(), rects[0].right() + ChipDelegate::GAP);
  // The limit lies 4 px inside the cell's right edge, and the cut chip's last pixel is the one
  // before it. With a first chip of w px, cell.right() is w + 39 and the second chip ends at w +
  // 34.
  EXPECT_EQ(rects[1].right(), cell.right() - 4 - 1);

  QStandardItemModel model(3, 1);
  model.setData(model.index(0, 0), "fallback");
  // A list whose chips all have empty labels counts as no chips, so the cell falls back to its
  // display text.
  model.setData(model.index(0, 0), QVariant::fromValue(QList<Chip>{{"", "good"}, {"", "danger"}}), CHIPS_ROLE);
  EXPECT_TRUE(ChipDelegate::chips_of(model.index(0, 0)).isEmpty());  // painted as ordinary text
  model.setData(model.index(1, 0), "Missing");
  // Without a list, a tone is enough: the display text itself becomes a single chip in that tone.
  model.setData(model.index(1, 0), "warning", TONE_ROLE);
  EXPECT_EQ(ChipDelegate::chips_of(model.index(1, 0)), (QList<Chip>{{"Missing", "warning"}}));
  // Only the chip with an empty label is dropped; the others keep their order and tones.
  model.setData(model.index(2, 0), QVariant::fromValue(QList<Chip>{{"a", "good"}, {"", "x"}, {"bb", "danger"}}),
                CHIPS_ROLE);
  EXPECT_EQ(ChipDelegate::chips_of(model.index(2, 0)), (QList<Chip>{{"a", "good"}, {"bb", "danger"}}));

  ChipDelegate delegate;
  QStyleOptionViewItem option;
  option.font = QApplication::font();
  const QFontMetrics fm(option.font);
  // Each chip adds 16 px to its text, one gap stands between the two chips, and 16 px more are
  // left around them.
  EXPECT_EQ(delegate.sizeHint(option, model.index(2, 0)).width(),
            fm.horizontalAdvance("a") + 16 + fm.horizontalAdvance("bb") + 16 + ChipDelegate::GAP + 16);
  // A cell whose one chip comes from its display text keeps the standard size. The qualified call
  // asks the base class directly, past the override.
  EXPECT_EQ(delegate.sizeHint(option, model.index(1, 0)), static_cast<QStyledItemDelegate&>(delegate).QStyledItemDelegate::sizeHint(option, model.index(1, 0)));
}

TEST_F(Tables, TreeRowHintAddsTheItemPaddingAndMargin) {
  QWidget row;
  row.setFixedHeight(40);
  row.setLayout(new QHBoxLayout);
  // For a widget with a layout sizeHint() is the layout's own hint, so the fixed 40 px do not
  // enter here. The width of 0 leaves the column width to the tree.
  EXPECT_EQ(tree_row_hint(&row), QSize(0, row.sizeHint().height() + 12));
}

TEST_F(Tables, MakeTableBuildsTheStandardTable) {
  auto model = item_model({{"b", 1}, {"c", 3}, {"a", 2}});
  // The rows start unsorted as b, c, a, so that the sorting done by make_table() shows below.
  std::unique_ptr<RecordTableView> table(make_table(model.get(), {.flex_column = 2, .accessible_name = "Items"}));
  EXPECT_EQ(table->accessibleName(), "Items");
  EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(table->alternatingRowColors());
  EXPECT_FALSE(table->showGrid());
  EXPECT_TRUE(table->isSortingEnabled());
  EXPECT_FALSE(table->verticalHeader()->isVisibleTo(table.get()));
  EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), theme::text_height(theme::FONT_BODY) + theme::SPACE_MD);
  EXPECT_NE(qobject_cast<RowToneDelegate*>(table->itemDelegate()), nullptr);
  EXPECT_EQ(table->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
  // Sorted at once by the header's indicator: the first column, descending.
  EXPECT_EQ(model->index(0, 0).data().toString(), "c");
  QHeaderView* header = table->horizontalHeader();
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::ResizeToContents);
  EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Stretch);
  // Qt could also stretch the last section by itself; it is off, so the flex column alone takes up
  // spare width.
  EXPECT_FALSE(header->stretchLastSection());

  // A second table on the same model, without a flex column: every column then follows its content
  // and none stretches.
  std::unique_ptr<RecordTableView> plain(
      make_table(model.get(), {.selection_mode = QAbstractItemView::SingleSelection, .context_actions = true,
                               .sortable = false}));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(plain->horizontalHeader()->sectionResizeMode(c), QHeaderView::ResizeToContents);
  // With this policy Qt builds the context menu from the actions added to the view.
  EXPECT_EQ(plain->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_EQ(plain->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(plain->isSortingEnabled());
}

// The flex column fills the spare width while there is some; squeezed (beside a side panel, in a
// narrow window) it keeps its content's width and the table scrolls, and it fills again once the
// room is back.
TEST_F(Tables, FlexColumnNeverShrinksBelowItsContent) {
  // The long file name makes the first column's content far wider than the 160 px the table is
  // squeezed to.
  auto model = item_model({{"Light_Ha_300s_2024-11-02_21-47-03_0001.fits", 12}, {"short", 3}});
  std::unique_ptr<RecordTableView> table(make_table(model.get(), {.flex_column = 0}));
  table->resize(900, 200);
  table->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
  QHeaderView* header = table->horizontalHeader();
  // Called through the base class because QTableView does not make this method public; the call
  // still reaches the table's own version.
  const int content = static_cast<QAbstractItemView*>(table.get())->sizeHintForColumn(0);
  // The second 900 matters most: after the squeeze the column has to fill the spare width again
  // instead of staying at its content's width.
  for (const int width : {900, 160, 900}) {
    SCOPED_TRACE(width);
    table->resize(width, 200);
    // The window takes its size, then the header lays its sections out, each on its own turn.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    const int others = header->sectionSize(1) + header->sectionSize(2);
    // The 40 px are an allowance for the table's width being larger than its viewport's. In the
    // other branch the column keeps its content's width, so the scroll bar must have a range.
    if (width > content + others + 40) {
      EXPECT_EQ(header->sectionSize(0), table->viewport()->width() - others);
    } else {
      EXPECT_EQ(header->sectionSize(0), content);
      EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    }
  }
}

TEST_F(Tables, CellTooltipsShowOutsideNamesLiterally) {
  auto model = item_model({{test::HOSTILE, 1}});
  std::unique_ptr<RecordTableView> table(make_table(model.get()));
  table->resize(500, 200);
  table->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
  const QRect cell = table->visualRect(model->index(0, 0));
  // Sent straight to the viewport, the event opens the tooltip without waiting for a hovering
  // mouse. It needs the cell's centre both in viewport and in screen coordinates.
  QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
  QCoreApplication::sendEvent(table->viewport(), &help);
  // The model's tooltip is the raw name, so it must be made literal on the way to the screen, or
  // Qt would read its tags as formatting.
  EXPECT_EQ(test::shown_tooltip(QToolTip::text()), test::HOSTILE);
  // The tooltip is shared by the whole application, so it is hidden here and cannot carry over
  // into another test.
  QToolTip::hideText();
}
