// The Sessions page's reads on a generated catalogue of 100,000 frames in 3,000 capture blocks,
// built once per process: the reload, the re-read of one night after a change to one block, the
// bulk dialog's groups, setups and sites, and one block's target candidates.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_catalogue.hpp"
#include "db/session.hpp"
#include "domain/nights/session_assignment.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/night_summaries.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/reference/target_identification.hpp"
#include "generated_archive.hpp"
#include "ui/nights/assignment_dialog.hpp"
#include "ui/nights/nights_page.hpp"

using namespace corvane;

namespace {

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [](db::Session& s) { bench::fill_archive(s); });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }

 private:
  bench::TempCatalogue store_{"sessions"};
};

Archive& archive() {
  static Archive instance;
  return instance;
}

template <class F>
auto read(F&& fn) {
  return db::session_scope(archive().engine(), std::forward<F>(fn));
}

void BM_SessionsReload(benchmark::State& state) {
  archive();  // built before the clock starts
  for (auto _ : state) {
    ui::nights::NightsData data = read([](db::Session& s) { return ui::nights::read_nights(s); });
    benchmark::DoNotOptimize(data);
  }
  const auto data = read([](db::Session& s) { return ui::nights::read_nights(s); });
  state.counters["blocks"] = static_cast<double>(data.summaries.size());
  state.counters["nights"] = static_cast<double>(data.activity.size());
}
BENCHMARK(BM_SessionsReload)->Unit(benchmark::kMillisecond);

// Each input of the reload and of the bulk dialog alone, to see where the time goes.
template <class F>
void read_one(benchmark::State& state, F fn) {
  for (auto _ : state) {
    auto value = read(fn);
    benchmark::DoNotOptimize(value);
  }
}
void BM_NightSummaries(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return night_summaries::night_summaries(s); });
}
void BM_Activity(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return activity::session_activity(s); });
}
void BM_OutstandingBlocks(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return session_assignment::outstanding_blocks(s); });
}
void BM_RigGroups(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return session_assignment::rig_groups(s); });
}
void BM_PositionGroups(benchmark::State& state) {
  read_one(state, [](db::Session& s) { return session_assignment::position_groups(s); });
}
BENCHMARK(BM_NightSummaries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Activity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutstandingBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionGroups)->Unit(benchmark::kMillisecond);

// A night in the middle of the archive, as after a setup chosen on one of its cards.
void BM_OneNightReread(benchmark::State& state) {
  const auto data = read([](db::Session& s) { return ui::nights::read_nights(s); });
  const std::string night = *data.summaries.at(data.summaries.size() / 2).night;
  for (auto _ : state) {
    ui::nights::NightData one = read([&](db::Session& s) { return ui::nights::read_night(s, night); });
    benchmark::DoNotOptimize(one);
  }
  state.counters["blocks"] =
      static_cast<double>(read([&](db::Session& s) { return ui::nights::read_night(s, night); }).summaries.size());
}
BENCHMARK(BM_OneNightReread)->Unit(benchmark::kMillisecond);

void BM_BulkDialogReads(benchmark::State& state) {
  for (auto _ : state) {
    ui::nights::AssignmentInputs inputs = read([](db::Session& s) { return ui::nights::read_assignment_inputs(s); });
    benchmark::DoNotOptimize(inputs);
  }
  const auto inputs = read([](db::Session& s) { return ui::nights::read_assignment_inputs(s); });
  state.counters["rigs"] = static_cast<double>(inputs.rig_groups.size());
  state.counters["positions"] = static_cast<double>(inputs.position_groups.size());
}
BENCHMARK(BM_BulkDialogReads)->Unit(benchmark::kMillisecond);

// The candidates of one block without a target, its lights pointed at the Orion Nebula (the
// generated archive records no pointing), once the deep-sky catalogue is loaded.
void BM_OneBlockCandidates(benchmark::State& state) {
  const auto unnamed = read([](db::Session& s) {
    return s.query_one(
        "SELECT s.id FROM session AS s WHERE s.project_id IS NULL AND EXISTS "
        "(SELECT 1 FROM frame AS f WHERE f.session_id = s.id AND f.frame_type = 'light') ORDER BY s.id LIMIT 1");
  });
  if (!unnamed) {
    state.SkipWithError("the archive holds no block without a target");
    return;
  }
  const int64_t id = unnamed->integer(0);
  read([&](db::Session& s) {
    s.exec("UPDATE frame SET frame_ra_deg = 83.82 + 0.001 * (id % 7), frame_dec_deg = -5.39 WHERE session_id = ?",
           {id});
  });
  catalog::load();
  for (auto _ : state) {
    auto candidate = read([&](db::Session& s) { return target_identification::unattributed_session(s, id); });
    benchmark::DoNotOptimize(candidate);
  }
  const auto candidate = read([&](db::Session& s) { return target_identification::unattributed_session(s, id); });
  state.counters["lights"] = candidate ? static_cast<double>(candidate->lights) : -1.0;
  state.counters["matches"] = candidate ? static_cast<double>(candidate->matches.size()) : -1.0;
}
BENCHMARK(BM_OneBlockCandidates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
