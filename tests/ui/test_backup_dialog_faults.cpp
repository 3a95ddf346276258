// The Database copies dialog when its work breaks off: a replacement failing at its steps inside
// this process, the same steps killing a second process and what the next start then finds, and
// a copy whose pruning fails.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>

#include "db/catalogue_fixture.hpp"
#include "db/catalogue_recovery.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "support/process.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/recovery/startup_recovery_dialog.hpp"
#include "ui/theme_support.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using db::snapshots::Snapshot;
using ui::recovery::BackupDialog;
using Counts = std::map<std::string, int64_t>;

// Answers as a person who goes ahead: Yes or the only button, the typed word "RESET"; records
// every box as "title: text".
struct GoAhead {
  QStringList boxes;
  ui::kit::DialogAnswerer previous;
  GoAhead() {
    previous = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
        boxes << input->windowTitle();
        input->setTextValue(QStringLiteral("RESET"));
        input->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        boxes << box->windowTitle() + ": " + box->text();
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->buttons().value(0))->click();
      } else {
        dialog.reject();
      }
      return true;
    });
  }
  ~GoAhead() { ui::kit::set_dialog_answerer(previous); }
};

class CopiesDialogFaults : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    ui::theme::apply(application(), QStringLiteral("dark"));
    // Copies are named by the second they are taken in; every copy here gets its own hour.
    clock::set_source([now = now_] { return now->load(); });
  }
  void TearDown() override {
    db::fault_points::clear();
    CatalogueTest::TearDown();
  }
  void next_hour() { *now_ += 3600LL * 1000000; }

  // Two frames in a routine copy, three more after it: the catalogue differs from its copy.
  Snapshot catalogue_beyond_its_copy() {
    const std::string round = std::to_string(++rounds_);
    add_frames(2, "a" + round);
    Snapshot copy = db::snapshots::take(*engine, db::snapshots::ROUTINE);
    next_hour();
    add_frames(3, "b" + round);
    return copy;
  }
  // Every table's rows, read from the file without opening the catalogue.
  Counts rows_of(const fs::path& file) { return db::snapshots::snapshot_counts(file); }
  // The copies whose rows are exactly `counts`.
  std::vector<Snapshot> copies_holding(const Counts& counts) {
    std::vector<Snapshot> found;
    for (const Snapshot& copy : db::snapshots::snapshots())
      if (rows_of(copy.path) == counts) found.push_back(copy);
    return found;
  }
  void select(BackupDialog& dialog, const fs::path& copy) {
    for (size_t i = 0; i < dialog.copies().size(); ++i)
      if (dialog.copies()[i].path == copy) dialog.table->setCurrentIndex(dialog.model->index(static_cast<int>(i), 0));
  }
  // Closes the catalogue as the killed program's end would.
  void close() {
    engine.reset();
    db::reset();
  }
  std::string run_helper(const QStringList& args, int* code) {
    std::string out;
    *code = run_program(CORVANE_COPIES_DIALOG_HELPER, args, &out);
    return out;
  }

  int rounds_ = 0;
  std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(1786397400000000);
};

// A replacement failing after the preparation ran: the previous catalogue opens again with every
// row, its copies stay listed, and the dialog asks for the restart the stopped window needs.
TEST_F(CopiesDialogFaults, AReplacementFailingAfterThePreparationKeepsThePreviousCatalogue) {
  for (const char* point : {"restore-begun", "restore-rename", "reset-rename"}) {
    SCOPED_TRACE(point);
    const Snapshot copy = catalogue_beyond_its_copy();
    const Counts before = rows_of(catalogue());
    const bool reset = std::string(point) == "reset-rename";
    db::fault_points::install([point](std::string_view reached) {
      if (reached == point) throw_os_error(EIO, "catalogue");
    });
    int prepared = 0;
    GoAhead answers;
    {
      BackupDialog dialog(nullptr, [&] {
        ++prepared;
        engine.reset();
      });
      next_hour();
      if (reset) {
        dialog.reset_database();
      } else {
        select(dialog, copy.path);
        dialog.restore_selected();
      }
      EXPECT_EQ(prepared, 1);
      EXPECT_TRUE(dialog.restart_requested);
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      ASSERT_FALSE(answers.boxes.isEmpty());
      EXPECT_TRUE(answers.boxes.back().startsWith(reset ? "Could not reset the database: " : "Could not restore: "))
          << answers.boxes.back().toStdString();
    }
    db::fault_points::clear();

    engine = db::init();
    EXPECT_EQ(rows_of(catalogue()), before);
    EXPECT_TRUE(db::catalogue_recovery::pending(catalogue()).empty());
    BackupDialog reopened;
    std::vector<fs::path> listed;
    for (const Snapshot& s : reopened.copies()) listed.push_back(s.path);
    EXPECT_NE(std::find(listed.begin(), listed.end(), copy.path), listed.end());
    // The reset's safety copy, and the restore's saved catalogue once it was written, hold
    // every row and are listed.
    const auto holding = copies_holding(before);
    EXPECT_EQ(holding.size(), std::string(point) == "restore-begun" ? 0U : 1U);
    for (const Snapshot& s : holding) EXPECT_NE(std::find(listed.begin(), listed.end(), s.path), listed.end());
    for (const auto& entry : fs::directory_iterator(data_dir()))
      EXPECT_EQ(entry.path().filename().string().find(".reset-"), std::string::npos) << entry.path();
  }
}

