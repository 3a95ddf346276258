/*
 * Sums up how well calibration frames cover the light frames. project_coverage folds evaluated
 * requirement groups into one row per camera, project and exposure configuration, and
 * camera_coverage sums those rows per camera. dark_library goes the other way: it starts from the
 * darks in the pool and finds the projects each set serves and when it is due for renewal. Within
 * a row the weakest group decides, so one missing night isn't hidden by good ones.
 */
#include "domain/calibration/coverage.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "util/text.hpp"

namespace corvane::coverage {

namespace {

using matching::Match;
using matching::Requirement;

// Absent first, then by the case-folded text.
std::optional<std::string> folded(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return casefold(*text);
}

// Keeps the order of first appearance, which a set would lose. The search is linear.
void add_once(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The statuses of one kind over the folded groups, "not needed" left out.
std::vector<const Match*> carrying(const std::vector<const Requirement*>& groups, std::string_view kind) {
  std::vector<const Match*> out;
  for (const Requirement* g : groups) {
    const Match* m = g->match(kind);
    // A group without a match of this kind is passed over just like one that doesn't need it.
    if (m && m->status != matching::STATUS_NOT_NEEDED) out.push_back(m);
  }
  return out;
}

std::string kind_status(const std::vector<const Requirement*>& groups, std::string_view kind) {
  const std::vector<const Match*> matches = carrying(groups, kind);
  // This case must be caught here, because worst_status calls an empty list missing.
  if (matches.empty()) return std::string(matching::STATUS_NOT_NEEDED);
  std::vector<std::string> statuses;
  for (const Match* m : matches) statuses.push_back(m->status);
  return detail::worst_status(statuses);
}

// The thinnest set: darks and bias are shared, flats and dark flats differ per night and filter.
int64_t kind_frames(const std::vector<const Requirement*>& groups, std::string_view kind) {
  const std::vector<const Match*> matches = carrying(groups, kind);
  // Zero also stands for a kind that isn't needed, so a reader has to look at the status to tell
  // the two apart. Sets of 30, 12 and 20 frames give 12.
  if (matches.empty()) return 0;
  int64_t fewest = matches.front()->frames;
  for (const Match* m : matches) fewest = std::min(fewest, m->frames);
  return fewest;
}

using CoverageKey = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<double>,
                               std::optional<std::string>, std::optional<double>, std::optional<double>,
                               std::optional<double>, std::optional<int64_t>, std::optional<int64_t>>;

// Night and filter are left out, so groups that differ only in these fall into one row. The values
// are compared exactly, without a tolerance: gains 100 and 100.5 make two rows, and an absent
// value equals only another absent one.
CoverageKey coverage_key(const Requirement& g) {
  return {g.instrument, g.project,    g.exposure_seconds, g.read_mode, g.gain,
          g.offset,     g.set_temp_c, g.binning,          g.binning_y};
}

// Needs at least one group, and all of them must share one coverage_key, because the configuration
// is copied from the first alone.
ProjectCoverage fold(const std::vector<const Requirement*>& groups) {
  const Requirement& first = *groups.front();
  ProjectCoverage row{.instrument = first.instrument,
                      .project = first.project,
                      .exposure_seconds = first.exposure_seconds,
                      .read_mode = first.read_mode,
                      .gain = first.gain,
                      .offset = first.offset,
                      .set_temp_c = first.set_temp_c,
                      .binning = first.binning,
                      .binning_y = first.binning_y};
  std::set<std::string> nights;
  std::set<std::string> filters;
  std::vector<LightExposure> details;
  for (const Requirement* g : groups) {
    if (g->night) nights.insert(*g->night);
    if (g->filter) filters.insert(*g->filter);
    row.lights += g->lights;
    row.seconds += g->seconds;
    row.usable_lights += g->usable_lights;
    row.usable_seconds += g->usable_seconds;
    // Lights are also summed per filter, compared by exact text. Groups without a filter share an
    // entry of their own here, though they add nothing to the filter list.
    auto recipe =
        std::find_if(details.begin(), details.end(), [&](const LightExposure& d) { return d.filter == g->filter; });
    if (recipe == details.end()) {
      details.push_back({.filter = g->filter, .exposure_seconds = first.exposure_seconds});
      // Appending can move the vector's storage, so the iterator is taken anew.
      recipe = details.end() - 1;
    }
    recipe->frames += g->lights;
    recipe->seconds += g->seconds;
    // Causes are collected for darks only; those of other kinds don't reach the row.
    if (const Match* dark = g->match(matching::DARK)) {
      for (const std::string& cause : dark->mismatches) add_once(row.mismatches, cause);
    }
  }
  // The sets hand over their values sorted and without duplicates.
  row.nights.assign(nights.begin(), nights.end());
  row.filters.assign(filters.begin(), filters.end());
  // Filters that differ only in letter case compare equal and keep the order in which they were
  // first met.
  std::stable_sort(details.begin(), details.end(),
                   [](const LightExposure& a, const LightExposure& b) { return folded(a.filter) < folded(b.filter); });
  row.light_details = std::move(details);
  row.dark_frames = kind_frames(groups, matching::DARK);
  row.flat_frames = kind_frames(groups, matching::FLAT);
  row.bias_frames = kind_frames(groups, matching::BIAS);
  row.dark_flat_frames = kind_frames(groups, matching::DARK_FLAT);
  row.dark_status = kind_status(groups, matching::DARK);
  row.flat_status = kind_status(groups, matching::FLAT);
  row.bias_status = kind_status(groups, matching::BIAS);
  row.dark_flat_status = kind_status(groups, matching::DARK_FLAT);
  // Reads the two statuses set just above, so it has to come after them.
  row.support_status = detail::support_status(row.bias_status, row.dark_flat_status);
  return row;
}

}  // namespace

namespace detail {

// Missing outranks short, and short outranks everything else. A status that is neither counts as
// OK, so callers must drop the not-needed ones first, as carrying does. An empty list is missing.
std::string worst_status(const std::vector<std::string>& statuses) {
  if (statuses.empty()) return std::string(matching::STATUS_MISSING);
  if (std::find(statuses.begin(), statuses.end(), matching::STATUS_MISSING) != statuses.end()) {
    return std::string(matching::STATUS_MISSING);
  }
  if (std::find(statuses.begin(), statuses.end(), matching::STATUS_SHORT) != statuses.end()) {
    return std::string(matching::STATUS_SHORT);
  }
  return std::string(matching::STATUS_OK);
}

// Bias and dark flats are two routes to the same end, so here the better one wins, unlike in
// worst_status. A bias that is OK with missing dark flats gives OK, and short with missing gives
// short. When neither route is needed the answer is missing.
std::string support_status(std::string_view bias_status, std::string_view dark_flat_status) {
  std::vector<std::string_view> routes;
  for (const std::string_view s : {bias_status, dark_flat_status}) {
    if (s != matching::STATUS_NOT_NEEDED) routes.push_back(s);
  }
  for (const std::string_view wanted : {matching::STATUS_OK, matching::STATUS_SHORT}) {
    if (std::find(routes.begin(), routes.end(), wanted) != routes.end()) return std::string(wanted);
  }
  return std::string(matching::STATUS_MISSING);
}

QDate anniversary(const QDate& date) {
  // The year after a leap year has no 29 February, and QDate would be invalid for it. So
  // 2024-02-29 gives 2025-02-28.
  if (date.month() == 2 && date.day() == 29) return QDate(date.year() + 1, 2, 28);
  return QDate(date.year() + 1, date.month(), date.day());
}

}  // namespace detail

bool ProjectCoverage::complete() const {
  // Only OK counts: a dark or flat status of not needed leaves the row incomplete. Bias and dark
  // flats enter through the support status, so one of them is enough.
  return dark_status == matching::STATUS_OK && flat_status == matching::STATUS_OK &&
         support_status == matching::STATUS_OK;
}

bool ProjectCoverage::dark_flat_needed() const { return dark_flat_status != matching::STATUS_NOT_NEEDED; }

std::string ProjectCoverage::configuration() const {
  std::vector<std::string> parts;
  // Parts are left out when absent, not when zero, so a gain of 0 is still shown. An empty read
  // mode counts as absent.
  if (exposure_seconds) parts.push_back(matching::seconds_text(*exposure_seconds));
  if (read_mode && !read_mode->empty()) parts.push_back(*read_mode);
  if (gain) parts.push_back("gain " + matching::number_text(*gain));
  if (offset) parts.push_back("offset " + matching::number_text(*offset));
  if (set_temp_c) parts.push_back(matching::celsius_text(*set_temp_c));
  if (binning) parts.push_back("bin " + std::to_string(*binning));
  return join(parts, matching::SEPARATOR);
}

std::vector<ProjectCoverage> project_coverage(const std::vector<Requirement>& groups) {
  // The folds hold pointers into the caller's groups, which stay valid because that list isn't
  // changed during the call.
  std::vector<std::vector<const Requirement*>> folds;
  std::map<CoverageKey, size_t> index;
  for (const Requirement& g : groups) {
    if (!g.evaluated()) continue;
    // A new key is given the index the next fold will have, so the empty fold must be added at
    // once or the index would point past the end.
    auto [it, added] = index.try_emplace(coverage_key(g), folds.size());
    if (added) folds.emplace_back();
    folds[it->second].push_back(&g);
  }
  std::vector<ProjectCoverage> rows;
  rows.reserve(folds.size());
  for (const auto& members : folds) rows.push_back(fold(members));

  const auto order = [](const ProjectCoverage& r) {
    return std::make_tuple(folded(r.instrument), folded(r.project), r.exposure_seconds.value_or(0.0),
                           folded(r.read_mode), r.gain.value_or(-1.0), r.offset.value_or(-1.0),
                           r.set_temp_c.value_or(-999.0));
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const ProjectCoverage& a, const ProjectCoverage& b) { return order(a) < order(b); });
  return rows;
}

std::vector<CameraCoverage> camera_coverage(const std::vector<ProjectCoverage>& rows) {
  struct Camera {
    CameraCoverage summary;
    // Per project: all rows complete, any row missing its darks.
    std::map<std::optional<std::string>, std::pair<bool, bool>> projects;
  };
  std::vector<Camera> cameras;
  std::map<std::optional<std::string>, size_t> index;
  for (const ProjectCoverage& r : rows) {
    // Cameras are told apart by exact text, and rows without an instrument share one entry.
    auto [it, added] = index.try_emplace(r.instrument, cameras.size());
    if (added) cameras.push_back({.summary = {.instrument = r.instrument}});
    Camera& c = cameras[it->second];
    c.summary.configurations += 1;
    c.summary.lights += r.lights;
    c.summary.seconds += r.seconds;
    // A project starts as complete and without missing darks, the neutral values for the "and" and
    // the "or" below. One complete row and one with missing darks end as not complete and missing
    // darks.
    auto [project, first] = c.projects.try_emplace(r.project, true, false);
    project->second.first = project->second.first && r.complete();
    project->second.second = project->second.second || r.dark_status == matching::STATUS_MISSING;
  }
  std::vector<CameraCoverage> out;
  for (Camera& c : cameras) {
    // The counts are taken after all rows are in, because a later row can still turn a complete
    // project into an incomplete one. Rows without a project count together as one project.
    c.summary.projects = static_cast<int64_t>(c.projects.size());
    for (const auto& [name, state] : c.projects) {
      c.summary.complete_projects += state.first ? 1 : 0;
      c.summary.projects_missing_darks += state.second ? 1 : 0;
    }
    out.push_back(c.summary);
  }
  std::stable_sort(out.begin(), out.end(), [](const CameraCoverage& a, const CameraCoverage& b) {
    return folded(a.instrument) < folded(b.instrument);
  });
  return out;
}

std::vector<DarkLibrarySet> dark_library(const std::vector<matching::PoolEntry>& pool,
                                         const std::vector<Requirement>& groups, const QDate& today) {
  // A dark serves only groups of its own camera, and of those only the sensor state, exposure and
  // project count: the groups are cut down to these once, and sets of one such key (the same
  // darks of other nights) share their answer.
  using Served = std::tuple<matching::detail::SensorState, std::optional<double>, std::string>;
  std::map<std::optional<std::string>, std::vector<const Requirement*>> by_camera;
  std::set<Served> seen;
  for (const Requirement& g : groups) {
    // Groups without a project are dropped here, which is what lets the loop below read the
    // project without a test. The insert succeeds only for the first group of each combination, so
    // later nights and filters add nothing.
    if (g.project && seen.insert({matching::detail::sensor_state(g), g.exposure_seconds, *g.project}).second) {
      by_camera[g.instrument].push_back(&g);
    }
  }
  using DarkKey = std::tuple<matching::detail::SensorState, std::optional<double>>;
  std::map<DarkKey, std::vector<std::string>> answers;
  const std::vector<const Requirement*> none;
  std::vector<DarkLibrarySet> out;
  for (const matching::PoolEntry& e : pool) {
    if (e.frame_type != matching::DARK) continue;
    // The key compares exactly and only decides which sets share an answer. Whether a dark fits a
    // group is decided below, where the exposure may differ within a tolerance.
    const DarkKey key{{e.instrument, e.gain, e.offset, e.set_temp_c, e.binning, e.binning_y, e.read_mode},
                      e.exposure_seconds};
    // The reference to the answer stays good for the rest of the pass, because a map doesn't move
    // its entries.
    auto [answer, added] = answers.try_emplace(key);
    if (added) {
      const auto camera = by_camera.find(e.instrument);
      std::set<std::string> projects;
      // A camera without any group gets the empty list, so its darks are still reported, with no
      // projects.
      for (const Requirement* g : camera == by_camera.end() ? none : camera->second) {
        if (matching::sensor_matches(e, *g) &&
            matching::close_enough(g->exposure_seconds, e.exposure_seconds, matching::EXPOSURE_TOLERANCE_S)) {
          projects.insert(*g->project);
        }
      }
      // The set has removed duplicates and sorted the names, as several groups of one project can
      // match.
      answer->second.assign(projects.begin(), projects.end());
    }
    DarkLibrarySet set{.instrument = e.instrument,
                       .night = e.night,
                       .frames = e.frames,
                       .exposure_seconds = e.exposure_seconds,
                       .gain = e.gain,
                       .offset = e.offset,
                       .set_temp_c = e.set_temp_c,
                       .binning = e.binning,
                       .read_mode = e.read_mode,
                       .projects = answer->second,
                       .renewal_status = std::string(RENEWAL_UNKNOWN),
                       .binning_y = e.binning_y};
    // Only the first ten characters are read, the date part of an ISO text. An absent night or
    // text that isn't a date gives an invalid date, and the set then keeps its unknown status and
    // no due date.
    const QDate taken =
        e.night ? QDate::fromString(QString::fromStdString(e.night->substr(0, 10)), Qt::ISODate) : QDate();
    if (taken.isValid()) {
      const QDate due = detail::anniversary(taken);
      set.renewal_due = due.toString(Qt::ISODate).toStdString();
      // Days are counted from today to the anniversary: darks of 2024-03-10 are due on 2025-03-10,
      // where the count is 0. The test for zero or less must come first, because overdue sets
      // would also pass the notice test.
      const int64_t days = today.daysTo(due);
      set.renewal_status = std::string(days <= 0                     ? RENEWAL_DUE
                                       : days <= RENEWAL_NOTICE_DAYS ? RENEWAL_SOON
                                                                     : RENEWAL_CURRENT);
    }
    out.push_back(std::move(set));
  }
  const auto order = [](const DarkLibrarySet& s) {
    return std::make_tuple(s.instrument ? casefold(*s.instrument) : std::string(), s.renewal_due.value_or(""),
                           s.exposure_seconds.value_or(0.0));
  };
  // The arguments are swapped, so the order is descending: cameras from Z to A, and within a
  // camera the latest due date first and sets without one last. ISO dates sort correctly as text.
  // Equal sets keep their order from the pool.
  std::stable_sort(out.begin(), out.end(),
                   [&](const DarkLibrarySet& a, const DarkLibrarySet& b) { return order(b) < order(a); });
  return out;
}

std::string_view count_tone(int64_t frames) {
  // The limits are exclusive, so a count of exactly COUNT_POOR is no longer "danger". The lower
  // limit has to be tested first.
  if (frames < COUNT_POOR) return "danger";
  if (frames < COUNT_GOOD) return "warning";
  return "good";
}

}  // namespace corvane::coverage
