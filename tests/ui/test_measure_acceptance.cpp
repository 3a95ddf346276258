// The "Measure frames" task end to end, as a person meets it: a generated archive of real FITS
// files (colour lights across a lunation whose sky follows the night model, darks with one series
// brighter than its longer sibling, bias, flats and dark flats, a second project shot at an
// exposure no dark covers, one planted outlier and one file damaged after the import) is
// imported; the site and the filter are described; the pages say what lacks a measurement; the
// task runs through the runtime; then every page shows its result. Renders each changed page
// before and after, in both themes and in English and German, to gallery/measure-*.png.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <random>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/calibration/sky_measurement.hpp"
#include "domain/headers/fits_writer.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"
#include "domain/tasks/task_controller.hpp"
#include "ui/calibration/calibration_gaps.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/gallery_support.hpp"
#include "ui/hygiene/hygiene_page.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/measure/measure_service.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_frames.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_pixel_quality.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/sites/site_estimates.hpp"
#include "ui/sites/sites_page.hpp"

using namespace corvane;
using namespace corvane::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* CAMERA = "ZWO ASI533MC Pro";
constexpr int64_t WIDTH = 128;
constexpr int64_t HEIGHT = 96;
const std::vector<std::string> NIGHTS = {"2024-01-08", "2024-01-13", "2024-01-17",
                                         "2024-01-21", "2024-01-25", "2024-01-29"};
const std::vector<std::string> TIMES = {"16:40:00", "18:30:00", "19:30:00", "20:30:00", "21:30:00", "22:30:00"};
// What the lights' channel backgrounds rest on: a pedestal (red, green and blue 1, 2 and 3 ADU
// above it), the site's glow per unit of airmass boost, and ADU per nanolambert.
constexpr double PEDESTAL = 500.0;
constexpr double ADU_PER_NL = 0.5;
// The glow of the site as the model has it (its zenith brightness), so the measured sky meets the
// modelled one where the moon is down.
const double GLOW_ADU = ADU_PER_NL * night::mag2nl(20.5);

// One frame of the generated archive.
struct Planned {
  fs::path path;
  std::vector<fits_header::Card> cards;
  bool bayer = true;
  double level = PEDESTAL;  // a flat level for everything but the lights of the sky
};

// Cell offsets of RGGB: red, green, green, blue.
double cell_offset(int64_t x, int64_t y) {
  const int cell = static_cast<int>((y % 2) * 2 + x % 2);
  return cell == 0 ? 1.0 : cell == 3 ? 3.0 : 2.0;
}

void write_frame(const fs::path& path, const std::vector<fits_header::Card>& cards,
                 const std::function<double(int64_t, int64_t)>& level, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<uint16_t> pixels(static_cast<size_t>(WIDTH * HEIGHT));
  for (int64_t y = 0; y < HEIGHT; ++y) {
    for (int64_t x = 0; x < WIDTH; ++x) {
      pixels[static_cast<size_t>(y * WIDTH + x)] =
          static_cast<uint16_t>(std::clamp(std::round(level(x, y) + noise(random)), 0.0, 65535.0));
    }
  }
  fs::create_directories(path.parent_path());
  fs::remove(path);
  fits_writer::write_image_u16(path, WIDTH, HEIGHT, pixels, cards);
}

std::vector<fits_header::Card> header(const std::string& type, double exposure, const std::string& date_obs,
                                      const std::string& object = {}, const std::string& filter = {}) {
  std::vector<fits_header::Card> cards{{"IMAGETYP", type},      {"EXPTIME", exposure},      {"DATE-OBS", date_obs},
                                       {"INSTRUME", std::string(CAMERA)}, {"TELESCOP", std::string("Esprit 100")},
                                       {"FOCALLEN", 550.0},      {"GAIN", 100.0},            {"OFFSET", 50.0},
                                       {"SET-TEMP", -10.0},      {"XBINNING", 1.0},          {"YBINNING", 1.0},
                                       {"BAYERPAT", std::string("RGGB")},
                                       {"SITELAT", 48.1},        {"SITELONG", 11.6}};
  if (!object.empty()) {
    cards.push_back({"OBJECT", object});
    cards.push_back({"RA", object == "M 42" ? 83.82 : 85.42});
    cards.push_back({"DEC", object == "M 42" ? -5.39 : -1.90});
  }
  if (!filter.empty()) cards.push_back({"FILTER", filter});
  return cards;
}

