#pragma once
// The seven-column table of task snapshots on the task page. Active mode lists live tasks and
// shows elapsed time and the waiting reason; history mode lists terminal tasks with their start
// and finish. Rows are updated one at a time in place (`update_task`), never reordered or
// reset by an update, so a progress report keeps the other rows and the selection. Display and
// tool-tip roles give the texts, the user role the task id. Headers are translated under the
// context "TaskModel". GUI thread only.

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_text.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::task_model {

class TaskModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int COLUMNS = 7;

  // In active mode with a runtime, the rows start as the runtime's live tasks and follow its
  // `changed` signal.
  explicit TaskModel(task_controller::TaskController* runtime = nullptr, bool history = false,
                     QObject* parent = nullptr);

  // Sets the runtime whose waiting reasons the model shows; connects nothing (the owner
  // fills the rows with `replace` and forwards `changed` to `update_task`).
  void set_runtime(task_controller::TaskController* runtime) { runtime_ = runtime; }
  task_controller::TaskController* runtime() const { return runtime_; }
  bool history() const { return history_; }
  const task_text::TaskText& text() const { return text_; }
  const std::vector<tasks::Snapshot>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Replaces, removes or appends the task's row (a snapshot belongs when its being terminal
  // equals the history mode).
  void update_task(const tasks::Snapshot& snapshot);
  // Resets the model to these snapshots, in this order.
  void replace(std::vector<tasks::Snapshot> rows);
  // Announces a change of columns 5 and 6 of every row (elapsed time and waiting reason).
  void tick();

 private:
  QString cell(const tasks::Snapshot& snapshot, int column) const;
  QString waiting(const tasks::Snapshot& snapshot) const;

  QPointer<task_controller::TaskController> runtime_;
  bool history_ = false;
  task_text::TaskText text_;
  std::vector<tasks::Snapshot> rows_;
};

}  // namespace corvane::task_model
