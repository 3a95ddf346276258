// The dossier's Frames and Analysis tabs on a generated catalogue of 100,000 frames in 3,000
// capture blocks, plus a project of 5,000 lights in 50 nights whose lights carry headers of about
// sixty cards, built once per process.
// Targets: "All nights" of the 5,000-light project (calendar records, light rows, `set_nights`,
// `set_records`) within 150 ms and within 1.3 times the bare `light_rows` call (BM_FramesAllNights
// against BM_FramesBareLightRows, and both in one loop in BM_FramesAllNightsBesideBareRows); one
// night within 10 ms (BM_FramesOneNight); a change of the current row with a sixty-card header
// within 5 ms (BM_FramesCurrentRow); the Analysis tab's `set_detail` for 300 nights and 12 filters
// within 100 ms (BM_AnalysisSetDetail).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/subframe_rows.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_frames.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

// Owns a temporary data directory and the catalogue in it, and adds the measured project to the
// generated frames. The panels and the bare reads below all work on this engine and project id, so
// their times can be compared.
class Archive {
 public:
  Archive() {
    std::random_device rd;
    // The random suffix gives concurrent runs separate directories.
    dir_ = std::filesystem::temp_directory_path() / ("corvane-bench-tabs-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    // Set before the catalogue is opened, so code that asks for the data directory from here on
    // gets the temporary one.
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) {
      bench::fill_archive(s);
      // Relies on fill_archive having stored at least one location; the result is dereferenced
      // without a check, so the order of these two steps matters.
      const int64_t volume = s.query_one("SELECT id FROM storage_location ORDER BY id LIMIT 1")->integer(0);
      db::Project p{.name = "Bench Frames"};
      db::insert(s, p);
      project_ = p.id;
      char night[16], stamp[40];
      for (int n = 0; n < 50; ++n) {
        // Months of 28 days keep every date valid: n = 27 gives 2019-01-28, n = 28 gives
        // 2019-02-01 and n = 49 ends at 2019-02-22.
        std::snprintf(night, sizeof night, "2019-%02d-%02d", 1 + n / 28 % 12, 1 + n % 28);
        db::ObservingSession block{.project_id = p.id, .session_date = std::string(night), .filter_name = "Ha"};
        db::insert(s, block);
        for (int f = 0; f < 100; ++f) {
          // Minutes since midnight, one light every five minutes from 19:00. The modulo below
          // wraps the hour: f = 60 gives 1,440 minutes and "00:00", f = 99 gives 1,635 and
          // "03:15". The date part stays that of the night.
          const int minutes = 19 * 60 + f * 5;
          std::snprintf(stamp, sizeof stamp, "%sT%02d:%02d:00+00:00", night, minutes / 60 % 24, minutes % 60);
          // Exposure alternates and every third light is OIII, so a night mixes several groups: f
          // = 0 is 300 s of OIII, f = 1 is 180 s of Ha.
          db::Frame frame{.session_id = block.id,
                          .project_id = p.id,
                          .storage_location_id = volume,
                          .relative_path = "Bench Frames/" + std::to_string(n) + "/" + std::to_string(f) + ".fits",
                          .captured_at = std::string(stamp),
                          .frame_type = "light",
                          .exposure_seconds = f % 2 == 0 ? 300.0 : 180.0,
                          .filter = f % 3 == 0 ? "OIII" : "Ha",
                          .raw_header = bench::capture_header("M 42", "Ha", stamp, f)};
          db::insert(s, frame);
        }
      }
    });
  }
  ~Archive() {
    // The catalogue is reset before its directory is deleted. The error_code overload keeps a
    // failed deletion from throwing out of the destructor.
    db::reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  int64_t project() const { return project_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<db::Engine> engine_;
  int64_t project_ = 0;
};

// Built on first use and destroyed at process exit, which is when the temporary directory goes.
Archive& archive() {
  static Archive instance;
  return instance;
}

// Holds what the Frames tab is given for one request: the calendar of all nights and the rows of
// the chosen ones.
struct Read {
  std::vector<activity::SessionActivity> nights;
  std::vector<subframe_rows::LightRow> rows;
};

// Reads the calendar first, because a night's session ids come from it, then the rows for those
// ids. Both reads share one session.
Read read_frames(const std::optional<QString>& night) {
  const int64_t id = archive().project();
  return db::session_scope(archive().engine(), [&](db::Session& s) {
    Read r;
    r.nights = activity::session_activity(s, std::nullopt, id);
    // Left unset, this asks for the rows of all nights. That holds for a missing `night` and also
    // for a date that matches no calendar entry.
    std::optional<std::vector<int64_t>> blocks;
    if (night)
      for (const auto& n : r.nights)
        if (QString::fromStdString(n.date) == *night) blocks = n.session_ids;
    r.rows = subframe_rows::light_rows(s, id, blocks);
    return r;
  });
}

// What the dossier does for a night the Frames tab asks for: read, then hand over.
void show(ProjectFramesPanel& panel, const std::optional<QString>& night, benchmark::State& state) {
  Read r = read_frames(night);
  // The nights go in before the rows, together with the selection they belong to; a missing night
  // becomes ALL_NIGHTS.
  panel.set_nights(r.nights, night.value_or(ALL_NIGHTS));
  panel.set_records(r.rows);
  state.counters["rows"] = static_cast<double>(r.rows.size());
}

void BM_FramesAllNights(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied outside the timing, so each round fills an empty table instead of replacing equal
    // rows.
    panel.set_records({});
    state.ResumeTiming();
    show(panel, std::nullopt, state);
  }
}
BENCHMARK(BM_FramesAllNights)->Unit(benchmark::kMillisecond);

