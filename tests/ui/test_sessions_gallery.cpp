// Renders the Sessions page and its dialogs in both themes to PNG files in the build tree
// (gallery/sessions-*.png) for people to look at after a change, and checks that no wrapped
// label is squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/nights/assignment_dialog.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/nights/session_merge_dialog.hpp"
#include "ui/nights/target_dialog.hpp"
#include "ui/sessions_support.hpp"

using namespace corvane;
using namespace corvane::ui::nights;

namespace {

// Fills a catalogue with made-up nights, builds the real page and dialogs on it and saves a
// picture of each. fill() writes the projects, setups, sites, blocks and light frames that most
// tests draw. A test then applies a theme, starts a warning collector, builds its surface and
// hands both to check(), which looks for faults and saves the image. That order matters: the
// collector has to exist before the widget to catch what is said during its construction.
const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

class SessionsGallery : public test::SessionsTest {
 protected:
  void SetUp() override {
    SessionsTest::SetUp();
    // Creates missing parent folders and accepts an existing one. Saving an image does not create
    // folders, so without this the saves in check() would fail.
    QDir().mkpath(GALLERY);
  }
  // One night of three blocks for two targets (one still without a site), an auxiliary run and
  // a block nobody has named yet, plus an older night.
  void fill() {
    const int64_t nebula = project("NGC 7000 North America");
    const int64_t hostile = project(test::HOSTILE.toStdString());
    // Written directly because this setup also needs a camera, a telescope and a colour. The id is
    // handed out for the blocks below.
    const int64_t rc8 = edit([](db::Session& s) {
      db::EquipmentSetup e{
          .name = "RC8 mono", .camera_name = "ZWO ASI2600MM Pro", .telescope_name = "RC8", .color = "#8b6fcf"};
      db::insert(s, e);
      return e.id;
    });
    // No block uses this setup, nor "Dark site" below; they give the choice lists a further entry.
    setup("Esprit 100");
    const int64_t backyard = site("Backyard");
    site("Dark site");
    // Adds count lights to a block, five minutes apart, starting from minutes after midnight: 18 *
    // 60 + 40 with 12 frames runs from 18:40 to 19:35.
    const auto run = [&](int64_t block, const std::string& night, int from, int count, db::Frame f) {
      for (int i = 0; i < count; ++i) {
        const int minute = from + 5 * i;
        char stamp[64];
        // The hour wraps at 24 but the date does not move on, so a run must not cross midnight.
        // Frames after midnight need the next date passed in.
        std::snprintf(stamp, sizeof stamp, "%sT%02d:%02d:00+00:00", night.c_str(), (minute / 60) % 24, minute % 60);
        light(block, stamp, f);
      }
    };
    const db::Frame ha{.filter = "Ha",
                       .instrument = "ZWO ASI2600MM Pro",
                       .frame_ra_deg = 314.7,
                       .frame_dec_deg = 44.5,
                       .site_lat = 48.1374,
                       .site_lon = 11.5755};
    const int64_t first = block("2025-01-10", nebula,
                                {.instrument = "ZWO ASI2600MM Pro",
                                 .site_lat = 48.1374,
                                 .site_lon = 11.5755,
                                 .site_id = backyard,
                                 .setup_id = rc8});
    run(first, "2025-01-10", 18 * 60 + 40, 12, ha);
    // Same night and setup as the first block but no site, which leaves something outstanding on
    // the page.
    const int64_t second = block("2025-01-10", hostile, {.instrument = "ZWO ASI2600MM Pro", .setup_id = rc8});
    run(second, "2025-01-10", 21 * 60 + 30, 10, ha);
    const int64_t guide = block("2025-01-10", std::nullopt, {.instrument = "ZWO ASI120MM Mini"});
    db::Frame aux = ha;
    aux.capture_purpose = "auxiliary";
    run(guide, "2025-01-10", 23 * 60, 3, aux);
    // Neither project nor setup. TheDialogs relies on a block without a project to have a
    // candidate for the target dialog.
    const int64_t unnamed = block("2025-01-10", std::nullopt, {.instrument = "QHY268M"});
    db::Frame orion = ha;
    orion.frame_ra_deg = 83.82;
    orion.frame_dec_deg = -5.39;
    // 02:00 on the 11th still belongs to the night of the 10th, hence the two dates.
    run(unnamed, "2025-01-11", 2 * 60, 6, orion);
    const int64_t older = block("2024-11-02", nebula, {.instrument = "ZWO ASI2600MM Pro", .setup_id = rc8});
    run(older, "2024-11-02", 19 * 60, 4, ha);
  }
  void check(QWidget& surface, const QString& name, const test::WarningCollector& warnings) {
    // Lets pending layout and paint work finish; label sizes and warnings read earlier could be
    // incomplete.
    test::settle();
    // These checks do not stop the function, so the picture is still saved when one fails, which
    // is when it helps most.
    EXPECT_EQ(test::clipped_labels(surface), QStringList{}) << name.toStdString();
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << name.toStdString();
    // The name has to be unique over all tests, or a later picture overwrites an earlier one.
    const QString path = GALLERY + QStringLiteral("/sessions-") + name + QStringLiteral(".png");
    // A failed assertion leaves only check(), so the calling test goes on and can still clean up.
    ASSERT_TRUE(surface.grab().save(path)) << path.toStdString();
  }
};

TEST_F(SessionsGallery, ThePageWithANight) {
  fill();
  for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
    SCOPED_TRACE(mode.toStdString());
    // The theme is applied before the page is built, so the page is made under the theme it is
    // drawn in.
    apply(mode);
    test::WarningCollector warnings;
    NightsPage page(nullptr, engine);
    page.resize(1280, 1500);
    page.show();
    page.reload();
    check(page, QStringLiteral("page-") + mode, warnings);
  }
}

