// Opening each of the Assistant's copy, duplicates and free-up-space tasks (`reload` on the
// interface thread) on a generated catalogue of 100,000 frames in 500 projects, 10,000 of whose
// files are held twice on their volume, with 1,000 finished stacking runs (target 500 ms each).
//
// Counters: `rows` (the rows the task lists).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/assistant/task_backup.hpp"
#include "ui/assistant/task_duplicates.hpp"
#include "ui/assistant/task_offload.hpp"
#include "ui/kit/page_widgets.hpp"

using namespace corvane;

namespace {

constexpr int FRAMES = 100000;
constexpr int PROJECTS = 500;
// Each group takes two frames, so the first 20,000 of the 100,000 are duplicates. Twice this
// number must not exceed FRAMES.
constexpr int DUPLICATE_GROUPS = 10000;
constexpr int RUNS = 1000;

// Fills in a single session scope. Only catalogue rows are written: the files and sizes they name
// do not exist on disk.
void fill() {
  db::session_scope(db::init(), [](db::Session& s) {
    db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench", .last_known_mount = "/archive"};
    db::insert(s, volume);
    // The project id and the id of its one session, kept together so that a frame refers to a
    // matching pair.
    std::vector<std::pair<int64_t, int64_t>> projects;
    for (int p = 0; p < PROJECTS; ++p) {
      db::Project project{.name = "Project " + std::to_string(p)};
      db::insert(s, project);
      db::ObservingSession night{.project_id = project.id, .session_date = "2026-08-07"};
      db::insert(s, night);
      projects.emplace_back(project.id, night.id);
    }
    for (int i = 0; i < FRAMES; ++i) {
      // Frames are dealt out in turn, 200 to a project. Since i / 2 makes the hash, frames 0 and 1
      // share "dup0" but lie in projects 0 and 1, so the two copies belong to neighbouring
      // projects. Frame 20,000 is the first with a hash of its own.
      const auto& [project, night] = projects[static_cast<size_t>(i % PROJECTS)];
      // The first frames come in pairs of one content: one duplicate group per pair.
      const std::string hash =
          i < 2 * DUPLICATE_GROUPS ? "dup" + std::to_string(i / 2) : "unique" + std::to_string(i);
      db::Frame f{.session_id = night,
                  .project_id = project,
                  .storage_location_id = volume.id,
                  .relative_path = "Projects/" + std::to_string(project) + "/light_" + std::to_string(i) + ".fits",
                  .file_name = "light_" + std::to_string(i) + ".fits",
                  .frame_type = "light",
                  .exposure_seconds = 300.0,
                  .filter = "Ha"};
      f.file_hash = hash;
      f.file_size_bytes = 32 * 1024 * 1024;
      db::insert(s, f);
    }
    for (int r = 0; r < RUNS; ++r) {
      // Each run has its own folder and gets one calibrated, one registered and one master file,
      // 3,000 artifacts in all.
      const std::string run = "Processing/run" + std::to_string(r) + "/pi";
      for (const auto& [stage, path] : {std::pair{"calibrated", "/calibrated/Light/a_c.xisf"},
                                        std::pair{"registered", "/registered/Light/a_r.xisf"},
                                        std::pair{"master", "/master/masterLight.xisf"}}) {
        db::PipelineArtifact a{.storage_location_id = volume.id, .relative_path = run + path,
                               .file_size_bytes = 64 * 1024 * 1024};
        a.pipeline_stage = stage;
        a.config_signature = "light|bin1|6248x4176|exp300.0|filtHa";
        a.described_at = "2026-08-08T10:00:00Z";
        db::insert(s, a);
      }
    }
  });
}

struct Catalogue {
  // The member is initialised before the constructor body runs, so the data folder is in place
  // when fill opens the catalogue.
  Catalogue() : data("assistant-tasks") { fill(); }
  bench::DataFolder data;
};

// Filled at the first call and shared by the three tasks, so the catalogue is generated once and
// every task opens the same one.
Catalogue& catalogue() {
  static Catalogue one;
  return one;
}

template <class Task>
void BM_OpenTask(benchmark::State& state) {
  // Called before the task is built, which also keeps the filling out of the measured time.
  catalogue();
  // Declared before the task, which holds a pointer to it, and therefore destroyed after it.
  ui::kit::WorkReporter work;
  Task task(&work);
  task.resize(1280, 900);
  task.show();
  for (auto _ : state) {
    task.reload();
    // Inside the timed loop, so each figure covers reload and restart together.
    task.restart();
  }
  // The branch has to be chosen at compile time: the one not taken is not instantiated, so a task
  // needs only the accessor named in its own branch.
  if constexpr (std::is_same_v<Task, ui::assistant::BackupTask>) {
    state.counters["rows"] = static_cast<double>(task.candidates().size());
  } else {
    state.counters["rows"] = static_cast<double>(task.groups().size());
  }
  task.shutdown();
}
BENCHMARK(BM_OpenTask<ui::assistant::BackupTask>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenTask<ui::assistant::DuplicatesTask>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenTask<ui::assistant::OffloadTask>)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
