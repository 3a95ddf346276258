// The review of backup and recovery plans, the trash confirmation and the recovery picker over
// plans and inventories of the backup engine's own types: problems and their words, unreadable
// sources and the accept box, the effect, the 500-row lists, the start button and its reason,
// the filters and the selection kept across them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "domain/backup/helper/inventory_format.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using backup_plan::Entry;
using backup_plan::Plan;
using backup_recovery::RecoveryItem;
using backup_recovery::RecoveryPlan;
using backup_trash::TrashPlan;
using ui::backup::RecoveryDialog;
using ui::backup::ReviewDialog;
using ui::backup::TrashReviewDialog;

// Converts through UTF-8, so expected texts holding characters such as "·" arrive in the QString
// intact.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Builds one plan entry whose defaults describe a new file: absent from the destination,
// independent and without a trusted modification time. The digest has 64 characters, 63 letters
// and the last digit of `n`, so entries 1 and 11 would share a digest. A test that needs more than
// ten distinct contents has to replace it, as `backup` does.
Entry entry(int n, bool present = false, bool independent = true, std::optional<int64_t> trusted = std::nullopt) {
  Entry e;
  e.source = "/archive/night/" + std::to_string(n) + ".fits";
  e.relative = "vol/night/" + std::to_string(n) + ".fits";
  e.digest = std::string(63, 'a') + std::to_string(n % 10);
  e.size = 1000;
  e.present = present;
  e.independent = independent;
  // Left empty, the entry takes no part in reuse without reading. A value such as 42 on a present
  // entry turns its action into "Reuse, not read again".
  e.trusted_mtime_ns = trusted;
  return e;
}

// A plan of `files` distinct new entries that can start.
Plan backup(int files = 2) {
  Plan plan;
  plan.job.id = std::string(32, 'b');
  plan.job.name = "Nightly";
  plan.job.root = "/media/backup";
  // Without the catalogue the plan consists of its entries alone, so `backup(0)` really has
  // nothing to do.
  plan.job.include_catalogue = false;
  for (int i = 0; i < files; ++i) {
    Entry e = entry(i);
    // Replaces the digest from `entry`, which repeats every ten entries. 60 letters plus a
    // four-digit padded index keep 64 characters and stay distinct up to 10000 files: index 7 ends
    // in "0007", index 500 in "0500".
    e.digest = std::string(60, 'c') + QString::number(i).rightJustified(4, '0').toStdString();
    plan.entries.push_back(e);
  }
  // Gives the drive line an ID to show. Tests for a drive without one reset this field.
  plan.destination_id = "uuid:1234";
  return plan;
}

// One recovery item of 500 bytes, given as object path, target path, digest, size and whether the
// target is already there. The required space in the recovery test is 500 times the number of
// items not present.
RecoveryItem item(int n, bool present) {
  return {"/media/backup/.corvane-backup/objects/aa/x" + std::to_string(n),
          "/home/me/recovered/vol/" + std::to_string(n) + ".fits", std::string(64, 'd'), 500, present};
}

// Splits a label into its shown lines. Splitting keeps empty parts, so even an empty label yields
// one line and a size check never sees zero.
QStringList lines(const QLabel* label) { return label->text().split(QLatin1Char('\n')); }

// Collects the second column, the action of each top-level row, in display order. Column 0 holds
// the path. The row that counts hidden files would be included too, so this suits short lists.
QStringList actions(const QTreeWidget& list) {
  QStringList out;
  for (int i = 0; i < list.topLevelItemCount(); ++i) out << list.topLevelItem(i)->text(1);
  return out;
}

class ReviewDialogTest : public KitTest {};

