// The planner's two background runs on real threads over the test catalogue: the three-month
// calendar (night ranking on "planner-calendar") and the year roadmap ("planner-schedule"),
// with nights chosen through the page's model seam, held at a gate where a test acts mid-run,
// and a failure from the real model. Waits follow events, never a clock.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <thread>

#include "domain/planning/chosen_nights.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/planner_run_support.hpp"
#include "ui/planner_support.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_worker.hpp"

namespace corvane::test {
namespace {

using ui::planning::PlannerPage;

// The leap year among the roadmap's seven year buttons, and a common year beside it.
int leap_year() {
  // The scan starts three years back and stops at the first leap year. In 2026 it begins at 2023
  // and returns 2024.
  const int now = QDate::currentDate().year();
  int year = now - 3;
  while (!QDate::isLeapYear(year)) ++year;
  return year;
}
// A neighbour of a leap year is a common year. The upper bound keeps it among the year buttons: in
// 2026, 2024 + 1 = 2025 is within 2029, so 2025 is used.
int common_year() { return leap_year() + (leap_year() + 1 <= QDate::currentDate().year() + 3 ? 1 : -1); }

// Tests set windows and gates first, then build the page, start a run by its button and wait until
// its thread pointer is null. The same button cancels a live run.
class PlannerRunTest : public PlannerTest {
 protected:
  // The order matters when an assertion has ended a test mid-run. A worker still waiting at a gate
  // could never finish, so the gates open before shutdown stops the runs.
  void TearDown() override {
    for (auto& [date, gate] : gates) gate->open();
    // The page is null if a test stopped before creating one.
    if (p) p->shutdown();
    // Events still queued are delivered while the page exists, and only then is it destroyed.
    QCoreApplication::sendPostedEvents();
    p.reset();
    PlannerTest::TearDown();
  }

  // Munich (and Vienna), the Ha filter and M 42 on the night `date`; the runs' nights chosen.
  PlannerPage& ha_page(const QDate& date, bool duo = false) {
    berlin_site();
    // Vienna comes second in the site lists. Tests choose it as index 1 and return to the first
    // site with index 0.
    add_site({.name = "Vienna", .latitude = 48.2, .longitude = 16.37, .sqm = 20.8, .timezone = "Europe/Vienna"});
    duo ? describe_duo() : describe_ha();
    p = page();
    p->set_night_model(chosen_model());
    p->date()->setDate(date);
    p->reload();
    // The single-night part and the roadmap each have their own target search, so both must be
    // filled before either run can start.
    p->search_field()->setText(QStringLiteral("M 42"));
    p->find_button()->click();
    p->schedule_search()->setText(QStringLiteral("M 42"));
    p->schedule_find_button()->click();
    return *p;
  }
  // The hook captures this fixture, so the model must not be used after the fixture is gone.
  planning_model::NightModel chosen_model() {
    chosen.before_night = [this](QDate date) {
      // The lookup uses find, so a night without a gate adds no entry and passes straight through.
      // It can happen on a worker thread, so the map must stay unchanged during a run: place gates
      // before starting and remove them after the run is idle.
      const auto found = gates.find(date);
      if (found != gates.end()) found->second->wait();
    };
    return chosen.model();
  }
  // Call this before the run starts. The reference stays valid until the date is held again or its
  // entry is erased; adding gates for other dates does not move it. Once opened, a gate also lets
  // later runs through.
  NightGate& hold(const QDate& date) {
    auto& gate = gates[date];
    gate = std::make_unique<NightGate>();
    return *gate;
  }
  // Keys are line names such as Ha or OIII. Lines set earlier for the same night remain unless
  // they are named again.
  void window(const QDate& date, std::map<std::string, double> minutes) {
    for (const auto& [key, value] : minutes) chosen.on(date).windows[key] = ChosenNights::minutes(date, value);
  }

