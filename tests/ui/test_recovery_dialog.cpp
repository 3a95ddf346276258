/*
 * Takes a user from a catalogue that failed to open to a usable one, and checks the recovery
 * dialog at the points in between. The fixture takes copies under a scripted clock and closes the
 * engine, so the dialog is built with the catalogue shut. The tests then compare the visible rows
 * with dialog.snapshots(), which run in the same order, and click the real buttons while a
 * DialogRecorder answers the windows these open. The last test starts from what a helper process
 * left on disk when it died in the middle of a restore, and ends by opening the catalogue again.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

#include "db/catalogue_fixture.hpp"
#include "db/catalogue_recovery.hpp"
#include "db/database_reset.hpp"
#include "db/snapshots.hpp"
#include "support/process.hpp"
#include "util/time_text.hpp"
#include "ui/recovery/startup_recovery_dialog.hpp"
#include "ui/startup_support.hpp"

using namespace corvane;
using ui::recovery::StartupRecoveryDialog;
namespace fs = std::filesystem;

namespace {

class Recovery : public test::CatalogueTest {
 protected:
  void SetUp() override {
    test::CatalogueTest::SetUp();
    ui::theme::apply(test::application(), QStringLiteral("dark"));
  }
  // Two routine copies (one and three frames), the catalogue closed afterwards, as at a start
  // that failed.
  void two_copies_then_close() {
    // Copies are named by the second they were taken in.
    auto now = std::make_shared<std::atomic<int64_t>>(1767225600000000);  // 2026-01-01
    // The lambda holds the shared counter by value, so the time stays readable after this function
    // returns while the source is still installed.
    clock::set_source([now] { return now->load(); });
    add_frames(1, "a");
    db::snapshots::take(*engine);
    *now += 3600000000;
    // Taken 3,600,000,000 µs, one hour, after the first, so the two names differ. This copy holds
    // 1 + 2 = 3 frames.
    add_frames(2, "b");
    db::snapshots::take(*engine);
    *now += 3600000000;
    close();
  }
  // The fixture's own engine is released first, so the test holds no reference to it when
  // db::reset() runs.
  void close() {
    engine.reset();
    db::reset();
  }
  QStringList rows(const StartupRecoveryDialog& dialog) {
    QStringList out;
    for (int i = 0; i < dialog.list()->count(); ++i) out << dialog.list()->item(i)->text();
    return out;
  }
};

}  // namespace

TEST_F(Recovery, WithoutCopiesOnlyPickingAFileOrCancelRemain) {
  close();
  StartupRecoveryDialog dialog(QStringLiteral("The catalogue could not be read."));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Recover the CORVANE catalogue"));
  EXPECT_EQ(dialog.list()->count(), 0);
  EXPECT_EQ(dialog.list()->accessibleName(), QStringLiteral("Catalogue copies"));
  EXPECT_FALSE(dialog.restore()->isEnabled());
  EXPECT_EQ(dialog.restore()->text(), QStringLiteral("Restore and open CORVANE"));
  EXPECT_EQ(dialog.restore()->property("component").toString(), QStringLiteral("primary-action"));
  // The label is found by its text. If no label carries it the flag stays false, and wrong style
  // properties fail the test in the same way.
  bool error_shown = false;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("The catalogue could not be read.")) {
      error_shown = label->property("role") == QStringLiteral("caption") &&
                    label->property("tone") == QStringLiteral("danger");
    }
  }
  EXPECT_TRUE(error_shown);
}

TEST_F(Recovery, CopiesAreListedNewestFirstWithTheNewestChosen) {
  two_copies_then_close();
  StartupRecoveryDialog dialog(QStringLiteral("x"));
  ASSERT_EQ(dialog.snapshots().size(), 2u);
  EXPECT_GT(dialog.snapshots()[0].taken_at_us, dialog.snapshots()[1].taken_at_us);
  EXPECT_EQ(rows(dialog), QStringList({QString::fromStdString(dialog.snapshots()[0].label()),
                                       QString::fromStdString(dialog.snapshots()[1].label())}));
  EXPECT_EQ(dialog.list()->currentRow(), 0);
  EXPECT_TRUE(dialog.restore()->isEnabled());
}

TEST_F(Recovery, PickedFileIsAppendedSelectedAndShownByItsFullPath) {
  two_copies_then_close();
  // Spaces, brackets, '#' and a non-ASCII letter show whether the path comes through unchanged
  // from the chooser to the row.
  const fs::path picked = root() / "elsewhere" / "my copy #1 (ü).sqlite3";
  test::write_file(picked, "not checked yet");
  StartupRecoveryDialog dialog(QStringLiteral("x"));
  test::DialogRecorder chooser([&](QDialog& d) {
    auto* files = qobject_cast<QFileDialog*>(&d);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("SQLite databases (*.sqlite3)")});
    files->selectFile(QString::fromStdString(picked.string()));
    // QFileDialog::accept() is protected, so the call goes through QDialog, where it is public;
    // being virtual, it still runs the chooser's version.
    static_cast<QDialog*>(files)->accept();  // the chooser's own checks run
  });
  dialog.choose_button()->click();
  ASSERT_EQ(chooser.shown.size(), 1u);
  EXPECT_EQ(chooser.shown[0].title, QStringLiteral("Choose catalogue copy"));
  ASSERT_EQ(dialog.list()->count(), 3);
  EXPECT_EQ(dialog.list()->item(2)->text(), QString::fromStdString(picked.string()));
  EXPECT_EQ(dialog.list()->currentRow(), 2);
  EXPECT_EQ(dialog.snapshots()[2].kind, db::snapshots::ROUTINE);
  // The 15 characters written above: the size is taken from the file, though its content is not a
  // database.
  EXPECT_EQ(dialog.snapshots()[2].size_bytes, 15);
}

TEST_F(Recovery, FailedRestoreKeepsTheDialogOpenAndTheListUnchanged) {
  two_copies_then_close();
  const fs::path bad = root() / "bad.sqlite3";
  test::write_file(bad, "");
  StartupRecoveryDialog dialog(QStringLiteral("x"));
  // The empty file is taken into the list as row 2, behind the two copies. It is refused when the
  // restore is tried, not here.
  dialog.add_file(QString::fromStdString(bad.string()));
  const QStringList before = rows(dialog);
  test::DialogRecorder boxes([](QDialog& d) { d.accept(); });
  dialog.restore()->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Could not recover catalogue"));
  EXPECT_FALSE(boxes.shown[0].text.isEmpty());
  // Rejected is also the result a QDialog starts with, so this shows that the failed restore did
  // not accept the dialog.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(rows(dialog), before);
  EXPECT_EQ(dialog.list()->currentRow(), 2);
}

TEST_F(Recovery, InterruptedRestoreListsItsPartCopyAndRestoringAChosenCopyOpensTheCatalogue) {
  two_copies_then_close();
  const auto copies = db::snapshots::snapshots(std::string(db::snapshots::ROUTINE));
  ASSERT_EQ(copies.size(), 2u);
  const auto& older = copies[1];  // one frame
  // The restore runs in another process because it has to die part way and leave its files behind.
  // Exit code 9 is the expected end; another code stops the test here.
  ASSERT_EQ(test::run_program(CORVANE_TEST_HELPER, {"restore-dies", QString::fromStdString(data_dir().string()),
                                                    QString::fromStdString(older.path.string()), "restore-begun"}),
            9);
  ASSERT_FALSE(db::catalogue_recovery::pending(catalogue()).empty());

  StartupRecoveryDialog dialog(QStringLiteral("x"));
  bool part_listed = false;
  for (const QString& row : rows(dialog)) part_listed |= row.contains(QStringLiteral("Prepared recovery copy"));
  EXPECT_TRUE(part_listed);

  // Choose the older routine copy and restore it.
  int row = -1;
  // The part copy is listed too and may shift the rows, so the chosen copy is looked up by its
  // path and not by a fixed index.
  for (size_t i = 0; i < dialog.snapshots().size(); ++i) {
    if (dialog.snapshots()[i].path == older.path) row = static_cast<int>(i);
  }
  ASSERT_GE(row, 0);
  dialog.list()->setCurrentRow(row);
  test::DialogRecorder boxes;
  dialog.restore()->click();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(db::catalogue_recovery::pending(catalogue()).empty());
  // One frame proves that the older copy was restored, as the newer one holds three.
  engine = db::init();
  EXPECT_EQ(count("frame"), 1);
}
