// The Equipment rail and dossier on records handed to them (no catalogue).

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "ui/equipment/equipment_browser.hpp"
#include "ui/equipment/equipment_detail.hpp"
#include "ui/equipment_support.hpp"
#include "ui/kit/states.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using equipment::EquipmentUsage;
using equipment::SetupUsage;
using equipment::Suggestion;
using filters::FilterUsage;

namespace {

using Rail = test::KitTest;

// Hands fixed records to EquipmentBrowser and EquipmentDetail and checks what they display and
// signal. The browser rebuilds its tree on set_records(), keeps the current entry if it still
// exists, falls back to the first one otherwise, and announces the result through entry_activated.
// The dossier replaces its whole surface with each show_ call, and clear() brings the empty state
// back. Because the two are tested apart, nothing here carries a selection from the rail to the
// dossier; the records are passed to each directly.
const std::vector<SetupUsage> SETUPS{{.setup_id = 4, .name = "Narrowband rig"}, {.setup_id = 9, .name = "Widefield"}};
// The camera stands before the telescopes on purpose: the rail puts Telescope above Camera, so its
// order of groups cannot be a copy of the input order.
const std::vector<EquipmentUsage> COMPONENTS{
    {.kind = "instrument", .raw_name = "ASI2600MM", .canonical_name = "ZWO ASI2600MM Pro", .frames = 30, .nights = 2},
    {.kind = "telescope", .raw_name = "EQMod Mount", .frames = 5, .nights = 1},
    {.kind = "telescope", .raw_name = "Esprit 100", .frames = 8, .nights = 1},
    {.kind = "telescope", .raw_name = test::HOSTILE.toStdString(), .frames = 1, .nights = 1},
};
const std::vector<FilterUsage> FILTERS{{.raw_name = "Ha", .lights = 10, .nights = 1}};

QStringList headings(const QTreeWidget& tree) {
  QStringList out;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
  return out;
}

TEST_F(Rail, GroupsInOrderWithCountsAndTheFirstEntryActivated) {
  EquipmentBrowser rail;
  // The spy must be attached before set_records(), because the activation of the first entry
  // happens during that call.
  QSignalSpy activated(&rail, &EquipmentBrowser::entry_activated);
  rail.set_records(SETUPS, COMPONENTS, FILTERS);

  EXPECT_EQ(headings(*rail.tree()), (QStringList{"Setups (2)", "Telescope (3)", "Camera (1)", "Filters (1)"}));
  QTreeWidgetItem* telescopes = rail.tree()->topLevelItem(1);
  // A heading has no record behind it, so it must not become the selected row.
  EXPECT_FALSE(telescopes->flags() & Qt::ItemIsSelectable);
  EXPECT_TRUE(telescopes->isExpanded());
  EXPECT_EQ(telescopes->child(0)->data(0, Qt::AccessibleTextRole).toString(), "EQMod Mount, Telescope");

  // The mount-like telescope carries the warning caption; the others do not.
  QWidget* mount_row = rail.tree()->itemWidget(telescopes->child(0), 0);
  QLabel* caption = test::label_with(*mount_row, "mount?");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->property("tone").toString(), "warning");
  // The counterpart to the check above: without it, a rail that put the caption on every telescope
  // would pass.
  EXPECT_EQ(test::label_with(*rail.tree()->itemWidget(telescopes->child(1), 0), "mount?"), nullptr);
  // An outside name is shown literally.
  QWidget* hostile_row = rail.tree()->itemWidget(telescopes->child(2), 0);
  EXPECT_EQ(hostile_row->accessibleName(), test::HOSTILE);
  // QLabel guesses the format by default and would render a name that looks like markup. Plain
  // text has to be set on each label that may carry a name from a file header.
  for (QLabel* label : hostile_row->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(activated[0][0].toString(), "setup");
  // Setups are addressed by their id written as text, not by their name, so a renamed setup keeps
  // its key.
  EXPECT_EQ(activated[0][1].toString(), "4");
  EXPECT_EQ(rail.current(), (EntryKey{"setup", "4"}));
}

TEST_F(Rail, KeepsTheCurrentEntryAcrossRebuildsAndFallsBackToTheFirst) {
  EquipmentBrowser rail;
  rail.set_records(SETUPS, COMPONENTS, FILTERS);
  EXPECT_TRUE(rail.select("telescope", "Esprit 100"));
  // An unknown name and a known name under the wrong kind both return false. Neither may disturb
  // the selection, which the check after the rebuild confirms.
  EXPECT_FALSE(rail.select("telescope", "Nothing"));
  EXPECT_FALSE(rail.select("instrument", "Esprit 100"));

  // Attached after the selections above, so the one signal it counts belongs to the rebuild alone.
  QSignalSpy activated(&rail, &EquipmentBrowser::entry_activated);
  rail.set_records(SETUPS, COMPONENTS, FILTERS);
  ASSERT_EQ(activated.size(), 1);  // re-shown after every rebuild
  EXPECT_EQ(rail.current(), (EntryKey{"telescope", "Esprit 100"}));

  // Without setups the rail starts with the telescopes; the vanished entry gives way to the first.
  rail.set_records({}, {COMPONENTS[1], COMPONENTS[0]}, {});
  EXPECT_EQ(headings(*rail.tree()), (QStringList{"Telescope (1)", "Camera (1)"}));
  EXPECT_EQ(rail.current(), (EntryKey{"telescope", "EQMod Mount"}));

  // Groups without records get no heading, so nothing is left to fall back on and the current
  // entry becomes empty rather than stale.
  rail.set_records({}, {}, {});
  EXPECT_EQ(rail.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(rail.current(), std::nullopt);
}

TEST_F(Rail, FiltersKeepTheirPlacesWhenOneIsDescribedAndTheEditedOneStaysCurrent) {
  const auto filter_names = [](const QTreeWidget& tree) {
    QStringList out;
    // Takes the last group, which is where the rail puts the filters. The tree must not be empty:
    // with no groups the index is -1 and the returned pointer null.
    const QTreeWidgetItem* group = tree.topLevelItem(tree.topLevelItemCount() - 1);
    for (int i = 0; i < group->childCount(); ++i) out << group->child(i)->data(0, Qt::UserRole + 1).toString();
    return out;
  };
  // None of these is ever given a kind. The test imitates a description purely through the changed
  // order in which the records arrive, since the order is what the rail has to resist.
  const FilterUsage ha{.raw_name = "Ha", .lights = 10}, oiii{.raw_name = "OIII", .lights = 8},
      sii{.raw_name = "SII", .lights = 5}, lum{.raw_name = "L", .lights = 2};
  EquipmentBrowser rail;
  rail.set_records({}, {}, {ha, oiii, sii});
  ASSERT_TRUE(rail.select("filter", "OIII"));

  // Described, OIII sorts after the undescribed ones; on the rail it stays where it was clicked.
  rail.set_records({}, {}, {ha, sii, oiii});
  EXPECT_EQ(filter_names(*rail.tree()), (QStringList{"Ha", "OIII", "SII"}));
  EXPECT_EQ(rail.current(), (EntryKey{"filter", "OIII"}));
  // A filter seen for the first time follows the known ones; a vanished one leaves no gap.
  rail.set_records({}, {}, {lum, sii, oiii});
  // The rail last showed Ha, OIII, SII. Ha is gone, OIII and SII keep their order, and L goes to
  // the end although it was handed in first.
  EXPECT_EQ(filter_names(*rail.tree()), (QStringList{"OIII", "SII", "L"}));
  EXPECT_EQ(rail.current(), (EntryKey{"filter", "OIII"}));
}

TEST_F(Rail, ComponentSurfaceOffersWhatTheComponentAllows) {
  const struct {
    const char* what;
    EquipmentUsage usage;
    QStringList buttons;
  } cases[] = {
      {"unconfirmed", {.kind = "telescope", .raw_name = "Esprit 100"}, {"Confirm name…", "Merge…"}},
      {"confirmed", {.kind = "telescope", .raw_name = "esprit", .canonical_name = "Esprit 100"},
       {"Confirm name…", "Take confirmation back", "Merge…"}},
      {"folds several spellings",
       {.kind = "telescope", .raw_name = "Esprit 100", .canonical_name = "Esprit 100", .raw_names = {"Esprit 100", "esprit"}},
       {"Merge…"}},
  };
  // The buttons follow from the record: a confirmed name adds the one that takes it back, while
  // two raw spellings leave only the merge, even with a confirmed name. Each case gets a new
  // dossier so that no buttons carry over.
  for (const auto& c : cases) {
    EquipmentDetail detail;
    detail.show_component(c.usage, {}, {}, {});
    EXPECT_EQ(test::button_texts(detail), c.buttons) << c.what;
  }
}

TEST_F(Rail, ComponentNotesSayWhereAProposalWouldComeFrom) {
  const std::string confirmed(equipment::FROM_CONFIRMED), mount(equipment::FROM_MOUNT);
  const struct {
    EquipmentUsage usage;
    Suggestion suggestion;
    QString note;
    QString tone;
  } cases[] = {
      {{.kind = "telescope", .raw_name = "EQMod Mount"}, {std::nullopt, mount},
       "This looks like a mount rather than a telescope. Capture software writes the mount into TELESCOP, and what "
       "the telescope actually was is not in the file.",
       "warning"},
      {{.kind = "telescope", .raw_name = "Redcat_51"}, {"RedCat 51", confirmed},
       "Looks like a near miss for “RedCat 51”, which is already confirmed for another spelling in this archive.",
       "muted"},
      {{.kind = "instrument", .raw_name = "QHY268M"}, {}, "Nothing in the archive suggests a name for this one.",
       "muted"},
  };
  // The source decides the note and its tone. The mount source warns without proposing a name, the
  // confirmed source names its proposal, and an empty suggestion says that there is none.
  for (const auto& c : cases) {
    EquipmentDetail detail;
    detail.show_component(c.usage, {}, {}, c.suggestion);
    QLabel* note = test::label_with(detail, c.note);
    ASSERT_NE(note, nullptr) << c.note.toStdString();
    EXPECT_EQ(note->property("tone").toString(), c.tone);
  }
  // A confirmed component has no note at all.
  EquipmentDetail detail;
  // A name confirmed as itself still counts as confirmed, so the empty suggestion must not produce
  // the note that an unconfirmed component would get.
  detail.show_component({.kind = "telescope", .raw_name = "R", .canonical_name = "R"}, {}, {}, {});
  EXPECT_EQ(test::label_with(detail, "Nothing in the archive suggests a name for this one."), nullptr);
}

TEST_F(Rail, CameraSurfaceListsHeaderFactsOrSaysThereAreNone) {
  const EquipmentUsage camera{.kind = "instrument", .raw_name = "ASI2600MM", .frames = 3, .lights = 2, .nights = 1};
  EquipmentDetail detail;
  detail.show_component(camera, {camera}, {{.setup_id = 1, .name = "Rig", .sessions = 2, .projects = 1}}, {},
                        equipment::CameraHeaderValues{.resolutions = {{6248, 4176}}});
  EXPECT_NE(test::label_with(detail, "Known from FITS headers"), nullptr);
  EXPECT_NE(test::label_with(detail, "6248 × 4176 px"), nullptr);
  // The plural is chosen for each number separately: 2 sessions, but 1 project.
  EXPECT_NE(test::label_with(detail, "2 sessions · 1 project"), nullptr);
  EXPECT_NE(test::label_with(detail, "3 frames"), nullptr);

  // The same camera with its 3 frames, but with an empty list of spellings. The sentence about no
  // frame header therefore depends on that list and not on the record's own counts. The header
  // values are passed but empty, which yields a sentence instead of a missing section.
  detail.show_component(camera, {}, {}, {}, equipment::CameraHeaderValues{});
  EXPECT_NE(test::label_with(detail, "No camera details were found in the FITS headers."), nullptr);
  EXPECT_NE(test::label_with(detail, "This name occurs in no frame header."), nullptr);
  EXPECT_NE(test::label_with(detail, "No named setup uses this component yet."), nullptr);
  // The previous surface is gone.
  EXPECT_EQ(test::label_with(detail, "6248 × 4176 px"), nullptr);

  // Telescopes have no camera section.
  detail.show_component({.kind = "telescope", .raw_name = "Esprit 100"}, {}, {}, {});
  EXPECT_EQ(test::label_with(detail, "Known from FITS headers"), nullptr);
}

TEST_F(Rail, SetupAndFilterSurfacesAndTheEmptyState) {
  EquipmentDetail detail;
  EXPECT_TRUE(detail.showing_empty_state());
  const auto* empty = detail.findChild<ui::kit::EmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "Nothing selected");
  EXPECT_EQ(empty->glyph_label()->text(), "🔭");

  // With all optics present, the three parts are joined into one line: the resolution, the pixel
  // size and the reducer as a factor of the focal length.
  detail.show_setup({.setup_id = 1, .name = "Rig", .camera_name = "ASI2600MM", .telescope_name = "Esprit 100",
                     .sensor_width_px = 6248, .sensor_height_px = 4176, .pixel_size_um = 3.76, .focal_reducer = 0.8});
  EXPECT_FALSE(detail.showing_empty_state());
  EXPECT_EQ(test::button_texts(detail), (QStringList{"Edit setup…", "Delete"}));
  EXPECT_NE(test::label_with(detail, "6248 × 4176 px, 3.76 µm, 0.8× focal length"), nullptr);
  EXPECT_NE(test::label_with(detail, "Setups  ·  named rig"), nullptr);
  // The dossier only signals the wish to edit; opening the dialog is left to whoever listens, so
  // one click gives one signal and no script is needed.
  QSignalSpy edit(&detail, &EquipmentDetail::edit_setup);
  ASSERT_TRUE(test::click(detail, "Edit setup…"));
  EXPECT_EQ(edit.size(), 1);

  // The second argument is empty while the record counts 4 frames, so the sentence about no frame
  // header again follows the list passed in and not the counts.
  detail.show_filter({.raw_name = "Ha", .frames = 4, .lights = 3, .nights = 1}, {});
  EXPECT_EQ(test::button_texts(detail), (QStringList{"Describe filter…", "Merge…"}));
  EXPECT_NE(test::label_with(detail, "Filters  ·  not described yet"), nullptr);
  EXPECT_NE(test::label_with(detail, "Until this filter is described, no frame taken through it can be assessed "
                                     "against its own line."),
            nullptr);
  EXPECT_NE(test::label_with(detail, "This filter occurs in no frame header."), nullptr);

  // Clearing after a filter was shown must also remove that filter's buttons, or an action could
  // be triggered with nothing selected.
  detail.clear();
  EXPECT_TRUE(detail.showing_empty_state());
  EXPECT_TRUE(test::button_texts(detail).isEmpty());
}

}  // namespace