  ui::planning::PlannerCalendar& calendar() { return *p->calendar(); }
  // One click starts a comparison, and a second click during the run asks it to cancel.
  void compare() { calendar().action->click(); }
  // Waiting on the thread pointer rather than on the finished signal matters, because finished
  // arrives while the thread is still ending and the button still has its running text.
  void wait_calendar_idle() {
    wait_for([this] { return p->calendar_thread() == nullptr; });
  }
  void wait_schedule_idle() {
    wait_for([this] { return p->schedule_thread() == nullptr; });
  }
  // Waits until the run reported night `done`.
  static void wait_progress(QSignalSpy& spy, int done) {
    // The comparison is "at least" because reports may arrive several at a time. A night is
    // reported before its gate is passed, so a test can wait for the held night itself without
    // blocking forever.
    wait_for([&] { return !spy.isEmpty() && spy.last().at(0).toInt() >= done; });
  }
  // The lookup is by year number and throws for a year without a button, so pass only years within
  // the offered range.
  void year(int value) { p->schedule_year_buttons().at(value)->click(); }

  ChosenNights chosen;
  std::map<QDate, std::unique_ptr<NightGate>> gates;
  std::unique_ptr<PlannerPage> p;
};

TEST_F(PlannerRunTest, CalendarComparesTheThreeMonthsAroundTheNight) {
  struct Case {
    QDate night;
    int nights;
    QString summary;
  };
  const QDate july(2026, 7, 10);
  // The range is the month before, the month of the night and the month after. March 2026 gives 28
  // + 31 + 30 = 89, March 2028 has a 29-day February and gives 90, and July gives 30 + 31 + 31 =
  // 92.
  const std::vector<Case> cases = {
      {QDate(2026, 3, 15), 89, "0 usable nights · 0 min total · best night 0 min."},
      {QDate(2028, 3, 1), 90, "0 usable nights · 0 min total · best night 0 min."},
      {july, 92, "2 usable nights · 180 min total · best night 120 min."},
  };
  // Both windows lie outside the first two ranges, which therefore total zero. In the July range
  // they add up to 120 + 60 = 180 minutes, with 120 as the best night.
  window(QDate(2026, 7, 1), {{"Ha", 120.0}});
  window(QDate(2026, 8, 31), {{"Ha", 60.0}});
  ha_page(cases[0].night);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.night.toString(Qt::ISODate).toStdString());
    p->date()->setDate(c.night);
    // The spies are created anew for each case, after the date change, so their counts cover this
    // run alone.
    QSignalSpy started(p->work(), &ui::kit::WorkReporter::started);
    QSignalSpy progress(p->work(), &ui::kit::WorkReporter::progress);
    QSignalSpy finished(p->work(), &ui::kit::WorkReporter::finished);
    compare();
    // The thread exists as soon as the click returns, so the running state can be checked before
    // any event is processed.
    ASSERT_NE(p->calendar_thread(), nullptr);
    EXPECT_EQ(p->calendar_thread()->objectName(), "planner-calendar");
    EXPECT_EQ(calendar().summary->text(), QStringLiteral("Comparing %1 nights…").arg(c.nights));
    EXPECT_EQ(calendar().action->text(), "Cancel comparison");
    EXPECT_FALSE(calendar().progress->isHidden());
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], (QList<QVariant>{"Comparing the months…", c.nights}));
    wait_calendar_idle();

    ASSERT_EQ(progress.size(), c.nights);
    // Both ends of the range are inclusive: the first and last reports carry exactly these dates.
    const auto [first, last] = calendar().range();
    EXPECT_EQ(progress[0], (QList<QVariant>{1, c.nights, first.toString(Qt::ISODate)}));
    EXPECT_EQ(progress.last(), (QList<QVariant>{c.nights, c.nights, last.toString(Qt::ISODate)}));
    // The first arg call replaces both %1 marks, which leaves %2 for the date. For July the text
    // is "92 of 92 · 2026-08-31".
    EXPECT_EQ(calendar().progress->text(), QStringLiteral("%1 of %1 · %2").arg(c.nights).arg(last.toString(Qt::ISODate)));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("%1 nights compared").arg(c.nights));
    EXPECT_EQ(calendar().summary->text(), c.summary);
    EXPECT_EQ(calendar().heatmap->values().size(), static_cast<size_t>(c.nights));
    EXPECT_EQ(calendar().action->text(), "Compare 3 months");
    EXPECT_TRUE(calendar().action->isEnabled());
    EXPECT_TRUE(calendar().progress->isHidden());
    EXPECT_EQ(p->calendar_worker(), nullptr);
  }
  // The July run: brightest for the best night, a step by share for the other, darkest without.
  const auto& cards = calendar().heatmap->cards();
  // The cards follow the range, so index 1 is July and index 2 August. The colour is relative to
  // the best night: 120 of 120 gives step 4, 60 of 120 gives step 2, and zero minutes gives step
  // 0.
  EXPECT_EQ(cards[1]->step_of(QDate(2026, 7, 1)), 4);
  EXPECT_EQ(cards[2]->step_of(QDate(2026, 8, 31)), 2);
  EXPECT_EQ(cards[1]->step_of(QDate(2026, 7, 2)), 0);
  EXPECT_EQ(calendar().heatmap->values().at(QDate(2026, 8, 31)).detail, "60 min usable");
  EXPECT_EQ(calendar().heatmap->values().at(QDate(2026, 7, 2)).detail, "0 min usable");
}

