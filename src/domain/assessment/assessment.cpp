/*
 * Judges the lights of capture blocks against the hours in which their target stands high enough
 * and the sky is dark enough at the block's site, and writes status, source, reason and JSON
 * detail to the frame rows. `run` loads settings, sites, filter definitions and background scores
 * once, then hands the blocks in id order to `assess_session`. There night, target and sky are
 * computed per block, windows per filter and band, and verdicts per light. A missing input leads
 * to `clear`, which withdraws an earlier window verdict instead of judging. One `AssessmentResult`
 * gathers the counters across the blocks.
 */
#include "domain/assessment/assessment.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "db/fault_points.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/photometric_key.hpp"
#include "domain/reference/sites.hpp"
#include "domain/reference/target_identification.hpp"
#include "domain/sky/analysis_options.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::assessment {
namespace {

using night::EvalFilter;
using night::Interval;

// The frame columns the assessment reads, in this order.
constexpr std::string_view FRAME_COLUMNS =
    "id, session_id, frame_type, processing_origin, capture_purpose, filter, captured_at, exposure_seconds, "
    "site_lon, analysis_status, analysis_status_source, analysis_status_reason, sky_measured";

// Keeps one malformed value from ending the whole run: the light is then judged by the modelled
// sky, as if nothing had been measured.
std::optional<Json> tolerant_json(const db::Row& row, size_t i) {
  try {
    return row.opt_json(i);
  } catch (const ValueError&) {
    return std::nullopt;  // a stored value that is not JSON proves nothing
  }
}

// Reads by position, so indexes 0 to 12 must follow `FRAME_COLUMNS`; a column inserted there
// shifts those after it. Fields outside that list keep their defaults, so such a frame must not be
// written back whole.
db::Frame frame_of(const db::Row& row) {
  db::Frame f;
  f.id = row.integer(0);
  f.session_id = row.opt_integer(1);
  f.frame_type = row.opt_text(2);
  f.processing_origin = row.opt_text(3);
  f.capture_purpose = row.opt_text(4);
  f.filter = row.opt_text(5);
  f.captured_at = row.opt_text(6);
  f.exposure_seconds = row.opt_real(7);
  f.site_lon = row.opt_real(8);
  f.analysis_status = row.text(9);
  f.analysis_status_source = row.text(10);
  f.analysis_status_reason = row.opt_text(11);
  f.sky_measured = tolerant_json(row, 12);
  return f;
}

// Collects the rows before anything is judged, so the UPDATEs of `assess_session` do not run while
// this SELECT is still stepping. The id order also settles which light gives the night label when
// the block has no date.
std::vector<db::Frame> session_frames(db::Session& db, int64_t session_id) {
  std::vector<db::Frame> frames;
  db.each(cat("SELECT ", FRAME_COLUMNS, " FROM frame WHERE session_id = ? ORDER BY id"), {session_id},
          [&](const db::Row& row) { frames.push_back(frame_of(row)); });
  return frames;
}

// A null exposure counts as 0 seconds: the light can still be judged at its start instant but adds
// nothing to the sums.
double exposure_of(const db::Frame& frame) { return frame.exposure_seconds.value_or(0.0); }

// Ties go to the even number: 0.875 gives 88% and 0.125 gives 12%.
std::string percent(double fraction) { return cat(format_fixed(round_half_even(fraction * 100.0), 0), "%"); }

void write_verdict(db::Session& db, int64_t frame_id, std::string_view status, std::string_view source,
                   const std::optional<std::string>& reason, const std::optional<Json>& detail) {
  // The four columns change in one statement, so a reset leaves no reason or detail of the earlier
  // verdict beside the new status.
  db.exec(
      "UPDATE frame SET analysis_status = ?, analysis_status_source = ?, analysis_status_reason = ?, "
      "analysis_detail = ? WHERE id = ?",
      {std::string(status), std::string(source), db::to_value(reason), db::json_value(detail), frame_id});
}

// The frame skip: counted, and a window verdict resting on the missing input is withdrawn.
void clear(db::Session& db, const db::Frame& frame, std::string_view reason, AssessmentResult& result) {
  ++result.unassessed;
  result.seconds_unassessed += exposure_of(frame);
  ++result.skipped_frames[std::string(reason)];
  // The light is counted above whatever its source, but a row is reset just when the window itself
  // had judged it; a decision by hand or a default stays as stored.
  if (frame.analysis_status_source != SOURCE) return;
  write_verdict(db, frame.id, STATUS_INCLUDED, SOURCE_AUTO, cat(NOT_ASSESSED_PREFIX, reason), std::nullopt);
  ++result.reset;
}

// Counts the block once and then its lights one by one under the same reason: a block of three
// lights adds 1 to `sessions_skipped` and 3 to `skipped_frames`.
void skip_session(db::Session& db, const std::vector<db::Frame>& lights, std::string_view reason,
                  AssessmentResult& result) {
  ++result.sessions_skipped[std::string(reason)];
  for (const db::Frame& light : lights) clear(db, light, reason, result);
}

// Share of the exposure inside the window; an exposure of no length counts where it starts.
double coverage_of(const Interval& exposure, const std::vector<Interval>& window) {
  const int64_t length = exposure.end - exposure.start;
  if (length <= 0) {
    for (const Interval& part : window) {
      // Parts are half-open: an instant on a part's start is inside, one on its end is not.
      if (part.start <= exposure.start && exposure.start < part.end) return 1.0;
    }
    return 0.0;
  }
  // A 300 s exposure with 240000 ms of overlap gives 240000 / 300000 = 0.8.
  return static_cast<double>(night::overlap_ms(exposure, window)) / static_cast<double>(length);
}

// One enabled band of a filter with the two windows it may be judged against.
struct BandWindows {
  // `model` holds the hours worthwhile by the computed sky, `measured` those with enough altitude
  // alone. A light with a measured brightness for the band uses the second, because its darkness
  // is tested on the measurement itself.
  EvalFilter band;
  std::vector<Interval> model;
  std::vector<Interval> measured;
  double model_minutes = 0.0;
  double measured_minutes = 0.0;
};

std::string night_instant(int64_t ms) { return iso_utc(ms * 1000); }

std::string line_part(const LineVerdict& v) {
  const std::string head = cat(v.line, " ", v.usable ? "in" : "out", " (");
  if (v.sky_source != SKY_MEASURED || !v.measured_mag || !v.threshold_mag) {
    return cat(head, percent(v.coverage), ")");
  }
  std::string part =
      cat(head, "measured ", format_fixed(*v.measured_mag, 2), "\xC2\xB1", format_fixed(v.error_mag.value_or(0.0), 2),
          " vs ", format_g(*v.threshold_mag, 6), ", ", percent(v.coverage), " high enough");
  if (!v.decisive()) part += ", inside its own error bar";
  return part + ")";
}

// Apart from the line verdicts, the text rests on values that are fixed for the block, which is
// why `verdict_key` can leave those out.
std::string reason_line(const std::vector<LineVerdict>& lines, const sites::ResolvedSite& site,
                        const settings::AssessmentSettings& applied,
                        const analysis_options::NightAnalysisOptions& options) {
  std::vector<std::string> parts;
  parts.reserve(lines.size());
  for (const LineVerdict& v : lines) parts.push_back(line_part(v));
  std::string reason =
      cat("window ", join(parts, ", "), "; site ", site.name, " (SQM ", format_fixed(site.sqm, 2), ")", "; T_BB ",
          format_g(applied.threshold_broadband(), 6), " / T_NB ", format_g(applied.threshold_narrowband(), 6),
          ", min alt ", format_g(applied.min_altitude_deg(), 6), " deg, coverage ", percent(options.min_coverage()));
  if (!options.name().empty()) reason += cat("; profile ", options.name());
  return reason;
}

struct VerdictTexts {
  std::string reason;
  std::string detail;  // stored JSON text
};

// Everything a light's reason and detail record are made of, besides the block's shared part.
std::string verdict_key(const std::optional<std::string>& filter, const std::vector<LineVerdict>& lines,
                        const std::optional<double>& z) {
  // Two lights with equal keys get the same stored texts. A new per-light value in the reason or
  // the detail record must therefore be added here too, or one light would be stored with the
  // other's figures.
  std::string key;
  const auto number = [&](const std::optional<double>& v) {
    // The leading byte keeps a missing value apart from 0.0. The raw bytes of the double compare
    // exactly, where rounded text could merge different values; the key stays in memory, so byte
    // order does not matter.
    key.push_back(v ? '1' : '0');
    if (v) key.append(reinterpret_cast<const char*>(&*v), sizeof(double));
  };
  key.push_back(filter ? '1' : '0');
  if (filter) key += *filter;
  key.push_back('\0');
  number(z);
  for (const LineVerdict& v : lines) {
    key += v.line;
    key.push_back('\0');
    key += v.sky_source;
    key.push_back(v.usable ? '1' : '0');
    number(v.bandwidth_nm);
    number(v.window_minutes);
    number(v.coverage);
    number(v.measured_mag);
    number(v.threshold_mag);
    number(v.error_mag);
  }
  return key;
}

// 3.24 gives "+3.2" and -0.5 gives "-0.5".
std::string signed_one_decimal(double value) {
  const std::string text = format_fixed(value, 1);
  return text.front() == '-' ? text : "+" + text;
}

}  // namespace

