// Two costs of the assessment area's read and repair paths.
//
// The one-time position refresh over 100,000 stored headers beside a loop that only selects
// and parses the same `raw_header` values in the same batches (the refresh may take at most
// 1.5 times as long). 1,000 blocks of 100 lights; ten of them carry a plate solution in radians
// whose position was stored as degrees, so 1,000 positions change and ten blocks are withdrawn.
//
// The retrospect of one block of 500 assessed duo-band lights in one night, beside the whole
// modelled night as the night model's own benchmark computes it (the retrospect may take at
// most that plus 20 ms, as the stacking preview runs one per night on the GUI thread).
// Fixtures are built once per process in a temporary folder.
//
// The stacking tab over the preview's project: its reload, a checkbox change and a reviewed
// output plan shown (below).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <QDate>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/position_refresh.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "domain/sky/night.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/stacking/stacking_plan_panel.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int BLOCKS = 1000;
constexpr int PER_BLOCK = 100;
constexpr int MOVED_BLOCKS = 10;
constexpr int SESSION_LIGHTS = 500;
constexpr double RAD = std::numbers::pi / 180.0;

fs::path temp_folder(const std::string& name) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

std::string stamp(const std::string& night, int seconds_after_1700) {
  const int64_t start = parse_iso(night + "T17:00:00+00:00")->epoch_us;
  return iso_utc(start + int64_t{seconds_after_1700} * 1'000'000);
}

// The header a capture program writes for a light, some forty keywords.
Json light_header(const std::string& date_obs, double ra, double dec, int seq) {
  return Json{{"SIMPLE", true},
              {"BITPIX", 16},
              {"NAXIS", 2},
              {"NAXIS1", 6248},
              {"NAXIS2", 4176},
              {"EXTEND", true},
              {"BZERO", 32768},
              {"BSCALE", 1},
              {"IMAGETYP", "LIGHT"},
              {"EXPOSURE", 180.0},
              {"EXPTIME", 180.0},
              {"DATE-LOC", date_obs.substr(0, 19)},
              {"DATE-OBS", date_obs.substr(0, 19)},
              {"XBINNING", 1},
              {"YBINNING", 1},
              {"GAIN", 100},
              {"OFFSET", 50},
              {"EGAIN", 0.25},
              {"XPIXSZ", 3.76},
              {"YPIXSZ", 3.76},
              {"INSTRUME", "ZWO ASI2600MM Pro"},
              {"SET-TEMP", -10.0},
              {"CCD-TEMP", -10.1},
              {"READOUTM", "Normal"},
              {"BAYERPAT", "RGGB"},
              {"TELESCOP", "Esprit 100"},
              {"FOCALLEN", 550.0},
              {"FOCRATIO", 5.5},
              {"RA", ra},
              {"DEC", dec},
              {"CENTALT", 45.2},
              {"CENTAZ", 180.4},
              {"AIRMASS", 1.41},
              {"PIERSIDE", "WEST"},
              {"SITEELEV", 520.0},
              {"SITELAT", 48.1},
              {"SITELONG", 11.6},
              {"FWHEEL", "ZWO EFW"},
              {"FILTER", "Duo"},
              {"FOCNAME", "ZWO EAF"},
              {"FOCPOS", 4312 + seq},
              {"FOCUSPOS", 4312 + seq},
              {"FOCTEMP", 3.5},
              {"OBJECT", "M 42"},
              {"OBJCTRA", "05 35 17"},
              {"OBJCTDEC", "-05 23 24"},
              {"OBJCTROT", 92.1},
              {"SWCREATE", "N.I.N.A. 3.1.2.9001"}};
}

// A gnomonic plate solution written in radians, centred on the position given in degrees.
void add_radian_solution(Json& header, double ra, double dec) {
  header["CTYPE1"] = "RA---TAN";
  header["CTYPE2"] = "DEC--TAN";
  header["CRVAL1"] = ra * RAD;
  header["CRVAL2"] = dec * RAD;
  header["CRPIX1"] = 3124.5;
  header["CRPIX2"] = 2088.5;
  header["CD1_1"] = -3.9e-4 * RAD;
  header["CD1_2"] = 0.0;
  header["CD2_1"] = 0.0;
  header["CD2_2"] = 3.9e-4 * RAD;
  header["CUNIT1"] = "rad";
  header["CUNIT2"] = "rad";
}

class Catalogue {
 public:
  explicit Catalogue(const std::string& name) : dir_(temp_folder(name)) {
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
  }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;
  ~Catalogue() {
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

struct Common {
  int64_t volume = 0;
  int64_t site = 0;
  int64_t project = 0;
};

Common common(db::Session& s) {
  db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
  db::insert(s, volume);
  db::ObservingSite site{
      .name = "Backyard", .latitude = 48.1, .longitude = 11.6, .sqm = 21.3, .timezone = std::string("Europe/Berlin")};
  db::insert(s, site);
  db::FilterDefinition duo{.raw_name = "Duo",
                           .kind = "dual",
                           .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}},
                                                 Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 7.0}}})};
  db::insert(s, duo);
  db::Project project{.name = "M 42", .ra = 83.82, .dec = -5.39};
  db::insert(s, project);
  return {volume.id, site.id, project.id};
}

