#pragma once
// Value-only catalogue reads for pages: each opens and closes its own session and returns plain
// values, so it can run on a catalogue-read thread of the task runtime and hand its answer to
// the interface thread. They only read.

#include <memory>

#include "db/engine.hpp"
#include "domain/archive/stats.hpp"

namespace corvane::catalogue_queries {

// The archive totals of the status bar.
stats::ArchiveTotals totals(const std::shared_ptr<db::Engine>& engine);

}  // namespace corvane::catalogue_queries
