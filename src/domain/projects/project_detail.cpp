/*
 * Builds the read model of one project from grouped reads over its raw frames, joined in memory
 * with line summaries, goals, nights, calibration groups and processing figures. detail() drives
 * the reads in dependency order: the line summary feeds the filter figures, and both feed the goal
 * progress. The helpers above the records each run one query or one fold and hand back plain
 * values. The record methods work on those filled vectors without the database, and some rely on
 * the order the helpers left them in.
 */
#include "domain/projects/project_detail.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/stats.hpp"
#include "domain/projects/capture_goals.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::project_detail {

using query::Sql;
namespace pc = project_conditions;

namespace {

constexpr std::string_view DOT = " \u00b7 ";

std::string number(double value) { return format_g(value, 6); }

// A stored number, or numeric text; anything else is no number.
std::optional<double> numeric(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_double(value.get<std::string>());
  return std::nullopt;
}

// Null both for a missing key and for a value that is no object, so lookups in stored JSON need no
// type check first. The pointer leads into `object`, which must outlive it.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

struct Totals {
  int64_t frames = 0;
  int64_t lights = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  int64_t total_bytes = 0;
};

// One pass over the frames of the project: the raw and light conditions sit inside the aggregates
// instead of the WHERE clause, so differently filtered figures share a single row. The COALESCE
// keeps the byte sum at 0 when no raw frame has a size. The order of the fragments fixes the
// column indexes 0 to 4 read below.
Totals totals(db::Session& db, int64_t project_id) {
  const Sql light = IS_LIGHT("f");
  const Sql raw = IS_RAW("f");
  const Sql sql = Sql("SELECT ") + stats::count_where(raw) + Sql(", ") + stats::count_where(light) + Sql(", ") +
                  stats::seconds_where(light, "f") + Sql(", ") +
                  stats::seconds_where(query::all_of({light, INCLUDED("f")}), "f") + Sql(", COALESCE(SUM(CASE WHEN ") +
                  raw + Sql(" THEN f.file_size_bytes END), 0) FROM frame AS f WHERE f.project_id = ?", {project_id});
  const auto row = db.query_one(sql.text, sql.params);
  Totals t;
  if (!row) return t;
  t.frames = row->integer(0);
  t.lights = row->integer(1);
  t.seconds_total = row->real(2);
  t.seconds_usable = row->real(3);
  t.total_bytes = row->integer(4);
  return t;
}

// NULL and empty frame types fall into one group, shown as "-". TOTAL yields 0.0 for a group
// without any exposure time, where SUM would yield NULL.
std::vector<FrameTypeCount> frame_types(db::Session& db, int64_t project_id) {
  const Sql sql = Sql("SELECT COALESCE(f.frame_type, ''), COUNT(*), COALESCE(SUM(f.file_size_bytes), 0),"
                      " TOTAL(f.exposure_seconds) FROM frame AS f WHERE f.project_id = ? AND ",
                      {project_id}) +
                  IS_RAW("f") + Sql(" GROUP BY COALESCE(f.frame_type, '') ORDER BY COALESCE(f.frame_type, '')");
  std::vector<FrameTypeCount> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    std::string type = row.text(0);
    out.push_back({type.empty() ? "-" : std::move(type), row.integer(1), row.integer(2), row.real(3)});
  });
  return out;
}

