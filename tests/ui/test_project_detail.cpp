// The project dossier over a small catalogue of the test's own: the tabs it offers, the header
// and its actions with their messages and refusals, and the Frames tab's night.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/features.hpp"
#include "domain/projects/mosaic.hpp"
#include "ui/kit/modal.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_rename_dialog.hpp"
#include "ui/projects/project_split_dialog.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

// Holds at most one page, built over the inherited engine. A typical test fills the catalogue,
// opens the page, shows a project and then watches its signals through spies. The helpers below go
// through edit(), so what they return comes from the catalogue and can be compared with what the
// page believes.
class Dossier : public test::ProjectsUiTest {
 protected:
  // The page goes before the base class is torn down, because it was built over that class's
  // engine. The null check covers a test that opened no page.
  void TearDown() override {
    if (page) page->shutdown();
    page.reset();
    test::ProjectsUiTest::TearDown();
  }
  // A second call replaces the page: the new one is built first, then the old one is destroyed.
  // References and pointers from an earlier call must not be used after that.
  ProjectDetailPage& open_page() {
    page = std::make_unique<ProjectDetailPage>(nullptr, engine);
    page->resize(1100, 800);
    return *page;
  }
  // The labels come back in tab order, so comparing the list checks positions as well as presence.
  QStringList tab_labels() const {
    QStringList labels;
    for (int i = 0; i < page->tabs->count(); ++i) labels << page->tabs->tabText(i);
    return labels;
  }
  // Wraps the one new mosaic id in a vector, which is why callers take front().
  std::vector<int64_t> group(const std::vector<int64_t>& panels, const std::string& name) {
    return {edit([&](db::Session& s) { return mosaic::group(s, panels, std::nullopt, name).mosaic_id; })};
  }
  // Reads the stored status, apart from page->detail(). The project has to exist, since the
  // fetched record is dereferenced at once.
  std::string status_of(int64_t project_id) {
    return edit([&](db::Session& s) { return db::get<db::Project>(s, project_id)->status; });
  }


  std::unique_ptr<ProjectDetailPage> page;
};

// The offer while the assessment is off: before a project is shown, for an ordinary project and
// for a panel. A mosaic differs, with Panels in second place and no Capture.
const QStringList EMPTY_TABS = {"Project overview", "Target and field", "Nights", "Capture", "Frames"};

TEST_F(Dossier, OffersItsTabsForAnOrdinaryProjectAMosaicAndAPanel) {
  // The first checks run before show_project(), so they fix the state of a page without a project.
  open_page();
  EXPECT_EQ(tab_labels(), EMPTY_TABS);
  EXPECT_TRUE(page->header->title->text().isEmpty());
  EXPECT_FALSE(page->rename_button->isEnabled());
  EXPECT_FALSE(page->mosaic_button->isVisible());

  const int64_t p1 = named("Veil P1");
  const int64_t p2 = named("Veil P2");
  const int64_t p3 = named("Veil P3");
  night(p1, "2024-08-01");
  night(p2, "2024-08-02");
  // The second night for this panel gives its header a date range to show, and makes the mosaic's
  // night count differ from its panel count.
  night(p2, "2024-08-03");
  night(p3, "2024-08-04");
  const int64_t veil = group({p1, p2, p3}, "Veil").front();

  page->show_project(veil);
  EXPECT_EQ(tab_labels(), (QStringList{"Project overview", "Panels", "Target and field", "Nights", "Frames"}));
  EXPECT_EQ(page->mosaic_button->text(), QStringLiteral("Dissolve mosaic"));
  // Three panels, and 1 + 2 + 1 nights make 4.
  EXPECT_EQ(page->header->description->text(), QStringLiteral("Mosaic of 3 panels  \u00b7  Nights: 4"));

  page->show_project(p2);
  EXPECT_EQ(tab_labels(), EMPTY_TABS);
  // isHidden() reads the button's own flag. isVisible() would also depend on the window being on
  // screen, and this test does not show it.
  EXPECT_FALSE(page->mosaic_button->isHidden());
  EXPECT_EQ(page->mosaic_button->text(), QStringLiteral("Leave mosaic"));
  EXPECT_EQ(page->header->title->text(), QStringLiteral("Veil P2"));
  // The range runs from the panel's first night to its last, and the four lights are those of both
  // nights together.
  EXPECT_EQ(page->header->description->text(), QStringLiteral("2024-08-02 \u2013 2024-08-03  \u00b7  4 lights"))
      << page->header->description->text().toStdString();
}

