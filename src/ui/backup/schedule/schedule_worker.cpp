/*
 * The timer's `tick` sends a poll to the runtime, and the reply arrives in `loaded`, which passes
 * recorded tasks to the runtime and submits the due requests. `submitted_` ties a task id to its
 * request until `task_changed` sees the task end, records a plain cancellation and polls again.
 * Ticks do nothing before `bind`, and `shutdown` sets a flag that the handlers for replies and
 * stops test first.
 */
#include "ui/backup/schedule/schedule_worker.hpp"

#include "domain/backup/records/log.hpp"
#include "domain/backup/schedule/dispatch.hpp"
#include "domain/tasks/task_controller.hpp"
#include "ui/backup/task_service.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::ui::backup {

ScheduleController::ScheduleController(QObject* parent)
    : QObject(parent), work_(new kit::WorkReporter(this)), launch_id_(tasks::new_token()) {
  timer_.setInterval(TICK_MS);
  connect(&timer_, &QTimer::timeout, this, &ScheduleController::tick);
  timer_.start();
  // A repeating timer first fires after a full interval, here 60 seconds; this single shot brings
  // the first poll forward to one second.
  QTimer::singleShot(FIRST_TICK_MS, this, &ScheduleController::tick);
}

bool ScheduleController::active() const {
  if (!runtime_) return false;
  for (const auto& snapshot : runtime_->snapshots()) {
    if (submitted_.count(snapshot.id) && !snapshot.terminal()) return true;
  }
  return false;
}

void ScheduleController::bind(task_controller::TaskController* runtime) {
  if (runtime_ == runtime) return;
  if (runtime_) throw RuntimeError("Schedule controller is already bound");
  runtime_ = runtime;
  // From here polls carry the runtime's owner, the same string `submit` gives to its tasks, in
  // place of the token made at construction.
  launch_id_ = runtime->owner();
  connect(runtime, &task_controller::TaskController::values_loaded, this, &ScheduleController::loaded);
  connect(runtime, &task_controller::TaskController::changed, this, &ScheduleController::task_changed);
  connect(runtime, &task_controller::TaskController::external_stop_requested, this,
          &ScheduleController::stop_requested);
  tick();
}

void ScheduleController::tick() {
  if (!runtime_ || closing_ || !runtime_->accepting()) return;
  // The launch id goes along until one poll has been answered without an error. A failed read
  // leaves the flag down, so the next tick sends the id again.
  const std::optional<std::string> launch = launch_requested_ ? std::nullopt : std::optional(launch_id_);
  runtime_->read_values(DISPATCH_KEY, [launch]() -> std::any { return backup_tasks::poll(launch); });
}

void ScheduleController::shutdown() {
  closing_ = true;
  timer_.stop();
}

void ScheduleController::loaded(const std::string& key, const std::any& value, const std::string& error) {
  if (closing_ || key != DISPATCH_KEY || !runtime_) return;
  if (!error.empty()) {
    backup_log::logger().warning("cannot load backup schedule policy: " + error);
    return;
  }
  launch_requested_ = true;
  const auto* found = std::any_cast<backup_tasks::Poll>(&value);
  if (!found) return;
  for (const auto& task : found->tasks) runtime_->observe(task);
  for (const auto& request : found->requests) {
    // Caught per request, so one that cannot be submitted does not hold back those after it.
    try {
      submitted_[submit(*runtime_, request, tasks::Origin::SCHEDULE)] = request;
    } catch (...) {
      backup_log::logger().warning("cannot submit scheduled backup action for job " + request.job_id, std::current_exception());
    }
  }
  emit changed();
}

void ScheduleController::task_changed(const tasks::Snapshot& snapshot) {
  const auto found = submitted_.find(snapshot.id);
  if (found == submitted_.end() || !snapshot.terminal()) return;
  // Copied before the erase, which destroys the map's own request; the write below needs it later,
  // on another thread.
  const backup_tasks::Request request = found->second;
  submitted_.erase(found);
  // A cancelled task that carries an error text is not written back as a cancellation.
  if (runtime_ && !closing_ && snapshot.state == tasks::State::CANCELLED &&
      (!snapshot.result || !snapshot.result->error || snapshot.result->error->empty())) {
    const std::string id = snapshot.id;
    runtime_->write_values(CANCEL_PREFIX + id, [request, id]() -> std::any {
      backup_dispatch::cancel_pending(request, id);
      return {};
    });
  }
  emit changed();
  // Zero delay lets the runtime finish delivering this change before the next poll starts.
  QTimer::singleShot(0, this, &ScheduleController::tick);
}

void ScheduleController::stop_requested(const std::string& task_id) {
  if (!runtime_ || closing_) return;
  runtime_->write_values(STOP_PREFIX + task_id, [task_id]() -> std::any {
    backup_dispatch::stop_operation(task_id);
    return {};
  });
  QTimer::singleShot(STOP_TICK_MS, this, &ScheduleController::tick);
}

}  // namespace corvane::ui::backup
