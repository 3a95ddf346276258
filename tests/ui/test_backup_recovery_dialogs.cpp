// The recovery-test question, its review and the destination-binding question, built from plain
// values: the sample size range, the scope and folder rules, the free-space check, and the
// binding verdicts with their buttons.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QComboBox>
#include <QTreeWidget>

#include "domain/text/quantities.hpp"
#include "platform/paths.hpp"
#include "ui/backup/repository/recovery_dialogs.hpp"
#include "ui/backup_dialogs_support.hpp"
#include "ui/kit/modal.hpp"

using namespace corvane;
using corvane::backup_devices::Binding;
using corvane::backup_devices::RebindPlan;
using corvane::backup_recovery_test::TestPlan;
using corvane::ui::backup::DestinationBindingDialog;
using corvane::ui::backup::RecoveryTestDialog;
using corvane::ui::backup::RecoveryTestReview;

namespace {

Json inventory(int entries, bool catalogue) {
  Json record = Json::object();
  record["entries"] = Json::array();
  // The entries differ in their relative path alone; for the question their number is what
  // matters.
  for (int i = 0; i < entries; ++i) record["entries"].push_back(Json::object({{"relative", std::to_string(i)}}));
  // Without a catalogue the member is present but null, not left out.
  record["catalogue"] = catalogue ? Json::object({{"size", 10}}) : Json();
  return record;
}

// isVisibleTo() tells whether a label would show if the root were shown, so this works on a dialog
// that was not opened and leaves out labels hidden on purpose.
QStringList texts(const QWidget& root) {
  QStringList out;
  for (const QLabel* label : root.findChildren<QLabel*>())
    if (label->isVisibleTo(&root)) out << label->text();
  return out;
}

class RecoveryDialogs : public test::BackupDialogTest {};

TEST_F(RecoveryDialogs, SampleSizeRangeFollowsTheVersion) {
  const struct {
    int entries;
    int top;
    int start;
  } cases[] = {{7, 7, 7}, {10000, 5000, 20}, {0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    RecoveryTestDialog dialog(inventory(c.entries, false));
    EXPECT_EQ(dialog.size_box->minimum(), 1);
    EXPECT_EQ(dialog.size_box->maximum(), c.top);
    EXPECT_EQ(dialog.sample_size(), c.start);
    // With no entries and no catalogue there is nothing to test, so the preview is off.
    EXPECT_EQ(dialog.preview->isEnabled(), c.entries > 0);
  }
}

TEST_F(RecoveryDialogs, TestQuestionScopeCatalogueAndFolder) {
  RecoveryTestDialog dialog(inventory(30, false));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Recovery test"));
  EXPECT_EQ(dialog.mode(), "sample");
  EXPECT_EQ(dialog.root(), paths::data_dir() / "backup-tests");
  // This version has no catalogue, so the box can be neither ticked nor used.
  EXPECT_FALSE(dialog.catalogue_box->isEnabled());
  EXPECT_FALSE(dialog.catalogue());

  // Index 0 is the sample and 1 the full test. The sample size has no meaning for a full test and
  // comes back with the sample scope.
  dialog.scope->setCurrentIndex(1);
  EXPECT_EQ(dialog.mode(), "full");
  EXPECT_FALSE(dialog.size_box->isEnabled());
  dialog.scope->setCurrentIndex(0);
  EXPECT_TRUE(dialog.size_box->isEnabled());

  // A folder of blanks counts as no folder.
  dialog.folder_field->setText(QStringLiteral("   "));
  EXPECT_FALSE(dialog.preview->isEnabled());
  dialog.folder_field->setText(QStringLiteral("/srv/tests"));
  EXPECT_TRUE(dialog.preview->isEnabled());
  {
    // Answers the folder chooser for as long as the block lasts. The chooser has to start in the
    // folder typed above, and its answer replaces that text.
    test::AnsweredChooser chooser{QStringLiteral("/srv/other")};
    dialog.choose_button->click();
    EXPECT_EQ(chooser.asked_title, QStringLiteral("Create test folder in"));
    EXPECT_EQ(chooser.asked_start, QStringLiteral("/srv/tests"));
  }
  EXPECT_EQ(dialog.root(), std::filesystem::path("/srv/other"));

  // Only entries' catalogue copy: still something to test.
  RecoveryTestDialog catalogue_only(inventory(0, true));
  EXPECT_TRUE(catalogue_only.catalogue_box->isEnabled());
  EXPECT_TRUE(catalogue_only.catalogue());
  EXPECT_TRUE(catalogue_only.preview->isEnabled());
}

// Makes a plan of 2048-byte files in one folder below the recovery root. An empty free means that
// the free space could not be told, which is different from zero.
TestPlan test_plan(std::optional<int64_t> free, int files = 3) {
  TestPlan plan;
  plan.mode = "sample";
  plan.recovery.root = "/srv/tests/CORVANE-recovery-test-1";
  plan.recovery.total_files = 1200;
  plan.recovery.free_bytes = free;
  for (int i = 0; i < files; ++i)
    plan.recovery.items.push_back({.source = "/objects/" + std::to_string(i),
                                   .target = plan.recovery.root / "Veil" / ("L_" + std::to_string(i) + ".fits"),
                                   .size = 2048});
  return plan;
}

TEST_F(RecoveryDialogs, ReviewWithUnknownFreeSpaceCanStart) {
  const TestPlan plan = test_plan(std::nullopt);
  RecoveryTestReview review(plan);
  // Taken from the plan itself, so the test checks that the review shows the plan's amount without
  // fixing how it is worked out.
  const QString required = QString::fromStdString(quantities::format_bytes(plan.required_bytes()));
  EXPECT_TRUE(texts(review).contains(QStringLiteral("Sample · 3 of 1200 saved files")));
  EXPECT_TRUE(texts(review).contains(QStringLiteral("Catalogue: not selected")));
  // Unknown free space reads as a dash and does not count as too little, so the start stays
  // enabled.
  EXPECT_EQ(review.storage->text(), QStringLiteral("Required storage: ") + required + QStringLiteral(" · Free: —"));
  EXPECT_FALSE(review.problems->isVisibleTo(&review));
  EXPECT_TRUE(review.start->isEnabled());
  ASSERT_EQ(review.files->topLevelItemCount(), 3);
  EXPECT_EQ(review.files->textElideMode(), Qt::ElideMiddle);
  // Targets are listed relative to the recovery root, which keeps the long common part out of the
  // rows.
  EXPECT_EQ(review.files->topLevelItem(1)->text(0), QStringLiteral("Veil/L_1.fits"));
  EXPECT_EQ(review.files->topLevelItem(1)->text(1), QString::fromStdString(quantities::format_bytes(2048)));
}

TEST_F(RecoveryDialogs, ReviewWithTooLittleSpaceCannotStart) {
  // 600 files of 2048 bytes are 1,228,800 bytes of content against 1000 free. The same number also
  // goes past the limit of listed rows.
  TestPlan plan = test_plan(1000, 600);
  plan.recovery.errors = {"first problem"};
  RecoveryTestReview review(plan);
  // The plan's own errors come first and the space message is added after them, one to a line.
  EXPECT_EQ(review.problems->text(),
            QStringLiteral("first problem\nThere is not enough free space at the destination."));
  EXPECT_FALSE(review.start->isEnabled());
  EXPECT_EQ(review.files->topLevelItemCount(), RecoveryTestReview::LISTED_FILES);
  // press_button() returns false here because the button is disabled, so the run cannot be started
  // this way either.
  EXPECT_FALSE(ui::kit::press_button(review, QStringLiteral("Start recovery test")));
}

TEST_F(RecoveryDialogs, BindingVerdicts) {
  const std::string root = "/mnt/backup";
  const Binding same{.root = root, .identity = "fsid:abc", .kind = "filesystem", .bound_at = "2026-01-01T00:00:00+00:00"};
  // Same identity under another root: this still needs confirming, because a binding covers both
  // the place and the drive.
  Binding moved = same;
  moved.root = "/mnt/elsewhere";
  Binding other = same;
  other.identity = "fsid:old";
  const QString UNCHANGED =
      QStringLiteral("The connected drive is the one this job already uses. There is nothing to confirm.");
  const QString QUESTION = QStringLiteral(
      "No drive is recorded for this job yet. Use this drive for future backups? Backup contents are unchanged.");
  const QString WARNING = QStringLiteral(
      "A different drive is connected than the one recorded for this job. Use it only if you replaced the backup "
      "drive on purpose. The change is recorded; backup contents are unchanged.");
  // The connected drive is fsid:abc at /mnt/backup in all cases; the recorded binding is what
  // varies. A trailing slash on the root does not make it a different place.
  const struct {
    const char* what;
    std::optional<Binding> previous;
    QString verdict;
    QString tone;
    QString previously;
  } cases[] = {
      {"unchanged", same, UNCHANGED, "good", "Previously bound: fsid:abc"},
      {"the same root spelt with a trailing slash", Binding{same.root + "/", same.identity, same.kind, same.bound_at},
       UNCHANGED, "good", "Previously bound: fsid:abc"},
      {"unbound", std::nullopt, QUESTION, "", "Previously bound: Not bound yet"},
      {"another drive", other, WARNING, "warning", "Previously bound: fsid:old"},
      {"the same drive under another root", moved, WARNING, "warning", "Previously bound: fsid:abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RebindPlan plan{.job_id = "j", .root = root, .previous = c.previous, .identity = "fsid:abc",
                          .kind = "filesystem", .total = 2'000'000'000'000, .free = 1'500'000'000};
    DestinationBindingDialog dialog(plan);
    // Decides the expected buttons: with nothing to confirm there is a Close button alone,
    // otherwise Cancel next to the button that binds.
    const bool unchanged = c.verdict == UNCHANGED;
    EXPECT_EQ(dialog.verdict->text(), c.verdict);
    EXPECT_EQ(dialog.verdict->property("tone").toString(), c.tone);
    EXPECT_EQ(dialog.previous->text(), c.previously);
    EXPECT_EQ(dialog.current->text(), QStringLiteral("Currently connected: fsid:abc"));
    EXPECT_EQ(dialog.capacity->text(), QStringLiteral("Destination storage: ") +
                                           QString::fromStdString(quantities::format_bytes(plan.total)) +
                                           QStringLiteral(" capacity · ") +
                                           QString::fromStdString(quantities::format_bytes(plan.free)) +
                                           QStringLiteral(" free"));
    EXPECT_EQ(dialog.cancel_button->text(), unchanged ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    // Cancel is the default, so pressing Enter does not change the drive by accident.
    EXPECT_TRUE(dialog.cancel_button->isDefault());
    EXPECT_EQ(dialog.bind->isVisibleTo(&dialog), !unchanged);
    // The answerer tries to bind in all cases. For an unchanged drive that button is hidden, so
    // the press fails and the dialog ends as rejected.
    const auto previous =
        ui::kit::set_dialog_answerer([](QDialog& shown) { return ui::kit::press_button(shown, QStringLiteral("Use this drive")); });
    EXPECT_EQ(ui::kit::exec_dialog(dialog), unchanged ? QDialog::Rejected : QDialog::Accepted);
    // The answerer is shared by all dialogs, so the earlier one is put back before the next case.
    ui::kit::set_dialog_answerer(previous);
  }
}

TEST_F(RecoveryDialogs, BindingNamesWhatKindOfIdentityItIs) {
  const struct {
    const char* kind;
    QString note;
  } cases[] = {
      {"network", QStringLiteral("A network binding identifies the server and share, not the NAS disks.")},
      {"filesystem",
       QStringLiteral("This destination uses a filesystem device identifier. Its stability depends on the filesystem.")},
      {"windows-volume", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    DestinationBindingDialog dialog(RebindPlan{.job_id = "j", .root = "/mnt/b", .identity = "x", .kind = c.kind});
    // A kind without a remark has no note label at all, so the null pointer is read as an empty
    // text.
    EXPECT_EQ(dialog.identity_note ? dialog.identity_note->text() : QString(), c.note);
  }
}

}  // namespace
