// The "Measure frames" task as the window starts it: a page asks, the runtime runs the one task
// (a second request follows it), the outcome is one status-bar line and every page reads again;
// a frame that cannot be read is named in the task's details and not read again; a completed import queues the task
// only while the person's switch is on.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QTest>

#include "db/crud.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/tasks/task_text.hpp"
#include "domain/tidying/hygiene.hpp"
#include "platform/settings.hpp"
#include "ui/import_support.hpp"
#include "ui/ingest/scan_options_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/measure/measure_service.hpp"
#include "ui/window/import_flows.hpp"
#include "ui/window/measure_flows.hpp"
#include "ui/window/status_bar.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;

namespace {

// Fixture that judges each run from several sides: the database, the runtime's task snapshots, the
// status bar text and the pages' reload counters. The task works in the background, so a test
// waits for its outcome before it looks at any of them.
class MeasureWindow : public ImportUiTest {
 protected:
  // The window gets the runtime as a pointer and does not own it. The caller owns the window and
  // calls shutdown() before letting it go. Only the two sections named here are asked for, so
  // page_of() is used with these two.
  std::unique_ptr<MainWindow> open_window(task_controller::TaskController& rt) {
    auto window = std::make_unique<MainWindow>(test_workspaces({Section::OVERVIEW, Section::CALIBRATION}));
    window->resize(1600, 1000);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->bind_tasks(&rt);
    return window;
  }
  // Scans straight into the database, past the window's import flow, so no measurement can be
  // queued as a side effect and the tests that use this start with none.
  void import_now() {
    db::session_scope(db::init(), [&](db::Session& s) { scanner::scan_folder(s, captures().string()); });
  }
  // Counts frames that carry a measurement time; a frame whose pixels could not be read has none
  // and is left out.
  static int64_t measured() {
    return db::session_scope(db::init(), [](db::Session& s) {
      return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM frame WHERE quality_measured_at IS NOT NULL"));
    });
  }
  // Keeps the runtime's own order. The tests take front() as the first run and back() as the
  // latest.
  static std::vector<tasks::Snapshot> measure_tasks(task_controller::TaskController& rt) {
    std::vector<tasks::Snapshot> out;
    for (const tasks::Snapshot& s : rt.snapshots()) {
      if (s.spec.kind == measure_frames::KIND) out.push_back(s);
    }
    return out;
  }
  static QString message(MainWindow& window) { return window.status()->currentMessage(); }
  // The section's page must be a TestPage; for any other class the cast yields null, which must
  // not be dereferenced.
  static TestPage& page_of(MainWindow& window, Section section) {
    return *dynamic_cast<TestPage*>(window.page(section));
  }
};

TEST_F(MeasureWindow, APageAsksAndTheTaskMeasuresEveryFrame) {
  write_captures(3);
  import_now();
  task_controller::TaskController& rt = runtime();
  auto window = open_window(rt);
  TestPage& calibration = page_of(*window, Section::CALIBRATION);
  window->select_section(Section::CALIBRATION);
  // Read after the section is selected, so that a reload caused by the selection itself is not
  // taken for one caused by the measurement.
  const int reloads = calibration.reloads;

  emit calibration.measure_requested();
  emit calibration.measure_requested();  // the same task, followed
  // Checked before any waiting: two requests in a row leave one task, not two.
  ASSERT_EQ(measure_tasks(rt).size(), 1U);
  EXPECT_EQ(task_text::TaskText().kind(measure_frames::KIND), "Measure frames");
  ASSERT_TRUE(wait_until([&] { return message(*window).contains(QStringLiteral("frames measured")); }));
  EXPECT_TRUE(message(*window).startsWith(QStringLiteral("3 of 3 frames measured · "))) << message(*window).toStdString();
  EXPECT_EQ(measured(), 3);
  EXPECT_GT(calibration.reloads, reloads);
  EXPECT_EQ(measure_tasks(rt).front().state, tasks::State::SUCCEEDED);

  // Nothing is left to read: a second run measures none.
  emit calibration.measure_requested();
  // All three conditions are needed: the line of the first run, "3 of 3", may still stand when the
  // second task appears, and a task can be over before its line is shown. The total counts the
  // frames left to read, not those in the archive, hence "0 of 0".
  ASSERT_TRUE(wait_until([&] {
    return measure_tasks(rt).size() == 2 && measure_tasks(rt).back().terminal() &&
           message(*window).startsWith(QStringLiteral("0 of 0 frames"));
  }));
  window->shutdown();
}

TEST_F(MeasureWindow, AFrameThatCannotBeReadIsNamedOnceAndNotReadAgain) {
  write_captures(2);
  import_now();
  // Cut only after the import, so the frame is already in the database and the damage first shows
  // when the task reads its pixels.
  const std::filesystem::path broken = captures() / "light_1.fits";
  std::filesystem::resize_file(broken, 2880);  // the header stays, the image is cut off
  task_controller::TaskController& rt = runtime();
  auto window = open_window(rt);
  emit page_of(*window, Section::OVERVIEW).measure_requested();
  ASSERT_TRUE(wait_until([&] { return message(*window).contains(QStringLiteral("frames measured")); }));
  const QString told = message(*window);
  EXPECT_TRUE(told.contains(QStringLiteral("1 frame could not be measured (see the task's details)")) ||
              told.contains(QStringLiteral("1 could not be measured (see the task's details)")))
      << told.toStdString();
  // The run did its work: a damaged file is its warning, not its failure.
  const tasks::Snapshot first = measure_tasks(rt).front();
  EXPECT_EQ(first.state, tasks::State::SUCCEEDED);
  // A succeeded task may still carry an error text. Both optionals are asserted because the next
  // check dereferences them.
  ASSERT_TRUE(first.result && first.result->error);
  EXPECT_NE(first.result->error->find(broken.string() + ": OSError: image larger than its file"), std::string::npos)
      << *first.result->error;
  EXPECT_EQ(measured(), 1);
  // The damage must also reach the hygiene findings, filtered here to the unreadable kind and
  // returned by value for use after the session.
  const auto damaged = db::session_scope(db::init(), [](db::Session& s) {
    std::vector<hygiene::Finding> out;
    for (hygiene::Finding& f : hygiene::findings(s)) {
      if (f.kind == hygiene::KIND_UNREADABLE) out.push_back(std::move(f));
    }
    return out;
  });
  ASSERT_EQ(damaged.size(), 1U);
  EXPECT_TRUE(damaged[0].relative_path.ends_with("/light_1.fits")) << damaged[0].relative_path;
  EXPECT_EQ(damaged[0].detail, std::string(hygiene::DETAIL_PIXELS));

  // The next run reads nothing, ends without failure and still names the file, as known.
  emit page_of(*window, Section::OVERVIEW).measure_requested();
  // Waits on the task and not on the status bar, where the first run's "frames measured" could
  // satisfy the check at once.
  ASSERT_TRUE(wait_until([&] { return measure_tasks(rt).size() == 2 && measure_tasks(rt).back().terminal(); }));
  const tasks::Snapshot second = measure_tasks(rt).back();
  EXPECT_EQ(second.state, tasks::State::SUCCEEDED);
  ASSERT_TRUE(second.result && second.result->error);
  EXPECT_TRUE(second.result->error->starts_with("1 frame was not read again")) << *second.result->error;
  EXPECT_NE(second.result->error->find(broken.string() + ": "), std::string::npos);
  // Its details show that it is over, not the sky step it passed through.
  EXPECT_EQ(task_text::TaskText().progress(second), "Nothing new to measure · 0");
  window->shutdown();
}

TEST_F(MeasureWindow, AnImportQueuesTheMeasurementOnlyWhileTheSwitchIsOn) {
  write_captures(2);
  task_controller::TaskController& rt = runtime();
  auto window = open_window(rt);
  // The import opens dialogs that nobody is there to answer: the chooser is given the captures
  // folder, the scan options are accepted as they stand, and any other dialog is rejected.
  ui::kit::set_dialog_answerer([this](QDialog& dialog) {
    if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
      chooser->setDirectory(QString::fromStdString(captures().string()));
      chooser->selectFile(QString::fromStdString(captures().string()));
      // QFileDialog declares accept() protected; through the base class it is public, and the
      // virtual call still runs the chooser's own version.
      static_cast<QDialog*>(chooser)->accept();
    } else if (qobject_cast<ui::ingest::ScanOptionsDialog*>(&dialog)) {
      dialog.accept();
    } else {
      dialog.reject();
    }
    return true;
  });
  // Goes through the window's flow, unlike import_now(), because the switch is honoured there.
  const auto import_and_wait = [&] {
    window->import_flows()->on_import();
    return wait_until([&] { return message(*window).contains(QStringLiteral(" added, ")); });
  };