TEST_F(SessionsGallery, ThePageEmpty) {
  apply(QStringLiteral("light"));
  test::WarningCollector warnings;
  // No fill() here: the catalogue holds no nights, and the page has to show its empty state.
  NightsPage page(nullptr, engine);
  page.resize(1100, 760);
  page.show();
  page.reload();
  check(page, QStringLiteral("page-empty-light"), warnings);
}

TEST_F(SessionsGallery, TheDialogs) {
  fill();
  for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    {
      test::WarningCollector warnings;
      AssignmentsDialog dialog(nullptr, engine);
      dialog.show();
      GroupCard* card = dialog.rig_cards().back();
      // Picks the last entry on the last card, so that the picture shows a dialog in which
      // somebody has made a choice.
      card->combo->setCurrentIndex(card->combo->count() - 1);
      check(dialog, QStringLiteral("assignment-") + mode, warnings);
    }
    {
      // A second automatic pass has nothing left to fill in and says so.
      test::WarningCollector warnings;
      AssignmentsDialog dialog(nullptr, engine);
      dialog.show();
      dialog.assign_automatically();
      dialog.assign_automatically();
      EXPECT_TRUE(dialog.automatic_note()->isVisibleTo(&dialog));
      check(dialog, QStringLiteral("assignment-automatic-") + mode, warnings);
    }
    {
      test::WarningCollector warnings;
      // This page is never shown; it only supplies the night's blocks for the merge dialog.
      NightsPage page(nullptr, engine);
      page.reload();
      page.show_day(QStringLiteral("2025-01-10"));
      std::vector<NightSummary> blocks;
      // Auxiliary blocks are not passed to the merge dialog.
      for (const NightSummary& b : page.records_by_date().at(QStringLiteral("2025-01-10")))
        if (!b.is_auxiliary()) blocks.push_back(b);
      SessionMergeDialog dialog(
          blocks,
          [](int64_t, const std::vector<int64_t>&) {
            session_merge::SessionMergePlan plan;
            plan.blockers = {"different_project", "different_site"};
            return plan;
          },
          {session_merge::MergeRecord{.batch = "b1",
                                      .night = "2025-01-10",
                                      .sources = 2,
                                      .frames = 31,
                                      .merged_at = "2025-01-12T08:15:00+00:00"}},
          nullptr, [](const std::string&) { return session_merge_undo::UndoPlan{.blockers = {"later_merge"}}; });
      dialog.show();
      // Selecting rows comes before the picture because the plan is made for a selection.
      dialog.table->selectAll();
      check(dialog, QStringLiteral("merge-") + mode, warnings);
      dialog.tabs->setCurrentIndex(1);
      // The chosen history entry has an undo plan with a blocker too, so the second picture shows
      // a refused undo.
      dialog.history->selectRow(0);
      check(dialog, QStringLiteral("merge-history-") + mode, warnings);
    }
    {
      test::WarningCollector warnings;
      const auto candidate = edit([](db::Session& s) { return target_identification::unattributed_sessions(s); });
      // Stops here if there is no candidate, because front() on an empty list is undefined.
      ASSERT_FALSE(candidate.empty());
      TargetDialog dialog(candidate.front());
      dialog.show();
      check(dialog, QStringLiteral("target-") + mode, warnings);
    }
  }
}

