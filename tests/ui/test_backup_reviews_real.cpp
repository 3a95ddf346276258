// The storage cleanup, fragment and settle reviews over reviews the engine made of a real
// destination (versions written by the real run through the real helper on a real catalogue),
// answered through the modal hook, and the engine's change run with what the dialog returned.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QPushButton>
#include <QTreeWidget>

#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "domain/backup/maintenance_fixture.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"
#include "ui/backup/maintenance/scratch_dialog.hpp"
#include "ui/backup/maintenance/settle_dialog.hpp"
#include "ui/backup_review_support.hpp"

using namespace corvane;
using ui::backup::CleanupReview;
using ui::backup::RetentionDialog;
using ui::backup::RetentionReview;
using ui::backup::ScratchReview;
using ui::backup::SettleReview;

namespace {

namespace fs = std::filesystem;
namespace repo = backup_repository;
using RealReviews = test::MaintenanceTest;

// Ticks the rows whose version is in `ids`.
void tick(QTreeWidget& list, const std::vector<std::string>& ids) {
  // Adds ticks and never removes one, so rows that the dialog ticked by itself stay ticked. An id
  // without a row is passed over silently.
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list.topLevelItem(row);
    // The version id is kept as user data on the first column, so rows are found whatever text or
    // order the list shows.
    const std::string id = item->data(0, Qt::UserRole).toString().toStdString();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) item->setCheckState(0, Qt::Checked);
  }
}

TEST_F(RealReviews, RulesSavedFromTheDialogReviewAndMoveOnlyTheVersionsLeftSelected) {
  const std::string oldest = version(1);
  const std::string middle = version(2);
  const std::string newest = version(3);

  // There is no stored policy, and the time zone name handed over does not exist. The plan made
  // later reports UTC, which shows that an unknown zone does not end up in the saved rules.
  RetentionDialog rules(job(), std::nullopt, nullptr, "Nowhere/Invented");
  {
    // The hook has to exist before exec_dialog, which blocks until the dialog closes. The callback
    // runs while the dialog is open and returns whether the button could be pressed. The block
    // ends this hook before the next one is installed.
    test::Answering answer([&](QDialog& shown) {
      rules.enabled->click();
      // One newest version and no weekly or monthly ones: of three versions, the rules protect
      // just the last.
      rules.keep_last->setValue(1);
      rules.keep_weeks->setValue(0);
      rules.keep_months->setValue(0);
      return ui::kit::press_button(shown, QStringLiteral("Save and review cleanup…"));
    });
    ASSERT_EQ(ui::kit::exec_dialog(rules), QDialog::Accepted);
  }
  ASSERT_TRUE(rules.review_requested());
  // Saving comes first because the plan is made from the stored rules, looked up by job id, and
  // not from the dialog.
  backup_retention::save(job().id, rules.policy(), rules.previous());
  const backup_retention::Plan plan = backup_retention::plan(job().id);
  EXPECT_EQ(plan.policy.timezone(), "UTC");

  RetentionReview review(plan);
  // The rows run from newest to oldest, which the next step relies on: row 2 is the oldest
  // version.
  EXPECT_EQ(test::column_texts(*review.list, 2),
            (QStringList{QStringLiteral("Last successful backup · Newest versions"), QStringLiteral("Outside retention rules"),
                         QStringLiteral("Outside retention rules")}));
  {
    test::Answering answer([&](QDialog& shown) {
      // The two versions outside the rules start out ticked. Unticking the oldest leaves the
      // middle one, while the newest is protected and is not selected.
      review.list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
      return ui::kit::press_button(shown, QStringLiteral("Move selected versions to trash"));
    });
    ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  }
  ASSERT_EQ(review.selected(), std::vector<std::string>{middle});
  // Executes the selection and not the whole plan: one version moves, although two were outside
  // the rules. The folders checked below confirm which one.
  EXPECT_EQ(backup_retention::execute(plan, review.selected()).size(), 1u);
  EXPECT_TRUE(fs::exists(folder_of(newest)));
  EXPECT_TRUE(fs::exists(folder_of(oldest)));
  EXPECT_FALSE(fs::exists(folder_of(middle)));
  expect_whole();
}

