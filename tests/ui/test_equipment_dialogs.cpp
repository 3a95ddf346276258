// The dialogs of the Equipment workspace on their own: filter description, setup with its
// sensor proposal, confirming a name and recording a component.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/equipment/setup_dialog.hpp"
#include "ui/equipment_support.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using equipment::CameraHeaderValues;
using filters::FilterUsage;

namespace {

using Dialogs = test::KitTest;

// (line, bandwidth) of every ticked row.
std::vector<std::pair<QString, double>> ticked(const FilterDialog& dialog) {
  std::vector<std::pair<QString, double>> out;
  // Keeps the order of the dialog's rows, so comparing the result also checks that order.
  for (const LineRow* row : dialog.line_rows()) {
    if (row->check()->isChecked()) out.emplace_back(row->line(), row->bandwidth()->value());
  }
  return out;
}

// Saves through the dialog's own button; whether it closed as accepted.
bool save(QDialog& dialog) {
  // Clears the result of an earlier save on the same dialog; otherwise an old Accepted could pass
  // for success when this save is refused.
  dialog.setResult(QDialog::Rejected);
  EXPECT_TRUE(ui::kit::press_button(dialog, "Save"));
  return dialog.result() == QDialog::Accepted;
}

// The cases run from most to least telling: "Ha 7nm" gives line and bandwidth, "Duo" gives two
// lines at 6.0 nm, "L-eXtreme" is matched to published passbands, and "Filter 3" gives no line but
// still opens as a single-line kind.
TEST_F(Dialogs, AnUndescribedFilterOpensFromWhatItsNameSuggests) {
  const QString from_name = "Prefilled from the filter name. The name is a hint, not a specification - the bandwidth "
                            "decides which subframes get discarded.";
  const struct {
    std::string name;
    QString kind_label;
    std::vector<std::pair<QString, double>> lines;
    QString hint;
  } cases[] = {
      {"Ha 7nm", "Narrowband, single line", {{"Ha", 7.0}}, from_name},
      {"Duo", "Dual narrowband (two lines in one exposure)", {{"Ha", 6.0}, {"OIII", 6.0}}, from_name},
      {"L-eXtreme", "Dual narrowband (two lines in one exposure)", {{"Ha", 7.0}, {"OIII", 7.0}},
       "Prefilled from the manufacturer's published passbands. Check it against the filter you actually own - product "
       "lines get revised, and two filters can share a name."},
      {"Filter 3", "Narrowband, single line", {}, "The name says nothing usable. Please describe the filter."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterDialog dialog(FilterUsage{.raw_name = c.name, .frames = 3, .lights = 2, .nights = 1});
    EXPECT_EQ(dialog.windowTitle(), QString::fromStdString("Filter: " + c.name));
    EXPECT_EQ(dialog.kind_choice()->currentText(), c.kind_label);
    EXPECT_EQ(ticked(dialog), c.lines);
    EXPECT_EQ(dialog.hint()->text(), c.hint);
    // The hint label is disabled while it only informs and enabled when it gives a refusal, as the
    // refusal test below checks.
    EXPECT_FALSE(dialog.hint()->isEnabled());
    EXPECT_TRUE(dialog.lines_group()->isVisibleTo(&dialog));
    // The overall width belongs to kinds without lines, so it cannot be edited while a line kind
    // is chosen.
    EXPECT_FALSE(dialog.width_field()->isEnabled());
    EXPECT_NE(test::label_with(dialog, "3 frames, including 2 lights, in 1 session."), nullptr);
  }
}

TEST_F(Dialogs, SavingAFilterDescriptionReturnsItsValues) {
  FilterDialog dialog(FilterUsage{.raw_name = "Ha 7nm"});
  ASSERT_TRUE(save(dialog));
  // The centre wavelength was not in the name; the dialog adds it from the line it ticked.
  filters::Description expected{.kind = "narrowband",
                                .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}})};
  EXPECT_EQ(dialog.result_values(), expected);

  // Broadband hides the lines: the result has no lines but the width, whatever was ticked.
  dialog.kind_choice()->setCurrentIndex(dialog.kind_choice()->findData("broadband"));
  EXPECT_FALSE(dialog.lines_group()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.width_field()->isEnabled());
  dialog.shown_as_field()->setText("  Ha wide  ");
  // The expected value sets no lines, so equality proves that the ticked Ha row is left out. The
  // width of 89.0 is the dialog's own value, as the test does not enter one.
  EXPECT_EQ(dialog.result_values(),
            (filters::Description{.kind = "broadband", .effective_width_nm = 89.0, .display_name = "Ha wide"}));
  dialog.shown_as_field()->setText("   ");
  // A name of blanks only is stored as absent and not as an empty string.
  EXPECT_EQ(dialog.result_values().display_name, std::nullopt);
}

