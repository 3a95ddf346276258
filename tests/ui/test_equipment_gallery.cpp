// Renders the Equipment workspace (every dossier surface) and its dialogs in both themes to PNG
// files in the build tree (gallery/equipment-*.png) for people to look at after a change, and
// checks what a machine can: no label is given less room than its text needs, and the toolkit
// complains about nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTranslator>

#include "domain/reference/equipment.hpp"
#include "domain/reference/filters.hpp"
#include "platform/fs.hpp"
#include "ui/equipment/equipment_browser.hpp"
#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/equipment/equipment_page.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/equipment/setup_dialog.hpp"
#include "ui/equipment_support.hpp"
#include "ui/gallery_support.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using test::Shot;

namespace {

// Fills a test catalogue, shows the page and its dialogs on screen and saves each state as a
// picture. archive() writes the frames, names, one setup and one filter description that the
// surfaces draw on. A test then sets the theme, builds a widget, waits until its window is exposed
// and hands it to shoot() or shoot_dialog(). The theme and any translator have to be in place
// before a widget is built, because the texts and colours are looked up from them. The page also
// needs reload() before there is an entry to select.
class Gallery : public test::EquipmentTest {
 protected:
  void SetUp() override {
    EquipmentTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  }

  // The rows are picked to reach different surfaces: a camera written under two spellings, a mount
  // in the telescope field, a hostile telescope name, and filters with and without a description.
  // The second camera spelling is binned 2 × 2, so its frames are half as large on each side: 6248
  // × 4176 becomes 3124 × 2088.
  void archive() {
    shots(3, {.camera = "ZWO ASI2600MM Pro", .telescope = "Esprit 100", .filter = "Ha 7nm", .width = 6248,
              .height = 4176, .pixel = 3.76, .binning = 1});
    shots(2, {.camera = "ASI2600MM", .telescope = "RedCat 51", .filter = "L", .width = 3124, .height = 2088,
              .pixel = 3.76, .binning = 2});
    shots(1, {.camera = "QHY268M", .telescope = "EQMod Mount", .filter = "Duo", .width = 6280, .height = 4210,
              .pixel = 3.76, .binning = 1});
    shots(1, {.camera = "QHY268M", .telescope = test::HOSTILE.toStdString(), .filter = "OIII"});
    write([](db::Session& s) {
      equipment::save_alias(s, "instrument", "ASI2600MM", "ZWO ASI2600MM Pro");
      // An alias onto its own name records a component that none of the frames above mention, so
      // the rail gets a mount entry as well.
      equipment::save_alias(s, "mount", "EQ6-R Pro", "EQ6-R Pro");
      equipment::save_setup(s, {.name = "Narrowband rig with a rather long name for its card",
                                .camera_name = "ZWO ASI2600MM Pro",
                                .telescope_name = "Esprit 100",
                                .sensor_width_px = 6248,
                                .sensor_height_px = 4176,
                                .pixel_size_um = 3.76,
                                .focal_reducer = 0.8});
      filters::save_definition(s, "L", {.kind = "broadband"});
    });
  }

  // Renders `widget` as equipment-<name>-<mode>.png after checking its labels.
  void shoot(QWidget& widget, const QString& name, const QString& mode) {
    // A fatal assertion in a void helper leaves the helper, not the test. One failed picture is
    // therefore reported while the test goes on to render the surfaces after it.
    ASSERT_TRUE(test::shot(widget, "equipment-" + name + "-" + mode));
  }

  template <class D>
  void shoot_dialog(D& dialog, const QString& name, const QString& mode) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Fits the window to its contents after the caller has filled fields or provoked a refusal, so
    // a message that has just appeared gets its room in the picture.
    dialog.adjustSize();
    shoot(dialog, name, mode);
    dialog.close();
  }
};

