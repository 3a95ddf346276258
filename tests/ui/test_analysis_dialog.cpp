// The night analysis dialog over hand-built retrospects and a small catalogue of profiles: the
// scope, the line cards and their preview, applying a profile and its state, and staged library
// edits that are stored together only on acceptance.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <deque>

#include "db/session.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "ui/analysis_dialog_support.hpp"
#include "ui/assessment/analysis_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using analysis_options::NightAnalysisOptions;
using ui::assessment::AnalysisConfigDialog;
using Line = AnalysisConfigDialog::LineControls;

namespace {

// Answers every modal: a name question takes the next queued name (none left: cancelled), a
// message box is noted and answered with `box_answer`.
struct Answers {
  // Taken from the front, one per name question, so a test lists its names in the order in which
  // it calls the dialog.
  std::deque<QString> names;
  // Text of the button to press. Deleting a profile asks a question that the test answers with
  // "Yes", so that test changes this first.
  QString box_answer = QStringLiteral("OK");
  QStringList boxes;
  // One entry per name question, holding title, label and the name offered before any answer is
  // typed in.
  QStringList questions;

  // The stored lambda keeps a pointer to this object, so the object has to stay where it is until
  // the answerer is replaced. The fixture's TearDown does that.
  void install() {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        boxes << box->windowTitle() + " / " + box->text();
        // A box without a button of that text is rejected, so a wrong box_answer shows up as a
        // refused question and not as a test that hangs.
        if (!ui::kit::press_button(dialog, box_answer)) dialog.reject();
      } else if (auto* ask = qobject_cast<QInputDialog*>(&dialog)) {
        // Read before setTextValue below, because the tests check the name the dialog proposed and
        // not the queued answer.
        questions << ask->windowTitle() + " / " + ask->labelText() + " / " + ask->textValue();
        if (names.empty()) {
          dialog.reject();
        } else {
          ask->setTextValue(names.front());
          names.pop_front();
          dialog.accept();
        }
      } else {
        // Any other modal is cancelled and leaves no note in either list.
        dialog.reject();
      }
      return true;
    });
  }
};

// Each test builds the dialog directly and drives its public widgets. Profiles are written to the
// database through sessions of their own, which lets a test act as a second window while a dialog
// is open.
class AnalysisDialog : public KitTest {
 protected:
  void TearDown() override {
    // Clears the answerer while `answers` still exists, since the installed lambda points into
    // this fixture and would dangle in the next test.
    ui::kit::set_dialog_answerer({});
    KitTest::TearDown();
  }
  // Runs fn in a session scope of its own. The plain auto return type drops references, so the
  // caller holds a value that outlives the session.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(std::forward<F>(fn));
  }
  // The name goes in twice, as the profile's own name and as the name inside its options. The
  // aggregate is fixed at any_line, and coverage is a fraction, so 0.9 appears as 90 in the
  // dialog.
  analysis_profiles::AnalysisProfile add_profile(const std::string& name, double coverage,
                                                 const analysis_options::Lines& lines) {
    return write([&](db::Session& s) {
      return analysis_profiles::create(s, name, NightAnalysisOptions(name, "any_line", coverage, lines));
    });
  }
  // Reads the database and not the dialog's list, which is how the tests tell staged edits from
  // stored ones.
  std::vector<std::string> stored_names() {
    std::vector<std::string> out;
    for (const auto& p : write([](db::Session& s) { return analysis_profiles::profiles(s); })) out.push_back(p.name);
    return out;
  }
  static void choose(QComboBox& box, const QString& text) {
    const int index = box.findText(text);
    // ASSERT leaves only this helper, not the calling test. An unknown text is reported here and
    // the test then goes on with the old selection.
    ASSERT_GE(index, 0) << text.toStdString();
    box.setCurrentIndex(index);
  }
  // Looks the mode up by its item data, so the visible wording can change freely. The mode has to
  // exist: findData gives -1 for an unknown one, and setCurrentIndex(-1) clears the selection.
  static void choose_mode(const Line& line, const char* mode) {
    line.mode->setCurrentIndex(line.mode->findData(QString::fromLatin1(mode)));
  }
  // Has no effect until install() is called, which the tests that raise a modal do themselves.
  Answers answers;
};

QStringList items(const QComboBox& box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
  return out;
}

