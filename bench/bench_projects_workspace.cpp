// The Projects workspace on a generated catalogue of 100,000 frames in 3,000 capture blocks and
// 1,000 projects, plus a project of 5,000 lights in 50 nights, one of 300 lights and one night of
// 500 lights at a described site, built once per process on the process-wide catalogue (the
// "Target and field" tab reads that one).
// Targets: the rollup within 100 ms; landing 1,000 changed rows in the rail within 150 ms and
// identical rows within 5 ms; the dossier's reload of the 5,000-light project within 400 ms and
// within 1.25 times its bare domain reads (BM_DossierReload/5000 against BM_DossierBareReads/5000),
// of the 300-light project within 100 ms; a status click within 20 ms; showing a night of 500
// lights within 30 ms and within 1.5 times the bare retrospect (BM_ShowNight against
// BM_RetrospectBare); 300 night cards within 150 ms; a reload's strip and overview rendering within
// 10 ms; a 24-panel Panels tab within 10 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/project_summaries.hpp"
#include "domain/projects/readiness.hpp"
#include "domain/projects/subframe_rows.hpp"
#include "domain/sky/settings.hpp"
#include "generated_archive.hpp"
#include "platform/paths.hpp"
#include "ui/projects/project_browser.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_panels.hpp"
#include "ui/projects/project_summary_worker.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("corvane-bench-projects-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) {
      bench::fill_archive(s, {.projects = 1000});
      db::FilterDefinition ha{.raw_name = "Bench Ha",
                              .kind = "narrowband",
                              .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, ha);
      db::ObservingSite site{
          .name = "Bench Site", .latitude = 48.1, .longitude = 11.6, .sqm = 21.3, .timezone = "Europe/Berlin"};
      db::insert(s, site);
      big_ = project(s, "Bench Big", 50, 100, site.id);
      small_ = project(s, "Bench Small", 10, 30, site.id);
      const int64_t night_project = project(s, "Bench Night", 1, 500, site.id);
      night_block_ = s.query_one("SELECT id FROM session WHERE project_id = ?", {night_project})->integer(0);
    });
  }
  ~Archive() {
    db::reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  int64_t big() const { return big_; }
  int64_t small() const { return small_; }
  int64_t night_block() const { return night_block_; }

 private:
  // `nights` nights of `per_night` lights through the described Ha filter at M 42.
  static int64_t project(db::Session& s, const std::string& name, int nights, int per_night, int64_t site) {
    const int64_t volume = s.query_one("SELECT id FROM storage_location ORDER BY id LIMIT 1")->integer(0);
    db::Project p{.name = name};
    db::insert(s, p);
    char night[16], stamp[40];
    for (int n = 0; n < nights; ++n) {
      std::snprintf(night, sizeof night, "2018-%02d-%02d", 1 + n / 28 % 12, 1 + n % 28);
      db::ObservingSession block{.project_id = p.id,
                                 .session_date = std::string(night),
                                 .instrument = "ZWO ASI2600MM Pro",
                                 .telescope = "RC8",
                                 .focal_length_mm = 1624.0,
                                 .filter_name = "Bench Ha",
                                 .site_id = site};
      db::insert(s, block);
      for (int f = 0; f < per_night; ++f) {
        const int minutes = 19 * 60 + f * 1;
        std::snprintf(stamp, sizeof stamp, "%sT%02d:%02d:%02d+00:00", night, minutes / 60 % 24, minutes % 60, f % 60);
        db::Frame frame{.session_id = block.id,
                        .project_id = p.id,
                        .storage_location_id = volume,
                        .relative_path = name + "/" + std::to_string(n) + "/" + std::to_string(f) + ".fits",
                        .captured_at = std::string(stamp),
                        .frame_type = "light",
                        .exposure_seconds = 60.0,
                        .filter = "Bench Ha",
                        .object = "M 42",
                        .frame_ra_deg = 83.82,
                        .frame_dec_deg = -5.39};
        db::insert(s, frame);
      }
    }
    return p.id;
  }

  std::filesystem::path dir_;
  std::shared_ptr<db::Engine> engine_;
  int64_t big_ = 0, small_ = 0, night_block_ = 0;
};

