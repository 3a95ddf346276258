// The check of interrupted file runs: its controller on the thread "reconcile", and how the
// window tells the person what it found.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <future>

#include "db/named_locks.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/reconcile.hpp"
#include "platform/file_system.hpp"
#include "support/process.hpp"
#include "ui/fileops/reconcile_worker.hpp"
#include "ui/gallery_support.hpp"
#include "ui/window/interrupted_runs.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window_support.hpp"
#include "util/text.hpp"

using namespace corvane;
using ui::fileops::ReconcileController;
using ui::window::MainWindow;
namespace fs = std::filesystem;

namespace {

// Writes journals of file runs that never finished and plays the window's start-up check against
// them. One kind has its file still at the source and can be settled; the other has its file
// nowhere and stays open. start_window builds a window with the check attached, answers its
// dialogs, waits for the result and returns what the person would have seen. The pass can be
// replaced by a function that throws, blocks or reports busy. The journals are on disk, so what
// one pass leaves open the next one finds.
class WindowRuns : public test::WindowTest {
 protected:
  // An organise journal whose one file was announced and never moved: the pass settles it.
  fs::path open_run_not_moved() {
    const fs::path source = data_dir() / "in" / "a.fits";
    test::write_file(source, "light");
    // The status is read after the file is written, so that the intent carries the real file's id,
    // size and device. The digest is taken over the same bytes, and the pass can recognise the
    // source as the announced file.
    const platform::files::Status status = platform::files::status(source, false);
    manifest::Intent intent = intent_of(source, data_dir() / "out" / "a.fits");
    intent.identity = file_transfer::Identity{status.file_id, status.size};
    intent.size = status.size;
    intent.device = status.device;
    intent.digest = sha256_hex("light");
    return open_run(intent);
  }
  // An organise journal whose file is at neither place: the pass leaves it open for a person.
  fs::path open_run_lost(const std::string& name) {
    manifest::Intent intent = intent_of(data_dir() / "in" / name, data_dir() / "out" / name);
    // No file is created at either path, so these invented values have nothing to match. The
    // digest only has the shape of a SHA-256 in hex: 64 characters.
    intent.identity = file_transfer::Identity{7, 5};
    intent.size = 5;
    intent.digest = std::string(64, 'a');
    return open_run(intent);
  }
  // Fills the fields both kinds of journal share; the caller adds identity, size and digest. The
  // item number 1 has to agree with the plan entry that open_run writes.
  static manifest::Intent intent_of(const fs::path& source, const fs::path& target) {
    manifest::Intent intent;
    intent.op = 1;
    intent.item = 1;
    intent.role = "primary";
    intent.frame_id = 99;
    intent.source = source.string();
    intent.target = target.string();
    intent.at = "2025-01-01T12:00:00.000000+00:00";
    return intent;
  }
  // Writes the plan first and then the intent that refers to it, and stops there. With no outcome
  // recorded, the run counts as open once this returns.
  static fs::path open_run(const manifest::Intent& intent) {
    manifest::Manifest run = manifest::Manifest::create(fs::path(intent.target).parent_path(),
                                                        {.evidence = true, .journal = true});
    run.record_plan({{1, intent.frame_id, intent.source, intent.target, {}}});
    run.intend(intent);
    return run.path();
  }
  // Builds a window with the check as the application adds it; the box's title and text, if one
  // was shown, once the check has told its result.
  struct Told {
    QString status;
    QString title;
    QString text;
    // Stays false when the check had nothing to look at, and also when no result came in time.
    bool checked = false;
  };
  // An empty pass leaves the real one in place. The look function sees a message box before it is
  // dismissed.
  Told start_window(ui::fileops::Pass pass = {}, std::function<void(QMessageBox&)> look = {},
                    int busy_attempts = ui::window::RUNS_BUSY_ATTEMPTS) {
    Told told;
    // Installed before the window exists, so a box opened by the check is answered at once and
    // cannot block the test. It refers to local variables, so it has to be taken out again before
    // this function returns.
    ui::kit::set_dialog_answerer([&told, &look](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        told.title = box->windowTitle();
        told.text = box->text();
        if (look) look(*box);
      }
      dialog.reject();
      return true;
    });
    MainWindow window(test::test_workspaces());
    auto* check = new ui::window::InterruptedRunsCheck(window, nullptr, std::move(pass));
    check->set_busy_retry(20, busy_attempts);
    window.add_first_show_step([check] { check->_check_interrupted_runs(); });
    window.add_shutdown_step(QStringLiteral("the check of interrupted runs"), [check] { check->stop(); });
    // The spy is connected before events are processed, so a result that comes at once is still
    // counted.
    QSignalSpy spy(check, &ui::window::InterruptedRunsCheck::told);
    QCoreApplication::processEvents();
    if (check->controller()) {
      // A result may already have arrived while events were processed. Waiting for another one
      // would then run into the time limit and report false.
      told.checked = spy.count() > 0 || spy.wait(30000);
    }
    // The message is read while the window is still running, before shutdown can change the status
    // bar.
    told.status = window.status()->currentMessage();
    window.shutdown();
    ui::kit::set_dialog_answerer({});
    return told;
  }
};

}  // namespace

