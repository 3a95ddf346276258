// The selection half of the stacking tab over a real catalogue: what a new panel shows and reads,
// the default selection and its figures and warnings, the status of a saved snapshot, and saving,
// renaming, refusing and deleting plans.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "db/errors.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/stacking_panel_support.hpp"

namespace corvane::test {
namespace {

using ui::stacking::StackingPlanPanel;

class StackingSelection : public StackingPanelTest {};

// set_project only notes which project is meant and empties the panel when it changes;
// ensure_loaded does the reading, and does not repeat it while the project stays the same. The
// test walks through these states in turn: no project, set but unread, loaded, another project,
// and one that cannot be found.
TEST_F(StackingSelection, ReadsItsProjectOnlyWhenShownAndKeepsItWhileTheSameProjectIsSet) {
  open();
  EXPECT_EQ(panel->status_label->text(), "Open this tab to prepare a stacking selection.");
  EXPECT_FALSE(panel->save_button->isEnabled());

  panel->set_project(project_);
  EXPECT_FALSE(panel->loaded());
  EXPECT_EQ(panel->tree->topLevelItemCount(), 0);
  EXPECT_EQ(panel->status_label->text(), "Open this tab to prepare a stacking selection.");

  panel->ensure_loaded();
  ASSERT_TRUE(panel->loaded());
  ASSERT_EQ(panel->tree->topLevelItemCount(), 2);
  // One line is unchecked so that the selection differs from the default. If the same project were
  // read again, the check mark would come back and the comparison with chosen would fail.
  group_item(dated_, "Duo · OIII")->setCheckState(0, Qt::Unchecked);
  const auto chosen = panel->checked_keys();
  panel->set_project(project_);  // the same project: nothing is read again
  panel->ensure_loaded();
  EXPECT_EQ(panel->checked_keys(), chosen);

  const int64_t other = [&] {
    const int64_t id = project({.name = "IC 434"});
    db().commit();
    return id;
  }();
  // A different project clears the old figures at once, before anything is read, so one project's
  // numbers do not stand under another.
  panel->set_project(other);
  EXPECT_FALSE(panel->loaded());
  EXPECT_EQ(panel->tree->topLevelItemCount(), 0);
  EXPECT_EQ(panel->group_model->rowCount(), 0);
  EXPECT_EQ(metric("Raw subframes"), "0");

  panel->set_project(9999);  // a project that no longer exists
  panel->ensure_loaded();
  EXPECT_EQ(panel->status_label->text(), "No project selection is available.");
  // A name is typed so that an empty name field cannot be the cause of the disabled button; what
  // holds it back is that no selection was read for the project.
  panel->name_edit->setText("Anything");
  EXPECT_FALSE(panel->save_button->isEnabled());
}

TEST_F(StackingSelection, DefaultSelectionFiguresAndWarningsFollowTheTree) {
  const int64_t inactive = [&] {
    const Json config{{"lines", Json{{"Ha", Json{{"enabled", true}}}, {"OIII", Json{{"enabled", false}}}}}};
    const int64_t b = night_block(project_, "2025-02-06", config);
    // The frame is kept for both lines, so it is the switched-off OIII in the night's
    // configuration that leaves that line unchecked, not a lack of accepted subframes.
    keep(raw_light(b, "n2/a.fits", "2025-02-06T19:00:00+00:00", 300, "Duo"), {{"Ha", true}, {"OIII", true}});
    db().commit();
    return b;
  }();
  open(project_);
  // Every active line is chosen; the inactive one is offered with its note.
  QTreeWidgetItem* off = group_item(inactive, "Duo · OIII");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->checkState(0), Qt::Unchecked);
  EXPECT_EQ(off->toolTip(1), "This line is inactive in the night's analysis configuration.");
  EXPECT_EQ(group_item(inactive, "Duo · Ha")->checkState(0), Qt::Checked);
  EXPECT_EQ(group_item(dated_, "Duo · OIII")->checkState(0), Qt::Checked);
  // The dated session gives two subframes and two lines, the undated one and the added night give
  // one of each: 2 + 1 + 1 = 4 for both figures, with one table row per line.
  EXPECT_EQ(metric("Nights"), "3");
  EXPECT_EQ(metric("Raw subframes"), "4");
  EXPECT_EQ(metric("Signal lines"), "4");
  EXPECT_EQ(panel->group_model->rowCount(), 4);
  EXPECT_EQ(panel->warning_label->text(), "1 assessed subframe is excluded.\n1 subframe has not been assessed.");

