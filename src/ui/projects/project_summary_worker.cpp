/*
 * Reads the project summaries on a background thread and reports the rows or an error through
 * signals. The controller runs one read at a time: start() makes a thread and a worker, the worker
 * calls the reader, and its queued signal brings the result back, where the thread is torn down
 * before the result is passed on. A start() during a read is remembered and carried out
 * afterwards.
 */
#include "ui/projects/project_summary_worker.hpp"

#include <QThread>
#include <exception>

#include "db/session.hpp"

namespace corvane::ui::projects {

// The returned reader shares ownership of the engine, so it stays alive for later reads. Without
// one, the session opens on the default engine.
RollupReader visible_projects(std::shared_ptr<db::Engine> engine) {
  return [engine = std::move(engine)] {
    const auto read = [](db::Session& s) { return project_summaries::project_summaries(s, std::nullopt, false); };
    return engine ? db::session_scope(engine, read) : db::session_scope(read);
  };
}

void ProjectSummaryWorker::run() {
  Rollup rows;
  try {
    rows = reader_();
  } catch (const std::exception& error) {
    emit failed(QString::fromStdString(db::describe(error)));
    return;
  }
  emit finished(rows);
}

ProjectSummaryController::ProjectSummaryController(RollupReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {
  // Queued signals need the type registered; the static does this once per process.
  static const int registered = qRegisterMetaType<Rollup>();
  (void)registered;
}

ProjectSummaryController::~ProjectSummaryController() { stop(); }

bool ProjectSummaryController::busy() const { return thread_ && thread_->isRunning(); }

bool ProjectSummaryController::start() {
  if (thread_) {
    // Several requests during one read collapse into a single repeat.
    repeat_ = true;
    return false;
  }
  QThread* thread = workers::create_thread(this, QStringLiteral("project-summary"));
  auto* worker = new ProjectSummaryWorker(reader_);
  // A result still queued when its read was stopped belongs to no one and is dropped.
  const uint64_t read = ++reads_;
  connect(
      worker, &ProjectSummaryWorker::finished, this,
      [this, read](const Rollup& rows) {
        if (read == reads_ && thread_) on_finished(rows);
      },
      Qt::QueuedConnection);
  connect(
      worker, &ProjectSummaryWorker::failed, this,
      [this, read](const QString& error) {
        if (read == reads_ && thread_) on_failed(error);
      },
      Qt::QueuedConnection);
  thread_ = thread;
  workers::start_worker(thread, worker, &ProjectSummaryWorker::run);
  return true;
}

void ProjectSummaryController::stop() {
  repeat_ = false;
  ++reads_;
  teardown();
}

void ProjectSummaryController::teardown() {
  if (!thread_) {
    thread_.reset();
    return;
  }
  // Kept aside because the reset below clears the handle before deletion is scheduled.
  QThread* thread = thread_.get();
  workers::stop_thread(thread_);
  thread_.reset();
  thread->deleteLater();
}

void ProjectSummaryController::on_finished(const Rollup& rows) {
  // Comes first, as start() would merely note a repeat while thread_ is set.
  teardown();
  emit finished(rows);
  if (repeat_) {
    repeat_ = false;
    start();
  }
}

void ProjectSummaryController::on_failed(const QString& error) {
  teardown();
  emit failed(error);
  if (repeat_) {
    repeat_ = false;
    start();
  }
}

}  // namespace corvane::ui::projects