// A source missing from the list, an unknown text included, is not overwritable, so
// `assess_session` leaves such a light as it is.
bool is_overwritable(std::string_view source) {
  return std::find(OVERWRITABLE_SOURCES.begin(), OVERWRITABLE_SOURCES.end(), source) != OVERWRITABLE_SOURCES.end();
}

bool is_decided(std::string_view source) {
  return std::find(DECIDED_SOURCES.begin(), DECIDED_SOURCES.end(), source) != DECIDED_SOURCES.end();
}

// Without a measurement or a threshold there is no error bar to fall into, so the verdict counts
// as decisive. A distance equal to the error is not decisive, which also holds for a measurement
// exactly on the threshold with error 0.
bool LineVerdict::decisive() const {
  if (!measured_mag || !threshold_mag) return true;
  return std::abs(*measured_mag - *threshold_mag) > error_mag.value_or(0.0);
}

Json LineVerdict::as_record() const {
  Json record = Json::object();
  record["line"] = line;
  record["bandwidth_nm"] = bandwidth_nm;
  record["window_minutes"] = round_half_even(window_minutes, 1);
  record["coverage"] = round_half_even(coverage, 4);
  record["usable"] = usable;
  record["sky_source"] = sky_source;
  // A modelled line lacks these keys altogether. `decisive` is worked out from the unrounded
  // values, so it can differ from what the rounded figures beside it suggest.
  if (measured_mag) {
    record["measured_mag"] = round_half_even(*measured_mag, 3);
    record["threshold_mag"] = threshold_mag ? Json(*threshold_mag) : Json(nullptr);
    record["error_mag"] = round_half_even(error_mag.value_or(0.0), 3);
    record["decisive"] = decisive();
  }
  return record;
}