// One row per filter over the raw lights, with the emission lines attached afterwards. The LEFT
// JOIN keeps lights without a session in the counts; their night is NULL, as is an empty date
// after NULLIF, and COUNT(DISTINCT) skips both.
std::vector<FilterAnalysis> filter_analysis(db::Session& db, int64_t project_id,
                                            const std::vector<LineSummary>& lines) {
  const Sql sql = Sql("SELECT COALESCE(f.filter, ''), COUNT(*), ") + stats::count_where(JUDGED("f")) + Sql(", ") +
                  stats::count_where(INCLUDED("f")) + Sql(", ") + stats::count_where(EXCLUDED("f")) +
                  Sql(", TOTAL(f.exposure_seconds), ") + stats::seconds_where(INCLUDED("f"), "f") +
                  Sql(", COUNT(DISTINCT NULLIF(s.session_date, '')) FROM frame AS f"
                      " LEFT JOIN session AS s ON s.id = f.session_id WHERE f.project_id = ? AND ",
                      {project_id}) +
                  IS_LIGHT("f") + Sql(" GROUP BY COALESCE(f.filter, '') ORDER BY COALESCE(f.filter, '')");
  std::vector<FilterAnalysis> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    FilterAnalysis a;
    a.filter_name = row.text(0);
    if (a.filter_name.empty()) a.filter_name = "-";
    a.frames = row.integer(1);
    a.assessed_frames = row.integer(2);
    a.usable_frames = row.integer(3);
    a.excluded_frames = row.integer(4);
    a.seconds_total = row.real(5);
    a.seconds_usable = row.real(6);
    a.nights = row.integer(7);
    out.push_back(std::move(a));
  });
  // Names are compared exactly here, after the empty filter has become "-". Several summaries may
  // name the same line for one filter, so the search keeps each line once, in order of first
  // appearance.
  for (const auto& summary : lines) {
    for (auto& a : out) {
      if (a.filter_name != summary.filter_name) continue;
      if (std::find(a.lines.begin(), a.lines.end(), summary.line) == a.lines.end()) a.lines.push_back(summary.line);
    }
  }
  return out;
}