void BM_FramesBareLightRows(benchmark::State& state) {
  const int64_t id = archive().project();
  for (auto _ : state) {
    // Declared inside the loop, so freeing 5,000 rows counts towards the time, as it does in
    // show().
    auto rows = db::session_scope(archive().engine(),
                                  [&](db::Session& s) { return subframe_rows::light_rows(s, id, std::nullopt); });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_FramesBareLightRows)->Unit(benchmark::kMillisecond);

void BM_FramesOneNight(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  // Picks the last calendar entry before the loop. The timed part still reads the whole calendar,
  // but just the 100 rows of this night.
  const QString night = QString::fromStdString(read_frames(std::nullopt).nights.back().date);
  for (auto _ : state) {
    state.PauseTiming();
    panel.set_records({});
    state.ResumeTiming();
    show(panel, night, state);
  }
}
BENCHMARK(BM_FramesOneNight)->Unit(benchmark::kMillisecond);

void BM_FramesCurrentRow(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  // The inner read finds the date, the outer one loads that night's rows. Both happen once, before
  // the timing.
  Read r = read_frames(QString::fromStdString(read_frames(std::nullopt).nights.back().date));
  panel.set_nights(r.nights, QString::fromStdString(r.nights.back().date));
  panel.set_records(r.rows);
  int row = 0;
  for (auto _ : state) {
    // Alternates between rows 1 and 0, since setting the index that is already current would
    // change nothing and measure nothing. The night must have at least two rows.
    row = row == 0 ? 1 : 0;
    panel.table()->setCurrentIndex(panel.model()->index(row, 0));
  }
  // Reports how many header rows the last change left in the model, a check that a full header was
  // really loaded.
  state.counters["cards"] = static_cast<double>(panel.header_model->rowCount());
}
BENCHMARK(BM_FramesCurrentRow)->Unit(benchmark::kMillisecond);

// "All nights" and the bare row read in turns within one loop, so a busy machine slows both
// alike: the ratio counters compare their sums in wall time and in the thread's CPU time. The
// order flips every round so neither always meets the warmer cache.
struct Clocks {
  // Both clocks start when the object is constructed. The steady clock is used because it does not
  // jump when the system time is set.
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = thread_cpu_seconds();
  // Counts the calling thread alone: time spent waiting for a processor is left out, and so is
  // work done on other threads. 2 s and 500,000,000 ns give 2.5.
  static double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  // Returns wall seconds, then CPU seconds, since construction, without stopping or resetting
  // either clock.
  std::pair<double, double> since() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            thread_cpu_seconds() - cpu};
  }
};

