// The year calendar of observing nights: week-column geometry, the square-root ramp, stripes,
// marker dots, legend groups and hover texts as pure functions; the card's year list, shown
// year, emptiness, patching of one day, selection, clicks, modes and legend (also across a theme
// switch); and what the canvas paints.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ui/overview/activity_heatmap.hpp"
#include "ui/overview_support.hpp"

using namespace corvane;
using namespace corvane::ui::overview;
using activity::ActivityGroup;
using activity::SessionActivity;

namespace {

using CalendarTest = test::KitTest;

// Read once when the test program starts. An empty calendar is expected to fall back to this year,
// both in the year list and in the text about the missing nights.
const int THIS_YEAR = QDate::currentDate().year();

// One expected layout. The inputs are a year and a canvas width in pixels; the rest is what
// calendar_geometry must return for them.
struct GeometryCase {
  int year;
  int width;
  // Monday of the week that holds January 1, so it often lies in the year before: January 1, 2025
  // is a Wednesday, which puts the start at December 30, 2024.
  QDate grid_start;
  int weeks;
  // Distance from one week column to the next. The expected values follow from the width less 42
  // pixels, divided by the weeks and rounded down, then held between 7 and 24: at 1100 wide, 1058
  // / 53 gives 19; at 1400, 1358 / 53 would give 25 and is held at 24.
  int step;
  // Side of a day's square, three pixels less than the step in each case, which leaves the gap
  // between neighbouring squares.
  int cell;
  // Where the first column begins: 34 pixels plus half of the width the columns leave over. At
  // 1100 that is 34 + (1058 - 53 * 19) / 2 = 59. When the columns need more than the width offers,
  // it stays at 34 and does not turn smaller.
  int left;
  // 22 pixels above the grid, seven rows of one step and 5 below, but at least 116: a step of 19
  // gives 22 + 133 + 5 = 160, while a step of 9 would give only 90 and is raised to 116.
  int height;
};

TEST(CalendarGeometry, WeekColumnsStepsAndHeights) {
  // The years cover both column counts. 2012 and 2040 are leap years that begin on a Sunday, so
  // January 1 fills a column by itself and December 31 falls into a 54th. Widths of 100 and 0 show
  // that a canvas too small for the grid still gets a usable step.
  const std::vector<GeometryCase> cases = {
      {2025, 1100, QDate(2024, 12, 30), 53, 19, 16, 59, 160},
      {2025, 1400, QDate(2024, 12, 30), 53, 24, 21, 34 + (1358 - 53 * 24) / 2, 195},
      {2025, 520, QDate(2024, 12, 30), 53, 9, 6, 34, 116},
      {2012, 520, QDate(2011, 12, 26), 54, 8, 5, 34 + (478 - 54 * 8) / 2, 116},
      {2040, 1100, QDate(2039, 12, 26), 54, 19, 16, 34 + (1058 - 54 * 19) / 2, 160},
      {2024, 100, QDate(2024, 1, 1), 53, 7, 4, 34, 116},
      {2025, 0, QDate(2024, 12, 30), 53, 7, 4, 34, 116},
  };
  for (const GeometryCase& c : cases) {
    // The checks in the loop do not stop the test, so a failure names the year and width it
    // belongs to.
    SCOPED_TRACE(testing::Message() << c.year << " at " << c.width);
    const CalendarGeometry g = calendar_geometry(c.year, c.width);
    EXPECT_EQ(g.grid_start, c.grid_start);
    EXPECT_EQ(g.weeks, c.weeks);
    EXPECT_EQ(g.step, c.step);
    EXPECT_EQ(g.cell, c.cell);
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.height, c.height);
  }
}

