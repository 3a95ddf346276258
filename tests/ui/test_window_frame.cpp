// The main window's frame: the page contract, lazily built pages and their staleness, requests
// from pages, the optional area, the breadcrumb, the section shortcuts, the tours and shut-down.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QTreeWidget>

#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/tasks/task_status_button.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window_support.hpp"
#include "util/log.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;

namespace {

using Member = Page::Member;

// Drives the main window through its calls, signals, menus and shortcuts, and reads the effect
// from test pages that record what reached them. A page is built when its section is first shown,
// so the tests visit a section before they use its page. From then on its stale state decides
// whether showing it reads again, which the reload counters make visible. Results that arrive
// through the event loop, such as the totals, are awaited with wait_until(). The helper below
// casts without a check, so the central widget has to be the page stack.
QStackedWidget& stack_of(MainWindow& window) { return *static_cast<QStackedWidget*>(window.centralWidget()); }

TEST(PageContract, OffersExactlyTheMembersAPageOverrides) {
  const Page::Members all = ui::window::overridden_members<TestPage>();
  // COUNT is expected among the overridden members like the others, so it is a flag of its own and
  // not an end marker.
  for (Member member : {Member::RELOAD, Member::SHUTDOWN, Member::SET_TALIX_ENABLED, Member::WORK, Member::BIND_TASKS,
                        Member::SHOW_PROJECT, Member::SHOW_SESSION, Member::SHOW_FRAME, Member::PLAN_FRAME_SCOPE,
                        Member::PLAN_PROJECT, Member::SHOW_CATEGORY, Member::FOCUS_TASK, Member::OPEN_SCHEDULE,
                        Member::SET_APPEARANCE, Member::REFRESH_APPEARANCE_ICONS, Member::COUNT}) {
    EXPECT_TRUE(all.testFlag(member)) << static_cast<uint32_t>(member);
  }
  // Members that TestPage leaves alone must stay clear; a detection that set every flag would pass
  // the loop above. BarePage gives the other end, the empty set.
  EXPECT_FALSE(all.testFlag(Member::RUNNING_OPERATION));
  EXPECT_FALSE(all.testFlag(Member::REFRESH_HEALTH));
  EXPECT_EQ(ui::window::overridden_members<BarePage>(), Page::Members());
}

using Window = WindowTest;

TEST_F(Window, ConstructionShowsTheOverviewLoadedAndBuildsNothingElse) {
  MainWindow window(test_workspaces());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("CORVANE 0.9.58"));
  EXPECT_GE(window.minimumWidth(), MainWindow::MIN_WIDTH);
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);
  TestPage* overview = page_of(window, Section::OVERVIEW);
  ASSERT_NE(overview, nullptr);
  // The constructor itself loads the first page, before the event loop has run. The single false
  // in the next check shows that the page was also told the state of the optional area once.
  EXPECT_EQ(overview->reloads, 1);
  EXPECT_EQ(overview->talix, std::vector<bool>{false});
  EXPECT_FALSE(window.stale(Section::OVERVIEW));
  EXPECT_EQ(stack_of(window).currentWidget(), overview);
  for (Section section : ui::window::SECTIONS) {
    if (section != Section::OVERVIEW) {
      EXPECT_EQ(window.built_page(section), nullptr);
    }
  }
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("Overview"));
  EXPECT_EQ(window.status()->archive_label()->text(), QStringLiteral("Loading archive overview…"));
  EXPECT_EQ(window.task_button()->text(), QStringLiteral("Task management"));

  // The first pass of the event loop reads the totals; the fresh Overview is not read again.
  ASSERT_TRUE(wait_until([&] { return window.status()->archive_label()->text() == "No archive scanned"; }));
  EXPECT_EQ(overview->reloads, 1);
  EXPECT_TRUE(window.status()->storage_label()->text().isEmpty());
}