// --- Position refresh -------------------------------------------------------------------------

void fill_headers(const Catalogue& c) {
  db::session_scope(c.engine(), [](db::Session& s) {
    const Common ids = common(s);
    for (int block = 0; block < BLOCKS; ++block) {
      const std::string night = QDate(2025, 1, 1).addDays(block % 366).toString(Qt::ISODate).toStdString();
      db::ObservingSession session{.project_id = ids.project, .session_date = night, .site_id = ids.site};
      db::insert(s, session);
      const bool moved = block % (BLOCKS / MOVED_BLOCKS) == 0;
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        const double ra = 83.82 + seq * 1e-4;
        const double dec = -5.39 - seq * 1e-4;
        const std::string taken = stamp(night, 7200 + seq * 185);
        Json header = light_header(taken, ra, dec, seq);
        if (moved) add_radian_solution(header, ra, dec);
        const std::string name = "M42_" + night + "_" + std::to_string(1000 + seq) + ".fits";
        db::Frame f{.session_id = session.id,
                    .project_id = ids.project,
                    .storage_location_id = ids.volume,
                    .relative_path = "Astro/" + std::to_string(block) + "/" + name,
                    .file_name = name,
                    .captured_at = taken,
                    .frame_type = "light",
                    .exposure_seconds = 180.0,
                    .filter = std::string("Duo"),
                    .frame_ra_deg = moved ? ra * RAD : ra,
                    .frame_dec_deg = moved ? dec * RAD : dec,
                    .analysis_status_source = moved ? "talix_window" : "auto",
                    .analysis_detail = moved ? std::optional<Json>(Json{{"model", "talix_window"}}) : std::nullopt,
                    .raw_header = std::move(header)};
        db::insert(s, f);
      }
    }
  });
}

const Catalogue& headers_catalogue() {
  static const Catalogue catalogue("positions");
  static const bool filled = (fill_headers(catalogue), true);
  (void)filled;
  return catalogue;
}

