/*
 * Keeps and reads the evidence that session and project merges leave behind, so that a later undo
 * can tell which projects and object texts a session came from. The evidence is JSON in the record
 * and routing_context columns: an identity, project stamps, source objects, and routes that tie
 * object texts to a project. Loaders turn rows into structs, routing extends evidence, and the
 * writing functions store a whole record again after changing a copy. The undo checks follow
 * merges by id and time and report a blocker or an ambiguity where the records do not prove an
 * answer. When a session merge is undone, restoration_memberships works out the additions that
 * register_restored_sessions takes.
 */
#include "domain/nights/merge_provenance.hpp"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <set>

#include "domain/archive/query.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::merge_provenance {

namespace {

using record_json::id_list;
using record_json::id_of;
using record_json::member;
using record_json::text_list;

std::optional<int64_t> id_at(const Json& object, std::string_view key) { return id_of(member(object, key)); }

// Absent and empty text look the same to the callers, which treat both as missing.
std::string text_member(const Json& object, std::string_view key) {
  return record_json::text_of(object, key).value_or("");
}

bool has(const Json& object, std::string_view key) { return object.is_object() && object.contains(key); }

std::string id_text(int64_t id) { return std::to_string(id); }

// Reverses id_text. Ids serve as JSON object keys, which are text, and a key that is not a number
// gives nothing instead of an error.
std::optional<int64_t> parse_id_text(const std::string& text) {
  const auto value = parse_int(text);
  return value ? std::optional<int64_t>(*value) : std::nullopt;
}

// Sorted by code point: UTF-8 bytes compare in code-point order.
std::vector<std::string> sorted_union(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  // unique removes only neighbouring duplicates, so it depends on the sort before it.
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

Json text_array(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const auto& t : texts) out.push_back(t);
  return out;
}

bool holds_stamp(const Json& list, const Json& stamp) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const Json& s) { return stamp_equal(s, stamp); });
}

// Ignores the null stamp that project_stamp gives for a missing project, so callers may pass its
// result unchecked. A stamp already in the list is not added again.
void append_stamp(Json& list, const Json& stamp) {
  if (stamp.is_object() && !holds_stamp(list, stamp)) list.push_back(stamp);
}

// A stored JSON column: text that is not JSON is kept as text, so that reading it as a record
// gives an empty object instead of failing the whole operation.
Json stored_json(const db::Row& row, size_t i) {
  const db::Value& value = row[i];
  if (const auto* text = std::get_if<std::string>(&value)) {
    try {
      return parse_json(*text);
    } catch (const std::exception&) {
      return Json(*text);
    }
  }
  if (const auto* integer = std::get_if<int64_t>(&value)) return Json(*integer);
  if (const auto* real = std::get_if<double>(&value)) return Json(*real);
  // NULL, and any value type not handled above, reads as JSON null, which as_object later turns
  // into an empty object.
  return Json();
}


// The routing context has been through as_object, so it is an object even when the column is empty
// or unreadable.
struct LiveSession {
  int64_t id = 0;
  std::optional<int64_t> project_id;
  Json routing_context;
};

