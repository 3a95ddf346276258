// The jobs tab of the Backup manager: the state word, destination line, problems and details of a
// card from a snapshot; the deleted jobs and open details across rebuilds; creating, deleting and
// restoring jobs on a real catalogue; and the schedule save as a page operation on the real worker
// thread with its journal, including a background task that refuses and a store that refuses.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "db/crud.hpp"
#include "db/session.hpp"
#include "domain/backup/schedule/platform.hpp"
#include "domain/fileops/manifest.hpp"
#include "ui/backup/repository/job_dialog.hpp"
#include "ui/backup/repository/jobs_tab.hpp"
#include "ui/backup/schedule/schedule_dialog.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"

namespace corvane::test {
namespace {

using backup_jobs::Job;
using backup_schedule::Health;
using backup_schedule::Settings;
using backup_workspace::Snapshot;
using ui::backup::JobsTab;
using ui::backup::Toned;

// A background task that can be told to fail and counts its calls.
class FakeBackground : public backup_platform::BackgroundTask {
 public:
  // Reports the task as available whatever the platform, so the schedule code under test reaches
  // sync on each system the tests run on.
  bool available() override { return true; }
  // Ignores both arguments. The call is counted before the throw, so a refused update still shows
  // in `calls`.
  void sync(bool, const fs::path&) override {
    ++calls;
    if (fail) throw std::runtime_error("task scheduler refused");
  }
  // Set by a test before the save it wants refused. It stays set until changed, so later saves in
  // the same test fail too.
  bool fail = false;
  int calls = 0;
};

// Answers every dialog with `answer` while alive.
class Answering {
 public:
  // Keeps the answerer that was installed before, so that the destructor can put it back and
  // nested scopes unwind in order. An answerer returns true when it dealt with the dialog and
  // false when the dialog is not the kind it expects.
  explicit Answering(ui::kit::DialogAnswerer answer) { previous_ = ui::kit::set_dialog_answerer(std::move(answer)); }
  ~Answering() { ui::kit::set_dialog_answerer(previous_); }
  // A copy would put the previous answerer back a second time, possibly while another one is in
  // use.
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  ui::kit::DialogAnswerer previous_;
};

// Takes no id from the caller: the returned job is the one the store hands back, and the tests use
// its id to find rows, journals and cards.
Job stored_job(const std::string& name, const fs::path& root) {
  return db::session_scope([&](db::Session& db) {
    return backup_jobs::save_job(db, Job{.name = name, .root = root.string()});
  });
}

// Looks the row up by job id in a session of its own, so it sees what has been committed. Empty
// means that the job has no schedule row, which the tests tell apart from a row that is switched
// off.
std::optional<db::BackupSchedule> schedule_row(const std::string& job_id) {
  return db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{job_id}); });
}

std::vector<manifest::Manifest> schedule_journals() {
  return manifest::open_manifests(ui::backup::SCHEDULE_JOURNAL_KIND);
}

// The schedule journal of the job.
std::optional<Json> journal_end(const std::string& job_id) {
  // Gives three answers: no value when the job has no journal, a JSON null when its journal has
  // not ended, and the end record otherwise. Callers therefore check both that there is a value
  // and that it is an object.
  for (const manifest::Manifest& journal : schedule_journals()) {
    if (journal.run().value("job_id", std::string()) == job_id) {
      const auto end = journal.ended();
      return end ? end : std::optional<Json>(Json(nullptr));
    }
  }
  return std::nullopt;
}

// Drops tone and tooltip, for tests that compare just the wording and order of the lines.
QStringList texts_of(const std::vector<Toned>& lines) {
  QStringList out;
  for (const Toned& line : lines) out << line.text;
  return out;
}

template <class W>
W* find_text(QWidget& root, const QString& text) {
  // Lets queued events run first, so that work posted by a click or a rebuild is done before the
  // search.
  QCoreApplication::processEvents();
  for (W* widget : root.findChildren<W*>()) {
    // The text must match exactly. isVisibleTo asks whether the widget would show if `root` did,
    // so a match inside a closed section or left over from a rebuild is passed over.
    if (widget->text() == text && widget->isVisibleTo(&root)) return widget;
  }
  return nullptr;
}

// The first widget of its kind that shows under `root` (a rebuild leaves the old ones hidden until
// they are deleted).
template <class W>
W* visible(QWidget& root) {
  QCoreApplication::processEvents();
  for (W* widget : root.findChildren<W*>()) {
    if (widget->isVisibleTo(&root)) return widget;
  }
  return nullptr;
}

