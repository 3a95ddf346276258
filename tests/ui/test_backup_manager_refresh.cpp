// The Backup manager's quiet refresh over a real catalogue: the catalogue-only read bound to a
// real task runtime and on the standalone reader's own thread, which reads are dropped, how a
// read is laid over the drive-checked evidence, and the scheduled operation the page follows in
// standalone mode from the schedule health the dispatcher leaves in the catalogue.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/records/activity.hpp"
#include "ui/backup/manager_refresh.hpp"
#include "ui/backup/overview/coverage_view.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/schedule/schedule_worker.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/window/main_window.hpp"

namespace corvane::test {
namespace {

using backup_evidence::Coverage;
using backup_workspace::Snapshot;

// Gives the tests a page in either of two modes. standalone() builds one that reads the catalogue
// on its own reader thread, and bound() attaches the same kind of page to a task runtime with
// scripted backups. saved_job() and schedule() write straight to the catalogue, so a test changes
// the stored state first, then asks the page to refresh, then waits with settled() before it looks
// at what a standalone read brought in.
class QuietRefreshTest : public TaskUiTest {
 protected:
  // The page reads through the process-wide catalogue; the runtimes use it too.
  void SetUp() override {
    TaskUiTest::SetUp();
    // The base set-up has to come first, because it leaves the engine that is disposed of here.
    // Assigning the result of db::init() back makes `engine` the process-wide one that the page
    // reads through.
    engine->dispose();
    engine = db::init();
  }
  void TearDown() override {
    // Empty when a test built no page. The page is shut down and destroyed before the base
    // tear-down, so that no reader of its own outlives what the base takes away.
    if (page) {
      page->shutdown();
      page.reset();
    }
    TaskUiTest::TearDown();
  }

  // Building a second page destroys the first, so a reference returned by an earlier call dangles
  // afterwards. A test that calls this in a loop shuts the old page down first.
  BackupManagerPage& standalone(bool shown = true) {
    page = std::make_unique<BackupManagerPage>();
    page->resize(1000, 800);
    if (shown) page->show();
    return *page;
  }
  BackupManagerPage& bound(bool shown = true) {
    TaskController& rt = ready_runtime();
    BackupManagerPage& built = standalone(shown);
    // The scripted backups go in before the runtime is bound, so the page is bound with them
    // already in place.
    backups.install(built);
    built.bind_tasks(&rt, {});
    return built;
  }

  // A job saved in the catalogue; its id.
  static std::string saved_job(const std::string& name) {
    // The id is left unset and taken from the record that save_job returns.
    backup_jobs::Job job;
    job.name = name;
    job.root = "/media/offsite/Backups";
    return db::session_scope([&](db::Session& session) { return backup_jobs::save_job(session, job).id; });
  }
  // The schedule record of `job` as the dispatcher leaves it while and after it runs `action`.
  static void schedule(const std::string& job, const std::string& state, const std::string& action = "backup",
                       std::optional<Json> activity = std::nullopt, const std::string& at = "") {
    db::session_scope([&](db::Session& session) {
      // Deleting first keeps one record per job and makes each call a fresh start: progress or a
      // stop request left in the earlier record does not carry over to the new one.
      session.exec("DELETE FROM backup_schedule WHERE job_id = ?", {job});
      db::BackupSchedule record{.job_id = job};
      record.last_state = state;
      record.last_action = action;
      record.activity = activity;
      if (!at.empty()) record.activity_at = at;
      db::insert(session, record);
    });
  }

  // Waits for the standalone reader and any page operation to finish.
  bool settled() {
    // Both conditions are tested in the same poll, because a finished read can itself start a page
    // operation, as a newly complete run does. The result must be asserted, or a wait that runs
    // out goes unnoticed.
    return wait_until([&] { return !page->reading_metadata() && !page->operation_running(); });
  }

