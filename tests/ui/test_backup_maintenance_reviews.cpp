// The reviews of leftover copy fragments and of interrupted versions: what they list, what they
// leave out, and which answer they allow.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/scratch_dialog.hpp"
#include "ui/backup/maintenance/settle_dialog.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
using ui::backup::blocked_reason;
using ui::backup::outcome_name;
using ui::backup::ScratchReview;
using ui::backup::SettleReview;

namespace {

using Reviews = test::ReviewTest;

// The lead counts all 501 fragments while the list stops at its limit, so a user sees the full
// extent even when not every path is shown.
TEST_F(Reviews, ScratchListsFiveHundredFragmentsAndCountsTheRest) {
  ScratchReview review(test::scratch_plan(501, 0));
  EXPECT_EQ(review.windowTitle(), QStringLiteral("Leftover copy fragments"));
  EXPECT_EQ(review.lead->text(), QStringLiteral("501 fragments · 2.0 MB can be freed"));
  // Without newer fragments the caption is not created at all, so code that uses it has to check
  // for null first.
  EXPECT_EQ(review.recent_caption, nullptr);
  // Rows 0 to 499 are fragments and row 500 stands for the remaining 501 - 500 = 1. The assertion
  // guards the item lookups below, which would return null in a shorter list.
  ASSERT_EQ(review.list->topLevelItemCount(), ScratchReview::LISTED + 1);
  EXPECT_EQ(review.list->topLevelItem(0)->text(0), QStringLiteral(".corvane-backup/objects/ab/.tmp-00000"));
  EXPECT_EQ(review.list->topLevelItem(0)->text(1), QStringLiteral("4 KB"));
  EXPECT_EQ(review.list->topLevelItem(499)->text(0), QStringLiteral(".corvane-backup/objects/ab/.tmp-00499"));
  EXPECT_EQ(review.list->topLevelItem(500)->text(0), QStringLiteral("… and 1 more"));
  // The closing row carries no size of its own.
  EXPECT_EQ(review.list->topLevelItem(500)->text(1), QString());
  EXPECT_EQ(review.cancel_button->text(), QStringLiteral("Cancel"));
  // Enter triggers the default button, so an unthinking key press cancels instead of deleting.
  EXPECT_TRUE(review.cancel_button->isDefault());
}

// An empty plan turns the review into a notice: the controls that lead to deletion are left out,
// not merely disabled.
TEST_F(Reviews, ScratchWithoutFragmentsOnlyInforms) {
  ScratchReview review(test::scratch_plan(0, 3));
  EXPECT_EQ(review.lead->text(), QStringLiteral("No leftover fragments were found."));
  ASSERT_NE(review.recent_caption, nullptr);
  EXPECT_EQ(review.recent_caption->text(),
            QStringLiteral("3 newer fragments are not listed: they may belong to a copy that is running right now, "
                           "possibly on another computer. Review again later."));
  EXPECT_EQ(review.list->topLevelItemCount(), 0);
  EXPECT_EQ(review.acknowledgement, nullptr);
  EXPECT_EQ(review.delete_button, nullptr);
  // The search covers the whole widget tree, so a checkbox that exists without being reachable
  // through a member would also be found.
  EXPECT_TRUE(review.findChildren<QCheckBox*>().isEmpty());
  EXPECT_EQ(review.findChildren<QPushButton*>(), QList<QPushButton*>{review.cancel_button});
  EXPECT_EQ(review.cancel_button->text(), QStringLiteral("Close"));
}

// The delete button has to track the checkbox in both directions; withdrawing the acknowledgement
// must lock it again.
TEST_F(Reviews, ScratchDeleteButtonFollowsTheAcknowledgementBothWays) {
  ScratchReview review(test::scratch_plan(2, 0));
  ASSERT_NE(review.delete_button, nullptr);
  EXPECT_TRUE(review.delete_button->toolTip().startsWith(QStringLiteral("Deletes only the listed temporary files")));
  EXPECT_FALSE(review.delete_button->isEnabled());
  review.acknowledgement->click();
  EXPECT_TRUE(review.delete_button->isEnabled());
  // The second click unticks the box, and the dialog enters the modal part below in this
  // unacknowledged state.
  review.acknowledgement->click();
  EXPECT_FALSE(review.delete_button->isEnabled());

  // The answer is installed before exec_dialog(), which does not return until the dialog closes.
  // The first press must report failure because the button is still disabled; after the
  // acknowledgement the same press succeeds and accepts the dialog.
  test::Answering answer([](QDialog& shown) {
    EXPECT_FALSE(ui::kit::press_button(shown, QStringLiteral("Delete fragments")));
    // The cast holds because the only dialog executed while this answer is active is the
    // ScratchReview above.
    static_cast<ScratchReview&>(shown).acknowledgement->click();
    return ui::kit::press_button(shown, QStringLiteral("Delete fragments"));
  });
  EXPECT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
}

// Blocked versions are listed with their reason even when nothing can be finished, so the user
// learns why the review offers no action.
TEST_F(Reviews, SettleWithOnlyBlockedVersionsLeavesThemAsTheyAre) {
  backup_settle::Plan plan;
  plan.root = test::DESTINATION;
  plan.blocked = {test::blocked("a", "running"), test::blocked("b", "unknown"), test::blocked("c", "damaged")};
  SettleReview review(plan);
  EXPECT_EQ(review.windowTitle(), QStringLiteral("Finish interrupted versions"));
  EXPECT_EQ(review.lead->text(), QStringLiteral("No interrupted version on this destination can be finished."));
  ASSERT_EQ(review.list->topLevelItemCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const QTreeWidgetItem& item = *review.list->topLevelItem(row);
    // A row without the enabled flag is greyed out and cannot be selected.
    EXPECT_FALSE(item.flags() & Qt::ItemIsEnabled) << row;
    EXPECT_EQ(item.text(2), QStringLiteral("Left as it is"));
  }
  // The second blocked entry is in the second row, so the list keeps the order of the plan.
  EXPECT_EQ(review.list->topLevelItem(1)->text(1), QStringLiteral("Nightly b"));
  // Each of the three stored words, running, unknown and damaged, leads to its own explanation, in
  // the order given above.
  EXPECT_EQ(test::column_texts(*review.list, 3),
            (QStringList{QStringLiteral("Still running, or ended a moment ago. Review again shortly."),
                         QStringLiteral("Not recorded by this CORVANE profile. Another computer may still be writing it."),
                         QStringLiteral("Some of its verified files are missing or changed.")}));
  ASSERT_NE(review.blocked_caption, nullptr);
  EXPECT_EQ(review.blocked_caption->text(),
            QStringLiteral("Versions left as they are still block permanent cleanup on this destination."));
  // With no finishable version the button is missing, not disabled, and the remaining button reads
  // Close because there is nothing to cancel.
  EXPECT_EQ(review.finish_button, nullptr);
  EXPECT_EQ(review.cancel_button->text(), QStringLiteral("Close"));
  EXPECT_EQ(review.findChildren<QPushButton*>().size(), 1);
}

// Finishable versions come first whatever their outcome, and the blocked one follows. One
// finishable entry is enough for the finish button to exist.
TEST_F(Reviews, SettleListsFinishableVersionsBeforeBlockedOnes) {
  backup_settle::Plan plan;
  plan.root = test::DESTINATION;
  plan.versions = {test::finishable("a", "stopped", 3, false), test::finishable("b", "complete", 1, true)};
  plan.blocked = {test::blocked("c", "running")};
  SettleReview review(plan);
  EXPECT_EQ(review.lead->text(), QStringLiteral("2 versions can be finished"));
  // Finishable rows name the outcome they will get, whereas the blocked row says that it stays
  // untouched and does not repeat its stored word.
  EXPECT_EQ(test::column_texts(*review.list, 2),
            (QStringList{QStringLiteral("Stopped"), QStringLiteral("Complete"), QStringLiteral("Left as it is")}));
  // The same plural wording for a single file; the catalogue only where the folder holds a copy.
  EXPECT_EQ(test::column_texts(*review.list, 3).mid(0, 2),
            (QStringList{QStringLiteral("3 files · 12 KB"), QStringLiteral("1 file · 12 KB · catalogue")}));
  // The expected text goes through the same conversion as the dialog, so the check holds in
  // whatever time zone the test runs.
  EXPECT_EQ(review.list->topLevelItem(0)->text(0),
            QString::fromStdString(quantities::local_time("2026-03-02T21:00:00+00:00")));
  EXPECT_TRUE(review.list->topLevelItem(0)->flags() & Qt::ItemIsEnabled);
  ASSERT_NE(review.finish_button, nullptr);
  EXPECT_EQ(review.cancel_button->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(review.finish_button->toolTip().startsWith(QStringLiteral("Replaces only the inventory")));
  // The warning in the tooltip is repeated for screen readers, which may not announce tooltips.
  EXPECT_EQ(review.finish_button->accessibleDescription(), review.finish_button->toolTip());
  // The button can be pressed straight away here; unlike the deletion of fragments, this review
  // asks for no acknowledgement.
  test::Answering answer([](QDialog& shown) { return ui::kit::press_button(shown, QStringLiteral("Finish versions")); });
  EXPECT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
}

// A word without a translation falls through unchanged, so odd is shown as odd and mystery as
// mystery. A status unknown to this table therefore stays visible instead of leaving an empty
// cell.
TEST_F(Reviews, StoredWordsHaveTheirNamesAndUnknownOnesShowAsStored) {
  const std::pair<const char*, const char*> outcomes[] = {
      {"complete", "Complete"}, {"incomplete", "Incomplete"}, {"stopped", "Stopped"}, {"failed", "Failed"}, {"odd", "odd"}};
  for (const auto& [status, name] : outcomes) EXPECT_EQ(outcome_name(status), QString::fromUtf8(name)) << status;
  EXPECT_EQ(blocked_reason("mystery"), QStringLiteral("mystery"));
}

// A start time that cannot be parsed must neither fail the review nor leave the cell blank.
TEST_F(Reviews, AnUnreadableStartTimeFromTheDriveIsShownAsStored) {
  // A running inventory another computer wrote is read from the drive as it is.
  backup_settle::Plan plan;
  plan.blocked = {test::blocked("x", "unknown")};
  // The time is overwritten before the review is built, because the rows are filled from the plan
  // at construction.
  plan.blocked[0].started_at = "last Tuesday";
  SettleReview review(plan);
  EXPECT_EQ(review.list->topLevelItem(0)->text(0), QStringLiteral("last Tuesday"));
}

}  // namespace
