/*
 * Rebuilds merged-away capture blocks from the `session_merge` rows of one batch. `plan_undo`
 * compares those rows with the catalogue as it stands and collects the reasons to refuse; `undo`
 * repeats that check inside its savepoint before it writes. The writing runs in a fixed order: the
 * blocks are inserted first, then older merge records and frames are pointed at them and adopted
 * target values are set back, and the batch's rows are deleted last. `records` reads the same kind
 * of rows only to fold them into one listing entry per batch.
 */
#include "domain/nights/session_merge_undo.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "util/text.hpp"

namespace corvane::session_merge_undo {

namespace {

using record_json::id_list;
using record_json::id_of;
using record_json::member;
using record_json::text_list;

using query::in_chunks;
using query::placeholders;
using session_merge::SESSION_COLUMNS;

// {row id: batch} as a "source_records" entry lists them; keys that are not ids are kept as
// unmatched (id 0, which no row has), so that they count as missing history.
std::set<std::pair<int64_t, std::string>> listed_records(const Json& record) {
  // A record listing {"7": "a", "x": "b"} gives {(0, "b"), (7, "a")}. A batch that is not text
  // becomes an empty text, and a record without such an object gives an empty set.
  std::set<std::pair<int64_t, std::string>> out;
  const Json& listed = member(record, "source_records");
  if (!listed.is_object()) return out;
  for (const auto& [key, batch] : listed.items()) {
    const auto id = parse_int(key);
    out.emplace(id ? *id : 0, batch.is_string() ? batch.get<std::string>() : std::string());
  }
  return out;
}


// Ids without a row yield nothing and raise nothing, so the caller has to compare what came back
// with what it asked for, as `plan_undo` does.
std::vector<db::SessionMerge> rows_with_ids(db::Session& db, const std::vector<int64_t>& ids) {
  std::vector<db::SessionMerge> out;
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    for (auto& row : merge_provenance::load_session_merges(db, "id IN " + list, params)) out.push_back(std::move(row));
  });
  return out;
}

// Keeps the first position of a key: `plan_undo` can find history_changed in two separate tests
// and must list it once.
void add_key(std::vector<std::string>& keys, std::string_view key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

bool is_target_field(std::string_view column) {
  return std::find(TARGET_FIELDS.begin(), TARGET_FIELDS.end(), column) != TARGET_FIELDS.end();
}

// A setup or site deleted since the merge is restored as unassigned, as deleting it would have
// left the live block; anything else would fail the catalogue's reference check for good.
db::Value restorable(db::Session& db, std::string_view column, const Json& value) {
  // Only an integer can be a reference to look up; NULL and other kinds of value are returned as
  // converted.
  db::Value stored = session_merge::column_value(column, value);
  const auto* id = std::get_if<int64_t>(&stored);
  if (!id) return stored;
  if (column == "setup_id" && !db.query_one("SELECT 1 FROM equipment_setup WHERE id = ?", {*id}))
    return db::null_value();
  if (column == "site_id" && !db.query_one("SELECT 1 FROM observing_site WHERE id = ?", {*id}))
    return db::null_value();
  return stored;
}

// The stated filter wins over the header's, and an empty stated filter counts as none: override ""
// with header "Ha" gives "Ha". With neither, the result is an empty text, which `records` lists
// like a filter.
std::string filter_of(const Json& snapshot) {
  const Json& stated = member(snapshot, "filter_override");
  if (stated.is_string() && !stated.get<std::string>().empty()) return stated.get<std::string>();
  const Json& header = member(snapshot, "filter_name");
  return header.is_string() ? header.get<std::string>() : std::string();
}

}  // namespace

