// The scan's grouping step over a generated archive of 100,000 frames: dark flats told from
// darks over the batch, then the frames cut into capture blocks (target, night, rig, filter),
// and, on a catalogue holding the batch's frame rows, the same followed by attaching the blocks
// to sessions, projects and aliases. Target: under one second for the whole batch.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/nights/grouping.hpp"
#include "platform/paths.hpp"

using namespace corvane;
using namespace corvane::grouping;
namespace fs = std::filesystem;

namespace {

// Some 300 nights of three rigs, eight targets, four filters, with flats, dark flats, darks and
// bias, focal lengths scattering by a millimetre as headers write them.
std::vector<FrameRecord> generated_archive(int frames) {
  const char* targets[] = {"M 31", "NGC 7000", "IC 1805", "M 42", "Sh2-129", "M 101", "NGC 6888", "IC 443"};
  const char* filters[] = {"L", "Ha", "OIII", "SII"};
  const struct {
    const char* camera;
    const char* optic;
    double focal;
  } rigs[] = {{"ASI2600MM Pro", "RC8", 1624.0}, {"QHY268M", "Esprit 100", 550.0}, {"ASI533MC Pro", "RedCat 51", 250.0}};
  std::vector<FrameRecord> out;
  out.reserve(static_cast<size_t>(frames));
  char time[40];
  for (int i = 0; i < frames; ++i) {
    const int night = i / 330;
    const int in_night = i % 330;
    const auto& rig = rigs[night % 3];
    const int minute = 18 * 60 + in_night * 2;  // from 18:00 UTC over midnight
    std::snprintf(time, sizeof time, "2023-%02d-%02dT%02d:%02d:%02d+00:00", 1 + (night / 28) % 12, 1 + night % 28,
                  (minute / 60) % 24, minute % 60, i % 60);
    FrameRecord r{.frame_id = i + 1,
                  .captured_at = time,
                  .site_lat = 48.1,
                  .site_lon = 11.6,
                  .site_elev_m = 520.0,
                  .instrument = rig.camera,
                  .telescope = rig.optic,
                  .focal_length_mm = rig.focal + (i % 3 == 0 ? 1.0 : 0.0)};
    if (in_night < 260) {
      r.frame_type = "light";
      r.object = targets[(night + in_night / 130) % 8];
      r.filter = filters[in_night / 65 % 4];
      r.exposure_seconds = 300.0;
    } else if (in_night < 290) {
      r.frame_type = "flat";
      r.filter = filters[in_night % 4];
      r.exposure_seconds = 1.5 + (in_night % 4) * 0.25;
    } else if (in_night < 310) {
      r.frame_type = "dark";  // half of them match a flat exposure: dark flats
      r.exposure_seconds = in_night % 2 ? 300.0 : 1.5;
      r.filter = filters[in_night % 4];
    } else {
      r.frame_type = "bias";
      r.exposure_seconds = 0.0;
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

static void BM_GroupingStep(benchmark::State& state) {
  const std::vector<FrameRecord> archive = generated_archive(static_cast<int>(state.range(0)));
  size_t blocks = 0;
  int64_t dark_flats = 0;
  for (auto _ : state) {
    std::vector<FrameRecord> batch = archive;
    dark_flats = reclassify_dark_flats(std::span<FrameRecord>(batch));
    blocks = group_into_sessions(batch).size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["dark_flats"] = static_cast<double>(dark_flats);
}
BENCHMARK(BM_GroupingStep)->Arg(100'000)->Unit(benchmark::kMillisecond);

namespace {

// A catalogue holding the frame rows of the batch, as the scan has written them before it
// attaches; built once per process.
class Catalogue {
 public:
  explicit Catalogue(std::vector<FrameRecord>& batch) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-grouping-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    engine_ = db::create_db_engine(dir_ / "corvane.sqlite3");
    db::session_scope(engine_, [&](db::Session& s) {
      db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
      db::insert(s, volume);
      for (FrameRecord& r : batch) {
        db::Frame f{.storage_location_id = volume.id,
                    .relative_path = "lights/" + std::to_string(r.frame_id) + ".fits",
                    .captured_at = r.captured_at,
                    .frame_type = r.frame_type,
                    .exposure_seconds = r.exposure_seconds,
                    .filter = r.filter,
                    .instrument = r.instrument,
                    .telescope = r.telescope,
                    .focal_length_mm = r.focal_length_mm,
                    .object = r.object};
        db::insert(s, f);
        r.frame_id = f.id;
      }
    });
  }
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

}  // namespace

// First sight of the batch: every session, project and alias is created. Each round is rolled
// back afterwards (outside the timing), so every round starts from the same catalogue.
static void BM_GroupAndAttach(benchmark::State& state) {
  std::vector<FrameRecord> archive = generated_archive(static_cast<int>(state.range(0)));
  const Catalogue catalogue(archive);
  db::Session session(catalogue.engine());
  AttachResult result;
  for (auto _ : state) {
    const std::string mark = session.begin_savepoint();
    std::vector<FrameRecord> batch = archive;
    reclassify_dark_flats(std::span<FrameRecord>(batch));
    result = attach(session, group_into_sessions(batch));
    state.PauseTiming();
    session.rollback_to_savepoint(mark);
    state.ResumeTiming();
  }
  session.rollback();
  state.counters["sessions"] = static_cast<double>(result.sessions_created);
  state.counters["projects"] = static_cast<double>(result.projects_created);
}
BENCHMARK(BM_GroupAndAttach)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