// Gives nothing when the session row is gone; each caller decides whether that is skipped or an
// error.
std::optional<LiveSession> live_session(db::Session& db, int64_t id) {
  const auto row = db.query_one("SELECT id, project_id, routing_context FROM session WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return LiveSession{row->integer(0), row->opt_integer(1), as_object(stored_json(*row, 2))};
}

std::optional<std::string> evidence_identity(const Json& evidence) {
  const std::string identity = text_member(evidence, "identity");
  return identity.empty() ? std::nullopt : std::optional<std::string>(identity);
}

// The sessions a project merge recorded at any time.
std::set<int64_t> recorded_sessions(const Json& record) {
  // Both lists are needed: session_ids may have grown through register_restored_sessions, and
  // original_session_ids holds the list from before that.
  std::set<int64_t> out;
  for (int64_t id : id_list(member(record, "session_ids"))) out.insert(id);
  for (int64_t id : id_list(member(record, "original_session_ids"))) out.insert(id);
  return out;
}

// The sessions as the merge first recorded them.
std::vector<int64_t> original_sessions(const Json& record) {
  // original_session_ids exists only once the list has been extended; until then session_ids is
  // still the first recording.
  return has(record, "original_session_ids") ? id_list(member(record, "original_session_ids"))
                                             : id_list(member(record, "session_ids"));
}

// The session merges that already existed for a project merge's sessions when it was made.
class PreExisting {
 public:
  PreExisting(const db::ProjectMerge& merge, const Json& record) : merged_at_(merge.merged_at) {
    // The presence of the key decides, not its content. A listing that is empty or not an object
    // means that no session merge existed beforehand, and the comparison by time is not used.
    listed_ = has(record, "session_records");
    if (listed_) {
      const Json& listed = member(record, "session_records");
      if (listed.is_object())
        for (const auto& [key, batch] : listed.items())
          if (auto id = parse_id_text(key); id && batch.is_string()) pairs_.emplace(*id, batch.get<std::string>());
    } else {
      for (int64_t id : id_list(member(record, "session_ids"))) sessions_.insert(id);
    }
  }
  bool listed() const { return listed_; }
  bool contains(const db::SessionMerge& row, const Json& row_record) const {
    // The batch is compared along with the id because an id alone could belong to a different row
    // by now: with 5 listed under batch a, a row 5 of batch b is not pre-existing.
    if (listed_) return pairs_.contains({row.id, row.batch});
    // Without a listing, time has to decide. An unreadable or incomparable time counts as not
    // pre-existing, and equal times count as pre-existing.
    if (!before(row.merged_at, merged_at_)) return false;
    // The target may have changed since, so the one first recorded counts as well as the present
    // one.
    const auto original = id_at(row_record, "original_target_session_id");
    return sessions_.contains(row.target_session_id) || (original && sessions_.contains(*original));
  }

 private:
  std::string merged_at_;
  bool listed_ = false;
  std::set<std::pair<int64_t, std::string>> pairs_;
  std::set<int64_t> sessions_;
};

// Replaces the whole record, so callers start from a full copy taken with data(). The table name
// goes into the SQL text unescaped and must be a constant of the program.
void write_record(db::Session& db, std::string_view table, int64_t id, const Json& record) {
  db.exec("UPDATE " + std::string(table) + " SET record = ? WHERE id = ?", {db::json_value(record), id});
}

}  // namespace

// ---- Rows and records ----------------------------------------------------------------------

std::vector<db::SessionMerge> load_session_merges(db::Session& db, std::string_view condition,
                                                  const db::Params& params) {
  // The numbers used to read each row below follow this column order, so a column added or moved
  // here has to be changed there too.
  std::string sql =
      "SELECT id, target_session_id, source_session_id, batch, project_id, session_date, instrument, telescope, "
      "focal_length_mm, filter_name, record, merged_at FROM session_merge";
  // The condition is inserted as SQL text; values belong in params. An empty condition loads the
  // whole table.
  if (!condition.empty()) sql += cat(" WHERE ", condition);
  // material_sessions relies on ascending ids to see the batches in the order of their first rows.
  sql += " ORDER BY id";
  std::vector<db::SessionMerge> out;
  db.each(sql, params, [&](const db::Row& r) {
    out.push_back({.id = r.integer(0),
                   .target_session_id = r.integer(1),
                   .source_session_id = r.integer(2),
                   .batch = r.opt_text(3).value_or(""),
                   .project_id = r.opt_integer(4),
                   .session_date = r.opt_text(5),
                   .instrument = r.opt_text(6),
                   .telescope = r.opt_text(7),
                   .focal_length_mm = r.opt_real(8),
                   .filter_name = r.opt_text(9),
                   .record = stored_json(r, 10),
                   .merged_at = r.opt_text(11).value_or("")});
  });
  return out;
}

