// Local backup reports and the recovery history at the sizes a long-used archive reaches:
// `save` and `load` of a report of 100,000 files, and the history's newest page and its two
// "latest test" queries over 10,000 records whose newest 30 are recovery tests of 10,000 files
// each (per-file results of about 1.5 MB per record, stored before `scheduled` and `rotation`).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/reports.hpp"
#include "platform/paths.hpp"
#include "util/text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Times report saving and loading and three history queries against real files and a real
// database. Each report benchmark makes a short-lived profile, while the history benchmarks share
// one catalogue that is filled on first use and kept until the process exits. A profile changes
// the process-wide data folder and database, so two must not be alive together; the report
// profiles are gone before the history is built.
constexpr int REPORT_FILES = 100000;
constexpr int HISTORY_ROWS = 10000;
constexpr int LARGE_ROWS = 30;
constexpr int RESULTS_PER_LARGE_ROW = 10000;

// A data folder and catalogue of its own, current for the process, removed at the end.
class Profile {
 public:
  // The random suffix keeps runs that share the temporary folder apart. The folder has to exist
  // before the database file can be created in it.
  explicit Profile(const std::string& name) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    db::init(dir_ / "corvane.sqlite3");
  }
  // The database is reset before its folder is deleted. `remove_all` takes an error code so that a
  // failed deletion cannot throw out of the destructor.
  ~Profile() {
    db::reset();
    paths::set_data_dir(std::nullopt);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A copy would reset the database and delete the folder a second time, while the other object
  // still relied on them.
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

 private:
  fs::path dir_;
};

// The same number gives the same 32 hex digits each time, so records can refer to a version by
// recomputing its id instead of keeping it.
std::string run_id(int n) { return sha256_hex(std::to_string(n)).substr(0, 32); }

backup_reports::Payload large_payload() {
  backup_reports::Payload payload;
  payload.job = Json{{"id", "job-1"}, {"name", "Archive"}};
  payload.planned_files = REPORT_FILES;
  // The recorder is driven straight through to a finished activity without copying anything, so
  // the payload carries the session of a completed run.
  backup_activity::Recorder recorder({backup_activity::Task{"copy", 1}, backup_activity::Task{"finalize", 1, "step"}});
  recorder.update("copy", int64_t{REPORT_FILES} * 50000000);
  recorder.complete("copy");
  recorder.complete("finalize");
  payload.session = recorder.finish("complete");
  for (int i = 0; i < REPORT_FILES; ++i) {
    const std::string relative = "raw/2025-01-" + std::to_string(i % 28 + 1) + "/M 31/Ha/light_" + std::to_string(i) + ".fits";
    payload.entries.push_back(Json{{"relative", relative}, {"source", "/archive/" + relative}, {"kind", "frame"},
                                   {"digest", sha256_hex(relative)}, {"size", 50000000 + i}});
  }
  return payload;
}

// Adds the catalogue row for a version, under the same id that `BM_LoadReport` then saves its
// report with.
void insert_version(const std::string& id) {
  db::session_scope([&](db::Session& db) {
    db::BackupRun run;
    run.id = id;
    run.name = "Archive";
    run.root = "/drive/backups";
    run.started_at = "2026-01-01T00:00:00+00:00";
    run.status = "complete";
    db::insert(db, run);
  });
}

