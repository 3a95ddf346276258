#pragma once
// The permanent status-bar button that sums up the task runtime ("2 running · 1 waiting") and
// says when a task failed or was interrupted, or task data could not be saved. The main
// window answers a click by showing the task page and, when `attention_id` is set, that
// task's details. GUI thread only.

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <optional>

#include "domain/tasks/task_controller.hpp"

namespace corvane::ui::tasks {

class TaskStatusButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TaskStatusButton(QWidget* parent = nullptr);

  // Follows `runtime` (changed and persistence_changed) and refreshes once. The same runtime
  // again does nothing; another raises RuntimeError "Task status is already bound"; none
  // raises ValueError.
  void bind(task_controller::TaskController* runtime);
  // Recounts the runtime's tasks and rewrites the text (also as the accessible description; the
  // accessible name stays "Task management") and the tooltip.
  void refresh();
  // The last failed or interrupted task in the runtime's order, if any.
  const std::optional<QString>& attention_id() const { return attention_id_; }

 private:
  QPointer<task_controller::TaskController> runtime_;
  bool bound_ = false;
  std::optional<QString> attention_id_;
};

}  // namespace corvane::ui::tasks
