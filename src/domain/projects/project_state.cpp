/*
 * Checks and writes the columns of a project row that are set by hand, along two separate paths.
 * One loads the row, changes that copy value by value and writes it once at the end, so a throw on
 * the way leaves the table untouched. The other gathers a rename's blockers, counts and notes, and
 * only a plan without blockers reaches the UPDATE.
 */
#include "domain/projects/project_state.hpp"

#include <algorithm>

#include "db/crud.hpp"
#include "domain/reference/target_names.hpp"
#include "util/text.hpp"

namespace corvane::project_state {

namespace {

std::string joined_or_refused(const std::vector<std::string>& blockers) {
  return blockers.empty() ? std::string("refused") : join(blockers, ", ");
}

}  // namespace

// The base is initialised before the member, so the text is joined while the parameter still holds
// the keys.
RenameRefused::RenameRefused(std::vector<std::string> blockers)
    : Error(joined_or_refused(blockers)), blockers_(std::move(blockers)) {}

db::Project update_project(db::Session& db, int64_t project_id, const ProjectUpdate& update) {
  auto project = db::get<db::Project>(db, project_id);
  if (!project) throw ValueError("unknown project " + std::to_string(project_id));
  if (update.status && *update.status) {
    const std::string& status = **update.status;
    if (std::find(PROJECT_STATUSES.begin(), PROJECT_STATUSES.end(), status) == PROJECT_STATUSES.end()) {
      throw ValueError("unknown project status '" + status + "'");
    }
    project->status = status;
  }
  if (update.rating) {
    const auto& rating = *update.rating;
    // 0 and 6 throw, 1 and 5 pass; an absent rating skips the check and clears the column.
    if (rating && (*rating < 1 || *rating > 5)) throw ValueError("project rating must be between 1 and 5");
    project->rating = rating;
  }
  if (update.notes) {
    project->notes.reset();
    if (*update.notes) {
      std::string text = strip(**update.notes);
      if (!text.empty()) project->notes = std::move(text);
    }
  }
  db::update(db, *project);
  return *project;
}

RenamePlan plan_rename(db::Session& db, int64_t project_id, std::string_view name) {
  const auto project = db::get<db::Project>(db, project_id);
  RenamePlan plan;
  plan.project_id = project_id;
  plan.typed = std::string(name);
  plan.name = target_names::normalise_target_name(name);
  if (!project) plan.blockers.emplace_back(RENAME_UNKNOWN_PROJECT);
  if (plan.name.empty()) plan.blockers.emplace_back(RENAME_EMPTY);
  // The project's own row is left out, so its present name gives a note and no blocker.
  if (!plan.name.empty() &&
      db.query_one("SELECT 1 FROM project WHERE name = ? AND id <> ? LIMIT 1", {plan.name, project_id})) {
    plan.blockers.emplace_back(RENAME_NAME_TAKEN);
  }
  if (project) {
    plan.current_name = project->name;
    // COUNT without GROUP BY gives one row even when nothing matches, so the result can be
    // dereferenced unchecked.
    plan.aliases = db.query_one("SELECT COUNT(*) FROM object_alias WHERE project_id = ?", {project_id})->integer(0);
    plan.frames = db.query_one("SELECT COUNT(*) FROM frame WHERE project_id = ?", {project_id})->integer(0);
  }
  if (!plan.name.empty() && plan.name != strip(name)) plan.notes.emplace_back(RENAME_NOTE_NORMALISED);
  if (project && plan.name == project->name) plan.notes.emplace_back(RENAME_NOTE_UNCHANGED);
  if (plan.frames > 0) plan.notes.emplace_back(RENAME_NOTE_FOLDERS_KEEP_OLD_NAME);
  if (plan.aliases > 0) plan.notes.emplace_back(RENAME_NOTE_ALIASES_FOLLOW);
  return plan;
}

RenamePlan rename_project(db::Session& db, int64_t project_id, std::string_view name) {
  // An earlier plan is not trusted: a scan may have created a project of that name meanwhile.
  RenamePlan plan = plan_rename(db, project_id, name);
  if (!plan.possible()) throw RenameRefused(plan.blockers);
  // An unchanged name is only a note, so it gets here too and is written again.
  db.exec("UPDATE project SET name = ? WHERE id = ?", {plan.name, project_id});
  return plan;
}

}  // namespace corvane::project_state
