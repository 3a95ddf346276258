// The data-hygiene findings on the generated archive shaped for them (hygiene_archive.hpp), and
// beside them a bare SQLite pass reading the same columns of every frame row (targets: `findings`
// at most 3x that pass and within 400 ms).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "db/session.hpp"
#include "domain/tidying/duplicate_rule.hpp"
#include "domain/tidying/hygiene.hpp"
#include "hygiene_archive.hpp"

using namespace corvane;

static void BM_Findings(benchmark::State& state) {
  db::Session session(bench::hygiene_catalogue().engine());
  size_t rows = 0;
  for (auto _ : state) rows = hygiene::findings(session).size();
  state.counters["findings"] = static_cast<double>(rows);
}
BENCHMARK(BM_Findings)->Unit(benchmark::kMillisecond);

// The one read of the duplicate rule, a part of the findings (and the clean-up's listing).
static void BM_DuplicateRule(benchmark::State& state) {
  db::Session session(bench::hygiene_catalogue().engine());
  size_t groups = 0;
  for (auto _ : state) groups = duplicate_rule::groups(session).size();
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_DuplicateRule)->Unit(benchmark::kMillisecond);

// The yardstick: one plain pass over every frame row reading the columns the findings read.
static void BM_BareFramePass(benchmark::State& state) {
  db::Session session(bench::hygiene_catalogue().engine());
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    session.each(
        "SELECT id, storage_location_id, relative_path, file_size_bytes, file_hash, frame_type, processing_origin, "
        "processing_evidence, availability_state, scanned_at, availability_evidence_at FROM frame",
        {}, [&rows](const db::Row& row) { rows += row.size() > 0; });
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareFramePass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
