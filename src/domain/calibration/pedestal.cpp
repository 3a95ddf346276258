/*
 * Turns calibration rows into a level per channel with an uncertainty, a source, a state and a
 * written detail. Rows that fit the key's sensor, carry a finite background and are not excluded
 * are gathered into series of one frame type and exposure, and each series is reduced to medians.
 * Darks at the light's exposure settle the answer at once; otherwise the series become points, and
 * either a straight line through them or a single one of them gives it. The series hold pointers
 * into the caller's rows, so those must stay in place for the whole call.
 */
#include "domain/calibration/pedestal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "domain/assessment/quality.hpp"
#include "domain/calibration/matching.hpp"

namespace corvane::pedestal {

namespace {

using photometric_key::PhotometricKey;

// Floor for cases where the measured spread comes out as zero: a lone dark, darks that agree
// exactly, or a line through just two points.
constexpr double MIN_MEASURED_UNCERTAINTY = 0.05;
constexpr double MIN_SINGLE_UNCERTAINTY = 2.0;
constexpr double SINGLE_UNCERTAINTY_PER_SECOND = 0.05;
// Scales a median absolute deviation to the standard deviation it corresponds to for normally
// distributed values.
constexpr double MAD_TO_SIGMA = 1.4826;

// `name` is the key in a pedestal's levels, `member` the key in the stored record the value is
// read from.
struct Channel {
  std::string_view name;
  std::string_view member;
};
constexpr std::array<Channel, 4> CHANNELS{{{WHOLE_FRAME, "background"},
                                           {"r", "background_r"},
                                           {"g", "background_g"},
                                           {"b", "background_b"}}};

using detail::finite_member;

// Callers pass at least one value: `levels` tests for it, and a series is created together with
// its first record.
double median_of(std::vector<double> values) { return quality::detail::median(values); }

// One series: a frame type at one exposure, its records in reading order.
struct Group {
  std::string frame_type;
  double exposure = 0.0;
  // Borrowed from the rows given to `resolve_pedestal`, not owned.
  std::vector<const Json*> records;
};

// A series reduced to its medians. `count` serves the wording of the detail and is no weight in
// the fit.
struct Point {
  double exposure = 0.0;
  std::map<std::string, double, std::less<>> levels;
  size_t count = 0;
};

struct Line {
  double intercept = 0.0;
  double slope = 0.0;
  double residual = 0.0;  // population standard deviation about the line
};

// Least squares through points whose exposures are not all equal.
Line fit_line(const std::vector<double>& x, const std::vector<double>& y) {
  // `x` must not be empty, since the means divide by its size, and `y` is read at every index of
  // `x`.
  const double n = static_cast<double>(x.size());
  double mx = 0.0, my = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0.0, sxy = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  Line line;
  // Exposures 0, 60, 120 with levels 100, 106, 112 give sxx 7200 and sxy 720, so slope 0.1 and
  // intercept 100. With sxx zero the line lies flat at the mean instead of dividing by zero.
  line.slope = sxx > 0.0 ? sxy / sxx : 0.0;
  line.intercept = my - line.slope * mx;
  double sq = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double r = y[i] - (line.intercept + line.slope * x[i]);
    sq += r * r;
  }
  line.residual = std::sqrt(sq / n);
  return line;
}

std::string exclusion_note(const std::vector<std::string>& labels) {
  // The text brings its own separator and is empty when nothing was dropped, so callers append it
  // without a test.
  if (labels.empty()) return {};
  std::string joined;
  for (const std::string& l : labels) {
    if (!joined.empty()) joined += ", ";
    joined += l;
  }
  return "; left out " + joined + ", confirmed as not calibration";
}

// An English count for a stored detail: "1 dark", "20 darks".
std::string counted(size_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

Pedestal single_point(const Point& p, double exposure, const std::string& note) {
  Pedestal out;
  out.levels = p.levels;
  // A 60 s point used for a 300 s light gives 0.05 * 240 = 12; up to 40 s apart the floor of 2
  // holds.
  out.uncertainty = std::max(MIN_SINGLE_UNCERTAINTY, SINGLE_UNCERTAINTY_PER_SECOND * std::abs(exposure - p.exposure));
  out.source = std::string(SOURCE_SINGLE);
  out.detail = counted(p.count, "frame") + " at " + matching::number_text(p.exposure) +
               " s only; the dark current between " + matching::number_text(p.exposure) + " s and " +
               matching::number_text(exposure) + " s is not measured" + note;
  out.state = std::string(PEDESTAL_SINGLE);
  return out;
}

}  // namespace

std::optional<double> Pedestal::level(std::string_view channel) const {
  // The map's transparent comparator finds a string_view without building a string.
  if (auto it = levels.find(channel); it != levels.end()) return it->second;
  if (auto it = levels.find(WHOLE_FRAME); it != levels.end()) return it->second;
  return std::nullopt;
}

namespace detail {

std::optional<double> finite_member(const Json& record, std::string_view key) {
  const Json& value = record_json::member(record, key);
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<CalibrationRow> measured_calibration(db::Session& db) {
  std::vector<CalibrationRow> rows;
  // The id order carries through to the order of the series, so it decides ties between them and
  // the order in which excluded series are named.
  db.each(
      "SELECT instrument, gain, offset, set_temp_c, binning_x, read_mode, frame_type, exposure_seconds, quality"
      " FROM frame WHERE frame_type IN (?, ?, ?) AND quality IS NOT NULL ORDER BY id",
      {std::string(matching::DARK), std::string(matching::BIAS), std::string(matching::DARK_FLAT)},
      [&](const db::Row& row) {
        CalibrationRow r{.instrument = row.opt_text(0),
                         .gain = row.opt_real(1),
                         .offset = row.opt_real(2),
                         .set_temp_c = row.opt_real(3),
                         .binning = row.opt_integer(4),
                         .read_mode = row.opt_text(5),
                         .frame_type = row.text(6),
                         .exposure_seconds = row.opt_real(7)};
        try {
          r.quality = parse_json(row.text(8));
        } catch (const Error&) {
          // Text that is not JSON counts as no record.
        }
        rows.push_back(std::move(r));
      });
  return rows;
}

bool sensor_matches(const CalibrationRow& row, const PhotometricKey& key) {
  // Gain and offset get a tolerance of zero; only the set temperature has slack.
  return row.instrument == key.instrument && row.binning == key.binning && row.read_mode == key.read_mode &&
         matching::close_enough(row.gain, key.gain, 0.0) && matching::close_enough(row.offset, key.offset, 0.0) &&
         matching::close_enough(row.set_temp_c, key.set_temp_c, matching::TEMPERATURE_TOLERANCE_C);
}

std::map<std::string, double, std::less<>> levels(const std::vector<const Json*>& records) {
  std::map<std::string, double, std::less<>> out;
  for (const Channel& c : CHANNELS) {
    std::vector<double> values;
    for (const Json* r : records) {
      // Channels are judged separately: if three of five records hold a red value, the red median
      // comes from those three while the others use what they have.
      if (auto v = finite_member(*r, c.member)) values.push_back(*v);
    }
    if (!values.empty()) out.emplace(std::string(c.name), median_of(std::move(values)));
  }
  return out;
}

}  // namespace detail

std::optional<Pedestal> resolve_pedestal(const PhotometricKey& key, const std::vector<CalibrationRow>& rows,
                                         const exclusions::Exclusions* confirmed) {
  // A missing exposure counts as 0 s, here and for the rows below.
  const double exposure = key.exposure_seconds.value_or(0.0);

  std::vector<std::string> dropped;
  std::vector<Group> groups;
  bool any_sensor = false;
  for (const CalibrationRow& row : rows) {
    if (!detail::sensor_matches(row, key)) continue;
    any_sensor = true;
    // Asking for a finite background here gives every series a whole-frame level; the `at` and the
    // unchecked dereference in the dark route rely on it.
    if (!row.quality || !row.quality->is_object() || !finite_member(*row.quality, "background")) continue;
    const double at = row.exposure_seconds.value_or(0.0);
    // Tested after the background, so a series is named as left out only if it had a usable
    // measurement. The exposure is passed on as stored, so a missing one stays missing.
    if (confirmed && !confirmed->empty() &&
        exclusions::matches_exclusion(*confirmed, row.frame_type, row.instrument, row.gain, row.offset,
                                      row.set_temp_c, row.binning, row.read_mode, row.exposure_seconds)) {
      std::string label = row.frame_type + " at " + matching::number_text(at) + " s";
      if (std::find(dropped.begin(), dropped.end(), label) == dropped.end()) dropped.push_back(std::move(label));
      continue;
    }
    // Exposures are compared exactly: 300 s and 300.001 s make two series, and the tolerance comes
    // in only when darks are picked.
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const Group& g) { return g.frame_type == row.frame_type && g.exposure == at; });
    if (it == groups.end()) {
      groups.push_back({.frame_type = row.frame_type, .exposure = at});
      it = std::prev(groups.end());
    }
    it->records.push_back(&*row.quality);
  }
  if (!any_sensor || groups.empty()) return std::nullopt;
  const std::string note = exclusion_note(dropped);

