// The Quarantine page's `reload` on the interface thread over 100,000 assessed raw lights of the
// generated archive (every raw light judged on one or two lines, some usable, some not), beside a
// bare SQLite pass over the six pot columns of every raw light. Targets: reload within 600 ms and
// at most 3 × the bare pass.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <random>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/tidying/quarantine.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "ui/quarantine/quarantine_page.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int ASSESSED = 100000;

class QuarantineCatalogue {
 public:
  QuarantineCatalogue() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-quarantine-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [](db::Session& s) {
      bench::fill_archive(s, {.frames = 130000, .blocks = 3900});
      const query::Sql lights = raw_data::raw_lights("frame");
      // Two lines on every second light; each line usable except every seventh, every eleventh.
      s.exec(
          "UPDATE frame SET analysis_status_source = 'talix_window', analysis_detail = CASE WHEN id % 2 = 0 THEN"
          " json_object('lines', json_array(json_object('line', 'Ha', 'usable', json(CASE WHEN id % 7 = 0 THEN"
          " 'false' ELSE 'true' END), 'bandwidth_nm', 7.0), json_object('line', 'OIII', 'usable', json(CASE WHEN"
          " id % 11 = 0 THEN 'false' ELSE 'true' END), 'bandwidth_nm', 7.0))) ELSE json_object('lines',"
          " json_array(json_object('line', 'Ha', 'usable', json(CASE WHEN id % 7 = 0 THEN 'false' ELSE 'true' END),"
          " 'bandwidth_nm', 3.0))) END WHERE id IN (SELECT id FROM frame WHERE " +
              lights.text + " ORDER BY id LIMIT " + std::to_string(ASSESSED) + ")",
          lights.params);
      s.exec("UPDATE frame SET quarantined_at = '2025-01-01T00:00:00+00:00' WHERE id % 13 = 0");
    });
  }
  ~QuarantineCatalogue() {
    db::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

const QuarantineCatalogue& catalogue() {
  static const QuarantineCatalogue c;
  return c;
}

}  // namespace

static void BM_QuarantinePageReload(benchmark::State& state) {
  catalogue();
  ui::quarantine::QuarantinePage page;
  page.resize(1400, 900);
  page.show();
  page.reload();
  for (auto _ : state) page.reload();
  state.counters["sets"] = page.count();
}
BENCHMARK(BM_QuarantinePageReload)->Unit(benchmark::kMillisecond);

static void BM_BarePotColumnsPass(benchmark::State& state) {
  catalogue();
  const query::Sql lights = raw_data::raw_lights("f");
  const std::string sql =
      "SELECT f.id, f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail, f.quarantined_at"
      " FROM frame AS f WHERE " +
      lights.text;
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    db::session_scope([&](db::Session& s) { s.each(sql, lights.params, [&](const db::Row&) { ++rows; }); });
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BarePotColumnsPass)->Unit(benchmark::kMillisecond);

// The two domain reads of a reload on their own.
static void BM_PotSummary(benchmark::State& state) {
  catalogue();
  for (auto _ : state) {
    db::session_scope([&](db::Session& s) { benchmark::DoNotOptimize(quarantine_pots::summary(s)); });
  }
}
BENCHMARK(BM_PotSummary)->Unit(benchmark::kMillisecond);

static void BM_WorkingSets(benchmark::State& state) {
  catalogue();
  for (auto _ : state) {
    db::session_scope([&](db::Session& s) { benchmark::DoNotOptimize(quarantine::working_sets(s)); });
  }
}
BENCHMARK(BM_WorkingSets)->Unit(benchmark::kMillisecond);
