/*
 * Separates sessions from a project, either by taking a recorded merge back or by moving chosen
 * sessions into a new project. Each mode has a planning step that only reads and collects
 * blockers, notes and counts; the preview returns that plan as it is. The writing functions build
 * the plan again inside their savepoint, refuse with its blockers before the first write, and then
 * move just what it lists. The destination project must exist first, because each later update
 * needs its id, and a merge record is deleted only after everything it describes has been handled.
 */
#include "domain/projects/project_split.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/reference/target_names.hpp"
#include "util/text.hpp"

namespace corvane::project_split {

namespace {

using record_json::id_list;
using record_json::id_of;
using record_json::member;
using record_json::text_list;
using record_json::text_of;

using query::in_chunks;

// Keeps the order of first addition and ignores a key already present, so a blocker reported by
// two checks shows once.
void add_key(std::vector<std::string>& keys, std::string_view key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

// Text is not converted: a stored "12.5" in quotes counts as absent, while the number 12.5 is
// read.
std::optional<double> real_of(const Json& object, std::string_view key) {
  const Json& v = member(object, key);
  return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

bool name_in_use(db::Session& db, const std::string& name) {
  return db.query_one("SELECT 1 FROM project WHERE name = ? LIMIT 1", {name}).has_value();
}

// Those of the ids whose row in `table` still belongs to the project, in the given order.
std::vector<int64_t> still_here(db::Session& db, std::string_view table, const std::vector<int64_t>& ids,
                                int64_t project_id) {
  // Matches are gathered over all chunks, then read out in the caller's order. Erasing on output
  // also removes repeats: ids 7, 3, 7 with both rows present give 7, 3, so counts taken from the
  // result are not inflated.
  std::set<int64_t> found;
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    // The project id goes first because its placeholder stands before the id list.
    db::Params all{project_id};
    all.insert(all.end(), params.begin(), params.end());
    db.each(cat("SELECT id FROM ", table, " WHERE project_id = ? AND id IN ", list), all,
            [&](const db::Row& r) { found.insert(r.integer(0)); });
  });
  std::vector<int64_t> out;
  for (int64_t id : ids)
    if (found.erase(id)) out.push_back(id);
  return out;
}

std::vector<int64_t> session_ids(const std::vector<SessionMove>& sessions) {
  std::vector<int64_t> ids;
  for (const auto& s : sessions) ids.push_back(s.session_id);
  return ids;
}

// "{name} (2)", "{name} (3)", ….
std::string returning_candidate(const std::string& name, int n, const std::string&) { return cat(name, " (", n + 1, ")"); }

// The source project as it was recorded, when that very project still exists: the same stamp,
// or for an older record without one a project created no later than the merge. A removed
// source is never reused, even when a later project has its id and name.
std::optional<db::Project> restore_target(db::Session& db, const db::ProjectMerge& row, const Json& record) {
  const auto source_id = id_of(member(record, "source_id"));
  if (!source_id || row.source_removed) return std::nullopt;
  auto project = db::get<db::Project>(db, *source_id);
  if (!project) return std::nullopt;
  const Json& context = member(record, "source_context");
  const bool same = context.is_null()
                        ? merge_provenance::before(project->created_at, row.merged_at)
                        : merge_provenance::stamp_equal(merge_provenance::project_stamp(db, *source_id), context);
  if (!same) return std::nullopt;
  return project;
}

// What taking a record back would return, with the plan that shows it.
struct TakeBack {
  SplitPlan plan;
  // Empty whenever the project or the record was not found. The plan then carries a blocker, and
  // undo dereferences this only after its possible() check.
  std::optional<db::ProjectMerge> row;
  Json record;
  // Empty means the source has to be written anew; otherwise this existing project receives
  // everything.
  std::optional<db::Project> destination;
  // Frames the record names one by one, in contrast to those that move along with their session.
  std::vector<int64_t> loose_frames;
  std::vector<int64_t> artifacts;
  std::vector<int64_t> plans;
  std::vector<int64_t> goals;
};

// Compares what the record lists with what the project still holds, so material moved elsewhere or
// deleted since the merge is neither counted nor moved. An unknown project or record ends the plan
// early; later problems are collected together.
TakeBack take_back(db::Session& db, int64_t project_id, std::optional<int64_t> record_id) {
  TakeBack out;
  SplitPlan& p = out.plan;
  p.mode = std::string(MODE_UNDO);
  p.project_id = project_id;
  p.record_id = record_id;
  const auto project = db::get<db::Project>(db, project_id);
  if (!project) {
    p.blockers.emplace_back(BLOCK_UNKNOWN_PROJECT);
    return out;
  }
  p.project_name = project->name;
  if (record_id) {
    auto rows = merge_provenance::load_project_merges(db, "id = ?", {*record_id});
    // A record merged into some other project is treated as unknown, so its id cannot be used to
    // pull material out of this one.
    if (!rows.empty() && rows.front().target_id == project_id) out.row = std::move(rows.front());
  }
  if (!out.row) {
    p.blockers.emplace_back(BLOCK_UNKNOWN_RECORD);
    return out;
  }
  const db::ProjectMerge& row = *out.row;
  out.record = merge_provenance::data(row);
  const Json& record = out.record;

  const auto owned = merge_provenance::material_sessions(db, row).sessions;
  const std::set<int64_t> owned_set(owned.begin(), owned.end());
  // Starting from the project's present sessions and keeping those the record owns leaves out
  // sessions that have since gone to another project.
  const auto nights = project_merge::sessions_of(db, project_id);
  for (const auto& n : nights)
    if (owned_set.contains(n.session_id)) p.sessions.push_back(n);
  const auto ids = session_ids(p.sessions);

  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db::Params all{project_id};
    all.insert(all.end(), params.begin(), params.end());
    // The same condition as the frame update in undo: a frame in one of these sessions that
    // belongs to a different project is neither counted nor moved. Frame type plays no part here,
    // unlike in a split.
    p.frames += db.query_one("SELECT COUNT(*) FROM frame WHERE project_id = ? AND session_id IN " + list, all)
                    ->integer(0);
  });
  out.loose_frames = still_here(db, "frame", id_list(member(record, "frame_ids")), project_id);
  p.frames += static_cast<int64_t>(out.loose_frames.size());
  out.artifacts = still_here(db, "pipeline_artifact", id_list(member(record, "artifact_ids")), project_id);
  p.artifacts = static_cast<int64_t>(out.artifacts.size());