std::vector<db::ProjectMerge> load_project_merges(db::Session& db, std::string_view condition,
                                                  const db::Params& params) {
  // As with the session merges, the reads below depend on this column order. The two flags read as
  // false when they are NULL.
  std::string sql = "SELECT id, target_id, source_name, whole_project, source_removed, record, merged_at FROM project_merge";
  if (!condition.empty()) sql += cat(" WHERE ", condition);
  sql += " ORDER BY id";
  std::vector<db::ProjectMerge> out;
  db.each(sql, params, [&](const db::Row& r) {
    out.push_back({.id = r.integer(0),
                   .target_id = r.integer(1),
                   .source_name = r.opt_text(2).value_or(""),
                   .whole_project = r.opt_integer(3).value_or(0) != 0,
                   .source_removed = r.opt_integer(4).value_or(0) != 0,
                   .record = stored_json(r, 5),
                   .merged_at = r.opt_text(6).value_or("")});
  });
  return out;
}

Json as_object(const Json& value) {
  if (value.is_object()) return value;
  // Text that itself holds a JSON object is unpacked. Any other value, including arrays and text
  // that cannot be parsed, ends as an empty object, so callers can look up members without
  // checking first.
  if (value.is_string()) {
    try {
      Json parsed = parse_json(value.get<std::string>());
      if (parsed.is_object()) return parsed;
    } catch (const std::exception&) {
    }
  }
  return Json::object();
}

// Returns a copy: changing it has no effect on the row until it is written back.
Json data(const db::SessionMerge& row) { return as_object(row.record); }
Json data(const db::ProjectMerge& row) { return as_object(row.record); }

// True only when the order is proven, and equal moments count as before. False therefore does not
// mean later: with an empty or unreadable time, or when only one of the two carries an offset
// (10:00:00Z against 10:00:00), both directions give false. Callers that must tell "later" from
// "unknown" have to ask both ways.
bool before(std::string_view first, std::string_view second) {
  if (first.empty() || second.empty()) return false;
  const auto a = parse_iso(first);
  const auto b = parse_iso(second);
  if (!a || !b || a->offset_seconds.has_value() != b->offset_seconds.has_value()) return false;
  return a->epoch_us <= b->epoch_us;
}

// ---- Stamps and evidence -------------------------------------------------------------------

Json project_stamp(db::Session& db, std::optional<int64_t> project_id) {
  // A stamp pairs the id with the creation time, so that a project which later receives a freed id
  // is not taken for the earlier one. No id, or no such row, gives JSON null.
  if (!project_id) return Json();
  const auto row = db.query_one("SELECT id, created_at FROM project WHERE id = ?", {*project_id});
  if (!row) return Json();
  Json stamp = Json::object();
  stamp["id"] = row->integer(0);
  stamp["created_at"] = row->opt_text(1).value_or("");
  return stamp;
}

bool stamp_equal(const Json& a, const Json& b) {
  // Anything that is not an object with an id equals nothing, not even itself, so null stamps
  // never match one another.
  if (!a.is_object() || !b.is_object() || !a.contains("id") || !b.contains("id")) return false;
  return a["id"] == b["id"] && member(a, "created_at") == member(b, "created_at");
}

std::vector<std::string> source_objects(db::Session& db, std::span<const int64_t> frame_ids,
                                        std::optional<int64_t> session_id) {
  std::set<std::string> texts;
  const auto collect = [&](const db::Row& r) {
    if (auto text = r.opt_text(0); text && !text->empty()) texts.insert(*text);
  };
  // A session id takes precedence and frame_ids is then ignored. Both ways give distinct,
  // non-empty texts in sorted order, because they pass through the set.
  if (session_id) {
    db.each("SELECT DISTINCT object FROM frame WHERE session_id = ?", {*session_id}, collect);
  } else {
    query::in_chunks(frame_ids, [&](const std::string& list, const db::Params& params) {
      const std::string condition = "id IN " + list;
      db.each("SELECT DISTINCT object FROM frame WHERE " + condition, params, collect);
    });
  }
  return {texts.begin(), texts.end()};
}

// The Id128 form is 32 hexadecimal digits without braces or hyphens.
std::string new_identity() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