TEST_F(Dossier, TheAssessmentSwitchOffersAnalysisAndKeepsOrFallsBackFromTheCurrentTab) {
  const int64_t project = named("M 31");
  night(project, "2024-03-10");
  open_page().show_project(project);
  QSignalSpy current(page->tabs, &QTabWidget::currentChanged);
  // Switching on inserts Analysis and Stacking plan between Capture and Frames; the tabs before
  // them keep their indexes.
  page->set_talix_enabled(true);
  EXPECT_EQ(tab_labels(), (QStringList{"Project overview", "Target and field", "Nights", "Capture", "Analysis",
                                       "Stacking plan", "Frames"}));
  // Analysis exists only while the switch is on. Making it current first means that switching off
  // removes the tab being looked at, and the page has to fall back to the first one.
  page->show_tab(ProjectTab::ANALYSIS);
  page->set_talix_enabled(false);
  EXPECT_EQ(page->tabs->tabText(page->tabs->currentIndex()), QStringLiteral("Project overview"));
  // Nights belongs to both offers, so it must stay current while tabs are inserted behind it.
  page->show_tab(ProjectTab::NIGHTS);
  page->set_talix_enabled(true);
  EXPECT_EQ(page->tabs->tabText(page->tabs->currentIndex()), QStringLiteral("Nights"));
  EXPECT_EQ(page->tabs->tabText(4), QStringLiteral("Analysis"));

  // The switches above may have moved the current tab, so the spy is emptied before the reload. A
  // count of 0 then shows that reloading an unchanged offer does not disturb the current tab, not
  // even for a moment.
  current.clear();
  page->reload();  // the same offer
  EXPECT_EQ(current.count(), 0);

  // Another project: every tab scrolled to the top, the first tab current.
  const int64_t other = named("M 33");
  night(other, "2024-03-12");
  page->show_project(other);
  EXPECT_EQ(page->tabs->currentIndex(), 0);
  // Runs over the enum instead of tabs->count(), so pages are reached by their ProjectTab value,
  // whichever tabs are on offer.
  for (int i = 0; i < PROJECT_TAB_COUNT; ++i)
    EXPECT_EQ(page->tab_page(static_cast<ProjectTab>(i))->verticalScrollBar()->value(), 0);
}

// One night and no recorded merge leave nothing to move out, and the tooltip has to say so while
// the button is disabled.
TEST_F(Dossier, SeparateIsOfferedOnlyWithSomethingToSeparate) {
  const int64_t project = named("M 42");
  night(project, "2024-01-10");
  open_page().show_project(project);
  EXPECT_FALSE(page->separate_button->isEnabled());
  EXPECT_EQ(page->separate_button->toolTip(),
            QStringLiteral("Nothing to separate: no merge is recorded here, and the project holds no second observing "
                           "night."));
  block("2024-01-11", project);  // a second block without lights
  // The block was written straight to the catalogue, so the page learns of it through the reload.
  // Observing nights count here, not lights, hence one empty block is enough to enable the button.
  page->reload();
  EXPECT_TRUE(page->separate_button->isEnabled());
  EXPECT_EQ(page->separate_button->toolTip(), QStringLiteral("Move observing nights into a project of their own"));
}

