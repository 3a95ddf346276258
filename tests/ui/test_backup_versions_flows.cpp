// The version flows of the versions tab over a real destination: versions written by the real
// run through the real helper, a real catalogue, the page's own worker thread. Moving to the
// trash and back (also stopped and with the helper killed), protection against a version changed
// meanwhile, reports and their export, recovery folders, recovery tests standalone and as a task
// of a real runtime, and the reviewed binding of a destination drive.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "db/fault_points.hpp"
#include "db/session.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/backup/repository/recovery_dialogs.hpp"
#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::test {
namespace {

namespace repo = backup_repository;
using VersionRun = backup_workspace::Run;
using ui::backup::BackupReportDialog;
using ui::backup::DestinationBindingDialog;
using ui::backup::RecoveryTestDialog;
using ui::backup::RecoveryTestReview;
using ui::backup::TrashReviewDialog;
using ui::backup::VersionsTab;

// What the answerer saw: the dialog kinds in order and the texts of message boxes.
struct Seen {
  // One word per dialog, pushed by the answerer in answer(). Tests compare the whole list, so an
  // extra or missing dialog fails them.
  QStringList dialogs;
  // Each entry is "title: text". The page's error boxes don't pass through here; errors() reads
  // those.
  QStringList messages;
  std::vector<Json> reports;
};

// Each test gets a catalogue of two captured frames, a saved job and a page of its own. Tests call
// the tab's methods directly, let answer() click through the dialogs, and compare what the page
// shows (shown) with what the database holds (row).
class VersionsFlows : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/b.fits", "Light Frame", 2);
    scan();
    db::session_scope([&](db::Session& session) { backup_jobs::save_job(session, job()); });
    // The options are kept before they are replaced, so that TearDown can put them back for
    // whatever test runs next.
    previous_helper_ = backup_tasks::helper_options();
    backup_tasks::set_helper_options(real_helper());
    page = std::make_unique<ui::backup::BackupManagerPage>();
    // The opener records the folder instead of opening it, so tests can compare `opened` and no
    // file manager appears.
    page->set_folder_opener([this](const QString& folder) { opened << folder; });
    answer();
  }
  // The order matters. The answerer and the fault hook go first because their lambdas hold `this`.
  // The page goes before the runtime because it may still hold the raw pointer given to
  // bind_tasks.
  void TearDown() override {
    ui::kit::set_dialog_answerer({});
    // Covers a test that a failed ASSERT ended before it could remove its own hook.
    db::fault_points::install(nullptr);
    page->shutdown();
    page.reset();
    // Null except in the test that binds a runtime. The fixture owns it, and it is drained before
    // it is deleted.
    if (rt) {
      rt->drain(WAIT_MS);
      delete rt;
    }
    backup_tasks::set_helper_options(previous_helper_);
    BackupTest::TearDown();
  }

  // A complete version of the tree, written by the real run through the real helper.
  std::string version() {
    // Held by name so that it lives until the run has finished; a temporary would be destroyed at
    // the end of this line.
    const backup_io::Bounded helper(nullptr, nullptr, real_helper());
    repo::clear_resolved();
    return backup_run::execute(backup_plan::build_plan(job()));
  }

  // Answers every dialog: reviews and questions are confirmed unless `confirm` is false.
  void answer(bool confirm = true) {
    // `confirm` is captured by value, so a later call to answer() replaces the whole behaviour for
    // the dialogs that follow. The casts try one dialog kind after another, and the first match
    // decides.
    ui::kit::set_dialog_answerer([this, confirm](QDialog& dialog) {
      if (auto* test = dynamic_cast<RecoveryTestDialog*>(&dialog)) {
        seen.dialogs << "test";
        // This is the folder tests look for afterwards: present after a finished recovery test,
        // absent after a refused one.
        test->folder_field->setText(QString::fromStdString((root() / "tests").string()));
        test->size_box->setValue(1);
        if (confirm) test->preview->click(); else test->reject();
      } else if (auto* review = dynamic_cast<RecoveryTestReview*>(&dialog)) {
        seen.dialogs << "test review";
        if (confirm) review->start->click(); else review->reject();
      } else if (auto* trash = dynamic_cast<TrashReviewDialog*>(&dialog)) {
        seen.dialogs << "trash review";
        if (confirm) trash->confirm->click(); else trash->reject();
      } else if (auto* binding = dynamic_cast<DestinationBindingDialog*>(&dialog)) {
        seen.dialogs << "binding";
        // Runs while the dialog is already open and before its button is clicked, which lets a
        // test change the binding after the preview was made.
        if (before_binding) before_binding();
        // A hidden bind button means there is nothing to confirm, so the dialog is rejected even
        // when `confirm` is true.
        if (confirm && !binding->bind->isHidden()) binding->bind->click(); else binding->reject();
      } else if (auto* report = dynamic_cast<BackupReportDialog*>(&dialog)) {
        seen.dialogs << "report";
        // The report is copied out before the dialog closes. Closing is a plain reject whatever
        // `confirm` says, as there is nothing to decide.
        seen.reports.push_back(report->report());
        report->reject();
      } else if (auto* box = dynamic_cast<QMessageBox*>(&dialog)) {
        seen.dialogs << "message";
        seen.messages << box->windowTitle() + ": " + box->text();
        // The button is found by role, not by text or position. A box without an accepting button
        // is rejected even when `confirm` is true.
        QAbstractButton* accept = nullptr;
        for (QAbstractButton* button : box->buttons()) {
          if (box->buttonRole(button) == QMessageBox::AcceptRole) accept = button;
        }
        if (confirm && accept) accept->click(); else box->reject();
      } else {
        // A dialog of a kind not listed above is reported as not handled, and leaves no entry in
        // `seen`.
        return false;
      }
      return true;
    });
  }

  // Lets the page's operations (and the reload one may start) run out.
  bool idle() {
    // Also true at once when nothing is running, so tests that expect a particular outcome wait
    // for that outcome first and for idleness second.
    return wait_until([&] { return !page->operation_running(); });
  }
  // A fatal assertion inside a helper returns from the helper alone; the calling test goes on
  // after it.
  void load() {
    page->read_workspace(true);
    ASSERT_TRUE(idle());
  }
  // Reads the snapshot the page holds, which can lag behind the database. Returns a copy that
  // survives a reload, or nothing when the version isn't listed; callers that dereference it
  // directly rely on it being there.
  std::optional<VersionRun> shown(const std::string& id) const {
    for (const VersionRun& run : page->workspace().runs) {
      if (run.id == id) return run;
    }
    return std::nullopt;
  }
  // Collects the boxes still on the page, so errors add up over a test. Close the old ones before
  // comparing an exact list again.
  QStringList errors() const {
    QStringList texts;
    for (QMessageBox* box : error_boxes(*page)) texts << box->text();
    return texts;
  }
  // Reads the stored row in a fresh session, independent of the page. The row must exist, because
  // the result is dereferenced unchecked.
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }

  VersionsTab& tab() { return *page->versions; }

  std::unique_ptr<ui::backup::BackupManagerPage> page;
  task_controller::TaskController* rt = nullptr;
  // Empty unless a test sets it; called once for every binding dialog until it is cleared.
  std::function<void()> before_binding;
  Seen seen;
  QStringList opened;

 private:
  backup_io::Options previous_helper_;
};