TEST_F(ReviewDialogTest, WordsEveryKnownErrorAndKeepsTheRestVerbatim) {
  // Pairs a raw error with the text the dialog must show. Where both sides are equal, the error
  // must pass through unchanged. The cases cover three forms: a path followed by a known ending, a
  // whole known code, and text that only resembles one of them.
  const std::vector<std::pair<std::string, QString>> cases{
      {"/a/b.fits: source changed while planning", "/a/b.fits: the file changed while it was analysed"},
      {"/a/b.fits: an existing backup object is damaged; use a new destination",
       "/a/b.fits: an existing backup object is damaged; use a new destination"},
      {"vol/x.fits: the path is too long for Windows (more than 259 characters)",
       "vol/x.fits: the path is too long for Windows (more than 259 characters); choose a shorter destination folder"},
      {"o: the backup object has an unexpected size", "o: the backup object has an unexpected size"},
      {"backup_destination_changed", "The destination identity changed. Review its binding before backing up."},
      {"no project selected", "No project is selected."},
      {"no raw frames in the selected projects", "The selected projects contain no raw frames."},
      {"a selected project no longer exists", "A selected project no longer exists. Edit the job."},
      {"the destination must be outside the CORVANE profile",
       "The destination must be outside the CORVANE profile folder."},
      {"the destination is not a directory", "The destination is not a folder."},
      {"the destination is inside a scanned capture folder",
       "The destination is inside a scanned capture folder. Choose another destination."},
      // A destination that refused the preview's test file: a sentence with the path and reason.
      {"the destination cannot be written: [Errno 1] Operation not permitted: '/media/backup/.corvane-backup/runs/"
       ".0a1b2c3d4e5f.part'",
       "CORVANE cannot write to this destination ([Errno 1] Operation not permitted: '/media/backup/.corvane-backup/"
       "runs/.0a1b2c3d4e5f.part'). Make the folder writable or choose another destination, then preview again."},
      // Only a whole code or an ending after ": " is worded.
      {"source changed while planning", "source changed while planning"},
      {"x: no project selected", "x: no project selected"},
      {"[Errno 13] Permission denied: '/media/backup'", "[Errno 13] Permission denied: '/media/backup'"},
  };
  // The raw error is streamed into the failure message, because one loop runs all the cases and
  // the line alone would not tell which one failed.
  for (const auto& [error, shown] : cases) EXPECT_EQ(ui::backup::problem_text(error), shown) << error;
}

TEST_F(ReviewDialogTest, ListsEightProblemsAndCountsTheRest) {
  Plan plan = backup();
  for (int i = 1; i <= 8; ++i) plan.errors.push_back("problem " + std::to_string(i));
  // A known code placed last, to show that errors are worded in `problems()` even when the visible
  // list is cut off before them.
  plan.errors.push_back(backup_plan::NO_PROJECT);
  plan.free_bytes = 10;  // below the size: one more, listed first
  ReviewDialog dialog(plan);
  // An assertion rather than an expectation, since the lines below dereference the pointer.
  // Optional parts of the dialog are null when they do not apply.
  ASSERT_NE(dialog.problem_list, nullptr);
  // Eight numbered problems, the missing project and the free space make 10. `problems()` holds
  // all of them; only the label is shortened.
  EXPECT_EQ(dialog.problems().size(), 10);
  const QStringList shown = lines(dialog.problem_list);
  // Eight problems and one counting line. The space problem takes the first place, so "problem 1"
  // to "problem 7" follow it, and the two counted are "problem 8" and the missing project.
  ASSERT_EQ(shown.size(), 9);
  EXPECT_EQ(shown[0], q("There is not enough free space at the destination: " +
                        quantities::format_bytes(plan.new_bytes()) + " required, 10 B available."));
  EXPECT_EQ(shown[1], "problem 1");
  EXPECT_EQ(shown[8], "… and 2 more");
  EXPECT_EQ(dialog.problems().back(), "No project is selected.");
  EXPECT_FALSE(dialog.write->isEnabled());
  EXPECT_EQ(dialog.blocked->text(), "Resolve the problems listed above, then preview again.");
  EXPECT_FALSE(dialog.blocked->isHidden());
}

TEST_F(ReviewDialogTest, NineProblemsShowEightLinesAndOneMore) {
  Plan plan = backup();
  // One more than the limit of eight. The ninth is counted and not shown, although its own text
  // would take just as many lines as the counting line.
  for (int i = 1; i <= 9; ++i) plan.errors.push_back("p" + std::to_string(i));
  ReviewDialog dialog(plan);
  const QStringList shown = lines(dialog.problem_list);
  ASSERT_EQ(shown.size(), 9);
  EXPECT_EQ(shown[7], "p8");
  EXPECT_EQ(shown[8], "… and 1 more");
}

