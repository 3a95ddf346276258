#pragma once
// A catalogue of its own for one benchmark process: a fresh data folder under the system's
// temporary folder, removed again when the process ends.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "platform/paths.hpp"

namespace corvane::bench {

class TempCatalogue {
 public:
  explicit TempCatalogue(const std::string& name) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
  }
  ~TempCatalogue() {
    engine_->dispose();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempCatalogue(const TempCatalogue&) = delete;
  TempCatalogue& operator=(const TempCatalogue&) = delete;

  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

// Times `run(session, prepared)` in rounds that are each rolled back afterwards, so every round
// works on the same rows; `prepare(session)` runs first in the round, untimed, and what it
// returns is handed to `run`. Gives the last round's result; nothing stays in the catalogue.
template <class Prepare, class Run>
auto rolled_back_rounds(benchmark::State& state, db::Session& session, Prepare prepare, Run run) {
  decltype(run(session, prepare(session))) result{};
  for (auto _ : state) {
    state.PauseTiming();
    const std::string mark = session.begin_savepoint();
    auto prepared = prepare(session);
    state.ResumeTiming();
    result = run(session, prepared);
    state.PauseTiming();
    session.rollback_to_savepoint(mark);
    state.ResumeTiming();
  }
  session.rollback();
  return result;
}

}  // namespace corvane::bench