TEST_F(Window, WithoutWorkspacesNothingIsOfferedAndRequestsAreIgnored) {
  MainWindow window{Workspaces{}};
  // With no section offered there is no current one, so code that dereferences current_section()
  // needs at least one workspace.
  EXPECT_EQ(window.current_section(), std::nullopt);
  EXPECT_EQ(window.navigation()->tree()->topLevelItemCount(), 0);
  EXPECT_TRUE(window.section_shortcuts().empty());
  window.navigate_to_value(QStringLiteral("overview"));
  window.open_record(QStringLiteral("projects"), 1);
  window.show_task(QStringLiteral("t1"));
  window.refresh();
  EXPECT_EQ(window.current_section(), std::nullopt);
  EXPECT_EQ(stack_of(window).count(), 0);
  EXPECT_FALSE(window.offer_guide_on_first_start());
  EXPECT_EQ(window.navigation_rect(QStringLiteral("guide")), std::nullopt);
}

TEST_F(Window, WithoutTheOverviewTheFirstOfferedWorkspaceOfTheRailShows) {
  // Settings is passed first, yet Sites shows: the order of the rail decides, not the order in
  // which workspaces were added.
  MainWindow window(test_workspaces({Section::SETTINGS, Section::SITES}));
  EXPECT_EQ(window.current_section(), Section::SITES);
  EXPECT_EQ(page_of(window, Section::SITES)->reloads, 1);
}

TEST_F(Window, APageWithoutMembersIsDrivenAndSkipped) {
  Workspaces workspaces = test_workspaces({Section::OVERVIEW});
  // A page that overrides nothing. The record request, the count refresh and the shut-down below
  // must each cope with a page that has no member for them.
  workspaces.add(Section::PROJECTS, [](const PageContext&, QWidget* parent) -> Page* { return new BarePage(parent); });
  MainWindow window(workspaces);
  window.open_record(QStringLiteral("projects"), 4);
  EXPECT_EQ(window.current_section(), Section::PROJECTS);
  EXPECT_FALSE(window.stale(Section::PROJECTS));  // fresh without a reload of its own
  window.refresh_nav_counts();
  EXPECT_EQ(window.navigation()->item(Section::PROJECTS)->toolTip(0), QStringLiteral("Projects"));
  // The bare page has nothing to stop and must not keep the shut-down from reaching the Overview.
  window.shutdown();
  EXPECT_EQ(page_of(window, Section::OVERVIEW)->shutdowns, 1);
}

TEST_F(Window, StalePagesReloadWhenShownAndOnlyThen) {
  MainWindow window(test_workspaces());
  TestPage* overview = page_of(window, Section::OVERVIEW);
  window.select_section(Section::PROJECTS);
  TestPage* projects = page_of(window, Section::PROJECTS);
  ASSERT_NE(projects, nullptr);
  // From here the Projects counter runs 1 at the first visit, 2 after refresh(), 3 at the visit
  // after the Overview's change, and 4 after the last refresh(). Selecting or opening the section
  // while it is fresh adds nothing.
  EXPECT_EQ(projects->reloads, 1);
  window.select_section(Section::PROJECTS);  // already current
  EXPECT_EQ(projects->reloads, 1);

  window.refresh();  // every section stale; only the visible one reads
  EXPECT_EQ(projects->reloads, 2);
  EXPECT_EQ(overview->reloads, 1);
  EXPECT_TRUE(window.stale(Section::OVERVIEW));
  window.select_section(Section::OVERVIEW);
  EXPECT_EQ(overview->reloads, 2);

  emit overview->changed();  // a page's change refreshes like View → Refresh
  EXPECT_EQ(overview->reloads, 3);
  EXPECT_TRUE(window.stale(Section::PROJECTS));
  window.select_section(Section::PROJECTS);
  EXPECT_EQ(projects->reloads, 3);

  // Opening the current section reloads it when stale, and not otherwise.
  window.open_section(QStringLiteral("projects"));
  EXPECT_EQ(projects->reloads, 3);
  window.refresh();
  EXPECT_EQ(projects->reloads, 4);
  // Reads the settings file through an object of its own while the window is still open, so the
  // section must be stored on the change and not first on closing.
  EXPECT_EQ(QSettings(QString::fromStdString((root() / "settings.ini").string()), QSettings::IniFormat)
                .value(MainWindow::SECTION_SETTING)
                .toString(),
            QStringLiteral("projects"));
}

