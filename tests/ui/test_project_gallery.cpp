// Renders the Projects section over a small catalogue to PNG files in the build tree
// (gallery/projects-*.png): wide and narrow, a mosaic folded and unfolded, a mosaic's and a
// panel's dossier; with the assessment on the overview wide and narrow, the Nights tab with a
// night's review and without the assessment, the night analysis dialog opened from the review,
// night cards wide and compact and a 13-panel Panels tab; in both themes and in German. The sky picture server is a closed local port,
// so nothing reaches the outside network.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include "domain/assessment/assessment.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::test::wait_until;

namespace {

// Both tests fill one catalogue, then drive a real ProjectsSection through selections, tabs and
// widths and expect a picture at each stop. fill() has to run first, because the shoot functions
// open projects by the ids it leaves in the fixture's members. The theme, and for German the
// translator, are set before a shoot function builds its own section, so a section starts out in
// the look it is pictured in. Each shoot function shuts its section down before it checks that no
// warnings were collected, so complaints raised while closing count as well.
class ProjectsGallery : public test::ProjectsUiTest {
 protected:
  // The server addresses are stored before a test builds a section, so a sky view that reads these
  // settings on creation already finds the closed port. sync() writes the values out at once
  // instead of leaving them pending in this settings object.
  void SetUp() override {
    ProjectsUiTest::SetUp();
    QDir().mkpath(test::GALLERY);
    const auto settings = platform::settings_store();
    settings->setValue(ui::field::CUTOUT_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    settings->setValue(ui::field::VIEWER_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    settings->sync();
  }
  void fill() {
    const int64_t p1 = named("Veil Panel 1");
    const int64_t p2 = named("Veil Panel 2");
    const int64_t p3 = named("Veil Panel 3");
    night(p1, "2025-08-01", 12);
    night(p2, "2025-08-02", 6);
    night(p2, "2025-08-03", 8);
    night(p3, "2025-08-04", 20);
    // edit() hands back what the lambda returns, here the id of the new mosaic. panel_ is one of
    // its three members, so shoot() can picture the mosaic and one of its panels in the same tree.
    mosaic_ = edit([&](db::Session& s) { return mosaic::group(s, {p1, p2, p3}, std::nullopt, "Veil").mosaic_id; });
    panel_ = p2;
    const int64_t m31 = named("Andromeda Galaxy");
    night(m31, "2025-07-20", 30, 300.0, 10.68, 41.27);
    const int64_t m42 = named("M 42");
    night(m42, "2024-01-10", 10);
    named("Never observed");

    // Nights the assessment can model: a site, a described filter, a pointing at M 42.
    orion_ = named("Orion Nebula");
    // The site has to be stored before the blocks below, which refer to it through site_. Its id
    // is read after the insert, since the record is built without one.
    edit([&](db::Session& s) {
      db::FilterDefinition ha{.raw_name = "Ha",
                              .kind = "narrowband",
                              .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, ha);
      db::ObservingSite site{
          .name = "Backyard", .latitude = 48.1, .longitude = 11.6, .sqm = 21.3, .timezone = "Europe/Berlin"};
      db::insert(s, site);
      site_ = site.id;
    });
    std::vector<int64_t> blocks;
    for (const char* date : {"2025-02-04", "2025-02-05", "2025-02-06"}) {
      const int64_t b = block(date, orion_, {.instrument = "ASI2600MM", .site_id = site_});
      // Eight lights from 19:10 to 19:45, five minutes apart, matching the 300 s exposure. The
      // minute is not padded or carried over: i = 9 would still give 55, but i = 10 would give an
      // invalid minute 60.
      for (int i = 0; i < 8; ++i)
        light(b, std::string(date) + "T19:" + std::to_string(10 + i * 5) + ":00+00:00",
              {.exposure_seconds = 300.0, .filter = "Ha", .instrument = "ASI2600MM", .frame_ra_deg = 83.82,
               .frame_dec_deg = -5.39});
      blocks.push_back(b);
    }
    // Assessed only after the lights of the three nights are stored, so the sections opened later
    // find finished verdicts and need no run of their own.
    edit([&](db::Session& s) { assessment::assess(s, blocks); });

    // A mosaic of thirteen panels.
    std::vector<int64_t> tiles;
    // The day is padded to two digits to keep the date well formed. The last argument runs 3, 4,
    // 5, 6, 2 and repeats, so neighbouring panels differ from each other.
    for (int i = 1; i <= 13; ++i) {
      tiles.push_back(named("Cygnus Tile " + std::to_string(i)));
      night(tiles.back(), "2023-09-" + std::string(i < 10 ? "0" : "") + std::to_string(i), 2 + i % 5);
    }
    cygnus_ = edit([&](db::Session& s) { return mosaic::group(s, tiles, std::nullopt, "Cygnus Wall").mosaic_id; });
  }
  void shoot(const QString& suffix) {
    test::WarningCollector warnings;
    ProjectsSection section(nullptr, engine);
    section.resize(1400, 860);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    // The spy is connected before reload(), so a load that finishes quickly is still counted.
    QSignalSpy loaded(&section, &ProjectsSection::loaded);
    section.reload();
    ASSERT_TRUE(wait_until([&] { return loaded.count() > 0; }));
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-wide-") + suffix));
    section.show_project(mosaic_);
    // Folds whichever item is current, so it depends on show_project() having just made the mosaic
    // the current one.
    section.rail->tree->collapseItem(section.rail->tree->currentItem());
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-mosaic-folded-") + suffix));
    section.show_project(panel_);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-panel-") + suffix));
    section.resize(1000, 860);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-narrow-") + suffix));
    section.shutdown();
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  // The section with the assessment on, shown at 1400 × 1000 and loaded.
  void open_assessed(ProjectsSection& section) {
    section.set_talix_enabled(true);
    section.resize(1400, 1000);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    QSignalSpy loaded(&section, &ProjectsSection::loaded);
    section.reload();
    ASSERT_TRUE(wait_until([&] { return loaded.count() > 0; }));
  }
  // The assessment's surfaces: overview, nights with their review, panels, and cards alone.
  void shoot_nights(const QString& suffix) {
    test::WarningCollector warnings;
    ProjectsSection section(nullptr, engine);
    // A failed ASSERT inside open_assessed() returns only from that helper. The wrapper passes the
    // failure on, so no pictures are taken of a section that never loaded.
    ASSERT_NO_FATAL_FAILURE(open_assessed(section));
    section.show_project(orion_);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-overview-") + suffix));
    section.dossier->show_tab(ProjectTab::NIGHTS);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-nights-") + suffix));
    section.show_project(cygnus_);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-mosaic-overview-") + suffix));
    section.dossier->show_tab(ProjectTab::PANELS);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-panels-") + suffix));
    section.resize(740, 1000);
    section.dossier->show_tab(ProjectTab::OVERVIEW);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-mosaic-overview-narrow-") + suffix));
    section.show_project(orion_);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-overview-narrow-") + suffix));
    // Orion is still the selected project here. The width goes back to 1400 so this picture can be
    // compared with the Nights picture taken with the assessment on.
    section.set_talix_enabled(false);
    section.resize(1400, 1000);
    section.dossier->show_tab(ProjectTab::NIGHTS);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-nights-off-") + suffix));
    section.shutdown();

    // The reference points into the section's dossier, which is still readable after shutdown()
    // but must stay alive until the cards below are built.
    const auto& nights = section.dossier->detail()->project_nights;
    ASSERT_FALSE(nights.empty());
    for (const bool compact : {false, true}) {
      QWidget host;
      host.setObjectName(QStringLiteral("projectTabBody"));
      auto* column = new QVBoxLayout(&host);
      auto* card = new ProjectNightCard(nights.back(), nights.back().seconds_total * 1.2,
                                        section.dossier->filter_techniques(), &host);
      column->addWidget(card);
      const int margins = column->contentsMargins().left() + column->contentsMargins().right();
      // The host gets the card's width plus the layout's margins. One pixel under the wide minimum
      // forces the compact arrangement; the minimum plus the hysteresis is enough for the wide one
      // even if the card was compact before.
      host.resize(card->wide_minimum() + margins + (compact ? -1 : ProjectNightCard::HYSTERESIS), 160);
      host.show();
      // The arrangement follows from the resize, so the layout has to settle before compact() is
      // read.
      test::settle();
      EXPECT_EQ(card->compact(), compact);
      EXPECT_TRUE(test::shot(host, QStringLiteral("projects-card-") + (compact ? "compact-" : "wide-") + suffix));
    }
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  // The night analysis dialog as the review's "Configure analysis…" opens it for the latest night.
  void shoot_dialog(const QString& suffix) {
    test::WarningCollector warnings;
    ProjectsSection section(nullptr, engine);
    ASSERT_NO_FATAL_FAILURE(open_assessed(section));
    section.show_project(orion_);
    section.dossier->show_tab(ProjectTab::NIGHTS);
    bool shown = false;
    // The answerer takes the person's place, so the click below does not wait for input. It
    // rejects the dialog after the picture, so no choice is accepted.
    ui::kit::set_dialog_answerer([&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      EXPECT_TRUE(test::shot(dialog, QStringLiteral("projects-night-analysis-") + suffix));
      shown = true;
      dialog.reject();
      return true;
    });
    section.dossier->nights_tab()->review->configuration_button()->click();
    // The answerer holds references to locals of this function and must be removed before they go
    // out of scope.
    ui::kit::set_dialog_answerer({});
    // Without this check a click that opened no dialog would pass unnoticed, with a picture
    // missing.
    EXPECT_TRUE(shown);
    section.shutdown();
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  // Row ids set by fill(); they stay 0 until then.
  int64_t mosaic_ = 0, panel_ = 0, orion_ = 0, cygnus_ = 0, site_ = 0;
};

TEST_F(ProjectsGallery, BothThemes) {
  fill();
  // The mode is also the file suffix, which keeps the light and dark pictures from overwriting
  // each other. One catalogue serves both passes.
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    shoot(mode);
    shoot_nights(mode);
    shoot_dialog(mode);
  }
}

TEST_F(ProjectsGallery, German) {
  fill();
  QTranslator german;
  // The test stops if the translation cannot be loaded; otherwise it would go on to take
  // untranslated pictures under German names.
  ASSERT_TRUE(
      german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // Installed before any section is built, because a widget's texts are usually translated while
  // it is constructed.
  QCoreApplication::installTranslator(&german);
  apply(QStringLiteral("light"));
  shoot(QStringLiteral("de-light"));
  shoot_nights(QStringLiteral("de-light"));
  shoot_dialog(QStringLiteral("de-light"));
  apply(QStringLiteral("dark"));
  shoot_nights(QStringLiteral("de-dark"));
  shoot_dialog(QStringLiteral("de-dark"));
  // The technique label is expected to read the same in German, while the status button, built
  // while the translator is active, is translated.
  EXPECT_EQ(technique_label("ha_o3"), QStringLiteral("HaO3"));
  ProjectStatusSelector selector;
  EXPECT_EQ(selector.button("completed")->text(), QStringLiteral("Abgeschlossen"));
  // Taken out again so that later tests in the same process see the source texts.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
