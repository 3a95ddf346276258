/*
 * Decides whether capture blocks can be folded into one target block, and carries the merge out.
 * The plan reads the blocks fresh, collects blockers, notes and figures, and writes nothing. The
 * merge runs that plan again inside a savepoint, refuses on any blocker, records the source blocks
 * in session_merge, moves their frames and deletes the source rows last. Both take the target's
 * new values from the same adoption rules, so the notes announced and the changes written agree.
 * Block values travel as JSON objects keyed by column name, and the kind of a column decides how
 * it is read and written back.
 */
#include "domain/nights/session_merge.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::session_merge {

namespace {

using record_json::id_of;
using record_json::member;
using record_json::text_of;

using query::in_chunks;

// How a column's value is held in JSON and bound again; values_of and column_value both switch on
// it, so a new kind needs a case in each.
enum class Kind { Integer, Real, Text, Object };

// Unlisted columns fall through to Text, so a new numeric or JSON column needs an entry here, or
// it is read and written as text.
Kind kind_of(std::string_view column) {
  if (column == "project_id" || column == "site_id" || column == "setup_id") return Kind::Integer;
  if (column == "focal_length_mm" || column == "site_lat" || column == "site_lon" || column == "site_elev_m")
    return Kind::Real;
  if (column == "analysis_config" || column == "routing_context") return Kind::Object;
  return Kind::Text;
}


// A value of another JSON type counts as absent instead of raising an error.
std::optional<double> real_of(const Json& values, std::string_view key) {
  const Json& v = member(values, key);
  return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

// Empty and absent texts are one value in a block's key.
std::string key_text(const Json& values, std::string_view key) { return text_of(values, key).value_or(""); }

// An override of empty text counts as not stated: override "" with header "Ha" gives "Ha".
std::optional<std::string> filter_in_effect(const Json& values) {
  const auto stated = text_of(values, "filter_override");
  if (stated && !stated->empty()) return stated;
  return text_of(values, "filter_name");
}

// A column holds no decision: null, empty text, or a JSON value that is false by truth.
bool empty_value(std::string_view column, const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string() && value.get<std::string>().empty()) return true;
  // Only object columns are tested for truth, so a number such as 0 in an id column still counts
  // as a value.
  return kind_of(column) == Kind::Object && !truthy(value);
}

Json stored_object(const db::Row& row, size_t i) {
  if (row.is_null(i)) return Json();
  const std::string text = row.text(i);
  try {
    return parse_json(text);
  } catch (const std::exception&) {
    return Json(text);  // kept as it stands; compared and restored as that text
  }
}

// One row with its figures. Frames counts all frames, lights and seconds only raw lights; a block
// without frames keeps the zeros, because the figures query returns no row for it.
struct Block {
  Json values;  // {"id", SESSION_COLUMNS…}
  std::optional<std::string> project_name;
  int64_t frames = 0;
  int64_t lights = 0;
  double seconds = 0.0;
};

// The id comes first and the columns follow in the order of SESSION_COLUMNS. values_of depends on
// this to find column i at position i + 1, and further columns a query selects start at
// SESSION_COLUMNS.size() + 1.
std::string select_columns() {
  std::string out = "s.id";
  for (std::string_view c : SESSION_COLUMNS) out += cat(", s.", c);
  return out;
}

Json values_of(const db::Row& r) {
  Json values = Json::object();
  values["id"] = r.integer(0);
  for (size_t i = 0; i < SESSION_COLUMNS.size(); ++i) {
    const std::string_view column = SESSION_COLUMNS[i];
    const size_t at = i + 1;
    // Stays JSON null when the column is null, so the key is present in the object even without a
    // value.
    Json v;
    switch (kind_of(column)) {
      case Kind::Integer:
        if (!r.is_null(at)) v = r.integer(at);
        break;
      case Kind::Real:
        if (!r.is_null(at)) v = r.real(at);
        break;
      case Kind::Text:
        if (!r.is_null(at)) v = r.text(at);
        break;
      case Kind::Object:
        v = stored_object(r, at);
        break;
    }
    values[std::string(column)] = std::move(v);
  }
  return values;
}

// The blocks with their project names and frame figures, read fresh; unknown ids are absent.
std::map<int64_t, Block> read_blocks(db::Session& db, const std::vector<int64_t>& ids) {
  std::map<int64_t, Block> out;
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db.each("SELECT " + select_columns() + ", p.name FROM session AS s LEFT JOIN project AS p ON p.id = s.project_id "
                "WHERE s.id IN " + list,
            params, [&](const db::Row& r) {
              Block block{.values = values_of(r), .project_name = r.opt_text(SESSION_COLUMNS.size() + 1)};
              out[r.integer(0)] = std::move(block);
            });
    const query::Sql light = raw_data::raw_lights("f");
    // COUNT skips nulls, so the CASE without ELSE counts only matching frames. COALESCE gives 0
    // where a block has no light, or no light with an exposure time.
    const query::Sql figures = query::Sql("SELECT f.session_id, COUNT(*), COUNT(CASE WHEN ") + light +
                               query::Sql(" THEN 1 END), COALESCE(SUM(CASE WHEN ") + light +
                               query::Sql(" THEN f.exposure_seconds END), 0) FROM frame AS f WHERE f.session_id IN " +
                                              list + " GROUP BY f.session_id",
                                          params);
    db.each(figures.text, figures.params, [&](const db::Row& r) {
      const auto found = out.find(r.integer(0));
      // Figures for an id without a session row are dropped rather than creating an empty block,
      // so unknown ids stay absent.
      if (found == out.end()) return;
      found->second.frames = r.integer(1);
      found->second.lights = r.integer(2);
      found->second.seconds = r.real(3);
    });
  });
  return out;
}

