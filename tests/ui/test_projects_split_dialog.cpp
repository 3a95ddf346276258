// The separate dialog over a small catalogue in the test's own SQLite file: split mode for a
// project without a recorded merge, undo mode with its list, a merge partly gone and one a later
// capture-block merge depends on, ticks across mode switches, what the audit reads, and a
// project gone while the dialog is open.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "domain/nights/session_merge.hpp"
#include "ui/kit/modal.hpp"
#include "ui/projects/project_split_dialog.hpp"
#include "ui/restructuring_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

using Ids = std::vector<int64_t>;

// Exercises SeparateProjectDialog in its two modes: split, where ticked nights leave for a newly
// named project, and undo, where a recorded merge is taken back. The dialog opens in undo mode
// when the project has a recorded merge and in split mode otherwise, so the choice between fill()
// and fill_merges() decides where a test starts. After each change the tests read the plan,
// summary, figures, notes and blocking reason. The separation itself is run by the test with the
// accepted dialog's options().
const QString NAME_TAKEN = QStringLiteral(
    "Another project already carries this name. Two of one name stop the next scan, because a project is looked up "
    "by it.");
const QString NOTHING_LEFT = QStringLiteral(
    "Every night would leave, and an empty project is not a separation. Rename this project instead.");

// Ids are 0 until one of the fill functions has run, and gtest gives each test a new fixture.
// fill_merges() calls fill() first, so a test needs only one of them.
class SplitDialog : public test::RestructuringUiTest {
 protected:
  // "North America" with three nights of its own.
  void fill() {
    // The third night leaves out the exposure and gets the helper's default of 300 s, which the
    // integration figures in the first test depend on.
    project_ = named("North America");
    first_ = night(project_, "2026-07-01", 2);
    second_ = night(project_, "2026-07-02", 3, 120.0);
    third_ = night(project_, "2026-07-03", 1);
  }
  // "NGC 7000" with nights A, B and C merged whole into "North America" on 2026-08-06, then
  // "Pelican" with one night merged the next day.
  void fill_merges() {
    fill();
    const int64_t ngc = named("NGC 7000");
    // Kept in date order, because tests pick single nights by index and compare the whole list
    // with the table's rows. The nights hold 1 + 2 + 1 = 4 frames.
    merged_ = {night(ngc, "2026-06-01", 1, 300.0, {}, {}, "NGC7000"), night(ngc, "2026-06-02", 2, 300.0, {}, {}, "NGC7000"),
               night(ngc, "2026-06-03", 1, 300.0, {}, {}, "NGC7000")};
    alias("NGC7000", ngc);
    // Merged with default options, so the whole project moves and a record of the merge remains.
    // After the second merge North America holds 3 + 3 + 1 = 7 nights.
    merge(ngc, project_);
    const int64_t pelican = named("Pelican");
    pelican_night_ = night(pelican, "2026-06-10", 1, 300.0, {}, {}, "Pelican");
    alias("Pelican", pelican);
    merge(pelican, project_);
    // The merges ran moments apart on today's date. Fixed times make the dates in the list's
    // labels predictable and settle which merge is the newest.
    edit([&](db::Session& s) {
      s.exec("UPDATE project_merge SET merged_at = '2026-08-06T21:00:00+00:00' WHERE source_name = 'NGC 7000'");
      s.exec("UPDATE project_merge SET merged_at = '2026-08-07T21:00:00+00:00' WHERE source_name = 'Pelican'");
    });
  }
  // The caller owns the parentless dialog. It must be shown for isVisible() to tell the parts of
  // the two modes apart.
  std::unique_ptr<SeparateProjectDialog> open(int64_t project) {
    auto dialog = std::make_unique<SeparateProjectDialog>(project, nullptr, engine);
    dialog->show();
    return dialog;
  }
  static void type(SeparateProjectDialog& dialog, const QString& text) {
    dialog.name_field->selectAll();
    // Clears the field by itself, since keyClicks with an empty text would send no key and leave
    // the old name standing.
    QTest::keyClick(dialog.name_field, Qt::Key_Backspace);
    QTest::keyClicks(dialog.name_field, text);
  }
  int64_t project_ = 0, first_ = 0, second_ = 0, third_ = 0, pelican_night_ = 0;
  Ids merged_;
};