// The entry of the shown card's "More" menu with this text.
QAction* menu_action(BackupManagerPage& page, const QString& text) {
  // Searches from the parent of the job list instead of the whole page, so a "More" button
  // elsewhere on the page is not picked. With several cards the first one found wins; the tests
  // using this show one card.
  auto* more = visible<ui::kit::MoreButton>(*page.jobs_body->parentWidget());
  if (!more) return nullptr;
  for (QAction* action : more->actions_menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// What a failed background update says: the system's scheduler by name only on Windows.
const QString SYNC_FAILED =
    QSysInfo::productType() == QLatin1String("windows")
        ? QStringLiteral("The Windows background task could not be updated. The previous schedule was restored.")
        : QStringLiteral("The background task could not be updated. The previous schedule was restored.");

// Has no project list, which makes it cover all files, including those without a project. It is
// not stored anywhere: the state tests pass it with a hand-made snapshot to functions that need
// neither a page nor a catalogue.
const Job JOB{.id = "j1", .name = "Archive", .root = "/mnt/a"};

// Each case starts from a fresh snapshot, so a rule is tested with just the fields it sets. Cases
// that set two conditions at once pin which rule comes first.
TEST(JobStateTest, FirstMatchingRuleGivesWordAndTone) {
  struct Case {
    const char* what;
    std::function<void(Snapshot&)> set;
    Toned expected;
  };
  // The inner lambda copies `codes`, because it is stored in the table and called after the outer
  // call's parameter is gone.
  const auto warn = [](std::vector<std::string> codes) {
    return [codes](Snapshot& s) { s.health["j1"].warnings = codes; };
  };
  const std::vector<Case> cases{
      {"running beats a changed drive",
       [](Snapshot& s) {
         // Both conditions hold here. The running state has to win, or the card would say
         // "Different drive connected" during a run.
         s.health["j1"].state = "running";
         s.destination_state["j1"] = "changed";
       },
       {"Running", "accent"}},
      {"changed drive", [](Snapshot& s) { s.destination_state["j1"] = "changed"; },
       {"Different drive connected", "danger"}},
      {"failed and old", warn({"old", "failed"}), {"Needs attention", "danger"}},
      {"automation failed", warn({"automation_failed"}), {"Needs attention", "danger"}},
      {"never", warn({"never"}), {"No backup yet", "warning"}},
      {"old", warn({"old"}), {"Backup overdue", "warning"}},
      {"test due", warn({"test_due"}), {"Check overdue", "warning"}},
      {"unreachable", [](Snapshot& s) { s.availability["j1"] = false; },
       {"Destination not connected at last check", "warning"}},
      {"never checked", [](Snapshot&) {}, {"Destination status unknown", "neutral"}},
      {"reachable with a backup",
       [](Snapshot& s) {
         // Same reachability as the case after it; the recorded backup alone changes "Destination
         // available at last check" into "Up to date".
         s.availability["j1"] = true;
         s.health["j1"].last_backup = "2026-01-02T03:04:05+00:00";
       },
       {"Up to date", "good"}},
      {"reachable without a backup", [](Snapshot& s) { s.availability["j1"] = true; },
       {"Destination available at last check", "good"}},
      // The page's coverage and the card never disagree: a file without a copy means a backup is
      // needed, however recent the last one; before a drive check coverage says nothing.
      {"a recent backup while files lack a copy",
       [](Snapshot& s) {
         // The first row lacks 10 - 10 = 0 copies and the second 5 - 1 = 4. Those four files turn
         // what would be "Up to date" into "Backup needed".
         s.availability["j1"] = true;
         s.health["j1"].last_backup = "2026-01-02T03:04:05+00:00";
         s.coverage_checked_at = "2026-01-03T00:00:00+00:00";
         s.coverage = {{.project_id = 1, .name = "M31", .files = 10, .backed_up = 10, .independent = 10},
                       {.project_id = std::nullopt, .name = "", .files = 5, .backed_up = 1, .independent = 1}};
       },
       {"Backup needed", "warning"}},
      {"uncovered files read without a drive check",
       [](Snapshot& s) {
         // All ten files are uncovered, but coverage_checked_at is not set, so the numbers are not
         // used and the recent backup decides.
         s.availability["j1"] = true;
         s.health["j1"].last_backup = "2026-01-02T03:04:05+00:00";
         s.coverage = {{.project_id = 1, .name = "M31", .files = 10, .backed_up = 0, .independent = 0}};
       },
       {"Up to date", "good"}},
  };
  for (const Case& c : cases) {
    Snapshot snapshot;
    snapshot.jobs = {JOB};
    c.set(snapshot);
    // The case's description goes into the failure message, since all cases share this one line.
    EXPECT_EQ(ui::backup::job_state(JOB, snapshot), c.expected) << c.what;
  }
}

TEST(JobStateTest, FilesWithoutACopyCountOnlyTheJobsOwnProjects) {
  Snapshot snapshot;
  // Files lacking a copy per row: 10 - 7 = 3 for project 1, 4 - 4 = 0 for project 2, and 3 - 0 = 3
  // for files without a project. The sums below are built from these.
  snapshot.coverage = {{.project_id = 1, .name = "M31", .files = 10, .backed_up = 7, .independent = 7},
                       {.project_id = 2, .name = "M42", .files = 4, .backed_up = 4, .independent = 0},
                       {.project_id = std::nullopt, .name = "", .files = 3, .backed_up = 0, .independent = 0}};
  // No value means "not known yet", which differs from 0, "everything has a copy". The time of the
  // coverage check is what makes the numbers count.
  EXPECT_EQ(ui::backup::files_without_copy(JOB, snapshot), std::nullopt);
  snapshot.coverage_checked_at = "2026-01-03T00:00:00+00:00";
  // A job without a project list takes in all rows, also the one without a project: 3 + 0 + 3 = 6.
  EXPECT_EQ(ui::backup::files_without_copy(JOB, snapshot), 6);
  Job m42 = JOB;
  m42.project_ids = std::vector<int64_t>{2};
  // Project 2 has four backed up files and no independent ones, yet nothing is missing:
  // `backed_up` is what counts here, not `independent`.
  EXPECT_EQ(ui::backup::files_without_copy(m42, snapshot), 0);
  m42.project_ids = std::vector<int64_t>{1, 2};
  // 3 from project 1 plus 0 from project 2. The three files without a project are left out because
  // this job names its projects.
  EXPECT_EQ(ui::backup::files_without_copy(m42, snapshot), 3);

  snapshot.jobs = {JOB};
  // With the coverage still in place, the warning comes first and the line about missing copies,
  // with the 6 from above, follows it.
  snapshot.health["j1"].warnings = {"old"};
  EXPECT_EQ(ui::backup::problem_lines(JOB, snapshot),
            (QStringList{"Backup is older than the warning threshold", "6 files of this job have no backup copy yet."}));
}

TEST(JobStateTest, DestinationLineFollowsTheLastDriveCheck) {
  struct Case {
    std::function<void(Snapshot&)> set;
    Toned expected;
  };
  // The functions look up the job's id in the snapshot's maps, so these snapshots need no job
  // list. A missing entry means "not checked", which reads differently from a stored false.
  const std::vector<Case> cases{
      // Free of total bytes whenever known, and said to be unknown whenever not.
      {[](Snapshot&) {}, {"Destination not checked yet, free space unknown. Refresh checks the drives."}},
      {[](Snapshot& s) { s.availability["j1"] = false; },
       {"Destination not connected at last check, free space unknown. Connect the drive, then choose Refresh."}},
      {[](Snapshot& s) { s.availability["j1"] = true; }, {"Destination connected at last check · free space unknown"}},
      {[](Snapshot& s) {
         // Capacity is total first, then free. 2 << 40 bytes shows as 2.0 TB, and 1536 << 20 bytes
         // is 1536 / 1024 = 1.5 GB, so the units step by 1024.
         s.availability["j1"] = true;
         s.capacity["j1"] = {2LL << 40, 1536LL << 20};
       },
       {"Destination connected at last check · 1.5 GB free of 2.0 TB"}},
      {[](Snapshot& s) {
         // The drive is reachable, but its changed identity replaces the connected line altogether
         // and is the one case here with a tone.
         s.availability["j1"] = true;
         s.destination_state["j1"] = "changed";
       },
       {"A different drive is connected at this destination. Nothing is written until you confirm it or connect the "
        "right drive.",
        "danger"}},
  };
  for (const Case& c : cases) {
    Snapshot snapshot;
    c.set(snapshot);
    EXPECT_EQ(ui::backup::destination_line(JOB, snapshot), c.expected);
  }
}

TEST(JobStateTest, ProblemsListWarningsMostSeriousFirstAndTheNotificationOnlyWhileOn) {
  Snapshot snapshot;
  EXPECT_TRUE(ui::backup::problem_lines(JOB, snapshot).isEmpty());
  // A reference into the snapshot: changes made through it below are seen by the next call to
  // problem_lines.
  Health& health = snapshot.health["j1"];
  // Given in the reverse of the expected order, so the test would fail if the lines simply
  // followed the stored codes.
  health.warnings = {"old", "failed"};
  // The failed notification is already recorded here but must not be listed, because the
  // notification setting still has its default. Turning it on below adds the line at the end.
  health.notification_state = "failed";
  EXPECT_EQ(ui::backup::problem_lines(JOB, snapshot),
            (QStringList{"Last backup failed", "Backup is older than the warning threshold"}));
  health.settings.notifications = "problems";
  EXPECT_EQ(ui::backup::problem_lines(JOB, snapshot).last(),
            "Windows notification could not be submitted. Check Windows notification settings and the installed "
            "CORVANE shortcut.");
}

TEST(JobStateTest, DetailsNameSpeedRetentionExecutionAndTheLastTest) {
  Snapshot snapshot;
  Job fast = JOB;
  fast.speed_limit_mibps = 50;
  fast.include_catalogue = false;
  // The whole list is compared, so it also shows what is left out: without an enabled schedule or
  // a test there is no execution line and no line about recovery tests.
  EXPECT_EQ(texts_of(ui::backup::job_details(fast, snapshot)),
            (QStringList{"The destination drive is recorded on the first backup, so a different drive is never used "
                         "by mistake.",
                         "Without the CORVANE catalogue", "Speed limit: 50 MiB/s", "Retention rules: disabled"}));

  // The three numbers are the newest, weekly and monthly copies to keep, in the order the
  // retention line names them.
  snapshot.policies["j1"] = backup_retention::Policy(true, 7, 4, 12, "UTC");
  Health& health = snapshot.health["j1"];
  health.settings.enabled = true;
  health.settings.test_days = 30;
  health.last_test = Json{{"id", "t1"}, {"started_at", "2026-03-01T10:00:00+00:00"}, {"status", "complete"},
                          {"selected_files", 20}, {"total_files", 1200}};
  const std::vector<Toned> lines = ui::backup::job_details(JOB, snapshot);
  const QStringList texts = texts_of(lines);
  // The positions are fixed: destination and catalogue lines come first, then speed at 2,
  // retention at 3, execution at 4 and the last test at 5. A new line in between shifts these
  // indexes.
  EXPECT_EQ(texts[2], "Speed limit: Unlimited");
  EXPECT_EQ(texts[3], "Retention: 7 newest · 4 weekly · 12 monthly");
  EXPECT_EQ(texts[4], "Execution: while CORVANE is open");
  // The start time stands between the two checked ends. Its formatting is not pinned here, so only
  // the start and end of the line are compared.
  EXPECT_TRUE(texts[5].startsWith("Last recovery test: ")) << texts[5].toStdString();
  EXPECT_TRUE(texts[5].endsWith(" · Passed · 20 of 1200 files")) << texts[5].toStdString();
  EXPECT_EQ(lines[5].tone, "good");
  EXPECT_EQ(texts.last(), "Automatic tests: rotating sample of up to 20 files; test copies are retained");
}

// Gives each test a catalogue, a fake background task and a destination folder. A test stores its
// jobs first and then calls standalone, because the page shows the snapshot taken at that moment.
class JobsTabTest : public TaskUiTest {
 protected:
  void SetUp() override {
    TaskUiTest::SetUp();
    // The tab reads and writes through the process-wide catalogue.
    engine->dispose();
    // Opened after the base fixture's own engine is disposed of, so that the tests and the page
    // work on the same catalogue.
    engine = db::init();
    background = std::make_shared<FakeBackground>();
    // Installed before any page exists, so no schedule save in a test can reach the system's real
    // scheduler. The earlier task is kept for TearDown.
    previous_task = backup_platform::set_background_task(background);
    // Placed beside the data folder and not inside it, so backups would not land among the
    // application's own data.
    destination = data_dir().parent_path() / "destination";
    fs::create_directories(destination);
  }
  void TearDown() override {
    // The page is shut down and destroyed while the fake task and the catalogue are still in
    // place, since it may still have work under way. A test that built no page, or has already
    // reset it, leaves nothing to do.
    if (page) page->shutdown();
    page.reset();
    backup_platform::set_background_task(previous_task);
    TaskUiTest::TearDown();
  }

  // A standalone page showing the catalogue's jobs.
  BackupManagerPage& standalone() {
    // Replaces any earlier page. A test that calls this more than once shuts the old page down
    // first, as the background failure test does at the end of each pass.
    page = std::make_unique<BackupManagerPage>();
    page->apply(backup_workspace::snapshot(false));
    page->resize(1280, 900);
    page->show();
    return *page;
  }

  // Waits for the page operation on the worker thread to end. The result must be checked: when it
  // is false the operation had not finished, and the state read afterwards would be unsettled.
  bool finished() { return wait_until([&] { return !page->operation_running(); }); }

  // The schedule editor answered by `change`, then saved.
  void save_schedule(const Job& job, std::function<void(ui::backup::ScheduleDialog&)> change) {
    // Lives until the end of this method, so it also covers dialogs that open while the save is
    // running; those are not schedule editors and are declined.
    Answering answer([&](QDialog& dialog) {
      auto* editor = qobject_cast<ui::backup::ScheduleDialog*>(&dialog);
      if (!editor) return false;
      change(*editor);
      editor->accept();
      return true;
    });
    // Without a bound runtime the editor opens and is answered inside this call, so the save has
    // to be running when it returns. The runtime-bound path opens the editor later and has its own
    // test.
    page->jobs_tab->schedule_job(job);
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(page->operation_running());
    ASSERT_TRUE(finished());
  }

  // Shared with the platform layer, so a test can set `fail` or read `calls` on the very object
  // the page's operation uses.
  std::shared_ptr<FakeBackground> background;
  std::shared_ptr<backup_platform::BackgroundTask> previous_task;
  fs::path destination;
  std::unique_ptr<BackupManagerPage> page;
};

TEST_F(JobsTabTest, WithoutJobsTheEmptyStateCreatesAJobThatGoesOnToItsPreview) {
  // Nothing has been stored yet, so the page is built from an empty catalogue and shows the empty
  // state.
  BackupManagerPage& shown = standalone();
  auto* empty = shown.findChild<ui::kit::EmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "Set up your first backup");
  ASSERT_NE(empty->action(), nullptr);
  EXPECT_EQ(empty->action()->text(), "Create backup job");
  EXPECT_FALSE(shown.new_job->isHidden());

  QSignalSpy previews(shown.jobs_tab, &JobsTab::start_backup_requested);
  // Fills in the editor as a user would. The button text is checked here because the dialog exists
  // only while it is being answered.
  Answering answer([&](QDialog& dialog) {
    auto* editor = qobject_cast<ui::backup::JobDialog*>(&dialog);
    if (!editor) return false;
    EXPECT_EQ(editor->save_button->text(), "Save and preview backup…");
    editor->name_field->setText(QStringLiteral("Nightly"));
    editor->destination_field->setText(QString::fromStdString(destination.string()));
    editor->accept();
    return true;
  });
  empty->action()->click();
  // Reads the catalogue instead of the page, to show that the job was really saved before its
  // preview was asked for.
  const auto jobs = db::session_scope([](db::Session& db) { return backup_jobs::jobs(db); });
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "Nightly");
  ASSERT_EQ(previews.count(), 1);
  // The signal carries the id given by the store, which the preview needs to find the new job.
  EXPECT_EQ(previews[0][0].toString().toStdString(), jobs[0].id);
}