// Eight ten-minute lights run from 20:00 to 21:20 UTC. The model window opens at 20:30 UTC, so the
// last five lie inside it, which is where "5/8 inside" comes from.
retrospect::NightRetrospect ha_night() {
  return NightBuilder().line("Duo 7nm", "Ha", {HA_WINDOW}).frames("Duo 7nm", 8, utc(0, 20, 0), 600).get();
}

TEST_F(AnalysisDialog, ScopeOffersTheProjectOnlyForSeveralNights) {
  // A count of 0 is treated like a single night. The project entry, with the count in its text, is
  // checked for 4.
  const std::pair<int, QStringList> cases[] = {
      {1, {"Only this night"}}, {0, {"Only this night"}}, {4, {"Only this night", "Entire project (4 nights)"}}};
  for (const auto& [count, offered] : cases) {
    AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions(), std::nullopt, nullptr, count);
    EXPECT_EQ(items(*dialog.scope_choice), offered) << count;
    EXPECT_EQ(dialog.scope(), "night");
  }
  AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions(), std::nullopt, nullptr, 4);
  dialog.scope_choice->setCurrentIndex(1);
  EXPECT_EQ(dialog.scope(), "project");
  EXPECT_EQ(dialog.windowTitle(), "Configure night analysis");
  EXPECT_EQ(dialog.title->text(), "NGC 7000 · 2024-01-10");
  // A try block instead of EXPECT_THROW, because the message is checked too. FAIL reports the case
  // where options() returns normally.
  try {
    (void)dialog.options();
    FAIL() << "options before acceptance";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.message(), "the dialog has not been accepted");
  }
  EXPECT_THROW((void)dialog.record(), RuntimeError);
}

// The first dialog has to show the HOSTILE text unchanged beside the date. The second night has
// neither target nor date, so both parts of the title fall back to fixed wording.
TEST_F(AnalysisDialog, TitleShowsOutsideNamesAsPlainTextOrStandIns) {
  AnalysisConfigDialog hostile(NightBuilder(ha_night()).titled(HOSTILE.toStdString(), "2024-01-10").get(),
                               NightAnalysisOptions());
  EXPECT_EQ(shown_text(*hostile.title), HOSTILE + " · 2024-01-10");
  AnalysisConfigDialog unknown(NightBuilder(ha_night()).titled(std::nullopt, std::nullopt).get(), NightAnalysisOptions());
  EXPECT_EQ(unknown.title->text(), "Unassigned target · Unknown night");
}

TEST_F(AnalysisDialog, RestrictingFillsTheEditorWithTheModelledWindowInLocalTime) {
  // Adds a second line with an empty window to the Ha night, so one card has a modelled window to
  // copy and the other has none.
  const auto night = NightBuilder(ha_night()).line("L", "RGB", {}).get();
  AnalysisConfigDialog dialog(night, NightAnalysisOptions());
  ASSERT_EQ(dialog.lines().size(), 2u);
  const Line& ha = dialog.lines()[0];
  const Line& rgb = dialog.lines()[1];
  EXPECT_EQ(ha.model_text->text(), "Duo 7nm · model 21:30-03:10");
  EXPECT_EQ(rgb.model_text->text(), "L · model no window");
  EXPECT_TRUE(ha.editor->isHidden());
  // The editor stays empty while the line follows the model; the rows arrive only when the mode
  // changes.
  EXPECT_EQ(ha.editor->row_count(), 0);

  choose_mode(ha, "restrict");
  EXPECT_EQ(ha.mode->currentText(), "Restrict TALIX window (recommended)");
  EXPECT_FALSE(ha.editor->isHidden());
  // The model window of 20:30 to 02:10 UTC, written in the night's local time, which is one hour
  // ahead.
  const std::vector<ui::settings::ClockWindow> model{{"21:30", "03:10"}};
  EXPECT_EQ(ha.editor->intervals(), model);
  // The end, 03:10, is earlier on the clock than the start, 21:30, so the row has to say that it
  // ends on the following day.
  EXPECT_EQ(ha.editor->rows().at(0).next_day->text(), "next day");

  choose_mode(rgb, "manual");
  // With no modelled window to copy, the editor starts with one fixed hour. That hour is the 60
  // min for RGB in the summary checked at the end.
  const std::vector<ui::settings::ClockWindow> fallback{{"22:00", "23:00"}};
  EXPECT_EQ(rgb.editor->intervals(), fallback);

  // Rows a person made are kept when the mode changes again.
  ha.editor->set_intervals({{"22:00", "22:30"}});
  choose_mode(ha, "manual");
  const std::vector<ui::settings::ClockWindow> kept{{"22:00", "22:30"}};
  EXPECT_EQ(ha.editor->intervals(), kept);
  EXPECT_EQ(dialog.summary->text(), "Time-window preview · Ha: 30 min selected · RGB: 60 min selected");
}