std::vector<MergeRecord> records(db::Session& db, const std::optional<std::vector<int64_t>>& block_ids) {
  std::vector<db::SessionMerge> rows;
  if (block_ids) {
    in_chunks(*block_ids, [&](const std::string& list, const db::Params& params) {
      for (auto& row : merge_provenance::load_session_merges(db, "target_session_id IN " + list, params))
        rows.push_back(std::move(row));
    });
    // The chunks were queried separately, so their rows need one common order, and a block id
    // given twice can bring the same row twice. std::unique drops only neighbours, hence the sort
    // by id before it.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id == b.id; }),
               rows.end());
  } else {
    rows = merge_provenance::load_session_merges(db);
  }

  std::vector<MergeRecord> out;
  std::map<std::string, size_t> index;
  for (const db::SessionMerge& row : rows) {
    // The slot holds the entry's position in `out`. Rows of batches A, A, B open entry 0, add to
    // entry 0, then open entry 1; target, night and merge time come from the first row of the
    // batch.
    auto [slot, fresh] = index.try_emplace(row.batch, out.size());
    if (fresh)
      out.push_back({.batch = row.batch,
                     .target_session_id = row.target_session_id,
                     .night = row.session_date,
                     .merged_at = row.merged_at});
    // Taken only after the push_back above, which may reallocate the vector and leave an earlier
    // reference dangling.
    MergeRecord& entry = out[slot->second];
    const Json record = merge_provenance::data(row);
    ++entry.sources;
    entry.frames += static_cast<int64_t>(id_list(member(record, "frame_ids")).size());
    const std::string filter = filter_of(member(record, "session"));
    if (std::find(entry.source_filters.begin(), entry.source_filters.end(), filter) == entry.source_filters.end())
      entry.source_filters.push_back(filter);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// An unknown batch returns at once. After that the tests keep going, so one plan can carry several
// blockers, and the counts are filled in even when the undo is blocked.
UndoPlan plan_undo(db::Session& db, const std::string& batch) {
  UndoPlan out{.batch = batch};
  const std::vector<db::SessionMerge> rows = merge_provenance::load_session_merges(db, "batch = ?", {batch});
  if (rows.empty()) {
    out.blockers = {std::string(UNDO_UNKNOWN_RECORD)};
    return out;
  }
  // The first row speaks for the whole batch here; rows of the batch that point at another block
  // are caught further down as changed history.
  const int64_t target = rows.front().target_session_id;
  out.target_session_id = target;

  const auto live = db.query_one("SELECT project_id FROM session WHERE id = ?", {target});
  if (!live) {
    add_key(out.blockers, UNDO_TARGET_GONE);
  } else {
    if (merge_provenance::restoration_memberships(db, rows).ambiguous) add_key(out.blockers, UNDO_PROJECT_CHANGED);
    const auto project = live->opt_integer(0);
    // A frame filed under another project than its block's: an empty block project counts
    // as another one.
    const auto foreign =
        project ? db.query_one("SELECT 1 FROM frame WHERE session_id = ? AND project_id IS NOT NULL AND project_id <> ? "
                               "LIMIT 1",
                               {target, *project})
                : db.query_one("SELECT 1 FROM frame WHERE session_id = ? AND project_id IS NOT NULL LIMIT 1", {target});
    if (foreign) add_key(out.blockers, UNDO_HISTORY_CHANGED);
  }

  std::vector<Json> recorded;
  std::set<int64_t> own_ids;
  // Another batch counts as later when it has a row at this target with an id above the lowest one
  // here: for own rows 11 and 12, a foreign row 14 is later and a foreign row 9 is not.
  int64_t lowest = rows.front().id;
  for (const db::SessionMerge& row : rows) {
    recorded.push_back(merge_provenance::data(row));
    own_ids.insert(row.id);
    lowest = std::min(lowest, row.id);
  }

  const std::vector<db::SessionMerge> later = merge_provenance::load_session_merges(
      db, "target_session_id = ? AND batch <> ? AND id > ?", {target, batch, lowest});

  // True when a row no longer points at the block it was first merged into. Records without the
  // original target cannot show this and count as not moved.
  const bool moved = std::any_of(recorded.begin(), recorded.end(), [&](const Json& record) {
    if (!record.contains("original_target_session_id")) return false;
    return id_of(record["original_target_session_id"]) != std::optional<int64_t>(target);
  });
  // True when a later merge lists rows of this batch among the records it took over; undoing that
  // merge would still need to re-point them.
  const bool inherited = std::any_of(later.begin(), later.end(), [&](const db::SessionMerge& row) {
    const auto listed = listed_records(merge_provenance::data(row));
    return std::any_of(listed.begin(), listed.end(), [&](const auto& pair) { return own_ids.contains(pair.first); });
  });
  const bool adopted = std::any_of(recorded.begin(), recorded.end(),
                                   [](const Json& record) { return truthy(member(record, "target_changes")); });
  // A later merge into the same target does not block by itself. It does so only if this batch's
  // rows were re-pointed or taken over, or if this batch changed values of the target.
  if (!later.empty() && (moved || inherited || adopted)) add_key(out.blockers, UNDO_LATER_MERGE);

  // The older records that the merge listed must still exist under the same batch and point at the
  // target. With {(4, "a"), (6, "b")} expected and row 6 gone, only {(4, "a")} is present and the
  // sets differ.
  std::set<std::pair<int64_t, std::string>> expected;
  for (const Json& record : recorded) expected.merge(listed_records(record));
  std::vector<int64_t> expected_ids;
  for (const auto& pair : expected) expected_ids.push_back(pair.first);
  std::set<std::pair<int64_t, std::string>> present;
  bool elsewhere = std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.target_session_id != target; });
  for (const db::SessionMerge& row : rows_with_ids(db, expected_ids)) {
    present.emplace(row.id, row.batch);
    if (row.target_session_id != target) elsewhere = true;
  }
  // The last condition covers rows that were re-pointed although no later merge at this target
  // accounts for it.
  if (present != expected || elsewhere || (live && moved && later.empty())) add_key(out.blockers, UNDO_HISTORY_CHANGED);

  // The blocks return under their old ids, so a single id in use again is enough to stop the whole
  // batch.
  for (const db::SessionMerge& row : rows)
    if (db.query_one("SELECT 1 FROM session WHERE id = ?", {row.source_session_id})) {
      add_key(out.blockers, UNDO_ID_TAKEN);
      break;
    }

  out.restores = static_cast<int64_t>(rows.size());
  for (const Json& record : recorded)
    in_chunks(id_list(member(record, "frame_ids")), [&](const std::string& list, const db::Params& params) {
      // The target comes first because its placeholder stands before the id list. Frames that have
      // since left the target are not counted, and `undo` does not move them either.
      db::Params all{target};
      all.insert(all.end(), params.begin(), params.end());
      out.frames += db.query_one("SELECT COUNT(*) FROM frame WHERE session_id = ? AND id IN " + list, all)->integer(0);
    });
  return out;
}

