// The night analysis dialog's preview, which runs on the GUI thread at every edit: a modelled
// night of 2,000 lights through two dual-band filters, four active lines (two restricted to
// clock windows), with the altitude limit. Target: under 5 ms per change.

#include <benchmark/benchmark.h>

#include <QDate>
#include <string>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/night.hpp"
#include "ui/assessment/analysis_preview.hpp"

using namespace corvane;

namespace {

retrospect::NightRetrospect fixture_night() {
  retrospect::NightRetrospect out;
  out.night = "2025-01-15";
  out.timezone = "Europe/Berlin";
  const night::NightResult computed = night::compute_night(48.1, 11.6, QDate(2025, 1, 15), "Europe/Berlin");
  const night::TargetResult target = night::compute_target(computed, 83.82, -5.39);
  out.sky = night::compute_sky(computed, target, 20.8);
  const std::pair<const char*, const char*> lines[] = {
      {"Duo 7nm", "Ha"}, {"Duo 7nm", "OIII"}, {"Duo SII", "SII"}, {"Duo SII", "Hb"}};
  for (const auto& [filter, key] : lines) {
    retrospect::LineRetrospect line;
    line.filter_name = filter;
    line.line = key;
    line.model_window = night::worthwhile_segments(*out.sky, night::line_filter(key, 7.0));
    out.lines.push_back(line);
  }
  // 2,000 lights of 20 s, alternating filters, across the night's dark hours.
  const int64_t start = computed.night_begin_ms.value_or(computed.window_start_ms);
  for (int i = 0; i < 2000; ++i) {
    retrospect::FrameRetrospect frame;
    frame.frame_id = i + 1;
    frame.filter_name = i % 2 ? "Duo 7nm" : "Duo SII";
    frame.start_ms = start + int64_t{i} * 22'000;
    frame.end_ms = frame.start_ms + 20'000;
    out.frames.push_back(frame);
  }
  out.computed_night = computed;
  return out;
}

void BM_AnalysisPreview(benchmark::State& state) {
  const retrospect::NightRetrospect night = fixture_night();
  const analysis_options::NightAnalysisOptions options(
      "Bench", "any_line", 0.8,
      {{"Ha", analysis_options::LineOption(true, "restrict", {{"21:00", "02:30"}})},
       {"OIII", analysis_options::LineOption(true)},
       {"SII", analysis_options::LineOption(true, "manual", {{"22:00", "23:30"}, {"00:15", "03:00"}})},
       {"Hb", analysis_options::LineOption(true)}});
  const night::WindowSettings settings{};
  for (auto _ : state) {
    const ui::assessment::Preview preview = ui::assessment::preview(night, options, settings);
    benchmark::DoNotOptimize(preview.lines.data());
  }
}
BENCHMARK(BM_AnalysisPreview)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