Archive& archive() {
  static Archive instance;
  return instance;
}

// --- rail -------------------------------------------------------------------------------------

void BM_Rollup(benchmark::State& state) {
  const RollupReader read = visible_projects(archive().engine());
  size_t rows = 0;
  for (auto _ : state) {
    Rollup r = read();
    rows = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Rollup)->Unit(benchmark::kMillisecond);

// Every landing gets rows that differ from the last (arg 1) or the same rows again (arg 0).
void BM_RailLanding(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  const Rollup rows = visible_projects(archive().engine())();
  Rollup other = rows;
  for (auto& row : other) row.integration_seconds += 60.0;
  ProjectBrowser rail(nullptr, [] { return Rollup{}; });
  rail.resize(288, 900);
  rail.show();
  emit rail.loader->finished(rows);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    emit rail.loader->finished(changed && flip ? other : rows);
    benchmark::DoNotOptimize(rail.model->rowCount());
  }
  rail.shutdown();
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_RailLanding)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// --- dossier ----------------------------------------------------------------------------------

int64_t project_of(int lights) { return lights >= 5000 ? archive().big() : archive().small(); }

void BM_DossierReload(benchmark::State& state) {
  ProjectDetailPage page(nullptr, archive().engine());
  page.set_talix_enabled(true);
  page.resize(1100, 900);
  page.show();
  page.show_project(project_of(static_cast<int>(state.range(0))));
  for (auto _ : state) page.reload();
  state.counters["lights"] = static_cast<double>(page.detail()->lights);
  page.shutdown();
}
BENCHMARK(BM_DossierReload)->Arg(5000)->Arg(300)->Unit(benchmark::kMillisecond);

// The same domain reads as a reload, with the restored night's review and the Target and field
// tab's own framing, and nothing shown.
void BM_DossierBareReads(benchmark::State& state) {
  const int64_t id = project_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int64_t latest = 0;
    db::session_scope(archive().engine(), [&](db::Session& s) {
      const auto panels = mosaic::panel_ids(s, id);
      const auto d = project_detail::detail(s, id, panels);
      const auto nights = activity::session_activity(s, std::nullopt, id);
      const auto rows = subframe_rows::light_rows(s, id, nights.back().session_ids);
      const auto framing = field_of_view::framing(s, id, panels);
      const auto techniques = project_summaries::project_techniques(s, id);
      std::vector<std::string> names;
      for (const auto& filter : d->filters) names.push_back(filter.filter_name);
      const auto filter_techniques = project_summaries::filter_techniques(s, names);
      const auto inventory = filters::filter_descriptions(s);
      const auto lines = capture_goals::project_signal_lines(inventory, names);
      std::optional<readiness::ProjectReadiness> ready;
      if (framing) ready = readiness::readiness(s, *d, *framing, panels, inventory);
      latest = d->project_nights.back().session_id;
      benchmark::DoNotOptimize(rows);
      benchmark::DoNotOptimize(ready);
      benchmark::DoNotOptimize(filter_techniques);
      benchmark::DoNotOptimize(lines);
      benchmark::DoNotOptimize(techniques);
    });
    // The restored night's review, as the Nights tab reads it.
    db::session_scope(archive().engine(), [&](db::Session& s) {
      auto night = retrospect::retrospect(s, latest, settings::load(s));
      benchmark::DoNotOptimize(night);
    });
    // The Target and field tab's own framing.
    db::session_scope(archive().engine(), [&](db::Session& s) {
      auto framing = field_of_view::framing(s, id, {});
      benchmark::DoNotOptimize(framing);
    });
  }
}
BENCHMARK(BM_DossierBareReads)->Arg(5000)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_StatusClick(benchmark::State& state) {
  ProjectDetailPage page(nullptr, archive().engine());
  page.resize(1100, 900);
  page.show_project(archive().big());
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    page.status_selector->button(flip ? QStringLiteral("inactive") : QStringLiteral("active"))->click();
  }
}
BENCHMARK(BM_StatusClick)->Unit(benchmark::kMillisecond);

// --- nights, overview and panels --------------------------------------------------------------

