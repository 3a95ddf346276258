/*
 * Resolves a block key to the one existing session that earlier merges or moves point to.
 * Candidates come first from session merge rows, then from routing evidence stored on the sessions
 * themselves, and both feed one set of session ids. The block gets an answer only when that set
 * holds exactly one id. Nothing is written here.
 */
#include "domain/nights/merge_redirect.hpp"

#include <set>

#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"

namespace corvane::merge_redirect {

std::optional<int64_t> matching_target(db::Session& db, const BlockKey& key) {
  const bool with_object = key.raw_object && !key.raw_object->empty();

  // Reused below against `session`, so these column names must exist in both tables.
  const query::Sql block_condition = query::all_of({grouping::key_text_equals("session_date", key.night),
                                                     grouping::key_text_equals("instrument", key.instrument),
                                                     grouping::key_text_equals("telescope", key.telescope),
                                                     grouping::key_text_equals("filter_name", key.filter_name)});
  // With a raw text the project may differ: a route decides then.
  const query::Sql condition =
      with_object ? block_condition
                  : query::all_of({block_condition, grouping::key_project_equals("project_id", key.project_id)});

  // The project the raw text leads to now; a route must pair exactly it with the text.
  const Json incoming = with_object ? merge_provenance::project_stamp(db, key.project_id) : Json();

  std::set<int64_t> matched;
  for (const db::SessionMerge& row : merge_provenance::load_session_merges(db, condition.text, condition.params)) {
    // Focal length is compared here because neither SQL condition covers it.
    if (!grouping::same_focal_length(row.focal_length_mm, key.focal_length_mm)) continue;
    const auto target = db.query_one("SELECT project_id FROM session WHERE id = ?", {row.target_session_id});
    if (!target) continue;
    // The target's project is read live, since it may differ from the one in the merge row; if it
    // equals the key's, no route is needed.
    if (target->opt_integer(0) == key.project_id) {
      matched.insert(row.target_session_id);
    } else if (incoming.is_object() &&
               merge_provenance::route_matches(merge_provenance::session_context(db, row), incoming, *key.raw_object)) {
      matched.insert(row.target_session_id);
    }
  }

  // A block a project move took elsewhere while the alias of its frames stayed behind.
  if (incoming.is_object()) {
    db.each("SELECT id, focal_length_mm, routing_context FROM session WHERE " + block_condition.text +
                " AND routing_context IS NOT NULL ORDER BY id",
            block_condition.params, [&](const db::Row& r) {
              if (!grouping::same_focal_length(r.opt_real(1), key.focal_length_mm)) return;
              const auto* text = std::get_if<std::string>(&r[2]);
              if (!text) return;
              Json evidence;
              try {
                evidence = parse_json(*text);
              } catch (const std::exception&) {
                return;  // unreadable evidence proves nothing
              }
              if (merge_provenance::route_matches(evidence, incoming, *key.raw_object)) matched.insert(r.integer(0));
            });
  }

  // Rows leading to sessions 7 and 7 give 7; 7 and 9 are ambiguous and give nothing, as does no
  // match.
  if (matched.size() != 1) return std::nullopt;
  return *matched.begin();
}

}  // namespace corvane::merge_redirect