void BM_FramesAllNightsBesideBareRows(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  const int64_t id = archive().project();
  double all_wall = 0, all_cpu = 0, bare_wall = 0, bare_cpu = 0;
  bool bare_first = true;
  // Adds one bare read to the bare sums. It is called before or after the "All nights" part,
  // depending on the round.
  const auto bare = [&] {
    const Clocks start;
    {
      // Freed within the clock, as "All nights" frees its own read.
      auto rows = db::session_scope(archive().engine(),
                                    [&](db::Session& s) { return subframe_rows::light_rows(s, id, std::nullopt); });
      benchmark::DoNotOptimize(rows);
    }
    const auto [wall, cpu] = start.since();
    bare_wall += wall;
    bare_cpu += cpu;
  };
  for (auto _ : state) {
    // Clears the rows before either clock starts, so the cost lands in neither sum.
    panel.set_records({});
    if (bare_first) bare();
    const Clocks start;
    show(panel, std::nullopt, state);
    const auto [wall, cpu] = start.since();
    all_wall += wall;
    all_cpu += cpu;
    if (!bare_first) bare();
    bare_first = !bare_first;
    // With UseManualTime the reported time is just what is passed here, the "All nights" part; the
    // bare read appears in the counters alone.
    state.SetIterationTime(wall);
  }
  // Turns a sum of seconds into milliseconds per round: 0.6 s over 4 iterations gives 150.
  const auto per_round = [&](double seconds) { return 1000.0 * seconds / static_cast<double>(state.iterations()); };
  state.counters["bare_ms"] = per_round(bare_wall);
  // Divides the sums rather than averaging the ratios of single rounds, so one short, noisy round
  // weighs little. 0.65 s against 0.5 s gives 1.3, the limit named at the top. A zero sum yields 0
  // instead of a division by zero.
  state.counters["ratio"] = bare_wall > 0 ? all_wall / bare_wall : 0.0;
  state.counters["all_cpu_ms"] = per_round(all_cpu);
  state.counters["bare_cpu_ms"] = per_round(bare_cpu);
  state.counters["ratio_cpu"] = bare_cpu > 0 ? all_cpu / bare_cpu : 0.0;
}
BENCHMARK(BM_FramesAllNightsBesideBareRows)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts of "All nights" besides the rows: the calendar read and the two hand-overs.
void BM_FramesCalendarRead(benchmark::State& state) {
  const int64_t id = archive().project();
  for (auto _ : state) {
    auto nights = db::session_scope(archive().engine(),
                                    [&](db::Session& s) { return activity::session_activity(s, std::nullopt, id); });
    benchmark::DoNotOptimize(nights);
  }
}
BENCHMARK(BM_FramesCalendarRead)->Unit(benchmark::kMillisecond);

void BM_FramesSetRecords(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  // Read once up front, so the loop times the hand-over to the panel without the database.
  const Read r = read_frames(std::nullopt);
  for (auto _ : state) {
    state.PauseTiming();
    panel.set_records({});
    state.ResumeTiming();
    panel.set_records(r.rows);
  }
}
BENCHMARK(BM_FramesSetRecords)->Unit(benchmark::kMillisecond);

void BM_FramesSetNights(benchmark::State& state) {
  ProjectFramesPanel panel(nullptr, archive().engine());
  panel.resize(1200, 900);
  const Read r = read_frames(std::nullopt);
  for (auto _ : state) {
    state.PauseTiming();
    // Emptying the calendar first makes the timed call start from no nights, not from an equal
    // list.
    panel.set_nights({}, ALL_NIGHTS);
    state.ResumeTiming();
    panel.set_nights(r.nights, ALL_NIGHTS);
  }
}
BENCHMARK(BM_FramesSetNights)->Unit(benchmark::kMillisecond);

