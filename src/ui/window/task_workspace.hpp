#pragma once
// The Settings workspace's "tasks" category: the task page in a scroll area under the title
// "Task management". Until the Settings workspace itself is registered, this is what the
// Settings section shows, so the status bar's task button and every task link have their
// destination. Texts are translated in context "MainWindow". GUI thread only.

#include "ui/window/page.hpp"

class QScrollArea;

namespace corvane::ui::tasks {
class TaskManagementPage;
}

namespace corvane::ui::window {

class TaskWorkspace : public PageOf<TaskWorkspace> {
  Q_OBJECT
 public:
  // Binds the task page to the context's runtime when one is bound already.
  TaskWorkspace(const PageContext& context, QWidget* parent = nullptr);

  void bind_tasks(task_controller::TaskController* runtime, const ShowTask& show_task) override;
  // Only "tasks" exists here; any other category is hidden.
  void show_category(const QString& key) override;
  void focus_task(const QString& task_id) override;

  tasks::TaskManagementPage* task_page() const { return tasks_; }

 private:
  QScrollArea* scroll_;
  tasks::TaskManagementPage* tasks_;
};

// Registers the task workspace as the Settings section.
void add_task_workspace(Workspaces& workspaces);

}  // namespace corvane::ui::window