TEST_F(AnalysisDialog, PreviewFollowsTheControls) {
  AnalysisConfigDialog single(ha_night(), NightAnalysisOptions());
  EXPECT_EQ(single.summary->text(), "Time-window preview · Ha: 340 min selected");
  EXPECT_EQ(single.lines()[0].preview_label->text(), "5/8 inside");
  // 5 of 8 is 62.5 percent, and the bar shows 62.
  EXPECT_EQ(single.lines()[0].bar->value(), 62);
  choose_mode(single.lines()[0], "restrict");
  // 21:30 to 21:40 local time is 20:30 to 20:40 UTC, which holds exactly one of the ten-minute
  // lights.
  single.lines()[0].editor->set_intervals({{"21:30", "21:40"}});
  EXPECT_EQ(single.lines()[0].preview_label->text(), "1/8 inside");
  EXPECT_EQ(single.lines()[0].bar->value(), 12);
  // An active restricted line without any row leaves no candidate: the preview says so.
  single.lines()[0].editor->clear();
  EXPECT_EQ(single.summary->text(), "Complete the active time windows to see a preview.");
  // Only the summary changes while the input is incomplete. The card keeps the label of its last
  // complete preview.
  EXPECT_EQ(single.lines()[0].preview_label->text(), "1/8 inside");

  answers.install();
  AnalysisConfigDialog dual(dual_band_night(), NightAnalysisOptions());
  const Line& oiii = dual.lines()[1];
  oiii.active->setChecked(false);
  // Switching a line off clears its result, locks its mode and takes it out of the summary, while
  // the other lines keep their minutes.
  EXPECT_EQ(oiii.preview_label->text(), "Not classified");
  EXPECT_EQ(oiii.bar->value(), 0);
  EXPECT_FALSE(oiii.mode->isEnabled());
  EXPECT_TRUE(oiii.editor->isHidden());
  EXPECT_EQ(dual.summary->text(), "Time-window preview · Ha: 340 min selected · RGB: 210 min selected");
  // Having no active line is allowed while editing. The exact comparison of boxes below shows that
  // the message comes once, on saving.
  for (const Line& line : dual.lines()) line.active->setChecked(false);
  dual.save_button->click();
  EXPECT_EQ(answers.boxes, QStringList{"Invalid analysis profile / at least one filter line has to be active"});
  // Rejected is also the initial value of QDialog::result(), so this shows that the dialog was not
  // accepted, not that it was closed.
  EXPECT_EQ(dual.result(), QDialog::Rejected);

  dual.lines()[0].active->setChecked(true);
  // Changing the mode may fill the editor, so it is cleared afterwards. That leaves Ha as the one
  // active line, in manual mode and without a row.
  choose_mode(dual.lines()[0], "manual");
  dual.lines()[0].editor->clear();
  dual.save_button->click();
  EXPECT_EQ(answers.boxes.last(), "Invalid analysis profile / Enter at least one time window for Ha.");
  EXPECT_THROW((void)dual.options(), RuntimeError);
}

// Without a computed model the preview has no line entries at all, so the card label stays blank
// instead of reading 0/8.
TEST_F(AnalysisDialog, NightWithoutModelShowsNoLinePreview) {
  AnalysisConfigDialog dialog(NightBuilder(ha_night()).uncomputed().get(), NightAnalysisOptions());
  EXPECT_EQ(dialog.summary->text(), "Complete the active time windows to see a preview.");
  EXPECT_EQ(dialog.lines()[0].preview_label->text(), "");
}

// Two filters deliver Ha, but the line gets one card. The card names the first filter and counts
// its 5 lights; the 3 lights of the second filter appear in neither number.
TEST_F(AnalysisDialog, SharedLineTakesTheFirstFilter) {
  const auto night = NightBuilder()
                         .line("Duo 7nm", "Ha", {HA_WINDOW})
                         .line("Ha 3nm", "Ha", {HA_WINDOW})
                         .frames("Duo 7nm", 5, utc(0, 21, 0), 60)
                         .frames("Ha 3nm", 3, utc(0, 22, 0), 60)
                         .get();
  AnalysisConfigDialog dialog(night, NightAnalysisOptions());
  ASSERT_EQ(dialog.lines().size(), 1u);
  EXPECT_EQ(dialog.lines()[0].model_text->text(), "Duo 7nm · model 21:30-03:10");
  EXPECT_EQ(dialog.lines()[0].preview_label->text(), "5/5 inside");
}

