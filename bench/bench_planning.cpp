// The planners against one whole modelled night, in one binary: the ranking of 92 nights with
// one to four bands, a year's roadmap through its worker on a real thread (one goal, as the
// roadmap view passes it) and with four goals, and the single-night read-out of a dual filter.
// Each reports "night" (the time of one night) beside BM_WholeNight's.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "domain/planning/night_detail.hpp"
#include "domain/planning/planning_rank.hpp"
#include "domain/planning/project_schedule.hpp"
#include "ui/kit/workers.hpp"
#include "ui/planning/project_schedule_worker.hpp"
#include "whole_night.hpp"

using namespace corvane;
using namespace corvane::bench_night;

namespace {

const QDate YEAR_START(2028, 1, 1), YEAR_END(2028, 12, 31);

project_schedule::ScheduleRequest year_roadmap(std::vector<project_schedule::OpenGoal> goals) {
  return project_schedule::ScheduleRequest({.latitude = LATITUDE,
                                            .longitude = LONGITUDE,
                                            .sqm = SQM,
                                            .ra_deg = M42_RA,
                                            .dec_deg = M42_DEC,
                                            .start_date = YEAR_START,
                                            .end_date = YEAR_END,
                                            .goals = std::move(goals),
                                            .timezone = ZONE});
}

project_schedule::OpenGoal goal(int64_t id, std::string label, project_schedule::AcquisitionOption option,
                                double seconds) {
  return project_schedule::OpenGoal({.goal_id = id,
                                     .kind = "signal",
                                     .label = std::move(label),
                                     .target_seconds = seconds,
                                     .remaining_seconds = seconds,
                                     .options = {std::move(option)}});
}

}  // namespace

static void BM_WholeNight(benchmark::State& state) { whole_night(state); }
BENCHMARK(BM_WholeNight)->Unit(benchmark::kMillisecond);

// 92 nights with Ha, OIII, RGB and SII, the first `bands` of them, sequential. Each run starts
// a quarter later, so the runs go round the year as BM_WholeNight's nights do.
static void BM_RankNights(benchmark::State& state) {
  std::vector<night::EvalFilter> bands{ha(), oiii(), rgb(), sii()};
  bands.resize(static_cast<size_t>(state.range(0)));
  int run = 0;
  for (auto _ : state) {
    const QDate start = QDate(2025, 1, 1).addDays((run++ * planning_rank::MAX_NIGHTS) % 365);
    const planning_rank::RankRequest request({.latitude = LATITUDE,
                                              .longitude = LONGITUDE,
                                              .sqm = SQM,
                                              .ra_deg = M42_RA,
                                              .dec_deg = M42_DEC,
                                              .start_date = start,
                                              .end_date = start.addDays(planning_rank::MAX_NIGHTS - 1),
                                              .bands = bands,
                                              .timezone = ZONE,
                                              .combination = planning_rank::BandCombination::SEQUENTIAL});
    benchmark::DoNotOptimize(planning_rank::rank_nights(request));
  }
  state.counters["night"] = per(planning_rank::MAX_NIGHTS);
  state.counters["night_band"] = per(planning_rank::MAX_NIGHTS * static_cast<double>(bands.size()));
}
BENCHMARK(BM_RankNights)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// The roadmap view's run: 2028 for one goal of 1 s through the filter it shows, from the
// thread's start to `finished` on the interface thread.
static void BM_YearRoadmapWorker(benchmark::State& state) {
  const project_schedule::ScheduleRequest request =
      year_roadmap({goal(1, "Duo", project_schedule::AcquisitionOption({"Duo", "dual", {ha(), oiii()}}), 1.0)});
  int reported = 0;
  for (auto _ : state) {
    QObject owner;
    QThread* thread = ui::workers::create_thread(&owner, ui::planning::SCHEDULE_THREAD);
    auto* worker = new ui::planning::ProjectScheduleWorker(request);
    QEventLoop loop;
    int progress = 0;
    QObject::connect(worker, &ui::planning::ProjectScheduleWorker::progress, &owner, [&] { ++progress; });
    QObject::connect(worker, &ui::planning::ProjectScheduleWorker::finished, &owner, [&] { loop.quit(); });
    QObject::connect(worker, &ui::planning::ProjectScheduleWorker::failed, &owner, [&](const QString& error) {
      state.SkipWithError(error.toStdString().c_str());
      loop.quit();
    });
    ui::workers::start_worker(thread, worker, &ui::planning::ProjectScheduleWorker::run);
    loop.exec();
    ui::workers::stop_thread(thread);
    reported = progress;
  }
  state.counters["progress"] = reported;  // each night reported once
  state.counters["night"] = per(project_schedule::MAX_NIGHTS);
}
BENCHMARK(BM_YearRoadmapWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2028 with four goals: Ha and OIII through one dual filter (each its focus line), SII and RGB.
static void BM_YearRoadmapFourGoals(benchmark::State& state) {
  using project_schedule::AcquisitionOption;
  const project_schedule::ScheduleRequest request =
      year_roadmap({goal(1, "Ha", AcquisitionOption({"Duo", "dual", {ha(), oiii()}, "Ha"}), 36000),
                    goal(2, "OIII", AcquisitionOption({"Duo", "dual", {ha(), oiii()}, "OIII"}), 36000),
                    goal(3, "SII", AcquisitionOption({"SII 7nm", "narrowband", {sii()}}), 36000),
                    goal(4, "RGB", AcquisitionOption({"L", "broadband", {rgb()}}), 36000)});
  for (auto _ : state) benchmark::DoNotOptimize(project_schedule::build_schedule(request));
  state.counters["night"] = per(project_schedule::MAX_NIGHTS);
}
BENCHMARK(BM_YearRoadmapFourGoals)->Unit(benchmark::kMillisecond);

// The read-out of a dual filter, as the interface thread computes it on every input change.
static void BM_EvaluateDual(benchmark::State& state) {
  int day = 0;
  for (auto _ : state) {
    const night_detail::NightDetailRequest request({.latitude = LATITUDE,
                                                    .longitude = LONGITUDE,
                                                    .sqm = SQM,
                                                    .ra_deg = M42_RA,
                                                    .dec_deg = M42_DEC,
                                                    .night_date = QDate(2025, 1, 1).addDays(day++ % 366),
                                                    .bands = {ha(), oiii()},
                                                    .timezone = ZONE});
    benchmark::DoNotOptimize(night_detail::evaluate(request));
  }
  state.counters["night"] = per(1);
}
BENCHMARK(BM_EvaluateDual)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