TEST_F(PlannerRunTest, CalendarRefusesAnIncompleteContextAndKeepsItsColours) {
  ha_page(QDate(2026, 7, 10));
  compare();
  wait_calendar_idle();
  // This full heatmap is the baseline. Without it, the later size check could not show that a
  // refusal leaves the old colours in place.
  ASSERT_EQ(calendar().heatmap->values().size(), 92u);
  {
    // The signal is blocked so that the page is not told of the emptied filter. The click is then
    // the first moment at which the incomplete choice is noticed.
    const QSignalBlocker quiet(p->filter());
    p->filter()->setCurrentIndex(-1);
  }
  QSignalSpy started(p->work(), &ui::kit::WorkReporter::started);
  compare();
  EXPECT_EQ(calendar().summary->text(),
            "Pick a target, a site with a known sky brightness and a described filter first.");
  // The refusal comes before any work: no thread is created and no start is announced.
  EXPECT_EQ(p->calendar_thread(), nullptr);
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(calendar().heatmap->values().size(), 92u);
  EXPECT_EQ(calendar().action->text(), "Compare 3 months");
}

// No chosen model is set here, so the page's own model meets a right ascension of 400 degrees and
// refuses it inside the worker. Both runs must carry that message to their summary and return to
// idle.
TEST_F(PlannerRunTest, RealModelRefusalFailsTheRuns) {
  berlin_site();
  describe_ha();
  positioned_project("Beyond", 400.0, 10.0);
  p = page();
  p->date()->setDate(QDate(2026, 7, 10));
  p->reload();
  // The rest of the test depends on the archive project being the current target, so a different
  // match stops it here.
  ASSERT_EQ(p->matches()->currentText(), "Beyond  (from the archive)");
  // One spy serves both runs: entry 0 belongs to the comparison and entry 1 to the roadmap.
  QSignalSpy failed(p->work(), &ui::kit::WorkReporter::failed);
  compare();
  wait_calendar_idle();
  const QString text = QStringLiteral("right ascension 400.0° lies outside [0, 360) degrees");
  EXPECT_EQ(calendar().summary->text(), text);
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0], (QList<QVariant>{"Month comparison failed", text}));
  EXPECT_TRUE(calendar().heatmap->values().empty());
  EXPECT_EQ(calendar().action->text(), "Compare 3 months");

  p->schedule_action()->click();
  EXPECT_FALSE(p->schedule_search()->isEnabled());
  wait_schedule_idle();
  EXPECT_EQ(p->schedule_summary()->text(), text);
  ASSERT_EQ(failed.size(), 2);
  EXPECT_EQ(failed[1], (QList<QVariant>{"Project roadmap failed", text}));
  // A failure must unlock the inputs just as a normal ending does, or the roadmap could not be
  // tried again.
  EXPECT_TRUE(p->schedule_search()->isEnabled());
  EXPECT_TRUE(p->schedule_action()->isEnabled());
  EXPECT_EQ(p->schedule_action()->text(), "Build project roadmap");
  EXPECT_FALSE(p->schedule_result().has_value());
}