// Made by hand without a catalogue, with totals that agree: 12 filters x 500 frames and 300 nights
// x 20 lights are both 6,000, and at 300 s a frame 500 frames give the 150,000 s of a filter.
project_detail::ProjectDetail big_detail() {
  project_detail::ProjectDetail d{.name = "Bench Analysis"};
  const std::array<const char*, 12> names = {"Ha",      "OIII",    "SII",     "L",       "R",       "G",
                                             "B",       "Ha 3nm",  "OIII 3nm", "SII 3nm", "L-Pro",   "UV/IR"};
  for (size_t i = 0; i < names.size(); ++i) {
    // Adding i gives the filters slightly different totals, so no two rows tie.
    d.filters.push_back({.filter_name = names[i], .frames = 500, .assessed_frames = 400, .usable_frames = 300,
                         .excluded_frames = 100, .seconds_total = 150000.0 + i, .seconds_usable = 90000.0 + i,
                         .nights = 25});
    d.lines.push_back({.filter_name = names[i], .line = i % 2 ? "OIII" : "Ha", .frames = 500, .usable_frames = 300,
                       .seconds_total = 150000.0});
    d.acquisitions.push_back({.filter_name = names[i], .exposure_seconds = 300.0, .gain = 100.0, .offset = 50.0,
                              .binning = 1, .set_temp_c = -10.0, .instrument = "ASI2600MM", .frames = 500,
                              .seconds_total = 150000.0, .nights = 25});
    d.capture_goals.push_back({.kind = "filter", .label = names[i], .target_seconds = 360000.0,
                               .achieved_seconds = 90000.0});
  }
  for (int n = 0; n < 300; ++n) {
    char night[16];
    // 336 is 12 months of 28 days, so the year would advance at n = 336. The 300 nights here all
    // fall in 2015, the last on 2015-11-20.
    std::snprintf(night, sizeof night, "%04d-%02d-%02d", 2015 + n / 336, 1 + n / 28 % 12, 1 + n % 28);
    d.project_nights.push_back({.session_id = n + 1, .night = std::string(night), .site_name = "Backyard",
                                .setup_name = "RC8 rig", .lights = 20, .assessed_lights = 16, .usable_lights = 12,
                                .excluded_lights = 4, .seconds_total = 6000.0, .seconds_usable = 3600.0,
                                .filters = "Ha, OIII"});
    matching::Requirement group{.night = std::string(night), .instrument = "ASI2600MM",
                                .filter = std::string(names[n % names.size()]), .exposure_seconds = 300.0};
    group.matches = {{.kind = "dark", .frames = 20, .status = "ok"}, {.kind = "flat", .frames = 3, .status = "short"}};
    // Limits the calibration groups to the first 60 nights, which gives each of the 12 filters
    // five groups, each with a complete dark and a short flat match.
    if (n < 60) d.calibration_groups.push_back(group);
  }
  // The causes add up to 1,200 frames, matching 4 excluded lights on each of 300 nights and 100
  // for each of 12 filters.
  d.exclusion_causes = {{.key = "outside_window", .frames = 800, .seconds = 240000.0, .nights = 200},
                        {.key = "manual", .frames = 400, .seconds = 120000.0, .nights = 100}};
  return d;
}

void BM_AnalysisSetDetail(benchmark::State& state) {
  ProjectAnalysisPanel panel;
  panel.resize(1200, 900);
  const project_detail::ProjectDetail detail = big_detail();
  const std::map<std::string, std::string> techniques = {{"Ha", "ha"}, {"OIII", "o3"}, {"SII", "s2"}};
  // Hands over the same detail each time, so from the second round on the cost includes replacing
  // what the panel already shows.
  for (auto _ : state) panel.set_detail(detail, techniques);
  state.counters["nights"] = static_cast<double>(panel.night_rows().size());
}
BENCHMARK(BM_AnalysisSetDetail)->Unit(benchmark::kMillisecond);

}  // namespace
