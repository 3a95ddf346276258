// The planner in the main window: reached from the rail while TALIX is on, handed a project
// through the window, stopped and removed when TALIX goes off; and its gallery pictures in
// both themes and German (gallery/planner-*.png).

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <optional>

#include "domain/planning/chosen_nights.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/planner_run_support.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning_support.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window_support.hpp"

namespace corvane::test {
namespace {

using ui::planning::PlannerPage;
using ui::window::MainWindow;

// Drives the planner page inside a real main window. The fixture gives the catalogue a small sky
// folder of its own and can seed one project with a goal; the first test follows the page from the
// rail through a project hand-over to its removal. The gallery test renders the same window empty
// and then seeded, and for the seeded one goes from roadmap to night view to calendar and back in
// a single window, so each step starts from the tab, date and project the previous one left.
class PlannerWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const std::filesystem::path sky = root() / "sky";
    write_gzip(sky / catalog::CATALOG_FILES[0],
               std::string(OBJECT_HEADER) +
                   "object\tM 42\tOrion Nebula\tNGC 1976\tHII\t83.82\t-5.39\t4\t85\t60\t\tOri\tOpenNGC\t1\n");
    // The second catalogue file is written with the header alone, so M 42 from the first file is
    // the one object the tests can find.
    write_gzip(sky / catalog::CATALOG_FILES[1], OBJECT_HEADER);
    catalog::set_data_folder(sky);
  }
  void TearDown() override {
    // The folder set in SetUp lies under this test's own root, so the override is cleared here;
    // otherwise it would still point there when the next test starts.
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
      // The target is 14400 s and 12 frames. The seed adds no frames of its own, so the whole goal
      // stays open and the page is expected to show it as "4 h 00 min and 12 frames".
      capture_goals::replace(s, orion,
                             {{.kind = "signal", .label = "Ha", .target_seconds = 4 * 3600.0, .target_frames = 12}});
      // This session is what ties the project to Munich and the rig. It reads their ids, so both
      // have to be inserted before it.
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
    // A failed ASSERT leaves only this helper and the calling test goes on, which is why callers
    // check for themselves that the planner page is there.
    ASSERT_NE(item, nullptr);
    window.navigation()->tree()->setCurrentItem(item);
  }
};

TEST_F(PlannerWindow, OpensFromTheRailAndGoesWithTalix) {
  const int64_t orion = seed();
  MainWindow window(planner_workspaces());
  window.resize(1400, 900);
  window.show();
  // TALIX has not been switched on yet, so the rail must not offer the planner.
  EXPECT_EQ(window.navigation()->item(Section::PLANNER), nullptr);
  window.set_talix_enabled(true);
  open_from_rail(window);
  ASSERT_EQ(window.current_section(), Section::PLANNER);
  // A QPointer turns null when the page is destroyed, which lets the end of the test observe the
  // deletion without touching a dangling pointer.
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
  // The window drops the page from its built pages at once, but the object itself may go later, so
  // its end is waited for.
  ASSERT_TRUE(wait_until([&] { return planner.isNull(); }));
  window.shutdown();
}

// ---- Gallery --------------------------------------------------------------------------------

using Gallery = PlannerWindow;

// Windows that open in the long nights of winter and close around midsummer, the OIII line a
// little shorter, for two years around the gallery's night.
void seasonal_windows(ChosenNights& chosen) {
  for (QDate day(2025, 1, 1); day <= QDate(2027, 12, 31); day = day.addDays(1)) {
    // The cosine peaks at day 355: (355 + 10) / 365 is one full turn, giving 1. On day 172 it is
    // close to -1.
    const double season = std::cos(2.0 * M_PI * (day.dayOfYear() + 10) / 365.0);
    // Varies the length by up to 40 minutes with a period of about seven nights, so neighbouring
    // nights differ.
    const double wobble = 40.0 * std::sin(day.toJulianDay() * 0.9);
    // Around day 355 this gives 290 to 370 minutes; near midsummer the sum is negative and is cut
    // to 0, a night without a window.
    const double ha = std::max(0.0, 330.0 * season + wobble);
    chosen.on(day).windows["Ha"] = ChosenNights::minutes(day, ha);
    chosen.on(day).windows["OIII"] = ChosenNights::minutes(day, ha * 0.8);
  }
}

