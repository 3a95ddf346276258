#include "domain/planning/planner_inputs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The distinct values of one text column met in a read, each numbered as met, and then ranked
// in the order SQLite sorts them (binary collation): NULL, numbers, texts by their bytes, blobs by
// theirs. Numbering in place spares a text per row.
class ValueRanks {
 public:
  int32_t number(const db::Statement& row, int i) {
    sqlite3_stmt* const statement = row.handle();
    const int type = sqlite3_column_type(statement, i);
    if (type == SQLITE_NULL) return NULL_NUMBER;
    const char kind = type == SQLITE_BLOB ? BLOB : type == SQLITE_TEXT ? TEXT : NUMBER;
    scratch_.assign(1, kind);
    if (kind == NUMBER) {
      const double number = sqlite3_column_double(statement, i);
      scratch_.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else {
      const void* bytes = kind == BLOB ? sqlite3_column_blob(statement, i) : sqlite3_column_text(statement, i);
      scratch_.append(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement, i)));
    }
    // Rows of one capture block mostly share the value.
    if (last_ >= 0 && keys_[static_cast<size_t>(last_)] == scratch_) return last_;
    const auto [at, added] = numbers_.try_emplace(scratch_, static_cast<int32_t>(keys_.size()));
    if (added) keys_.push_back(scratch_);
    return last_ = at->second;
  }
  // By number plus one (0 is NULL): the rank, equal for values SQLite finds equal.
  std::vector<int32_t> ranks() const {
    std::vector<int32_t> order(keys_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    const auto key = [&](int32_t i) -> const std::string& { return keys_[static_cast<size_t>(i)]; };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return less(key(a), key(b)); });
    std::vector<int32_t> rank(keys_.size() + 1, 0);
    int32_t next = 0;
    for (size_t r = 0; r < order.size(); ++r) {
      if (r == 0 || less(key(order[r - 1]), key(order[r]))) ++next;
      rank[static_cast<size_t>(order[r]) + 1] = next;
    }
    return rank;
  }
  static constexpr int32_t NULL_NUMBER = -1;

 private:
  static constexpr char NUMBER = 1, TEXT = 2, BLOB = 3;
  static bool less(const std::string& a, const std::string& b) {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[0] == NUMBER) {
      double x = 0, y = 0;
      std::memcpy(&x, a.data() + 1, sizeof x);
      std::memcpy(&y, b.data() + 1, sizeof y);
      return x < y;
    }
    // Bytewise as unsigned, a prefix first: memcmp, then the length.
    return std::string_view(a).substr(1) < std::string_view(b).substr(1);
  }
  std::vector<std::string> keys_;  // by number: the kind, then the value's bytes
  std::unordered_map<std::string, int32_t> numbers_;
  std::string scratch_;
  int32_t last_ = -1;
};

// Positioned raw lights of the given projects, grouped by project in one read. Rows are read in
// place and grouped by integer keys: building a row object and a map entry per light cost more
// than the read itself. The rows come from the frames' covering index, in id order, instead of
// the table, whose rows carry whole headers; the projects are picked here rather than by the
// statement, which would search its list for every frame. Each project's lights are then put in
// the order `project_centre` reads them (filter, Bayer pattern, id: the order of the project
// index it searches), so the medians agree to the bit.
std::map<int64_t, target_identification::Pointing> centres_of(db::Session& db, std::vector<int64_t> project_ids) {
  std::sort(project_ids.begin(), project_ids.end());
  project_ids.erase(std::unique(project_ids.begin(), project_ids.end()), project_ids.end());
  if (project_ids.empty()) return {};
  const query::Sql sql = query::Sql(
                             "SELECT frame.project_id, frame.frame_ra_deg, frame.frame_dec_deg, frame.filter,"
                             " frame.bayer_pattern FROM frame INDEXED BY ix_frame_file_evidence"
                             " WHERE frame.id IS NOT NULL AND frame.project_id IS NOT NULL"
                             " AND frame.frame_ra_deg IS NOT NULL AND frame.frame_dec_deg IS NOT NULL AND ") +
                         raw_data::raw_lights();
  struct Light {
    uint32_t project;  // index into `project_ids`
    int32_t filter;
    int32_t bayer;
    double ra_deg;
    double dec_deg;
  };
  std::vector<Light> lights;
  std::vector<uint32_t> counts(project_ids.size() + 1, 0);
  ValueRanks filters, bayers;
  int64_t last_id = 0;
  int64_t last_at = -1;  // index of `last_id` in `project_ids`, -1 when not wanted
  bool any = false;
  db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
    // Only an integer equals a project's id, as the catalogue compares them.
    if (sqlite3_column_type(row.handle(), 0) != SQLITE_INTEGER) return;
    const int64_t id = sqlite3_column_int64(row.handle(), 0);
    if (!any || id != last_id) {
      const auto found = std::lower_bound(project_ids.begin(), project_ids.end(), id);
      last_at = found != project_ids.end() && *found == id ? found - project_ids.begin() : -1;
      last_id = id;
      any = true;
    }
    if (last_at < 0) return;
    const auto project = static_cast<uint32_t>(last_at);
    ++counts[project + 1];
    lights.push_back({project, filters.number(row, 3), bayers.number(row, 4), real_at(row, 1), real_at(row, 2)});
  });
  const std::vector<int32_t> filter_rank = filters.ranks(), bayer_rank = bayers.ranks();
  // Each project's lights together, still in id order, then by filter and Bayer pattern; stable,
  // so lights that tie keep their id order.
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  std::vector<Light> grouped(lights.size());
  std::vector<uint32_t> next(counts.begin(), counts.end() - 1);
  for (const Light& light : lights) {
    Light& placed = grouped[next[light.project]++];
    placed = light;
    placed.filter = filter_rank[static_cast<size_t>(light.filter) + 1];
    placed.bayer = bayer_rank[static_cast<size_t>(light.bayer) + 1];
  }
  const auto by_optics = [](const Light& a, const Light& b) {
    return a.filter != b.filter ? a.filter < b.filter : a.bayer < b.bayer;
  };

  std::map<int64_t, target_identification::Pointing> centres;
  std::vector<std::pair<double, double>> points;
  for (size_t project = 0; project < project_ids.size(); ++project) {
    const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(counts[project]);
    const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(counts[project + 1]);
    if (first == last) continue;
    if (!std::is_sorted(first, last, by_optics)) std::stable_sort(first, last, by_optics);
    points.clear();
    for (auto it = first; it != last; ++it) points.emplace_back(it->ra_deg, it->dec_deg);
    centres.emplace_hint(centres.end(), project_ids[project], target_identification::median_pointing(points));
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
  std::vector<int64_t> unplaced;
  for (const db::Row& row : db.query("SELECT id FROM project WHERE ra IS NULL OR dec IS NULL")) {
    unplaced.push_back(row.integer(0));
  }
  const auto centres = centres_of(db, std::move(unplaced));
  for (const db::Project& project : db::select<db::Project>(db, "ORDER BY name, id")) {
    if (const auto position = position_of(project, centres))
      choices.projects.push_back(
          {.project_id = project.id, .name = project.name, .ra_deg = position->first, .dec_deg = position->second});
  }
  return choices;
}

std::map<int64_t, target_identification::Pointing> light_centres(db::Session& db,
                                                                 const std::vector<int64_t>& project_ids) {
  return centres_of(db, project_ids);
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
