// Renders the main window at 1600 × 1000 in both themes with the rail expanded and collapsed, and
// the About window, to PNG files in the build tree (gallery/window-*.png) for people to look at
// after a change; checks that nothing is clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "domain/tasks/task_runtime_support.hpp"
#include "ui/gallery_support.hpp"
#include "ui/tasks/task_status_button.hpp"
#include "ui/window/about_dialog.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window/task_workspace.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;

namespace {

// Opens real windows at a fixed size, waits until they are exposed and settled, then measures them
// or saves them as images. The helper here polls the status bar until the loading text has gone,
// so that no totals are checked or drawn before they arrive. The theme is applied before a window
// is built, and each window is shut down before its scope ends. Where warnings are collected, the
// collector exists before the window, so complaints from construction through shutdown count.
bool wait_until_totals(MainWindow& window) {
  return wait_until([&] { return window.status()->archive_label()->text() != "Loading archive overview…"; });
}

using Gallery = WindowTest;

// The window as the application builds it today, on an empty catalogue.
TEST_F(Gallery, RendersTheApplicationWindow) {
  // mkpath also succeeds when the folder is already there, so repeated runs pass; a failure ends
  // the test before anything is rendered.
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    WarningCollector warnings;
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(wait_until_totals(window));
    settle();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("CORVANE 0.9.58"));
    EXPECT_EQ(window.status()->archive_label()->text(), QStringLiteral("No archive scanned"));
    EXPECT_TRUE(window.task_button()->isVisible());
    ASSERT_TRUE(shot(window, QStringLiteral("window-app-") + mode));
    window.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

// The top bar is as tall in either theme, whether the window opened in it or switched to it.
TEST_F(Gallery, TheTopBarKeepsItsHeightAcrossThemes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  // Pending layout work has to finish before the height means anything, hence settle first. The
  // toolbar is found by its object name, which must stay in step with the window.
  const auto bar_height = [](MainWindow& window) {
    settle();
    return window.findChild<QToolBar*>(QStringLiteral("mainToolbar"))->height();
  };
  // The key is a std::string, so "dark" is found by its content and not by the address of a
  // literal.
  std::map<std::string, int> opened;
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    opened[mode] = bar_height(window);
    window.shutdown();
  }
  EXPECT_EQ(opened["dark"], opened["light"]);

  apply("dark");
  MainWindow window;
  window.resize(1600, 1000);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window starts dark, so the first step is a real change; the sequence covers both
  // directions and ends light, which the picture's name relies on.
  for (const bool light : {true, false, true}) {
    window.toggle_theme(light);
    EXPECT_EQ(bar_height(window), opened["dark"]) << (light ? "switched to light" : "switched to dark");
  }
  ASSERT_TRUE(shot(window, QStringLiteral("window-switched-light")));
  window.shutdown();
  apply("dark");
}

TEST_F(Gallery, RendersTheWindowInBothThemesAndRailModes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  add_lights(240, 300.0, 50 * 1024 * 1024);
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    WarningCollector warnings;
    TourLog tours;
    Workspaces workspaces = test_workspaces();
    ui::window::add_task_workspace(workspaces);
    // The factory keeps a reference to the log, so the log is declared before the window and
    // outlives it.
    workspaces.set_guides([&tours](MainWindow&, Extra) { return std::make_unique<TestGuide>(tours); });
    MainWindow window(workspaces);
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(wait_until_totals(window));
    window.select_section(Section::PROJECTS);
    emit page_of(window, Section::PROJECTS)->breadcrumb_changed(QStringLiteral("M 31 Andromeda / Frames"));
    settle();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("CORVANE 0.9.58"));
    EXPECT_TRUE(window.brand_caption()->isVisible());
    EXPECT_TRUE(clipped_labels(window).isEmpty()) << clipped_labels(window).join("; ").toStdString();
    const QImage expanded = render(window);
    EXPECT_EQ(expanded.size(), QSize(1600, 1000));
    ASSERT_TRUE(expanded.save(GALLERY + "/window-" + mode + "-expanded.png"));

    // The labels were checked with the rail open, since collapsing takes the entry texts away.
    window.navigation()->set_expanded(false);
    settle();
    EXPECT_LE(window.navigation()->width(), ui::theme::NAV_DOCK_COLLAPSED_MAX);
    ASSERT_TRUE(render(window).save(GALLERY + "/window-" + mode + "-collapsed.png"));
    // The rail's mode is remembered for later windows, so without this the next theme would begin
    // collapsed.
    window.navigation()->set_expanded(true);

    // The dialog has the window as parent but lives on the stack; declared later, it is destroyed
    // first and the parent never deletes it.
    ui::window::AboutDialog about(&window);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    ASSERT_TRUE(shot(about, QStringLiteral("window-about-") + mode));
    about.close();

    window.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