// Achieved time and frames are summed under normalized labels in two tables, one by filter and one
// by line, and the kind of each goal picks the table it is looked up in. Labels on both sides must
// pass through the same normalization or a goal finds nothing.
std::vector<CaptureGoalProgress> progress(db::Session& db, int64_t project_id,
                                          const std::vector<FilterAnalysis>& filters,
                                          const std::vector<LineSummary>& lines) {
  using Sums = std::map<std::string, std::pair<double, int64_t>>;
  // Two filters sharing a key with 3600 and 1800 usable seconds give a goal on that key 5400.
  Sums by_filter;
  // Every physical filter whose name folds to one key counts, as the lines do.
  for (const auto& f : filters) {
    auto& sum = by_filter[capture_goals::normalize_label(f.filter_name)];
    sum.first += f.seconds_usable;
    sum.second += f.usable_frames;
  }
  Sums by_signal;
  for (const auto& l : lines) {
    auto& sum = by_signal[capture_goals::normalize_label(l.line)];
    sum.first += l.seconds_usable;
    sum.second += l.usable_frames;
  }
  std::vector<CaptureGoalProgress> out;
  for (const auto& goal : capture_goals::records(db, project_id)) {
    const Sums& sums = goal.kind == capture_goals::SIGNAL ? by_signal : by_filter;
    CaptureGoalProgress p{.goal_id = goal.id,
                          .kind = goal.kind,
                          .label = goal.label,
                          .target_seconds = goal.target_seconds,
                          .target_frames = goal.target_frames};
    // A goal nobody has shot for yet has no entry and keeps its default achieved figures; it is
    // still returned.
    if (const auto found = sums.find(capture_goals::normalize_label(goal.label)); found != sums.end()) {
      p.achieved_seconds = found->second.first;
      p.achieved_frames = found->second.second;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The first readable number wins, with "analysis_config" asked before "settings". A null or
// non-numeric value does not end the search: with null in the first and "0.6" in the second, the
// result is 0.6.
double coverage_threshold(const Json& detail) {
  for (const char* holder : {"analysis_config", "settings"}) {
    const Json* config = member(detail, holder);
    if (!config) continue;
    const Json* value = member(*config, "min_coverage");
    if (!value || value->is_null()) continue;
    if (const auto threshold = numeric(*value)) return *threshold;
  }
  return DEFAULT_MIN_COVERAGE;
}

// Nothing but a JSON true counts; a missing key, a 1 or the text "true" leaves the line unusable.
bool line_usable(const Json& entry) {
  const Json* usable = member(entry, "usable");
  return usable && usable->is_boolean() && usable->get<bool>();
}

// The checks run from strongest to weakest and the first hit decides, so a verdict by hand hides
// whatever the assessment had stored. exclusion_causes() keeps the returned view as a map key, so
// each return must refer to text that outlives the row.
std::string_view cause_of(const std::optional<std::string>& source, const std::optional<std::string>& reason,
                          const std::optional<Json>& stored) {
  if (source == verdicts::SOURCE_MANUAL) return CAUSE_MANUAL;
  if (reason && reason->find(REASON_OUTLIER) != std::string::npos) return CAUSE_BACKGROUND_OUTLIER;
  // Both arms of the choice below are const lvalues, so `detail` refers to the stored document
  // without a copy. The pointers gathered in `entries` lead into it and hold as long as `stored`
  // does.
  static const Json EMPTY = Json::object();
  const Json& detail = stored && stored->is_object() ? *stored : EMPTY;
  std::vector<const Json*> entries;
  if (const Json* lines = member(detail, "lines"); lines && lines->is_array()) {
    for (const Json& entry : *lines) {
      if (entry.is_object()) entries.push_back(&entry);
    }
  }
  // This pass covers all lines before coverage is looked at, so a measured sky on the last line
  // beats poor coverage on the first. Only a sky marked "measured" with both magnitudes readable
  // is compared. Lower magnitude means brighter sky: 19.8 against a threshold of 20.5 is a hit,
  // while equal values are not.
  for (const Json* entry : entries) {
    if (line_usable(*entry)) continue;
    const Json* sky = member(*entry, "sky_source");
    if (!sky || !sky->is_string() || sky->get<std::string>() != "measured") continue;
    const Json* measured = member(*entry, "measured_mag");
    const Json* threshold = member(*entry, "threshold_mag");
    if (!measured || !threshold || measured->is_null() || threshold->is_null()) continue;
    const auto m = numeric(*measured);
    const auto t = numeric(*threshold);
    if (m && t && *m < *t) return CAUSE_MEASURED_SKY;
  }
  // A missing or unreadable coverage counts as 0 and so falls below any positive threshold. With a
  // threshold of 0.6, an unusable line at 0.45 is a hit and one at 0.6 is not. Without line
  // entries the loop finds nothing and the last cause remains.
  const double threshold = coverage_threshold(detail);
  for (const Json* entry : entries) {
    if (line_usable(*entry)) continue;
    const Json* coverage = member(*entry, "coverage");
    const double share = coverage ? numeric(*coverage).value_or(0.0) : 0.0;
    if (share < threshold) return CAUSE_OUTSIDE_WINDOW;
  }
  return CAUSE_OTHER_MODEL;
}

// Reads the excluded lights row by row, because the cause has to be worked out from the stored
// JSON in cause_of(), and tallies them by cause.
std::vector<ExclusionCause> exclusion_causes(db::Session& db, int64_t project_id) {
  const Sql sql = Sql("SELECT f.exposure_seconds, f.analysis_status_source, f.analysis_status_reason,"
                      " f.analysis_detail, s.session_date FROM frame AS f"
                      " LEFT JOIN session AS s ON s.id = f.session_id WHERE f.project_id = ? AND ",
                      {project_id}) +
                  IS_LIGHT("f") + Sql(" AND ") + EXCLUDED("f");
  // The dates are held as a set so that many lights of one night count it once. A night whose
  // lights fell to two causes is counted under both.
  struct Tally {
    ExclusionCause cause;
    std::set<std::string> nights;
  };
  std::map<std::string_view, Tally> tallies;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::string_view key = cause_of(row.opt_text(1), row.opt_text(2), quarantine_pots::stored_detail(row, 3));
    Tally& t = tallies[key];
    ++t.cause.frames;
    // A light without an exposure time still counts as a frame but adds no seconds.
    t.cause.seconds += row.opt_real(0).value_or(0.0);
    if (const auto night = row.opt_text(4); night && !night->empty()) t.nights.insert(*night);
  });
  std::vector<ExclusionCause> out;
  // Key and night count are filled in only now, when the sets are complete; the cause is moved out
  // last.
  for (auto& [key, t] : tallies) {
    t.cause.key = std::string(key);
    t.cause.nights = static_cast<int64_t>(t.nights.size());
    out.push_back(std::move(t.cause));
  }
  // Negated figures turn the ascending order into most frames first, then most seconds; the key
  // settles ties, so the order is stable between calls. With 12 frames each, 3600 s comes before
  // 1800 s. quality_focus() depends on the largest cause being in front.
  std::sort(out.begin(), out.end(), [](const ExclusionCause& a, const ExclusionCause& b) {
    return std::make_tuple(-a.frames, -a.seconds, a.key) < std::make_tuple(-b.frames, -b.seconds, b.key);
  });
  return out;
}

// The inner join leaves out frames without a storage location, so these counts can add up to less
// than the raw frames in totals(). Grouping by id keeps two locations with the same label apart.
std::vector<StorageShare> storage(db::Session& db, int64_t project_id) {
  const Sql sql = Sql("SELECT sl.label, sl.last_known_mount, sl.volume_id, COUNT(*),"
                      " COALESCE(SUM(f.file_size_bytes), 0) FROM frame AS f"
                      " JOIN storage_location AS sl ON sl.id = f.storage_location_id WHERE f.project_id = ? AND ",
                      {project_id}) +
                  IS_RAW("f") + Sql(" GROUP BY sl.id ORDER BY sl.label, sl.id");
  std::vector<StorageShare> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    out.push_back({row.text(0), row.opt_text(1), row.text(2), row.integer(3), row.integer(4)});
  });
  return out;
}

