// The file output half of the stacking tab over real files: the remembered choices, the dry run
// and its review messages, runs on the real "stacking-output" thread (complete, with a failure,
// while another plan is chosen, during shut-down), and the review and removal of a recorded output
// on "stacking-removal".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "db/crud.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/stacking/panel_texts.hpp"
#include "ui/stacking_panel_support.hpp"

namespace corvane::test {
namespace {

using ui::stacking::StackingPlanPanel;

// Takes the panel through its file output over real files: a saved plan is checked in a dry run,
// written by a worker thread, recorded in a manifest and later reviewed and removed. The steps
// build on each other, since a check needs a saved plan and creating needs a check that found
// something to write. The confirmation opens inside the click, so its answer, the spy on run_ended
// and any Gate have to be in place before the button is pressed. A Gate holds the worker at a
// named point, which keeps the state during a run stable enough to inspect. Results are read from
// the panel's texts and table, and from the disk.
class StackingOutput : public StackingPanelTest {
 protected:
  // The plan "Final" saved and its output checked below out().
  void checked_final() {
    // The order matters: the plan is saved in the opened project, and without a saved plan the
    // check only asks for one.
    open(project_);
    final_plan();
    check(out());
  }
  // Entry 0 is the run just made as long as the project has a single recorded output. Call it
  // after a run, because at() throws on an empty history.
  QString manifest_name() const {
    return QString::fromStdString(panel->history().at(0).string());
  }
  // Works on the path text alone, so the file need not exist. The forward slashes match how the
  // panel names files below the output root.
  QString below_out(const fs::path& path) const {
    return QString::fromStdString(path.lexically_relative(out()).generic_string());
  }
};

TEST(StackingTexts, NamedFilesShowThreeByTheirPlaceBelowTheRootAndCountTheRest) {
  const fs::path root = "/out";
  const auto files = [&](std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    // A name with a leading slash is taken as a whole path, which lets a case place a file outside
    // the root.
    for (const char* name : names) out.push_back(name[0] == '/' ? fs::path(name) : root / name);
    return out;
  };
  // Up to three files are all named. Four leave 4 - 3 = 1 "more file" and five leave 2 "more
  // files", so both singular and plural are covered.
  const struct {
    std::vector<fs::path> files;
    const char* expected;
  } cases[] = {
      {files({"Ha/a.fits"}), "Ha/a.fits"},
      {files({"Ha/a.fits", "OIII/b.fits", "c.fits"}), "Ha/a.fits, OIII/b.fits, c.fits"},
      {files({"a.fits", "b.fits", "c.fits", "d.fits"}), "a.fits, b.fits, c.fits and 1 more file"},
      {files({"a.fits", "b.fits", "c.fits", "d.fits", "e.fits"}), "a.fits, b.fits, c.fits and 2 more files"},
      // A file recorded outside the root keeps its whole path rather than climbing with "..".
      {files({"/elsewhere/x.fits"}), "/elsewhere/x.fits"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::stacking::named_files(c.files, root).toStdString(), c.expected);
}

TEST_F(StackingOutput, RemembersItsFourChoicesAndWritesThemOnEveryCheck) {
  {
    // Stored before open(), because the panel takes up its choices when it is opened.
    const auto settings = platform::settings_store();
    settings->setValue(ui::stacking::ROOT_SETTING, "/somewhere/else");
    // "x" is no known layout, and the panel is expected to fall back to "Signal line → night". The
    // upper-case "TRUE" below must still count as true.
    settings->setValue(ui::stacking::LAYOUT_SETTING, "x");
    settings->setValue(ui::stacking::MODE_SETTING, "hardlink");
    settings->setValue(ui::stacking::CALIBRATION_SETTING, "TRUE");
  }
  open(project_);
  EXPECT_EQ(panel->root_edit->text(), "/somewhere/else");
  EXPECT_EQ(panel->layout_combo->currentText(), "Signal line → night");
  EXPECT_EQ(panel->mode_combo->currentText(), "Hard links (same volume only)");
  EXPECT_TRUE(panel->calibration_box->isChecked());
  EXPECT_EQ(panel->output_status->text(), "Save a stacking plan before preparing its file output.");
  EXPECT_FALSE(panel->check_button->isEnabled());

  // Without a saved plan "Check output" only explains.
  answer("OK");
  // The button is disabled without a plan and a click on it would do nothing. Enabling it by hand
  // lets the click reach the handler, which has to refuse by itself.
  panel->check_button->setEnabled(true);
  panel->check_button->click();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].text, "Save or open a stacking plan first.");

