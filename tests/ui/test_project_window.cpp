// The Projects workspace inside the real window: reached through `open_record` as the File
// browser's "Continue in… → Project", the overview and the archive search reach it, with the
// window's breadcrumb and the navigation count from the rail's rows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidgetItem>

#include "db/crud.hpp"
#include "domain/projects/mosaic.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_panels.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/navigation_rail.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::test::wait_until;
using corvane::ui::window::MainWindow;
using corvane::ui::window::Section;

namespace {

using ProjectsWindow = test::WindowTest;

// Opens projects in the real window through open_record() and follows the result through the
// dossier, the breadcrumb and the navigation. The dossier shows the requested project at once,
// while the rail's rows and the navigation count arrive later with the rollup, so only those are
// waited for. Each test writes its catalogue before the window is built and stops the section
// before the window is destroyed.
TEST_F(ProjectsWindow, OpeningAProjectRecordShowsItInTheDossierWithTheTrail) {
  int64_t p = 0;
  write([&](db::Session& s) {
    // A second project gives the rollup another row it could wrongly switch to.
    db::Project other{.name = "Other"};
    db::insert(s, other);
    db::Project project{.name = "P"};
    db::insert(s, project);
    p = project.id;
  });
  MainWindow window;
  window.resize(1500, 900);
  window.show();
  window.open_record(QStringLiteral("projects"), p);
  EXPECT_EQ(window.current_section(), Section::PROJECTS);
  auto* section = qobject_cast<ProjectsSection*>(window.built_page(Section::PROJECTS));
  ASSERT_NE(section, nullptr);
  // Checked without waiting: the dossier must not depend on the rail's rows having landed.
  EXPECT_EQ(section->dossier->project_id(), p);
  // Only the end is compared, because the window may put its own text in front of the section's
  // trail.
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("P / Project overview")))
      << window.breadcrumb()->text().toStdString();

  // Once the rollup landed the rail lists both and the navigation counts them; P stays open.
  ASSERT_TRUE(wait_until([&] { return section->count() == 2; }));
  // A separate wait, since the navigation entry is a different widget and may be updated after the
  // section has its count.
  ASSERT_TRUE(wait_until([&] {
    return window.navigation()->item(Section::PROJECTS)->toolTip(0) == QStringLiteral("Projects (2)");
  }));
  // Neither project has any nights, and the landing rows must still leave the requested one open.
  EXPECT_EQ(section->dossier->project_id(), p);
  section->shutdown();
}

// A mosaic opened in the window: its overview first, its panels, its nights; a panel row opens
// that panel in the dossier with its trail.
TEST_F(ProjectsWindow, AMosaicsOverviewPanelsAndNightsInTheWindow) {
  int64_t veil = 0;
  std::vector<int64_t> panels;
  write([&](db::Session& s) {
    db::StorageLocation disk{.label = "Disk", .volume_id = "fsuuid-disk"};
    db::insert(s, disk);
    // Counts across both panels, so the 2 * 2 * 3 = 12 lights never share a path on the one disk.
    int file = 0;
    for (const char* name : {"Veil East", "Veil West"}) {
      db::Project panel{.name = name};
      db::insert(s, panel);
      panels.push_back(panel.id);
      // Both panels are given the same two dates, which lets the Nights tab show whether it keeps
      // panels apart.
      for (const char* date : {"2024-08-01", "2024-08-02"}) {
        db::ObservingSession block{.project_id = panel.id, .session_date = std::string(date)};
        db::insert(s, block);
        for (int i = 0; i < 3; ++i) {
          db::Frame light{.session_id = block.id,
                          .project_id = panel.id,
                          .storage_location_id = disk.id,
                          .relative_path = "f/" + std::to_string(++file) + ".fits",
                          .captured_at = std::string(date) + "T22:0" + std::to_string(i) + ":00+00:00",
                          .frame_type = "light",
                          .exposure_seconds = 300.0,
                          .filter = "Ha"};
          db::insert(s, light);
        }
      }
    }
    veil = mosaic::group(s, panels, std::nullopt, "Veil").mosaic_id;
  });
  MainWindow window;
  window.resize(1500, 900);
  window.show();
  // The mosaic is opened by its own id, just like an ordinary project; the record type passed is
  // the same.
  window.open_record(QStringLiteral("projects"), veil);
  auto* section = qobject_cast<ProjectsSection*>(window.built_page(Section::PROJECTS));
  ASSERT_NE(section, nullptr);
  ProjectDetailPage& dossier = *section->dossier;
  EXPECT_EQ(dossier.tabs->currentWidget(), dossier.tab_page(ProjectTab::OVERVIEW));
  // Each panel has 2 nights of 3 lights at 300 s, which is 1800 s or 30 minutes, so the two
  // together make 1 h 00 min. The panels are equal, so either could be the thinnest without
  // changing this text.
  EXPECT_EQ(dossier.overview()->value_detail->text(),
            QStringLiteral("the thinnest of 2 panels · 1 h 00 min across all of them"));
  // Index 1 is the second tab, so this fixes the position of Panels as well as its presence.
  EXPECT_EQ(dossier.tabs->tabText(1), QStringLiteral("Panels"));
  dossier.show_tab(ProjectTab::PANELS);
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("Veil / Panels")));
  EXPECT_EQ(dossier.panels_tab()->model->rowCount(), 2);
  dossier.show_tab(ProjectTab::NIGHTS);
  // Two panels on two dates give four cards: a date shared by both panels is not merged into one.
  EXPECT_EQ(dossier.nights_tab()->cards().size(), 4u);
  // The signal is emitted directly, standing in for a row being activated, so this covers what the
  // dossier does with it and not the table's own mouse handling.
  emit dossier.panels_tab()->panel_activated(panels[1]);
  EXPECT_EQ(dossier.project_id(), panels[1]);
  // The dossier was on Nights when the signal came, so opening the panel must also bring it back
  // to the overview.
  EXPECT_EQ(dossier.tabs->currentWidget(), dossier.tab_page(ProjectTab::OVERVIEW));
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("Veil West / Project overview")))
      << window.breadcrumb()->text().toStdString();
  section->shutdown();
}

}  // namespace
