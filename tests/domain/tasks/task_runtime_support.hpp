#pragma once
// Bounded waits for the task runtime tests: the event loop runs until a condition holds (or a
// deadline passes), and gates let a test decide when a worker thread may go on.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::test {

inline constexpr int WAIT_MS = 30000;

// Runs the GUI thread's event loop (deferred deletions included) until `done()` holds; false
// when `timeout_ms` passed first. The condition is looked at after every event.
template <class Done>
bool wait_until(Done&& done, int timeout_ms = WAIT_MS) {
  QDeadlineTimer deadline(timeout_ms);
  QTimer wake;  // wakes the last wait at the deadline
  wake.setSingleShot(true);
  wake.start(timeout_ms);
  for (;;) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// A latch a worker thread waits on (bounded) until the test opens it, and a counter of how
// many threads arrived.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Worker side: counts the arrival, then waits for `open`; false on time-out.
  bool pass(int timeout_ms = WAIT_MS) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return open_; });
  }
  // Test side: waits (bounded) until `count` workers arrived.
  bool arrived(int count, int timeout_ms = WAIT_MS) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return arrived_ >= count; });
  }
  int arrivals() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

}  // namespace corvane::test