TEST_F(Window, RequestsReachTheRightPageMember) {
  MainWindow window(test_workspaces());
  struct Case {
    std::function<void()> request;
    Section shown;
    QString call;  // empty: the section is only shown
  };
  // The callables run in the loop, so page_of() looks up the Overview at that moment. Of
  // "backup-schedule:job:1" just the leading part is cut off; the schedule's key "job:1" keeps its
  // own colon.
  const std::vector<Case> cases = {
      {[&] { window.open_record("projects", 7); }, Section::PROJECTS, "show_project 7"},
      {[&] { window.open_record("nights", 3); }, Section::NIGHTS, "show_session 3"},
      {[&] { window.open_record("calibration", 5); }, Section::CALIBRATION, "show_frame 5"},
      {[&] { window.open_record("sites", 1); }, Section::SITES, ""},
      {[&] { window.task_area("backup-schedule:job:1"); }, Section::BACKUPS, "open_schedule job:1"},
      {[&] { window.task_area("filters"); }, Section::FILTERS, ""},
      {[&] { window.plan_catalog_scope({1, 2, 3}, "M 31"); }, Section::ORGANISE, "plan_frame_scope 3 M 31"},
      {[&] { emit page_of(window, Section::OVERVIEW)->open_project(4); }, Section::PROJECTS, "show_project 4"},
      {[&] { emit page_of(window, Section::OVERVIEW)->navigate("hygiene"); }, Section::HYGIENE, ""},
      {[&] { emit page_of(window, Section::OVERVIEW)->backup_manager_requested(); }, Section::BACKUPS, ""},
      {[&] { emit page_of(window, Section::OVERVIEW)->section_requested("sites"); }, Section::SITES, ""},
  };
  for (const Case& c : cases) {
    // Starting from the Overview makes the section check meaningful: without it, a request that
    // did nothing could pass on the section left by the previous case.
    window.select_section(Section::OVERVIEW);
    c.request();
    EXPECT_EQ(window.current_section(), c.shown) << c.call.toStdString();
    TestPage* page = page_of(window, c.shown);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(window.stale(c.shown));
    if (!c.call.isEmpty()) {
      // Taking the last call means that nothing the page records may follow the request, such as a
      // call made while the section is being shown.
      EXPECT_EQ(page->calls.last(), c.call);
    }
  }
  // Values that name no offered section change nothing.
  window.select_section(Section::OVERVIEW);
  // "planner" names a real section, but the optional area is off, so it has to be ignored just
  // like "bogus".
  for (const QString& text : {QStringLiteral("bogus"), QStringLiteral("planner"), QStringLiteral("Overview"),
                              QStringLiteral("")}) {
    window.navigate_to_value(text);
    window.open_record(text, 1);
    window.task_area(text);
  }
  window.plan_project(1);
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);
  // plan_project() must give up before it builds the page; checking the current section alone
  // would not show a page built in the background.
  EXPECT_EQ(window.built_page(Section::PLANNER), nullptr);
}

