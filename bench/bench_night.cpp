// One whole modelled night as the planner computes it for each of up to 366 nights: the night,
// one target's track, its sky and the windows of a dual-band filter plus the reference band.

#include <benchmark/benchmark.h>

#include <QDate>

#include "domain/sky/night.hpp"

using namespace corvane::night;

static void BM_WholeNight(benchmark::State& state) {
  const EvalFilter bands[] = {line_filter("Ha", 7.0), line_filter("OIII", 7.0), broadband_filter()};
  int day = 0;
  for (auto _ : state) {
    const QDate date = QDate(2025, 1, 1).addDays(day++ % 366);
    const NightResult night = compute_night(48.1, 11.6, date, "Europe/Berlin");
    const TargetResult target = compute_target(night, 83.82, -5.39);
    const SkyResult sky = compute_sky(night, target, 20.8);
    size_t segments = above_altitude(sky).size();
    for (const EvalFilter& band : bands) segments += worthwhile_segments(sky, band).size();
    benchmark::DoNotOptimize(segments);
  }
}
BENCHMARK(BM_WholeNight)->Unit(benchmark::kMillisecond);

static void BM_NightOnly(benchmark::State& state) {
  int day = 0;
  for (auto _ : state) {
    const QDate date = QDate(2025, 1, 1).addDays(day++ % 366);
    benchmark::DoNotOptimize(compute_night(48.1, 11.6, date, "Europe/Berlin"));
  }
}
BENCHMARK(BM_NightOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
