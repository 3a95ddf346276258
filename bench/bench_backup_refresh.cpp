// The Backup manager's quiet refresh on the interface thread: laying an unchanged catalogue-only
// read of 50 jobs, 300 coverage rows and 2,000 versions over the drive-checked snapshot and
// finding it equal (target: within 10 ms, so the 5 s refresh costs nothing visible), and one
// keystroke of the coverage search over 1,000 project rows (target: within 20 ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>

#include "data_folder.hpp"
#include "db/session.hpp"
#include "domain/backup/workspace.hpp"
#include "ui/backup/backup_coverage_view.hpp"
#include "ui/backup/backup_manager_page.hpp"
#include "ui/kit/dialogs.hpp"

using namespace corvane;

namespace {

backup_workspace::Snapshot quiet_read(int projects) {
  backup_workspace::Snapshot snapshot;
  for (int i = 0; i < 50; ++i) {
    backup_jobs::Job job;
    job.id = std::string(30, '0') + std::to_string(10 + i);
    job.name = "Job " + std::to_string(i);
    job.root = "/mnt/backup/" + std::to_string(i);
    snapshot.jobs.push_back(job);
  }
  for (int i = 0; i < projects; ++i) {
    snapshot.coverage.push_back({.project_id = i, .name = "Project " + std::to_string(i), .files = 1000,
                                 .bytes = 1000LL << 24});
  }
  for (int i = 0; i < 2000; ++i) {
    backup_workspace::Run run;
    run.id = std::string(28, 'a') + std::to_string(1000 + i);
    run.name = "Version " + std::to_string(i);
    run.root = "/mnt/backup/" + std::to_string(i % 50);
    run.status = "complete";
    run.file_count = 1200;
    run.size_bytes = 48LL << 30;
    snapshot.runs.push_back(run);
  }
  return snapshot;
}

// The same catalogue as a drive check left it.
backup_workspace::Snapshot checked(backup_workspace::Snapshot snapshot) {
  for (size_t i = 0; i < snapshot.coverage.size(); ++i) {
    snapshot.coverage[i].backed_up = static_cast<int64_t>(i);
    snapshot.coverage[i].independent = static_cast<int64_t>(i / 2);
  }
  for (const backup_jobs::Job& job : snapshot.jobs) {
    snapshot.availability[job.id] = true;
    snapshot.capacity[job.id] = {4LL << 40, 1LL << 40};
    snapshot.destination_state[job.id] = backup_workspace::BOUND;
  }
  snapshot.coverage_checked_at = "2026-03-01T21:30:00+00:00";
  return snapshot;
}

}  // namespace

static void BM_QuietReadUnchanged(benchmark::State& state) {
  bench::DataFolder folder("backup-refresh");
  db::init();
  {
    const backup_workspace::Snapshot read = quiet_read(300);
    ui::backup::BackupManagerPage page;
    page.resize(1280, 900);
    page.show();
    page.apply(checked(read));
    QCoreApplication::processEvents();
    for (auto _ : state) page.apply_metadata(read);
    page.shutdown();
  }
  db::reset();
}
BENCHMARK(BM_QuietReadUnchanged)->Unit(benchmark::kMillisecond);

static void BM_CoverageSearchKeystroke(benchmark::State& state) {
  bench::DataFolder folder("backup-refresh");
  db::init();
  {
    ui::backup::BackupManagerPage page;
    page.resize(1280, 900);
    page.show();
    page.tabs->setCurrentIndex(1);
    page.apply(checked(quiet_read(1000)));
    QCoreApplication::processEvents();
    bool longer = false;
    for (auto _ : state) {
      longer = !longer;
      page.coverage_view->search->setText(QString::fromLatin1(longer ? "project 12" : "project 1"));
      QCoreApplication::processEvents();
    }
    page.shutdown();
  }
  db::reset();
}
BENCHMARK(BM_CoverageSearchKeystroke)->Unit(benchmark::kMillisecond);
