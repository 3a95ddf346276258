// The review dialogs over plans and inventories of 100,000 files, built once per process.
// Targets: a `ReviewDialog` over a backup plan of 100,000 entries opens within 300 ms; in a
// `RecoveryDialog` over 100,000 inventory entries a search keystroke refills within 50 ms and
// "Select matching files" over all of them within 50 ms.

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "domain/backup/repository/plan.hpp"
#include "ui/backup/repository/review_dialogs.hpp"

using namespace corvane;

namespace {

// Builds a backup plan and an inventory over the same generated paths, each on first use and then
// shared by reference. The benchmarks fetch them before their loops, so only dialog work is timed:
// one opens a dialog per iteration, the other two keep a single dialog and repeat an action on it.
constexpr int FILES = 100000;

std::string night_path(int i) {
  char path[96];
  // For i = 1234 this gives `Project 034/2024-09-03_Night/light_001234.fits`: 1234 % 200 = 34,
  // month 1 + 44 % 12, day 1 + 2.
  std::snprintf(path, sizeof path, "Archive A/Project %03d/2024-%02d-%02d_Night/light_%06d.fits", i % 200,
                1 + i / 28 % 12, 1 + i % 28, i);
  return path;
}

const backup_plan::Plan& plan() {
  static const backup_plan::Plan built = [] {
    backup_plan::Plan p;
    p.job.root = "/media/backup";
    // 2^50 bytes is far above the roughly 3.4 * 10^12 bytes of all entries together.
    p.free_bytes = int64_t{1} << 50;
    p.entries.reserve(FILES);
    for (int i = 0; i < FILES; ++i) {
      backup_plan::Entry e;
      e.relative = night_path(i);
      char digest[65];
      // The index as 64 hex digits gives each entry its own digest without hashing; the buffer's
      // 65th byte holds the terminator.
      std::snprintf(digest, sizeof digest, "%064x", i);
      e.digest = digest;
      e.size = 32 << 20;
      e.present = i % 2 == 0;
      e.independent = true;
      // Multiples of four are even, so only entries already marked present get a time: 25,000
      // present with one, 25,000 present without, 50,000 absent.
      if (i % 4 == 0) e.trusted_mtime_ns = i;
      p.entries.push_back(std::move(e));
    }
    return p;
  }();
  return built;
}

const Json& inventory() {
  static const Json built = [] {
    Json out = Json::object();
    out["entries"] = Json::array();
    for (int i = 0; i < FILES; ++i)
      out["entries"].push_back(Json{{"relative", night_path(i)},
                                    {"size", 33554432},
                                    {"project", "Project " + std::to_string(i % 200)},
                                    {"kind", i % 10 == 0 ? "dark" : "light"}});
    return out;
  }();
  return built;
}

const ui::backup::Version VERSION{"Nightly", "2024-05-01T20:00:00+00:00", "/media/backup", FILES};

void BM_ReviewDialogOpens(benchmark::State& state) {
  const backup_plan::Plan& source = plan();
  for (auto _ : state) {
    ui::backup::ReviewDialog dialog(source);
    benchmark::DoNotOptimize(dialog.write->isEnabled());
  }
}
BENCHMARK(BM_ReviewDialogOpens)->Unit(benchmark::kMillisecond);

void BM_RecoverySearchKeystroke(benchmark::State& state) {
  ui::backup::RecoveryDialog dialog(VERSION, inventory());
  // In the generated paths `05-1` occurs on days 10 to 19 of May and `05-12` on the 12th alone, so
  // the text switches between a wider and a narrower match.
  const QString typed[] = {QStringLiteral("05-1"), QStringLiteral("05-12")};
  int n = 0;
  for (auto _ : state) {
    dialog.search->setText(typed[n++ % 2]);
    benchmark::DoNotOptimize(dialog.matching_count());
  }
}
BENCHMARK(BM_RecoverySearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_RecoverySelectMatching(benchmark::State& state) {
  ui::backup::RecoveryDialog dialog(VERSION, inventory());
  for (auto _ : state) {
    dialog.select_matching->click();
    state.PauseTiming();
    // Clearing is untimed, and makes each timed click start from an empty selection.
    dialog.clear_selection->click();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(dialog.selected_count());
}
BENCHMARK(BM_RecoverySelectMatching)->Unit(benchmark::kMillisecond);

}  // namespace
