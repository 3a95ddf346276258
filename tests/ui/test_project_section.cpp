// The Projects section with a real dossier over the test's catalogue and the rail's rollup
// read from the same catalogue: the rail width rule, the breadcrumb, a project opened from
// outside the rail's rows, and following a merge.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "domain/projects/project_summaries.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::test::wait_until;

namespace {

// Exercises a projects section built on its own, outside the main window, and checks that its
// rail, dossier and trail stay in step. Tests that need data write it to the catalogue first,
// build the section with make(), then reload and wait, because the rail has its rows only once
// `loaded` has fired. The section lives in one shared member, so make() has to come before any
// helper that uses it.
class Section : public test::ProjectsUiTest {
 protected:
  void TearDown() override {
    // The pointer is null if a test stopped before make(). The base teardown runs last because the
    // section was built on that fixture's engine.
    if (section) section->shutdown();
    section.reset();
    test::ProjectsUiTest::TearDown();
  }
  ProjectsSection& make() {
    section = std::make_unique<ProjectsSection>(nullptr, engine);
    return *section;
  }
  // Reloads and waits for the rollup to land.
  bool reload_and_land() {
    // The spy is attached before reload() so the signal can't be missed, and is new on each call
    // so an earlier landing can't satisfy this wait.
    QSignalSpy loaded(section.get(), &ProjectsSection::loaded);
    section->reload();
    return wait_until([&] { return loaded.count() > 0; });
  }
  void hide_project(int64_t id) {
    edit([&](db::Session& s) { s.exec("UPDATE project SET hidden = 1 WHERE id = ?", {id}); });
  }
  std::unique_ptr<ProjectsSection> section;
};

TEST_F(Section, TheRailHidesBelow1120PixelsAndStaysAsTheUserLeftIt) {
  make();
  section->resize(1119, 700);
  section->show();
  EXPECT_TRUE(section->rail->isHidden());
  EXPECT_FALSE(section->dossier->browser_toggle->isHidden());
  section->resize(1120, 700);
  QCoreApplication::processEvents();
  EXPECT_FALSE(section->rail->isHidden());
  EXPECT_TRUE(section->dossier->browser_toggle->isHidden());

  section->resize(1400, 700);
  QCoreApplication::processEvents();
  // At 1400 pixels there is room for the rail, so only the user's click closes it. Going to 1300,
  // still above the limit, must not bring it back.
  section->rail->close_button->click();
  section->resize(1300, 700);
  QCoreApplication::processEvents();
  EXPECT_TRUE(section->rail->isHidden());

  section->resize(800, 700);
  QCoreApplication::processEvents();
  section->dossier->browser_toggle->click();
  EXPECT_FALSE(section->rail->isHidden());
  // 288 + 620 = 908 is more than the 800 pixels available, so the request can't be met in full.
  // The next check requires the rail to keep its 288 while the dossier gives way.
  EXPECT_EQ(section->asked_sizes(), (QList<int>{288, 620}));
  EXPECT_EQ(section->splitter->sizes().front(), 288);
}

TEST_F(Section, FirstShownNarrowHidesTheRailAtOnce) {
  make();
  section->setAttribute(Qt::WA_DontShowOnScreen);
  section->setGeometry(0, 0, 1000, 600);
  section->show();
  // No events are processed after show(), so the rail must already be hidden when show() returns.
  EXPECT_TRUE(section->rail->isHidden());
}

TEST_F(Section, OpensTheFirstRowAndAnnouncesTheTrail) {
  const int64_t m31 = named("M 31");
  night(m31, "2024-09-01");
  make();
  QSignalSpy trail(section.get(), &ProjectsSection::breadcrumb_changed);
  ASSERT_TRUE(reload_and_land());
  EXPECT_EQ(section->count(), 1);
  EXPECT_EQ(section->dossier->project_id(), m31);
  EXPECT_EQ(trail.last().at(0).toString(), QStringLiteral("M 31 / Project overview"));
  section->dossier->show_tab(ProjectTab::NIGHTS);
  EXPECT_EQ(trail.last().at(0).toString(), QStringLiteral("M 31 / Nights"));
}

TEST_F(Section, AHiddenProjectOpenedFromOutsideStaysOpenAfterTheNextRollup) {
  const int64_t shown = named("Shown");
  const int64_t hidden = named("Hidden");
  night(shown, "2024-09-01");
  // The hidden project has the later night, so a newer date can't be why the other one opens
  // first.
  night(hidden, "2024-09-02");
  hide_project(hidden);
  make();
  ASSERT_TRUE(reload_and_land());
  EXPECT_EQ(section->dossier->project_id(), shown);
  section->show_project(hidden);
  EXPECT_EQ(section->dossier->project_id(), hidden);
  // This second rollup again has no row for the open project, and the section must not fall back
  // to the first row.
  ASSERT_TRUE(reload_and_land());
  EXPECT_EQ(section->dossier->project_id(), hidden);
  EXPECT_EQ(section->dossier->header->title->text(), QStringLiteral("Hidden"));
}

TEST_F(Section, AfterAMergeTheTargetStaysOpenOnceRefreshedRowsLand) {
  const int64_t a = named("A");
  const int64_t b = named("B");
  night(a, "2024-05-05");
  night(b, "2024-05-01");
  make();
  ASSERT_TRUE(reload_and_land());
  ASSERT_EQ(section->dossier->project_id(), a);
  // The answer is prepared before the click, since the click carries the merge through before it
  // returns: the checks right after it don't wait.
  answer_merge_into(b);
  QSignalSpy loaded(section.get(), &ProjectsSection::loaded);
  QSignalSpy changed(section.get(), &ProjectsSection::changed);
  section->dossier->merge_button->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(section->dossier->project_id(), b);
  ASSERT_TRUE(wait_until([&] { return loaded.count() > 0; }));
  // Checked again because the first check ran before the refreshed rows were waited for, and their
  // landing could have moved the selection.
  EXPECT_EQ(section->dossier->project_id(), b);
  EXPECT_EQ(section->rail->current_project(), b);
  EXPECT_EQ(section->count(), 1);
}

TEST_F(Section, ShutdownTwiceAndTheAssessmentSwitchLeaveTheRailAlone) {
  make();
  ASSERT_TRUE(reload_and_land());
  section->set_talix_enabled(true);
  EXPECT_EQ(section->rail->tree->topLevelItemCount(), 0);
  section->shutdown();
  // Teardown adds a third call, so shutdown() has to tolerate being repeated.
  section->shutdown();
}

}  // namespace
