// The scan and checksum controllers in both modes: on a thread of their own, and as tasks of the
// runtime followed through the catalogue task service.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/ownership.hpp"
#include "db/session.hpp"
#include "ui/import_support.hpp"
#include "ui/ingest/scan_controllers.hpp"
#include "support/errors.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::ingest::HashBackfillController;
using ui::ingest::ScanController;

namespace {

using Controllers = ImportUiTest;

// Unpacks the first argument of the first signal, so the spy must have recorded one already; wait
// for it before calling. A later signal has to be read by its own index, as the test with the
// unplugged drive does.
scanner::ScanResult scan_result(const QSignalSpy& spy) { return spy.at(0).at(0).value<scanner::ScanResult>(); }
checksum_backfill::HashBackfillResult hash_result(const QSignalSpy& spy) {
  return spy.at(0).at(0).value<checksum_backfill::HashBackfillResult>();
}

// cancel() answers whether there was something to cancel. An idle controller returns false, with a
// runtime or without one, and does not become busy through the question.
TEST_F(Controllers, CancelWithNothingRunningAsksNothing) {
  ScanController unbound;
  HashBackfillController hashes;
  EXPECT_FALSE(unbound.cancel());
  EXPECT_FALSE(hashes.cancel());
  ScanController bound;
  bound.bind_tasks(&runtime());
  EXPECT_FALSE(bound.cancel());
  EXPECT_FALSE(bound.busy());
  unbound.stop();  // nothing runs: harmless, also twice
  unbound.stop();
}

TEST_F(Controllers, AScanOnItsOwnThreadDeliversItsCounts) {
  write_captures(2);
  task_controller::TaskController& later = runtime();
  ScanController controller;
  QSignalSpy finished(&controller, &ScanController::finished);
  QSignalSpy progress(&controller, &ScanController::progress);
  ASSERT_TRUE(controller.start(QString::fromStdString(captures().string())));
  // start() returns while the scan is still to be followed, so the checks up to the wait meet a
  // busy controller: a second start is refused with false, and binding a runtime is an error.
  EXPECT_TRUE(controller.busy());
  EXPECT_FALSE(controller.start(QString::fromStdString(captures().string())));  // one at a time
  // Binding a runtime now would leave this scan unfollowed.
  EXPECT_EQ(error_text([&] { controller.bind_tasks(&later); }),
            "Finish the standalone scan before binding the runtime");
  // The controller is free again once finished has arrived, which is why busy() is checked after
  // the wait and not before.
  ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }));
  EXPECT_FALSE(controller.busy());
  EXPECT_EQ(scan_result(finished).frames_added, 2);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last().at(2).toString(), QStringLiteral("light_1.fits"));  // the file name only
}

TEST_F(Controllers, AStopBeforeTheReadAddsNothing) {
  write_captures(2);
  // Runs the worker directly on the test's thread, without a controller. run() returns when the
  // work is over, so the signal can be checked with no wait.
  ui::ingest::ScanWorker worker(db::init(), QString::fromStdString(captures().string()));
  QSignalSpy finished(&worker, &ui::ingest::CatalogueWorker::finished);
  // The request is made before run() and must still hold when it starts; a worker that reset it on
  // entry would add both frames.
  worker.cancel();
  worker.run();
  ASSERT_EQ(finished.size(), 1);
  // The worker sends its result as std::any, the controller as a ScanResult. That is why
  // scan_result() does not fit here.
  const auto result = std::any_cast<scanner::ScanResult>(finished.at(0).at(0).value<std::any>());
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.stopped_before_writing);
  EXPECT_EQ(db::session_scope(db::init(), [](db::Session& s) { return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM frame")); }), 0);
}

TEST_F(Controllers, AnUnboundScanOfABusyCatalogueFailsWithItsText) {
  write_captures(1);
  // Keeps the catalogue busy for as long as the handle lives. It must stay in a named variable,
  // since a temporary would let go before the scan starts.
  const auto held = db::ownership::activity(db::init()->path(), true);
  ScanController controller;
  QSignalSpy failed(&controller, &ScanController::failed);
  // A busy catalogue does not make start() return false: the scan begins, and the refusal comes
  // later through failed, with the text of the exception.
  ASSERT_TRUE(controller.start(QString::fromStdString(captures().string())));
  ASSERT_TRUE(wait_until([&] { return failed.size() == 1; }));
  EXPECT_EQ(failed.at(0).at(0).toString().toStdString(), db::CatalogueBusy().message());
}

TEST_F(Controllers, BindingIsOneWay) {
  task_controller::TaskController& first = runtime();
  ScanController scans;
  scans.bind_tasks(&first);
  scans.bind_tasks(&first);  // the same runtime again: nothing happens
  // runtime() yields a different runtime here, so the test keeps the first one by reference.
  // Binding that one twice is accepted; binding another is an error.
  EXPECT_EQ(error_text([&] { scans.bind_tasks(&runtime()); }), "A scan controller cannot change runtime owners");
  HashBackfillController hashes;
  hashes.bind_tasks(&first);
  EXPECT_EQ(error_text([&] { hashes.bind_tasks(&runtime()); }), "A checksum controller cannot change runtime owners");
}

TEST_F(Controllers, ABoundScanCancelledWhileQueuedSaysNothingWasAdded) {
  write_captures(1);
  task_controller::TaskController& rt = runtime();
  Gate& held = gate();
  // Occupies the runtime with work that waits at the gate, so the scan submitted next has to queue
  // and can be cancelled before it runs.
  hold_mutation(rt, held);
  ScanController controller;
  controller.bind_tasks(&rt);
  QSignalSpy finished(&controller, &ScanController::finished);
  ASSERT_TRUE(controller.start(QString::fromStdString(captures().string())));
  ASSERT_TRUE(wait_until([&] {
    // The id is empty until the task is submitted, so it is tested first. Waiting for a reason as
    // well as for QUEUED shows that the runtime has considered the task and is holding it back.
    const auto& id = controller.service()->task_id();
    return id && rt.registry().at(*id).state == tasks::State::QUEUED && !rt.waiting_reasons(*id).empty();
  }));
  EXPECT_TRUE(controller.busy());
  EXPECT_FALSE(controller.start(QString::fromStdString(captures().string())));
  EXPECT_TRUE(controller.cancel());
  ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }));
  // A task cancelled in the queue has not run, yet the listener gets finished with an ordinary
  // result. Both flags are set, so a window can say that nothing was added.
  const auto result = scan_result(finished);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.stopped_before_writing);
  EXPECT_FALSE(controller.busy());
}