TEST_F(JobsTabTest, DeletedJobsAndOpenDetailsStayOpenAcrossRebuildsAndRestore) {
  const Job kept = stored_job("Kept", destination);
  for (const char* name : {"Old one", "Old two"}) {
    // Stored first and then removed, so each ends up among the deleted jobs like one the user
    // deleted.
    const Job gone = stored_job(name, destination);
    db::session_scope([&](db::Session& db) { backup_jobs::remove_job(db, gone); });
  }
  BackupManagerPage& shown = standalone();
  auto* toggle = find_text<QToolButton>(shown, "Deleted backup jobs (2)");
  ASSERT_NE(toggle, nullptr);
  // The deleted jobs are folded away at first, so their restore buttons must not be found until
  // the toggle is clicked.
  EXPECT_EQ(find_text<QPushButton>(shown, "Restore job"), nullptr);
  toggle->click();
  auto* details = visible<ui::kit::Disclosure>(shown);
  ASSERT_NE(details, nullptr);
  details->button->click();
  // The open state is kept by job id in the tab, not in the widget. That is what lets it outlive
  // the rebuild below.
  EXPECT_TRUE(shown.jobs_tab->expanded_jobs.contains(kept.id));

  shown.apply(backup_workspace::snapshot(false));
  ui::kit::Disclosure* rebuilt = visible<ui::kit::Disclosure>(shown);
  ASSERT_NE(rebuilt, nullptr);
  // A different widget proves that the card was really rebuilt, and that the open state was
  // carried over instead of the old card being left in place.
  EXPECT_NE(rebuilt, details);
  EXPECT_TRUE(rebuilt->expanded());
  QPushButton* restore = find_text<QPushButton>(shown, "Restore job");
  ASSERT_NE(restore, nullptr);

  QSignalSpy changed(shown.jobs_tab, &JobsTab::changed);
  QSignalSpy page_changed(&shown, &BackupManagerPage::changed);
  restore->click();
  // One click gives one signal from the tab and one from the page; a second would make listeners
  // reload twice.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(page_changed.count(), 1);
  ASSERT_TRUE(finished());
  // One of the two deleted jobs moves back: 1 + 1 = 2 jobs and 2 - 1 = 1 deleted. The counts are
  // right only after the reload has finished.
  EXPECT_EQ(shown.workspace().jobs.size(), 2u);
  EXPECT_EQ(shown.workspace().deleted_jobs.size(), 1u);
  EXPECT_NE(find_text<QToolButton>(shown, "Deleted backup jobs (1)"), nullptr);
}

