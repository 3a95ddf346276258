/*
 * Keeps auxiliary rules per storage location and stamps raw light frames with a purpose and the
 * source of that purpose. Lookups load a location's rules and pick the deepest one covering the
 * path; adding a rule prunes the narrower ones, then updates matching frames through the same
 * session. Automatic classification uses no database: its caller passes the rule paths in and
 * receives a purpose and source pair. The source column decides precedence, because a frame whose
 * source is manual is left out when a new rule is applied.
 */
#include "domain/volumes/capture_purpose.hpp"

#include <algorithm>

#include "db/crud.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::capture_purpose {
namespace {


// Rule paths that cover the same path are all ancestors of it or the path itself, so the longest
// is also the deepest. For "a/b/c" with rules "a" and "a/b", both cover it and "a/b" wins with 3
// characters against 1.
std::optional<db::CapturePurposeRule> closest(const std::vector<db::CapturePurposeRule>& rules, const std::string& path,
                                              System system) {
  std::optional<db::CapturePurposeRule> best;
  for (const auto& rule : rules) {
    if (!storage_paths::path_in_tree(path, rule.relative_path, std::nullopt, system)) continue;
    if (!best || rule.relative_path.size() > best->relative_path.size()) best = rule;
  }
  return best;
}

bool ascii(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
  // comparison.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Raw lights of the location under `tree` whose purpose no person set.
std::vector<int64_t> classifiable_lights(db::Session& session, int64_t location_id, const std::string& tree,
                                         System system) {
  // The separate NULL test is needed because "<>" against NULL is not true in SQL, so frames
  // without a source would otherwise drop out.
  std::string sql =
      "SELECT id, relative_path FROM frame WHERE storage_location_id = ? AND frame_type = ? AND processing_origin IS "
      "NULL AND (capture_purpose_source IS NULL OR capture_purpose_source <> ?)";
  db::Params params{location_id, std::string(raw_data::LIGHT), std::string(MANUAL)};
  // Narrowed by the first folder (LIKE ignores ASCII case, so it never drops a match); the
  // exact subtree test follows for each row.
  const std::string first = tree.substr(0, tree.find('/'));
  // A first folder with other characters skips the narrowing, since LIKE folds only ASCII letters
  // and could lose a match. For "Focus/2024" the pattern is "Focus%", which also lets "Focus2/x"
  // through until the subtree test rejects it.
  if (!first.empty() && ascii(first)) {
    sql += " AND relative_path LIKE ? ESCAPE '\\'";
    params.push_back(db::like_escape(first) + "%");
  }
  std::vector<int64_t> ids;
  // Ids are gathered first, so the caller updates the frame table only after this query has
  // finished.
  session.each(sql, params, [&](const db::Row& row) {
    if (storage_paths::path_in_tree(row.text(1), tree, std::nullopt, system)) ids.push_back(row.integer(0));
  });
  return ids;
}

}  // namespace

std::vector<db::CapturePurposeRule> rules_for_location(db::Session& session, int64_t location_id) {
  return db::select<db::CapturePurposeRule>(session, "WHERE storage_location_id = ? ORDER BY relative_path",
                                            {location_id});
}

std::vector<db::CapturePurposeRule> all_rules(db::Session& session) {
  return db::select<db::CapturePurposeRule>(session, "ORDER BY storage_location_id, relative_path");
}

std::optional<db::CapturePurposeRule> effective_rule(db::Session& session, int64_t location_id,
                                                     const std::string& relative_path, System system) {
  return closest(rules_for_location(session, location_id), relative_path, system);
}

db::CapturePurposeRule add_auxiliary_rule(db::Session& session, int64_t location_id, const std::string& relative_path,
                                          System system) {
  const std::string path = storage_paths::canonical_relative_path(relative_path, false, system);
  const auto rules = rules_for_location(session, location_id);
  // With a covering rule in place the call ends here, so no rule is replaced and no frame is
  // updated.
  if (auto covering = closest(rules, path, system)) return *covering;
  // Nothing covers the path at this point, so a rule found inside it lies strictly below and
  // becomes redundant.
  for (const auto& rule : rules) {
    if (storage_paths::path_in_tree(rule.relative_path, path, std::nullopt, system)) db::remove(session, rule);
  }
  db::CapturePurposeRule rule{.storage_location_id = location_id, .relative_path = path, .purpose = AUXILIARY};
  db::insert(session, rule);

  const auto ids = classifiable_lights(session, location_id, path, system);
  query::in_chunks(ids, [&](const std::string& list, const db::Params& chunk) {
    // The two SET values must precede the chunk's ids, because placeholders are bound in the order
    // they appear in the statement.
    db::Params params{std::string(AUXILIARY), std::string(PATH_RULE)};
    params.insert(params.end(), chunk.begin(), chunk.end());
    session.exec("UPDATE frame SET capture_purpose = ?, capture_purpose_source = ? WHERE id IN " + list, params);
  });
  return rule;
}

std::optional<db::CapturePurposeRule> remove_rule(db::Session& session, int64_t location_id,
                                                  const std::string& relative_path, System system) {
  // The rule found may belong to an ancestor: asking for "a/b" when only "a" has a rule removes
  // "a", which ends coverage for its whole subtree.
  auto rule = effective_rule(session, location_id, relative_path, system);
  if (rule) db::remove(session, *rule);
  return rule;
}

bool is_snapshot_path(std::string_view relative_path, System system) {
  const std::string canonical = storage_paths::canonical_relative_path(relative_path, false, system);
  for (const auto& segment : split(canonical, "/")) {
    // Whole segments are compared, so "Lights/Snapshots/x.fits" matches while "snapshots_old" does
    // not.
    const std::string folded = casefold(segment);
    if (std::find(std::begin(SNAPSHOT_FOLDER_NAMES), std::end(SNAPSHOT_FOLDER_NAMES), folded) !=
        std::end(SNAPSHOT_FOLDER_NAMES)) {
      return true;
    }
  }
  return false;
}

std::optional<Classification> automatic_classification(std::string_view relative_path,
                                                       const std::optional<std::string>& frame_type,
                                                       const std::vector<std::string>& rule_paths, System system) {
  // An absent frame type compares unequal to the light type, so it yields no classification
  // either.
  if (frame_type != raw_data::LIGHT) return std::nullopt;
  // Rules are tried before folder names, so a light that meets both gets the path rule as its
  // source. The first covering rule is enough, since each leads to the same result.
  for (const auto& rule : rule_paths) {
    if (storage_paths::path_in_tree(relative_path, rule, std::nullopt, system)) return Classification{AUXILIARY, PATH_RULE};
  }
  if (is_snapshot_path(relative_path, system)) return Classification{AUXILIARY, SNAPSHOT_PATH};
  return std::nullopt;
}

int64_t set_session_purpose(db::Session& session, int64_t session_id, const std::string& purpose) {
  if (purpose != AUXILIARY && purpose != SCIENCE) throw ValueError("unsupported capture purpose: " + purpose);
  // IS NOT treats NULL as an ordinary value, so frames without a purpose are included. A frame
  // already auxiliary through a path rule still changes when set to auxiliary here, because its
  // source becomes manual; one that matches in both columns is neither written nor counted.
  return session.exec(
      "UPDATE frame SET capture_purpose = ?, capture_purpose_source = ? WHERE session_id = ? AND frame_type = ? AND "
      "processing_origin IS NULL AND (capture_purpose IS NOT ? OR capture_purpose_source IS NOT ?)",
      {purpose, std::string(MANUAL), session_id, std::string(raw_data::LIGHT), purpose, std::string(MANUAL)});
}

bool is_auxiliary(const db::Frame& frame) { return frame.capture_purpose == AUXILIARY; }

}  // namespace corvane::capture_purpose
