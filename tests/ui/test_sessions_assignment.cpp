// The bulk assignment dialog on groups built by hand: starting choices, chips, the outcome and
// what Apply would write; and once against a catalogue, through the page's own write.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"
#include "ui/nights/assignment_dialog.hpp"

using namespace corvane;
using namespace corvane::ui::nights;
using session_assignment::AssignedId;

namespace {

// A group of blocks carrying the given ids (none: unassigned).
template <class G>
G group(std::vector<std::pair<AssignedId, int64_t>> distribution, AssignedId suggestion = {}) {
  // Fills the fields that rig and position groups share; rig() and place() add the ones that make
  // up the group's key.
  G g;
  // The block count is the sum over the distribution, so {{1, 2}, {nullopt, 1}} makes 3 blocks.
  // This has to come before the distribution is moved away below.
  for (const auto& [id, count] : distribution) g.blocks += count;
  g.nights = 1;
  // Ten lights a block, which lets the texts be checked by hand: 3 blocks read "Lights: 30".
  g.lights = 10 * g.blocks;
  // First and last night are the same, so the detail line shows one date until a test moves one of
  // them.
  g.first_night = "2024-03-02";
  g.last_night = "2024-03-02";
  g.distribution = std::move(distribution);
  g.suggestion = suggestion;
  return g;
}

// Telescope and focal length are fixed, so the camera alone keeps two rigs apart. Groups in one
// dialog need different cameras, as setup_choices() is looked up by all three values.
RigGroup rig(std::optional<std::string> camera, std::vector<std::pair<AssignedId, int64_t>> distribution,
             AssignedId suggestion = {}) {
  RigGroup g = group<RigGroup>(std::move(distribution), suggestion);
  g.instrument = std::move(camera);
  g.telescope = "Esprit 100";
  g.focal_length_mm = 550.0;
  return g;
}

// Either coordinate may be missing on its own; the title test uses that.
PositionGroup place(std::optional<double> latitude, std::optional<double> longitude,
                    std::vector<std::pair<AssignedId, int64_t>> distribution, AssignedId suggestion = {}) {
  PositionGroup g = group<PositionGroup>(std::move(distribution), suggestion);
  g.latitude = latitude;
  g.longitude = longitude;
  return g;
}

const Choices SETUPS = {{1, "A"}, {2, "B"}, {3, "S"}};
// Site ids start at 11, away from the setup ids 1 to 3, so an id that ends up in the wrong list
// shows.
const Choices SITES = {{11, "Home"}, {12, "Dark site"}};

using AssignmentDialogTest = test::KitTest;

// findText() gives -1 for a text that is not there, and setting that index clears the combo. A
// changed entry text therefore shows up as a wrong outcome in the checks after it.
int index_of(const QComboBox* combo, const QString& text) { return combo->findText(text); }

TEST_F(AssignmentDialogTest, AnEmptyCatalogueOffersNothingToApply) {
  AssignmentsDialog dialog(AssignmentInputs{});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Assign setups and sites"));
  // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo() asks
  // whether the child would appear together with the dialog.
  EXPECT_TRUE(dialog.no_blocks_caption()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.no_setups_caption()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.no_sites_caption()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.position_cards().empty());
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Nothing would change."));
  EXPECT_FALSE(dialog.replacement()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.apply_button()->isEnabled());
  // The reason for the disabled button is read from the label next to it inside apply_action().
  EXPECT_EQ(dialog.apply_action()->findChild<QLabel*>()->text(), QStringLiteral("Choose a setup or a site first."));
  // A click on a disabled button does nothing, so the result keeps its starting value, which is
  // Rejected.
  dialog.apply_button()->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_GE(dialog.minimumWidth(), 760);
  EXPECT_GE(dialog.minimumHeight(), 560);
}

TEST_F(AssignmentDialogTest, CardsStartAtWhatTheirBlocksCarry) {
  AssignmentsDialog dialog(AssignmentInputs{
      .rig_groups = {rig("ZWO ASI2600MM Pro", {{1, 4}}), rig(std::nullopt, {{std::nullopt, 7}})}, .setups = SETUPS});
  ASSERT_EQ(dialog.rig_cards().size(), 2u);
  const GroupCard* a = dialog.rig_cards()[0];
  EXPECT_EQ(a->combo->currentText(), QStringLiteral("A"));
  EXPECT_EQ(a->chip->text(), QStringLiteral("Assigned"));
  EXPECT_EQ(a->chip->property("chip").toString(), QStringLiteral("good"));
  const GroupCard* none = dialog.rig_cards()[1];
  EXPECT_EQ(none->combo->currentText(), QStringLiteral("Not assigned"));
  EXPECT_EQ(none->chip->text(), QStringLiteral("Not assigned"));
  EXPECT_EQ(none->chip->property("chip").toString(), QStringLiteral("danger"));
  EXPECT_EQ(none->combo->accessibleName(), QStringLiteral("Camera not stated  ·  Esprit 100"));
  // Three setups and "Not assigned". A group whose blocks all agree is not offered "Keep as is",
  // which would make five.
  EXPECT_EQ(none->combo->count(), 4);
  EXPECT_GE(none->combo->minimumWidth(), 240);
  // Every chip is as wide as the widest state word.
  EXPECT_EQ(a->chip->minimumWidth(), chip_words_width());
  // The lower bound is checked on one card and the upper on the other; together they stand for one
  // fixed width that does not jump when the word changes.
  EXPECT_EQ(none->chip->maximumWidth(), chip_words_width());
  // Both cards stand for their groups as they are: an entry each, nothing to apply.
  EXPECT_EQ(dialog.setup_choices().size(), 2u);
  // An entry in setup_choices() is not yet a change: Apply depends on whether a choice differs
  // from what the blocks carry.
  EXPECT_FALSE(dialog.apply_button()->isEnabled());
  EXPECT_FALSE(dialog.no_setups_caption()->isVisibleTo(&dialog));
}

TEST_F(AssignmentDialogTest, TheOutcomeCountsChangedAndReplacedBlocks) {
  AssignmentsDialog dialog(AssignmentInputs{.rig_groups = {rig("Cam", {{std::nullopt, 7}}), rig("Other", {{1, 3}})},
                                            .position_groups = {place(48.13741, 11.57549, {{std::nullopt, 2}})},
                                            .setups = SETUPS,
                                            .sites = SITES});
  GroupCard* empty = dialog.rig_cards()[0];
  // Setting the index from code sends the same change signal as a user's choice, so chip, summary
  // and button follow at once.
  empty->combo->setCurrentIndex(index_of(empty->combo, "A"));
  EXPECT_EQ(empty->chip->text(), QStringLiteral("Will change"));
  EXPECT_EQ(empty->chip->property("chip").toString(), QStringLiteral("accent"));
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 7"));
  // The 7 blocks carried no setup before, so they gain one and nothing is replaced.
  EXPECT_FALSE(dialog.replacement()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.apply_button()->isEnabled());

  // Going back to the starting choice takes the 7 blocks out of the count again; only the 3 of the
  // other rig remain below.
  empty->combo->setCurrentIndex(index_of(empty->combo, "Not assigned"));
  GroupCard* on_a = dialog.rig_cards()[1];
  on_a->combo->setCurrentIndex(index_of(on_a->combo, "B"));
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 3"));
  // All 3 blocks carried setup 1 and get 2, so each counts as changed and as replaced.
  EXPECT_EQ(dialog.replacement()->text(),
            QStringLiteral("Of those, blocks that already carried a different answer and have it replaced: 3"));
  EXPECT_TRUE(dialog.replacement()->isVisibleTo(&dialog));

  GroupCard* home = dialog.position_cards()[0];
  // The title rounds to four decimals, 11.57549 to 11.5755, while the key looked up below keeps
  // the full value.
  EXPECT_EQ(home->combo->accessibleName(), QStringLiteral("48.1374, 11.5755"));
  home->combo->setCurrentIndex(index_of(home->combo, "Home"));
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 3  ·  Blocks that get a site: 2"));

  const auto setups = dialog.setup_choices();
  EXPECT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups.at(session_assignment::RigKey{"Other", "Esprit 100", 550.0}), AssignedId{2});
  // The rig put back to "Not assigned" still has an entry, with an empty id.
  EXPECT_EQ(setups.at(session_assignment::RigKey{"Cam", "Esprit 100", 550.0}), AssignedId{});
  EXPECT_EQ(dialog.site_choices().at(session_assignment::PositionKey{48.13741, 11.57549}), AssignedId{11});

