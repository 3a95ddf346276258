#pragma once
// Takes the catalogue for a test as the only writer once the task runtime has let go of it.

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "db/errors.hpp"
#include "db/ownership.hpp"

namespace corvane::test {

// Waits out the runtime's own brief catalogue work: a worker answers a load a moment before its
// lease ends, so a test that holds the catalogue right after an answer may meet that lease.
inline db::ownership::ActivityLease hold_catalogue_when_free(const std::filesystem::path& catalogue) {
  for (int attempt = 0;; ++attempt) {
    try {
      return db::ownership::activity(catalogue, true);
    } catch (const db::CatalogueBusy&) {
      if (attempt >= 500) throw;
    }
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace corvane::test