TEST_F(VersionsFlows, MovesAVersionToTheTrashAndBackAfterReviews) {
  const std::string id = version();
  load();
  ASSERT_TRUE(shown(id));
  // Created after load(), so the first reading of the workspace isn't counted. The count runs on
  // through the test: 1 after the move, 2 after the restore.
  QSignalSpy changed(page.get(), &ui::backup::BackupManagerPage::changed);

  tab().trash_run(*shown(id));
  // Waiting for the signal as well as for the worker keeps the check from passing before the move
  // has taken effect. The idle() below then covers the reload.
  ASSERT_TRUE(wait_until([&] { return changed.count() == 1 && !page->operation_running(); }));
  EXPECT_EQ(seen.dialogs, QStringList{"trash review"});
  ASSERT_TRUE(idle());
  EXPECT_EQ(shown(id)->status, "deleted");
  // The deleted version has its card in the trash view, and that single card must agree with the
  // number on the button.
  tab().set_trash_view(true);
  ASSERT_EQ(tab().cards.size(), 1u);
  EXPECT_EQ(tab().view->buttons.at(1)->text(), "Trash (1)");

  tab().restore_trash(*shown(id));
  ASSERT_TRUE(wait_until([&] { return changed.count() == 2 && !page->operation_running(); }));
  ASSERT_TRUE(idle());
  // Moving and restoring use the same kind of review dialog, hence the same word twice.
  EXPECT_EQ(seen.dialogs, (QStringList{"trash review", "trash review"}));
  EXPECT_EQ(shown(id)->status, "complete");
  EXPECT_TRUE(errors().isEmpty()) << errors().join("; ").toStdString();
}

