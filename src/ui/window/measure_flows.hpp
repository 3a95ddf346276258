#pragma once
// The window's side of the "Measure frames" task: every page that offers it asks through its
// `measure_requested`, a completed import queues it while the person's switch says so, and the
// outcome is one status-bar line after which every page reads again. The task itself runs in
// the runtime (progress on the task button and page); without a runtime bound nothing starts.
//
// Owned by the window; GUI thread only. Texts in context "MeasureFrames".

#include <QObject>
#include <QPointer>

#include "domain/calibration/measure_frames.hpp"
#include "domain/ingest/scanner.hpp"

namespace corvane::task_controller {
class TaskController;
}
namespace corvane::ui::measure {
class MeasureTaskService;
}

namespace corvane::ui::window {

class MainWindow;

// Whether a finished import brought frames a measurement run would read.
bool import_brought_frames(const scanner::ScanResult& result);

class MeasureFlows : public QObject {
  Q_OBJECT
 public:
  explicit MeasureFlows(MainWindow& window);

  void bind_tasks(task_controller::TaskController* runtime);
  // Starts the task, or follows the one that runs; false when nothing could start.
  bool start();
  // After an import: queues the task when the switch is on and the import brought frames.
  void after_import(const scanner::ScanResult& result);
  measure::MeasureTaskService* service() const { return service_; }

 private:
  bool submit(bool after_import);
  void on_finished(const measure_frames::Outcome& outcome);
  void on_failed(const QString& error);

  MainWindow& window_;
  QPointer<task_controller::TaskController> runtime_;
  measure::MeasureTaskService* service_ = nullptr;
};

}  // namespace corvane::ui::window