TEST_F(SplitDialog, WithoutARecordedMergeOnlyNightsCanMoveOut) {
  fill();
  auto dialog = open(project_);

  EXPECT_EQ(dialog->mode(), "split");
  EXPECT_TRUE(dialog->split_choice->isChecked());
  EXPECT_FALSE(dialog->undo_choice->isEnabled());
  EXPECT_FALSE(dialog->undo_caption->isEnabled());
  EXPECT_EQ(dialog->undo_caption->text(),
            QStringLiteral("Nothing merged into this project is recorded. Merges are recorded from this version on; "
                           "older ones are separated by moving their nights out below."));
  EXPECT_EQ(dialog->split_choice->property("splitMode").toString(), QStringLiteral("split"));
  EXPECT_EQ(dialog->record_id(), std::nullopt);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Separate project"));
  EXPECT_EQ(dialog->body_heading->label->text(), QStringLiteral("Which nights"));
  EXPECT_FALSE(dialog->merge_list->isVisible());
  EXPECT_FALSE(dialog->returning_table->isVisible());
  EXPECT_TRUE(dialog->pick_table->isVisible());
  EXPECT_EQ(test::row_ids(*dialog->pick_model), (Ids{first_, second_, third_}));
  // Nothing is ticked at first, the reverse of the merge dialog: here a tick means that a night
  // leaves, so the user has to name each one.
  EXPECT_TRUE(test::ticked_ids(*dialog->pick_model).empty());

  // Untouched: both blockers' words, joined by a blank.
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->button->text(), QStringLiteral("Separate"));
  EXPECT_EQ(dialog->confirm->reason(), QStringLiteral("Tick at least one night. The new project needs a name."));
  // An empty list, not a missing one: in split mode no tick means that no night was chosen, never
  // that the whole project goes.
  EXPECT_EQ(dialog->session_ids(), Ids{});
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("Nothing would be separated."));
  // No project is named yet, so none is announced.
  EXPECT_FALSE(dialog->notes->text().contains(QStringLiteral("is written for the material")));

  type(*dialog, QStringLiteral("Cygnus Wall"));
  EXPECT_TRUE(dialog->notes->text().startsWith(
      QStringLiteral("A project \u201cCygnus Wall\u201d is written for the material that leaves.")));
  // The name is valid by now, so ticking all three nights leaves a single blocker: a separation
  // must leave at least one night behind.
  dialog->all_button->click();
  EXPECT_EQ(dialog->confirm->reason(), NOTHING_LEFT);

  // This project's own name is taken too.
  ASSERT_TRUE(test::set_tick(*dialog->pick_model, 0, false));
  type(*dialog, QStringLiteral("North America"));
  EXPECT_EQ(dialog->confirm->reason(), NAME_TAKEN);

  // A designation in another spelling: stored canonical, and said so.
  type(*dialog, QStringLiteral("ngc7000"));
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
  // The typed text is handed on unchanged; only the summary and the note show the canonical "NGC
  // 7000".
  EXPECT_EQ(dialog->name(), "ngc7000");
  EXPECT_EQ(dialog->session_ids(), (Ids{second_, third_}));
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cNorth America\u201d \u2192 \u201cNGC 7000\u201d"));
  // The second and third night leave: 3 + 1 = 4 frames, and 3 × 120 s + 1 × 300 s = 660 s, which
  // is 11 minutes. The first night is the one that stays.
  EXPECT_EQ(dialog->figures->text(),
            QStringLiteral("Nights: 2  \u00b7  Frames: 4  \u00b7  Recorded integration: 11 min  \u00b7  Nights "
                           "staying: 1"));
  EXPECT_TRUE(dialog->notes->text().contains(
      QStringLiteral("Stored as \u201cNGC 7000\u201d, the spelling a scan would write for this designation.")));
  EXPECT_TRUE(dialog->notes->text().contains(QStringLiteral(
      "Capture goals, stacking plans and processing files stay with \u201cNorth America\u201d.")));

  // The name typed above is still in the field, so only the missing ticks are named this time,
  // unlike at the start of the test.
  dialog->none_button->click();
  EXPECT_EQ(dialog->confirm->reason(), QStringLiteral("Tick at least one night."));
}

