// The versions tab of the Backup manager on the interface thread: a page of thirty cards built
// from a snapshot of 5,000 versions, and switching to the trash view and back (target: each
// within 50 ms, deferred deletions and layout included).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "domain/backup/overview/workspace.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/versions_tab.hpp"
#include "ui/kit/dialogs.hpp"

using namespace corvane;

namespace {

// Fills the Backup manager page from a snapshot made in memory and times how it redraws its
// versions. Both benchmarks show and fill the page before the timed loop and shut it down after
// it, so only the redraw and the Qt events it leaves behind are measured. A QApplication must
// exist before either runs.
const char* const STATUSES[] = {"complete", "failed", "stopped", "imported", "deleted", "purging", "running"};

backup_workspace::Snapshot versions(int count) {
  backup_workspace::Snapshot snapshot;
  for (int i = 0; i < count; ++i) {
    backup_workspace::Run run;
    // Counting from 10000 keeps the number at five digits, so the ids have equal length for up to
    // 90,000 runs.
    run.id = std::string(28, 'a') + std::to_string(10000 + i);
    run.name = "Version " + std::to_string(i);
    run.root = "/mnt/backup/" + std::to_string(i % 20);
    run.started_at = "2024-05-01T20:00:00+00:00";
    run.status = STATUSES[i % std::size(STATUSES)];
    run.protected_ = i % 11 == 0;
    run.file_count = 1200;
    run.size_bytes = 48LL << 30;
    if (i % 3 == 0) {
      snapshot.latest_tests[run.id] = Json{{"started_at", "2024-06-01T08:00:00+00:00"}, {"mode", "sample"},
                                           {"status", "complete"}, {"selected_files", 20}, {"total_files", 1200}};
    }
    snapshot.runs.push_back(run);
  }
  return snapshot;
}

}  // namespace

static void BM_VersionsPage(benchmark::State& state) {
  ui::backup::BackupManagerPage page;
  page.resize(1280, 900);
  page.show();
  page.tabs->setCurrentIndex(2);
  page.apply(versions(5000));
  for (auto _ : state) {
    page.versions->show_history();
    // processEvents alone does not deliver deferred deletes posted at this loop level, so widgets
    // released with deleteLater would pile up from pass to pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  page.shutdown();
}
BENCHMARK(BM_VersionsPage)->Unit(benchmark::kMillisecond);

static void BM_VersionsTrashSwitch(benchmark::State& state) {
  ui::backup::BackupManagerPage page;
  page.resize(1280, 900);
  page.show();
  page.tabs->setCurrentIndex(2);
  page.apply(versions(5000));
  bool trash = false;
  for (auto _ : state) {
    // Flipping first makes pass one ask for the trash and pass two for the history, so the
    // reported time averages both directions.
    trash = !trash;
    page.versions->set_trash_view(trash);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  page.shutdown();
}
BENCHMARK(BM_VersionsTrashSwitch)->Unit(benchmark::kMillisecond);