TEST_F(WindowRuns, ControllerRunsOnePassAtATimeAndStopsSafely) {
  ReconcileController controller;
  // Stopping must be harmless before any start, and when repeated.
  controller.stop();
  controller.stop();
  EXPECT_FALSE(controller.busy());

  // A pass held open until released: a second start is refused and makes no second thread.
  std::promise<void> release;
  // The pass is kept as a copyable function, and a plain future cannot be copied; a shared one
  // can.
  std::shared_future<void> released = release.get_future().share();
  ReconcileController held(nullptr, nullptr, [released](db::Session&) {
    released.wait();
    return reconcile::Report{};
  });
  QSignalSpy finished(&held, &ReconcileController::finished);
  ASSERT_TRUE(held.start());
  EXPECT_TRUE(held.busy());
  EXPECT_FALSE(held.start());
  // Counting the thread objects shows that the refused start did not leave a second one behind.
  EXPECT_EQ(held.findChildren<QThread*>().size(), 1);
  EXPECT_EQ(held.findChildren<QThread*>()[0]->objectName(), "reconcile");
  // Must come before the wait: until then the pass blocks its thread, and no finished signal can
  // arrive.
  release.set_value();
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(held.busy());
  held.stop();

  // A raising pass: failed once, with the error's kind and message, and idle afterwards.
  ReconcileController raising(nullptr, nullptr, [](db::Session&) -> reconcile::Report { throw ValueError("boom"); });
  QSignalSpy failed(&raising, &ReconcileController::failed);
  ASSERT_TRUE(raising.start());
  ASSERT_TRUE(failed.wait(30000));
  // Gives a second failed signal the chance to arrive, so the count of one below means something.
  QCoreApplication::processEvents();
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][0].toString(), "ValueError: boom");
  EXPECT_FALSE(raising.busy());
}

TEST_F(WindowRuns, APassWhileAnotherProcessHoldsTheLockReportsBusy) {
  open_run_lost("a.fits");
  test::Helper helper({"hold-lock", QString::fromStdString(data_dir().string()), file_operations::LOCK_KEY});
  // The helper prints this once it has the lock. Starting the pass earlier would be a race, and
  // the pass might get the lock itself.
  ASSERT_EQ(helper.first_line(), "held");
  ReconcileController controller;
  QSignalSpy finished(&controller, &ReconcileController::finished);
  ASSERT_TRUE(controller.start());
  ASSERT_TRUE(finished.wait(30000));
  // A taken lock is a normal result and comes through finished, not through failed; the journal
  // stays open for a later pass.
  EXPECT_TRUE(finished[0][0].value<reconcile::Report>().busy);
  EXPECT_EQ(reconcile::open_runs().size(), 1u);
  helper.finish();
}

TEST_F(WindowRuns, WithoutAnOpenRunNothingStarts) {
  const Told told = start_window();
  EXPECT_FALSE(told.checked);
  EXPECT_TRUE(told.title.isEmpty());
  // The status bar may carry some other message, so just the wording of this check is ruled out.
  EXPECT_TRUE(told.status.isEmpty() || !told.status.contains("file operations"));
}

TEST_F(WindowRuns, AFreshFindingIsShownInABoxWithWhatToDo) {
  open_run_lost("a.fits");
  const Told told = start_window();
  ASSERT_TRUE(told.checked);
  EXPECT_EQ(told.title, "File operations that did not finish");
  // The start and the end are compared separately; the part between them is left open.
  EXPECT_TRUE(told.text.startsWith("Neither ")) << told.text.toStdString();
  EXPECT_TRUE(told.text.endsWith("\n\nLook at these files, then use 'Check unfinished runs' in the Assistant."));
  EXPECT_TRUE(told.status.isEmpty());
}

TEST_F(WindowRuns, FindingsToldBeforeOnlyReachTheStatusBar) {
  open_run_lost("a.fits");
  open_run_lost("b.fits");
  // This first pass meets both findings and its report is dropped. For the window's pass they are
  // then no longer fresh, which is why no box appears.
  db::session_scope(db::init(), [](db::Session& session) { reconcile::run(session); });
  const Told told = start_window();
  ASSERT_TRUE(told.checked);
  EXPECT_TRUE(told.title.isEmpty());
  EXPECT_EQ(told.status, "2 file operations still need your attention; see the runs in the Assistant.");
}