  dialog.apply_button()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AssignmentDialogTest, MixedAndPartlyAssignedGroupsAreKeptUntilSomeoneChooses) {
  AssignmentsDialog dialog(AssignmentInputs{
      .rig_groups = {rig("Partly", {{1, 2}, {std::nullopt, 1}}), rig("Mixed", {{1, 2}, {2, 1}})}, .setups = SETUPS});
  GroupCard* partly = dialog.rig_cards()[0];
  GroupCard* mixed = dialog.rig_cards()[1];
  EXPECT_EQ(partly->combo->currentText(), QStringLiteral("Keep as is"));
  // No value means "Keep as is" and leaves the group out of setup_choices(). That differs from
  // "Not assigned", which yields an entry with an empty id and would clear the blocks.
  EXPECT_EQ(partly->chosen(), std::nullopt);
  EXPECT_EQ(partly->chip->text(), QStringLiteral("Partly assigned"));
  EXPECT_EQ(partly->chip->property("chip").toString(), QStringLiteral("warning"));
  EXPECT_EQ(mixed->combo->currentText(), QStringLiteral("Keep as is"));
  EXPECT_EQ(mixed->chip->text(), QStringLiteral("Mixed"));
  // Nothing would be cleared: neither group is part of the result.
  EXPECT_TRUE(dialog.setup_choices().empty());
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Nothing would change."));
  EXPECT_EQ(dialog.apply_action()->findChild<QLabel*>()->text(), QStringLiteral("Choose a setup or a site first."));

  // Choosing for one of them writes that group only.
  mixed->combo->setCurrentIndex(index_of(mixed->combo, "B"));
  EXPECT_EQ(dialog.setup_choices().size(), 1u);
  // Of the 3 blocks, 2 carry A and 1 already carries B. Only the 2 change, and both had another
  // answer before.
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 2"));
  EXPECT_EQ(dialog.replacement()->text(),
            QStringLiteral("Of those, blocks that already carried a different answer and have it replaced: 2"));
  // Going back to "Keep as is" has to remove the entry, or the group would still be written.
  mixed->combo->setCurrentIndex(index_of(mixed->combo, "Keep as is"));
  EXPECT_TRUE(dialog.setup_choices().empty());
}

