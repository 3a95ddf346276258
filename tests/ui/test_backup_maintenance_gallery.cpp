// Renders the retention, storage cleanup, fragment and settle reviews at their initial sizes in
// both themes and in German to gallery/backup-maintenance-*.png for people to look at after a change,
// and checks that no label is clipped or squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"
#include "ui/backup/maintenance/scratch_dialog.hpp"
#include "ui/backup/maintenance/settle_dialog.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/gallery_support.hpp"

using namespace corvane;
using namespace corvane::ui::backup;

namespace {

// One call to shoot_all() renders the whole set of dialogs for the theme and language that a test
// has set beforehand, and the suffix keeps the pictures of different rounds apart. Each dialog
// sits in its own block, so it is destroyed before the next one is built.
class ReviewGallery : public test::ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    QDir().mkpath(test::GALLERY);
  }
  // The failed assertion returns from this helper only, so a dialog that never gets exposed costs
  // its own picture while the remaining ones are still rendered. Labels are measured last, on the
  // window as it was pictured.
  void check(QWidget& dialog, const QString& name) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(test::shot(dialog, QStringLiteral("backup-maintenance-") + name));
    EXPECT_EQ(test::squeezed_wrapped_labels(dialog), QStringList{}) << name.toStdString();
  }
  static backup_jobs::Job job() {
    backup_jobs::Job job;
    job.id = "job";
    job.name = "Raw data to the grey drive";
    job.root = test::DESTINATION;
    return job;
  }
  void shoot_all(const QString& suffix) {
    // The collector exists before the first dialog and is read after the last one is gone, so
    // complaints raised while building, showing or destroying a dialog all count.
    test::WarningCollector warnings;
    {
      RetentionDialog dialog(job(), backup_retention::Policy(true, 7, 4, 12, "Europe/Berlin"));
      check(dialog, QStringLiteral("rules-on-") + suffix);
    }
    {
      // No stored policy together with a time zone name that does not exist: the dialog must still
      // open and lay itself out.
      RetentionDialog dialog(job(), std::nullopt, nullptr, "Nowhere/Invented");
      check(dialog, QStringLiteral("rules-off-") + suffix);
    }
    {
      RetentionReview review(test::retention_plan(61, backup_retention::Policy(true, 7, 2, 3, "UTC"), {9}));
      // One unticked row gives the picture a mixed selection. The plan must yield at least 13 rows
      // on this page, because topLevelItem() returns null past the end.
      review.list->topLevelItem(12)->setCheckState(0, Qt::Unchecked);
      check(review, QStringLiteral("retention-first-") + suffix);
      // The same dialog is pictured again after two steps towards older versions, so this shows
      // paging in a used review and not a fresh one.
      review.older_button->click();
      review.older_button->click();
      check(review, QStringLiteral("retention-last-") + suffix);
    }
    {
      backup_cleanup::Plan plan = test::shared_cleanup_plan();
      // The state is changed before the review is built from the plan, which puts a version in the
      // middle of being purged among the others.
      plan.versions[1].state = "purging";
      CleanupReview review(plan);
      review.select_all_button->click();
      review.acknowledgement->click();
      check(review, QStringLiteral("cleanup-") + suffix);
    }
    {
      // 501 is one above the number of fragments listed singly, so the picture includes the
      // closing row that counts the rest.
      ScratchReview review(test::scratch_plan(501, 2));
      review.acknowledgement->click();
      check(review, QStringLiteral("scratch-listed-") + suffix);
    }
    {
      // With nothing to delete there is no acknowledgement to click; the pointer is null in this
      // state.
      ScratchReview review(test::scratch_plan(0, 3));
      check(review, QStringLiteral("scratch-empty-") + suffix);
    }
    {
      backup_settle::Plan plan;
      plan.root = test::DESTINATION;
      // The counts 214 and 1 bring both the plural and the singular wording into the picture, and
      // the flag adds the catalogue mention to one row only.
      plan.versions = {test::finishable("20260302-210000-a1", "stopped", 214, true),
                       test::finishable("20260301-210000-b2", "incomplete", 1, false)};
      plan.blocked = {test::blocked("20260303-210000-c3", "running"), test::blocked("20260228-210000-d4", "unknown")};
      SettleReview review(plan);
      check(review, QStringLiteral("settle-") + suffix);
    }
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
};

TEST_F(ReviewGallery, BothThemes) {
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    shoot_all(mode);
  }
}

// German texts are longer: the same surfaces, and the proof that every context is translated.
TEST_F(ReviewGallery, German) {
  // This object stays in scope to the end of the test, so the direct text checks below run in
  // German too.
  test::InLanguage german("de");
  apply(QStringLiteral("light"));
  shoot_all(QStringLiteral("de-light"));
  RetentionDialog rules(job(), std::nullopt, nullptr, "UTC");
  EXPECT_EQ(rules.windowTitle(), QStringLiteral("Aufbewahrungsregeln"));
  EXPECT_EQ(reason_name("weekly"), QStringLiteral("Wöchentlicher Wiederherstellungspunkt"));
  RetentionBar bar;
  // Three versions with one in the trash leave 3 - 1 = 2 kept; the protected one is counted
  // separately and not subtracted.
  bar.counts(3, 1, 1);
  EXPECT_EQ(bar.toolTip(), QStringLiteral("2 behalten, 1 im Papierkorb, 1 geschützt"));
  EXPECT_EQ(StorageBar(backup_cleanup::Plan{}).accessibleName(),
            QStringLiteral("Sicherungsspeicher: aktive Versionen, Papierkorb und übrige Dateien"));
  EXPECT_EQ(CleanupReview(test::cleanup_plan(0)).windowTitle(), QStringLiteral("Sicherungsspeicher und Papierkorb bereinigen"));
  EXPECT_EQ(ScratchReview(test::scratch_plan(0, 0)).cancel_button->text(), QStringLiteral("Schließen"));
  EXPECT_EQ(outcome_name("stopped"), QStringLiteral("Angehalten"));
}

}  // namespace