// The lines under a closed "Settings and details" are made when it is first opened; they must read
// as those of a card built open, and show at once.
TEST_F(JobsTabTest, DetailsOpenedLaterReadAsThoseOfACardBuiltOpen) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  Snapshot snapshot = shown.workspace();
  // The identity contains markup on purpose: it must appear as typed, both in the line and in its
  // tooltip.
  snapshot.bindings[job.id] = backup_devices::Binding{.root = job.root, .identity = "volume:<b>1234</b>",
                                                      .kind = "volume", .bound_at = "2026-01-01T12:00:00+00:00"};
  snapshot.policies[job.id] = backup_retention::Policy(true, 7, 4, 12, "UTC");
  Health& health = snapshot.health[job.id];
  health.settings.enabled = true;
  health.settings.test_days = 30;
  health.last_test = Json{{"id", "t1"}, {"started_at", "2026-03-01T10:00:00+00:00"}, {"status", "complete"},
                          {"selected_files", 20}, {"total_files", 1200}};
  shown.apply(snapshot);
  // The expected lines come straight from job_details, so the test compares the card with its
  // source instead of a second copy of the wording.
  const std::vector<Toned> expected = ui::backup::job_details(job, snapshot);

  // Reads the labels back into the same form as job_details. It also checks each line on the way:
  // shown without further events, and plain text so that markup in a name is not interpreted.
  const auto lines_of = [](ui::kit::Disclosure& details) {
    std::vector<Toned> out;
    for (QLabel* line : details.body->findChildren<QLabel*>()) {
      EXPECT_TRUE(line->isVisibleTo(&details)) << line->text().toStdString();
      EXPECT_EQ(line->textFormat(), Qt::PlainText);
      out.push_back({line->text(), line->property("tone").toString(), line->toolTip()});
    }
    return out;
  };
  auto* closed = visible<ui::kit::Disclosure>(shown);
  ASSERT_NE(closed, nullptr);
  EXPECT_FALSE(closed->expanded());
  closed->button->click();
  const std::vector<Toned> opened = lines_of(*closed);
  ASSERT_EQ(opened.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(opened[i].text, expected[i].text);
    EXPECT_EQ(opened[i].tone, expected[i].tone);
    // The label holds a formatted tooltip and the source line a raw one, so only their presence is
    // compared here; the exact form is checked once below.
    EXPECT_EQ(opened[i].tooltip.isEmpty(), expected[i].tooltip.isEmpty());
  }
  EXPECT_EQ(opened[0].tooltip, ui::kit::plain_tooltip("Bound destination: volume:<b>1234</b>"));
  // Closed and opened again: the lines are not added twice.
  closed->button->click();
  closed->button->click();
  EXPECT_EQ(lines_of(*closed).size(), expected.size());

  // The section is open at this point, so the new card makes its lines while it is being built and
  // not on a click.
  shown.apply(snapshot);
  auto* built_open = visible<ui::kit::Disclosure>(shown);
  ASSERT_NE(built_open, nullptr);
  ASSERT_NE(built_open, closed);
  EXPECT_TRUE(built_open->expanded());
  const std::vector<Toned> rebuilt = lines_of(*built_open);
  ASSERT_EQ(rebuilt.size(), opened.size());
  // Both sides were read from labels, so here the full lines can be compared, tooltips included.
  for (size_t i = 0; i < opened.size(); ++i) EXPECT_EQ(rebuilt[i], opened[i]);
}

