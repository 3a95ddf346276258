#pragma once
// The shared bookkeeping of session merges, project merges, splits and their undos: project
// stamps (a project named across id reuse), routing evidence (which material was filed under
// which project by which raw OBJECT texts), the sessions a project merge still owns, and the
// checks that refuse a project undo whose history has moved on.
//
// Snapshots (what a record says was) and live state (where material lies now) are kept apart:
// every operation reads rows fresh from the caller's catalogue session, writes only where its
// description says so, never commits and takes no lock. Records that cannot be read as JSON
// objects count as empty. Catalogue errors propagate to the caller's savepoint.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::merge_provenance {

// Blocker keys of a project undo.
inline constexpr std::string_view SESSION_DEPENDENCY = "session_merge_dependency";
inline constexpr std::string_view PROJECT_DEPENDENCY = "project_merge_dependency";
inline constexpr std::string_view HISTORY_CHANGED = "merge_history_changed";

// ---- Rows and records ----------------------------------------------------------------------

// `session_merge` and `project_merge` rows in id order, all of them or those meeting an SQL
// condition (values only through `params`). Unlike the generic reader, a record column holding
// text that is not JSON does not fail: it is kept as that text and reads back as an empty record.
std::vector<db::SessionMerge> load_session_merges(db::Session& db, std::string_view condition = {},
                                                  const db::Params& params = {});
std::vector<db::ProjectMerge> load_project_merges(db::Session& db, std::string_view condition = {},
                                                  const db::Params& params = {});

// The record as a JSON object: a stored text is parsed; text that does not parse and anything
// but an object give an empty object.
Json data(const db::SessionMerge& row);
Json data(const db::ProjectMerge& row);
// The same reading for any stored JSON value (evidence, snapshots).
Json as_object(const Json& value);

// True when both texts parse as ISO-8601 times, both carry an offset or neither does, and the
// first is not later than the second. Times that cannot be compared never prove an order.
bool before(std::string_view first, std::string_view second);

// ---- Stamps and evidence -------------------------------------------------------------------

// {"id", "created_at"} of the project as stored now; null when the id is empty or unknown.
Json project_stamp(db::Session& db, std::optional<int64_t> project_id);
// Both are stamps and both members are equal.
bool stamp_equal(const Json& a, const Json& b);

// The distinct non-empty `object` texts, sorted by code point: of the frames now in the session
// when one is given (the ids are then ignored), else of the given frames.
std::vector<std::string> source_objects(db::Session& db, std::span<const int64_t> frame_ids,
                                        std::optional<int64_t> session_id = std::nullopt);

// A new evidence object extending `evidence` (null or an object) by the stamps (null entries are
// skipped) and the raw texts: nothing is replaced or duplicated, other keys stay, and an
// identity is drawn only when there is none.
Json routing(const Json& evidence, const std::vector<Json>& stamps, const std::vector<std::string>& texts);
// One route has exactly this stamp and lists the text.
bool route_matches(const Json& evidence, const Json& stamp, std::string_view text);
// 32 lower-case hex digits of a random version-4 UUID.
std::string new_identity();

// The row's record with its proven "project_contexts", "source_objects" and "routes". The stored
// record is not changed.
Json session_context(db::Session& db, const db::SessionMerge& row);

struct LegacyRoutes {
  Json routes = Json::array();
  bool ambiguous = false;
  bool operator==(const LegacyRoutes&) const = default;
};
// Routes reconstructed for a record written before routes were kept, from retained source
// projects of partial project merges proven earlier and frames scanned before them.
LegacyRoutes legacy_source_routes(db::Session& db, const db::SessionMerge& row);

// Records a project move of the sessions to the destination in their evidence and in the merge
// records that point at them; call before their `project_id` changes. RuntimeError when the
// destination project does not exist.
void move_session_contexts(db::Session& db, std::span<const int64_t> session_ids, int64_t destination_project_id);

// {session merge row id as text: batch} of the rows whose target is one of the sessions.
Json session_records(db::Session& db, std::span<const int64_t> session_ids);

// ---- Project merges ------------------------------------------------------------------------

// The record's "identity"; without one the JSON array text of [merged_at, "source_id",
// source_name] as the stored JSON form writes it.
std::string identity(const db::ProjectMerge& row);

// {row id as text: identity} of the project merges into the project, after giving each record
// an "identity" and a "target_context" where it lacks them (written back).
Json carry_project_records(db::Session& db, int64_t project_id);

struct Material {
  std::vector<int64_t> sessions;  // the sessions the merge still owns, in recorded order
  bool mixed = false;             // a later session merge ties them to other material
  bool operator==(const Material&) const = default;
};
Material material_sessions(db::Session& db, const db::ProjectMerge& row);

// Blocker keys of taking the merge back, each once, in the order found; empty when possible.
std::vector<std::string> project_undo_blockers(db::Session& db, const db::ProjectMerge& row);

struct Restoration {
  std::map<int64_t, std::vector<int64_t>> additions;  // project merge id → restored session ids
  bool ambiguous = false;
  bool operator==(const Restoration&) const = default;
};
// Which project merges the sessions restored by undoing this batch belong to.
Restoration restoration_memberships(db::Session& db, std::span<const db::SessionMerge> batch_rows);
// Adds restored sessions to the named project merge records; every id must name an existing
// session and project merge (RuntimeError otherwise).
void register_restored_sessions(db::Session& db, const std::map<int64_t, std::vector<int64_t>>& additions);

}  // namespace corvane::merge_provenance
