// The destination-maintenance reviews over large plans, built once per process.
// Targets: in the storage cleanup review over 2,000 trashed versions and 500,000 candidate files
// (every tenth shared by two versions), one selection change updates the estimate within 50 ms;
// the retention cleanup preview over 2,000 versions turns a page within 20 ms.

#include <benchmark/benchmark.h>

#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <string>

#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"

using namespace corvane;

namespace {

constexpr int VERSIONS = 2000;
constexpr int FILES = 500000;

std::string id_of(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "run-%05d", index);
  return text;
}

const backup_cleanup::Plan& cleanup_plan() {
  static const backup_cleanup::Plan plan = [] {
    backup_cleanup::Plan out;
    out.root = "/media/backup/astro";
    out.requested_root = out.root;
    for (int index = 0; index < VERSIONS; ++index) {
      out.versions.push_back(backup_cleanup::Version{id_of(index), "op", "Nightly " + std::to_string(index),
                                                     "2026-03-01T10:00:00+00:00", "deleted", 250, 250 * 4096});
    }
    char name[128];
    for (int index = 0; index < FILES; ++index) {
      std::snprintf(name, sizeof name, ".corvane-backup/objects/%02x/%062d", index % 256, index);
      backup_cleanup::File file{name, 4096 + index % 1000, 0, name, {id_of(index % VERSIONS)}};
      if (index % 10 == 0) file.owners.push_back(id_of((index + 1) % VERSIONS));
      std::sort(file.owners.begin(), file.owners.end());
      out.files.push_back(std::move(file));
    }
    return out;
  }();
  return plan;
}

backup_retention::Plan retention_plan() {
  backup_retention::Plan plan;
  plan.job.name = "Nightly raw data";
  plan.root = "/media/backup/astro";
  for (int index = 0; index < VERSIONS; ++index) {
    backup_retention::Version version{id_of(index), "Nightly " + std::to_string(index),
                                      ".corvane-backup/runs/" + id_of(index) + "/inventory.json",
                                      "2026-03-01T10:00:00+00:00", "complete", 250, 250 * 4096, {}};
    version.reasons = {index < 7 ? "recent" : backup_retention::EXPIRED};
    plan.versions.push_back(std::move(version));
  }
  return plan;
}

// Every version chosen, then one box on the shown page toggled per iteration.
void BM_CleanupSelectionChange(benchmark::State& state) {
  ui::backup::CleanupReview review(cleanup_plan());
  review.select_all(true);
  QTreeWidgetItem* row = review.list->topLevelItem(3);
  bool on = false;
  for (auto _ : state) {
    row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    on = !on;
  }
  state.counters["files"] = FILES;
}
BENCHMARK(BM_CleanupSelectionChange)->Unit(benchmark::kMillisecond);

void BM_RetentionPageTurn(benchmark::State& state) {
  ui::backup::RetentionReview review(retention_plan());
  int step = 30;
  for (auto _ : state) {
    if (review.offset() + step < 0 || review.offset() + step >= VERSIONS) step = -step;
    review.show_page(step);
  }
}
BENCHMARK(BM_RetentionPageTurn)->Unit(benchmark::kMillisecond);

}  // namespace