// filter_name carries the filter in effect, which is what the plan compares; the header's text and
// the override are passed on separately.
SessionRef ref_of(const Block& block) {
  const Json& v = block.values;
  return {.session_id = v["id"].get<int64_t>(),
          .night = text_of(v, "session_date"),
          .project_id = id_of(member(v, "project_id")),
          .project_name = block.project_name,
          .instrument = text_of(v, "instrument"),
          .telescope = text_of(v, "telescope"),
          .focal_length_mm = real_of(v, "focal_length_mm"),
          .filter_name = filter_in_effect(v),
          .header_filter = text_of(v, "filter_name"),
          .filter_override = text_of(v, "filter_override"),
          .setup_id = id_of(member(v, "setup_id")),
          .site_id = id_of(member(v, "site_id")),
          .lights = block.lights,
          .frames = block.frames,
          .seconds = block.seconds};
}

// Keeps the order of first appearance and drops repeats.
void add_key(std::vector<std::string>& keys, std::string_view key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

// Adds no entry when both values agree, so a column that would stay as it is does not appear among
// the changes.
void change(Json& changes, std::string_view column, const Json& before, const Json& after) {
  if (!same_value(before, after)) changes[std::string(column)] = Json::array({before, after});
}

struct Adoption {
  Json changes = Json::object();  // {column: [before, after]}
  std::vector<std::string> notes;
};

// What the target takes over: only columns it has no value in, from the first source that has
// one; the notes of all blocks joined; its filter in effect stated when the headers disagree.
Adoption adopt(const Json& target, const std::vector<const Json*>& sources) {
  Adoption out;
  const struct {
    std::string_view column, note;
  } single[] = {{"setup_id", NOTE_SETUP_ADOPTED}, {"site_id", NOTE_SITE_ADOPTED}, {"analysis_config", NOTE_ANALYSIS_ADOPTED}};
  // Sources are asked in the caller's order: with an empty target and sources holding none and 4,
  // the 4 is taken. In a merge the plan has already refused differing values, so the order cannot
  // alter the outcome for these three columns.
  for (const auto& [column, note] : single) {
    if (!empty_value(column, member(target, column))) continue;
    for (const Json* source : sources) {
      const Json& value = member(*source, column);
      if (empty_value(column, value)) continue;
      change(out.changes, column, member(target, column), value);
      add_key(out.notes, note);
      break;
    }
  }

  // The three position columns move together from one source, so a position is not pieced together
  // from two blocks. Latitude alone decides: a target that has one keeps its own position even if
  // its elevation is null. Differing positions are no blocker in the plan, so here the order of
  // the sources does decide.
  if (member(target, "site_lat").is_null()) {
    for (const Json* source : sources) {
      if (member(*source, "site_lat").is_null()) continue;
      for (std::string_view column : {"site_lat", "site_lon", "site_elev_m"})
        change(out.changes, column, member(target, column), member(*source, column));
      break;
    }
  }

  std::vector<std::string> notes;
  // Collects whole texts, the target's first, and takes identical ones once: target "clouds" with
  // sources "clouds" and "wind" gives "clouds", a blank line, then "wind".
  const auto gather = [&](const Json& values) {
    const std::string text = key_text(values, "notes");
    if (!text.empty() && std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
  };
  gather(target);
  for (const Json* source : sources) gather(*source);
  const std::string joined = join(notes, "\n\n");
  // Equal to the target's own text means no source added anything, so neither a change nor a note
  // is recorded.
  if (!joined.empty() && joined != key_text(target, "notes")) {
    out.changes["notes"] = Json::array({member(target, "notes"), joined});
    add_key(out.notes, NOTE_NOTES_JOINED);
  }

  // Blocks may share the filter in effect while their headers differ. Example: the target's header
  // says "Ha" without an override, and a source's header says "H-alpha" with the override "Ha".
  // The plan allows this, and the target's override becomes "Ha", so the common filter no longer
  // rests on the header text alone.
  const auto stated = text_of(target, "filter_override");
  const auto effect = filter_in_effect(target);
  if ((!stated || stated->empty()) && effect && !effect->empty() &&
      std::any_of(sources.begin(), sources.end(),
                  [&](const Json* s) { return key_text(*s, "filter_name") != key_text(target, "filter_name"); })) {
    out.changes["filter_override"] = Json::array({member(target, "filter_override"), *effect});
    add_key(out.notes, NOTE_FILTER_STATED);
  }
  return out;
}

// Saved stacking plans of the project that selected frames from one of the blocks.
int64_t plans_naming(db::Session& db, std::optional<int64_t> project_id, const std::set<int64_t>& sessions) {
  if (!project_id) return 0;
  int64_t count = 0;
  db.each("SELECT selection FROM stacking_plan WHERE project_id = ? ORDER BY id", {*project_id},
          [&](const db::Row& r) {
            const Json selection = merge_provenance::as_object(stored_object(r, 0));
            const Json& groups = member(selection, "groups");
            // A selection without a list of groups names no block and is not counted.
            if (!groups.is_array()) return;
            // Stops at the first hit, so a plan counts once however many of its groups name one of
            // the blocks.
            if (std::any_of(groups.begin(), groups.end(), [&](const Json& group) {
                  const auto id = id_of(member(group, "session_id"));
                  return id && sessions.contains(*id);
                }))
              ++count;
          });
  return count;
}

// Keeps the caller's order, which the adoption uses as precedence; sorting here could change which
// source supplies a position.
std::vector<int64_t> distinct(const std::vector<int64_t>& ids) {
  std::vector<int64_t> out;
  for (int64_t id : ids)
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  return out;
}

}  // namespace

// The base class is initialised before the member, so the message is joined while the list is
// still intact and the move comes afterwards.
MergeBlocked::MergeBlocked(std::vector<std::string> blockers)
    : ValueError(blockers.empty() ? std::string("refused") : join(blockers, ", ")), blockers_(std::move(blockers)) {}

// Compares recursively: numbers by value, so 1 equals 1.0, objects without regard to key order,
// arrays element by element in order.
bool same_value(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !same_value(value, *other)) return false;
    }
    return true;
  }
  // With both end iterators given, std::equal also returns false for arrays of different length.
  if (a.is_array() && b.is_array())
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Json& x, const Json& y) { return same_value(x, y); });
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  return a == b;
}