double AssessmentResult::usable_fraction() const {
  // The guard avoids dividing by zero when no exposure was summed; 1800 s included of 2400 s give
  // 0.75.
  return seconds_total > 0.0 ? seconds_included / seconds_total : 0.0;
}

std::optional<night::Interval> exposure_interval(const db::Frame& frame) {
  if (!frame.captured_at || frame.captured_at->empty()) return std::nullopt;
  const auto moment = parse_iso(*frame.captured_at);
  if (!moment) return std::nullopt;
  // Floor division keeps instants before 1970 on the right millisecond.
  const int64_t start = moment->epoch_us / 1000 - (moment->epoch_us % 1000 < 0 ? 1 : 0);
  const double seconds = exposure_of(frame);
  // 2.5 s become 2500 ms. A NaN or infinite exposure gets length 0, since `llround` has no defined
  // result for it, and `coverage_of` then judges the start instant.
  const int64_t length = std::isfinite(seconds) ? static_cast<int64_t>(std::llround(seconds * 1000.0)) : 0;
  return Interval{start, start + length};
}

TargetPosition target_position(db::Session& db, const db::ObservingSession& session) {
  return target_position(db, session, target_identification::field_centre(db, session.id));
}

TargetPosition target_position(db::Session& db, const db::ObservingSession& session,
                               const target_identification::Pointing& centre) {
  // A position is taken whole from one source: if the frames give just one coordinate, it is
  // dropped and the project is asked for both. With neither source the coordinates stay empty,
  // which `assess_session` turns into a skip.
  if (centre.ra_deg && centre.dec_deg) return {centre.ra_deg, centre.dec_deg, "frames"};
  if (session.project_id) {
    if (const auto project = db::get<db::Project>(db, *session.project_id); project && project->ra && project->dec) {
      return {project->ra, project->dec, "project"};
    }
  }
  return {std::nullopt, std::nullopt, "none"};
}

