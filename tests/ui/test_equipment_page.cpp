// The Equipment workspace over a small catalogue: what it lists, what each action writes, when
// it tells the other pages, and what it says when the catalogue refuses.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "ui/equipment/equipment_browser.hpp"
#include "ui/equipment/equipment_detail.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/equipment/equipment_page.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/equipment/setup_dialog.hpp"
#include "ui/equipment_support.hpp"
#include "ui/guide/tours.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/window/page.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using test::fill_and_press;
using test::ModalScript;
using test::press;
using test::Shot;

namespace {

// Drives a complete EquipmentPage and checks it from three sides after an action: what the
// catalogue now holds, how often the page announced a change, and which entry is current. A test
// usually calls archive(), then open(), then selects an entry and triggers an action. Dialogs are
// answered by a ModalScript that has to exist before the action starts, and it records their
// titles and texts for later comparison. Writing through write() goes behind the page's back: the
// page neither counts it as a change nor knows of it until reload(), and several tests rely on
// that gap.
class Page : public test::EquipmentTest {
 protected:
  // Two cameras, three telescope strings (one a mount), two filters, and one setup.
  void archive() {
    shots(3, {.camera = "ASI2600MM", .telescope = "Esprit 100", .filter = "Ha 7nm", .width = 6248, .height = 4176,
              .pixel = 3.76, .binning = 1});
    shots(2, {.camera = "ASI2600MM", .telescope = "RedCat 51", .filter = "OIII", .width = 6248, .height = 4176,
              .pixel = 3.76, .binning = 1});
    // Size and pixel size are left out and the binning is 2, so this camera offers no unbinned
    // sensor values for a new setup to take over.
    shots(1, {.camera = "QHY268M", .telescope = "EQMod Mount", .filter = "OIII", .binning = 2});
    write([](db::Session& s) {
      equipment::save_setup(s, {.name = "Esprit rig", .camera_name = "ASI2600MM", .telescope_name = "Esprit 100"});
    });
  }

  EquipmentPage& open() {
    page_ = std::make_unique<EquipmentPage>();
    // Connected before the first reload(), so a page that announced a change merely for reading
    // its records would be caught by the tests that expect a count of 0.
    QObject::connect(page_.get(), &ui::window::Page::changed, [this] { ++changes; });
    page_->reload();
    return *page_;
  }

  std::optional<EntryKey> current() { return page_->browser()->current(); }
  // Stops only this helper when the entry is missing; the calling test continues with whatever
  // entry was current before.
  void select(const QString& kind, const QString& key) { ASSERT_TRUE(page_->browser()->select(kind, key)); }

  // Reads the catalogue again on each call, so a test compares what was stored and not what the
  // page still has in memory.
  std::vector<equipment::SetupUsage> stored_setups() {
    return write([](db::Session& s) { return equipment::setups(s); });
  }
  equipment::Aliases aliases() {
    return write([](db::Session& s) { return equipment::canonical_names(s); });
  }

