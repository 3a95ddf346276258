// The task runtime in the window: the status bar's task button, the task page in the Settings
// section, and task links reaching that page.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>

#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/tasks/task_page.hpp"
#include "ui/tasks/task_status_button.hpp"
#include "ui/window/status_bar.hpp"
#include "ui/window/task_workspace.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::test;
using task_controller::TaskController;
using ui::window::MainWindow;
using ui::window::TaskWorkspace;

namespace {

using WindowTasks = WindowTest;

TEST_F(WindowTasks, TheApplicationRegistryOffersTheSettingsWorkspace) {
  MainWindow window;  // the application's registry
  EXPECT_TRUE(window.offered(Section::SETTINGS));
  EXPECT_TRUE(window.offered(Section::OVERVIEW));
  window.select_section(Section::SETTINGS);
  EXPECT_EQ(window.current_section(), Section::SETTINGS);
  auto* settings = dynamic_cast<ui::settings::SettingsPage*>(window.built_page(Section::SETTINGS));
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->tasks->bound());
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("Application / Settings"));
  // Settings is not among the first nine: only offered workspaces there have a shortcut.
  size_t first_nine = 0;
  // The expected number is counted from the registry, so the check still holds when another
  // workspace is offered. Positions start at 1, which is why the limit itself is included.
  for (const Section section : ui::window::SECTIONS)
    if (ui::window::position(section) <= ui::window::SHORTCUT_SECTIONS && window.offered(section)) ++first_nine;
  EXPECT_EQ(window.section_shortcuts().size(), first_nine);
}

TEST_F(WindowTasks, TheTaskButtonLeadsToTheTaskThatNeedsAttention) {
  // Settings is left out of the test pages because add_task_workspace supplies the workspace for
  // it, the one cast to TaskWorkspace below.
  Workspaces workspaces = test_workspaces({Section::OVERVIEW, Section::BACKUPS});
  ui::window::add_task_workspace(workspaces);
  MainWindow window(workspaces);
  window.resize(1600, 1000);
  // isVisible() is true only once the window itself is shown.
  window.show();
  ui::tasks::TaskStatusButton& button = *window.task_button();
  EXPECT_TRUE(button.isVisible());
  EXPECT_EQ(button.parentWidget(), window.status());
  EXPECT_EQ(button.text(), QStringLiteral("Task management"));

  // Unbound, the button opens the task page.
  button.click();
  EXPECT_EQ(window.current_section(), Section::SETTINGS);
  // The page is built before a runtime exists. Keeping this reference lets the test check that
  // bind_tasks also reaches pages that are already built.
  auto& settings = dynamic_cast<TaskWorkspace&>(*window.built_page(Section::SETTINGS));
  window.select_section(Section::OVERVIEW);

  // Declared after the window, so it is destroyed first; window.shutdown() at the end closes it
  // while both still exist.
  TaskController runtime(db::init());
  ASSERT_TRUE(wait_until([&] { return runtime.is_ready(); }));
  window.bind_tasks(&runtime);
  EXPECT_EQ(settings.task_page()->runtime(), &runtime);
  // The adapter reports failure through its returned result and does not throw. The id that submit
  // returns is what the button and the details are checked against.
  const std::string failed = runtime.submit(
      tasks::Spec({.kind = "catalogue.scan", .scope = "/archive/m31"}),
      new task_adapters::CallableAdapter([](const task_adapters::Context&) -> task_adapters::Outcome {
        return tasks::Result(tasks::State::FAILED, std::nullopt, "disk gone");
      }));
  ASSERT_TRUE(wait_until([&] { return runtime.registry().at(failed).state == tasks::State::FAILED; }));
  // A failed task is one that needs attention, so the button now carries its id.
  EXPECT_EQ(button.attention_id(), QString::fromStdString(failed));

  // The same click that only opened the page while unbound now also opens the details of the
  // failed task.
  button.click();
  EXPECT_EQ(window.current_section(), Section::SETTINGS);
  ui::tasks::TaskDetails* details = settings.task_page()->details(QString::fromStdString(failed));
  ASSERT_NE(details, nullptr);
  details->close();

  // The task page's area links select their workspace.
  emit settings.task_page()->area_requested(QStringLiteral("backups"));
  EXPECT_EQ(window.current_section(), Section::BACKUPS);
  // An area may carry an id after a colon: the part before it leads to the Backups workspace, and
  // job-7 is passed to the page's open_schedule.
  emit settings.task_page()->area_requested(QStringLiteral("backup-schedule:job-7"));
  EXPECT_EQ(page_of(window, Section::BACKUPS)->calls.last(), QStringLiteral("open_schedule job-7"));

  // Shutting down the window closes the bound runtime as well; the test does not call the
  // runtime's own shutdown.
  window.shutdown();
  EXPECT_TRUE(runtime.closed());
}

}  // namespace