  // Unchecking a session unchecks its lines, and everything follows at once.
  session_item(dated_)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(group_item(dated_, "Duo · Ha")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(group_item(dated_, "Duo · OIII")->checkState(0), Qt::Unchecked);
  // Without the dated session 4 - 2 leaves two subframes and two lines. Row 0 then belongs to the
  // undated session, so the added night is looked up at row 1.
  EXPECT_EQ(metric("Raw subframes"), "2");
  EXPECT_EQ(metric("Signal lines"), "2");
  EXPECT_EQ(panel->group_model->rowCount(), 2);
  EXPECT_EQ(panel->group_model->index(1, 0).data().toString(), "2025-02-06");
  EXPECT_EQ(panel->warning_label->text(), "All selected catalogue files are currently reachable.");

  // A name of blanks cannot be saved; nothing kept chosen cannot be saved either.
  panel->name_edit->setText("   ");
  EXPECT_FALSE(panel->save_button->isEnabled());
  panel->name_edit->setText("Final");
  EXPECT_TRUE(panel->save_button->isEnabled());
  // The dated session is already off, so unchecking the other two empties the selection. The name
  // is still "Final", which leaves the empty selection as the reason for the disabled button.
  for (const int64_t block : {undated_, inactive}) session_item(block)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(panel->checked_keys().empty());
  EXPECT_EQ(panel->warning_label->text(), "No stacking-ready subframe is selected.");
  EXPECT_FALSE(panel->save_button->isEnabled());
}

// The status compares the present selection and its judgements with the stored snapshot instead of
// remembering that something was touched, which is why checking a line again brings the matching
// text back.
TEST_F(StackingSelection, SavedSnapshotStatusFollowsTogglesAndRejudgedFrames) {
  open(project_);
  EXPECT_EQ(panel->status_label->text(), "This selection has not been saved yet.");
  EXPECT_EQ(panel->save_button->text(), "Save plan");
  EXPECT_FALSE(panel->delete_button->isEnabled());
  save_as("Final");
  ASSERT_TRUE(panel->loaded_plan_id().has_value());
  EXPECT_EQ(panel->plan_combo->currentText(), "Final");
  EXPECT_EQ(panel->save_button->text(), "Update plan");
  EXPECT_TRUE(panel->delete_button->isEnabled());
  EXPECT_EQ(panel->status_label->text(), "The saved snapshot still matches the current analysis.");

  const QString changed = "The selection or its analysis has changed since this snapshot was saved.";
  group_item(dated_, "Duo · OIII")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(panel->status_label->text(), changed);
  group_item(dated_, "Duo · OIII")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(panel->status_label->text(), "The saved snapshot still matches the current analysis.");

  // A frame judged again since: the plan stays chosen after a reload and no longer matches.
  keep(ha_only_, {{"Ha", false}, {"OIII", false}});
  db().commit();
  // The new judgement was written past the panel, so the panel has to read again to see it. The
  // chosen plan and its name survive that reload, and just the comparison comes out differently.
  panel->reload();
  EXPECT_TRUE(panel->loaded_plan_id().has_value());
  EXPECT_EQ(panel->name_edit->text(), "Final");
  EXPECT_EQ(panel->status_label->text(), changed);
}

TEST_F(StackingSelection, TheChosenPlanIsShownAgainAfterAnotherProjectAndARestart) {
  const int64_t other = [&] {
    const int64_t id = project({.name = "IC 434"});
    db().commit();
    return id;
  }();
  open(project_);
  group_item(dated_, "Duo · OIII")->setCheckState(0, Qt::Unchecked);
  save_as("Ha only");
  const auto saved_keys = panel->checked_keys();
  ASSERT_NE(saved_keys, panel->preview()->default_keys());
  // Without this click save_as would rename the loaded plan instead of adding a second one.
  panel->new_button->click();
  save_as("Everything");
  // "Everything" was saved last, so going back to "Ha only" shows that the plan chosen last is
  // remembered, not the one saved last.
  panel->plan_combo->setCurrentIndex(panel->plan_combo->findText("Ha only"));

  const auto shows_ha_only = [&] {
    EXPECT_EQ(panel->plan_combo->currentText(), "Ha only");
    EXPECT_EQ(panel->name_edit->text(), "Ha only");
    EXPECT_EQ(panel->checked_keys(), saved_keys);
    EXPECT_EQ(panel->save_button->text(), "Update plan");
    EXPECT_EQ(panel->status_label->text(), "The saved snapshot still matches the current analysis.");
  };
  panel->set_project(other);  // the tab shows another project, then this one again
  panel->ensure_loaded();
  EXPECT_EQ(panel->plan_combo->currentText(), "Unsaved selection");
  panel->set_project(project_);
  panel->ensure_loaded();
  shows_ha_only();
  open(project_);  // a new panel, as after a restart
  shows_ha_only();

  // "New" forgets the choice; a remembered plan deleted meanwhile falls back to the default.
  panel->new_button->click();
  open(project_);
  EXPECT_EQ(panel->plan_combo->currentText(), "Unsaved selection");
  panel->plan_combo->setCurrentIndex(panel->plan_combo->findText("Everything"));
  // Deletes through the domain functions, behind the panel's back, so that the remembered plan no
  // longer exists when the next panel opens.
  stacking_plans::delete_plan(db(), project_, *panel->loaded_plan_id());
  db().commit();
  open(project_);
  EXPECT_FALSE(panel->loaded_plan_id().has_value());
  EXPECT_EQ(panel->plan_combo->currentText(), "Unsaved selection");
  EXPECT_EQ(panel->checked_keys(), panel->preview()->default_keys());
}

// What a save does depends on the loaded plan: with one loaded it updates that plan, name
// included, and without one it adds a plan. Names within a project are compared without regard to
// case.
TEST_F(StackingSelection, SavingRenamesInPlaceRefusesACaseVariantAndDeletesAfterAYes) {
  open(project_);
  save_as("Final");
  const int64_t final_id = *panel->loaded_plan_id();
  panel->new_button->click();
  EXPECT_FALSE(panel->loaded_plan_id().has_value());
  EXPECT_TRUE(panel->name_edit->text().isEmpty());
  save_as("Draft");
  const int64_t draft_id = *panel->loaded_plan_id();

  // Renamed while loaded: the same plan under its new, cleaned name.
  panel->name_edit->setText("  Draft   two ");
  // "  Draft   two " loses its outer blanks and the inner run shrinks to one, giving "Draft two".
  // The id stays draft_id and the count stays two, which tells a rename from a second plan.
  panel->save_button->click();
  EXPECT_EQ(panel->loaded_plan_id(), draft_id);
  ASSERT_EQ(panel->plans().size(), 2U);
  EXPECT_EQ(panel->name_edit->text(), "Draft two");

  // Another plan's name in another case: refused, nothing stored, nothing changed.
  answer("OK");
  panel->name_edit->setText("FINAL");
  panel->save_button->click();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].title, "Plan name already used");
  EXPECT_EQ(asked[0].text, "Choose another name for this project's stacking plan.");
  EXPECT_EQ(panel->loaded_plan_id(), draft_id);
  EXPECT_EQ(panel->name_edit->text(), "FINAL");
  // Read from the catalogue rather than from the panel's list, so that anything stored by the
  // refused save would show.
  const auto stored = stacking_plans::plans(db(), project_);
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[0].name, "Draft two");

  // Delete asks with No as default; No keeps the plan, Yes returns to an unsaved default selection.
  asked.clear();
  answer("No");
  panel->delete_button->click();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].title, "Delete stacking plan?");
  EXPECT_EQ(asked[0].text, "Delete \u201cDraft two\u201d? No raw file or assessment will be changed.");
  EXPECT_TRUE(asked[0].no_is_default);
  EXPECT_EQ(panel->plans().size(), 2U);
  answer("Yes");
  // Moves the selection off the default first; otherwise the return to the default after the
  // deletion could not be told from nothing having happened.
  group_item(dated_, "Duo · OIII")->setCheckState(0, Qt::Unchecked);
  panel->delete_button->click();
  EXPECT_FALSE(panel->loaded_plan_id().has_value());
  ASSERT_EQ(panel->plans().size(), 1U);
  EXPECT_EQ(panel->plans()[0].id, final_id);
  EXPECT_EQ(panel->checked_keys(), panel->preview()->default_keys());
  EXPECT_EQ(panel->status_label->text(), "This selection has not been saved yet.");
}

TEST_F(StackingSelection, ASaveRefusedByABusyCatalogueReachesTheHandlerAndKeepsTheState) {
  open(project_);
  panel->name_edit->setText("Final");
  {
    const HeldCatalogue held(db().engine_ptr());
    // click() runs the save before it returns, so the exception comes out of the call itself: the
    // panel does not swallow it. The typed name has to survive, so that the person can simply try
    // again.
    EXPECT_THROW(panel->save_button->click(), db::CatalogueBusy);
  }
  EXPECT_FALSE(panel->loaded_plan_id().has_value());
  EXPECT_EQ(panel->name_edit->text(), "Final");
  EXPECT_TRUE(panel->plans().empty());
  EXPECT_TRUE(stacking_plans::plans(db(), project_).empty());
}

}  // namespace
}  // namespace corvane::test