UndoPlan undo(db::Session& db, const std::string& batch) {
  return db::savepoint(db, [&] {
    const UndoPlan planned = plan_undo(db, batch);
    if (!planned.possible()) throw MergeBlocked(planned.blockers);

    const int64_t target = planned.target_session_id;
    const std::vector<db::SessionMerge> rows = merge_provenance::load_session_merges(db, "batch = ?", {batch});
    // Worked out before the first write, from the same state that `plan_undo` judged, and applied
    // once the blocks exist.
    const auto additions = merge_provenance::restoration_memberships(db, rows).additions;

    std::string insert = "INSERT INTO session (id";
    for (std::string_view column : SESSION_COLUMNS) insert += cat(", ", column);
    // One placeholder for the id plus one per column. The values below are pushed in the same
    // order, id first and then SESSION_COLUMNS, so both loops must keep using that array.
    insert += ") VALUES (?, " + placeholders(SESSION_COLUMNS.size()) + ")";

    for (const db::SessionMerge& row : rows) {
      const Json record = merge_provenance::data(row);
      const Json snapshot = merge_provenance::as_object(member(record, "session"));
      // Read again for each row, because the pass for the previous row may have rewritten the
      // target's routing context.
      const std::optional<Json> live = session_merge::block_values(db, target);
      if (!live) throw RuntimeError(cat("capture block ", target, " vanished while a merge into it was taken back"));
      const Json& present_project = member(*live, "project_id");
      const Json present_stamp = merge_provenance::project_stamp(db, id_of(present_project));
      const Json context = merge_provenance::session_context(db, row);
      const Json& snapshot_evidence = member(snapshot, "routing_context");
      const Json& live_evidence = member(*live, "routing_context");
      const Json target_evidence = live_evidence.is_null() ? Json() : merge_provenance::as_object(live_evidence);
      const Json& contexts = member(context, "project_contexts");

      // This value stands only when the block had no evidence, the target has none and at most one
      // project context is known. The restored block then gets no evidence and the target's stays
      // untouched.
      db::Value evidence_value = session_merge::column_value("routing_context", snapshot_evidence);
      if (!snapshot_evidence.is_null() || truthy(target_evidence) || (contexts.is_array() && contexts.size() > 1)) {
        Json restored = merge_provenance::as_object(snapshot_evidence);
        restored["project_contexts"] = contexts.is_array() ? contexts : Json::array();
        restored["routes"] = member(context, "routes").is_array() ? context["routes"] : Json::array();
        restored = merge_provenance::routing(restored, {present_stamp}, text_list(member(context, "source_objects")));
        evidence_value = db::json_value(restored);

        // A record may lack the project context of the merge. The project named in the snapshot
        // stands in for it, but is dropped when its creation time does not lie before the merge,
        // since the block cannot have belonged to it then.
        Json original = member(record, "merge_project_context");
        if (!original.is_object()) {
          original = merge_provenance::project_stamp(db, id_of(member(snapshot, "project_id")));
          if (original.is_object() && !merge_provenance::before(original["created_at"].is_string()
                                                                    ? original["created_at"].get<std::string>()
                                                                    : std::string(),
                                                                row.merged_at))
            original = Json();
        }
        // The target's own evidence is rebuilt with both the project at merge time and the present
        // one. No frame has been moved yet at this point.
        const Json kept = merge_provenance::routing(target_evidence, {original, present_stamp},
                                                    merge_provenance::source_objects(db, {}, target));
        db.exec("UPDATE session SET routing_context = ? WHERE id = ?", {db::json_value(kept), target});
      }

      // Project and routing context are the two columns not copied from the snapshot: the first
      // follows the target's present project, the second was worked out above.
      db::Params values{row.source_session_id};
      for (std::string_view column : SESSION_COLUMNS) {
        if (column == "project_id")
          values.push_back(session_merge::column_value(column, present_project));
        else if (column == "routing_context")
          values.push_back(evidence_value);
        else
          values.push_back(restorable(db, column, member(snapshot, column)));
      }
      db.exec(insert, values);
    }

    // Runs after the whole insert loop, when all blocks of the batch have their rows.
    merge_provenance::register_restored_sessions(db, additions);

    for (const db::SessionMerge& row : rows) {
      const Json record = merge_provenance::data(row);
      const int64_t restored = row.source_session_id;

      // These are merges made into the restored block before it was itself merged away. If block 8
      // went into 7 and 7 then into 3, undoing the second step points the first record at 7 again,
      // so that it can be undone in turn.
      std::vector<int64_t> older;
      for (const auto& pair : listed_records(record)) older.push_back(pair.first);
      in_chunks(older, [&](const std::string& list, const db::Params& params) {
        db::Params all{restored};
        all.insert(all.end(), params.begin(), params.end());
        db.exec("UPDATE session_merge SET target_session_id = ? WHERE id IN " + list, all);
      });

      // The session_id condition leaves alone any recorded frame that has been moved out of the
      // target since the merge.
      in_chunks(id_list(member(record, "frame_ids")), [&](const std::string& list, const db::Params& params) {
        db::Params all{restored, target};
        all.insert(all.end(), params.begin(), params.end());
        db.exec("UPDATE frame SET session_id = ? WHERE session_id = ? AND id IN " + list, all);
      });

      // Each change is a pair of the value before and the value after the merge. With site_id
      // [null, 5] the target goes back to NULL only while it still holds 5.
      const Json& changes = member(record, "target_changes");
      if (!changes.is_object()) continue;
      for (const auto& [column, pair] : changes.items()) {
        // The column name is joined into the SQL text below, so a recorded name outside
        // TARGET_FIELDS is skipped, as is a malformed pair.
        if (!is_target_field(column) || !pair.is_array() || pair.size() != 2) continue;
        const std::optional<Json> now = session_merge::block_values(db, target);
        // A value a person set since the merge stands.
        if (!now || !session_merge::same_value(member(*now, column), pair[1])) continue;
        db.exec("UPDATE session SET " + column + " = ? WHERE id = ?", {restorable(db, column, pair[0]), target});
      }
    }
    db::fault_points::reach("session-merge-undo-frames-moved");

    // With its rows gone the batch is unknown, so a second undo is refused with unknown_record.
    db.exec("DELETE FROM session_merge WHERE batch = ?", {batch});
    return planned;
  });
}

}  // namespace corvane::session_merge_undo