TEST_F(Gallery, RendersThePlannerInBothThemesAndGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  struct Shot {
    const char* mode;
    bool german;
  };
  // The empty catalogue first, then the seeded one.
  for (const bool seeded : {false, true}) {
    // Seeding happens once, ahead of the three looks, which then share the same project. The empty
    // round has no project and never uses the 0.
    const int64_t orion = seeded ? seed() : 0;
    for (const Shot& look : {Shot{"dark", false}, Shot{"light", false}, Shot{"dark", true}}) {
      apply(look.mode);
      // Declared before the window so that the German texts are in place while it is built and
      // outlast it, locals being destroyed in reverse order.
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
        // The roadmap tab with its inputs chosen, before any project is handed over.
        planner->results_tabs()->setCurrentIndex(planner->schedule_tab_index());
        EXPECT_TRUE(planner->schedule_gate_reason().isEmpty());
        ASSERT_TRUE(shot(window, "planner-roadmap-ready-" + suffix, squeezed_wrapped_labels));
        // A fixed date keeps the night and calendar pictures independent of the day the test runs.
        planner->date()->setDate(QDate(2025, 12, 20));
        window.plan_project(orion);
        ASSERT_TRUE(shot(window, "planner-roadmap-" + suffix, squeezed_wrapped_labels));
        planner->results_tabs()->setCurrentIndex(0);
        planner->search_field()->setText(QStringLiteral("M 42"));
        planner->find_button()->click();
        ASSERT_TRUE(planner->chart()->night().has_value());
        ASSERT_TRUE(shot(window, "planner-night-" + suffix, squeezed_wrapped_labels));
        // The read-out's details: all eight figures of the chosen time.
        planner->details_toggle()->setChecked(true);
        auto* night_scroll = planner->findChild<QScrollArea*>(QStringLiteral("plannerNightScroll"));
        ASSERT_NE(night_scroll, nullptr);
        // The details have just been opened; the layout has to place the new cells before the
        // scroll area can bring the last one into view.
        settle();
        night_scroll->ensureWidgetVisible(planner->expert_time_cells().back());
        ASSERT_TRUE(shot(window, "planner-night-details-" + suffix, squeezed_wrapped_labels));
        if (look.german) {
          // German in the light theme as well, for this view only.
          apply("light");
          ASSERT_TRUE(shot(window, "planner-night-details-light-de", squeezed_wrapped_labels));
          // The remaining pictures of this round carry the "dark-de" suffix, so the theme has to
          // go back.
          apply(look.mode);
        }
        planner->details_toggle()->setChecked(false);
        night_scroll->verticalScrollBar()->setValue(0);

        // The background runs on chosen nights: the calendar while it runs, with its results and
        // a picked night; the roadmap's year with a night selected.
        ChosenNights chosen;
        seasonal_windows(chosen);
        NightGate gate;
        // Holds the run at 10 December until the gate opens, so the picture of the running
        // calendar cannot lose a race against the run finishing. The lambda refers to the local
        // gate, which must outlive the runs.
        chosen.before_night = [&gate](QDate day) {
          if (day == QDate(2025, 12, 10)) gate.wait();
        };
        planner->set_night_model(chosen.model());
        ui::planning::PlannerCalendar& calendar = *planner->calendar();
        calendar.action->click();
        // Waits for visible progress, so the picture shows a partly finished run and not its first
        // moment.
        wait_for([&] { return calendar.progress->value() >= 40; });
        ASSERT_TRUE(shot(window, "planner-calendar-running-" + suffix, squeezed_wrapped_labels));
        // The gate must open before the wait for the thread, or the run would stay blocked on that
        // night.
        gate.open();
        wait_for([&] { return planner->calendar_thread() == nullptr; });
        ASSERT_EQ(calendar.heatmap->values().size(), 92u);
        calendar.heatmap->select_date(QDate(2025, 12, 27));
        // Emits the heatmap's signal directly in place of a user's click, so the page reacts to
        // the night as well as having it marked.
        emit calendar.heatmap->night_activated(QDate(2025, 12, 27));
        ASSERT_TRUE(shot(window, "planner-calendar-" + suffix, squeezed_wrapped_labels));

        planner->results_tabs()->setCurrentIndex(planner->schedule_tab_index());
        planner->schedule_action()->click();
        wait_for([&] { return planner->schedule_thread() == nullptr; });
        ASSERT_TRUE(planner->schedule_result().has_value());
        // The year comes from the clock here, unlike the fixed calendar dates above.
        emit planner->schedule_heatmap()->night_activated(QDate(QDate::currentDate().year(), 2, 14));
        ASSERT_TRUE(shot(window, "planner-roadmap-year-" + suffix, squeezed_wrapped_labels));
      }
      window.shutdown();
      // Read after the shutdown, so complaints raised while the window closes count too.
      EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    }
  }
}

}  // namespace
}  // namespace corvane::test
