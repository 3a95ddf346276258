#pragma once
// One whole modelled night as the planner computes it for each of up to 366 nights: the night,
// one target's track, its sky and the windows of a dual-band filter plus the reference band.
// The yardstick of the planning benchmarks, which run it in their own binary and use the same
// site, sky, target and bands.

#include <benchmark/benchmark.h>

#include <QDate>

#include "domain/sky/night.hpp"

namespace corvane::bench_night {

inline constexpr double LATITUDE = 48.1;
inline constexpr double LONGITUDE = 11.6;
inline constexpr const char* ZONE = "Europe/Berlin";
inline constexpr double SQM = 20.8;
inline constexpr double M42_RA = 83.82;
inline constexpr double M42_DEC = -5.39;

inline night::EvalFilter ha() { return night::line_filter("Ha", 7.0); }
inline night::EvalFilter oiii() { return night::line_filter("OIII", 7.0); }
inline night::EvalFilter sii() { return night::line_filter("SII", 7.0); }
inline night::EvalFilter rgb() { return night::broadband_filter(); }

// Per night: per second of the iteration, inverted, so it reads as the time of one night.
inline benchmark::Counter per(double count) {
  return benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void whole_night(benchmark::State& state) {
  using namespace corvane::night;
  const EvalFilter bands[] = {ha(), oiii(), rgb()};
  int day = 0;
  for (auto _ : state) {
    const QDate date = QDate(2025, 1, 1).addDays(day++ % 366);
    const NightResult night = compute_night(LATITUDE, LONGITUDE, date, ZONE);
    const TargetResult target = compute_target(night, M42_RA, M42_DEC);
    const SkyResult sky = compute_sky(night, target, SQM);
    size_t segments = above_altitude(sky).size();
    for (const EvalFilter& band : bands) segments += worthwhile_segments(sky, band).size();
    benchmark::DoNotOptimize(segments);
  }
  state.counters["night"] = per(1);
}

}  // namespace corvane::bench_night