TEST_F(Window, OptionalAreaAddsAndWithdrawsItsSections) {
  // Declared before the window so that it outlives the guides, which write to it. The factory
  // ignores which tour it is asked for, so both kinds would count in this one log.
  TourLog talix_tour;
  Workspaces workspaces = test_workspaces();
  workspaces.set_guides([&talix_tour](MainWindow&, Extra) { return std::make_unique<TestGuide>(talix_tour); });
  MainWindow window(workspaces);
  window.resize(1600, 1000);
  window.show();
  auto* rail = window.navigation();

  // Off: nothing of it is offered.
  EXPECT_FALSE(window.offered(Section::PLANNER));
  EXPECT_EQ(rail->item(Section::PLANNER), nullptr);
  EXPECT_EQ(rail->item(Section::QUARANTINE), nullptr);
  EXPECT_EQ(rail->item(Extra::TALIX_GUIDE), nullptr);
  EXPECT_NE(rail->item(Extra::GUIDE), nullptr);
  window.open_record(QStringLiteral("quarantine"), 2);
  window.navigate_to_value(QStringLiteral("planner"));
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);
  EXPECT_EQ(window.navigation_rect(QStringLiteral("planner")), std::nullopt);

  // On: its sections join; every built page hears of it; the TALIX tour is offered once.
  window.select_section(Section::SITES);
  window.set_talix_enabled(true);
  // One entry from the page's construction and one from the switch. A page that was told twice
  // would show a third entry.
  EXPECT_EQ(page_of(window, Section::OVERVIEW)->talix, (std::vector<bool>{false, true}));
  EXPECT_NE(rail->item(Section::PLANNER), nullptr);
  EXPECT_NE(rail->item(Extra::TALIX_GUIDE), nullptr);
  EXPECT_EQ(window.current_section(), Section::SITES);
  EXPECT_EQ(page_of(window, Section::SITES)->reloads, 2);  // stale after the switch, reloaded
  EXPECT_EQ(talix_tour.offers, 1);
  window.set_talix_enabled(true);  // the same value: nothing
  EXPECT_EQ(talix_tour.offers, 1);

  window.navigate_to_value(QStringLiteral("planner"));
  EXPECT_EQ(window.current_section(), Section::PLANNER);
  // A QPointer turns null when its object is deleted, which lets the test see the page go. A plain
  // pointer would dangle after the area is switched off.
  QPointer<TestPage> planner = page_of(window, Section::PLANNER);
  ASSERT_TRUE(planner);
  EXPECT_EQ(planner->talix, std::vector<bool>{true});
  window.plan_project(9);
  EXPECT_EQ(planner->calls.last(), QStringLiteral("plan_project 9"));

  // Off while the planner shows: its page stops and goes, and Settings shows instead.
  window.set_talix_enabled(false);
  // The window has already let go of the page, but its deletion waits for the event loop, so its
  // counter can still be read here. The wait_until() below lets the deletion happen.
  EXPECT_EQ(planner->shutdowns, 1);
  EXPECT_EQ(window.built_page(Section::PLANNER), nullptr);
  EXPECT_EQ(window.current_section(), Section::SETTINGS);
  EXPECT_EQ(stack_of(window).currentWidget(), window.built_page(Section::SETTINGS));
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("Application / Settings"));
  EXPECT_EQ(page_of(window, Section::SETTINGS)->reloads, 1);
  ASSERT_TRUE(wait_until([&] { return planner.isNull(); }));
  EXPECT_EQ(rail->item(Section::PLANNER), nullptr);

  // On again: a new planner page is built on its next visit.
  window.set_talix_enabled(true);
  EXPECT_EQ(window.built_page(Section::PLANNER), nullptr);
  window.select_section(Section::PLANNER);
  ASSERT_NE(page_of(window, Section::PLANNER), nullptr);
  // The old page counted one shut-down, so zero shows that this is a new page and not the stopped
  // one brought back.
  EXPECT_EQ(page_of(window, Section::PLANNER)->shutdowns, 0);
}

TEST_F(Window, TheStoredSwitchDecidesAtConstruction) {
  // Has to come before the window is constructed, because the stored value decides there which
  // sections are offered.
  set_talix_stored(true);
  MainWindow window(test_workspaces());
  EXPECT_TRUE(window.talix_enabled());
  EXPECT_NE(window.navigation()->item(Section::QUARANTINE), nullptr);
  window.open_record(QStringLiteral("quarantine"), 12);
  // A quarantine record arrives at show_frame, the same member that serves calibration records.
  EXPECT_EQ(page_of(window, Section::QUARANTINE)->calls.last(), QStringLiteral("show_frame 12"));
}

