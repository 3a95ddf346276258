// The Backup manager's read model on the generated 100,000-frame catalogue with 20 jobs and 2,000
// versions: the quiet refresh (no file checks; target within 150 ms) as a benchmark, then one
// drive-checked load over 20 local destinations through the real helper (this program itself),
// printing its time and helper requests (target: one probe per job, claims once per distinct root).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "generated_archive.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Measures loading the Backup manager's snapshot twice over: repeatedly without drive checks under
// the benchmark library, then once with them, timed by hand. main fills the database and creates
// the destination folders first, since both measurements read the same rows. The program also
// serves as its own helper process: started with the helper flag, it does only that work and
// exits.
constexpr int JOBS = 20;
constexpr int VERSIONS = 2000;

std::string id_of(const std::string& kind, int n) { return sha256_hex(kind + std::to_string(n)).substr(0, 32); }
std::string minute(int n) { return iso_utc(parse_iso("2025-01-01T00:00:00+00:00")->epoch_us + int64_t{n} * 60000000); }

// Jobs whose destinations are folders of their own below `drives`, each with its versions.
void fill_backups(const fs::path& drives) {
  db::session_scope([&](db::Session& db) {
    bench::fill_archive(db);
    for (int job = 0; job < JOBS; ++job) {
      backup_jobs::Job row;
      row.id = id_of("job", job);
      row.name = "Job " + std::to_string(job);
      row.root = (drives / ("drive-" + std::to_string(job))).string();
      row.include_catalogue = job % 2 == 0;
      // The drive-checked load looks at these destinations on disk, so the folders have to exist
      // by then.
      fs::create_directories(row.root);
      backup_jobs::save_job(db, row);
    }
    for (int v = 0; v < VERSIONS; ++v) {
      db::BackupRun run;
      run.id = id_of("version", v);
      run.job_id = id_of("job", v % JOBS);
      run.name = "Archive";
      // Must be spelled exactly like the job's root above: the 2,000 versions then share 20
      // distinct roots, 100 versions to each, which is what the target of one claim per root is
      // judged against.
      run.root = (drives / ("drive-" + std::to_string(v % JOBS))).string();
      run.inventory = ".corvane-backup/runs/" + run.id + "/inventory.json";
      run.started_at = minute(v * 60);
      run.finished_at = minute(v * 60 + 30);
      run.status = v % 7 ? "complete" : "failed";
      run.file_count = 1000;
      run.size_bytes = 1000000000;
      db::insert(db, run);
    }
  });
}

// The process id keeps two runs at the same time from filling or deleting each other's folders.
fs::path drives_folder() { return fs::temp_directory_path() / ("corvane-bench-workspace-drives-" + std::to_string(::getpid())); }

// Target: within 150 ms.
void BM_QuietSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    const backup_workspace::Snapshot snapshot = backup_workspace::snapshot(false);
    // Without this check, a load that lost rows would show up as a faster result.
    if (snapshot.runs.size() != VERSIONS || snapshot.jobs.size() != JOBS) state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_QuietSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

void checked_load(const backup_io::Options& helper) {
  // Has to exist before the snapshot is taken, because the helper requests are counted in its
  // session and read from there below. Creating it ahead of the clock keeps its own setup out of
  // the time.
  backup_io::Bounded scope(nullptr, nullptr, helper);
  const auto started = std::chrono::steady_clock::now();
  const backup_workspace::Snapshot snapshot = backup_workspace::snapshot(true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("checked load over %zu destinations and %zu versions: %.2f s; %zu reachable, %zu roots claimed; requests:",
              snapshot.jobs.size(), snapshot.runs.size(), seconds, snapshot.capacity.size(), snapshot.resources.size());
  for (const auto& [operation, count] : scope.session().requests()) {
    std::printf(" %s=%lld", operation.c_str(), static_cast<long long>(count));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any setup; otherwise each helper process would go on to fill a database and run
  // the benchmarks itself.
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  // Resolving the link here gives the helper command the real path of this binary, whichever
  // process later starts it.
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  bench::DataFolder data("backup-workspace");
  const fs::path drives = drives_folder();
  db::init(paths::data_dir() / "corvane.sqlite3");
  fill_backups(drives);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs outside the benchmark library, so a benchmark filter on the command line does not skip
  // it.
  checked_load(helper);
  db::reset();
  std::error_code ignored;
  // No object owns this folder, so it is removed by hand; with the error code, a failed removal
  // does not end the run with an exception.
  fs::remove_all(drives, ignored);
  return 0;
}
