#pragma once
// For tests of the planner's background runs: a gate that holds a worker before a chosen night
// until the test opens it, and a wait that follows the interface thread's events (never a clock).

#include <QCoreApplication>
#include <QEventLoop>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace corvane::test {

class NightGate {
 public:
  // On the worker's thread: blocks until `open`.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Runs the interface thread's events until `done` holds.
inline void wait_for(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace corvane::test
