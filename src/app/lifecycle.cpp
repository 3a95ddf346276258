/*
 * Controls how the application ends: it finds out whether a backup is running, asks before
 * stopping one, waits for the task runtime to close, and hands over to a new instance. The backup
 * checks only read state and the confirmation only returns the answer, so acting on either is left
 * to the caller. A restart does act: it shuts the window down, drains the runtime, releases the
 * catalogue and only then relaunches, closing the window on success.
 */
#include "app/lifecycle.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "db/engine.hpp"
#include "domain/tasks/task_controller.hpp"
#include "ui/kit/modal.hpp"
#include "ui/window/main_window.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::app {
namespace {

const log::Logger logger("corvane.app.lifecycle");

// The context given here and in window_text is part of the lookup key; a text without a
// translation under that context is shown as written.
QString app_text(const char* text) { return QCoreApplication::translate("Application", text); }
QString window_text(const char* text) { return QCoreApplication::translate("MainWindow", text); }

}  // namespace

void drain_runtime(task_controller::TaskController& runtime, QWidget* parent, int round_ms) {
  using task_controller::DrainState;
  // Neither a retry nor giving up returns directly: both come back to this test, so the function
  // ends only once the runtime reports itself closed.
  while (!runtime.closed()) {
    const auto status = runtime.drain(round_ms);
    if (status.state == DrainState::CLOSED) return;
    // Without errors there is nothing to ask. With rounds of 10000 ms, a task that needs 25 s more
    // logs this about twice before the drain ends.
    if (status.errors.empty()) {
      logger.info(cat("still waiting for ", status.executing.size(), " running task(s) to end"));
      continue;
    }
    QStringList errors;
    for (const std::string& error : status.errors) errors << QString::fromStdString(error);
    logger.warning(cat("task records could not be stored at exit: ", errors.join(QStringLiteral("; ")).toStdString()));
    QMessageBox box(QMessageBox::Warning, app_text("Task records not saved"),
                    app_text("CORVANE could not store the final state of some tasks:") + QStringLiteral("\n\n") +
                        errors.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                        app_text("Retry to store them again, or quit anyway: tasks whose final state was not stored "
                                 "are marked interrupted at the next start."),
                    QMessageBox::NoButton, parent);
    // Error texts may contain characters such as "<", which Qt's automatic format detection could
    // take for markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* retry = box.addButton(app_text("Retry"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(app_text("Quit anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    // Escape counts as a retry, so records are given up only by pressing the quit button.
    box.setEscapeButton(retry);
    if (ui::kit::exec_message_box(box) == quit) {
      logger.warning("task records given up at the person's request");
      runtime.abandon();
    } else {
      runtime.retry_persistence();
    }
  }
}

std::optional<QString> running_backup(const task_controller::TaskController* runtime) {
  if (!runtime) return std::nullopt;
  for (const tasks::Snapshot& task : runtime->snapshots()) {
    // rfind with position 0 tests the prefix only: "backup.x" matches, "x.backup." does not.
    if (task.spec.kind.rfind("backup.", 0) == 0 && !task.spec.external && !task.terminal()) {
      return QString::fromStdString(task.spec.scope);
    }
  }
  return std::nullopt;
}

std::optional<QString> running_backup(const ui::window::MainWindow& window, bool scheduled_active) {
  using ui::window::Page;
  const Page* page = window.built_page(ui::window::Section::BACKUPS);
  // A page that is not built, or reports no operation, falls through to the next source.
  if (page && page->offers(Page::Member::RUNNING_OPERATION)) {
    if (std::optional<QString> operation = page->running_operation()) return operation;
  }
  if (scheduled_active) return window_text("A scheduled backup operation is running.");
  return running_backup(window.tasks());
}

// The placeholder is filled after translation, because the lookup needs the constant source text.
bool confirm_stop_backup(QWidget* parent, const QString& operation) {
  QMessageBox box(QMessageBox::Warning, window_text("Backup running"),
                  window_text("A backup operation is still running:\n{operation}\n\nIf you close CORVANE now, it stops "
                              "safely after the current file. Files already verified are kept and a retry reuses them.")
                      .replace(QStringLiteral("{operation}"), operation),
                  QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* keep = box.addButton(window_text("Keep running"), QMessageBox::RejectRole);
  QPushButton* stop = box.addButton(window_text("Stop and close"), QMessageBox::DestructiveRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  return ui::kit::exec_message_box(box) == stop;
}

void restart_after_replace(ui::window::MainWindow& window, const std::function<bool()>& relaunch) {
  window.shutdown();
  // Without a runtime there is nothing to drain.
  if (task_controller::TaskController* runtime = window.tasks()) drain_runtime(*runtime, &window);
  // The successor must find the catalogue free, or it would end with "Catalogue in use".
  db::reset();
  if (relaunch()) {
    logger.info("restart: fresh instance started, closing this one");
    window.close();
    return;
  }
  logger.error("restart: starting a fresh instance failed");
  ui::kit::show_message(
      &window, QMessageBox::Warning, window_text("Restart CORVANE"),
      window_text("The database was replaced, but CORVANE could not start a new instance of itself. Please start "
                  "CORVANE again: the catalogue it built at start is stale, and only a fresh start rebuilds every "
                  "page from the replaced database."));
}

}  // namespace corvane::app