// Returns a copy of the evidence in which each given project is known and linked to each given
// text; earlier entries are only added to. With a route P1:{A}, stamps P1 and P2 and the text B,
// the result has P1:{A, B} and P2:{B}. Routes of projects not among the stamps stay as they are,
// so a caller must pass only the projects the texts really belong to.
Json routing(const Json& evidence, const std::vector<Json>& stamps, const std::vector<std::string>& texts) {
  Json out = evidence.is_object() ? evidence : Json::object();
  const std::vector<std::string> given = sorted_union({}, texts);

  Json contexts = member(out, "project_contexts").is_array() ? out["project_contexts"] : Json::array();
  for (const Json& stamp : stamps) append_stamp(contexts, stamp);

  Json routes = member(out, "routes").is_array() ? out["routes"] : Json::array();
  for (const Json& stamp : stamps) {
    // A null stamp comes from a project that no longer exists, and no route can be tied to it.
    if (!stamp.is_object()) continue;
    auto route = std::find_if(routes.begin(), routes.end(),
                              [&](const Json& r) { return stamp_equal(member(r, "project"), stamp); });
    if (route != routes.end()) {
      (*route)["source_objects"] = text_array(sorted_union(text_list(member(*route, "source_objects")), given));
    } else {
      Json fresh = Json::object();
      fresh["project"] = stamp;
      fresh["source_objects"] = text_array(given);
      routes.push_back(std::move(fresh));
    }
  }

  // Assigned in the order a fresh evidence object lists its keys; present keys keep their place.
  if (!evidence_identity(out)) out["identity"] = new_identity();
  // The lists were built on copies and replace the old ones here. An identity that is already
  // present has been kept, since later checks compare it with recorded values.
  out["project_contexts"] = std::move(contexts);
  out["source_objects"] = text_array(sorted_union(text_list(member(out, "source_objects")), given));
  out["routes"] = std::move(routes);
  return out;
}

// The project and the text must stand on the same route. A project listed only in
// project_contexts, or a text listed only under another project, does not match.
bool route_matches(const Json& evidence, const Json& stamp, std::string_view text) {
  if (!stamp.is_object()) return false;
  const Json object = as_object(evidence);
  const Json& routes = member(object, "routes");
  if (!routes.is_array()) return false;
  for (const Json& route : routes) {
    if (!stamp_equal(member(route, "project"), stamp)) continue;
    const auto listed = text_list(member(route, "source_objects"));
    if (std::find(listed.begin(), listed.end(), text) != listed.end()) return true;
  }
  return false;
}

// Completes the record of a session merge from its snapshot, the target's present project and
// older project merges, and returns it without writing it. Once a caller stores the result, the
// record has routes, so the next call extends those instead of deriving them again.
Json session_context(db::Session& db, const db::SessionMerge& row) {
  Json record = data(row);
  const Json snapshot = as_object(member(record, "session"));

  Json contexts = member(record, "project_contexts").is_array() ? record["project_contexts"] : Json::array();
  const Json snapshot_evidence = as_object(member(snapshot, "routing_context"));
  if (member(snapshot_evidence, "project_contexts").is_array())
    for (const Json& stamp : snapshot_evidence["project_contexts"]) append_stamp(contexts, stamp);

  // The snapshot's project proves itself only when it existed at the time of the merge.
  const Json snapshot_stamp = project_stamp(db, id_at(snapshot, "project_id"));
  // The stamp is looked up now, by an id taken from the old snapshot. If the project was created
  // after the merge, it is another project under the same id and proves nothing.
  if (snapshot_stamp.is_object() && before(text_member(snapshot_stamp, "created_at"), row.merged_at))
    append_stamp(contexts, snapshot_stamp);

  Json current;
  // When the target session or its project is gone, current stays null, and the calls below pass
  // over it.
  if (const auto target = live_session(db, row.target_session_id)) current = project_stamp(db, target->project_id);
  append_stamp(contexts, current);

  const std::vector<std::string> texts =
      has(record, "source_objects") ? text_list(record["source_objects"])
                                    : source_objects(db, id_list(member(record, "frame_ids")));

  Json evidence;
  // Existing routes already say which text belongs to which project, so only the target's present
  // project is added to them. Without routes nothing finer is known, and each known project is
  // linked to each text: projects P1 and P2 with the text A give two routes, both listing A.
  if (has(record, "routes")) {
    Json routes_only = Json::object();
    routes_only["routes"] = record["routes"].is_array() ? record["routes"] : Json::array();
    evidence = routing(routes_only, current.is_object() ? std::vector<Json>{current} : std::vector<Json>{}, texts);
  } else {
    std::vector<Json> all(contexts.begin(), contexts.end());
    evidence = routing(Json(), all, texts);
  }

  // Gives nothing for a record that already has routes, so this adds only to older records.
  for (const Json& route : legacy_source_routes(db, row).routes) {
    const Json& stamp = member(route, "project");
    evidence = routing(evidence, {stamp}, text_list(member(route, "source_objects")));
    append_stamp(contexts, stamp);
  }

  record["project_contexts"] = std::move(contexts);
  record["source_objects"] = text_array(texts);
  // Only the routes are taken over. The identity that routing creates for this temporary evidence
  // is dropped, so it does not end up in the record.
  record["routes"] = evidence["routes"];
  return record;
}

