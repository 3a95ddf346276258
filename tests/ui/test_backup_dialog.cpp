// The Database copies dialog on a real profile folder with real copies: the cells, Copy now, a
// restore refused while a scheduled run holds its lock, and the typed reset confirmation.

#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStringList>
#include <atomic>

#include "db/engine.hpp"
#include "db/named_locks.hpp"
#include "db/snapshots.hpp"
#include "ui/kit/modal.hpp"
#include "util/time_text.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"
#include "domain/text/quantities.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/page.hpp"

namespace corvane::test {
namespace {

using db::snapshots::Snapshot;
using db::snapshots::SnapshotCheck;
using ui::recovery::BackupDialog;

// Answers every dialog: message boxes by the button named in `button` (recording title and text),
// the typed confirmation with `typed` (none: cancelled).
struct Answers {
  // Compared with the button's whole text, so the ampersand of the shortcut belongs to the name:
  // "Yes" without it would match nothing.
  QString button = QStringLiteral("&Yes");
  std::optional<QString> typed;
  QStringList boxes;
  // The answerer that was in place before; the destructor puts it back, so a test can set one of
  // these inside another's lifetime.
  ui::kit::DialogAnswerer previous;
  Answers() {
    // The lambda keeps the address of this object, so the object has to stay where it was built
    // until its destructor has run.
    previous = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        boxes << box->windowTitle() + ": " + box->text();
        // The first button with the wanted text is clicked. A box with a single button is clicked
        // whatever its text, so notices and error boxes need no change of `button`.
        for (QAbstractButton* b : box->buttons())
          if (b->text() == button || box->buttons().size() == 1) {
            b->click();
            return true;
          }
        // Several buttons and none of them wanted: the box is turned down, not left open, and its
        // text has been recorded by then.
        box->reject();
        return true;
      }
      if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
        boxes << input->windowTitle() + ": " + input->labelText();
        if (typed) {
          input->setTextValue(*typed);
          input->accept();
        } else {
          input->reject();
        }
        return true;
      }
      return false;
    });
  }
  ~Answers() { ui::kit::set_dialog_answerer(previous); }
};

class BackupDialogTest : public KitTest {};

TEST(BackupDialogCells, AgeSizeAndContents) {
  // Ages are in days and shown as whole days: 0.4 is still today, 1.5 counts as one day, and 2.4
  // drops its fraction.
  EXPECT_EQ(ui::recovery::copy_age(0.4), "today");
  EXPECT_EQ(ui::recovery::copy_age(1.5), "yesterday");
  EXPECT_EQ(ui::recovery::copy_age(2.4), "2 days");
  EXPECT_EQ(ui::recovery::copy_size(1234567), "1.2 MB");
  struct Case {
    std::optional<SnapshotCheck> check;
    const char* contents;
  };
  // Each case sets at most one field of the check, so each wording is tied to one finding. No
  // check at all and a check that found nothing are different cases: "not checked" against
  // "matches the current database".
  for (const Case& c : {Case{std::nullopt, "not checked"},
                        Case{SnapshotCheck{.error = "bad"}, "unreadable"},
                        Case{SnapshotCheck{.empty = true}, "empty — likely incomplete"},
                        Case{SnapshotCheck{.missing_tables = {"frame"}}, "incomplete — tables missing"},
                        Case{SnapshotCheck{.missing_rows = 3}, "3 rows fewer than now"},
                        Case{SnapshotCheck{.extra_rows = 2}, "older state with more rows"},
                        Case{SnapshotCheck{}, "matches the current database"}}) {
    Snapshot copy{.kind = "routine", .taken_at_us = 1786397400000000, .check = c.check};
    EXPECT_EQ(ui::recovery::copy_contents(copy), c.contents);
  }
  // The time is in microseconds since 1970: 1786397400 seconds are 20675 days and 77400 seconds,
  // which is 21:30 UTC on 2026-08-10, the same moment as the text in the comparison below.
  Snapshot copy{.kind = "migration", .taken_at_us = 1786397400000000};
  // The Backup manager's shape of a time: local date and time.
  EXPECT_EQ(ui::recovery::copy_taken(copy), QString::fromStdString(quantities::local_time("2026-08-10T21:30:00+00:00")));
  EXPECT_FALSE(ui::recovery::copy_taken(copy).contains("UTC"));
  EXPECT_EQ(ui::recovery::copy_reason(copy), "before a structure change");
}

