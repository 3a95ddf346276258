// The in-application schedule controller on a real runtime and catalogue: the launch checks of
// one start, a failing reply, a cancelled queued action, the submission service's keys, and
// nothing after shutdown.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/backup/schedule/schedule_worker.hpp"
#include "ui/backup/task_service.hpp"
#include "ui/kit_support.hpp"
#include "ui/tasks/task_page.hpp"

using namespace corvane;
using task_controller::TaskController;

namespace {

const std::string JOB(32, 'a');

// Runs a real task runtime over a database with one job whose schedule asks for a check at every
// launch. Work is asynchronous, so the tests wait for a counted reply or a stored value before
// they compare anything.
class ScheduleControllerTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // File operations go to a child process started from the application's own executable. This
    // has to be set before the runtime can start a task that needs it.
    backup_tasks::set_helper_options(backup_io::Options{backup_io::TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}});
    engine = db::init(data_dir() / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      db::BackupJob job{JOB, "Nightly", (root() / "drive").string(), std::nullopt, false, true, std::nullopt, 0};
      // The job goes in before the schedule, which refers to it by id.
      db::insert(db, job);
      db::BackupSchedule schedule;
      schedule.job_id = JOB;
      schedule.startup_check = "launch";
      schedule.revision = 1;
      db::insert(db, schedule);
    });
    runtime = new TaskController(engine);
    ASSERT_TRUE(test::wait_until([&] { return runtime->is_ready(); }));
    // Counts the replies to the controller's dispatch requests, failed ones included, and ignores
    // other loads: the comparison adds 1 or 0. It is connected before any controller is bound, so
    // no reply is missed.
    QObject::connect(runtime, &TaskController::values_loaded, runtime,
                     [this](const std::string& key, const std::any&, const std::string&) {
                       replies += key == ui::backup::ScheduleController::DISPATCH_KEY;
                     });
  }
  void TearDown() override {
    // Stops the runtime before its database goes away. If it does not close in time, its work is
    // abandoned and it is drained once more. Deleting it, clearing the helper options and
    // resetting the database must keep this order, since tasks may use both until the runtime is
    // gone.
    if (runtime->drain(test::WAIT_MS).state != task_controller::DrainState::CLOSED) {
      runtime->abandon();
      runtime->drain(test::WAIT_MS);
    }
    delete runtime;
    backup_tasks::set_helper_options({});
    db::reset();
    KitTest::TearDown();
  }
  std::vector<db::BackupLaunchCheck> launch_checks() {
    return db::session_scope([](db::Session& db) { return db::select<db::BackupLaunchCheck>(db); });
  }
  // Reads the schedule afresh each time, so it can be polled. It dereferences the result and
  // therefore needs the row that SetUp inserted.
  db::BackupSchedule record() {
    return *db::session_scope([](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{JOB}); });
  }

  std::shared_ptr<db::Engine> engine;
  TaskController* runtime = nullptr;
  int replies = 0;
};

TEST_F(ScheduleControllerTest, OneStartAsksOnceAndACancelledQueuedCheckIsRecordedAsStopped) {
  // A failing first reply keeps the launch id for the next tick.
  db::session_scope([](db::Session& db) { db.exec("ALTER TABLE backup_launch_check RENAME TO hidden_launch_check"); });
  ui::backup::ScheduleController controller;
  int changes = 0;
  QObject::connect(&controller, &ui::backup::ScheduleController::changed, [&] { ++changes; });
  controller.bind(runtime);
  EXPECT_NO_THROW(controller.bind(runtime));
  // The runtime's owner id identifies this start of the application. Launch checks are stored
  // under it, so a repeated request within one start can be recognised.
  EXPECT_EQ(controller.launch_id(), runtime->owner());
  ASSERT_TRUE(test::wait_until([&] { return replies == 1; }));
  // The launch counts as requested after a successful reply, not when the question is sent.
  // Otherwise one failed read would lose the startup check for this whole start.
  EXPECT_FALSE(controller.launch_requested());
  db::session_scope([](db::Session& db) { db.exec("ALTER TABLE hidden_launch_check RENAME TO backup_launch_check"); });

  controller.tick();
  ASSERT_TRUE(test::wait_until([&] { return replies == 2; }));
  EXPECT_TRUE(controller.launch_requested());
  ASSERT_EQ(launch_checks().size(), 1u);
  EXPECT_EQ(launch_checks()[0].launch_id, runtime->owner());
  ASSERT_EQ(controller.submitted().size(), 1u);
  // Copied out of the map on purpose: the task id is still needed after the controller has dropped
  // the entry.
  const auto [task_id, request] = *controller.submitted().begin();
  EXPECT_EQ(request.action, "check");
  EXPECT_TRUE(request.startup);
  EXPECT_EQ(runtime->registry().at(task_id).spec.origin, tasks::Origin::STARTUP);
  // The key ends after the action, without a job id. The preview in the next test has the job id
  // appended.
  EXPECT_EQ(runtime->registry().at(task_id).spec.deduplication_key, "backup:check:");
  EXPECT_GE(changes, 1);

  // A later tick passes no launch id: still one request for this start, and the same task.
  controller.tick();
  // Waits for at least three because the exact count is not the point. What matters is that
  // another reply has arrived and changed nothing below.
  ASSERT_TRUE(test::wait_until([&] { return replies >= 3; }));
  EXPECT_EQ(launch_checks().size(), 1u);
  EXPECT_EQ(controller.submitted().size(), 1u);
  // The check may already have ended by now, so either the controller is active or the task is no
  // longer running.
  EXPECT_TRUE(controller.active() || runtime->registry().at(task_id).state != tasks::State::RUNNING);

  // Cancelled in the task list: recorded as stopped, its launch request finished, not again.
  runtime->cancel(task_id);
  // Cancelling only asks the task to stop. The stored state shows that the controller has noticed
  // the end and written it down.
  ASSERT_TRUE(test::wait_until([&] { return record().last_state == std::optional<std::string>("stopped"); }));
  EXPECT_TRUE(launch_checks()[0].finished_at);
  EXPECT_FALSE(controller.active());
  // Compared with a snapshot, since the number of replies so far depends on timing. The extra tick
  // proves that the finished launch request does not start a second check.
  const int before = replies;
  controller.tick();
  ASSERT_TRUE(test::wait_until([&] { return replies > before; }));
  EXPECT_TRUE(controller.submitted().empty());

  // After shutdown nothing is read or submitted.
  controller.shutdown();
  controller.tick();
  EXPECT_TRUE(controller.submitted().empty());
}

