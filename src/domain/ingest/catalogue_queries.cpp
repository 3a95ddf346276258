#include "domain/ingest/catalogue_queries.hpp"

#include "db/session.hpp"

namespace corvane::catalogue_queries {

stats::ArchiveTotals totals(const std::shared_ptr<db::Engine>& engine) {
  return db::session_scope(engine, [](db::Session& session) { return stats::archive_totals(session); });
}

}  // namespace corvane::catalogue_queries