TEST_F(AssignmentDialogTest, AssigningAutomaticallyFillsOnlyWhatTheProposalsCover) {
  AssignmentsDialog dialog(AssignmentInputs{
      .rig_groups = {rig("Proposed", {{std::nullopt, 2}, {3, 1}}, 3), rig("Taken", {{std::nullopt, 2}, {1, 1}}, 3),
                     rig("By hand", {{std::nullopt, 1}})},
      .setups = SETUPS});
  GroupCard* by_hand = dialog.rig_cards()[2];
  // Chosen before the automatic pass, to show that the pass leaves a choice made by hand alone.
  by_hand->combo->setCurrentIndex(index_of(by_hand->combo, "B"));
  dialog.assign_automatically();
  EXPECT_EQ(dialog.rig_cards()[0]->combo->currentText(), QStringLiteral("S"));
  // One block of this group already carries setup 1 and the proposal is 3. Filling in the proposal
  // would replace that answer, so the group is kept.
  EXPECT_EQ(dialog.rig_cards()[1]->combo->currentText(), QStringLiteral("Keep as is"));
  EXPECT_EQ(by_hand->combo->currentText(), QStringLiteral("B"));
  // 2 unassigned blocks of the first group and 1 set by hand. The block already on S does not
  // count, and the kept group adds nothing.
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 3"));
  EXPECT_FALSE(dialog.replacement()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.automatic_note()->isVisibleTo(&dialog));

  // A second click finds nothing left to fill in and says so, until the next choice.
  dialog.assign_automatically();
  EXPECT_TRUE(dialog.automatic_note()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.automatic_note()->text().startsWith(QStringLiteral("Nothing to assign automatically")));
  // The second pass adds nothing but also takes nothing back.
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Blocks that get a setup: 3"));
  by_hand->combo->setCurrentIndex(index_of(by_hand->combo, "A"));
  EXPECT_FALSE(dialog.automatic_note()->isVisibleTo(&dialog));
}