TEST_F(Dialogs, ADescribedFilterOpensFromItsDescriptionWithoutHint) {
  // The lines are given in an order other than the dialog's, and their bandwidths come as a
  // number, as null and as the text "3", which has to be read as 3.0.
  FilterDialog dialog(FilterUsage{.raw_name = "SHO",
                                  .kind = "multi",
                                  .display_name = "Tri-band",
                                  .lines = Json::array({Json{{"line", "SII"}, {"bandwidth_nm", 4.5}},
                                                        Json{{"line", "OIII"}, {"bandwidth_nm", nullptr}},
                                                        Json{{"line", "Ha"}, {"bandwidth_nm", "3"}}})});
  EXPECT_EQ(dialog.kind_choice()->currentData().toString(), "multi");
  // Rows stay in their own order; a line without bandwidth keeps the field's 6.0 nm.
  EXPECT_EQ(ticked(dialog), (std::vector<std::pair<QString, double>>{{"Ha", 3.0}, {"OIII", 6.0}, {"SII", 4.5}}));
  EXPECT_EQ(dialog.shown_as_field()->text(), "Tri-band");
  EXPECT_FALSE(dialog.hint()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.line_rows()[0]->check()->text(), "Ha  (656.3 nm)");
  EXPECT_FALSE(dialog.line_rows()[3]->bandwidth()->isEnabled());  // Hb unticked
}