// Each group lands in exactly one of the three counters, and evaluated() has to be asked first so
// that an unevaluated group is not counted as incomplete. The missing kinds of all groups are
// merged without repeats, in the order they are first met.
CalibrationCoverage coverage_of(const std::vector<Requirement>& groups) {
  CalibrationCoverage c;
  c.groups = static_cast<int64_t>(groups.size());
  for (const auto& g : groups) {
    if (!g.evaluated()) {
      ++c.unevaluated;
    } else if (g.complete()) {
      ++c.complete;
    } else {
      ++c.incomplete;
    }
    for (auto& kind : g.missing()) {
      if (std::find(c.missing_kinds.begin(), c.missing_kinds.end(), kind) == c.missing_kinds.end()) {
        c.missing_kinds.push_back(std::move(kind));
      }
    }
  }
  return c;
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------

std::string Acquisition::label() const {
  // The filter part is there even when unnamed, as "-"; an absent exposure or gain is left out
  // together with its separator.
  std::vector<std::string> parts{filter_name && !filter_name->empty() ? *filter_name : "-"};
  if (exposure_seconds) parts.push_back(number(*exposure_seconds) + " s");
  if (gain) parts.push_back("gain " + number(*gain));
  return join(parts, DOT);
}

std::string Acquisition::settings() const {
  std::vector<std::string> parts;
  // Presence is what counts, so an offset of 0 is printed, whereas a binning of 0 is treated as
  // not recorded. The single binning value is written for both axes: 2 gives "bin 2×2".
  if (offset) parts.push_back("offset " + number(*offset));
  if (binning && *binning != 0) {
    const std::string n = std::to_string(*binning);
    parts.push_back("bin " + n + "\u00d7" + n);
  }
  if (set_temp_c) parts.push_back(number(*set_temp_c) + " \u00b0C");
  if (read_mode && !read_mode->empty()) parts.push_back(*read_mode);
  return parts.empty() ? "-" : join(parts, DOT);
}

// Floored at zero, so a goal that has been overshot never shows a negative remainder.
double CaptureGoalProgress::remaining_seconds() const { return std::max(0.0, target_seconds - achieved_seconds); }

// Absent means the goal has no frame target, which differs from 0, a target already reached.
std::optional<int64_t> CaptureGoalProgress::remaining_frames() const {
  if (!target_frames) return std::nullopt;
  return std::max<int64_t>(0, *target_frames - achieved_frames);
}

double CaptureGoalProgress::progress_fraction() const {
  // The lagging target decides: 5400 of 7200 s is 0.75, but 10 of 20 frames is 0.5, so the result
  // is 0.5. Both divisions are guarded against a zero target, and the clamp caps an overshot goal
  // at 1.
  double share = target_seconds > 0.0 ? achieved_seconds / target_seconds : 0.0;
  if (target_frames && *target_frames > 0) {
    share = std::min(share, static_cast<double>(achieved_frames) / static_cast<double>(*target_frames));
  }
  return std::clamp(share, 0.0, 1.0);
}

// Time and frames must both be reached; a goal without a frame target is judged by time alone.
bool CaptureGoalProgress::complete() const {
  return achieved_seconds >= target_seconds && (!target_frames || achieved_frames >= *target_frames);
}

int64_t ProjectDetail::processing_bytes() const {
  int64_t sum = 0;
  for (const auto& stage : pipeline_stages) sum += stage.bytes;
  return sum;
}

int64_t ProjectDetail::reclaimable_bytes() const {
  int64_t sum = 0;
  for (const auto& candidate : cleanup) sum += candidate.reclaimable_bytes();
  return sum;
}

// filter_analysis() puts each raw light into exactly one filter group, lights without a filter
// included, so adding up the groups counts no light twice. The three sums that follow rest on the
// same grouping.
int64_t ProjectDetail::assessed_lights() const {
  int64_t sum = 0;
  for (const auto& f : filters) sum += f.assessed_frames;
  return sum;
}

int64_t ProjectDetail::usable_lights() const {
  int64_t sum = 0;
  for (const auto& f : filters) sum += f.usable_frames;
  return sum;
}

int64_t ProjectDetail::excluded_lights() const {
  int64_t sum = 0;
  for (const auto& f : filters) sum += f.excluded_frames;
  return sum;
}

int64_t ProjectDetail::unassessed_lights() const {
  int64_t sum = 0;
  for (const auto& f : filters) sum += f.unassessed_frames();
  return sum;
}

// Picks the open goal furthest behind: lowest fraction, then most seconds remaining, then label.
// At equal fractions a goal lacking 7200 s beats one lacking 3600 s, because -7200 sorts first.
// Absent when there are no goals or all are complete.
std::optional<CaptureGoalProgress> ProjectDetail::capture_gap() const {
  const CaptureGoalProgress* best = nullptr;
  for (const auto& goal : capture_goals) {
    if (goal.complete()) continue;
    if (!best) {
      best = &goal;
      continue;
    }
    // The tuple holds a reference to the label instead of a copy, which is valid because both
    // goals are elements of the vector being scanned.
    const auto key = [](const CaptureGoalProgress& g) {
      return std::tuple<double, double, const std::string&>(g.progress_fraction(), -g.remaining_seconds(), g.label);
    };
    if (key(goal) < key(*best)) best = &goal;
  }
  return best ? std::optional(*best) : std::nullopt;
}

// all_of is true for an empty range, so without the first test a project with no goals would count
// as complete.
bool ProjectDetail::capture_plan_complete() const {
  return !capture_goals.empty() &&
         std::all_of(capture_goals.begin(), capture_goals.end(), [](const auto& g) { return g.complete(); });
}

std::optional<ExclusionCause> ProjectDetail::quality_focus() const {
  if (exclusion_causes.empty()) return std::nullopt;
  return exclusion_causes.front();
}

// The smallest key wins: lowest kept fraction, then most excluded lights, then undated nights
// before dated ones, then the earliest date as text. Nights without an assessed light are passed
// over, since they say nothing about quality.
std::optional<ProjectNight> ProjectDetail::weakest_night() const {
  const ProjectNight* best = nullptr;
  const auto key = [](const ProjectNight& n) {
    const bool dated = n.night.has_value();
    return std::make_tuple(n.kept_fraction(), -n.excluded_lights, dated, dated ? *n.night : std::string());
  };
  for (const auto& n : project_nights) {
    if (n.assessed_lights <= 0) continue;
    if (!best || key(n) < key(*best)) best = &n;
  }
  return best ? std::optional(*best) : std::nullopt;
}

std::optional<FilterAnalysis> ProjectDetail::analysis_focus() const {
  if (filters.empty()) return std::nullopt;
  // Decided once for all filters, so that every comparison uses the same measure: usable figures
  // as soon as one filter has usable time, total figures otherwise. Mixing the two would set
  // usable seconds of one filter against all seconds of another.
  const bool any_usable =
      std::any_of(filters.begin(), filters.end(), [](const FilterAnalysis& f) { return f.seconds_usable > 0.0; });
  const auto key = [any_usable](const FilterAnalysis& f) {
    return any_usable
               ? std::tuple<double, int64_t, const std::string&>(f.seconds_usable, f.usable_frames, f.filter_name)
               : std::tuple<double, int64_t, const std::string&>(f.seconds_total, f.frames, f.filter_name);
  };
  // The largest key wins, so at equal time and frames the name later in text order is taken.
  // Starting from front() is allowed because an empty list has returned above.
  const FilterAnalysis* best = &filters.front();
  for (const auto& f : filters) {
    if (key(*best) < key(f)) best = &f;
  }
  return *best;
}

std::string ProjectDetail::period() const {
  if (!first_night) return "-";
  // A single night, or a missing end, reads as one date instead of a range.
  if (!last_night || *first_night == *last_night) return *first_night;
  return *first_night + " \u2013 " + *last_night;
}

// ---- Reads ---------------------------------------------------------------------------------

std::vector<Acquisition> capture_settings(db::Session& db, const std::vector<int64_t>& project_ids) {
  // Groups the raw lights of all given projects by their exact settings, so projects sharing a
  // setting share one entry. An empty id list returns before any query.
  std::vector<Acquisition> out;
  if (project_ids.empty()) return out;
  // GROUP BY treats NULLs as equal, so lights lacking the same setting stay together. NULL and
  // empty filters remain separate groups here, unlike in filter_analysis(), though label() shows
  // both as "-". The columns are read by position below, 0 to 12, and must be kept in step with
  // this list.
  const Sql sql =
      Sql("SELECT f.filter, f.exposure_seconds, f.gain, f.offset, f.binning_x, f.set_temp_c, f.read_mode,"
          " f.instrument, COUNT(*), ") +
      stats::count_where(INCLUDED("f")) + Sql(", TOTAL(f.exposure_seconds), ") +
      stats::seconds_where(INCLUDED("f"), "f") +
      Sql(", COUNT(DISTINCT NULLIF(s.session_date, '')) FROM frame AS f"
          " LEFT JOIN session AS s ON s.id = f.session_id WHERE f.project_id IN ") +
      pc::id_list(project_ids) + Sql(" AND ") + IS_LIGHT("f") +
      Sql(" GROUP BY f.filter, f.exposure_seconds, f.gain, f.offset, f.binning_x, f.set_temp_c, f.read_mode,"
          " f.instrument ORDER BY f.filter, f.exposure_seconds");
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    out.push_back(Acquisition{.filter_name = row.opt_text(0),
                              .exposure_seconds = row.opt_real(1),
                              .gain = row.opt_real(2),
                              .offset = row.opt_real(3),
                              .binning = row.opt_integer(4),
                              .set_temp_c = row.opt_real(5),
                              .read_mode = row.opt_text(6),
                              .instrument = row.opt_text(7),
                              .frames = row.integer(8),
                              .usable_frames = row.integer(9),
                              .seconds_total = row.real(10),
                              .seconds_usable = row.real(11),
                              .nights = row.integer(12)});
  });
  return out;
}