  final_plan();
  // Each choice now differs from what was stored above, so the values read back can only come from
  // this check.
  panel->layout_combo->setCurrentIndex(1);
  panel->mode_combo->setCurrentIndex(0);
  panel->calibration_box->setChecked(false);
  check(out());
  ASSERT_TRUE(panel->output_plan().has_value());
  // Asks the settings store afresh for each value, so the test sees what was written and not what
  // the widgets show.
  const auto read = [](const char* key) { return platform::settings_store()->value(key).toString(); };
  EXPECT_EQ(read(ui::stacking::ROOT_SETTING), QString::fromStdString(out().string()));
  // The stored values are fixed keys and not the labels in the combo boxes, here for layout index
  // 1 and mode index 0.
  EXPECT_EQ(read(ui::stacking::LAYOUT_SETTING), "night_signal");
  EXPECT_EQ(read(ui::stacking::MODE_SETTING), "copy");
  EXPECT_EQ(read(ui::stacking::CALIBRATION_SETTING), "false");

  // A check that fails writes them too, and leaves the panel as it was.
  db().exec("DELETE FROM stacking_plan");
  // The sessions are detached before the project's row is deleted. The panel is not told and still
  // has its plan loaded, so the next check gets past the question for a plan and fails on the
  // missing project.
  db().exec("UPDATE session SET project_id = NULL");
  db().exec("DELETE FROM project WHERE id = ?", {project_});
  db().commit();
  asked.clear();
  // The last check stored "false", so a "true" read back below proves that the failing check wrote
  // its choices too.
  panel->calibration_box->setChecked(true);
  check(root() / "elsewhere");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].title, "Cannot check output");
  EXPECT_EQ(asked[0].text, "the project no longer exists");
  EXPECT_FALSE(panel->output_plan().has_value());
  EXPECT_EQ(read(ui::stacking::CALIBRATION_SETTING), "true");
  EXPECT_EQ(read(ui::stacking::ROOT_SETTING), QString::fromStdString((root() / "elsewhere").string()));
}

TEST_F(StackingOutput, ReviewMessagesBlockWhatIsNotSafe) {
  open(project_);
  final_plan();
  // Inside a scanned capture folder.
  db::ScanRoot scanned{.storage_location_id = 1, .relative_path = "n1"};
  db::insert(db(), scanned);
  db().commit();
  check(raw() / "n1" / "out");
  EXPECT_EQ(panel->output_status->text(),
            "Blocked: the destination is inside a scanned capture folder. Choose a separate processing destination so "
            "copied raw files are not imported again.");
  EXPECT_FALSE(panel->create_button->isEnabled());

  // Two occupied targets and a raw file gone.
  write_file(target("Ha", "both.fits"), "other");
  write_file(target("OIII", "both.fits"), "other");
  fs::rename(raw() / "n1/ha.fits", raw() / "n1/ha.moved");
  check(out());
  EXPECT_EQ(panel->output_status->text(), "Blocked: 2 target conflicts, 1 unreachable source file.");
  EXPECT_FALSE(panel->create_button->isEnabled());
  EXPECT_EQ(table_text(0, 5), "Target conflict · a different file already exists at the target");
  EXPECT_EQ(table_text(1, 5), "Raw file unreachable · the raw file is not currently reachable");
  EXPECT_EQ(output_metric("Outputs"), "3");
  EXPECT_EQ(output_metric("New"), "0");

  // Any edit of the destination drops the review.
  panel->root_edit->setText(panel->root_edit->text() + "/");
  // QLineEdit sends textEdited only for typing and not for setText(), so the signal is emitted by
  // hand. The added slash names the same folder, yet even that must drop the review.
  emit panel->root_edit->textEdited(panel->root_edit->text());
  EXPECT_FALSE(panel->output_plan().has_value());
  EXPECT_EQ(panel->output_model->rowCount(), 0);
  EXPECT_EQ(panel->output_status->text(), "Choose a destination and check the output before creating files.");
}