// Names are compared trimmed and without regard to case, so "HA  " collides with the existing
// "Ha". The last case has a free name and fails only because a dual kind has no line ticked.
TEST_F(Dialogs, SaveRefusalsKeepTheDialogOpenWithTheReason) {
  const struct {
    const char* name;
    const char* kind;
    QString refusal;
  } cases[] = {
      {"  ", "broadband", "A filter needs a name."},
      {"ha", "broadband", "A filter with this name already exists. Choose another name."},
      {"HA  ", "broadband", "A filter with this name already exists. Choose another name."},
      {"Ha 3nm", "dual", "Select at least one line for this kind."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag opens the dialog for a new filter, and the list holds the names already taken.
    FilterDialog dialog(FilterUsage{}, nullptr, true, {"Ha", "OIII"});
    EXPECT_EQ(dialog.windowTitle(), "New filter");
    EXPECT_EQ(dialog.kind_choice()->currentData().toString(), "broadband");
    dialog.name_field()->setText(c.name);
    dialog.kind_choice()->setCurrentIndex(dialog.kind_choice()->findData(c.kind));
    EXPECT_FALSE(save(dialog));
    EXPECT_EQ(dialog.hint()->text(), c.refusal);
    EXPECT_TRUE(dialog.hint()->isEnabled());
  }
  FilterDialog dialog(FilterUsage{}, nullptr, true, {"Ha"});
  dialog.name_field()->setText("  UV/IR \t cut ");
  EXPECT_TRUE(save(dialog));
  // Blanks at the ends are removed and a run of inner whitespace becomes one space, so the tab
  // between the words does not end up in the name.
  EXPECT_EQ(dialog.filter_name(), "UV/IR cut");

  // An undescribed filter whose name says nothing cannot be saved as a line kind without a line.
  FilterDialog vague(FilterUsage{.raw_name = "Filter 3"});
  EXPECT_FALSE(save(vague));
  EXPECT_EQ(vague.hint()->text(), "Select at least one line for this kind.");
}

// Setup dialog ---------------------------------------------------------------------------------

const std::map<std::string, CameraHeaderValues> HEADERS{
    {"ASI2600MM", {.resolutions = {{6248, 4176}}, .pixel_sizes_um = {3.76}, .binnings = {{1, 1}}}},
    {"QHY268M", {.resolutions = {{6280, 4210}}, .pixel_sizes_um = {3.76}, .binnings = {{1, 1}, {2, 2}}}},
    {"ASI533MC", {.resolutions = {{3008, 3008}}}},
};
// "Canon" has no entry in HEADERS and stands for a camera without known sensor values; the first
// name is the one a new setup starts with.
const QStringList CAMERAS{"ASI2600MM", "QHY268M", "ASI533MC", "Canon"};

// Bundles the three sensor fields so that one comparison checks them together and a failure shows
// the whole state.
struct Sensor {
  int width;
  int height;
  double pixel;
  bool operator==(const Sensor&) const = default;
};
// A field at 0 means that the value is not stated.
Sensor sensor(const SetupDialog& d) {
  return {d.width_field()->value(), d.height_field()->value(), d.pixel_field()->value()};
}
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Sensor; without it a failure would print raw bytes.
void PrintTo(const Sensor& s, std::ostream* out) { *out << s.width << "×" << s.height << " " << s.pixel; }

// Binning decides first: once 2 × 2 was seen, alone or beside 1 × 1, nothing is proposed, while no
// recorded binning counts as unbinned. After that each value stands alone, so two resolutions drop
// width and height but the single pixel size of 2.9 is still proposed.
TEST_F(Dialogs, SensorProposalsOnlyFromUnambiguousUnbinnedValues) {
  using equipment::CameraHeaderValues;
  const struct {
    const char* what;
    CameraHeaderValues values;
    SensorProposal expected;
  } cases[] = {
      {"one of each, unbinned", HEADERS.at("ASI2600MM"), {6248, 4176, 3.76}},
      {"no binning recorded", {.resolutions = {{100, 50}}, .pixel_sizes_um = {2.9}}, {100, 50, 2.9}},
      {"also 2 × 2", HEADERS.at("QHY268M"), {}},
      {"only 2 × 2", {.resolutions = {{100, 50}}, .binnings = {{2, 2}}}, {}},
      {"two resolutions", {.resolutions = {{100, 50}, {50, 25}}, .pixel_sizes_um = {2.9}}, {std::nullopt, std::nullopt, 2.9}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(propose_sensor(c.values), c.expected) << c.what;
}

TEST_F(Dialogs, ANewSetupTakesTheCamerasProposalAndKeepsWhatWasTyped) {
  SetupDialog dialog(CAMERAS, {"Esprit 100"}, std::nullopt, nullptr, HEADERS);
  EXPECT_EQ(dialog.windowTitle(), "New setup");
  EXPECT_EQ(dialog.camera(), "ASI2600MM");
  // The proposal for the preselected camera is filled in on opening, without any switch of camera.
  EXPECT_EQ(sensor(dialog), (Sensor{6248, 4176, 3.76}));
  EXPECT_TRUE(dialog.use_button()->isEnabled());
  EXPECT_EQ(dialog.header_text()->text(),
            "Resolution (NAXIS1/2): 6248 × 4176 px\nPixel size (XPIXSZ): 3.76 µm\nBinning (XBINNING/YBINNING): 1 × 1");

  // Also seen at 2 × 2: nothing is proposed and the automatic values go; the button says why.
  dialog.camera_choice()->setCurrentText("QHY268M");
  // The zeros replace 6248 × 4176 and 3.76, which were filled in automatically; left in place,
  // they would describe the wrong camera.
  EXPECT_EQ(sensor(dialog), (Sensor{0, 0, 0.0}));
  EXPECT_FALSE(dialog.use_button()->isEnabled());
  EXPECT_EQ(dialog.use_button()->toolTip(), "Only unambiguous values from unbinned frames can be transferred.");

  // A value typed by hand survives camera switches; the automatic ones follow the camera.
  dialog.camera_choice()->setCurrentText("ASI2600MM");
  // From here on the pixel size counts as typed. The next camera, with a resolution but no pixel
  // size, changes the first two fields to 3008 and leaves 4.63 alone; Canon then resets only those
  // two.
  dialog.pixel_field()->setValue(4.63);
  dialog.camera_choice()->setCurrentText("ASI533MC");
  EXPECT_EQ(sensor(dialog), (Sensor{3008, 3008, 4.63}));
  dialog.camera_choice()->setCurrentText("Canon");
  EXPECT_EQ(sensor(dialog), (Sensor{0, 0, 4.63}));
  EXPECT_EQ(dialog.header_text()->text(), "No sensor values are known from this camera's FITS headers.");
  // The tooltip explains values that are known but ambiguous. Here none are known, and the header
  // text already says so.
  EXPECT_EQ(dialog.use_button()->toolTip(), "");

  // Everything at 0 answers four nulls.
  dialog.pixel_field()->setValue(0.0);
  EXPECT_EQ(dialog.sensor_width_px(), std::nullopt);
  EXPECT_EQ(dialog.sensor_height_px(), std::nullopt);
  EXPECT_EQ(dialog.pixel_size_um(), std::nullopt);
  // The reducer was not touched in this test, so its starting value also has to answer null.
  EXPECT_EQ(dialog.focal_reducer(), std::nullopt);
}

TEST_F(Dialogs, AnEditedSetupChangesOnlyWhenTheButtonIsPressed) {
  // Only the width is stored; height and pixel size are unset and therefore open as 0.
  const equipment::SetupUsage setup{.setup_id = 3, .name = "Rig", .camera_name = "Canon", .telescope_name = "Esprit 100",
                                    .color = "#123456", .sensor_width_px = 5000, .focal_reducer = 0.8};
  SetupDialog dialog(CAMERAS, {"Esprit 100"}, setup, nullptr, HEADERS);
  EXPECT_EQ(dialog.windowTitle(), "Edit setup");
  EXPECT_EQ(dialog.camera(), "Canon");
  EXPECT_EQ(dialog.color(), "#123456");
  EXPECT_EQ(sensor(dialog), (Sensor{5000, 0, 0.0}));

  dialog.camera_choice()->setCurrentText("ASI2600MM");
  // A stored setup is not filled in on a camera change, not even in its empty fields, so looking
  // through the cameras cannot alter saved values.
  EXPECT_EQ(sensor(dialog), (Sensor{5000, 0, 0.0}));
  dialog.use_button()->click();
  EXPECT_EQ(sensor(dialog), (Sensor{6248, 4176, 3.76}));
  // Pressing again for a camera with only a resolution overwrites that and clears the
  // automatically filled pixel size.
  dialog.camera_choice()->setCurrentText("ASI533MC");
  dialog.use_button()->click();
  // The 3.76 came from the other camera by way of the button, so it must not remain beside the new
  // resolution.
  EXPECT_EQ(sensor(dialog), (Sensor{3008, 3008, 0.0}));
  // The reducer is not among the header values and keeps its stored 0.8 through both presses.
  EXPECT_EQ(dialog.focal_reducer(), 0.8);
}

// The last constructor argument lists the names already in use, and the telescope list is empty,
// so the telescope has to be typed.
TEST_F(Dialogs, SetupSaveNeedsTheTextsAndAFreeName) {
  SetupDialog dialog(CAMERAS, {}, std::nullopt, nullptr, HEADERS, {"Widefield"});
  dialog.name_field()->setText("Widefield");
  EXPECT_EQ(dialog.telescope(), "");
  // The name is already taken at this point, yet no refusal appears: the missing telescope stops
  // the save before the name is compared.
  EXPECT_FALSE(save(dialog));  // no telescope: stays open without a word
  EXPECT_FALSE(dialog.refusal()->isVisibleTo(&dialog));

  // setEditText enters free text, so a telescope that is not in the list is accepted; its outer
  // blanks are gone when it is read back.
  dialog.telescope_choice()->setEditText("  RedCat 51 ");
  EXPECT_FALSE(save(dialog));
  EXPECT_TRUE(dialog.refusal()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.refusal()->text(), "A setup with this name already exists.");

  dialog.name_field()->setText(" Widefield 2 ");
  EXPECT_TRUE(save(dialog));
  EXPECT_EQ(dialog.name(), "Widefield 2");
  EXPECT_EQ(dialog.telescope(), "RedCat 51");
  // No colour was chosen in this test, so this is the one the dialog gives a new setup.
  EXPECT_EQ(dialog.color(), "#8b6fcf");
}

// Name and new-component dialogs ------------------------------------------------------------------

TEST_F(Dialogs, TheNameDialogShowsTheEvidenceAndPrefillsTheProposal) {
  // A single night checks the singular "1 session" in the evidence sentence.
  const equipment::EquipmentUsage spelling{.kind = "telescope", .raw_name = "Redcat_51", .frames = 12, .lights = 10, .nights = 1};
  // The proposal pairs the name with its origin, and the origin selects the sentence that explains
  // it.
  EquipmentDialog dialog(spelling, {"RedCat 51", std::string(equipment::FROM_CONFIRMED)});
  EXPECT_EQ(dialog.windowTitle(), "Telescope name");
  EXPECT_EQ(dialog.name_field()->text(), "RedCat 51");
  EXPECT_NE(test::label_with(dialog, "12 frames, including 10 lights, across 1 session."), nullptr);
  EXPECT_NE(test::label_with(dialog, "Proposed because it is a near miss for “RedCat 51”, which you have already "
                                     "confirmed for another spelling in this archive."),
            nullptr);
  dialog.name_field()->setText("   ");
  // The button follows the trimmed name: three blanks count as empty and disable it.
  EXPECT_FALSE(dialog.ok_button()->isEnabled());
  dialog.name_field()->setText(" RedCat 51 ");
  dialog.note_field()->setText("  ");
  EXPECT_TRUE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.name(), "RedCat 51");
  // A note of blanks only is returned as absent, as with the filter's display name.
  EXPECT_EQ(dialog.note(), std::nullopt);

  // Without a proposal the confirmed name, else the raw name, fills the field.
  EquipmentDialog camera({.kind = "instrument", .raw_name = "ASI294", .canonical_name = "ZWO ASI294MC"}, {});
  // The stored kind "instrument" is worded as Camera, the same pairing the new-component dialog
  // offers.
  EXPECT_EQ(camera.windowTitle(), "Camera name");
  EXPECT_EQ(camera.name_field()->text(), "ZWO ASI294MC");
  EquipmentDialog odd({.kind = "rotator", .raw_name = test::HOSTILE.toStdString()}, {});
  // A kind without a wording of its own appears under its raw key, which is why the title starts
  // with a small letter.
  EXPECT_EQ(odd.windowTitle(), "rotator name");
  EXPECT_EQ(odd.name_field()->text(), test::HOSTILE);
  // Names come from file headers. A QLabel left on its automatic format would render text that
  // looks like markup, so plain text is required to show the name exactly as recorded.
  EXPECT_EQ(test::label_with(odd, test::HOSTILE)->textFormat(), Qt::PlainText);
}

TEST_F(Dialogs, TheNewComponentDialogOffersTheFourKinds) {
  NewEquipmentDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Add component");
  // Label and stored key are joined into one string, so a label attached to the wrong key fails as
  // surely as a missing or reordered entry.
  QStringList kinds;
  for (int i = 0; i < dialog.kind_choice()->count(); ++i)
    kinds << dialog.kind_choice()->itemText(i) + "=" + dialog.kind_choice()->itemData(i).toString();
  EXPECT_EQ(kinds, (QStringList{"Telescope=telescope", "Camera=instrument", "Mount=mount", "Accessory=accessory"}));
  // The name starts out empty, so there is nothing to record yet and the button must be disabled.
  EXPECT_FALSE(dialog.ok_button()->isEnabled());
  // Index 2 is the mount in the order checked just above.
  dialog.kind_choice()->setCurrentIndex(2);
  dialog.name_field()->setText("  EQ6-R Pro ");
  EXPECT_TRUE(dialog.ok_button()->isEnabled());
  EXPECT_EQ(dialog.kind(), "mount");
  EXPECT_EQ(dialog.name(), "EQ6-R Pro");
}

}  // namespace
