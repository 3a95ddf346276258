// The two long runs of the assessment area. The pixel measurement of one 6248 × 4176 16-bit
// frame beside cfitsio alone reading that image (the measurement may take at most twice as
// long); and the window assessment of 1,000 capture blocks of 100 lights each beside the whole
// modelled night of 1,000 nights as the night model's own benchmark computes it (the assessment
// may take at most that plus 3 s). Fixtures are built once per process in a temporary folder.

#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <QDate>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/sky/night.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The extents are long because ffcrim takes its axis lengths as long. Their product, 6248 × 4176 =
// 26,091,648, is the pixel count that read_with_cfitsio allocates and reads.
constexpr long WIDTH = 6248;
constexpr long HEIGHT = 4176;
// Also the number of nights in BM_ThousandWholeNights, so both sides of the comparison grow
// together when this changes.
constexpr int BLOCKS = 1000;
constexpr int PER_BLOCK = 100;

// The random suffix keeps runs side by side out of each other's folders. The caller owns the
// folder and has to remove it.
fs::path temp_folder(const std::string& name) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

// A light of a colour camera: sky near 1000 with noise, every value a multiple of 16 (a 12-bit
// sensor in a 16-bit file), and a few hundred saturated star cores.
class Frame {
 public:
  Frame() : dir_(temp_folder("frame")), path_(dir_ / "light.fits") {
    fitsfile* f = nullptr;
    int status = 0;
    // Every cfitsio call here shares one status: once it is set, the later calls that write do
    // nothing, so a single check after the close covers the whole sequence. The "disk file"
    // variant takes the path literally instead of parsing brackets and the like as cfitsio's
    // extended file name syntax.
    ffdkinit(&f, path_.c_str(), &status);
    long axes[2] = {WIDTH, HEIGHT};
    ffcrim(f, USHORT_IMG, 2, axes, &status);
    char pattern[] = "RGGB";
    ffpky(f, TSTRING, "BAYERPAT", pattern, nullptr, &status);
    // A fixed seed, so that runs with the same standard library measure the same pixels.
    std::mt19937 random(42);
    std::normal_distribution<double> sky(1000.0, 25.0);
    std::vector<unsigned short> row(WIDTH);
    for (long y = 0; y < HEIGHT; ++y) {
      for (long x = 0; x < WIDTH; ++x) {
        // One pixel in 9,973 along a row is saturated, starting with x = 0, y = 0. The other
        // pixels draw from the sky distribution, and even columns lie 150 higher, which gives
        // neighbouring columns different levels.
        const double value = (x * 7 + y * 13) % 9973 == 0 ? 65535.0 : sky(random) + (x % 2 == 0 ? 150.0 : 0.0);
        // The cast cuts off the fraction before the multiplication, which makes the result a
        // multiple of 16: 1000 / 16 = 62.5 becomes 62 and is stored as 992. A saturated pixel
        // becomes 4095 × 16 = 65520, not 65535.
        row[static_cast<size_t>(x)] = static_cast<unsigned short>(std::min(65535.0, value) / 16) * 16;
      }
      // cfitsio counts pixels from 1 across the whole image, so row 0 starts at 1 and row 1 at
      // 6249.
      ffpprui(f, 1, 1 + static_cast<LONGLONG>(y) * WIDTH, WIDTH, row.data(), &status);
    }
    // Closing writes out what is still buffered and can fail itself, so the status is checked only
    // afterwards.
    ffclos(f, &status);
    if (status != 0) throw std::runtime_error("cfitsio could not write the benchmark frame");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Frame() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  // Has to stay declared before path_: members are initialised in declaration order, and path_ is
  // built from this one.
  fs::path dir_;
  fs::path path_;
};

// Written at the first call and shared by the measurement and both cfitsio readings, so all of
// them see the same file. It is removed when the process ends.
const Frame& frame() {
  static const Frame instance;
  return instance;
}

void BM_MeasureFile(benchmark::State& state) {
  // Fetched before the loop, so that writing the frame is not part of the measured time.
  const fs::path& path = frame().path();
  for (auto _ : state) benchmark::DoNotOptimize(quality::measure_file(path));
}
BENCHMARK(BM_MeasureFile)->Unit(benchmark::kMillisecond);

// cfitsio alone: the whole image in one call into its own 16-bit type, and into doubles.
template <int TYPE, class T>
void read_with_cfitsio(benchmark::State& state) {
  const fs::path& path = frame().path();
  // Allocated once outside the loop: the measured time is opening, reading and closing. T must be
  // the C++ type that TYPE stands for, since cfitsio fills the buffer through an untyped pointer.
  std::vector<T> pixels(static_cast<size_t>(WIDTH * HEIGHT));
  for (auto _ : state) {
    fitsfile* f = nullptr;
    int status = 0;
    int any_null = 0;
    ffdkopn(&f, path.c_str(), READONLY, &status);
    // The null pointer for the null value turns off cfitsio's check for undefined pixels. With
    // TDOUBLE the call also converts each 16-bit value.
    ffgpv(f, TYPE, 1, WIDTH * HEIGHT, nullptr, pixels.data(), &any_null, &status);
    ffclos(f, &status);
    if (status != 0) state.SkipWithError("cfitsio could not read the frame");
    benchmark::DoNotOptimize(pixels.data());
  }
}
void BM_CfitsioReadsImage(benchmark::State& state) { read_with_cfitsio<TUSHORT, unsigned short>(state); }
void BM_CfitsioReadsImageAsDoubles(benchmark::State& state) { read_with_cfitsio<TDOUBLE, double>(state); }
BENCHMARK(BM_CfitsioReadsImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfitsioReadsImageAsDoubles)->Unit(benchmark::kMillisecond);

// 1,000 blocks of 100 duo-band lights of M 42 from Munich, one block per night through 2025.
class Catalogue {
 public:
  // The data folder is set before the engine is created, which is why engine_ is assigned in the
  // body and not in the initialiser list.
  Catalogue() : dir_(temp_folder("assessment")) {
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) { fill(s); });
  }
  ~Catalogue() {
    // The engine is disposed of before the folder holding its database file is removed.
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }

 private:
  static void fill(db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
    // The records are inserted from the top down, because the sessions and frames below refer to
    // the ids of rows inserted earlier.
    db::insert(s, volume);
    // The coordinates and time zone are those BM_ThousandWholeNights passes to compute_night.
    db::ObservingSite site{
        .name = "Backyard", .latitude = 48.1, .longitude = 11.6, .sqm = 21.3, .timezone = std::string("Europe/Berlin")};
    db::insert(s, site);
    db::FilterDefinition duo{
        .raw_name = "Duo",
        .kind = "dual",
        .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}},
                              Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 7.0}}})};
    db::insert(s, duo);
    db::Project project{.name = "M 42", .ra = 83.82, .dec = -5.39};
    db::insert(s, project);
    for (int block = 0; block < BLOCKS; ++block) {
      // The dates repeat after 366 steps: block 365 falls on 2026-01-01 and block 366 on
      // 2025-01-01 again, so a date holds two or three blocks. BM_ThousandWholeNights walks the
      // same dates.
      const QDate date = QDate(2025, 1, 1).addDays(block % 366);
      const std::string night = date.toString(Qt::ISODate).toStdString();
      db::ObservingSession session{
          .project_id = project.id, .session_date = night, .filter_name = std::string("Duo"), .site_id = site.id};
      db::insert(s, session);
      for (int seq = 0; seq < PER_BLOCK; ++seq) {
        // Minutes since midnight, one light every three minutes, which matches the 180 s exposure.
        // The last one, seq 99, gives 1437 and so 23:57: the block never crosses midnight, and the
        // hour has two digits without padding.
        const int minutes = 19 * 60 + seq * 3;
        const std::string stamp = night + "T" + std::to_string(minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") +
                                  std::to_string(minutes % 60) + ":00+00:00";
        // The block number keeps names apart where blocks share a date and therefore a folder.
        const std::string name =
            "M42_" + night + "_" + std::to_string(block) + "_" + std::to_string(1000 + seq) + ".fits";
        // The pointing drifts by 0.0001° per light in both axes, 0.0099° by the end of the block.
        db::Frame f{.session_id = session.id,
                    .project_id = project.id,
                    .storage_location_id = volume.id,
                    .relative_path = "Astro/" + night + "/" + name,
                    .file_name = name,
                    .captured_at = stamp,
                    .frame_type = "light",
                    .exposure_seconds = 180.0,
                    .filter = std::string("Duo"),
                    .frame_ra_deg = 83.82 + seq * 1e-4,
                    .frame_dec_deg = -5.39 - seq * 1e-4,
                    .raw_header = Json{{"OBJECT", "M 42"}, {"FILTER", "Duo"}, {"EXPTIME", 180.0}, {"DATE-OBS", stamp}}};
        db::insert(s, f);
      }
    }
  }

  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
};

