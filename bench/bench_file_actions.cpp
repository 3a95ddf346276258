// The File browser's availability check over 100,000 recorded files on a warm cache: the worker
// as it runs on its thread (own session, the catalogue view, one status call per file, a
// progress report per file), built once per process on real files of a temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "platform/paths.hpp"
#include "ui/files/availability_worker.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int FILES = 100000;
constexpr int PER_FOLDER = 1000;

class Archive {
 public:
  Archive() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-files-" + std::to_string(rd()));
    fs::create_directories(dir_ / "archive");
    paths::set_data_dir(dir_);
    engine_ = db::init(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) {
      db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench",
                                 .last_known_mount = (dir_ / "archive").string()};
      db::insert(s, volume);
      location_ = volume.id;
      for (int i = 0; i < FILES; ++i) {
        const std::string folder = "Night" + std::to_string(i / PER_FOLDER);
        const std::string path = folder + "/Light_" + std::to_string(i) + ".fits";
        if (i % PER_FOLDER == 0) fs::create_directories(dir_ / "archive" / folder);
        // Every tenth file is gone, so both answers of the status call are measured.
        if (i % 10 != 0) std::ofstream(dir_ / "archive" / path) << "x";
        db::Frame f{.storage_location_id = volume.id, .relative_path = path, .file_size_bytes = 1,
                    .frame_type = "light"};
        db::insert(s, f);
      }
    });
  }
  ~Archive() {
    engine_->dispose();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  int64_t location() const { return location_; }

 private:
  fs::path dir_;
  std::shared_ptr<db::Engine> engine_;
  int64_t location_ = 0;
};

const Archive& archive() {
  static const Archive a;
  return a;
}

}  // namespace

static void BM_AvailabilityCheck100k(benchmark::State& state) {
  const int64_t location = archive().location();
  int64_t missing = 0;
  for (auto _ : state) {
    ui::files::AvailabilityWorker worker(location, "", std::nullopt);
    QObject::connect(&worker, &ui::files::AvailabilityWorker::finished,
                     [&](const import_history::AvailabilityResult& r) { missing = r.missing(); });
    worker.run();
  }
  state.counters["missing"] = static_cast<double>(missing);
}
BENCHMARK(BM_AvailabilityCheck100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