// Recovers routes for a session merge recorded without them, by looking for project merges that
// had moved the source session earlier. Each such merge yields a route back to its source project,
// provided that project still exists. The flag ambiguous is set when such a merge is found but no
// frame proves which texts came with it.
LegacyRoutes legacy_source_routes(db::Session& db, const db::SessionMerge& row) {
  LegacyRoutes out;
  const Json record = data(row);
  if (has(record, "routes")) return out;
  const std::vector<int64_t> frame_ids = id_list(member(record, "frame_ids"));
  for (const db::ProjectMerge& merge : load_project_merges(db)) {
    const Json merge_record = data(merge);
    // When the source project was removed by the merge, no route back to it is sought.
    if (merge.source_removed) continue;
    const auto moved = id_list(member(merge_record, "session_ids"));
    if (std::find(moved.begin(), moved.end(), row.source_session_id) == moved.end()) continue;
    // Only a project merge proven to be no later than the session merge can have moved the source
    // session while it was still separate.
    if (!before(merge.merged_at, row.merged_at)) continue;

    const Json stamp = project_stamp(db, id_at(merge_record, "source_id"));
    // The project found under the recorded source id must be as old as the merge, or the id now
    // belongs to a different project.
    if (!stamp.is_object() || !before(text_member(stamp, "created_at"), merge.merged_at)) continue;

    std::set<std::string> texts;
    query::in_chunks(frame_ids, [&](const std::string& list, const db::Params& params) {
      const std::string condition = "id IN " + list;
      db.each("SELECT object, scanned_at FROM frame WHERE " + condition, params, [&](const db::Row& r) {
        const auto object = r.opt_text(0);
        // Frames scanned after the project merge never belonged to its source, so their texts are
        // no evidence. A missing scan time counts the same way.
        if (object && !object->empty() && before(r.opt_text(1).value_or(""), merge.merged_at)) texts.insert(*object);
      });
    });
    if (texts.empty()) {
      out.ambiguous = true;
      // Goes on with the next merge, so routes that can be proven are still returned beside the
      // flag.
      continue;
    }
    Json route = Json::object();
    route["project"] = stamp;
    route["source_objects"] = text_array({texts.begin(), texts.end()});
    out.routes.push_back(std::move(route));
  }
  return out;
}

// Extends the evidence of sessions that are moving to another project, and of the merges folded
// into them. It has to run while the session rows still hold their old project_id, because that
// column supplies the stamp of the project being left. The column itself is not changed here; only
// the session_merge rows get the new project.
void move_session_contexts(db::Session& db, std::span<const int64_t> session_ids, int64_t destination_project_id) {
  // Checked before the first write, so an unknown destination leaves the rows untouched.
  const Json destination = project_stamp(db, destination_project_id);
  if (!destination.is_object())
    throw RuntimeError(cat("the destination project ", destination_project_id, " does not exist"));

  for (int64_t id : session_ids) {
    const auto session = live_session(db, id);
    if (!session) continue;
    const Json evidence = routing(session->routing_context, {project_stamp(db, session->project_id), destination},
                                  source_objects(db, {}, id));
    db.exec("UPDATE session SET routing_context = ? WHERE id = ?", {db::json_value(evidence), id});
  }

  query::in_chunks(session_ids, [&](const std::string& list, const db::Params& params) {
    const std::string condition = "target_session_id IN " + list;
    for (const db::SessionMerge& row : load_session_merges(db, condition, params)) {
      Json context = session_context(db, row);
      // Passes only contexts and routes on, and only the destination as a stamp, so older routes
      // are not widened. With P1:{A} on record, the texts A and B and the destination P2, the
      // result is P1:{A} and P2:{A, B}.
      Json proven = Json::object();
      proven["project_contexts"] = context["project_contexts"];
      proven["routes"] = context["routes"];
      const Json extended = routing(proven, {destination}, text_list(context["source_objects"]));
      context["project_contexts"] = extended["project_contexts"];
      context["routes"] = extended["routes"];
      db.exec("UPDATE session_merge SET record = ?, project_id = ? WHERE id = ?",
              {db::json_value(context), destination_project_id, row.id});
    }
  });
}

