/*
 * Sets what one capture block recorded against the observing window modelled for its night.
 * `retrospect` loads the block's lights, fills the counts and the timeline, and then resolves
 * site, night and pointing; a failure there returns early with a reason but keeps what was already
 * filled. Otherwise it computes the night, groups the lights by filter and builds one result per
 * filter and band from the window, the shutter intervals and the stored verdicts. The groups hold
 * pointers into the single vector of lights, which must stay unchanged until the lines are built.
 * `stacking_selection` works on the finished result without touching the database.
 */
#include "domain/assessment/hindsight.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/photometric_key.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"

namespace corvane::retrospect {
namespace {

using night::Interval;

// The frame columns the retrospect reads, in this order. Of a stored detail only whether it is
// a JSON object and its "lines" member are read; the catalogue picks them out, so the rest of
// the record is never parsed here.
constexpr std::string_view FRAME_COLUMNS =
    "id, file_name, relative_path, frame_type, processing_origin, capture_purpose, filter, captured_at, "
    "exposure_seconds, gain, ccd_temp_c, site_lon, analysis_status, analysis_status_source, "
    "analysis_status_reason, "
    "CASE WHEN json_valid(analysis_detail) AND json_type(analysis_detail) = 'object' THEN 1 ELSE 0 END, "
    "CASE WHEN json_valid(analysis_detail) AND json_type(analysis_detail, '$.lines') = 'array' "
    "THEN json_extract(analysis_detail, '$.lines') END, sky_measured, quality IS NOT NULL";

// A stored number of the wrong shape counts as absent.
std::optional<double> number_of(const db::Row& row, size_t i) {
  const db::Value& v = row[i];
  if (const auto* d = std::get_if<double>(&v)) return *d;
  // A whole number may be stored as an integer, so 300 and 300.0 both read as 300.0.
  if (const auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  return std::nullopt;
}

// A light as the retrospect sees it: its capture facts, its verdict columns, whether its detail
// is a record, and that record's "lines" when they are a list.
struct Light {
  // Only the members that `light_of` fills are loaded; the others keep their defaults. A helper
  // that needs another column requires it in FRAME_COLUMNS first.
  db::Frame frame;
  // Depends on the stored detail being a JSON object, not on the status columns: a frame marked
  // included without such a detail still counts as pending.
  bool assessed = false;
  Json lines;
  bool measured = false;  // its pixels carry a measurement
};

// The indexes 0 to 18 are positions in FRAME_COLUMNS, so a column added or moved there has to be
// followed here.
Light light_of(const db::Row& row) {
  Light light;
  db::Frame& f = light.frame;
  f.id = row.integer(0);
  f.file_name = row.opt_text(1);
  f.relative_path = row.opt_text(2).value_or(std::string());
  f.frame_type = row.opt_text(3);
  f.processing_origin = row.opt_text(4);
  f.capture_purpose = row.opt_text(5);
  f.filter = row.opt_text(6);
  f.captured_at = row.opt_text(7);
  f.exposure_seconds = number_of(row, 8);
  f.gain = number_of(row, 9);
  f.ccd_temp_c = number_of(row, 10);
  f.site_lon = number_of(row, 11);
  f.analysis_status = row.opt_text(12).value_or(std::string());
  f.analysis_status_source = row.opt_text(13).value_or(std::string());
  f.analysis_status_reason = row.opt_text(14);
  light.assessed = row.integer(15) != 0;
  if (const auto* text = std::get_if<std::string>(&row[16])) {
    // Parsing with exceptions off returns a discarded value on bad text, which the array test then
    // turns into null.
    light.lines = Json::parse(*text, nullptr, false);
    if (!light.lines.is_array()) light.lines = Json();
  }
  if (const auto* text = std::get_if<std::string>(&row[17])) {
    // Malformed text leaves the sky absent, so a frame with a quality record is then counted in
    // `sky_unmeasured_frames`.
    Json sky = Json::parse(*text, nullptr, false);
    if (!sky.is_discarded()) f.sky_measured = std::move(sky);
  }
  light.measured = row.integer(18) != 0;
  return light;
}

// The block's project lights in frame order.
std::vector<Light> lights_of(db::Session& db, int64_t session_id) {
  std::vector<Light> lights;
  db.each(cat("SELECT ", FRAME_COLUMNS, " FROM frame WHERE session_id = ? ORDER BY id"), {session_id},
          [&](const db::Row& row) {
            Light light = light_of(row);
            // The test runs on the loaded frame rather than in the query, and it decides which
            // lights every later count, group and timeline entry is drawn from.
            if (raw_data::is_project_light(light.frame)) lights.push_back(std::move(light));
          });
  return lights;
}

// A light without an exposure time still counts as a frame but adds 0 seconds.
double exposure_of(const db::Frame& frame) { return frame.exposure_seconds.value_or(0.0); }
bool by_hand(const db::Frame& frame) { return frame.analysis_status_source == assessment::SOURCE_MANUAL; }
// NULL and an empty filter name fall into the same group.
std::string filter_key(const db::Frame& frame) { return frame.filter.value_or(std::string()); }

// The detail's "lines" entries, or none when the member is missing or of the wrong shape.
const Json* lines_of(const Light& light) { return light.assessed && light.lines.is_array() ? &light.lines : nullptr; }

std::optional<std::string> text_member(const Json& entry, std::string_view key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
double number_member(const Json& entry, std::string_view key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}
// A missing flag or one that is not a boolean reads as false, so an incomplete entry cannot make a
// frame usable.
bool true_member(const Json& entry, std::string_view key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// The verdict figures of one line over a filter's lights, in frame order.
void add_verdicts(LineRetrospect& out, const std::vector<const Light*>& lights) {
  // Collects the distinct origins of the line's verdicts; the size of the set decides between
  // none, a single name and mixed.
  std::set<std::string> sources;
  for (const Light* light : lights) {
    const Json* entries = lines_of(*light);
    if (entries == nullptr) continue;
    const db::Frame& frame = light->frame;
    for (const Json& entry : *entries) {
      if (!entry.is_object() || text_member(entry, "line") != out.line) continue;
      const double exposure = exposure_of(frame);
      ++out.frames;
      out.seconds_total += exposure;
      out.frame_ids.push_back(frame.id);
      const bool hand = by_hand(frame);
      // A hand decision applies to the whole frame, so its status replaces the flag stored for the
      // line.
      const bool kept = hand ? frame.analysis_status == assessment::STATUS_INCLUDED : true_member(entry, "usable");
      if (kept) {
        ++out.usable_frames;
        out.seconds_usable += exposure;
        out.usable_frame_ids.push_back(frame.id);
      }
      // A frame decided by hand counts as "manual" whatever sky source its entry names. An
      // automatic entry that names none counts as modelled.
      sources.insert(hand ? std::string(assessment::SOURCE_MANUAL)
                          : text_member(entry, "sky_source").value_or(std::string(assessment::SKY_MODELLED)));
      // A frame counts once for a line, even if its record repeats the line.
      break;
    }
  }
  // Two modelled verdicts give "modelled"; adding one made by hand gives "mixed".
  if (sources.empty()) {
    out.sky_source = std::string(SKY_NONE);
  } else if (sources.size() == 1) {
    out.sky_source = *sources.begin();
  } else {
    out.sky_source = std::string(SKY_MIXED);
  }
}

// The stored measured sky of the filter's lights for one line.
void add_measured_sky(LineRetrospect& out, const std::vector<const Light*>& lights) {
  double measured = 0.0, predicted = 0.0, difference = 0.0;
  int64_t with_difference = 0;
  for (const Light* light : lights) {
    for (const photometric_key::MeasuredLine& entry : photometric_key::measured_lines(light->frame.sky_measured)) {
      // Both magnitudes are required, so the two means are always taken over the same frames.
      if (entry.line != out.line || !entry.measured_mag || !entry.predicted_mag) continue;
      ++out.sky_frames;
      measured += *entry.measured_mag;
      predicted += *entry.predicted_mag;
      if (entry.difference_mag) {
        difference += *entry.difference_mag;
        ++with_difference;
      }
      // The first complete entry for the line is enough; a frame enters the means at most once.
      break;
    }
  }
  // Leaves the means absent instead of dividing by zero.
  if (out.sky_frames == 0) return;
  const auto n = static_cast<double>(out.sky_frames);
  out.measured_mag = measured / n;
  out.predicted_mag = predicted / n;
  // The difference can be missing where both magnitudes exist, so it has its own divisor.
  // Differences of -0.3 and -0.1 average to -0.2 and give an excess of 0.2, positive for a sky
  // brighter than modelled.
  if (with_difference > 0) out.excess_mag = -(difference / static_cast<double>(with_difference));
}

// Returns the verdicts as stored, with the automatic flag even on a frame decided by hand; the
// hand decision shows in that frame's status and source. Entries without a line name are dropped.
std::vector<FrameLineRetrospect> frame_lines(const Light& light) {
  std::vector<FrameLineRetrospect> out;
  const Json* entries = lines_of(light);
  if (entries == nullptr) return out;
  for (const Json& entry : *entries) {
    if (!entry.is_object()) continue;
    const std::optional<std::string> line = text_member(entry, "line");
    if (!line || line->empty()) continue;
    out.push_back({*line, true_member(entry, "usable"), number_member(entry, "coverage"),
                   number_member(entry, "window_minutes"),
                   text_member(entry, "sky_source").value_or(std::string(SKY_NONE))});
  }
  return out;
}

std::vector<FrameRetrospect> timeline(db::Session& db, int64_t session_id, const std::vector<Light>& lights) {
  std::map<int64_t, quality::FrameQuality> scores;
  for (quality::FrameQuality& q :
       quality::frame_quality(db, quality::DEFAULT_OUTLIER_Z, std::vector<int64_t>{session_id})) {
    // Copied before `q` is moved from, so the key does not depend on the order in which the
    // arguments are evaluated.
    const int64_t id = q.frame_id;
    scores.emplace(id, std::move(q));
  }
  std::vector<FrameRetrospect> out;
  out.reserve(lights.size());
  for (const Light& entry : lights) {
    const db::Frame& light = entry.frame;
    const std::optional<Interval> shutter = assessment::exposure_interval(light);
    // A light without a shutter interval has no place on the timeline but stays in `light_frames`,
    // so the two sizes can differ.
    if (!shutter) continue;
    FrameRetrospect f;
    f.frame_id = light.id;
    f.file_name = light.file_name.value_or(light.relative_path);
    f.filter_name = light.filter;
    f.captured_at = light.captured_at;
    f.start_ms = shutter->start;
    f.end_ms = shutter->end;
    f.exposure_seconds = exposure_of(light);
    // Otherwise the status keeps its default "pending", which is what `FrameRetrospect::assessed`
    // tests, even if the row holds another status.
    if (entry.assessed) {
      f.status = light.analysis_status;
      f.source = light.analysis_status_source;
      f.reason = light.analysis_status_reason;
      f.line_verdicts = frame_lines(entry);
    }
    f.gain = light.gain;
    f.temperature_c = light.ccd_temp_c;
    if (const auto score = scores.find(light.id); score != scores.end()) {
      const quality::FrameQuality& q = score->second;
      f.background = q.background;
      f.noise = q.noise;
      f.clipped_fraction = q.clipped_fraction;
      f.background_z = q.background_z;
      f.quality_outlier = q.outlier;
      f.quality_reference = q.reference;
    }
    f.sky_excess = quality::excess_brightness(light.sky_measured);
    out.push_back(std::move(f));
  }
  // The id settles equal start times, so the order is the same on every run.
  std::stable_sort(out.begin(), out.end(), [](const FrameRetrospect& a, const FrameRetrospect& b) {
    return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.frame_id < b.frame_id;
  });
  return out;
}

std::vector<filters::EvalFilter> bands_of(db::Session& db, const std::string& raw_name) {
  const auto definitions = db::select<db::FilterDefinition>(db, "WHERE raw_name = ?", {raw_name});
  // A name without a definition passes a null pointer, leaving the choice of bands to
  // `bands_for_definition`.
  return filters::bands_for_definition(definitions.empty() ? nullptr : &definitions.front());
}

}  // namespace

// Returns the first match, the same entry that `add_verdicts` counts when a record repeats a line.
std::optional<FrameLineRetrospect> FrameRetrospect::verdict_for(std::string_view line) const {
  for (const FrameLineRetrospect& v : line_verdicts) {
    if (v.line == line) return v;
  }
  return std::nullopt;
}

std::vector<std::string> NightRetrospect::filters() const {
  std::vector<std::string> names;
  for (const LineRetrospect& l : lines) {
    if (std::find(names.begin(), names.end(), l.filter_name) == names.end()) names.push_back(l.filter_name);
  }
  return names;
}

std::string_view NightRetrospect::analysis_state() const {
  // Tested first because a block without lights also has no assessed ones and would otherwise read
  // as pending.
  if (light_frames == 0) return ANALYSIS_EMPTY;
  if (assessed_frames == 0) return ANALYSIS_PENDING;
  if (assessed_frames < light_frames) return ANALYSIS_PARTIAL;
  return ANALYSIS_COMPLETE;
}

int64_t NightRetrospect::pending_frames() const { return std::max<int64_t>(0, light_frames - assessed_frames); }

std::vector<Interval> join_exposures(std::vector<Interval> intervals) {
  // The sort is required: the loop compares each interval only with the last joined one. [0, 300],
  // [300, 600], [601, 900] become [0, 600], [601, 900].
  std::sort(intervals.begin(), intervals.end(),
            [](const Interval& a, const Interval& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<Interval> joined;
  for (const Interval& i : intervals) {
    if (!joined.empty() && i.start <= joined.back().end) {
      // A later start may have an earlier end: joining [100, 200] to [0, 600] must keep 600.
      joined.back().end = std::max(joined.back().end, i.end);
    } else {
      joined.push_back(i);
    }
  }
  return joined;
}

std::optional<NightRetrospect> retrospect(db::Session& db, int64_t session_id,
                                          const std::optional<settings::AssessmentSettings>& given) {
  const std::optional<db::ObservingSession> session = db::get<db::ObservingSession>(db, session_id);
  if (!session) return std::nullopt;
  // Settings passed in replace the stored ones entirely, but the site's own thresholds are still
  // applied to them further down.
  const settings::AssessmentSettings settings = given ? *given : settings::load(db);

  NightRetrospect out;
  out.session_id = session_id;
  out.night = session->session_date;
  if (session->project_id) {
    if (const auto project = db::get<db::Project>(db, *session->project_id)) out.project_name = project->name;
  }
  const std::vector<Light> lights = lights_of(db, session_id);
  // A kept light whose file is damaged cannot be stacked.
  const std::set<int64_t> damaged = quality_failures::frame_ids(db);
  // Plain copies of the frames, in the form `night_date_for` takes.
  std::vector<db::Frame> frames;
  frames.reserve(lights.size());
  for (const Light& light : lights) {
    frames.push_back(light.frame);
    const double exposure = exposure_of(light.frame);
    ++out.light_frames;
    out.exposure_seconds += exposure;
    // The presence of a quality record stands for measured pixels.
    if (light.measured && !light.frame.sky_measured) ++out.sky_unmeasured_frames;
    if (!light.assessed) continue;
    ++out.assessed_frames;
    if (light.frame.analysis_status == assessment::STATUS_INCLUDED && !damaged.contains(light.frame.id)) {
      ++out.stacking_ready_frames;
      out.stacking_ready_seconds += exposure;
    }
  }
  // Filled before the first early return, so a night that cannot be computed still shows its
  // frames.
  out.frames = timeline(db, session_id, lights);

  // Resolved in the assessment's order, each failure worded by the assessment's skip text.
  if (lights.empty()) {
    out.skipped = std::string(assessment::SKIP_NO_TIME);
    return out;
  }
  const std::optional<sites::ResolvedSite> site = sites::resolve_site(*session, sites::all_sites(db));
  if (!site) {
    out.skipped = std::string(assessment::SKIP_NO_SITE);
    return out;
  }
  // From here on `applied` has to be used rather than `settings`, or the site's thresholds would
  // be lost.
  const settings::AssessmentSettings applied = site->thresholds_for(settings);
  const std::optional<std::string> label = assessment::night_date_for(*session, frames);
  if (!label) {
    // The early returns set the site name themselves because the regular assignment comes only
    // after the pointing is known. `out.night` still holds the block's stored date here.
    out.site_name = site->name;
    out.skipped = std::string(assessment::SKIP_NO_NIGHT);
    return out;
  }
  const assessment::TargetPosition pointing = assessment::target_position(db, *session);
  if (!pointing.ra_deg || !pointing.dec_deg) {
    out.site_name = site->name;
    out.skipped = std::string(assessment::SKIP_NO_POINTING);
    return out;
  }

  const std::string zone = site->timezone.value_or(std::string());
  night::NightResult computed = night::compute_night(site->latitude, site->longitude, *label, zone);
  night::TargetResult target = night::compute_target(computed, *pointing.ra_deg, *pointing.dec_deg);
  night::SkyResult sky = night::compute_sky(computed, target, site->sqm);
  out.night = label;
  out.site_name = site->name;
  out.timezone = site->timezone;

  // Filters in sorted order, the nameless one as the empty name.
  std::map<std::string, std::vector<const Light*>> by_filter;
  // Lights are added in frame order, so each group, and the id lists built from it, keeps that
  // order.
  for (const Light& light : lights) by_filter[filter_key(light.frame)].push_back(&light);
  std::map<std::string, std::vector<filters::EvalFilter>> bands;
  std::set<std::string> keys;
  for (const auto& [name, members] : by_filter) {
    // The bands are kept by filter name because they are needed twice: now for their keys, and
    // again when the lines are built.
    std::vector<filters::EvalFilter>& list = bands[name] = bands_of(db, name);
    for (const filters::EvalFilter& band : list) keys.insert(band.key);
  }
  // The options are built from the keys of all filters together, so this has to wait until every
  // filter's bands are known.
  const analysis_options::NightAnalysisOptions options =
      analysis_options::for_session(*session, keys, applied.aggregate(), applied.min_coverage());
  const night::WindowSettings window = applied.window();
  // Does not depend on the band, so one result serves every line.
  const std::vector<Interval> altitude = night::above_altitude(sky, window);

  for (const auto& [name, members] : by_filter) {
    std::vector<Interval> shutters;
    for (const Light* light : members) {
      if (const auto shutter = assessment::exposure_interval(light->frame)) shutters.push_back(*shutter);
    }
    // Joining first keeps overlapping shutters from counting the same minutes twice. All bands of
    // the filter share this result.
    const std::vector<Interval> exposed = join_exposures(std::move(shutters));
    const double exposed_minutes = night::duration_minutes(exposed);
    for (const filters::EvalFilter& band : bands[name]) {
      LineRetrospect line;
      line.filter_name = name.empty() ? std::string(NO_FILTER) : name;
      line.line = band.key;
      line.bandwidth_nm = band.bandwidth_nm;
      // The model's window is kept unaltered beside the one narrowed or replaced by the options,
      // so both can be compared.
      line.model_window = night::worthwhile_segments(sky, band, window);
      const analysis_options::LineOption option = options.line(band.key);
      line.window = analysis_options::configured_segments(line.model_window, option, computed, zone, altitude);
      line.window_minutes = night::duration_minutes(line.window);
      line.exposed = exposed;
      line.exposed_minutes = exposed_minutes;
      int64_t inside_ms = 0;
      // The joined intervals do not overlap each other, so no millisecond is added twice. Exposure
      // from 22:00 to 23:30 against a window from 23:00 to 01:00 gives 30 minutes inside, and
      // `caught_fraction` returns 30 / 120 = 0.25.
      for (const Interval& part : exposed) inside_ms += night::overlap_ms(part, line.window);
      line.inside_minutes = static_cast<double>(inside_ms) / static_cast<double>(night::MINUTE_MS);
      // Counts all lights of the filter, including those without a shutter interval or a verdict.
      line.captured_frames = static_cast<int64_t>(members.size());
      // Both helpers match stored entries against `line.line`, so the band key has to be set
      // before they run.
      add_verdicts(line, members);
      add_measured_sky(line, members);
      line.active = option.enabled();
      line.window_mode = option.window_mode();
      line.configured_intervals = option.intervals();
      out.lines.push_back(std::move(line));
    }
  }
  // Reached when no filter yields a band. The function carries on, so the result holds a computed
  // night and a skip reason together.
  if (out.lines.empty()) out.skipped = std::string(assessment::SKIP_FILTER);
  out.analysis_profile = options.name();
  out.analysis_aggregate = options.aggregate();
  out.analysis_min_coverage = options.min_coverage();
  // Moved only now because the loop above still reads `computed` and `sky`.
  out.computed_night = std::move(computed);
  out.target = std::move(target);
  out.sky = std::move(sky);
  return out;
}

std::optional<StackingSelection> stacking_selection(const NightRetrospect& night, std::string_view filter_name,
                                                    std::string_view line) {
  for (const LineRetrospect& l : night.lines) {
    if (l.filter_name == filter_name && l.line == line) {
      // The ids are copied, so the selection does not depend on the retrospect staying alive. A
      // matching line without usable frames gives an empty list, not an absent result.
      return StackingSelection{night.session_id, l.filter_name, l.line, l.usable_frame_ids};
    }
  }
  return std::nullopt;
}

}  // namespace corvane::retrospect
