// The planner in the main window: reached from the rail while TALIX is on, handed a project
// through the window, stopped and removed when TALIX goes off; and its gallery pictures in
// both themes and German (gallery/planner-*.png).

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <optional>

#include "domain/projects/capture_goals.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "ui/gallery_support.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning_support.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window_support.hpp"

namespace corvane::test {
namespace {

using ui::planning::PlannerPage;
using ui::window::MainWindow;

class PlannerWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const std::filesystem::path sky = root() / "sky";
    write_gzip(sky / catalog::CATALOG_FILES[0],
               std::string(OBJECT_HEADER) +
                   "object\tM 42\tOrion Nebula\tNGC 1976\tHII\t83.82\t-5.39\t4\t85\t60\t\tOri\tOpenNGC\t1\n");
    write_gzip(sky / catalog::CATALOG_FILES[1], OBJECT_HEADER);
    catalog::set_data_folder(sky);
  }
  void TearDown() override {
    catalog::set_data_folder(std::nullopt);
    WindowTest::TearDown();
  }

  // Munich (Europe/Berlin), a described dual-band filter, and "Orion" at M 42 with an open Ha
  // goal, last taken from Munich with the setup "Rig".
  int64_t seed() {
    int64_t orion = 0;
    write([&](db::Session& s) {
      db::ObservingSite munich{
          .name = "Munich", .latitude = 48.14, .longitude = 11.58, .sqm = 21.3, .timezone = "Europe/Berlin"};
      db::insert(s, munich);
      db::FilterDefinition duo{.raw_name = "Duo 7nm",
                               .kind = "dual",
                               .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}},
                                                     Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, duo);
      db::EquipmentSetup rig{.name = "Rig", .camera_name = "cam", .telescope_name = "scope"};
      db::insert(s, rig);
      db::Project project{.name = "Orion", .ra = 83.82, .dec = -5.39};
      db::insert(s, project);
      orion = project.id;
      capture_goals::replace(s, orion,
                             {{.kind = "signal", .label = "Ha", .target_seconds = 4 * 3600.0, .target_frames = 12}});
      db::ObservingSession block{.project_id = orion, .session_date = std::string("2025-01-10"),
                                 .site_id = munich.id, .setup_id = rig.id};
      db::insert(s, block);
    });
    return orion;
  }

  static Workspaces planner_workspaces() {
    Workspaces workspaces =
        test_workspaces({Section::OVERVIEW, Section::PROJECTS, Section::NIGHTS, Section::SITES, Section::SETTINGS});
    ui::planning::add_planner_workspace(workspaces);
    return workspaces;
  }
  static void open_from_rail(MainWindow& window) {
    QTreeWidgetItem* item = window.navigation()->item(Section::PLANNER);
    ASSERT_NE(item, nullptr);
    window.navigation()->tree()->setCurrentItem(item);
  }
};

TEST_F(PlannerWindow, OpensFromTheRailAndGoesWithTalix) {
  const int64_t orion = seed();
  MainWindow window(planner_workspaces());
  window.resize(1400, 900);
  window.show();
  EXPECT_EQ(window.navigation()->item(Section::PLANNER), nullptr);
  window.set_talix_enabled(true);
  open_from_rail(window);
  ASSERT_EQ(window.current_section(), Section::PLANNER);
  QPointer<PlannerPage> planner = dynamic_cast<PlannerPage*>(window.built_page(Section::PLANNER));
  ASSERT_TRUE(planner);
  EXPECT_EQ(planner->site()->count(), 1);  // reloaded on its first showing
  EXPECT_EQ(planner->matches()->currentText(), "Orion  (from the archive)");

  // A page's request to plan a project reaches the planner through the window.
  window.select_section(Section::PROJECTS);
  emit page_of(window, Section::PROJECTS)->planning_requested(orion);
  EXPECT_EQ(window.current_section(), Section::PLANNER);
  ASSERT_TRUE(planner->project_plan().has_value());
  EXPECT_EQ(planner->project_focus()->text(), "Orion · 1 open goals · next: Ha (4 h 00 min and 12 frames)");
  EXPECT_EQ(planner->matches()->currentText(), "Orion  (project target)");

  window.set_talix_enabled(false);
  EXPECT_EQ(window.built_page(Section::PLANNER), nullptr);
  ASSERT_TRUE(wait_until([&] { return planner.isNull(); }));
  window.shutdown();
}

// ---- Gallery --------------------------------------------------------------------------------

using Gallery = PlannerWindow;

TEST_F(Gallery, RendersThePlannerInBothThemesAndGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  struct Shot {
    const char* mode;
    bool german;
  };
  // The empty catalogue first, then the seeded one.
  for (const bool seeded : {false, true}) {
    const int64_t orion = seeded ? seed() : 0;
    for (const Shot& look : {Shot{"dark", false}, Shot{"light", false}, Shot{"dark", true}}) {
      apply(look.mode);
      std::optional<GermanCatalogue> german;
      if (look.german) german.emplace();
      WarningCollector warnings;
      MainWindow window(planner_workspaces());
      window.resize(1440, seeded ? 1700 : 1000);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.set_talix_enabled(true);
      open_from_rail(window);
      auto* planner = dynamic_cast<PlannerPage*>(window.built_page(Section::PLANNER));
      ASSERT_NE(planner, nullptr);
      const QString suffix = QString::fromLatin1(look.mode) + (look.german ? "-de" : "");
      if (!seeded) {
        ASSERT_TRUE(shot(window, "planner-empty-" + suffix, squeezed_wrapped_labels));
      } else {
        planner->date()->setDate(QDate(2025, 12, 20));
        window.plan_project(orion);
        ASSERT_TRUE(shot(window, "planner-roadmap-" + suffix, squeezed_wrapped_labels));
        planner->results_tabs()->setCurrentIndex(0);
        planner->search_field()->setText(QStringLiteral("M 42"));
        planner->find_button()->click();
        ASSERT_TRUE(planner->chart()->night().has_value());
        ASSERT_TRUE(shot(window, "planner-night-" + suffix, squeezed_wrapped_labels));
      }
      window.shutdown();
      EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    }
  }
}

}  // namespace
}  // namespace corvane::test