// A night whose every block is assigned (so no count line above the buttons), with a block
// that ran past the next noon and one that ran for days, at the window's usual size in both
// themes and both languages (gallery/sessions-newcomer-*.png).
TEST_F(SessionsGallery, ANightOfLongBlocksWithEverythingAssigned) {
  const int64_t nebula = project("NGC 7000 North America");
  const int64_t rig = setup("Esprit 100");
  const int64_t home = site("Backyard");
  // Both site and setup are set, and both blocks below use this record, so nothing on the page is
  // outstanding.
  const db::ObservingSession assigned{.site_id = home, .setup_id = rig};
  const int64_t days = block("2025-01-10", nebula, assigned);
  // From 19:00 on the 10th to 03:00 on the 12th, 32 hours in one block.
  for (const char* stamp : {"2025-01-10T19:00:00+00:00", "2025-01-11T23:00:00+00:00", "2025-01-12T03:00:00+00:00"}) {
    light(days, stamp);
  }
  const int64_t noon = block("2025-01-10", nebula, assigned);
  // From 09:30 to 12:30 on the 11th, so the block crosses the noon after its night.
  for (const char* stamp : {"2025-01-11T09:30:00+00:00", "2025-01-11T11:00:00+00:00", "2025-01-11T12:30:00+00:00"}) {
    light(noon, stamp);
  }
  for (const char* language : {"en", "de"}) {
    // Lives for both themes of one language and is gone before the next language starts.
    const test::InLanguage in_language(language);
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
      SCOPED_TRACE(std::string(language) + " " + mode.toStdString());
      apply(mode);
      test::WarningCollector warnings;
      NightsPage page(nullptr, engine);
      // Leaves 1360 by 890 for the page.
      page.resize(1600 - 240, 1000 - 110);  // the window less its rail and bars
      page.show();
      page.reload();
      // The button positions are read right below, before check() does its own settling.
      test::settle();
      EXPECT_FALSE(page.outstanding_line()->isVisible());
      // The three buttons stay together at the right edge.
      EXPECT_LE(page.filter_button()->x() - page.assign_button()->geometry().right(), 9);
      EXPECT_LE(page.merge_button()->x() - page.filter_button()->geometry().right(), 9);
      // At a width of 1360 the last button has to reach at least 1320.
      EXPECT_GE(page.merge_button()->geometry().right(), page.width() - 40);
      check(page, QStringLiteral("newcomer-") + language + QStringLiteral("-") + mode, warnings);
    }
  }
}

TEST_F(SessionsGallery, ThePageInGerman) {
  fill();
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // Installed before any widget is built, so that texts fetched during construction are already
  // German.
  QCoreApplication::installTranslator(&german);
  apply(QStringLiteral("dark"));
  {
    test::WarningCollector warnings;
    NightsPage page(nullptr, engine);
    page.resize(1280, 1500);
    page.show();
    page.reload();
    check(page, QStringLiteral("page-de-dark"), warnings);
  }
  {
    test::WarningCollector warnings;
    AssignmentsDialog dialog(nullptr, engine);
    dialog.show();
    // The same dialog is checked twice under two names, first as it opens and then after the
    // automatic passes.
    check(dialog, QStringLiteral("assignment-de-dark"), warnings);
    dialog.assign_automatically();
    dialog.assign_automatically();
    check(dialog, QStringLiteral("assignment-automatic-de-dark"), warnings);
  }
  // Page and dialog are gone by now, as each lived in its own block. The translator is local and
  // is taken out before it ends.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