void BM_SaveReport(benchmark::State& state) {
  Profile profile("report-save");
  const backup_reports::Payload payload = large_payload();
  int n = 0;
  for (auto _ : state) {
    // Each iteration saves under a new id, so no save meets the report of an earlier one.
    const fs::path path = backup_reports::save(run_id(++n), payload);
    // Reading the size and deleting the file are kept out of the time. Deleting also stops the
    // reports from piling up on disk.
    state.PauseTiming();
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
    fs::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveReport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadReport(benchmark::State& state) {
  Profile profile("report-load");
  insert_version(run_id(0));
  backup_reports::save(run_id(0), large_payload());
  for (auto _ : state) {
    const Json report = backup_reports::load(run_id(0));
    // Marks the benchmark as failed when the file count differs, so that a quick rejection is not
    // reported as a quick load.
    if (report["files"].size() != REPORT_FILES) state.SkipWithError("the local report was not accepted");
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_LoadReport)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 records, one per minute, over 40 versions of 8 jobs; the newest 30 carry large results.
class History {
 public:
  // `profile_` is initialised before the body runs, so the catalogue is already open for these
  // inserts. They all share one session.
  History() : profile_("history") {
    db::session_scope([&](db::Session& db) {
      for (int job = 0; job < 8; ++job) {
        db::BackupJob row{"job-" + std::to_string(job), "Job", "/drive", std::nullopt, false, true, std::nullopt, 0};
        db::insert(db, row);
      }
      for (int version = 0; version < 40; ++version) {
        db::BackupRun run;
        run.id = run_id(version);
        // Spreads 40 versions over 8 jobs, five each: versions 3, 11, 19, 27 and 35 belong to
        // `job-3`.
        run.job_id = "job-" + std::to_string(version % 8);
        run.name = "Archive";
        run.root = "/drive/backups";
        run.started_at = "2026-01-01T00:00:00+00:00";
        db::insert(db, run);
      }
      // Built once and assigned to each large record, which saves hashing 10,000 names for every
      // one of them.
      Json results = Json::array();
      for (int i = 0; i < RESULTS_PER_LARGE_ROW; ++i) {
        results.push_back(Json{{"relative", "raw/M 31/Ha/light_" + std::to_string(i) + ".fits"},
                               {"digest", sha256_hex(std::to_string(i))}, {"size", 50000000}, {"checksum", "ok"},
                               {"fits", "complete"}, {"fits_hdus", 1}});
      }
      for (int i = 0; i < HISTORY_ROWS; ++i) {
        db::BackupRecovery row;
        row.id = sha256_hex("row" + std::to_string(i)).substr(0, 32);
        // Each version gets 250 records. The large ones, i = 9970 to 9999, fall on versions 10 to
        // 39, so the newest records of versions 0 to 9 are small.
        row.backup_id = run_id(i % 40);
        row.name = "Archive";
        row.source_root = "/drive/backups";
        row.destination = "/restore/" + std::to_string(i);
        char stamp[64];
        // Time grows with the index, which makes the last rows the newest: i = 9970 becomes
        // `2026-01-07T22:10`.
        std::snprintf(stamp, sizeof stamp, "2026-%02d-%02dT%02d:%02d:00+00:00", 1 + i / 1440 / 28, 1 + (i / 1440) % 28,
                      (i / 60) % 24, i % 60);
        row.started_at = stamp;
        row.finished_at = stamp;
        row.kind = i % 3 ? "test" : "recovery";
        row.mode = "sample";
        row.status = "complete";
        row.manifest = "/data/manifests/backup-recovery-test.jsonl";
        const bool large = i >= HISTORY_ROWS - LARGE_ROWS;
        if (large) {
          // Overrides the kind chosen above, which would make every third large row a recovery,
          // such as i = 9972.
          row.kind = "test";
          row.details = results;
          row.selected_files = RESULTS_PER_LARGE_ROW;
        }
        // Since 40 and 8 are both even, all records of one version, and of one job, share the same
        // value: those of `job-0` are all scheduled.
        row.scheduled = i % 2 == 0;
        db::insert(db, row);
      }
    });
  }

 private:
  Profile profile_;
};

// A function-local static delays the costly fill until a history benchmark first asks for it, so
// running only the report benchmarks skips it.
History& history() {
  static History instance;
  return instance;
}

void BM_HistoryNewestPage(benchmark::State& state) {
  // Called for its side effect of filling the catalogue, before timing starts.
  history();
  db::session_scope([&](db::Session& db) {
    for (auto _ : state) benchmark::DoNotOptimize(backup_history::records(db));
  });
}
BENCHMARK(BM_HistoryNewestPage)->Unit(benchmark::kMillisecond);

void BM_LatestTests(benchmark::State& state) {
  history();
  // One session spans the whole loop, so opening and closing it is not timed.
  db::session_scope([&](db::Session& db) {
    for (auto _ : state) benchmark::DoNotOptimize(backup_history::latest_tests(db));
  });
}
BENCHMARK(BM_LatestTests)->Unit(benchmark::kMillisecond);

void BM_LatestJobTests(benchmark::State& state) {
  history();
  db::session_scope([&](db::Session& db) {
    for (auto _ : state) benchmark::DoNotOptimize(backup_history::latest_job_tests(db));
  });
}
BENCHMARK(BM_LatestJobTests)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