void BM_ShowNight(benchmark::State& state) {
  ProjectNights nights(nullptr, nullptr, archive().engine());
  const auto records = db::session_scope(archive().engine(), [](db::Session& s) {
    const int64_t project = *db::get<db::ObservingSession>(s, archive().night_block())->project_id;
    return project_nights::nights(s, {project}, false);
  });
  nights.render_cards(records, {}, {"Ha"});
  for (auto _ : state) nights.show_night(archive().night_block());
  state.counters["lights"] = static_cast<double>(records.front().lights);
}
BENCHMARK(BM_ShowNight)->Unit(benchmark::kMillisecond);

void BM_RetrospectBare(benchmark::State& state) {
  for (auto _ : state) {
    db::session_scope(archive().engine(), [&](db::Session& s) {
      auto night = retrospect::retrospect(s, archive().night_block(), settings::load(s));
      benchmark::DoNotOptimize(night);
    });
  }
}
BENCHMARK(BM_RetrospectBare)->Unit(benchmark::kMillisecond);

project_nights::ProjectNight card_record(int i) {
  return {.session_id = i,
          .night = "2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
          .site_name = "Bench Site",
          .setup_name = "RC8 rig",
          .lights = 40,
          .assessed_lights = 40,
          .usable_lights = 30,
          .excluded_lights = 10,
          .seconds_total = 2400.0 + i,
          .seconds_usable = 1800.0,
          .filters = "Ha, OIII",
          .analysis_lines = {"Ha", "OIII"},
          .first_captured_at = "2024-03-01T20:30:00",
          .last_captured_at = "2024-03-02T01:55:00",
          .timezone = "Europe/Berlin"};
}

// With arg 1 the event loop runs between two renderings, untimed, as it does between two reloads in
// the application; with arg 0 every card's pending polish and layout requests stay queued, and each
// widget torn down at the next rendering searches them all.
void BM_NightCards(benchmark::State& state) {
  const bool event_loop = state.range(0) == 1;
  ProjectNights nights(nullptr, nullptr, archive().engine());
  nights.set_talix_enabled(false);  // the cards alone, no review read
  std::vector<project_nights::ProjectNight> records;
  for (int i = 0; i < 300; ++i) records.push_back(card_record(i));
  const std::map<std::string, std::string> techniques{{"Ha", "ha"}, {"OIII", "o3"}};
  for (auto _ : state) {
    nights.render_cards(records, techniques, {"Ha", "OIII"});
    if (event_loop) {
      state.PauseTiming();
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["cards"] = static_cast<double>(nights.cards().size());
}
BENCHMARK(BM_NightCards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OverviewRender(benchmark::State& state) {
  const auto [detail, framing] = db::session_scope(archive().engine(), [](db::Session& s) {
    return std::pair(*project_detail::detail(s, archive().big()), field_of_view::framing(s, archive().big()));
  });
  ProjectOverview overview;
  overview.set_talix_enabled(true);
  overview.resize(1100, 900);
  for (auto _ : state) overview.render(detail, framing, std::nullopt);
  state.counters["nights"] = static_cast<double>(detail.project_nights.size());
}
BENCHMARK(BM_OverviewRender)->Unit(benchmark::kMillisecond);

void BM_PanelsTab(benchmark::State& state) {
  mosaic::MosaicSummary m{.project_id = 1, .name = "Bench Mosaic"};
  for (int i = 0; i < 24; ++i) {
    mosaic::PanelStanding p;
    p.summary.project_id = i + 2;
    p.summary.name = "Panel " + std::to_string(i + 1);
    p.summary.integration_seconds = 3600.0 * (1 + i % 7);
    p.summary.nights = 3;
    p.summary.last_night = "2024-09-10";
    p.goals = {{.goal_id = i, .kind = "filter", .label = "Ha", .target_seconds = 18000.0,
                .achieved_seconds = p.summary.integration_seconds}};
    m.panels.push_back(std::move(p));
  }
  ProjectPanels panels;
  panels.resize(900, 700);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    m.panels.front().summary.nights = flip ? 3 : 4;  // a new summary each time, as a reload gives
    panels.set_summary(m);
  }
}
BENCHMARK(BM_PanelsTab)->Unit(benchmark::kMillisecond);

}  // namespace

