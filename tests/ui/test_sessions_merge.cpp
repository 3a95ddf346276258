// The session merge dialog against planners answered by the test: what the choice of blocks,
// the kept block and an earlier merge show, and what the dialog reports back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "ui/kit_support.hpp"
#include "ui/nights/session_merge_dialog.hpp"

using namespace corvane;
using namespace corvane::ui::nights;
using night_summaries::NightSummary;
using session_merge::MergeRecord;
using session_merge::SessionMergePlan;
using session_merge_undo::UndoPlan;

namespace {

// Only the values that a test varies are parameters; night, project and instrument are the same
// for each block. A null `first` stands for a block without a capture time, and an empty `zone`
// leaves the time without a site clock.
NightSummary block(int64_t id, int64_t lights, const std::string& filters = "Ha",
                   std::optional<std::string> first = "2026-08-07T22:15:03", std::optional<std::string> zone = {}) {
  NightSummary b;
  b.session_id = id;
  b.night = "2026-08-07";
  b.project_name = "M 42";
  b.instrument = "ZWO ASI2600MM Pro";
  b.lights = lights;
  b.filters = filters;
  b.first_captured_at = std::move(first);
  b.timezone = std::move(zone);
  return b;
}

// The planner and the tests share `answer` and `calls`. A test sets `answer`, changes the
// selection and reads what the dialog made of it. The planner holds a pointer to the fixture, so a
// dialog must not outlive the test that built it.
class MergeDialogTest : public test::KitTest {
 protected:
  // A planner that records its calls and answers with `answer`, or with a plain possible plan.
  MergePlanner planner() {
    // Capturing `this` instead of copying `answer` lets a test change the reply after the dialog
    // has been built; it is read afresh on each call.
    return [this](int64_t kept, const std::vector<int64_t>& sources) {
      calls.emplace_back(kept, sources);
      if (answer) return *answer;
      // This plan has no blockers, and its counts do not depend on the blocks chosen. That is why
      // 52 frames and 40 lights turn up in the outcome whatever the selection holds.
      SessionMergePlan plan;
      plan.frames = 52;
      plan.lights = 40;
      return plan;
    };
  }
  // One selection change, as a drag or a shift-click makes it.
  static void select_rows(QTableWidget* table, std::initializer_list<int> rows) {
    // All rows go into one selection before it is applied. Applying them one at a time with
    // ClearAndSelect would leave just the last row chosen. The Rows flag widens each column 0
    // index to its full row, and an empty list clears the selection.
    QItemSelection selection;
    for (const int row : rows) selection.select(table->model()->index(row, 0), table->model()->index(row, 0));
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // The order of the chooser is read from the session ids stored as item data, not from its
  // labels, because two blocks can have the same label.
  static std::vector<int64_t> keep_order(const SessionMergeDialog& dialog) {
    std::vector<int64_t> ids;
    for (int i = 0; i < dialog.keep->count(); ++i) ids.push_back(dialog.keep->itemData(i).toLongLong());
    return ids;
  }

  std::optional<SessionMergePlan> answer;
  // Each entry is the kept id followed by the ids to be merged into it, in the order in which the
  // dialog asked.
  std::vector<std::pair<int64_t, std::vector<int64_t>>> calls;
};

TEST_F(MergeDialogTest, OpensOnTheMergeTabWithNothingChosen) {
  SessionMergeDialog dialog({block(1, 40), block(2, 12)}, planner(), {});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge capture blocks"));
  EXPECT_EQ(dialog.tabs->currentIndex(), 0);
  EXPECT_EQ(dialog.tabs->tabText(1), QStringLiteral("Earlier merges"));
  EXPECT_EQ(dialog.outcome->text(), QStringLiteral("Select at least two capture blocks."));
  EXPECT_FALSE(dialog.merge_button->isEnabled());
  // The dialog is never shown here, so isVisible() would be false for each of its widgets.
  // isVisibleTo() asks instead whether the button would appear once the dialog does.
  EXPECT_FALSE(dialog.undo_button->isVisibleTo(&dialog));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dialog.table->item(1, 0)->data(Qt::UserRole).toLongLong(), 2);

