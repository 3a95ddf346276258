/*
 * Takes tasks from submission to their final state on the GUI thread, while jobs, preparations and
 * reads run elsewhere and answer by queued calls. Progress through the states hangs on storage: a
 * change queues a job, and on_stored takes the next step when it is answered. A queued task may
 * start once it is in `durable_`, and its adapter runs only after the start write is stored.
 * `pending_` holds unanswered and failed jobs, `errors_` the failed ones awaiting a retry. After
 * `shutdown`, test_drain ends the persistence worker once nothing is left open.
 */
#include "domain/tasks/task_controller.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::task_controller {

using task_history::Delivery;
using task_history::History;
using task_history::Persistence;
using tasks::Change;
using tasks::Changes;
using tasks::Deferral;
using tasks::Result;
using tasks::State;

namespace {

const log::Logger LOG("corvane.domain.task_controller");

// Job purposes: the first element of every job key.
constexpr const char* BOOTSTRAP = "bootstrap";
constexpr const char* QUEUED = "queued";
constexpr const char* PREPARING = "preparing";
constexpr const char* START = "start";
constexpr const char* PROGRESS = "progress";
constexpr const char* STOPPING = "stopping";
constexpr const char* FINISHING = "finishing";
constexpr const char* TERMINAL = "terminal";
constexpr const char* DEFERRED = "deferred";
constexpr const char* VALUES = "values";
constexpr const char* WRITE_VALUES = "write_values";
constexpr const char* SETTINGS = "settings";
constexpr const char* HISTORY = "history";
constexpr const char* REPORT = "report";

constexpr double PROGRESS_WRITE_INTERVAL = 0.5;
// Pause before asking again whether a thread that has announced its end has really ended.
constexpr int RECHECK_MS = 5;

// For these purposes the key's name is a task id. Value jobs put a caller's own key there, so a
// comparison by name must check the purpose as well.
bool is_task_write(const std::string& purpose) {
  static const std::set<std::string> writes{QUEUED,   PREPARING, START,    PROGRESS,
                                            STOPPING, FINISHING, TERMINAL, DEFERRED};
  return writes.contains(purpose);
}

// Handlers run from the event loop, where no exception may travel.
template <class F>
void guarded(const char* what, F&& fn) {
  try {
    fn();
  } catch (...) {
    LOG.error(cat("task runtime failed while handling ", what), std::current_exception());
  }
}

// The loader is shared by the whole process; both places that touch it hold this mutex.
std::mutex& loader_mutex() {
  static std::mutex mutex;
  return mutex;
}
ReportLoader& installed_loader() {
  static ReportLoader loader;
  return loader;
}

// A task that is stopping or finishing still occupies what it claimed, so it counts like a running
// one.
bool holds_claims(State state) {
  return state == State::RUNNING || state == State::STOPPING || state == State::FINISHING;
}

}  // namespace

// A preparation or catalogue read on a thread of its own. The thread fills `answer` and sets
// `done` last; the runtime reads the answer only after the thread has ended.
struct TaskController::Worker {
  struct Answer {
    std::any value;
    std::optional<std::string> error;
    // The one member read while the thread may still run, hence atomic. It tells the collectors
    // that the thread is about to end and worth another look.
    std::atomic<bool> done{false};
  };
  std::unique_ptr<QThread> thread;
  // Only preparations receive this event. A catalogue read does not look at it, so destroying its
  // Worker waits until the read returns by itself.
  std::shared_ptr<StopEvent> stop = std::make_shared<StopEvent>();
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();

  ~Worker() {
    if (thread && thread->isRunning()) {
      stop->set();
      // Destroying a QThread that still runs aborts the program, so this blocks until the thread
      // is done.
      thread->wait();
    }
  }
};

// Construction and teardown ----------------------------------------------------------------

TaskController::TaskController(std::shared_ptr<db::Engine> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), owner_(tasks::new_token()), history_(engine_) {
  pump_timer_.setInterval(1000);
  // A retry time falls due without any event, so the queue is also looked at once a second.
  connect(&pump_timer_, &QTimer::timeout, this, [this] { guarded("the pump", [this] { pump(); }); });
  pump_timer_.start();

  TaskController* self = this;
  // Both callbacks only post to the GUI thread, so the controller's state is not touched on the
  // thread that calls them.
  persistence_ = std::make_unique<Persistence>(
      history_, owner_,
      Persistence::Callbacks{
          .delivered =
              [self](const Delivery& delivery) {
                QMetaObject::invokeMethod(
                    self, [self, delivery] { self->on_delivered(delivery); }, Qt::QueuedConnection);
              },
          .stopped =
              [self] {
                QMetaObject::invokeMethod(
                    self, [self] { self->on_persistence_stopped(); }, Qt::QueuedConnection);
              },
      });

  // Until this first job is answered `ready_` stays false and `pump` starts nothing, because the
  // parallel limit is not known yet.
  queue_job(JobKey{BOOTSTRAP}, [history = history_, engine = engine_] {
    history.reconcile();
    return std::any(db::session_scope(engine, [](db::Session& session) { return task_history::load(session); }));
  });
}

TaskController::~TaskController() {
  closing_ = true;
  pump_timer_.stop();
  // All preparations are asked to stop before the first one is waited for, so they wind down side
  // by side; clearing the map then waits for each.
  for (auto& [id, worker] : preparations_) worker->stop->set();
  preparations_.clear();
  reads_.clear();
  for (auto& [id, adapter] : adapters_) {
    adapter->cancel();
    // Deleted at once, not by deleteLater, so that no adapter signal can reach a handler while the
    // controller's members are being destroyed.
    delete adapter;
  }
  adapters_.clear();
  persistence_.reset();
}

void TaskController::assert_gui_thread() const {
  // A debugging aid only: Q_ASSERT_X does nothing in release builds.
  Q_ASSERT_X(QThread::currentThread() == thread(), "TaskController", "called from another thread");
}

