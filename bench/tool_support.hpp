#pragma once
// What the command-line benchmark tools share: a catalogue inside a throw-away profile folder and
// a wall-clock stopwatch.

#include <chrono>
#include <filesystem>
#include <memory>

#include "db/engine.hpp"
#include "platform/paths.hpp"

namespace corvane::bench {

// The catalogue of a profile whose data folder is `folder`/data.
inline std::shared_ptr<db::Engine> open_catalogue(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "data");
  paths::set_data_dir(folder / "data");
  return db::create_db_engine(folder / "data" / "corvane.sqlite3");
}

template <class F>
double seconds_of(F&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace corvane::bench
