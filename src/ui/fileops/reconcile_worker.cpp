/*
 * Runs one check of interrupted runs on a worker thread and hands the outcome back through the
 * controller. Starting wires a new worker's two outcome signals to the controller; either one
 * first tears the thread down and is then passed on, so a receiver may start the next pass at
 * once.
 */
#include "ui/fileops/reconcile_worker.hpp"

#include "db/engine.hpp"
#include "db/session.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::ui::fileops {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.reconcile");
  return instance;
}

}  // namespace

ReconcileWorker::ReconcileWorker(std::shared_ptr<db::Engine> engine, Pass pass)
    : engine_(std::move(engine)), pass_(std::move(pass)) {
  // Signals that cross threads are queued, and Qt can copy the report into the queue only if its
  // type is registered.
  qRegisterMetaType<corvane::reconcile::Report>();
}

void ReconcileWorker::run() {
  try {
    const auto check = [this](db::Session& session) { return pass_ ? pass_(session) : reconcile::run(session); };
    // The report goes out only once the session is committed and closed.
    const reconcile::Report report = db::session_scope(engine_ ? engine_ : db::init(), check);
    emit finished(report);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger().error("checking the interrupted runs failed", error);
    emit failed(QString::fromStdString(recorded_text(error)));
  }
}

ReconcileController::ReconcileController(QObject* parent, std::shared_ptr<db::Engine> engine, Pass pass)
    : QObject(parent), engine_(std::move(engine)), pass_(std::move(pass)) {
  qRegisterMetaType<corvane::reconcile::Report>();
}

ReconcileController::~ReconcileController() { teardown(); }

bool ReconcileController::busy() const { return thread_ && thread_->isRunning(); }

bool ReconcileController::start() {
  if (busy()) return false;
  // Drops a thread that has ended but is still held, before the new one takes its place.
  teardown();
  QThread* thread = workers::create_thread(this, QString::fromLatin1(RECONCILE_THREAD));
  auto* worker = new ReconcileWorker(engine_, pass_);
  connect(worker, &ReconcileWorker::finished, this, &ReconcileController::on_finished);
  connect(worker, &ReconcileWorker::failed, this, &ReconcileController::on_failed);
  thread_ = thread;
  worker_ = worker;
  workers::start_worker(thread, worker, &ReconcileWorker::run);
  return true;
}

void ReconcileController::stop() { teardown(); }

void ReconcileController::teardown() {
  if (!thread_) {
    thread_.reset();
    worker_ = nullptr;
    return;
  }
  // The thread has to stop before its deletion is scheduled, because destroying a running QThread
  // aborts the program.
  workers::stop_thread(thread_);
  thread_->deleteLater();
  thread_.reset();
  worker_ = nullptr;
}

void ReconcileController::on_finished(const reconcile::Report& report) {
  teardown();
  emit finished(report);
}

void ReconcileController::on_failed(const QString& error) {
  teardown();
  emit failed(error);
}

}  // namespace corvane::ui::fileops
