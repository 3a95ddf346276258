// The job dialog over a catalogue of its own: the validation order, the scope and its project
// list, what `job` returns, the speed limit box, the advanced options, the folder chooser; and the
// deletion question answered through the modal hook.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QComboBox>

#include "ui/backup/repository/job_dialog.hpp"
#include "ui/backup_dialogs_support.hpp"
#include "ui/kit/modal.hpp"

using namespace corvane;
using corvane::backup_jobs::Job;
using corvane::ui::backup::JobDeletionDialog;
using corvane::ui::backup::JobDialog;

namespace {

// Drives the job dialog through its widgets and compares the hint, the Save button and the Job
// that job() builds from the fields. Projects are created before the dialog opens, and the tests
// then address them by row in its list. Opened without a job, the dialog starts a new one; opened
// with a stored job, it must hand back that job's id and values. The last two tests run a dialog
// through exec_dialog with an answerer that presses buttons in place of a user, and put the
// earlier answerer back afterwards.
const QString NO_NAME = QStringLiteral("Enter a name for this backup.");
const QString NO_DESTINATION = QStringLiteral("Choose a destination folder.");
const QString NO_PROJECT = QStringLiteral("Select at least one project.");

class JobDialogTest : public test::BackupDialogTest {
 protected:
  std::unique_ptr<JobDialog> open(std::optional<Job> job = std::nullopt) {
    return std::make_unique<JobDialog>(std::move(job), nullptr, engine);
  }
  // The row is a position in the displayed list, not a project id. QListWidget returns null for a
  // row past the end, so the project has to exist before open() is called.
  static void tick(JobDialog& dialog, int row, bool on = true) {
    dialog.projects->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  static QStringList listed(const JobDialog& dialog) {
    QStringList names;
    for (int row = 0; row < dialog.projects->count(); ++row) names << dialog.projects->item(row)->text();
    return names;
  }
};

TEST_F(JobDialogTest, TheFirstMissingInputIsNamedAndHoldsSave) {
  project("Veil");
  // The hint names one missing input at a time, in the order name, destination, project. With a
  // name of three spaces, no destination and nothing ticked, only NO_NAME is expected. An empty
  // hint marks a valid case and is also what the Save button's state is checked against.
  const struct {
    const char* what;
    QString name;
    QString destination;
    bool selected_scope;
    bool ticked;
    QString hint;
  } cases[] = {
      {"all missing", QStringLiteral("   "), QString(), true, false, NO_NAME},
      {"blank name before selection", QStringLiteral(" "), QStringLiteral("/mnt/a"), true, false, NO_NAME},
      {"blank destination", QStringLiteral("Archive"), QStringLiteral("  "), true, false, NO_DESTINATION},
      {"no project ticked", QStringLiteral("Archive"), QStringLiteral("/mnt/a"), true, false, NO_PROJECT},
      {"a project ticked", QStringLiteral("Archive"), QStringLiteral("/mnt/a"), true, true, QString()},
      {"all raw data", QStringLiteral("Archive"), QStringLiteral("/mnt/a"), false, false, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dialog = open();
    dialog->name_field->setText(c.name);
    dialog->destination_field->setText(c.destination);
    // Index 1 is the selection of projects and index 0 is all raw data. A new dialog starts at 0,
    // which the last case relies on by leaving the scope alone.
    if (c.selected_scope) dialog->scope->setCurrentIndex(1);
    if (c.ticked) tick(*dialog, 0);
    EXPECT_EQ(dialog->hint->text(), c.hint);
    EXPECT_EQ(dialog->save_button->isEnabled(), c.hint.isEmpty());
    // The dialog is never shown here, so isVisible() would be false in every case. isVisibleTo()
    // tells whether the list would appear once the dialog does.
    EXPECT_EQ(dialog->projects->isVisibleTo(dialog.get()), c.selected_scope);
  }
}

TEST_F(JobDialogTest, NewJobKeepsOneIdAndReturnsTrimmedValues) {
  const int64_t veil = project("Veil");
  project("Andromeda");
  const int64_t hidden = project("Crescent");
  // A project marked hidden must still be offered for backup, so "Crescent" is expected in the
  // list below.
  edit([&](db::Session& s) { s.exec("UPDATE project SET hidden = 1 WHERE id = ?", {hidden}); });
  auto dialog = open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Backup job"));
  EXPECT_EQ(dialog->save_button->text(), QStringLiteral("Save and preview backup…"));
  // The list runs by name, not in the order of creation, which was Veil, Andromeda, Crescent. The
  // rows ticked below depend on this.
  EXPECT_EQ(listed(*dialog), (QStringList{"Andromeda", "Crescent", "Veil"}));
  EXPECT_FALSE(dialog->advanced->expanded());
  EXPECT_TRUE(dialog->catalogue_box->isChecked());

  dialog->name_field->setText(QStringLiteral("  Archive on SSD "));
  dialog->destination_field->setText(QStringLiteral(" /mnt/ssd/backup "));
  dialog->scope->setCurrentIndex(1);
  // Ticked from the bottom up, Veil in row 2 before Crescent in row 1. The ids still come back in
  // list order, Crescent first, so the order of ticking leaves no trace in the job.
  tick(*dialog, 2);
  tick(*dialog, 1);
  const Job job = dialog->job();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromStdString(job.id)).hasMatch());
  // The id belongs to the dialog, not to the call. Were it drawn anew each time, two reads of one
  // dialog would describe two different jobs.
  EXPECT_EQ(dialog->job().id, job.id);
  EXPECT_EQ(job.name, "Archive on SSD");
  EXPECT_EQ(job.root, "/mnt/ssd/backup");
  EXPECT_EQ(job.project_ids, (std::vector<int64_t>{hidden, veil}));
  EXPECT_EQ(dialog->selected(), (std::vector<int64_t>{hidden, veil}));
  EXPECT_TRUE(job.include_catalogue);
  EXPECT_FALSE(job.include_outputs);
  EXPECT_EQ(job.speed_limit_mibps, 0);