TEST_F(Controllers, ABoundScanDeliversCountsAlsoWhenItsTaskFailed) {
  write_captures(2);
  task_controller::TaskController& rt = runtime();
  ScanController controller;
  controller.bind_tasks(&rt);
  QSignalSpy finished(&controller, &ScanController::finished);
  QSignalSpy progress(&controller, &ScanController::progress);

  ASSERT_TRUE(controller.start(QString::fromStdString(captures().string())));
  ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }));
  EXPECT_EQ(scan_result(finished).frames_added, 2);
  ASSERT_FALSE(progress.isEmpty());
  // A bound scan reports the full path, where the scan on its own thread reports the bare file
  // name.
  EXPECT_EQ(progress.last().at(2).toString(), QString::fromStdString((captures() / "light_1.fits").string()));

  // An unplugged drive: the task fails, the window still gets the result.
  ASSERT_TRUE(controller.start(QString::fromStdString((root() / "unplugged").string())));
  ASSERT_TRUE(wait_until([&] { return finished.size() == 2; }));
  // The failed task still delivers a result, and its coverage says why it holds nothing. This is
  // the second signal of the spy, hence at(1).
  EXPECT_EQ(finished.at(1).at(0).value<scanner::ScanResult>().coverage, "unreachable");
  const auto snapshots = rt.snapshots();
  const auto failed_tasks = std::count_if(snapshots.begin(), snapshots.end(), [](const tasks::Snapshot& t) {
    return t.state == tasks::State::FAILED;
  });
  // Both scans went through this runtime, and just the one of the unplugged folder may count as
  // failed.
  EXPECT_EQ(failed_tasks, 1);
}

TEST_F(Controllers, ABoundChecksumRunMeetingAMissingFileDeliversItsCounts) {
  write([&](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-a", .last_known_mount = root().string()};
    db::insert(s, volume);
    // The row has no checksum, so the run takes it up, and no file of that name exists under the
    // mount. The frame is counted as unreachable and the run still finishes: 1 in total, 1
    // unreachable.
    db::Frame gone{.storage_location_id = volume.id, .relative_path = "gone.fits"};
    db::insert(s, gone);
  });
  HashBackfillController controller;
  controller.bind_tasks(&runtime());
  QSignalSpy finished(&controller, &HashBackfillController::finished);
  ASSERT_TRUE(controller.start());
  ASSERT_TRUE(wait_until([&] { return finished.size() == 1; }));
  EXPECT_EQ(hash_result(finished).total, 1);
  EXPECT_EQ(hash_result(finished).unreachable, 1);
}

TEST_F(Controllers, AFailedPreparationIsAFailureWithItsText) {
  // Makes the path lookup throw, so the task fails while it is being prepared. There is no result
  // to deliver at that point, unlike with the unplugged drive, so the error text arrives through
  // failed and finished stays silent.
  catalogue_tasks::set_file_access(
      {.resolve = [](const std::string&, const task_adapters::StopEvent&) -> std::string {
        throw OSError("the drive did not answer");
      }});
  ScanController controller;
  controller.bind_tasks(&runtime());
  QSignalSpy failed(&controller, &ScanController::failed);
  QSignalSpy finished(&controller, &ScanController::finished);
  ASSERT_TRUE(controller.start(QStringLiteral("/data/x")));
  ASSERT_TRUE(wait_until([&] { return failed.size() == 1; }));
  EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("the drive did not answer"));
  EXPECT_TRUE(finished.isEmpty());
}

}  // namespace