  // Darks at the light's own exposure; of two within the tolerance the closer, the first on a tie.
  const Group* own = nullptr;
  for (const Group& g : groups) {
    if (g.frame_type != matching::DARK) continue;
    if (!matching::close_enough(g.exposure, exposure, matching::EXPOSURE_TOLERANCE_S)) continue;
    if (!own || std::abs(g.exposure - exposure) < std::abs(own->exposure - exposure)) own = &g;
  }
  if (own) {
    Pedestal out;
    out.levels = detail::levels(own->records);
    const double centre = out.levels.at(std::string(WHOLE_FRAME));
    std::vector<double> deviations;
    // Backgrounds 500, 502, 503 have the median 502 and deviations 2, 0, 1, whose median 1 gives
    // an uncertainty of 1.4826. Only the whole frame is used; the colour channels share the
    // result.
    for (const Json* r : own->records) deviations.push_back(std::abs(*finite_member(*r, "background") - centre));
    out.uncertainty = std::max(MIN_MEASURED_UNCERTAINTY, MAD_TO_SIGMA * median_of(std::move(deviations)));
    out.source = std::string(SOURCE_DARKS);
    out.detail = counted(own->records.size(), "dark") + " at " + matching::number_text(exposure) + " s" + note;
    out.state = std::string(PEDESTAL_MEASURED);
    return out;
  }