TEST_F(VersionsFlows, DeclinedReviewsChangeNothing) {
  const std::string id = version();
  load();
  // Replaces the confirming answerer from SetUp; from here on every dialog is turned down.
  answer(false);
  tab().trash_run(*shown(id));
  ASSERT_TRUE(idle());
  tab().protect_run(*shown(id));
  ASSERT_TRUE(idle());
  // Protection is asked in a message box, not in a review dialog of its own. The stored row is
  // checked below, so a change the page merely failed to show would be noticed too.
  EXPECT_EQ(seen.dialogs, (QStringList{"trash review", "message"}));
  EXPECT_EQ(row(id).status, "complete");
  EXPECT_FALSE(row(id).protected_);
}

// One version goes through all six cuts, so each round starts from whatever the round before left
// behind. The test doesn't demand one particular end state, but that the version is either
// restorable from the trash or complete with its inventory in place.
TEST_F(VersionsFlows, AMoveOrRestoreCutShortLeavesTheVersionListedOrRestorable) {
  struct Cut {
    bool restore;
    std::string how;  // "stopped" or the helper's point where it is killed
  };
  const std::vector<Cut> cuts{{false, "stopped"},           {false, "after scratch sync"}, {false, "after publication"},
                              {true, "stopped"},            {true, "after scratch sync"},  {true, "after publication"}};
  const std::string id = version();
  for (const Cut& cut : cuts) {
    SCOPED_TRACE((cut.restore ? "restore " : "move ") + cut.how);
    // Bringing the version to its starting side must succeed, so it runs with the unbroken helper;
    // the cut is set up afterwards.
    backup_tasks::set_helper_options(real_helper());
    load();
    // A restore needs a version in the trash and a move needs one outside it. For example, if the
    // stopped move of round one still finished, round two finds the version deleted and restores
    // it first.
    if (cut.restore && shown(id)->status != "deleted") {
      tab().trash_run(*shown(id));
      ASSERT_TRUE(wait_until([&] { return shown(id)->status == "deleted" && !page->operation_running(); }));
    }
    if (!cut.restore && shown(id)->status == "deleted") {
      tab().restore_trash(*shown(id));
      ASSERT_TRUE(wait_until([&] { return shown(id)->status != "deleted" && !page->operation_running(); }));
    }
    // Clears old errors, so that a non-empty errors() below can come from this cut alone.
    for (QMessageBox* box : error_boxes(*page)) box->close();
    if (cut.how == "stopped") {
      // A stop asked for while the first step of the change runs.
      db::fault_points::install([this](std::string_view reached) {
        // One point belongs to the move and the other to the restore; all other points pass
        // untouched. The hook sets the page's stop event and doesn't throw, so the change itself
        // decides where to end.
        if (reached == "trash-moving-ledger" || reached == "restore-restoring-ledger") page->stop_event()->set();
      });
    } else {
      backup_io::Options killed = real_helper();
      // Only the command differs from the real options: another program, with the point from the
      // table as its argument.
      killed.command = {CORVANE_KILLED_FILE_IO, cut.how};
      backup_tasks::set_helper_options(killed);
    }
    const VersionRun before = *shown(id);
    // Created after the preparation, whose own move or restore would otherwise count as the result
    // of the cut.
    QSignalSpy changed(page.get(), &ui::backup::BackupManagerPage::changed);
    if (cut.restore) {
      tab().restore_trash(before);
    } else {
      tab().trash_run(before);
    }
    // Accepts any of the three endings: a reported change, an error box or the stopped status.
    // Which one is right for this cut is checked below.
    ASSERT_TRUE(wait_until([&] { return !page->operation_running() && (changed.count() > 0 || !errors().isEmpty() ||
                                                                        page->status->text().startsWith("Stopped")); }));
    db::fault_points::install(nullptr);
    // The page says how it ended: the failure of a killed helper, or stopped safely (a stop that
    // came after the last step lets the change finish).
    if (cut.how == "stopped") {
      EXPECT_TRUE(changed.count() > 0 ||
                  page->status->text() == "Stopped safely. Verified files remain available for the next run.")
          << page->status->text().toStdString();
    } else {
      EXPECT_FALSE(errors().isEmpty());
      EXPECT_EQ(changed.count(), 0);
    }
    ASSERT_TRUE(idle());
    // The outcome is read again through a working helper and a fresh load, so the checks don't
    // rest on what the page remembered from the interrupted change.
    backup_tasks::set_helper_options(real_helper());
    load();
    const std::optional<VersionRun> after = shown(id);
    ASSERT_TRUE(after.has_value()) << "the version vanished";
    // In the trash, the version must still yield a restore preview. In any other case it must be
    // complete, with its inventory at the regular path; an in-between status fails.
    if (after->status == "deleted") {
      const backup_io::Bounded helper(nullptr, nullptr, real_helper());
      repo::clear_resolved();
      EXPECT_NO_THROW(backup_trash::restore_preview(destination(), id));
    } else {
      EXPECT_EQ(after->status, "complete");
      EXPECT_TRUE(fs::exists(destination() / repo::inventory_path(id)));
    }
  }
}