// Persistence -------------------------------------------------------------------------------

void TaskController::queue_job(const JobKey& key, Persistence::Job job) {
  // The copy kept here is what retry_persistence queues again. It is entered before the job is
  // handed over, so that a failure to enqueue finds it too.
  pending_[key] = job;
  try {
    persistence_->enqueue(key, std::move(job));
  } catch (...) {
    // The worker is gone; answer as a failure so that nothing counts as stored.
    const Delivery failed{key, {}, std::current_exception()};
    // Posted rather than called, because the callers of queue_job are often halfway through a
    // state change that on_delivered must not interrupt.
    QMetaObject::invokeMethod(
        this, [this, failed] { on_delivered(failed); }, Qt::QueuedConnection);
  }
}

// The revision in the key gives each stored state of a task a key of its own, so a late answer can
// be told from the current one. The job works on copies of the snapshot and the limit.
void TaskController::queue_write(const char* purpose, const Snapshot& snapshot) {
  queue_job(JobKey{purpose, snapshot.id, snapshot.revision},
            [history = history_, snapshot, limit = settings_.history_limit] {
              history.save(snapshot, limit);
              return std::any();
            });
}

void TaskController::on_delivered(const Delivery& delivery) {
  guarded("a persistence answer", [&] {
    if (delivery.ok()) {
      on_stored(delivery);
    } else {
      on_failed(delivery);
    }
  });
  // Comes after the handler has updated `pending_` and `errors_`, so listeners and test_drain see
  // the state with this answer counted.
  emit persistence_changed();
  test_drain();
}

void TaskController::on_stored(const Delivery& delivery) {
  const JobKey& key = delivery.key;
  // Erased before the signals below go out, so a listener may ask for the same values again
  // straight from its handler.
  pending_.erase(key);
  const std::string& purpose = key.purpose;
  const std::string name = key.name.value_or("");
  const int64_t number = key.number.value_or(0);

  if (purpose == BOOTSTRAP) {
    settings_ = std::any_cast<Settings>(delivery.value);
    registry_.set_limit(settings_.max_parallel);
    ready_ = true;
    emit policy_changed(settings_);
    emit ready();
  } else if (purpose == QUEUED) {
    const Snapshot* task = registry_.find(name);
    // An answer about an older revision, or about a task cancelled meanwhile, must not make the
    // task startable.
    if (task && task->state == State::QUEUED && task->revision == number && adapters_.contains(name)) {
      durable_.insert(name);
    }
  } else if (purpose == PREPARING) {
    // A preparation runs only after this write is stored; until then start_preparations passes the
    // task over.
    preparing_stored_.insert(name);
    start_preparations();
  } else if (purpose == START) {
    start_stored(name);
  } else if (purpose == TERMINAL || purpose == DEFERRED) {
    final_stored(key);
  } else if (purpose == VALUES || purpose == WRITE_VALUES) {
    emit values_loaded(name, delivery.value, std::string());
  } else if (purpose == SETTINGS) {
    // Only the latest request takes effect: after two quick updates, 1 and 2, the answer to 1 is
    // ignored.
    if (number == settings_generation_) {
      settings_ = std::any_cast<Settings>(delivery.value);
      registry_.set_limit(settings_.max_parallel);
      emit policy_changed(settings_);
    }
  } else if (purpose == HISTORY) {
    if (history_generation_ == number) {
      emit history_loaded(number, std::any_cast<std::vector<Snapshot>>(delivery.value));
    }
  } else if (purpose == REPORT) {
    emit report_loaded(number, delivery.value, std::string());
  }
  // Loaded values and reports change nothing the queue depends on. Other answers may have made a
  // task startable, released claims or raised the limit.
  if (purpose != VALUES && purpose != REPORT) pump();
}

// A failed read is reported and forgotten, and a request that a newer one replaced is dropped.
// What reaches the end stays in `pending_` as well as in `errors_`: the first keeps the job for a
// retry, the second marks that someone must decide.
void TaskController::on_failed(const Delivery& delivery) {
  const JobKey& key = delivery.key;
  const std::string text = delivery.error_text();
  const std::string& purpose = key.purpose;
  LOG.warning(cat("task persistence failed (", key.text(), "): ", text));

  if (purpose == VALUES) {
    pending_.erase(key);
    emit values_loaded(key.name.value_or(""), std::any(), text);
    return;
  }
  if (purpose == REPORT) {
    pending_.erase(key);
    emit report_loaded(key.number.value_or(0), std::any(), text);
    return;
  }
  if ((purpose == SETTINGS && key.number != settings_generation_) ||
      (purpose == HISTORY && key.number != history_generation_)) {
    pending_.erase(key);  // a newer request replaced it
    return;
  }
  // Lost settings or history must not hold up a shutdown, so these failures are reported without
  // waiting for a retry.
  if (closing_ && (purpose == SETTINGS || purpose == HISTORY || purpose == BOOTSTRAP)) {
    pending_.erase(key);
    emit persistence_failed(std::string(), text);
    return;
  }
  // The decision to give up has been taken, so later failures must not stall the drain again.
  if (abandoning_) {
    pending_.erase(key);
    LOG.error(cat("task persistence abandoned at exit (", key.text(), "): ", text));
    return;
  }
  errors_.emplace_back(key, text);
  emit persistence_failed(is_task_write(purpose) ? key.name.value_or("") : std::string(), text);
}

void TaskController::on_persistence_stopped() {
  // The notice can arrive just before the worker has really ended, so the check is repeated until
  // joining is due.
  if (!persistence_->ended()) {
    QTimer::singleShot(RECHECK_MS, this, [this] { on_persistence_stopped(); });
    return;
  }
  persistence_->join();
  if (!persistence_stopping_) {
    // Nothing can be stored any more; every later job fails and awaits the caller's decision.
    LOG.error("task history worker ended before the runtime closed");
    // With this flag set, test_drain closes the runtime itself instead of asking a worker that is
    // gone to finish.
    persistence_stopping_ = true;
    test_drain();
    return;
  }
  if (closed_) return;
  closed_ = true;
  pump_timer_.stop();
  emit shutdown_finished();
}

