#pragma once
// The window's check of file runs an earlier session left open: started as a first-show step
// when a run journal is still open, run on the thread "reconcile", and reported in the status
// bar or, when something needs the person, in a warning box. With a task runtime bound the pass
// waits for the runtime's start-up bookkeeping, and bookkeeping writes refused while the pass
// held the catalogue are retried when it ends. A pass that finds the file operations busy is
// tried again for a while first: at start-up that is almost always a task's own brief
// bookkeeping write, not a file operation. The window itself names no controller: the
// application installs the check with `install_interrupted_runs_check`.

#include <QObject>
#include <QString>
#include <memory>

#include "domain/fileops/reconcile.hpp"
#include "ui/fileops/reconcile_worker.hpp"

namespace corvane::ui::window {

class MainWindow;

inline constexpr int RUNS_NOTICE_MS = 15000;
inline constexpr int RUNS_BUSY_RETRY_MS = 500;
inline constexpr int RUNS_BUSY_ATTEMPTS = 20;

class InterruptedRunsCheck : public QObject {
  Q_OBJECT
 public:
  InterruptedRunsCheck(MainWindow& window, std::shared_ptr<db::Engine> engine = nullptr,
                       fileops::Pass pass = {});

  // Starts the check when a run is open and the window is not shutting down.
  void _check_interrupted_runs();
  void _on_runs_checked(const corvane::reconcile::Report& report);
  void _on_runs_check_failed(const QString& error);
  // Joins a running pass.
  void stop();
  fileops::ReconcileController* controller() const { return controller_; }
  // How often and how many times a busy pass is tried again before it is told.
  void set_busy_retry(int interval_ms, int attempts) {
    busy_retry_ms_ = interval_ms;
    busy_attempts_ = attempts;
  }

 signals:
  // After a report or a failure was told (for tests and the audit).
  void told();

 private:
  void begin();

  MainWindow& window_;
  std::shared_ptr<db::Engine> engine_;
  fileops::Pass pass_;
  fileops::ReconcileController* controller_ = nullptr;
  bool waiting_for_runtime_ = false;
  int busy_retry_ms_ = RUNS_BUSY_RETRY_MS;
  int busy_attempts_ = RUNS_BUSY_ATTEMPTS;
  int busy_seen_ = 0;
  bool stopped_ = false;
};

// Adds the check as a first-show step and its stop as a shut-down step; owned by the window.
InterruptedRunsCheck* install_interrupted_runs_check(MainWindow& window, std::shared_ptr<db::Engine> engine = nullptr);

}  // namespace corvane::ui::window
