/*
 * Runs folder scans and checksum passes in the background and reports each as progress followed by
 * a result or an error. A controller has two routes: once `bind_tasks` has given it a runtime,
 * requests go through CatalogueTaskService; before that, it starts a worker on a thread of its
 * own. Both routes carry results as `std::any` and meet in `deliver`, where each controller
 * unpacks its own result type. Stopping is cooperative: a flag is raised, and the running work
 * polls it and returns what it has.
 */
#include "ui/ingest/scan_controllers.hpp"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/tasks/task_controller.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::ingest {
namespace {

using corvane::tasks::State;

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.ingest.scan_controllers");
  return instance;
}

QString task_text(const char* text) { return QCoreApplication::translate("CatalogueTasks", text); }

// "%d of %d: %s" filled from a position.
std::string with_position(const char* pattern, const CatalogueWorker::Position& at) {
  std::string out;
  int number = 0;
  for (const char* c = pattern; *c; ++c) {
    if (c[0] == '%' && c[1] == 'd') {
      // The first `%d` takes the current number and any later one the total, so "%d of %d: %s" at
      // file 3 of 10 with path "a" gives "3 of 10: a".
      out += std::to_string(number++ == 0 ? at.current : at.total);
      ++c;
    } else if (c[0] == '%' && c[1] == 's') {
      out += at.path;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

// Whether a published value says the run could not read everything: such a run is reported
// through `finished` even though its task failed, so its counts reach the window.
bool incomplete(const std::any& value) {
  // The pointer form of `any_cast` returns null on another type instead of throwing, so an empty
  // value or an unknown result falls through to false.
  if (const auto* scan = std::any_cast<scanner::ScanResult>(&value)) {
    return scan->coverage == scanner::COVERAGE_INCOMPLETE || scan->coverage == scanner::COVERAGE_UNREACHABLE ||
           !scan->unreadable.empty();
  }
  if (const auto* hash = std::any_cast<checksum_backfill::HashBackfillResult>(&value)) {
    return hash->unreachable > 0 || hash->changed > 0;
  }
  return false;
}

// Works on its own copy and sets the flag on whichever result type is inside; an empty or unknown
// value comes back unchanged.
std::any marked_stopped(std::any value) {
  if (auto* scan = std::any_cast<scanner::ScanResult>(&value)) scan->stopped = true;
  if (auto* hash = std::any_cast<checksum_backfill::HashBackfillResult>(&value)) hash->stopped = true;
  return value;
}

// Builds the result for a run that ended without publishing one. The type has to suit the task's
// kind, because a controller's `deliver` drops a result of another type and the window would then
// hear nothing.
std::any stopped_before_anything(const std::string& kind) {
  if (kind == catalogue_tasks::SCAN_KIND) {
    scanner::ScanResult result;
    result.stopped = true;
    result.stopped_before_writing = true;
    return result;
  }
  checksum_backfill::HashBackfillResult result;
  result.stopped = true;
  return result;
}

// The log patterns are filled by `with_position` in the order current, total, path. A null
// `stop_log` means `stop` writes no line for that kind of work.
const ControllerTexts SCAN_TEXTS{
    .thread_name = "scan",
    .other_runtime = "A scan controller cannot change runtime owners",
    .while_running = "Finish the standalone scan before binding the runtime",
    .cancel_log = "a scan at file %d of %d was asked to stop: %s",
    .stop_log = "asking a scan that was at file %d of %d to stop: %s",
};
const ControllerTexts HASH_TEXTS{
    .thread_name = "hash-backfill",
    .other_runtime = "A checksum controller cannot change runtime owners",
    .while_running = "Finish the standalone checksum pass before binding the runtime",
    .cancel_log = "a hash backfill at file %d of %d was asked to stop: %s",
    .stop_log = nullptr,
};

}  // namespace

// --- CatalogueTaskService -----------------------------------------------------------------------

CatalogueTaskService::CatalogueTaskService(task_controller::TaskController* runtime, QObject* parent)
    : QObject(parent), runtime_(runtime) {
  // The slots compare the task id in each report with `task_id_`, so reports about other tasks on
  // the same runtime are ignored.
  connect(runtime, &task_controller::TaskController::progress, this, &CatalogueTaskService::on_progress);
  connect(runtime, &task_controller::TaskController::value, this, &CatalogueTaskService::on_value);
  connect(runtime, &task_controller::TaskController::changed, this, &CatalogueTaskService::on_changed);
}

bool CatalogueTaskService::busy() const {
  if (!task_id_ || !runtime_) return false;
  const corvane::tasks::Snapshot* task = runtime_->registry().find(*task_id_);
  // The id is kept until `on_changed` sees the end, so the registry is asked as well: a task that
  // is already terminal, or no longer found, does not count as busy.
  return task && !task->terminal();
}

bool CatalogueTaskService::start(const catalogue_tasks::Request& request) {
  if (busy() || !runtime_ || !runtime_->accepting()) return false;
  // Drops any value left from an earlier run, which could otherwise be delivered as the outcome of
  // this one.
  last_value_.reset();
  const corvane::tasks::Spec spec = catalogue_tasks::specification(request);
  const std::shared_ptr<db::Engine> engine = runtime_->engine();
  // The function and the preparation run on worker threads: they hold plain values only.
  auto function = [request, engine](const task_adapters::Context& context) -> task_adapters::Outcome {
    return catalogue_tasks::execute(request, context, engine);
  };
  auto preparation = [spec, request, engine](const task_adapters::StopEvent& stop) -> std::optional<corvane::tasks::Spec> {
    return catalogue_tasks::prepare(spec, request, stop, engine);
  };
  try {
    // A refusal by the runtime arrives as an exception and is turned into a logged `false`.
    // Clearing the id keeps the service idle, so a later start is not blocked.
    task_id_ = runtime_->submit(spec, new task_adapters::CallableAdapter(std::move(function)), std::move(preparation));
  } catch (const std::exception& error) {
    logger().warning(cat("the ", spec.kind, " task was not admitted: ", message_of(error)));
    task_id_.reset();
    return false;
  }
  return true;
}

// `busy` comes first because it establishes that both the id and the runtime exist before they are
// dereferenced.
bool CatalogueTaskService::cancel() { return busy() && runtime_->cancel(*task_id_); }

void CatalogueTaskService::on_progress(const corvane::tasks::Progress& report) {
  if (!task_id_ || report.task_id != *task_id_) return;
  // An unknown total is reported as 0, so receivers must not divide by it.
  emit progress(static_cast<int>(report.current), static_cast<int>(report.total.value_or(0)),
                QString::fromStdString(report.phase));
}

void CatalogueTaskService::on_value(const std::string& task_id, const std::any& value) {
  // Only the newest value is kept; it is held back until the task reaches its end in `on_changed`.
  if (task_id_ && task_id == *task_id_) last_value_ = value;
}

void CatalogueTaskService::on_changed(const corvane::tasks::Snapshot& snapshot) {
  if (!task_id_ || snapshot.id != *task_id_ || !snapshot.terminal()) return;
  // The id and the value are cleared before anything is emitted, so a receiver of `finished` or
  // `failed` can start the next run at once without its state being wiped here.
  task_id_.reset();
  const std::any value = std::exchange(last_value_, std::any());
  const std::optional<std::string> error = snapshot.result ? snapshot.result->error : std::nullopt;
  const bool published = value.has_value();
  // A failed scan that published a list of unreadable files passes this test and goes on to
  // `finished`; a failed task without a value ends here. An interrupted task counts as a failure
  // only if it carries an error text.
  if ((snapshot.state == State::FAILED && !incomplete(value)) ||
      (snapshot.state == State::INTERRUPTED && error && !error->empty())) {
    emit failed(error ? QString::fromStdString(*error) : task_text("Task failed"));
    return;
  }
  if (published) {
    // A cancelled run may have published its value before the cancellation, so the stopped mark is
    // added here.
    emit finished(snapshot.state == State::CANCELLED ? marked_stopped(value) : value);
    return;
  }
  if (snapshot.state == State::CANCELLED || snapshot.state == State::INTERRUPTED) {
    emit finished(stopped_before_anything(snapshot.spec.kind));
    return;
  }
  // A success that published nothing: never leave the window waiting for an outcome.
  emit failed(task_text("Task failed"));
}

// --- Workers --------------------------------------------------------------------------------------

CatalogueWorker::CatalogueWorker(std::shared_ptr<db::Engine> engine) : engine_(std::move(engine)) {}

// Only raises the stop event and returns at once; it does not wait for the run to end.
void CatalogueWorker::cancel() { stop_->set(); }

std::optional<CatalogueWorker::Position> CatalogueWorker::position() const {
  const std::lock_guard lock(mutex_);
  return position_;
}

void CatalogueWorker::report(int64_t current, int64_t total, const std::string& path) {
  {
    // The lock covers just the copy and is released before the signal, so a slot called directly
    // can use `position` without waiting on a mutex its own thread holds. The stored position
    // keeps the full path for the log, while the signal carries the file name: "/a/b.fits" becomes
    // "b.fits".
    const std::lock_guard lock(mutex_);
    position_ = Position{current, total, path};
  }
  emit progress(static_cast<int>(current), static_cast<int>(total),
                QString::fromStdString(std::filesystem::path(path).filename().string()));
}

// Each way out of the work ends in exactly one `finished` or `failed`, which the controller needs
// to take its thread down. A stopped scan is caught ahead of the general handler because it is an
// outcome with a result and not an error.
void CatalogueWorker::run() {
  try {
    const std::any result = db::session_scope(engine_, [this](db::Session& session) { return work(session); });
    emit finished(result);
  } catch (const scanner::ScanStopped& stopped) {
    logger().info(cat("the scan was stopped while reading: ", stopped.message()));
    emit finished(std::any(scanner::stopped_result(stopped)));
  } catch (...) {
    emit failed(QString::fromStdString(db::describe(std::current_exception())));
  }
}

ScanWorker::ScanWorker(std::shared_ptr<db::Engine> engine, QString root, bool compute_hashes, bool skip_xisf)
    : CatalogueWorker(std::move(engine)), root_(std::move(root)), compute_hashes_(compute_hashes),
      skip_xisf_(skip_xisf) {}

std::any ScanWorker::work(db::Session& session) {
  scanner::ScanOptions options;
  options.compute_hashes = compute_hashes_;
  options.skip_xisf = skip_xisf_;
  // Both callbacks are invoked from within the scan, on the thread that executes `run`; they
  // capture `this`, so the worker has to live until the scan returns.
  options.on_progress = [this](int64_t current, int64_t total, const std::string& path) {
    report(current, total, path);
  };
  options.should_stop = [this] { return stopping(); };
  return scanner::scan_folder(session, root_.toStdString(), options);
}

std::any HashBackfillWorker::work(db::Session& session) {
  checksum_backfill::Options options;
  options.on_progress = [this](int64_t current, int64_t total, const std::string& path) {
    report(current, total, path);
  };
  options.should_stop = [this] { return stopping(); };
  return checksum_backfill::run(session, options);
}

// --- Controllers ----------------------------------------------------------------------------------

CatalogueController::CatalogueController(const ControllerTexts& texts, QObject* parent)
    : QObject(parent), texts_(texts) {}

CatalogueController::~CatalogueController() {
  // No worker may outlive what it reports to.
  if (thread_) {
    // The stop request comes before the teardown, so the work has been told to end when its thread
    // is stopped.
    if (worker_) worker_->cancel();
    teardown();
  }
}

// Binding is allowed once: null or the same runtime again changes nothing, a different one throws,
// and so does binding while a standalone run is active, since `busy` and `cancel` would then look
// at the service and lose sight of the thread. Results pass through `deliver` to regain their
// type, while progress and errors are forwarded as they are.
void CatalogueController::bind_tasks(task_controller::TaskController* runtime) {
  if (!runtime || runtime == runtime_) return;
  if (runtime_) throw RuntimeError(texts_.other_runtime);
  if (thread_ && thread_->isRunning()) throw RuntimeError(texts_.while_running);
  runtime_ = runtime;
  service_ = new CatalogueTaskService(runtime, this);
  connect(service_, &CatalogueTaskService::progress, this, &CatalogueController::progress);
  connect(service_, &CatalogueTaskService::finished, this, &CatalogueController::deliver);
  connect(service_, &CatalogueTaskService::failed, this, &CatalogueController::failed);
}

bool CatalogueController::busy() const {
  if (service_) return service_->busy();
  return thread_ && thread_->isRunning();
}

// Takes ownership of `worker` in each case and deletes it when it will not be used. Bound callers
// pass null, for which the delete does nothing.
bool CatalogueController::start_work(const catalogue_tasks::Request& request, CatalogueWorker* worker) {
  if (service_) {
    delete worker;
    return service_->start(request);
  }
  if (busy()) {
    delete worker;
    return false;
  }
  QThread* thread = workers::create_thread(this, QString::fromLatin1(texts_.thread_name));
  thread_ = thread;
  worker_ = worker;
  connect(worker, &CatalogueWorker::progress, this, &CatalogueController::progress);
  connect(worker, &CatalogueWorker::finished, this, &CatalogueController::on_worker_finished);
  connect(worker, &CatalogueWorker::failed, this, &CatalogueController::on_worker_failed);
  workers::start_worker(thread, worker, &CatalogueWorker::run);
  return true;
}

// True means the request was made, not that the run has ended; the end still arrives through
// `finished` or `failed`. The position is absent until the first progress report, and then no line
// is logged.
bool CatalogueController::cancel() {
  if (service_) return service_->cancel();
  if (!busy() || !worker_) return false;
  if (const auto at = worker_->position()) logger().info(with_position(texts_.cancel_log, *at));
  worker_->cancel();
  return true;
}

// On the standalone route this goes further than `cancel`: it also takes the thread down before
// returning. With a runtime bound it only requests cancellation, as the runtime owns the threads.
void CatalogueController::stop() {
  if (service_) {
    service_->cancel();
    return;
  }
  if (!thread_) return;
  if (worker_) {
    if (const auto at = worker_->position(); at && texts_.stop_log) logger().warning(with_position(texts_.stop_log, *at));
    worker_->cancel();
  }
  teardown();
}

// The thread is stopped before its deletion is scheduled, because destroying a QThread that is
// still running aborts the program. Clearing both pointers makes the controller idle again.
void CatalogueController::teardown() {
  workers::stop_thread(thread_);
  if (QThread* thread = thread_.get()) thread->deleteLater();
  thread_.reset();
  worker_.clear();
}

void CatalogueController::on_worker_finished(const std::any& result) {
  // Tearing down first means `busy` is already false when the result goes out, so a receiver may
  // start another run from its slot.
  teardown();
  deliver(result);
}

void CatalogueController::on_worker_failed(const QString& error) {
  teardown();
  emit failed(error);
}

ScanController::ScanController(QObject* parent) : CatalogueController(SCAN_TEXTS, parent) {}

bool ScanController::start(const QString& root, bool compute_hashes, bool skip_xisf) {
  if (root.isEmpty()) return false;
  const catalogue_tasks::Request request(catalogue_tasks::SCAN, root.toStdString(), compute_hashes, skip_xisf);
  // A worker and its engine are created only for the standalone route; a bound controller passes
  // null and the service works from `request`.
  CatalogueWorker* worker = bound() ? nullptr : new ScanWorker(db::init(), root, compute_hashes, skip_xisf);
  return start_work(request, worker);
}

void ScanController::deliver(const std::any& result) {
  // Narrows the untyped result to the signal's own type; a value of another type is dropped
  // without a signal.
  if (const auto* scan = std::any_cast<scanner::ScanResult>(&result)) emit finished(*scan);
}

HashBackfillController::HashBackfillController(QObject* parent) : CatalogueController(HASH_TEXTS, parent) {}

// Takes no folder or options, as the request's kind alone describes the work. False means it was
// not started, because a run is active or the runtime refused it.
bool HashBackfillController::start() {
  const catalogue_tasks::Request request(catalogue_tasks::HASH);
  CatalogueWorker* worker = bound() ? nullptr : new HashBackfillWorker(db::init());
  return start_work(request, worker);
}

void HashBackfillController::deliver(const std::any& result) {
  if (const auto* hash = std::any_cast<checksum_backfill::HashBackfillResult>(&result)) emit finished(*hash);
}

}  // namespace corvane::ui::ingest
