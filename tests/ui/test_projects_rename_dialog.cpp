// The rename dialog over a small catalogue in the test's own SQLite file: what it says on
// opening, for each kind of typed name, for a project without frames or header names, and for
// a project gone while it is open.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/kit/modal.hpp"
#include "ui/projects/project_rename_dialog.hpp"
#include "ui/restructuring_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

// Types names into RenameProjectDialog and checks its answer: a summary of old and new name, notes
// with one consequence per line, and a reason whenever the rename is blocked. The dialog's name()
// hands back the text exactly as typed, while the summary shows the spelling that would be stored.
// Trimming and canonical spelling are applied again by rename_project, which the last test calls
// with the accepted name, as an opener would.
const QString UNCHANGED = QStringLiteral("This is the name the project already has.");
const QString NAME_TAKEN = QStringLiteral(
    "Another project already carries this name. Two of one name stop the next scan, because a project is looked up "
    "by it.");

class RenameDialog : public test::RestructuringUiTest {
 protected:
  // The caller owns the parentless dialog. It is shown because the tests ask for isVisible(),
  // which is false inside a window that was never shown.
  std::unique_ptr<RenameProjectDialog> open(int64_t project) {
    auto dialog = std::make_unique<RenameProjectDialog>(project, nullptr, engine);
    dialog->show();
    return dialog;
  }
  // Replaces the field's text as a person typing would.
  static void type(RenameProjectDialog& dialog, const QString& text) {
    dialog.name_field->selectAll();
    // Backspace empties the field even when the new text is empty. keyClicks sends nothing for an
    // empty string, so without this step the old name would remain.
    QTest::keyClick(dialog.name_field, Qt::Key_Backspace);
    QTest::keyClicks(dialog.name_field, text);
  }
};

