// The analysis profile library and its editor: what the editor offers and refuses, and what
// creating, duplicating, editing and deleting store.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include "domain/sky/analysis_options.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/analysis_profile_editor.hpp"
#include "ui/settings/profile_library.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "ui/test_settings_support.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using ui::settings::AnalysisProfileEditor;
using ui::settings::ClockWindow;
using ui::settings::ProfileLibrary;

namespace {

using Profiles = SettingsTest;

// Keeps the order in which the editor holds its lines, so comparing the result checks the sequence
// of rows as well as which ones exist.
QStringList keys_of(const AnalysisProfileEditor& editor) {
  QStringList out;
  for (const auto& line : editor.lines()) out << line.key;
  return out;
}

// Picks the mode by the item's stored data, the word that goes into the configuration ("manual"),
// not by the label shown. For an unknown word findData() gives -1, and setCurrentIndex(-1) leaves
// the box without a selection, so a misspelt mode does not fail here but in a later expectation.
void choose_mode(const AnalysisProfileEditor::Line& line, const char* mode) {
  line.mode->setCurrentIndex(line.mode->findData(QString::fromLatin1(mode)));
}

TEST(ProfileRules, SummaryOfAStoredConfiguration) {
  // What is missing reads as a default: a line without "enabled" is active, no "aggregate" means
  // every active line, no "min_coverage" means 100%. The summary names OIII before Ha as the first
  // configuration does, not in the editor's order. 0.125 and 0.625 are exact in binary, so they
  // give true ties: 12.5 shows as 12 and 62.5 as 62, which rounding half up would miss. An array
  // in place of an object reads as empty instead of failing.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"aggregate": "any_line", "min_coverage": 0.8,
           "lines": {"OIII": {"enabled": true}, "Ha": {}, "SII": {"enabled": false}}})",
       "OIII, Ha · any active line · 80% frame coverage"},
      {R"({"aggregate": "all_lines", "lines": {"Ha": {"enabled": true}}})",
       "Ha · every active line · 100% frame coverage"},
      {R"({"min_coverage": 0.125, "lines": {"Ha": {"enabled": false}}})",
       "No active lines · every active line · 12% frame coverage"},
      {R"({"aggregate": "any_line", "min_coverage": 0.625, "lines": []})",
       "No active lines · any active line · 62% frame coverage"},
      {R"([])", "No active lines · every active line · 100% frame coverage"},
  };
  for (const auto& [config, summary] : cases)
    EXPECT_EQ(ui::settings::profile_rules(parse_json(config)), QString::fromUtf8(summary)) << config;
}

TEST(ProfileRules, EditorLinesFollowTheModelOrderThenTheKey) {
  // The four known lines lead in a fixed order whether stored or not, and further keys follow
  // sorted: stored as Zz, Aa, Hb, they come out as Aa, Zz after the four, with Hb not repeated.
  // Lines given as an array add nothing.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"{}", {"SII", "Ha", "OIII", "Hb"}},
      {R"({"lines": {"RGB": {}, "Ha": {}}})", {"SII", "Ha", "OIII", "Hb", "RGB"}},
      {R"({"lines": {"Zz": {}, "Aa": {}, "Hb": {}}})", {"SII", "Ha", "OIII", "Hb", "Aa", "Zz"}},
      {R"({"lines": ["Ha"]})", {"SII", "Ha", "OIII", "Hb"}},
  };
  for (const auto& [config, keys] : cases) EXPECT_EQ(ui::settings::editor_line_keys(parse_json(config)), keys) << config;
}

