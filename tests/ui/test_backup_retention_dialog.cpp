// The retention rules dialog, the cleanup preview over plans the engine's classification made,
// and the bar of kept, protected and selected versions.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
using backup_retention::Policy;
using ui::backup::reason_name;
using ui::backup::RetentionBar;
using ui::backup::RetentionDialog;
using ui::backup::RetentionReview;

namespace {

// Supplies the job the retention dialogs are opened for. The cleanup previews need no job and
// start from plans that test::retention_plan() makes, where a version's number counts back from
// the newest, which is 0.
class Retention : public test::ReviewTest {
 protected:
  backup_jobs::Job job() const {
    backup_jobs::Job job;
    job.id = "job";
    // The angle brackets check that a job name is shown as plain text: read as markup, "<to>"
    // would vanish from the label.
    job.name = "Raw data <to> the grey drive";
    job.root = test::DESTINATION;
    return job;
  }
  // An item has a check box only if it holds data for this role. That separates a row without a
  // box from one that is merely unticked, which checkState() alone reports alike.
  static bool checkable(const QTreeWidgetItem& row) { return row.data(0, Qt::CheckStateRole).isValid(); }
};

TEST_F(Retention, SwitchingRulesOffDisablesCountsAndReviewButStillSaves) {
  // The policy takes the switch, then the counts for newest, weekly and monthly versions, then the
  // zone. The last argument of the dialog is the system's zone.
  RetentionDialog dialog(job(), Policy(true, 5, 3, 6, "Europe/Berlin"), nullptr, "Europe/Berlin");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Retention rules"));
  EXPECT_TRUE(test::shows(dialog, QStringLiteral("Raw data <to> the grey drive")));
  EXPECT_EQ(dialog.review_button->property("component").toString(), QStringLiteral("primary-action"));
  EXPECT_TRUE(dialog.keep_last->isEnabled());
  EXPECT_TRUE(dialog.review_button->isEnabled());

  // The answer is set up before exec_dialog(), as that call returns only once the dialog is
  // closed. The cast relies on this dialog being the one that is opened.
  test::Answering answer([](QDialog& shown) {
    auto& rules = static_cast<RetentionDialog&>(shown);
    // The stored rules are on, so one click switches them off. Saving has to stay possible, or the
    // rules could not be turned off for good.
    rules.enabled->click();
    EXPECT_FALSE(rules.keep_last->isEnabled());
    EXPECT_FALSE(rules.keep_weeks->isEnabled());
    EXPECT_FALSE(rules.keep_months->isEnabled());
    EXPECT_FALSE(rules.review_button->isEnabled());
    EXPECT_TRUE(rules.save_button->isEnabled());
    return ui::kit::press_button(shown, QStringLiteral("Save rules"));
  });
  ASSERT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  // Both buttons accept the dialog, so the result code can't tell them apart. The caller has to
  // ask review_requested().
  EXPECT_FALSE(dialog.review_requested());
  // Switched off, the counts are kept for the day the rules come back.
  EXPECT_EQ(dialog.policy(), Policy(false, 5, 3, 6, "Europe/Berlin"));
}

TEST_F(Retention, ReviewButtonAsksForTheCleanupPreview) {
  RetentionDialog dialog(job(), std::nullopt, nullptr, "Europe/Berlin");
  // A job without rules starts from the engine's defaults.
  EXPECT_FALSE(dialog.enabled->isChecked());
  // Must come before the answer below: while the rules are off, the review button is disabled and
  // could not be pressed.
  dialog.enabled->click();
  dialog.keep_weeks->setValue(0);
  // Zero weekly versions is allowed and reads as None. The newest versions have a minimum of 1, so
  // the dialog can't ask for none of them.
  EXPECT_EQ(dialog.keep_weeks->text(), QStringLiteral("None"));
  EXPECT_EQ(dialog.keep_last->minimum(), 1);
  EXPECT_EQ(dialog.keep_last->maximum(), 365);
  EXPECT_EQ(dialog.keep_weeks->maximum(), 104);
  EXPECT_EQ(dialog.keep_months->maximum(), 120);
  test::Answering answer([](QDialog& shown) { return ui::kit::press_button(shown, QStringLiteral("Save and review cleanup…")); });
  ASSERT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(dialog.review_requested());
  const Policy defaults;
  // The one count that was changed is 0; the other two must still equal those of a default policy.
  EXPECT_EQ(dialog.policy(), Policy(true, defaults.keep_last(), 0, defaults.keep_months(), "Europe/Berlin"));
}

// The system zone matters for new rules alone. Stored rules keep their own, and an unknown or
// empty system zone falls back to UTC.
TEST_F(Retention, NewRulesTakeTheSystemZoneOrUtcAndStoredRulesKeepTheirs) {
  struct Case {
    QByteArray system;
    std::optional<Policy> previous;
    QString zone;
  };
  const Case cases[] = {
      {"Europe/Berlin", std::nullopt, "Europe/Berlin"},
      {"Nowhere/Invented", std::nullopt, "UTC"},
      {"", std::nullopt, "UTC"},
      {"Europe/Berlin", Policy(true, 7, 4, 12, "America/New_York"), "America/New_York"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.system.toStdString());
    RetentionDialog dialog(job(), item.previous, nullptr, item.system);
    EXPECT_EQ(dialog.timezone(), item.zone);
    EXPECT_EQ(dialog.zone_caption->text(), QStringLiteral("Calendar timezone: ") + item.zone);
    EXPECT_EQ(QString::fromStdString(dialog.policy().timezone()), item.zone);
  }
}

// A code without a name comes back unchanged, so a new reason stays readable in the list until it
// gets a text.
TEST_F(Retention, ReasonCodesHaveTheirNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"protected", "Protected"},
      {"latest_successful", "Last successful backup"},
      {"recent", "Newest versions"},
      {"weekly", "Weekly recovery point"},
      {"monthly", "Monthly recovery point"},
      {"other_destination", "Different destination"},
      {"needs_attention", "Incomplete or needs attention"},
      {"disabled", "Rules disabled"},
      {"expired", "Outside retention rules"},
      {"something_new", "something_new"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(reason_name(code), QString::fromUtf8(name)) << code;
}

// 61 versions split into 30, 30 and 1, so the last page starts at offset 60.
TEST_F(Retention, SixtyOneVersionsMakeThreePages) {
  RetentionReview review(test::retention_plan(61, test::seven_newest()));
  EXPECT_EQ(review.windowTitle(), QStringLiteral("Retention cleanup preview"));
  EXPECT_EQ(review.list->accessibleName(), QStringLiteral("Backup versions and retention reasons"));
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("Page 1 of 3"));
  EXPECT_EQ(review.list->topLevelItemCount(), 30);
  EXPECT_FALSE(review.newer_button->isEnabled());
  review.older_button->click();
  review.older_button->click();
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("Page 3 of 3"));
  EXPECT_EQ(review.list->topLevelItemCount(), 1);
  EXPECT_FALSE(review.older_button->isEnabled());
  EXPECT_TRUE(review.newer_button->isEnabled());
  // Beyond the last page the view stays on it.
  review.show_page(30);
  // A further step of 30 would give 90, past the end of 61 versions, so the offset stays at 60.
  EXPECT_EQ(review.offset(), 60);
  const QTreeWidgetItem& oldest = *review.list->topLevelItem(0);
  // Number 60 lies sixty days before 2026-03-31: 31 days back is 28 February, 59 is 31 January,
  // and 60 is the 30th.
  EXPECT_EQ(oldest.text(0), QString::fromStdString(quantities::local_time("2026-01-30T22:00:00+00:00")));
  EXPECT_EQ(oldest.text(3), QStringLiteral("61 KB"));
  EXPECT_EQ(oldest.toolTip(0), QStringLiteral("Nightly 60\n.corvane-backup/runs/run-0060/inventory.json"));
  // The page's first row becomes the current one without a click, which is why the details below
  // it are already filled.
  EXPECT_EQ(review.list->currentItem(), &oldest);
  EXPECT_EQ(review.details->text(), QStringLiteral("70 files · 61 KB · Outside retention rules"));
}

