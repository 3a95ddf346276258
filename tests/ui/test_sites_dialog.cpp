// The site form: its fields and choices, what it hands back (nulls, kept thresholds), its
// refusals, and the map picker it opens.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/sites/location_picker_dialog.hpp"
#include "ui/sites/map_canvas.hpp"
#include "ui/sites/site_dialog.hpp"
#include "ui/sites/sites_page.hpp"
#include "ui/sites_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;
using corvane::sites::SiteUsage;

namespace {

// Every field has a value, so one that gets lost between the form and its result shows up as a
// difference. The brackets in the name check that it is treated as plain text.
SiteUsage stored_site() {
  return {.site_id = 7,
          .name = "Hakos <Farm>",
          .latitude = -23.2335,
          .longitude = 16.3613,
          .elevation_m = 1843.0,
          .sqm = 21.85,
          .bortle = 1.0,
          .threshold_broadband = 21.2,
          .threshold_narrowband = 19.5,
          .timezone = "Africa/Windhoek",
          .color = "#d9822b",
          .notes = "Dark, dry, far away",
          .sessions = 4};
}

using SiteDialogTest = SitesTest;

TEST_F(SiteDialogTest, ANewSiteStartsEmptyAndReadsBackAsNulls) {
  SiteDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New site"));
  EXPECT_EQ(dialog.minimumWidth(), 420);
  EXPECT_FALSE(dialog.talix_enabled());
  // The threshold fields are not built at all while the assessment is off, so callers have to
  // expect null here.
  EXPECT_EQ(dialog.broadband_field(), nullptr);
  EXPECT_EQ(dialog.narrowband_field(), nullptr);
  EXPECT_FALSE(dialog.has_location());
  EXPECT_EQ(dialog.name_field()->placeholderText(), QStringLiteral("Garden, club site, holiday spot…"));
  EXPECT_EQ(dialog.sqm_field()->text(), QStringLiteral("not measured"));
  EXPECT_EQ(dialog.hint_label()->text(), QStringLiteral("A measured SQM wins over the Bortle class. Both are recorded "
                                                        "for the site and used again as soon as the exposure "
                                                        "assessment is switched on."));
  EXPECT_FALSE(dialog.hint_label()->isEnabled());

  QStringList zones;
  for (int i = 0; i < dialog.timezone_field()->count(); ++i) zones << dialog.timezone_field()->itemText(i);
  EXPECT_EQ(zones, (QStringList{"", "Europe/Berlin", "Europe/London", "UTC", "Africa/Windhoek"}));
  QComboBox* bortle = dialog.bortle_field();
  // "not set" plus the nine classes, which makes the index of an entry equal to its Bortle class.
  // Other tests rely on that.
  ASSERT_EQ(bortle->count(), 10);
  EXPECT_EQ(bortle->itemText(0), QStringLiteral("not set"));
  EXPECT_FALSE(bortle->itemData(0).isValid());
  // Class n is found at sky[n - 1]; class 4 gives 21.1.
  const char* sky[] = {"22.0", "21.9", "21.8", "21.1", "20.0", "19.2", "18.7", "18.1", "17.8"};
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(bortle->itemText(n), QStringLiteral("Bortle %1  (about %2 mag/arcsec²)").arg(n).arg(sky[n - 1]));
    EXPECT_EQ(bortle->itemData(n).toDouble(), n);
  }

  // The name is trimmed, while notes and time zone made of blanks count as not given.
  dialog.name_field()->setText(QStringLiteral("  Garden  "));
  dialog.notes_field()->setText(QStringLiteral("   "));
  dialog.timezone_field()->setCurrentText(QStringLiteral("  "));
  // Fields not named here keep their null default, including the position, which nobody has set.
  // The colour is the exception: a new site already has one.
  EXPECT_EQ(dialog.result_values(), (SiteValues{.name = QStringLiteral("Garden"), .color = QStringLiteral("#4f8fda")}));
}