  const auto recorded_aliases = text_list(member(record, "aliases"));
  if (!recorded_aliases.empty()) {
    const query::Sql in = query::in_texts("object_alias", "raw_object", recorded_aliases);
    db::Params params{project_id};
    params.insert(params.end(), in.params.begin(), in.params.end());
    db.each("SELECT raw_object FROM object_alias WHERE project_id = ? AND " + in.text, params,
            [&](const db::Row& r) { p.aliases_moved.push_back(r.text(0)); });
    // The query sets no order, so sorting gives the plan a stable alias list.
    std::sort(p.aliases_moved.begin(), p.aliases_moved.end());
  }

  out.plans = still_here(db, "stacking_plan", id_list(member(record, "plan_ids")), project_id);
  p.plans = static_cast<int64_t>(out.plans.size());
  out.goals = still_here(db, "capture_goal", id_list(member(record, "goal_ids")), project_id);
  const Json& dropped = member(record, "dropped_goals");
  // Dropped goals exist only as objects inside the record, and undo skips entries of any other
  // kind, so they are not counted either.
  const auto dropped_count =
      dropped.is_array() ? std::count_if(dropped.begin(), dropped.end(), [](const Json& g) { return g.is_object(); }) : 0;
  // An upper bound: two goals still here and one dropped give 3, but undo leaves out any whose
  // kind and label the destination already has.
  p.goals = static_cast<int64_t>(out.goals.size()) + static_cast<int64_t>(dropped_count);

  out.destination = restore_target(db, row, record);

  for (const auto& key : merge_provenance::project_undo_blockers(db, row)) add_key(p.blockers, key);
  // Goals count too, so a record with nothing left but one dropped goal can still be taken back.
  if (p.sessions.empty() && p.frames == 0 && p.artifacts == 0 && p.aliases_moved.empty() && p.plans == 0 &&
      p.goals == 0)
    add_key(p.blockers, BLOCK_NOTHING_RECORDED);
  // Checked only when a project must be inserted. A source that still exists may hold this very
  // name itself, which is no conflict.
  if (!out.destination && name_in_use(db, row.source_name)) add_key(p.blockers, BLOCK_NAME_TAKEN);