bool TaskController::task_write_pending(const std::string& task_id, const char* purpose) const {
  // Failed writes count too, since their key stays pending; a failed progress write therefore
  // holds back further ones until it is retried or dropped.
  return std::ranges::any_of(
      pending_, [&](const auto& entry) { return entry.first.purpose == purpose && entry.first.name == task_id; });
}

bool TaskController::task_write_failed(const std::string& task_id) const {
  return std::ranges::any_of(
      errors_, [&](const auto& entry) { return is_task_write(entry.first.purpose) && entry.first.name == task_id; });
}

// `key` is still read after the first removal, so it must not refer into `errors_` or `pending_`;
// callers copy the keys into a list first.
void TaskController::drop_error(const JobKey& key) {
  std::erase_if(errors_, [&](const auto& entry) { return entry.first == key; });
  pending_.erase(key);
}

bool TaskController::settings_pending() const {
  return std::ranges::any_of(pending_, [](const auto& entry) { return entry.first.purpose == SETTINGS; });
}

std::vector<std::string> TaskController::persistence_errors() const {
  std::vector<std::string> texts;
  texts.reserve(errors_.size());
  for (const auto& [key, text] : errors_) texts.push_back(text);
  return texts;
}

void TaskController::retry_persistence() {
  assert_gui_thread();
  // The list is emptied first, so failures of the repeated jobs start a new one. Jobs are queued
  // again in the order they failed, under their old keys, and on_stored treats the answers like
  // first attempts.
  const auto failed = std::exchange(errors_, {});
  for (const auto& [key, text] : failed) {
    auto it = pending_.find(key);
    if (it == pending_.end()) continue;
    Persistence::Job job = it->second;
    queue_job(key, std::move(job));
  }
  if (!failed.empty()) emit persistence_changed();
}

// Questions ---------------------------------------------------------------------------------

std::vector<Block> TaskController::waiting_reasons(const std::string& task_id) const {
  assert_gui_thread();
  const Snapshot* task = registry_.find(task_id);
  if (!task) return {};
  std::vector<Block> reasons;
  auto reason = [&](const char* code) { reasons.push_back(Block{code, std::nullopt, std::nullopt}); };
  // An external task is run by its owner, so preparation and storage here do not hold it back;
  // only the registry's reasons are given.
  if (task->spec.external) {
    reason(task_registry::BLOCK_EXTERNAL_OWNER);
  } else {
    if (preparing(task_id)) reason(task_registry::BLOCK_PREPARING);
    if (!ready_) reason(task_registry::BLOCK_POLICY_LOADING);
    // A failed write is also not durable, so it is tested first and named instead of the milder
    // "pending".
    if (task_write_failed(task_id)) {
      reason(task_registry::BLOCK_PERSISTENCE_FAILED);
    } else if (!durable_.contains(task_id)) {
      reason(task_registry::BLOCK_PERSISTENCE_PENDING);
    }
  }
  for (Block& block : registry_.blockers(task_id)) reasons.push_back(std::move(block));
  return reasons;
}

std::vector<Block> TaskController::availability(const Spec& spec) const {
  assert_gui_thread();
  std::vector<Block> blocks;
  if (!ready_) blocks.push_back(Block{task_registry::BLOCK_POLICY_LOADING, std::nullopt, std::nullopt});
  for (Block& block : registry_.availability(spec)) blocks.push_back(std::move(block));
  return blocks;
}

// Submission and execution ------------------------------------------------------------------

std::string TaskController::submit(const Spec& spec, ExecutionAdapter* adapter, Preparation preparation,
                                   AdapterFactory retry_factory) {
  assert_gui_thread();
  // When this check throws, the caller still owns the adapter. Past it the runtime is responsible
  // and deletes the adapter on a refusal or a duplicate.
  if (!adapter || adapter->parent() || adapter->thread() != thread()) {
    throw ValueError("Adapter must be unowned and belong to the GUI thread");
  }
  std::optional<std::pair<Snapshot, bool>> admitted;
  try {
    if (spec.external || (!spec.owner.empty() && spec.owner != owner_)) {
      throw ValueError("Local execution requires this runtime's ownership");
    }
    admitted = registry_.submit(spec.with_owner(owner_));
  } catch (...) {
    adapter->deleteLater();
    throw;
  }
  const auto& [task, fresh] = *admitted;
  if (!fresh) {
    adapter->deleteLater();  // a duplicate is never executed
    return task.id;
  }
  adopt(task.id, adapter);
  // Having a factory is what allows a task to defer: an adapter serves one execution, so each new
  // round needs a fresh one.
  if (retry_factory) {
    retry_factories_[task.id] = std::move(retry_factory);
    // Copied here because the original is moved into the queue just below.
    if (preparation) repeat_preparations_[task.id] = preparation;
  }
  if (preparation) {
    preparation_queue_.emplace_back(task.id, std::move(preparation));
    // A task with a preparation is stored twice before it can start: now as preparing, and again
    // by `prepared` with its final spec. Without one, the queued write alone makes it startable.
    queue_write(PREPARING, task);
  } else {
    queue_write(QUEUED, task);
  }
  // Sent after the maps are filled, so a listener that cancels the task at once finds it complete.
  emit changed(task);
  return task.id;
}

