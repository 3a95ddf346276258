// The sky measurement on the generated archive shaped as 1,000 capture blocks of about 100
// measured raw lights each (those shot in bright twilight left unmeasured), its projects placed
// on the sky, the lights' backgrounds following the night model above the darks' pedestal (so
// every group calibrates and the lights in a computed night get their records), its darks, bias
// frames and dark flats measured (one camera without darks at its lights' exposure) and its
// filters described, built once per process:
//   measure_sky beside 1,000 whole modelled nights as the planner computes them (target: ours
//   within the reference plus 3 s; the counter "margin_s" is ours minus the reference),
//   pedestal_gaps plus gaps beside calibrate alone (target: ≤ 1.2×).
// Each pair is timed in the same iteration; the counter "ratio" is ours over the reference
// ("cpu_ratio" the same in the thread's CPU time).

#include <benchmark/benchmark.h>

#include <QDate>
#include <chrono>
#include <ctime>
#include <memory>

#include "bench_catalogue.hpp"
#include "calibration_archive.hpp"
#include "db/crud.hpp"
#include "db/session.hpp"
#include "domain/calibration/gaps.hpp"
#include "domain/calibration/sky_measurement.hpp"
#include "domain/calibration/sky_reports.hpp"
#include "domain/reference/sites.hpp"
#include "domain/sky/night.hpp"
#include "generated_archive.hpp"

using namespace corvane;

namespace {

constexpr int BLOCKS = 1000;
constexpr int NIGHTS = 1000;

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [&](db::Session& s) {
      bench::fill_archive(s, {.frames = 195000, .blocks = BLOCKS, .projects = 100});
      bench::add_calibration(s, 2000, 2000, "frame_type IN ('dark', 'bias', 'dark_flat')");
      // One camera has no darks at its lights' exposure: its groups are pedestal gaps.
      s.exec("UPDATE frame SET exposure_seconds = 240.0 WHERE frame_type = 'dark' AND exposure_seconds = 300.0"
             " AND instrument = 'QHY268M'");
      // The generated archive names its filters without describing them.
      for (const char* name : {"Ha", "OIII", "SII"}) {
        s.exec("UPDATE filter_definition SET kind = 'narrowband', lines = ? WHERE raw_name = ?",
               {json_text(Json::array({Json{{"line", name}, {"bandwidth_nm", 7.0}}})), std::string(name)});
      }
      s.exec("UPDATE filter_definition SET kind = 'broadband' WHERE raw_name IN ('L', 'R', 'G', 'B')");
      // Nor does it place its targets; without a pointing no light would sit in a computed night.
      s.exec("UPDATE project SET ra = (id * 37) % 360, dec = (id * 13) % 90 - 30");
      s.exec(
          "UPDATE frame SET quality = json_object('background', 0.0, 'noise', 3.1),"
          " quality_measured_at = '2025-11-11T21:03:45+00:00'"
          " WHERE frame_type = 'light' AND processing_origin IS NULL");
      // Backgrounds that follow the model's terms above the darks' pedestal, so the fits calibrate
      // and every light in a computed night gets its record written; lights in bright twilight
      // would be saturated and stay unmeasured, the others keep 0 ADU and are left out.
      for (const auto& [id, t] : sky_measurement::archive_terms(s, sites::all_sites(s))) {
        if (t.twilight_nl > 1e4) {
          s.exec("UPDATE frame SET quality = NULL, quality_measured_at = NULL WHERE id = ?", {id});
          continue;
        }
        const double sky = 40.0 * t.airmass_boost + 0.05 * t.twilight_nl + 0.08 * t.moon_nl + 0.5 * (id % 7 - 3);
        s.exec("UPDATE frame SET quality = json_object('background', ?, 'background_r', ?, 'background_g', ?,"
               " 'background_b', ?, 'noise', 3.1) WHERE id = ?",
               {1300.0 + sky, 1300.0 + 0.9 * sky, 1300.0 + sky, 1300.0 + 1.1 * sky, id});
      }
    });
    db::Session s(store_.engine());
    lights_ = s.query_one("SELECT COUNT(*) FROM frame WHERE frame_type = 'light' AND quality IS NOT NULL")->integer(0);
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }
  int64_t lights() const { return lights_; }

 private:
  bench::TempCatalogue store_{"sky"};
  int64_t lights_ = 0;
};

const Archive& archive() {
  static const Archive a;
  return a;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds of the calling thread: the figure that holds when other work shares the machine.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the planner computes for one night: the night, one target's track and its sky.
double whole_nights() {
  double sum = 0.0;
  for (int day = 0; day < NIGHTS; ++day) {
    const QDate date = QDate(2025, 1, 1).addDays(day % 366);
    const night::NightResult n = night::compute_night(48.1, 11.6, date, "Europe/Berlin");
    const night::TargetResult target = night::compute_target(n, 83.82, -5.39);
    sum += night::compute_sky(n, target, 20.8).samples.back().magnitude;
  }
  return sum;
}

}  // namespace

static void BM_MeasureSky(benchmark::State& state) {
  db::Session session(archive().engine());
  sky_measurement::SkyResult result;
  double ours = 0.0, reference = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(whole_nights());
    const double bare = seconds_since(start);
    start = Clock::now();
    result = sky_measurement::measure_sky(session);
    const double elapsed = seconds_since(start);
    session.rollback();
    state.SetIterationTime(elapsed);
    ours += elapsed;
    reference += bare;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["reference_ms"] = 1000.0 * reference / n;
  state.counters["margin_s"] = (ours - reference) / n;
  state.counters["lights"] = static_cast<double>(archive().lights());
  state.counters["frames"] = static_cast<double>(result.frames);
  state.counters["measured"] = static_cast<double>(result.frames_measured);
  state.counters["groups"] = static_cast<double>(result.groups);
  state.counters["calibrated"] = static_cast<double>(result.groups_calibrated);
}
BENCHMARK(BM_MeasureSky)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_PedestalGapsAndGaps(benchmark::State& state) {
  db::Session session(archive().engine());
  size_t entries = 0;
  double ours = 0.0, reference = 0.0, ours_cpu = 0.0, reference_cpu = 0.0;
  // The first read after the archive was written is several times slower; neither side gets it.
  benchmark::DoNotOptimize(sky_measurement::calibrate(session));
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    double cpu = thread_cpu_seconds();
    benchmark::DoNotOptimize(sky_measurement::calibrate(session));
    const double bare = seconds_since(start);
    reference_cpu += thread_cpu_seconds() - cpu;
    start = Clock::now();
    cpu = thread_cpu_seconds();
    const auto list = gaps::gaps(session, sky_reports::pedestal_gaps(session));
    const double elapsed = seconds_since(start);
    ours_cpu += thread_cpu_seconds() - cpu;
    entries = list.size();
    state.SetIterationTime(elapsed);
    ours += elapsed;
    reference += bare;
  }
  state.counters["reference_ms"] = 1000.0 * reference / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / reference;
  state.counters["cpu_ratio"] = ours_cpu / reference_cpu;
  state.counters["gaps"] = static_cast<double>(entries);
}
BENCHMARK(BM_PedestalGapsAndGaps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