// An empty plan still counts as one page, so the caption doesn't read "of 0". With nothing
// selected, the move stays disabled.
TEST_F(Retention, AnEmptyPlanOffersNothing) {
  RetentionReview review(test::retention_plan(0, test::seven_newest()));
  EXPECT_EQ(review.page_caption->text(), QStringLiteral("Page 1 of 1"));
  EXPECT_FALSE(review.newer_button->isEnabled());
  EXPECT_FALSE(review.older_button->isEnabled());
  EXPECT_EQ(review.details->text(), QString());
  EXPECT_FALSE(review.move_button->isEnabled());
  EXPECT_EQ(review.summary->text(), QStringLiteral("0 retained · 0 in trash · 0 protected"));
  EXPECT_TRUE(review.selected().empty());
}

TEST_F(Retention, KeptRowsHaveNoBoxAndReadKeep) {
  // Daily backups back from Tuesday 2026-03-31: the newest seven kept (the newest also as the
  // last success and the point of its week and month), the 9th protected, and the Sunday
  // 2026-03-22 as the third weekly point.
  RetentionReview review(test::retention_plan(20, Policy(true, 7, 3, 2, "UTC"), {8}));
  // All 20 versions fit on one page, so a row's index is also the version's number, and the
  // decision and reason lists line up with the rows.
  const QStringList decisions = test::column_texts(*review.list, 1);
  const QStringList reasons = test::column_texts(*review.list, 2);
  EXPECT_EQ(reasons[0], QStringLiteral("Last successful backup · Newest versions · Weekly recovery point · Monthly "
                                       "recovery point"));
  // Number 2 is Sunday 2026-03-29, the newest version of the week before, so it is the second
  // weekly point. It is one of the newest seven as well, and both reasons are listed.
  EXPECT_EQ(reasons[2], QStringLiteral("Newest versions · Weekly recovery point"));
  EXPECT_EQ(reasons[8], QStringLiteral("Protected"));
  EXPECT_EQ(reasons[9], QStringLiteral("Weekly recovery point"));
  int kept = 0;
  for (int row = 0; row < review.list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem& item = *review.list->topLevelItem(row);
    // The reason decides what to expect: rows outside the rules have a box and go to the trash,
    // while the others are kept and offer no box to change that.
    if (reasons[row] == QStringLiteral("Outside retention rules")) {
      EXPECT_TRUE(checkable(item)) << row;
      EXPECT_EQ(decisions[row], QStringLiteral("Trash")) << row;
      continue;
    }
    ++kept;
    EXPECT_FALSE(checkable(item)) << row;
    EXPECT_EQ(decisions[row], QStringLiteral("Keep")) << row;
  }
  // Seven newest, one protected and one more weekly point make 9, which leaves 20 - 9 = 11 for the
  // trash. The versions reach back only to 12 March, so the second monthly point finds nothing to
  // keep.
  EXPECT_EQ(kept, 9);
  EXPECT_EQ(review.summary->text(), QStringLiteral("9 retained · 11 in trash · 1 protected"));
  EXPECT_EQ(review.bar->total(), 20);
  EXPECT_EQ(review.bar->selected(), 11);
  EXPECT_EQ(review.bar->protected_count(), 1);
}

