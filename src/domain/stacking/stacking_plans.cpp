/*
 * Shows which frames of a project can be stacked and stores named selections made from that view.
 * `build_preview` turns each assessed line of each session into a group, then looks up every kept
 * frame once to see whether its file can be reached. `save` needs such a preview of the same
 * project together with the chosen keys, and checks everything before it writes. Stored plans are
 * handed out as detached copies, and a plan is found, changed or deleted only under its own
 * project.
 */
#include "domain/stacking/stacking_plans.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "domain/archive/query.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/projects/plan_names.hpp"
#include "platform/file_system.hpp"
#include "util/time_text.hpp"

namespace corvane::stacking_plans {

namespace fs = std::filesystem;

namespace {

// The normalized name is left out; it serves only the ordering and the check for duplicates.
StoredPlan detached(const db::StackingPlan& row) {
  return {row.id, row.project_id, row.name, row.selection, row.created_at, row.updated_at};
}

// A folder, a missing file and a failed status call all give false, so one unreadable drive cannot
// break the whole preview.
bool reachable(const fs::path& path) {
  try {
    const auto status = platform::files::status_if_exists(path, true);
    return status && status->is_regular();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

UnknownPlan::UnknownPlan(int64_t plan_id) : ValueError("unknown stacking plan " + std::to_string(plan_id)) {}

std::optional<StackingPreview> build_preview(db::Session& session, int64_t project_id) {
  const auto project = db::get<db::Project>(session, project_id);
  if (!project) return std::nullopt;
  StackingPreview preview;
  preview.project_id = project->id;
  preview.project_name = project->name;

  // A kept frame whose file is damaged is no stacking-ready frame.
  const std::set<int64_t> damaged = quality_failures::frame_ids(session);
  // `IS NOT NULL` yields 0 for a session without a date and 1 for a dated one, so undated sessions
  // come first, then the others by date, with the id settling ties.
  const auto sessions = session.query(
      "SELECT id FROM session WHERE project_id = ? ORDER BY session_date IS NOT NULL, session_date, id", {project_id});
  for (const db::Row& row : sessions) {
    const auto night = retrospect::retrospect(session, row.integer(0));
    if (!night) continue;
    // The map points into `night->frames`, which must not change while the groups of this night
    // are built.
    std::map<int64_t, const retrospect::FrameRetrospect*> frames;
    for (const auto& frame : night->frames) frames[frame.frame_id] = &frame;
    for (const retrospect::LineRetrospect& line : night->lines) {
      PlanGroup group;
      group.session_id = night->session_id;
      group.night = night->night;
      group.filter_name = line.filter_name;
      group.line = line.line;
      group.active = line.active;
      for (const auto& frame : night->frames) {
        // A frame without a filter is compared under the `NO_FILTER` name. The line itself plays
        // no part, so two lines with the same filter would list the same captured frames.
        if (frame.filter_name.value_or(std::string(retrospect::NO_FILTER)) == line.filter_name) {
          group.captured_frame_ids.push_back(frame.frame_id);
        }
      }
      group.assessed_frame_ids = line.frame_ids;
      // With usable frames 1, 2, 3 and frame 2 damaged, the group keeps 1 and 3 in that order; the
      // assessed ids above stay complete.
      std::ranges::copy_if(line.usable_frame_ids, std::back_inserter(group.frame_ids),
                           [&damaged](int64_t id) { return !damaged.contains(id); });
      for (const int64_t id : group.frame_ids) {
        const auto it = frames.find(id);
        // An id that the night does not list stays in the group but adds no seconds and no manual
        // mark.
        if (it == frames.end()) continue;
        if (it->second->source == "manual") group.manual_frame_ids.push_back(id);
        group.seconds += it->second->exposure_seconds;
      }
      group.analysis_profile = night->analysis_profile;
      group.aggregate = night->analysis_aggregate;
      group.min_coverage = night->analysis_min_coverage;
      group.window_mode = line.window_mode;
      group.configured_intervals.assign(line.configured_intervals.begin(), line.configured_intervals.end());
      preview.groups.push_back(std::move(group));
    }
  }

  // A set, so a frame that occurs in several groups is looked up and checked on disk once.
  std::set<int64_t> kept;
  for (const PlanGroup& group : preview.groups) kept.insert(group.frame_ids.begin(), group.frame_ids.end());
  const std::vector<int64_t> ids(kept.begin(), kept.end());
  std::set<int64_t> found;
  for (const query::Sql& in : query::in_chunks("f", "id", ids)) {
    const query::Sql sql = query::Sql(
                               "SELECT f.id, f.exposure_seconds, f.relative_path, sl.last_known_mount FROM frame AS f "
                               "JOIN storage_location AS sl ON sl.id = f.storage_location_id WHERE ") +
                           in;
    session.each(sql.text, sql.params, [&](const db::Row& row) {
      const int64_t id = row.integer(0);
      found.insert(id);
      // A missing exposure time counts as 0 seconds, which gives the frame an entry all the same.
      preview.frame_seconds[id] = row.opt_real(1).value_or(0.0);
      const auto source = file_output::absolute_source(row.text(2), row.opt_text(3));
      // A frame is unavailable when no absolute path can be formed for it, or when that path leads
      // to no regular file.
      if (!source || !reachable(*source)) preview.unavailable_frame_ids.insert(id);
    });
  }
  // The join drops a frame whose own row or storage location is gone. Such ids end up unavailable
  // too, without an entry in `frame_seconds`.
  for (const int64_t id : ids) {
    if (!found.contains(id)) preview.unavailable_frame_ids.insert(id);
  }
  return preview;
}

std::vector<StoredPlan> plans(db::Session& session, int64_t project_id) {
  std::vector<StoredPlan> out;
  for (const auto& row : db::select<db::StackingPlan>(session, "WHERE project_id = ? ORDER BY normalized_name, id",
                                                       {project_id})) {
    out.push_back(detached(row));
  }
  return out;
}

std::optional<StoredPlan> get(db::Session& session, int64_t project_id, int64_t plan_id) {
  const auto row = db::get<db::StackingPlan>(session, plan_id);
  // A plan of another project gives the same empty result as an unknown id.
  if (!row || row->project_id != project_id) return std::nullopt;
  return detached(*row);
}

StoredPlan save(db::Session& session, int64_t project_id, std::string_view name, const StackingPreview& preview,
                const SelectionKeys& keys, std::optional<int64_t> plan_id) {
  if (preview.project_id != project_id) throw ValueError(std::string(FOREIGN_PREVIEW));
  const std::string cleaned = clean_name(name);
  if (cleaned.empty()) throw ValueError(std::string(NEEDS_NAME));
  const std::string normalized = plan_names::normalize_plan_name(cleaned);
  const std::vector<PlanGroup> chosen = preview.selected_groups(keys);
  if (chosen.empty()) throw ValueError(std::string(NEEDS_GROUP));
  // One frame in any chosen group is enough; empty groups beside it are accepted.
  if (std::all_of(chosen.begin(), chosen.end(), [](const PlanGroup& g) { return g.frame_ids.empty(); })) {
    throw ValueError(std::string(NEEDS_FRAME));
  }
  // For a new plan the last value is null, and `id IS NOT NULL` lets every row count as a clash.
  // When plan 7 is saved again, row 7 is left out, so it may keep its own name.
  const auto clash = session.scalar(
      "SELECT id FROM stacking_plan WHERE project_id = ? AND normalized_name = ? AND id IS NOT ?",
      {project_id, normalized, plan_id ? db::Value(*plan_id) : db::Value(std::monostate{})});
  if (clash && !std::holds_alternative<std::monostate>(*clash)) throw DuplicatePlanName(normalized);

  db::StackingPlan row;
  if (plan_id) {
    const auto stored = db::get<db::StackingPlan>(session, *plan_id);
    if (!stored || stored->project_id != project_id) throw UnknownPlan(*plan_id);
    // Starting from the stored row keeps its id and creation time through the update.
    row = *stored;
  } else {
    row.project_id = project_id;
    row.created_at = now_text();
  }
  row.name = cleaned;
  row.normalized_name = normalized;
  row.selection = selection_record(preview, keys);
  // A new plan takes over the creation text instead of reading the clock again, so both times are
  // exactly equal.
  row.updated_at = plan_id ? now_text() : row.created_at;
  // The query above cannot exclude a save that happens in between, so the database has the last
  // word and its refusal becomes the same error.
  try {
    if (plan_id) {
      db::update(session, row);
    } else {
      db::insert(session, row);
    }
  } catch (const db::IntegrityError&) {
    // Another save of the same name got there first.
    throw DuplicatePlanName(normalized);
  }
  return detached(row);
}

void delete_plan(db::Session& session, int64_t project_id, int64_t plan_id) {
  // An unknown id, or a plan of another project, matches no row and is passed over without an
  // error.
  session.exec("DELETE FROM stacking_plan WHERE id = ? AND project_id = ?", {plan_id, project_id});
}

}  // namespace corvane::stacking_plans