TEST(CalendarGeometry, DaysSitInTheirWeekColumnAndWeekdayRow) {
  // A date's distance from the grid start gives its place: whole weeks are the column, the
  // remaining days the row. December 28 is 363 days after December 30, 2024, which is 51 weeks and
  // 6 days, so it sits in column 51 and in the bottom row.
  const CalendarGeometry g = calendar_geometry(2025, 1100);
  EXPECT_EQ(day_square(g, QDate(2025, 1, 1)), QRect(59, 22 + 2 * 19, 16, 16));      // a Wednesday
  EXPECT_EQ(day_square(g, QDate(2025, 1, 6)), QRect(59 + 19, 22, 16, 16));          // the next Monday
  EXPECT_EQ(day_square(g, QDate(2025, 12, 28)), QRect(59 + 51 * 19, 22 + 6 * 19, 16, 16));
  EXPECT_EQ(day_square(g, QDate(2025, 12, 31)), QRect(59 + 52 * 19, 22 + 2 * 19, 16, 16));
}

TEST(CalendarGeometry, NarrowStepsSkipMonthLabelsThatWouldCrowd) {
  std::vector<int> drawn;
  // The distance counts from the last label drawn, not from the last month. February (column 4) is
  // dropped after January (column 0), so March (column 8) is eight weeks from its neighbour and is
  // kept, although it starts only four weeks after February.
  for (const auto& [month, x] : month_labels(calendar_geometry(2025, 100), 2025)) drawn.push_back(month);
  // At step 7 a month four weeks after the last label (28 px) is skipped; five weeks are enough.
  EXPECT_EQ(drawn, (std::vector<int>{1, 3, 4, 6, 7, 9, 11, 12}));
  // At step 19 even four weeks are 76 pixels, so no month is dropped.
  EXPECT_EQ(month_labels(calendar_geometry(2025, 1100), 2025).size(), 12u);
}

TEST(CalendarColours, TheSquareRootRampSpreadsShortNights) {
  const std::array<QColor, 4> ramp = heatmap_palette(true).ramp;
  // The colour midway between the second and third ramp stops, worked out per channel for the
  // 900-second case below.
  const QColor halfway = QColor::fromRgbF((ramp[1].redF() + ramp[2].redF()) / 2, (ramp[1].greenF() + ramp[2].greenF()) / 2,
                                          (ramp[1].blueF() + ramp[2].blueF()) / 2);
  // The share of the busiest night goes through a square root and then along four evenly spaced
  // stops. 400 of 3600 is 1/9, whose root 1/3 is exactly ramp[1]; 900 of 3600 is 1/4, whose root
  // 1/2 lies between ramp[1] and ramp[2]. More than the busiest night stays at the last stop, and
  // a negative time or a busiest night of zero gives the first.
  const struct {
    double seconds;
    double busiest;
    QColor expected;
  } cases[] = {
      {3600, 3600, ramp[3]}, {7200, 3600, ramp[3]}, {0, 3600, ramp[0]},     {-5, 3600, ramp[0]},
      {3600, 0, ramp[0]},    {400, 3600, ramp[1]},  {900, 3600, halfway},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " of " << c.busiest);
    const QColor got = activity_colour(c.seconds, c.busiest, ramp);
    // Mixed colours are rounded when QColor stores their channels, so they are compared within a
    // tolerance instead of by equality.
    EXPECT_NEAR(got.redF(), c.expected.redF(), 1e-3);
    EXPECT_NEAR(got.greenF(), c.expected.greenF(), 1e-3);
    EXPECT_NEAR(got.blueF(), c.expected.blueF(), 1e-3);
  }
}

TEST(CalendarColours, TheThemeIsDarkBelowHalfLightness) {
  QPalette palette;
  // Only the Window role changes between the two checks, so the answer has to come from it. The
  // two colours lie far to either side of half lightness.
  palette.setColor(QPalette::Window, QColor("#0f1319"));
  EXPECT_TRUE(is_dark(palette));
  palette.setColor(QPalette::Window, QColor("#f4f6f9"));
  EXPECT_FALSE(is_dark(palette));
  EXPECT_EQ(heatmap_palette(true).empty, QColor("#17202b"));
  EXPECT_EQ(heatmap_palette(false).ramp[3], QColor("#147d6e"));
}

