#include "domain/nights/merge_redirect.hpp"

#include <set>

#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"

namespace corvane::merge_redirect {

namespace {

// An empty value matches only an empty column, whether stored as NULL or as empty text.
void text_equals(std::string& sql, db::Params& params, std::string_view column,
                 const std::optional<std::string>& value) {
  if (!sql.empty()) sql += " AND ";
  if (value && !value->empty()) {
    sql += std::string(column) + " = ?";
    params.emplace_back(*value);
  } else {
    sql += "(" + std::string(column) + " IS NULL OR " + std::string(column) + " = '')";
  }
}

}  // namespace

std::optional<int64_t> matching_target(db::Session& db, const BlockKey& key) {
  const bool with_object = key.raw_object && !key.raw_object->empty();

  std::string condition;
  db::Params params;
  text_equals(condition, params, "session_date", key.night);
  text_equals(condition, params, "instrument", key.instrument);
  text_equals(condition, params, "telescope", key.telescope);
  text_equals(condition, params, "filter_name", key.filter_name);
  const std::string block_condition = condition;
  const db::Params block_params = params;
  if (!with_object) {
    if (key.project_id) {
      condition += " AND project_id = ?";
      params.emplace_back(*key.project_id);
    } else {
      condition += " AND project_id IS NULL";
    }
  }

  // The project the raw text leads to now; a route must pair exactly it with the text.
  const Json incoming = with_object ? merge_provenance::project_stamp(db, key.project_id) : Json();

  std::set<int64_t> matched;
  for (const db::SessionMerge& row : merge_provenance::load_session_merges(db, condition, params)) {
    if (!grouping::same_focal_length(row.focal_length_mm, key.focal_length_mm)) continue;
    const auto target = db.query_one("SELECT project_id FROM session WHERE id = ?", {row.target_session_id});
    if (!target) continue;
    if (target->opt_integer(0) == key.project_id) {
      matched.insert(row.target_session_id);
    } else if (incoming.is_object() &&
               merge_provenance::route_matches(merge_provenance::session_context(db, row), incoming, *key.raw_object)) {
      matched.insert(row.target_session_id);
    }
  }

  // A block a project move took elsewhere while the alias of its frames stayed behind.
  if (incoming.is_object()) {
    db.each("SELECT id, focal_length_mm, routing_context FROM session WHERE " + block_condition +
                " AND routing_context IS NOT NULL ORDER BY id",
            block_params, [&](const db::Row& r) {
              if (!grouping::same_focal_length(r.opt_real(1), key.focal_length_mm)) return;
              Json evidence;
              try {
                evidence = parse_json(r.text(2));
              } catch (const std::exception&) {
                return;  // unreadable evidence proves nothing
              }
              if (merge_provenance::route_matches(evidence, incoming, *key.raw_object)) matched.insert(r.integer(0));
            });
  }

  if (matched.size() != 1) return std::nullopt;
  return *matched.begin();
}

}  // namespace corvane::merge_redirect
