// Renders the Sites surfaces in both themes to PNG files in the build tree
// (gallery/sites-*.png) for people to look at after a change, and checks that no label is
// clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "ui/gallery_support.hpp"
#include "ui/sites/location_picker_dialog.hpp"
#include "ui/sites/map_canvas.hpp"
#include "ui/sites/site_chooser.hpp"
#include "ui/sites/site_dialog.hpp"
#include "ui/sites/sites_page.hpp"
#include "ui/sites_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;

namespace {

using SitesGallery = SitesTest;

TEST_F(SitesGallery, RendersThePickerWithServedTiles) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  server->set_handler(HttpServer::map_handler(R"([
    {"display_name": "Hakos, Khomas, Namibia", "lat": "-23.2335", "lon": "16.3613"},
    {"display_name": "Hakos Mountains, Namibia", "lat": "-23.25", "lon": "16.40"}])"));
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    LocationPickerDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.search_field()->setText(QStringLiteral("Hakos"));
    dialog.start_search();
    ASSERT_TRUE(wait_until([&] { return dialog.place_name().has_value(); }));
    settle();
    ASSERT_TRUE(
        wait_until([&] { return dialog.canvas()->stored_tiles() > 0 && dialog.canvas()->pending_tiles() == 0; }));
    settle();
    EXPECT_EQ(dialog.canvas()->pending_tiles(), 0);
    ASSERT_TRUE(shot(dialog, QStringLiteral("sites-picker-") + mode));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

TEST_F(SitesGallery, RendersThePageEmptyAndWithThreeSites) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    ui::sites::SitesPage page;
    page.resize(1000, 620);
    page.reload();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(shot(page, QStringLiteral("sites-page-empty-") + mode));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }

  const int64_t hakos = add_site("Hakos Farm", {.latitude = -23.2335,
                                                .longitude = 16.3613,
                                                .elevation_m = 1843.0,
                                                .sqm = 21.85,
                                                .timezone = "Africa/Windhoek",
                                                .color = "#d9822b"});
  add_site("Backyard <Berlin>", {.latitude = 52.52, .longitude = 13.405, .bortle = 8});
  add_site("Club observatory", {.latitude = 50.3597, .longitude = 11.1698, .color = "#3aa876"});
  attach(hakos, 12);
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    ui::sites::SitesPage page;
    page.resize(1000, 620);
    page.reload();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    settle();
    EXPECT_EQ(page.cards().size(), 3);
    ASSERT_TRUE(shot(page, QStringLiteral("sites-page-three-") + mode));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

TEST_F(SitesGallery, RendersTheDialogWithTheAssessmentOffAndOn) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  const corvane::sites::SiteUsage site{.site_id = 1,
                                       .name = "Hakos Farm",
                                       .latitude = -23.2335,
                                       .longitude = 16.3613,
                                       .elevation_m = 1843.0,
                                       .sqm = 21.85,
                                       .bortle = 1.0,
                                       .threshold_broadband = 21.2,
                                       .timezone = "Africa/Windhoek",
                                       .color = "#d9822b",
                                       .notes = "Dark, dry, far away",
                                       .sessions = 12};
  for (const bool talix : {false, true}) {
    set_talix(talix);
    for (const char* mode : {"dark", "light"}) {
      apply(QString::fromLatin1(mode));
      WarningCollector warnings;
      ui::sites::SiteDialog dialog(site);
      dialog.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      settle();
      EXPECT_EQ(dialog.talix_enabled(), talix);
      ASSERT_TRUE(shot(dialog, QStringLiteral("sites-dialog-") + (talix ? "assessment-" : "plain-") + mode));
      EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    }
  }
}

TEST_F(SitesGallery, RendersTheChooserWithTwoSites) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  add_site("Backyard", {.latitude = 48.52, .longitude = 9.05});
  add_site("Dark site", {.latitude = 44.05, .longitude = 6.48});
  const auto sites = write([](db::Session& session) { return corvane::sites::all_sites(session); });
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    ui::sites::SiteChooser chooser(sites);
    chooser.site_field()->setCurrentIndex(2);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    settle();
    ASSERT_TRUE(shot(chooser, QStringLiteral("sites-chooser-") + mode));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