  // The sessions are a subset of nights, so the unsigned subtraction cannot wrap: 5 nights with 2
  // taken leave 3.
  p.remaining_sessions = std::max<int64_t>(0, static_cast<int64_t>(nights.size() - p.sessions.size()));
  p.notes.emplace_back(out.destination ? NOTE_PROJECT_REUSED : NOTE_PROJECT_RESTORED);
  // Some sessions the record owns are no longer in this project, so only the rest will move.
  if (p.sessions.size() < owned.size()) p.notes.emplace_back(NOTE_PARTLY_GONE);
  if (!p.aliases_moved.empty()) p.notes.emplace_back(NOTE_ALIASES_FOLLOW);
  // The name as recorded. A reused project keeps its current name, and undo reports that one in
  // its result.
  p.name = row.source_name;
  p.creates_project = !out.destination;
  return out;
}

// Apart from an unknown project, which ends the plan at once, problems are gathered so that a bad
// selection and a bad name are reported together.
SplitPlan split_plan(db::Session& db, int64_t project_id, const std::vector<int64_t>& chosen_ids,
                     const std::string& typed) {
  SplitPlan p{.mode = std::string(MODE_SPLIT), .project_id = project_id, .creates_project = true};
  // Normalised before the checks below, so the emptiness and uniqueness tests apply to the name
  // that will be stored.
  p.name = target_names::normalise_target_name(typed);
  const auto project = db::get<db::Project>(db, project_id);
  if (!project) {
    p.blockers.emplace_back(BLOCK_UNKNOWN_PROJECT);
    return p;
  }
  p.project_name = project->name;
  const auto nights = project_merge::sessions_of(db, project_id);
  // Repeated ids collapse in the set, and ids that are not among this project's sessions match
  // nothing and are ignored.
  const std::set<int64_t> wanted(chosen_ids.begin(), chosen_ids.end());
  for (const auto& n : nights)
    if (wanted.contains(n.session_id)) p.sessions.push_back(n);

  // With 5 nights, choosing none blocks as nothing selected and choosing all 5 as nothing left,
  // since a split must leave a session behind. A project without nights takes the first branch, as
  // both sizes are 0.
  if (p.sessions.empty())
    p.blockers.emplace_back(BLOCK_NOTHING_SELECTED);
  else if (p.sessions.size() == nights.size())
    p.blockers.emplace_back(BLOCK_NOTHING_LEFT);
  // Projects are found by exact name, so two of one name would stop the next scan.
  if (p.name.empty())
    p.blockers.emplace_back(BLOCK_EMPTY_NAME);
  else if (name_in_use(db, p.name))
    p.blockers.emplace_back(BLOCK_NAME_TAKEN);

  const auto ids = session_ids(p.sessions);
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db::Params all{project_id};
    all.insert(all.end(), params.begin(), params.end());
    // A missing frame_type is tested explicitly because NULL NOT IN (...) is NULL in SQL, which
    // would leave such frames out. The first count matches the update in split; the second takes
    // the darks and biases of these sessions whatever their project.
    const auto r = db.query_one(
        "SELECT COUNT(CASE WHEN project_id = ? AND (frame_type IS NULL OR frame_type NOT IN ('dark', 'bias')) THEN 1 END),"
        " COUNT(CASE WHEN frame_type IN ('dark', 'bias') THEN 1 END) FROM frame WHERE session_id IN " + list,
        all);
    p.frames += r->integer(0);
    p.pool_frames += r->integer(1);
  });

  // Depends on the sessions selected above: the moved aliases go to the new project and the kept
  // ones are only reported.
  auto aliases = project_merge::alias_split(db, project_id, ids, false);
  p.aliases_moved = std::move(aliases.moved);
  p.aliases_kept = std::move(aliases.kept);
  p.remaining_sessions = static_cast<int64_t>(nights.size() - p.sessions.size());

  p.notes.emplace_back(NOTE_PROJECT_RESTORED);
  // Added without a condition, because a split never touches artifacts, stacking plans or goals.
  p.notes.emplace_back(NOTE_BELONGINGS_STAY);
  // Compared with the stripped input, so surrounding spaces alone do not raise the note.
  if (!p.name.empty() && p.name != strip(typed)) p.notes.emplace_back(NOTE_NAME_NORMALISED);
  if (!p.aliases_moved.empty()) p.notes.emplace_back(NOTE_ALIASES_FOLLOW);
  if (!p.aliases_kept.empty()) p.notes.emplace_back(NOTE_ALIASES_KEPT);
  if (p.pool_frames > 0) p.notes.emplace_back(NOTE_CALIBRATION_KEPT);
  return p;
}