TEST_F(RealReviews, APurgeOfWhatTheDialogReturnedFreesWhatItsEstimateSaid) {
  const std::string kept = version(1);
  const std::string first = version(2);
  const std::string second = version(3);
  trash(first);
  trash(second);
  repo::clear_resolved();
  const backup_cleanup::Plan plan = backup_cleanup::plan(destination());
  // The version that was not put in the trash must not be offered here, so the plan holds two of
  // the three.
  ASSERT_EQ(plan.versions.size(), 2u);

  CleanupReview review(plan);
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("2 versions · Page 1 of 1"));
  test::Answering answer([&](QDialog& shown) {
    // Unlike in the retention review, nothing is ticked at the start: after this one tick the
    // selection is the first version alone.
    tick(*review.list, {first});
    review.acknowledgement->click();
    return ui::kit::press_button(shown, QStringLiteral("Delete selected versions permanently"));
  });
  ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  ASSERT_EQ(review.selected(), std::vector<std::string>{first});
  // Calculated before anything is deleted. The label and the number of bytes returned by the purge
  // are both compared with it, and the check for more than zero keeps those comparisons from
  // passing on an empty result.
  const int64_t estimate = plan.reclaimable(review.selected());
  EXPECT_GT(estimate, 0);
  EXPECT_EQ(review.estimate->text(),
            QStringLiteral("1 selected · Estimated space to reclaim: ") + QString::fromStdString(quantities::format_bytes(estimate)));

  EXPECT_EQ(backup_cleanup::execute(plan, review.selected()), estimate);
  // Forgets what was resolved before the purge, so the second plan reflects the destination as it
  // is now: one trashed version is left.
  repo::clear_resolved();
  const backup_cleanup::Plan after = backup_cleanup::plan(destination());
  ASSERT_EQ(after.versions.size(), 1u);
  EXPECT_EQ(after.versions[0].id, second);
  expect_whole();
}

TEST_F(RealReviews, FragmentsListedByTheReviewAreRemovedOnlyAfterTheAcknowledgement) {
  version(1);
  const fs::path fragment = destination() / ".corvane-backup/objects/ab/.0123456789ab.part";
  test::write_file(fragment, "partial");
  // A file just written would be younger than the minimum age, so its time is set back one minute
  // beyond that limit to make it count as a fragment.
  age(fragment, backup_scratch::MIN_AGE_SECONDS + 60);
  repo::clear_resolved();
  const backup_scratch::Plan plan = backup_scratch::plan(destination());

  ScratchReview review(plan);
  EXPECT_EQ(test::column_texts(*review.list, 0), QStringList{QStringLiteral(".corvane-backup/objects/ab/.0123456789ab.part")});
  test::Answering answer([&](QDialog& shown) {
    // press_button reports false while the button cannot be used. The same press succeeds once the
    // acknowledgement is ticked, so the tick is what makes the difference.
    EXPECT_FALSE(ui::kit::press_button(shown, QStringLiteral("Delete fragments")));
    review.acknowledgement->click();
    return ui::kit::press_button(shown, QStringLiteral("Delete fragments"));
  });
  ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  // The result is the number of bytes freed: "partial" has seven. The whole plan is executed,
  // because this review offers no choice by row.
  EXPECT_EQ(backup_scratch::execute(plan), 7);
  EXPECT_FALSE(fs::exists(fragment));
  expect_whole();
}

TEST_F(RealReviews, AnInterruptedVersionIsShownWithItsOutcomeAndSettledOnAcceptance) {
  // Leaves a version whose run did not finish. Its id is kept so that its inventory can be read
  // again after settling.
  const std::string id = interrupted(20);
  repo::clear_resolved();
  const backup_settle::Plan plan = backup_settle::plan(destination());
  ASSERT_EQ(plan.versions.size(), 1u);

  SettleReview review(plan);
  EXPECT_EQ(review.lead->text(), QStringLiteral("1 version can be finished"));
  // The row is compared with the plan's own name and status rather than fixed words, so the test
  // checks that the dialog passes on what the engine found.
  const QTreeWidgetItem& row = *review.list->topLevelItem(0);
  EXPECT_EQ(row.text(1), QString::fromStdString(plan.versions[0].name));
  EXPECT_EQ(row.text(2), ui::backup::outcome_name(plan.versions[0].status));
  EXPECT_FALSE(row.text(3).endsWith(QStringLiteral(" · catalogue")));
  test::Answering answer([](QDialog& shown) { return ui::kit::press_button(shown, QStringLiteral("Finish versions")); });
  ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  EXPECT_EQ(backup_settle::execute(plan), 1);
  // The proof that settling reached the disk: the inventory no longer says the version is running.
  EXPECT_NE(inventory(id)["status"], "running");
}

}  // namespace