void BM_RefreshOnce(benchmark::State& state) {
  const Catalogue& catalogue = headers_catalogue();
  for (auto _ : state) {
    db::Session session(catalogue.engine());
    const std::optional<int64_t> changed = position_refresh::refresh_once(session);
    state.PauseTiming();
    session.rollback();
    state.ResumeTiming();
    if (changed != MOVED_BLOCKS * PER_BLOCK) state.SkipWithError("not every moved position was rewritten");
  }
}
BENCHMARK(BM_RefreshOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only selecting and parsing the stored headers, in the same batches as the refresh.
void BM_SelectAndParseHeaders(benchmark::State& state) {
  const Catalogue& catalogue = headers_catalogue();
  for (auto _ : state) {
    db::Session session(catalogue.engine());
    int64_t objects = 0;
    int64_t after = std::numeric_limits<int64_t>::min();
    for (;;) {
      int64_t rows = 0;
      session.each(
          "SELECT id, raw_header, frame_ra_deg, frame_dec_deg FROM frame "
          "WHERE raw_header IS NOT NULL AND id > ? ORDER BY id LIMIT ?",
          {after, position_refresh::BATCH}, [&](const db::Row& row) {
            ++rows;
            after = row.integer(0);
            const auto* text = std::get_if<std::string>(&row[1]);
            if (text != nullptr && Json::parse(*text, nullptr, false).is_object()) ++objects;
          });
      if (rows < position_refresh::BATCH) break;
    }
    if (objects != BLOCKS * PER_BLOCK) state.SkipWithError("not every header was parsed");
  }
}
BENCHMARK(BM_SelectAndParseHeaders)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Retrospect -------------------------------------------------------------------------------

constexpr const char* NIGHT = "2025-02-04";

struct Night {
  Catalogue catalogue{"retrospect"};
  int64_t session_id = 0;
};

const Night& assessed_night() {
  static Night night;
  static const bool filled = [] {
    night.session_id = db::session_scope(night.catalogue.engine(), [](db::Session& s) {
      const Common ids = common(s);
      db::ObservingSession session{.project_id = ids.project, .session_date = std::string(NIGHT), .site_id = ids.site};
      db::insert(s, session);
      // 60 s subframes 2 s apart from 17:00 UTC on: some eight and a half hours of one night.
      for (int seq = 0; seq < SESSION_LIGHTS; ++seq) {
        const std::string name = "M42_" + std::to_string(1000 + seq) + ".fits";
        db::Frame f{.session_id = session.id,
                    .project_id = ids.project,
                    .storage_location_id = ids.volume,
                    .relative_path = "Astro/" + std::string(NIGHT) + "/" + name,
                    .file_name = name,
                    .captured_at = stamp(NIGHT, seq * 62),
                    .frame_type = "light",
                    .exposure_seconds = 60.0,
                    .filter = std::string("Duo"),
                    .gain = 100.0,
                    .ccd_temp_c = -10.0,
                    .frame_ra_deg = 83.82 + seq * 1e-5,
                    .frame_dec_deg = -5.39,
                    .quality = Json{{"background", 1000.0 + seq % 17}, {"noise", 12.0}, {"clipped_fraction", 0.001}}};
        db::insert(s, f);
      }
      assessment::assess(s, std::vector<int64_t>{session.id});
      return session.id;
    });
    return true;
  }();
  (void)filled;
  return night;
}

void BM_RetrospectOfFiveHundredLights(benchmark::State& state) {
  const Night& night = assessed_night();
  const settings::AssessmentSettings settings;
  for (auto _ : state) {
    db::Session session(night.catalogue.engine());
    const auto r = retrospect::retrospect(session, night.session_id, settings);
    if (!r || r->assessed_frames != SESSION_LIGHTS || r->lines.size() != 2) {
      state.SkipWithError("the night was not read back whole");
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RetrospectOfFiveHundredLights)->Unit(benchmark::kMillisecond);

// The night model's own benchmark for the same night: night, track, sky and the windows.
void BM_WholeNight(benchmark::State& state) {
  const night::EvalFilter bands[] = {night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0),
                                     night::broadband_filter()};
  for (auto _ : state) {
    const night::NightResult n = night::compute_night(48.1, 11.6, NIGHT, "Europe/Berlin");
    const night::TargetResult target = night::compute_target(n, 83.82, -5.39);
    const night::SkyResult sky = night::compute_sky(n, target, 21.3);
    size_t segments = night::above_altitude(sky).size();
    for (const night::EvalFilter& band : bands) segments += night::worthwhile_segments(sky, band).size();
    benchmark::DoNotOptimize(segments);
  }
}
BENCHMARK(BM_WholeNight)->Unit(benchmark::kMillisecond);

}  // namespace

// --- Stacking preview -------------------------------------------------------------------------
// The preview of a project of 100 assessed blocks of 138 duo-band lights (13,800 frames, each a
// real empty file, of which the assessment keeps about 10,300), beside 100 retrospects of the
// same blocks: the preview may take at most those plus 200 ms.

constexpr int PREVIEW_BLOCKS = 100;
constexpr int PREVIEW_LIGHTS = 138;

struct PreviewProject {
  Catalogue catalogue{"stacking-preview"};
  fs::path files = temp_folder("stacking-preview-files");
  int64_t project_id = 0;
  std::vector<int64_t> sessions;
  ~PreviewProject() {
    std::error_code ignored;
    fs::remove_all(files, ignored);
  }
};

const PreviewProject& assessed_project() {
  static PreviewProject project;
  static const bool filled = [] {
    db::session_scope(project.catalogue.engine(), [](db::Session& s) {
      const Common ids = common(s);
      project.project_id = ids.project;
      s.exec("UPDATE storage_location SET last_known_mount = ?", {project.files.string()});
      for (int b = 0; b < PREVIEW_BLOCKS; ++b) {
        db::ObservingSession session{.project_id = ids.project, .session_date = std::string(NIGHT), .site_id = ids.site};
        db::insert(s, session);
        project.sessions.push_back(session.id);
        for (int seq = 0; seq < PREVIEW_LIGHTS; ++seq) {
          const std::string rel = std::to_string(b) + "/L_" + std::to_string(seq) + ".fits";
          fs::create_directories((project.files / rel).parent_path());
          std::ofstream(project.files / rel).put('x');
          db::Frame f{.session_id = session.id,
                      .project_id = ids.project,
                      .storage_location_id = ids.volume,
                      .relative_path = rel,
                      .file_name = fs::path(rel).filename().string(),
                      .captured_at = stamp(NIGHT, 3600 + seq * 62),
                      .frame_type = "light",
                      .exposure_seconds = 60.0,
                      .filter = std::string("Duo"),
                      .frame_ra_deg = 83.82,
                      .frame_dec_deg = -5.39};
          db::insert(s, f);
        }
      }
      assessment::assess(s, project.sessions);
    });
    return true;
  }();
  (void)filled;
  return project;
}

void BM_StackingPreviewOfHundredBlocks(benchmark::State& state) {
  const PreviewProject& project = assessed_project();
  int64_t kept = 0;
  for (auto _ : state) {
    db::Session session(project.catalogue.engine());
    const auto preview = stacking_plans::build_preview(session, project.project_id);
    if (!preview || preview->groups.size() != 2 * PREVIEW_BLOCKS) state.SkipWithError("the preview is not whole");
    kept = preview ? static_cast<int64_t>(preview->frame_seconds.size()) : 0;
    benchmark::DoNotOptimize(preview);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_StackingPreviewOfHundredBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HundredRetrospects(benchmark::State& state) {
  const PreviewProject& project = assessed_project();
  for (auto _ : state) {
    db::Session session(project.catalogue.engine());
    for (const int64_t id : project.sessions) benchmark::DoNotOptimize(retrospect::retrospect(session, id));
  }
}
BENCHMARK(BM_HundredRetrospects)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The stacking tab over the same project ---------------------------------------------------
// Its `reload` may take at most the preview's figure plus 100 ms, showing a reviewed plan of
// 5,500 items (the dry run less its bare `build_plan`) at most 100 ms, a checkbox change 20 ms.

namespace {

// The panel of the project, its settings in an INI file of the bench's own.
struct PanelFixture {
  fs::path settings = temp_folder("stacking-panel-settings");
  fs::path output = temp_folder("stacking-panel-output");
  ui::stacking::StackingPlanPanel panel{nullptr, assessed_project().catalogue.engine()};
  PanelFixture() {
    platform::set_settings_file(settings / "settings.ini");
    panel.resize(760, 1400);
    panel.set_project(assessed_project().project_id);
    panel.ensure_loaded();
  }
  ~PanelFixture() {
    platform::set_settings_file(std::nullopt);
    std::error_code ignored;
    fs::remove_all(settings, ignored);
    fs::remove_all(output, ignored);
  }
};

// The whole `reload` (preview, plans, tree, summary), beside BM_StackingPreviewOfHundredBlocks.
void BM_StackingPanelReload(benchmark::State& state) {
  PanelFixture f;
  for (auto _ : state) f.panel.reload();
  state.counters["groups"] = static_cast<double>(f.panel.preview() ? f.panel.preview()->groups.size() : 0);
}
BENCHMARK(BM_StackingPanelReload)->Unit(benchmark::kMillisecond)->Iterations(3);

// One night checked and unchecked in turn: the metrics, warnings and status follow.
void BM_StackingPanelCheckbox(benchmark::State& state) {
  PanelFixture f;
  QTreeWidgetItem* night = f.panel.tree->topLevelItem(0);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    night->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
  state.counters["nights"] = static_cast<double>(f.panel.tree->topLevelItemCount());
}
BENCHMARK(BM_StackingPanelCheckbox)->Unit(benchmark::kMillisecond);

// A saved plan of the first PLAN_BLOCKS blocks' active lines.
constexpr int PLAN_BLOCKS = 53;

stacking_plans::StoredPlan saved_plan() {
  static const stacking_plans::StoredPlan plan = db::session_scope(assessed_project().catalogue.engine(), [](db::Session& s) {
    const auto preview = stacking_plans::build_preview(s, assessed_project().project_id);
    const std::set<int64_t> chosen(assessed_project().sessions.begin(), assessed_project().sessions.begin() + PLAN_BLOCKS);
    stacking_plans::SelectionKeys keys;
    for (const auto& key : preview->default_keys())
      if (chosen.contains(std::get<0>(key))) keys.insert(key);
    return stacking_plans::save(s, assessed_project().project_id, "Bench plan", *preview, keys);
  });
  return plan;
}

// "Check output" of that plan: the dry run on the interface thread and the reviewed plan shown;
// the showing is this less BM_StackingOutputPlanBare.
void BM_StackingPanelCheckOutput(benchmark::State& state) {
  const stacking_plans::StoredPlan plan = saved_plan();
  PanelFixture f;
  f.panel.reload();
  f.panel.plan_combo->setCurrentIndex(f.panel.plan_combo->findData(QVariant::fromValue<qlonglong>(plan.id)));
  f.panel.root_edit->setText(QString::fromStdString(f.output.string()));
  for (auto _ : state) f.panel.check_button->click();
  state.counters["items"] = static_cast<double>(f.panel.output_plan() ? f.panel.output_plan()->items.size() : 0);
}
BENCHMARK(BM_StackingPanelCheckOutput)->Unit(benchmark::kMillisecond);

void BM_StackingOutputPlanBare(benchmark::State& state) {
  const stacking_plans::StoredPlan plan = saved_plan();
  const fs::path root = temp_folder("stacking-bare-output");
  size_t items = 0;
  for (auto _ : state) {
    db::session_scope(assessed_project().catalogue.engine(), [&](db::Session& s) {
      const auto built = output_plan::build_plan(s, plan, root);
      items = built.items.size();
      benchmark::DoNotOptimize(built);
    });
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_StackingOutputPlanBare)->Unit(benchmark::kMillisecond);

}  // namespace
