// The Backup manager's quiet refresh on the interface thread: laying an unchanged catalogue-only
// read of 50 jobs, 300 coverage rows and 2,000 versions over the drive-checked snapshot and
// finding it equal (target: within 10 ms, so the 5 s refresh costs nothing visible), and one
// keystroke of the coverage search over 1,000 project rows (target: within 20 ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>

#include "backup_workspace_sample.hpp"
#include "data_folder.hpp"
#include "db/session.hpp"
#include "domain/backup/overview/workspace.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/overview/coverage_view.hpp"
#include "ui/kit/dialogs.hpp"

using namespace corvane;

using bench::checked;
using bench::quiet_read;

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
