#pragma once
// A fixed set of named threads running jobs in the order they were submitted. Destruction drops
// the jobs not yet started and waits for the running ones, so no worker outlives its owner (nor
// what the jobs refer to, when the pool is declared after it).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

class JobPool {
 public:
  // Threads are named `name`-1, `name`-2, …
  JobPool(int workers, const std::string& name);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // A job must not throw: what it finds goes where its submitter waits for it.
  void submit(std::function<void()> job);
  size_t workers() const { return threads_.size(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvane
