/*
 * Runs a task function and its cleanup on a thread of their own and turns what happens there into
 * signals on the adapter's thread. `start` hands the worker a Context whose callbacks post calls
 * back; check_joined sends the last signal after the thread has ended. The outcome is posted
 * before the thread finishes, so listeners receive it ahead of `joined`. The stop event is the one
 * object both threads use directly, kept alive by shared ownership.
 */
#include "domain/tasks/task_adapters.hpp"

#include <QTimer>

#include <chrono>

#include "util/thread_name.hpp"

namespace corvane::task_adapters {

using tasks::State;

void StopEvent::set() {
  {
    // Without the lock a waiter could test the flag, miss this change and then sleep through the
    // notification.
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

bool StopEvent::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool StopEvent::wait(double seconds) const {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wake-ups and makes an event that is already set return at once.
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set_; });
}

void Context::checkpoint() const {
  if (stop && stop->is_set()) throw Cancelled();
}

void ExecutionAdapter::configure(const Spec&) {}

namespace {

// Runs the function under the adapter's rules; never throws.
Outcome run_function(const CallableAdapter::Function& function, const Context& context) {
  try {
    // A stop asked before the thread got going ends the task here, without calling the function.
    context.checkpoint();
    Outcome outcome = function(context);
    if (context.stop->is_set()) {
      // A stop that was asked wins over work that claims to have finished or wants to retry.
      if (std::holds_alternative<Deferral>(outcome)) return Result(State::CANCELLED);
      const Result& result = std::get<Result>(outcome);
      // A failed result passes through unchanged, so its error text survives the stop.
      if (result.state == State::SUCCEEDED) return Result(State::CANCELLED, result.reference);
    }
    return outcome;
  } catch (const Cancelled&) {
    return Result(State::CANCELLED);
  } catch (...) {
    return Result(State::FAILED, std::nullopt, message_or_kind(std::current_exception()));
  }
}

}  // namespace

CallableAdapter::CallableAdapter(Function function, Cleanup cleanup)
    : function_(std::move(function)), cleanup_(std::move(cleanup)) {
  // Tests the member, because the parameter has already been moved from.
  if (!function_) throw ValueError("A task function is required");
}

// Qt aborts when a running QThread is destroyed, and the thread is a child of this object, so it
// must have ended before the base destructor deletes the children.
CallableAdapter::~CallableAdapter() {
  if (thread_ && !thread_->isFinished()) {
    stop_->set();
    thread_->wait();
  }
}

void CallableAdapter::configure(const Spec& spec) {
  if (thread_) throw RuntimeError("Admission cannot change after execution starts");
  spec_ = spec;
}

void CallableAdapter::start(const std::string& task_id) {
  if (thread_) throw RuntimeError("An adapter can execute only once");
  task_id_ = task_id;
  // The worker reaches the adapter only through queued calls; the adapter outlives the
  // thread because its destructor waits for it.
  CallableAdapter* self = this;
  auto post = [self](auto call) { QMetaObject::invokeMethod(self, std::move(call), Qt::QueuedConnection); };
  Context context{
      .task_id = task_id,
      .stop = stop_,
      .report = [self, post](const Progress& report) { post([self, report] { emit self->progress(report); }); },
      .publish =
          [self, post, task_id](std::any value) {
            post([self, task_id, value = std::move(value)] { emit self->value(task_id, value); });
          },
      .spec = spec_,
  };
  // The lambda takes copies of the function, cleanup and context, so the worker reads no member of
  // the adapter.
  thread_ = QThread::create([self, post, context = std::move(context), function = function_, cleanup = cleanup_] {
    threads::ScopedName name("task-" + context.task_id);
    const Outcome first = run_function(function, context);
    const std::string id = context.task_id;
    // Posted before the cleanup runs, so a slow cleanup does not hold back the result; a failing
    // one revises it below.
    post([self, id, first] { emit self->outcome(id, first); });
    if (!cleanup) return;
    try {
      cleanup();
    } catch (...) {
      std::optional<std::string> reference;
      if (const auto* result = std::get_if<Result>(&first)) reference = result->reference;
      const Outcome revised = Result(State::FAILED, reference, message_or_kind(std::current_exception()));
      post([self, id, revised] { emit self->outcome(id, revised); });
    }
  });
  thread_->setParent(this);
  thread_->setObjectName(QString::fromStdString("task-" + task_id));
  // Connected before the start, so that even a very short run cannot finish unnoticed.
  connect(thread_, &QThread::finished, this, &CallableAdapter::check_joined, Qt::QueuedConnection);
  thread_->start();
}

void CallableAdapter::cancel() { stop_->set(); }

void CallableAdapter::check_joined() {
  if (joined_ || !thread_) return;
  // `finished` is sent from the thread just before it ends; look again until it has.
  if (!thread_->isFinished()) {
    QTimer::singleShot(5, this, &CallableAdapter::check_joined);
    return;
  }
  thread_->wait();
  joined_ = true;
  emit joined(*task_id_);
}

}  // namespace corvane::task_adapters
