// Calibration matching on the generated archive of 100,000 frames (80,000 lights, 10,000 darks,
// 10,000 flats) with 5,000 bias frames and 5,000 dark flats added and a stored pixel measurement
// on the 20,000 darks, bias frames and dark flats, built once per process:
//   pool plus requirements beside the two bare aggregate queries they rest on (target: ≤ 1.5×),
//   series plus suspects beside a loop that only selects and parses the same quality records
//   (target: ≤ 1.5×), and the selected sets of 10,000 light ids (target: ≤ 200 ms).
// Each pair is timed in the same iteration; the counter "ratio" is ours over the reference.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_catalogue.hpp"
#include "calibration_archive.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/calibration/selected_sets.hpp"
#include "generated_archive.hpp"
#include "util/json.hpp"

using namespace corvane;

namespace {

constexpr int ADDED_BIAS = 5000;
constexpr int ADDED_DARK_FLATS = 5000;
constexpr size_t SELECTED_LIGHTS = 10000;

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) {
      bench::fill_archive(s);
      bench::add_calibration(s, ADDED_BIAS, ADDED_DARK_FLATS, "frame_type IN ('dark', 'bias', 'dark_flat')");
    });
    db::Session s(store_.engine());
    s.each("SELECT id FROM frame WHERE frame_type = 'light' AND processing_origin IS NULL ORDER BY id", {},
           [&](const db::Row& row) {
             if (lights_.size() < SELECTED_LIGHTS && row.integer(0) % 7 != 0) lights_.push_back(row.integer(0));
           });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  const std::vector<int64_t>& lights() const { return lights_; }

 private:
  bench::TempCatalogue store_{"calibration"};
  std::vector<int64_t> lights_;
};

const Archive& archive() {
  static const Archive a;
  return a;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Steps every row of a query without building anything.
int64_t step_all(db::Session& s, const query::Sql& sql) {
  int64_t rows = 0;
  s.each(sql.text, sql.params, [&](const db::Row&) { ++rows; });
  return rows;
}

// Times `reference()` and then `ours()` in every iteration; the benchmark's time is ours, the
// counters give the reference's mean and the ratio of the two. Returns ours' last result.
template <class Reference, class Ours>
auto paired(benchmark::State& state, Reference reference, Ours ours) {
  decltype(ours()) result{};
  double ours_seconds = 0.0;
  double reference_seconds = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(reference());
    const double bare = seconds_since(start);
    start = Clock::now();
    result = ours();
    const double elapsed = seconds_since(start);
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(elapsed);
    ours_seconds += elapsed;
    reference_seconds += bare;
  }
  state.counters["reference_ms"] = 1000.0 * reference_seconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours_seconds / reference_seconds;
  return result;
}

}  // namespace

static void BM_PoolAndRequirements(benchmark::State& state) {
  db::Session session(archive().engine());
  const auto groups = paired(
      state,
      [&] {
        return step_all(session, matching::detail::pool_query()) +
               step_all(session, matching::detail::light_groups_query(std::nullopt));
      },
      [&] { return matching::requirements(session, matching::pool(session), false); });
  state.counters["groups"] = static_cast<double>(groups.size());
}
BENCHMARK(BM_PoolAndRequirements)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_SeriesAndSuspects(benchmark::State& state) {
  db::Session session(archive().engine());
  size_t series = 0;
  paired(
      state,
      [&] {
        double sum = 0.0;
        session.each(
            "SELECT f.quality FROM frame AS f WHERE f.frame_type IN ('dark', 'bias', 'dark_flat')"
            " AND f.quality IS NOT NULL ORDER BY f.id",
            {}, [&](const db::Row& row) {
              const Json record = parse_json(row.text(0));
              const Json& background = record_json::member(record, "background");
              if (background.is_number()) sum += background.get<double>();
            });
        return sum;
      },
      [&] {
        const auto all = exclusions::series(session);
        series = all.size();
        return exclusions::suspects(all);
      });
  state.counters["series"] = static_cast<double>(series);
}
BENCHMARK(BM_SeriesAndSuspects)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_SelectedSetsOfTenThousandLights(benchmark::State& state) {
  db::Session session(archive().engine());
  size_t sets = 0;
  for (auto _ : state) {
    const auto found = selected_sets::selected_sets(session, archive().lights());
    sets = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["lights"] = static_cast<double>(archive().lights().size());
  state.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_SelectedSetsOfTenThousandLights)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
