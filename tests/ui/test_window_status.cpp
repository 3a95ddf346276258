// The status bar's totals and work reports, the slow-step notice on an injected clock, and the
// theme and language choices the window holds.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTreeWidget>

#include "domain/ingest/catalogue_queries.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window_support.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;
using ui::window::StatusBar;

namespace {

using Status = WindowTest;

// Places are replaced in a single pass: inserted text is not scanned again, and a place without a
// value, or a brace that never closes, is copied as it stands.
TEST(Fill, PlacesAreFilledOnceAndUnknownOnesStay) {
  using ui::window::fill;
  // The step's value contains {seconds} itself. Only the template's own {seconds} turns into 6, so
  // a file name with braces is shown unaltered.
  EXPECT_EQ(fill("{step} — {seconds} s on this one", {{"step", "a{seconds}.fits"}, {"seconds", "6"}}),
            QStringLiteral("a{seconds}.fits — 6 s on this one"));
  // {b} inserts the text {a}, which stays although a has a value. {c} has no value and the last
  // brace opens no place, so both remain.
  EXPECT_EQ(fill("{a}{b} {c} {", {{"a", "1"}, {"b", "{a}"}}), QStringLiteral("1{a} {c} {"));
  EXPECT_EQ(fill("", {{"a", "1"}}), QString());
}

TEST_F(Status, TotalsReadTheCatalogue) {
  add_lights(1, 300.0, 1024);
  MainWindow window(test_workspaces());
  // The first totals arrive after the constructor returns, so the test waits for the placeholder
  // text to go before it compares the labels.
  ASSERT_TRUE(wait_until([&] { return window.status()->archive_label()->text() != "Loading archive overview…"; }));
  EXPECT_EQ(window.status()->archive_label()->text(), QStringLiteral("1 frame, 1 light, 5 min integration"));
  EXPECT_EQ(window.status()->storage_label()->text(), QStringLiteral("1 KB"));

  // Together with the first frame this makes 12 × 300 s = 3600 s, shown as 1 h 00 min, and 11 MB
  // plus 1 KB, which rounds to 11.0 MB.
  add_lights(11, 300.0, 1024 * 1024);
  window.refresh();
  // There is no wait here: refresh() has to bring the labels up to date before it returns.
  EXPECT_EQ(window.status()->archive_label()->text(), QStringLiteral("12 frames, 12 lights, 1 h 00 min integration"));
  EXPECT_EQ(window.status()->storage_label()->text(), QStringLiteral("11.0 MB"));
}

// Requests made during a running read are merged into one follow-up read, and only the newest
// result is handed on.
TEST_F(Status, TotalsRequestsWhileAReadRunsCostOneMoreRead) {
  add_lights(3, 60.0, 10);
  task_controller::TaskController runtime(db::init());
  ASSERT_TRUE(wait_until([&] { return runtime.is_ready(); }));
  ui::tasks::CatalogueRead reader(&runtime, [engine = db::init()]() -> std::any {
    return catalogue_queries::totals(engine);
  });
  int answers = 0;
  // Counts each answer the runtime gives for this reader's key, including one the reader does not
  // pass on; loaded below holds only the results it emits.
  QObject::connect(&runtime, &task_controller::TaskController::values_loaded, &reader,
          [&](const std::string& key, const std::any&, const std::string&) { answers += key == reader.key() ? 1 : 0; });
  std::vector<stats::ArchiveTotals> loaded;
  QObject::connect(&reader, &ui::tasks::CatalogueRead::loaded, &reader,
          [&](const std::any& totals) { loaded.push_back(std::any_cast<stats::ArchiveTotals>(totals)); });
  // The first request starts a read and the other two share one more. That gives two answers but a
  // single loaded signal, because the first answer is already outdated when it arrives.
  reader.request();
  reader.request();
  reader.request();
  // Both conditions are needed: a result must have come, and no further read may be pending that
  // could still change the counts.
  ASSERT_TRUE(wait_until([&] { return !loaded.empty() && !reader.in_flight(); }));
  EXPECT_EQ(answers, 2);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.front().frames, 3);

  runtime.shutdown();
  reader.request();  // nothing is sent while the runtime no longer accepts work
  EXPECT_FALSE(reader.in_flight());
  EXPECT_EQ(runtime.drain(WAIT_MS).state, task_controller::DrainState::CLOSED);
}

TEST_F(Status, WorkIsReportedStepByStepWithTheSlowStepNotice) {
  double now = 100.0;
  // The status bar measures steps on this clock, so adding to now moves time without any real
  // waiting.
  clock::set_monotonic_source([&now] { return now; });
  MainWindow window(test_workspaces());
  StatusBar& bar = *window.status();
  ui::kit::WorkReporter& work = page_of(window, Section::OVERVIEW)->reporter;

  emit work.started(QStringLiteral("Reading headers…"), 0);
  EXPECT_FALSE(bar.progress_bar()->isHidden());
  EXPECT_EQ(bar.progress_bar()->maximum(), 0);  // busy indicator
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("Reading headers…"));
  EXPECT_TRUE(bar.slow_step_timer_active());

  emit work.progress(3, 10, QStringLiteral("a.fits"));
  EXPECT_EQ(bar.progress_bar()->maximum(), 10);
  EXPECT_EQ(bar.progress_bar()->value(), 3);
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("3/10  a.fits"));
  // 4.9 s after the step began there is no notice yet, while 6.0 s brings one. The check is called
  // directly instead of waiting for the timer.
  now += 4.9;
  bar.check_slow_step();
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("3/10  a.fits"));
  now += 1.1;  // 6 s on this file
  bar.check_slow_step();
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("3/10  a.fits — 6 s on this one"));
  // At 7 s the notice is replaced, not appended to the earlier one, so the message has to be
  // rebuilt from the plain step text.
  now += 1.0;
  bar.check_slow_step();
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("3/10  a.fits — 7 s on this one"));

  // The next file starts the count again.
  emit work.progress(4, 10, QStringLiteral("b.fits"));
  // Only 1 s has passed for b.fits. Had the count run on from a.fits it would stand at 8 s and the
  // notice would show.
  now += 1.0;
  bar.check_slow_step();
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("4/10  b.fits"));

  emit work.finished(QStringLiteral("4 added"));
  EXPECT_TRUE(bar.progress_bar()->isHidden());
  EXPECT_FALSE(bar.slow_step_timer_active());
  EXPECT_EQ(bar.currentMessage(), QStringLiteral("4 added"));
  // Finishing with an empty text must clear the message, or "Again" would stay in the bar after
  // the work has ended.
  emit work.started(QStringLiteral("Again"), 2);
  emit work.finished(QString());
  EXPECT_TRUE(bar.currentMessage().isEmpty());
}

