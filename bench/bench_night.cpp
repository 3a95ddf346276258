// One whole modelled night (the planning benchmarks' yardstick) and the night alone.

#include <benchmark/benchmark.h>

#include <QDate>

#include "domain/sky/night.hpp"
#include "whole_night.hpp"

using namespace corvane::night;

// Times the shared whole-night workload and, beside it, the night computation alone for one fixed
// place.
static void BM_WholeNight(benchmark::State& state) { corvane::bench_night::whole_night(state); }
BENCHMARK(BM_WholeNight)->Unit(benchmark::kMillisecond);

static void BM_NightOnly(benchmark::State& state) {
  int day = 0;
  for (auto _ : state) {
    // Each iteration takes the next date, up to 2026-01-01 at day 365, then starts over.
    const QDate date = QDate(2025, 1, 1).addDays(day++ % 366);
    benchmark::DoNotOptimize(compute_night(48.1, 11.6, date, "Europe/Berlin"));
  }
}
BENCHMARK(BM_NightOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