TEST_F(AnalysisDialog, AcceptsTheCandidateWithItsScope) {
  // The options name OIII before Ha and leave RGB out. The cards still follow the night's order,
  // which puts OIII at index 1, and RGB starts active by default.
  AnalysisConfigDialog dialog(dual_band_night(),
                              NightAnalysisOptions("Tonight", "all_lines", 0.8, {{"OIII", LineOption(false)}, {"Ha", LineOption(true)}}),
                              std::nullopt, nullptr, 3);
  EXPECT_EQ(dialog.name_edit->text(), "Tonight");
  EXPECT_EQ(dialog.coverage->value(), 80);
  EXPECT_FALSE(dialog.lines()[1].active->isChecked());
  EXPECT_EQ(dialog.profile_choice->currentText(), "No profile saved yet");
  EXPECT_FALSE(dialog.profile_choice->isEnabled());
  EXPECT_EQ(dialog.profile_state(), "empty");
  // A name of blanks alone does not stop the save; "Night profile" takes its place in the accepted
  // options.
  dialog.name_edit->setText("  ");
  dialog.scope_choice->setCurrentIndex(1);
  dialog.save_button->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.scope(), "project");
  // The accepted options describe each line of the night, including RGB, which the initial options
  // did not mention.
  EXPECT_EQ(dialog.options(), NightAnalysisOptions("Night profile", "all_lines", 0.8,
                                                   {{"Ha", LineOption(true)},
                                                    {"OIII", LineOption(false)},
                                                    {"RGB", LineOption(true)}}));
  // Holds here because no profile is applied. A profile with further lines makes the record larger
  // than the options.
  EXPECT_EQ(dialog.record(), dialog.options().as_record());
}

TEST_F(AnalysisDialog, AppliedProfileStateFollowsTheControls) {
  add_profile("Ha strict", 0.9, {{"Ha", LineOption(true, "restrict", {{"22:00", "01:00"}})}});
  add_profile("Broad", 1.0, {{"RGB", LineOption(true)}});
  AnalysisConfigDialog dialog(dual_band_night(), NightAnalysisOptions());
  // The list is ordered by name after the fixed first entry: "Broad" was added second but comes
  // first.
  EXPECT_EQ(items(*dialog.profile_choice), QStringList({"No profile", "Broad", "Ha strict"}));
  EXPECT_EQ(dialog.profile_caption->text(), "No profile applied. This scope is configured on its own.");
  EXPECT_EQ(dialog.profile_state(), "empty");
  EXPECT_FALSE(dialog.update_button->isEnabled());

  choose(*dialog.profile_choice, "Ha strict");
  EXPECT_EQ(dialog.profile_state(), "clean");
  EXPECT_EQ(dialog.profile_caption->text(), "Matches “Ha strict”.");
  EXPECT_EQ(dialog.profile_caption->property("tone").toString(), "good");
  EXPECT_EQ(dialog.name_edit->text(), "Ha strict");
  EXPECT_EQ(dialog.coverage->value(), 90);
  EXPECT_EQ(dialog.lines()[0].mode->currentText(), "Restrict TALIX window (recommended)");
  const std::vector<ui::settings::ClockWindow> profile_rows{{"22:00", "01:00"}};
  EXPECT_EQ(dialog.lines()[0].editor->intervals(), profile_rows);
  // 22:00 to 01:00 lies wholly inside the Ha model window and gives 180 min. The profile says
  // nothing about OIII and RGB, so both stay active with their modelled windows.
  EXPECT_EQ(dialog.summary->text(),
            "Time-window preview · Ha: 180 min selected · OIII: 180 min selected · RGB: 210 min selected");
  EXPECT_TRUE(dialog.update_button->isEnabled());
  EXPECT_TRUE(dialog.save_as_new_button->isHidden());

  // A different name does not count as a change to the profile, so the state stays clean.
  dialog.name_edit->setText("My own name");
  dialog.aggregate->setCurrentIndex(0);
  EXPECT_EQ(dialog.profile_state(), "clean");
  dialog.coverage->setValue(50);
  EXPECT_EQ(dialog.profile_state(), "modified");
  EXPECT_EQ(dialog.profile_caption->text(), "Modified against “Ha strict”. Profiles are managed in Settings.");
  EXPECT_EQ(dialog.profile_caption->property("tone").toString(), "warning");
  // Going back to 90 makes the state clean again, so it follows from comparing the values and not
  // from a flag set by the first edit.
  dialog.coverage->setValue(90);
  EXPECT_EQ(dialog.profile_state(), "clean");

  choose(*dialog.profile_choice, "No profile");
  EXPECT_EQ(dialog.profile_state(), "empty");
  EXPECT_EQ(dialog.profile_caption->property("tone").toString(), "muted");
  EXPECT_EQ(dialog.coverage->value(), 90);  // the controls keep what the profile gave them
}

