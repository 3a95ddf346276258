/*
 * Finds file runs still open in the journals, has a ReconcileController work through them, and
 * tells the outcome as a status message or a warning box. begin() is the one place that starts a
 * pass; it is reached directly, from the runtime's ready signal or from the retry timer. The
 * controller answers through finished or failed, and both handlers end with told() unless the
 * window is shutting down or a busy pass is put off. stop() blocks further starts for good.
 */
#include "ui/window/interrupted_runs.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include "domain/tasks/task_controller.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/modal.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/status_bar.hpp"
#include "util/log.hpp"

namespace corvane::ui::window {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.window.runs");
  return instance;
}

QString tx(const char* text, int n = -1) { return QCoreApplication::translate("MainWindow", text, nullptr, n); }

}  // namespace

InterruptedRunsCheck::InterruptedRunsCheck(MainWindow& window, std::shared_ptr<db::Engine> engine, fileops::Pass pass)
    : QObject(&window), window_(window), engine_(std::move(engine)), pass_(std::move(pass)) {}

void InterruptedRunsCheck::_check_interrupted_runs() {
  if (window_.shutting_down()) return;
  bool open = false;
  try {
    // If listing throws, open stays false and the check ends after the log entry, with nothing
    // shown to the person.
    open = !reconcile::open_runs().empty();
  } catch (...) {
    logger().warning("the run journals could not be listed", std::current_exception());
  }
  if (!open) return;
  // One controller serves repeated checks, so its signals are connected once; connecting again
  // would report each result twice.
  if (!controller_) {
    controller_ = new fileops::ReconcileController(this, engine_, pass_);
    connect(controller_, &fileops::ReconcileController::finished, this, &InterruptedRunsCheck::_on_runs_checked);
    connect(controller_, &fileops::ReconcileController::failed, this, &InterruptedRunsCheck::_on_runs_check_failed);
  }
  logger().info("checking the file runs an earlier session left open");
  window_.status()->showMessage(tx("Checking file operations that did not finish…"));
  task_controller::TaskController* runtime = window_.tasks();
  if (runtime && !runtime->is_ready()) {
    // The runtime's start-up bookkeeping is written first, so a normal start shows no task error
    // and no false "another file operation is running".
    if (!waiting_for_runtime_) {
      waiting_for_runtime_ = true;
      connect(runtime, &task_controller::TaskController::ready, this, [this] {
        // stop() clears the flag, so a ready signal that arrives afterwards starts nothing.
        if (!waiting_for_runtime_) return;
        waiting_for_runtime_ = false;
        begin();
      }, Qt::SingleShotConnection);
    }
    return;
  }
  begin();
}

void InterruptedRunsCheck::begin() {
  // Tested again here because the window may have begun to shut down during the retry delay or the
  // wait for ready.
  if (stopped_ || window_.shutting_down() || !controller_) return;
  controller_->start();
}

void InterruptedRunsCheck::_on_runs_checked(const reconcile::Report& report) {
  // The counter rises only for a busy report outside shut-down. With 20 attempts, reports 1 to 19
  // each set a timer and the 20th falls through to be told; at 500 ms that is 9.5 s of waiting
  // besides the passes themselves.
  if (report.busy && !window_.shutting_down() && ++busy_seen_ < busy_attempts_) {
    QTimer::singleShot(busy_retry_ms_, this, [this] { begin(); });
    return;
  }
  busy_seen_ = 0;
  if (task_controller::TaskController* runtime = window_.tasks()) {
    // Bookkeeping the runtime could not write while the pass held the catalogue.
    if (!runtime->closed() && !runtime->persistence_errors().empty()) runtime->retry_persistence();
  }
  if (window_.shutting_down()) {
    logger().info("the check of interrupted runs ended during shut-down");
    return;
  }
  const std::optional<QString> settled = fileops::settled_message(report);
  if (report.changed()) window_.refresh();
  int64_t fresh = 0;
  for (const reconcile::Finding& finding : report.open) fresh += finding.fresh;
  StatusBar* status = window_.status();
  // Without an error, open findings whose fresh values add up to 0 raise no box: three of them
  // give the status notice with the number 3 instead.
  if (report.error || fresh > 0) {
    status->clearMessage();
    QStringList parts;
    if (settled) parts << *settled;
    parts << fileops::attention_text(report);
    parts << tx("Look at these files, then use 'Check unfinished runs' in the Assistant.");
    QMessageBox box(QMessageBox::Warning, tx("File operations that did not finish"), parts.join(QStringLiteral("\n\n")),
                    QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);
    kit::exec_message_box(box);
    emit told();
    return;
  }
  if (!report.open.empty()) {
    status->showMessage(tx("%n file operations still need your attention; see the runs in the Assistant.",
                           static_cast<int>(report.open.size())),
                        RUNS_NOTICE_MS);
  } else if (settled) {
    status->showMessage(*settled, RUNS_NOTICE_MS);
  } else {
    status->clearMessage();
  }
  emit told();
}

void InterruptedRunsCheck::_on_runs_check_failed(const QString& error) {
  if (task_controller::TaskController* runtime = window_.tasks()) {
    if (!runtime->closed() && !runtime->persistence_errors().empty()) runtime->retry_persistence();
  }
  if (window_.shutting_down()) {
    logger().info("the check of interrupted runs failed during shut-down");
    return;
  }
  window_.status()->clearMessage();
  QString text = tx("The file runs an earlier session left open could not be checked: {reason}");
  // Filled in after translation, so the lookup uses the fixed text with its placeholder.
  text.replace(QStringLiteral("{reason}"), error);
  QMessageBox box(QMessageBox::Warning, tx("File operations that did not finish"), text, QMessageBox::Ok, &window_);
  box.setTextFormat(Qt::PlainText);
  kit::exec_message_box(box);
  emit told();
}

void InterruptedRunsCheck::stop() {
  stopped_ = true;
  waiting_for_runtime_ = false;
  if (controller_) controller_->stop();
}

InterruptedRunsCheck* install_interrupted_runs_check(MainWindow& window, std::shared_ptr<db::Engine> engine) {
  auto* check = new InterruptedRunsCheck(window, std::move(engine));
  // The steps hold a bare pointer, which stays valid because check is a child of the window that
  // runs them. Install before finish_startup() runs, or the first-show step is missed.
  window.add_first_show_step([check] { check->_check_interrupted_runs(); });
  window.add_shutdown_step(QStringLiteral("the check of interrupted runs"), [check] { check->stop(); });
  return check;
}

}  // namespace corvane::ui::window