TEST_F(SplitDialog, RecordedMergesOpenOnTheNewestToTakeBack) {
  fill_merges();
  auto dialog = open(project_);

  EXPECT_EQ(dialog->mode(), "undo");
  EXPECT_TRUE(dialog->undo_choice->isEnabled());
  ASSERT_EQ(dialog->merge_list->count(), 2);
  // The newest merge comes first and is preselected. Pelican was stamped one day after NGC 7000,
  // so it takes index 0.
  EXPECT_EQ(dialog->merge_list->itemText(0), QStringLiteral("Pelican  \u00b7  Nights: 1 \u00b7 Merged: 2026-08-07"));
  EXPECT_EQ(dialog->merge_list->itemText(1), QStringLiteral("NGC 7000  \u00b7  Nights: 3 \u00b7 Merged: 2026-08-06"));
  EXPECT_EQ(dialog->record_id(), newest_record(project_));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Take back a merge"));
  EXPECT_EQ(dialog->body_heading->label->text(), QStringLiteral("Which merge"));
  EXPECT_TRUE(dialog->merge_list->isVisible());
  EXPECT_FALSE(dialog->name_field->isVisible());
  EXPECT_FALSE(dialog->pick_table->isVisible());
  EXPECT_TRUE(dialog->returning_hint->isVisible());
  EXPECT_EQ(test::row_ids(*dialog->returning_model), Ids{pelican_night_});
  EXPECT_EQ(dialog->confirm->button->text(), QStringLiteral("Take back"));
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cNorth America\u201d \u2192 \u201cPelican\u201d"));
  // Of the 7 nights the project holds now, taking back Pelican returns 1 and leaves 6.
  EXPECT_TRUE(dialog->figures->text().endsWith(QStringLiteral("Nights staying: 6"))) << dialog->figures->text().toStdString();

  dialog->merge_list->setCurrentIndex(1);
  // Choosing another merge must replace the returning nights and the figures together: 3 nights
  // with 1 + 2 + 1 = 4 frames go back, and 7 - 3 = 4 stay.
  EXPECT_EQ(test::row_ids(*dialog->returning_model), merged_);
  EXPECT_TRUE(dialog->figures->text().startsWith(QStringLiteral("Nights: 3  \u00b7  Frames: 4")));
  EXPECT_TRUE(dialog->figures->text().endsWith(QStringLiteral("Nights staying: 4")));
  EXPECT_EQ(dialog->plan().record_id, dialog->record_id());
  EXPECT_TRUE(dialog->notes->text().startsWith(
      QStringLiteral("A project \u201cNGC 7000\u201d is written for the material that leaves.")));
}

TEST_F(SplitDialog, TicksSurviveASwitchToUndoAndBack) {
  fill_merges();
  auto dialog = open(project_);
  dialog->split_choice->click();
  // Three nights of its own and four from the two merges. Split mode offers them all, whichever
  // way they came into the project.
  ASSERT_EQ(test::row_ids(*dialog->pick_model).size(), 7u);
  ASSERT_TRUE(test::set_tick(*dialog->pick_model, 2, true));
  // The id is remembered rather than the row number, so the comparison after switching back does
  // not depend on how the rows are ordered.
  const Ids ticked = test::ticked_ids(*dialog->pick_model);
  ASSERT_EQ(ticked.size(), 1u);

  dialog->undo_choice->click();
  // The table's model is emptied in undo mode, so the ticks cannot live in it alone. They have to
  // be kept elsewhere by night and put back when the rows return.
  EXPECT_EQ(dialog->pick_model->rowCount(), 0);
  EXPECT_EQ(dialog->plan().mode, "undo");
  dialog->split_choice->click();
  EXPECT_EQ(test::ticked_ids(*dialog->pick_model), ticked);
  EXPECT_EQ(dialog->session_ids(), ticked);
  EXPECT_EQ(dialog->plan().mode, "split");
}