// The old project id in WHERE leaves a row alone if it does not belong to the project being
// separated. Parameters follow the placeholders: new project, old project, then ids.
void move_by_ids(db::Session& db, std::string_view table, const std::vector<int64_t>& ids, int64_t from, int64_t to) {
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db::Params all{to, from};
    all.insert(all.end(), params.begin(), params.end());
    db.exec(cat("UPDATE ", table, " SET project_id = ? WHERE project_id = ? AND id IN ", list), all);
  });
}

// Matches on the alias text together with the old project, so the same raw_object under another
// project stays there.
void move_aliases(db::Session& db, const std::vector<std::string>& aliases, int64_t from, int64_t to) {
  if (aliases.empty()) return;
  const query::Sql in = query::in_texts("object_alias", "raw_object", aliases);
  db::Params params{to, from};
  params.insert(params.end(), in.params.begin(), in.params.end());
  db.exec("UPDATE object_alias SET project_id = ? WHERE project_id = ? AND " + in.text, params);
}

// The source project written anew from its recorded hand-set fields.
db::Project restored_project(db::Session& db, const db::ProjectMerge& row, const Json& record) {
  // The name comes from the merge row and the rest from the recorded state. Fields missing there
  // stay unset, except status, which becomes "active".
  const Json& state = member(record, "source");
  db::Project p{.name = row.source_name};
  p.status = text_of(state, "status").value_or("active");
  p.catalog_id = text_of(state, "catalog_id");
  p.common_name = text_of(state, "common_name");
  p.object_type = text_of(state, "object_type");
  p.ra = real_of(state, "ra");
  p.dec = real_of(state, "dec");
  p.rating = id_of(member(state, "rating"));
  p.notes = text_of(state, "notes");
  p.framing_focal_length_mm = real_of(state, "framing_focal_length_mm");
  p.framing_rotation_deg = real_of(state, "framing_rotation_deg");
  // Only a mosaic that still exists and is no panel itself can take the panel back.
  if (const auto mosaic_id = id_of(member(state, "mosaic_id")))
    if (const auto mosaic = db::get<db::Project>(db, *mosaic_id); mosaic && !mosaic->mosaic_id) p.mosaic_id = mosaic->id;
  // Inserted before returning because undo takes the destination id from the returned project.
  db::insert(db, p);
  return p;
}

}  // namespace

// The base class is initialised before blockers_, so the message is joined while the list is still
// intact and only then is the list moved.
SplitRefused::SplitRefused(std::vector<std::string> blockers)
    : ValueError(blockers.empty() ? std::string("refused") : join(blockers, ", ")), blockers_(std::move(blockers)) {}

int64_t SplitPlan::lights() const {
  int64_t out = 0;
  for (const auto& s : sessions) out += s.lights;
  return out;
}

double SplitPlan::seconds() const {
  double out = 0.0;
  for (const auto& s : sessions) out += s.seconds;
  return out;
}

// Pairs each merge into this project with how much of it is still here, so a record that owns 5
// sessions of which 3 remain shows 3 against 5.
std::vector<MergeRecord> recorded(db::Session& db, int64_t project_id) {
  auto rows = merge_provenance::load_project_merges(db, "target_id = ?", {project_id});
  std::sort(rows.begin(), rows.end(), [](const db::ProjectMerge& a, const db::ProjectMerge& b) {
    // Newest first; for equal times the higher id leads, which keeps the order fixed.
    if (a.merged_at != b.merged_at) return a.merged_at > b.merged_at;
    return a.id > b.id;
  });
  std::vector<MergeRecord> out;
  for (const auto& row : rows) {
    const auto owned = merge_provenance::material_sessions(db, row).sessions;
    int64_t here = 0;
    in_chunks(owned, [&](const std::string& list, const db::Params& params) {
      db::Params all{project_id};
      all.insert(all.end(), params.begin(), params.end());
      // The ids are queried in chunks, so the counts are added up rather than assigned.
      here += db.query_one("SELECT COUNT(*) FROM session WHERE project_id = ? AND id IN " + list, all)->integer(0);
    });
    out.push_back({.record_id = row.id,
                   .source_name = row.source_name,
                   .merged_at = row.merged_at,
                   .whole_project = row.whole_project,
                   .source_removed = row.source_removed,
                   .sessions = here,
                   .recorded_sessions = static_cast<int64_t>(owned.size())});
  }
  return out;
}

