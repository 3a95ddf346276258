/*
 * Drives a task page through showing a backup report and exporting it to JSON. The fixture puts
 * the process-wide catalogue in place, a helper stores one backup run with its file list, and the
 * finished task points to that run through a "backup-run:" reference. Each test then starts the
 * runtime, opens the task's details and clicks for the report. The answer arrives later, as a
 * dialog below the page or as text in its message line, so the tests poll for it before checking
 * anything.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/records/reports.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/task_ui_support.hpp"
#include "ui/tasks/task_page.hpp"

using namespace corvane;
using namespace corvane::test;
using corvane::ui::backup::BackupReportDialog;
using corvane::ui::tasks::TaskDetails;
using corvane::ui::tasks::TaskManagementPage;

namespace {

constexpr const char* RUN = "0123456789abcdef0123456789abcdef";

// The task fixture on the process-wide catalogue, which the report loaders read.
class TaskPageReports : public TaskUiTest {
 protected:
  void SetUp() override {
    TaskUiTest::SetUp();
    // The engine made by the base fixture is disposed before db::init opens the catalogue file,
    // and the member then holds the process-wide engine. Without this swap the fixture and the
    // report loaders would work on different engines.
    engine->dispose();
    engine = db::init(data_dir() / "corvane.sqlite3");
    backup_reports::install_report_loaders();
  }
  void TearDown() override {
    // The base fixture tears down first, so the process-wide database is still there while it
    // does; the reset comes last and leaves nothing for the next test.
    TaskUiTest::TearDown();
    db::reset();
  }

  // A finished version of 120 files in the catalogue and a succeeded task that names it. Made
  // before the runtime starts, whose bookkeeping would find the catalogue held.
  Snapshot backed_up(const std::string& run = RUN) {
    db::session_scope([&](db::Session& session) {
      db::BackupRun row{.id = run,
                        .name = "Archive → <Offsite>",
                        .root = (data_dir() / "drive").string(),
                        .started_at = "2024-11-02T21:14:03+00:00",
                        .finished_at = "2024-11-02T21:40:55+00:00",
                        .status = "complete",
                        .file_count = 120,
                        .size_bytes = 120 * 4096,
                        .copied_files = 120};
      db::insert(session, row);
    });
    // The payload has to agree with the row above: 120 entries of 4096 bytes each make up the
    // row's 491520 bytes.
    backup_reports::Payload payload;
    for (int i = 0; i < 120; ++i) {
      payload.entries.push_back(Json{{"relative", "M31/Light_" + std::to_string(i) + ".fits"},
                                     {"source", "/archive/M31/Light_" + std::to_string(i) + ".fits"},
                                     {"kind", "raw"},
                                     {"digest", std::string(64, 'a')},
                                     {"size", 4096}});
    }
    backup_reports::save(run, payload);
    return finished("backup.create", "Offsite drive", State::SUCCEEDED, "backup-run:" + run);
  }

  // Opens the task's details and asks for its report there.
  TaskDetails* ask_report(TaskManagementPage& page, const Snapshot& task) {
    page.show_task(task);
    TaskDetails* details = page.details(QString::fromStdString(task.id));
    // A fatal assertion cannot be used in a function that returns a value, so the check is
    // repeated below as an early return of null.
    EXPECT_NE(details, nullptr);
    if (!details || !details->open_report) return nullptr;
    EXPECT_TRUE(details->open_report->isEnabled());
    details->open_report->click();
    return details;
  }
};

BackupReportDialog* report_dialog(TaskManagementPage& page) {
  const auto dialogs = page.findChildren<BackupReportDialog*>();
  return dialogs.isEmpty() ? nullptr : dialogs.front();
}


}  // namespace

TEST_F(TaskPageReports, OpenReportShowsTheSessionWithoutBlocking) {
  const Snapshot task = backed_up();
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  ask_report(page, task);
  ASSERT_TRUE(wait_until([&] { return report_dialog(page) != nullptr; }));
  // QPointer turns null when its object is destroyed, so the wait after close() proves that
  // closing also deletes the dialog.
  QPointer<BackupReportDialog> dialog = report_dialog(page);
  EXPECT_EQ(dialog->windowTitle(), "Backup session report");
  EXPECT_EQ(dialog->headline->text(), "Archive → <Offsite>");
  // With automatic text detection a label could take "<Offsite>" for markup and drop it from view.
  EXPECT_EQ(dialog->headline->textFormat(), Qt::PlainText);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->files->topLevelItemCount(), 120);
  EXPECT_TRUE(page.message->isHidden()) << page.message->text().toStdString();

  dialog->close();
  ASSERT_TRUE(wait_until([&] { return dialog.isNull(); }));
}

TEST_F(TaskPageReports, AnUnknownVersionIsExplainedInTheMessageLine) {
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  // No run is stored under this id, so the report lookup has to fail even though the task itself
  // succeeded.
  const Snapshot task = finished("backup.create", "Offsite drive", State::SUCCEEDED,
                                 "backup-run:ffffffffffffffffffffffffffffffff");
  ask_report(page, task);
  ASSERT_TRUE(wait_until([&] { return !page.message->isHidden(); }));
  // The persistence notice delivered with the answer leaves the message in place.
  QCoreApplication::processEvents();
  EXPECT_EQ(page.message->text(), "The report could not be opened. the backup session is unavailable");
  EXPECT_FALSE(page.message->isHidden());
  EXPECT_EQ(report_dialog(page), nullptr);
}

TEST_F(TaskPageReports, ExportRunsAsATaskAndWritesTheWholeReport) {
  const Snapshot task = backed_up();
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  ask_report(page, task);
  ASSERT_TRUE(wait_until([&] { return report_dialog(page) != nullptr; }));
  BackupReportDialog* dialog = report_dialog(page);
  dialog->filter->setText("Light_7");  // the export never follows the filter

  const fs::path target = data_dir() / "exports" / "session report.json";
  fs::create_directories(target.parent_path());
  // The answerer stands in for the user while click() runs: it fills in the file chooser and
  // declines other dialogs by returning false. It is put back directly after the click, so the
  // chooser must open within that call.
  const auto previous = ui::kit::set_dialog_answerer([&](QDialog& shown) {
    auto* chooser = qobject_cast<QFileDialog*>(&shown);
    if (!chooser) return false;
    chooser->selectFile(QString::fromStdString(target.string()));
    // QFileDialog declares accept() as protected; going through QDialog makes the call legal, and
    // virtual dispatch still reaches the file dialog's own version.
    static_cast<QDialog*>(chooser)->accept();
    return true;
  });
  dialog->export_json->click();
  ui::kit::set_dialog_answerer(previous);

  // Takes fresh snapshots at each call, so the same lambda can be polled for a state change.
  const auto exports = [&] {
    std::vector<Snapshot> out;
    for (const Snapshot& task : rt.snapshots())
      if (task.spec.kind == "backup.report-export") out.push_back(task);
    return out;
  };
  // Nothing is awaited here, so the export has to be registered as a task by the time the click
  // returns.
  ASSERT_EQ(exports().size(), 1u);
  const Snapshot started = exports().front();
  EXPECT_EQ(started.spec.scope, target.string());
  EXPECT_FALSE(started.spec.cancellable);
  EXPECT_NE(std::ranges::find(started.spec.claims, tasks::storage_claim(std::nullopt)), started.spec.claims.end());
  EXPECT_NE(page.details(QString::fromStdString(started.id)), nullptr);

  ASSERT_TRUE(wait_until([&] { return exports().front().state == State::SUCCEEDED; }));
  EXPECT_EQ(exports().front().result->reference, target.string());
  const Json written = parse_json(test::read_file(target));
  EXPECT_EQ(written["id"], RUN);
  // The filter text fits only 11 of the names, Light_7 and Light_70 to Light_79, so 120 entries
  // show that the filter was ignored.
  EXPECT_EQ(written["files"].size(), 120u);
}
