/*
 * Starts the frame measurement for the window and reports how it ended. Requests through start and
 * finished imports both go through submit, which asks the one task service and logs or shows what
 * came of it. That service exists only once bind_tasks has been given a runtime; until then submit
 * returns false. When a run ends, the service's finished or failed signal leads back here, and the
 * window is refreshed and the status bar gets its line, unless the window is shutting down.
 */
#include "ui/window/measure_flows.hpp"

#include <QCoreApplication>

#include "domain/tasks/task_controller.hpp"
#include "ui/measure/measure_service.hpp"
#include "ui/measure/measure_texts.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/status_bar.hpp"
#include "util/log.hpp"

namespace corvane::ui::window {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("MeasureFrames", text); }

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.window.measure_flows");
  return instance;
}

}  // namespace

bool import_brought_frames(const scanner::ScanResult& result) {
  // A stopped import counts as bringing nothing, even when its result already lists added frames.
  if (result.stopped || result.stopped_before_writing) return false;
  if (result.coverage == scanner::COVERAGE_UNREACHABLE) return false;
  // Updated frames count like new ones: 0 added and 3 updated give true, 0 and 0 give false.
  return result.frames_added + result.frames_updated > 0;
}

MeasureFlows::MeasureFlows(MainWindow& window) : QObject(&window), window_(window) {}

void MeasureFlows::bind_tasks(task_controller::TaskController* runtime) {
  if (!runtime || runtime == runtime_) return;
  runtime_ = runtime;
  // Deleting the old service also drops its connections, so after a change of runtime only the new
  // service can reach on_finished and on_failed. On the first bind the pointer is null and the
  // delete does nothing.
  delete service_;
  service_ = new measure::MeasureTaskService(runtime, this);
  connect(service_, &measure::MeasureTaskService::finished, this, &MeasureFlows::on_finished);
  connect(service_, &measure::MeasureTaskService::failed, this, &MeasureFlows::on_failed);
}

bool MeasureFlows::start() { return submit(false); }

void MeasureFlows::after_import(const scanner::ScanResult& result) {
  if (!measure::after_import_enabled() || !import_brought_frames(result)) return;
  logger().info("the import brought frames; queueing their measurement as the settings ask");
  submit(true);
}

bool MeasureFlows::submit(bool after_import) {
  if (window_.shutting_down()) return false;
  if (!service_) {
    logger().info("no task runtime is bound; the frame measurement was not started");
    return false;
  }
  // Read before start(), because afterwards a run just submitted could not be told from one that
  // was already going.
  const bool following = service_->busy();
  if (!service_->start()) {
    window_.status()->showMessage(tx("The frame measurement cannot start now."), REFUSAL_MS);
    return false;
  }
  logger().info(following ? "a frame measurement runs already; following it"
                          : after_import ? "the frame measurement was queued after the import"
                                         : "the frame measurement was submitted");
  // After an import its outcome stays on show; the task button shows the measurement.
  if (!after_import) {
    window_.status()->showMessage(following ? tx("Frames are already being measured.")
                                            : tx("Measuring frames; the task button shows the progress."),
                                  REFUSAL_MS);
  }
  return true;
}

void MeasureFlows::on_finished(const measure_frames::Outcome& outcome) {
  // Logged ahead of the shutdown check, so the outcome is recorded even when the window no longer
  // shows it.
  logger().info("the frame measurement ended: " + measure::outcome_text(outcome).toStdString());
  if (window_.shutting_down()) return;
  window_.refresh();
  window_.status()->showMessage(measure::outcome_text(outcome), TASK_OUTCOME_MS);
}

void MeasureFlows::on_failed(const QString& error) {
  logger().warning("the frame measurement failed: " + error.toStdString());
  if (window_.shutting_down()) return;
  window_.refresh();
  window_.status()->showMessage(tx("Measuring frames failed; see the task's details."), TASK_OUTCOME_MS);
}

}  // namespace corvane::ui::window
