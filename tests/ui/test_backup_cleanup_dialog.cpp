// The review before a permanent purge: paging, the selection kept across pages, the estimate the
// engine computes for it, the acknowledgement every selection change takes back, and the bar.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
using ui::backup::CleanupReview;
using ui::backup::StorageBar;

namespace {

// Checks the review dialog by building it from a prepared plan, driving its widgets directly and
// reading back captions, estimate, button states and chosen run ids. Selection, acknowledgement
// and delete button depend on each other: a selection alone does not enable deletion, and changing
// it clears the acknowledgement, so a test that wants to delete must tick first and acknowledge
// afterwards. The later tests run the dialog through the modal hook and sample the pixels of the
// storage bar.
class Cleanup : public test::ReviewTest {
 protected:
  static void tick(CleanupReview& review, int row, bool on) {
    // The row counts within the page on show, not within the plan: on page 2 of 31 versions, row 0
    // is version 30.
    review.list->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
};

TEST_F(Cleanup, AnEmptyPlanOffersNothingToDelete) {
  CleanupReview review(test::cleanup_plan(0));
  EXPECT_EQ(review.windowTitle(), QStringLiteral("Backup storage and trash cleanup"));
  EXPECT_EQ(review.list->topLevelItemCount(), 0);
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("0 versions · Page 1 of 1"));
  EXPECT_FALSE(review.previous_button->isEnabled());
  EXPECT_FALSE(review.next_button->isEnabled());
  EXPECT_EQ(review.estimate->text(), QStringLiteral("0 selected · Estimated space to reclaim: 0 B"));
  // Acknowledging is not enough by itself; with nothing selected the delete button stays disabled.
  review.acknowledgement->setChecked(true);
  EXPECT_FALSE(review.delete_button->isEnabled());
  // Calling accept() directly goes round the disabled button, so the dialog has to refuse by
  // itself and leave the result at Rejected.
  review.accept();
  EXPECT_EQ(review.result(), QDialog::Rejected);
}

TEST_F(Cleanup, PagesHoldThirtyVersionsAndCaptionsCountThem) {
  {
    CleanupReview review(test::cleanup_plan(1));
    EXPECT_EQ(review.page_caption->text(), QStringLiteral("1 version · Page 1 of 1"));
  }
  CleanupReview review(test::cleanup_plan(31));
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("31 versions · Page 1 of 2"));
  EXPECT_EQ(review.list->topLevelItemCount(), 30);
  EXPECT_TRUE(review.next_button->isEnabled());
  review.next_button->click();
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("31 versions · Page 2 of 2"));
  // Versions count from 0, so page 1 holds 0 to 29 and the 31st, "Nightly 30", is alone on page 2.
  EXPECT_EQ(test::column_texts(*review.list, 1), QStringList{QStringLiteral("Nightly 30")});
  EXPECT_TRUE(review.previous_button->isEnabled());
  EXPECT_FALSE(review.next_button->isEnabled());
  const QTreeWidgetItem& row = *review.list->topLevelItem(0);
  // The expected text goes through the same local_time conversion, so the check does not depend on
  // the time zone of the machine.
  EXPECT_EQ(row.text(0), QString::fromStdString(quantities::local_time("2026-03-01T10:00:00+00:00")));
  EXPECT_EQ(row.text(2), QStringLiteral("Recoverable"));
  // The size column is not the reclaimable space: this same version shows 4 KB here but adds 31 KB
  // to the estimate in the next test.
  EXPECT_EQ(row.text(3), QStringLiteral("4 KB"));
  EXPECT_EQ(row.toolTip(1), QStringLiteral("Nightly 30"));
  EXPECT_EQ(row.checkState(0), Qt::Unchecked);
}

TEST_F(Cleanup, TheSelectionSurvivesPagingAndSelectAllReachesEveryPage) {
  CleanupReview review(test::cleanup_plan(31));
  tick(review, 2, true);
  review.next_button->click();
  tick(review, 0, true);
  review.previous_button->click();
  EXPECT_EQ(review.list->topLevelItem(2)->checkState(0), Qt::Checked);
  EXPECT_EQ(review.selected(), (std::vector<std::string>{test::run_id(2), test::run_id(30)}));
  // Each version's own object: 3 KB and 31 KB.
  EXPECT_EQ(review.estimate->text(), QStringLiteral("2 selected · Estimated space to reclaim: 34 KB"));
  // Page 1 is on show at this point, so a count of 31 proves that the version on page 2 was
  // selected without being displayed.
  review.select_all_button->click();
  EXPECT_EQ(review.selected().size(), 31u);
  EXPECT_EQ(review.list->topLevelItem(29)->checkState(0), Qt::Checked);
  review.clear_button->click();
  EXPECT_TRUE(review.selected().empty());
  EXPECT_EQ(review.list->topLevelItem(2)->checkState(0), Qt::Unchecked);
}