void BM_AssessThousandBlocks(benchmark::State& state) {
  // Static, so the 100,000 lights are inserted once, before the timed loop, even if the library
  // calls this function again.
  static const Catalogue catalogue;
  for (auto _ : state) {
    db::Session session(catalogue.engine());
    const assessment::AssessmentResult result = assessment::assess(session);
    // Drops what this pass left uncommitted before the next iteration opens its own session.
    session.rollback();
    // Every light has to end up included or excluded, 100,000 in all; otherwise the time would
    // belong to a smaller job.
    if (result.included + result.excluded != BLOCKS * PER_BLOCK) state.SkipWithError("not every light was judged");
  }
}
BENCHMARK(BM_AssessThousandBlocks)->Unit(benchmark::kMillisecond)->Iterations(2);

// The night model's own benchmark, 1,000 nights per iteration.
void BM_ThousandWholeNights(benchmark::State& state) {
  // Two 7 nm lines like those of the catalogue's Duo filter, and a broadband filter on top.
  const night::EvalFilter bands[] = {night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0),
                                     night::broadband_filter()};
  for (auto _ : state) {
    size_t segments = 0;
    for (int day = 0; day < BLOCKS; ++day) {
      const QDate date = QDate(2025, 1, 1).addDays(day % 366);
      const night::NightResult n = night::compute_night(48.1, 11.6, date, "Europe/Berlin");
      const night::TargetResult target = night::compute_target(n, 83.82, -5.39);
      const night::SkyResult sky = night::compute_sky(n, target, 20.8);
      // The segment counts are summed so that the results are used and the compiler cannot drop
      // the work.
      segments += night::above_altitude(sky).size();
      for (const night::EvalFilter& band : bands) segments += night::worthwhile_segments(sky, band).size();
    }
    benchmark::DoNotOptimize(segments);
  }
}
BENCHMARK(BM_ThousandWholeNights)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
