#pragma once
// Everything the Overview page shows, read in one unit of work: the archive totals, scope and
// attention counts, the calendar's nights, the year review and the import coverage. Value-only:
// it opens its own session and touches no widget, so it may run on a catalogue-read thread.

#include <memory>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/archive/stats.hpp"
#include "domain/ingest/import_history.hpp"
#include "domain/projects/activity.hpp"

namespace corvane::ui::overview {

struct OverviewFigures {
  stats::ArchiveTotals totals;
  stats::ArchiveScope scope;
  stats::ArchiveTasks tasks;
  std::vector<activity::SessionActivity> activity;
  std::vector<activity::AnnualActivity> years;
  import_history::ScanCoverage coverage;
  // Capture blocks with a raw light that still lack a setup or a site (the Sessions page's count).
  int64_t outstanding_blocks = 0;
  bool operator==(const OverviewFigures&) const = default;
};

// The seven reads in the caller's session.
OverviewFigures read_overview(db::Session& session);
// The same in one session of its own on `engine`.
OverviewFigures read_overview(const std::shared_ptr<db::Engine>& engine);

}  // namespace corvane::ui::overview