TEST_F(Status, AFailureEndsTheWorkWithACriticalBox) {
  MainWindow window(test_workspaces());
  StatusBar& bar = *window.status();
  ui::kit::WorkReporter& work = page_of(window, Section::OVERVIEW)->reporter;
  emit work.started(QStringLiteral("Reading headers…"), 5);
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The answerer has to be in place before failed is emitted, because the box is modal and is
  // answered inside that emit. The values are copied out since the box is closed right afterwards.
  answer_next_modal([&](QWidget& modal) {
    auto& box = dynamic_cast<QMessageBox&>(modal);
    title = box.windowTitle();
    text = box.text();
    icon = box.icon();
  });
  emit work.failed(QStringLiteral("Scan failed"), HOSTILE);
  EXPECT_EQ(title, QStringLiteral("Scan failed"));
  // The failure text must reach the box unchanged, character for character.
  EXPECT_EQ(text, HOSTILE);
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_TRUE(bar.progress_bar()->isHidden());
  EXPECT_FALSE(bar.slow_step_timer_active());
  EXPECT_TRUE(bar.currentMessage().isEmpty());
}

TEST_F(Status, TheThemeActionSwitchesAndRemembersTheDesign) {
  MainWindow window(test_workspaces());
  window.select_section(Section::SETTINGS);
  TestPage& settings = *page_of(window, Section::SETTINGS);
  QAction& action = *window.theme_action();
  // The action's text names the design it would switch to, while its check mark tells whether the
  // light one is active. In the dark theme it therefore reads "Light design" and is unchecked.
  EXPECT_EQ(action.text(), QStringLiteral("Light design"));
  EXPECT_FALSE(action.isChecked());
  // A copy taken before the switch; a different cacheKey afterwards shows that the rail's icons
  // were drawn anew for the other theme.
  const QIcon dark_icon = window.navigation()->item(Section::SITES)->icon(0);

  emit settings.theme_selected(true);
  EXPECT_EQ(ui::theme::active_mode(), QStringLiteral("light"));
  EXPECT_EQ(action.text(), QStringLiteral("Dark design"));
  EXPECT_TRUE(action.isChecked());
  EXPECT_EQ(settings.calls.last(), QStringLiteral("refresh_appearance_icons"));
  EXPECT_NE(window.navigation()->item(Section::SITES)->icon(0).cacheKey(), dark_icon.cacheKey());
  EXPECT_EQ(window.current_section(), Section::SETTINGS);

  // The number of recorded calls is kept so that choosing the active theme again can be shown to
  // reach the page with no further call.
  const int calls = static_cast<int>(settings.calls.size());
  emit settings.theme_selected(true);  // already light: nothing
  EXPECT_EQ(settings.calls.size(), calls);

  // A second window starts from the stored choice. Its page must be told the mode and language
  // before any other call, hence the check on the first recorded entry.
  MainWindow next(test_workspaces({Section::SETTINGS}));
  EXPECT_TRUE(next.theme_action()->isChecked());
  EXPECT_EQ(page_of(next, Section::SETTINGS)->calls.first(), QStringLiteral("set_appearance light system"));
  emit page_of(next, Section::SETTINGS)->theme_selected(false);
  EXPECT_EQ(ui::theme::active_mode(), QStringLiteral("dark"));
}

TEST_F(Status, ALanguageChoiceIsStoredAndAnnouncedOnce) {
  MainWindow window(test_workspaces());
  EXPECT_TRUE(window.language_action("system")->isChecked());
  int boxes = 0;
  QString text;
  // Installed before the choice is made, because the restart message is a modal box that would
  // otherwise wait for a user.
  answer_next_modal([&](QWidget& modal) {
    ++boxes;
    text = dynamic_cast<QMessageBox&>(modal).text();
  });
  window.select_section(Section::SETTINGS);
  emit page_of(window, Section::SETTINGS)->language_selected(QStringLiteral("de"));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, QStringLiteral("Restart CORVANE to apply the new interface language."));
  EXPECT_TRUE(window.language_action("de")->isChecked());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("CORVANE 0.9.58"));  // nothing else changes

  // This answerer should stay unused: if either call below opened a box, boxes would become 2.
  // TearDown removes it before the next test.
  answer_next_modal([&](QWidget&) { ++boxes; });
  window.set_interface_language(QStringLiteral("de"));  // the stored one: no message
  window.set_interface_language(QStringLiteral("fr"));  // not offered: ignored
  // Gives a box that was queued through the event loop the chance to appear before the count is
  // compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes, 1);
  MainWindow next(test_workspaces());
  EXPECT_TRUE(next.language_action("de")->isChecked());
}

}  // namespace