TEST_F(RenameDialog, OpensOnTheCurrentNameWithWhatARenameLeavesAlone) {
  const int64_t project = named("North America");
  // The three lights here are the "Frames affected: 3" of the folder note, and the two header
  // names below are its "Names: 2" counterpart.
  night(project, "2024-07-01", 3);
  alias("NGC7000", project);
  alias("North America", project);
  auto dialog = open(project);

  EXPECT_EQ(dialog->name_field->text(), QStringLiteral("North America"));
  // The name is selected on opening, so the first key typed replaces it instead of being added to
  // it.
  EXPECT_EQ(dialog->name_field->selectedText(), QStringLiteral("North America"));
  EXPECT_EQ(dialog->name_field->placeholderText(), QStringLiteral("Target name"));
  // An arrow and a second name appear only when the stored name would change. Here only the
  // current name is shown.
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cNorth America\u201d"));
  EXPECT_EQ(dialog->notes->text(),
            UNCHANGED + QStringLiteral("\nFolders already written on disk keep the old name. Frames affected: 3. The "
                                       "next organise run files under the new one.\nThe header names this project is "
                                       "recognised by stay with it, so a later scan of the same material still finds "
                                       "it. Names: 2."));
  // Keeping the name is pointless but harmless: it gets a note, not a blocker, so the button stays
  // enabled.
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->button->text(), QStringLiteral("Rename"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rename project"));
  EXPECT_EQ(dialog->plan().current_name, "North America");
}

TEST_F(RenameDialog, EveryKindOfTypedNameIsAnswered) {
  const int64_t project = named("NGC 7000");
  // One frame is enough for the folder note to appear in every case below. The project has no
  // header names, so the note about those is absent from the expected lists.
  night(project, "2024-07-01", 1);
  named("Pelican");
  const int64_t other = named("North America");
  night(other, "2024-07-02", 1);
  const struct {
    const char* what;
    QString typed;
    QString summary;
    QStringList notes;  // each a note's start
    // Empty when the name is accepted. The table uses it twice, as the expected reason and as the
    // expected state of the button.
    QString blocked;
  } cases[] = {
      {"blank", QStringLiteral("   "), QStringLiteral("\u201cNGC 7000\u201d"), {QStringLiteral("Folders")},
       QStringLiteral("A project needs a name.")},
      {"another project's name", QStringLiteral("Pelican"), QStringLiteral("\u201cNGC 7000\u201d \u2192 \u201cPelican\u201d"),
       {QStringLiteral("Folders")}, NAME_TAKEN},
      {"a designation as typed", QStringLiteral("ic5070"),
       QStringLiteral("\u201cNGC 7000\u201d \u2192 \u201cIC 5070\u201d"),
       {QStringLiteral("Stored as \u201cIC 5070\u201d, the spelling a scan would write for this designation."),
        QStringLiteral("Folders")},
       QString()},
      {"its own name in another spelling", QStringLiteral("ngc7000"), QStringLiteral("\u201cNGC 7000\u201d"),
       {QStringLiteral("Stored as \u201cNGC 7000\u201d"), UNCHANGED, QStringLiteral("Folders")}, QString()},
      {"a hostile name", test::HOSTILE,
       QStringLiteral("\u201cNGC 7000\u201d \u2192 \u201c") + test::HOSTILE + QStringLiteral("\u201d"),
       {QStringLiteral("Folders")}, QString()},
  };
  for (const auto& c : cases) {
    // A new dialog for each case, so that no text or note from the case before can carry over. No
    // case renames anything, so the catalogue is the same for all of them.
    auto dialog = open(project);
    type(*dialog, c.typed);
    // For "ic5070" this is still "ic5070", although the summary already shows "IC 5070". The
    // opener gets what was typed, not the corrected spelling.
    EXPECT_EQ(dialog->name(), c.typed.toStdString()) << c.what;
    EXPECT_EQ(dialog->summary->text(), c.summary) << c.what;
    const QStringList lines = dialog->notes->text().split(QLatin1Char('\n'));
    // An assertion rather than an expectation, because the loop below uses the same index for both
    // lists and would run past the shorter one.
    ASSERT_EQ(lines.size(), c.notes.size()) << c.what << ": " << dialog->notes->text().toStdString();
    for (int i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(c.notes[i])) << c.what << ": " << i;
    EXPECT_EQ(dialog->confirm->reason(), c.blocked) << c.what;
    EXPECT_EQ(dialog->confirm->button->isEnabled(), c.blocked.isEmpty()) << c.what;
  }
}

TEST_F(RenameDialog, AProjectWithoutFramesOrHeaderNamesHasNothingToWarnAbout) {
  const int64_t project = named("Lone");
  auto dialog = open(project);
  EXPECT_EQ(dialog->notes->text(), UNCHANGED);
  type(*dialog, QStringLiteral("Lonely"));
  // With the name changed there is no note left to give, so the label is hidden rather than shown
  // empty.
  EXPECT_FALSE(dialog->notes->isVisible());
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cLone\u201d \u2192 \u201cLonely\u201d"));
}

TEST_F(RenameDialog, AProjectGoneWhileOpenBlocks) {
  const int64_t project = named("Lone");
  night(project, "2024-07-01", 1);
  auto dialog = open(project);
  remove_project(project);
  // Typing makes the dialog look at the catalogue again, and only then can it notice that the
  // project has gone.
  QTest::keyClicks(dialog->name_field, QStringLiteral("x"));
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->reason(), QStringLiteral("This project no longer exists."));
  // Calls accept() directly, as code could without the button, to show that the blocked state is
  // enforced there too.
  dialog->accept();
  EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(RenameDialog, TheAcceptedNameIsWhatTheOpenerRenamesTo) {
  const int64_t project = named("North America");
  ui::kit::set_dialog_answerer([](QDialog& d) {
    auto& dialog = dynamic_cast<RenameProjectDialog&>(d);
    // Blanks around a designation in another spelling, so that the checks below can tell the typed
    // text from the stored name.
    type(dialog, QStringLiteral(" ngc7000 "));
    return ui::kit::press_button(d, QStringLiteral("Rename"));
  });
  RenameProjectDialog dialog(project, nullptr, engine);
  EXPECT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  ui::kit::set_dialog_answerer({});
  EXPECT_EQ(dialog.name(), " ngc7000 ");
  edit([&](db::Session& s) { return project_state::rename_project(s, project, dialog.name()); });
  // Read back from the catalogue: rename_project has turned " ngc7000 " into "NGC 7000", the
  // spelling the dialog announces for such a name.
  EXPECT_EQ(edit([&](db::Session& s) { return db::get<db::Project>(s, project)->name; }), "NGC 7000");
}

}  // namespace