TEST(CalendarShapes, StripesShareTheSquareAndTheLastTakesTheRest) {
  // Reduces the stripes to their widths, because the rounding rule shows there: 16 / 3 gives 5, 5
  // and the remaining 6.
  const auto widths = [](const QRect& square, int n) {
    std::vector<int> out;
    for (const QRect& r : stripe_rects(square, n)) out.push_back(r.width());
    return out;
  };
  EXPECT_EQ(widths(QRect(10, 0, 16, 16), 3), (std::vector<int>{5, 5, 6}));
  EXPECT_EQ(widths(QRect(10, 0, 16, 16), 1), (std::vector<int>{16}));
  EXPECT_EQ(widths(QRect(10, 0, 4, 4), 6), (std::vector<int>{1, 1, 1, 1}));  // no stripe past the square
  EXPECT_TRUE(stripe_rects(QRect(0, 0, 16, 16), 0).empty());
  // The last stripe starts after the first two, at 10 + 5 + 5 = 20, and keeps the square's top and
  // full height.
  EXPECT_EQ(stripe_rects(QRect(10, 3, 16, 16), 3)[2], QRect(20, 3, 6, 16));
}

TEST(CalendarShapes, TwoDotsSitAboveTheBottomEdgeAroundTheCentre) {
  // Two pixel rows stay free below the dots at both sizes: they cover rows 10 to 13 of a square
  // ending at row 15, and rows 52 to 53 of one ending at row 55. Dot size shrinks with the square,
  // from 4 to 2.
  EXPECT_EQ(marker_dots(QRect(0, 0, 16, 16)), (std::array<QRect, 2>{QRect(2, 10, 4, 4), QRect(8, 10, 4, 4)}));
  EXPECT_EQ(marker_dots(QRect(100, 50, 6, 6)), (std::array<QRect, 2>{QRect(100, 52, 2, 2), QRect(103, 52, 2, 2)}));
}

TEST(CalendarLegend, GroupsAreDistinctByKeyAndNameTheLaterKeptSortedCaselessly) {
  // Keyed by date, so the days are walked in time order and "later" means the later night. Site 1
  // appears on both nights with different colours to show which one is kept.
  std::map<QDate, SessionActivity> days;
  SessionActivity first = test::night("2025-03-01");
  first.sites = {{1, "zenith", "#111111", 10}, {2, "Alpha", "#222222", 5}};
  first.setups = {{7, "Rig", "#777777", 10}};
  SessionActivity second = test::night("2025-03-02");
  second.sites = {{1, "zenith", "#333333", 10}, {3, "beta", "#444444", 1}};
  days[QDate(2025, 3, 1)] = first;
  days[QDate(2025, 3, 2)] = second;

  const std::vector<ActivityGroup> sites = legend_groups(days, MODE_SITES);
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[0].name, "Alpha");
  EXPECT_EQ(sites[1].name, "beta");
  // Site 1 is listed once, last by name, in the colour of March 2.
  EXPECT_EQ(sites[2].color, "#333333");
  EXPECT_EQ(legend_groups(days, MODE_SETUPS).size(), 1u);
  EXPECT_EQ(legend_groups(days, MODE_ACTIVITY).size(), 1u);  // the setups
  EXPECT_TRUE(legend_groups(days, MODE_ASSIGNMENT).empty());
}