TEST_F(BackupDialogTest, CopyNowListsTheNewCopyAndARestoreWaitsForTheScheduler) {
  db::init();
  int prepared = 0;
  // The callback stands for the work done before the database file is replaced. Counting its calls
  // tells a refusal that came before it from one that came after.
  BackupDialog dialog(nullptr, [&prepared] { ++prepared; });
  EXPECT_TRUE(dialog.copies().empty());
  EXPECT_FALSE(dialog.restore_button->isEnabled());
  EXPECT_EQ(dialog.table->empty_text(), "No copies yet. The first is made on the next start.");

  dialog.copy_now();
  // Stops the test here if nothing was listed, because the first entry is read below.
  ASSERT_EQ(dialog.copies().size(), 1U);
  EXPECT_TRUE(dialog.restore_button->isEnabled());
  const QString folder = QString::fromStdString(db::snapshots::backup_dir().string());
  const QString name = QString::fromStdString(dialog.copies()[0].path.filename().string());
  EXPECT_EQ(dialog.location->text(), QStringLiteral("Copied to %1. 1 kept in %2").arg(name, folder));
  // Column 4 holds the contents and column 1 the reason. Nothing was written to the database since
  // the copy, so the two match.
  EXPECT_EQ(dialog.model->index(0, 4).data().toString(), "matches the current database");
  // A copy someone asked for is no weekly copy.
  EXPECT_EQ(dialog.model->index(0, 1).data().toString(), "made with Copy now");

  Answers answers;
  // Holding the scheduler's lock in the test itself looks to the dialog like a scheduled run under
  // way.
  auto held = db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER);
  // The restore works on the table's current row, so the row has to be chosen first.
  dialog.table->setCurrentIndex(dialog.model->index(0, 0));
  dialog.restore_selected();
  // Two boxes in this order: the question, then the refusal. The person has already said yes when
  // the held lock stops the restore, and the preparation has not run.
  ASSERT_EQ(answers.boxes.size(), 2);
  EXPECT_TRUE(answers.boxes[0].startsWith("Restore this copy?: Everything in the database will be replaced"));
  EXPECT_EQ(answers.boxes[1], "Could not restore: Another backup operation is already running.");
  EXPECT_EQ(prepared, 0);
  EXPECT_FALSE(dialog.restart_requested);

  // Free again: the copy is put back behind the preparation and a restart is asked for.
  held.release();
  // Emptied so that the count below covers the second try alone; the recorder itself stays in
  // place.
  answers.boxes.clear();
  answers.button = QStringLiteral("&Yes");
  dialog.restore_selected();
  // One call over both tries, so the refused one added none.
  EXPECT_EQ(prepared, 1);
  EXPECT_TRUE(dialog.restart_requested);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(answers.boxes.size(), 2);
  EXPECT_TRUE(answers.boxes[1].startsWith("Database restored: CORVANE restarts now")) << answers.boxes[1].toStdString();
}

TEST_F(BackupDialogTest, TheWindowOpensTheCopiesFromItsMenuAndRestartsOnlyAfterAReplacement) {
  db::init();
  QStringList opened;
  // Records the title and closes the dialog as cancelled. It refers to the local list, so the
  // earlier answerer is put back at the end of the test.
  const auto previous = ui::kit::set_dialog_answerer([&opened](QDialog& dialog) {
    opened << dialog.windowTitle();
    dialog.reject();
    return true;
  });
  ui::window::MainWindow window{ui::window::Workspaces{}};
  QSignalSpy restart(&window, &ui::window::MainWindow::restart_requested);
  // Looks through the first menu of the bar by the action's exact text, with its ampersand and the
  // single ellipsis character. No match leaves the pointer null, and the assertion stops the test
  // before it is used.
  QAction* entry = nullptr;
  for (QAction* action : window.menuBar()->actions()[0]->menu()->actions())
    if (action->text() == "&Database copies…") entry = action;
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->statusTip(), "See the copies of the database, make one, or put one back");
  entry->trigger();
  // The dialog is opened and answered within the trigger call, so the title is there at once. It
  // was cancelled, hence no restart signal.
  EXPECT_EQ(opened, QStringList{"Database copies"});
  EXPECT_EQ(restart.count(), 0);
  ui::kit::set_dialog_answerer(previous);
}

TEST_F(BackupDialogTest, TheResetAsksForTheExactWordBehindASafetyCopy) {
  db::init();
  // Every try takes its safety copy an hour after the one before, so each gets a name of its own.
  std::atomic<int64_t> now{1786397400000000};
  clock::set_source([&now] { return now.load(); });
  int prepared = 0;
  BackupDialog dialog(nullptr, [&prepared] { ++prepared; });
  // Two answers that must not reset anything: the question cancelled, and the word in small
  // letters, which shows that case counts.
  for (const std::optional<QString>& typed : {std::optional<QString>(), std::optional<QString>("reset")}) {
    // One hour in microseconds: 3600 seconds times 1000000.
    now += 3600LL * 1000000;
    // Made anew in each turn, so the recorded boxes start empty and the earlier answerer is back
    // before the next turn.
    Answers answers;
    answers.typed = typed;
    // The safety copy is taken before the word is asked for, so it remains even when the reset is
    // given up: one more copy per try.
    const size_t before = dialog.copies().size();
    dialog.reset_database();
    ASSERT_EQ(dialog.copies().size(), before + 1);
    // The newest copy is first in the list, so index 0 is the one this try made.
    const QString name = QString::fromStdString(dialog.copies()[0].path.filename().string());
    EXPECT_EQ(dialog.location->text(), QStringLiteral("Safety copy %1 was made. The database was not reset.").arg(name));
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].contains("Type RESET to reset the database."));
    EXPECT_TRUE(answers.boxes[0].contains("The verified safety copy " + name + " was created first."));
    EXPECT_FALSE(dialog.restart_requested);
  }
  EXPECT_EQ(prepared, 0);

  now += 3600LL * 1000000;
  Answers answers;
  // Blanks around the word are accepted, unlike a difference in case. Here the reset goes through,
  // and the preparation runs for the first time.
  answers.typed = QStringLiteral("  RESET  ");
  answers.button = QStringLiteral("OK");
  dialog.reset_database();
  EXPECT_EQ(prepared, 1);
  EXPECT_TRUE(dialog.restart_requested);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The closing notice is the last box recorded; checking that there is one keeps the read of the
  // last element valid.
  ASSERT_FALSE(answers.boxes.isEmpty());
  EXPECT_TRUE(answers.boxes.back().startsWith("Database reset: CORVANE restarts now")) << answers.boxes.back().toStdString();
}

}  // namespace
}  // namespace corvane::test