TEST_F(ReviewDialogTest, UnreadableSourcesBlockUntilTheBoxIsTicked) {
  Plan plan = backup();
  // Six unreadable sources against a limit of five for this list, which is shorter than the eight
  // of the problem list. Five lines and "… and 1 more" give the six lines checked below.
  for (int i = 1; i <= 6; ++i) plan.skipped.push_back("/mnt/field/" + std::to_string(i) + ".fits: not connected");
  ReviewDialog dialog(plan);
  ASSERT_NE(dialog.accept_skipped, nullptr);
  // Unreadable sources alone do not count as problems: no problem card appears, and the user can
  // lift the block with the box.
  EXPECT_EQ(dialog.problem_card, nullptr);
  const QStringList shown = lines(dialog.skipped_list);
  ASSERT_EQ(shown.size(), 6);
  EXPECT_EQ(shown[0], "/mnt/field/1.fits: not connected");
  EXPECT_EQ(shown[5], "… and 1 more");
  EXPECT_FALSE(dialog.accept_skipped->isChecked());
  EXPECT_FALSE(dialog.accept_skipped->toolTip().isEmpty());
  // The tooltip is repeated as the accessible description, so a screen reader gets the same
  // explanation as the mouse.
  EXPECT_EQ(dialog.accept_skipped->accessibleDescription(), dialog.accept_skipped->toolTip());

  EXPECT_FALSE(dialog.write->isEnabled());
  EXPECT_EQ(dialog.blocked->text(), "Some files cannot be read. Reconnect them and preview again, or tick the box "
                                    "above to back up the rest.");
  dialog.accept();  // refused while blocked
  // A new QDialog already reports Rejected, so this shows that `accept` did not go through: a
  // successful one would have set Accepted.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());

  dialog.accept_skipped->setChecked(true);
  EXPECT_TRUE(dialog.write->isEnabled());
  EXPECT_TRUE(dialog.write->isDefault());
  EXPECT_TRUE(dialog.blocked->isHidden());
  // The reviewed plan follows the box in both directions, so it must be read after the user has
  // decided. `std::get` also checks that the dialog still holds a backup plan, since it throws for
  // the other alternative.
  EXPECT_TRUE(std::get<Plan>(dialog.reviewed_plan()).accept_skipped);
  dialog.accept_skipped->setChecked(false);
  EXPECT_FALSE(dialog.write->isEnabled());
  EXPECT_FALSE(std::get<Plan>(dialog.reviewed_plan()).accept_skipped);

  // Accepted through the modal hook, the reviewed plan carries the accepted box and is otherwise
  // the plan that was shown.
  dialog.accept_skipped->setChecked(true);
  // The answerer stands in for the user while the dialog runs modally: it presses the button with
  // this text. The earlier answerer is returned and must be put back afterwards, or later dialogs
  // would get this answer too.
  const auto previous = ui::kit::set_dialog_answerer(
      [](QDialog& shown_dialog) { return ui::kit::press_button(shown_dialog, "Start backup"); });
  EXPECT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  ui::kit::set_dialog_answerer(previous);
  const Plan& reviewed = std::get<Plan>(dialog.reviewed_plan());
  EXPECT_TRUE(reviewed.accept_skipped);
  EXPECT_EQ(reviewed.job, plan.job);
  EXPECT_EQ(reviewed.entries, plan.entries);
  EXPECT_EQ(reviewed.skipped, plan.skipped);
  EXPECT_EQ(reviewed.destination_id, plan.destination_id);
  // An accepted dialog must not also ask for a new plan. `reread` is true only after the button
  // for reading everything again.
  EXPECT_FALSE(dialog.reread());
}

TEST_F(ReviewDialogTest, ProblemsOutrankUnreadableSourcesAsTheReason) {
  Plan plan = backup();
  plan.errors.push_back(backup_plan::NO_RAW_FRAMES);
  plan.skipped.push_back("/mnt/field/1.fits: not connected");
  ReviewDialog dialog(plan);
  EXPECT_EQ(dialog.blocked->text(), "Resolve the problems listed above, then preview again.");
  // Ticking the box removes one of the two reasons for the block. The problem remains, so the
  // button stays disabled and the text does not change.
  dialog.accept_skipped->setChecked(true);
  EXPECT_FALSE(dialog.write->isEnabled());
  EXPECT_EQ(dialog.blocked->text(), "Resolve the problems listed above, then preview again.");
}

TEST_F(ReviewDialogTest, FreeSpaceIsAProblemOnlyWhenKnownAndShort) {
  struct Case {
    std::optional<int64_t> free;
    bool problem;
  };
  const Plan base = backup();
  // Three cases around the limit: free space unknown, one byte too little, and exactly enough.
  // Unknown space does not block, and an exact fit counts as enough, so the comparison must be
  // strictly "less than".
  for (const Case& c : {Case{std::nullopt, false}, Case{base.new_bytes() - 1, true}, Case{base.new_bytes(), false}}) {
    Plan plan = base;
    plan.free_bytes = c.free;
    ReviewDialog dialog(plan);
    EXPECT_EQ(dialog.problem_card != nullptr, c.problem);
    EXPECT_EQ(dialog.write->isEnabled(), !c.problem);
    EXPECT_EQ(dialog.blocked->isHidden(), !c.problem);
  }
}

