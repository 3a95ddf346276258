// The review dialogs over a real version: captures catalogued by the real scan, backed up by the
// real run through the real helper, the picker fed the inventory as the destination holds it,
// and the recovery planned from its selection, a file hidden by the filters included.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "ui/backup/repository/review_dialogs.hpp"

namespace corvane::test {
namespace {

namespace repo = backup_repository;
using ui::backup::RecoveryDialog;
using ui::backup::ReviewDialog;

// Each test starts with four catalogued captures: two lights in project M31, a third light in no
// project, and a dark. The numbers 4, 3 and 2 expected further down all follow from this set.
class ReviewOfAVersion : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("2024-05-01/m31_a.fits", "Light Frame", 1);
    capture("2024-05-01/m31_b.fits", "Light Frame", 2);
    capture("2024-06-02/ngc_c.fits", "Light Frame", 3);
    capture("calibration/dark.fits", "Dark Frame", 4);
    scan();
    project("M31", {"2024-05-01/m31_a.fits", "2024-05-01/m31_b.fits"});
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, real_helper());
  }
  void TearDown() override {
    // Released before the base class tears down, so the helper does not outlive the fixture it
    // works with.
    helper_.reset();
    BackupTest::TearDown();
  }
  // Clears what the repository code has resolved before planning, so that a second preview reads
  // the destination as the run left it and not as it was remembered.
  backup_plan::Plan preview() {
    repo::clear_resolved();
    return backup_plan::build_plan(job());
  }
  std::unique_ptr<backup_io::Bounded> helper_;
};

TEST_F(ReviewOfAVersion, PicksFromTheInventoryAndRecoversEverySelectedFile) {
  {
    ReviewDialog first(preview());
    // section() keeps the first two parts between the separators, so the check does not depend on
    // what the line says after them.
    EXPECT_EQ(first.effect->text().section(QStringLiteral(" · "), 0, 1), "4 files · 4 to copy");
    // An assertion, because clicking a disabled button does nothing and the next check would then
    // fail without naming the reason. The blocked text supplies that reason.
    ASSERT_TRUE(first.write->isEnabled()) << first.blocked->text().toStdString();
    first.write->click();
    ASSERT_EQ(first.result(), QDialog::Accepted);
    // reviewed_plan() returns a variant, since the dialog takes backup and recovery plans alike.
    // std::get throws if it holds the other kind. The returned id leads to the inventory that the
    // picker reads.
    const std::string id = backup_run::execute(std::get<backup_plan::Plan>(first.reviewed_plan()));
    const std::string inventory = repo::inventory_path(id);

    RecoveryDialog picker(ui::backup::Version{"Nightly", "2024-05-01T20:00:00+00:00", destination().string(), 4},
                          repo::read_inventory(destination(), inventory));
    EXPECT_EQ(picker.matching_count(), 4);
    // Two choices: the entry that filters nothing, then M31. The light outside any project adds
    // none.
    ASSERT_EQ(picker.project->count(), 2);
    EXPECT_EQ(picker.project->itemText(1), "M31");
    // Typed in capitals although the file is ngc_c.fits, so this also shows that the search
    // ignores case.
    picker.search->setText("NGC_C");
    ASSERT_EQ(picker.files->topLevelItemCount(), 1);
    // This tick has to survive the two filter changes that follow, although its row disappears
    // from the list.
    picker.files->topLevelItem(0)->setCheckState(0, Qt::Checked);
    picker.search->clear();
    picker.project->setCurrentText("M31");  // its two lights and the dark; the chosen light is hidden
    EXPECT_EQ(picker.matching_count(), 3);
    picker.select_matching->click();
    picker.folder->setText(QString::fromStdString((root() / "restore").string()));
    picker.preview->click();
    ASSERT_EQ(picker.result(), QDialog::Accepted);
    // Three files matched by the M31 filter plus the hidden one ticked earlier. A selection read
    // from the visible rows alone would give 3.
    EXPECT_EQ(picker.selected().size(), 4u);

    repo::clear_resolved();
    backup_recovery::PlanOptions options;
    options.selected = picker.selected();
    const backup_recovery::RecoveryPlan plan = backup_recovery::recovery_plan(
        destination(), inventory, picker.folder_text().trimmed().toStdString(), options);
    ReviewDialog review(plan);
    // Nothing has been restored into this folder yet, so every one of the four rows should
    // announce a copy.
    EXPECT_EQ(review.files->topLevelItemCount(), 4);
    bool hidden_one = false;
    for (int i = 0; i < review.files->topLevelItemCount(); ++i) {
      EXPECT_EQ(review.files->topLevelItem(i)->text(1), "Copy and verify");
      // Collected over all rows, so the check does not depend on the order in which the plan lists
      // them.
      hidden_one = hidden_one || review.files->topLevelItem(i)->text(0).endsWith("ngc_c.fits");
    }
    EXPECT_TRUE(hidden_one);
    EXPECT_TRUE(review.write->isEnabled()) << review.problems().join("; ").toStdString();
  }
  // The next preview finds every object stored: nothing new to copy.
  ReviewDialog again(preview());
  // The same four files are planned, but the run has already stored their contents, so the copy
  // count drops from 4 to 0 and writing stays possible.
  EXPECT_EQ(again.effect->text().section(QStringLiteral(" · "), 0, 1), "4 files · 0 to copy");
  for (int i = 0; i < again.files->topLevelItemCount(); ++i)
    EXPECT_NE(again.files->topLevelItem(i)->text(1), "Copy and verify");
  EXPECT_TRUE(again.write->isEnabled());
}

}  // namespace
}  // namespace corvane::test