TEST_F(Window, BreadcrumbFollowsThePageOnShow) {
  MainWindow window(test_workspaces());
  window.select_section(Section::PROJECTS);
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("My projects / Projects"));
  // The page sends just its detail; the window puts the group and section names in front. An empty
  // detail, sent further down, must also remove the separator before it.
  emit page_of(window, Section::PROJECTS)->breadcrumb_changed(QStringLiteral("M 31 / Frames"));
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("My projects / Projects / M 31 / Frames"));
  emit page_of(window, Section::OVERVIEW)->breadcrumb_changed(QStringLiteral("hidden"));  // not on show
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("My projects / Projects / M 31 / Frames"));
  emit page_of(window, Section::PROJECTS)->breadcrumb_changed(QString());
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("My projects / Projects"));
  emit page_of(window, Section::PROJECTS)->breadcrumb_changed(HOSTILE);
  window.select_section(Section::FILTERS);  // a section change clears the detail
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("Capture planning / Equipment"));
  window.select_section(Section::PROJECTS);
  // Sent again because the section change cleared the first one. The detail has to appear
  // character for character and not be interpreted as markup.
  emit page_of(window, Section::PROJECTS)->breadcrumb_changed(HOSTILE);
  EXPECT_EQ(shown_text(*window.breadcrumb()), QStringLiteral("My projects / Projects / ") + HOSTILE);
}

TEST_F(Window, SectionShortcutsFollowTheSectionOrderForOfferedSections) {
  // Triggers each action and notes where it led, so the key text and its effect are checked
  // together. Dereferencing the current section relies on the window offering at least one.
  const auto shortcuts = [](MainWindow& window) {
    std::map<QString, Section> bound;
    for (QAction* action : window.section_shortcuts()) {
      action->trigger();
      bound[action->shortcut().toString()] = *window.current_section();
    }
    return bound;
  };
  const std::map<QString, Section> table = {
      {"Ctrl+1", Section::OVERVIEW}, {"Ctrl+2", Section::PROJECTS}, {"Ctrl+3", Section::NIGHTS},
      {"Ctrl+4", Section::FOLDERS},  {"Ctrl+5", Section::SAFETY},   {"Ctrl+6", Section::BACKUPS},
      {"Ctrl+7", Section::FILTERS},  {"Ctrl+8", Section::SITES},    {"Ctrl+9", Section::CALIBRATION},
  };
  MainWindow full(test_workspaces());
  EXPECT_EQ(shortcuts(full), table);
  // The sections of the optional area join without a number of their own and without moving the
  // others.
  full.set_talix_enabled(true);
  EXPECT_EQ(shortcuts(full), table);

  MainWindow partial(test_workspaces({Section::PROJECTS, Section::SITES, Section::SETTINGS}));
  // The number belongs to the section's fixed place and not to its rank among those offered: Sites
  // is the second workspace with a shortcut here and still has Ctrl+8. Settings gets none, and as
  // the maps must be equal, an extra entry would fail.
  EXPECT_EQ(shortcuts(partial), (std::map<QString, Section>{{"Ctrl+2", Section::PROJECTS}, {"Ctrl+8", Section::SITES}}));
}

// The visible entries of each menu, separators as "-" (collapsed as the menu shows them).
std::vector<QStringList> menu_entries(MainWindow& window) {
  std::vector<QStringList> menus;
  for (QAction* top : window.menuBar()->actions()) {
    // The title goes in first, so a size of 1 below means that no entry has been listed yet, and
    // last() has something to return.
    QStringList entries{top->text()};
    for (QAction* action : top->menu()->actions()) {
      if (!action->isVisible()) continue;
      const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
      // Hidden entries are skipped earlier, which can leave separators side by side or at the top.
      // For "A", "-", hidden, "-", "B" the second separator is dropped here, leaving "A", "-",
      // "B".
      if (text == "-" && (entries.size() == 1 || entries.last() == "-")) continue;
      entries << text;
    }
    if (entries.last() == "-") entries.removeLast();
    menus.push_back(entries);
  }
  return menus;
}