// Reports problems as blockers instead of throwing: a missing record id or an unrecognised mode
// still returns a plan that can be shown.
SplitPlan plan(db::Session& db, int64_t project_id, const Options& options) {
  if (options.mode == MODE_UNDO) return take_back(db, project_id, options.record_id).plan;
  if (options.mode == MODE_SPLIT) return split_plan(db, project_id, options.session_ids, options.name);
  SplitPlan p{.mode = options.mode, .project_id = project_id, .record_id = options.record_id};
  if (const auto project = db::get<db::Project>(db, project_id)) p.project_name = project->name;
  p.blockers.emplace_back(BLOCK_MODE_UNAVAILABLE);
  return p;
}

// The writing counterpart of plan, where the same problems throw. The record id is checked here
// because undo takes a plain integer.
SplitResult separate(db::Session& db, int64_t project_id, const Options& options) {
  if (options.mode == MODE_UNDO) {
    if (!options.record_id) throw SplitRefused({std::string(BLOCK_UNKNOWN_RECORD)});
    return undo(db, project_id, *options.record_id);
  }
  if (options.mode == MODE_SPLIT) return split(db, project_id, options.session_ids, options.name);
  throw SplitRefused({std::string(BLOCK_MODE_UNAVAILABLE)});
}

SplitResult undo(db::Session& db, int64_t project_id, int64_t record_id) {
  return db::savepoint(db, [&] {
    // Planned afresh here instead of being passed in, so the ids reflect the rows as they stand
    // when the writes begin, not an earlier preview.
    const TakeBack planned = take_back(db, project_id, record_id);
    const SplitPlan& p = planned.plan;
    if (!p.possible()) throw SplitRefused(p.blockers);
    const db::ProjectMerge& row = *planned.row;
    const Json& record = planned.record;

    const bool created = !planned.destination;
    // A reused project is taken as it stands; its recorded fields are written only when it has to
    // be created.
    const db::Project destination = created ? restored_project(db, row, record) : *planned.destination;
    const int64_t to = destination.id;

    const auto ids = session_ids(p.sessions);
    // Called while the session rows still carry the old project id; the update below changes that.
    merge_provenance::move_session_contexts(db, ids, to);
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      db::Params all{to};
      all.insert(all.end(), params.begin(), params.end());
      db.exec("UPDATE session SET project_id = ? WHERE id IN " + list, all);
      // Frames are limited to the old project as well as to the session, so those of another
      // project in the same session keep their owner.
      db::Params frames{to, project_id};
      frames.insert(frames.end(), params.begin(), params.end());
      db.exec("UPDATE frame SET project_id = ? WHERE project_id = ? AND session_id IN " + list, frames);
    });
    // Marks the point where sessions and their frames have moved but loose frames, artifacts,
    // aliases, plans and goals have not.
    db::fault_points::reach("project-split-nights-moved");
    move_by_ids(db, "frame", planned.loose_frames, project_id, to);
    move_by_ids(db, "pipeline_artifact", planned.artifacts, project_id, to);
    move_aliases(db, p.aliases_moved, project_id, to);

    // Arriving plans are worked out against the destination first, with returning_candidate
    // offering names with a number, such as "name (2)" for n = 1.
    project_merge::move_plans(db, project_merge::plan_arrivals(db, planned.plans, to, returning_candidate), to);

    // Seeded with the goals the destination already has. Each successful emplace below both tests
    // a kind and label pair and reserves it, so no pair is added twice.
    std::set<std::pair<std::string, std::string>> held;
    for (const auto& g : db::select<db::CaptureGoal>(db, "WHERE project_id = ?", {to}))
      held.emplace(g.kind, g.normalized_label);
    std::vector<int64_t> moving_goals;
    // Goals that still have a row are handled before the dropped ones, so on an equal kind and
    // label the living row wins over the recorded copy.
    for (int64_t id : planned.goals)
      if (const auto g = db::get<db::CaptureGoal>(db, id); g && held.emplace(g->kind, g->normalized_label).second)
        moving_goals.push_back(id);
    move_by_ids(db, "capture_goal", moving_goals, project_id, to);
    if (const Json& dropped = member(record, "dropped_goals"); dropped.is_array()) {
      for (const Json& entry : dropped) {
        if (!entry.is_object()) continue;
        // Absent text fields become empty and absent seconds become 0, while an absent frame
        // target stays unset.
        db::CaptureGoal goal{.project_id = to,
                             .kind = text_of(entry, "kind").value_or(""),
                             .label = text_of(entry, "label").value_or(""),
                             .normalized_label = text_of(entry, "normalized_label").value_or(""),
                             .target_seconds = real_of(entry, "target_seconds").value_or(0.0),
                             .target_frames = id_of(member(entry, "target_frames"))};
        // If the destination already holds this kind and label, the recorded copy is left out, as
        // is a second dropped entry with the same pair.
        if (held.emplace(goal.kind, goal.normalized_label).second) db::insert(db, goal);
      }
    }

    // The keys are ids of other merge records, of which only those that parse as integers are
    // used. Pointing them at the destination makes them show up in its own list of recorded merges
    // again.
    if (const Json& carried = member(record, "source_records"); carried.is_object()) {
      std::vector<int64_t> carried_ids;
      for (const auto& [key, identity] : carried.items())
        if (const auto id = parse_int(key)) carried_ids.push_back(*id);
      in_chunks(carried_ids, [&](const std::string& list, const db::Params& params) {
        db::Params all{to};
        all.insert(all.end(), params.begin(), params.end());
        db.exec("UPDATE project_merge SET target_id = ? WHERE id IN " + list, all);
      });
    }

    // Removed last, once everything has been moved. A second undo with the same id then finds no
    // record and is refused.
    if (const auto still = db::get<db::ProjectMerge>(db, record_id)) db::remove(db, *still);

    // The frame and artifact figures are the plan's counts, taken before the updates ran.
    return SplitResult{.mode = std::string(MODE_UNDO),
                       .project_id = project_id,
                       .project_name = p.project_name,
                       .separated_id = to,
                       .separated_name = destination.name,
                       .sessions = static_cast<int64_t>(ids.size()),
                       .frames = p.frames,
                       .artifacts = p.artifacts,
                       .created = created};
  });
}