// The night has no SII card, yet the profile's SII entry must survive in record(), while options()
// holds only the night's own line. The extra entry does not make the profile count as modified
// either.
TEST_F(AnalysisDialog, ProfileLinesTheNightLacksStayInTheRecord) {
  add_profile("Narrowband", 1.0,
              {{"Ha", LineOption(true)}, {"SII", LineOption(true, "manual", {{"23:00", "02:00"}})}});
  AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions());
  choose(*dialog.profile_choice, "Narrowband");
  EXPECT_EQ(dialog.profile_state(), "clean");
  dialog.save_button->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const Json record = dialog.record();
  EXPECT_EQ(record["name"], "Narrowband");
  EXPECT_EQ(record["lines"]["SII"]["window_mode"], "manual");
  EXPECT_EQ(record["lines"]["Ha"]["enabled"], true);
  EXPECT_EQ(dialog.options().lines().size(), 1u);
}

// SII is the profile's one active line and this night does not have it, so taking the flags
// literally would leave nothing to analyse. All cards are switched on with the model window
// instead, and the state still reads clean.
TEST_F(AnalysisDialog, ProfileWithEveryNightLineInactiveAppliesAllOnTheModel) {
  add_profile("Off", 1.0,
              {{"Ha", LineOption(false)}, {"OIII", LineOption(false)}, {"RGB", LineOption(false)}, {"SII", LineOption(true)}});
  AnalysisConfigDialog dialog(dual_band_night(), NightAnalysisOptions());
  choose(*dialog.profile_choice, "Off");
  for (const Line& line : dialog.lines()) {
    EXPECT_TRUE(line.active->isChecked()) << line.key;
    EXPECT_EQ(line.mode->currentText(), "Use TALIX window") << line.key;
  }
  EXPECT_EQ(dialog.profile_state(), "clean");
}

TEST_F(AnalysisDialog, StagedEditsAreStoredTogetherOnlyOnAcceptance) {
  const auto old = add_profile("Old", 1.0, {{"Ha", LineOption(true)}});
  add_profile("Keep", 1.0, {{"Ha", LineOption(true)}});
  answers.install();
  answers.box_answer = "Yes";
  // The cancelled pass runs first. The accepted pass then repeats the same checks from the same
  // stored profiles, which works only if cancelling wrote nothing.
  for (const bool accept : {false, true}) {
    AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions("Draft", "any_line", 0.7));
    // Blanks around the name are cut and inner runs shrink to one, so the first name is listed as
    // "Ha strict".
    answers.names = {"  Ha   strict ", "Ha narrow"};
    dialog.save_as_new();
    EXPECT_EQ(dialog.profile_choice->currentText(), "Ha strict");
    EXPECT_EQ(dialog.profile_state(), "clean");
    dialog.rename_profile();
    EXPECT_EQ(dialog.name_edit->text(), "Ha narrow");
    choose(*dialog.profile_choice, "Old");
    dialog.delete_profile();
    EXPECT_EQ(items(*dialog.profile_choice), QStringList({"No profile", "Ha narrow", "Keep"}));
    // The three entries are the create, the rename and the delete. Renaming a profile that is
    // itself only staged adds an entry and does not rewrite the create.
    ASSERT_EQ(dialog.staged().size(), 3u);
    EXPECT_EQ(dialog.staged()[0].action, "create");
    // The new profile has no database row yet, so its entry carries -1 instead of a real id.
    EXPECT_EQ(dialog.staged()[0].profile_id, -1);
    EXPECT_EQ(dialog.staged()[2], (AnalysisConfigDialog::ProfileMutation{"delete", old.id, std::nullopt, std::nullopt}));
    // Read from the database while the dialog is still open: all three edits exist only in its
    // staged list.
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"Keep", "Old"}));
    if (accept) dialog.save_button->click();
    else dialog.cancel_button->click();
  }
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Ha narrow", "Keep"}));
  EXPECT_EQ(answers.questions,
            QStringList({"Save analysis profile / Profile name / Draft", "Rename analysis profile / Profile name / Ha strict",
                         "Save analysis profile / Profile name / Draft",
                         "Rename analysis profile / Profile name / Ha strict"}));
  EXPECT_EQ(answers.boxes.first(),
            "Delete analysis profile / Delete the profile “Old”? Nights that were configured with it keep their "
            "settings; this night's draft stays as it is.");
}