// Follows the same three steps as detail(), without the other reads, so both report the same goal
// figures.
std::vector<CaptureGoalProgress> goal_progress(db::Session& db, int64_t project_id) {
  const auto lines = hand_verdicts::line_summary(db, project_id);
  const auto filters = filter_analysis(db, project_id, lines);
  return progress(db, project_id, filters, lines);
}

// Absent for an unknown project, before any of the larger reads is made.
std::optional<ProjectDetail> detail(db::Session& db, int64_t project_id, const std::vector<int64_t>& panel_ids) {
  const auto project = db::get<db::Project>(db, project_id);
  if (!project) return std::nullopt;
  ProjectDetail d;
  d.project_id = project->id;
  d.name = project->name;
  d.catalog_id = project->catalog_id;
  d.status = project->status;
  d.rating = project->rating;
  d.notes = project->notes;

  // The panels widen just the nights, with the dates and sites taken from them, and the equipment.
  // Frames, filters, goals, causes and storage are read for the project alone, so the two sets of
  // figures need not cover the same lights.
  std::vector<int64_t> ids{project_id};
  ids.insert(ids.end(), panel_ids.begin(), panel_ids.end());

  const Totals t = totals(db, project_id);
  d.frames = t.frames;
  d.lights = t.lights;
  d.seconds_total = t.seconds_total;
  d.seconds_usable = t.seconds_usable;
  d.total_bytes = t.total_bytes;

  d.project_nights = project_nights::nights(db, ids, !panel_ids.empty());
  // The set removes repeats and sorts: several rows can carry one date, and three rows on two
  // dates give 2 nights. Undated rows stay in the list but do not count.
  std::set<std::string> dates;
  for (const auto& n : d.project_nights) {
    if (n.night && !n.night->empty()) dates.insert(*n.night);
    if (n.site_name && !n.site_name->empty() &&
        std::find(d.sites.begin(), d.sites.end(), *n.site_name) == d.sites.end()) {
      d.sites.push_back(*n.site_name);
    }
  }
  // An empty set has no first or last element to read, so both ends stay absent and period() shows
  // "-".
  if (!dates.empty()) {
    d.first_night = *dates.begin();
    d.last_night = *dates.rbegin();
  }
  d.nights = static_cast<int64_t>(dates.size());

  d.lines = hand_verdicts::line_summary(db, project_id);
  d.filters = filter_analysis(db, project_id, d.lines);
  d.capture_goals = progress(db, project_id, d.filters, d.lines);
  d.exclusion_causes = exclusion_causes(db, project_id);
  d.pots = quarantine_pots::summary(db, project_id);
  d.storage = storage(db, project_id);
  // Only this project's lights are read; the pool they are matched against is the whole archive.
  for (auto& group : matching::requirements(db, true, d.name)) {
    if (group.project == d.name) d.calibration_groups.push_back(std::move(group));
  }
  // Has to follow the loop above, as it counts the groups collected there.
  d.calibration = coverage_of(d.calibration_groups);
  d.pipeline_stages = processing_figures::stage_summary(db, project_id);
  d.masters = processing_figures::masters(db, project_id);
  d.cleanup = processing_figures::cleanup_candidates(db, project_id);
  d.acquisitions = capture_settings(db, {project_id});
  d.frame_types = frame_types(db, project_id);
  d.equipment = project_nights::equipment(db, ids);
  return d;
}

}  // namespace corvane::project_detail