TEST_F(CalendarTest, TheHoverTextNamesTheNightsFiguresByMode) {
  // 7500 seconds are 2 h 05 min, and the two session ids make the "2 sessions" line.
  SessionActivity day = test::night("2025-03-01", 7500, {4, 9});
  day.unassigned_sessions = 1;
  day.auxiliary_lights = 3;
  day.target_names = {"M 31", test::HOSTILE.toStdString()};
  day.sites = {{1, "Backyard", "#111111", 10}, {2, "Dark site", "#222222", 5}};
  // These lines open the text in every mode tried here; what follows depends on the mode and on
  // which figures are present.
  const QString head = QStringLiteral("Saturday, March 1, 2025") +
                       QStringLiteral("\n2 sessions\n12 lights - 2 h 05 min");
  // The assignment line comes directly after the shared head, ahead of targets and auxiliary
  // exposures. The site mode drops it and puts the site names at the end instead.
  EXPECT_EQ(day_tooltip(day, MODE_ASSIGNMENT), head + "\n1 session needs assignments\n2 targets: M 31 · " +
                                                   test::HOSTILE + "\n3 auxiliary exposures");
  EXPECT_EQ(day_tooltip(day, MODE_SITES),
            head + "\n2 targets: M 31 · " + test::HOSTILE + "\n3 auxiliary exposures\nBackyard · Dark site");
  // Two sessions switch the wording to the plural, and with no targets or auxiliary exposures
  // their lines vanish instead of reading as zero.
  day.unassigned_sessions = 2;
  day.target_names.clear();
  day.auxiliary_lights = 0;
  EXPECT_EQ(day_tooltip(day, MODE_ASSIGNMENT), head + "\n2 sessions need assignments");
  // The night has no setups, so the setup mode adds nothing, not even an empty line.
  EXPECT_EQ(day_tooltip(day, MODE_SETUPS), head);
}

TEST(CalendarYears, NewestFirstWithoutGapsOrTheFallbackAlone) {
  // Two nights of 2025 give one entry, 2024 has no nights and is not filled in, and the fallback
  // 1999 is ignored as soon as there is a record.
  EXPECT_EQ(record_years({test::night("2023-05-01"), test::night("2025-01-02"), test::night("2025-02-02")}, 1999),
            (std::vector<int>{2025, 2023}));
  EXPECT_EQ(record_years({}, 2031), std::vector<int>{2031});
}

QStringList items(const QComboBox& box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
  return out;
}

TEST_F(CalendarTest, AnEmptyListShowsTheCurrentYearAsEmpty) {
  YearHeatmap card(QStringLiteral("Nights under the stars"), QStringLiteral("Description"));
  QSignalSpy years(&card, &YearHeatmap::year_changed);
  card.set_records({});
  EXPECT_EQ(items(*card.year_selector()), QStringList{QString::number(THIS_YEAR)});
  EXPECT_EQ(card.selected_year(), THIS_YEAR);
  // The card is never shown, so isVisible() would be false for both children. isVisibleTo() tells
  // whether each would appear if the card did.
  EXPECT_FALSE(card.canvas()->isVisibleTo(&card));
  EXPECT_TRUE(card.emptiness()->isVisibleTo(&card));
  EXPECT_EQ(card.emptiness()->text(), QStringLiteral("No observing nights recorded in %1.").arg(THIS_YEAR));
  // Looked up by its data, because a mode's position shifts when the card also offers the
  // assignment mode.
  card.mode_selector()->setCurrentIndex(card.mode_selector()->findData(QString(MODE_SITES)));
  EXPECT_EQ(card.legend_entries(), QStringList{"No assignments in this year"});
  // Neither filling the year list nor changing the mode counts as a change of year by the user.
  EXPECT_EQ(years.count(), 0);
}

TEST_F(CalendarTest, TheShownYearStaysWhileItHasNightsAndOnlyTheSelectorAnnouncesIt) {
  YearHeatmap card(QStringLiteral("Observing nights"), {});
  QSignalSpy years(&card, &YearHeatmap::year_changed);
  card.set_records({test::night("2023-07-01"), test::night("2025-08-01")});
  EXPECT_EQ(items(*card.year_selector()), (QStringList{"2025", "2023"}));
  EXPECT_EQ(card.selected_year(), 2025);
  EXPECT_EQ(card.canvas()->year(), 2025);
  EXPECT_EQ(card.canvas()->days().size(), 1u);

  card.select_year(2023);
  ASSERT_EQ(years.count(), 1);
  // Taking the signal out empties the spy, so the zero at the end covers everything after this
  // point, including the replaced records.
  EXPECT_EQ(years.takeFirst().at(0).toInt(), 2023);
  EXPECT_EQ(card.canvas()->year(), 2023);
  card.select_year(2024);  // not in the list
  EXPECT_EQ(card.selected_year(), 2023);

  // 2025 disappears and the newer 2026 arrives, but 2023 still has a night and therefore stays.
  // Only when the next call removes 2023 does the card move to the newest year, and it does so
  // without a signal.
  card.set_records({test::night("2023-07-02"), test::night("2026-01-01")});
  EXPECT_EQ(card.selected_year(), 2023);
  EXPECT_EQ(card.canvas()->days().begin()->first, QDate(2023, 7, 2));
  card.set_records({test::night("2026-01-01")});
  EXPECT_EQ(card.selected_year(), 2026);
  EXPECT_EQ(years.count(), 0);
}