  select_rows(dialog.table, {0});
  EXPECT_EQ(keep_order(dialog), (std::vector<int64_t>{1}));
  EXPECT_EQ(dialog.outcome->text(), QStringLiteral("Select at least two capture blocks."));
  EXPECT_FALSE(dialog.merge_button->isEnabled());
  // With one row chosen the chooser already lists the block, but there is nothing to merge into
  // it, so no plan exists.
  EXPECT_EQ(dialog.plan(), std::nullopt);
}

TEST_F(MergeDialogTest, TheKeepChooserPutsTheMostLightsFirstAndHoldsItsChoice) {
  // Blocks 1 and 3 tie at 40 lights and block 2 has 12, which gives the order 1, 3, 2. Block 2 has
  // no filter and block 3 no time, so the labels show both substitutes.
  SessionMergeDialog dialog({block(1, 40), block(2, 12, ""), block(3, 40, "Ha", std::nullopt)}, planner(), {});
  select_rows(dialog.table, {0, 1, 2});
  EXPECT_EQ(keep_order(dialog), (std::vector<int64_t>{1, 3, 2}));
  EXPECT_EQ(dialog.keep->itemText(0), QStringLiteral("22:15 · Ha · 40 lights"));
  EXPECT_EQ(dialog.keep->itemText(1), QStringLiteral("- · Ha · 40 lights"));
  EXPECT_EQ(dialog.keep->itemText(2), QStringLiteral("22:15 · no filter · 12 lights"));
  EXPECT_EQ(dialog.target_id(), 1);
  // The sources come as 2, 3 although the chooser lists 3 before 2: the order by lights is for the
  // chooser alone.
  EXPECT_EQ(dialog.source_ids(), (std::vector<int64_t>{2, 3}));
  ASSERT_FALSE(calls.empty());
  // Just the latest call is compared, so the test does not fix how often the dialog plans while a
  // selection settles.
  EXPECT_EQ(calls.back(), (std::pair<int64_t, std::vector<int64_t>>{1, {2, 3}}));
  EXPECT_EQ(dialog.outcome->text(),
            QStringLiteral("2 capture blocks will be merged into the kept one: 52 frames, 40 lights."));
  EXPECT_TRUE(dialog.merge_button->isEnabled());

  // Index 1 is block 3. Choosing it must cause a new plan with the roles exchanged: 3 is kept, 1
  // and 2 are the sources.
  dialog.keep->setCurrentIndex(1);
  EXPECT_EQ(calls.back(), (std::pair<int64_t, std::vector<int64_t>>{3, {1, 2}}));
  // Dropping a block that is not kept keeps the kept one.
  dialog.table->selectionModel()->select(dialog.table->model()->index(1, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  // Blocks 1 and 3 remain, and 1 would lead the chooser by default. Getting 3 shows that the
  // earlier choice survives the change of selection.
  EXPECT_EQ(dialog.target_id(), 3);
  EXPECT_EQ(dialog.source_ids(), (std::vector<int64_t>{1}));
  // The selected ids include the kept block, unlike the sources, and follow the ids and not the
  // choice.
  EXPECT_EQ(dialog.selected_session_ids(), (std::vector<int64_t>{1, 3}));
}

TEST_F(MergeDialogTest, BlockersAndNotesAreSentencesOnePerLine) {
  SessionMergeDialog dialog({block(1, 40), block(2, 12, "OIII"), block(3, 5)}, planner(), {});
  // Blockers take the place of the summary sentence, while notes follow it. A key without a
  // sentence of its own is shown as it stands, so that an unfamiliar blocker still gives a reason
  // for the disabled button.
  const struct {
    std::vector<std::string> blockers;
    std::vector<std::string> notes;
    QString outcome;
    bool possible;
  } cases[] = {
      {{"different_filter"},
       {},
       QStringLiteral("The filter in effect is not the same. Give the capture blocks the same filter first (Assign a "
                      "filter…), then merge them."),
       false},
      {{"different_setup", "different_site", "different_analysis"},
       {},
       QStringLiteral("They have different setups assigned. Make the setup the same first; CORVANE will not choose "
                      "between two.\nThey have different sites assigned. Make the site the same first; CORVANE will "
                      "not choose between two.\nThey have different analysis choices for the night. Make them the "
                      "same first."),
       false},
      {{"a_new_key"}, {}, QStringLiteral("a_new_key"), false},
      {{},
       {"site_adopted", "filter_stated", "plans_change"},
       QStringLiteral("1 capture block will be merged into the kept one: 1 frame, 1 light.\nThe capture block that "
                      "is kept has no site; it takes over the one of the others.\nThe headers do not agree about the "
                      "filter, so the merged capture block states “Ha” itself. Frames a later scan adds are filed "
                      "under it too.\n3 saved stacking plans name a capture block that goes away; they will show as "
                      "changed."),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome.toStdString());
    SessionMergePlan plan;
    plan.blockers = c.blockers;
    plan.notes = c.notes;
    // One frame and one light bring out the singular wording, while the three affected plans below
    // bring out the plural one. The filter name of the target is what the note puts in quotes.
    plan.frames = 1;
    plan.lights = 1;
    plan.plans_affected = 3;
    plan.target = session_merge::SessionRef{.session_id = 1, .filter_name = "Ha"};
    answer = plan;
    // The rows of the previous case are still selected. Without clearing them first, choosing the
    // same two again would be no change, the planner would not be asked, and the old outcome would
    // stay.
    select_rows(dialog.table, {});
    select_rows(dialog.table, {0, 1});
    EXPECT_EQ(dialog.outcome->text(), c.outcome);
    EXPECT_EQ(dialog.merge_button->isEnabled(), c.possible);
  }
  EXPECT_EQ(note_text(QStringLiteral("other"), SessionMergePlan{}), QStringLiteral("other"));
  // A plan without a filter name leaves the quotes empty; the sentence is still formed.
  EXPECT_TRUE(note_text(QStringLiteral("filter_stated"), SessionMergePlan{})
                  .startsWith(QStringLiteral("The headers do not agree about the filter, so the merged capture block "
                                             "states “” itself.")));
}

TEST_F(MergeDialogTest, MergeAcceptsWithTheChoiceAndNoUndo) {
  // Block 2 has more lights than block 1, so it is the kept one without the chooser being touched.
  SessionMergeDialog dialog({block(1, 12), block(2, 40)}, planner(), {});
  select_rows(dialog.table, {0, 1});
  dialog.merge_button->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.target_id(), 2);
  EXPECT_EQ(dialog.source_ids(), (std::vector<int64_t>{1}));
  // Merge and undo both close the dialog as accepted. The caller tells them apart by this value,
  // which is empty for a merge.
  EXPECT_EQ(dialog.undo_requested(), std::nullopt);
}

TEST_F(MergeDialogTest, BlockTimesAreOnTheSitesClock) {
  // The four blocks cover a time without a zone, a UTC time with a known zone, text that is no
  // time, and a zone name that does not exist.
  SessionMergeDialog dialog(
      {block(1, 40, "Ha", "2026-08-07T22:15:03"), block(2, 12, "Ha", "2026-08-07T22:15:03+00:00", "Europe/Berlin"),
       block(3, 12, "Ha", "not a time"), block(4, 1, "Ha", "2026-08-07T22:15:03", "Not/AZone")},
      planner(), {});
  EXPECT_EQ(dialog.table->item(0, 0)->text(), QStringLiteral("22:15"));
  // Berlin is two hours ahead of UTC in August, so 22:15 UTC reads 00:15 on the site's clock.
  EXPECT_EQ(dialog.table->item(1, 0)->text(), QStringLiteral("00:15"));
  EXPECT_EQ(dialog.table->item(2, 0)->text(), QStringLiteral("-"));
  // An unknown zone does not cost the block its time: the hour is shown as it was written.
  EXPECT_EQ(dialog.table->item(3, 0)->text(), QStringLiteral("22:15"));
  EXPECT_EQ(dialog.table->item(0, 2)->text(), QStringLiteral("Ha"));
  EXPECT_EQ(dialog.table->item(0, 4)->text(), QStringLiteral("none"));
}

class MergeHistoryTest : public MergeDialogTest {
 protected:
  // The blockers are read when the dialog asks, so a test can let an undo become impossible
  // between the selection and the press.
  UndoPlanner undo_planner() {
    return [this](const std::string& batch) {
      undo_calls.push_back(batch);
      UndoPlan plan;
      plan.batch = batch;
      plan.blockers = undo_blockers;
      return plan;
    };
  }
  // The newer merge comes first. The second record has no night, which makes the table show its
  // dash.
  static std::vector<MergeRecord> records() {
    return {MergeRecord{.batch = "b2",
                        .night = "2026-08-07",
                        .sources = 2,
                        .frames = 30,
                        .merged_at = "2026-08-07T21:03:04.5+00:00"},
            MergeRecord{.batch = "b1", .sources = 1, .frames = 4, .merged_at = "2026-08-01T09:00:00+00:00"}};
  }
  std::vector<std::string> undo_blockers;
  std::vector<std::string> undo_calls;
};

TEST_F(MergeHistoryTest, AnEmptyHistorySaysSoAndOffersNothing) {
  SessionMergeDialog dialog({block(1, 40)}, planner(), {}, nullptr, undo_planner());
  dialog.tabs->setCurrentIndex(1);
  EXPECT_EQ(dialog.history_note->text(), QStringLiteral("No capture blocks of this night have been merged."));
  // The two buttons change places with the tab. Undo is offered here but stays disabled, as there
  // is no record to choose.
  EXPECT_TRUE(dialog.undo_button->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.merge_button->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.undo_button->isEnabled());
}

TEST_F(MergeHistoryTest, AnUndoIsPlannedAgainWhenPressed) {
  SessionMergeDialog dialog({block(1, 40)}, planner(), records(), nullptr, undo_planner());
  // The time is cut to the minute: 21:03:04.5+00:00 becomes 21:03, without seconds, fraction or
  // offset.
  EXPECT_EQ(dialog.history->item(0, 3)->text(), QStringLiteral("2026-08-07 21:03"));
  EXPECT_EQ(dialog.history->item(1, 0)->text(), QStringLiteral("-"));
  EXPECT_EQ(dialog.history->item(0, 0)->data(Qt::UserRole).toString(), QStringLiteral("b2"));
  dialog.tabs->setCurrentIndex(1);
  const QString resting = QStringLiteral(
      "Undoing puts the merged capture blocks back with the frames they held. Frames added afterwards stay in the "
      "merged block.");
  EXPECT_EQ(dialog.history_note->text(), resting);
  EXPECT_FALSE(dialog.undo_button->isEnabled());

  // A later merge of the block has to go first.
  undo_blockers = {"later_merge"};
  select_rows(dialog.history, {0});
  EXPECT_EQ(dialog.chosen_batch(), "b2");
  EXPECT_EQ(dialog.history_note->text(),
            QStringLiteral("Undo the later merges of this capture block first, starting with the newest."));
  EXPECT_FALSE(dialog.undo_button->isEnabled());
  // Clicking a disabled button does nothing. Rejected is also the result of a dialog that was
  // never closed, so the empty undo request is checked as well.
  dialog.undo_button->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.undo_requested(), std::nullopt);

  // Possible when chosen, refused by the time it is pressed: the note says why.
  undo_blockers.clear();
  select_rows(dialog.history, {1});
  EXPECT_EQ(dialog.history_note->text(), resting);
  ASSERT_TRUE(dialog.undo_button->isEnabled());
  // Changing the list sends the dialog no signal, so the button is still enabled from the plan
  // made at the selection. Only planning again on the press can find these blockers.
  undo_blockers = {"target_gone", "id_taken"};
  // Counting from here leaves out the calls made by the selections and pins the press to exactly
  // one new plan.
  const size_t before = undo_calls.size();
  dialog.undo_button->click();
  EXPECT_EQ(undo_calls.size(), before + 1);
  EXPECT_EQ(dialog.undo_requested(), std::nullopt);
  EXPECT_EQ(dialog.history_note->text(),
            QStringLiteral("The merged capture block no longer exists. Undo is unavailable.\nAn original capture block "
                           "ID is already in use. Undo is unavailable."));

  // The dialog does not notice that the blockers are gone. Leaving the tab and coming back has to
  // leave the button usable again, or the click below would do nothing.
  undo_blockers.clear();
  dialog.tabs->setCurrentIndex(0);
  dialog.tabs->setCurrentIndex(1);
  dialog.undo_button->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The record chosen before the refusal is still the chosen one after the change of tabs.
  EXPECT_EQ(dialog.undo_requested(), "b1");
}

TEST(MergeTexts, EveryKnownKeyHasASentence) {
  // An unknown key comes back unchanged, so a result that differs from its key proves that a
  // sentence exists. A new blocker key needs an entry in this list to be covered.
  for (const char* key :
       {"nothing_selected", "unknown_session", "same_session", "no_project", "different_project", "different_night",
        "different_filter", "different_rig", "different_setup", "different_site", "different_analysis", "later_merge",
        "unknown_record", "target_gone", "id_taken", "history_changed", "project_changed"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(blocker_text(QString::fromLatin1(key)), QString::fromLatin1(key));
    EXPECT_TRUE(blocker_text(QString::fromLatin1(key)).endsWith(QLatin1Char('.')));
  }
  EXPECT_EQ(blocker_text(QStringLiteral("unheard_of")), QStringLiteral("unheard_of"));
  EXPECT_EQ(merge_time("2026-08-07T21:03:04.5+00:00"), QStringLiteral("2026-08-07 21:03"));
}

}  // namespace