class MeasureAcceptance : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(GALLERY));
  }
  void TearDown() override {
    if (runtime_ && !runtime_->closed()) {
      if (runtime_->drain(60000).state != task_controller::DrainState::CLOSED) {
        runtime_->abandon();
        runtime_->drain(60000);
      }
    }
    delete runtime_;
    KitTest::TearDown();
  }
  fs::path archive() const { return root() / "Captures"; }

  // Writes the archive with flat placeholder skies, imports it, describes the site and the
  // filter, and then gives the lights of M 42 the sky the model predicts at their moments.
  void generate_and_import() {
    std::vector<Planned> lights;
    for (size_t n = 0; n < NIGHTS.size(); ++n) {
      for (size_t t = 0; t < TIMES.size(); ++t) {
        const std::string name = "M42_" + NIGHTS[n] + "_" + std::to_string(t) + ".fits";
        lights.push_back({archive() / "M 42" / NIGHTS[n] / name,
                          header("Light Frame", 300.0, NIGHTS[n] + "T" + TIMES[t], "M 42", "L")});
      }
    }
    std::vector<Planned> others;
    for (int i = 0; i < 20; ++i)
      others.push_back({archive() / "Darks" / ("dark_300s_" + std::to_string(i) + ".fits"),
                        header("Dark Frame", 300.0, "2024-02-01T20:00:" + std::to_string(10 + i)), true, PEDESTAL});
    // Shot in a bright room: brighter than the camera's own 300 s darks.
    for (int i = 0; i < 6; ++i)
      others.push_back({archive() / "Darks" / ("dark_60s_" + std::to_string(i) + ".fits"),
                        header("Dark Frame", 60.0, "2024-02-02T12:00:" + std::to_string(10 + i)), true, 560.0});
    for (int i = 0; i < 10; ++i)
      others.push_back({archive() / "Bias" / ("bias_" + std::to_string(i) + ".fits"),
                        header("Bias Frame", 0.0, "2024-02-01T21:00:" + std::to_string(10 + i)), true, 480.0});
    for (int i = 0; i < 12; ++i)
      others.push_back({archive() / "Flats" / ("flat_L_" + std::to_string(i) + ".fits"),
                        header("Flat Frame", 2.0, "2024-01-13T07:30:" + std::to_string(10 + i), {}, "L"), true,
                        20000.0});
    for (int i = 0; i < 12; ++i)
      others.push_back({archive() / "Flats" / ("darkflat_" + std::to_string(i) + ".fits"),
                        header("Dark Flat", 2.0, "2024-01-13T07:40:" + std::to_string(10 + i), {}, "L"), true, 490.0});
    // A second target at 120 s, an exposure no dark covers: the calibration gap.
    for (int i = 0; i < 5; ++i)
      others.push_back({archive() / "NGC 2024" / ("ngc2024_" + std::to_string(i) + ".fits"),
                        header("Light Frame", 120.0, "2024-01-17T21:0" + std::to_string(i) + ":00", "NGC 2024", "L"),
                        true, 700.0});
    uint32_t seed = 1;
    for (const Planned& p : lights) write_frame(p.path, p.cards, [](int64_t, int64_t) { return PEDESTAL; }, ++seed);
    for (const Planned& p : others) {
      const double level = p.level;
      write_frame(p.path, p.cards, [level](int64_t x, int64_t y) { return level + cell_offset(x, y); }, ++seed);
    }

    db::session_scope(db::init(), [&](db::Session& s) { scanner::scan_folder(s, archive().string()); });
    // What a person enters on the Sites page and in the filter dialog.
    db::session_scope(db::init(), [](db::Session& s) {
      sites::save_site(s, "Garden", {.latitude = 48.1, .longitude = 11.6, .sqm = 20.5, .timezone = "Europe/Berlin"});
      filters::save_definition(s, "L", {.kind = "broadband"});
    });

    // The sky each light saw, from the model at its moment.
    const auto paths = db::session_scope(db::init(), [](db::Session& s) {
      std::map<int64_t, std::pair<fs::path, sky_measurement::FrameTerms>> out;
      const auto terms = sky_measurement::archive_terms(s, sites::all_sites(s));
      for (const auto& row : s.query("SELECT f.id, l.last_known_mount, f.relative_path FROM frame f"
                                     " JOIN storage_location l ON l.id = f.storage_location_id")) {
        const auto it = terms.find(row.integer(0));
        if (it != terms.end()) out[row.integer(0)] = {fs::path(row.text(1)) / row.text(2), it->second};
      }
      return out;
    });
    const std::vector<night::EvalFilter> bands{night::broadband_filter()};
    const auto weight = [&](std::string_view channel) {
      return sky_measurement::detail::channel_band(bands, channel)->weight;
    };
    const double weights[4] = {weight("r"), weight("g"), weight("g"), weight("b")};
    size_t matched = 0;
    for (const Planned& p : lights) {
      for (const auto& [id, entry] : paths) {
        if (entry.first != p.path) continue;
        const sky_measurement::FrameTerms& t = entry.second;
        // One light of the third night caught a passing cloud lit by the town.
        const double cloud = p.path.filename().string() == "M42_2024-01-17_3.fits" ? 400.0 : 0.0;
        write_frame(p.path, p.cards, [&](int64_t x, int64_t y) {
          const int cell = static_cast<int>((y % 2) * 2 + x % 2);
          return PEDESTAL + cell_offset(x, y) + GLOW_ADU * t.airmass_boost +
                 ADU_PER_NL * weights[cell] * (t.twilight_nl + t.moon_nl) + cloud;
        }, static_cast<uint32_t>(id));
        if (cloud > 0.0) outlier_ = id;
        ++matched;
      }
    }
    ASSERT_EQ(matched, lights.size()) << "every light of M 42 must sit in a computed night";
    // Damaged on the disk after the import: its image is cut off.
    broken_ = archive() / "NGC 2024" / "ngc2024_4.fits";
    fs::resize_file(broken_, 2880);
  }

  // Runs the task through the runtime and waits for its outcome.
  measure_frames::Outcome measure() {
    if (!runtime_) {
      runtime_ = new task_controller::TaskController(db::init());
      EXPECT_TRUE(QTest::qWaitFor([&] { return runtime_->is_ready(); }, 30000));
    }
    ui::measure::MeasureTaskService service(runtime_);
    std::optional<measure_frames::Outcome> outcome;
    QObject::connect(&service, &ui::measure::MeasureTaskService::finished,
                     [&](const measure_frames::Outcome& o) { outcome = o; });
    EXPECT_TRUE(service.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 120000));
    return outcome.value_or(measure_frames::Outcome{});
  }

  int64_t project_id(const std::string& name) {
    return db::session_scope(db::init(), [&](db::Session& s) {
      return s.query_one("SELECT id FROM project WHERE name = ?", {name})->integer(0);
    });
  }

  // Every changed page, shot as measure-<page>-<suffix>.png.
  void shoot(const QString& suffix) {
    {
      ui::calibration::CalibrationPage page;
      page.resize(1500, 900);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      page.tabs->setCurrentIndex(ui::calibration::CHECKS_TAB);
      EXPECT_TRUE(shot(page, "measure-calibration-checks-" + suffix, squeezed_wrapped_labels));
      page.tabs->setCurrentIndex(ui::calibration::GAPS_TAB);
      EXPECT_TRUE(shot(page, "measure-calibration-gaps-" + suffix, squeezed_wrapped_labels));
    }
    {
      ui::projects::ProjectDetailPage page(nullptr, db::init());
      page.set_talix_enabled(true);
      page.resize(1400, 1000);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.show_project(project_id("M 42"));
      page.show_tab(ui::projects::ProjectTab::ANALYSIS);
      page.tab_page(ui::projects::ProjectTab::ANALYSIS)->ensureWidgetVisible(page.analysis_tab()->pixel_quality);
      EXPECT_TRUE(shot(page, "measure-project-analysis-" + suffix, squeezed_wrapped_labels));
      page.show_frames_night(QStringLiteral("2024-01-17"));
      page.show_tab(ui::projects::ProjectTab::FRAMES);
      EXPECT_TRUE(shot(page, "measure-project-frames-" + suffix, squeezed_wrapped_labels));
      page.show_tab(ui::projects::ProjectTab::NIGHTS);
      page.tab_page(ui::projects::ProjectTab::NIGHTS)->ensureWidgetVisible(page.nights_tab()->review);
      EXPECT_TRUE(shot(page, "measure-night-review-" + suffix, squeezed_wrapped_labels));
      page.shutdown();
    }
    {
      ui::sites::SitesPage page;
      page.resize(1400, 900);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      EXPECT_TRUE(shot(page, "measure-sites-" + suffix, squeezed_wrapped_labels));
    }
    {
      ui::hygiene::HygienePage page;
      page.resize(1400, 900);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      EXPECT_TRUE(shot(page, "measure-hygiene-" + suffix, squeezed_wrapped_labels));
    }
    {
      ui::settings::SettingsPage page;
      page.resize(1400, 900);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      EXPECT_TRUE(shot(page, "measure-settings-" + suffix, squeezed_wrapped_labels));
    }
  }

  void shoot_all(const QString& stage) {
    for (const char* language : {"en", "de"}) {
      InLanguage in(language);
      for (const QString mode : {"dark", "light"}) {
        apply(mode);
        shoot(stage + "-" + mode + "-" + language);
      }
    }
    apply("dark");
  }

  task_controller::TaskController* runtime_ = nullptr;
  int64_t outlier_ = 0;
  fs::path broken_;
};

