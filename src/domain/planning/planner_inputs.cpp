#include "domain/planning/planner_inputs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"

namespace corvane::planner_inputs {
namespace {

// A number read in place, by the rules of `Row::real`.
double real_at(const db::Statement& row, int i) {
  const int type = sqlite3_column_type(row.handle(), i);
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return sqlite3_column_double(row.handle(), i);
  return db::Row({row.column(i)}, nullptr).real(0);
}

// Positioned raw lights of the projects the condition picks, grouped by project in one read.
// Rows are read in place and grouped by sorting integer keys: building a row object and a map
// entry per light cost more than the read itself. Each project keeps its lights in the order the
// read gives them, which is the order `project_centre` sees, so the medians agree to the bit.
std::map<int64_t, target_identification::Pointing> centres_where(db::Session& db, const query::Sql& condition) {
  const query::Sql sql = query::Sql(
                             "SELECT frame.project_id, frame.frame_ra_deg, frame.frame_dec_deg FROM frame"
                             " WHERE frame.frame_ra_deg IS NOT NULL AND frame.frame_dec_deg IS NOT NULL AND ") +
                         condition + query::Sql(" AND ") + raw_data::raw_lights();
  struct Light {
    int64_t project_id;
    double ra_deg;
    double dec_deg;
  };
  std::vector<Light> lights;
  db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
    lights.push_back({row.integer(0), real_at(row, 1), real_at(row, 2)});
  });
  const auto by_project = [](const Light& a, const Light& b) { return a.project_id < b.project_id; };
  if (!std::is_sorted(lights.begin(), lights.end(), by_project))
    std::stable_sort(lights.begin(), lights.end(), by_project);

  std::map<int64_t, target_identification::Pointing> centres;
  std::vector<std::pair<double, double>> points;
  for (auto first = lights.begin(); first != lights.end();) {
    const auto last = std::find_if(first, lights.end(), [&](const Light& l) { return l.project_id != first->project_id; });
    points.clear();
    for (auto it = first; it != last; ++it) points.emplace_back(it->ra_deg, it->dec_deg);
    centres.emplace_hint(centres.end(), first->project_id, target_identification::median_pointing(points));
    first = last;
  }
  return centres;
}

std::optional<std::pair<double, double>> position_of(const db::Project& project,
                                                     const std::map<int64_t, target_identification::Pointing>& centres) {
  if (project.ra && project.dec) return std::pair(*project.ra, *project.dec);
  const auto found = centres.find(project.id);
  if (found == centres.end() || !found->second.ra_deg || !found->second.dec_deg) return std::nullopt;
  return std::pair(*found->second.ra_deg, *found->second.dec_deg);
}

// The described filters in inventory order. Counted from the capture-block index: the order needs
// only each filter's lights, not the frame and capture-block counts the full inventory sorts
// every frame for.
std::vector<capture_goals::DescribedFilter> described_filters(db::Session& db) {
  return capture_goals::described_filters(filters::filter_descriptions(db));
}

project_schedule::OpenGoal open_goal(const project_detail::CaptureGoalProgress& goal,
                                     const std::vector<capture_goals::DescribedFilter>& filters) {
  const capture_goals::FilterOptions found = capture_goals::filter_options(goal.kind, goal.label, filters);
  std::vector<project_schedule::AcquisitionOption> options;
  for (const capture_goals::FilterOption& option : found.options) {
    options.emplace_back(project_schedule::OptionFields{
        .filter_name = option.filter_name,
        .filter_kind = option.filter_kind,
        .bands = option.bands,
        .focus_line = option.focus_line.empty() ? std::nullopt : std::optional(option.focus_line)});
  }
  return project_schedule::OpenGoal(project_schedule::GoalFields{.goal_id = goal.goal_id,
                                                                 .kind = goal.kind,
                                                                 .label = goal.label,
                                                                 .target_seconds = goal.target_seconds,
                                                                 .remaining_seconds = goal.remaining_seconds(),
                                                                 .remaining_frames = goal.remaining_frames(),
                                                                 .options = std::move(options),
                                                                 .missing_prerequisite = found.missing});
}

}  // namespace

Choices read_choices(db::Session& db) {
  Choices choices;
  for (const db::ObservingSite& site : db::select<db::ObservingSite>(db, "ORDER BY name, id")) {
    const std::optional<double> sqm = sites::sky_brightness(site);
    if (!sqm) continue;
    choices.sites.push_back({.name = site.name,
                             .latitude = site.latitude,
                             .longitude = site.longitude,
                             .sqm = *sqm,
                             .timezone = site.timezone,
                             .threshold_broadband = site.threshold_broadband,
                             .threshold_narrowband = site.threshold_narrowband});
  }
  choices.filters = described_filters(db);
  const auto centres = centres_where(
      db, query::Sql("frame.project_id IN (SELECT id FROM project WHERE ra IS NULL OR dec IS NULL)"));
  for (const db::Project& project : db::select<db::Project>(db, "ORDER BY name, id")) {
    if (const auto position = position_of(project, centres))
      choices.projects.push_back(
          {.project_id = project.id, .name = project.name, .ra_deg = position->first, .dec_deg = position->second});
  }
  return choices;
}

std::map<int64_t, target_identification::Pointing> light_centres(db::Session& db,
                                                                 const std::vector<int64_t>& project_ids) {
  if (project_ids.empty()) return {};
  return centres_where(db, query::in_list("frame.project_id", project_ids));
}

std::variant<HandOver, Refusal> hand_over(db::Session& db, int64_t project_id) {
  const std::optional<db::Project> project = db::get<db::Project>(db, project_id);
  if (!project) return Refusal::NO_OPEN_GOAL;
  const std::optional<project_detail::ProjectDetail> detail = project_detail::detail(db, project_id);
  if (!detail) return Refusal::NO_OPEN_GOAL;
  const std::optional<project_detail::CaptureGoalProgress> gap = detail->capture_gap();
  if (!gap) return Refusal::NO_OPEN_GOAL;

  std::optional<std::pair<double, double>> position;
  if (project->ra && project->dec) {
    position = std::pair(*project->ra, *project->dec);
  } else {
    const target_identification::Pointing centre = target_identification::project_centre(db, project_id);
    if (centre.ra_deg && centre.dec_deg) position = std::pair(*centre.ra_deg, *centre.dec_deg);
  }
  if (!position) return Refusal::NO_POSITION;

  HandOver plan{.project_id = project->id,
                .project_name = project->name,
                .ra_deg = position->first,
                .dec_deg = position->second,
                .focus_goal_id = gap->goal_id,
                .filters = described_filters(db)};

  const std::vector<db::ObservingSession> last = db::select<db::ObservingSession>(
      db, "WHERE project_id = ? ORDER BY session_date DESC, id DESC LIMIT 1", {project_id});
  if (!last.empty()) {
    const db::ObservingSession& block = last.front();
    if (const auto resolved = sites::resolve_site(block, db::select<db::ObservingSite>(db, "ORDER BY name, id")))
      plan.site_name = resolved->name;
    else if (block.site_id)
      if (const auto site = db::get<db::ObservingSite>(db, *block.site_id)) plan.site_name = site->name;
    if (block.setup_id)
      if (const auto setup = db::get<db::EquipmentSetup>(db, *block.setup_id)) plan.setup_name = setup->name;
  }

  for (const project_detail::CaptureGoalProgress& goal : detail->capture_goals)
    if (!goal.complete()) plan.goals.push_back(open_goal(goal, plan.filters));
  return plan;
}

}  // namespace corvane::planner_inputs