void TaskController::adopt(const std::string& task_id, ExecutionAdapter* adapter) {
  adapter->setParent(this);
  // The handlers capture the adapter's pointer, so is_current can recognise signals from an
  // adapter that has been replaced.
  connect(adapter, &ExecutionAdapter::progress, this, [this, adapter](const Progress& report) {
    guarded("a progress report", [&] { on_progress(adapter, report); });
  });
  connect(adapter, &ExecutionAdapter::value, this, [this, adapter](const std::string& id, const std::any& value) {
    guarded("a published value", [&] { on_value(adapter, id, value); });
  });
  connect(adapter, &ExecutionAdapter::outcome, this, [this, adapter](const std::string& id, const Outcome& outcome) {
    guarded("an outcome", [&] { on_outcome(adapter, id, outcome); });
  });
  connect(adapter, &ExecutionAdapter::joined, this, [this, adapter](const std::string& id) {
    guarded("the end of an execution", [&] {
      on_joined(adapter, id);
      test_drain();
    });
  });
  adapters_[task_id] = adapter;
}

// A deferred task keeps its id but gets a new adapter, so the id alone does not tell whether a
// signal belongs to the current execution.
bool TaskController::is_current(const std::string& task_id, const ExecutionAdapter* adapter) const {
  auto it = adapters_.find(task_id);
  return it != adapters_.end() && it->second == adapter;
}

void TaskController::forget_adapter(const std::string& task_id) {
  auto it = adapters_.find(task_id);
  if (it != adapters_.end()) {
    // deleteLater acts only when control is back in the event loop; disconnecting first keeps
    // calls posted before then from reaching the handlers.
    disconnect(it->second, nullptr, this, nullptr);
    it->second->deleteLater();
    adapters_.erase(it);
  }
  // `joined_` is left as it is: it keeps turning away late calls for a finished task, and
  // final_stored clears it for a deferred one.
  outcomes_.erase(task_id);
  progress_written_.erase(task_id);
  started_.erase(task_id);
}

// Moves startable tasks to running, in the registry's queue order, and stores that; the adapter
// itself is started by start_stored when the write comes back. Calling it too often does no harm,
// since a task that was moved is no longer queued or durable.
void TaskController::pump() {
  assert_gui_thread();
  // Closing lifts the wait for the settings, so tasks that must finish on shutdown can still run.
  if (closed_ || (!ready_ && !closing_)) return;
  for (const Snapshot& entry : registry_.ordered_queue()) {
    const std::string& id = entry.id;
    const Snapshot* task = registry_.find(id);  // a handler may have changed it meanwhile
    if (!task || task->state != State::QUEUED || task->spec.external || !adapters_.contains(id)) continue;
    if (closing_ && !task->spec.finish_on_shutdown) continue;
    // A deferred task whose retry time has come is prepared again. The last two tests stop each
    // tick from queueing it anew, and `prepared` clears retry_at, which covers the time its queued
    // write is under way.
    if (task->retry_at && *task->retry_at <= tasks::now() && repeat_preparations_.contains(id) &&
        !durable_.contains(id) && !preparing(id)) {
      preparation_queue_.emplace_back(id, repeat_preparations_.at(id));
      start_preparations();
    }
    if (!durable_.contains(id)) continue;
    auto blocks = registry_.blockers(id);
    // While closing only finish-on-shutdown tasks get here, and for them admission counts as open.
    if (closing_) std::erase_if(blocks, [](const Block& b) { return b.code == task_registry::BLOCK_SHUTDOWN; });
    if (!blocks.empty()) continue;
    const Snapshot running = registry_.transition(id, State::RUNNING);
    // Claims are taken inside the loop, so the blockers of the next task already see them and two
    // conflicting tasks cannot start in one pass.
    registry_.hold(id);
    durable_.erase(id);
    queue_write(START, running);
    emit changed(running);
  }
}

void TaskController::start_stored(const std::string& task_id) {
  const Snapshot* task = registry_.find(task_id);
  // A task cancelled while this write was in flight is already in `joined_`, so nothing is started
  // for it.
  if (!task || joined_.contains(task_id) || task->terminal()) return;
  if (task->state == State::STOPPING) {
    // A null adapter means the runtime speaks for the execution itself. Outcome and end are both
    // supplied here, because no adapter will send them.
    on_outcome(nullptr, task_id, Result(State::CANCELLED));
    on_joined(nullptr, task_id);
    return;
  }
  auto it = adapters_.find(task_id);
  if (task->state != State::RUNNING || it == adapters_.end()) return;
  // Entered before the start, so that a cancel arriving from then on is left to the adapter and
  // not settled as "never started".
  started_.insert(task_id);
  try {
    it->second->configure(task->spec);
    it->second->start(task_id);
  } catch (...) {
    // An adapter that failed to start is not relied on for signals, so the task is ended from here
    // instead of running forever.
    on_outcome(nullptr, task_id, Result(State::FAILED, std::nullopt, message_or_kind(std::current_exception())));
    on_joined(nullptr, task_id);
  }
}

void TaskController::on_progress(const ExecutionAdapter* adapter, const Progress& report) {
  if (!is_current(report.task_id, adapter)) return;
  const auto accepted = registry_.progress(report);
  if (!accepted) return;
  const std::string& id = report.task_id;
  // Every report is signalled; at most one write per task is in flight, one per half second.
  const double now = clock::monotonic_seconds();
  auto last = progress_written_.find(id);
  // With a write at 0.0 s, reports at 0.2 s and 0.4 s are only signalled; one at 0.6 s is written,
  // provided the first write has been answered.
  if (!task_write_pending(id, PROGRESS) &&
      (last == progress_written_.end() || now - last->second >= PROGRESS_WRITE_INTERVAL)) {
    progress_written_[id] = now;
    queue_write(PROGRESS, *accepted);
  }
  emit progress(report);
  emit changed(*accepted);
}

void TaskController::on_value(const ExecutionAdapter* adapter, const std::string& task_id, const std::any& published) {
  if (is_current(task_id, adapter) && !joined_.contains(task_id)) emit value(task_id, published);
}

