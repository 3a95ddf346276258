// The planner page on a generated catalogue of 100,000 frames in 3,000 capture blocks and 1,000
// projects, none with stored coordinates, so every project is positioned from its raw lights:
// the reads of a reload beside a bare read of the positioned lights, one night read-out beside
// BM_WholeNight, and one step of the time slider.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateEdit>
#include <QSlider>

#include <filesystem>
#include <memory>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/planning/planner_inputs.hpp"
#include "generated_archive.hpp"
#include "platform/settings.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/theme/theme.hpp"
#include "util/json.hpp"
#include "whole_night.hpp"

using namespace corvane;

namespace {

class Archive {
 public:
  Archive() {
    db::session_scope(store_.engine(), [](db::Session& s) {
      bench::fill_archive(s, {.projects = 1000});
      // Raw lights point at their project, a little apart; no project keeps coordinates.
      s.exec("UPDATE project SET ra = NULL, dec = NULL");
      s.exec(
          "UPDATE frame SET frame_ra_deg = (project_id * 7 % 360) + (id % 11) * 0.01,"
          " frame_dec_deg = (project_id % 120) - 60 + (id % 7) * 0.01 WHERE project_id IS NOT NULL");
      db::FilterDefinition duo{
          .raw_name = "Duo 7nm",
          .kind = "dual",
          .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}},
                                Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, duo);
    });
  }
  const std::shared_ptr<db::Engine>& engine() const { return store_.engine(); }

 private:
  bench::TempCatalogue store_{"planner"};
};

Archive& archive() {
  static Archive instance;
  return instance;
}

void BM_WholeNight(benchmark::State& state) { bench_night::whole_night(state); }
BENCHMARK(BM_WholeNight)->Unit(benchmark::kMillisecond);

// Everything a reload reads, in its one session.
void BM_ReloadReads(benchmark::State& state) {
  const auto& engine = archive().engine();
  planner_inputs::Choices choices;
  for (auto _ : state) {
    choices = db::session_scope(engine, [](db::Session& s) { return planner_inputs::read_choices(s); });
    benchmark::DoNotOptimize(choices);
  }
  state.counters["projects"] = static_cast<double>(choices.projects.size());
  state.counters["sites"] = static_cast<double>(choices.sites.size());
  state.counters["filters"] = static_cast<double>(choices.filters.size());
}
BENCHMARK(BM_ReloadReads)->Unit(benchmark::kMillisecond);

// The project positions alone: every project's median pointing in one grouped read.
void BM_ProjectPositions(benchmark::State& state) {
  const auto& engine = archive().engine();
  const std::vector<int64_t> ids = db::session_scope(engine, [](db::Session& s) {
    std::vector<int64_t> out;
    for (const auto& row : s.query("SELECT id FROM project ORDER BY id")) out.push_back(row.integer(0));
    return out;
  });
  size_t found = 0;
  for (auto _ : state) {
    db::session_scope(engine, [&](db::Session& s) {
      const auto centres = planner_inputs::light_centres(s, ids);
      found = centres.size();
      benchmark::DoNotOptimize(centres);
    });
  }
  state.counters["positioned"] = static_cast<double>(found);
}
BENCHMARK(BM_ProjectPositions)->Unit(benchmark::kMillisecond);

// The yardstick of the positions: the bare rows they are computed from.
void BM_BarePositionSelect(benchmark::State& state) {
  const auto& engine = archive().engine();
  const query::Sql sql = query::Sql(
                             "SELECT frame.project_id, frame.frame_ra_deg, frame.frame_dec_deg FROM frame"
                             " WHERE frame.project_id IS NOT NULL AND frame.frame_ra_deg IS NOT NULL"
                             " AND frame.frame_dec_deg IS NOT NULL AND ") +
                         raw_data::raw_lights();
  int64_t rows = 0;
  for (auto _ : state) {
    db::session_scope(engine, [&](db::Session& s) {
      double sum = 0.0;
      rows = 0;
      s.each(sql.text, sql.params, [&](const db::Row& row) {
        sum += static_cast<double>(row.integer(0)) + row.real(1) + row.real(2);
        ++rows;
      });
      benchmark::DoNotOptimize(sum);
    });
  }
  state.counters["lights"] = static_cast<double>(rows);
}
BENCHMARK(BM_BarePositionSelect)->Unit(benchmark::kMillisecond);

// A page reloaded on the catalogue: Munich-like first site, the first project, the Duo.
ui::planning::PlannerPage& page() {
  static ui::planning::PlannerPage* instance = [] {
    auto* made = new ui::planning::PlannerPage(nullptr, archive().engine());
    made->resize(1400, 1600);
    made->date()->setDate(QDate(2025, 12, 20));
    made->reload();
    made->filter()->setCurrentIndex(made->filter()->findText(QStringLiteral("Duo 7nm")));
    made->show();
    QApplication::processEvents();
    return made;
  }();
  return *instance;
}

// One night read-out: the settings read, `evaluate`, the cards, the chart and the caption.
void BM_Recompute(benchmark::State& state) {
  ui::planning::PlannerPage& planner = page();
  for (auto _ : state) {
    planner.recompute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["cards"] = static_cast<double>(planner.window_cards().size());
}
BENCHMARK(BM_Recompute)->Unit(benchmark::kMillisecond);

// One step of the time slider: the read-out cells and the chart's cursor, no recomputation;
// with `repaint` also the repaint the step causes (the chart and the cells of a 1400 × 1600 page).
void BM_SliderStep(benchmark::State& state) {
  ui::planning::PlannerPage& planner = page();
  planner.recompute();
  QApplication::processEvents();
  const bool repaint = state.range(0) != 0;
  int minute = 0;
  for (auto _ : state) {
    minute = (minute + 2) % 1440;
    planner.time_slider()->setValue(minute);
    if (repaint) QApplication::processEvents();
  }
}
BENCHMARK(BM_SliderStep)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "corvane-bench-planner";
  std::filesystem::create_directories(scratch);
  platform::set_settings_file(scratch / "settings.ini");
  QApplication app(argc, argv);
  ui::theme::apply(app, QStringLiteral("dark"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