TEST_F(Dossier, StatusAndRatingWritesAndABusyCatalogue) {
  const int64_t project = named("NGC 891");
  night(project, "2024-10-01");
  open_page().show_project(project);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  EXPECT_EQ(page->status_selector->status(), QStringLiteral("active"));
  // The project is already active: choosing the same status must not announce a change.
  page->status_selector->button("active")->click();
  EXPECT_EQ(changed.count(), 0);
  page->status_selector->button("completed")->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(status_of(project), "completed");
  // The page's own record has to follow the write, not just the stored row checked above.
  EXPECT_EQ(page->detail()->status, "completed");

  // Index 2 is the third star, so the rating is 3. The second click neither clears it nor is
  // skipped: one status change and two rating writes bring the signal count to 3.
  page->stars->buttons()[2]->click();
  page->stars->buttons()[2]->click();  // the same star writes again
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(page->detail()->rating, 3);

  Holder holder;
  hold(holder);
  // The click runs its slot directly, so the refusal passes through click() to this check.
  EXPECT_THROW(page->status_selector->button("inactive")->click(), db::CatalogueBusy);
  // Released before the checks, because status_of() opens a session of its own on the same
  // catalogue. The refused write must leave the page's record, the stored status and the signal
  // count as they were.
  holder.release();
  EXPECT_EQ(page->detail()->status, "completed");
  EXPECT_EQ(status_of(project), "completed");
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(Dossier, RenameMergeAndTheirMessages) {
  const int64_t a = named("A");
  const int64_t b = named("B");
  night(a, "2024-05-01");
  night(a, "2024-05-02");
  night(b, "2024-05-03");
  open_page().show_project(a);
  QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);
  QSignalSpy merged(page.get(), &ProjectDetailPage::merged);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);

  // The answer has to be in place before the click, because the dialog opens and is answered
  // inside click().
  answer_merge_into(b);
  page->merge_button->click();
  // The streamed text is evaluated only when the assertion fails, so failed.at(0) is not touched
  // on an empty spy.
  ASSERT_EQ(failed.count(), 0) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(finished.last().at(0).toString(), QStringLiteral("2 nights moved from \u201cA\u201d to \u201cB\u201d"));
  ASSERT_EQ(merged.count(), 1);
  EXPECT_EQ(merged.at(0).at(0).toLongLong(), b);
  EXPECT_EQ(changed.count(), 1);

  // The merged signal carries the target's id; here the test itself moves the page to that
  // project.
  page->show_project(b);
  ui::kit::set_dialog_answerer([](QDialog& d) {
    // Casting to a reference throws std::bad_cast if another kind of dialog opens, so a wrong
    // dialog cannot pass unnoticed.
    auto& dialog = dynamic_cast<RenameProjectDialog&>(d);
    dialog.name_field->setText(QStringLiteral("NGC 7000"));
    return ui::kit::press_button(d, QStringLiteral("Rename"));
  });
  page->rename_button->click();
  EXPECT_EQ(finished.last().at(0).toString(), QStringLiteral("Renamed to \u201cNGC 7000\u201d"));
  EXPECT_EQ(page->header->title->text(), QStringLiteral("NGC 7000"));
  // One change for the merge and one for the rename.
  EXPECT_EQ(changed.count(), 2);

  // Taking the merge back.
  ui::kit::set_dialog_answerer([](QDialog& d) { return ui::kit::press_button(d, QStringLiteral("Take back")); });
  // The page shows the merge target, where the merge is now recorded. Separate therefore offers to
  // take it back, and the two nights that came from A return under A's old name.
  page->separate_button->click();
  ASSERT_EQ(failed.count(), 0) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(finished.last().at(0).toString(),
            QStringLiteral("\u201cA\u201d is a project of its own again. Nights moved back: 2."));
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(Dossier, AMergeRefusedOrFailingChangesNothing) {
  const int64_t a = named("A");
  const int64_t b = named("B");
  night(a, "2024-05-01");
  night(b, "2024-05-03");
  open_page().show_project(a);
  QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);
  QSignalSpy merged(page.get(), &ProjectDetailPage::merged);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);

  // The target vanishes while the dialog is open.
  answer_merge_into(b, [this, b] { remove_project(b); });
  // The callback removes B while the dialog is up, so the target offered at opening no longer
  // exists when the merge is carried out. That is reported as a refusal, with neither a merged nor
  // a changed signal.
  page->merge_button->click();
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("The merge was not carried out"));
  EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("The archive changed while the dialog was open."));
  EXPECT_EQ(merged.count(), 0);
  EXPECT_EQ(changed.count(), 0);
}