TEST_F(Window, MenusOfferWhatExists) {
  // Without workspaces and guides, the entries for the backup manager and the tour must be
  // missing, together with the separator that the tour entry would need.
  MainWindow bare{Workspaces{}};
  EXPECT_EQ(menu_entries(bare), (std::vector<QStringList>{{"&File", "&Import folder…", "-", "&Database copies…", "-", "&Quit"},
                                                          {"&View", "Expanded navigation", "-", "&Refresh"},
                                                          {"&Help", "&About CORVANE"}}));
  TourLog tours;
  Workspaces workspaces = test_workspaces();
  workspaces.set_guides([&tours](MainWindow&, Extra) { return std::make_unique<TestGuide>(tours); });
  MainWindow full(workspaces);
  EXPECT_EQ(menu_entries(full),
            (std::vector<QStringList>{{"&File", "&Import folder…", "-", "&Backup manager", "&Database copies…", "-", "&Quit"},
                                      {"&View", "Expanded navigation", "-", "&Refresh"},
                                      {"&Help", "&Getting started…", "-", "&About CORVANE"}}));
  // This index counts the raw actions, including separators and hidden ones, unlike
  // menu_entries(): 0 is the import, 1 the separator, 2 the backup manager. A new action before it
  // shifts the number.
  full.menuBar()->actions()[0]->menu()->actions()[2]->trigger();
  EXPECT_EQ(full.current_section(), Section::BACKUPS);
  full.menuBar()->actions()[2]->menu()->actions()[0]->trigger();
  EXPECT_EQ(tours.starts, 1);
}

TEST_F(Window, ToursStartFromTheRailAndAreOfferedOnce) {
  TourLog intro;
  Workspaces workspaces = test_workspaces();
  workspaces.set_guides([&intro](MainWindow&, Extra) { return std::make_unique<TestGuide>(intro); });
  MainWindow window(workspaces);
  window.resize(1600, 1000);
  window.show();
  EXPECT_TRUE(window.offer_guide_on_first_start());
  EXPECT_EQ(intro.offers, 1);
  // Emits the tree's signal directly, so the test needs no mouse position. The tour entry is not a
  // section, and the section on show must stay.
  emit window.navigation()->tree()->itemClicked(window.navigation()->item(Extra::GUIDE), 0);
  EXPECT_EQ(intro.starts, 1);
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);

  const std::optional<QRect> rect = window.navigation_rect(QStringLiteral("guide"));
  ASSERT_TRUE(rect);
  // The window's own rectangle starts at 0, 0, so this holds just when the result is in window
  // coordinates and not in those of the rail or the screen.
  EXPECT_TRUE(window.rect().contains(*rect));
  EXPECT_TRUE(window.navigation_rect(QStringLiteral("overview")));
  // A known name, but its entry is absent while the optional area is off, so the answer is the
  // same as for "nowhere".
  EXPECT_EQ(window.navigation_rect(QStringLiteral("talix-guide")), std::nullopt);
  EXPECT_EQ(window.navigation_rect(QStringLiteral("nowhere")), std::nullopt);

  // The TALIX tour opens Settings on its "talix" category.
  window.select_section(Section::SETTINGS);
  window.navigate_for_talix_guide(QStringLiteral("settings"));
  EXPECT_EQ(page_of(window, Section::SETTINGS)->calls.last(), QStringLiteral("show_category talix"));
}

TEST_F(Window, ShowTaskOpensTheTaskCategoryAndTheTaskOnlyWithARuntime) {
  MainWindow window(test_workspaces());
  window.show_task(QStringLiteral("t-1"));
  TestPage* settings = page_of(window, Section::SETTINGS);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(window.current_section(), Section::SETTINGS);
  // contains() leaves the order open, since opening Settings records other calls too, such as the
  // appearance checked below.
  EXPECT_TRUE(settings->calls.contains(QStringLiteral("show_category tasks")));
  EXPECT_FALSE(settings->calls.contains(QStringLiteral("focus_task t-1")));
  EXPECT_TRUE(settings->calls.contains(QStringLiteral("set_appearance dark system")));
}

