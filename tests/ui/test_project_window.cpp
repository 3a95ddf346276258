// The Projects workspace inside the real window: reached through `open_record` as the File
// browser's "Continue in… → Project", the overview and the archive search reach it, with the
// window's breadcrumb and the navigation count from the rail's rows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidgetItem>

#include "db/crud.hpp"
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

TEST_F(ProjectsWindow, OpeningAProjectRecordShowsItInTheDossierWithTheTrail) {
  int64_t p = 0;
  write([&](db::Session& s) {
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
  EXPECT_EQ(section->dossier->project_id(), p);
  EXPECT_TRUE(window.breadcrumb()->text().endsWith(QStringLiteral("P / Project overview")))
      << window.breadcrumb()->text().toStdString();

  // Once the rollup landed the rail lists both and the navigation counts them; P stays open.
  ASSERT_TRUE(wait_until([&] { return section->count() == 2; }));
  ASSERT_TRUE(wait_until([&] {
    return window.navigation()->item(Section::PROJECTS)->toolTip(0) == QStringLiteral("Projects (2)");
  }));
  EXPECT_EQ(section->dossier->project_id(), p);
  section->shutdown();
}

}  // namespace