TEST_F(CalendarTest, UpdatingADayPatchesItInPlaceOrRefusesAnUnknownDate) {
  YearHeatmap card(QStringLiteral("Observing nights"), {}, nullptr, true);
  card.set_records({test::night("2025-03-01", 600), test::night("2025-03-05", 900)});
  // A copy of the records, so that the refused update can be compared with the state before it.
  const std::vector<SessionActivity> before = card.records();
  EXPECT_FALSE(card.update_day(test::night("2025-03-02", 5000)));
  EXPECT_EQ(card.records(), before);

  SessionActivity patched = test::night("2025-03-05", 1800);
  patched.setups = {{3, "Rig 3", "#123456", 1800}};
  // An accepted update must reach both the card's records, at the same position, and the canvas's
  // map by date.
  EXPECT_TRUE(card.update_day(patched));
  EXPECT_EQ(card.records()[1], patched);
  EXPECT_EQ(card.canvas()->days().at(QDate(2025, 3, 5)), patched);
  card.mode_selector()->setCurrentIndex(card.mode_selector()->findData(QString(MODE_SETUPS)));
  // The setup came in only with the patched day, so the legend must be built from the updated
  // data. Entries alternate between a group's colour and its name.
  EXPECT_EQ(card.legend_entries(), (QStringList{"#123456", "Rig 3"}));
}

TEST_F(CalendarTest, SelectingADateOfAnotherYearKeepsTheYearAndClearsTheMark) {
  YearHeatmap card(QStringLiteral("Observing nights"), {});
  card.set_records({test::night("2024-02-01"), test::night("2025-02-01")});
  // The newest year, 2025, is shown at first; a date in another listed year switches to it before
  // marking the day.
  card.select_date(QStringLiteral("2024-02-01"));
  EXPECT_EQ(card.selected_year(), 2024);
  EXPECT_EQ(card.canvas()->selected_day(), QDate(2024, 2, 1));
  card.set_records({test::night("2024-02-01"), test::night("2024-03-01"), test::night("2025-02-01")});
  EXPECT_EQ(card.canvas()->selected_day(), QDate(2024, 2, 1));  // survives while its year is shown
  // 2019 is not in the list, so there is no year to switch to: the shown year stays, and the old
  // mark goes instead of pointing at a day that was not asked for.
  card.select_date(QStringLiteral("2019-06-01"));
  EXPECT_EQ(card.selected_year(), 2024);
  EXPECT_EQ(card.canvas()->selected_day(), std::nullopt);
  card.select_date(QStringLiteral("2024-05-05"));  // a day without a night may be marked
  EXPECT_EQ(card.canvas()->selected_day(), QDate(2024, 5, 5));
}

