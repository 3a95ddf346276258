#pragma once
// The in-application schedule controller: once a minute it reads the due automatic backup work
// through the task runtime, submits each due action as a scheduled backup task, mirrors the
// tasks the headless dispatcher recorded, and hands stops and cancellations back to the
// automation records. Every member runs on the GUI thread; catalogue work runs on the runtime's
// bookkeeping thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <any>
#include <map>
#include <optional>
#include <string>

#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/tasks.hpp"
#include "ui/kit/page_widgets.hpp"

namespace corvane::task_controller {
class TaskController;
}

namespace corvane::ui::backup {

class ScheduleController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active)
 public:
  static constexpr int TICK_MS = 60000;
  static constexpr int FIRST_TICK_MS = 1000;
  static constexpr int STOP_TICK_MS = 500;
  static constexpr const char* DISPATCH_KEY = "backup-dispatch";
  static constexpr const char* CANCEL_PREFIX = "backup-cancel:";
  static constexpr const char* STOP_PREFIX = "backup-stop:";

  explicit ScheduleController(QObject* parent = nullptr);

  // Whether a task this controller submitted has not ended yet.
  bool active() const;
  // Binds the runtime once (the same one again does nothing; another raises RuntimeError
  // "Schedule controller is already bound") and ticks at once.
  void bind(task_controller::TaskController* runtime);
  // Asks the runtime for the due work (nothing while unbound, closing or not accepting).
  void tick();
  // No more reads; replies that still arrive are ignored.
  void shutdown();

  kit::WorkReporter* work() const { return work_; }
  const std::string& launch_id() const { return launch_id_; }
  bool launch_requested() const { return launch_requested_; }
  const std::map<std::string, backup_tasks::Request>& submitted() const { return submitted_; }

 signals:
  void changed();

 private:
  void loaded(const std::string& key, const std::any& value, const std::string& error);
  void task_changed(const corvane::tasks::Snapshot& snapshot);
  void stop_requested(const std::string& task_id);

  kit::WorkReporter* work_;
  QTimer timer_;
  bool closing_ = false;
  QPointer<task_controller::TaskController> runtime_;
  std::string launch_id_;
  bool launch_requested_ = false;
  std::map<std::string, backup_tasks::Request> submitted_;
};

}  // namespace corvane::ui::backup
