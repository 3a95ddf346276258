#pragma once
// The one way page and controller worker threads are started, stopped and reported when a stop
// looks like a hang. All functions run on the GUI thread.
//
// Convention for every owner of a worker thread:
//   1. `create_thread(owner, name)`; a parentless worker goes onto it with `start_worker`,
//      which connects the thread's start to the worker's run and the thread's finish to the
//      worker's deferred deletion; results reach the owner through queued signals. No second
//      job starts while the owner's ThreadRef is set.
//   2. A worker with many long units checks a stop flag between units; the owner sets it
//      before stopping, so the wait lasts at most one unit.
//   3. Teardown, on result, failure and shut-down alike: `stop_thread`, then
//      `thread->deleteLater()`, then forget thread and worker, then clear the busy state.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <type_traits>

namespace corvane::ui::workers {

inline constexpr int REPORT_INTERVAL_MS = 2000;
inline constexpr int STACK_DUMP_THRESHOLD_MS = 6000;

// An owner's reference to its worker thread. It follows the thread object without keeping it
// alive, so a thread object deleted elsewhere is noticed rather than followed.
class ThreadRef {
 public:
  ThreadRef() = default;
  ThreadRef(QThread* thread) : thread_(thread), bound_(thread != nullptr) {}  // NOLINT: implicit
  QThread* get() const { return thread_.data(); }
  QThread* operator->() const { return thread_.data(); }
  explicit operator bool() const { return !thread_.isNull(); }
  // Set once, and the object is gone since.
  bool collected() const { return bound_ && thread_.isNull(); }
  void reset() {
    thread_.clear();
    bound_ = false;
  }

 private:
  QPointer<QThread> thread_;
  bool bound_ = false;
};

// A worker thread, child of `owner`, named `name` for the toolkit, the kernel and the program's
// log and stack dumps (registered from the thread's start to its finish).
QThread* create_thread(QObject* owner, const QString& name);

// Moves the parentless `worker` onto `thread`, runs `run` when the thread starts, deletes the
// worker after the thread finishes, and starts the thread.
template <class Worker>
void start_worker(QThread* thread, Worker* worker, void (Worker::*run)()) {
  static_assert(std::is_base_of_v<QObject, Worker>);
  worker->moveToThread(thread);
  QObject::connect(thread, &QThread::started, worker, run);
  QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  thread->start();
}

// Ends the thread's event loop and returns once the thread has finished, however long its
// current slot takes: never terminates it. Logs a warning every 2 s of waiting and, once per
// call after 6 s, every thread's stack. Null, never-started and finished threads return at
// once; a collected one is logged at debug level.
void stop_thread(const ThreadRef& thread);

// Calls the invokable `shutdown()` of every page that declares one, in order. A page whose
// shutdown throws is logged with its class name and the others are still stopped.
void stop_page(QObject* page);
template <class Pages>
void stop_pages(const Pages& pages) {
  for (const auto& page : pages) stop_page(page);
}

// One warning record: "thread stacks: <reason>", then every thread of the process with its
// current call stack.
void dump_thread_stacks(const QString& reason);

}  // namespace corvane::ui::workers
