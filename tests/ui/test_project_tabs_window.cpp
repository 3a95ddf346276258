// The Capture, Analysis and Frames tabs inside the real window, for an ordinary project, a mosaic
// and one of its panels: what each offers, the trail, and the hand-offs to the Frames tab and to
// the Calibration workspace.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "db/crud.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_capture.hpp"
#include "ui/projects/project_frames.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::ui::window::MainWindow;
using corvane::ui::window::Section;

namespace {

using ProjectTabsWindow = test::WindowTest;

// Walks one window through an ordinary project, a mosaic and one of the mosaic's panels, and
// checks which tabs each offers and what they list. The catalogue is written before the window is
// built, and every expected count follows from the lights stored there. The same dossier object is
// reused throughout, so each step starts from the tab and project the previous one left, and the
// order of the steps matters.
TEST_F(ProjectTabsWindow, CaptureAnalysisAndFramesOfEveryKindOfProject) {
  int64_t orion = 0, veil = 0;
  std::vector<int64_t> panels;
  // Stored before the window is built, since nothing below switches it on in the window itself.
  set_talix_stored(true);
  write([&](db::Session& s) {
    db::StorageLocation disk{.label = "Disk", .volume_id = "fsuuid-disk"};
    db::insert(s, disk);
    // The counter runs on across projects, so the 4 + 2 + 3 + 3 = 12 lights get the distinct paths
    // f/1.fits to f/12.fits.
    int file = 0;
    const auto lights = [&](int64_t project, const char* date, int count) {
      db::ObservingSession block{.project_id = project, .session_date = std::string(date)};
      db::insert(s, block);
      // The index is pasted after a fixed 0 in the minutes, so `count` must stay at 10 or less.
      // Set temperatures alternate with it: three lights give -10, -15, -10, which is two
      // temperatures from any block of at least two lights.
      for (int i = 0; i < count; ++i) {
        db::Frame light{.session_id = block.id,
                        .project_id = project,
                        .storage_location_id = disk.id,
                        .relative_path = "f/" + std::to_string(++file) + ".fits",
                        .captured_at = std::string(date) + "T22:0" + std::to_string(i) + ":00+00:00",
                        .frame_type = "light",
                        .exposure_seconds = 300.0,
                        .filter = "Ha",
                        .set_temp_c = i % 2 == 0 ? -10.0 : -15.0};
        db::insert(s, light);
      }
    };
    db::Project project{.name = "Orion"};
    db::insert(s, project);
    orion = project.id;
    lights(orion, "2024-01-10", 4);
    lights(orion, "2024-01-11", 2);
    for (const char* name : {"Veil East", "Veil West"}) {
      db::Project panel{.name = name};
      db::insert(s, panel);
      panels.push_back(panel.id);
      lights(panel.id, "2024-08-01", 3);
    }
    // Grouping works on the ids collected in the loop, so both panels must be inserted first.
    veil = mosaic::group(s, panels, std::nullopt, "Veil").mosaic_id;
  });
  MainWindow window;
  window.resize(1500, 900);
  window.show();
  window.open_record(QStringLiteral("projects"), orion);
  auto* section = qobject_cast<ProjectsSection*>(window.built_page(Section::PROJECTS));
  ASSERT_NE(section, nullptr);
  // A reference is enough because opening another record changes what this page shows and doesn't
  // replace the page.
  ProjectDetailPage& dossier = *section->dossier;

  dossier.show_tab(ProjectTab::CAPTURE);
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("Orion / Capture")));
  EXPECT_EQ(dossier.capture_tab()->model->rowCount(), 2);  // two set temperatures
  // Written as an equality so that it holds whether or not the window offers Calibration: the
  // button is hidden exactly when there is nowhere to go.
  EXPECT_EQ(dossier.capture_tab()->calibration_button->isHidden(), !window.offered(Section::CALIBRATION));
  if (window.offered(Section::CALIBRATION)) {
    dossier.capture_tab()->calibration_button->click();
    EXPECT_EQ(window.current_section(), Section::CALIBRATION);
    // The click left the Projects section, so the project is opened again for the steps below.
    window.open_record(QStringLiteral("projects"), orion);
  }

  dossier.show_tab(ProjectTab::ANALYSIS);
  EXPECT_EQ(dossier.tabs->currentWidget(), dossier.tab_page(ProjectTab::ANALYSIS));
  EXPECT_EQ(dossier.analysis_tab()->filter_cards().size(), 1u);
  EXPECT_EQ(dossier.analysis_tab()->night_rows().size(), 2u);
  // No night was picked beforehand, and the hand-off lands on the later of the two. The table then
  // holds that night's 2 lights, not the project's 6.
  dossier.analysis_tab()->open_frames_button->click();
  EXPECT_EQ(dossier.tabs->currentWidget(), dossier.tab_page(ProjectTab::FRAMES));
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("Orion / Frames")));
  EXPECT_EQ(dossier.frames_tab()->selected_night(), QStringLiteral("2024-01-11"));
  EXPECT_EQ(dossier.frames_tab()->model()->rowCount(), 2);

  // A mosaic has no Capture tab; its Analysis and Frames read the mosaic's own (empty) lights.
  window.open_record(QStringLiteral("projects"), veil);
  // indexOf() gives -1 for a page that isn't in the tab widget; the page object itself still
  // exists.
  EXPECT_EQ(dossier.tabs->indexOf(dossier.tab_page(ProjectTab::CAPTURE)), -1);
  dossier.show_tab(ProjectTab::FRAMES);
  // The two panels hold 6 lights between them, but none is stored under the mosaic's own id.
  EXPECT_EQ(dossier.frames_tab()->model()->rowCount(), 0);
  dossier.show_tab(ProjectTab::ANALYSIS);
  EXPECT_EQ(dossier.analysis_tab()->focus_name->text(), QStringLiteral("Not enough data"));

  // A panel has its own Capture tab.
  window.open_record(QStringLiteral("projects"), panels[0]);
  // The mosaic had removed this tab from the same widget, so opening a panel must put it back.
  EXPECT_NE(dossier.tabs->indexOf(dossier.tab_page(ProjectTab::CAPTURE)), -1);
  dossier.show_tab(ProjectTab::CAPTURE);
  EXPECT_EQ(dossier.capture_tab()->model->rowCount(), 2);
  dossier.show_tab(ProjectTab::FRAMES);
  // Three frames here against two rows on the Capture tab: that one groups by set temperature,
  // this one lists single lights.
  EXPECT_EQ(dossier.frames_tab()->model()->rowCount(), 3);
  // The section is stopped while the window that holds it is still alive.
  section->shutdown();
}

}  // namespace