TEST_F(ReviewDialogTest, NothingToDoExceptForTheCatalogue) {
  Plan empty = backup(0);
  // About a million megabytes free, so that space cannot be the reason for the block here. The
  // shift needs the 64-bit type: an ordinary int is too narrow to be shifted by 40.
  empty.free_bytes = int64_t{1} << 40;
  {
    ReviewDialog dialog(empty);
    // Exactly one problem is expected, in the list of problems itself, so an empty job is blocked
    // in the same way as one with errors.
    EXPECT_EQ(dialog.problems(), QStringList{"No files are selected, so there is nothing to do."});
    EXPECT_FALSE(dialog.write->isEnabled());
  }
  // A job with the catalogue has something to do, sized by `new_bytes`.
  empty.job.include_catalogue = true;
  empty.database_bytes = 5000;
  ReviewDialog dialog(empty);
  EXPECT_TRUE(dialog.problems().isEmpty());
  // The catalogue counts twice and a fixed reserve of 1048576 bytes is added: 2 * 5000 + 1048576 =
  // 1058576 bytes, although no file is copied.
  EXPECT_EQ(empty.new_bytes(), 2 * 5000 + 1048576);
  EXPECT_EQ(dialog.effect->text(), q("0 files · 0 to copy · " + quantities::format_bytes(empty.new_bytes()) + " required"));
  // The figure is the specified reserve, and the dialog says what it holds.
  ASSERT_NE(dialog.reserve_note, nullptr);
  // The parts of the sum above, each formatted on its own: no new files give 0 B, 10000 bytes are
  // 9.77 units of 1024 and appear as 10 KB, and 1048576 bytes are exactly 1.0 MB.
  EXPECT_EQ(dialog.reserve_note->text(), "Required: 0 B of new files, 10 KB for the catalogue copy (written twice: "
                                         "staged, then at the destination) and 1.0 MB kept free.");
  EXPECT_TRUE(dialog.write->isEnabled());
  EXPECT_TRUE(dialog.blocked->isHidden());
  // Not enough room for it: blocked by the free space alone.
  empty.free_bytes = empty.new_bytes() - 1;
  ReviewDialog short_of_room(empty);
  EXPECT_EQ(short_of_room.problems().size(), 1);
  EXPECT_FALSE(short_of_room.write->isEnabled());
}

TEST_F(ReviewDialogTest, EffectAndActionsOfABackup) {
  Plan plan = backup(0);
  // One entry for each kind of action: the first is new, the second is present but not independent
  // and has no trusted time, and the last two are present with a trusted time. The second brings
  // up the shared warning; the last two are the "2 files" reused without being read.
  plan.entries = {entry(1, false, true), entry(2, true, false), entry(3, true, true, int64_t{42}),
                  entry(4, true, true, int64_t{43})};
  plan.entries[0].digest = std::string(64, 'e');
  // Without an ID the drive line must still appear, with a dash in place of the value.
  plan.destination_id.reset();
  ReviewDialog dialog(plan);
  EXPECT_EQ(dialog.windowTitle(), "Backup preview");
  EXPECT_EQ(dialog.headline->text(), "Backup preview");
  EXPECT_EQ(dialog.target->text(), "/media/backup");
  // All 4 entries are counted as files, but only the one that is not present is to be copied. The
  // required size comes from the plan, so this text and the space check cannot drift apart.
  EXPECT_EQ(dialog.effect->text(), q("4 files · 1 to copy · " + quantities::format_bytes(plan.new_bytes()) + " required"));
  // Counted texts agree with their count: one file is "1 new file".
  EXPECT_EQ(dialog.consequence->text(),
            "Start backup copies 1 new file to the destination, reads each copy back and checks it by SHA-256 "
            "checksum, then writes the inventory of this version. Your originals are never changed and nothing on the "
            "destination is deleted. 2 files already on the destination are reused without being read again, because "
            "their last verification still matches. Check integrity reads all of them.");
  ASSERT_NE(dialog.shared_warning, nullptr);
  EXPECT_EQ(dialog.drive_id->text(), "Destination drive ID: —");
  // The rows keep the order of the plan's entries. Being present gives "Already verified"; a
  // trusted time as well gives "Reuse, not read again".
  EXPECT_EQ(actions(*dialog.files),
            (QStringList{"Copy and verify", "Already verified", "Reuse, not read again", "Reuse, not read again"}));
  EXPECT_EQ(dialog.files->topLevelItem(0)->text(0), "vol/night/1.fits");
  EXPECT_EQ(dialog.files->accessibleName(), "Reviewed files");
  // Paths of one version share their beginning: cut in the middle, rows keep their file names.
  EXPECT_EQ(dialog.files->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(dialog.write->text(), "Start backup");

  // Planning again reading everything: rejected with `reread`.
  ASSERT_NE(dialog.reread_button, nullptr);
  EXPECT_FALSE(dialog.reread_button->toolTip().isEmpty());
  EXPECT_EQ(dialog.reread_button->accessibleDescription(), dialog.reread_button->toolTip());
  dialog.reread_button->click();
  // The dialog closes as rejected, so a caller that looks only at the result would take this for a
  // cancel. `reread` tells the two apart.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.reread());
}

TEST_F(ReviewDialogTest, WithoutTrustedEntriesNoRereadAndNoReuseSentence) {
  Plan plan = backup(3);
  ReviewDialog dialog(plan);
  // The button exists only when some entry would be reused unread. With three new files there is
  // nothing it could change, so it is not created at all.
  EXPECT_EQ(dialog.reread_button, nullptr);
  EXPECT_FALSE(dialog.consequence->text().contains("reused"));
  EXPECT_EQ(dialog.shared_warning, nullptr);
  EXPECT_EQ(dialog.drive_id->text(), "Destination drive ID: uuid:1234");
  dialog.cancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The counterpart of the reread click: the result is Rejected in both cases, and here the flag
  // stays false.
  EXPECT_FALSE(dialog.reread());
}

TEST_F(ReviewDialogTest, ListsFiveHundredRowsAndCountsTheRest) {
  // The last size that fits and the first that does not. 500 files give 500 rows; 501 files also
  // give 501 rows, but the last of them is the counting row.
  for (const int files : {500, 501}) {
    ReviewDialog dialog(backup(files));
    ASSERT_EQ(dialog.files->topLevelItemCount(), files == 500 ? 500 : 501);
    if (files == 501) {
      EXPECT_EQ(dialog.files->topLevelItem(500)->text(0), "… and 1 more file");
    }
    // The first word of the effect is the file count. It must be the real number of files, not the
    // number of rows listed.
    EXPECT_EQ(dialog.effect->text().section(QLatin1Char(' '), 0, 0), QString::number(files));
  }
}

TEST_F(ReviewDialogTest, MarkRetryRetitlesAndExplains) {
  ReviewDialog dialog(backup());
  // The notes area exists from the start and is hidden until there is something to say, so
  // `mark_retry` can fill it after construction.
  EXPECT_TRUE(dialog.notes->isHidden());
  dialog.mark_retry();
  EXPECT_EQ(dialog.windowTitle(), "Backup retry preview");
  EXPECT_EQ(dialog.headline->text(), "Backup retry preview");
  EXPECT_FALSE(dialog.notes->isHidden());
  const auto labels = dialog.notes->findChildren<QLabel*>();
  // Exactly one label, so a leftover or doubled note would be noticed.
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), "This retry creates a new backup version. Verified existing objects are reused; "
                               "missing or changed files are copied and verified.");
}