TEST_F(StackingOutput, ARunOfThreeFilesOnItsThreadThenAllPresentAndItsHistoryEntry) {
  checked_final();
  EXPECT_EQ(output_metric("New"), "3");
  EXPECT_TRUE(panel->output_status->text().startsWith("Dry run complete: 3 new outputs, "));
  EXPECT_EQ(table_text(0, 0), "both.fits");
  EXPECT_EQ(table_text(0, 1), "Ha");
  EXPECT_EQ(table_text(0, 2), QString::fromLatin1(NIGHT));
  EXPECT_EQ(table_text(0, 5), "Ready to create");
  EXPECT_EQ(panel->history_status->text(), "No recorded output exists for this project yet.");
  EXPECT_FALSE(panel->check_removal_button->isEnabled());
  EXPECT_FALSE(panel->remove_button->isEnabled());

  // Set up before the click, or the worker could pass the point before anyone holds it.
  Gate gate("output writing");
  answer("Yes");
  QSignalSpy ended(panel.get(), &StackingPlanPanel::run_ended);
  panel->create_button->click();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].title, "Create stacking output?");
  EXPECT_EQ(asked[0].text, "Create 3 verified copies below\n" + QString::fromStdString(out().string()) +
                               "\n\nExisting files are never overwritten. The astronomical raw files remain unchanged.");
  EXPECT_TRUE(asked[0].no_is_default);
  // From here the worker stands still in the middle of the run, so the checks of the locked
  // controls cannot race with its end.
  gate.wait_until_reached();
  EXPECT_EQ(gate.thread_name(), "stacking-output");
  EXPECT_TRUE(panel->busy());
  EXPECT_FALSE(panel->create_button->isEnabled());
  EXPECT_FALSE(panel->root_edit->isEnabled());
  EXPECT_FALSE(panel->history_combo->isEnabled());
  gate.release();
  ASSERT_TRUE(ended.wait(60000));

  ASSERT_EQ(panel->history().size(), 1U);
  EXPECT_EQ(panel->output_status->text(),
            "Output complete. 3 files were created and verified; " + manifest_name() + " records the run.");
  // The run itself updates the table rows; no new check was made since the files were written.
  EXPECT_EQ(table_text(2, 5), "Already present · verified · created and verified in this run");
  EXPECT_FALSE(panel->create_button->isEnabled());
  EXPECT_TRUE(panel->root_edit->isEnabled());
  EXPECT_EQ(read_file(target("OIII", "both.fits")), std::string(3000, 'b'));
  const QString entry = panel->history_combo->currentText();
  EXPECT_TRUE(entry.startsWith("Final · ")) << entry.toStdString();
  EXPECT_TRUE(entry.endsWith(" · out · written")) << entry.toStdString();
  // The time in the entry changes from run to run, so only its length is compared, with a sample
  // date of the same form standing in for it.
  EXPECT_EQ(entry.size(), QString("Final · 2025-03-01 21:15 · out · written").size());
  EXPECT_EQ(panel->history_status->text(), "Check this output before removal.");

  // A new check finds the three files by itself and offers nothing to create, so repeating an
  // output writes nothing twice.
  check(out());
  EXPECT_EQ(panel->output_status->text(), "All planned outputs are already present and verified.");
  EXPECT_FALSE(panel->create_button->isEnabled());
}

TEST_F(StackingOutput, ATargetTakenAfterTheCheckFailsAloneAndIsNamedInTheTable) {
  checked_final();
  // The file appears while the question is being answered, after the dry run found the target free
  // and before the worker gets to it. The run therefore has to notice it on its own.
  answer("Yes", [this] { write_file(target("Ha", "ha.fits"), "someone else's"); });
  QSignalSpy ended(panel.get(), &StackingPlanPanel::run_ended);
  panel->create_button->click();
  ASSERT_TRUE(ended.wait(60000));
  // The manifest named with its folder, the cause beside it, and the output listed as failed.
  const QString status = panel->output_status->text();
  EXPECT_TRUE(status.startsWith("Output finished with 1 failure. The manifest " + manifest_name() +
                                " records every completed and failed file. First failure: FileExistsError: "))
      << status.toStdString();
  // One failed file is enough to mark the whole output as failed in the history, although the
  // other files were written.
  EXPECT_TRUE(panel->history_combo->currentText().endsWith(" · failed")) << panel->history_combo->currentText().toStdString();
  EXPECT_TRUE(table_text(1, 5).startsWith("Target conflict · ")) << table_text(1, 5).toStdString();
  EXPECT_TRUE(table_text(1, 5).contains("ha.fits")) << table_text(1, 5).toStdString();
  // The foreign file keeps its content: a taken target is reported and not overwritten.
  EXPECT_EQ(read_file(target("Ha", "ha.fits")), "someone else's");
  EXPECT_FALSE(panel->create_button->isEnabled());
}