// Deduplication happens in the submission: the second call returns the id of the task that already
// exists, so a caller gets a usable id in either case.
TEST_F(ScheduleControllerTest, APreviewSubmittedTwiceIsOneTask) {
  backup_tasks::Request preview;
  preview.action = "preview";
  preview.root = (root() / "drive").string();
  preview.name = "Nightly";
  preview.job_id = JOB;
  preview.plan = backup_jobs::Job{JOB, "Nightly", preview.root, std::nullopt, false, true, 0};
  // The first is still preparing when the second arrives.
  const std::string first = ui::backup::submit(*runtime, preview);
  const std::string second = ui::backup::submit(*runtime, preview);
  EXPECT_EQ(first, second);
  const auto& spec = runtime->registry().at(first).spec;
  EXPECT_EQ(spec.kind, "backup.preview");
  EXPECT_EQ(spec.scope, "Nightly");
  EXPECT_EQ(spec.origin, tasks::Origin::MANUAL);
  // Built from the action and the job id. A preview of another job would get another key and so
  // its own task.
  EXPECT_EQ(spec.deduplication_key, "backup:preview:" + JOB);
}

TEST_F(ScheduleControllerTest, TheTaskPageShowsTheStartupCheckOfTheChosenJob) {
  ui::tasks::TaskManagementPage page(runtime);
  std::vector<QString> areas;
  QObject::connect(&page, &ui::tasks::TaskManagementPage::area_requested,
                   [&](const QString& area) { areas.push_back(area); });
  // The page loads its jobs in the background, so the list is empty at first.
  ASSERT_TRUE(test::wait_until([&] { return page.backup_jobs->count() == 1; }));
  EXPECT_EQ(page.backup_jobs->currentText(), QStringLiteral("Nightly"));
  EXPECT_EQ(page.startup_line->text(), QStringLiteral("On every CORVANE start"));
  // An assertion, because a click on a disabled button would emit nothing. The requested area
  // carries the job id behind its prefix, which tells the receiver whose schedule to open.
  ASSERT_TRUE(page.edit_startup->isEnabled());
  page.edit_startup->click();
  EXPECT_EQ(areas, std::vector<QString>{QStringLiteral("backup-schedule:") + QString::fromStdString(JOB)});

  // Written directly with SQL, so the page is not told about it and has to be asked to load again.
  db::session_scope([](db::Session& db) { db.exec("UPDATE backup_schedule SET startup_check = 'schedule'"); });
  page.load_backup_policies();
  ASSERT_TRUE(test::wait_until([&] { return page.startup_line->text() == QStringLiteral("According to schedule"); }));

  // The row stays in the table and is merely marked as deleted. The page must leave out such a job
  // and fall back to its empty state with editing disabled.
  db::session_scope([](db::Session& db) { db.exec("UPDATE backup_job SET deleted_at = '2026-01-01T00:00:00+00:00'"); });
  page.load_backup_policies();
  ASSERT_TRUE(test::wait_until([&] { return page.backup_jobs->count() == 0; }));
  EXPECT_EQ(page.startup_line->text(), QStringLiteral("No backup jobs"));
  EXPECT_FALSE(page.edit_startup->isEnabled());
}

}  // namespace