TEST_F(MeasureAcceptance, FromTheImportToEveryPageThatShowsTheMeasurement) {
  generate_and_import();

  // After the import: the Checks tab names the unmeasured calibration frames and offers the task.
  {
    ui::calibration::CalibrationPage page;
    page.reload();
    ASSERT_EQ(page.current_camera(), QString::fromUtf8(CAMERA));
    EXPECT_FALSE(page.measure_offer->isHidden());
    EXPECT_EQ(page.measure_offer->pending(), 60);
    EXPECT_TRUE(page.checks_table->empty_text().startsWith("Not checked yet"));
    EXPECT_EQ(page.checks_model->rowCount(), 0);
  }
  shoot_all("before");

  const measure_frames::Outcome first = measure();
  EXPECT_EQ(first.total, 101);
  EXPECT_EQ(first.measured, 100);
  ASSERT_EQ(first.unmeasured.size(), 1U);
  EXPECT_EQ(first.unmeasured[0].path, broken_.string());
  ASSERT_TRUE(first.sky);
  EXPECT_EQ(first.sky->groups_calibrated, 1);
  EXPECT_EQ(first.sky->frames_measured, 36);
  const tasks::Snapshot task = runtime_->snapshots().back();
  EXPECT_EQ(task.state, tasks::State::SUCCEEDED);  // a damaged file is the run's warning
  ASSERT_TRUE(task.result && task.result->error);
  EXPECT_NE(task.result->error->find(broken_.string() + ": "), std::string::npos);

  // Every readable frame carries its measurement.
  EXPECT_EQ(db::session_scope(db::init(), [](db::Session& s) {
              return std::get<int64_t>(*s.scalar("SELECT COUNT(*) FROM frame WHERE quality IS NULL"));
            }),
            1);

  // The Checks tab lists the bright dark series; the Gaps tab the darks nobody shot.
  {
    ui::calibration::CalibrationPage page;
    page.reload();
    EXPECT_TRUE(page.measure_offer->isHidden());
    ASSERT_EQ(page.checks_model->rowCount(), 1);
    EXPECT_TRUE(page.checks_model->index(0, 0).data().toString().startsWith("Darks · ZWO ASI533MC Pro · 60 s"));
    EXPECT_TRUE(page.checks_model->index(0, 4).data().toString().startsWith("brighter than its own 300 s series"));
    bool gap = false;
    for (int r = 0; r < page.gaps_tab->model->rowCount(); ++r) {
      gap = gap || page.gaps_tab->model->index(r, 0).data().toString().startsWith("Darks · ZWO ASI533MC Pro · 120 s");
    }
    EXPECT_TRUE(gap);
  }
  // The frames tab flags the light of the passing cloud.
  {
    ui::projects::ProjectDetailPage page(nullptr, db::init());
    page.set_talix_enabled(true);
    page.show_project(project_id("M 42"));
    page.show_frames_night(QStringLiteral("2024-01-17"));
    const auto& model = *page.frames_tab()->model();
    int flagged = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
      const auto& row = model.record_at(r)->as<subframe_rows::LightRow>();
      EXPECT_TRUE(row.background.has_value());
      if (model.index(r, ui::projects::FRAMES_OUTLIER_COLUMN).data().toString() == "outlier") {
        ++flagged;
        EXPECT_EQ(row.frame_id, outlier_);
      }
    }
    EXPECT_EQ(flagged, 1);
    // The night review shows the measured sky beside the model.
    page.nights_tab()->select_night(page.detail()->project_nights.back().session_id);
    EXPECT_TRUE(page.nights_tab()->review->measured_sky()->text().startsWith("RGB (L): measured "))
        << page.nights_tab()->review->measured_sky()->text().toStdString();
    // The project of too few lights says why its sky could not be measured.
    ui::projects::ProjectDetailPage other(nullptr, db::init());
    other.set_talix_enabled(true);
    other.show_project(project_id("NGC 2024"));
    other.nights_tab()->select_night(other.detail()->project_nights.back().session_id);
    EXPECT_TRUE(other.nights_tab()->review->measured_sky()->text().contains("only 4 of 4 frames sit in a computed night"))
        << other.nights_tab()->review->measured_sky()->text().toStdString();
    page.shutdown();
    other.shutdown();
  }
  // The Sites page shows the estimate from the measured frames.
  {
    ui::sites::SitesPage page;
    page.reload();
    ASSERT_GE(page.estimates()->model->rowCount(), 1);
    EXPECT_EQ(page.estimates()->model->index(0, 0).data().toString(), "Garden");
  }
  shoot_all("after");

  // A second run reads nothing: the damaged file is known, named, and no failure.
  const measure_frames::Outcome second = measure();
  EXPECT_EQ(second.measured, 0);
  EXPECT_EQ(second.total, 0);
  ASSERT_EQ(second.known.size(), 1U);
  EXPECT_EQ(second.known[0].path, broken_.string());
  EXPECT_EQ(runtime_->snapshots().back().state, tasks::State::SUCCEEDED);
}

}  // namespace