// A merge or a separation that fails part-way (the nights already moved in its session) rolls
// everything back and is reported once with the log hint and the error's text.
TEST_F(Dossier, AMergeOrSeparationFailingPartWayLeavesEveryTableAsItWas) {
  const int64_t a = named("A");
  const int64_t b = named("B");
  night(a, "2024-05-01");
  night(a, "2024-05-02");
  night(b, "2024-05-03");
  // Pairs the fault point to break at with the failure title expected for that action.
  struct Case {
    const char* point;
    const char* title;
  };
  for (const Case& c : {Case{"project-merge-nights-moved", "The merge was not carried out"},
                        Case{"project-split-nights-moved", "Nothing was separated"}}) {
    SCOPED_TRACE(c.point);
    // Each pass gets a fresh page, and the spies below are declared inside the loop so that they
    // belong to this page and start from zero.
    open_page().show_project(a);
    const std::string before = dump();
    QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);
    QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
    QSignalSpy merged(page.get(), &ProjectDetailPage::merged);
    QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
    const std::string point = c.point;
    // The hook outlives this statement, so it holds its own copy of the name. Other fault points
    // pass through without an exception.
    db::fault_points::install([point](std::string_view reached) {
      if (reached == point) throw std::runtime_error("disk gone");
    });
    if (point == "project-merge-nights-moved") {
      answer_merge_into(b);
      page->merge_button->click();
    } else {
      ui::kit::set_dialog_answerer([](QDialog& d) {
        auto& dialog = dynamic_cast<SeparateProjectDialog&>(d);
        dialog.name_field->setText(QStringLiteral("A later"));
        // Ticks the first of A's two nights, so one would remain and the separation is a valid one
        // up to the injected failure.
        test::set_tick(*dialog.pick_model, 0, true);
        return ui::kit::press_button(d, QStringLiteral("Separate"));
      });
      page->separate_button->click();
    }
    // Cleared before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // leave the hook installed.
    db::fault_points::clear();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromLatin1(c.title));
    EXPECT_TRUE(failed.at(0).at(1).toString().startsWith(
        QStringLiteral("Nothing was changed. The details are in the log.\n\n")));
    EXPECT_TRUE(failed.at(0).at(1).toString().contains(QStringLiteral("disk gone")));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(merged.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    // Compares the catalogue's dump with the one taken before the click, so nights already moved
    // must have been moved back.
    EXPECT_EQ(dump(), before);
  }
}