TEST_F(ReviewDialogTest, RecoveryPreviewShowsOnlyWhatARecoveryHas) {
  RecoveryPlan plan;
  plan.root = "/home/me/recovered";
  // Two of the three items are missing at the target, so 2 * 500 = 1000 bytes are required. No
  // reserve is added here, unlike in a backup with the catalogue.
  plan.items = {item(1, false), item(2, true), item(3, false)};
  ReviewDialog dialog(plan);
  EXPECT_TRUE(dialog.recovery());
  EXPECT_EQ(dialog.windowTitle(), "Recovery preview");
  EXPECT_EQ(dialog.target->text(), "/home/me/recovered");
  // Parts that belong to a backup alone are not created for a recovery, so their pointers are
  // null. Code that handles both kinds of plan has to check them before use.
  EXPECT_EQ(dialog.skipped_card, nullptr);
  EXPECT_EQ(dialog.accept_skipped, nullptr);
  EXPECT_EQ(dialog.shared_warning, nullptr);
  EXPECT_EQ(dialog.drive_id, nullptr);
  EXPECT_EQ(dialog.versions_note, nullptr);
  EXPECT_EQ(dialog.reread_button, nullptr);
  EXPECT_EQ(actions(*dialog.files), (QStringList{"Copy and verify", "Already verified", "Copy and verify"}));
  EXPECT_EQ(dialog.files->topLevelItem(0)->text(0), "/home/me/recovered/vol/1.fits");
  EXPECT_EQ(dialog.effect->text(), "3 files · 2 to copy · 1000 B required");
  EXPECT_TRUE(dialog.consequence->text().startsWith("Recover files copies the listed files"));
  EXPECT_EQ(dialog.write->text(), "Recover files");
  EXPECT_TRUE(dialog.write->isEnabled());

  // An empty recovery has nothing to do; one short of room names the space.
  RecoveryPlan empty;
  empty.root = "/home/me/recovered";
  EXPECT_EQ(ReviewDialog(empty).problems(), QStringList{"No files are selected, so there is nothing to do."});
  // One byte less than the 1000 required, which turns the same plan into a blocked one and puts
  // both figures into the message.
  plan.free_bytes = 999;
  ReviewDialog short_of_room(plan);
  EXPECT_EQ(short_of_room.problems(),
            QStringList{"There is not enough free space at the destination: 1000 B required, 999 B available."});
  EXPECT_FALSE(short_of_room.write->isEnabled());
}

// ---------------------------------------------------------------------------------------------