  EXPECT_FALSE(ui::measure::after_import_enabled());
  ASSERT_TRUE(import_and_wait());
  // Absence cannot be waited for, so the event loop runs for 50 ms to let a wrongly queued task
  // appear.
  QTest::qWait(50);
  EXPECT_TRUE(measure_tasks(rt).empty());

  ui::measure::set_after_import_enabled(true);
  write_captures(4);  // two more
  ASSERT_TRUE(import_and_wait());
  ASSERT_TRUE(wait_until([&] { return !measure_tasks(rt).empty() && measure_tasks(rt).front().terminal(); }));
  // Four, not two: the run also measures the two frames imported while the switch was off.
  EXPECT_EQ(measured(), 4);

  // An import that brought nothing queues nothing.
  ASSERT_TRUE(import_and_wait());
  QTest::qWait(50);
  EXPECT_EQ(measure_tasks(rt).size(), 1U);
  // The answerer captures this fixture, so it is cleared before the fixture goes away.
  ui::kit::set_dialog_answerer({});
  window->shutdown();
}

TEST(MeasureAfterImport, OnlyAnImportThatBroughtFramesCounts) {
  scanner::ScanResult added;
  added.frames_added = 2;
  scanner::ScanResult updated;
  updated.frames_updated = 1;
  scanner::ScanResult unchanged;
  unchanged.frames_unchanged = 5;
  // This result and the unreachable one are copies of the one with two added frames, so only the
  // changed field can turn the answer to false.
  scanner::ScanResult stopped = added;
  stopped.stopped = true;
  scanner::ScanResult unreachable = added;
  unreachable.coverage = scanner::COVERAGE_UNREACHABLE;
  EXPECT_TRUE(ui::window::import_brought_frames(added));
  EXPECT_TRUE(ui::window::import_brought_frames(updated));
  EXPECT_FALSE(ui::window::import_brought_frames(unchanged));
  EXPECT_FALSE(ui::window::import_brought_frames(stopped));
  EXPECT_FALSE(ui::window::import_brought_frames(unreachable));
}

}  // namespace