// The list prefers the width it was shown at; a narrower window still narrows it, with no
// sideways scrolling, and its cards wrap to their new width.
TEST_F(JobsTabTest, RebuiltListFollowsTheWindowNarrower) {
  stored_job("An archive job whose name is long enough to wrap in a narrow window", destination);
  BackupManagerPage& shown = standalone();
  // Applied again while the page is showing, because the list takes over its shown width on a
  // rebuild.
  shown.apply(backup_workspace::snapshot(false));
  auto* card = visible<ui::kit::Card>(*shown.jobs_body->parentWidget());
  ASSERT_NE(card, nullptr);
  const int wide = card->width();
  // Goes from wide to narrower, so each step starts from a list that was laid out for more room
  // than it now has.
  for (const int window : {1000, 760}) {
    shown.resize(window, 900);
    shown.apply(backup_workspace::snapshot(false));
    QCoreApplication::processEvents();
    // Looked up again after each rebuild, since the earlier pointer belongs to a card that has
    // been replaced.
    card = visible<ui::kit::Card>(*shown.jobs_body->parentWidget());
    ASSERT_NE(card, nullptr);
    EXPECT_LT(card->width(), wide);
    EXPECT_LE(shown.scroll->widget()->width(), shown.scroll->viewport()->width()) << window;
    EXPECT_FALSE(shown.scroll->horizontalScrollBar()->isVisible()) << window;
    // The long name wraps onto more lines in a narrow card. A height below what the layout needs
    // for this width would cut text off.
    EXPECT_GE(card->height(), card->layout()->totalHeightForWidth(card->width())) << window;
  }
}

