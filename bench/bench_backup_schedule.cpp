// The schedule health of the Backup manager at the size of a long-used profile: 20 jobs with a
// schedule each, 2,000 versions (some failed, some checked) and 10,000 recovery-history rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "platform/paths.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Fills a temporary profile with jobs, versions and recovery history, then times how long the
// schedule health takes to compute from it. Profile points the data directory at its own folder
// before it opens the database there, and its destructor takes both down again. Row contents come
// from the loop counters, so two runs measure the same data under different folder names.
constexpr int JOBS = 20;
constexpr int VERSIONS = 2000;
constexpr int HISTORY_ROWS = 10000;

// The same kind and number give the same 32 hex digits, so a recovery row can name its version
// without a lookup.
std::string id_of(const std::string& kind, int n) { return sha256_hex(kind + std::to_string(n)).substr(0, 32); }
// Widening n first matters: 122,000 minutes is 7.32e12 microseconds, far beyond a 32-bit int.
std::string minute(int n) { return iso_utc(parse_iso("2025-01-01T00:00:00+00:00")->epoch_us + int64_t{n} * 60000000); }

class Profile {
 public:
  Profile() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("corvane-bench-schedule-" + std::to_string(rd()));
    fs::create_directories(dir_);
    paths::set_data_dir(dir_);
    db::init(dir_ / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      for (int job = 0; job < JOBS; ++job) {
        const std::string id = "job-" + std::to_string(job);
        db::BackupJob row{id, "Job " + std::to_string(job), "/drive", std::nullopt, false, true, std::nullopt, 0};
        db::insert(db, row);
        db::BackupSchedule schedule;
        schedule.job_id = id;
        schedule.enabled = true;
        schedule.check_days = 7;
        schedule.test_days = 30;
        schedule.next_backup_at = minute(VERSIONS * 60);
        schedule.next_check_at = minute(VERSIONS * 30);
        schedule.last_state = job % 5 ? "complete" : "failed";
        db::insert(db, schedule);
      }
      for (int v = 0; v < VERSIONS; ++v) {
        db::BackupRun run;
        run.id = id_of("version", v);
        run.job_id = "job-" + std::to_string(v % JOBS);
        run.name = "Archive";
        run.root = "/drive/backups";
        run.started_at = minute(v * 60);
        run.finished_at = minute(v * 60 + 30);
        run.status = v % 7 ? "complete" : "failed";
        // Version 21 failed but has a complete check, version 9 is complete with a failed check,
        // and version 0 failed at both.
        if (v % 3 == 0) {
          run.checked_at = minute(v * 60 + 45);
          run.check_status = v % 9 ? "complete" : "failed";
        }
        db::insert(db, run);
      }
      for (int i = 0; i < HISTORY_ROWS; ++i) {
        db::BackupRecovery row;
        row.id = id_of("recovery", i);
        // Five rows fall on each version, all of one kind because VERSIONS is even: version 1 gets
        // i = 1, 2001, 4001, 6001 and 8001, all tests.
        row.backup_id = id_of("version", i % VERSIONS);
        row.name = "Archive";
        row.source_root = "/drive/backups";
        row.destination = "/tests/" + std::to_string(i);
        row.started_at = minute(i * 10);
        row.finished_at = minute(i * 10 + 5);
        row.kind = i % 2 ? "test" : "recovery";
        row.status = i % 11 ? "complete" : "failed";
        db::insert(db, row);
      }
    });
  }
  ~Profile() {
    // The database is reset before its file is deleted, and the error code keeps a failed delete
    // from throwing out of the destructor.
    db::reset();
    paths::set_data_dir(std::nullopt);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

 private:
  fs::path dir_;
};

// Target: within 50 ms.
void BM_Health(benchmark::State& state) {
  Profile profile;
  // Minute 122,000 lies after both due times, 120,000 for the backup and 60,000 for the check, so
  // both are past for every job.
  const int64_t now = parse_iso(minute(VERSIONS * 61))->epoch_us;
  for (auto _ : state) {
    const auto health = db::session_scope([&](db::Session& db) { return backup_schedule::health(db, now); });
    if (health.size() != JOBS) state.SkipWithError("a job is missing from the health");
    benchmark::DoNotOptimize(health);
  }
}
BENCHMARK(BM_Health)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