TEST_F(SiteDialogTest, EditingFillsEveryFieldAndKeepsThresholdsWhileTheAssessmentIsOff) {
  SiteDialog dialog(stored_site());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Site: Hakos <Farm>"));
  EXPECT_TRUE(dialog.has_location());
  EXPECT_EQ(dialog.name_field()->text(), QStringLiteral("Hakos <Farm>"));
  EXPECT_EQ(dialog.bortle_field()->currentIndex(), 1);
  EXPECT_EQ(dialog.timezone_field()->currentText(), QStringLiteral("Africa/Windhoek"));
  EXPECT_EQ(dialog.color_button()->color(), QStringLiteral("#d9822b"));
  // The thresholds have no fields in this state and are carried over from the given site. Without
  // that, saving any other change would erase them.
  EXPECT_EQ(dialog.result_values(), (SiteValues{.name = QStringLiteral("Hakos <Farm>"),
                                                .latitude = -23.2335,
                                                .longitude = 16.3613,
                                                .elevation_m = 1843.0,
                                                .sqm = 21.85,
                                                .bortle = 1.0,
                                                .timezone = QStringLiteral("Africa/Windhoek"),
                                                .color = QStringLiteral("#d9822b"),
                                                .notes = QStringLiteral("Dark, dry, far away"),
                                                .threshold_broadband = 21.2,
                                                .threshold_narrowband = 19.5}));

  // Elevation 0 and "not measured" are nulls; the thresholds still are what the site had.
  dialog.elevation_field()->setValue(0);
  // UNSET is the value that the spin box displays as "not measured" and that reads back as null.
  dialog.sqm_field()->setValue(UNSET);
  dialog.bortle_field()->setCurrentIndex(0);
  const SiteValues values = dialog.result_values();
  EXPECT_EQ(values.elevation_m, std::nullopt);
  EXPECT_EQ(values.sqm, std::nullopt);
  EXPECT_EQ(values.bortle, std::nullopt);
  EXPECT_EQ(values.threshold_broadband, 21.2);
  EXPECT_EQ(values.threshold_narrowband, 19.5);
}

TEST_F(SiteDialogTest, WithTheAssessmentOnTheThresholdsAreFieldsAndFromSettingsIsNull) {
  // Must come before the dialog is built, because the constructor decides whether the threshold
  // fields exist.
  set_talix(true);
  SiteDialog dialog(stored_site());
  ASSERT_TRUE(dialog.talix_enabled());
  ASSERT_NE(dialog.broadband_field(), nullptr);
  EXPECT_EQ(dialog.broadband_field()->value(), 21.2);
  EXPECT_EQ(dialog.narrowband_field()->value(), 19.5);
  EXPECT_TRUE(
      dialog.hint_label()->text().startsWith(QStringLiteral("A measured SQM wins over the Bortle class. "
                                                            "Without either,")));
  // Setting the field to UNSET drops the site's own limit. The result is null, so the value from
  // the settings applies, and not the 21.2 the site had before.
  dialog.broadband_field()->setValue(UNSET);
  EXPECT_EQ(dialog.broadband_field()->text(), QStringLiteral("from settings"));
  dialog.narrowband_field()->setValue(18.75);
  EXPECT_EQ(dialog.result_values().threshold_broadband, std::nullopt);
  EXPECT_EQ(dialog.result_values().threshold_narrowband, 18.75);

  // A new site starts without limits of its own.
  SiteDialog fresh;
  EXPECT_EQ(fresh.broadband_field()->text(), QStringLiteral("from settings"));
  EXPECT_EQ(fresh.result_values().threshold_broadband, std::nullopt);
}

TEST_F(SiteDialogTest, OnlyAWholeBortleClassHasAnEntry) {
  // Only whole classes from 1 to 9 have an entry. 4.5 and 0.0 select "not set" and therefore read
  // back as null, just like a site without a class.
  const std::pair<std::optional<double>, int> cases[] = {{4.0, 4}, {9.0, 9}, {4.5, 0}, {0.0, 0}, {std::nullopt, 0}};
  for (const auto& [stored, index] : cases) {
    SiteUsage site = stored_site();
    site.bortle = stored;
    SiteDialog dialog(site);
    EXPECT_EQ(dialog.bortle_field()->currentIndex(), index);
    EXPECT_EQ(dialog.result_values().bortle, index == 0 ? std::nullopt : std::optional<double>(index));
  }
}

TEST_F(SiteDialogTest, SaveRefusesABlankOrTakenName) {
  // The last argument lists the names already taken by other sites.
  SiteDialog dialog(std::nullopt, std::nullopt, std::nullopt, {QStringLiteral("Garden"), QStringLiteral("Club")});
  // The refusal label can only be visible inside a dialog that is shown.
  dialog.show();
  // A blank name is refused without a message. " Garden " is trimmed first and then matches a
  // taken name. "garden" differs in case and is accepted. That case has to stay last, since
  // accepting hides the dialog and with it the label.
  const struct {
    QString name;
    bool accepted;
    bool told;
  } cases[] = {
      {QStringLiteral("   "), false, false},
      {QStringLiteral(" Garden "), false, true},
      {QStringLiteral("garden"), true, false},
  };
  for (const auto& c : cases) {
    // The dialog is reused, so the result is reset before each attempt and cannot be left over
    // from an earlier one.
    dialog.setResult(QDialog::Rejected);
    dialog.name_field()->setText(c.name);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name.toStdString();
    EXPECT_EQ(dialog.refusal_label()->isVisible(), c.told) << c.name.toStdString();
    if (c.told) {
      EXPECT_EQ(dialog.refusal_label()->text(), QStringLiteral("A site with this name already exists."));
    }
  }
}