// A second process killed inside a restore: the catalogue file keeps every row, the next start
// refuses to open it and offers the prepared copy, and restoring that settles it with the killed
// state kept as a copy.
TEST_F(CopiesDialogFaults, ARestoreKilledAtItsStepsIsSettledByTheNextStart) {
  for (const char* point : {"restore-begun", "restore-rename"}) {
    SCOPED_TRACE(point);
    const Snapshot copy = catalogue_beyond_its_copy();
    const Counts before = rows_of(catalogue());
    const Counts copied = rows_of(copy.path);
    close();
    next_hour();
    int code = 0;
    const std::string out =
        run_helper({"restore", QString::fromStdString(data_dir().string()), QString::fromStdString(copy.path.string()),
                    point},
                   &code);
    EXPECT_EQ(out, "reached " + std::string(point) + "\n");
    EXPECT_NE(code, 0);

    // The next start.
    EXPECT_THROW(db::init(), db::CatalogueRecoveryRequired);
    EXPECT_EQ(rows_of(catalogue()), before);
    next_hour();
    ui::recovery::StartupRecoveryDialog recovery(QStringLiteral("interrupted"));
    int prepared_row = -1;
    for (size_t i = 0; i < recovery.snapshots().size(); ++i)
      if (recovery.snapshots()[i].kind == db::snapshots::PREPARED &&
          recovery.snapshots()[i].path.extension() == ".restore-part")
        prepared_row = static_cast<int>(i);
    ASSERT_GE(prepared_row, 0);
    EXPECT_EQ(rows_of(recovery.snapshots()[static_cast<size_t>(prepared_row)].path), copied);
    recovery.list()->setCurrentRow(prepared_row);
    GoAhead answers;
    recovery.restore()->click();
    EXPECT_EQ(recovery.result(), QDialog::Accepted) << answers.boxes.join("\n").toStdString();
    EXPECT_TRUE(db::catalogue_recovery::pending(catalogue()).empty());
    engine = db::init();
    EXPECT_EQ(rows_of(catalogue()), copied);
    // Nothing of the killed state is lost: it lies among the copies.
    EXPECT_FALSE(copies_holding(before).empty());
  }
}

// A second process killed just before the reset's rename: the next start opens the previous
// catalogue with every row, and the safety copy, holding the same, is listed.
TEST_F(CopiesDialogFaults, AResetKilledBeforeItsRenameOpensThePreviousCatalogueNextTime) {
  catalogue_beyond_its_copy();
  const Counts before = rows_of(catalogue());
  close();
  next_hour();
  int code = 0;
  const std::string out = run_helper({"reset", QString::fromStdString(data_dir().string()), "reset-rename"}, &code);
  EXPECT_EQ(out, "reached reset-rename\n");
  EXPECT_NE(code, 0);

  engine = db::init();
  EXPECT_EQ(rows_of(catalogue()), before);
  BackupDialog dialog;
  ASSERT_FALSE(dialog.copies().empty());
  EXPECT_EQ(dialog.copies().front().kind, db::snapshots::ROUTINE);
  EXPECT_EQ(rows_of(dialog.copies().front().path), before);
  EXPECT_EQ(dialog.model->index(0, 4).data().toString(), "matches the current database");
}

// Pruning failing after the copy was taken: the failure is shown, the new copy stays whole in
// the folder, and the reset stops before asking anything.
TEST_F(CopiesDialogFaults, AFailingPruneReportsTheFailureAndKeepsTheNewCopy) {
  add_frames(2);
  // Older "copies" that cannot be removed: folders under copy names, of the kinds the two actions
  // take (a copy asked for, and the reset's routine safety copy).
  for (int day = 1; day <= 5; ++day) {
    for (const char* kind : {"routine", "manual"}) {
      fs::create_directories(db::snapshots::backup_dir() /
                             ("corvane-2020010" + std::to_string(day) + "T120000-" + kind + ".sqlite3"));
    }
  }
  const Counts before = rows_of(catalogue());
  struct Case {
    bool reset;
    const char* box;
  };
  for (const Case& c : {Case{false, "Could not copy the database: "},
                        Case{true, "Could not make the required safety copy: The database was not reset because its "
                                   "safety copy failed."}}) {
    SCOPED_TRACE(c.box);
    next_hour();
    BackupDialog dialog;
    const QString location = dialog.location->text();
    const size_t listed = dialog.copies().size();
    GoAhead answers;
    c.reset ? dialog.reset_database() : dialog.copy_now();
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_TRUE(answers.boxes[0].startsWith(c.box)) << answers.boxes[0].toStdString();
    EXPECT_FALSE(dialog.restart_requested);
    EXPECT_EQ(dialog.location->text(), location);
    dialog.reload();
    ASSERT_EQ(dialog.copies().size(), listed + 1);
    const Snapshot& made = dialog.copies().front();
    // A copy asked for is listed as such; the reset's safety copy is a routine one.
    EXPECT_EQ(made.kind, c.reset ? db::snapshots::ROUTINE : db::snapshots::MANUAL);
    EXPECT_EQ(rows_of(made.path), before);
    EXPECT_EQ(rows_of(catalogue()), before);
  }
}

}  // namespace
}  // namespace corvane::test
