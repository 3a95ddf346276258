/*
 * Maintains the ignored subtrees of each storage location as database rows. Lookups load the
 * location's rules and choose the deepest one covering a path; adding and removing both build on
 * that choice. An addition is refused with the covering rule attached, otherwise it prunes
 * narrower rules before inserting its own.
 */
#include "domain/volumes/ignore_rules.hpp"

#include "db/crud.hpp"
#include "domain/volumes/storage_paths.hpp"

namespace corvane::ignore_rules {
namespace {

template <class Rule>
std::optional<Rule> closest(const std::vector<Rule>& rules, const std::string& path, System system) {
  std::optional<Rule> best;
  for (const Rule& rule : rules) {
    if (!storage_paths::path_in_tree(path, rule.relative_path, std::nullopt, system)) continue;
    // Covering paths are nested in one another, so length ranks them by depth: for "a/b/c", "a/b"
    // beats "a".
    if (!best || rule.relative_path.size() > best->relative_path.size()) best = rule;
  }
  return best;
}

}  // namespace

// The base class is initialised before the member, so the path is read from the parameter before
// it is moved from.
AlreadyIgnoredError::AlreadyIgnoredError(db::IgnoredPath rule) : ValueError(rule.relative_path), rule_(std::move(rule)) {}

std::vector<db::IgnoredPath> rules_for_location(db::Session& session, int64_t location_id) {
  return db::select<db::IgnoredPath>(session, "WHERE storage_location_id = ? ORDER BY relative_path", {location_id});
}

std::vector<db::IgnoredPath> all_rules(db::Session& session) {
  return db::select<db::IgnoredPath>(session, "ORDER BY storage_location_id, relative_path");
}

std::optional<db::IgnoredPath> effective_rule(db::Session& session, int64_t location_id, const std::string& relative_path,
                                              System system) {
  return closest(rules_for_location(session, location_id), relative_path, system);
}

db::IgnoredPath ignore(db::Session& session, int64_t location_id, const std::string& relative_path, System system) {
  const std::string path = storage_paths::canonical_relative_path(relative_path, false, system);
  const auto rules = rules_for_location(session, location_id);
  // This check comes before any removal, so a refused call leaves the stored rules as they were.
  if (auto covering = closest(rules, path, system)) throw AlreadyIgnoredError(std::move(*covering));
  for (const auto& rule : rules) {
    if (storage_paths::path_in_tree(rule.relative_path, path, std::nullopt, system)) db::remove(session, rule);
  }
  db::IgnoredPath rule{.storage_location_id = location_id, .relative_path = path};
  db::insert(session, rule);
  return rule;
}

std::optional<db::IgnoredPath> stop_ignoring(db::Session& session, int64_t location_id, const std::string& relative_path,
                                             System system) {
  // The match can be an ancestor's rule, in which case siblings of the given path stop being
  // ignored too.
  auto rule = effective_rule(session, location_id, relative_path, system);
  if (rule) db::remove(session, *rule);
  return rule;
}

}  // namespace corvane::ignore_rules
