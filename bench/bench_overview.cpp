// The Overview page's whole read (totals, scope, attention counts, the calendar's nights, the
// year review and the import coverage in one session) on a generated catalogue of 100,000 frames
// in 3,000 capture blocks, built once per process.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "ui/overview/overview_figures.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-overview-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [](db::Session& s) { bench::fill_archive(s); });
  }
  ~Archive() {
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

Archive& archive() {
  static Archive instance;
  return instance;
}

void BM_OverviewRead(benchmark::State& state) {
  const auto& engine = archive().engine();
  for (auto _ : state) {
    ui::overview::OverviewFigures figures = ui::overview::read_overview(engine);
    benchmark::DoNotOptimize(figures);
  }
  const auto figures = ui::overview::read_overview(engine);
  state.counters["frames"] = static_cast<double>(figures.totals.frames);
  state.counters["nights"] = static_cast<double>(figures.activity.size());
}
BENCHMARK(BM_OverviewRead)->Unit(benchmark::kMillisecond);

// Each input alone, to see where the whole read spends its time.
template <class F>
void read_one(benchmark::State& state, F read) {
  const auto& engine = archive().engine();
  for (auto _ : state) {
    db::session_scope(engine, [&](db::Session& s) {
      auto value = read(s);
      benchmark::DoNotOptimize(value);
    });
  }
}
void BM_Totals(benchmark::State& state) { read_one(state, [](db::Session& s) { return stats::archive_totals(s); }); }
void BM_Scope(benchmark::State& state) { read_one(state, [](db::Session& s) { return stats::archive_scope(s); }); }
void BM_Tasks(benchmark::State& state) { read_one(state, [](db::Session& s) { return stats::archive_tasks(s); }); }
void BM_Activity(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return activity::session_activity(s); });
}
void BM_Years(benchmark::State& state) { read_one(state, [](db::Session& s) { return activity::annual_activity(s); }); }
void BM_Coverage(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return import_history::coverage(s); });
}
BENCHMARK(BM_Totals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Activity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Years)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coverage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
