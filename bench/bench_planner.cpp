// The planner page on a generated catalogue of 100,000 frames in 3,000 capture blocks and 1,000
// projects, none with stored coordinates, so every project is positioned from its raw lights:
// the reads of a reload beside a bare read of the positioned lights, one night read-out beside
// BM_WholeNight, and one step of the time slider. The two background runs from the press to
// `work.finished` beside the domain call they run (the year's roadmap of 2028, the 92 nights
// around July), each with the interface thread's CPU time of the run ("gui_ms": the request,
// every progress report, applying the result and the repaints it causes), and the paints one
// run causes ("card_paints" of the month cards, "other_paints" of every other widget).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <ctime>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bench_catalogue.hpp"
#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/planning/planner_inputs.hpp"
#include "domain/planning/planning_rank.hpp"
#include "domain/planning/project_schedule.hpp"
#include "domain/sky/settings.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_heatmap.hpp"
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

// Reads the bare position rows of `from` (a table or an index named with it) as often as asked.
void bare_positions(benchmark::State& state, const std::string& from, const std::string& condition) {
  const auto& engine = archive().engine();
  const query::Sql sql = query::Sql("SELECT frame.project_id, frame.frame_ra_deg, frame.frame_dec_deg FROM " + from +
                                    " WHERE " + condition +
                                    "frame.project_id IS NOT NULL AND frame.frame_ra_deg IS NOT NULL"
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

// The yardstick of the positions: the bare rows they are computed from.
void BM_BarePositionSelect(benchmark::State& state) { bare_positions(state, "frame", ""); }
BENCHMARK(BM_BarePositionSelect)->Unit(benchmark::kMillisecond);

// The same bare rows as the positions now read them, from the frames' covering index.
void BM_BarePositionSelectIndexed(benchmark::State& state) {
  bare_positions(state, "frame INDEXED BY ix_frame_file_evidence", "frame.id IS NOT NULL AND ");
}
BENCHMARK(BM_BarePositionSelectIndexed)->Unit(benchmark::kMillisecond);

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

// CPU time of the calling thread, in milliseconds.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Counts the paints of the month cards and of everything else while it lives.
class PaintCount : public QObject {
 public:
  PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
  PaintCount(const PaintCount&) = delete;
  PaintCount& operator=(const PaintCount&) = delete;
  int cards = 0;
  int others = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++(qobject_cast<ui::planning::MonthIsland*>(watched) ? cards : others);
    return false;
  }
};

// Presses `action` and runs the interface thread's events until the run's thread has ended;
// the interface thread's CPU milliseconds of the run.
double run_to_end(QPushButton* action, const std::function<QThread*()>& thread) {
  const double before = thread_cpu_ms();
  action->click();
  while (thread() != nullptr) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return thread_cpu_ms() - before;
}

// The paints one more run causes, as counters.
void count_paints(benchmark::State& state, QPushButton* action, const std::function<QThread*()>& thread) {
  const PaintCount paints;
  run_to_end(action, thread);
  state.counters["card_paints"] = paints.cards;
  state.counters["other_paints"] = paints.others;
}

night::WindowSettings window_of(const ui::planning::planner::SiteChoice& site) {
  return db::session_scope(archive().engine(), [&site](db::Session& s) {
    return settings::load(s).for_site(site.sqm, site.threshold_broadband, site.threshold_narrowband).window();
  });
}

constexpr int ROADMAP_YEAR = 2028;

// The roadmap tab on 2028 (its year button exists until 2031) and the Duo.
ui::planning::PlannerPage& roadmap_page() {
  ui::planning::PlannerPage& planner = page();
  planner.schedule_filter()->setCurrentIndex(planner.schedule_filter()->findText(QStringLiteral("Duo 7nm")));
  planner.schedule_year_buttons().at(ROADMAP_YEAR)->click();
  return planner;
}

// With `shown` 0 the page is hidden during the runs, so "gui_ms" holds the handlers alone,
// without the repaints a run causes.
void BM_RoadmapYearRun(benchmark::State& state) {
  ui::planning::PlannerPage& planner = roadmap_page();
  planner.results_tabs()->setCurrentIndex(planner.schedule_tab_index());
  planner.setVisible(state.range(0) != 0);
  double gui_ms = 0.0;
  for (auto _ : state)
    gui_ms += run_to_end(planner.schedule_action(), [&planner] { return planner.schedule_thread(); });
  state.counters["gui_ms"] = gui_ms / static_cast<double>(state.iterations());
  count_paints(state, planner.schedule_action(), [&planner] { return planner.schedule_thread(); });
  state.counters["nights"] = planner.schedule_result() ? static_cast<double>(planner.schedule_result()->nights.size()) : 0.0;
}
BENCHMARK(BM_RoadmapYearRun)->ArgName("shown")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The worker's own computation of the same year.
void BM_RoadmapYearDomain(benchmark::State& state) {
  namespace ps = project_schedule;
  namespace planner_ns = ui::planning::planner;
  ui::planning::PlannerPage& planner = roadmap_page();
  const auto target = planner.schedule_matches()->currentData().value<planner_ns::TargetChoice>();
  const auto site = planner.schedule_site()->currentData().value<planner_ns::SiteChoice>();
  const auto filter = planner.schedule_filter()->currentData().value<planner_ns::FilterChoice>();
  const std::string name = planner.schedule_filter()->currentText().toStdString();
  const ps::ScheduleRequest request(
      {.latitude = site.latitude,
       .longitude = site.longitude,
       .sqm = site.sqm,
       .ra_deg = target.ra_deg,
       .dec_deg = target.dec_deg,
       .start_date = QDate(ROADMAP_YEAR, 1, 1),
       .end_date = QDate(ROADMAP_YEAR, 12, 31),
       .goals = {ps::OpenGoal({.goal_id = -1,
                               .kind = std::string(ps::KIND_FILTER),
                               .label = name,
                               .target_seconds = 1.0,
                               .remaining_seconds = 1.0,
                               .options = {ps::AcquisitionOption({name, filter.kind, filter.bands})}})},
       .timezone = site.timezone,
       .settings = window_of(site)});
  for (auto _ : state) benchmark::DoNotOptimize(ps::build_schedule(request));
}
BENCHMARK(BM_RoadmapYearDomain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The calendar around 10 July 2026: 92 nights.
ui::planning::PlannerPage& july_page() {
  ui::planning::PlannerPage& planner = page();
  planner.date()->setDate(QDate(2026, 7, 10));
  return planner;
}

void BM_CalendarRun(benchmark::State& state) {
  ui::planning::PlannerPage& planner = july_page();
  planner.results_tabs()->setCurrentIndex(0);
  planner.setVisible(state.range(0) != 0);
  double gui_ms = 0.0;
  for (auto _ : state)
    gui_ms += run_to_end(planner.calendar()->action, [&planner] { return planner.calendar_thread(); });
  state.counters["gui_ms"] = gui_ms / static_cast<double>(state.iterations());
  count_paints(state, planner.calendar()->action, [&planner] { return planner.calendar_thread(); });
  state.counters["nights"] = static_cast<double>(planner.calendar()->heatmap->values().size());
}
BENCHMARK(BM_CalendarRun)->ArgName("shown")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// `rank_nights` of the same nights.
void BM_CalendarDomain(benchmark::State& state) {
  namespace planner_ns = ui::planning::planner;
  ui::planning::PlannerPage& planner = july_page();
  const auto target = planner.matches()->currentData().value<planner_ns::TargetChoice>();
  const auto site = planner.site()->currentData().value<planner_ns::SiteChoice>();
  const auto filter = planner.filter()->currentData().value<planner_ns::FilterChoice>();
  const auto [first, last] = planner.calendar()->range();
  const planning_rank::RankRequest request({.latitude = site.latitude,
                                            .longitude = site.longitude,
                                            .sqm = site.sqm,
                                            .ra_deg = target.ra_deg,
                                            .dec_deg = target.dec_deg,
                                            .start_date = first,
                                            .end_date = last,
                                            .bands = filter.bands,
                                            .timezone = site.timezone,
                                            .settings = window_of(site),
                                            .combination = planning_rank::BandCombination::SIMULTANEOUS});
  for (auto _ : state) benchmark::DoNotOptimize(planning_rank::rank_nights(request));
}
BENCHMARK(BM_CalendarDomain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
