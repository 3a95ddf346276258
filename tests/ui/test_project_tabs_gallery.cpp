// Renders the dossier's Analysis, Capture and Frames tabs to PNG files in the build tree
// (gallery/projects-analysis-*.png, projects-capture-*.png, projects-frames-*.png) in both themes
// and in German: the analysis with the goal editor open, a readiness board missing a parameter and
// two loss causes; capture groups at two set temperatures; a selected subframe with its stored
// header and the context line. The sky picture server is a closed local port.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QTranslator>

#include "domain/assessment/assessment.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "domain/projects/capture_goals.hpp"
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/gallery_support.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_capture.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_frames.hpp"
#include "ui/projects/project_goals.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

// Fills a catalogue with one assessed project and photographs three of its dossier tabs, once per
// theme and once in German. Each test calls fill() first, which leaves the project's id in the
// shared member, then sets the theme or language, and only then calls shoot(), which builds a new
// page under those settings. Before each picture shoot() checks that the tab really has the
// content the picture is meant to show, and at the end that no unexpected warnings were logged.
class ProjectTabsGallery : public test::ProjectsUiTest {
 protected:
  void SetUp() override {
    ProjectsUiTest::SetUp();
    QDir().mkpath(test::GALLERY);
    const auto settings = platform::settings_store();
    settings->setValue(ui::field::CUTOUT_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    settings->setValue(ui::field::VIEWER_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    // Both addresses are written out before any page is built, so no picture depends on a network
    // answer.
    settings->sync();
  }
  // Three modelled nights of Ha at two set temperatures, assessed, two lights excluded by hand,
  // a goal, and stored headers.
  void fill() {
    project_ = named("Orion Nebula");
    int64_t site = 0;
    edit([&](db::Session& s) {
      db::FilterDefinition ha{.raw_name = "Ha",
                              .kind = "narrowband",
                              .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, ha);
      db::ObservingSite o{.name = "Backyard", .latitude = 48.1, .longitude = 11.6, .sqm = 21.3,
                          .timezone = "Europe/Berlin"};
      db::insert(s, o);
      // The id is copied out because `o` ends with the lambda, while the blocks created below need
      // it.
      site = o.id;
    });
    std::vector<int64_t> blocks, frames;
    for (const char* date : {"2025-02-04", "2025-02-05", "2025-02-06"}) {
      const int64_t b = block(date, project_, {.instrument = "ASI2600MM", .site_id = site});
      // The first five lights of a night are set to -10 and the last three to -15, so the 24
      // lights split into 15 and 9. Nothing else about the capture settings differs, which is why
      // shoot() expects exactly two capture groups.
      for (int i = 0; i < 8; ++i)
        frames.push_back(light(b, std::string(date) + "T" + std::to_string(17 + i) + ":10:00+00:00",
                               {.exposure_seconds = 300.0, .filter = "Ha", .gain = 100.0, .offset = 50.0,
                                .set_temp_c = i < 5 ? -10.0 : -15.0, .instrument = "ASI2600MM",
                                .frame_ra_deg = 83.82, .frame_dec_deg = -5.39}));
      blocks.push_back(b);
    }
    edit([&](db::Session& s) {
      assessment::assess(s, blocks);
      // Frames are stored night by night, eight at a time, so index 20 is 2 * 8 + 4: the fifth
      // light of the third night, with the sixth next to it. The verdicts by hand follow the
      // assessment, which has to see the lights first.
      hand_verdicts::set_by_hand(s, {frames[20], frames[21]}, "excluded", std::string("trailing stars"));
      // The goal is 20 hours, or 72000 s, against 24 * 300 = 7200 s captured, so it is still far
      // from met even before the two exclusions.
      capture_goals::replace(s, project_, {{"filter", "Ha", 20 * 3600.0, {}}});
      // Every frame gets the same header, so whichever one the Frames tab selects has something to
      // show. The text includes a null, a list and a non-ASCII value, and is bound as a parameter,
      // so its quotes need no escaping.
      for (int64_t id : frames)
        s.exec("UPDATE frame SET raw_header = ? WHERE id = ?",
               {std::string(R"({"SIMPLE": true, "BITPIX": 16, "NAXIS1": 6248, "NAXIS2": 4176, )"
                            R"("DATE-OBS": "2025-02-06T20:10:00", "EXPTIME": 300.0, "GAIN": 100, "OFFSET": 50, )"
                            R"("CCD-TEMP": -10.1, "FILTER": "Ha", "OBJECT": "M 42", "XPIXSZ": 3.76, )"
                            R"("BAYERPAT": null, "HISTORY": ["calibrated", "registered"], "OBSERVER": "Zoë"})"),
                id});
    });
  }
  void shoot(const QString& suffix) {
    // Created before the page, so that warnings from its construction are collected too.
    test::WarningCollector warnings;
    ProjectDetailPage page(nullptr, engine);
    page.set_talix_enabled(true);
    page.resize(1240, 2300);
    page.show();
    // A failed ASSERT leaves only this function, so BothThemes would still go on to its next
    // theme.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.show_project(project_);
    page.show_tab(ProjectTab::ANALYSIS);
    page.analysis_tab()->plan->open_editor();
    EXPECT_FALSE(page.analysis_tab()->readiness_board->isHidden());
    EXPECT_GE(page.analysis_tab()->cause_rows().size(), 2u) << suffix.toStdString();
    EXPECT_TRUE(test::shot(page, QStringLiteral("projects-analysis-") + suffix));
    page.resize(1240, 1100);
    page.show_tab(ProjectTab::CAPTURE);
    EXPECT_EQ(page.capture_tab()->model->rowCount(), 2);
    EXPECT_TRUE(test::shot(page, QStringLiteral("projects-capture-") + suffix));
    page.show_tab(ProjectTab::FRAMES);
    EXPECT_GT(page.frames_tab()->header_model->rowCount(), 0);
    EXPECT_FALSE(page.frames_tab()->context_line->isHidden());
    EXPECT_TRUE(test::shot(page, QStringLiteral("projects-frames-") + suffix));
    // The page is stopped before the warnings are read, so complaints raised while stopping count
    // as well.
    page.shutdown();
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  // Set by fill() and read by shoot(); 0 until then.
  int64_t project_ = 0;
};

TEST_F(ProjectTabsGallery, BothThemes) {
  fill();
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    // The theme is applied before shoot() builds its page, so the page is created under it.
    apply(mode);
    shoot(mode);
  }
}

TEST_F(ProjectTabsGallery, German) {
  fill();
  QTranslator german;
  // load() returns false when the file can't be read. Stopping here avoids English pictures saved
  // under a German name.
  ASSERT_TRUE(
      german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  apply(QStringLiteral("light"));
  shoot(QStringLiteral("de-light"));
  // Has to be asked while the translator is still installed.
  EXPECT_EQ(computation_label("planning"), QStringLiteral("Planung der nächsten Nacht"));
  // The translator is application-wide, so it is taken out again to keep later tests in the same
  // process in English.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