TEST_F(StackingOutput, AnotherPlanChosenDuringARunResetsTheOutputWhenItEnds) {
  checked_final();
  Gate gate("output writing");
  answer("Yes");
  QSignalSpy ended(panel.get(), &StackingPlanPanel::run_ended);
  panel->create_button->click();
  gate.wait_until_reached();
  // Index 0 stands for no plan, so the run goes on while the panel has no plan loaded.
  panel->plan_combo->setCurrentIndex(0);  // the selection side stays usable
  EXPECT_FALSE(panel->loaded_plan_id().has_value());
  panel->create_button->click();          // nothing to create, nothing asked
  // The one question is the confirmation of the first click.
  EXPECT_EQ(asked.size(), 1U);
  gate.release();
  ASSERT_TRUE(ended.wait(60000));
  EXPECT_FALSE(panel->busy());
  EXPECT_FALSE(panel->output_plan().has_value());
  // The end of the run does not bring back its "Output complete" text, since that would describe a
  // plan that is no longer chosen.
  EXPECT_EQ(panel->output_status->text(), "Save a stacking plan before preparing its file output.");
  EXPECT_FALSE(panel->create_button->isEnabled());
  EXPECT_TRUE(panel->root_edit->isEnabled());
  EXPECT_TRUE(panel->history_combo->isEnabled());
}

// "Stop" is offered only while an output runs; the file being written is finished and recorded,
// the rest is not written, and the history lists the output as stopped.
TEST_F(StackingOutput, AStoppedOutputEndsAfterTheFileBeingWritten) {
  checked_final();
  EXPECT_FALSE(panel->stop_output_button->isEnabled());
  Gate gate("output writing");
  answer("Yes");
  QSignalSpy ended(panel.get(), &StackingPlanPanel::run_ended);
  panel->create_button->click();
  gate.wait_until_reached();
  ASSERT_TRUE(panel->stop_output_button->isEnabled());
  // The stop comes while the worker is held at its first file. That file is still finished, which
  // gives the 1 created and 2 not written of the 3 planned.
  panel->stop_output_button->click();
  // Disabled at once, although the run is still going, so a stop can be asked for only once.
  EXPECT_FALSE(panel->stop_output_button->isEnabled());
  EXPECT_EQ(panel->output_status->text(), "Stopping after the file being written…");
  gate.release();
  ASSERT_TRUE(ended.wait(60000));

  EXPECT_EQ(panel->output_status->text(), "Output stopped: 1 file was created and verified; " + manifest_name() +
                                              " records it. 2 files were not written; check the output again to "
                                              "write them.");
  EXPECT_TRUE(panel->history_combo->currentText().endsWith(" · stopped"))
      << panel->history_combo->currentText().toStdString();
  EXPECT_FALSE(panel->create_button->isEnabled());
  EXPECT_FALSE(panel->stop_output_button->isEnabled());
  check(out());
  // The check counts what is on the disk: the one finished file is present, and the two others are
  // offered again.
  EXPECT_EQ(output_metric("New"), "2");
}