TEST_F(SiteDialogTest, AStartPositionIsALocation) {
  SiteDialog dialog(std::nullopt, 48.5, 9.25);
  EXPECT_TRUE(dialog.has_location());
  EXPECT_EQ(dialog.latitude_field()->value(), 48.5);
  EXPECT_EQ(dialog.longitude_field()->value(), 9.25);

  SiteDialog typed;
  EXPECT_FALSE(typed.has_location());
  typed.latitude_field()->setValue(12.0);
  // Sent by hand because setValue() does not emit editingFinished. That signal is what turns typed
  // coordinates into a location.
  emit typed.latitude_field()->editingFinished();
  EXPECT_TRUE(typed.has_location());
}

TEST_F(SiteDialogTest, AMapChoiceFillsThePositionAndABlankName) {
  // The server answers the place search with a single result, whose coordinates are strings.
  server->set_handler(HttpServer::map_handler(
      R"([{"display_name": "Sonneberg, Thüringen, Deutschland", "lat": "50.3597", "lon": "11.1698"}])"));
  struct Seen {
    int zoom = 0;
    ui::sites::Coordinates centre;
  };
  // Builds the handler that operates the picker while it is open. It keeps a reference to `seen`,
  // which has to outlive every dialog answered this way.
  const auto choose_first_result = [](Seen& seen) {
    return [&seen](QDialog& dialog) {
      auto& picker = dynamic_cast<LocationPickerDialog&>(dialog);
      // Recorded before the search, because choosing a result moves the map.
      seen = {picker.canvas()->zoom(), picker.canvas()->centre()};
      picker.search_field()->setText(QStringLiteral("Sonneberg"));
      picker.start_search();
      // The search answers asynchronously. Accepting before the place name is there would hand
      // back the start position without a name.
      ASSERT_TRUE(wait_until([&] { return picker.place_name().has_value(); }));
      picker.accept();
    };
  };

  Seen seen;
  // Stays in place for both map buttons below; `seen` is overwritten the second time.
  answer_with(choose_first_result(seen));
  SiteDialog fresh;
  fresh.map_button()->click();
  // Without a position the picker opens on the default view around 50° N 10° E.
  EXPECT_EQ(seen.zoom, DEFAULT_ZOOM);
  EXPECT_EQ(seen.centre, (ui::sites::Coordinates{50.0, 10.0}));
  // Only the first part of "Sonneberg, Thüringen, Deutschland" becomes the name.
  EXPECT_EQ(fresh.name_field()->text(), QStringLiteral("Sonneberg"));
  EXPECT_EQ(fresh.latitude_field()->value(), 50.3597);
  EXPECT_EQ(fresh.longitude_field()->value(), 11.1698);
  EXPECT_TRUE(fresh.has_location());

  SiteDialog named(stored_site());
  named.map_button()->click();
  // A site with a position opens the map there, at the closer site zoom.
  EXPECT_EQ(seen.zoom, SITE_ZOOM);
  EXPECT_EQ(seen.centre, (ui::sites::Coordinates{-23.2335, 16.3613}));
  // The position is replaced, but a name already entered is kept.
  EXPECT_EQ(named.name_field()->text(), QStringLiteral("Hakos <Farm>"));
  EXPECT_EQ(named.latitude_field()->value(), 50.3597);
}

TEST_F(SiteDialogTest, ACancelledMapChoiceChangesNothing) {
  answer_with([](QDialog& dialog) {
    auto& picker = dynamic_cast<LocationPickerDialog&>(dialog);
    // The marker is moved before cancelling, so there is a choice that could wrongly be taken
    // over.
    picker.canvas()->set_location(1.0, 2.0);
    picker.reject();
  });
  SiteDialog dialog(std::nullopt, 48.5, 9.25);
  dialog.map_button()->click();
  EXPECT_EQ(dialog.latitude_field()->value(), 48.5);
  EXPECT_EQ(dialog.name_field()->text(), QString());
}

TEST_F(SiteDialogTest, TextsFollowTheInstalledLanguage) {
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // All three windows are built while the translator is installed and keep their German texts
  // after it is removed.
  SiteDialog dialog;
  LocationPickerDialog picker;
  SitesPage page;
  // No site is stored, so the page shows its text for an empty list after loading.
  page.reload();
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(page.add_button()->text(), QStringLiteral("Standort hinzufügen…"));
  EXPECT_EQ(page.empty_label()->text(),
            QStringLiteral("Noch kein Beobachtungsort. Fügen Sie den ersten Ort hinzu, von dem aus Sie fotografieren."));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Neuer Standort"));
  // The brightness keeps its decimal point in the German text.
  EXPECT_EQ(dialog.bortle_field()->itemText(4), QStringLiteral("Bortle 4  (etwa 21.1 mag/arcsec²)"));
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Ort auf der Karte wählen"));
}

}  // namespace
