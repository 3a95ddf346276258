/*
 * Runs the desktop session from start-up to shut-down. run() creates the application and splash,
 * opens the catalogue, builds and shows the window, binds the task runtime to it, and then stays
 * in the event loop until the application quits. The engine from open_catalogue() links the steps:
 * a null one ends the start with code 1, otherwise the position refresh, the interrupted-runs
 * check, the runtime and the weekly copy all receive it. Shut-down follows a fixed order, and an
 * exception out of the event loop is held until that is done.
 */
#include <QSplashScreen>
#include <QTimer>

#include "app/app.hpp"
#include "app/lifecycle.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/session.hpp"
#include "domain/assessment/position_refresh.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/schedule/notifications.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tidying/hygiene.hpp"
#include "platform/relaunch.hpp"
#include "ui/backup/manager_refresh.hpp"
#include "ui/backup/schedule/schedule_worker.hpp"
#include "ui/backup/task_service.hpp"
#include "ui/guide/window_guide.hpp"
#include "ui/kit/modal.hpp"
#include "ui/recovery/startup_recovery_dialog.hpp"
#include "ui/window/interrupted_runs.hpp"
#include "ui/window/main_window.hpp"
#include "util/log.hpp"

namespace corvane::app {
namespace {

const log::Logger logger("corvane.app.run");

// Free functions have no tr() of their own, so the translation context is given by name; it must
// match the context in the translation files.
QString app_text(const char* text) { return QCoreApplication::translate("Application", text); }

// Opens the catalogue, through the recovery dialog when it fails for another reason than an
// owner; null when the start ends here.
std::shared_ptr<db::Engine> open_catalogue(QSplashScreen& splash) {
  try {
    return db::init();
  } catch (const db::CatalogueBusy& busy) {
    // A busy catalogue has its own branch ahead of the general one, so the person gets a message
    // and is not led into recovery.
    logger.info("start-up: the catalogue is in use; ending");
    splash.close();
    ui::kit::show_message(nullptr, QMessageBox::Information, app_text("Catalogue in use"),
                          QString::fromStdString(busy.message()));
    return nullptr;
  } catch (...) {
    const auto error = std::current_exception();
    logger.error("start-up: the catalogue could not be opened", error);
    // The splash is closed before the dialog opens, so that it cannot cover it.
    splash.close();
    ui::recovery::StartupRecoveryDialog dialog(QString::fromStdString(message_of(error)));
    if (ui::kit::exec_dialog(dialog) != QDialog::Accepted) {
      logger.info("start-up: catalogue recovery cancelled; ending");
      return nullptr;
    }
    // Recovery gets one retry: a second failure is shown under the dialog's title and ends the
    // start, with no loop back into the dialog.
    try {
      return db::init();
    } catch (...) {
      const auto again = std::current_exception();
      logger.error("start-up: the recovered catalogue could not be opened", again);
      ui::kit::show_message(nullptr, QMessageBox::Warning, dialog.windowTitle(), QString::fromStdString(message_of(again)));
      return nullptr;
    }
  }
}

// The catalogue tasks reach the drives through the file-I/O helper, so a source that stops
// answering costs a helper process, not a preparation thread.
void install_file_access() {
  catalogue_tasks::FileAccess access;
  access.resolve = [](const std::string& path, const task_adapters::StopEvent& stop) {
    // The empty deleter makes this pointer a borrowed view of the caller's stop event, which must
    // therefore outlive the scope. The scope is a named local so that it lasts through the resolve
    // call below; as an unnamed temporary it would end before it.
    auto scope = backup_io::bounded(std::shared_ptr<const task_adapters::StopEvent>(&stop, [](const auto*) {}), nullptr,
                                    backup_tasks::helper_options());
    return backup_io::resolve(path).string();
  };
  access.storage_claims = [](const std::string& folder, const task_adapters::StopEvent& stop) {
    auto scope = backup_io::bounded(std::shared_ptr<const task_adapters::StopEvent>(&stop, [](const auto*) {}), nullptr,
                                    backup_tasks::helper_options());
    return backup_tasks::storage_claims(folder);
  };
  catalogue_tasks::set_file_access(std::move(access));
}

}  // namespace

// Gives the refresh's result, or nullopt after logging a failure. Start-up ignores the value, so a
// failed refresh does not keep the window from opening.
std::optional<int64_t> refresh_frame_positions(const std::shared_ptr<db::Engine>& engine) {
  try {
    return db::session_scope(engine, [](db::Session& session) { return position_refresh::refresh_once(session); });
  } catch (...) {
    logger.error("could not re-derive the frame positions; they stay as they were", std::current_exception());
    return std::nullopt;
  }
}

void install_findings_counter() {
  // The counter runs the full findings query and takes its size, so each count costs as much as
  // listing the findings.
  catalogue_tasks::set_findings_counter(
      [](db::Session& session) { return static_cast<int64_t>(hygiene::findings(session).size()); });
}

int run(const std::vector<std::string>& args) {
  std::unique_ptr<Application> app = create_application(args);
  // Installed before the catalogue is opened, since open_catalogue() may already show a dialog
  // that needs an answer.
  if (qEnvironmentVariableIsSet(ui::kit::TEST_ANSWERS_VARIABLE)) {
    ui::kit::set_dialog_answerer(ui::kit::environment_answerer(qEnvironmentVariable(ui::kit::TEST_ANSWERS_VARIABLE)));
  }
  logger.info("start-up: application ready");
  std::unique_ptr<QSplashScreen> splash = show_splash();
  logger.info("start-up: splash shown");

  const std::shared_ptr<db::Engine> engine = open_catalogue(*splash);
  if (!engine) {
    db::reset();
    return 1;
  }
  logger.info("start-up: catalogue open");
  refresh_frame_positions(engine);
  install_findings_counter();

  ui::guide::register_tours(ui::window::application_workspaces());
  ui::window::MainWindow window;
  ui::window::install_interrupted_runs_check(window, engine);
  auto* schedule = new ui::backup::ScheduleController(&window);
  // True lets the window close. With no running backup that is immediate; otherwise the person's
  // answer decides.
  window.set_close_check([&window, schedule] {
    const std::optional<QString> operation = running_backup(window, schedule->active());
    return !operation || confirm_stop_backup(&window, *operation);
  });
  window.add_shutdown_step(QStringLiteral("backup schedule"), [schedule] { schedule->shutdown(); });
  ui::backup::follow_schedule(window, *schedule);
  // The window is also the context object, so Qt drops this connection when the window is
  // destroyed and the captured reference cannot be used after that.
  QObject::connect(&window, &ui::window::MainWindow::restart_requested, &window,
                   [&window] { restart_after_replace(window, [] { return platform::relaunch(); }); });
  window.show();
  // Closed at once rather than through finish(), which would spin the event loop and run the
  // window's first-show work before the runtime is bound.
  splash->close();
  logger.info("start-up: main window shown");
  const bool offered = window.offer_guide_on_first_start();
  logger.info(offered ? "start-up: getting-started tour opened" : "start-up: getting-started tour not offered");

  backup_reports::install_report_loaders();
  backup_notifications::install();
  // The runtime is created after the window is shown, so both window and schedule exist without it
  // for a while and receive it through bind_tasks() and bind().
  task_controller::TaskController* runtime = task_controller::application_tasks(engine);
  window.bind_tasks(runtime);
  // Set before the weekly copy is submitted below, so the file access is in place by then.
  install_file_access();
  schedule->bind(runtime);
  logger.info("start-up: task runtime bound");
  // A copy that cannot be submitted is logged and the session goes on without it.
  try {
    // Through the file-I/O helper, so that its storage keys meet those of the backup tasks.
    ui::backup::weekly(*runtime, engine);
    logger.info("start-up: routine catalogue copy submitted");
  } catch (...) {
    logger.error("start-up: the routine catalogue copy could not be submitted", std::current_exception());
  }

  // Setting an empty handler is a way to read the current one. It is then passed to the new
  // handler and put back after the event loop.
  const ErrorHandler previous = set_error_handler({});
  set_error_handler(catalogue_exception_handler(&window, previous));
  QTimer::singleShot(0, [] { logger.info("start-up: event loop running"); });
  if (qEnvironmentVariableIsSet(CLOSE_AFTER_START_VARIABLE)) {
    // Queued after the window's first-show work, which the window queued at construction.
    QTimer::singleShot(0, &window, &QWidget::close);
  }

  int code = 0;
  // Keeps an exception from the event loop until the end, so that the runtime, window and
  // catalogue are still shut down; it is rethrown as the last step.
  std::exception_ptr raised;
  try {
    code = QApplication::exec();
  } catch (...) {
    raised = std::current_exception();
  }

  // The installed handler holds a pointer to the window, so it is taken out before the window is
  // shut down.
  set_error_handler(previous);
  logger.info("shut-down: task runtime stopping");
  // The runtime is told to stop first, then the window shuts down, and drain_runtime() follows. A
  // failing window shutdown is caught so that the drain and the catalogue release still happen.
  runtime->shutdown();
  try {
    window.shutdown();
    logger.info("shut-down: main window shut down");
  } catch (...) {
    logger.error("shut-down: the main window did not shut down cleanly", std::current_exception());
  }
  drain_runtime(*runtime, &window);
  logger.info("shut-down: task runtime drained");
  // Comes after the drain because the runtime was created with this engine, and its tasks may need
  // the catalogue until they end.
  db::reset();
  logger.info("shut-down: catalogue released");
  if (raised) std::rethrow_exception(raised);
  return code;
}

}  // namespace corvane::app
