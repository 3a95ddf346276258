#pragma once
// Follows the one "Measure frames" task of the runtime: submits it (or follows the live one, as
// the runtime merges a second request into it) and turns its end back into one signal: the
// run's outcome (also for a run that could not measure every frame, or was stopped), or a
// failure text. Owns no thread and never starts, joins or deletes the task's execution. GUI
// thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <optional>
#include <string>

#include "domain/calibration/measure_frames.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::task_controller {
class TaskController;
}

namespace corvane::ui::measure {

// The per-user switch "Measure new frames after each import", off by default: reading every
// pixel of a large import takes long.
inline constexpr const char* AFTER_IMPORT_SETTING = "measure/after_import";
bool after_import_enabled();
void set_after_import_enabled(bool on);

class MeasureTaskService : public QObject {
  Q_OBJECT
 public:
  explicit MeasureTaskService(task_controller::TaskController* runtime, QObject* parent = nullptr);

  // A followed task is not yet terminal.
  bool busy() const;
  // Submits the task; false while the runtime admits nothing.
  bool start(corvane::tasks::Origin origin = corvane::tasks::Origin::MANUAL);
  // Whether the runtime accepted the stop of the followed task.
  bool cancel();
  const std::optional<std::string>& task_id() const { return task_id_; }

 signals:
  void finished(const corvane::measure_frames::Outcome& outcome);
  void failed(const QString& error);

 private:
  void on_value(const std::string& task_id, const std::any& value);
  void on_changed(const corvane::tasks::Snapshot& snapshot);

  QPointer<task_controller::TaskController> runtime_;
  std::optional<std::string> task_id_;
  std::any last_value_;
};

}  // namespace corvane::ui::measure

Q_DECLARE_METATYPE(corvane::measure_frames::Outcome)
