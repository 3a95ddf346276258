/*
 * Runs jobs on worker threads that take them from one locked queue; the destructor empties it,
 * sets closing_ and joins the threads.
 */
#include "util/job_pool.hpp"

#include "util/thread_name.hpp"

namespace corvane {

JobPool::JobPool(int workers, const std::string& name) {
  for (int i = 0; i < workers; ++i) {
    threads_.emplace_back([this, label = name + "-" + std::to_string(i + 1)] {
      threads::ScopedName scoped(label);
      run();
    });
  }
}

JobPool::~JobPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void JobPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      // An empty queue here means closing_, since the wait returns for nothing else.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so other workers can take jobs meanwhile.
    job();
  }
}

}  // namespace corvane
