// A project's field of view on catalogues built once per process: one project of 5,000 raw
// lights whose stored headers carry 60 cards each (one pointing, one setup, plate-solved), and
// one of 30 capture blocks at 30 pointings two degrees apart. The deep-sky catalogue is the
// installed one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/reference/catalog.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// `fill` spreads these evenly over the blocks, 5000 / 50 = 100 lights each. The division is an
// integer one, so `BIG_LIGHTS` has to stay a multiple of `BIG_BLOCKS`, or fewer rows are written
// than the benchmark checks for.
constexpr int BIG_LIGHTS = 5000;
constexpr int BIG_BLOCKS = 50;
constexpr int SPREAD_BLOCKS = 30;
constexpr int SPREAD_LIGHTS = 20;
constexpr int HEADER_CARDS = 60;

// The cards a capture program writes, padded with further keywords to `HEADER_CARDS`.
Json header(int n, double angle) {
  // `s` is the plate scale in degrees per pixel, about one arcsecond. The CD terms below turn it
  // by `angle`, and the minus sign in CD1_1 mirrors the right ascension axis.
  const double r = angle * std::numbers::pi / 180.0, s = 2.8e-4;
  Json h{{"SIMPLE", true},           {"BITPIX", 16},           {"NAXIS", 2},
         {"NAXIS1", 6248},           {"NAXIS2", 4176},         {"BZERO", 32768},
         {"EXPTIME", 300.0},         {"DATE-OBS", "2024-03-01T22:14:05.123"},
         {"IMAGETYP", "LIGHT"},      {"FILTER", "Ha"},         {"OBJECT", "M 81"},
         {"INSTRUME", "ZWO ASI2600MM Pro"},                    {"TELESCOP", "Esprit 100"},
         {"FOCALLEN", 550.0},        {"XPIXSZ", 3.76},         {"YPIXSZ", 3.76},
         {"XBINNING", 1},            {"YBINNING", 1},          {"GAIN", 100},
         {"OFFSET", 50},             {"CCD-TEMP", -10.1},      {"SET-TEMP", -10.0},
         {"SWCREATE", "N.I.N.A. 3.1.2.9001 (x64)"},            {"OBJCTROT", angle},
         {"CTYPE1", "RA---TAN"},     {"CTYPE2", "DEC--TAN"},   {"CRVAL1", 148.9},
         {"CRVAL2", 69.07},          {"CRPIX1", 3124.0},       {"CRPIX2", 2088.0},
         {"CD1_1", -s * std::cos(r)}, {"CD1_2", s * std::sin(r)}, {"CD2_1", s * std::sin(r)},
         {"CD2_2", s * std::cos(r)}};
  // The literal above holds 34 cards, so this adds KEY34 to KEY59. Odd ones are numbers that
  // differ from frame to frame (KEY35 is 35.5 for n = 1), even ones are text.
  for (int i = static_cast<int>(h.size()); i < HEADER_CARDS; ++i) {
    h["KEY" + std::to_string(i)] = i % 2 ? Json(n * 0.5 + i) : Json("value " + std::to_string(i));
  }
  return h;
}

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-framing-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) { fill(s); });
    catalog::load();  // once per process, not part of a framing
  }
  // The engine is disposed of before its database folder goes. The error code keeps a failed
  // removal from throwing out of the destructor.
  ~Archive() {
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  int64_t big() const { return big_; }
  int64_t spread() const { return spread_; }

 private:
  void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    db::EquipmentSetup rig{.name = "Esprit", .camera_name = "ASI2600MM", .telescope_name = "Esprit 100",
                           .sensor_width_px = 6248, .sensor_height_px = 4176, .pixel_size_um = 3.76,
                           .focal_reducer = 1.0};
    db::insert(s, rig);
    db::Project big{.name = "M 81"}, spread{.name = "Milky Way strip"};
    db::insert(s, big);
    db::insert(s, spread);
    // The ids are read only after the inserts, which set them on the records.
    big_ = big.id;
    spread_ = spread.id;
    // A fixed seed gives the same pointings on each run. The scatter of 0.003 degrees is about 11
    // arcseconds, tiny beside a frame more than a degree wide.
    std::mt19937 random(7);
    std::normal_distribution<double> jitter(0.0, 0.003);
    int path = 0;
    // `path` counts on across both projects, so no two frames share a relative path. Braced
    // initialisers run in order, so `header` sees the number already raised for this frame.
    const auto add = [&](int64_t project, int64_t block, double ra, double dec, double angle) {
      db::Frame f{.session_id = block,
                  .project_id = project,
                  .storage_location_id = volume.id,
                  .relative_path = "lights/" + std::to_string(++path) + ".fits",
                  .frame_type = "light",
                  .binning_x = 1,
                  .focal_length_mm = 550.0,
                  .pixel_size_um = 3.76,
                  .image_width = 6248,
                  .image_height = 4176,
                  .frame_ra_deg = ra + jitter(random),
                  .frame_dec_deg = dec + jitter(random),
                  .raw_header = header(path, angle)};
      db::insert(s, f);
    };
    for (int b = 0; b < BIG_BLOCKS; ++b) {
      // The remainder keeps the day between 10 and 28, always two digits and a valid date; block
      // 19 starts again at the 10th.
      db::ObservingSession block{.project_id = big_, .session_date = "2024-03-" + std::to_string(10 + b % 19),
                                 .setup_id = rig.id};
      db::insert(s, block);
      // Blocks differ by up to two degrees in rotation, 12 to 14, and are still expected to form
      // one panel.
      for (int i = 0; i < BIG_LIGHTS / BIG_BLOCKS; ++i) add(big_, block.id, 148.9, 69.07, 12.0 + b % 3);
    }
    for (int b = 0; b < SPREAD_BLOCKS; ++b) {
      db::ObservingSession block{.project_id = spread_, .session_date = "2024-04-" + std::to_string(10 + b % 19),
                                 .setup_id = rig.id};
      db::insert(s, block);
      // Right ascension runs from 280 to 338 degrees. At 90 degrees of rotation the short side
      // lies along it: 4176 pixels of 3.76 µm at 550 mm cover 1.64 degrees, less than the step, so
      // neighbours do not overlap.
      for (int i = 0; i < SPREAD_LIGHTS; ++i) add(spread_, block.id, 280.0 + 2.0 * b, -5.0, 90.0);
    }
  }

  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
  int64_t big_ = 0;
  int64_t spread_ = 0;
};

// Built on the first call and shared by both benchmarks, however often the library reruns them.
const Archive& archive() {
  static const Archive a;
  return a;
}

}  // namespace

static void BM_FramingOf5000Lights(benchmark::State& state) {
  // Opening the session here also builds the archive, which keeps that cost out of the timed loop.
  db::Session session(archive().engine());
  for (auto _ : state) {
    auto f = field_of_view::framing(session, archive().big());
    if (!f || f->lights != BIG_LIGHTS || f->panels.size() != 1) state.SkipWithError("unexpected framing");
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_FramingOf5000Lights)->Unit(benchmark::kMillisecond);

static void BM_FramingOf30Pointings(benchmark::State& state) {
  db::Session session(archive().engine());
  for (auto _ : state) {
    auto f = field_of_view::framing(session, archive().spread());
    // A framing may leave panels out and count them in `panels_omitted`, so only the sum must
    // equal the 30 pointings.
    if (!f || f->panels.size() + static_cast<size_t>(f->panels_omitted) != SPREAD_BLOCKS) {
      state.SkipWithError("unexpected framing");
    }
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_FramingOf30Pointings)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