TEST_F(VersionsFlows, AProtectionChangeAgainstAChangedVersionStoresNothing) {
  const std::string id = version();
  load();
  // Copied before the other change, so it still says unprotected while the stored row will say
  // protected.
  const VersionRun stale = *shown(id);
  backup_retention::protect(id, Json(true), Json(false));  // someone else protected it meanwhile
  tab().protect_run(stale);
  ASSERT_TRUE(idle());
  EXPECT_EQ(errors(), QStringList{"The job, retention rules or backup versions changed. Refresh and review cleanup again."});
  EXPECT_TRUE(row(id).protected_);
  // The refused change leaves the page with its old value; the stored row above already differs.
  EXPECT_FALSE(shown(id)->protected_);

  // Against the current value it applies, and the card says so.
  for (QMessageBox* box : error_boxes(*page)) box->close();
  // protect_run asks for the opposite of the value in the run it is given. With true here,
  // matching the stored row, the result is false; the next call starts from false and ends at
  // true.
  VersionRun current = stale;
  current.protected_ = true;
  tab().protect_run(current);
  ASSERT_TRUE(idle());
  EXPECT_FALSE(row(id).protected_);
  EXPECT_FALSE(shown(id)->protected_);
  tab().protect_run(*shown(id));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(row(id).protected_);
  ASSERT_TRUE(shown(id)->protected_);
  ASSERT_EQ(tab().cards.size(), 1u);
  bool chip = false;
  for (QLabel* label : tab().cards.front()->findChildren<QLabel*>()) chip = chip || label->text() == "Protected from deletion";
  EXPECT_TRUE(chip);
}