TEST_F(PlannerRunTest, InputChangeCancelsTheComparisonAndDropsALateResult) {
  // Held on the third night, or on the last one (a cancel then comes too late to stop the run).
  struct Case {
    const char* name;
    QDate held;
    bool by_user;
    QString summary;
    size_t values;
  };
  // On the last night the run can no longer be stopped early, so the outcome depends on who
  // cancelled. After an input change the result is dropped, because it belongs to the old site.
  // After the user's own cancel the inputs still match, so all 92 nights are kept.
  const std::vector<Case> cases = {
      {"site changed mid-run", QDate(2026, 6, 3), false, "Heatmap comparison cancelled.", 0},
      {"site changed on the last night", QDate(2026, 8, 31), false, "Heatmap comparison cancelled.", 0},
      {"own cancel on the last night", QDate(2026, 8, 31), true,
       "0 usable nights · 0 min total · best night 0 min.", 92},
  };
  ha_page(QDate(2026, 7, 10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The site cases start on index 1 so that the later switch to index 0 is a real change. The
    // user's case stays on index 0 throughout.
    p->site()->setCurrentIndex(c.by_user ? 0 : 1);
    NightGate& gate = hold(c.held);
    QSignalSpy progress(p->work(), &ui::kit::WorkReporter::progress);
    QSignalSpy finished(p->work(), &ui::kit::WorkReporter::finished);
    QString action_at_end;
    // The probe reads the button text at the moment finished is delivered. It captures locals of
    // this loop pass by reference, so it must be disconnected before the pass ends.
    const auto probe = QObject::connect(p->work(), &ui::kit::WorkReporter::finished, p.get(),
                               [&] { action_at_end = calendar().action->text(); });
    compare();
    // Night 1 is 1 June. Holding 3 June gives 2 + 1 = 3, and holding 31 August gives 91 + 1 = 92.
    wait_progress(progress, static_cast<int>(QDate(2026, 6, 1).daysTo(c.held)) + 1);
    if (c.by_user) {
      // The user's cancel locks the button until the run ends, while an input change leaves it
      // enabled with its cancel text.
      compare();
      EXPECT_EQ(calendar().action->text(), "Cancelling…");
      EXPECT_FALSE(calendar().action->isEnabled());
    } else {
      p->site()->setCurrentIndex(0);
      EXPECT_EQ(calendar().summary->text(), "Planning inputs changed; cancelling the old month comparison.");
      EXPECT_EQ(calendar().action->text(), "Cancel comparison");
      EXPECT_TRUE(calendar().action->isEnabled());
    }
    gate.open();
    wait_calendar_idle();
    QObject::disconnect(probe);
    // The worker has ended, so the map can be changed. The gate reference above is invalid from
    // here on.
    gates.clear();
    EXPECT_EQ(calendar().summary->text(), c.summary);
    EXPECT_EQ(calendar().heatmap->values().size(), c.values);
    ASSERT_EQ(finished.size(), 1);
    if (!c.by_user) {
      EXPECT_EQ(finished[0][0].toString(), "Month comparison cancelled");
      EXPECT_EQ(action_at_end, "Cancel comparison");  // until the thread has ended
    }
    EXPECT_EQ(calendar().action->text(), "Compare 3 months");
    EXPECT_TRUE(calendar().action->isEnabled());
  }
}

TEST_F(PlannerRunTest, PickingANightKeepsTheCalendarATypedDateRecentresIt) {
  ha_page(QDate(2026, 7, 10));
  compare();
  wait_calendar_idle();
  const auto range = calendar().range();
  // The heatmap's signal is emitted by hand after the selection, so the page receives a pick
  // without mouse events.
  const auto pick = [&](const QDate& date) {
    calendar().heatmap->select_date(date);
    emit calendar().heatmap->night_activated(date);
  };
  const int before = evaluations;
  pick(QDate(2026, 6, 5));
  EXPECT_EQ(p->date()->date(), QDate(2026, 6, 5));
  // A new night is evaluated exactly once. A second evaluation would mean that the date change and
  // the pick were both acted on.
  EXPECT_EQ(evaluations, before + 1);
  // Centred on 5 June the range would be May to July. It must stay June to August, or the pick
  // would throw away the colours it was made from.
  EXPECT_EQ(calendar().range(), range);
  EXPECT_EQ(calendar().heatmap->values().size(), 92u);
  EXPECT_EQ(calendar().heatmap->selected_date(), QDate(2026, 6, 5));
  pick(QDate(2026, 6, 5));  // the current date: nothing
  EXPECT_EQ(evaluations, before + 1);

  p->date()->setDate(QDate(2026, 8, 20));  // typed into the calendar's last month
  // A typed date recentres even when it lies inside the present range: 20 August moves June to
  // August on to July to September.
  EXPECT_EQ(calendar().range(), ui::planning::MonthIslandHeatmap::three_month_range(QDate(2026, 8, 20)));
  EXPECT_TRUE(calendar().heatmap->values().empty());
  EXPECT_EQ(calendar().summary->text(), "Calculate the three months to colour nights by their usable window.");
  // The calendar is filled again so that the next date change has values to drop.
  compare();
  wait_calendar_idle();
  p->date()->setDate(QDate(2026, 10, 2));  // two months away
  EXPECT_EQ(calendar().range().first, QDate(2026, 9, 1));
  EXPECT_TRUE(calendar().heatmap->values().empty());
  EXPECT_EQ(calendar().heatmap->selected_date(), QDate(2026, 10, 2));
}

TEST_F(PlannerRunTest, RoadmapOfALeapYearAndACommonOne) {
  const int leap = leap_year();
  const int common = common_year();
  // A dual filter needs both lines, so the shorter window counts: 60 minutes on 1 January, 30 on 5
  // March, and 10 on 1 June of the common year.
  window(QDate(leap, 1, 1), {{"Ha", 120.0}, {"OIII", 60.0}});
  window(QDate(leap, 3, 5), {{"Ha", 30.0}, {"OIII", 90.0}});
  window(QDate(common, 6, 1), {{"Ha", 10.0}, {"OIII", 10.0}});
  ha_page(QDate(2026, 7, 10), true);
  year(leap);
  QSignalSpy started(p->work(), &ui::kit::WorkReporter::started);
  QSignalSpy finished(p->work(), &ui::kit::WorkReporter::finished);
  p->schedule_action()->click();
  ASSERT_NE(p->schedule_thread(), nullptr);
  EXPECT_EQ(p->schedule_thread()->objectName(), "planner-schedule");
  EXPECT_EQ(p->schedule_summary()->text(), "Comparing Duo 7nm across 366 nights and 1 goal…");
  EXPECT_EQ(p->schedule_action()->text(), "Cancel roadmap");
  // The inputs stay locked during the run, so the result cannot belong to other choices than those
  // shown.
  for (const auto& [value, button] : p->schedule_year_buttons()) EXPECT_FALSE(button->isEnabled()) << value;
  for (QWidget* control : std::initializer_list<QWidget*>{p->schedule_matches(), p->schedule_site(),
                                                          p->schedule_filter(), p->schedule_search()})
    EXPECT_FALSE(control->isEnabled());
  EXPECT_EQ(started[0], (QList<QVariant>{"Building project roadmap…", 366}));
  wait_schedule_idle();

  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0].toString(), "366 roadmap nights calculated");
  EXPECT_EQ(p->schedule_heatmap()->month_count(), 12);
  EXPECT_EQ(p->schedule_selected_date(), QDate(leap, 1, 1));
  EXPECT_EQ(p->schedule_summary()->text(),
            "Duo 7nm: 2 of 366 nights offer an exposure window. Selected: " +
                QString::fromStdString(quantities::weekday_date(QDate(leap, 1, 1).toString(Qt::ISODate).toStdString())) + ".");
  // The dual filter's shorter line decides.
  EXPECT_EQ(p->schedule_heatmap()->values().at(QDate(leap, 1, 1)).minutes, 60.0);
  EXPECT_EQ(p->schedule_heatmap()->values().at(QDate(leap, 3, 5)).detail, "30 min usable");
  EXPECT_EQ(p->schedule_heatmap()->values().at(QDate(leap, 3, 6)).detail, "No exposure window");
  // The reference is used again after another night is picked, when the same model must have lost
  // its row.
  ui::kit::RecordTableModel& table = *p->schedule_window_model();
  ASSERT_EQ(table.rowCount(), 1);
  EXPECT_EQ(table.data(table.index(0, 1)).toString(), "60 min");
  EXPECT_EQ(table.data(table.index(0, 2)).toString(), "23:00–00:00");  // 22:00 UTC in Munich's winter
  for (const auto& [value, button] : p->schedule_year_buttons()) EXPECT_TRUE(button->isEnabled()) << value;
  EXPECT_TRUE(p->schedule_search()->isEnabled());
  EXPECT_EQ(p->schedule_action()->text(), "Build project roadmap");
  EXPECT_TRUE(p->schedule_progress()->isHidden());

  // A night without a window: only its empty table; a day of no result changes nothing.
  emit p->schedule_heatmap()->night_activated(QDate(leap, 3, 6));
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_TRUE(p->schedule_summary()->text().endsWith(
      QString::fromStdString(quantities::weekday_date(QDate(leap, 3, 6).toString(Qt::ISODate).toStdString())) + "."));
  EXPECT_EQ(p->schedule_window_stack()->currentIndex(), 1);

  // Changing the year drops the result and the selection, so the night activated next has nothing
  // to show.
  year(common);
  EXPECT_FALSE(p->schedule_result().has_value());
  const QString idle = p->schedule_summary()->text();
  emit p->schedule_heatmap()->night_activated(QDate(common, 6, 1));
  EXPECT_FALSE(p->schedule_selected_date().has_value());
  EXPECT_EQ(p->schedule_summary()->text(), idle);
  p->schedule_action()->click();
  wait_schedule_idle();
  // The spy has covered both runs since the first one, so the second ending is its last entry.
  EXPECT_EQ(finished.last()[0].toString(), "365 roadmap nights calculated");
  EXPECT_EQ(p->schedule_result()->nights.size(), 365u);
  // The only window of this year is on 1 June, yet 1 January is selected: a selected night need
  // not have a window.
  EXPECT_EQ(p->schedule_selected_date(), QDate(common, 1, 1));
}