TEST_F(Cleanup, ASharedObjectCountsOnceAndOnlyWhenAllItsVersionsAreSelected) {
  CleanupReview review(test::shared_cleanup_plan());
  tick(review, 0, true);
  EXPECT_EQ(review.estimate->text(), QStringLiteral("1 selected · Estimated space to reclaim: 1 KB"));
  // The second tick adds 11 KB to the 1 KB before it, because it also frees the object both
  // versions refer to; until then that object is still needed and counts for nothing.
  tick(review, 1, true);
  EXPECT_EQ(review.estimate->text(), QStringLiteral("2 selected · Estimated space to reclaim: 12 KB"));
}

TEST_F(Cleanup, EverySelectionChangeTakesTheAcknowledgementBack) {
  CleanupReview review(test::cleanup_plan(3));
  tick(review, 0, true);
  EXPECT_FALSE(review.delete_button->isEnabled());
  review.acknowledgement->setChecked(true);
  EXPECT_TRUE(review.delete_button->isEnabled());
  // The third change clears and then ticks one row, so the selection is not empty afterwards and
  // only the lost acknowledgement can keep the button disabled.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { tick(review, 1, true); }, [&] { review.select_all_button->click(); },
           [&] { review.clear_button->click(); tick(review, 2, true); }}) {
    // The previous round took the tick away, so it is set again before each change; otherwise the
    // checks below would pass without the change doing anything.
    review.acknowledgement->setChecked(true);
    change();
    EXPECT_FALSE(review.acknowledgement->isChecked());
    EXPECT_FALSE(review.delete_button->isEnabled());
  }
  // Version 2 is still selected here, so this refusal comes from the missing acknowledgement and
  // not from an empty selection.
  review.accept();
  EXPECT_EQ(review.result(), QDialog::Rejected);
}

TEST_F(Cleanup, ACutPurgeReadsCleanupInterrupted) {
  backup_cleanup::Plan plan = test::cleanup_plan(2);
  // The state is set in the plan before the dialog is built from it; only the second version is
  // altered, so the first shows that the ordinary wording is kept.
  plan.versions[1].state = "purging";
  CleanupReview review(plan);
  EXPECT_EQ(test::column_texts(*review.list, 2), (QStringList{QStringLiteral("Recoverable"), QStringLiteral("Cleanup interrupted")}));
}

TEST_F(Cleanup, TheStorageCardSplitsTheDestination) {
  CleanupReview review(test::cleanup_plan(2));
  EXPECT_TRUE(test::shows(review, QString::fromStdString(test::DESTINATION)));
  EXPECT_TRUE(test::shows(review, QStringLiteral("Active versions: 8.0 MB · Trash only: 2.0 MB · Retained files: 1.0 MB")));
  EXPECT_TRUE(test::shows(review, QStringLiteral("Shared with active versions: 512 KB. Counted once under active versions.")));
  EXPECT_TRUE(test::shows(review, QStringLiteral("Destination: 500.0 GB capacity · 120.0 GB free")));
  EXPECT_EQ(review.delete_button->property("tone").toString(), QStringLiteral("danger"));
  EXPECT_EQ(review.list->accessibleName(), QStringLiteral("Trash versions selected for permanent deletion"));
}

TEST_F(Cleanup, AcceptedThroughTheModalHookItReturnsTheChosenVersions) {
  CleanupReview review(test::shared_cleanup_plan());
  // The hook runs while exec_dialog has the dialog open, and what it returns tells whether the
  // dialog was answered.
  test::Answering answer([](QDialog& shown) {
    auto& dialog = static_cast<CleanupReview&>(shown);
    dialog.list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // The press must fail while the selection is not yet acknowledged. The acknowledgement has to
    // follow the tick, since ticking afterwards would take it back.
    EXPECT_FALSE(ui::kit::press_button(shown, QStringLiteral("Delete selected versions permanently")));
    dialog.acknowledgement->click();
    return ui::kit::press_button(shown, QStringLiteral("Delete selected versions permanently"));
  });
  ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  EXPECT_EQ(review.selected(), std::vector<std::string>{test::run_id(1)});
}

TEST_F(Cleanup, TheStorageBarDrawsActiveTrashAndRetainedShares) {
  backup_cleanup::Plan plan;
  plan.active_bytes = 2;
  plan.trash_bytes = 1;
  plan.other_bytes = 1;
  plan.shared_bytes = 1;  // inside the active part
  StorageBar bar(plan);
  // The parts add up to 2 + 1 + 1 = 4, so at 400 pixels each unit is 100 wide: active covers 0 to
  // 200, trash 200 to 300 and retained 300 to 400. The samples at 100, 250 and 350 lie in the
  // middle of each part, at half the height, away from the edges.
  bar.resize(400, 14);
  EXPECT_EQ(bar.height(), 14);
  EXPECT_EQ(bar.accessibleName(), QStringLiteral("Backup storage: active versions, trash and retained files"));
  const QImage image = test::render(bar);
  EXPECT_EQ(test::rgb_at(image, 100, 7), ui::theme::ACCENT.toRgb());
  EXPECT_EQ(test::rgb_at(image, 250, 7), ui::theme::WARNING.toRgb());
  EXPECT_EQ(test::rgb_at(image, 350, 7), ui::theme::BORDER.toRgb());
}

}  // namespace
