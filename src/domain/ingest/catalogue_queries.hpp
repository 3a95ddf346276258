#pragma once
// Value-only catalogue reads for pages: each opens and closes its own session and returns plain
// values, so it can run on a catalogue-read thread of the task runtime and hand its answer to
// the interface thread. They only read.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/engine.hpp"
#include "domain/archive/stats.hpp"
#include "domain/ingest/import_history.hpp"

namespace corvane::catalogue_queries {

// Where a scanner rule applies: (volume id, relative path).
using RulePlace = std::pair<int64_t, std::string>;

// Everything the Folders page shows, read in one session.
struct FolderView {
  import_history::CatalogSnapshot snapshot;
  std::vector<import_history::ScanRootSummary> imports;
  std::vector<RulePlace> ignore_rules;   // by volume, then path
  std::vector<RulePlace> purpose_rules;  // capture-purpose rules, likewise
  bool operator==(const FolderView&) const = default;
};

// The archive totals of the status bar.
stats::ArchiveTotals totals(const std::shared_ptr<db::Engine>& engine);

// The catalogue view, the import summaries and both rule lists.
FolderView folders(const std::shared_ptr<db::Engine>& engine);

}  // namespace corvane::catalogue_queries