TEST_F(VersionsFlows, ReportsOpenAndExportNeverOverAnExistingFile) {
  const std::string id = version();
  load();
  tab().show_report(QString::fromStdString(id));
  ASSERT_TRUE(idle());
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(record_json::member(seen.reports.front(), "id"), id);

  // The file exists with known content, so both the refusal and the untouched content can be
  // checked.
  const fs::path existing = root() / "report.html";
  write_file(existing, "mine");
  tab().export_report(seen.reports.front(), {}, QString::fromStdString(existing.string()));
  ASSERT_TRUE(idle());
  EXPECT_EQ(errors(), QStringList{"This file already exists. Choose a new filename for the report."});
  EXPECT_EQ(read_file(existing), "mine");

  const fs::path fresh = root() / "fresh.json";
  tab().export_report(seen.reports.front(), {}, QString::fromStdString(fresh.string()));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(fs::exists(fresh));
  // Success is told in a message box that goes through the answerer, so it is found in `seen` and
  // not in errors().
  EXPECT_TRUE(seen.messages.contains("Report exported: Session report saved to " + QString::fromStdString(fresh.string())))
      << seen.messages.join("; ").toStdString();
}

// Needs no version and no loaded workspace, just one path that is missing and one that exists. The
// missing one must not reach the opener at all.
TEST_F(VersionsFlows, RecoveryFoldersOpenOnlyWhenThere) {
  tab().open_recovery_folder(QString::fromStdString((root() / "gone").string()));
  ASSERT_TRUE(idle());
  EXPECT_EQ(errors(), QStringList{"The recovery folder is currently unavailable."});
  EXPECT_TRUE(opened.isEmpty());
  tab().open_recovery_folder(QString::fromStdString(destination().string()));
  ASSERT_TRUE(idle());
  EXPECT_EQ(opened, QStringList{QString::fromStdString(destination().string())});
}