TEST_F(Retention, AnUntickedVersionStaysUntickedAcrossPages) {
  RetentionReview review(test::retention_plan(61, test::seven_newest()));
  // 61 versions less the newest seven. The selection covers the pages not on show too, not just
  // the 30 rows in the list.
  ASSERT_EQ(review.selected().size(), 54u);
  QTreeWidgetItem* row = review.list->topLevelItem(10);
  ASSERT_EQ(row->checkState(0), Qt::Checked);
  row->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(row->text(1), QStringLiteral("Keep"));
  EXPECT_EQ(row->text(2), QStringLiteral("Kept by selection"));
  review.older_button->click();
  review.newer_button->click();
  // Fetched again after the page changes, because the earlier pointer need not have outlived the
  // rows of that page.
  row = review.list->topLevelItem(10);
  EXPECT_EQ(row->checkState(0), Qt::Unchecked);
  EXPECT_EQ(row->text(1), QStringLiteral("Keep"));
  EXPECT_EQ(row->text(2), QStringLiteral("Kept by selection"));
  const std::vector<std::string> selected = review.selected();
  EXPECT_EQ(selected.size(), 53u);
  EXPECT_EQ(std::count(selected.begin(), selected.end(), test::run_id(10)), 0);
  // The selection runs from newest to oldest and starts with number 7, the first one after the
  // seven kept.
  EXPECT_EQ(selected.front(), test::run_id(7));
  // The unticked version moves from one side to the other: 7 + 1 = 8 retained and 54 - 1 = 53 in
  // the trash.
  EXPECT_EQ(review.summary->text(), QStringLiteral("8 retained · 53 in trash · 0 protected"));
}