TEST_F(JobsTabTest, DeletingAJobChangedSinceItsReviewIsRefusedInPlainWords) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  QSignalSpy changed(shown.jobs_tab, &JobsTab::changed);
  // Renames the job between the opening of the dialog and its acceptance. The copy keeps the id,
  // so it updates the same job, and the version that was reviewed no longer matches the stored
  // one.
  Answering answer([&](QDialog& dialog) {
    if (!qobject_cast<ui::backup::JobDeletionDialog*>(&dialog)) return false;
    Job renamed = job;
    renamed.name = "Renamed elsewhere";
    db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, renamed); });
    dialog.accept();
    return true;
  });
  shown.jobs_tab->delete_job(job);
  const auto boxes = error_boxes(shown);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(), "The job changed. Refresh and review its deletion again.");
  // A refused deletion changes nothing, so no signal goes out and the job is still in the
  // catalogue.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(db::session_scope([](db::Session& db) { return backup_jobs::jobs(db); }).size(), 1u);
}

TEST_F(JobsTabTest, ScheduleSaveJournalsAndKeepsCoverageButNotTheDriveCheck) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  Snapshot checked = shown.workspace();
  // Made-up results of a drive check, applied to the page so that there is something to keep or
  // drop when the save refreshes it.
  checked.availability[job.id] = true;
  checked.capacity[job.id] = {100, 40};
  checked.destination_state[job.id] = "bound";
  checked.coverage_checked_at = "2026-01-01T00:00:00+00:00";
  shown.apply(checked);

  save_schedule(job, [](ui::backup::ScheduleDialog& editor) { editor.automatic->setChecked(true); });
  EXPECT_TRUE(error_boxes(shown).empty());
  const auto row = schedule_row(job.id);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->enabled);
  // One save leads to exactly one update of the background task.
  EXPECT_EQ(background->calls, 1);
  const auto journals = schedule_journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_EQ(journals[0].run()["job_id"], job.id);
  // The job had no schedule row before, so the journal records the default settings as the
  // previous ones.
  EXPECT_EQ(journals[0].run()["previous"]["enabled"], false);
  EXPECT_EQ(journals[0].run()["settings"]["enabled"], true);
  // Counts all settings in the journal. Adding or removing a setting changes this number, a
  // reminder that the journal must hold the complete set.
  EXPECT_EQ(journals[0].run()["settings"].size(), 15u);
  const auto end = journals[0].ended();
  ASSERT_TRUE(end);
  // The save counts as a single step: 1 moved and 0 failed on success, the reverse when it is
  // refused.
  EXPECT_EQ((*end)["moved"], 1);
  EXPECT_EQ((*end)["failed"], 0);

  const Snapshot& after = shown.workspace();
  // What was learned about the drive's reach and space is carried over, so the card does not fall
  // back to "not checked yet" after a save.
  EXPECT_EQ(after.availability.at(job.id), true);
  EXPECT_EQ(after.capacity.at(job.id), (backup_workspace::Capacity{100, 40}));
  // The time of the coverage check and the drive's identity state are not carried over; they need
  // a new check of the drives.
  EXPECT_FALSE(after.coverage_checked_at);
  EXPECT_FALSE(after.destination_state.contains(job.id));
  EXPECT_TRUE(after.health.at(job.id).settings.enabled);
}

TEST_F(JobsTabTest, FailingBackgroundTaskRestoresThePreviousRowColumnByColumn) {
  // Covers both kinds of undo: putting old values back into an existing row, and removing a row
  // that the save had created.
  for (const bool had_row : {true, false}) {
    SCOPED_TRACE(had_row ? "with a row" : "without a row");
    const Job job = stored_job(had_row ? "With row" : "Without row", destination);
    if (had_row) {
      db::session_scope([&](db::Session& db) {
        // Uses settings unlike those the editor changes, so a column that is not put back shows up
        // when the rows are compared.
        backup_schedule::save(db, job.id, Settings{.enabled = true, .frequency = "weekly", .weekday = 3,
                                                   .check_days = 14, .warning_days = 9});
      });
    }
    // Empty in the second pass, so the comparison after the failure then demands that no row is
    // left.
    const auto before = schedule_row(job.id);
    // Journals of the first pass are still there in the second, so the test counts the increase
    // and not the total.
    const size_t journals_before = schedule_journals().size();
    background->fail = true;
    standalone();
    // In the first pass the warning threshold would go from 9 to 30; the failed task must bring it
    // back to 9.
    save_schedule(job, [](ui::backup::ScheduleDialog& editor) {
      editor.automatic->setChecked(true);
      editor.warning_days->setValue(30);
    });
    EXPECT_EQ(schedule_row(job.id), before);
    ASSERT_EQ(schedule_journals().size(), journals_before + 1);
    // Looked up by job, because in the second pass the list also holds the journal of the first
    // job.
    const auto end = journal_end(job.id);
    ASSERT_TRUE(end && end->is_object());
    EXPECT_EQ((*end)["moved"], 0);
    EXPECT_EQ((*end)["failed"], 1);
    const auto boxes = error_boxes(*page);
    ASSERT_EQ(boxes.size(), 1u);
    // The plain sentence comes first and the exception's own text follows after a blank line, so
    // the cause is not lost.
    EXPECT_EQ(boxes[0]->text(), SYNC_FAILED + "\n\ntask scheduler refused");
    // Closed here because the next pass builds a new page, and its error boxes must not be mixed
    // with these.
    page->shutdown();
    page.reset();
  }
}

