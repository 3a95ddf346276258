/*
 * Works out what joining one project to another would move, and then carries it out. `plan`
 * gathers nights, counts, blockers and notes by reading alone; `merge` runs it again inside a
 * savepoint, stops on a blocker, and otherwise writes. Both use the same helpers for goals and
 * stacking plans, so the preview follows the rules of the real move. In `merge` the order matters:
 * ids, stamps and the source row are read while the rows still name the source, then nights,
 * project-wide rows and header names move, the record is written, and the source row goes last.
 */
#include "domain/projects/project_merge.hpp"

#include <cmath>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "domain/projects/plan_names.hpp"
#include "domain/reference/target_identification.hpp"
#include "util/json.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::project_merge {

namespace {

using query::in_chunks;

// Keeps the order of first appearance and ignores a repeat, so a blocker that `plan` has already
// found is not listed twice when the mosaic grouping reports it too.
void add_key(std::vector<std::string>& keys, std::string_view key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

// "{name} ({source})", then "{name} ({source} 2)", "{name} ({source} 3)", ….
std::string merge_candidate(const std::string& name, int n, const std::string& source) {
  return n == 1 ? cat(name, " (", source, ")") : cat(name, " (", source, " ", n, ")");
}

// Writes the twelve keys of SOURCE_STATE_FIELDS in the same order; the two lists are kept in step
// by hand. An absent value is written as null, so the key is still there for a reader.
Json source_state(const db::Project& p) {
  Json out = Json::object();
  out["name"] = p.name;
  out["catalog_id"] = json_or_null(p.catalog_id);
  out["common_name"] = json_or_null(p.common_name);
  out["object_type"] = json_or_null(p.object_type);
  out["ra"] = json_or_null(p.ra);
  out["dec"] = json_or_null(p.dec);
  out["status"] = p.status;
  out["rating"] = json_or_null(p.rating);
  out["notes"] = json_or_null(p.notes);
  out["framing_focal_length_mm"] = json_or_null(p.framing_focal_length_mm);
  out["framing_rotation_deg"] = json_or_null(p.framing_rotation_deg);
  out["mosaic_id"] = json_or_null(p.mosaic_id);
  return out;
}

// Starting from an explicit array makes an empty list an empty JSON array instead of null, so a
// record of a partial merge still has lists to iterate over.
Json id_array(const std::vector<int64_t>& ids) {
  Json out = Json::array();
  for (int64_t id : ids) out.push_back(id);
  return out;
}

Json text_array(const std::vector<std::string>& texts) {
  Json out = Json::array();
  for (const auto& t : texts) out.push_back(t);
  return out;
}

// Frames of the source that no night of its own carries: without a night, in a night that is
// gone, or in a night of another project (flats that inherited the source's project).
const char* const LOOSE_FRAMES =
    " FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id"
    " WHERE f.project_id = ?1 AND (s.id IS NULL OR s.project_id IS NULL OR s.project_id <> ?1)";

// No row and a NULL in the first column both count as 0.
int64_t count(db::Session& db, std::string_view sql, const db::Params& params) {
  const auto v = db.query_one(sql, params);
  return v ? v->opt_integer(0).value_or(0) : 0;
}

// The ids keep the order of the query, so a caller that depends on order must put ORDER BY in its
// SQL. Column 0 must be an integer that is never NULL.
std::vector<int64_t> ids_of(db::Session& db, std::string_view sql, const db::Params& params) {
  std::vector<int64_t> ids;
  db.each(sql, params, [&](const db::Row& r) { ids.push_back(r.integer(0)); });
  return ids;
}

// Moving goals need only their ids for one UPDATE. Dropped goals are kept as full rows because
// `merge` copies their fields into the record before deleting them.
struct GoalSplit {
  std::vector<int64_t> moving;
  std::vector<db::CaptureGoal> dropped;
};

// Each source goal in turn: a duplicate of a target goal or of one moved before it is dropped.
GoalSplit goal_split(db::Session& db, int64_t source_id, int64_t target_id) {
  // Two goals are the same when kind and normalised label agree; their target seconds and frames
  // are not compared. A source goal with a different target time is therefore still dropped, and
  // the target project's own figure stands.
  std::set<std::pair<std::string, std::string>> held;
  for (const auto& g : db::select<db::CaptureGoal>(db, "WHERE project_id = ?", {target_id}))
    held.emplace(g.kind, g.normalized_label);
  GoalSplit out;
  // The id order decides which of two equal source goals survives: with ids 4 and 9 under the same
  // key and none in the target, 4 moves and 9 is dropped.
  for (auto& g : db::select<db::CaptureGoal>(db, "WHERE project_id = ? ORDER BY id", {source_id})) {
    // The insertion is test and reservation in one: `second` is true only for a new key, which
    // from then on blocks later goals with the same key.
    if (held.emplace(g.kind, g.normalized_label).second)
      out.moving.push_back(g.id);
    else
      out.dropped.push_back(std::move(g));
  }
  return out;
}

}  // namespace

// The base class is initialised before the member, so the message is joined from the parameter
// while it still holds the keys; only then is it moved into `blockers_`.
MergeRefused::MergeRefused(std::vector<std::string> blockers)
    : ValueError(blockers.empty() ? std::string("refused") : join(blockers, ", ")), blockers_(std::move(blockers)) {}

// Sums the listed nights only. A mosaic plan returns before its nights are filled in, so it gives
// 0 here and in `seconds`.
int64_t MergePlan::lights() const {
  int64_t out = 0;
  for (const auto& s : sessions) out += s.lights;
  return out;
}

double MergePlan::seconds() const {
  double out = 0.0;
  for (const auto& s : sessions) out += s.seconds;
  return out;
}

// ---- Shared pieces ----------------------------------------------------------------------------

std::vector<PlanArrival> plan_arrivals(db::Session& db, const std::vector<int64_t>& plan_ids, int64_t destination_id,
                                       Candidate candidate, const std::string& context) {
  // Holds the normalised names taken at the destination and grows with each arrival, so a name
  // clashes with existing plans and with earlier arrivals alike.
  std::set<std::string> used;
  db.each("SELECT normalized_name FROM stacking_plan WHERE project_id = ?", {destination_id},
          [&](const db::Row& r) { used.insert(r.opt_text(0).value_or("")); });
  std::vector<PlanArrival> out;
  for (int64_t id : plan_ids) {
    const auto plan = db::get<db::StackingPlan>(db, id);
    // An id without a row is skipped, so the result can be shorter than the list passed in.
    if (!plan) continue;
    PlanArrival arrival{.plan_id = id, .name = plan->name, .normalized_name = plan->normalized_name};
    // Each try starts from the plan's own name, so suffixes do not pile up. If "Stack" arrives
    // from source "Old" and is taken, it becomes "Stack (Old)", and if that is taken too, "Stack
    // (Old 2)". The loop ends only when a candidate normalises to something free, so a candidate
    // function must let `n` change the normalised name.
    for (int n = 1; used.contains(arrival.normalized_name); ++n) {
      arrival.name = candidate(plan->name, n, context);
      arrival.normalized_name = plan_names::normalize_plan_name(arrival.name);
      arrival.renamed = true;
    }
    used.insert(arrival.normalized_name);
    out.push_back(std::move(arrival));
  }
  return out;
}

void move_plans(db::Session& db, const std::vector<PlanArrival>& arrivals, int64_t destination_id) {
  // Unrenamed plans first: the final names are distinct, so no step in between can clash.
  std::vector<int64_t> kept_names;
  for (const auto& a : arrivals)
    if (!a.renamed) kept_names.push_back(a.plan_id);
  in_chunks(kept_names, [&](const std::string& list, const db::Params& params) {
    // The destination goes in front because its placeholder stands before those of the id list;
    // the same pattern recurs in the other chunked updates.
    db::Params all{destination_id};
    all.insert(all.end(), params.begin(), params.end());
    db.exec("UPDATE stacking_plan SET project_id = ? WHERE id IN " + list, all);
  });
  // Project and both name columns change in one statement, so a renamed plan never stands at the
  // destination under the name that was taken.
  for (const auto& a : arrivals)
    if (a.renamed)
      db.exec("UPDATE stacking_plan SET project_id = ?, name = ?, normalized_name = ? WHERE id = ?",
              {destination_id, a.name, a.normalized_name, a.plan_id});
}

// ---- Reads ------------------------------------------------------------------------------------

std::vector<SessionMove> sessions_of(db::Session& db, int64_t project_id, std::optional<int64_t> target_id) {
  // The raw-light condition belongs to the join, not to WHERE: a night without such lights keeps
  // its row, with 0 lights and 0 seconds, and can still be moved. The first sort term is 0 for a
  // night without a date and 1 otherwise, which puts undated nights first.
  const query::Sql sql =
      query::Sql("SELECT s.id, s.session_date, s.filter_name, s.instrument, COUNT(f.id),"
                 " COALESCE(SUM(f.exposure_seconds), 0) FROM session AS s LEFT JOIN frame AS f ON f.session_id = s.id"
                 " AND ") +
      raw_data::raw_lights("f") +
      query::Sql(" WHERE s.project_id = ? GROUP BY s.id ORDER BY s.session_date IS NOT NULL, s.session_date, s.id",
                 {project_id});
  std::vector<SessionMove> out;
  db.each(sql.text, sql.params, [&](const db::Row& r) {
    out.push_back({.session_id = r.integer(0),
                   .night = r.opt_text(1),
                   .filter_name = r.opt_text(2),
                   .instrument = r.opt_text(3),
                   .lights = r.integer(4),
                   .seconds = r.opt_real(5).value_or(0.0)});
  });
  if (!target_id || out.empty()) return out;

  const auto centre = target_identification::project_centre(db, *target_id);
  // Without a full centre there is nothing to measure from. The separations stay empty, and an
  // empty separation does not count as a separate field.
  if (!centre.ra_deg || !centre.dec_deg) return out;
  // One read of every positioned light of the project's nights, one median per night.
  std::map<int64_t, std::vector<std::pair<double, double>>> positions;
  const query::Sql where =
      query::Sql("SELECT f.session_id, f.frame_ra_deg, f.frame_dec_deg FROM frame AS f JOIN session AS s"
                 " ON s.id = f.session_id WHERE s.project_id = ? AND f.frame_ra_deg IS NOT NULL"
                 " AND f.frame_dec_deg IS NOT NULL AND ",
                 {project_id}) +
      raw_data::raw_lights("f");
  db.each(where.text, where.params,
          [&](const db::Row& r) { positions[r.integer(0)].emplace_back(r.real(1), r.real(2)); });
  for (auto& move : out) {
    const auto found = positions.find(move.session_id);
    // A night without positioned lights keeps an empty separation; it is still listed and can
    // still move.
    if (found == positions.end()) continue;
    const auto night = target_identification::median_pointing(found->second);
    if (!night.ra_deg || !night.dec_deg) continue;
    const auto [east, north] =
        sky_offsets::tangent_offsets(*night.ra_deg, *night.dec_deg, *centre.ra_deg, *centre.dec_deg);
    // The offsets are in degrees, hence the factor 60. Offsets of 0.6 and 0.8 give a distance of 1
    // degree, or 60 arcmin, which is above SEPARATE_FIELD_ARCMIN and marks the night as a separate
    // field.
    move.separation_arcmin = std::hypot(east, north) * 60.0;
  }
  return out;
}

AliasSplit alias_split(db::Session& db, int64_t source_id, const std::vector<int64_t>& night_ids, bool whole_project) {
  std::vector<std::string> aliases;
  db.each("SELECT raw_object FROM object_alias WHERE project_id = ?", {source_id},
          [&](const db::Row& r) { aliases.push_back(r.text(0)); });
  // Sorted before the split, so both result lists come out in order without a second sort. Byte
  // order of UTF-8 text is the same as code point order.
  std::sort(aliases.begin(), aliases.end());
  AliasSplit out;
  // Here the night ids are not looked at: names that no frame carries move as well, since the
  // source will not remain to hold them.
  if (whole_project) {
    out.moved = std::move(aliases);
    return out;
  }
  // A text may move only when the next scan could not pull frames staying behind after it.
  std::set<std::string> carried;
  // DISTINCT works only within one chunk; the set removes texts repeated across chunks.
  in_chunks(night_ids, [&](const std::string& list, const db::Params& params) {
    db.each("SELECT DISTINCT object FROM frame WHERE object IS NOT NULL AND session_id IN " + list, params,
            [&](const db::Row& r) { carried.insert(r.text(0)); });
  });
  const std::set<int64_t> moving(night_ids.begin(), night_ids.end());
  std::set<std::string> staying;
  db.each("SELECT DISTINCT object, session_id FROM frame WHERE object IS NOT NULL AND project_id = ?", {source_id},
          [&](const db::Row& r) {
            const auto session = r.opt_integer(1);
            // A frame without a night counts as staying, as does one in a night that is not
            // moving.
            if (!session || !moving.contains(*session)) staying.insert(r.text(0));
          });
  // Example: the moving nights carry "M31" and "NGC 224", and a frame that stays carries "M31".
  // Then "NGC 224" moves and "M31" is kept. A name that no moving frame carries is kept too.
  for (auto& alias : aliases)
    (carried.contains(alias) && !staying.contains(alias) ? out.moved : out.kept).push_back(std::move(alias));
  return out;
}

// ---- Planning ---------------------------------------------------------------------------------

MergePlan plan(db::Session& db, int64_t source_id, int64_t target_id, const Options& options) {
  MergePlan out{.mode = options.mode};
  const auto source = db::get<db::Project>(db, source_id);
  const auto target = db::get<db::Project>(db, target_id);
  if (source) {
    out.source_id = source->id;
    out.source_name = source->name;
  }
  if (target) {
    out.target_id = target->id;
    out.target_name = target->name;
  }
  // The target id is handed on only when that project exists, since it is used to look up the
  // centre for the separations.
  const std::vector<SessionMove> nights =
      source ? sessions_of(db, source_id, target ? std::optional<int64_t>(target_id) : std::nullopt)
             : std::vector<SessionMove>{};
  std::vector<SessionMove> chosen;
  if (!options.session_ids) {
    chosen = nights;
    out.whole_project = true;
  } else {
    const std::set<int64_t> wanted(options.session_ids->begin(), options.session_ids->end());
    // Walking the project's nights instead of the request keeps the date order and drops both
    // repeated ids and ids of other projects.
    for (const auto& n : nights)
      if (wanted.contains(n.session_id)) chosen.push_back(n);
    // The test for nights matters for a project that has none: an empty list would otherwise match
    // 0 against 0, count as the whole project and lead to the source being removed.
    out.whole_project = !nights.empty() && chosen.size() == nights.size();
  }

  // Blockers are collected instead of stopping at the first. The same unknown id given twice
  // yields unknown_source, unknown_target and same_project together.
  if (!source) add_key(out.blockers, BLOCK_UNKNOWN_SOURCE);
  if (!target) add_key(out.blockers, BLOCK_UNKNOWN_TARGET);
  if (source_id == target_id) add_key(out.blockers, BLOCK_SAME_PROJECT);
  if (std::find(AVAILABLE_MODES.begin(), AVAILABLE_MODES.end(), options.mode) == AVAILABLE_MODES.end())
    add_key(out.blockers, BLOCK_MODE_UNAVAILABLE);

  if (options.mode == MODE_MOSAIC) {
    if (!out.whole_project) add_key(out.blockers, BLOCK_MOSAIC_NEEDS_WHOLE_PROJECT);
    if (source && target && source_id != target_id) {
      // A target that already is a mosaic takes the source as a further panel. Otherwise both
      // projects become panels of a new mosaic, the target listed first.
      mosaic::GroupPlan grouping =
          mosaic::is_mosaic(db, target_id)
              ? mosaic::plan_group(db, {source_id}, target_id, options.mosaic_name)
              : mosaic::plan_group(db, {target_id, source_id}, std::nullopt, options.mosaic_name);
      for (const auto& b : grouping.blockers) add_key(out.blockers, b);
      out.notes = grouping.notes;
      out.mosaic = std::move(grouping);
    }
    return out;
  }
  // The counts below need two different existing projects; the blockers added above already say
  // which condition failed.
  if (!source || !target || source_id == target_id) return out;

  out.sessions = chosen;
  std::vector<int64_t> ids;
  for (const auto& s : chosen) ids.push_back(s.session_id);
  in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    const auto r = db.query_one(
        "SELECT COUNT(*), COUNT(CASE WHEN frame_type IN ('dark', 'bias') THEN 1 END) FROM frame WHERE session_id IN " +
            list,
        params);
    // With 120 frames in the chosen nights, 20 of them dark or bias, this adds 100 to `frames` and
    // 20 to `pool_frames`. A frame without a type is not matched by IN and so counts as moving, as
    // it does in the UPDATE of `merge`.
    out.frames += r->integer(0) - r->integer(1);
    out.pool_frames += r->integer(1);
  });

  int64_t loose = 0;
  if (out.whole_project) {
    loose = count(db, std::string("SELECT COUNT(*)") + LOOSE_FRAMES, {source_id});
    // Nothing is counted twice: loose frames are by definition outside the source's own nights,
    // which were counted above.
    out.frames += loose;
    out.artifacts = count(db, "SELECT COUNT(*) FROM pipeline_artifact WHERE project_id = ?", {source_id});
    const GoalSplit goals = goal_split(db, source_id, target_id);
    out.goals_moved = static_cast<int64_t>(goals.moving.size());
    for (const auto& g : goals.dropped) out.goals_kept.push_back(g.label);
    // The order by id must match the one in `merge`, because it decides which of two clashing
    // plans keeps its name.
    const auto arrivals = plan_arrivals(db, ids_of(db, "SELECT id FROM stacking_plan WHERE project_id = ? ORDER BY id", {source_id}),
                                        target_id, merge_candidate, source->name);
    out.plans_moved = static_cast<int64_t>(arrivals.size());
    for (const auto& a : arrivals) out.plans_renamed += a.renamed ? 1 : 0;
  }

  AliasSplit aliases = alias_split(db, source_id, ids, out.whole_project);
  out.aliases_moved = std::move(aliases.moved);
  out.aliases_kept = std::move(aliases.kept);

  // A whole project without nights can still be merged for its loose frames, artifacts or header
  // names. Goals and stacking plans alone are not enough.
  if (chosen.empty() && loose == 0 && out.artifacts == 0 && out.aliases_moved.empty())
    add_key(out.blockers, BLOCK_NOTHING_SELECTED);

  // The chosen nights are a subset of all nights, so the unsigned subtraction cannot wrap.
  out.remaining_sessions = static_cast<int64_t>(nights.size() - chosen.size());
  out.source_removed = out.whole_project;

  out.notes.emplace_back(out.whole_project ? NOTE_SOURCE_REMOVED : NOTE_SOURCE_KEPT);
  if (std::any_of(chosen.begin(), chosen.end(), [](const SessionMove& s) { return s.separate_field(); }))
    out.notes.emplace_back(NOTE_SEPARATE_FIELDS);
  if (!out.aliases_kept.empty()) out.notes.emplace_back(NOTE_ALIASES_SPLIT);
  if (!out.goals_kept.empty()) out.notes.emplace_back(NOTE_GOALS_KEPT);
  if (out.plans_renamed > 0) out.notes.emplace_back(NOTE_PLANS_RENAMED);
  if (out.pool_frames > 0) out.notes.emplace_back(NOTE_CALIBRATION_KEPT);
  return out;
}