TEST_F(AssignmentDialogTest, AssigningAutomaticallyWithNoProposalSaysSo) {
  AssignmentsDialog dialog(AssignmentInputs{.rig_groups = {rig("Unknown", {{std::nullopt, 2}})}, .setups = SETUPS});
  dialog.assign_automatically();
  EXPECT_EQ(dialog.summary()->text(), QStringLiteral("Nothing would change."));
  EXPECT_TRUE(dialog.automatic_note()->isVisibleTo(&dialog));
}

// Plain TEST without the widget fixture, as these functions only turn groups into text or order
// them.
TEST(AssignmentTexts, TitlesAndDetailsOfGroups) {
  RigGroup bare = rig(std::nullopt, {{std::nullopt, 1}});
  bare.telescope.reset();
  // A whole number loses its decimals, "530 mm", while 382.5 below keeps its one.
  bare.focal_length_mm = 530.0;
  EXPECT_EQ(rig_title(bare), QStringLiteral("Camera not stated  ·  Optic not stated"));
  EXPECT_EQ(group_detail(bare, bare.focal_length_mm),
            QStringLiteral("530 mm  ·  Capture blocks: 1  ·  Nights: 1  ·  Lights: 10  ·  2024-03-02"));
  RigGroup span = rig("Cam", {{1, 3}});
  span.last_night = "2024-04-01";
  span.nights = 2;
  // The focal length comes from the argument and not from the group, whose own value is still 550.
  EXPECT_EQ(group_detail(span, 382.5),
            QStringLiteral("382.5 mm  ·  Capture blocks: 3  ·  Nights: 2  ·  Lights: 30  ·  2024-03-02 to 2024-04-01"));
  RigGroup undated = rig("Cam", {{1, 3}});
  undated.first_night.clear();
  undated.last_night.clear();
  // Without a focal length argument and without dates both parts drop out, separators included.
  EXPECT_EQ(group_detail(undated), QStringLiteral("Capture blocks: 3  ·  Nights: 1  ·  Lights: 30"));

  EXPECT_EQ(position_title(place(std::nullopt, std::nullopt, {})), QStringLiteral("No coordinates in the header"));
  // One coordinate alone is no position and reads like none at all.
  EXPECT_EQ(position_title(place(48.0, std::nullopt, {})), QStringLiteral("No coordinates in the header"));
  EXPECT_EQ(position_title(place(-23.23, 16.36, {})), QStringLiteral("-23.2300, 16.3600"));

  // The group without coordinates comes last, whatever its size.
  const auto ordered = coordinates_first({place(std::nullopt, std::nullopt, {{std::nullopt, 9}}),
                                          place(1.0, 2.0, {{std::nullopt, 3}}), place(3.0, 4.0, {{std::nullopt, 2}})});
  EXPECT_EQ(ordered[0].latitude, 1.0);
  EXPECT_EQ(ordered[1].latitude, 3.0);
  // This group has 9 blocks and was first in the input, yet it ends behind those with 3 and 2.
  EXPECT_EQ(ordered[2].latitude, std::nullopt);
}

}  // namespace