TEST_F(PlannerRunTest, RoadmapRefusalsAskedForAnyway) {
  berlin_site();
  p = page();
  p->set_night_model(chosen_model());
  p->reload();
  // The signal is emitted directly because click() does nothing on a disabled button. This way the
  // handler's own check is reached whatever the button's state.
  emit p->schedule_action()->clicked();
  EXPECT_EQ(p->schedule_summary()->text(), "Pick a target and a site with known sky brightness.");
  p->schedule_search()->setText(QStringLiteral("M 42"));
  p->schedule_find_button()->click();
  // The target is now set but no filter or equipment has been described, so the next check in
  // order refuses.
  emit p->schedule_action()->clicked();
  EXPECT_EQ(p->schedule_summary()->text(), "Choose described equipment or a filter.");
  EXPECT_EQ(p->schedule_thread(), nullptr);
}

TEST_F(PlannerRunTest, CancellingTheRoadmapAndInputsChangedUnderIt) {
  const int leap = leap_year();
  window(QDate(leap, 1, 1), {{"Ha", 120.0}});
  ha_page(QDate(2026, 7, 10));
  year(leap);
  NightGate* gate = &hold(QDate(leap, 1, 3));
  QSignalSpy progress(p->work(), &ui::kit::WorkReporter::progress);
  p->schedule_action()->click();
  wait_progress(progress, 3);
  p->schedule_action()->click();
  EXPECT_EQ(p->schedule_action()->text(), "Cancelling…");
  EXPECT_FALSE(p->schedule_action()->isEnabled());
  // The gate stays in the map but is open from now on, so the second run below passes 3 January
  // without stopping.
  gate->open();
  wait_schedule_idle();
  EXPECT_EQ(p->schedule_summary()->text(), "Project roadmap cancelled.");
  EXPECT_EQ(p->schedule_action()->text(), "Build project roadmap");
  EXPECT_TRUE(p->schedule_action()->isEnabled());
  EXPECT_TRUE(p->schedule_site()->isEnabled());
  // The nights calculated before the cancel are not kept as a partial roadmap.
  EXPECT_TRUE(p->schedule_heatmap()->values().empty());

  // A site change after a run drops it, so "When" never shows its nights on another clock.
  p->schedule_action()->click();
  wait_schedule_idle();
  ASSERT_TRUE(p->schedule_result().has_value());
  p->schedule_site()->setCurrentIndex(1);
  EXPECT_FALSE(p->schedule_result().has_value());
  EXPECT_EQ(p->schedule_window_model()->rowCount(), 0);
  EXPECT_TRUE(p->schedule_heatmap()->values().empty());
}

