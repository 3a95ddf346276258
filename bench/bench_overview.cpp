// The Overview page's whole read (totals, scope, attention counts, the calendar's nights, the
// year review and the import coverage in one session) on a generated catalogue of 100,000 frames
// in 3,000 capture blocks, built once per process.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/session.hpp"
#include "generated_archive.hpp"
#include "ui/overview/overview_figures.hpp"

using namespace corvane;

namespace {

class Archive {
 public:
  // The member `store_` is initialised before this body runs, although it is declared further
  // down, so the engine is ready to be filled here.
  Archive() { db::session_scope(store_.engine(), [](db::Session& s) { bench::fill_archive(s); }); }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }

 private:
  bench::TempCatalogue store_{"overview"};
};

// The local static is built on the first call and then shared. The library may call a benchmark
// function several times while it settles the iteration count, and those calls reuse the same
// catalogue.
Archive& archive() {
  static Archive instance;
  return instance;
}

void BM_OverviewRead(benchmark::State& state) {
  // Fetched ahead of the loop, so a first call that still has to build the catalogue does so
  // outside the timed part.
  const auto& engine = archive().engine();
  for (auto _ : state) {
    ui::overview::OverviewFigures figures = ui::overview::read_overview(engine);
    benchmark::DoNotOptimize(figures);
  }
  // One more read after the timing has stopped, because the loop's `figures` is gone by then and
  // the counters need its sizes.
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
    // The session is opened inside the timed loop, so each figure includes starting and ending
    // one. The six figures added up therefore count that cost six times, whereas the whole read
    // uses a single session.
    db::session_scope(engine, [&](db::Session& s) {
      auto value = read(s);
      // Keeps the compiler from discarding a result that nothing else uses.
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