// Maps the id of each session merge into these sessions to its batch, the form in which
// PreExisting reads session_records. An empty result still matters when stored, as it says that
// there were none.
Json session_records(db::Session& db, std::span<const int64_t> session_ids) {
  std::vector<db::SessionMerge> rows;
  query::in_chunks(session_ids, [&](const std::string& list, const db::Params& params) {
    const std::string condition = "target_session_id IN " + list;
    for (auto& row : load_session_merges(db, condition, params)) rows.push_back(std::move(row));
  });
  // Each chunk is ordered only within itself, so the joined list is sorted again.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  Json out = Json::object();
  for (const auto& row : rows) out[id_text(row.id)] = row.batch;
  return out;
}

// ---- Project merges ------------------------------------------------------------------------

std::string identity(const db::ProjectMerge& row) {
  const Json record = data(row);
  if (auto stored = evidence_identity(record)) return *stored;
  // Older rows have no stored identity, so one is built from fields of the row. It comes out the
  // same as long as these three values do not change.
  return json_text(Json::array({row.merged_at, member(record, "source_id"), row.source_name}));
}

// Prepares the merges already filed under a project for being carried along by another merge, and
// returns id to identity, the form project_undo_blockers expects in source_records. It selects by
// target_id and so has to run while the rows still point at this project.
Json carry_project_records(db::Session& db, int64_t project_id) {
  const Json stamp = project_stamp(db, project_id);
  Json out = Json::object();
  for (const db::ProjectMerge& row : load_project_merges(db, "target_id = ?", {project_id})) {
    Json record = data(row);
    bool changed = false;
    if (!evidence_identity(record)) {
      record["identity"] = new_identity();
      changed = true;
    }
    // Set only once, so a merge carried through several projects keeps the context of the first
    // one.
    if (member(record, "target_context").is_null()) {
      record["target_context"] = stamp;
      changed = true;
    }
    if (changed) write_record(db, "project_merge", row.id, record);
    // Read from the changed copy, so the returned value is the one now stored in the row.
    out[id_text(row.id)] = record["identity"];
  }
  return out;
}