TEST_F(AnalysisDialog, NamesAreCheckedAgainstTheDialogsLibrary) {
  add_profile("Ha strict", 1.0, {{"Ha", LineOption(true)}});
  answers.install();
  AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions());
  // The first name equals the stored one once case and extra blanks are ignored. The message
  // quotes it trimmed, with the double blank inside kept.
  answers.names = {"  HA  STRICT ", "   "};
  dialog.save_as_new();
  dialog.save_as_new();
  EXPECT_EQ(answers.boxes, QStringList({"Name already in use / Another profile is already called “HA  STRICT”.",
                                        "Name required / A profile needs a name."}));
  // The queue is empty by now, so the name question is cancelled, and nothing is staged.
  dialog.save_as_new();  // cancelled
  EXPECT_TRUE(dialog.staged().empty());
  choose(*dialog.profile_choice, "Ha strict");
  answers.names = {"ha strict"};  // its own name in another case is no clash
  dialog.rename_profile();
  ASSERT_EQ(dialog.staged().size(), 1u);
  EXPECT_EQ(dialog.staged()[0].name, "ha strict");
}

TEST_F(AnalysisDialog, ANameTakenMeanwhileStoresNothingAndStaysOpen) {
  answers.install();
  AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions());
  answers.names = {"Ha strict"};
  dialog.save_as_new();
  // Goes straight to the database, so the open dialog still believes the name is free. The clash
  // can only come to light when the edits are stored.
  add_profile("ha strict", 1.0, {{"Ha", LineOption(true)}});  // another window
  dialog.save_button->click();
  EXPECT_EQ(answers.boxes, QStringList{"Name already in use / Another profile is already called “ha strict”."});
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_THROW((void)dialog.options(), RuntimeError);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"ha strict"});
  // The staged edit survives the failed save, so the user's work is still there for another
  // attempt.
  EXPECT_EQ(dialog.staged().size(), 1u);
}

TEST_F(AnalysisDialog, AProfileGoneMeanwhileRefreshesTheLibraryAndDropsTheEdits) {
  const auto gone = add_profile("Gone", 1.0, {{"Ha", LineOption(true)}});
  answers.install();
  AnalysisConfigDialog dialog(ha_night(), NightAnalysisOptions());
  answers.names = {"Fresh"};
  // This create is staged before the update that will fail. It must not reach the database on its
  // own, which the check of stored_names() after the first save proves.
  dialog.save_as_new();
  choose(*dialog.profile_choice, "Gone");
  dialog.coverage->setValue(60);
  dialog.update_profile();
  add_profile("Elsewhere", 1.0, {{"Ha", LineOption(true)}});  // another window
  write([&](db::Session& s) { analysis_profiles::delete_profile(s, gone.id); });
  dialog.save_button->click();
  EXPECT_EQ(answers.boxes, QStringList{"Profile not found / This profile no longer exists. The list has been refreshed."});
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"Elsewhere"});
  // Unlike a name clash, a vanished profile discards the whole staged list, the unrelated create
  // included.
  EXPECT_TRUE(dialog.staged().empty());
  EXPECT_EQ(items(*dialog.profile_choice), QStringList({"No profile", "Elsewhere"}));
  EXPECT_FALSE(dialog.selected_profile());
  // With the staged list empty, the second save goes through. "Fresh" is still absent afterwards,
  // so the dropped edit does not come back.
  dialog.save_button->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"Elsewhere"});
}

}  // namespace
