/*
 * Drives real main windows inside the test process: the getting-started tour, a restart, closing
 * during a backup, and repeated whole starts. The base fixture supplies a catalogue, a theme and a
 * log sink whose records the tests search; the derived one lets that catalogue go and opens it
 * anew for a start, under a clock it sets itself. A start shows the window, binds the task runtime
 * and submits the routine copy; its end stops the runtime, shuts the window down, drains and
 * releases the catalogue. Stored settings carry the tour's mark and the window geometry between
 * windows.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <future>
#include <optional>

#include "app/lifecycle.hpp"
#include "app/weekly.hpp"
#include "db/catalogue_fixture.hpp"
#include "db/snapshots.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "ui/guide/guide_controller.hpp"
#include "ui/guide/spotlight_overlay.hpp"
#include "ui/guide/window_guide.hpp"
#include "ui/startup_support.hpp"
#include "ui/window/interrupted_runs.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window_support.hpp"
#include "util/log.hpp"

using namespace corvane;
using ui::guide::SpotlightOverlay;
using ui::window::MainWindow;
namespace fs = std::filesystem;

namespace {

class WithWindow : public test::CatalogueTest {
 protected:
  void SetUp() override {
    test::CatalogueTest::SetUp();
    ui::theme::apply(test::application(), QStringLiteral("dark"));
    ui::guide::register_tours(workspaces);
    sink = log::add_sink([this](const std::string& record) { records.push_back(record); });
  }
  void TearDown() override {
    // The sink writes into a member of this fixture, so it is taken out before anything else is
    // torn down.
    log::remove_sink(sink);
    test::CatalogueTest::TearDown();
  }
  bool logged(const std::string& text) const {
    return std::any_of(records.begin(), records.end(), [&](const std::string& r) { return r.find(text) != r.npos; });
  }
  void save(QWidget& widget, const char* name) {
    fs::create_directories(CORVANE_GALLERY_DIR);
    widget.grab().save(QString::fromStdString((fs::path(CORVANE_GALLERY_DIR) / name).string()));
  }
  ui::window::Workspaces workspaces;
  std::vector<std::string> records;
  int sink = 0;
};

}  // namespace

TEST_F(WithWindow, GettingStartedTourRunsOverTheWindowAndEndsOnItsNavigationEntry) {
  MainWindow window(workspaces);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(window.offer_guide_on_first_start());
  auto* overlay = window.findChild<SpotlightOverlay*>();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->eyebrow_label()->text(), QStringLiteral("STEP 1 OF 8"));
  EXPECT_TRUE(platform::settings_store()->value("guide/introShown").toBool());
  save(window, "startup-tour-step1.png");
  // Seven clicks lead from step 1 to step 8. The mark checked above is set when the tour is
  // offered, so leaving it halfway does not bring it back at the next start.
  for (int step = 1; step < 8; ++step) overlay->next_button()->click();
  EXPECT_EQ(overlay->eyebrow_label()->text(), QStringLiteral("STEP 8 OF 8"));
  const auto guide_entry = window.navigation_rect(QStringLiteral("guide"));
  ASSERT_TRUE(guide_entry);
  EXPECT_EQ(overlay->targets(), std::vector<QRect>{*guide_entry});
  save(window, "startup-tour-step8.png");

  // Another window on the same installation does not offer it again.
  overlay->next_button()->click();
  MainWindow later(workspaces);
  later.show();
  EXPECT_FALSE(later.offer_guide_on_first_start());
  EXPECT_EQ(later.findChild<SpotlightOverlay*>(), nullptr);
}

// Every step of the tour over the application's own window at 1600 × 1000, in both themes and
// both languages: the card is as tall as its text and no taller (gallery/tour-step6-*.png).
TEST_F(WithWindow, TheTourCardsFitTheirTextOverTheApplicationWindow) {
  ui::window::Workspaces& application = ui::window::application_workspaces();
  ui::guide::register_tours(application);
  for (const char* language : {"en", "de"}) {
    // Holds the language for one pass of the outer loop. Window and theme are set up anew inside
    // it, so that the texts and colours of one combination do not carry over into the next.
    const test::InLanguage in_language(language);
    for (const char* mode : {"dark", "light"}) {
      SCOPED_TRACE(std::string(language) + " " + mode);
      ui::theme::apply(test::application(), QString::fromLatin1(mode));
      MainWindow window(application);
      window.resize(1600, 1000);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      // Opens the tour on request. The first-start offer would not do for four windows in a row,
      // as it is made once per installation.
      window.start_guide();
      auto* overlay = window.findChild<SpotlightOverlay*>();
      ASSERT_NE(overlay, nullptr);
      for (int step = 1; step <= 8; ++step) {
        // Lets pending layout work run after the step change; otherwise the card could be measured
        // with the size of the step before.
        QCoreApplication::processEvents();
        const QWidget* card = overlay->eyebrow_label()->parentWidget();
        // The eyebrow sits at the card's top margin: nothing above it.
        EXPECT_LE(overlay->eyebrow_label()->geometry().top(), 24) << "step " << step;
        // One pixel of tolerance over the height the card asks for; a card that kept the height of
        // a longer step would exceed it.
        EXPECT_LE(card->height(), card->sizeHint().height() + 1) << "step " << step;
        if (step == 6) save(window, (std::string("tour-step6-") + language + "-" + mode + ".png").c_str());
        if (step < 8) overlay->next_button()->click();
      }
      // The loop clicks seven times and stops on step 8, so this last click is the one that ends
      // the tour before the window shuts down.
      overlay->next_button()->click();
      window.shutdown();
    }
  }
  // The theme applies to the whole application, so the fixture's dark one is put back after the
  // last light pass.
  ui::theme::apply(test::application(), QStringLiteral("dark"));
}

TEST_F(WithWindow, FailedRelaunchIsLoggedAndToldWhileTheWindowStaysOpenAndShutDown) {
  MainWindow window(workspaces);
  window.show();
  window.bind_tasks(task_controller::application_tasks(engine));
  test::DialogRecorder boxes([](QDialog& d) { d.accept(); });
  // The launcher is passed in, so a failed start can be played through without a second process.
  // By the time it fails, the runtime is closed and the catalogue released, and the window remains
  // just to tell the person.
  app::restart_after_replace(window, [] { return false; });
  EXPECT_TRUE(logged("restart: starting a fresh instance failed"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Restart CORVANE"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.shutting_down());
  EXPECT_TRUE(window.tasks()->closed());
  EXPECT_EQ(db::current_engine(), nullptr);  // released for the successor

  // Closing afterwards asks nothing and still saves the geometry.
  engine.reset();
  window.close();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(platform::settings_store()->contains("window/geometry"));
}

TEST_F(WithWindow, StartedRelaunchClosesTheWindow) {
  MainWindow window(workspaces);
  window.show();
  bool started = false;
  app::restart_after_replace(window, [&] {
    // Noted inside the launcher, because the moment matters: a successor started while this
    // process still held the catalogue would be refused. The value also stays false if the
    // launcher is not called.
    started = db::current_engine() == nullptr;  // the catalogue is free before the successor starts
    return true;
  });
  EXPECT_TRUE(started);
  EXPECT_TRUE(logged("restart: fresh instance started, closing this one"));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WithWindow, ClosingWhileABackupRunsAsksAndKeepRunningRefusesTheClose) {
  MainWindow window(workspaces);
  window.show();
  auto* runtime = task_controller::application_tasks(engine);
  window.bind_tasks(runtime);
  // True allows the close. With no backup running the question is skipped; otherwise the person's
  // answer decides.
  window.set_close_check([&window] {
    const auto operation = app::running_backup(window.tasks());
    return !operation || app::confirm_stop_backup(&window, *operation);
  });
  test::Gate gate;
  runtime->submit(tasks::Spec({.kind = "backup.create", .scope = "Nightly to NAS"}),
                  new task_adapters::CallableAdapter([&gate](const task_adapters::Context& c) -> task_adapters::Outcome {
                    while (!c.stop->is_set()) c.stop->wait(1.0);
                    gate.open();
                    return tasks::Result(tasks::State::CANCELLED);
                  }));
  // The close check looks for a running backup, so closing before the task has started would find
  // none and shut the window without asking.
  ASSERT_TRUE(test::wait_until([&] { return app::running_backup(runtime).has_value(); }));

  std::string answer = "Keep running";
  // The answer is captured by reference, so changing the string below makes the same recorder
  // press the other button on the second close.
  test::DialogRecorder boxes([&](QDialog& d) { ui::kit::press_button(d, QString::fromStdString(answer)); });
  window.close();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Backup running"));
  EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("still running:\nNightly to NAS\n\n")));
  EXPECT_TRUE(window.isVisible());
  // A refused close must leave no trace: the geometry is saved once the window really closes.
  EXPECT_FALSE(platform::settings_store()->contains("window/geometry"));

  answer = "Stop and close";
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.shutting_down());
  EXPECT_TRUE(runtime->closed());
  EXPECT_TRUE(platform::settings_store()->contains("window/geometry"));
}

// Whole starts in this process, in the application's order: window shown, runtime bound, the
// copy task submitted, the first-show work, then the orderly end releasing the catalogue.
class RepeatedStarts : public WithWindow {
 protected:
  void SetUp() override {
    WithWindow::SetUp();
    // The application's own workspaces, as the program builds its window.
    workspaces = ui::window::application_workspaces();
    ui::guide::register_tours(workspaces);
    clock::set_source([this] { return now->load(); });
    // The base fixture has already opened the catalogue. It is let go here so that start() can
    // open it itself, as the program does.
    release();
  }
  void release() {
    // The fixture's own share goes first; while it was held, the engine would live on after the
    // reset.
    engine.reset();
    db::reset();
  }
  // Gives release() a second name for a test whose local variable called release hides the member.
  void release_engine() { release(); }
  // Waits for both the first-show work and the copy task, then ends in the program's order. The
  // inner block destroys the window before the catalogue is released, and the clock moves on a
  // minute so that the next copy cannot get the same name.
  void start() {
    engine = db::init();
    {
      MainWindow window(workspaces);
      bool first_show_done = false;
      window.add_first_show_step([&] { first_show_done = true; });
      window.show();
      window.offer_guide_on_first_start();
      task_controller::TaskController* runtime = task_controller::application_tasks(engine);
      window.bind_tasks(runtime);
      const std::string id = app::weekly(*runtime, engine);
      ASSERT_TRUE(test::wait_until([&] {
        const auto* task = runtime->registry().find(id);
        return first_show_done && task && tasks::is_terminal(task->state);
      }));
      EXPECT_EQ(runtime->registry().at(id).state, tasks::State::SUCCEEDED);
      runtime->shutdown();
      window.shutdown();
      app::drain_runtime(*runtime, &window);
    }
    release();
    *now += 60000000;  // the next start a minute later
  }
  // Counts the copies on disk through the snapshot listing, so it needs no open engine and can be
  // called between starts.
  static size_t routine_copies() { return db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).size(); }
  std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(1767225600000000);  // 2026-01-01
};

TEST_F(RepeatedStarts, OneRoutineCopyUntilTheArchiveGrowsOrAWeekHasPassed) {
  for (int i = 0; i < 4; ++i) start();
  EXPECT_EQ(routine_copies(), 1u);
  EXPECT_FALSE(logged("could not take the due database copy"));

  engine = db::init();
  add_frames(1);
  // Four starts gave four task rows, yet there is still one copy: growth of the task table alone
  // does not make a copy due. The added frame does, at the next start.
  EXPECT_EQ(count("task_summary"), 4);  // every start left its task row
  release();
  start();
  EXPECT_EQ(routine_copies(), 2u);
  start();  // with data in the catalogue, nothing else grows by itself either
  EXPECT_EQ(routine_copies(), 2u);

  *now = db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)).at(0).taken_at_us + 8 * 86400LL * 1000000;
  // The clock now stands eight days after the listed copy, a day past the week, so the copy is due
  // by age although no table other than the task rows has grown.
  start();
  EXPECT_EQ(routine_copies(), 3u);
  EXPECT_FALSE(logged("could not take the due database copy"));
}

// The real start order with a journal left open: the routine copy is submitted before the
// first-show work, the check waits for the runtime's start-up bookkeeping, and while the pass
// holds the catalogue nothing of the runtime's bookkeeping is lost.
TEST_F(RepeatedStarts, TheCheckOfOpenRunsLosesNoTaskBookkeeping) {
  {
    manifest::Manifest run = manifest::Manifest::create(data_dir() / "out", {.evidence = true, .journal = true});
    manifest::Intent intent;
    intent.op = run.next_op();
    intent.item = 1;
    intent.role = "primary";
    intent.source = (data_dir() / "in" / "a.fits").string();
    intent.target = (data_dir() / "out" / "a.fits").string();
    intent.identity = file_transfer::Identity{7, 5};
    intent.size = 5;
    intent.digest = std::string(64, 'a');
    intent.at = "2025-01-01T12:00:00.000000+00:00";
    // The intent is recorded and no outcome follows before the block ends, which is what leaves
    // the journal open for the check to find.
    run.intend(intent);
  }
  engine = db::init();
  std::promise<void> release;
  // The pass waits on its own copy of this future, which a shared_future allows and a plain future
  // does not. It must run on another thread, or its wait would block the very code that fulfils
  // the promise.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  {
    MainWindow window(workspaces);
    // The pass holds the file-operations lock (and so the catalogue) until the test lets it go.
    // Like the real pass it answers busy while a bookkeeping write of the runtime is under way.
    auto* check = new ui::window::InterruptedRunsCheck(window, engine, [&, released](db::Session& session) {
      // Declared outside the try block so that the lock lasts through the wait and the reconcile
      // call, up to the return.
      std::optional<file_operations::Held> held;
      try {
        held.emplace(file_operations::hold(session));
      } catch (const file_operations::FileOperationsBusy&) {
        reconcile::Report busy;
        busy.busy = true;
        return busy;
      }
      // Set once the lock is really held, so a pass that answered busy does not let the test go on
      // too early.
      holding = true;
      released.wait();
      return reconcile::run(session, true);
    });
    window.add_first_show_step([check] { check->_check_interrupted_runs(); });
    window.add_shutdown_step(QStringLiteral("the check of interrupted runs"), [check] { check->stop(); });
    bool told = false;
    QObject::connect(check, &ui::window::InterruptedRunsCheck::told, [&] { told = true; });
    // Put in place before the window is shown, so that a message opened by the check is met by an
    // answer and does not stop the test.
    test::answer_next_modal([](QWidget&) {});
    window.show();
    task_controller::TaskController* runtime = task_controller::application_tasks(engine);
    window.bind_tasks(runtime);
    const std::string id = app::weekly(*runtime, engine);
    ASSERT_TRUE(test::wait_until([&] { return holding.load(); }));
    // The start-up bookkeeping was written before the pass began.
    EXPECT_TRUE(runtime->is_ready());
    // Whatever the runtime tries while the pass holds the catalogue waits or fails over to a retry.
    test::wait_until([&] {
      // Either outcome will do: a write that failed and is kept for a retry, or a task that got
      // through. The result of the wait is not checked, since a runtime that is merely still
      // waiting is fine too.
      const auto* task = runtime->registry().find(id);
      return !runtime->persistence_errors().empty() || (task && tasks::is_terminal(task->state));
    });
    release.set_value();
    // An empty error list at the end shows that bookkeeping put off during the pass was written
    // later and not dropped.
    ASSERT_TRUE(test::wait_until([&] {
      const auto* task = runtime->registry().find(id);
      return told && task && tasks::is_terminal(task->state) && runtime->persistence_errors().empty();
    }));
    EXPECT_EQ(runtime->registry().at(id).state, tasks::State::SUCCEEDED);
    EXPECT_FALSE(logged("another file operation"));
    // Stopping the runtime first keeps new work from starting while the window runs its shutdown
    // steps, among them the one that stops the check.
    runtime->shutdown();
    window.shutdown();
    app::drain_runtime(*runtime, &window);
  }
  EXPECT_EQ(routine_copies(), 1u);
  release_engine();
}
