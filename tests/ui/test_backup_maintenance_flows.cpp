// The maintenance flows of the Backup manager page over a real destination: versions written by
// the real run through the real helper on a real catalogue, reviews computed and changes made as
// page operations on the page's worker thread, every dialog answered through the modal hook. The
// changes are also cut mid-way, by "Stop safely" and by a killed helper: the page says what
// happened, shows a fresh snapshot at once, and the next review agrees with the destination.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>

#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance_fixture.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup/maintenance/maintenance_flows.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"
#include "ui/backup/maintenance/scratch_dialog.hpp"
#include "ui/backup/maintenance/settle_dialog.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/kit/page_widgets.hpp"

using namespace corvane;
using ui::backup::BackupManagerPage;
using ui::backup::CleanupReview;
using ui::backup::RetentionDialog;
using ui::backup::RetentionReview;
using ui::backup::ScratchReview;
using ui::backup::SettleReview;
using ui::kit::press_button;

namespace {

namespace fs = std::filesystem;
namespace repo = backup_repository;

// Fixture with one page in a shown window. The helper options and the fault point hook live
// outside the page, so whatever a test changes there has to be put back before the next test runs.
class Flows : public test::MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    previous_helper_ = backup_tasks::helper_options();
    backup_tasks::set_helper_options(test::real_helper());
    page = new BackupManagerPage(&window);
    window.show();
  }
  void TearDown() override {
    // The page is shut down first, so that its operations are over before the fault hook and the
    // helper options they use are replaced. The page itself is deleted later, with its parent
    // window.
    page->shutdown();
    db::fault_points::install(nullptr);
    backup_tasks::set_helper_options(previous_helper_);
    MaintenanceTest::TearDown();
  }

  // The page shows what the catalogue holds now.
  void show_workspace() {
    // Clearing comes before the snapshot, because the tests change the catalogue behind the page's
    // back and the read should not rest on something resolved earlier.
    repo::clear_resolved();
    page->apply(backup_workspace::snapshot(false));
  }
  // Lets the flow run until no page operation is left.
  ::testing::AssertionResult ended() {
    // Returns at the first check that finds no operation running, and fails if the wait gives up.
    // Callers use ASSERT_TRUE, since the page's state means little while work goes on.
    if (test::wait_until([&] { return !page->operation_running(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page operation did not end";
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const backup_workspace::Run& run : page->workspace().runs) out.push_back(run.status);
    // Sorted, so that comparisons do not depend on the order in which the snapshot lists the runs.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string shown_status(const std::string& id) const {
    for (const backup_workspace::Run& run : page->workspace().runs) {
      if (run.id == id) return run.status;
    }
    // An unknown id gives a text that is no status, so the comparison in the test fails readably.
    return "<none>";
  }
  // The open error dialog's text; closes it.
  QString error_text() {
    for (QMessageBox* box : page->findChildren<QMessageBox*>()) {
      // Boxes that were closed earlier may still be children of the page, so hidden ones are
      // passed over. The text is copied before the box is closed.
      if (!box->isVisible()) continue;
      const QString text = box->text();
      box->close();
      return text;
    }
    return QStringLiteral("<no error dialog>");
  }
  // Leftover fragments old enough to be listed, in the objects folder `folder`.
  std::vector<fs::path> fragments_in(const std::string& folder, const std::vector<std::string>& names) const {
    std::vector<fs::path> out;
    for (const std::string& name : names) {
      out.push_back(repository() / repo::OBJECTS / folder / name);
      test::write_file(out.back(), "partial");
      // The age is set after writing, since writing renews the file's modification time. The extra
      // 60 seconds put the fragment clearly past the minimum age.
      age(out.back(), backup_scratch::MIN_AGE_SECONDS + 60);
    }
    return out;
  }
  // Makes the helper of the next page operation end itself at `point`.
  static void kill_helper_at(const char* point) {
    backup_io::Options options = test::real_helper();
    // The command becomes another program with the point as its argument. The tests call this from
    // inside the review dialog's answer, so the review has already been computed with the real
    // helper and only the change meets the killed one. It stays in force until the real options
    // are set again.
    options.command = {CORVANE_KILLED_FILE_IO, point};
    backup_tasks::set_helper_options(options);
  }

  QWidget window;
  BackupManagerPage* page = nullptr;
  std::vector<QString> informed;  // "title|text" of information boxes

  // Answers a message box by recording it and pressing OK.
  bool inform(QDialog& shown) {
    auto* box = dynamic_cast<QMessageBox*>(&shown);
    // False tells the calling answer function that this is some other dialog, which it then
    // handles itself.
    if (!box) return false;
    informed.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
    box->button(QMessageBox::Ok)->click();
    return true;
  }

 private:
  backup_io::Options previous_helper_;
};

// Rules that keep only the newest version.
void keep_newest(RetentionDialog& rules) {
  // A click toggles the box, so clicking it when the rules are already enabled would switch them
  // off.
  if (!rules.enabled->isChecked()) rules.enabled->click();
  rules.keep_last->setValue(1);
  rules.keep_weeks->setValue(0);
  rules.keep_months->setValue(0);
}

TEST_F(Flows, RulesSavedWithoutAReviewMoveNothingAndWithOneTheCleanupPreviewFollows) {
  std::vector<std::string> ids;
  for (int seed = 1; seed <= 4; ++seed) ids.push_back(version(seed));
  show_workspace();
  const QString job_id = QString::fromStdString(job().id);
  QSignalSpy trash_view(page->maintenance, &ui::backup::MaintenanceFlows::trash_view_requested);
  QSignalSpy changed(page, &BackupManagerPage::changed);

  std::vector<std::string> asked;
  // Marks the second pass. It selects the button to press and also what previous() must hold:
  // nothing in the first pass, the saved rules in the second.
  bool review = false;
  test::Answering answer([&](QDialog& shown) {
    // Information boxes are answered before the class name is recorded, so asked lists only the
    // dialogs that need a decision.
    if (inform(shown)) return true;
    asked.push_back(shown.metaObject()->className());
    if (auto* rules = dynamic_cast<RetentionDialog*>(&shown)) {
      // The second time the dialog starts from the rules saved the first time.
      EXPECT_EQ(rules->previous().has_value(), review);
      keep_newest(*rules);
      return press_button(shown, review ? QStringLiteral("Save and review cleanup…") : QStringLiteral("Save rules"));
    }
    if (auto* preview = dynamic_cast<RetentionReview*>(&shown)) {
      // Four versions with only the newest kept leave three, and the preview has them selected
      // without any click.
      EXPECT_EQ(preview->selected().size(), 3u);
      return press_button(shown, QStringLiteral("Move selected versions to trash"));
    }
    return false;
  });

  page->maintenance->retention_job(job_id);
  ASSERT_TRUE(ended());
  EXPECT_EQ(asked, std::vector<std::string>{"corvane::ui::backup::RetentionDialog"});
  ASSERT_TRUE(page->workspace().policies.contains(job().id));
  EXPECT_TRUE(page->workspace().policies.at(job().id).enabled());
  // Saving the rules alone must leave all four version folders in place.
  for (const std::string& id : ids) EXPECT_TRUE(fs::exists(folder_of(id))) << id;
  EXPECT_TRUE(informed.empty());

  review = true;
  asked.clear();
  page->maintenance->retention_job(job_id);
  ASSERT_TRUE(ended());
  EXPECT_EQ(asked, (std::vector<std::string>{"corvane::ui::backup::RetentionDialog", "corvane::ui::backup::RetentionReview"}));
  EXPECT_EQ(informed, std::vector<QString>{QStringLiteral(
                          "Retention cleanup complete|3 versions moved to the recoverable trash. Storage remains "
                          "occupied; no backup objects were erased.")});
  EXPECT_EQ(statuses(), (std::vector<std::string>{"complete", "deleted", "deleted", "deleted"}));
  EXPECT_EQ(shown_status(ids.back()), "complete");
  EXPECT_EQ(page->tabs->currentIndex(), 2);
  EXPECT_EQ(trash_view.count(), 1);
  // Only a lower bound, as the number of times the page reports a change is not part of what is
  // tested.
  EXPECT_GE(changed.count(), 1);
  // The bound index + 1 < size leaves out the last id, the version that was kept. The other three
  // must still be restorable from the trash.
  for (size_t index = 0; index + 1 < ids.size(); ++index) {
    EXPECT_NO_THROW(backup_trash::restore_preview(destination(), ids[index])) << ids[index];
  }
  expect_whole();
}

// A storage review refused because of an interrupted version offers to finish it; finishing it
// leads back into the storage review, and the purge of what was accepted there frees what the
// review estimated.
TEST_F(Flows, AStorageReviewRefusedForAnInterruptedVersionSettlesItAndReviewsAgain) {
  // Three versions in three states: one complete, one in the trash for the purge, and one
  // interrupted, which makes the storage review refuse.
  const std::string kept = version(1);
  const std::string trashed = version(2);
  trash(trashed);
  const std::string cut = interrupted(3);
  show_workspace();

  std::vector<std::string> asked;
  // Stays at -1 if the storage review never opens, and the later check for more than 0 then fails.
  int64_t estimate = -1;
  test::Answering answer([&](QDialog& shown) {
    asked.push_back(shown.metaObject()->className());
    if (dynamic_cast<SettleReview*>(&shown)) return press_button(shown, QStringLiteral("Finish versions"));
    if (auto* review = dynamic_cast<CleanupReview*>(&shown)) {
      review->select_all(true);
      review->acknowledgement->click();
      repo::clear_resolved();
      // The estimate is taken while the dialog is open, from a new plan and the same selection.
      // After the button is pressed the data it counts would be gone.
      estimate = backup_cleanup::plan(destination()).reclaimable(review->selected());
      return press_button(shown, QStringLiteral("Delete selected versions permanently"));
    }
    return false;
  });
  QSignalSpy finished(page->work(), &ui::kit::WorkReporter::finished);

  page->maintenance->storage_cleanup();  // one destination: no question
  ASSERT_TRUE(ended());
  // The refusal's message box does not pass through the answer function, so nothing has been asked
  // yet and the box has to be looked up among the page's children.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(page->storage_root(), std::optional<std::string>(destination().string()));
  QMessageBox* offer = nullptr;
  for (QMessageBox* box : page->findChildren<QMessageBox*>()) {
    if (box->isVisible()) offer = box;
  }
  ASSERT_NE(offer, nullptr);
  ASSERT_NE(offer->defaultButton(), nullptr);
  EXPECT_EQ(offer->defaultButton()->text(), QStringLiteral("Finish interrupted versions…"));
  // This one click leads through finishing the interrupted version and the second storage review
  // to the purge, with both dialogs answered above.
  offer->defaultButton()->click();
  ASSERT_TRUE(ended());

  EXPECT_EQ(asked, (std::vector<std::string>{"corvane::ui::backup::SettleReview", "corvane::ui::backup::CleanupReview"}));
  EXPECT_NE(inventory(cut)["status"], "running");
  QStringList reported;
  // The status line holds only the latest message, so the one about the finished version is looked
  // for among the texts collected from the finished signal.
  for (const QList<QVariant>& entry : finished) reported << entry.at(0).toString();
  EXPECT_TRUE(reported.contains(QStringLiteral("1 interrupted version finished. Its verified files are unchanged.")))
      << reported.join(QLatin1Char('\n')).toStdString();
  ASSERT_GT(estimate, 0);
  const QString done = QStringLiteral("Trash cleanup completed. Deleted file data: ") +
                       QString::fromStdString(quantities::format_bytes(estimate)) +
                       QStringLiteral(". Cleanup journals remain.");
  EXPECT_EQ(page->status->text(), done);
  EXPECT_EQ(reported.back(), done);
  EXPECT_EQ(shown_status(trashed), "purged");
  EXPECT_EQ(shown_status(kept), "complete");
  expect_whole();
}

TEST_F(Flows, FragmentsAreDeletedAfterTheReviewAndAnEmptyReviewOnlyInforms) {
  version(1);
  // The fragment holds the word "partial", seven bytes, which is where the "7 B" in the final
  // status comes from.
  const fs::path fragment = fragments_in("ab", {".0123456789ab.part"}).front();
  show_workspace();
  std::vector<QString> buttons;
  test::Answering answer([&](QDialog& shown) {
    auto* review = dynamic_cast<ScratchReview*>(&shown);
    if (!review) return false;
    buttons.push_back(review->cancel_button->text());
    // A review with nothing to delete has no acknowledgement box, so the pointer must be tested
    // before it is clicked. Such a review is left through its cancel button, which then reads
    // "Close".
    if (!review->acknowledgement) return press_button(shown, review->cancel_button->text());
    review->acknowledgement->click();
    return press_button(shown, QStringLiteral("Delete fragments"));
  });

  page->maintenance->scratch_cleanup();
  ASSERT_TRUE(ended());
  EXPECT_FALSE(fs::exists(fragment));
  EXPECT_EQ(page->status->text(), QStringLiteral("Leftover copy fragments deleted. Storage freed: 7 B."));
  const uint64_t operations = page->work_epoch();

  page->maintenance->scratch_cleanup();
  ASSERT_TRUE(ended());
  EXPECT_EQ(buttons, (std::vector<QString>{QStringLiteral("Cancel"), QStringLiteral("Close")}));
  // A review followed by a deletion counts as two operations; here the epoch rises by one, so no
  // deletion was started.
  EXPECT_EQ(page->work_epoch(), operations + 1);  // the review alone
  expect_whole();
}

// A review that no longer holds when accepted is refused by the engine, worded by the page, and
// nothing is deleted.
TEST_F(Flows, FragmentsThatChangedAfterTheReviewAreRefusedAndNoneIsDeleted) {
  version(1);
  const std::vector<fs::path> fragments = fragments_in("ef", {".0123456789d0.part", ".0123456789d1.part"});
  show_workspace();
  test::Answering answer([&](QDialog& shown) {
    auto* review = dynamic_cast<ScratchReview*>(&shown);
    if (!review) return false;
    // The file disappears while the review is open, so the accepted list names two fragments and
    // the folder holds one. The remaining fragment must survive too: the removal is refused as a
    // whole.
    fs::remove(fragments[0]);
    review->acknowledgement->click();
    return press_button(shown, QStringLiteral("Delete fragments"));
  });
  page->maintenance->scratch_cleanup();
  ASSERT_TRUE(ended());
  EXPECT_EQ(error_text(),
            QStringLiteral("The leftover fragments changed after the review. Nothing more was deleted; review them again."));
  EXPECT_TRUE(fs::exists(fragments[1]));
  expect_whole();
}

TEST_F(Flows, ASettleReviewWithNothingToFinishStartsNothing) {
  version(1);
  show_workspace();
  int reviews = 0;
  test::Answering answer([&](QDialog& shown) {
    if (!dynamic_cast<SettleReview*>(&shown)) return false;
    ++reviews;
    // Calling accept() goes around the dialog's buttons, so the page itself has to notice that
    // there is nothing to finish.
    shown.accept();  // as if it could be accepted
    return true;
  });
  page->maintenance->settle_versions();
  ASSERT_TRUE(ended());
  EXPECT_EQ(reviews, 1);
  // The page is new in each test, so an epoch of 1 means that the review was its only operation.
  EXPECT_EQ(page->work_epoch(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Changes cut mid-way.

// A fault point on the page's worker thread that holds the change at its first pass until the
// test has pressed "Stop safely".
class Held {
 public:
  explicit Held(std::string point) {
    db::fault_points::install([this, point = std::move(point)](std::string_view reached) {
      // Only the first arrival waits; later passes of the same point go straight on. The hook
      // captures this, so a Held must stay where it was built, which is why the tests use emplace
      // on an optional.
      if (reached == point && gate_.arrivals() == 0) gate_.pass();
    });
  }
  ~Held() {
    // The gate opens before the hook is removed, so a worker still waiting in it is let go. This
    // also covers a test that leaves early, as the Held is destroyed before TearDown shuts the
    // page down.
    gate_.open();
    db::fault_points::install(nullptr);
  }
  // Waits for the change to reach the point, asks the page to stop and lets the change go on.
  ::testing::AssertionResult stop(BackupManagerPage& page) {
    if (!test::wait_until([&] { return gate_.arrivals() > 0; })) return ::testing::AssertionFailure() << "not reached";
    // Stop is pressed while the change is held, so the request is already there when the work goes
    // on. Without the gate, the operation could end before the click.
    page.stop->click();
    gate_.open();
    return ::testing::AssertionSuccess();
  }

 private:
  test::Gate gate_;
};

TEST_F(Flows, ARetentionCleanupStoppedOrWithoutItsHelperShowsWhatMovedAndTheNextReviewAgrees) {
  // The seed runs on across both rounds, 11 to 13 and then 14 to 16, so no version is written from
  // the same seed twice. Versions of the first round are still there in the second.
  int seed = 10;
  for (const std::string how : {"stopped", "helper killed"}) {
    SCOPED_TRACE(how);
    for (int index = 0; index < 3; ++index) version(++seed);
    // The job exists once it has backed up.
    if (how == "stopped") backup_retention::save(job().id, backup_retention::Policy(true, 1, 0, 0, "UTC"), std::nullopt);
    show_workspace();
    const size_t before = backup_retention::plan(job().id).candidates().size();
    ASSERT_GE(before, 2u);
    test::Answering answer([&](QDialog& shown) {
      if (!dynamic_cast<RetentionReview*>(&shown)) return false;
      if (how == "helper killed") kill_helper_at("after publication");
      return press_button(shown, QStringLiteral("Move selected versions to trash"));
    });
    // Only the stopped round installs the hook, and it does so before the flow starts, so the
    // point cannot be passed unnoticed.
    std::optional<Held> held;
    if (how == "stopped") held.emplace("retention-retained-trash");
    page->maintenance->plan_retention(QString::fromStdString(job().id));
    if (held) {
      ASSERT_TRUE(held->stop(*page));
    }
    ASSERT_TRUE(ended());
    // The real helper is set again at once, so the reads below and the next round do not run into
    // the killed one.
    backup_tasks::set_helper_options(test::real_helper());
    if (how == "stopped") {
      EXPECT_EQ(page->status->text(), QStringLiteral("Cleanup stopped. Versions already moved remain recoverable in the trash."));
    } else {
      EXPECT_NE(error_text(), QStringLiteral("<no error dialog>"));
    }
    held.reset();

    // What the page shows now is what the catalogue says, without any further read.
    const backup_workspace::Snapshot shown = page->workspace();
    repo::clear_resolved();
    EXPECT_EQ(shown.runs, backup_workspace::snapshot(false).runs);
    std::vector<std::string> moved;
    for (const backup_workspace::Run& run : shown.runs) {
      if (run.status == "deleted") moved.push_back(run.id);
    }
    repo::clear_resolved();
    const size_t left = backup_retention::plan(job().id).candidates().size();
    // Exact numbers are checked only for the stop: held at its first pass, the cleanup has moved
    // one version, and one of the two candidates is left. For the killed helper, it is enough that
    // the page agrees with the catalogue and that what moved can be restored.
    if (how == "stopped") {
      EXPECT_EQ(moved.size(), 1u);
      EXPECT_EQ(left + moved.size(), before);
    }
    for (const std::string& id : moved) {
      repo::clear_resolved();
      EXPECT_NO_THROW(backup_trash::restore_preview(destination(), id)) << id;
    }
  }
  expect_whole();
}

TEST_F(Flows, APurgeStoppedOrWithoutItsHelperReadsCleanupInterruptedAndItsStorageReviewContinues) {
  version(1);
  int seed = 20;
  for (const std::string how : {"stopped", "helper killed"}) {
    SCOPED_TRACE(how);
    const std::string first = version(++seed);
    const std::string second = version(++seed);
    trash(first);
    trash(second);
    show_workspace();
    // The same answer function serves both storage reviews of a round; this flag makes sure that
    // only the first one gets the killed helper.
    bool cut = true;
    QStringList states;
    test::Answering answer([&](QDialog& shown) {
      auto* review = dynamic_cast<CleanupReview*>(&shown);
      if (!review) return false;
      // Overwritten by each review, so after the second one it holds the states which that review
      // listed.
      states = test::column_texts(*review->list, 2);
      if (cut && how == "helper killed") kill_helper_at("after deletion");
      review->select_all(true);
      review->acknowledgement->click();
      return press_button(shown, QStringLiteral("Delete selected versions permanently"));
    });
    std::optional<Held> held;
    if (how == "stopped") held.emplace("purge-deleted");
    page->maintenance->storage_cleanup();
    if (held) {
      ASSERT_TRUE(held->stop(*page));
    }
    ASSERT_TRUE(ended());
    backup_tasks::set_helper_options(test::real_helper());
    if (how == "stopped") {
      EXPECT_EQ(page->status->text(),
                QStringLiteral("Permanent cleanup stopped. Deleted files cannot be restored. Review storage to continue."));
    } else {
      EXPECT_NE(error_text(), QStringLiteral("<no error dialog>"));
    }
    // The hook is removed before the second review, whose purge passes the same code and must run
    // to its end.
    held.reset();
    EXPECT_EQ(shown_status(first), "purging");
    // The second version reads "purging" as well, although the purge was cut at its first
    // deletion: the state covers the whole accepted selection.
    EXPECT_EQ(shown_status(second), "purging");

    // The next storage review shows both as interrupted and finishes them.
    cut = false;
    page->maintenance->storage_cleanup();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(states.contains(QStringLiteral("Cleanup interrupted"))) << states.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(shown_status(first), "purged");
    EXPECT_EQ(shown_status(second), "purged");
    expect_whole();
  }
}

TEST_F(Flows, AFragmentRemovalStoppedOrWithoutItsHelperLeavesTheRestForTheNextReview) {
  version(1);
  for (const std::string how : {"stopped", "helper killed"}) {
    SCOPED_TRACE(how);
    // Twelve lowercase hex digits, one set per round.
    const std::string round = how == "stopped" ? "0" : "1";
    const std::vector<fs::path> fragments =
        fragments_in("cd", {".0123456789a" + round + ".part", ".0123456789b" + round + ".part", ".0123456789c" + round + ".part"});
    show_workspace();
    test::Answering answer([&](QDialog& shown) {
      auto* review = dynamic_cast<ScratchReview*>(&shown);
      if (!review) return false;
      if (how == "helper killed") kill_helper_at("after deletion");
      review->acknowledgement->click();
      return press_button(shown, QStringLiteral("Delete fragments"));
    });
    std::optional<Held> held;
    if (how == "stopped") held.emplace("scratch-deleted");
    const uint64_t epoch = page->work_epoch();
    page->maintenance->scratch_cleanup();
    if (held) {
      ASSERT_TRUE(held->stop(*page));
    }
    ASSERT_TRUE(ended());
    backup_tasks::set_helper_options(test::real_helper());
    // The review and the removal count as one operation each, also when the removal is cut.
    EXPECT_EQ(page->work_epoch(), epoch + 2);
    if (how == "stopped") {
      EXPECT_EQ(page->status->text(), QStringLiteral("Stopped safely. Verified files remain available for the next run."));
    } else {
      EXPECT_NE(error_text(), QStringLiteral("<no error dialog>"));
    }
    held.reset();
    size_t left = 0;
    // exists() adds 0 or 1. Both ways of cutting strike after the first deletion, so two of the
    // three fragments remain, and a new plan must list exactly those.
    for (const fs::path& fragment : fragments) left += fs::exists(fragment);
    EXPECT_EQ(left, 2u);
    repo::clear_resolved();
    EXPECT_EQ(backup_scratch::plan(destination()).fragments.size(), left);
    expect_whole();
    repo::clear_resolved();
    // The rest is removed directly, without the page, so that the next round starts with no
    // fragments and its count of two holds again. The plan is made anew because execute acts on
    // the fragments it lists.
    backup_scratch::execute(backup_scratch::plan(destination()));
  }
}

}  // namespace