void TaskController::on_outcome(const ExecutionAdapter* adapter, const std::string& task_id, Outcome outcome) {
  if (adapter && !is_current(task_id, adapter)) return;
  if (joined_.contains(task_id)) return;
  const Snapshot* task = registry_.find(task_id);
  if (!task || task->terminal()) return;
  if (std::holds_alternative<Deferral>(outcome) && !retry_factories_.contains(task_id)) {
    outcome = Result(State::FAILED, std::nullopt, "This execution cannot be retried automatically");
  }
  // A later outcome replaces the first, so on_joined works with the last one, such as the failure
  // of a cleanup.
  outcomes_.insert_or_assign(task_id, outcome);
  const Result* result = std::get_if<Result>(&outcome);
  if (task->state == State::RUNNING || task->state == State::STOPPING) {
    Changes changes;
    if (result) changes.result = Change<Result>(std::optional<Result>(*result));
    // The first outcome does not end the task: it stays in finishing, claims held, until the
    // execution has ended and the final state is stored.
    const Snapshot finishing = registry_.transition(task_id, State::FINISHING, changes);
    queue_write(FINISHING, finishing);
    emit changed(finishing);
  } else if (task->state == State::FINISHING && result) {
    Snapshot revised = *task;
    // A second outcome leaves the state as it is, so the revision is raised here to give this
    // write a key of its own.
    revised.result = *result;
    revised.revision += 1;
    registry_.put(revised);
    queue_write(FINISHING, revised);
    emit changed(revised);
  }
}

void TaskController::on_joined(const ExecutionAdapter* adapter, const std::string& task_id) {
  if (adapter && !is_current(task_id, adapter)) return;
  if (joined_.contains(task_id)) return;
  if (!outcomes_.contains(task_id)) {
    // An execution that ended silently gets a failure, since without an outcome the task could not
    // reach a final state.
    on_outcome(nullptr, task_id, Result(State::FAILED, std::nullopt, "Worker exited without an outcome"));
  }
  // on_outcome refuses a task that is unknown or already final; then there is nothing to finish.
  if (!outcomes_.contains(task_id)) return;
  // From here on, further outcomes, values and end notices of this execution are ignored.
  joined_.insert(task_id);
  started_.erase(task_id);
  Outcome outcome = outcomes_.at(task_id);
  // No later round is begun once the runtime is closing, so a deferral ends as a cancellation.
  if (std::holds_alternative<Deferral>(outcome) && closing_) outcome = Result(State::CANCELLED);
  const Snapshot& task = registry_.at(task_id);
  if (task.state != State::FINISHING) {
    LOG.error(cat("task ", task_id, " ended while ", tasks::to_text(task.state)));
    return;
  }
  if (const auto* deferral = std::get_if<Deferral>(&outcome)) {
    // This makes a new snapshot beside the registry, which goes on showing finishing and holding
    // the claims. The snapshot waits in `awaiting_` until final_stored puts it in place, so the
    // requeued state becomes visible only after it is stored.
    const Snapshot requeued =
        task.transition(State::QUEUED, Changes{.result = Change<Result>(std::optional<Result>()),
                                               .retry_at = Change<std::string>(deferral->retry_at),
                                               .progress = Change<Progress>(Progress(task_id, 0, deferral->reason))});
    awaiting_.insert_or_assign(task_id, requeued);
    durable_.erase(task_id);
    queue_write(DEFERRED, requeued);
  } else {
    const Result& result = std::get<Result>(outcome);
    const Snapshot terminal = task.transition(result.state, Changes{.result = Change<Result>(result)});
    awaiting_.insert_or_assign(task_id, terminal);
    queue_write(TERMINAL, terminal);
  }
}

// Completes what on_joined or end_queued began, once the database has the result. The registry is
// updated before the claims are released, and removing the adapter is what lets test_drain count
// the task as done.
void TaskController::final_stored(const JobKey& key) {
  const std::string id = key.name.value_or("");
  auto it = awaiting_.find(id);
  // Only the answer to the snapshot now awaited counts.
  if (it == awaiting_.end() || it->second.revision != key.number) return;
  const Snapshot stored = it->second;
  awaiting_.erase(it);
  const bool deferred = key.purpose == DEFERRED;

  registry_.put(stored);
  registry_.release(id);
  forget_adapter(id);
  // Older failed writes of this task could no longer change anything.
  std::vector<JobKey> superseded;
  for (const auto& [failed, text] : errors_) {
    // A progress write that failed at revision 6 is dropped once revision 9 is stored, as
    // repeating it would bring nothing newer. Dropping it also frees its entry in `pending_`,
    // which would otherwise block the drain.
    if (is_task_write(failed.purpose) && failed.name == id && failed.number <= stored.revision)
      superseded.push_back(failed);
  }
  for (const JobKey& failed : superseded) drop_error(failed);

  if (!deferred) {
    // The factory and preparation go away with whatever they have captured; a final task has no
    // further round.
    retry_factories_.erase(id);
    repeat_preparations_.erase(id);
    emit changed(stored);
    return;
  }
  // Opens the next round: otherwise the outcome and end of the new execution would be ignored.
  joined_.erase(id);
  // The deferred write has already stored the queued state, so without a preparation the task may
  // start as soon as nothing blocks it. With one, it must first pass through `prepared`.
  if (!repeat_preparations_.contains(id)) durable_.insert(id);
  std::string problem;
  ExecutionAdapter* fresh = nullptr;
  try {
    fresh = retry_factories_.at(id)();
    if (!fresh || fresh->parent() || fresh->thread() != thread()) {
      problem = "Adapter must be unowned and belong to the GUI thread";
      fresh = nullptr;
    }
  } catch (...) {
    problem = message_or_kind(std::current_exception());
  }
  // Adopted before the signal, so a listener that reacts to the requeued task finds its adapter in
  // place.
  if (fresh) adopt(id, fresh);
  emit changed(stored);
  if (!problem.empty()) {
    // Without an adapter the task could never run again, so it is ended instead of waiting in the
    // queue.
    end_queued(id, Result(State::INTERRUPTED, std::nullopt, problem));
    return;
  }
  // Catches a deferral that was being stored when the shutdown began. `cancel` refuses a queued
  // task that must finish on shutdown, which leaves that one to `pump`.
  if (closing_) cancel(id);
}