  // TearDown empties this explicitly. Left to the destructor, the page would outlive `backups`,
  // since members are destroyed in reverse order of declaration.
  std::unique_ptr<BackupManagerPage> page;
  ScriptedBackups backups;
};

// The default root matches the key that checked_load() uses in `resources`.
backup_jobs::Job job(const std::string& id, const std::string& root = "/media/a") {
  backup_jobs::Job job;
  job.id = id;
  job.name = "Job " + id;
  job.root = root;
  return job;
}

// `copied` fills both the backed-up and the independent count, and its default of 0 is what a read
// without drive checks carries. row(2, 4, 2) is thus a project of 4 files and 4000 bytes, 2 of
// them copied.
Coverage row(int64_t project, int64_t files, int64_t copied = 0) {
  return Coverage{.project_id = project, .name = "P" + std::to_string(project), .files = files,
                  .backed_up = copied, .independent = copied, .bytes = files * 1000};
}

// What a drive-checked load of jobs a and b shows, and the same catalogue read without checks.
Snapshot checked_load() {
  Snapshot s;
  s.jobs = {job("a"), job("b", "/media/b")};
  s.coverage = {row(1, 10, 10), row(2, 4, 2)};
  // Job b stands for an absent drive: not available, no capacity entry and an UNAVAILABLE state.
  // The missing capacity is why the merge test expects a measurement for a alone, even where b's
  // other figures are kept.
  s.availability = {{"a", true}, {"b", false}};
  s.capacity = {{"a", {1000, 400}}};
  s.destination_state = {{"a", backup_workspace::BOUND}, {"b", backup_workspace::UNAVAILABLE}};
  s.coverage_checked_at = "2026-03-01T21:30:00+00:00";
  s.resources = {{"/media/a", {tasks::storage_claim(std::nullopt)}}};
  s.job_resources = {{"a", {tasks::storage_claim(std::nullopt)}}};
  return s;
}
// Jobs, projects and file counts equal those of checked_load(), while the copied counts are 0 and
// the check time is unset. Laying this over the checked load must therefore count as no change.
Snapshot quiet_read() {
  Snapshot s;
  s.jobs = {job("a"), job("b", "/media/b")};
  s.coverage = {row(1, 10), row(2, 4)};
  return s;
}

TEST_F(QuietRefreshTest, AnUnchangedReadKeepsTheDriveCheckedEvidenceAndRebuildsNothing) {
  BackupManagerPage& p = standalone();
  p.apply(checked_load());
  QLineEdit* search = p.coverage_view->search;
  // The typed text is a marker: a rebuilt coverage view would come with a new, empty field.
  search->setText(QStringLiteral("P1"));

  p.apply_metadata(quiet_read());
  // The whole snapshot is compared, so the copied counts stay at 10 and 2 although the read
  // carries 0 for both.
  EXPECT_EQ(p.workspace(), checked_load());
  EXPECT_EQ(p.coverage_view->search, search);
  EXPECT_EQ(search->text(), "P1");
}

// Two rules are told apart here. Destination figures are kept job by job, for jobs that are
// unchanged, while coverage falls back as a whole: one difference anywhere drops the check time
// and the copied counts of every project.
TEST_F(QuietRefreshTest, AReadOverChangedJobsOrNewRowsFallsBackToTheFiguresReadWithoutChecks) {
  BackupManagerPage& p = standalone();
  struct Case {
    const char* what;
    Snapshot read;
    std::vector<std::string> kept;  // jobs whose destination figures stay
    bool roots_kept;
  };
  Snapshot edited = quiet_read();
  // The root stays the same, yet any edit to a job is enough to lose its destination figures, and
  // here the root claims go too.
  edited.jobs[1].speed_limit_mibps = 20;
  Snapshot grown = quiet_read();
  // Project 3 has no checked row to lean on, so the coverage falls back, but the jobs are
  // untouched and both keep their destination figures.
  grown.coverage.push_back(row(3, 2));
  Snapshot fewer = quiet_read();
  fewer.jobs.pop_back();
  const std::vector<Case> cases{
      {"an edited job", edited, {"a"}, false},
      {"a project that gained raw files", grown, {"a", "b"}, true},
      {"a deleted job", fewer, {"a"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the checked load, because a merge works on whatever the page
    // holds at that moment.
    p.apply(checked_load());
    p.coverage_view->search->setText(QStringLiteral("P1"));
    p.apply_metadata(c.read);
    const Snapshot& merged = p.workspace();
    EXPECT_EQ(merged.coverage, c.read.coverage);
    EXPECT_FALSE(merged.coverage_checked_at.has_value());
    EXPECT_TRUE(merged.job_resources.empty());
    // Root claims survive a deleted job and a new project, and are emptied by the edited job.
    EXPECT_EQ(merged.resources.empty(), !c.roots_kept);
    std::vector<std::string> available, measured, states;
    for (const auto& [id, value] : merged.availability) available.push_back(id);
    for (const auto& [id, value] : merged.capacity) measured.push_back(id);
    for (const auto& [id, value] : merged.destination_state) states.push_back(id);
    EXPECT_EQ(available, c.kept);
    EXPECT_EQ(states, c.kept);
    EXPECT_EQ(measured, std::vector<std::string>{"a"});
    EXPECT_EQ(merged.jobs, c.read.jobs);
    // Applied: the hero says the coverage is unchecked, and the search field is new and empty.
    EXPECT_EQ(p.headline->text(), "Copy coverage has not been checked");
    EXPECT_TRUE(p.coverage_view->search->text().isEmpty());
  }
}

TEST_F(QuietRefreshTest, StandaloneReaderAppliesACatalogueReadOnlyOnAVisiblePage) {
  saved_job("Archive");
  BackupManagerPage& hidden = standalone(false);
  hidden.refresh_health();
  EXPECT_FALSE(hidden.reading_metadata());
  // A read that arrives at a hidden page is dropped too.
  hidden.metadata_finished(quiet_read());
  // The read delivered by hand holds two jobs, so an empty list proves it was dropped.
  EXPECT_TRUE(hidden.workspace().jobs.empty());

  hidden.show();
  hidden.refresh_health();
  EXPECT_TRUE(hidden.reading_metadata());
  hidden.refresh_metadata();  // at most one reader
  ASSERT_TRUE(settled());
  ASSERT_EQ(hidden.workspace().jobs.size(), 1u);
  EXPECT_EQ(hidden.workspace().jobs[0].name, "Archive");
  EXPECT_FALSE(hidden.workspace().coverage_checked_at.has_value());
}

TEST_F(QuietRefreshTest, AReadThatBeganBeforeAPageOperationIsDropped) {
  saved_job("Archive");
  BackupManagerPage& p = standalone();
  p.refresh_metadata();
  // The work does nothing and returns an empty result; merely starting it is what makes the read
  // begun above out of date.
  ASSERT_TRUE(p.start(QStringLiteral("Working"), [](ui::backup::WorkerProgress&) { return std::any(); },
                      [](const std::any&) {}));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(p.workspace().jobs.empty());
  // Also when it arrives after that operation ended.
  p.metadata_finished(quiet_read());
  EXPECT_TRUE(p.workspace().jobs.empty());
  // A read begun afterwards goes through.
  p.refresh_metadata();
  // The saved job was in the catalogue all along, so its appearance now shows that the earlier
  // reads were dropped and not empty.
  ASSERT_TRUE(settled());
  EXPECT_EQ(p.workspace().jobs.size(), 1u);
}

TEST_F(QuietRefreshTest, BoundPageReadsThroughTheRuntimeUnderItsOwnKey) {
  saved_job("Archive");
  BackupManagerPage& p = bound();
  p.refresh_health();
  EXPECT_FALSE(p.reading_metadata());  // no private thread while bound
  // settled() would not do here: reading_metadata() stays false on a bound page, so the wait has
  // to be on the result itself.
  ASSERT_TRUE(wait_until([&] { return !p.workspace().jobs.empty(); }));
  EXPECT_EQ(p.workspace().jobs[0].name, "Archive");

  // Hidden, the timer's work asks the runtime for nothing: only a later read of the test's own
  // comes back.
  saved_job("Second");
  p.hide();
  std::vector<std::string> loaded;
  QObject::connect(p.runtime(), &TaskController::values_loaded, &p,
                   [&](const std::string& key, const std::any&, const std::string&) { loaded.push_back(key); });
  p.refresh_health();
  // Proving that nothing was asked needs an event to wait for. The sentinel is requested after the
  // refresh, so a read by the page would have added its own key to the list.
  p.runtime()->read_values("sentinel", [] { return std::any(1); });
  ASSERT_TRUE(wait_until([&] { return !loaded.empty(); }));
  EXPECT_EQ(loaded, std::vector<std::string>{"sentinel"});
  EXPECT_EQ(p.workspace().jobs.size(), 1u);
  p.show();
  p.refresh_health();
  EXPECT_TRUE(wait_until([&] { return p.workspace().jobs.size() == 2; }));
}

TEST_F(QuietRefreshTest, StandalonePageFollowsTheScheduledOperationAndReloadsWhenItEnds) {
  const std::string id = saved_job("Archive");
  BackupManagerPage& p = standalone();
  // The schedule record holds just the job's id. This read gives the page the job, and with it the
  // name expected in the title.
  p.refresh_metadata();
  ASSERT_TRUE(settled());

  schedule(id, "running", "check");
  p.refresh_health();
  // No wait is needed before these checks: refresh_health() reads the schedule within the call,
  // and only the catalogue read it also starts is left for settled().
  EXPECT_EQ(p.automatic_job(), id);
  EXPECT_EQ(p.panel_title->text(), "Scheduled integrity check: Archive");
  EXPECT_EQ(p.status->text(), "Preparing a scheduled operation…");
  EXPECT_EQ(p.progress->maximum(), 0);  // busy
  EXPECT_FALSE(p.stop->isHidden());
  EXPECT_TRUE(p.stop->isEnabled());
  ASSERT_TRUE(settled());

  backup_activity::Activity activity;
  activity.tasks = {{.key = "verify", .total = 100, .unit = "files", .done = 40, .status = "running"}};
  activity.active = "verify";
  activity.elapsed = 12;
  schedule(id, "running", "check", activity.serialise(), "2026-03-01T21:30:05+00:00");
  p.refresh_health();
  ASSERT_TRUE(p.monitor->activity().has_value());
  EXPECT_EQ(p.monitor->activity()->tasks, activity.tasks);
  // The bar counts in thousandths: 40 of 100 files gives 400.
  EXPECT_EQ(p.progress->value(), 400);
  ASSERT_TRUE(settled());

  // "Stop safely" asks the schedule to stop; the next health read says it is stopping.
  p.stop->click();
  // The button is disabled by the click itself, before any health read, so a second request cannot
  // be made meanwhile.
  EXPECT_FALSE(p.stop->isEnabled());
  EXPECT_EQ(p.status->text(), "Stopping safely…");
  const bool requested = db::session_scope([&](db::Session& session) {
    return db::select<db::BackupSchedule>(session, "WHERE job_id = ?", {id}).at(0).cancel_requested;
  });
  EXPECT_TRUE(requested);
  // This time the stopping state comes from the stored request, and the refresh must not enable
  // the button again while the run is still recorded as running.
  p.refresh_health();
  EXPECT_EQ(p.status->text(), "Stopping safely…");
  EXPECT_FALSE(p.stop->isEnabled());
  ASSERT_TRUE(settled());

  // The run ends complete: the monitor says so and the page reloads with drive checks.
  schedule(id, "complete", "check");
  p.refresh_health();
  EXPECT_FALSE(p.automatic_job().has_value());
  EXPECT_TRUE(p.stop->isHidden());
  ASSERT_TRUE(p.monitor->activity().has_value());
  EXPECT_EQ(p.monitor->activity()->state, "complete");
  // The reload has begun by the time refresh_health() returns. Quiet reads leave the check time
  // unset, so the one found at the end comes from this reload.
  EXPECT_TRUE(p.operation_running());
  ASSERT_TRUE(settled());
  EXPECT_TRUE(p.workspace().coverage_checked_at.has_value());
}

// An empty action is titled as a backup, and of the three endings just "complete" leads to a
// reload with drive checks.
TEST_F(QuietRefreshTest, ScheduledOperationTitlesAndEndings) {
  const std::string id = saved_job("Archive");
  struct Case {
    std::string action;
    QString title;
    std::string end;
    std::string monitor;
    bool checked;
  };
  const std::vector<Case> cases{
      {"test", "Scheduled recovery test: Archive", "failed", "failed", false},
      {"backup", "Scheduled backup: Archive", "stopped", "stopped", false},
      {"", "Scheduled backup: Archive", "complete", "complete", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " → " + c.end);
    // A new page for each case starts without a check time, so a reload in one case cannot show up
    // in another.
    BackupManagerPage& p = standalone();
    p.refresh_metadata();
    ASSERT_TRUE(settled());
    backup_activity::Activity activity;
    activity.tasks = {{.key = "copy", .total = 10, .unit = "files", .done = 1, .status = "running"}};
    schedule(id, "running", c.action, activity.serialise(), "2026-03-01T21:30:00+00:00");
    p.refresh_health();
    EXPECT_EQ(p.panel_title->text(), c.title);
    ASSERT_TRUE(settled());
    // The ending record carries no activity, yet the monitor must still show one, closed with the
    // state of the ending.
    schedule(id, c.end, c.action);
    p.refresh_health();
    ASSERT_TRUE(p.monitor->activity().has_value());
    EXPECT_EQ(p.monitor->activity()->state, c.monitor);
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.workspace().coverage_checked_at.has_value(), c.checked);
    p.shutdown();
  }
}

TEST_F(QuietRefreshTest, AQuietReadShowingANewlyCompleteRunReloadsWithDriveChecks) {
  BackupManagerPage& p = standalone();
  Snapshot before = quiet_read();
  before.runs = {backup_workspace::Run{.id = "r1", .status = "running"}};
  p.apply(before);
  Snapshot same = before;
  // The same run, still "running", must not start a reload; the trigger is the change of r1 to
  // "complete" and not the presence of a run.
  p.apply_metadata(same);
  EXPECT_FALSE(p.operation_running());

  Snapshot after = before;
  after.runs[0].status = "complete";
  p.apply_metadata(after);
  EXPECT_TRUE(p.operation_running());
  ASSERT_TRUE(settled());
  // The snapshots were made by hand and no job was saved, so this also shows that a reload over a
  // catalogue without jobs still records a check time.
  EXPECT_TRUE(p.workspace().coverage_checked_at.has_value());
}

TEST_F(QuietRefreshTest, TheRecoveryHistoryIsTheFourthTab) {
  BackupManagerPage& p = standalone();
  EXPECT_EQ(p.tabs->widget(3), p.history);
  // Tab indexes start at 0. The cast also rules out a null match above, since widget() returns
  // null for an index that does not exist.
  EXPECT_NE(qobject_cast<ui::backup::RecoveryHistoryPanel*>(p.tabs->widget(3)), nullptr);
}

// The window opens the catalogue of the test's profile itself.
class ScheduleFollowing : public KitTest {};

TEST_F(ScheduleFollowing, AScheduleChangeRefreshesTheBuiltPageOnlyWhileItIsShown) {
  ui::window::Workspaces workspaces;
  // The workspace is registered before the window is built from the list.
  ui::backup::add_backup_workspace(workspaces);
  ui::window::MainWindow window(workspaces);
  ui::backup::ScheduleController schedule(&window);
  ui::backup::follow_schedule(window, schedule);
  window.show();
  window.select_section(ui::window::Section::BACKUPS);
  auto* page = qobject_cast<BackupManagerPage*>(window.built_page(ui::window::Section::BACKUPS));
  ASSERT_NE(page, nullptr);
  // Waiting for the epoch as well as for idleness matters: before the first load begins the page
  // is idle too, and that load would then overlap the read tested below.
  ASSERT_TRUE(wait_until([&] { return page->work_epoch() == 1 && !page->operation_running(); }));
  // The signal is handled within the emit, so the reader can be checked straight away.
  emit schedule.changed();
  EXPECT_TRUE(page->reading_metadata());
  ASSERT_TRUE(wait_until([&] { return !page->reading_metadata(); }));

  // The section stays selected and the page stays built; hiding the window alone is enough to make
  // the page ignore the change.
  window.hide();
  ASSERT_FALSE(page->isVisible());
  emit schedule.changed();
  EXPECT_FALSE(page->reading_metadata());
  schedule.shutdown();
}

}  // namespace
}  // namespace corvane::test