  int changes = 0;
  // Declared after the counter, so it is destroyed before it: a signal sent while the page is torn
  // down still finds a living counter. The helpers above dereference it, so open() has to come
  // first.
  std::unique_ptr<EquipmentPage> page_;
};

QStringList headings(const QTreeWidget& tree) {
  QStringList out;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
  return out;
}

TEST_F(Page, ListsSetupsComponentsAndFiltersAndShowsTheFirst) {
  archive();
  EquipmentPage& page = open();
  EXPECT_EQ(headings(*page.browser()->tree()), (QStringList{"Setups (1)", "Telescope (3)", "Camera (2)", "Filters (2)"}));
  EXPECT_EQ(current(), (EntryKey{"setup", QString::number(stored_setups()[0].setup_id)}));
  EXPECT_NE(test::label_with(*page.detail(), "Esprit rig"), nullptr);
  // One setup, five components (three telescopes and two cameras) and two filters make 8 rows. The
  // four group headings of the rail are not rows of the model.
  EXPECT_EQ(page.model()->rowCount(), 1 + 5 + 2);
  EXPECT_EQ(page.add_setup_button()->property(ui::guide::ANCHOR_PROPERTY).toString(), "equipment.setup");

  // A component shows its spellings, the setups using it and its camera facts.
  select("instrument", "ASI2600MM");
  EXPECT_NE(test::label_with(*page.detail(), "6248 × 4176 px"), nullptr);
  // The camera's frames are added up across telescopes: 3 with the Esprit 100 and 2 with the
  // RedCat 51.
  EXPECT_NE(test::label_with(*page.detail(), "5 frames"), nullptr);
  EXPECT_NE(test::label_with(*page.detail(), "Esprit rig"), nullptr);
  select("telescope", "EQMod Mount");
  QLabel* note = test::label_with(*page.detail(), "This looks like a mount rather than a telescope. Capture software "
                                                  "writes the mount into TELESCOP, and what the telescope actually was "
                                                  "is not in the file.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->property("tone").toString(), "warning");
  select("filter", "OIII");
  EXPECT_NE(test::label_with(*page.detail(), "Filters  ·  not described yet"), nullptr);
  // Selecting entries and reading their dossiers must not make the other pages refresh.
  EXPECT_EQ(changes, 0);
}

TEST_F(Page, AnEmptyCatalogueShowsNothingSelected) {
  EquipmentPage& page = open();
  EXPECT_EQ(page.browser()->tree()->topLevelItemCount(), 0);
  EXPECT_EQ(current(), std::nullopt);
  EXPECT_TRUE(page.detail()->showing_empty_state());
  const auto* empty = page.detail()->findChild<ui::kit::EmptyState*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "Nothing selected");
  EXPECT_EQ(empty->glyph_label()->text(), "🔭");
}

TEST_F(Page, AddingASetupStoresAbsentOpticsAtZeroAndTellsTheOtherPagesOnce) {
  archive();
  EquipmentPage& page = open();
  {
    // The script is in place before the click and the catalogue is read straight after it, so the
    // dialog is opened, filled and closed within click().
    ModalScript modal({fill_and_press<SetupDialog>(
        [](SetupDialog& d) {
          EXPECT_EQ(d.windowTitle(), "New setup");
          d.name_field()->setText("Widefield");
          d.camera_choice()->setCurrentText("QHY268M");  // 2 × 2 too: nothing proposed
          d.telescope_choice()->setCurrentText("RedCat 51");
        },
        "Save")});
    page.add_setup_button()->click();
    EXPECT_EQ(modal.titles, QStringList{"New setup"});
  }
  const auto setups = stored_setups();
  // Fatal, because the next line indexes the second element and would read past the end if nothing
  // had been saved.
  ASSERT_EQ(setups.size(), 2u);
  const equipment::SetupUsage& added = setups[1];
  EXPECT_EQ(added.name, "Widefield");
  EXPECT_EQ(added.camera_name, "QHY268M");
  EXPECT_EQ(added.telescope_name, "RedCat 51");
  // Compares against four empty optionals: optics nobody entered must come back as absent. A
  // stored 0 would be a value and fail here.
  EXPECT_EQ((std::tuple{added.sensor_width_px, added.sensor_height_px, added.pixel_size_um, added.focal_reducer}),
            (std::tuple<std::optional<int64_t>, std::optional<int64_t>, std::optional<double>, std::optional<double>>{}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(current(), (EntryKey{"setup", QString::number(added.setup_id)}));

  // A cancelled dialog writes nothing and says nothing.
  {
    ModalScript modal({press("Cancel")});
    page.add_setup_button()->click();
  }
  EXPECT_EQ(stored_setups().size(), 2u);
  EXPECT_EQ(changes, 1);
}

TEST_F(Page, TheSetupDialogIsOfferedTheComponentsAndCameraFacts) {
  archive();
  EquipmentPage& page = open();
  ModalScript modal({[](QDialog& dialog) {
    // A cast to a reference throws std::bad_cast if another dialog turned up, so the step cannot
    // quietly run on the wrong one.
    auto& d = dynamic_cast<SetupDialog&>(dialog);
    QStringList cameras, telescopes;
    for (int i = 0; i < d.camera_choice()->count(); ++i) cameras << d.camera_choice()->itemText(i);
    for (int i = 0; i < d.telescope_choice()->count(); ++i) telescopes << d.telescope_choice()->itemText(i);
    EXPECT_EQ(cameras, (QStringList{"ASI2600MM", "QHY268M"}));
    // Ordered by name and not by use: EQMod Mount comes first with 1 frame, ahead of Esprit 100
    // with 3.
    EXPECT_EQ(telescopes, (QStringList{"EQMod Mount", "Esprit 100", "RedCat 51"}));
    // The first camera's unbinned values are filled in.
    EXPECT_EQ(d.width_field()->value(), 6248);
    EXPECT_EQ(d.pixel_field()->value(), 3.76);
    // Its name is another setup's: Save is refused in the dialog.
    d.name_field()->setText("Esprit rig");
    d.telescope_choice()->setCurrentText("Esprit 100");
    // True means the button was found and pressed, not that the setup was saved. The refused
    // dialog stays open, which is why the step has to reject it itself at the end.
    EXPECT_TRUE(ui::kit::press_button(d, "Save"));
    EXPECT_EQ(d.refusal()->text(), "A setup with this name already exists.");
    d.reject();
  }});
  page.add_setup_button()->click();
  EXPECT_EQ(modal.titles, QStringList{"New setup"});
  EXPECT_EQ(stored_setups().size(), 1u);
  EXPECT_EQ(changes, 0);
}

TEST_F(Page, AMasterBesideItsLightsLeavesTheCamerasSensorProposalAlone) {
  // A 2 × drizzled master of the same camera: twice the resolution at half the pixel size.
  shots(3, {.camera = "ASI2600MM", .telescope = "Esprit 100", .filter = "Ha 7nm", .width = 6248, .height = 4176,
            .pixel = 3.76, .binning = 1});
  // Both rows describe the same sensor width, 6248 × 3.76 µm = 12496 × 1.88 µm, and both claim
  // binning 1. Neither the numbers nor the binning give the master away; its type and origin are
  // what tell it apart.
  shots(1, {.camera = "ASI2600MM", .telescope = "Esprit 100", .filter = "Ha 7nm", .type = "master", .width = 12496,
            .height = 8352, .pixel = 1.88, .binning = 1, .origin = "integrated"});
  EquipmentPage& page = open();
  ModalScript modal({[](QDialog& dialog) {
    auto& d = dynamic_cast<SetupDialog&>(dialog);
    EXPECT_EQ(d.camera(), "ASI2600MM");
    EXPECT_EQ(d.width_field()->value(), 6248);
    EXPECT_EQ(d.height_field()->value(), 4176);
    EXPECT_EQ(d.pixel_field()->value(), 3.76);
    EXPECT_TRUE(d.use_button()->isEnabled());
    // One value per fact. Had the master been counted, 12496 × 8352 and 1.88 µm would show up as
    // second values here.
    EXPECT_EQ(d.header_text()->text(),
              "Resolution (NAXIS1/2): 6248 × 4176 px\nPixel size (XPIXSZ): 3.76 µm\nBinning (XBINNING/YBINNING): 1 × 1");
    d.reject();
  }});
  page.add_setup_button()->click();
  EXPECT_EQ(modal.titles, QStringList{"New setup"});
}

TEST_F(Page, ANameTakenSinceTheLastReadIsReportedNotSwallowed) {
  archive();
  EquipmentPage& page = open();
  // Written after open() and without a reload(), so the list of taken names given to the dialog
  // lacks "Widefield". The dialog lets the name pass and the refusal comes from the catalogue,
  // which is why a second dialog follows.
  write([](db::Session& s) {
    equipment::save_setup(s, {.name = "Widefield", .camera_name = "QHY268M", .telescope_name = "RedCat 51"});
  });
  ModalScript modal({fill_and_press<SetupDialog>(
                         [](SetupDialog& d) {
                           d.name_field()->setText("Widefield");
                           d.telescope_choice()->setCurrentText("Esprit 100");
                         },
                         "Save"),
                     press("OK")});
  page.add_setup_button()->click();
  EXPECT_EQ(modal.titles, (QStringList{"New setup", "Setup not saved"}));
  EXPECT_EQ(modal.texts, QStringList{"A setup with this name already exists."});
  // The two are the setup from archive() and the one written directly; the refused attempt added
  // none.
  EXPECT_EQ(stored_setups().size(), 2u);
  EXPECT_EQ(changes, 0);
}

TEST_F(Page, EditingAndDeletingTheSelectedSetup) {
  archive();
  EquipmentPage& page = open();
  const int64_t id = stored_setups()[0].setup_id;
  {
    ModalScript modal({fill_and_press<SetupDialog>(
        [](SetupDialog& d) {
          EXPECT_EQ(d.name(), "Esprit rig");  // its own name is no refusal
          d.reducer_field()->setValue(0.8);
        },
        "Save")});
    ASSERT_TRUE(test::click(*page.detail(), "Edit setup…"));
  }
  ASSERT_EQ(stored_setups().size(), 1u);
  // The same id shows that the edit updated the stored row. A delete followed by an insert could
  // break whatever refers to the setup by id.
  EXPECT_EQ(stored_setups()[0].setup_id, id);
  EXPECT_EQ(stored_setups()[0].focal_reducer, 0.8);
  EXPECT_EQ(changes, 1);

  // "No" comes first so that the setup is still there for "Yes" to delete. The count of 2 after
  // the loop is made up of the earlier edit and the one confirmed deletion.
  for (const char* answer : {"No", "Yes"}) {
    ModalScript modal({press(answer)});
    ASSERT_TRUE(test::click(*page.detail(), "Delete"));
    EXPECT_EQ(modal.titles, QStringList{"Delete setup?"});
    EXPECT_EQ(modal.texts, QStringList{"Delete Esprit rig? Existing sessions keep their raw camera and telescope "
                                       "information but lose this setup assignment."});
  }
  EXPECT_TRUE(stored_setups().empty());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(current(), (EntryKey{"telescope", "EQMod Mount"}));  // the first entry now
}

TEST_F(Page, ConfirmingAndTakingBackANameAreWritesTheOtherPagesHearOf) {
  archive();
  EquipmentPage& page = open();
  select("telescope", "Esprit 100");
  {
    ModalScript modal({fill_and_press<EquipmentDialog>(
        [](EquipmentDialog& d) {
          EXPECT_EQ(d.windowTitle(), "Telescope name");
          d.name_field()->setText("Sky-Watcher Esprit 100ED");
          d.note_field()->setText("triplet");
        },
        "OK")});
    page.confirm_name();
  }
  EXPECT_EQ(aliases().at({"telescope", "Esprit 100"}), "Sky-Watcher Esprit 100ED");
  EXPECT_EQ(changes, 1);
  // The key stays the raw spelling after a confirmation. The confirmed name changes what is shown
  // and not how the entry is addressed, so the selection survives.
  EXPECT_EQ(current(), (EntryKey{"telescope", "Esprit 100"}));
  EXPECT_NE(test::label_with(*page.detail(), "Telescope  ·  confirmed name"), nullptr);

  // Runs without a script because taking a name back asks no question.
  page.forget_name();
  EXPECT_TRUE(aliases().empty());
  EXPECT_EQ(changes, 2);
  // On an unconfirmed component it does nothing.
  page.forget_name();
  EXPECT_EQ(changes, 2);

  // A cancelled name dialog writes nothing.
  {
    ModalScript modal({press("Cancel")});
    page.confirm_name();
  }
  EXPECT_TRUE(aliases().empty());
  EXPECT_EQ(changes, 2);
}

TEST_F(Page, RecordingAComponentNoHeaderNames) {
  archive();
  EquipmentPage& page = open();
  ModalScript modal({fill_and_press<NewEquipmentDialog>(
      [](NewEquipmentDialog& d) {
        // Index 2 is the mount, as the stored key below shows. The blanks around the typed name
        // are trimmed before it is stored, and the component is recorded as an alias of the name
        // onto itself.
        d.kind_choice()->setCurrentIndex(2);
        d.name_field()->setText(" EQ6-R Pro ");
      },
      "OK")});
  page.add_component_button()->click();
  EXPECT_EQ(aliases().at({"mount", "EQ6-R Pro"}), "EQ6-R Pro");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(current(), (EntryKey{"mount", "EQ6-R Pro"}));
  EXPECT_TRUE(headings(*page.browser()->tree()).contains("Mount (1)"));
}

TEST_F(Page, MergingTheOnlyComponentOfAKindIsExplainedAndChangesNothing) {
  archive();
  EquipmentPage& page = open();
  // The self-alias makes EQ6-R the one mount in the catalogue. The page has to reload() before it
  // can be selected, and neither step counts as a change.
  write([](db::Session& s) { equipment::save_alias(s, "mount", "EQ6-R", "EQ6-R"); });
  page.reload();
  select("mount", "EQ6-R");
  ModalScript modal({press("OK")});
  page.merge_component();
  EXPECT_EQ(modal.titles, QStringList{"Merge component"});
  EXPECT_EQ(modal.texts, QStringList{"There is no other component of this type to merge into."});
  EXPECT_EQ(aliases().size(), 1u);
  EXPECT_EQ(changes, 0);
}

TEST_F(Page, MergingComponentsSelectsTheTarget) {
  archive();
  EquipmentPage& page = open();
  select("telescope", "RedCat 51");

  // Declining the confirmation writes nothing.
  const auto choose = [](const QString& target) -> ModalScript::Step {
    // The returned step runs after choose() has returned, so it must capture the target by value;
    // a reference to the parameter would dangle by then.
    return [target](QDialog& dialog) {
      auto& chooser = dynamic_cast<QInputDialog&>(dialog);
      EXPECT_EQ(chooser.labelText(), "Merge “RedCat 51” into:");
      EXPECT_EQ(chooser.comboBoxItems(), (QStringList{"EQMod Mount", "Esprit 100"}));
      // The chooser starts on the first candidate, so the test has to set "Esprit 100" explicitly.
      // The component being merged is not among its own targets.
      EXPECT_EQ(chooser.textValue(), "EQMod Mount");
      chooser.setTextValue(target);
      chooser.accept();
    };
  };
  {
    ModalScript modal({choose("Esprit 100"), press("No")});
    page.merge_component();
    EXPECT_EQ(modal.titles, (QStringList{"Merge component", "Merge components?"}));
    // Two dialogs appeared but one text was recorded: the chooser contributes a title, the
    // confirmation a title and a text.
    EXPECT_EQ(modal.texts, QStringList{"Merge “RedCat 51” into “Esprit 100”? Header values stay unchanged; CORVANE "
                                       "will treat both as one component."});
  }
  EXPECT_TRUE(aliases().empty());
  EXPECT_EQ(changes, 0);

  {
    ModalScript modal({choose("Esprit 100"), press("Yes")});
    page.merge_component();
  }
  // A merge is stored as an alias from the merged spelling to the target. The frames keep "RedCat
  // 51", while the rail now counts two telescopes where there were three.
  EXPECT_EQ(aliases().at({"telescope", "RedCat 51"}), "Esprit 100");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(current(), (EntryKey{"telescope", "Esprit 100"}));
  EXPECT_TRUE(headings(*page.browser()->tree()).contains("Telescope (2)"));
  // The merged component folds two spellings: only "Merge…" is offered.
  EXPECT_EQ(test::button_texts(*page.detail()), QStringList{"Merge…"});
}

TEST_F(Page, AddingAFilterSelectsItAndAFilterTakenMeanwhileIsExplained) {
  archive();
  EquipmentPage& page = open();
  const auto new_filter = [](const QString& name) {
    return fill_and_press<FilterDialog>(
        [name](FilterDialog& d) {
          EXPECT_EQ(d.windowTitle(), "New filter");
          d.name_field()->setText(name);
        },
        "Save");
  };
  {
    ModalScript modal({new_filter("UV/IR  cut")});
    page.add_filter_button()->click();
  }
  EXPECT_EQ(changes, 1);
  // The name was typed with two blanks and is stored with one. Selection has to use the stored
  // form, or the new filter would not be found in the rail.
  EXPECT_EQ(current(), (EntryKey{"filter", "UV/IR cut"}));
  // The step entered nothing but a name, so the kind and the 89 nm were worked out from that name.
  EXPECT_NE(test::label_with(*page.detail(), "broadband, 89 nm"), nullptr);

  // Another writer took the name after the page read its list: the catalogue refuses, and says so.
  write([](db::Session& s) { filters::create_filter(s, "SII 3nm", {.kind = "narrowband"}); });
  {
    // The page's list predates "SII 3nm", so the dialog accepts the name and the catalogue refuses
    // it, ignoring case. Both titles read "New filter" because the message reuses the dialog's
    // title.
    ModalScript modal({new_filter("sii 3nm"), press("OK")});
    page.add_filter_button()->click();
    EXPECT_EQ(modal.titles, (QStringList{"New filter", "New filter"}));
    EXPECT_EQ(modal.texts, QStringList{"A filter with this name already exists."});
  }
  EXPECT_EQ(changes, 1);
}

TEST_F(Page, DescribingAndMergingFilters) {
  archive();
  EquipmentPage& page = open();
  select("filter", "Ha 7nm");
  {
    ModalScript modal({press("Save")});  // the name's suggestion as it stands
    page.describe_filter();
  }
  const auto described = write([](db::Session& s) { return filters::filter_usage(s); });
  const auto ha = std::find_if(described.begin(), described.end(), [](const auto& f) { return f.raw_name == "Ha 7nm"; });
  // Must be fatal: the iterator is dereferenced right after it.
  ASSERT_NE(ha, described.end());
  EXPECT_EQ(ha->kind, "narrowband");
  EXPECT_EQ(changes, 1);
  // The blank before "nm" matters. The raw name is "Ha 7nm", so this text can only come from the
  // saved description and not from the name in the headers.
  EXPECT_NE(test::label_with(*page.detail(), "Ha 7 nm"), nullptr);

  {
    ModalScript modal({[](QDialog& dialog) {
                         auto& chooser = dynamic_cast<QInputDialog&>(dialog);
                         EXPECT_EQ(chooser.comboBoxItems(), QStringList{"OIII"});
                         chooser.accept();
                       },
                       press("Yes")});
    page.merge_filter();
    EXPECT_EQ(modal.titles, (QStringList{"Merge filter", "Merge components?"}));
  }
  // One change for the description and one for the merge. The chooser and the confirmation do not
  // count by themselves.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(current(), (EntryKey{"filter", "OIII"}));
  // The filters form the last group of the rail, and the merged spelling no longer has an entry of
  // its own, so two have become one.
  EXPECT_EQ(headings(*page.browser()->tree()).last(), "Filters (1)");
}

TEST_F(Page, JoinsTheWindowAsTheFiltersSection) {
  const ui::window::Workspaces& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(ui::window::Section::FILTERS));
  QWidget parent;
  // The unique_ptr owns the page although it is given a parent. It is declared after the parent
  // and thus destroyed first; the page then detaches itself, and the parent does not delete it a
  // second time.
  std::unique_ptr<ui::window::Page> page(workspaces.create(ui::window::Section::FILTERS, {}, &parent));
  ASSERT_NE(dynamic_cast<EquipmentPage*>(page.get()), nullptr);
  EXPECT_TRUE(page->offers(ui::window::Page::Member::RELOAD));
  EXPECT_FALSE(page->offers(ui::window::Page::Member::SHUTDOWN));
}

}  // namespace