TEST_F(SplitDialog, AMergePartlyGoneSaysWhatCanStillReturn) {
  fill_merges();
  // Moves one of the three merged nights on to another project. The merge record stays, but only
  // two of its nights are still here to give back, hence "2 of 3" in the label.
  edit([&](db::Session& s) { return project_split::split(s, project_, {merged_[0]}, "Elsewhere"); });
  auto dialog = open(project_);
  dialog->merge_list->setCurrentIndex(1);
  EXPECT_EQ(dialog->merge_list->currentText(),
            QStringLiteral("NGC 7000  \u00b7  Nights: 2 of 3 \u00b7 Merged: 2026-08-06"));
  EXPECT_EQ(test::row_ids(*dialog->returning_model), (Ids{merged_[1], merged_[2]}));
  EXPECT_TRUE(dialog->notes->text().contains(QStringLiteral(
      "Part of what this merge moved has since gone elsewhere and cannot come back from here. What is listed above is "
      "what returns.")));
  // A merge that is partly gone is a limit to point out, not a blocker: the nights that remain can
  // still be taken back.
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
}

TEST_F(SplitDialog, ALaterCaptureBlockMergeKeepsTheTakeBackBlocked) {
  fill_merges();
  // A block of the same night, rig and filter as one the merge brought, merged into it later.
  const int64_t own = night(project_, "2026-06-02", 1, 300.0, {}, {}, "NGC7000");
  // The merged night now also holds material from a block that did not come with NGC 7000. Giving
  // it back would take that along, so the block merge has to be undone first.
  edit([&](db::Session& s) { return session_merge::merge(s, merged_[1], {own}); });
  auto dialog = open(project_);
  dialog->merge_list->setCurrentIndex(1);

  // What the acceptance audit reads.
  EXPECT_EQ(dialog->plan().record_id, dialog->record_id());
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->reason(),
            QStringLiteral("Undo the later capture-block merges before taking back this project merge."));
  EXPECT_FALSE(dialog->plan().possible());
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("Nothing would be separated."));
}

TEST_F(SplitDialog, AProjectGoneWhileOpenBlocks) {
  fill();
  auto dialog = open(project_);
  remove_project(project_);
  // This click makes the dialog read the catalogue again. Until something triggers that, it goes
  // on showing the project as it was when opened.
  dialog->all_button->click();
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  // Only the start is compared: no name has been typed, so the words of other blockers may follow,
  // joined by a blank.
  EXPECT_TRUE(dialog->confirm->reason().startsWith(QStringLiteral("This project no longer exists.")))
      << dialog->confirm->reason().toStdString();
}

TEST_F(SplitDialog, TheAcceptedChoiceIsWhatTheOpenerSeparates) {
  fill_merges();
  // Presses the button without changing anything, so what gets accepted is the dialog's opening
  // state: undo mode on the newest merge, Pelican.
  ui::kit::set_dialog_answerer([](QDialog& d) { return ui::kit::press_button(d, QStringLiteral("Take back")); });
  SeparateProjectDialog dialog(project_, nullptr, engine);
  EXPECT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  // Taken away before the next dialog is made, so that nothing presses buttons in it.
  ui::kit::set_dialog_answerer({});
  // The dialog is closed but still alive, so options() can be read from it. The separation runs
  // here, in the test's own session.
  const auto result = edit([&](db::Session& s) { return project_split::separate(s, project_, dialog.options()); });
  EXPECT_EQ(result.separated_name, "Pelican");
  // Only leaving North America is checked. The project the night returns to is known by its name,
  // and the test claims nothing about its id.
  EXPECT_NE(project_of_block(pelican_night_), project_);

  // A blocked dialog refuses to be accepted.
  SeparateProjectDialog blocked(project_, nullptr, engine);
  // The NGC 7000 merge is still recorded, so this dialog opens in undo mode, where it could be
  // accepted. Switching to split mode, with no tick and no name, is what blocks it.
  blocked.split_choice->click();
  blocked.accept();
  EXPECT_NE(blocked.result(), QDialog::Accepted);
}

}  // namespace
