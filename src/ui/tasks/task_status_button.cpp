/*
 * Turns the runtime's task list into one line of button text. After binding, both runtime signals
 * lead to the same full recount, so no running totals are kept that could drift from the runtime.
 * The recount also picks the task that needs attention, which callers read through the getter
 * afterwards.
 */
#include "ui/tasks/task_status_button.hpp"

#include <QCoreApplication>

#include "util/error.hpp"

namespace corvane::ui::tasks {

using corvane::tasks::State;

namespace {

QString translated(const char* source) { return QCoreApplication::translate("TaskStatusButton", source); }

}  // namespace

TaskStatusButton::TaskStatusButton(QWidget* parent) : QPushButton(parent) {
  setText(translated("Task management"));
  setAccessibleName(translated("Task management"));
  setToolTip(translated("Open Settings → Task management"));
}

void TaskStatusButton::bind(task_controller::TaskController* runtime) {
  if (!runtime) throw ValueError("A task runtime is required");
  // The flag outlives the runtime: once a bound runtime is destroyed the guarded pointer turns
  // null, yet binding another one still raises.
  if (bound_) {
    if (runtime == runtime_) return;
    throw RuntimeError("Task status is already bound");
  }
  runtime_ = runtime;
  bound_ = true;
  connect(runtime, &task_controller::TaskController::changed, this, &TaskStatusButton::refresh);
  connect(runtime, &task_controller::TaskController::persistence_changed, this, &TaskStatusButton::refresh);
  // Signals report later changes, so tasks that already exist at binding time are counted here.
  refresh();
}

void TaskStatusButton::refresh() {
  int running = 0;
  int waiting = 0;
  // Cleared before the count, so an earlier failure no longer in the snapshots stops being
  // reported.
  attention_id_.reset();
  bool persistence_error = false;
  if (runtime_) {
    for (const auto& task : runtime_->snapshots()) {
      switch (task.state) {
        case State::RUNNING:
        case State::STOPPING:
        case State::FINISHING:
          // A task that is stopping or finishing still counts as running.
          ++running;
          break;
        case State::QUEUED:
          ++waiting;
          break;
        case State::FAILED:
        case State::INTERRUPTED:
          // Each match overwrites the one before, so the last in snapshot order remains.
          attention_id_ = QString::fromStdString(task.id);
          break;
        default:
          break;
      }
    }
    persistence_error = !runtime_->persistence_errors().empty();
  }
  // With 2 running and 0 waiting this gives "2 running · 0 waiting"; the plain title returns when
  // both are zero.
  QString summary = running > 0 || waiting > 0 ? translated("{running} running · {waiting} waiting")
                                                     .replace(QLatin1String("{running}"), QString::number(running))
                                                     .replace(QLatin1String("{waiting}"), QString::number(waiting))
                                               : translated("Task management");
  if (attention_id_ || persistence_error) summary += translated(" · Needs attention");
  setText(summary);
  setAccessibleDescription(summary);
  setToolTip(translated("Open Settings → Task management"));
}

}  // namespace corvane::ui::tasks
