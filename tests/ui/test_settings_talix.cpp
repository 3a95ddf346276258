// The TALIX category: the preview of the thresholds per site, editing and saving them, a stored
// row that cannot be read, and the switch with its effect on the page.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "db/features.hpp"
#include "domain/sky/settings.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/profile_library.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/settings/talix_settings.hpp"
#include "ui/test_settings_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::settings::PreviewSite;
using ui::settings::SettingsPage;
using ui::settings::TalixSettings;

namespace {

using Talix = SettingsTest;

// The default fields with only relative mode turned off, so the two fixed limits apply whatever
// the sky of a site is.
corvane::settings::AssessmentSettings absolute() {
  corvane::settings::AssessmentFields fields;
  fields.relative_thresholds = false;
  return corvane::settings::AssessmentSettings(fields);
}

TEST(ThresholdPreview, RowsPerSite) {
  const corvane::settings::AssessmentSettings relative = corvane::settings::DEFAULTS;
  struct Case {
    PreviewSite site;
    corvane::settings::AssessmentSettings form;
    QStringList row;
  };
  // In relative mode each limit is the sky plus an offset: 21.30 - 0.7 = 20.60 and 21.30 + 1.8 =
  // 23.10, while a sky of 18.00 gives 17.30. In absolute mode the same 18.00 gets the fixed 20.60
  // and 23.10. A site's own threshold replaces just its own column, in either mode, and is tagged
  // "(site)". Without a sky the row shrinks to two cells, even if the site has both thresholds.
  // The last name must come back with its markup characters intact.
  const Case cases[] = {
      {{"Dark", 21.3, {}, {}}, relative, {"Dark", "21.30", "20.60", "23.10"}},
      {{"Bortle four", 21.09, {}, {}}, relative, {"Bortle four", "21.09", "20.39", "22.89"}},
      {{"Own", 21.3, 19.5, {}}, relative, {"Own", "21.30", "19.50 (site)", "23.10"}},
      {{"Own", 18.0, 19.5, {}}, absolute(), {"Own", "18.00", "19.50 (site)", "23.10"}},
      {{"Town", 18.0, {}, 22.0}, relative, {"Town", "18.00", "17.30", "22.00 (site)"}},
      {{"Town", 18.0, {}, {}}, absolute(), {"Town", "18.00", "20.60", "23.10"}},
      {{"Unknown sky", {}, 19.5, 22.0}, relative, {"Unknown sky", "no sky brightness - nights stay unjudged"}},
      {{"<a&b>", 20.0, {}, {}}, relative, {"<a&b>", "20.00", "19.30", "21.80"}},
  };
  for (const Case& c : cases) {
    const auto rows = table_cells(ui::settings::preview_text({c.site}, c.form));
    // Fatal, because rows[1] is read below and would lie past the end if the site had produced no
    // row.
    ASSERT_EQ(rows.size(), 2u) << c.site.name;
    EXPECT_EQ(rows[0], QStringList({"Site", "Sky", "Broadband", "Narrowband"}));
    EXPECT_EQ(rows[1], c.row) << c.site.name;
  }
  EXPECT_EQ(ui::settings::preview_text({}, relative),
            "No sites described yet. A site needs a sky before it can be judged.");
}

TEST_F(Talix, TheFormStartsFromTheStoredThresholdsAndPreviewsEveryEdit) {
  // Added out of order on purpose of the checks below: the preview lists sites by name, so Zenith
  // Hill, stored first, ends up in rows[4], and rows[0] is the header.
  add_site("Zenith Hill", 21.3);
  add_site("Alpine hut", {}, 4.0);
  add_site("Backyard", 19.0, {}, 19.5);
  add_site("Cloud base", {});
  TalixSettings talix;
  EXPECT_TRUE(talix.relative->isChecked());
  // The widget is never shown, so isVisible() would be false for every child. isVisibleTo() asks
  // whether the field would appear once its parent does.
  EXPECT_TRUE(talix.broadband_offset->isVisibleTo(&talix));
  EXPECT_FALSE(talix.broadband_threshold->isVisibleTo(&talix));
  EXPECT_DOUBLE_EQ(talix.broadband_offset->spin->value(), -0.7);
  EXPECT_DOUBLE_EQ(talix.narrowband_threshold->spin->value(), 23.1);
  EXPECT_TRUE(talix.mode_note->text().endsWith("At SQM 21.30, the defaults produce the calibrated absolute values."));
  EXPECT_TRUE(talix.read_error->isHidden());
  auto rows = table_cells(talix.preview->text());
  ASSERT_EQ(rows.size(), 5u);
  // Alpine hut has no measured sky, only Bortle class 4, which counts as 21.09: 21.09 - 0.7 =
  // 20.39 and 21.09 + 1.8 = 22.89.
  EXPECT_EQ(rows[1], QStringList({"Alpine hut", "21.09", "20.39", "22.89"}));
  EXPECT_EQ(rows[2], QStringList({"Backyard", "19.00", "19.50 (site)", "20.80"}));
  EXPECT_EQ(rows[3], QStringList({"Cloud base", "no sky brightness - nights stay unjudged"}));
  EXPECT_EQ(rows[4], QStringList({"Zenith Hill", "21.30", "20.60", "23.10"}));

  // Only the narrowband column moves, 21.30 + 2.0 = 23.30. The preview has to follow the unsaved
  // form, not the stored values.
  talix.narrowband_offset->spin->setValue(2.0);
  rows = table_cells(talix.preview->text());
  EXPECT_EQ(rows[4], QStringList({"Zenith Hill", "21.30", "20.60", "23.30"}));
  EXPECT_FALSE(setting("assessment").has_value());  // nothing stored before saving

  // Leaving relative mode swaps the offset fields for the threshold fields and recalculates the
  // preview at once.
  talix.relative->setChecked(false);
  EXPECT_FALSE(talix.broadband_offset->isVisibleTo(&talix));
  EXPECT_TRUE(talix.broadband_threshold->isVisibleTo(&talix));
  EXPECT_TRUE(talix.mode_note->text().startsWith("The same two limits now apply at every site."));
  rows = table_cells(talix.preview->text());
  // Backyard keeps its own broadband limit, but its narrowband limit is now the fixed 23.10
  // instead of 19.00 + 2.0 = 21.00.
  EXPECT_EQ(rows[2], QStringList({"Backyard", "19.00", "19.50 (site)", "23.10"}));
  EXPECT_EQ(rows[4], QStringList({"Zenith Hill", "21.30", "20.60", "23.10"}));

  talix.save_button->click();
  // Loaded from the catalogue again, so the checks see what was really stored and not what the
  // form holds.
  const auto stored = write([](db::Session& session) { return corvane::settings::load(session); });
  EXPECT_FALSE(stored.relative_thresholds());
  // The offset is saved although its field is hidden in absolute mode, so going back to relative
  // mode does not lose the edit.
  EXPECT_DOUBLE_EQ(stored.relative_narrowband(), 2.0);
  EXPECT_EQ(talix.stored_thresholds(), stored);
}

TEST_F(Talix, SavingCarriesTheOtherStoredFieldsOver) {
  // None of these four fields is touched through the form below. A save that built its settings
  // from the visible inputs alone would reset them.
  corvane::settings::AssessmentFields fields;
  fields.min_altitude_deg = 30.0;
  fields.aggregate = "all_lines";
  fields.max_background_z = 2.5;
  fields.use_measured_sky = false;
  write([&](db::Session& session) { corvane::settings::save(session, corvane::settings::AssessmentSettings(fields)); });
  TalixSettings talix;
  talix.broadband_threshold->spin->setValue(21.0);
  talix.save_button->click();
  // The expected value gets the same single edit, and comparing the whole struct then catches a
  // change to any other field.
  fields.threshold_broadband = 21.0;
  EXPECT_EQ(write([](db::Session& session) { return corvane::settings::load(session); }).fields(), fields);
}

TEST_F(Talix, AStoredRowThatCannotBeReadShowsTheDefaultsUntilSaved) {
  // Written as a raw row, past the settings type, to get an aggregate into the catalogue that
  // loading refuses.
  write([](db::Session& session) {
    db::AppSetting row{.key = "assessment", .value = parse_json(R"({"aggregate": "bogus", "threshold_broadband": 19})")};
    db::insert(session, row);
  });
  TalixSettings talix;
  EXPECT_FALSE(talix.read_error->isHidden());
  EXPECT_EQ(talix.read_error->text(), "The stored thresholds could not be read: unknown aggregate 'bogus'. The "
                                      "defaults are shown; saving replaces them.");
  EXPECT_EQ(talix.stored_thresholds(), corvane::settings::DEFAULTS);
  // The stored 19 is valid by itself, but one bad field discards the whole row, so the form shows
  // the default 20.6 and mixes nothing from the row into it.
  EXPECT_DOUBLE_EQ(talix.broadband_threshold->spin->value(), 20.6);
  // Saving without any edit is enough to replace the bad row: the defaults on display are written
  // and load() succeeds again.
  talix.save_button->click();
  EXPECT_TRUE(talix.read_error->isHidden());
  EXPECT_EQ(write([](db::Session& session) { return corvane::settings::load(session); }), corvane::settings::DEFAULTS);
}

TEST_F(Talix, TheSwitchStoresTheFlagAndShowsTheAssessmentSurfaces) {
  SettingsPage page(nullptr, nullptr, false, true);  // the window's flag is stale: the stored one holds
  TalixSettings& talix = *page.talix_page();
  EXPECT_FALSE(page.talix_enabled());
  EXPECT_FALSE(talix.talix_switch->isChecked());
  // Entry 4 of the list is the profiles category. It is hidden rather than removed, so the indexes
  // stay the same in both states.
  EXPECT_TRUE(page.categories->item(4)->isHidden());
  EXPECT_TRUE(talix.thresholds_card->isHidden());
  EXPECT_TRUE(page.profiles_page()->panel->isHidden());
  EXPECT_EQ(talix.talix_switch->property("guideAnchor").toString(), "settings.talix");
  EXPECT_EQ(talix.thresholds_header->property("guideAnchor").toString(), "settings.thresholds");
  // Asking for a hidden category is ignored, and the page stays where it was.
  page.show_category("profiles");
  EXPECT_EQ(page.current_category(), "general");

  // Attached before the first click, so the counts below cover exactly the switches made here. The
  // signal's argument is the new state.
  QSignalSpy talix_changed(&page, &SettingsPage::talix_changed);
  talix.talix_switch->click();
  EXPECT_EQ(setting("features"), parse_json(R"({"talix": true})"));
  ASSERT_EQ(talix_changed.count(), 1);
  EXPECT_TRUE(talix_changed[0][0].toBool());
  EXPECT_TRUE(page.talix_enabled());
  EXPECT_FALSE(page.categories->item(4)->isHidden());
  EXPECT_FALSE(talix.thresholds_card->isHidden());
  EXPECT_FALSE(talix.preview->isHidden());
  EXPECT_FALSE(page.profiles_page()->panel->isHidden());

  page.show_category("profiles");
  EXPECT_EQ(page.current_category(), "profiles");
  EXPECT_EQ(page.stack->currentIndex(), 4);
  // Switched off while the profiles category is on display. That category disappears, so the page
  // has to move to one that still exists, the TALIX page at stack index 3.
  talix.talix_switch->click();
  EXPECT_EQ(setting("features"), parse_json(R"({"talix": false})"));
  EXPECT_EQ(talix_changed.count(), 2);
  EXPECT_FALSE(talix_changed[1][0].toBool());
  EXPECT_EQ(page.current_category(), "talix");
  EXPECT_EQ(page.stack->currentIndex(), 3);
  EXPECT_TRUE(page.categories->item(4)->isHidden());
}

TEST_F(Talix, ARefusedToggleChangesNothing) {
  // Stored before the page is built, because the page reads the flag then. The false passed to the
  // constructor does not override it.
  write([](db::Session& session) { db::features::save(session, {.talix = true}); });
  SettingsPage page(nullptr, nullptr, false, false);
  TalixSettings& talix = *page.talix_page();
  page.show_category("profiles");
  ASSERT_EQ(page.current_category(), "profiles");
  QSignalSpy talix_changed(&page, &SettingsPage::talix_changed);
  {
    // The catalogue is busy only within this block. The checks after it can read settings again.
    BusyCatalogue busy;
    EXPECT_THROW(talix.talix_switch->click(), db::CatalogueBusy);
  }
  // A click flips the check box before its handlers run, so after the failed write the box has to
  // be set back to match the stored flag.
  EXPECT_TRUE(talix.talix_switch->isChecked());
  EXPECT_TRUE(page.talix_enabled());
  // Neither the refused click nor setting the box back may be reported, or listeners would act on
  // a state that was not stored.
  EXPECT_EQ(talix_changed.count(), 0);
  EXPECT_EQ(page.current_category(), "profiles");
  EXPECT_FALSE(page.categories->item(4)->isHidden());
  EXPECT_FALSE(talix.thresholds_card->isHidden());
  EXPECT_EQ(setting("features"), parse_json(R"({"talix": true})"));

  // Saving thresholds is refused the same way, with nothing stored.
  talix.broadband_offset->spin->setValue(-1.0);
  {
    BusyCatalogue busy;
    EXPECT_THROW(talix.save_button->click(), db::CatalogueBusy);
  }
  // The row did not exist before, so a refused save must not leave even a row of defaults behind.
  EXPECT_FALSE(setting("assessment").has_value());
}

}  // namespace