TEST_F(Dossier, DissolvingAMosaicLeavesItShownWithInertActions) {
  const int64_t p1 = named("Veil P1");
  const int64_t p2 = named("Veil P2");
  const int64_t p3 = named("Veil P3");
  // The nested choice dates the panels 2024-08-01, 2024-08-02 and 2024-08-03.
  for (int64_t p : {p1, p2, p3}) night(p, "2024-08-0" + std::to_string(p1 == p ? 1 : p2 == p ? 2 : 3));
  const int64_t veil = group({p1, p2, p3}, "Veil").front();
  open_page().show_project(veil);
  QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
  QSignalSpy back(page.get(), &ProjectDetailPage::back);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  page->mosaic_button->click();
  EXPECT_EQ(finished.last().at(0).toString(), QStringLiteral("\u201cVeil\u201d is no longer a mosaic. Panels freed: 3."));
  EXPECT_EQ(back.count(), 1);
  EXPECT_EQ(changed.count(), 1);
  // The id is dropped while the title stays readable. With no id the actions below have nothing to
  // act on, which is why the change count remains 1.
  EXPECT_EQ(page->project_id(), std::nullopt);
  EXPECT_EQ(page->header->title->text(), QStringLiteral("Veil"));
  page->mosaic_button->click();  // inert
  page->status_selector->button("completed")->click();
  EXPECT_EQ(changed.count(), 1);

  // A panel leaves its mosaic.
  const int64_t again = group({p1, p2}, "Veil again").front();
  (void)again;
  // The dissolved mosaic freed its panels, so p1 and p2 could be grouped again. Leaving takes one
  // of those two out, and one remains.
  page->show_project(p1);
  page->mosaic_button->click();
  EXPECT_EQ(finished.last().at(0).toString(), QStringLiteral("Taken out of \u201cVeil again\u201d. Panels left there: 1."));
}

TEST_F(Dossier, TheFramesNightFollowsTheProjectsNights) {
  const int64_t project = named("M 101");
  night(project, "2024-04-01", 2);
  night(project, "2024-04-05", 3);
  open_page().show_project(project);
  // Without a choice made, the newest night is taken, here the one with 3 lights. All nights
  // together list 2 + 3 = 5.
  EXPECT_EQ(page->frames_night(), QStringLiteral("2024-04-05"));
  EXPECT_EQ(page->light_rows().size(), 3u);
  page->show_frames_night(ALL_NIGHTS);
  EXPECT_EQ(page->light_rows().size(), 5u);
  // The all-nights choice survives a reload and is not replaced by the newest night.
  page->reload();
  EXPECT_EQ(page->frames_night(), ALL_NIGHTS);
  // An unknown night is accepted and lists no lights. It is the next reload that falls back to the
  // newest night.
  page->show_frames_night(QStringLiteral("2023-01-01"));  // no longer a night of the project
  EXPECT_TRUE(page->light_rows().empty());
  page->reload();
  EXPECT_EQ(page->frames_night(), QStringLiteral("2024-04-05"));

  const int64_t empty = named("Never shot");
  page->show_project(empty);
  // A project without nights has no newest one to choose, so the tab rests on all nights with an
  // empty list.
  EXPECT_EQ(page->frames_night(), ALL_NIGHTS);
  EXPECT_TRUE(page->light_rows().empty());
}

TEST_F(Dossier, ParameterSurfacesAndPlanningHandOver) {
  const int64_t project = named("M 51");
  open_page().show_project(project);
  QSignalSpy sections(page.get(), &ProjectDetailPage::section_requested);
  QSignalSpy planning(page.get(), &ProjectDetailPage::planning_requested);
  // The first two surfaces lead to sections outside the page, sites and filters. The camera
  // settings are part of the dossier and open its field tab instead, so the third section request
  // is the night review's.
  page->open_parameter_surface("sky_brightness");
  page->open_parameter_surface("goal_filters");
  page->open_parameter_surface("camera_settings");
  // The night review's "Describe filters…" leads to where filters are described.
  emit page->nights_tab()->review->filters_requested();
  ASSERT_EQ(sections.count(), 3);
  EXPECT_EQ(sections.at(0).at(0).toString(), QStringLiteral("sites"));
  EXPECT_EQ(sections.at(1).at(0).toString(), QStringLiteral("filters"));
  EXPECT_EQ(sections.at(2).at(0).toString(), QStringLiteral("filters"));
  EXPECT_EQ(page->tabs->currentWidget(), page->tab_page(ProjectTab::FIELD));
  // The request carries the id of the project on show.
  page->request_planning();
  ASSERT_EQ(planning.count(), 1);
  EXPECT_EQ(planning.at(0).at(0).toLongLong(), project);
}

}  // namespace