// A version row as the page holds it: the dialogs read it by its field names.
struct PageRun {
  std::string id = std::string(32, 'f');
  std::string name = "Nightly 2024-05-01";
  std::string root = "/media/backup";
  std::string inventory = ".corvane-backup/runs/x/inventory.json";
  std::string started_at = "2024-05-01T20:00:00+00:00";
  std::string status = "complete";
  // The trash dialog takes its file count from the row, hence "120 files" in the test below.
  int64_t file_count = 120;
  // Zero on purpose for the tests: the 3.0 MB shown in the trash dialog can then only come from
  // the plan's size.
  int64_t size_bytes = 0;
};

class TrashReviewDialogTest : public KitTest {};

TEST_F(TrashReviewDialogTest, MoveAndRestore) {
  const PageRun run;
  // The expected line is built with the same time function the product uses, because local time
  // depends on the zone of the machine that runs the test.
  const QString line = q(run.name + " · " + quantities::local_time(run.started_at));
  TrashPlan plan;
  // 3145728 bytes, which appear as "3.0 MB" because units are steps of 1024.
  plan.size = 3 * 1024 * 1024;
  {
    TrashReviewDialog dialog(run, plan);
    EXPECT_EQ(dialog.windowTitle(), "Move to trash?");
    EXPECT_EQ(dialog.version_line->text(), line);
    EXPECT_EQ(dialog.destination->text(), "/media/backup");
    EXPECT_EQ(dialog.figures->text(), "120 files · 3.0 MB stay on the destination");
    EXPECT_TRUE(dialog.explanation->text().startsWith("This version moves to the CORVANE trash."));
    // With no shared files the line is not created. Setting `shared` to 7 below makes it appear.
    EXPECT_EQ(dialog.shared_line, nullptr);
    EXPECT_EQ(dialog.confirm->text(), "Move to trash");
  }
  plan.shared = 7;
  {
    TrashReviewDialog dialog(run, plan);
    ASSERT_NE(dialog.shared_line, nullptr);
    EXPECT_EQ(dialog.shared_line->text(), "7 files are also part of other versions and stay where they are.");
    dialog.confirm->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // The plan decides the direction: with one the dialog moves a version to the trash, without one
  // it restores it. A restore has no sizes to show, so `figures` stays null.
  TrashReviewDialog dialog(run, std::nullopt);
  EXPECT_EQ(dialog.windowTitle(), "Restore from trash?");
  EXPECT_EQ(dialog.headline->text(), "Restore from trash?");
  EXPECT_EQ(dialog.figures, nullptr);
  EXPECT_EQ(dialog.explanation->text(), "This version returns to the list of backup versions. Nothing that exists is "
                                        "overwritten. Afterwards, Check integrity confirms that its files are still "
                                        "intact.");
  EXPECT_EQ(dialog.confirm->text(), "Restore version");
  dialog.cancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------

Json inventory_entry(const std::string& relative, const std::string& project, const std::string& kind,
                     int64_t size = 2048) {
  // The four fields the recovery picker needs from an inventory entry: path, size, project and
  // kind. An empty project means the file belongs to none.
  return Json{{"relative", relative}, {"size", size}, {"project", project}, {"kind", kind}};
}

Json inventory(std::vector<Json> entries) {
  Json out = Json::object();
  // Created even when the vector is empty, so that "entries" is always an array and never missing.
  out["entries"] = Json::array();
  for (Json& e : entries) out["entries"].push_back(std::move(e));
  return out;
}

// A small version: two projects, calibration filed under one of them and under none, a frame
// without a project, and nights as folders.
Json sample_inventory() {
  return inventory({
      inventory_entry("vol/M31/2024-05-01_Night/light_001.fits", "M31", "light"),
      inventory_entry("vol/M31/2024-05-01_Night/light_002.fits", "M31", "light"),
      inventory_entry("vol/NGC7000/2024-06-02_Night/light_001.fits", "NGC 7000", "light"),
      inventory_entry("vol/calib/dark_300s.fits", "NGC 7000", "dark"),
      inventory_entry("vol/calib/flat_Ha.fits", "", "flat"),
      inventory_entry("vol/calib/bias.fits", "M31", "bias"),
      inventory_entry("vol/calib/darkflat.fits", "", "dark_flat"),
      inventory_entry("vol/loose/unsorted.fits", "", "raw"),
      inventory_entry("vol/M31/output/stack.fits", "M31", "output"),
  });
}

// Reads the rows actually in the list, which is cut at 500. For small inventories it must agree
// with `matching_paths`.
QStringList shown_paths(const RecoveryDialog& dialog) {
  QStringList out;
  for (int i = 0; i < dialog.files->topLevelItemCount(); ++i) out << dialog.files->topLevelItem(i)->text(0);
  return out;
}

// Reads the files that pass the filters from the dialog's own data, without the row limit, in
// inventory order.
QStringList matching_paths(const RecoveryDialog& dialog) {
  QStringList out;
  for (const auto& file : dialog.matching()) out << q(file.relative);
  return out;
}

class RecoveryDialogTest : public KitTest {};

TEST_F(RecoveryDialogTest, ShowsFiveHundredRowsAndSelectsEveryMatch) {
  std::vector<Json> entries;
  for (int i = 0; i < 1200; ++i) entries.push_back(inventory_entry("vol/n/" + std::to_string(i) + ".fits", "P", "light"));
  RecoveryDialog dialog(PageRun{}, inventory(entries));
  EXPECT_EQ(dialog.windowTitle(), "Recover from backup");
  EXPECT_EQ(dialog.files->textElideMode(), Qt::ElideMiddle);
  // The limit applies to rows only. The count line below still reports all 1200 matches.
  EXPECT_EQ(dialog.files->topLevelItemCount(), 500);
  EXPECT_EQ(dialog.count_line->text(), "0 selected · 1200 matching · first 500 shown");
  dialog.select_matching->click();
  // "Select matching" reaches the 700 files that have no row as well, so the selection must be
  // kept by path and not read from the ticks in the list.
  EXPECT_EQ(dialog.selected().size(), 1200u);
  EXPECT_EQ(dialog.count_line->text(), "1200 selected · 1200 matching · first 500 shown");
  // The last listed row, index 499, shows that the ticks of existing rows are brought up to date
  // with the selection.
  EXPECT_EQ(dialog.files->topLevelItem(499)->checkState(0), Qt::Checked);
  dialog.clear_selection->click();
  EXPECT_TRUE(dialog.selected().empty());
  EXPECT_EQ(dialog.files->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

TEST_F(RecoveryDialogTest, ProjectChoiceKeepsEveryCalibrationFrame) {
  RecoveryDialog dialog(PageRun{}, sample_inventory());
  QStringList choices;
  for (int i = 0; i < dialog.project->count(); ++i) choices << dialog.project->itemText(i);
  // Each named project appears once, though M31 has several files. Files with an empty project add
  // no choice of their own.
  EXPECT_EQ(choices, (QStringList{"All projects", "M31", "NGC 7000"}));
  EXPECT_EQ(dialog.matching_count(), 9);

  dialog.project->setCurrentText("NGC 7000");
  // One light frame of the project and all four calibration frames: the dark is its own, the bias
  // belongs to M31, and the flat and dark flat belong to none. The M31 lights and output and the
  // raw frame without a project drop out.
  EXPECT_EQ(matching_paths(dialog),
            (QStringList{"vol/NGC7000/2024-06-02_Night/light_001.fits", "vol/calib/dark_300s.fits",
                         "vol/calib/flat_Ha.fits", "vol/calib/bias.fits", "vol/calib/darkflat.fits"}));
  EXPECT_EQ(shown_paths(dialog), matching_paths(dialog));
  // A frame without a project only under "All projects".
  EXPECT_FALSE(matching_paths(dialog).contains("vol/loose/unsorted.fits"));
  // Index 0 is "All projects", which switches the project filter off.
  dialog.project->setCurrentIndex(0);
  EXPECT_TRUE(matching_paths(dialog).contains("vol/loose/unsorted.fits"));
}

TEST_F(RecoveryDialogTest, SearchFindsAnyPartOfThePathIgnoringCase) {
  RecoveryDialog dialog(PageRun{}, sample_inventory());
  struct Case {
    const char* typed;
    QStringList found;
  };
  // The first search lies inside a folder name and the second crosses a folder separator, so the
  // text is matched against the whole relative path. The last finds nothing and must give an empty
  // list.
  const std::vector<Case> cases{
      {"05-01_nIGHT", {"vol/M31/2024-05-01_Night/light_001.fits", "vol/M31/2024-05-01_Night/light_002.fits"}},
      {"CALIB/DARK",
       {"vol/calib/dark_300s.fits", "vol/calib/darkflat.fits"}},
      {"no such thing", {}},
  };
  for (const Case& c : cases) {
    dialog.search->setText(c.typed);
    EXPECT_EQ(matching_paths(dialog), c.found) << c.typed;
    // The count line keeps "first 500 shown" even for two matches or none; it states the limit and
    // not the number of rows.
    EXPECT_EQ(dialog.count_line->text(), QString("0 selected · %1 matching · first 500 shown").arg(c.found.size()));
  }
  // Both filters at once.
  dialog.search->setText("light_001");
  dialog.project->setCurrentText("M31");
  EXPECT_EQ(matching_paths(dialog), QStringList{"vol/M31/2024-05-01_Night/light_001.fits"});
}

TEST_F(RecoveryDialogTest, SelectionSurvivesFiltersAndGatesThePreview) {
  RecoveryDialog dialog(PageRun{}, sample_inventory());
  // Nothing is selected yet, so there is nothing to preview.
  EXPECT_FALSE(dialog.preview->isEnabled());
  dialog.search->setText("unsorted");
  ASSERT_EQ(dialog.files->topLevelItemCount(), 1);
  // Ticks the row as a user would. The change must reach the selection at once, as the count line
  // below shows.
  dialog.files->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(dialog.count_line->text(), "1 selected · 1 matching · first 500 shown");

  // Matches three paths: two lights and the stack. The bias frame belongs to M31 but lies under
  // "vol/calib", so the search does not find it. With the earlier "unsorted" file the selection
  // becomes four.
  dialog.search->setText("M31/");
  dialog.select_matching->click();
  dialog.project->setCurrentText("NGC 7000");  // hides every chosen file
  EXPECT_EQ(dialog.files->topLevelItemCount(), 0);
  // The filters hide rows without dropping what was chosen. The list is empty here, yet all four
  // paths remain selected, including one picked under an earlier search.
  EXPECT_EQ(dialog.selected(), (std::set<std::string>{"vol/loose/unsorted.fits",
                                                      "vol/M31/2024-05-01_Night/light_001.fits",
                                                      "vol/M31/2024-05-01_Night/light_002.fits",
                                                      "vol/M31/output/stack.fits"}));
  EXPECT_EQ(dialog.count_line->text(), "4 selected · 0 matching · first 500 shown");

  // A folder of blanks is no folder.
  dialog.folder->setText("   ");
  // Four files are selected, so the blank folder alone keeps the button disabled. Calling `accept`
  // directly below must respect the same condition.
  EXPECT_FALSE(dialog.preview->isEnabled());
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.folder->setText(" /home/me/recovered ");
  EXPECT_TRUE(dialog.preview->isEnabled());

  // Unticking a listed row removes it again.
  dialog.project->setCurrentIndex(0);
  dialog.search->setText("unsorted");
  dialog.files->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(dialog.selected().count("vol/loose/unsorted.fits"), 0u);
  // Four selected less the one unticked leaves three. Rebuilding the list for the new filters must
  // not have touched the others.
  EXPECT_EQ(dialog.selected_count(), 3);
  dialog.preview->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Blanks are ignored when deciding whether a folder was given, but the text is handed on as
  // typed. A caller that needs a trimmed path has to trim it.
  EXPECT_EQ(dialog.folder_text(), " /home/me/recovered ");
}

TEST_F(RecoveryDialogTest, ChooseAsksForAFolderAtTheTypedOne) {
  RecoveryDialog dialog(PageRun{}, sample_inventory());
  dialog.folder->setText("/tmp");
  QString title;
  QString started;
  // Plays the user in the folder chooser. Title and starting folder are read before the chooser is
  // closed, because it may not outlive the answer. Returning false leaves a dialog of another kind
  // unanswered.
  const auto previous = ui::kit::set_dialog_answerer([&](QDialog& shown) {
    auto* chooser = qobject_cast<QFileDialog*>(&shown);
    if (!chooser) return false;
    title = chooser->windowTitle();
    started = chooser->directory().absolutePath();
    chooser->setDirectory("/tmp/recovered");
    chooser->selectFile("/tmp/recovered");
    // `done` is protected in QFileDialog but public in QDialog, so the call goes through the base
    // class. It is virtual, so the chooser's own handling still runs.
    static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
    return true;
  });
  dialog.choose->click();
  // Put back before the checks, so that the lambda with its references to local strings is not
  // left installed after the test.
  ui::kit::set_dialog_answerer(previous);
  EXPECT_EQ(title, "Recovery destination");
  // The chooser must open at the folder already typed, and its result must replace that text in
  // the field.
  EXPECT_EQ(started, "/tmp");
  EXPECT_EQ(dialog.folder->text(), "/tmp/recovered");
}

TEST_F(RecoveryDialogTest, OddInventoryValuesNeverStopTheDialog) {
  // The page hands over a checked inventory; still nothing in it ends the program.
  Json odd = inventory({inventory_entry("a.fits", "P", "light"), Json(3), Json{{"relative", 5}}});
  // Only the first of the three entries is usable: the second is a number instead of an object,
  // and the third has a number as its path. The odd ones are left out and the good one is still
  // listed.
  RecoveryDialog dialog(PageRun{}, odd);
  EXPECT_EQ(matching_paths(dialog), QStringList{"a.fits"});
  // Here the inventory itself is an array and not an object with "entries". The dialog must open
  // as if it were empty.
  RecoveryDialog none(PageRun{}, Json::array());
  EXPECT_EQ(none.count_line->text(), "0 selected · 0 matching · first 500 shown");
}

}  // namespace
}  // namespace corvane::test