TEST_F(JobsTabTest, RefusedSaveEndsItsJournalAsFailedAndStoresNothing) {
  const Job job = stored_job("Archive", destination);
  standalone();
  // Tests off lets a relative folder through the editor; the store refuses it.
  save_schedule(job, [](ui::backup::ScheduleDialog& editor) { editor.test_folder->setText(QStringLiteral("rel")); });
  EXPECT_FALSE(schedule_row(job.id));
  // The store refuses before the background task is reached, so there is nothing to undo there.
  EXPECT_EQ(background->calls, 0);
  const auto journals = schedule_journals();
  // The journal exists although nothing was stored: it is begun before the store is asked, and
  // must still be ended as failed.
  ASSERT_EQ(journals.size(), 1u);
  const auto end = journals[0].ended();
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["moved"], 0);
  EXPECT_EQ((*end)["failed"], 1);
  const auto boxes = error_boxes(*page);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text().toStdString(), backup_schedule::TEST_PARENT_NOT_ABSOLUTE);
}

TEST_F(JobsTabTest, CardShowsStateFactsProblemsAndItsActions) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  Snapshot snapshot = shown.workspace();
  snapshot.availability[job.id] = true;
  snapshot.capacity[job.id] = {2LL << 40, 1536LL << 20};
  Health& health = snapshot.health[job.id];
  health.warnings = {"failed"};
  health.error = "OSError: [Errno 5] Input/output error";
  // Ties the failed run to the job by its id. This is how the card finds the run whose report its
  // button asks for.
  backup_workspace::Run run{.id = "r1", .status = "failed", .job_id = job.id};
  snapshot.runs = {run};
  shown.apply(snapshot);

  auto* chip = visible<ui::kit::StatusChip>(shown);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->text(), "Needs attention");
  // The bar needs a known capacity, which the snapshot supplies above.
  EXPECT_NE(visible<ui::kit::UsageBar>(shown), nullptr);
  EXPECT_NE(find_text<QLabel>(shown, "Destination connected at last check · 1.5 GB free of 2.0 TB"), nullptr);
  EXPECT_NE(find_text<QLabel>(shown, "LAST SUCCESSFUL BACKUP"), nullptr);
  EXPECT_NE(find_text<QLabel>(shown, "No schedule"), nullptr);

  // Only what the card asks for is checked here; the page's own answer is a report dialog.
  QObject::disconnect(shown.jobs_tab, &JobsTab::report_requested, nullptr, nullptr);
  // Created after the disconnect, which removes all receivers of the signal and would take the spy
  // with it.
  QSignalSpy reports(shown.jobs_tab, &JobsTab::report_requested);
  QPushButton* report = find_text<QPushButton>(shown, "Show report…");
  ASSERT_NE(report, nullptr);
  report->click();
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports[0][0].toString(), "r1");

  QPushButton* problem = find_text<QPushButton>(shown, "Show problem details…");
  ASSERT_NE(problem, nullptr);
  problem->click();
  const auto boxes = error_boxes(shown);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(),
            "The backup operation needs attention. Technical details:\n\nOSError: [Errno 5] Input/output error");
  // No notification problem was recorded, so its button must not appear beside the one for the
  // failed backup.
  EXPECT_EQ(find_text<QPushButton>(shown, "Notification details…"), nullptr);

  auto* more = visible<ui::kit::MoreButton>(*shown.jobs_body->parentWidget());
  ASSERT_NE(more, nullptr);
  QStringList entries;
  // Separators are written as a bar, so the comparison also pins where the group ends before the
  // delete entry.
  for (QAction* action : more->actions_menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
  // The full list also shows that there is no recovery test entry, as this job has no last test.
  EXPECT_EQ(entries, (QStringList{"Edit job…", "Retention rules…", "Confirm destination drive…", "|", "Delete job…"}));
}

TEST_F(JobsTabTest, EditedJobSavedReloadsThePageWithDriveChecks) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  QSignalSpy previews(shown.jobs_tab, &JobsTab::start_backup_requested);
  Answering answer([&](QDialog& dialog) {
    auto* editor = qobject_cast<ui::backup::JobDialog*>(&dialog);
    if (!editor) return false;
    // A job being edited is saved without going on to a preview, so the button reads differently
    // from the one for a new job.
    EXPECT_EQ(editor->save_button->text(), "Save");
    editor->name_field->setText(QStringLiteral("Renamed"));
    editor->accept();
    return true;
  });
  QAction* edit = menu_action(shown, "Edit job…");
  ASSERT_NE(edit, nullptr);
  edit->trigger();
  // Saving starts the reload at once. Status and running state are checked before waiting, as both
  // are gone when it ends.
  EXPECT_TRUE(shown.operation_running());
  EXPECT_EQ(shown.status->text(), "Reading backup coverage…");
  ASSERT_TRUE(finished());
  ASSERT_EQ(shown.workspace().jobs.size(), 1u);
  EXPECT_EQ(shown.workspace().jobs[0].name, "Renamed");
  EXPECT_EQ(previews.count(), 0);
}