TEST_F(VersionsFlows, AStandaloneRecoveryTestEndsOnTheHistoryTabWithItsReport) {
  const std::string id = version();
  load();
  tab().test_recovery(*shown(id));
  // The flow runs through several dialogs with work in between. The report is its last step, so
  // waiting for it avoids taking a pause between steps for the end.
  ASSERT_TRUE(wait_until([&] { return !seen.reports.empty(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(seen.dialogs, (QStringList{"test", "test review", "report"}));
  EXPECT_EQ(page->tabs->currentWidget(), page->history);
  EXPECT_EQ(record_json::member(seen.reports.front(), "kind"), "test");
  // The card now names its last test; the test folder stays where it was made.
  ASSERT_TRUE(page->workspace().latest_tests.contains(id));
  EXPECT_TRUE(fs::exists(root() / "tests"));
}

TEST_F(VersionsFlows, ATestTheEngineRefusesEndsInItsSentenceAndNothingIsMade) {
  const std::string id = version();
  load();
  // The destination's inventory no longer says the version is complete.
  const fs::path inventory = destination() / repo::inventory_path(id);
  Json record = parse_json(read_file(inventory));
  record["status"] = "stopped";
  write_file(inventory, record.dump());
  tab().test_recovery(*shown(id));
  ASSERT_TRUE(wait_until([&] { return !errors().isEmpty(); }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(errors(), QStringList{"Recovery tests require a complete backup version."});
  // No "test review" follows: the refusal comes before there is a plan to review, and so before
  // the folder is created.
  EXPECT_EQ(seen.dialogs, QStringList{"test"});
  EXPECT_FALSE(fs::exists(root() / "tests"));
}

TEST_F(VersionsFlows, ABoundRecoveryTestIsSubmittedAsATestTask) {
  const std::string id = version();
  load();
  rt = new task_controller::TaskController(db::init());
  ASSERT_TRUE(wait_until([&] { return rt->is_ready(); }));
  std::vector<backup_tasks::Request> submitted;
  // Records the request and submits an adapter that returns an empty result, so the test checks
  // what is handed over without carrying out a recovery test.
  page->set_submitter([&](task_controller::TaskController& runtime, const backup_tasks::Request& request) {
    submitted.push_back(request);
    return runtime.submit(tasks::Spec({.kind = backup_tasks::kind(request), .scope = request.name}),
                          new task_adapters::CallableAdapter([](const task_adapters::Context&) { return tasks::Result(); }));
  });
  page->bind_tasks(rt, {});
  // The plan is built in a lambda so that the helper is released as soon as the plan exists.
  // review_test then gets it directly, without the dialog that asks for folder and size.
  const backup_recovery_test::TestPlan plan = [&] {
    const backup_io::Bounded helper(nullptr, nullptr, real_helper());
    backup_recovery_test::PlanOptions options;
    options.sample_size = Json(1);
    return backup_recovery_test::plan(destination(), repo::inventory_path(id), root() / "tests", options);
  }();
  tab().review_test(*shown(id), plan);
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted.front().action, "test");
  EXPECT_EQ(submitted.front().run_id, id);
  EXPECT_EQ(submitted.front().root, shown(id)->root);
  EXPECT_TRUE(std::holds_alternative<backup_recovery_test::TestPlan>(submitted.front().plan));
  // With a runtime bound, the work belongs to the task, and the page's own worker stays free.
  EXPECT_FALSE(page->operation_running());
}

TEST_F(VersionsFlows, ConfirmingTheDriveUpdatesOnlyTheJobsAndARaceLeavesTheBindingAlone) {
  version();
  load();
  const QString job_id = QString::fromStdString(job().id);
  QSignalSpy changed(page.get(), &ui::backup::BackupManagerPage::changed);
  std::vector<backup_workspace::Snapshot> bound;
  QObject::connect(&tab(), &VersionsTab::destination_bound,
                   [&](const backup_workspace::Snapshot& updated) { bound.push_back(updated); });
  const auto binding = [&] {
    return db::session_scope([](db::Session& session) { return backup_devices::bindings(session); });
  };
  // Removes the bindings of all jobs, which gives the next dialog something to confirm.
  const auto forget = [] { db::session_scope([](db::Session& session) { session.exec("DELETE FROM backup_destination"); }); };
  forget();

  // Someone else confirms the drive between our review and our confirmation.
  std::optional<backup_devices::Binding> raced;
  // Plans and confirms a complete binding while our dialog is open. Our plan was made with no
  // binding stored, so it no longer matches when its button is clicked.
  before_binding = [&] {
    const backup_io::Bounded helper(nullptr, nullptr, real_helper());
    backup_devices::RebindPlan other = backup_devices::rebind_plan(job().id, job().root);
    backup_devices::rebind(other);
    raced = binding().at(job().id);
  };
  tab().bind_destination(job_id);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(raced.has_value());
  EXPECT_EQ(errors(), QStringList{"The destination changed after the preview. Review it again."});
  // The refused confirmation must not overwrite what the other side stored.
  EXPECT_EQ(binding().at(job().id), *raced);
  EXPECT_TRUE(bound.empty());
  for (QMessageBox* box : error_boxes(*page)) box->close();

  // Bound already: nothing to confirm. Unbound again: confirmed, only the jobs hear of it.
  before_binding = nullptr;
  tab().bind_destination(job_id);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(bound.empty());
  forget();
  // These are the card pointers themselves; equal lists later mean that the same widgets are still
  // in place, not just equal content.
  const std::vector<ui::kit::Card*> cards_before = tab().cards;
  tab().bind_destination(job_id);
  ASSERT_TRUE(idle());
  ASSERT_EQ(bound.size(), 1u);
  const backup_workspace::Snapshot& updated = bound.front();
  EXPECT_EQ(updated.destination_state.at(job().id), backup_workspace::BOUND);
  EXPECT_TRUE(updated.availability.at(job().id));
  EXPECT_GT(updated.capacity.at(job().id).first, 0);
  EXPECT_TRUE(updated.bindings.contains(job().id));
  EXPECT_EQ(updated.runs, page->workspace().runs);
  // The spy has listened since the start, so neither the refused, the needless nor the successful
  // confirmation may report changed versions.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(tab().cards, cards_before);  // the versions were not rebuilt
  EXPECT_EQ(seen.dialogs, (QStringList{"binding", "binding", "binding"}));
}

}  // namespace
}  // namespace corvane::test
