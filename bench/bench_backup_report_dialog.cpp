// The report dialog on a report of 100,000 files: opening it (targets: within 200 ms) and one
// keystroke of its file filter (within 50 ms); and the recovery history panel's quiet
// `refresh_if_changed` over 10,000 records when nothing changed (within 10 ms), which the
// Backup manager runs on every health refresh.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "data_folder.hpp"
#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "util/text.hpp"

using namespace corvane;

namespace {

// Registers three benchmarks that do their setup before the timed loop. The two dialog benchmarks
// share one report, built on first use and handed out by reference. The history benchmark instead
// fills a catalogue in its own data folder, loads the panel once and then times only the repeated
// check, so nothing may write to the catalogue during its loop.
constexpr int REPORT_FILES = 100000;
constexpr int HISTORY_ROWS = 10000;

const Json& large_report() {
  static const Json report = [] {
    Json files = Json::array();
    for (int i = 0; i < REPORT_FILES; ++i) {
      // The day runs from 1 to 28 without zero padding: i = 27 gives `2025-01-28` and i = 28 gives
      // `2025-01-1`. The index in the file name keeps each path unique.
      const std::string relative =
          "raw/2025-01-" + std::to_string(i % 28 + 1) + "/M 31/Ha/Light_" + std::to_string(i) + ".fits";
      files.push_back(Json{{"relative", relative}, {"source", "/archive/" + relative}, {"kind", "frame"},
                           {"digest", sha256_hex(relative)}, {"size", 50000000 + i}});
    }
    // The total is widened to 64 bits before multiplying, because 100,000 * 50,000,000 =
    // 5,000,000,000,000 overflows a 32-bit int. It is a round figure that leaves out the `+ i` in
    // each file's size.
    return Json{{"id", "0123456789abcdef0123456789abcdef"}, {"name", "Archive"}, {"root", "/drive/backups"},
                {"started_at", "2026-01-01T00:00:00+00:00"}, {"finished_at", "2026-01-01T03:00:00+00:00"},
                {"status", "complete"}, {"file_count", REPORT_FILES}, {"size_bytes", int64_t{REPORT_FILES} * 50000000},
                {"copied_files", REPORT_FILES}, {"files", std::move(files)}, {"errors", Json::array()}};
  }();
  return report;
}

void BM_ReportDialogOpen(benchmark::State& state) {
  const Json& report = large_report();
  for (auto _ : state) {
    // The dialog is built and destroyed inside the loop, so its teardown counts towards the time
    // as well.
    ui::backup::BackupReportDialog dialog(report);
    dialog.show();
    // Handles the events that showing the dialog has queued; without this their work would stay
    // out of the measurement.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(dialog.files->topLevelItemCount());
  }
}
BENCHMARK(BM_ReportDialogOpen)->Unit(benchmark::kMillisecond);

void BM_ReportDialogFilterKeystroke(benchmark::State& state) {
  ui::backup::BackupReportDialog dialog(large_report());
  dialog.show();
  dialog.filter->setText("light_1");  // the first keystroke also folds the names once
  bool longer = false;
  for (auto _ : state) {
    // Flipping first makes the first pass set `light_12` over the `light_1` from the setup, so
    // each iteration really changes the text, narrowing and widening in turn.
    longer = !longer;
    dialog.filter->setText(longer ? "light_12" : "light_1");
    benchmark::DoNotOptimize(dialog.files->topLevelItemCount());
  }
}
BENCHMARK(BM_ReportDialogFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_RecoveryHistoryUnchanged(benchmark::State& state) {
  bench::DataFolder folder("recovery-history");
  db::init();
  db::session_scope([](db::Session& session) {
    for (int i = 0; i < HISTORY_ROWS; ++i) {
      char stamp[64];
      // The index counts minutes from 1 January: i = 9999 is day 6, hour 22, minute 39, giving
      // `2026-01-07T22:39`.
      std::snprintf(stamp, sizeof stamp, "2026-%02d-%02dT%02d:%02d:00+00:00", 1 + i / 1440 / 28, 1 + (i / 1440) % 28,
                    (i / 60) % 24, i % 60);
      db::BackupRecovery row{.id = sha256_hex(std::to_string(i)).substr(0, 32),
                             .name = "Archive",
                             .source_root = "/drive/backups",
                             .destination = "/restore/" + std::to_string(i),
                             .started_at = stamp,
                             .finished_at = stamp,
                             .kind = i % 3 ? "test" : "recovery",
                             .mode = "sample",
                             .status = "complete",
                             .manifest = "/data/manifests/backup-recovery-test.jsonl"};
      db::insert(session, row);
    }
  });
  {
    // The inner block destroys the panel before `db::reset()` closes the catalogue it reads from.
    ui::backup::RecoveryHistoryPanel panel;
    panel.reload();
    for (auto _ : state) panel.refresh_if_changed();
  }
  db::reset();
}
BENCHMARK(BM_RecoveryHistoryUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
