// Taking a verified catalogue copy (VACUUM INTO, validation, row-count comparison) of a
// catalogue with 100,000 frames.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/snapshots.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Creates a directory with a random suffix below the system's temporary one and makes it the data
// directory, so the benchmark runs apart from a real catalogue. The caller removes it.
fs::path make_profile() {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(rd()));
  fs::create_directories(dir);
  paths::set_data_dir(dir);
  return dir;
}

}  // namespace

// Filling the catalogue happens before the timing loop and so stays out of the figure. Only rows
// are inserted; the frames' files never exist on disk.
static void BM_TakeCopyOf100000Frames(benchmark::State& state) {
  const fs::path dir = make_profile();
  auto engine = db::create_db_engine(dir / "corvane.sqlite3");
  db::session_scope(engine, [&](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-bench"};
    db::insert(s, volume);
    db::Project project{.name = "M 31"};
    db::insert(s, project);
    for (int i = 0; i < 100000; ++i) {
      // The remainder spreads the paths over nine folders, 2024-10-00 to 2024-10-08: frame 10
      // becomes M31/2024-10-01/light_10.fits. The running number keeps each path unique.
      db::Frame f{.project_id = project.id,
                  .storage_location_id = volume.id,
                  .relative_path = "M31/2024-10-0" + std::to_string(i % 9) + "/light_" + std::to_string(i) + ".fits",
                  .file_name = "light_" + std::to_string(i) + ".fits",
                  .file_size_bytes = 52428800,
                  .captured_at = "2024-10-01T21:00:00+00:00",
                  .frame_type = "light",
                  .exposure_seconds = 300.0,
                  .filter = "Ha",
                  .instrument = "ZWO ASI2600MM Pro",
                  .telescope = "RC8",
                  .raw_header = Json{{"EXPTIME", 300.0}, {"OBJECT", "M 31"}, {"FILTER", "Ha"}}};
      db::insert(s, f);
    }
  });
  for (auto _ : state) {
    const auto copy = db::snapshots::take(*engine);
    // The clock stops while the copy is deleted, so removal is not measured and copies do not pile
    // up between iterations.
    state.PauseTiming();
    fs::remove(copy.path);
    state.ResumeTiming();
  }
  // The engine lets go of the database before its directory is deleted.
  engine->dispose();
  fs::remove_all(dir);
}
BENCHMARK(BM_TakeCopyOf100000Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