TEST_F(Retention, UntickingEveryProposalRetainsAllAndDisablesTheMove) {
  RetentionReview review(test::retention_plan(12, test::seven_newest()));
  for (int row = 0; row < review.list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = review.list->topLevelItem(row);
    // Kept rows are skipped, because setting a check state would give them a box they must not
    // have.
    if (checkable(*item)) item->setCheckState(0, Qt::Unchecked);
  }
  EXPECT_TRUE(review.selected().empty());
  EXPECT_FALSE(review.move_button->isEnabled());
  EXPECT_EQ(review.summary->text(), QStringLiteral("12 retained · 0 in trash · 0 protected"));
  // The bar must follow the ticks as well. Its tooltip counts the five unticked proposals as kept,
  // 7 + 5 = 12.
  EXPECT_EQ(review.bar->toolTip(), QStringLiteral("12 kept, 0 in trash, 0 protected"));
}

// Ten versions leave 7, 8 and 9 as proposals. Number 8 is unticked while the dialog is open, and
// the choice is read after it has closed, so it has to outlast the modal run.
TEST_F(Retention, TheReviewReturnsTheChosenVersionsThroughTheModalHook) {
  RetentionReview review(test::retention_plan(10, test::seven_newest()));
  test::Answering answer([](QDialog& shown) {
    auto& dialog = static_cast<RetentionReview&>(shown);
    dialog.list->topLevelItem(8)->setCheckState(0, Qt::Unchecked);
    return ui::kit::press_button(shown, QStringLiteral("Move selected versions to trash"));
  });
  ASSERT_EQ(ui::kit::exec_dialog(review), QDialog::Accepted);
  EXPECT_EQ(review.selected(), (std::vector<std::string>{test::run_id(7), test::run_id(9)}));
}

TEST_F(Retention, TheBarPaintsProtectedKeptAndSelectedShares) {
  RetentionBar bar;
  bar.resize(400, 12);
  EXPECT_EQ(bar.height(), 12);
  // The arguments are the total, the selected and the protected versions. Kept is 4 - 1 = 3 and
  // includes the protected one.
  bar.counts(4, 1, 1);
  EXPECT_EQ(bar.accessibleName(), QStringLiteral("3 kept, 1 in trash, 1 protected"));
  const QImage image = test::render(bar);
  // The quarters of the 400 pixels are 0 to 100 protected, 100 to 300 otherwise kept and 300 to
  // 400 selected. The samples at 50, 200 and 350 sit mid-share, well away from the edges, and
  // halfway down the bar.
  EXPECT_EQ(test::rgb_at(image, 50, 6), ui::theme::ACCENT.toRgb());
  EXPECT_EQ(test::rgb_at(image, 200, 6), ui::theme::GOOD.toRgb());
  EXPECT_EQ(test::rgb_at(image, 350, 6), ui::theme::WARNING.toRgb());
  // With a total of 0 there are no shares to divide, and the bar shows the border colour instead.
  bar.counts(0, 0, 0);
  EXPECT_EQ(test::rgb_at(test::render(bar), 200, 6), ui::theme::BORDER.toRgb());
}

}  // namespace
