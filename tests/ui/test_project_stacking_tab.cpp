// The dossier hosts the stacking tab: offered with the window assessment, given every project it
// shows, loaded only once the tab is current, and stopped with the dossier.

#include <gtest/gtest.h>

#include <QTabWidget>

#include "ui/projects/project_detail.hpp"
#include "ui/projects_workspace_support.hpp"
#include "ui/stacking/stacking_plan_panel.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

class StackingTab : public test::ProjectsUiTest {};

TEST_F(StackingTab, IsOfferedWithTheAssessmentAndReadsItsProjectOnlyWhenCurrent) {
  const int64_t project = named("M 31");
  night(project, "2024-03-10");
  const int64_t other = named("M 33");
  night(other, "2024-03-12");
  ProjectDetailPage page(nullptr, engine);
  page.resize(1100, 800);
  page.show_project(project);
  ui::stacking::StackingPlanPanel* tab = page.stacking_tab();
  EXPECT_EQ(page.tabs->indexOf(page.tab_page(ProjectTab::STACKING)), -1);

  page.set_talix_enabled(true);
  EXPECT_EQ(tab->project_id(), project);
  EXPECT_FALSE(tab->loaded());
  page.show_tab(ProjectTab::STACKING);
  EXPECT_EQ(page.tabs->tabText(page.tabs->currentIndex()), "Stacking plan");
  EXPECT_TRUE(tab->loaded());
  EXPECT_EQ(tab->status_label->text(), "This selection has not been saved yet.");

  // Another project is handed over; the tab shows it once it is current.
  page.show_project(other);
  EXPECT_EQ(tab->project_id(), other);
  page.show_tab(ProjectTab::STACKING);
  EXPECT_TRUE(tab->loaded());
  EXPECT_EQ(tab->preview()->project_id, other);

  page.set_talix_enabled(false);
  EXPECT_EQ(page.tabs->indexOf(page.tab_page(ProjectTab::STACKING)), -1);
  page.shutdown();
}

}  // namespace
