#pragma once
// A thread that keeps the process-wide catalogue busy, as another process would.

#include <future>
#include <thread>

#include "db/engine.hpp"
#include "db/ownership.hpp"

namespace corvane::test {

// Holds a writer activity on the catalogue from another thread while alive, so every write of
// the GUI thread is refused at once.
class BusyCatalogue {
 public:
  BusyCatalogue() {
    const auto engine = db::init();
    thread_ = std::thread([this, path = engine->path()] {
      db::ownership::ActivityLease lease = db::ownership::activity(path, true);
      ready_.set_value();
      release_.get_future().wait();
    });
    ready_.get_future().wait();
  }
  ~BusyCatalogue() {
    release_.set_value();
    thread_.join();
  }
  BusyCatalogue(const BusyCatalogue&) = delete;
  BusyCatalogue& operator=(const BusyCatalogue&) = delete;

 private:
  std::promise<void> ready_, release_;
  std::thread thread_;
};

}  // namespace corvane::test