// Ends a task that is not executing. Unlike in on_joined, the registry shows the final state at
// once; the adapter stays in `adapters_` until the write is stored, so a drain waits for it.
void TaskController::end_queued(const std::string& task_id, Result result) {
  durable_.erase(task_id);
  const State state = result.state;
  const Snapshot ended = registry_.transition(task_id, state, Changes{.result = Change<Result>(std::move(result))});
  awaiting_.insert_or_assign(task_id, ended);
  queue_write(TERMINAL, ended);
  emit changed(ended);
}

bool TaskController::cancel(const std::string& task_id) {
  assert_gui_thread();
  const Snapshot* task = registry_.find(task_id);
  if (!task) return false;
  if (task->spec.external) {
    if ((task->state == State::QUEUED || task->state == State::RUNNING) && task->spec.cancellable) {
      // The runtime can only pass the wish on; the state changes when the owner's next snapshot
      // reaches `observe`.
      emit external_stop_requested(task_id);
      return true;
    }
    return false;
  }
  if (task->state == State::QUEUED) {
    if (task->spec.finish_on_shutdown) return false;
    std::erase_if(preparation_queue_, [&](const auto& entry) { return entry.first == task_id; });
    // The preparation's thread is only asked to stop and ends in its own time; `prepared` then
    // discards the answer because the task is no longer queued.
    if (auto running = preparations_.find(task_id); running != preparations_.end()) running->second->stop->set();
    end_queued(task_id, Result(State::CANCELLED));
    return true;
  }
  if (task->state != State::RUNNING || !task->spec.cancellable) return false;
  const Snapshot stopping = registry_.transition(task_id, State::STOPPING);
  if (auto it = adapters_.find(task_id); it != adapters_.end()) it->second->cancel();
  queue_write(STOPPING, stopping);
  emit changed(stopping);
  if (!started_.contains(task_id)) {
    // Its "start" write is still in flight: the adapter never starts.
    on_outcome(nullptr, task_id, Result(State::CANCELLED));
    // This puts the id into `joined_`, so start_stored returns at once when the start write is
    // answered.
    on_joined(nullptr, task_id);
    test_drain();
  }
  return true;
}

// Preparations -----------------------------------------------------------------------------

bool TaskController::preparing(const std::string& task_id) const {
  return preparations_.contains(task_id) ||
         std::ranges::any_of(preparation_queue_, [&](const auto& entry) { return entry.first == task_id; });
}

void TaskController::start_preparations() {
  while (!preparation_queue_.empty() && std::ssize(preparations_) < registry_.read_limit()) {
    // Takes the first entry whose preparing write is stored. Earlier entries still waiting for
    // theirs keep their place and do not block the others.
    auto it = std::ranges::find_if(preparation_queue_,
                                   [&](const auto& entry) { return preparing_stored_.contains(entry.first); });
    if (it == preparation_queue_.end()) return;
    auto [id, preparation] = std::move(*it);
    preparation_queue_.erase(it);
    const Snapshot* task = registry_.find(id);
    if (!task || task->state != State::QUEUED || preparations_.contains(id)) continue;
    auto worker = std::make_unique<Worker>();
    // The thread holds shared pointers to the answer and the stop event and touches neither the
    // Worker nor the controller.
    worker->thread.reset(QThread::create([answer = worker->answer, stop = worker->stop, preparation = preparation] {
      threads::ScopedName name("task-prepare");
      try {
        if (auto spec = preparation(*stop)) {
          answer->value = std::move(*spec);
        } else {
          answer->error = "Preparation must return a value-only Spec";
        }
      } catch (...) {
        answer->error = message_or_kind(std::current_exception());
      }
      answer->done = true;
    }));
    worker->thread->setObjectName(QStringLiteral("task-prepare"));
    // The slot is queued, so even a thread that ends immediately is collected only after the
    // worker has been entered in the map below.
    connect(
        worker->thread.get(), &QThread::finished, this,
        [this] { guarded("a finished preparation", [this] { collect_preparations(); }); }, Qt::QueuedConnection);
    worker->thread->start();
    preparations_[id] = std::move(worker);
  }
}

// Gathers each preparation whose thread has ended, whichever one sent the signal; a later signal
// may then find nothing left to do.
void TaskController::collect_preparations() {
  std::vector<std::pair<std::string, std::unique_ptr<Worker>>> finished;
  bool ending = false;
  for (auto it = preparations_.begin(); it != preparations_.end();) {
    if (it->second->thread->isFinished()) {
      it->second->thread->wait();
      finished.emplace_back(it->first, std::move(it->second));
      it = preparations_.erase(it);
    } else {
      // The work is done but the thread is still winding up. Its signal may already have been used
      // up by this call, so a timer looks again.
      ending = ending || it->second->answer->done;
      ++it;
    }
  }
  if (ending) {
    QTimer::singleShot(RECHECK_MS, this,
                       [this] { guarded("a finished preparation", [this] { collect_preparations(); }); });
  }
  // Handled after the loop, because `prepared` emits signals and a listener may change
  // `preparations_`, which would upset the iterator.
  for (auto& [id, worker] : finished) prepared(id, *worker);
  start_preparations();
  test_drain();
}

void TaskController::prepared(const std::string& task_id, Worker& worker) {
  const Snapshot* task = registry_.find(task_id);
  // Cancelled (or given up) meanwhile: the answer is discarded.
  if (!task || task->state != State::QUEUED || !adapters_.contains(task_id)) return;
  std::optional<std::string> error = worker.answer->error;
  // Without an error the value is a Spec, as the thread sets one or the other, so the cast cannot
  // give null here.
  if (!error && std::any_cast<Spec>(&worker.answer->value)->external) {
    error = "Local execution requires this runtime's ownership";
  }
  if (error) {
    end_queued(task_id, Result(State::INTERRUPTED, std::nullopt, *error));
    return;
  }
  Snapshot updated = *task;
  updated.spec = std::any_cast<Spec>(worker.answer->value).with_owner(owner_);
  // The higher revision gives the queued write its own key, by which on_stored makes exactly this
  // version startable.
  updated.revision += 1;
  updated.retry_at.reset();
  updated.progress.reset();
  registry_.put(updated);
  queue_write(QUEUED, updated);
  emit changed(updated);
}

// Service lanes, settings, history and reports ----------------------------------------------

void TaskController::read_values(const std::string& key, ValuesFunction function) {
  assert_gui_thread();
  const JobKey job{VALUES, key};
  // A repeated request is dropped while one with the same key is pending, and its function is
  // never run.
  if (closing_ || pending_.contains(job) || !function) return;
  queue_job(job, std::move(function));
}

void TaskController::write_values(const std::string& key, ValuesFunction function) {
  assert_gui_thread();
  const JobKey job{WRITE_VALUES, key};
  // A failed write keeps its key pending, so new calls with that key do nothing while it waits for
  // a retry.
  if (closing_ || pending_.contains(job) || !function) return;
  queue_job(job, std::move(function));
}

// Runs on threads of its own, so a long read does not sit in line with the persistence jobs. A
// call for a key already being read does nothing; for a key still waiting, the newer function
// takes over.
void TaskController::read_catalogue_values(const std::string& key, ValuesFunction function) {
  assert_gui_thread();
  if (closing_ || reads_.contains(key) || !function) return;
  auto queued = std::ranges::find_if(read_queue_, [&](const auto& entry) { return entry.first == key; });
  if (queued != read_queue_.end()) {
    queued->second = std::move(function);  // keeps its place
  } else {
    read_queue_.emplace_back(key, std::move(function));
  }
  start_reads();
}

void TaskController::start_reads() {
  // Reads and preparations are counted separately, each against the same limit.
  while (!read_queue_.empty() && std::ssize(reads_) < registry_.read_limit()) {
    auto [key, function] = std::move(read_queue_.front());
    read_queue_.erase(read_queue_.begin());
    auto worker = std::make_unique<Worker>();
    worker->thread.reset(QThread::create([answer = worker->answer, function = function] {
      threads::ScopedName name("catalogue-read");
      try {
        answer->value = function();
      } catch (...) {
        answer->error = db::describe(std::current_exception());
      }
      answer->done = true;
    }));
    worker->thread->setObjectName(QStringLiteral("catalogue-read"));
    connect(
        worker->thread.get(), &QThread::finished, this,
        [this] { guarded("a finished catalogue read", [this] { collect_reads(); }); }, Qt::QueuedConnection);
    worker->thread->start();
    reads_[key] = std::move(worker);
  }
}

void TaskController::collect_reads() {
  std::vector<std::pair<std::string, std::unique_ptr<Worker>>> finished;
  bool ending = false;
  for (auto it = reads_.begin(); it != reads_.end();) {
    if (it->second->thread->isFinished()) {
      it->second->thread->wait();
      finished.emplace_back(it->first, std::move(it->second));
      it = reads_.erase(it);
    } else {
      ending = ending || it->second->answer->done;
      ++it;
    }
  }
  if (ending) {
    QTimer::singleShot(RECHECK_MS, this, [this] { guarded("a finished catalogue read", [this] { collect_reads(); }); });
  }
  for (auto& [key, worker] : finished) {
    // The persistence lane answers through the same signal, so a key used in both lanes cannot be
    // told apart by a listener.
    if (!closing_) emit values_loaded(key, worker->answer->value, worker->answer->error.value_or(""));
  }
  start_reads();
  test_drain();
}

void TaskController::observe(const Snapshot& snapshot) {
  assert_gui_thread();
  if (!snapshot.spec.external || adapters_.contains(snapshot.id)) return;
  if (const Snapshot* known = registry_.find(snapshot.id)) {
    // Only news counts: with revision 5 known, 4 and 5 are ignored and 6 is taken.
    if (!known->spec.external || known->revision >= snapshot.revision) return;
  }
  registry_.put(snapshot);
  if (holds_claims(snapshot.state)) {
    registry_.hold(snapshot.id);
  } else {
    registry_.release(snapshot.id);
  }
  emit changed(snapshot);
  // A released claim may have cleared the way for a waiting task.
  pump();
}

void TaskController::update_settings(const Settings& settings) {
  assert_gui_thread();
  if (closing_) throw RuntimeError("Runtime is closing");
  settings_generation_ += 1;
  std::vector<JobKey> failed;
  for (const auto& [key, text] : errors_) {
    if (key.purpose == SETTINGS) failed.push_back(key);
  }
  // An older save that failed must not be retried after this one, or it would overwrite the newer
  // settings.
  for (const JobKey& key : failed) drop_error(key);
  // The limit in force stays as it was until this write is stored; on_stored then applies the
  // value returned here.
  queue_job(JobKey{SETTINGS, std::nullopt, settings_generation_}, [engine = engine_, settings] {
    db::session_scope(engine, [&](db::Session& session) { task_history::save(session, settings); });
    return std::any(settings);
  });
}

void TaskController::load_history(int64_t generation, int64_t offset, int64_t limit) {
  assert_gui_thread();
  if (closing_) throw RuntimeError("Runtime is closing");
  history_generation_ = generation;
  queue_job(JobKey{HISTORY, std::nullopt, generation},
            [history = history_, offset, limit] { return std::any(history.recent(offset, limit)); });
}

