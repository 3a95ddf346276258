// The Calibration workspace's `reload` on the interface thread over the generated archive of
// 100,000 frames (80,000 lights, 10,000 darks, 10,000 flats) with 5,000 bias frames and 5,000
// dark flats added and a stored pixel measurement on 1,000 calibration frames, built once per
// process (target: within 300 ms). Choosing another camera afterwards must run no catalogue
// statement: every statement on the page's connection is counted through the SQLite trace hook
// and reported as "statements" (the reload's count beside it shows the counter works).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QListWidget>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "calibration_archive.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/matching.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "ui/calibration/calibration_page.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int ADDED_BIAS = 5000;
constexpr int ADDED_DARK_FLATS = 5000;
constexpr int MEASURED = 1000;

class Catalogue {
 public:
  Catalogue() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-calibration-page-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [](db::Session& s) {
      bench::fill_archive(s);
      bench::add_calibration(s, ADDED_BIAS, ADDED_DARK_FLATS,
                             "id IN (SELECT id FROM frame WHERE frame_type IN ('dark', 'bias') ORDER BY id LIMIT " +
                                 std::to_string(MEASURED) + ")");
    });
  }
  ~Catalogue() {
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

// Counts the statements run on the connection the page's sessions take while it lives: on one
// thread the pool hands the same idle connection back to every session.
class StatementCounter {
 public:
  StatementCounter() {
    db::Session session(db::init());
    handle_ = session.connection().handle();
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCounter::on_trace, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
  StatementCounter(const StatementCounter&) = delete;
  StatementCounter& operator=(const StatementCounter&) = delete;
  int count() const { return count_; }

 private:
  static int on_trace(unsigned, void* self, void*, void* text) {
    const char* sql = static_cast<const char*>(text);
    if (!sql || sql[0] != '-' || sql[1] != '-') ++static_cast<StatementCounter*>(self)->count_;
    return 0;
  }
  sqlite3* handle_ = nullptr;
  int count_ = 0;
};

const Catalogue& catalogue() {
  static const Catalogue c;
  return c;
}

}  // namespace

static void BM_CalibrationPageReload(benchmark::State& state) {
  catalogue();
  ui::calibration::CalibrationPage page;
  page.resize(1400, 900);
  page.show();
  page.reload();
  for (auto _ : state) page.reload();
  state.counters["cameras"] = page.camera_list->count();
  state.counters["coverage_rows"] = page.count();
  state.counters["dark_sets"] = page.dark_model->rowCount();
  state.counters["suspects"] = page.checks_model->rowCount();
}
BENCHMARK(BM_CalibrationPageReload)->Unit(benchmark::kMillisecond);

static void BM_ChoosingAnotherCamera(benchmark::State& state) {
  catalogue();
  ui::calibration::CalibrationPage page;
  page.resize(1400, 900);
  page.show();
  int reload_statements = 0;
  {
    StatementCounter counter;
    page.reload();
    reload_statements = counter.count();
  }
  StatementCounter counter;
  int row = 0;
  for (auto _ : state) {
    row = (row + 1) % page.camera_list->count();
    page.camera_list->setCurrentRow(row);
  }
  state.counters["statements"] = counter.count();
  state.counters["reload_statements"] = reload_statements;
}
BENCHMARK(BM_ChoosingAnotherCamera)->Unit(benchmark::kMillisecond);

// The catalogue reads of a reload on their own: the pool with the measured series in one pass
// (as the page reads them), the pool alone, the light groups, and the series alone.
static void BM_PoolAndSeries(benchmark::State& state) {
  catalogue();
  for (auto _ : state) {
    db::session_scope([](db::Session& s) {
      benchmark::DoNotOptimize(matching::pool_and_series(s, exclusions::exclusions(s)));
    });
  }
}
BENCHMARK(BM_PoolAndSeries)->Unit(benchmark::kMillisecond);

static void BM_Pool(benchmark::State& state) {
  catalogue();
  for (auto _ : state) {
    db::session_scope([](db::Session& s) { benchmark::DoNotOptimize(matching::pool(s, exclusions::exclusions(s))); });
  }
}
BENCHMARK(BM_Pool)->Unit(benchmark::kMillisecond);

static void BM_LightGroups(benchmark::State& state) {
  catalogue();
  const auto pool = db::session_scope([](db::Session& s) { return matching::pool(s); });
  for (auto _ : state) {
    db::session_scope([&](db::Session& s) { benchmark::DoNotOptimize(matching::requirements(s, pool, false)); });
  }
}
BENCHMARK(BM_LightGroups)->Unit(benchmark::kMillisecond);

// The matching of every light group against the pool, without the reads.
static void BM_MatchGroups(benchmark::State& state) {
  catalogue();
  const auto [pool, groups] = db::session_scope([](db::Session& s) {
    auto read = matching::pool(s);
    return std::pair(read, matching::requirements(s, read, false));
  });
  for (auto _ : state) {
    matching::GroupMatcher matcher(pool);
    for (const matching::Requirement& group : groups) benchmark::DoNotOptimize(matcher.matches(group));
  }
  state.counters["groups"] = static_cast<double>(groups.size());
}
BENCHMARK(BM_MatchGroups)->Unit(benchmark::kMillisecond);

static void BM_Suspects(benchmark::State& state) {
  catalogue();
  for (auto _ : state) {
    db::session_scope([](db::Session& s) { benchmark::DoNotOptimize(exclusions::suspects(s)); });
  }
}
BENCHMARK(BM_Suspects)->Unit(benchmark::kMillisecond);