TEST_F(Profiles, ANewProfileOffersTheFourLinesOnTheModelledWindow) {
  // Without a stored profile the editor starts from defaults, and the third argument only fills
  // the name field.
  AnalysisProfileEditor editor(std::nullopt, nullptr, QStringLiteral("Night profile 2"));
  EXPECT_EQ(editor.windowTitle(), "New analysis profile");
  EXPECT_EQ(editor.name_edit->text(), "Night profile 2");
  EXPECT_EQ(keys_of(editor), QStringList({"SII", "Ha", "OIII", "Hb"}));
  for (const auto& line : editor.lines()) {
    EXPECT_TRUE(line.active->isChecked()) << line.key.toStdString();
    EXPECT_EQ(line.mode->currentText(), "Use TALIX window");
    // isHidden() reports an explicit hide, so it works on a dialog that was never shown.
    // isVisible() would be false here for every child and prove nothing.
    EXPECT_TRUE(line.windows->isHidden());
    EXPECT_EQ(line.windows->row_count(), 0);
  }
  EXPECT_EQ(editor.aggregate->currentData().toString(), "any_line");
  EXPECT_EQ(editor.coverage->value(), 100);
  // Comparing the whole record also catches a missing or surplus key. The 100 of the spin box
  // becomes the fraction 1.0.
  EXPECT_EQ(editor.options().as_record(), parse_json(R"({"version": 1, "name": "Night profile 2",
      "aggregate": "any_line", "min_coverage": 1.0, "lines": {
      "SII": {"enabled": true, "window_mode": "model", "intervals": []},
      "Ha": {"enabled": true, "window_mode": "model", "intervals": []},
      "OIII": {"enabled": true, "window_mode": "model", "intervals": []},
      "Hb": {"enabled": true, "window_mode": "model", "intervals": []}}})"));
}

TEST_F(Profiles, AStoredProfileFillsTheEditor) {
  // RGB comes first here and is not one of the four known lines, so the key order checked below
  // has to come from the editor, not from the order given.
  const auto stored = add_profile(
      "RGB late", {{"RGB", LineOption(true, "restrict", {{"23:30", "01:15"}})}, {"Ha", LineOption(false, "manual")}});
  // Only this copy in memory is changed. The stored row still has "any_line" and 1.0 from
  // add_profile(), so the expectations below pass only if the editor reads the profile it is
  // handed.
  auto profile = stored;
  profile.config["aggregate"] = "all_lines";
  profile.config["min_coverage"] = 0.125;
  AnalysisProfileEditor editor(profile);
  EXPECT_EQ(editor.windowTitle(), "Edit analysis profile");
  EXPECT_EQ(editor.name_edit->text(), "RGB late");
  EXPECT_EQ(keys_of(editor), QStringList({"SII", "Ha", "OIII", "Hb", "RGB"}));
  // The spin box holds whole percents: 0.125 is 12.5% and shows as 12, as in the summary.
  EXPECT_EQ(editor.coverage->value(), 12);
  EXPECT_EQ(editor.aggregate->currentData().toString(), "all_lines");
  const auto& rgb = *editor.line("RGB");
  EXPECT_TRUE(rgb.active->isChecked());
  EXPECT_EQ(rgb.mode->currentText(), "Restrict TALIX window");
  EXPECT_FALSE(rgb.windows->isHidden());
  // The window runs over midnight. Its end is earlier than its start on the clock, and the pair
  // must come back neither swapped nor split.
  EXPECT_EQ(rgb.windows->intervals(), (std::vector<ClockWindow>{{"23:30", "01:15"}}));
  // A manual line stored without windows is shown with the default row; being inactive, it
  // keeps its choice without deciding anything.
  const auto& ha = *editor.line("Ha");
  EXPECT_FALSE(ha.active->isChecked());
  EXPECT_EQ(ha.windows->intervals(), (std::vector<ClockWindow>{{"22:00", "23:00"}}));
  // Lines the profile does not store read with the defaults.
  EXPECT_TRUE(editor.line("SII")->active->isChecked());
}