// The nights' reports reach the page in batches: still each one exactly once, in date order and
// before the run's ending, whether the run finishes or is cancelled mid-way.
TEST_F(PlannerRunTest, EveryNightIsReportedOnceInOrderBeforeTheEnding) {
  const int leap = leap_year();
  ha_page(QDate(2026, 7, 10));
  year(leap);
  const QDate first(leap, 1, 1);
  // January and February of a leap year have 31 + 29 = 60 nights, so 1 March is number 61.
  const QDate held(leap, 3, 1);  // night 61 of the leap year
  struct Case {
    const char* name;
    bool cancel;
    int nights;
    QString ending;
  };
  // The cancelled run expects 61 reports because the held night has already been announced when
  // the cancel arrives, and no night after it may start.
  const std::vector<Case> cases = {{"finished", false, 366, "366 roadmap nights calculated"},
                                   {"cancelled", true, 61, "Project roadmap cancelled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports and endings go into one list, so a single comparison proves the order between the
    // two signals as well as the count.
    QStringList log;
    const auto reported = QObject::connect(p->work(), &ui::kit::WorkReporter::progress,
                                           [&log](int done, int total, const QString& night) {
                                             log << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(night);
                                           });
    const auto ended =
        QObject::connect(p->work(), &ui::kit::WorkReporter::finished, [&log](const QString& text) { log << text; });
    NightGate* gate = c.cancel ? &hold(held) : nullptr;
    p->schedule_action()->click();
    if (gate) {
      wait_for([&] { return log.size() >= c.nights; });
      p->schedule_action()->click();
      gate->open();
    }
    wait_schedule_idle();
    // Both handlers write to the log of this loop pass and must be gone before it is destroyed.
    QObject::disconnect(reported);
    QObject::disconnect(ended);
    gates.erase(held);

    QStringList expected;
    for (int n = 1; n <= c.nights; ++n)
      expected << QStringLiteral("%1/366 %2").arg(n).arg(first.addDays(n - 1).toString(Qt::ISODate));
    expected << c.ending;
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(p->schedule_progress()->isHidden());
  }
}

TEST_F(PlannerRunTest, HandingOverAProjectDropsALiveRoadmap) {
  const int leap = leap_year();
  ha_page(QDate(2026, 7, 10));
  const int64_t project = positioned_project("Rosette", 98.0, 5.0);
  goals(project, {{.kind = "filter", .label = "Ha 7nm", .target_seconds = 3600.0}});
  year(leap);
  // The last night is held so that the hand-over finds the run live but too late to be cut short.
  // The result must still be dropped, since it was calculated for the earlier target.
  NightGate& gate = hold(QDate(leap, 12, 31));
  QSignalSpy progress(p->work(), &ui::kit::WorkReporter::progress);
  QSignalSpy finished(p->work(), &ui::kit::WorkReporter::finished);
  p->schedule_action()->click();
  wait_progress(progress, 366);
  p->plan_project(project);
  gate.open();
  wait_schedule_idle();
  EXPECT_EQ(finished.last()[0].toString(), "Project roadmap cancelled");
  EXPECT_EQ(p->schedule_summary()->text(), "Project roadmap cancelled.");
  EXPECT_FALSE(p->schedule_result().has_value());
  EXPECT_TRUE(p->schedule_heatmap()->values().empty());
}

TEST_F(PlannerRunTest, ReloadFallingBackToAnotherSiteDropsBothResults) {
  window(QDate(2026, 7, 1), {{"Ha", 120.0}});
  ha_page(QDate(2026, 7, 10));
  // The calendar and the roadmap have separate site choices, so both are moved to Vienna before
  // their runs.
  p->site()->setCurrentIndex(1);
  p->schedule_site()->setCurrentIndex(1);
  compare();
  wait_calendar_idle();
  p->schedule_action()->click();
  wait_schedule_idle();
  ASSERT_FALSE(calendar().heatmap->values().empty());
  ASSERT_TRUE(p->schedule_result().has_value());
  p->reload();  // the same choices: both stay
  EXPECT_FALSE(calendar().heatmap->values().empty());
  EXPECT_TRUE(p->schedule_result().has_value());
  // After this edit the reload no longer keeps Vienna selected. The fallback to index 0 must count
  // as a change of site and clear both results, though nobody touched the selectors.
  edit([](db::Session& s) { s.exec("UPDATE observing_site SET threshold_narrowband = 22.5 WHERE name = 'Vienna'"); });
  p->reload();
  EXPECT_EQ(p->site()->currentIndex(), 0);
  EXPECT_TRUE(calendar().heatmap->values().empty());
  EXPECT_FALSE(p->schedule_result().has_value());
  EXPECT_EQ(p->schedule_window_model()->rowCount(), 0);
}

TEST_F(PlannerRunTest, ShutdownStopsBothRunsAfterTheirCurrentNight) {
  const int leap = leap_year();
  ha_page(QDate(2026, 7, 10));
  year(leap);
  // Each run waits on its second night until the page has asked it to cancel.
  std::atomic<ui::planning::PlannerWorker*> calendar_worker{nullptr}, schedule_worker{nullptr};
  // The counter and the worker pointers are shared between the test thread and two worker threads,
  // hence the atomics.
  std::atomic<int> nights{0};
  // The hook captures locals by reference, so both runs must have ended before this test returns;
  // the shutdown call below sees to that.
  chosen.before_night = [&](QDate date) {
    ++nights;
    // The year tells the runs apart: the calendar covers June to August 2026, and 2026 is not a
    // leap year.
    const auto* worker = date.year() == leap ? &schedule_worker : &calendar_worker;
    // Only the second night of each run waits. The loop below also covers a null pointer, because
    // a run can reach that night before the test has stored its worker.
    if (date != QDate(leap, 1, 2) && date != QDate(2026, 6, 2)) return;
    while (!worker->load() || !worker->load()->cancel_requested()) std::this_thread::yield();
  };
  // The page is given a model again because the hook has been replaced since the first one was
  // made.
  p->set_night_model(chosen.model());
  QSignalSpy progress(p->work(), &ui::kit::WorkReporter::progress);
  compare();
  calendar_worker = p->calendar_worker();
  p->schedule_action()->click();
  schedule_worker = p->schedule_worker();
  // Each run can report at most two nights while its second is held, so four reports mean that
  // both have reached their waiting night.
  wait_for([&] { return progress.size() >= 4; });
  // The cancel requests made here release the waiting loops. Both thread pointers must be null on
  // return, without a further wait for events.
  p->shutdown();
  EXPECT_EQ(p->calendar_thread(), nullptr);
  EXPECT_EQ(p->schedule_thread(), nullptr);
  EXPECT_EQ(nights.load(), 4);  // two nights each: the one running when cancel came, and the first
}

}  // namespace
}  // namespace corvane::test
