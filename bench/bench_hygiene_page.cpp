// The Data hygiene page's `reload` on the interface thread over the generated archive shaped for
// the findings (hygiene_archive.hpp); target: within 600 ms.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "hygiene_archive.hpp"
#include "ui/hygiene/hygiene_page.hpp"

using namespace corvane;

static void BM_HygienePageReload(benchmark::State& state) {
  bench::hygiene_catalogue();
  ui::hygiene::HygienePage page;
  page.resize(1400, 900);
  page.show();
  page.reload();
  for (auto _ : state) page.reload();
  state.counters["rows"] = page.count();
}
BENCHMARK(BM_HygienePageReload)->Unit(benchmark::kMillisecond);