// ---- Merging ----------------------------------------------------------------------------------

MergeResult merge(db::Session& db, int64_t source_id, int64_t target_id, const Options& options) {
  return db::savepoint(db, [&] {
    // Planning again inside the savepoint ties the decision to the rows about to change, not to a
    // preview the caller may have fetched earlier.
    const MergePlan planned = plan(db, source_id, target_id, options);
    if (!planned.possible()) throw MergeRefused(planned.blockers);

    if (planned.mode == MODE_MOSAIC) {
      // The grouping is present here: `plan` leaves it out only for an unknown project or for
      // source equal to target, and each of those is a blocker that has already thrown.
      const mosaic::GroupPlan& grouping = *planned.mosaic;
      mosaic::group(db, grouping.panel_ids,
                    grouping.creates_mosaic ? std::nullopt : std::optional<int64_t>(grouping.mosaic_id),
                    options.mosaic_name);
      return MergeResult{.mode = planned.mode,
                         .target_id = planned.target_id,
                         .target_name = planned.target_name,
                         .source_name = planned.source_name};
    }

    const bool whole = planned.whole_project;
    std::vector<int64_t> ids;
    for (const auto& s : planned.sessions) ids.push_back(s.session_id);
    // Must be read before the updates below: the query looks for the source id on the frames, and
    // after the move none would match.
    const std::vector<int64_t> loose_ids =
        whole ? ids_of(db, std::string("SELECT f.id") + LOOSE_FRAMES + " ORDER BY f.id", {source_id})
              : std::vector<int64_t>{};
    const std::vector<int64_t> artifact_ids =
        whole ? ids_of(db, "SELECT id FROM pipeline_artifact WHERE project_id = ? ORDER BY id", {source_id})
              : std::vector<int64_t>{};
    // A copy, because the name and the old column values are still needed after the row is
    // removed.
    const db::Project source = *db::get<db::Project>(db, source_id);
    // For a partial merge this stays empty, so earlier merge records remain with the source, which
    // continues to exist.
    const Json carried = whole ? merge_provenance::carry_project_records(db, source_id) : Json::object();
    const Json session_records = merge_provenance::session_records(db, ids);
    const Json source_stamp = merge_provenance::project_stamp(db, source_id);
    const Json target_stamp = merge_provenance::project_stamp(db, target_id);

    merge_provenance::move_session_contexts(db, ids, target_id);
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      db::Params all{target_id};
      all.insert(all.end(), params.begin(), params.end());
      db.exec("UPDATE session SET project_id = ? WHERE id IN " + list, all);
      // The NULL test is needed because NULL NOT IN (...) is not true in SQL; without it, frames
      // of unknown type would stay behind while their night moves.
      db.exec("UPDATE frame SET project_id = ? WHERE (frame_type IS NULL OR frame_type NOT IN ('dark', 'bias'))"
              " AND session_id IN " + list,
              all);
    });
    db::fault_points::reach("project-merge-nights-moved");

    std::vector<int64_t> goal_ids, plan_ids;
    Json dropped = Json::array();
    if (whole) {
      // Frames of the moved nights already carry the target id, so this catches those still naming
      // the source, the loose frames among them, before its row is removed.
      db.exec("UPDATE frame SET project_id = ? WHERE project_id = ?", {target_id, source_id});
      db.exec("UPDATE pipeline_artifact SET project_id = ? WHERE project_id = ?", {target_id, source_id});

      // Split before a goal changes project, since the keys held by the target must not yet
      // include the source's own.
      GoalSplit goals = goal_split(db, source_id, target_id);
      for (const auto& g : goals.dropped) {
        // These fields are the only trace of a dropped goal once its row is deleted on the way out
        // of this loop.
        dropped.push_back(Json{{"kind", g.kind},
                               {"label", g.label},
                               {"normalized_label", g.normalized_label},
                               {"target_seconds", g.target_seconds},
                               {"target_frames", json_or_null(g.target_frames)}});
        db::remove(db, g);
      }
      goal_ids = goals.moving;
      in_chunks(goal_ids, [&](const std::string& list, const db::Params& params) {
        db::Params all{target_id};
        all.insert(all.end(), params.begin(), params.end());
        db.exec("UPDATE capture_goal SET project_id = ? WHERE id IN " + list, all);
      });

      // The ids go into the record and are read before the move, after which the source would have
      // no plans to list.
      plan_ids = ids_of(db, "SELECT id FROM stacking_plan WHERE project_id = ? ORDER BY id", {source_id});
      move_plans(db, plan_arrivals(db, plan_ids, target_id, merge_candidate, source.name), target_id);
    }

    if (!planned.aliases_moved.empty()) {
      const query::Sql in = query::in_texts("object_alias", "raw_object", planned.aliases_moved);
      // The parameters follow the placeholders: new project, old project, then the texts. The old
      // project in the condition keeps the same text remembered by another project untouched.
      db::Params params{target_id, source_id};
      params.insert(params.end(), in.params.begin(), in.params.end());
      db.exec("UPDATE object_alias SET project_id = ? WHERE project_id = ? AND " + in.text, params);
    }

    Json identities = Json::object();
    std::map<int64_t, std::string> by_session;
    // Runs after `move_session_contexts`, so it records the identity each night holds once that
    // call is done, whereas `session_records` was read before it.
    in_chunks(ids, [&](const std::string& list, const db::Params& params) {
      db.each("SELECT id, routing_context FROM session WHERE id IN " + list, params, [&](const db::Row& r) {
        const auto text = r.opt_text(1);
        if (!text) return;
        try {
          const Json evidence = parse_json(*text);
          if (evidence.is_object() && evidence.contains("identity") && evidence["identity"].is_string())
            by_session[r.integer(0)] = evidence["identity"].get<std::string>();
        } catch (const std::exception&) {
          // Evidence that does not parse names no identity.
        }
      });
    });
    // Keys are the ids as text, such as "7" for night 7. A night without a readable identity is
    // left out instead of being stored as null.
    for (int64_t id : ids)
      if (const auto found = by_session.find(id); found != by_session.end())
        identities[std::to_string(id)] = found->second;

    Json record = Json::object();
    record["identity"] = merge_provenance::new_identity();
    record["source_context"] = source_stamp;
    record["target_context"] = target_stamp;
    // Copied, not moved, because its keys are needed again below to find the earlier merge
    // records.
    record["source_records"] = carried;
    record["session_records"] = session_records;
    record["session_identities"] = std::move(identities);
    record["source_id"] = source_id;
    record["source"] = source_state(source);
    record["session_ids"] = id_array(ids);
    record["frame_ids"] = id_array(loose_ids);
    record["artifact_ids"] = id_array(artifact_ids);
    record["aliases"] = text_array(planned.aliases_moved);
    record["plan_ids"] = id_array(plan_ids);
    record["goal_ids"] = id_array(goal_ids);
    record["dropped_goals"] = std::move(dropped);
    db::ProjectMerge row{.target_id = target_id,
                         .source_name = source.name,
                         .whole_project = whole,
                         .source_removed = whole,
                         .record = std::move(record),
                         .merged_at = now_text()};
    db::insert(db, row);

    std::vector<int64_t> carried_ids;
    // The keys are ids of project_merge rows; one that is not a number is passed over. These rows
    // are pointed at the new target so that none of them is left naming the project about to be
    // removed.
    for (const auto& [key, identity] : carried.items())
      if (const auto id = parse_int(key)) carried_ids.push_back(*id);
    in_chunks(carried_ids, [&](const std::string& list, const db::Params& params) {
      db::Params all{target_id};
      all.insert(all.end(), params.begin(), params.end());
      db.exec("UPDATE project_merge SET target_id = ? WHERE id IN " + list, all);
    });

    // Comes last, once frames, artifacts, goals, plans, header names and earlier merge records
    // have been pointed elsewhere.
    if (whole)
      if (const auto still = db::get<db::Project>(db, source_id)) db::remove(db, *still);

    // Read afresh after the writes, with the planned name as the fallback. The frame and artifact
    // figures in the result are those of the plan, not row counts from the updates.
    const auto target = db::get<db::Project>(db, target_id);
    return MergeResult{.mode = planned.mode,
                       .target_id = target_id,
                       .target_name = target ? target->name : planned.target_name,
                       .source_name = source.name,
                       .sessions = static_cast<int64_t>(ids.size()),
                       .frames = planned.frames,
                       .artifacts = planned.artifacts,
                       .source_removed = whole};
  });
}

}  // namespace corvane::project_merge