// Uses the same column list as the plan's query, because values_of reads columns by position.
std::optional<Json> block_values(db::Session& db, int64_t session_id) {
  const auto row = db.query_one("SELECT " + select_columns() + " FROM session AS s WHERE s.id = ?", {session_id});
  if (!row) return std::nullopt;
  return values_of(*row);
}

// The reverse of values_of: a value whose type does not fit an integer, real or text column is
// written as null, not refused.
db::Value column_value(std::string_view column, const Json& value) {
  switch (kind_of(column)) {
    case Kind::Integer:
      if (const auto id = id_of(value)) return *id;
      return db::null_value();
    case Kind::Real:
      if (value.is_number()) return value.get<double>();
      return db::null_value();
    case Kind::Text:
      if (value.is_string()) return value.get<std::string>();
      return db::null_value();
    case Kind::Object:
      if (value.is_string()) return value.get<std::string>();  // text that never was JSON
      return db::json_value(value);
  }
  return db::null_value();
}

SessionMergePlan plan(db::Session& db, int64_t target_id, const std::vector<int64_t>& source_ids) {
  SessionMergePlan out;
  const std::vector<int64_t> wanted = distinct(source_ids);
  std::vector<int64_t> all{target_id};
  all.insert(all.end(), wanted.begin(), wanted.end());
  // The target may also be among the sources; the map then holds it once, and the case gets its
  // own blocker below.
  const std::map<int64_t, Block> blocks = read_blocks(db, all);

  const auto target = blocks.find(target_id);
  if (target != blocks.end()) out.target = ref_of(target->second);
  std::vector<const Block*> sources;
  // Follows the caller's order, not the id order of the map, because merge later takes its sources
  // from out.sources.
  for (int64_t id : wanted)
    if (const auto found = blocks.find(id); found != blocks.end()) {
      sources.push_back(&found->second);
      out.sources.push_back(ref_of(found->second));
    }

  if (wanted.empty()) add_key(out.blockers, BLOCK_NOTHING_SELECTED);
  // A source that was not found shortens the list, so three wanted and two found is enough to
  // detect it.
  if (!out.target || sources.size() != wanted.size()) add_key(out.blockers, BLOCK_UNKNOWN_SESSION);
  if (std::find(wanted.begin(), wanted.end(), target_id) != wanted.end()) add_key(out.blockers, BLOCK_SAME_SESSION);
  // The comparisons below need the target and at least one source, so these blockers end the plan
  // early, without notes or totals. From here on blockers are collected together, so the caller
  // sees them all at once.
  if (!out.blockers.empty()) return out;

  const SessionRef& t = *out.target;
  const Json& tv = target->second.values;
  // These pointers refer into out, so out.sources must not grow after this point.
  const auto all_refs = [&] {
    std::vector<const SessionRef*> refs{&t};
    for (const SessionRef& s : out.sources) refs.push_back(&s);
    return refs;
  }();

  if (std::any_of(all_refs.begin(), all_refs.end(), [](const SessionRef* r) { return !r->project_id; }))
    add_key(out.blockers, BLOCK_NO_PROJECT);
  else if (std::any_of(out.sources.begin(), out.sources.end(), [&](const SessionRef& s) { return s.project_id != t.project_id; }))
    add_key(out.blockers, BLOCK_DIFFERENT_PROJECT);

  // An undated source blocks by itself. An undated target blocks too, because its empty text
  // cannot equal a source's non-empty date.
  const std::string night = t.night.value_or("");
  if (std::any_of(out.sources.begin(), out.sources.end(),
                  [&](const SessionRef& s) { return !s.night || s.night->empty() || *s.night != night; }))
    add_key(out.blockers, BLOCK_DIFFERENT_NIGHT);

  // Compares the filter in effect, not the header text, so differing headers pass when an override
  // settles them.
  if (std::any_of(out.sources.begin(), out.sources.end(),
                  [&](const SessionRef& s) { return s.filter_name.value_or("") != t.filter_name.value_or(""); }))
    add_key(out.blockers, BLOCK_DIFFERENT_FILTER);

  // Absent and empty names are alike here, and focal lengths go through the grouping's own
  // comparison instead of plain equality.
  if (std::any_of(out.sources.begin(), out.sources.end(), [&](const SessionRef& s) {
        return s.instrument.value_or("") != t.instrument.value_or("") ||
               s.telescope.value_or("") != t.telescope.value_or("") ||
               !grouping::same_focal_length(s.focal_length_mm, t.focal_length_mm);
      }))
    add_key(out.blockers, BLOCK_DIFFERENT_RIG);

  const struct {
    std::string_view column, blocker;
  } decisions[] = {{"setup_id", BLOCK_DIFFERENT_SETUP}, {"site_id", BLOCK_DIFFERENT_SITE}, {"analysis_config", BLOCK_DIFFERENT_ANALYSIS}};
  std::vector<const Json*> source_values;
  for (const Block* s : sources) source_values.push_back(&s->values);
  std::vector<const Json*> everyone{&tv};
  everyone.insert(everyone.end(), source_values.begin(), source_values.end());
  // Blocks without a value do not disagree: none, 4, none passes, while 4, none, 5 blocks.
  // Comparing with the first value found is enough, since values that all equal it also equal one
  // another.
  for (const auto& [column, blocker] : decisions) {
    std::optional<Json> first;
    bool differs = false;
    for (const Json* values : everyone) {
      const Json& value = member(*values, column);
      if (empty_value(column, value)) continue;
      if (!first)
        first = value;
      else if (!same_value(*first, value))
        differs = true;
    }
    if (differs) add_key(out.blockers, blocker);
  }

  // Only the note keys are kept; merge works out the changes again from the rows it reads itself.
  out.notes = adopt(tv, source_values).notes;
  // Only source ids are looked for, so a stacking plan that names just the target is not counted.
  const std::set<int64_t> moving(wanted.begin(), wanted.end());
  out.plans_affected = plans_naming(db, t.project_id, moving);
  if (out.plans_affected > 0) add_key(out.notes, NOTE_PLANS_CHANGE);

  // The totals cover what would move; the target's own frames are left out.
  for (const SessionRef& s : out.sources) {
    out.frames += s.frames;
    out.lights += s.lights;
    out.seconds += s.seconds;
  }
  return out;
}