namespace {
// A template, so that full frames and the lighter `CaptureMoment` follow one rule; both need
// `captured_at` and `site_lon`. The block's stored date wins, and otherwise the first light that
// yields a label decides, so a light whose time gives none is passed over.
template <class Lights>
std::optional<std::string> first_night_label(const db::ObservingSession& session, const Lights& lights) {
  if (session.session_date && !session.session_date->empty()) return session.session_date;
  for (const auto& light : lights) {
    if (!light.captured_at) continue;
    // No zone, as the grouping of old catalogues had none either.
    const auto label =
        grouping::observing_night(*light.captured_at, light.site_lon ? light.site_lon : session.site_lon);
    if (label) return label;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> night_date_for(const db::ObservingSession& session, const std::vector<db::Frame>& lights) {
  return first_night_label(session, lights);
}

std::optional<std::string> night_date_for(const db::ObservingSession& session,
                                          const std::vector<CaptureMoment>& lights) {
  return first_night_label(session, lights);
}

std::map<std::string, std::pair<double, double>> measured_lines(const db::Frame& frame) {
  std::map<std::string, std::pair<double, double>> out;
  if (!frame.sky_measured || !frame.sky_measured->is_object()) return out;
  for (const auto& entry : photometric_key::measured_lines(frame.sky_measured)) {
    if (entry.line.empty() || !entry.measured_mag) continue;
    // A later entry for the same line replaces an earlier one. A missing error becomes 0.0, so a
    // difference of whatever size from the threshold then counts as decisive.
    out[entry.line] = {*entry.measured_mag, entry.error_mag.value_or(0.0)};
  }
  return out;
}

void assess_session(db::Session& db, const db::ObservingSession& session, const std::vector<db::ObservingSite>& sites,
                    const settings::AssessmentSettings& settings, AssessmentResult& result,
                    const FilterDefinitions& filters, const BackgroundScores& background_z) {
  std::vector<db::Frame> lights;
  for (db::Frame& frame : session_frames(db, session.id)) {
    if (raw_data::is_project_light(frame)) lights.push_back(std::move(frame));
  }
  // A block without project lights leaves the result untouched and is not counted as skipped.
  if (lights.empty()) return;
  // Set by the first block with lights and kept afterwards, so the detail records that share this
  // result carry one time.
  if (result.computed_at.empty()) result.computed_at = iso_utc_seconds(clock::now_us());

  const std::optional<sites::ResolvedSite> site = sites::resolve_site(session, sites);
  if (!site) return skip_session(db, lights, SKIP_NO_SITE, result);
  const settings::AssessmentSettings applied = site->thresholds_for(settings);
  const std::optional<std::string> label = night_date_for(session, lights);
  if (!label) return skip_session(db, lights, SKIP_NO_NIGHT, result);
  const TargetPosition pointing = target_position(db, session);
  if (!pointing.ra_deg || !pointing.dec_deg) return skip_session(db, lights, SKIP_NO_POINTING, result);

  const std::string zone = site->timezone.value_or(std::string());
  // The variable does not hide the namespace, since a name before `::` is looked up among
  // namespaces and types alone. The three results build on each other: the target needs the night,
  // the sky needs both.
  const night::NightResult night = night::compute_night(site->latitude, site->longitude, *label, zone);
  const night::TargetResult target = night::compute_target(night, *pointing.ra_deg, *pointing.dec_deg);
  const night::SkyResult sky = night::compute_sky(night, target, site->sqm);
  ++result.sessions;

  Json shared = Json::object();
  shared["model"] = MODEL;
  shared["computed_at"] = result.computed_at;
  shared["site"] = site->as_record();
  shared["settings"] = applied.as_record();
  shared["night"] = Json{{"date", *label},
                         {"window_start", night_instant(night.window_start_ms)},
                         {"window_end", night_instant(night.window_end_ms)},
                         {"moon_illumination", round_half_even(night.moon_illumination, 1)},
                         {"astronomical_night_minutes", round_half_even(night.night_minutes, 1)}};
  shared["target"] = Json{{"ra_deg", round_half_even(*pointing.ra_deg, 5)},
                          {"dec_deg", round_half_even(*pointing.dec_deg, 5)},
                          {"source", pointing.source}};

  // Windows, once per block and shared by every light of it.
  const night::WindowSettings window = applied.window();
  const std::vector<Interval> altitude = night::above_altitude(sky, window);
  std::vector<std::string> filter_names;
  std::map<std::string, std::vector<EvalFilter>> described;
  std::set<std::string> keys;
  // A first pass over the distinct filters, because the options below need the band keys of the
  // whole block before a window can be built. A light without a filter goes under the empty name.
  for (const db::Frame& light : lights) {
    const std::string name = light.filter.value_or(std::string());
    if (described.count(name)) continue;
    const auto definition = filters.find(name);
    std::vector<EvalFilter> bands =
        filters::bands_for_definition(definition == filters.end() ? nullptr : &definition->second);
    for (const EvalFilter& band : bands) keys.insert(band.key);
    filter_names.push_back(name);
    described.emplace(name, std::move(bands));
  }
  const analysis_options::NightAnalysisOptions options =
      analysis_options::for_session(session, keys, applied.aggregate(), applied.min_coverage());
  std::map<std::string, std::vector<BandWindows>> windows;
  for (const std::string& name : filter_names) {
    std::vector<BandWindows>& list = windows[name];
    for (const EvalFilter& band : described[name]) {
      const analysis_options::LineOption option = options.line(band.key);
      // A disabled line gets no window. If a filter has no enabled line, its list stays empty and
      // its lights are cleared under `SKIP_FILTER`.
      if (!option.enabled()) continue;
      BandWindows bw{band, {}, {}, 0.0, 0.0};
      bw.model = analysis_options::configured_segments(night::worthwhile_segments(sky, band, window), option, night,
                                                       zone, altitude);
      bw.measured = analysis_options::configured_segments(altitude, option, night, zone, altitude);
      bw.model_minutes = night::duration_minutes(bw.model);
      bw.measured_minutes = night::duration_minutes(bw.measured);
      list.push_back(std::move(bw));
      const double minimum = night::minimum_sky_brightness(band, window);
      if (site->sqm < minimum) {
        std::string note = cat(
            site->name, " is SQM ", format_fixed(site->sqm, 2), "; ", band.label, " needs ", format_fixed(minimum, 2),
            " or darker before its window can open at all. Measure the site, or lower the threshold.");
        // Blocks at the same site would repeat the same sentence, so an identical note is kept
        // once per result.
        if (std::find(result.notes.begin(), result.notes.end(), note) == result.notes.end()) {
          result.notes.push_back(std::move(note));
        }
      }
    }
  }
  const Json config = options.as_record();
  std::unordered_map<std::string, VerdictTexts> texts;
  const bool all_lines = options.aggregate() == analysis_options::AGGREGATE_ALL;
  const std::optional<double>& max_z = applied.max_background_z();

  for (const db::Frame& light : lights) {
    const double exposure = exposure_of(light);
    // Added before the checks below, so protected and cleared lights are part of the total that
    // `usable_fraction` divides by.
    result.seconds_total += exposure;
    if (!is_overwritable(light.analysis_status_source)) {
      ++result.protected_lights;
      continue;
    }
    const std::string filter_name = light.filter.value_or(std::string());
    const std::vector<BandWindows>& bands = windows[filter_name];
    if (bands.empty()) {
      clear(db, light, SKIP_FILTER, result);
      continue;
    }
    const std::optional<Interval> interval = exposure_interval(light);
    if (!interval) {
      clear(db, light, SKIP_NO_TIME, result);
      continue;
    }
    // The exposure must lie wholly within the computed night span; one that ends exactly on
    // `window_end_ms` still passes.
    if (interval->start < night.window_start_ms || interval->end > night.window_end_ms) {
      clear(db, light, SKIP_OUTSIDE, result);
      continue;
    }
    const auto measurements =
        applied.use_measured_sky() ? measured_lines(light) : std::map<std::string, std::pair<double, double>>{};

    std::vector<LineVerdict> verdicts;
    verdicts.reserve(bands.size());
    for (const BandWindows& bw : bands) {
      LineVerdict v;
      v.line = bw.band.key;
      v.bandwidth_nm = bw.band.bandwidth_nm;
      const auto measured = measurements.find(bw.band.key);
      if (measured == measurements.end()) {
        v.coverage = coverage_of(*interval, bw.model);
        v.usable = v.coverage >= options.min_coverage();
        v.window_minutes = bw.model_minutes;
      } else {
        const double threshold = window.threshold_for(bw.band);
        v.coverage = coverage_of(*interval, bw.measured);
        // A larger magnitude means a darker sky, so the measurement must reach the threshold: with
        // 20.0 required, 20.1 passes and 19.9 fails however good the coverage is.
        v.usable = v.coverage >= options.min_coverage() && measured->second.first >= threshold;
        v.window_minutes = bw.measured_minutes;
        v.sky_source = std::string(SKY_MEASURED);
        v.measured_mag = measured->second.first;
        v.threshold_mag = threshold;
        v.error_mag = measured->second.second;
      }
      verdicts.push_back(std::move(v));
    }
    // `all_of` would be true for an empty list, but lights without bands have already left the
    // loop.
    bool kept = all_lines
                    ? std::all_of(verdicts.begin(), verdicts.end(), [](const LineVerdict& v) { return v.usable; })
                    : std::any_of(verdicts.begin(), verdicts.end(), [](const LineVerdict& v) { return v.usable; });

    const auto score = background_z.find(light.id);
    // One-sided: only a sky brighter than the rest of the night rules a frame out.
    const bool outlier = max_z && score != background_z.end() && score->second > *max_z;
    if (outlier) {
      // The outlier overrides the aggregate. The lines are rebuilt as unusable and without
      // measurement, keeping coverage and minutes, so the record does not show a usable line in an
      // excluded frame and the counters below do not take them as measured.
      kept = false;
      for (LineVerdict& v : verdicts) {
        v = LineVerdict{v.line,       v.bandwidth_nm, v.window_minutes, v.coverage, false, std::string(SKY_MODELLED),
                        std::nullopt, std::nullopt,   std::nullopt};
      }
    }

    const std::optional<double> z = score != background_z.end() ? std::optional(score->second) : std::nullopt;
    // Most lights of a block come to the same verdict: its texts are made once.
    std::string key = verdict_key(light.filter, verdicts, z);
    // The cache lives for one block only, since its texts contain that block's site, night and
    // settings.
    auto written = texts.find(key);
    if (written == texts.end()) {
      std::string reason = reason_line(verdicts, *site, applied, options);
      if (outlier) reason += cat("; ", REASON_OUTLIER, " (", signed_one_decimal(*z), "\xCF\x83)");
      Json detail = shared;
      detail["filter"] = light.filter ? Json(*light.filter) : Json(nullptr);
      detail["analysis_config"] = config;
      Json lines = Json::array();
      for (const LineVerdict& v : verdicts) lines.push_back(v.as_record());
      detail["lines"] = std::move(lines);
      if (z) detail["background_z"] = round_half_even(*z, 2);
      written = texts.emplace(std::move(key), VerdictTexts{std::move(reason), json_text(detail)}).first;
    }
    db.exec(
        "UPDATE frame SET analysis_status = ?, analysis_status_source = ?, analysis_status_reason = ?, "
        "analysis_detail = ? WHERE id = ?",
        {std::string(kept ? STATUS_INCLUDED : STATUS_EXCLUDED), std::string(SOURCE), written->second.reason,
         written->second.detail, light.id});

    if (kept) {
      ++result.included;
      result.seconds_included += exposure;
    } else {
      ++result.excluded;
    }
    for (const LineVerdict& v : verdicts) {
      // The pair holds usable seconds first and judged seconds second. A 300 s light with two
      // lines, one usable, adds 300 to both second figures but to one first figure, so the figures
      // of a filter's lines must not be added up as exposure.
      auto& figures = result.per_line[cat(filter_name, " / ", v.line)];
      figures.second += exposure;
      if (v.usable) figures.first += exposure;
      if (v.sky_source == SKY_MEASURED) {
        ++result.measured_lines;
        if (!v.decisive()) ++result.undecided_lines;
      }
    }
  }
}

namespace {

AssessmentResult run(db::Session& db, const std::optional<std::vector<int64_t>>& session_ids,
                     const std::optional<settings::AssessmentSettings>& given, const Progress& progress) {
  AssessmentResult result;
  // An empty list means no blocks and returns before anything is loaded, whereas no list at all
  // means the whole catalogue.
  if (session_ids && session_ids->empty()) return result;
  const settings::AssessmentSettings settings = given ? *given : settings::load(db);
  const std::vector<db::ObservingSite> sites = sites::all_sites(db);
  FilterDefinitions filters;
  for (db::FilterDefinition& definition : db::select<db::FilterDefinition>(db)) {
    std::string name = definition.raw_name;
    filters.emplace(std::move(name), std::move(definition));
  }
  BackgroundScores scores;
  // A frame without an entry here has no score and so cannot be ruled out as an outlier.
  for (const quality::FrameQuality& q : quality::frame_quality(db, quality::DEFAULT_OUTLIER_Z, session_ids)) {
    scores[q.frame_id] = q.background_z;
  }

  std::vector<db::ObservingSession> sessions;
  if (session_ids) {
    // The ids travel as one JSON parameter, so the statement does not grow with the list. A
    // repeated id still gives its block once, and an unknown one gives no row.
    Json ids = Json::array();
    for (const int64_t id : *session_ids) ids.push_back(id);
    sessions = db::select<db::ObservingSession>(db, "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id",
                                                {json_text(ids)});
  } else {
    sessions = db::select<db::ObservingSession>(db, "ORDER BY id");
  }
  const auto total = static_cast<int64_t>(sessions.size());
  int64_t done = 0;
  for (const db::ObservingSession& session : sessions) {
    assess_session(db, session, sites, settings, result, filters, scores);
    db::fault_points::reach("assessment-block-judged");
    // Reported after the block is done, also for blocks that were skipped or hold no lights, so
    // the count reaches `total`.
    if (progress) progress(++done, total, session.id, session.session_date.value_or(std::string()));
  }
  return result;
}

}  // namespace

AssessmentResult assess(db::Session& db, const std::optional<std::vector<int64_t>>& session_ids,
                        const std::optional<settings::AssessmentSettings>& settings, const Progress& progress) {
  return db::ownership::coordinated(db, run, session_ids, settings, progress);
}

}  // namespace corvane::assessment