TEST_F(Gallery, RendersEveryDossierSurfaceAndDialog) {
  archive();
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    // A new collector for each theme, created after the theme is applied. It is read once the
    // scopes below have closed, so it also outlives the destruction of the page and the dialogs.
    test::WarningCollector warnings;
    {
      EquipmentPage page;
      page.resize(1400, 900);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      shoot(page, "setup", mode);
      const std::pair<const char*, QString> entries[] = {
          {"camera", "ZWO ASI2600MM Pro"}, {"mount", "EQMod Mount"}, {"filter", "Duo"}, {"described-filter", "L"}};
      for (const auto& [name, key] : entries) {
        // The entry's name serves the file name, so the kind is derived separately: "mount" maps
        // to "telescope" because archive() wrote EQMod Mount into the telescope field, and both
        // "filter" and "described-filter" fall through to "filter".
        const QString kind = QString(name) == "camera" ? "instrument"
                             : QString(name) == "mount" ? "telescope"
                                                        : "filter";
        ASSERT_TRUE(page.browser()->select(kind, key)) << name;
        shoot(page, name, mode);
      }
      // Narrow: the dossier wraps and scrolls, nothing is cut.
      page.resize(900, 600);
      ASSERT_TRUE(page.browser()->select("instrument", "QHY268M"));
      shoot(page, "narrow", mode);
    }
    // Keyed by the camera names the dialogs offer. The first camera has a single value for each
    // fact, the second has two resolutions and two binnings, where 3140 × 2105 is the 2 × 2 form
    // of 6280 × 4210.
    const std::map<std::string, equipment::CameraHeaderValues> headers{
        {"ZWO ASI2600MM Pro", {.resolutions = {{6248, 4176}}, .pixel_sizes_um = {3.76}, .binnings = {{1, 1}}}},
        {"QHY268M",
         {.resolutions = {{6280, 4210}, {3140, 2105}}, .pixel_sizes_um = {3.76}, .binnings = {{1, 1}, {2, 2}},
          .bayer_patterns = {"RGGB"}, .read_modes = {"High Gain Mode", "Extended Fullwell"}}}};
    {
      SetupDialog dialog({"ZWO ASI2600MM Pro", "QHY268M"}, {"Esprit 100", "RedCat 51"}, std::nullopt, nullptr, headers,
                         {"Widefield"});
      dialog.name_field()->setText("Widefield");
      dialog.telescope_choice()->setCurrentText("RedCat 51");
      ui::kit::press_button(dialog, "Save");  // refused: the name is taken
      shoot_dialog(dialog, "setup-dialog-new", mode);
    }
    {
      SetupDialog dialog({"ZWO ASI2600MM Pro", "QHY268M"}, {"Esprit 100"},
                         equipment::SetupUsage{.name = "Rig", .camera_name = "QHY268M", .telescope_name = "Esprit 100",
                                               .color = "#d97757", .focal_reducer = 0.8},
                         nullptr, headers);
      shoot_dialog(dialog, "setup-dialog-edit", mode);
    }
    {
      FilterDialog dialog(filters::FilterUsage{.raw_name = "Duo", .frames = 12, .lights = 10, .nights = 2});
      shoot_dialog(dialog, "filter-dialog-suggested", mode);
    }
    {
      // The taken name is "Ha" and the typed one "ha", so the picture shows a refusal only if the
      // dialog compares names without regard to case.
      FilterDialog dialog(filters::FilterUsage{}, nullptr, true, {"Ha"});
      dialog.name_field()->setText("ha");
      ui::kit::press_button(dialog, "Save");  // refused: taken
      shoot_dialog(dialog, "filter-dialog-new", mode);
    }
    {
      EquipmentDialog dialog({.kind = "telescope", .raw_name = "EQMod Mount", .frames = 1, .lights = 1, .nights = 1},
                             {std::nullopt, std::string(equipment::FROM_MOUNT)});
      shoot_dialog(dialog, "name-dialog", mode);
    }
    {
      NewEquipmentDialog dialog;
      shoot_dialog(dialog, "new-component-dialog", mode);
    }
    EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
  }
}

// German texts are longer: the same surfaces, and the proof that every context is translated.
TEST_F(Gallery, RendersInGerman) {
  archive();
  QTranslator german;
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // Qt looks a translation up at the moment a text is requested, so the translator must be
  // installed before the page and the dialogs build their labels.
  QCoreApplication::installTranslator(&german);
  apply("dark");
  {
    EquipmentPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.reload();
    ASSERT_TRUE(page.browser()->select("instrument", "ZWO ASI2600MM Pro"));
    EXPECT_NE(test::label_with(page, "Aus FITS-Headern bekannt"), nullptr);
    EXPECT_NE(test::label_with(page, "Auflösung (NAXIS1/2)"), nullptr);
    shoot(page, "camera-de", "dark");
    ASSERT_TRUE(page.browser()->select("filter", "L"));
    // archive() stores nothing but the kind for L, so the 89 nm in this label has to be supplied
    // by the code under test.
    EXPECT_NE(test::label_with(page, "Breitband, 89 nm"), nullptr);
    shoot(page, "filter-de", "dark");
  }
  {
    SetupDialog dialog({"ZWO ASI2600MM Pro"}, {"Esprit 100"}, std::nullopt);
    EXPECT_EQ(dialog.windowTitle(), "Neues Setup");
    shoot_dialog(dialog, "setup-dialog-de", "dark");
  }
  {
    FilterDialog dialog(filters::FilterUsage{.raw_name = "Filter 3", .frames = 2, .lights = 2, .nights = 1});
    EXPECT_EQ(dialog.hint()->text(), "Der Name sagt nichts Verwertbares. Bitte beschreiben Sie den Filter.");
    shoot_dialog(dialog, "filter-dialog-de", "dark");
  }
  // Later tests in this process expect English. If a fatal assertion skips this line, the
  // destructor of QTranslator takes the translator out instead.
  QCoreApplication::removeTranslator(&german);
}

// archive() is deliberately not called here, so reload() finds no records to list.
TEST_F(Gallery, RendersTheEmptyWorkspace) {
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    EquipmentPage page;
    page.resize(1400, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.reload();
    shoot(page, "empty", mode);
  }
}

}  // namespace
