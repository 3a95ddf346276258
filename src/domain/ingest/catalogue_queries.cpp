/*
 * Gathers what a page needs from the catalogue within one session per call and reduces rule rows
 * to plain pairs of place before that session ends.
 */
#include "domain/ingest/catalogue_queries.hpp"

#include "db/session.hpp"
#include "domain/volumes/capture_purpose.hpp"
#include "domain/volumes/ignore_rules.hpp"

namespace corvane::catalogue_queries {

namespace {

// Fits any rule type with a storage_location_id and a relative_path, and keeps the order it is
// given.
template <class Rule>
std::vector<RulePlace> places(const std::vector<Rule>& rules) {
  std::vector<RulePlace> out;
  out.reserve(rules.size());
  for (const auto& rule : rules) out.emplace_back(rule.storage_location_id, rule.relative_path);
  return out;
}

}  // namespace

stats::ArchiveTotals totals(const std::shared_ptr<db::Engine>& engine) {
  return db::session_scope(engine, [](db::Session& session) { return stats::archive_totals(session); });
}

FolderView folders(const std::shared_ptr<db::Engine>& engine) {
  return db::session_scope(engine, [](db::Session& session) {
    // The members are initialised in the order written, so the four reads run one after another.
    return FolderView{.snapshot = import_history::catalog_snapshot(session),
                      .imports = import_history::summaries(session),
                      .ignore_rules = places(ignore_rules::all_rules(session)),
                      .purpose_rules = places(capture_purpose::all_rules(session))};
  });
}

}  // namespace corvane::catalogue_queries
