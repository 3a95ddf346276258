/*
 * Wraps a task page in a vertically scrolling column and passes the page calls on to it. The
 * constructor builds the widget tree and gives the task page the context's runtime; bind_tasks
 * hands it a runtime later. Requests for a task area leave through this page's own signal, and the
 * registered factory builds the workspace when the registry calls it.
 */
#include "ui/window/task_workspace.hpp"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/page_widgets.hpp"
#include "ui/tasks/task_page.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::window {

TaskWorkspace::TaskWorkspace(const PageContext& context, QWidget* parent) : PageOf(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  // Has no parent yet; setWidget below gives it to the scroll area, which then owns it.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::SPACE_XL, theme::SPACE_LG, theme::SPACE_XL, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_LG);
  column->addWidget(new kit::PageHeader(QCoreApplication::translate("MainWindow", "Task management"), {}, content,
                                        label(Section::SETTINGS)));
  tasks_ = new tasks::TaskManagementPage(context.runtime, content);
  connect(tasks_, &tasks::TaskManagementPage::area_requested, this, &Page::task_area_requested);
  column->addWidget(tasks_);
  column->addStretch(1);
  // Comes after the layout is filled, because QScrollArea needs the widget's layout in place
  // before it takes the widget.
  scroll_->setWidget(content);
}

void TaskWorkspace::bind_tasks(task_controller::TaskController* runtime, const ShowTask&) { tasks_->bind(runtime); }

void TaskWorkspace::show_category(const QString& key) {
  if (key == QStringLiteral("tasks")) scroll_->verticalScrollBar()->setValue(0);
}

void TaskWorkspace::focus_task(const QString& task_id) { tasks_->focus_task(task_id); }

void add_task_workspace(Workspaces& workspaces) {
  workspaces.add(Section::SETTINGS, [](const PageContext& context, QWidget* parent) -> Page* {
    return new TaskWorkspace(context, parent);
  });
}

}  // namespace corvane::ui::window