  // Back to all raw data: no project list, whatever is ticked.
  dialog->scope->setCurrentIndex(0);
  // No value means all raw data, while an empty list would mean a selection with nothing in it.
  // The ticks on rows 1 and 2 are still set here and must not leak into the job.
  EXPECT_EQ(dialog->job().project_ids, std::nullopt);
  EXPECT_TRUE(dialog->save_button->isEnabled());
}

TEST_F(JobDialogTest, EditingAStoredEmptyProjectListOpensOnTheSelectionWithSaveHeld) {
  project("Veil");
  // The empty list must not be taken for a missing one: opening on all raw data would quietly
  // widen the job from no projects to everything.
  const Job stored{.id = "0123456789abcdef0123456789abcdef", .name = "Archive", .root = "/mnt/a",
                   .project_ids = std::vector<int64_t>{}};
  auto dialog = open(stored);
  EXPECT_EQ(dialog->save_button->text(), QStringLiteral("Save"));
  EXPECT_EQ(dialog->scope->currentIndex(), 1);
  EXPECT_EQ(dialog->hint->text(), NO_PROJECT);
  EXPECT_FALSE(dialog->save_button->isEnabled());
  EXPECT_EQ(dialog->job().id, stored.id);
  dialog->scope->setCurrentIndex(0);
  // Comparing whole jobs also shows that the scope change touched nothing but the project list.
  EXPECT_EQ(dialog->job(), (Job{.id = stored.id, .name = "Archive", .root = "/mnt/a"}));
}

TEST_F(JobDialogTest, EditingTicksTheJobsProjectsAndKeepsItsSwitches) {
  const int64_t veil = project("Veil");
  project("Andromeda");
  // Both the catalogue switch and the limit differ from what a new dialog shows, a checked box and
  // 0, so an unchanged round trip proves that the stored values were loaded.
  const Job stored{.id = "0123456789abcdef0123456789abcdef", .name = "Archive", .root = "/mnt/a",
                   .project_ids = std::vector<int64_t>{veil}, .include_outputs = false, .include_catalogue = false,
                   .speed_limit_mibps = 50};
  auto dialog = open(stored);
  EXPECT_EQ(dialog->selected(), std::vector<int64_t>{veil});
  EXPECT_TRUE(dialog->save_button->isEnabled());
  EXPECT_EQ(dialog->job(), stored);
}

TEST_F(JobDialogTest, AdvancedOptionsOpenOnlyForOutputsOrALimit) {
  // Either setting alone opens the section, so a stored choice is in view from the start. With no
  // outputs and a limit of 0 there is nothing to point out and it stays closed.
  const struct {
    bool outputs;
    int limit;
    bool open;
  } cases[] = {{false, 0, false}, {true, 0, true}, {false, 50, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outputs << " " << c.limit);
    auto dialog = open(Job{.id = "a", .name = "n", .root = "/r", .include_outputs = c.outputs,
                           .speed_limit_mibps = c.limit});
    EXPECT_EQ(dialog->advanced->expanded(), c.open);
    EXPECT_EQ(dialog->outputs_box->isChecked(), c.outputs);
  }
}

TEST_F(JobDialogTest, OpeningTheAdvancedOptionsRefitsTheDialog) {
  auto dialog = open();
  dialog->show();
  const int closed = dialog->height();
  dialog->advanced->button->click();
  EXPECT_GT(dialog->height(), closed);
  // Growing is not enough, since a slightly taller dialog could still squeeze its contents. The
  // height must also reach the minimum the layout asks for with the section open.
  EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
}

TEST_F(JobDialogTest, SpeedLimitReadsUnlimitedAtZeroAndStopsAtTheJobsLargest) {
  auto dialog = open();
  EXPECT_EQ(dialog->speed_limit->text(), QStringLiteral("Unlimited"));
  dialog->speed_limit->setValue(50);
  EXPECT_EQ(dialog->speed_limit->text(), QStringLiteral("50 MiB/s"));
  // A value above the range is clamped by the spin box rather than refused: 5000 becomes 1024, and
  // the job carries the clamped number.
  dialog->speed_limit->setValue(5000);
  EXPECT_EQ(dialog->speed_limit->value(), 1024);
  EXPECT_EQ(dialog->job().speed_limit_mibps, 1024);
}

TEST_F(JobDialogTest, ChooserFillsTheDestinationAndACancelLeavesIt) {
  auto dialog = open();
  dialog->destination_field->setText(QStringLiteral("/mnt/old"));
  {
    // An empty path stands for a cancelled chooser. The block ends this answer's lifetime before
    // the next one is set up.
    test::AnsweredChooser cancelled{QString()};
    dialog->choose_button->click();
    EXPECT_EQ(cancelled.asked_title, QStringLiteral("Backup destination"));
    EXPECT_EQ(cancelled.asked_start, QStringLiteral("/mnt/old"));
  }
  EXPECT_EQ(dialog->destination_field->text(), QStringLiteral("/mnt/old"));
  test::AnsweredChooser chosen{QStringLiteral("/mnt/new")};
  dialog->choose_button->click();
  EXPECT_EQ(dialog->destination_field->text(), QStringLiteral("/mnt/new"));
}

TEST_F(JobDialogTest, AnsweredThroughTheModalHook) {
  auto dialog = open();
  // The answerer runs inside exec_dialog, so the checks in it see the dialog as it is being run.
  // What press_button returns becomes the answer.
  const auto previous = ui::kit::set_dialog_answerer([](QDialog& shown) {
    // A cast to a reference throws if some other dialog is shown, so a wrong one cannot pass
    // unnoticed.
    auto& job_dialog = dynamic_cast<JobDialog&>(shown);
    // Held while invalid: pressing finds no enabled button.
    EXPECT_FALSE(ui::kit::press_button(shown, QStringLiteral("Save and preview backup…")));
    job_dialog.name_field->setText(QStringLiteral("Archive"));
    job_dialog.destination_field->setText(QStringLiteral("/mnt/a"));
    return ui::kit::press_button(shown, QStringLiteral("Save and preview backup…"));
  });
  EXPECT_EQ(ui::kit::exec_dialog(*dialog), QDialog::Accepted);
  // The answerer outlives this test unless replaced, and later dialogs would then be cast to
  // JobDialog.
  ui::kit::set_dialog_answerer(previous);
  EXPECT_EQ(dialog->job().name, "Archive");
}

TEST_F(JobDialogTest, DeletionQuestionNamesTheJobAndAcceptsOnDelete) {
  const Job job{.id = "a", .name = "Archive", .root = "/mnt/a"};
  for (const auto& [button, result] :
       {std::pair{QStringLiteral("Delete job"), QDialog::Accepted}, std::pair{QStringLiteral("Cancel"), QDialog::Rejected}}) {
    JobDeletionDialog dialog(job);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete backup job?"));
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    // The whole list is compared, so an extra label or a changed order fails as well as a changed
    // text.
    EXPECT_EQ(texts, (QStringList{"Archive", "/mnt/a",
                                  "Remove this saved job from the active list? Backup files, history and verified "
                                  "copy evidence are retained. You can restore the job under Deleted backup jobs."}));
    // Set anew on each pass because the answerer carries its own copy of the button text, first
    // "Delete job", then "Cancel".
    const auto previous =
        ui::kit::set_dialog_answerer([button](QDialog& shown) { return ui::kit::press_button(shown, button); });
    EXPECT_EQ(ui::kit::exec_dialog(dialog), result);
    ui::kit::set_dialog_answerer(previous);
  }
}

}  // namespace
