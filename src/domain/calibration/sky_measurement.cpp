/*
 * Turns stored background levels of raw lights into sky brightness in magnitudes and writes them
 * back to the frame rows. `archive_terms` places each light in its modelled night and yields terms
 * by frame id; `calibrate_lights` groups the lights by photometric key and fits the channels of
 * each group against those terms; `run` then converts frame by frame with the group's fit, or
 * clears an old value where that fails. Terms, pedestal rows and exclusions must be complete
 * before the fit, and the fit before any frame is written, because one frame's result depends on
 * its whole group.
 */
#include "domain/calibration/sky_measurement.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::sky_measurement {

namespace {

// Serves as the start value for running extremes and as the error of a coefficient that could not
// be determined, which no relative limit accepts.
constexpr double INF = std::numeric_limits<double>::infinity();
// Scales a median absolute deviation to the standard deviation of normally distributed values, so
// `CLIP_SIGMA` can be read in sigmas.
constexpr double MAD_TO_SIGMA = 1.4826;
// Floor of the divisor when the pedestal's uncertainty is taken relative to the signal, so a
// signal barely above zero does not blow the ratio up without limit.
constexpr double MIN_ABOVE_PEDESTAL = 1e-9;

using Filters = std::map<std::string, db::FilterDefinition, std::less<>>;
using Bands = std::vector<night::EvalFilter>;

double median_of(std::vector<double> values) { return quality::detail::median(values); }

using detail::Light;
using detail::measured_lights;
using pedestal::detail::finite_member;

// Null and unparsable text both come back as nothing, so one bad record costs its own frame's
// backgrounds and does not stop the pass over the archive.
std::optional<Json> tolerant_json(const db::Row& row, size_t i) {
  if (row.is_null(i)) return std::nullopt;
  try {
    return parse_json(row.text(i));
  } catch (const Error&) {
    return std::nullopt;  // a stored value that is not JSON carries nothing
  }
}

std::string background_key(std::string_view channel) { return cat("background_", channel); }

Filters filter_definitions(db::Session& db) {
  Filters out;
  for (db::FilterDefinition& d : db::select<db::FilterDefinition>(db)) {
    // The name is copied first because the record is moved into the same `emplace` call. If two
    // definitions share a raw name, the first one read stays, since `emplace` does not overwrite.
    std::string name = d.raw_name;
    out.emplace(std::move(name), std::move(d));
  }
  return out;
}

Bands bands_of(const Filters& filters, const std::optional<std::string>& filter) {
  // A light without a filter is looked up under the empty name, and a name without a definition
  // passes a null pointer on. Callers treat an empty result as a filter that is not described.
  const auto it = filters.find(filter.value_or(std::string()));
  return filters::bands_for_definition(it == filters.end() ? nullptr : &it->second);
}

// The project lights of one block as the terms need them: ids beside their capture moments.
struct TermLights {
  // Runs parallel to `moments`: entry k of both belongs to the same light, so they must be
  // appended together. `positions` has no such pairing and may be shorter.
  std::vector<int64_t> ids;
  std::vector<assessment::CaptureMoment> moments;
  std::vector<std::pair<double, double>> positions;  // of the block's raw lights, for its field centre
};

// Adds one entry to `out` for each light of the session that can be placed in its computed night.
// Any missing prerequisite (lights, site, night date, pointing) returns early and adds nothing;
// callers see that only as absent frame ids. The whole session shares one site, one date and one
// pointing, so the night is modelled once and each light only interpolates in it.
void add_terms(Terms& out, const db::ObservingSession& session, const TermLights& block,
               const std::vector<db::ObservingSite>& sites, db::Session& db, NightCache& cache) {
  const std::vector<assessment::CaptureMoment>& lights = block.moments;
  if (lights.empty()) return;
  const std::optional<sites::ResolvedSite> site = sites::resolve_site(session, sites);
  if (!site) return;
  const std::optional<std::string> label = assessment::night_date_for(session, lights);
  if (!label) return;
  const assessment::TargetPosition pointing =
      assessment::target_position(db, session, target_identification::median_pointing(block.positions));
  if (!pointing.ra_deg || !pointing.dec_deg) return;
  const std::string zone = site->timezone.value_or(std::string());

  const night::NightResult* nightp = nullptr;
  night::TargetResult target;
  night::SkyResult sky;
  // The three model calls share one handler because a refusal by any of them leaves the session
  // without terms. `nightp` points into the cache, so the cache has to outlive its use below.
  try {
    nightp = &cache.night(site->latitude, site->longitude, *label, zone);
    target = night::compute_target(*nightp, *pointing.ra_deg, *pointing.dec_deg);
    sky = night::compute_sky(*nightp, target, site->sqm);
  } catch (const ValueError&) {
    return;  // a stored site, date or pointing the model refuses: no computed night
  }
  const night::NightResult& nr = *nightp;
  const double zenith_nl = night::mag2nl(site->sqm);
  // `zenith_nl` divides the light pollution further down, so zero, negative and NaN values must
  // stop here; the negated comparison catches NaN as well. An empty sample list would make `size()
  // - 1` wrap around.
  if (sky.samples.empty() || !(zenith_nl > 0.0) || !std::isfinite(zenith_nl)) return;

  for (size_t k = 0; k < lights.size(); ++k) {
    const assessment::CaptureMoment& light = lights[k];
    if (!light.captured_at) continue;
    const auto moment = parse_iso(*light.captured_at);
    if (!moment) continue;
    // Rounds down to whole milliseconds also before 1970, where integer division would round
    // towards zero: -1500 µs divides to -1 with remainder -500, and the correction makes it -2.
    const int64_t ms = moment->epoch_us / 1000 - (moment->epoch_us % 1000 < 0 ? 1 : 0);
    // Both ends of the window count as inside. The test also keeps `offset` from being negative,
    // which the conversion to `size_t` below relies on.
    if (ms < nr.window_start_ms || ms > nr.window_end_ms) continue;
    const int64_t offset = ms - nr.window_start_ms;
    const size_t last = sky.samples.size() - 1;
    // Splits the offset into a sample index and the fraction of the way to the next sample: 2.5
    // steps into the window gives i = 2 and t = 0.5, halfway between samples 2 and 3.
    size_t i = static_cast<size_t>(offset / night::SAMPLE_STEP_MS);
    double t = static_cast<double>(offset % night::SAMPLE_STEP_MS) / static_cast<double>(night::SAMPLE_STEP_MS);
    // At or past the last sample there is nothing to interpolate towards, so the last sample is
    // used as it is.
    if (i >= last) {
      i = last;
      t = 0.0;
    }
    const night::SkySample& a = sky.samples[i];
    const night::SkySample& b = sky.samples[std::min(i + 1, last)];
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    // All four quantities are interpolated linearly in nanolamberts, not in magnitudes.
    // `airmass_boost` is a pure ratio: light pollution of 300 nL in the target's direction over a
    // zenith of 200 nL gives 1.5.
    FrameTerms terms{.frame_id = block.ids[k],
                     .airmass_boost = lerp(a.light_pollution_nl, b.light_pollution_nl) / zenith_nl,
                     .twilight_nl = lerp(a.twilight_nl, b.twilight_nl),
                     .moon_nl = lerp(a.moon_nl, b.moon_nl),
                     .predicted_nl = lerp(a.light_pollution_nl + a.scattered_nl, b.light_pollution_nl + b.scattered_nl),
                     .session_id = session.id};
    // One non-finite term would spoil the least squares of the entire group, so such a light is
    // left out here.
    if (!std::isfinite(terms.airmass_boost) || !std::isfinite(terms.twilight_nl) || !std::isfinite(terms.moon_nl) ||
        !std::isfinite(terms.predicted_nl)) {
      continue;
    }
    out[block.ids[k]] = terms;
  }
}

// The columns `night_date_for` and `is_project_light` read, of the frames of one session or all.
constexpr std::string_view TERM_COLUMNS =
    "SELECT id, session_id, frame_type, processing_origin, capture_purpose, captured_at, site_lon,"
    " frame_ra_deg, frame_dec_deg FROM frame";

// Reads the term columns into one reused frame, so a pass over the archive does not build and
// move a whole frame record per row; only project lights land in `blocks`. A position counts
// towards the field centre only where the centre's own rule takes the light: a raw science light.
void read_term_lights(db::Session& db, std::string_view sql, const db::Params& params,
                      std::unordered_map<int64_t, TermLights>& blocks) {
  db::Frame f;
  // The column numbers follow the order in `TERM_COLUMNS`, so a column added there must go at the
  // end or shift the indices here.
  db.each(sql, params, [&](const db::Row& row) {
    f.frame_type = row.opt_text(2);
    f.processing_origin = row.opt_text(3);
    f.capture_purpose = row.opt_text(4);
    if (!raw_data::is_project_light(f)) return;
    // The session id is dereferenced unchecked. Both callers' WHERE clauses rule out a null one,
    // and a new caller has to do the same.
    TermLights& block = blocks[*row.opt_integer(1)];
    block.ids.push_back(row.integer(0));
    block.moments.push_back({.captured_at = row.opt_text(5), .site_lon = row.opt_real(6)});
    const bool science = !f.capture_purpose || *f.capture_purpose == raw_data::PURPOSE_SCIENCE;
    if (science && !row.is_null(7) && !row.is_null(8)) block.positions.emplace_back(row.real(7), row.real(8));
  });
}

std::string percent(double fraction, int decimals) {
  return cat(format_fixed(round_half_even(fraction * 100.0, decimals), decimals), "%");
}

// Works through a series of gates, cheapest first: enough frames, a pedestal, a described filter,
// enough moonlight. The first that fails fills `reason_code` and `reason` and returns without
// channels, which is what makes the group unusable. Fields set before that point, such as
// `frames_in_night`, stay filled for reporting. The English reason also becomes the key under
// which `run` counts the skipped frames, so texts with differing numbers are counted apart.
GroupCalibration calibrate_group(const PhotometricKey& key, const std::vector<const Light*>& members,
                                 const Terms& terms, const std::vector<pedestal::CalibrationRow>& rows,
                                 const exclusions::Exclusions& confirmed, const Filters& filters) {
  GroupCalibration g{.key = key, .frames = static_cast<int64_t>(members.size())};
  std::set<int64_t> sessions;
  for (const Light* l : members) {
    // A session id of 0 is treated like no session; the set then delivers the ids sorted and
    // without duplicates.
    if (l->session_id && *l->session_id != 0) sessions.insert(*l->session_id);
  }
  g.session_ids.assign(sessions.begin(), sessions.end());

  std::vector<std::pair<const Light*, const FrameTerms*>> usable;
  for (const Light* l : members) {
    // The pointers reach into `terms` and the caller's lights, both of which stay unchanged while
    // the group is fitted.
    if (const auto it = terms.find(l->id); it != terms.end()) usable.emplace_back(l, &it->second);
  }
  g.frames_in_night = static_cast<int64_t>(usable.size());
  if (static_cast<int64_t>(usable.size()) < MIN_FRAMES) {
    g.reason_code = std::string(REASON_FEW_FRAMES);
    g.reason = cat("only ", usable.size(), " of ", members.size(), " frames sit in a computed night");
    return g;
  }
  g.pedestal = pedestal::resolve_pedestal(key, rows, &confirmed);
  if (!g.pedestal) {
    g.reason_code = std::string(REASON_NO_PEDESTAL);
    g.reason = "no darks, bias or dark flats for this camera at this gain, so the pedestal under the sky is unknown";
    return g;
  }
  const Bands bands = bands_of(filters, key.filter);
  if (bands.empty()) {
    g.reason_code = std::string(REASON_NOT_DESCRIBED);
    g.reason = std::string(SKIP_NOT_DESCRIBED);
    return g;
  }
  g.broadband = bands.front().broadband;

  double moon_min = INF, moon_max = -INF, scattered_max = -INF;
  std::vector<double> predicted;
  std::vector<std::array<double, 3>> design;
  for (const auto& [light, t] : usable) {
    moon_min = std::min(moon_min, t->moon_nl);
    moon_max = std::max(moon_max, t->moon_nl);
    scattered_max = std::max(scattered_max, t->scattered_nl());
    predicted.push_back(t->predicted_nl);
    // The column order is a contract with `Fit`: coefficient 0 belongs to the airmass boost, 1 to
    // twilight and 2 to the Moon.
    design.push_back({t->airmass_boost, t->twilight_nl, t->moon_nl});
  }
  const double span = moon_max - moon_min;
  g.moon_span_nl = span;
  const double median_sky = median_of(std::move(predicted));
  // Compares the swing of moonlight within the group with its typical predicted sky. A span of 30
  // nL over a median of 200 nL gives 0.15 and passes `MIN_MOON_SHARE`; a span of 8 nL gives 0.04
  // and ends the group below. The swing counts, not the level: constant moonlight, however bright,
  // gives the fit nothing to measure a slope from.
  g.moon_share = median_sky > 0.0 ? span / median_sky : 0.0;
  if (!std::isfinite(g.moon_share)) g.moon_share = 0.0;
  if (g.moon_share < MIN_MOON_SHARE) {
    g.reason_code = std::string(REASON_LITTLE_MOON);
    g.reason = cat("the moon only accounts for ", percent(g.moon_share, 1), " of this group's sky (",
                   format_fixed(round_half_even(span), 0),
                   " nL), which is too little to calibrate against. Twilight will not stand in for it: it is an "
                   "empirical term, not a standard");
    return g;
  }

  // Channels are fitted independently, so one that fails any test is passed over and the others
  // can still make the group usable.
  for (const std::string_view channel : CHANNELS) {
    const std::optional<detail::Band> band = detail::channel_band(bands, channel);
    if (!band) continue;
    const std::optional<double> level = g.pedestal->level(channel);
    if (!level) continue;
    std::vector<double> values;
    const std::string member = background_key(channel);
    for (const auto& [light, t] : usable) {
      const std::optional<double> bg = light->quality ? finite_member(*light->quality, member) : std::nullopt;
      // One usable frame without this background rules the channel out for the whole group: the
      // value list stays short and the size check below skips the channel. `design` has a row per
      // usable frame, so values with a gap would be paired with the wrong rows.
      if (!bg) break;
      values.push_back(*bg - *level);
    }
    if (values.size() != usable.size()) continue;
    const detail::Fit fit = detail::fit_channel(design, values);
    const double constant = fit.coefficients[0];
    const double moon = fit.coefficients[2];
    // Both coefficients must be positive, as more light cannot lower the background. The
    // comparisons are written negated so that NaN fails them too.
    if (!(moon > 0.0) || !(constant > 0.0)) continue;
    // With the limit of 0.2, a moon coefficient of 0.5 may carry an error of at most 0.1. The
    // infinite errors of an undetermined fit are rejected here as well.
    if (!(fit.errors[2] <= MAX_RELATIVE_ERROR * moon) || !(fit.errors[0] <= MAX_RELATIVE_ERROR * constant)) continue;
    // Dividing by the weight refers the conversion to unweighted nanolamberts: a moon coefficient
    // of 0.6 at weight 1.2 gives 0.5 ADU per nanolambert. The error is divided likewise, so the
    // relative error is unchanged. `constant_adu` stays undivided because the site's glow is not
    // weighted by wavelength.
    g.channels.push_back({.channel = std::string(channel),
                          .wavelength_nm = band->wavelength_nm,
                          .weight = band->weight,
                          .adu_per_nanolambert = moon / band->weight,
                          .adu_per_nanolambert_error = fit.errors[2] / band->weight,
                          .constant_adu = constant,
                          .constant_adu_error = fit.errors[0],
                          .twilight_ratio = fit.coefficients[1] / moon,
                          .frames = fit.kept_count(),
                          .rms_adu = fit.rms,
                          .moon_min_nl = moon_min,
                          .moon_max_nl = moon_max,
                          .scattered_max_nl = scattered_max});
  }
  if (g.channels.empty()) {
    g.reason_code = std::string(REASON_NO_CHANNEL_FIT);
    // The 20% is written out in the text, so it has to follow any change of `MAX_RELATIVE_ERROR`.
    g.reason = cat("the moon accounts for ", percent(g.moon_share, 0),
                   " of the sky here, but its coefficient still comes out to worse than 20% - nothing in this group "
                   "separates it from the twilight or from the airmass");
  }
  return g;
}

std::vector<GroupCalibration> calibrate_lights(const std::vector<Light>& lights, const Terms& terms,
                                               const Filters& filters, const std::vector<pedestal::CalibrationRow>& rows,
                                               const exclusions::Exclusions& confirmed) {
  // Keeps the keys in the order first met, since iterating the hash map would give no defined
  // order. The stable sort below puts large groups first and leaves groups of equal size in that
  // order, so the result is repeatable.
  std::vector<PhotometricKey> order;
  std::unordered_map<PhotometricKey, std::vector<const Light*>, photometric_key::PhotometricKeyHash> members;
  for (const Light& l : lights) {
    auto [it, added] = members.try_emplace(l.key);
    if (added) order.push_back(l.key);
    it->second.push_back(&l);
  }
  std::stable_sort(order.begin(), order.end(), [&](const PhotometricKey& a, const PhotometricKey& b) {
    return members.at(a).size() > members.at(b).size();
  });
  std::vector<GroupCalibration> out;
  out.reserve(order.size());
  for (const PhotometricKey& key : order) {
    out.push_back(calibrate_group(key, members.at(key), terms, rows, confirmed, filters));
  }
  return out;
}

// The measured lines of one frame; none when no line can be measured.
std::vector<LineSky> measure_frame(const Light& light, const FrameTerms& t, const GroupCalibration& g,
                                   const Bands& bands) {
  std::vector<LineSky> out;
  for (const night::EvalFilter& band : bands) {
    // A broadband filter is read from the green channel alone, while a line filter reads each line
    // from its own channel.
    const std::string_view channel = band.broadband ? std::string_view("g") : line_channel(band.key);
    const ChannelFit* fit = g.channel(channel);
    if (!fit) continue;
    const std::optional<double> bg =
        light.quality ? finite_member(*light.quality, background_key(channel)) : std::nullopt;
    const std::optional<double> level = g.pedestal->level(channel);
    if (!bg || !level) continue;
    const double above = *bg - *level;
    // A background at or below the pedestal holds no measurable sky and would have no finite
    // magnitude.
    if (!(above > 0.0)) continue;
    // Scales a line to the share of light its passband admits: a band a tenth as wide as
    // `V_WIDTH_NM` keeps 0.1. Measured and predicted values get the same factor, so their
    // difference in magnitudes does not depend on it.
    const double fraction = band.broadband ? 1.0 : band.bandwidth_nm / night::V_WIDTH_NM;
    const double measured_nl = above / fit->adu_per_nanolambert * fraction;
    // Only the scattered part is weighted by wavelength. With 300 nL predicted, 100 nL of it
    // scattered, and a factor of 0.8, the result is 200 + 80 = 280 nL before the bandwidth
    // fraction.
    const double predicted_nl = (t.predicted_nl - t.scattered_nl() + t.scattered_nl() * band.wave_f) * fraction;
    const double pedestal_term = g.pedestal->uncertainty / std::max(above, MIN_ABOVE_PEDESTAL);
    // Adds the two relative errors in quadrature, as independent ones: a fit error of 0.03 and a
    // pedestal term of 0.04 (2 ADU of uncertainty under 50 ADU of sky) make 0.05, about 0.054 mag.
    const double relative = std::sqrt(fit->relative_error() * fit->relative_error() + pedestal_term * pedestal_term);
    LineSky line{.line = band.key,
                 .channel = std::string(channel),
                 .in_band_mag = night::nl2mag(measured_nl),
                 .error_mag = MAG_PER_RELATIVE * relative,
                 .predicted_mag = night::nl2mag(predicted_nl)};
    if (!std::isfinite(line.in_band_mag) || !std::isfinite(line.error_mag) || !std::isfinite(line.predicted_mag)) {
      continue;
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Reads everything into memory first, then walks the lights once and either writes or withdraws
// each one's measurement.
SkyResult run(db::Session& db, std::vector<GroupCalibration>* handed_out) {
  SkyResult result;
  const std::vector<db::ObservingSite> sites = sites::all_sites(db);
  const Filters filters = filter_definitions(db);
  const Terms terms = archive_terms(db, sites);
  const std::vector<Light> lights = measured_lights(db);
  std::vector<GroupCalibration> groups = calibrate_lights(
      lights, terms, filters, pedestal::detail::measured_calibration(db), exclusions::exclusions(db));
  std::unordered_map<PhotometricKey, const GroupCalibration*, photometric_key::PhotometricKeyHash> by_key;
  for (const GroupCalibration& g : groups) {
    // The map points into `groups`, so that vector must not grow, be sorted or be moved from until
    // the loop over the lights is done.
    by_key.emplace(g.key, &g);
    ++result.groups;
    if (g.usable()) ++result.groups_calibrated;
  }
  // One time stamp is taken for the whole run, so all rows it writes carry the same value.
  const std::string stamp = iso_utc_seconds(clock::now_us());
  std::map<std::optional<std::string>, Bands> described;

  // Counts the reason for each skipped light but touches the row only where a measurement is
  // stored, so `cleared` counts values actually removed. Both columns are emptied together to keep
  // the stamp from outliving its value.
  const auto withdraw = [&](const Light& light, const std::string& reason) {
    result.skip(reason);
    if (!light.has_measurement) return;
    db.exec("UPDATE frame SET sky_measured = NULL, sky_measured_at = NULL WHERE id = ?", {light.id});
    ++result.cleared;
  };

  // Rounded up: 5 lights give 3 and 4 give 2. Without lights the loop does not run and the fault
  // point is not reached.
  const size_t half = (lights.size() + 1) / 2;
  for (const Light& light : lights) {
    ++result.frames;
    // The body is a lambda called on the spot so that its early returns end only this light's
    // handling; the fault point check after it still runs for every light.
    [&] {
      const auto git = by_key.find(light.key);
      if (git == by_key.end()) return withdraw(light, std::string(SKIP_NO_GROUP));
      const GroupCalibration& g = *git->second;
      if (!g.usable() || !g.pedestal) return withdraw(light, g.reason);
      const auto tit = terms.find(light.id);
      // A usable group can still contain lights without terms, because the fit needs only
      // `MIN_FRAMES` of them placed in a night.
      if (tit == terms.end()) return withdraw(light, std::string(SKIP_OUTSIDE_NIGHT));
      auto [bit, added] = described.try_emplace(light.key.filter);
      // Bands are worked out once per distinct filter and reused for its other lights.
      if (added) bit->second = bands_of(filters, light.key.filter);
      if (bit->second.empty()) return withdraw(light, std::string(SKIP_NOT_DESCRIBED));
      const std::vector<LineSky> measured = measure_frame(light, tit->second, g, bit->second);
      if (measured.empty()) return withdraw(light, std::string(SKIP_NO_CHANNEL));
      photometric_key::SkyMeasured record{.computed_at = stamp,
                                          .group = g.key.label(),
                                          .pedestal = g.pedestal->level(pedestal::WHOLE_FRAME).value_or(0.0),
                                          .pedestal_source = g.pedestal->source};
      for (const LineSky& line : measured) record.lines.push_back(line.as_record());
      db.exec("UPDATE frame SET sky_measured = ?, sky_measured_at = ? WHERE id = ?",
              {db::json_value(photometric_key::to_json(record)), stamp, light.id});
      ++result.frames_measured;
    }();
    if (static_cast<size_t>(result.frames) == half) db::fault_points::reach(FAULT_AFTER_HALF);
  }
  // Comes last because the loop still reads the groups through `by_key`. An exception before this
  // point leaves the caller's vector as it was.
  if (handed_out) *handed_out = std::move(groups);
  return result;
}

}  // namespace

std::string_view line_channel(std::string_view line) {
  for (const LineChannel& lc : LINE_CHANNEL) {
    if (lc.line == line) return lc.channel;
  }
  return {};
}

double ChannelFit::relative_error() const {
  if (adu_per_nanolambert == 0.0) return INF;
  return adu_per_nanolambert_error / adu_per_nanolambert;
}

double ChannelFit::implied_zenith_nl() const {
  if (adu_per_nanolambert == 0.0) return 0.0;
  // The airmass boost is 1 where the sky glows as at the zenith, so its coefficient is the zenith
  // glow in ADU: 100 ADU at 0.5 ADU per nanolambert gives 200 nL. The 0 returned for a zero
  // conversion is filtered out by `channel_agreement`.
  return constant_adu / adu_per_nanolambert;
}

const ChannelFit* GroupCalibration::channel(std::string_view name) const {
  for (const ChannelFit& fit : channels) {
    if (fit.channel == name) return &fit;
  }
  return nullptr;
}

std::optional<double> GroupCalibration::channel_agreement() const {
  std::vector<double> mags;
  for (const ChannelFit& fit : channels) {
    const double nl = fit.implied_zenith_nl();
    if (nl > 0.0 && std::isfinite(nl)) mags.push_back(night::nl2mag(nl));
  }
  if (mags.size() < 2) return std::nullopt;
  const auto [lo, hi] = std::minmax_element(mags.begin(), mags.end());
  return *hi - *lo;
}

// The difference is measured minus predicted, and magnitudes fall as brightness rises, so a
// negative value means a sky brighter than the model's.
photometric_key::MeasuredLine LineSky::as_record() const {
  return {.line = line,
          .channel = channel,
          .measured_mag = in_band_mag,
          .error_mag = error_mag,
          .predicted_mag = predicted_mag,
          .difference_mag = in_band_mag - predicted_mag};
}

// References stay valid while further nights are added, because `std::map` does not move its
// elements. Coordinates are compared exactly, so the slightest difference makes a new entry. If
// `compute_night` throws, nothing is stored and the next request computes again.
const night::NightResult& NightCache::night(double latitude, double longitude, const std::string& date,
                                            const std::string& zone) {
  const auto key = std::make_tuple(latitude, longitude, date, zone);
  if (const auto it = nights_.find(key); it != nights_.end()) return it->second;
  return nights_.emplace(key, night::compute_night(latitude, longitude, date, zone)).first->second;
}

Terms session_terms(db::Session& db, const db::ObservingSession& session, const std::vector<db::ObservingSite>& sites,
                    NightCache* cache) {
  std::unordered_map<int64_t, TermLights> blocks;
  read_term_lights(db, cat(TERM_COLUMNS, " WHERE session_id = ? ORDER BY id"), {session.id}, blocks);
  NightCache own;
  Terms out;
  // Indexing creates an empty block when the session has no project lights, and `add_terms`
  // returns at once for that. The local cache stands in when the caller shares none.
  add_terms(out, session, blocks[session.id], sites, db, cache ? *cache : own);
  return out;
}

// Reads all lights in one query and hands them out by session, sharing one cache so that sessions
// at the same site and date compute their night once. Lights whose session id has no session row
// get no terms.
Terms archive_terms(db::Session& db, const std::vector<db::ObservingSite>& sites) {
  std::unordered_map<int64_t, TermLights> lights;
  read_term_lights(db, cat(TERM_COLUMNS, " WHERE session_id IS NOT NULL ORDER BY id"), {}, lights);
  NightCache cache;
  Terms out;
  for (const db::ObservingSession& session : db::select<db::ObservingSession>(db, "ORDER BY id")) {
    const auto it = lights.find(session.id);
    if (it == lights.end()) continue;
    add_terms(out, session, it->second, sites, db, cache);
  }
  return out;
}

std::vector<GroupCalibration> calibrate(db::Session& db, const std::optional<Terms>& terms) {
  return detail::calibrate(db, terms, pedestal::detail::measured_calibration(db), exclusions::exclusions(db));
}

SkyResult measure_sky(db::Session& db) {
  return db::ownership::coordinated(db, run, static_cast<std::vector<GroupCalibration>*>(nullptr));
}

SkyResult measure_sky(db::Session& db, std::vector<GroupCalibration>& groups) {
  return db::ownership::coordinated(db, run, &groups);
}

namespace detail {

// Broadband filters take the channel's wavelength from the fixed table; line filters take it from
// the first band whose line maps to the channel, so with two lines on red the earlier band
// decides. The wavelength is dereferenced unchecked, so each line in `LINE_CHANNEL` must be known
// to `line_wavelength`.
std::optional<Band> channel_band(const std::vector<night::EvalFilter>& bands, std::string_view channel) {
  if (bands.empty()) return std::nullopt;
  if (bands.front().broadband) {
    for (const ChannelWavelength& cw : BROADBAND_CHANNEL_NM) {
      if (cw.channel == channel) return Band{cw.nm, night::scattered_light_weight(cw.nm)};
    }
    return std::nullopt;
  }
  for (const night::EvalFilter& band : bands) {
    if (line_channel(band.key) == channel) return Band{*night::line_wavelength(band.key), band.wave_f};
  }
  // O III also lands on the blue pixels.
  if (channel == "b") {
    // Reached only when no band has blue as its own channel, so Hb takes precedence. The extra
    // blue fit gives `channel_agreement` a second channel to compare, while `measure_frame` still
    // reads O III from green.
    for (const night::EvalFilter& band : bands) {
      if (band.key == "OIII") return Band{*night::line_wavelength(band.key), band.wave_f};
    }
  }
  return std::nullopt;
}

std::vector<Light> measured_lights(db::Session& db, bool with_quality) {
  // Without the quality record a literal NULL takes its place in the list, so the column numbers
  // below hold in both cases. The filter on `quality` applies either way, so both calls return the
  // same lights.
  const query::Sql sql =
      query::Sql(cat("SELECT id, session_id, instrument, telescope, focal_length_mm, gain, offset, set_temp_c,"
                     " binning_x, read_mode, filter, exposure_seconds, ",
                     with_quality ? "quality" : "NULL", ", sky_measured IS NOT NULL FROM frame WHERE ")) +
      raw_data::raw_lights("frame") + query::Sql(" AND quality IS NOT NULL ORDER BY id");
  std::vector<Light> lights;
  db::Frame f;  // reused: only the key's columns are ever set
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    // Each field is assigned for every row, nulls included, so nothing carries over from the
    // previous light into the key.
    f.instrument = row.opt_text(2);
    f.telescope = row.opt_text(3);
    f.focal_length_mm = row.opt_real(4);
    f.gain = row.opt_real(5);
    f.offset = row.opt_real(6);
    f.set_temp_c = row.opt_real(7);
    f.binning_x = row.opt_integer(8);
    f.read_mode = row.opt_text(9);
    f.filter = row.opt_text(10);
    f.exposure_seconds = row.opt_real(11);
    lights.push_back({.id = row.integer(0),
                      .session_id = row.opt_integer(1),
                      .key = photometric_key::key_of(f),
                      .quality = tolerant_json(row, 12),
                      .has_measurement = row.integer(13) != 0});
  });
  return lights;
}

std::vector<GroupTotal> group_totals(const std::vector<Light>& lights) {
  std::vector<GroupTotal> groups;
  std::unordered_map<PhotometricKey, size_t, photometric_key::PhotometricKeyHash> index;
  for (const Light& light : lights) {
    // The map stores the position the group is about to take in the vector. Positions survive the
    // vector's growth, whereas pointers to its elements would not.
    const auto [it, added] = index.try_emplace(light.key, groups.size());
    if (added) groups.push_back({.key = light.key});
    GroupTotal& g = groups[it->second];
    ++g.frames;
    const double exposure = light.key.exposure_seconds.value_or(0.0);
    // A non-finite exposure still counts as a frame but is kept out of the sum, which it would
    // otherwise ruin for the group.
    if (std::isfinite(exposure)) g.seconds += exposure;
  }
  return groups;
}

std::vector<GroupCalibration> calibrate(db::Session& db, const std::optional<Terms>& terms,
                                        const std::vector<pedestal::CalibrationRow>& rows,
                                        const exclusions::Exclusions& confirmed, std::vector<GroupTotal>* totals) {
  const Filters filters = filter_definitions(db);
  const std::vector<Light> lights = measured_lights(db);
  if (totals) *totals = group_totals(lights);
  if (terms) return calibrate_lights(lights, *terms, filters, rows, confirmed);
  return calibrate_lights(lights, archive_terms(db, sites::all_sites(db)), filters, rows, confirmed);
}

int64_t Fit::kept_count() const { return static_cast<int64_t>(std::count(kept.begin(), kept.end(), true)); }

namespace {

// Solves the least squares over the kept rows only and leaves those rows in `xk`, from which the
// caller derives the errors. With no rows kept it returns zeros.
Eigen::Vector3d solve(const Eigen::MatrixX3d& x, const Eigen::VectorXd& y, const std::vector<bool>& kept,
                      Eigen::MatrixX3d& xk) {
  const auto n = static_cast<Eigen::Index>(std::count(kept.begin(), kept.end(), true));
  xk.resize(n, 3);
  Eigen::VectorXd yk(n);
  Eigen::Index r = 0;
  for (Eigen::Index i = 0; i < x.rows(); ++i) {
    if (!kept[static_cast<size_t>(i)]) continue;
    xk.row(r) = x.row(i);
    yk(r) = y(i);
    ++r;
  }
  if (n == 0) return Eigen::Vector3d::Zero();
  // The minimum-norm solution when the design is rank-deficient.
  return xk.completeOrthogonalDecomposition().solve(yk);
}

}  // namespace

// Alternates between solving and rejecting outliers, then solves once more on the final selection
// for coefficients, errors and scatter. `values` must hold one entry per row of `design`, in the
// same order.
Fit fit_channel(const std::vector<std::array<double, 3>>& design, const std::vector<double>& values) {
  const auto n = static_cast<Eigen::Index>(design.size());
  Eigen::MatrixX3d x(n, 3);
  Eigen::VectorXd y(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const auto& row = design[static_cast<size_t>(i)];
    x.row(i) << row[0], row[1], row[2];
    y(i) = values[static_cast<size_t>(i)];
  }
  Fit fit;
  fit.kept.assign(design.size(), true);
  Eigen::MatrixX3d xk;
  for (int pass = 0; pass < CLIP_PASSES; ++pass) {
    const Eigen::Vector3d coef = solve(x, y, fit.kept, xk);
    // Residuals are formed for all rows, not just the kept ones, so a row rejected in an earlier
    // pass can return once the fit has improved.
    const Eigen::VectorXd residuals = y - x * coef;
    std::vector<double> kept_residuals;
    for (Eigen::Index i = 0; i < n; ++i) {
      if (fit.kept[static_cast<size_t>(i)]) kept_residuals.push_back(residuals(i));
    }
    if (kept_residuals.empty()) break;
    const double centre = median_of(kept_residuals);
    std::vector<double> deviations;
    for (const double r : kept_residuals) deviations.push_back(std::abs(r - centre));
    // Median and absolute deviation are used because outliers hardly move them. A median deviation
    // of 2 ADU gives a spread of 2.9652, and rows more than 8.8956 ADU from the centre are
    // rejected.
    const double spread = MAD_TO_SIGMA * median_of(std::move(deviations));
    // When at least half the kept residuals equal the centre the spread can be zero, and clipping
    // would then reject every row that differs at all.
    if (!(spread > 0.0)) break;
    std::vector<bool> next(design.size());
    for (Eigen::Index i = 0; i < n; ++i) next[static_cast<size_t>(i)] = std::abs(residuals(i) - centre) <= CLIP_SIGMA * spread;
    // Checked before the new selection is adopted, so clipping never leaves fewer than
    // `MIN_FRAMES` rows. An unchanged selection means further passes would repeat the same result.
    if (std::count(next.begin(), next.end(), true) < MIN_FRAMES || next == fit.kept) break;
    fit.kept = std::move(next);
  }
  // Needed because the last pass may have changed `kept` after its solution was computed; it also
  // brings `xk` in line with the final selection.
  const Eigen::Vector3d coef = solve(x, y, fit.kept, xk);
  const auto k = xk.rows();
  double ss = 0.0;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!fit.kept[static_cast<size_t>(i)]) continue;
    const double r = y(i) - x.row(i).dot(coef);
    ss += r * r;
  }
  // Three fitted coefficients use up three degrees of freedom: 15 kept rows divide by 12. The
  // lower bound of 1 avoids dividing by zero or a negative number for three rows or fewer.
  const double variance = ss / static_cast<double>(std::max<Eigen::Index>(k - 3, 1));
  const Eigen::Matrix3d xtx = xk.transpose() * xk;
  const Eigen::FullPivLU<Eigen::Matrix3d> lu(xtx);
  for (int c = 0; c < 3; ++c) fit.coefficients[c] = coef(c);
  // If the terms do not vary independently, the normal matrix has no inverse and the coefficients
  // are not unique. Infinite errors mark that, and `calibrate_group` then drops the channel.
  if (k == 0 || !lu.isInvertible()) {
    for (double& e : fit.errors) e = INF;
  } else {
    const Eigen::Matrix3d covariance = variance * lu.inverse();
    // Rounding can push a variance just below zero, which would turn the square root into NaN.
    for (int c = 0; c < 3; ++c) fit.errors[c] = std::sqrt(std::max(covariance(c, c), 0.0));
  }
  // Uses the variance corrected for the fitted coefficients, so it comes out slightly larger than
  // a plain root mean square of the residuals.
  fit.rms = std::sqrt(variance);
  return fit;
}

}  // namespace detail

}  // namespace corvane::sky_measurement