TEST_F(WindowRuns, ASettledRunIsToldInTheStatusBar) {
  open_run_not_moved();
  const Told told = start_window();
  ASSERT_TRUE(told.checked);
  EXPECT_TRUE(told.title.isEmpty());
  EXPECT_EQ(told.status, "1 file that an interrupted run had not yet moved was confirmed in place.");
  // The file is still at its source as announced, so the run can be closed without a person.
  EXPECT_TRUE(reconcile::open_runs().empty());
}

TEST_F(WindowRuns, AFailedCheckIsShownInABox) {
  open_run_lost("a.fits");
  // The open run above is needed even though this pass never reads it: without one the check
  // starts nothing and would not call it.
  const Told told =
      start_window([](db::Session&) -> reconcile::Report { throw RuntimeError("the manifests folder is gone"); });
  ASSERT_TRUE(told.checked);
  EXPECT_EQ(told.title, "File operations that did not finish");
  EXPECT_EQ(told.text,
            "The file runs an earlier session left open could not be checked: RuntimeError: the manifests folder is "
            "gone");
}

// At start-up a busy lock is nearly always a task's brief bookkeeping write: the pass is tried
// again, and only a lock that stays taken is told as another file operation.
TEST_F(WindowRuns, ABusyPassIsTriedAgainBeforeItIsTold) {
  open_run_not_moved();
  // Raised on the worker thread and read on the test's thread, hence atomic.
  std::atomic<int> passes{0};
  const auto busy_twice = [&](db::Session& session) {
    // The count rises before the comparison: calls one and two report busy, and the third runs the
    // real pass.
    if (++passes <= 2) {
      reconcile::Report busy;
      busy.busy = true;
      return busy;
    }
    return reconcile::run(session);
  };
  Told told = start_window(busy_twice);
  ASSERT_TRUE(told.checked);
  EXPECT_EQ(passes.load(), 3);
  EXPECT_EQ(told.status, "1 file that an interrupted run had not yet moved was confirmed in place.");
  EXPECT_TRUE(reconcile::open_runs().empty());

  // The first half settled its journal, so a new one is needed for the check to start at all.
  open_run_not_moved();
  passes = 0;
  const auto always_busy = [&](db::Session&) {
    ++passes;
    reconcile::Report busy;
    busy.busy = true;
    return busy;
  };
  // With three attempts allowed, calls one, two and three all find the lock taken; then the window
  // tells it and leaves the run open.
  told = start_window(always_busy, {}, 3);
  ASSERT_TRUE(told.checked);
  EXPECT_EQ(passes.load(), 3);
  EXPECT_TRUE(told.title.isEmpty());
  EXPECT_EQ(told.status, "Another file operation is running; interrupted runs are checked afterwards.");
  EXPECT_EQ(reconcile::open_runs().size(), 1u);
}

// The box of fresh findings and of a failed check, in both themes and in German.
TEST_F(WindowRuns, Gallery) {
  fs::create_directories(test::GALLERY.toStdString());
  for (const char* language : {"en", "de"}) {
    const test::InLanguage in_language(language);
    for (const char* mode : {"dark", "light"}) {
      apply(QString::fromLatin1(mode));
      const QString suffix = QStringLiteral("-%1-%2").arg(language, mode);
      const auto shoot = [&](const QString& name) {
        // The name and suffix are copied, because the returned function is called later, when the
        // argument of shoot is gone.
        return [name, suffix](QMessageBox& box) {
          // The box reaches the answerer to be dismissed, so it is shown here to have something to
          // picture.
          box.show();
          EXPECT_TRUE(test::shot(box, QStringLiteral("window-runs-") + name + suffix));
        };
      };
      // New runs each time, so their findings are fresh.
      for (const fs::path& run : manifest::list_manifests(manifest::ORGANISE)) fs::remove(run);
      open_run_lost("M31_Ha_300s_0001.fits");
      open_run_lost("M31_Ha_300s_0002.fits");
      ASSERT_TRUE(start_window({}, shoot(QStringLiteral("findings"))).checked);
      // The two journals are still open after the first window, so this check starts as well and
      // reaches the throwing pass.
      ASSERT_TRUE(start_window([](db::Session&) -> reconcile::Report { throw RuntimeError("disk I/O error"); },
                               shoot(QStringLiteral("failed")))
                      .checked);
    }
  }
}
