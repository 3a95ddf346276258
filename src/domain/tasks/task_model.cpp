/*
 * Turns task snapshots into table cells and keeps the row vector in step with the tasks. Rows
 * enter through the constructor, `replace` or `update_task`, and later changes are announced with
 * the matching Qt calls so that attached views follow. `data` picks the row and hands it to
 * `cell`, which takes its wording from TaskText. The history flag decides both which snapshots
 * belong in the table and what columns 5 and 6 mean.
 */
#include "domain/tasks/task_model.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace corvane::task_model {

using tasks::Snapshot;
using tasks::State;

TaskModel::TaskModel(task_controller::TaskController* runtime, bool history, QObject* parent)
    : QAbstractTableModel(parent), runtime_(runtime), history_(history) {
  // In history mode, or without a runtime, the model starts empty and unconnected; its rows then
  // come from calls to `replace` and `update_task`.
  if (!runtime || history) return;
  for (const Snapshot& snapshot : runtime->snapshots()) {
    if (!snapshot.terminal()) rows_.push_back(snapshot);
  }
  connect(runtime, &task_controller::TaskController::changed, this, &TaskModel::update_task);
}

int TaskModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TaskModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant TaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMNS) return {};
  static const char* const ACTIVE[] = {
      QT_TRANSLATE_NOOP("TaskModel", "Task"),           QT_TRANSLATE_NOOP("TaskModel", "Affected area"),
      QT_TRANSLATE_NOOP("TaskModel", "Trigger"),        QT_TRANSLATE_NOOP("TaskModel", "State"),
      QT_TRANSLATE_NOOP("TaskModel", "Progress"),       QT_TRANSLATE_NOOP("TaskModel", "Elapsed"),
      QT_TRANSLATE_NOOP("TaskModel", "Waiting reason"),
  };
  static const char* const HISTORY[] = {QT_TRANSLATE_NOOP("TaskModel", "Started"),
                                        QT_TRANSLATE_NOOP("TaskModel", "Finished")};
  // Only the last two headers depend on the mode: in history, section 5 takes HISTORY[0] (Started)
  // and section 6 takes HISTORY[1] (Finished).
  const char* title = history_ && section >= 5 ? HISTORY[section - 5] : ACTIVE[section];
  return QCoreApplication::translate("TaskModel", title);
}

QVariant TaskModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
      index.column() >= COLUMNS) {
    return {};
  }
  const Snapshot& snapshot = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::UserRole) return QString::fromStdString(snapshot.id);
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return cell(snapshot, index.column());
  return {};
}

QString TaskModel::cell(const Snapshot& snapshot, int column) const {
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  switch (column) {
    case 0:
      return q(text_.kind(snapshot.spec.kind));
    case 1:
      return q(snapshot.spec.scope);
    case 2:
      return q(text_.origin(snapshot.spec.origin));
    case 3:
      return q(text_.state(snapshot.state));
    case 4:
      return q(text_.progress(snapshot));
    case 5:
      return q(history_ ? text_.stamp(snapshot.started_at) : text_.elapsed(snapshot));
    case 6:
      return history_ ? q(text_.stamp(snapshot.finished_at)) : waiting(snapshot);
    default:
      return {};
  }
}

QString TaskModel::waiting(const Snapshot& snapshot) const {
  // `runtime_` is a QPointer and turns null when the controller is destroyed, so this check also
  // covers a model that outlives it. Tasks in other states have an empty cell and cost no query.
  if (!runtime_ || (snapshot.state != State::QUEUED && snapshot.state != State::FINISHING)) return {};
  QStringList texts;
  // The whole snapshot list goes along so that a block naming another task can be shown with that
  // task's scope.
  for (const auto& line : text_.blocks(runtime_->waiting_reasons(snapshot.id), runtime_->snapshots())) {
    texts << QString::fromStdString(line);
  }
  return texts.join(QLatin1Char(' '));
}

void TaskModel::update_task(const Snapshot& snapshot) {
  const auto found = std::ranges::find_if(rows_, [&](const Snapshot& row) { return row.id == snapshot.id; });
  // The same update acts differently by mode: when a task ends, an active model drops its row
  // while a history model appends one.
  const bool belongs = snapshot.terminal() == history_;
  if (found != rows_.end()) {
    const int row = static_cast<int>(found - rows_.begin());
    if (!belongs) {
      beginRemoveRows({}, row, row);
      rows_.erase(found);
      endRemoveRows();
      return;
    }
    *found = snapshot;
    emit dataChanged(index(row, 0), index(row, COLUMNS - 1));
    return;
  }
  if (!belongs) return;
  // The row count before the insertion is the index the appended row will get.
  const int row = rowCount();
  beginInsertRows({}, row, row);
  rows_.push_back(snapshot);
  endInsertRows();
}

void TaskModel::replace(std::vector<Snapshot> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void TaskModel::tick() {
  // An empty model has no last row, and `rowCount() - 1` would give an invalid index.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 5), index(rowCount() - 1, 6));
}

}  // namespace corvane::task_model