// Works out which sessions a project merge still accounts for, by replaying the later session
// merges over its recorded list. From 1, 2 and 3, a batch folding 2 into 1 leaves 1 and 3; a later
// batch folding 3 into 9 ties them to an outside session and sets mixed. The list is then left as
// it stood at that batch, and callers should go by the flag.
Material material_sessions(db::Session& db, const db::ProjectMerge& row) {
  const Json record = data(row);
  Material out{.sessions = id_list(member(record, "session_ids"))};
  const PreExisting pre(row, record);

  // Later session merges, batch by batch in the order of their first rows.
  std::vector<std::pair<std::string, std::vector<std::pair<int64_t, int64_t>>>> batches;  // (target, source)
  for (const db::SessionMerge& merge : load_session_merges(db)) {
    const Json merge_record = data(merge);
    if (pre.contains(merge, merge_record)) continue;
    // The target as first recorded is used, since target_session_id may name a different session
    // by now.
    const int64_t target = id_at(merge_record, "original_target_session_id").value_or(merge.target_session_id);
    // A linear search in a vector keeps the batches in the order they first appear, which a map
    // keyed by batch would lose.
    auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto& b) { return b.first == merge.batch; });
    if (batch == batches.end()) {
      batches.emplace_back(merge.batch, std::vector<std::pair<int64_t, int64_t>>{});
      batch = std::prev(batches.end());
    }
    batch->second.emplace_back(target, merge.source_session_id);
  }

  for (const auto& [batch, pairs] : batches) {
    // Rebuilt for each batch, because the batch before may have removed sessions from the list.
    const std::set<int64_t> owned(out.sessions.begin(), out.sessions.end());
    std::set<int64_t> targets, sources;
    for (const auto& [target, source] : pairs) {
      targets.insert(target);
      sources.insert(source);
    }
    const auto is_owned = [&](int64_t id) { return owned.contains(id); };
    const bool touches = std::any_of(targets.begin(), targets.end(), is_owned) ||
                         std::any_of(sources.begin(), sources.end(), is_owned);
    if (!touches) continue;
    // Folding moved sessions together keeps them this merge's material; tying them to other
    // sessions makes the two histories one.
    if (targets.size() == 1 && std::all_of(targets.begin(), targets.end(), is_owned) &&
        std::all_of(sources.begin(), sources.end(), is_owned)) {
      // The sources no longer exist as sessions of their own; their frames are now covered by the
      // target, which stays in the list.
      std::erase_if(out.sessions, [&](int64_t id) { return sources.contains(id); });
    } else {
      out.mixed = true;
      return out;
    }
  }
  return out;
}

// Collects the reasons why a project merge cannot be undone; an empty result means none was found.
// The groups of checks are independent, so several reasons can be reported together, but each key
// appears at most once.
std::vector<std::string> project_undo_blockers(db::Session& db, const db::ProjectMerge& row) {
  std::vector<std::string> blockers;
  const auto block = [&](std::string_view key) {
    if (std::find(blockers.begin(), blockers.end(), key) == blockers.end()) blockers.emplace_back(key);
  };
  const Json record = data(row);
  const Material material = material_sessions(db, row);
  if (material.mixed) block(SESSION_DEPENDENCY);

  const std::vector<int64_t> original = original_sessions(record);
  // Sessions folded away since the merge are missing from material.sessions, so the first recorded
  // ones are added. A later project merge that names one of them is then still noticed.
  std::set<int64_t> mine(material.sessions.begin(), material.sessions.end());
  mine.insert(original.begin(), original.end());
  const std::set<int64_t> original_set(original.begin(), original.end());
  const auto others = load_project_merges(db);
  for (const db::ProjectMerge& other : others) {
    // Ids stand for the order of the merges: only later ones can depend on this one.
    if (other.id <= row.id) continue;
    const auto recorded = recorded_sessions(data(other));
    if (std::any_of(recorded.begin(), recorded.end(), [&](int64_t id) { return mine.contains(id); })) {
      block(PROJECT_DEPENDENCY);
      break;
    }
  }

  const Json& expected = member(record, "session_identities");
  for (int64_t id : material.sessions) {
    const Json& identity_expected = member(expected, id_text(id));
    // No identity was recorded for this session, so there is nothing to compare and it does not
    // block.
    if (!identity_expected.is_string()) continue;
    const auto session = live_session(db, id);
    const auto live = session ? evidence_identity(session->routing_context) : std::nullopt;
    // A session that is gone, has no identity or has a different one is not the session that was
    // recorded, even if the id is the same.
    if (!live || *live != identity_expected.get<std::string>()) {
      block(HISTORY_CHANGED);
      break;
    }
  }

  if (has(record, "source_records")) {
    const Json& listed = member(record, "source_records");
    if (listed.is_object()) {
      for (const auto& [key, recorded_identity] : listed.items()) {
        const auto id = parse_id_text(key);
        const auto carried = id ? load_project_merges(db, "id = ?", {*id}) : std::vector<db::ProjectMerge>{};
        // A carried merge must still exist, have the identity noted at the time and point at the
        // same target project. A key that is not an id finds no row and blocks as well.
        if (carried.empty() || !recorded_identity.is_string() ||
            identity(carried.front()) != recorded_identity.get<std::string>() ||
            carried.front().target_id != row.target_id) {
          block(HISTORY_CHANGED);
          break;
        }
      }
    }
  } else if (row.whole_project) {
    // An older whole-project merge cannot tell which earlier merges it carried.
    for (const db::ProjectMerge& other : others) {
      if (other.id >= row.id) continue;
      const auto recorded = recorded_sessions(data(other));
      // Compared with the first recorded sessions only: an earlier merge that shares one of them
      // may have been carried along, and nothing on record settles it.
      if (std::any_of(recorded.begin(), recorded.end(), [&](int64_t id) { return original_set.contains(id); })) {
        block(HISTORY_CHANGED);
        break;
      }
    }
  }
  return blockers;
}