TEST_F(StackingOutput, ShutdownWaitsForTheRunningOutputToEnd) {
  checked_final();
  Gate gate("output writing");
  answer("Yes");
  panel->create_button->click();
  gate.wait_until_reached();
  // The gate has to open before shutdown(), which waits for the worker; a worker still held would
  // keep it waiting for good.
  gate.release();
  panel->shutdown();
  EXPECT_FALSE(panel->busy());
  // The panel is shut down, so the outcome is read from the manifest on disk. An end entry and
  // three moves show that the run was completed and not cut off.
  const auto manifests = manifest::list_manifests(manifest::STACKING_OUTPUT);
  ASSERT_EQ(manifests.size(), 1U);
  const manifest::Manifest written = manifest::Manifest::open(manifests[0]);
  EXPECT_TRUE(written.ended().has_value());
  EXPECT_EQ(written.moves().size(), 3U);
  EXPECT_TRUE(fs::exists(target("Ha", "ha.fits")));
}

TEST_F(StackingOutput, RemovalIsBlockedUntilEveryOutputIsSafeThenRemovesOnItsThread) {
  checked_final();
  create();
  ASSERT_EQ(panel->history().size(), 1U);

  // Two edited outputs and a raw file gone: blocked with the last-copy advice.
  write_file(target("Ha", "both.fits"), "edited");
  write_file(target("OIII", "both.fits"), "edited");
  fs::rename(raw() / "n1/ha.fits", raw() / "n1/ha.moved");
  panel->check_removal_button->click();
  ASSERT_TRUE(panel->removal_plan().has_value());
  // The three outputs split into 2 changed and 1 without its raw file, and any one of them blocks
  // the whole removal. Changed files are named relative to the root, the first affected file by
  // its whole path.
  EXPECT_EQ(panel->history_status->text(),
            "Removal blocked: 2 changed files (" + below_out(target("Ha", "both.fits")) + ", " +
                below_out(target("OIII", "both.fits")) +
                "), 1 file whose raw file is missing. CORVANE removes nothing until every "
                "recorded output is safe. Removing these files could delete the last copy of the images. Restore the raw "
            "files, for example from the trash or a backup, or reconnect their drive, then check again. To keep a "
            "file as your copy instead, move it out of the output folder; the rest can then be removed. First "
            "affected file: " +
                QString::fromStdString(target("Ha", "ha.fits").string()));
  EXPECT_FALSE(panel->remove_button->isEnabled());

  // Put right: the two edited outputs go by hand, the raw file comes back.
  fs::remove(target("Ha", "both.fits"));
  fs::remove(target("OIII", "both.fits"));
  fs::rename(raw() / "n1/ha.moved", raw() / "n1/ha.fits");
  panel->check_removal_button->click();
  EXPECT_TRUE(panel->history_status->text().startsWith(
      "Removal check complete: 1 unchanged output file (" + QString::fromStdString(quantities::format_bytes(2000)) +
      ") can be removed; 2 are already absent."))
      << panel->history_status->text().toStdString();
  QString removal_thread;
  // The fault point serves only as an observer here: it makes nothing fail and notes the name of
  // the thread that reaches it. The string is read after remove() has returned.
  db::fault_points::install([&removal_thread](std::string_view point) {
    if (point == "output removal recorded") removal_thread = QThread::currentThread()->objectName();
  });
  remove();
  EXPECT_EQ(asked.back().title, "Remove generated output?");
  EXPECT_TRUE(asked.back().text.startsWith("Remove 1 verified generated file below\n"));
  EXPECT_TRUE(asked.back().no_is_default);
  EXPECT_EQ(removal_thread, "stacking-removal");
  EXPECT_EQ(panel->history_status->text(),
            "Output removed: 1 generated file was deleted. Raw sources remain unchanged, and the removal manifest "
            "records the operation.");
  EXPECT_FALSE(fs::exists(target("Ha", "ha.fits")));
  EXPECT_TRUE(fs::exists(raw() / "n1/ha.fits"));
  EXPECT_FALSE(fs::exists(out() / "M 42/Final/Duo - Ha"));  // emptied folders go, the root stays
  EXPECT_TRUE(fs::exists(out()));

  // With all three files gone the check finds nothing to remove, and the button stays disabled
  // instead of offering an empty removal.
  panel->check_removal_button->click();
  EXPECT_EQ(panel->history_status->text(), "Every file recorded by this output is already absent.");
  EXPECT_FALSE(panel->remove_button->isEnabled());
  EXPECT_EQ(panel->history().size(), 1U);  // an output stays listed after its removal
}

}  // namespace
}  // namespace corvane::test
