/*
 * Submits a measuring task to the task controller and listens to its signals for the one task id
 * it follows. The id is stored on submission, the latest value sent for it is kept, and the
 * terminal snapshot clears both and becomes either finished or failed. A value has to arrive
 * before that snapshot, since values are ignored once the id is gone.
 */
#include "ui/measure/measure_service.hpp"

#include <QCoreApplication>

#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "platform/settings.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::measure {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.measure");
  return instance;
}

}  // namespace

bool after_import_enabled() { return platform::settings_store()->value(AFTER_IMPORT_SETTING, false).toBool(); }

void set_after_import_enabled(bool on) { platform::settings_store()->setValue(AFTER_IMPORT_SETTING, on); }

MeasureTaskService::MeasureTaskService(task_controller::TaskController* runtime, QObject* parent)
    : QObject(parent), runtime_(runtime) {
  connect(runtime, &task_controller::TaskController::value, this, &MeasureTaskService::on_value);
  connect(runtime, &task_controller::TaskController::changed, this, &MeasureTaskService::on_changed);
}

bool MeasureTaskService::busy() const {
  if (!task_id_ || !runtime_) return false;
  // A task the registry does not know counts as not busy, so start() may submit again.
  const corvane::tasks::Snapshot* task = runtime_->registry().find(*task_id_);
  return task && !task->terminal();
}

bool MeasureTaskService::start(corvane::tasks::Origin origin) {
  if (!runtime_ || !runtime_->accepting()) return false;
  if (busy()) return true;
  // Drops a value left from an earlier run, which on_changed would otherwise report as the outcome
  // of this one.
  last_value_.reset();
  corvane::tasks::SpecFields fields = measure_frames::specification();
  fields.origin = origin;
  const corvane::tasks::Spec spec(std::move(fields));
  // Both lambdas below capture this pointer by value, so the engine stays alive as long as either
  // of them does.
  const std::shared_ptr<db::Engine> engine = runtime_->engine();
  // The function and the preparation run on worker threads: they hold plain values only.
  auto function = [engine](const task_adapters::Context& context) -> task_adapters::Outcome {
    return measure_frames::execute(context, engine);
  };
  auto preparation = [spec, engine](const task_adapters::StopEvent& stop) -> std::optional<corvane::tasks::Spec> {
    return measure_frames::prepare(spec, stop, engine);
  };
  try {
    task_id_ = runtime_->submit(spec, new task_adapters::CallableAdapter(std::move(function)), std::move(preparation));
  } catch (const std::exception& error) {
    logger().warning(cat("the frame measurement was not admitted: ", message_of(error)));
    // The assignment above did not take place, so the id of an earlier run could still be here.
    task_id_.reset();
    return false;
  }
  return true;
}

bool MeasureTaskService::cancel() { return busy() && runtime_->cancel(*task_id_); }

void MeasureTaskService::on_value(const std::string& task_id, const std::any& value) {
  if (task_id_ && task_id == *task_id_) last_value_ = value;
}

void MeasureTaskService::on_changed(const corvane::tasks::Snapshot& snapshot) {
  if (!task_id_ || snapshot.id != *task_id_ || !snapshot.terminal()) return;
  // Cleared before any signal goes out, so a slot that calls start() from finished or failed finds
  // the service idle and can submit a new task.
  task_id_.reset();
  const std::any value = std::exchange(last_value_, std::any());
  // A run that could not measure every frame ends failed, but its outcome is what to show.
  if (const auto* outcome = std::any_cast<measure_frames::Outcome>(&value)) {
    measure_frames::Outcome shown = *outcome;
    if (snapshot.state == corvane::tasks::State::CANCELLED) shown.stopped = true;
    emit finished(shown);
    return;
  }
  // Without an outcome, a cancelled run and an interrupted one with no error are reported as an
  // empty, stopped outcome. An interruption that carries an error goes on to failed.
  if (snapshot.state == corvane::tasks::State::CANCELLED ||
      (snapshot.state == corvane::tasks::State::INTERRUPTED && !(snapshot.result && snapshot.result->error))) {
    measure_frames::Outcome nothing;
    nothing.stopped = true;
    emit finished(nothing);
    return;
  }
  const std::optional<std::string> error = snapshot.result ? snapshot.result->error : std::nullopt;
  emit failed(error && !error->empty() ? QString::fromStdString(*error)
                                       : QCoreApplication::translate("CatalogueTasks", "Task failed"));
}

}  // namespace corvane::ui::measure