TEST_F(Window, ABoundRuntimeReachesPagesReadsTotalsAndIsDrainedAtShutDown) {
  // Two lights of 300 seconds make 600 seconds, the "10 min integration" expected in the status
  // bar further down.
  add_lights(2, 300.0, 1024);
  MainWindow window(test_workspaces());
  window.select_section(Section::SAFETY);
  // Declared after the window and so destroyed before it, while the window and its pages have been
  // given its address. The shutdown() at the end closes it while both still exist.
  task_controller::TaskController runtime(db::init());
  ASSERT_TRUE(wait_until([&] { return runtime.is_ready(); }));
  window.bind_tasks(&runtime);
  window.bind_tasks(&runtime);  // the same runtime again: nothing
  // A single entry although bind_tasks() ran twice: binding the same runtime again must not reach
  // the pages.
  EXPECT_EQ(page_of(window, Section::OVERVIEW)->bound, std::vector<task_controller::TaskController*>{&runtime});
  EXPECT_EQ(page_of(window, Section::SAFETY)->bound, std::vector<task_controller::TaskController*>{&runtime});
  window.select_section(Section::FOLDERS);  // built after binding: bound at once
  // A page built later gets the runtime in two ways, in the context it is constructed with and
  // through the bind call.
  EXPECT_EQ(page_of(window, Section::FOLDERS)->context.runtime, &runtime);
  EXPECT_EQ(page_of(window, Section::FOLDERS)->bound, std::vector<task_controller::TaskController*>{&runtime});

  window.refresh_totals();
  ASSERT_TRUE(wait_until([&] { return window.status()->archive_label()->text().startsWith("2 frames"); }));
  EXPECT_EQ(window.status()->archive_label()->text(), QStringLiteral("2 frames, 2 lights, 10 min integration"));

  window.show_task(QStringLiteral("t-1"));
  // With a runtime bound, the task itself is focused after its category has opened, so this call
  // comes last.
  EXPECT_EQ(page_of(window, Section::SETTINGS)->calls.last(), QStringLiteral("focus_task t-1"));

  window.shutdown();
  EXPECT_TRUE(runtime.closed());
  EXPECT_EQ(page_of(window, Section::FOLDERS)->shutdowns, 1);
}

TEST_F(Window, ShutDownStopsPagesOnceAndRunsEveryStep) {
  std::vector<std::string> records;
  // The sink writes to `records` by reference, so it has to be removed before that vector goes out
  // of scope.
  const int sink = log::add_sink([&records](const std::string& record) { records.push_back(record); });
  MainWindow window(test_workspaces());
  window.select_section(Section::SITES);
  QStringList steps;
  window.add_shutdown_step(QStringLiteral("the broken controller"), [&] {
    steps << QStringLiteral("broken");
    // The exception must end this step alone: it is logged under the step's name, and the next
    // step still runs.
    throw RuntimeError("boom");
  });
  window.add_shutdown_step(QStringLiteral("the next controller"), [&] { steps << QStringLiteral("next"); });
  window.shutdown();
  // Must do nothing. A second pass would leave four entries in `steps` and raise the page counters
  // to 2.
  window.shutdown();
  log::remove_sink(sink);
  EXPECT_EQ(steps, (QStringList{"broken", "next"}));
  EXPECT_EQ(page_of(window, Section::OVERVIEW)->shutdowns, 1);
  EXPECT_EQ(page_of(window, Section::SITES)->shutdowns, 1);
  EXPECT_TRUE(std::ranges::any_of(records, [](const std::string& r) {
    return r.find("shutting down the broken controller failed") != std::string::npos;
  }));
  // Null means that no override cursor is left, even though a step threw on the way.
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(Window, CloseSavesGeometryUnlessRefused) {
  {
    MainWindow window(test_workspaces());
    window.resize(1500, 900);
    window.show();
    window.set_close_check([] { return false; });
    // A refused close returns false and must not begin the shut-down, as the window stays in use.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.shutting_down());
    // An empty function takes the check away, after which closing goes through.
    window.set_close_check({});
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.shutting_down());
  }
  MainWindow again(test_workspaces());
  // The stored size is applied during construction, so it can be read without showing the window.
  EXPECT_EQ(again.size(), QSize(1500, 900));
}

}  // namespace