TEST_F(CalendarTest, OnlyAClickOnANightReportsItAndMarksIt) {
  YearHeatmap card(QStringLiteral("Observing nights"), {});
  card.resize(1140, 320);
  SessionActivity night = test::night("2025-03-04", 600, {8, 3});
  night.target_names = {test::HOSTILE.toStdString()};
  card.set_records({night});
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  ActivityHeatmapCanvas& canvas = *card.canvas();
  canvas.grab();  // one paint remembers the squares
  // Built from the canvas's actual width, which the card's layout decides, so that the squares
  // match the painted ones.
  const CalendarGeometry g = calendar_geometry(2025, canvas.width());
  QSignalSpy days(&card, &YearHeatmap::day_activated);

  QTest::mouseClick(&canvas, Qt::LeftButton, {}, day_square(g, QDate(2025, 3, 4)).center());
  ASSERT_EQ(days.count(), 1);
  EXPECT_EQ(days.at(0).at(0).toString(), QStringLiteral("2025-03-04"));
  // The signal carries the whole night, with its session ids in their given order and not sorted.
  EXPECT_EQ(days.at(0).at(1).value<SessionActivity>().session_ids, (std::vector<int64_t>{8, 3}));
  EXPECT_EQ(canvas.selected_day(), QDate(2025, 3, 4));

  const QRect empty_day = day_square(g, QDate(2025, 3, 5));
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, empty_day.center());
  // right() is the last pixel column inside the square, so two more lands in the middle of the
  // three-pixel gap before the next week.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(empty_day.right() + 2, empty_day.center().y()));  // a gap
  QTest::mouseClick(&canvas, Qt::RightButton, {}, day_square(g, QDate(2025, 3, 4)).center());
  // An empty day, a gap and the right button neither report a night nor move the mark.
  EXPECT_EQ(days.count(), 1);
  EXPECT_EQ(canvas.selected_day(), QDate(2025, 3, 4));

  QTest::mouseMove(&canvas, day_square(g, QDate(2025, 3, 4)).center());
  EXPECT_EQ(canvas.hovered_day(), QDate(2025, 3, 4));
  EXPECT_EQ(canvas.cursor().shape(), Qt::PointingHandCursor);
  // Outside names read literally in the hover text.
  EXPECT_EQ(test::shown_tooltip(QToolTip::text()), day_tooltip(night, MODE_ACTIVITY));
  // Leaving the squares has to clear the hovered day, or the last night would stay highlighted.
  QTest::mouseMove(&canvas, QPoint(empty_day.right() + 2, empty_day.center().y()));
  EXPECT_EQ(canvas.hovered_day(), std::nullopt);
}

TEST_F(CalendarTest, TheAssignmentModeExistsOnlyWithAssignmentStatusAndSelectorsLineUp) {
  YearHeatmap overview(QStringLiteral("Nights under the stars"), {});
  YearHeatmap sessions(QStringLiteral("Observing nights"), {}, nullptr, true);
  EXPECT_EQ(items(*overview.mode_selector()), (QStringList{"Activity", "Site", "Setup"}));
  EXPECT_EQ(items(*sessions.mode_selector()), (QStringList{"Assignment", "Activity", "Site", "Setup"}));
  EXPECT_EQ(overview.canvas()->mode(), QString(MODE_ACTIVITY));
  EXPECT_EQ(sessions.canvas()->mode(), QString(MODE_ASSIGNMENT));
  // Only one of the cards has the longer entry "Assignment", yet both selectors reserve the same
  // width, so they line up between cards.
  EXPECT_EQ(overview.mode_selector()->minimumWidth(), sessions.mode_selector()->minimumWidth());
  EXPECT_EQ(overview.canvas()->accessibleName(), QStringLiteral("Observing activity calendar"));
}