TEST_F(JobsTabTest, BoundScheduleEditorOpensOnceTheRuntimeHasReadTheSettings) {
  const Job job = stored_job("Archive", destination);
  // A value other than the one a new editor might show, so the check below proves that the stored
  // settings were read.
  db::session_scope([&](db::Session& db) { backup_schedule::save(db, job.id, Settings{.warning_days = 12}); });
  TaskController& rt = ready_runtime();
  page = std::make_unique<BackupManagerPage>();
  // The runtime is bound before the first snapshot is applied, so the cards are built with it in
  // place.
  page->bind_tasks(&rt, {});
  page->apply(backup_workspace::snapshot(false));
  page->show();
  // Stays empty until the editor opens, which lets the test tell "not open yet" from any value
  // shown in it.
  std::optional<int> opened_with;
  bool bound_save = false;
  Answering answer([&](QDialog& dialog) {
    auto* editor = qobject_cast<ui::backup::ScheduleDialog*>(&dialog);
    if (!editor) return false;
    opened_with = editor->warning_days->value();
    bound_save = editor->save_button->isEnabled();
    editor->automatic->setChecked(true);
    editor->accept();
    return true;
  });
  QPushButton* schedule = find_text<QPushButton>(*page, "Schedule…");
  ASSERT_NE(schedule, nullptr);
  // The button is not usable straight away on a bound page, and clicking a disabled button would
  // do nothing.
  ASSERT_TRUE(wait_until([&] { return schedule->isEnabled(); }));
  schedule->click();
  // The click returns before the editor opens, because the settings are read through the runtime
  // first. The answerer must therefore stay in place beyond the click.
  EXPECT_FALSE(opened_with);
  ASSERT_TRUE(wait_until([&] { return opened_with.has_value(); }));
  EXPECT_EQ(*opened_with, 12);
  EXPECT_TRUE(bound_save);
  ASSERT_TRUE(finished());
  const auto row = schedule_row(job.id);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->enabled);
  // The editor changed only the automatic switch; the threshold of 12 must come through the save
  // untouched.
  EXPECT_EQ(row->warning_days, 12);
}

TEST_F(JobsTabTest, TestReportAndNotificationDetailsAppearOnlyWhenTheyApply) {
  const Job job = stored_job("Archive", destination);
  BackupManagerPage& shown = standalone();
  Snapshot snapshot = shown.workspace();
  Health& health = snapshot.health[job.id];
  health.last_test = Json{{"id", "t7"}, {"status", "failed"}, {"selected_files", 3}, {"total_files", 9}};
  health.notification_state = "failed";
  health.notification_error = "toast rejected";
  shown.apply(snapshot);
  // The problem is recorded, but with notifications at their default the card does not offer its
  // details.
  EXPECT_EQ(find_text<QPushButton>(shown, "Notification details…"), nullptr);

  QObject::disconnect(shown.jobs_tab, &JobsTab::test_report_requested, nullptr, nullptr);
  // Connected after the page's own receiver is removed, so the spy remains and no report dialog
  // opens.
  QSignalSpy tests(shown.jobs_tab, &JobsTab::test_report_requested);
  QAction* report = menu_action(shown, "Recovery test report…");
  ASSERT_NE(report, nullptr);
  report->trigger();
  ASSERT_EQ(tests.count(), 1);
  EXPECT_EQ(tests[0][0].toString(), "t7");

  // The same problem with notifications on. The page is given the snapshot again, as it shows the
  // state it was last handed.
  snapshot.health[job.id].settings.notifications = "all";
  shown.apply(snapshot);
  QPushButton* details = find_text<QPushButton>(shown, "Notification details…");
  ASSERT_NE(details, nullptr);
  details->click();
  const auto boxes = error_boxes(shown);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(), "Windows notification delivery problem:\n\ntoast rejected");
}

TEST_F(JobsTabTest, DeletedJobLeavesTheListAndTheBackgroundTaskIsBroughtInLine) {
  const Job job = stored_job("Archive", destination);
  db::session_scope([&](db::Session& db) {
    // Gives the job a schedule that uses the background task, so that deleting the job leaves the
    // task in need of an update.
    backup_schedule::save(db, job.id, Settings{.enabled = true, .background = true});
  });
  BackupManagerPage& shown = standalone();
  QSignalSpy changed(shown.jobs_tab, &JobsTab::changed);
  Answering answer([&](QDialog& dialog) {
    if (!qobject_cast<ui::backup::JobDeletionDialog*>(&dialog)) return false;
    dialog.accept();
    return true;
  });
  QAction* remove = menu_action(shown, "Delete job…");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  // The signal is sent by the time the click returns; the updated lists and the background task
  // follow with the page operation.
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(finished());
  EXPECT_EQ(background->calls, 1);
  EXPECT_TRUE(shown.workspace().jobs.empty());
  ASSERT_EQ(shown.workspace().deleted_jobs.size(), 1u);
  EXPECT_NE(find_text<QToolButton>(shown, "Deleted backup jobs (1)"), nullptr);
  EXPECT_TRUE(error_boxes(shown).empty());
}

TEST_F(JobsTabTest, RunningScheduledOperationCanOnlyBeAskedToStop) {
  const Job job = stored_job("Archive", destination);
  // Stored so that there is a row on which the request to stop can be recorded.
  db::session_scope([&](db::Session& db) { backup_schedule::save(db, job.id, Settings{.enabled = true}); });
  BackupManagerPage& shown = standalone();
  Snapshot snapshot = shown.workspace();
  // Nothing really runs: the state is set in the snapshot alone, which is enough for the card to
  // lock its actions.
  snapshot.health[job.id].state = "running";
  shown.apply(snapshot);
  for (const char* blocked : {"Start backup…", "Schedule…"}) {
    QPushButton* button = find_text<QPushButton>(shown, blocked);
    ASSERT_NE(button, nullptr) << blocked;
    EXPECT_FALSE(button->isEnabled()) << blocked;
  }
  for (const char* blocked : {"Edit job…", "Delete job…"}) EXPECT_FALSE(menu_action(shown, blocked)->isEnabled());
  QPushButton* halt = find_text<QPushButton>(shown, "Stop scheduled run");
  ASSERT_NE(halt, nullptr);
  halt->click();
  const auto row = schedule_row(job.id);
  ASSERT_TRUE(row);
  // The button leaves a request in the schedule row. It does not end the run itself, and the row
  // is written before the click returns.
  EXPECT_TRUE(row->cancel_requested);
}

}  // namespace
}  // namespace corvane::test