SplitResult split(db::Session& db, int64_t project_id, const std::vector<int64_t>& chosen_ids, const std::string& name) {
  return db::savepoint(db, [&] {
    // Uses the same planning as the preview, so a name taken or a session moved in the meantime is
    // caught here before anything is written.
    const SplitPlan p = split_plan(db, project_id, chosen_ids, name);
    if (!p.possible()) throw SplitRefused(p.blockers);
    // Only the name is set; the new project does not copy the old one's catalogue data, position
    // or notes.
    db::Project created{.name = p.name};
    db::insert(db, created);

    const auto ids = session_ids(p.sessions);
    merge_provenance::move_session_contexts(db, ids, created.id);
    // Sessions move whole, but their dark and bias frames keep the project id they had. The frame
    // filter has to stay equal to the one in split_plan, or the reported frame count would differ
    // from what moved.
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      db::Params all{created.id};
      all.insert(all.end(), params.begin(), params.end());
      db.exec("UPDATE session SET project_id = ? WHERE id IN " + list, all);
      db::Params frames{created.id, project_id};
      frames.insert(frames.end(), params.begin(), params.end());
      db.exec("UPDATE frame SET project_id = ? WHERE project_id = ?"
              " AND (frame_type IS NULL OR frame_type NOT IN ('dark', 'bias')) AND session_id IN " + list,
              frames);
    });
    db::fault_points::reach("project-split-nights-moved");
    // Only the moved aliases are passed on; those listed as kept remain with the old project.
    move_aliases(db, p.aliases_moved, project_id, created.id);
    return SplitResult{.mode = std::string(MODE_SPLIT),
                       .project_id = project_id,
                       .project_name = p.project_name,
                       .separated_id = created.id,
                       .separated_name = created.name,
                       .sessions = static_cast<int64_t>(ids.size()),
                       .frames = p.frames,
                       .artifacts = 0,
                       .created = true};
  });
}

}  // namespace corvane::project_split