SessionMergeResult merge(db::Session& db, int64_t target_id, const std::vector<int64_t>& source_ids) {
  // The check and the writes share one savepoint, and a refusal throws before the first write.
  return db::savepoint(db, [&] {
    const SessionMergePlan planned = plan(db, target_id, source_ids);
    if (!planned.possible()) throw MergeBlocked(planned.blockers);

    // Batch and time are shared by all rows written here, which ties the records of several
    // sources to one merge.
    const std::string batch = merge_provenance::new_identity();
    const std::string merged_at = now_text();

    // The plan passes on only part of each row, so the full values are read again, before anything
    // is written.
    const std::optional<Json> target = block_values(db, target_id);
    if (!target) throw RuntimeError(cat("capture block ", target_id, " vanished during its merge"));
    std::vector<int64_t> ids;
    std::vector<Json> sources;
    for (const SessionRef& ref : planned.sources) {
      auto values = block_values(db, ref.session_id);
      if (!values) throw RuntimeError(cat("capture block ", ref.session_id, " vanished during its merge"));
      ids.push_back(ref.session_id);
      sources.push_back(std::move(*values));
    }
    std::vector<const Json*> source_values;
    // Taken only once the vector is complete, since push_back could move its elements and leave
    // the pointers dangling.
    for (const Json& s : sources) source_values.push_back(&s);
    const Adoption adoption = adopt(*target, source_values);

    // Earlier merges into a source travel with it into the target.
    std::vector<db::SessionMerge> inherited;
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      for (auto& row : merge_provenance::load_session_merges(db, "target_session_id IN " + list, params))
        inherited.push_back(std::move(row));
    });
    // Several chunks may have filled the list, so sorting by id gives one order overall.
    std::sort(inherited.begin(), inherited.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    // Listed before any frame moves, because afterwards session_id no longer tells which source a
    // frame came from. Entry i of ids, sources and frames belongs to the same block.
    std::vector<std::vector<int64_t>> frames(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      db.each("SELECT id FROM frame WHERE session_id = ? ORDER BY id", {ids[i]},
              [&](const db::Row& r) { frames[i].push_back(r.integer(0)); });

    for (size_t i = 0; i < ids.size(); ++i) {
      const Json& values = sources[i];
      const std::optional<int64_t> project = id_of(member(values, "project_id"));
      const Json stamp = merge_provenance::project_stamp(db, project);
      const Json stored_evidence = member(values, "routing_context");
      // Gathered while the source block and its frames are still in place; the steps below move
      // the frames and delete the row.
      const Json evidence = merge_provenance::routing(
          stored_evidence.is_null() ? Json() : merge_provenance::as_object(stored_evidence), {stamp},
          merge_provenance::source_objects(db, {}, ids[i]));

      Json frame_ids = Json::array();
      for (int64_t id : frames[i]) frame_ids.push_back(id);
      // Maps the id of each earlier merge row that points at this source to its batch. Once those
      // rows point at the new target, this is what still ties them to this source.
      Json source_records = Json::object();
      for (const db::SessionMerge& row : inherited)
        if (row.target_session_id == ids[i]) source_records[std::to_string(row.id)] = row.batch;

      Json record = Json::object();
      record["session"] = values;
      record["frame_ids"] = std::move(frame_ids);
      record["merge_project_context"] = stamp;
      record["project_contexts"] = evidence["project_contexts"];
      record["source_objects"] = evidence["source_objects"];
      record["routes"] = evidence["routes"];
      record["original_target_session_id"] = target_id;
      record["source_records"] = std::move(source_records);
      // The changes to the target belong to the merge as a whole, so the first source's record
      // carries them and the others hold an empty object.
      record["target_changes"] = i == 0 ? adoption.changes : Json::object();

      // The source's key is repeated in columns of its own, with filter_name as the header states
      // it and not the filter in effect.
      db::SessionMerge row{.target_session_id = target_id,
                           .source_session_id = ids[i],
                           .batch = batch,
                           .project_id = project,
                           .session_date = text_of(values, "session_date"),
                           .instrument = text_of(values, "instrument"),
                           .telescope = text_of(values, "telescope"),
                           .focal_length_mm = real_of(values, "focal_length_mm"),
                           .filter_name = text_of(values, "filter_name"),
                           .record = std::move(record),
                           .merged_at = merged_at};
      db::insert(db, row);
    }

    // Without this the earlier rows would name a block that is deleted below: if 5 went into 8 and
    // 8 now goes into 3, the row for 5 is turned from 8 to 3.
    for (const db::SessionMerge& row : inherited) {
      Json record = merge_provenance::data(row);
      // Set only when missing, so the first target survives repeated merges: after 5 into 8, 8
      // into 3 and 3 into 1, the record still says 8 while the column says 1.
      if (!record.contains("original_target_session_id")) record["original_target_session_id"] = row.target_session_id;
      db.exec("UPDATE session_merge SET target_session_id = ?, record = ? WHERE id = ?",
              {target_id, db::json_value(record), row.id});
    }

    // Column names cannot be bound as parameters; the ones joined in here are the literals adopt
    // used as keys. The second element of a pair is the value after the change.
    for (const auto& [column, pair] : adoption.changes.items())
      db.exec("UPDATE session SET " + std::string(column) + " = ? WHERE id = ?", {column_value(column, pair[1]), target_id});

    int64_t moved = 0;
    for (const auto& list : frames) {
      in_chunks(list, [&](const std::string& in, const db::Params& params) {
        // The target id fills the first placeholder and the chunk's ids follow. Choosing frames by
        // these ids, not by session_id, moves exactly the frames the records list.
        db::Params all{target_id};
        all.insert(all.end(), params.begin(), params.end());
        db.exec("UPDATE frame SET session_id = ? WHERE id IN " + in, all);
      });
      moved += static_cast<int64_t>(list.size());
    }
    // Marks the state in between: the listed frames are with the target, the source rows still
    // exist.
    db::fault_points::reach("session-merge-frames-moved");

    // Comes last, since the steps above read the source rows and their listed frames had to leave
    // first.
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      db.exec("DELETE FROM session WHERE id IN " + list, params);
    });
    // The frame count is the number of ids listed before the move, not a figure reported by the
    // updates.
    return SessionMergeResult{.target_id = target_id,
                              .sources = static_cast<int64_t>(ids.size()),
                              .frames = moved,
                              .batch = batch};
  });
}

}  // namespace corvane::session_merge