  std::vector<Point> points;
  // Series of all types become points, so bias and dark flats at one exposure give two, and each
  // weighs the same however many frames it holds.
  for (const Group& g : groups) points.push_back({g.exposure, detail::levels(g.records), g.records.size()});
  // Stable, so among series at one exposure the first met in the rows stays in front, where the
  // equal-exposure case below picks it up.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.exposure < b.exposure; });
  if (points.size() == 1) return single_point(points.front(), exposure, note);

  const double shortest = points.front().exposure;
  const double longest = points.back().exposure;
  // Points that all share one exposure give no slope: the first of them as a single exposure.
  if (shortest == longest) return single_point(points.front(), exposure, note);

  Pedestal out;
  double residual = 0.0;
  double extrapolated = 0.0;
  std::vector<double> x;
  for (const Point& p : points) x.push_back(p.exposure);
  for (const Channel& c : CHANNELS) {
    std::vector<double> y;
    for (const Point& p : points) {
      const auto it = p.levels.find(c.name);
      if (it == p.levels.end()) break;
      y.push_back(it->second);
    }
    // A channel is fitted only if every point has it, because `x` covers all points. One left out
    // here falls back to the whole-frame level in `Pedestal::level`.
    if (y.size() != points.size()) continue;
    const Line line = fit_line(x, y);
    out.levels.emplace(std::string(c.name), line.intercept + line.slope * exposure);
    // One uncertainty serves all channels, so the worst fit among them counts.
    residual = std::max(residual, line.residual);
    if (c.name == WHOLE_FRAME) extrapolated = std::abs(line.slope * (exposure - longest));
  }
  if (out.levels.empty()) return std::nullopt;
  // With a longest exposure of 60 s the limit is 180 s. A 300 s light on a slope of 0.1 then
  // carries at least 0.1 * 240 = 24; a light at exactly 180 s keeps the residual or the floor.
  const bool beyond = exposure > MAX_EXPOSURE_EXTRAPOLATION * longest;
  // A light shorter than the shortest point is outside too and is reported as extrapolated.
  const bool inside = shortest <= exposure && exposure <= longest;
  out.uncertainty = std::max(residual, beyond ? extrapolated : MIN_MEASURED_UNCERTAINTY);
  out.detail = "line through " + std::to_string(points.size()) + " calibration exposures (" +
               matching::number_text(shortest) + "-" + matching::number_text(longest) + " s)";
  if (beyond) {
    out.detail += "; " + matching::number_text(exposure) +
                  " s is well past the longest of them, so the whole extrapolated dark current is carried as "
                  "uncertainty rather than as knowledge";
  }
  out.detail += note;
  out.source = std::string(SOURCE_LINE);
  out.state = std::string(inside ? PEDESTAL_INTERPOLATED : PEDESTAL_EXTRAPOLATED);
  return out;
}

}  // namespace corvane::pedestal