void TaskController::load_report(int64_t request, const std::optional<std::string>& reference) {
  assert_gui_thread();
  if (closing_) return;
  const auto identity = tasks::report_identity(reference);
  if (!identity) throw ValueError("Unsupported task report reference");
  // The loader is copied under the lock and called later by the job without it, so a slow report
  // does not block set_report_loader.
  ReportLoader loader;
  {
    std::lock_guard lock(loader_mutex());
    loader = installed_loader();
  }
  if (!loader) throw RuntimeError("Backup and recovery reports are not available in this version");
  queue_job(JobKey{REPORT, std::nullopt, request}, [engine = engine_, identity = *identity, loader] {
    // Tested when the job runs, not when it is queued, since the current catalogue may have
    // changed in between.
    if (db::current_engine() != engine) throw RuntimeError("Task report belongs to a different catalogue");
    return loader(identity.first, identity.second, engine);
  });
}

void TaskController::set_report_loader(ReportLoader loader) {
  std::lock_guard lock(loader_mutex());
  installed_loader() = std::move(loader);
}

// Shutdown and drain ------------------------------------------------------------------------

void TaskController::shutdown() {
  assert_gui_thread();
  if (closing_ || closed_) return;
  closing_ = true;
  // Reads that have not begun are dropped; those under way end without reporting their values.
  read_queue_.clear();
  registry_.close();
  emit admission_changed();
  std::vector<JobKey> dropped;
  for (const auto& [key, text] : errors_) {
    if (key.purpose == HISTORY || key.purpose == SETTINGS || key.purpose == BOOTSTRAP) dropped.push_back(key);
  }
  for (const JobKey& key : dropped) drop_error(key);
  for (const Snapshot& task : registry_.snapshots()) {
    if (task.spec.external) continue;
    // Read afresh, because cancelling an earlier task emits signals whose listeners may have
    // changed this one.
    const Snapshot& current = registry_.at(task.id);
    if ((current.state == State::QUEUED && !current.spec.finish_on_shutdown) || current.state == State::RUNNING) {
      cancel(task.id);
    }
  }
  if (!dropped.empty()) emit persistence_changed();
  // Queued tasks that must finish on shutdown get their chance here, even if the settings were
  // never loaded.
  pump();
  test_drain();
}

bool TaskController::stalled() const {
  if (!closing_ || closed_ || errors_.empty()) return false;
  // A failed job sits in both lists, so a surplus in `pending_` means one is still unanswered: 4
  // pending against 3 errors is one in flight, 3 against 3 is none.
  const bool in_flight = pending_.size() > errors_.size();
  return !in_flight && started_.empty() && preparations_.empty() && reads_.empty();
}

void TaskController::test_drain() {
  if (!closing_ || closed_) return;
  // Returns control to the caller of `drain`, who can then retry the failed writes or abandon
  // them.
  if (drain_loop_ && stalled()) drain_loop_->quit();
  if (persistence_stopping_ && !persistence_->ended()) return;  // the end marker is on its way
  // An empty `adapters_` means more than idle threads: adapters leave it when their task's final
  // state is stored or when `abandon` gives them up.
  if (!adapters_.empty() || !pending_.empty() || !preparations_.empty() || !reads_.empty()) return;
  if (persistence_stopping_) {
    // The worker ended early; nothing is left for it to do.
    persistence_->join();
    closed_ = true;
    pump_timer_.stop();
    emit shutdown_finished();
    return;
  }
  // Set before the request, so on_persistence_stopped takes the end of the worker as wanted.
  persistence_stopping_ = true;
  persistence_->finish();
}

DrainStatus TaskController::drain_status() const {
  DrainStatus status;
  status.state = closed_ ? DrainState::CLOSED : stalled() ? DrainState::STALLED : DrainState::BUSY;
  status.errors = persistence_errors();
  status.executing.assign(started_.begin(), started_.end());
  return status;
}

DrainStatus TaskController::drain(int timeout_ms) {
  assert_gui_thread();
  shutdown();
  if (!closed_ && !stalled()) {
    // A nested event loop: answers, timers and other GUI events are handled while `drain` waits,
    // so its caller must expect re-entry. It returns on closing, a stall or the deadline, and may
    // be called again because a second `shutdown` does nothing.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TaskController::shutdown_finished, &loop, &QEventLoop::quit);
    drain_loop_ = &loop;
    deadline.start(std::max(0, timeout_ms));
    loop.exec();
    // The loop lives on this stack frame, so test_drain must not find the pointer afterwards.
    drain_loop_ = nullptr;
  }
  return drain_status();
}

void TaskController::abandon() {
  assert_gui_thread();
  if (!closing_ || closed_) return;
  abandoning_ = true;
  for (const auto& [key, text] : std::exchange(errors_, {})) {
    LOG.error(cat("task persistence abandoned at exit (", key.text(), "): ", text));
    pending_.erase(key);
  }
  std::vector<std::string> idle;
  // Only adapters without a running execution are given up; a started one still ends through
  // `joined`. The ids are gathered first because forget_adapter erases from the map being walked.
  for (const auto& [id, adapter] : adapters_) {
    if (!started_.contains(id)) idle.push_back(id);
  }
  for (const std::string& id : idle) {
    const Snapshot* task = registry_.find(id);
    LOG.error(cat("task ", id, " given up at exit while ", task ? tasks::to_text(task->state) : "unknown",
                  "; the next start marks it interrupted unless its final state was stored"));
    forget_adapter(id);
  }
  emit persistence_changed();
  test_drain();
}

// The application's runtime -----------------------------------------------------------------

TaskController* application_tasks(const std::shared_ptr<db::Engine>& engine) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw RuntimeError("The task runtime needs the application object");
  Q_ASSERT_X(QThread::currentThread() == app->thread(), "application_tasks", "called from another thread");
  // A QPointer turns null when the application deletes the runtime, so no dangling pointer is
  // handed out.
  static QPointer<TaskController> kept;
  // A closed runtime is never reused: the next call makes a new one, which may belong to another
  // catalogue.
  if (kept && !kept->closed()) {
    if (kept->engine() != engine) throw RuntimeError("Drain task runtime before switching catalogues");
    return kept;
  }
  kept = new TaskController(engine, app);
  return kept;
}

}  // namespace corvane::task_controller
