/*
 * Feeds blocks into one hash, on a worker thread or inline. Caller and worker share the block, the
 * flags and the failure under one mutex, and one condition variable signals both ways.
 */
#include "util/block_hasher.hpp"

#include <utility>

#include "util/thread_name.hpp"

namespace corvane {

BlockHasher::BlockHasher(bool threaded) {
  if (threaded) worker_ = std::thread([this] { run(); });
}

BlockHasher::~BlockHasher() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void BlockHasher::start(const char* data, size_t size) {
  // Without a worker, a failure is thrown right here instead of from wait.
  if (!worker_.joinable()) return hash_.update(data, size);
  {
    const std::lock_guard lock(mutex_);
    data_ = data;
    size_ = size;
    busy_ = true;
  }
  changed_.notify_all();
}

void BlockHasher::wait() {
  if (!worker_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  // The exchange clears the failure, so it is raised once.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void BlockHasher::run() {
  const threads::ScopedName name("block-hash");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || closing_; });
    // A block handed over before closing is still hashed first.
    if (!busy_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      hash_.update(data_, size_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace corvane
