// The schedule poll the window runs every minute, at the size of a long-used profile: 20 jobs
// with a schedule each (backups, checks and launch checks due, some resting, one stop pending),
// their versions, and 200 stored task summaries of which half were written by the headless
// dispatcher.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_history.hpp"
#include "platform/paths.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int JOBS = 20;
constexpr int VERSIONS_PER_JOB = 25;
constexpr int SUMMARIES = 200;
constexpr int64_t MINUTE = 60000000;

std::string id_of(const std::string& kind, int n) { return sha256_hex(kind + std::to_string(n)).substr(0, 32); }

tasks::Snapshot summary(int n, int64_t now) {
  const bool external = n % 2 == 0;
  const std::string id = id_of("task", n);
  tasks::Spec spec({.kind = n % 3 ? "backup.check" : "backup.create",
                    .scope = "Job " + std::to_string(n % JOBS),
                    .origin = external ? tasks::Origin::WINDOWS : tasks::Origin::SCHEDULE,
                    .owner = external ? id : id_of("owner", 0),
                    .claims = {tasks::storage_claim(std::nullopt)},
                    .operation_id = id,
                    .external = external});
  tasks::Snapshot task{.id = id, .spec = spec};
  task.created_at = iso_utc(now - (SUMMARIES - n) * MINUTE);
  // A few live ones; the rest ended, as a long history mostly is.
  if (n % 10 == 1) return task;
  task = task.transition(tasks::State::RUNNING);
  if (n % 10 == 2) return task;
  task = task.transition(tasks::State::FINISHING);
  tasks::Changes changes;
  changes.result = std::optional<tasks::Result>(
      tasks::Result(tasks::State::SUCCEEDED, "backup-run:" + id_of("version", n % (JOBS * VERSIONS_PER_JOB))));
  return task.transition(tasks::State::SUCCEEDED, changes);
}

class Profile {
 public:
  explicit Profile(int64_t now) : folder_("tasks") {
    const fs::path dir = paths::data_dir();
    db::init(dir / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      for (int job = 0; job < JOBS; ++job) {
        const std::string id = id_of("job", job);
        const std::string root = (dir / ("drive-" + std::to_string(job))).string();
        db::BackupJob row{id, "Job " + std::to_string(job), root, std::nullopt, false, true, std::nullopt, 0};
        db::insert(db, row);
        db::BackupSchedule schedule;
        schedule.job_id = id;
        schedule.enabled = true;
        schedule.check_days = 7;
        schedule.test_days = 30;
        schedule.revision = job;
        // A quarter due for a backup, a quarter for a check, a few resting after a wait, the
        // rest not due; one running with a stop asked for.
        schedule.next_backup_at = iso_utc(now + (job % 4 == 0 ? -MINUTE : 600 * MINUTE));
        schedule.next_check_at = iso_utc(now + (job % 4 == 1 ? -MINUTE : 600 * MINUTE));
        schedule.next_test_at = iso_utc(now + 900 * MINUTE);
        if (job % 4 == 2) schedule.retry_after = iso_utc(now + 10 * MINUTE);
        if (job % 7 == 3) schedule.startup_check = "launch";
        schedule.last_state = job == 5 ? "running" : "complete";
        schedule.last_action = "backup";
        if (job == 5) {
          schedule.cancel_requested = true;
          schedule.last_operation_id = id_of("task", 2);
        }
        db::insert(db, schedule);
        for (int v = 0; v < VERSIONS_PER_JOB; ++v) {
          const int n = job * VERSIONS_PER_JOB + v;
          db::BackupRun run;
          run.id = id_of("version", n);
          run.job_id = id;
          run.name = "Job " + std::to_string(job);
          run.root = root;
          run.inventory = "runs/" + run.id + "/inventory.json";
          run.started_at = iso_utc(now - (VERSIONS_PER_JOB - v) * 1440 * MINUTE);
          run.finished_at = iso_utc(now - (VERSIONS_PER_JOB - v) * 1440 * MINUTE + 30 * MINUTE);
          run.status = v % 6 ? "complete" : "failed";
          db::insert(db, run);
        }
        if (schedule.startup_check == "launch") {
          db::BackupLaunchCheck request{id, id_of("launch", job), iso_utc(now - MINUTE), std::nullopt,
                                        id_of("operation", job)};
          db::insert(db, request);
        }
      }
      for (int n = 0; n < SUMMARIES; ++n) {
        const tasks::Snapshot task = summary(n, now);
        db::TaskSummary row{task.id,       task.spec.owner,  std::string(tasks::to_text(task.state)),
                            task.revision, task.created_at, task.finished_at,
                            task_history::to_payload(task)};
        db::insert(db, row);
      }
    });
  }
  ~Profile() { db::reset(); }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

 private:
  bench::DataFolder folder_;
};

// Target: within 50 ms.
void BM_Poll(benchmark::State& state) {
  const int64_t now = parse_iso("2026-03-01T12:00:00+00:00")->epoch_us;
  clock::set_source([now] { return now; });
  Profile profile(now);
  // The first poll settles the record a process left running; later ones find it settled.
  backup_tasks::poll();
  for (auto _ : state) {
    const auto found = backup_tasks::poll();
    if (found.tasks.size() != SUMMARIES / 2) state.SkipWithError("an external summary is missing");
    if (found.requests.empty()) state.SkipWithError("no due request");
    benchmark::DoNotOptimize(found);
  }
  clock::reset_source();
}
BENCHMARK(BM_Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

// The controller's first poll also records this start's launch checks.
void BM_FirstPoll(benchmark::State& state) {
  const int64_t now = parse_iso("2026-03-01T12:00:00+00:00")->epoch_us;
  clock::set_source([now] { return now; });
  Profile profile(now);
  int launch = 0;
  for (auto _ : state) {
    const auto found = backup_tasks::poll(id_of("start", ++launch));
    benchmark::DoNotOptimize(found);
  }
  clock::reset_source();
}
BENCHMARK(BM_FirstPoll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