TEST_F(Profiles, SavingRefusesAnIncompleteForm) {
  struct Case {
    const char* name;
    std::function<void(AnalysisProfileEditor&)> change;
    QString warning;
  };
  // Each case gives the name to type, a change to the otherwise untouched form, and the one
  // warning expected. A name of spaces counts as no name.
  const Case cases[] = {
      {"   ", [](AnalysisProfileEditor&) {}, "a profile needs a name"},
      {"Manual Ha",
       [](AnalysisProfileEditor& e) {
         choose_mode(*e.line("Ha"), "manual");
         EXPECT_EQ(e.line("Ha")->windows->intervals(), (std::vector<ClockWindow>{{"22:00", "23:00"}}));
         // Switching to manual has just put in the default row, so the form would be complete.
         // Removing that row is what leaves Ha active without a window.
         e.line("Ha")->windows->rows().front().remove->click();
       },
       "Enter at least one time window for Ha."},
      {"Nothing",
       [](AnalysisProfileEditor& e) {
         // The lines stay on the modelled window, which needs no rows, so the check for windows
         // passes and the one for active lines decides.
         for (const auto& line : e.lines()) line.active->setChecked(false);
       },
       "Activate at least one spectral line."},
      // The name is checked first, then the windows, then the active lines.
      {"",
       [](AnalysisProfileEditor& e) {
         for (const auto& line : e.lines()) line.active->setChecked(false);
       },
       "a profile needs a name"},
  };
  for (const Case& c : cases) {
    // A fresh answerer for each case, so that the count of one below covers this case's warnings
    // alone.
    Answers answers;
    answers.install();
    AnalysisProfileEditor editor;
    editor.name_edit->setText(c.name);
    c.change(editor);
    editor.save_button->click();
    ASSERT_EQ(answers.boxes.size(), 1u) << c.name;
    EXPECT_EQ(answers.boxes[0].title, "Invalid analysis profile");
    EXPECT_EQ(answers.boxes[0].text, c.warning);
    // A QDialog starts out with the result Rejected, so this shows that the click on Save did not
    // accept the form.
    EXPECT_EQ(editor.result(), QDialog::Rejected);
  }

  // An inactive line needs no window; the form is then complete.
  AnalysisProfileEditor editor;
  // Outer spaces go and inner runs shrink to one, so this becomes "Ha only" below.
  editor.name_edit->setText("  Ha   only ");
  // The order matters: choosing manual fills in a default row, so the windows can only be emptied
  // afterwards.
  choose_mode(*editor.line("OIII"), "manual");
  editor.line("OIII")->windows->clear();
  editor.line("OIII")->active->setChecked(false);
  EXPECT_EQ(editor.profile_name(), "Ha only");
  editor.save_button->click();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(Profiles, AnEmptyLibraryOffersOnlyCreation) {
  ProfileLibrary library;
  // The list is filled from the catalogue here, so profiles have to be stored before this call for
  // a test to find them in it.
  library.reload();
  EXPECT_EQ(library.list->count(), 0);
  EXPECT_EQ(library.title->text(), "No analysis profiles yet");
  EXPECT_EQ(library.rules->text(), "Create a profile for rules you want to reuse across projects.");
  EXPECT_TRUE(library.new_button->isEnabled());
  // These three act on the selected profile, and an empty list has none.
  for (QPushButton* button : {library.edit_button, library.duplicate_button, library.delete_button})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

TEST_F(Profiles, CreatingStoresTheFormUnlessTheNameIsTaken) {
  add_profile("Ha strict");
  ProfileLibrary library;
  library.reload();
  // Attached after reload(), so the counts below cover only what the button clicks cause.
  QSignalSpy changed(&library, &ProfileLibrary::changed);
  Answers answers;
  answers.edit = [](AnalysisProfileEditor& e) {
    // Differs from the stored "Ha strict" in case and spacing only. Names are compared without
    // regard to either, so this one counts as taken.
    e.name_edit->setText("ha  STRICT ");
    return true;
  };
  answers.install();
  library.new_button->click();
  EXPECT_EQ(answers.box_texts(), QStringList({"Name already in use / Choose a unique profile name."}));
  EXPECT_EQ(stored_profiles().size(), 1u);
  EXPECT_EQ(changed.count(), 0);

  // Boxes pile up over the life of the answerer. Without clearing, the refusal above would still
  // be there when the next step expects none.
  answers.boxes.clear();
  // The installed answerer looks up `edit` each time a dialog opens, so assigning a new function
  // is enough and install() need not run again.
  answers.edit = [](AnalysisProfileEditor& e) {
    e.name_edit->setText("<b>OIII</b> & friends");
    choose_mode(*e.line("OIII"), "manual");
    e.line("OIII")->windows->set_intervals({{"23:30", "01:15"}});
    e.line("SII")->active->setChecked(false);
    e.coverage->setValue(80);
    return true;
  };
  library.new_button->click();
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_EQ(changed.count(), 1);
  const auto profiles = stored_profiles();
  ASSERT_EQ(profiles.size(), 2u);
  // The new profile comes first although it was stored second: "<" sorts before the "H" of "Ha
  // strict".
  const auto& created = profiles[0];
  EXPECT_EQ(created.name, "<b>OIII</b> & friends");
  // The form works in percent and the configuration in fractions, so 80 is stored as 0.8.
  EXPECT_EQ(created.config["min_coverage"], 0.8);
  EXPECT_EQ(created.config["lines"]["OIII"]["intervals"], parse_json(R"([["23:30", "01:15"]])"));
  EXPECT_EQ(created.config["lines"]["SII"]["enabled"], false);
  // The new profile is selected, its name shown as written.
  EXPECT_EQ(library.selected()->id, created.id);
  EXPECT_EQ(library.title->text(), "<b>OIII</b> & friends");
  // text() returns the raw string whatever the format, so the line above would pass even if the
  // tags were rendered. With Qt's default of AutoText this name would show in bold.
  EXPECT_EQ(library.title->textFormat(), Qt::PlainText);
  EXPECT_EQ(library.rules->text(), "Ha, OIII, Hb · any active line · 80% frame coverage");

  // Cancelling stores nothing.
  answers.edit = [](AnalysisProfileEditor&) { return false; };
  library.new_button->click();
  EXPECT_EQ(stored_profiles().size(), 2u);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(Profiles, EditingRenamesAndUpdatesTogether) {
  // RGB lies outside the four known lines. It is there to show that a pass through the editor does
  // not drop it.
  const auto kept = add_profile("Ha strict", {{"Ha", LineOption(true)}, {"RGB", LineOption(true)}});
  add_profile("OIII wide");
  ProfileLibrary library;
  library.reload();
  // The edit button works on the selected profile, so the choice must be made before the click.
  library.select(kept.id);
  QSignalSpy changed(&library, &ProfileLibrary::changed);
  Answers answers;
  answers.edit = [](AnalysisProfileEditor& e) {
    e.name_edit->setText("HA Strict");
    e.aggregate->setCurrentIndex(e.aggregate->findData("all_lines"));
    return true;
  };
  answers.install();
  library.edit_button->click();
  EXPECT_EQ(answers.editor_titles, QStringList({"Edit analysis profile"}));
  EXPECT_EQ(changed.count(), 1);
  auto profiles = stored_profiles();
  EXPECT_EQ(profiles[0].name, "HA Strict");  // a change of case alone renames
  EXPECT_EQ(profiles[0].config["aggregate"], "all_lines");
  EXPECT_TRUE(profiles[0].config["lines"].contains("RGB"));
  EXPECT_EQ(library.selected()->id, kept.id);

  // A name taken by another profile stores neither the name nor the rules.
  answers.edit = [](AnalysisProfileEditor& e) {
    // Matches "OIII wide" apart from case. The earlier rename to "HA Strict" went through because
    // a profile does not clash with its own name.
    e.name_edit->setText("oiii WIDE");
    // A valid change next to the refused name: if the rules were saved separately, 50% would reach
    // the catalogue.
    e.coverage->setValue(50);
    return true;
  };
  library.edit_button->click();
  EXPECT_EQ(answers.box_texts(), QStringList({"Name already in use / Choose a unique profile name."}));
  // Compares with the state read after the first edit, names and rules together, so a half-done
  // save cannot pass.
  EXPECT_EQ(stored_profiles(), profiles);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(Profiles, EditingAProfileDeletedMeanwhileRefreshesTheList) {
  const auto gone = add_profile("Gone soon");
  add_profile("Stays");
  ProfileLibrary library;
  library.reload();
  library.select(gone.id);
  QSignalSpy changed(&library, &ProfileLibrary::changed);
  Answers answers;
  // The answerer runs this while the editor is open and before it presses Save. The profile thus
  // exists when editing starts and is gone when the result is to be stored.
  answers.edit = [this, id = gone.id](AnalysisProfileEditor&) {
    write([id](db::Session& session) { analysis_profiles::delete_profile(session, id); });
    return true;
  };
  answers.install();
  library.edit_button->click();
  EXPECT_EQ(answers.box_texts(),
            QStringList({"Profile not found / This profile no longer exists. The list has been refreshed."}));
  ASSERT_EQ(library.list->count(), 1);
  EXPECT_EQ(library.list->item(0)->text(), "Stays");
  EXPECT_EQ(stored_profiles().size(), 1u);
  // The list was reread, but this library stored nothing, so it does not announce a change.
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(Profiles, DuplicatingStoresACopyUnderANewName) {
  const auto source = add_profile("Ha strict", {{"Ha", LineOption(true, "manual", {{"22:30", "02:00"}})}});
  ProfileLibrary library;
  library.reload();
  Answers answers;
  answers.install();
  // There is no select() before this: with one profile stored, reload() leaves it selected. The
  // default `edit` changes nothing and saves, so the copy is stored just as it was offered.
  library.duplicate_button->click();
  // The copy opens under the title for editing, yet saving it adds a row and leaves the source as
  // it was, as the comparisons below show.
  EXPECT_EQ(answers.editor_titles, QStringList({"Edit analysis profile"}));
  EXPECT_EQ(answers.editor_names, QStringList({"Ha strict copy"}));
  const auto profiles = stored_profiles();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0], source);
  EXPECT_EQ(profiles[1].name, "Ha strict copy");
  EXPECT_EQ(profiles[1].config["lines"]["Ha"]["intervals"], parse_json(R"([["22:30", "02:00"]])"));
  EXPECT_EQ(library.selected()->id, profiles[1].id);
}

TEST_F(Profiles, DeletingAsksWithNoPreselectedAndLeavesNightsAlone) {
  const auto profile = add_profile("Ha strict");
  const Json copied = profile.config;
  // Stores a night that holds its own copy of the rules. insert() fills in the id, which write()
  // passes out of the session so that the night can be read again at the end.
  const int64_t night = write([&](db::Session& session) {
    db::ObservingSession block{.analysis_config = copied};
    db::insert(session, block);
    return block.id;
  });
  ProfileLibrary library;
  library.reload();
  QSignalSpy changed(&library, &ProfileLibrary::changed);
  Answers answers;
  answers.box_answer = "No";
  answers.install();
  library.delete_button->click();
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].title, "Delete analysis profile");
  EXPECT_EQ(answers.boxes[0].text,
            QString::fromUtf8("Delete “Ha strict”? Nights already configured with it keep their copied rules."));
  EXPECT_EQ(answers.boxes[0].default_button, "No");
  EXPECT_EQ(stored_profiles().size(), 1u);

  // The answer is looked up for each box, so the second click gets "Yes" without a new install().
  answers.box_answer = "Yes";
  library.delete_button->click();
  EXPECT_TRUE(stored_profiles().empty());
  // One signal over both clicks: the declined deletion announced nothing.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(library.title->text(), "No analysis profiles yet");
  const auto block = write([night](db::Session& session) { return db::get<db::ObservingSession>(session, night); });
  ASSERT_TRUE(block.has_value());
  // The night has to keep its rules in full. A link to the profile would have lost them with the
  // deletion.
  EXPECT_EQ(block->analysis_config, copied);
}

}  // namespace
