// The Backup manager page on the interface thread: telemetry of a 32-step operation as it comes
// ten times a second (target: within 2 ms), and applying a workspace snapshot of 50 jobs, 300
// coverage rows and 2,000 versions (target: within 100 ms; every tab body that joins the page
// keeps it).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "backup_workspace_sample.hpp"
#include "data_folder.hpp"
#include "db/session.hpp"
#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/records/activity.hpp"
#include "ui/backup/manager_page.hpp"
#include "util/time_text.hpp"

using namespace corvane;

namespace {

backup_activity::Activity steps(int64_t done) {
  backup_activity::Activity activity;
  for (std::string_view key : backup_activity::STEP_KEYS) {
    activity.tasks.push_back({.key = std::string(key), .total = 1LL << 30, .unit = "bytes", .done = done,
                              .status = "running", .seconds = 12.5});
  }
  activity.active = "copy";
  activity.name = "M31/2024-10-03/Light_Ha_300s_0042.fits";
  activity.elapsed = 600;
  activity.stamp = clock::monotonic_seconds();
  return activity;
}

// A drive-checked workspace of 50 jobs, 300 coverage rows and 2,000 versions.
backup_workspace::Snapshot workspace() { return bench::checked(bench::quiet_read(300)); }

}  // namespace

static void BM_BackupManagerActivity(benchmark::State& state) {
  static_assert(std::size(backup_activity::STEP_KEYS) == 32);
  ui::backup::BackupManagerPage page;
  page.resize(1280, 900);
  page.show();
  int64_t done = 0;
  for (auto _ : state) {
    page.on_activity(steps(done));
    done = (done + 4096) % (1LL << 30);
  }
  page.shutdown();
}
BENCHMARK(BM_BackupManagerActivity)->Unit(benchmark::kMillisecond);

static void BM_BackupManagerApply(benchmark::State& state) {
  // Every apply reloads the recovery history from a catalogue of its own.
  bench::DataFolder folder("backup-manager");
  db::init();
  {
    const backup_workspace::Snapshot snapshot = workspace();
    ui::backup::BackupManagerPage page;
    page.resize(1280, 900);
    page.show();
    for (auto _ : state) {
      page.apply(snapshot);
      QCoreApplication::processEvents();
    }
    page.shutdown();
  }
  db::reset();
}
BENCHMARK(BM_BackupManagerApply)->Unit(benchmark::kMillisecond);