// Finds, for session merges about to be undone, the project merges whose session lists must get
// the restored sessions back. If session 2 had been folded into 1 before a project merge moved 1,
// that merge lists only 1, although the frames of 2 moved with it; additions then names 2 under
// that merge's id. Nothing is written here.
Restoration restoration_memberships(db::Session& db, std::span<const db::SessionMerge> batch_rows) {
  Restoration out;
  for (const db::SessionMerge& row : batch_rows)
    if (legacy_source_routes(db, row).ambiguous) out.ambiguous = true;

  for (const db::ProjectMerge& merge : load_project_merges(db)) {
    const Json record = data(merge);
    const PreExisting pre(merge, record);
    const auto moved = id_list(member(record, "session_ids"));
    const std::set<int64_t> moved_set(moved.begin(), moved.end());
    for (const db::SessionMerge& row : batch_rows) {
      // The source was already part of its target when the project merge was made, so it moved
      // along without being listed.
      if (pre.contains(row, data(row))) {
        auto& added = out.additions[merge.id];
        if (std::find(added.begin(), added.end(), row.source_session_id) == added.end())
          added.push_back(row.source_session_id);
      } else if (!pre.listed() && moved_set.contains(row.target_session_id) &&
                 !moved_set.contains(row.source_session_id) && !before(merge.merged_at, row.merged_at)) {
        // Reached only without a listing and when neither merge can be shown to come before the
        // other, for instance because a time is unreadable. Whether the source moved along then
        // cannot be decided.
        out.ambiguous = true;
      }
    }
  }
  return out;
}

// Adds restored sessions to the records of the project merges that moved them. The session rows
// must exist again before the call. Records are written one merge at a time, so an exception can
// leave earlier ones already updated, and the caller has to roll the transaction back.
void register_restored_sessions(db::Session& db, const std::map<int64_t, std::vector<int64_t>>& additions) {
  for (const auto& [merge_id, sessions] : additions) {
    const auto rows = load_project_merges(db, "id = ?", {merge_id});
    if (rows.empty()) throw RuntimeError(cat("project merge ", merge_id, " does not exist"));
    Json record = data(rows.front());
    std::vector<int64_t> ids = id_list(member(record, "session_ids"));
    // The first list is saved before it grows, and only once: with sessions 1 and 3 recorded and 2
    // restored, original_session_ids stays at 1 and 3 while session_ids becomes 1, 3, 2. A second
    // restoration finds the key and leaves it alone.
    if (!has(record, "original_session_ids")) {
      Json first = Json::array();
      for (int64_t id : ids) first.push_back(id);
      record["original_session_ids"] = std::move(first);
    }
    Json identities = member(record, "session_identities").is_object() ? record["session_identities"] : Json::object();
    for (int64_t id : sessions) {
      const auto session = live_session(db, id);
      if (!session) throw RuntimeError(cat("restored session ", id, " does not exist"));
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      // Recorded so that project_undo_blockers can later recognise the session. Without an
      // identity in its routing context no entry is made, and that check passes over the session
      // unless an older entry exists.
      if (auto evidence = evidence_identity(session->routing_context)) identities[id_text(id)] = *evidence;
    }
    Json list = Json::array();
    for (int64_t id : ids) list.push_back(id);
    record["session_ids"] = std::move(list);
    record["session_identities"] = std::move(identities);
    write_record(db, "project_merge", merge_id, record);
  }
}

}  // namespace corvane::merge_provenance