TEST_F(CalendarTest, TheLegendFollowsTheModeAndAThemeSwitchAtOnce) {
  YearHeatmap card(QStringLiteral("Observing nights"), {}, nullptr, true);
  card.set_records({test::night("2025-03-01")});
  card.show();
  const HeatmapPalette dark = heatmap_palette(true);
  EXPECT_EQ(card.legend_entries(), (QStringList{dark.assigned.name(), "Assigned", dark.needs_assignments.name(),
                                                "Needs assignments", "Two dots: multiple targets"}));
  // Index 1 is Activity here, because this card lists Assignment first.
  card.mode_selector()->setCurrentIndex(1);
  EXPECT_EQ(card.legend_entries(), (QStringList{"Less", dark.ramp[0].name(), dark.ramp[1].name(), dark.ramp[2].name(),
                                                dark.ramp[3].name(), "More"}));
  apply(QStringLiteral("light"));
  // Lets change events that are still queued arrive. The mode is not touched again, so the new
  // legend colours can only come from the theme switch.
  QCoreApplication::processEvents();
  const HeatmapPalette light = heatmap_palette(false);
  EXPECT_EQ(card.legend_entries(), (QStringList{"Less", light.ramp[0].name(), light.ramp[1].name(),
                                                light.ramp[2].name(), light.ramp[3].name(), "More"}));
  EXPECT_EQ(card.canvas()->colours().empty, light.empty);
}

// The colour painted at the centre of a square.
QColor painted(ActivityHeatmapCanvas& canvas, const QDate& day, int dx = 0) {
  // Grabbing renders the widget afresh even though it is never shown, so a mode set just before is
  // already in the image. Layout coordinates serve directly as image pixels, which assumes a
  // device pixel ratio of 1.
  const QImage image = canvas.grab().toImage();
  const QRect square = day_square(calendar_geometry(day.year(), canvas.width()), day);
  return QColor(image.pixel(square.center().x() + dx, square.center().y()));
}

TEST_F(CalendarTest, TheCanvasPaintsRampStripesAndDots) {
  ActivityHeatmapCanvas canvas;
  canvas.resize(1100, canvas.heightForWidth(1100));
  SessionActivity busy = test::night("2025-06-02", 7200);
  busy.sites = {{1, "A", "#ff0000", 1}, {2, "B", "#00ff00", 1}, {3, "C", "#0000ff", 1}};
  busy.target_names = {"M 31", "M 33"};
  SessionActivity idle = test::night("2025-06-03", 0);
  idle.target_names = {"M 31"};
  idle.unassigned_sessions = 1;
  // The night of 2024 is left out, since the canvas keeps only the days of the year it shows.
  canvas.set_activity(2025, {busy, idle, test::night("2024-06-03")});
  EXPECT_EQ(canvas.days().size(), 2u);
  const HeatmapPalette colours = canvas.colours();

  EXPECT_EQ(painted(canvas, QDate(2025, 6, 2)), colours.ramp[3]);
  // A night without exposure time takes the lowest ramp colour and so stays distinct from June 4,
  // which has no night at all.
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 3)), colours.ramp[0]);
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 4)), colours.empty);

  canvas.set_mode(MODE_SITES);
  // The 16-pixel square is split into stripes of 5, 5 and 6. Its centre is column 7, so the
  // offsets -5, 0 and 6 read columns 2, 7 and 13, one in each stripe.
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 2), -5), QColor("#ff0000"));
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 2), 0), QColor("#00ff00"));
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 2), 6), QColor("#0000ff"));
  // A night without sites has no stripes to draw and looks like an empty day in this mode.
  EXPECT_EQ(painted(canvas, QDate(2025, 6, 3)), colours.empty);

  canvas.set_mode(MODE_ASSIGNMENT);
  const CalendarGeometry g = calendar_geometry(2025, 1100);
  const QImage image = canvas.grab().toImage();
  // Reads the place where the left dot would be. On a night with a single target no dot is drawn,
  // so the fill colour shows there.
  const auto dot_colour = [&](const QDate& day) {
    const QRect dot = marker_dots(day_square(g, day))[0];
    return QColor(image.pixel(dot.center()));
  };
  EXPECT_GT(dot_colour(QDate(2025, 6, 2)).lightness(), 200);  // two targets: dots
  EXPECT_EQ(dot_colour(QDate(2025, 6, 3)), colours.needs_assignments);
  // Three pixels in from the corner lies above the dots, which start at row 10, so this reads the
  // fill beneath them.
  EXPECT_EQ(QColor(image.pixel(day_square(g, QDate(2025, 6, 2)).topLeft() + QPoint(3, 3))), colours.assigned);
}

}  // namespace
