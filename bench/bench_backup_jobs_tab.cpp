// The Backup manager's jobs tab built on the interface thread for 50 jobs with health, bound
// drives, retention rules, problems and capacities (target: within 50 ms), as a rebuild and as a
// session's first showing.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "domain/backup/overview/workspace.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/jobs_tab.hpp"
#include "ui/backup/wrapped_text.hpp"

using namespace corvane;

namespace {

backup_workspace::Snapshot fifty_jobs() {
  backup_workspace::Snapshot snapshot;
  for (int i = 0; i < 50; ++i) {
    backup_jobs::Job job;
    job.id = std::string(30, '0') + std::to_string(10 + i);
    job.name = "Job " + std::to_string(i);
    job.root = "/mnt/backup/" + std::to_string(i);
    if (i % 2) job.project_ids = std::vector<int64_t>{1, 2, 3};
    snapshot.jobs.push_back(job);
    snapshot.availability[job.id] = i % 5 != 0;
    if (i % 5 != 0) snapshot.capacity[job.id] = {2LL << 40, (i + 1LL) << 30};
    snapshot.bindings[job.id] = {.root = job.root, .identity = "volume:" + std::to_string(i), .kind = "volume",
                                 .bound_at = "2026-01-01T12:00:00+00:00"};
    snapshot.policies[job.id] = backup_retention::Policy(true, 7, 4, 12, "UTC");
    backup_schedule::Health& health = snapshot.health[job.id];
    health.settings.enabled = true;
    health.settings.test_days = 30;
    health.last_backup = "2026-03-01T21:00:00+00:00";
    health.next_backup = "2026-03-02T21:00:00+00:00";
    health.last_check = "2026-02-20T21:00:00+00:00";
    if (i % 3 == 0) {
      health.warnings = {"failed", "old"};
      health.error = "OSError: [Errno 5] Input/output error";
    }
    health.last_test = Json{{"id", "t" + std::to_string(i)}, {"started_at", "2026-03-01T10:00:00+00:00"},
                            {"status", "complete"}, {"selected_files", 20}, {"total_files", 1200}};
  }
  for (int i = 0; i < 2; ++i) {
    snapshot.deleted_jobs.push_back({.id = "deleted" + std::to_string(i), .name = "Old", .root = "/mnt/old"});
  }
  return snapshot;
}

// Rebuilds the tab of a shown page, each time as the first showing of a session when `first`.
void rebuild(benchmark::State& state, bool first) {
  const backup_workspace::Snapshot snapshot = fifty_jobs();
  ui::backup::BackupManagerPage page;
  page.resize(1280, 900);
  page.show();
  page.apply(snapshot);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      ui::backup::WrappedText::forget_measures();
      state.ResumeTiming();
    }
    page.jobs_tab->show_jobs();
    QCoreApplication::processEvents();
  }
  page.shutdown();
}

}  // namespace

static void BM_BackupJobsTab(benchmark::State& state) { rebuild(state, false); }
BENCHMARK(BM_BackupJobsTab)->Unit(benchmark::kMillisecond);

// The same as a session's first showing: no label of a card has been measured yet.
static void BM_BackupJobsTabFirstShowing(benchmark::State& state) { rebuild(state, true); }
BENCHMARK(BM_BackupJobsTabFirstShowing)->Unit(benchmark::kMillisecond);

// The same without letting the window lay out and paint: the cost of building the cards alone.
static void BM_BackupJobsTabCardsOnly(benchmark::State& state) {
  const backup_workspace::Snapshot snapshot = fifty_jobs();
  ui::backup::BackupManagerPage page;
  page.apply(snapshot);
  for (auto _ : state) page.jobs_tab->show_jobs();
  page.shutdown();
}
BENCHMARK(BM_BackupJobsTabCardsOnly)->Unit(benchmark::kMillisecond);
