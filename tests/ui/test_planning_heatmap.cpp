// The month calendar heatmap: cell geometry, the five colour steps over one shared peak, ranges
// and their cards, values, selection, and the pointer on a card.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning_support.hpp"
#include "util/error.hpp"

namespace corvane::test {
namespace {

using namespace ui::planning;
namespace theme = ui::theme;

using HeatmapTest = KitTest;

TEST(HeatmapSteps, FiveStepsOverOnePeak) {
  const struct {
    double minutes;
    double peak;
    int step;
  } cases[] = {
      {149, 400, 1}, {150, 400, 2}, {250, 400, 2}, {251, 400, 3}, {349, 400, 3}, {350, 400, 4},
      {400, 400, 4}, {900, 400, 4}, {0, 400, 0},   {-5, 400, 0},  {1, 400, 1},   {120, 0, 0},
  };
  for (const auto& c : cases) {
    // The trace puts the row's minutes into a failure message, since the EXPECT line is the same
    // for each row.
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(heatmap_step(c.minutes, c.peak), c.step);
  }
}

// Step 0 is the colour of a cell without a value and step 4 that of the peak. The bool picks the
// palette, true for the dark one, and the last test of this file reads both step-0 colours back
// from painted pixels.
TEST(HeatmapSteps, ScalesOfBothPalettes) {
  EXPECT_EQ(heatmap_colour(0, true), QColor("#19232e"));
  EXPECT_EQ(heatmap_colour(4, true), QColor("#76a5f5"));
  EXPECT_EQ(heatmap_colour(0, false), QColor("#e8edf2"));
  EXPECT_EQ(heatmap_colour(2, false), QColor("#aac7ed"));
  EXPECT_EQ(heatmap_colour(4, false), QColor("#376fc4"));
}

// The three numbers of a geometry are the distance from one column to the next, the cell's side
// and the left margin. Seven columns take 6 * 34 + 30 = 234 pixels, so a width of 260 leaves 26
// and a margin of 13, and 400 leaves 166 and a margin of 83 because the cells grow no further. At
// 224 the odd rest of 25 is halved down to 12. At 100 the grid of 150 no longer fits, and the
// margin stays at 10 instead of going negative.
TEST(HeatmapGeometry, CellsFollowTheCardWidth) {
  const struct {
    int width;
    IslandGeometry geometry;
  } cases[] = {
      {260, {34, 30, 13}}, {224, {29, 25, 12}}, {400, {34, 30, 83}}, {100, {22, 18, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(island_geometry(c.width), c.geometry);
  }
  const IslandGeometry g = island_geometry(260);
  // December 2024 begins on a Sunday: its 31st lies in the sixth row, a Tuesday.
  EXPECT_EQ(week_rows(2024, 12), 6);
  // Weeks start on Monday, so a Sunday sits in column 6. The first row starts 44 pixels down, and
  // rows use the same distance of 34 as columns.
  EXPECT_EQ(day_cell(g, QDate(2024, 12, 1)), QRect(13 + 6 * 34, 44, 30, 30));
  // Five empty cells do not matter here, only the offset: Sunday the 1st is cell 6, so the 31st is
  // cell 36, which is row 5, column 1.
  EXPECT_EQ(day_cell(g, QDate(2024, 12, 31)), QRect(13 + 1 * 34, 44 + 5 * 34, 30, 30));
  // February 2021 begins on a Monday and fills exactly four rows.
  EXPECT_EQ(week_rows(2021, 2), 4);
  EXPECT_EQ(day_cell(g, QDate(2021, 2, 28)), QRect(13 + 6 * 34, 44 + 3 * 34, 30, 30));
  // The height is fixed and has to hold a six-row month at the widest spacing: the last row ends
  // at 44 + 5 * 34 + 30 = 244.
  EXPECT_EQ(ISLAND_HEIGHT, 258);
}

TEST_F(HeatmapTest, DayNumbersStayReadableOnEveryStep) {
  // Without a value the number is muted whatever the background, even on a strong step-3 colour.
  EXPECT_EQ(day_number_colour(false, heatmap_colour(3, true)), theme::TEXT_MUTED);
  for (int step = 1; step < HEATMAP_STEPS; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(day_number_colour(true, heatmap_colour(step, true)), QColor("#ffffff"));
    // In the light palette steps 1 and 2 are pale and need dark text, while 3 and 4 are strong
    // enough for white. A change to that palette's colours can move this border.
    EXPECT_EQ(day_number_colour(true, heatmap_colour(step, false)), step <= 2 ? theme::TEXT : QColor("#ffffff"));
  }
}

TEST(HeatmapLegendLayout, RowIsCentredAndNeverStartsLeftOfZero) {
  const LegendLayout wide = legend_layout(400, 50, 60);
  // The parts are the two texts of 50 and 60, two gaps of 8 beside them, five swatches of 12 and
  // four gaps of 4 between swatches: 202 in total, so the row starts at 99.
  const int row = 50 + 60 + 16 + 60 + 16;
  EXPECT_EQ(wide.start, (400 - row) / 2);
  ASSERT_EQ(wide.swatches.size(), 5U);
  // The first swatch follows the short text and its gap: 50 + 8 = 58.
  EXPECT_EQ(wide.swatches[0], QRect(wide.start + 58, 6, 12, 12));
  EXPECT_EQ(wide.swatches[4].x(), wide.start + 58 + 4 * 16);
  // QRect::right() is the last pixel inside the rectangle, one less than x + width, hence the + 1
  // before the gap of 8.
  EXPECT_EQ(wide.long_text, wide.swatches[4].right() + 1 + 8);
  // Centring 202 in 100 would give -51. The start is held at 0, so a narrow legend loses its right
  // end, not its beginning.
  EXPECT_EQ(legend_layout(100, 50, 60).start, 0);
}

TEST_F(HeatmapTest, NewHeatmapShowsTheCurrentMonth) {
  MonthIslandHeatmap heatmap;
  const QDate today = QDate::currentDate();
  EXPECT_EQ(heatmap.start_date(), today);
  EXPECT_EQ(heatmap.end_date(), today);
  EXPECT_EQ(heatmap.selected_date(), today);
  // An ASSERT, because the next lines index the first card.
  ASSERT_EQ(heatmap.month_count(), 1);
  EXPECT_EQ(heatmap.cards()[0]->month(), today.month());
  EXPECT_EQ(heatmap.cards()[0]->selected_day(), today);
  EXPECT_EQ(heatmap.cards()[0]->accessibleName(), QLocale().toString(today, QStringLiteral("MMMM yyyy")));
  EXPECT_EQ(heatmap.legend()->height(), 24);
}

TEST_F(HeatmapTest, RangesBuildOneCardPerMonthInRowsOfColumns) {
  // The plain range puts the date's month in the middle, and the forward range puts it first. Both
  // cross the turn of the year here, and the forward one starts from a 31st although February has
  // no such day.
  EXPECT_EQ(MonthIslandHeatmap::three_month_range(QDate(2025, 1, 15)),
            std::pair(QDate(2024, 12, 1), QDate(2025, 2, 28)));
  EXPECT_EQ(MonthIslandHeatmap::three_month_forward_range(QDate(2024, 12, 31)),
            std::pair(QDate(2024, 12, 1), QDate(2025, 2, 28)));
  EXPECT_EQ(MonthIslandHeatmap::year_range(2024), std::pair(QDate(2024, 1, 1), QDate(2024, 12, 31)));

  const struct {
    const char* name;
    int max_columns;
    MonthIslandHeatmap::Range range;
    int cards;
    int rows;
    int columns;
  } cases[] = {
      {"a year in four columns", 4, MonthIslandHeatmap::year_range(2025), 12, 3, 4},
      {"three months in three", 3, MonthIslandHeatmap::three_month_range(QDate(2025, 6, 10)), 3, 1, 3},
      {"one month", 3, {QDate(2025, 6, 3), QDate(2025, 6, 20)}, 1, 1, 1},
      {"no columns asked", 0, {QDate(2025, 6, 3), QDate(2025, 7, 1)}, 2, 2, 1},
  };
  // Cards fill the grid row by row. With four columns, card 5 of a year belongs in row 1, column
  // 1. A column limit of 0 is treated as one column, so two months stack in two rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MonthIslandHeatmap heatmap(nullptr, c.max_columns);
    heatmap.set_range(c.range.first, c.range.second);
    ASSERT_EQ(heatmap.month_count(), c.cards);
    int rows = 0;
    int columns = 0;
    for (int i = 0; i < c.cards; ++i) {
      int row = 0, column = 0, row_span = 0, column_span = 0;
      heatmap.grid()->getItemPosition(heatmap.grid()->indexOf(heatmap.cards()[static_cast<size_t>(i)]), &row, &column,
                                      &row_span, &column_span);
      EXPECT_EQ(row, i / c.columns);
      EXPECT_EQ(column, i % c.columns);
      // Grid positions count from 0, so the number of rows and columns is the highest position
      // plus one.
      rows = std::max(rows, row + 1);
      columns = std::max(columns, column + 1);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
    // A range that starts or ends inside a month still gets a card for that month, as June 3 to 20
    // shows.
    EXPECT_EQ(heatmap.cards().front()->month(), c.range.first.month());
    EXPECT_EQ(heatmap.cards().back()->month(), c.range.second.month());
  }
}

TEST_F(HeatmapTest, RangeEndingBeforeItsStartChangesNothing) {
  MonthIslandHeatmap heatmap;
  heatmap.set_range(QDate(2025, 3, 1), QDate(2025, 5, 31));
  heatmap.set_nights({{QDate(2025, 3, 4), 90.0, {}}});
  // A copy of the pointers. Comparing it later shows that the very same widgets are still in
  // place, which comparing months could not.
  const std::vector<MonthIsland*> cards = heatmap.cards();
  // An invalid QDate at either end is refused with the same error as a reversed pair.
  for (const auto& [start, end] : {std::pair(QDate(2025, 6, 2), QDate(2025, 6, 1)), std::pair(QDate(), QDate(2025, 6, 1)),
                                   std::pair(QDate(2025, 6, 1), QDate())}) {
    try {
      heatmap.set_range(start, end);
      // Reached only if set_range did not throw; without it a missing error would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "heatmap end date precedes start date");
    }
  }
  // The check has to come before the first change: dates, cards and values are all as they were.
  EXPECT_EQ(heatmap.start_date(), QDate(2025, 3, 1));
  EXPECT_EQ(heatmap.end_date(), QDate(2025, 5, 31));
  EXPECT_EQ(heatmap.cards(), cards);
  EXPECT_TRUE(heatmap.has_value(QDate(2025, 3, 4)));
}

TEST_F(HeatmapTest, ThreeMonthRangeRebuildsOnlyWhenTheDateLeavesIt) {
  MonthIslandHeatmap heatmap;
  // The return value tells whether the cards were rebuilt. May 14 gives April to June, with May in
  // the middle.
  ASSERT_TRUE(heatmap.ensure_three_month_range(QDate(2025, 5, 14)));
  EXPECT_EQ(heatmap.start_date(), QDate(2025, 4, 1));
  EXPECT_EQ(heatmap.end_date(), QDate(2025, 6, 30));
  const std::vector<MonthIsland*> cards = heatmap.cards();

  // May is still the middle month, so the cards stay and the selection alone moves.
  EXPECT_FALSE(heatmap.ensure_three_month_range(QDate(2025, 5, 2)));
  EXPECT_EQ(heatmap.cards(), cards);
  EXPECT_EQ(heatmap.selected_date(), QDate(2025, 5, 2));
  EXPECT_EQ(cards[1]->selected_day(), QDate(2025, 5, 2));

  // June 20 lies inside April to June, yet the cards are rebuilt: what counts is that the date's
  // month is the middle one, not that the range contains it.
  EXPECT_TRUE(heatmap.ensure_three_month_range(QDate(2025, 6, 20)));
  EXPECT_EQ(heatmap.start_date(), QDate(2025, 5, 1));
  EXPECT_EQ(heatmap.end_date(), QDate(2025, 7, 31));
  EXPECT_EQ(heatmap.month_count(), 3);
  EXPECT_EQ(heatmap.selected_date(), QDate(2025, 6, 20));
  EXPECT_EQ(heatmap.cards()[1]->selected_day(), QDate(2025, 6, 20));
}

TEST_F(HeatmapTest, ValuesShareOnePeakAndTheLaterRecordOfADateCounts) {
  MonthIslandHeatmap heatmap;
  heatmap.set_range(QDate(2025, 1, 1), QDate(2025, 2, 28));
  // January 10 occurs twice with another night between, so the later record must win by its
  // position in the list, not by its minutes or by being adjacent.
  heatmap.set_nights({{QDate(2025, 1, 10), 100.0, QStringLiteral("first")},
                      {QDate(2025, 2, 3), 400.0, {}},
                      {QDate(2025, 1, 10), 150.0, QStringLiteral("second")}});
  EXPECT_EQ(heatmap.values().size(), 2U);
  EXPECT_EQ(heatmap.values().at(QDate(2025, 1, 10)).detail, QStringLiteral("second"));
  MonthIsland* january = heatmap.cards()[0];
  // A card holds the values of its own month, while the peak it is given spans both months.
  EXPECT_EQ(january->values().size(), 1U);
  EXPECT_EQ(january->peak(), 400.0);  // the February night dims January's cells
  // 150 of 400 is 1.5 and rounds to step 2. The replaced 100 minutes would give step 1, and a peak
  // of January's own would give step 4.
  EXPECT_EQ(january->step_of(QDate(2025, 1, 10)), 2);
  EXPECT_EQ(january->step_of(QDate(2025, 1, 11)), 0);
  EXPECT_EQ(heatmap.cards()[1]->step_of(QDate(2025, 2, 3)), 4);
  EXPECT_TRUE(heatmap.has_value(QDate(2025, 2, 3)));
  EXPECT_FALSE(heatmap.has_value(QDate(2025, 2, 4)));
  EXPECT_FALSE(heatmap.has_value(QDate()));

  // Values survive a new range; clearing them leaves every cell at step 0.
  heatmap.set_range(QDate(2025, 2, 1), QDate(2025, 3, 31));
  EXPECT_EQ(heatmap.cards()[0]->step_of(QDate(2025, 2, 3)), 4);
  EXPECT_EQ(heatmap.cards()[0]->peak(), 400.0);
  heatmap.clear_values();
  EXPECT_TRUE(heatmap.values().empty());
  EXPECT_EQ(heatmap.cards()[0]->step_of(QDate(2025, 2, 3)), 0);
}

TEST_F(HeatmapTest, TooltipSaysLongDateAndDetail) {
  const QDate day(2025, 3, 9);
  const QString date = QStringLiteral("Sunday, March 9, 2025");  // the one long date of the program
  const HeatmapNight with_detail{day, 80.0, HOSTILE};
  const HeatmapNight without_detail{day, 80.0, {}};
  EXPECT_EQ(night_tooltip(day, nullptr), date + QStringLiteral("\nNot calculated"));
  // An empty detail reads as not calculated even though the night has 80 minutes: the text follows
  // the detail, not the value.
  EXPECT_EQ(night_tooltip(day, &without_detail), date + QStringLiteral("\nNot calculated"));
  // The detail is appended unchanged. Making it show as plain text is left to the place that
  // displays the tooltip, which the hover test checks.
  EXPECT_EQ(night_tooltip(day, &with_detail), date + u'\n' + HOSTILE);
}

class HeatmapPointer : public HeatmapTest {
 protected:
  // The base set-up runs first. The month, nights and size must be in place before the paint,
  // because the pointer looks up the cells that paint remembered.
  void SetUp() override {
    HeatmapTest::SetUp();
    heatmap_.set_range(QDate(2025, 3, 1), QDate(2025, 3, 31));
    heatmap_.set_nights({{QDate(2025, 3, 12), 120.0, QStringLiteral("2 h window")}, {QDate(2025, 3, 13), 60.0, HOSTILE}});
    heatmap_.resize(300, 320);
    heatmap_.show();
    heatmap_.grab();  // a paint remembers the cells
  }
  MonthIsland& card() { return *heatmap_.cards()[0]; }
  // Computed from the card's present width, not the heatmap's 300, so clicks still hit if the
  // margins around the card change.
  QPoint centre_of(const QDate& day) { return day_cell(island_geometry(card().width()), day).center(); }
  MonthIslandHeatmap heatmap_;
};

// A day without a value can be activated like any other. March 20 is not among the fixture's
// nights, and selecting it must not create an entry.
TEST_F(HeatmapPointer, ClickOnADayWithoutValueSelectsAndEmits) {
  QSignalSpy spy(&heatmap_, &MonthIslandHeatmap::night_activated);
  const QDate day(2025, 3, 20);
  QTest::mouseClick(&card(), Qt::LeftButton, {}, centre_of(day));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toDate(), day);
  EXPECT_EQ(heatmap_.selected_date(), day);
  EXPECT_EQ(card().selected_day(), day);
  EXPECT_FALSE(heatmap_.has_value(day));

  // Between cells and with the right button nothing is emitted.
  const IslandGeometry g = island_geometry(card().width());
  // Neighbouring cells are 4 pixels apart, so 2 pixels past the first cell is the middle of the
  // gap.
  QTest::mouseClick(&card(), Qt::LeftButton, {}, QPoint(g.left + g.cell + 2, 50));
  QTest::mouseClick(&card(), Qt::RightButton, {}, centre_of(QDate(2025, 3, 12)));
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(HeatmapPointer, HoverShowsTheLongDateAndNotCalculated) {
  const QDate day(2025, 3, 20);
  QTest::mouseMove(&card(), centre_of(day));
  EXPECT_EQ(card().hovered_day(), day);
  // The hand cursor appears over a day without a value too, matching that such a day can be
  // clicked.
  EXPECT_EQ(card().cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Thursday, March 20, 2025\nNot calculated"));

  QTest::mouseMove(&card(), centre_of(QDate(2025, 3, 12)));
  EXPECT_TRUE(QToolTip::text().endsWith(QStringLiteral("\n2 h window")));
  QTest::mouseMove(&card(), centre_of(QDate(2025, 3, 13)));
  EXPECT_TRUE(shown_tooltip(QToolTip::text()).endsWith(u'\n' + HOSTILE));  // a detail is plain text

  // The event is sent by hand and delivered before sendEvent returns, so the test does not depend
  // on where the real pointer is.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&card(), &leave);
  EXPECT_EQ(card().hovered_day(), std::nullopt);
}

TEST_F(HeatmapPointer, ThemeSwitchShowsAtTheNextPaint) {
  // A corner of an empty cell shows the step-0 colour of the palette in force.
  const QRect cell = day_cell(island_geometry(card().width()), QDate(2025, 3, 20));
  // Four pixels in from the corner is still inside the cell, whose side is at least 18 in the
  // sizes tested above.
  const QPoint inside = cell.topLeft() + QPoint(4, 4);
  EXPECT_EQ(rgb_at(render(card()), inside.x(), inside.y()), QColor("#19232e"));
  apply(QStringLiteral("light"));
  // The same card is rendered again with no new data in between, so its colours must be looked up
  // while painting and not kept from before.
  EXPECT_EQ(rgb_at(render(card()), inside.x(), inside.y()), QColor("#e8edf2"));
}

}  // namespace
}  // namespace corvane::test
