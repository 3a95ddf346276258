/*
 * Groups measured dark, bias and dark-flat frames into series, tests each series against others of
 * the same sensor state, and stores or removes a person's verdict on it. Catalogue rows are folded
 * by key into a median level and a robust scatter per series, and the tests compare those figures
 * without writing anything. A verdict is a table row carrying the same key as its series.
 * Confirming and withdrawing look that key up exactly, while matching a single frame against the
 * confirmed keys allows tolerances in temperature and exposure.
 */
#include "domain/calibration/exclusions.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "db/crud.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/calibration/matching.hpp"
#include "util/text.hpp"

namespace corvane::exclusions {

namespace {

// For normally distributed values sigma is about 1.4826 times the median absolute deviation, and
// the interquartile range is about 1.349 sigma. The first factor is therefore multiplied and the
// second divided by, which puts both estimates on the scale of a standard deviation.
constexpr double MAD_TO_SIGMA = 1.4826;
constexpr double IQR_TO_SIGMA = 1.349;

// "600.00 ± 3.00"
std::string level_and_spread(double level, double spread) {
  return format_fixed(level, 2) + " \u00b1 " + format_fixed(spread, 2);
}

// Works on its own copy, so the caller's vector keeps its order and contents whatever the median
// does with its argument.
double median_of(std::vector<double> values) { return quality::detail::median(values); }

// The p-th quantile of sorted values, interpolated between neighbours at p·(n−1).
double quantile(const std::vector<double>& sorted, double p) {
  // The list must not be empty, as size() - 1 would wrap around. With four values and p = 0.75 the
  // position is 2.25, so the result lies a quarter of the way from sorted[2] to sorted[3].
  const double position = p * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<size_t>(std::floor(position));
  // At p = 1 the lower index is already the last one; the clamp keeps the upper neighbour inside
  // the vector.
  const size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (position - static_cast<double>(below));
}

// Type, camera, binning and read mode must be equal, and an absent value equals only another
// absent one. The numeric settings go through close_enough, with zero tolerance for gain and
// offset.
bool covers(const SeriesKey& key, std::string_view frame_type, const std::optional<std::string>& instrument,
            std::optional<double> gain, std::optional<double> offset, std::optional<double> set_temp_c,
            std::optional<int64_t> binning, const std::optional<std::string>& read_mode, double exposure) {
  const auto& [type, camera, key_gain, key_offset, key_temp, key_binning, key_mode, key_exposure] = key;
  return type == frame_type && camera == instrument && key_binning == binning && key_mode == read_mode &&
         matching::close_enough(key_gain, gain, 0.0) && matching::close_enough(key_offset, offset, 0.0) &&
         matching::close_enough(key_temp, set_temp_c, matching::TEMPERATURE_TOLERANCE_C) &&
         matching::close_enough(key_exposure, exposure, matching::EXPOSURE_TOLERANCE_S);
}

// Rows of the table with exactly this key, in reading order.
std::vector<db::CalibrationExclusion> rows_of(db::Session& db, const SeriesKey& key) {
  // The whole table is read and compared here rather than filtered in SQL, where NULL = NULL is
  // not true. Comparing the tuples lets an absent gain match an absent gain. The comparison is
  // exact, without the tolerances of covers.
  std::vector<db::CalibrationExclusion> out;
  for (auto& row : db::select<db::CalibrationExclusion>(db, "ORDER BY id")) {
    if (row_key(row) == key) out.push_back(std::move(row));
  }
  return out;
}

// One series while its frames are read.
struct Collecting {
  // The set of nights removes duplicates and hands the dates over in ascending text order.
  Series series;
  std::vector<double> backgrounds;
  std::set<std::string> nights;
};

}  // namespace

namespace detail {

// Each estimate is used only when the one before it collapses to zero. For 600, 600, 600, 610, 620
// more than half the deviations are 0, so the quartiles 600 and 610 decide: 10 / 1.349 = 7.41. For
// 600, 600, 600, 600, 700 the quartiles agree too, and the standard deviation around the mean of
// 620 gives 40. Only identical values end at 0.0.
double robust_spread(std::vector<double> values) {
  const size_t n = values.size();
  if (n < 2) return 0.0;
  const double centre = median_of(values);
  std::vector<double> deviations;
  deviations.reserve(n);
  for (const double v : values) deviations.push_back(std::abs(v - centre));
  const double mad = median_of(std::move(deviations)) * MAD_TO_SIGMA;
  if (mad > 0.0) return mad;
  // The quantile function reads by position and needs ascending order.
  std::sort(values.begin(), values.end());
  const double iqr = (quantile(values, 0.75) - quantile(values, 0.25)) / IQR_TO_SIGMA;
  if (iqr > 0.0) return iqr;
  double mean = 0.0;
  for (const double v : values) mean += v;
  mean /= static_cast<double>(n);
  double squares = 0.0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(n));
}

}  // namespace detail

SensorKey Series::sensor_key() const { return {instrument, gain, offset, set_temp_c, binning, read_mode}; }

// The guard avoids dividing by a zero level, which would put an infinity or NaN into the scatter
// comparison.
double Series::relative_spread() const { return level == 0.0 ? 0.0 : spread / level; }

std::string Series::taken() const {
  // The stamps are cut by position: ten characters of date, sixteen up to the minute, and the time
  // of day from index 11. The length check below matters because substr throws when its start lies
  // beyond the end of the text.
  if (!first_captured || !last_captured) return {};
  const std::string& first = *first_captured;
  const std::string& last = *last_captured;
  if (first.substr(0, 10) == last.substr(0, 10)) {
    return first.substr(0, 16) + " to " + (last.size() > 11 ? last.substr(11, 5) : std::string()) + " UTC";
  }
  return first.substr(0, 16) + " to " + last.substr(0, 16) + " UTC";
}

// Offset, binning and read mode are left out, so two different series can carry the same label;
// the key tells them apart, not this text.
std::string Series::label() const {
  std::vector<std::string> parts{frame_type, instrument ? *instrument : std::string("?"),
                                 matching::seconds_text(exposure_seconds)};
  if (gain) parts.push_back("gain " + matching::number_text(*gain));
  if (set_temp_c) parts.push_back(matching::celsius_text(*set_temp_c));
  return join(parts, matching::SEPARATOR);
}

std::string Series::measurement() const {
  std::string out = level_and_spread(level, spread) + " ADU from " + std::to_string(frames) + " frames";
  const std::string when = taken();
  if (!when.empty()) out += ", taken " + when;
  return out;
}

std::string series_label(const Series& series) { return series.label() + " \u2014 " + series.measurement(); }

std::string Suspect::summary() const { return series_label(series) + ": " + join(reasons, "; "); }

// The field order must stay the same here and in row_key, since the two tuples are compared with
// each other. Gain, offset and temperature share one type, so swapping them in one place would
// still compile and confirmed rows would stop matching.
SeriesKey series_key(const Series& s) {
  return {s.frame_type, s.instrument, s.gain, s.offset, s.set_temp_c, s.binning, s.read_mode, s.exposure_seconds};
}

SeriesKey row_key(const db::CalibrationExclusion& r) {
  return {r.frame_type, r.instrument, r.gain, r.offset, r.set_temp_c, r.binning, r.read_mode, r.exposure_seconds};
}

namespace detail {

// series_of reads these columns by position, with the background at 8, the night at 9 and the
// capture time at 10, so both must change together. The LEFT JOIN keeps frames that have no
// session; they merely add no night.
query::Sql series_query() {
  // The background is taken out by the catalogue itself: a record that is not JSON, not an
  // object, or whose background is missing, null or not a number gives NULL. The nested test
  // keeps the JSON functions away from text that is not JSON, which they would refuse.
  return query::Sql(
      "SELECT f.frame_type, f.instrument, f.gain, f.offset, f.set_temp_c, f.binning_x, f.read_mode,"
      " f.exposure_seconds, " + std::string(BACKGROUND) + ", s.session_date, f.captured_at"
      " FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id"
      " WHERE f.frame_type IN (?, ?, ?) AND f.quality IS NOT NULL ORDER BY f.id",
      {std::string(matching::DARK), std::string(matching::BIAS), std::string(matching::DARK_FLAT)});
}

}  // namespace detail

std::vector<Series> series_of(std::span<const db::Row> rows) {
  // Groups stay in the order first met, and the map only holds each key's position in the vector.
  std::vector<Collecting> groups;
  std::map<SeriesKey, size_t> index;
  for (const db::Row& row : rows) {
    // Skipping comes before grouping, so a series without one usable background never appears and
    // `frames` counts measured frames only.
    if (row.is_null(8)) continue;
    const double value = row.real(8);
    if (!std::isfinite(value)) continue;
    Series s{.frame_type = row.text(0),
             .instrument = row.opt_text(1),
             .gain = row.opt_real(2),
             .offset = row.opt_real(3),
             .set_temp_c = row.opt_real(4),
             .binning = row.opt_integer(5),
             .read_mode = row.opt_text(6)};
    // Bias frames all get the same exposure whatever their header says, so differing short
    // exposures do not split them into several series. This has to happen before the key is built.
    s.exposure_seconds = s.frame_type == matching::BIAS ? BIAS_EXPOSURE_S : row.opt_real(7).value_or(0.0);
    const SeriesKey key = series_key(s);
    // The size taken before the push is the index the new group will get. The key is a separate
    // copy, so moving the series into the group leaves it intact.
    auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({.series = std::move(s)});
    Collecting& g = groups[it->second];
    g.backgrounds.push_back(value);
    if (auto night = row.opt_text(9)) g.nights.insert(std::move(*night));
    // Stamps are compared as text, which gives the earliest and latest only while they share one
    // format that sorts by time, such as ISO 8601.
    if (const auto stamp = row.opt_text(10)) {
      Series& into = g.series;
      if (!into.first_captured || *stamp < *into.first_captured) into.first_captured = stamp;
      if (!into.last_captured || *stamp > *into.last_captured) into.last_captured = stamp;
    }
  }

  std::vector<Series> out;
  out.reserve(groups.size());
  for (Collecting& g : groups) {
    Series s = std::move(g.series);
    s.frames = static_cast<int64_t>(g.backgrounds.size());
    // The level must be taken before the next line moves the backgrounds away.
    s.level = median_of(g.backgrounds);
    s.spread = detail::robust_spread(std::move(g.backgrounds));
    s.nights.assign(g.nights.begin(), g.nights.end());
    out.push_back(std::move(s));
  }
  std::stable_sort(out.begin(), out.end(), [](const Series& a, const Series& b) {
    // An empty optional orders before any value. Series equal in camera and exposure keep the
    // order in which they were first met, because the sort is stable.
    if (a.instrument != b.instrument) return a.instrument < b.instrument;  // no camera first
    return a.exposure_seconds < b.exposure_seconds;
  });
  return out;
}

std::vector<Series> series(db::Session& db) {
  const query::Sql sql = detail::series_query();
  return series_of(db.query(sql.text, sql.params));
}

std::vector<Suspect> suspects(db::Session& db, const std::optional<std::vector<Series>>& list) {
  // A list that is given but empty yields no suspects; only an absent list causes a read of the
  // catalogue.
  return list ? suspects(*list) : suspects(series(db));
}

std::vector<Suspect> suspects(const std::vector<Series>& all) {
  // The chains hold pointers into the caller's list, which stays unchanged during the call, so
  // sorting a chain moves no series. Dark, bias and dark-flat series of one sensor state share a
  // chain.
  std::vector<std::vector<const Series*>> chains;
  std::map<SensorKey, size_t> index;
  for (const Series& s : all) {
    auto [it, added] = index.try_emplace(s.sensor_key(), chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(&s);
  }

  std::vector<Suspect> out;
  for (auto& chain : chains) {
    // Both tests need a sibling, so a lone series cannot be judged.
    if (chain.size() < 2) continue;
    std::stable_sort(chain.begin(), chain.end(),
                     [](const Series* a, const Series* b) { return a->exposure_seconds < b->exposure_seconds; });
    std::vector<double> spreads;
    for (const Series* s : chain) {
      // Series of fewer than five frames have no say in the typical scatter, though they still
      // take part in the brightness test. If none qualifies, typical stays 0.0 and the scatter
      // test is off for the chain.
      if (s->frames >= MIN_FRAMES_FOR_SPREAD) spreads.push_back(s->relative_spread());
    }
    const double typical = spreads.empty() ? 0.0 : median_of(std::move(spreads));

    for (size_t i = 0; i < chain.size(); ++i) {
      const Series& s = *chain[i];
      Suspect found{.series = s};
      // Both tests can point to the same sibling, so each is added only if it is not listed yet.
      auto compare_with = [&](const Series& other) {
        if (std::find(found.compared_with.begin(), found.compared_with.end(), other) == found.compared_with.end()) {
          found.compared_with.push_back(other);
        }
      };
      for (size_t j = i + 1; j < chain.size(); ++j) {
        const Series& other = *chain[j];
        // The step must exceed both spreads together and also 2% of the level, so very small
        // spreads do not turn a slight difference into a finding. For 600 ± 3 against a longer
        // series of 560 ± 2 the margin is max(5, 12) = 12, and the step of 40 is reported. A step
        // equal to the margin is not.
        const double margin = std::max(s.spread + other.spread, s.level * MIN_SUSPICIOUS_LEVEL_STEP);
        if (s.level - other.level <= margin) continue;
        found.reasons.push_back("brighter than its own " + matching::number_text(other.exposure_seconds) +
                                " s series (" + level_and_spread(s.level, s.spread) + " against " +
                                level_and_spread(other.level, other.spread) +
                                " ADU), and dark current cannot be negative");
        found.findings.push_back({.test = std::string(FINDING_BRIGHTER),
                                  .other_exposure_seconds = other.exposure_seconds,
                                  .level = s.level,
                                  .spread = s.spread,
                                  .other_level = other.level,
                                  .other_spread = other.spread});
        compare_with(other);
      }
      const double relative = s.relative_spread();
      // Both limits must be passed. With a typical scatter of 0.4%, a series of 600 ± 30 scatters
      // 5%, above the 1% floor and above ten times typical, 4%. With a typical 0.05% the tenfold
      // limit is only 0.5%, so the floor decides.
      if (s.frames >= MIN_FRAMES_FOR_SPREAD && typical > 0.0 && relative > MIN_SUSPICIOUS_SPREAD &&
          relative > SPREAD_FACTOR * typical) {
        found.reasons.push_back("scatters " + format_fixed(relative * 100.0, 1) + "% of its own level, against " +
                                format_fixed(typical * 100.0, 2) +
                                "% across the rest of this sensor's calibration - a dark is the most repeatable"
                                " frame a camera takes, so something reached the sensor");
        found.findings.push_back(
            {.test = std::string(FINDING_SCATTER), .relative_spread = relative, .typical_spread = typical});
        // The typical value describes the whole chain, so every sibling is listed, including those
        // too short to count towards it.
        for (size_t j = 0; j < chain.size(); ++j) {
          if (j != i) compare_with(*chain[j]);
        }
      }
      if (!found.reasons.empty()) out.push_back(std::move(found));
    }
  }
  return out;
}

Exclusions exclusions(db::Session& db) {
  Exclusions out;
  // Ascending ids let a later row of the same key overwrite an earlier one. The key is copied out
  // before the assignment moves the row's contents.
  for (auto& row : db::select<db::CalibrationExclusion>(db, "ORDER BY id")) out[row_key(row)] = std::move(row);
  return out;
}

std::vector<SeriesKey> keys_of(const Exclusions& confirmed) {
  std::vector<SeriesKey> keys;
  keys.reserve(confirmed.size());
  for (const auto& [key, row] : confirmed) keys.push_back(key);
  return keys;
}

bool matches_exclusion(std::span<const SeriesKey> keys, std::string_view frame_type,
                       const std::optional<std::string>& instrument, std::optional<double> gain,
                       std::optional<double> offset, std::optional<double> set_temp_c, std::optional<int64_t> binning,
                       const std::optional<std::string>& read_mode, std::optional<double> exposure_seconds) {
  // An absent exposure becomes 0.0, the value series_of gives such frames, so both sides meet at
  // the same key.
  const double exposure = exposure_seconds.value_or(0.0);
  return std::any_of(keys.begin(), keys.end(), [&](const SeriesKey& key) {
    return covers(key, frame_type, instrument, gain, offset, set_temp_c, binning, read_mode, exposure);
  });
}

bool matches_exclusion(const Exclusions& keys, std::string_view frame_type,
                       const std::optional<std::string>& instrument, std::optional<double> gain,
                       std::optional<double> offset, std::optional<double> set_temp_c, std::optional<int64_t> binning,
                       const std::optional<std::string>& read_mode, std::optional<double> exposure_seconds) {
  const double exposure = exposure_seconds.value_or(0.0);
  // The map is scanned rather than searched by key, because a frame within tolerance of a key need
  // not equal it.
  return std::any_of(keys.begin(), keys.end(), [&](const auto& item) {
    return covers(item.first, frame_type, instrument, gain, offset, set_temp_c, binning, read_mode, exposure);
  });
}

db::CalibrationExclusion confirm_exclusion(db::Session& db, const Series& series, const std::string& reason,
                                           const std::optional<std::string>& notes) {
  // An existing row is updated instead of joined by a second one, so confirming twice leaves the
  // number of rows unchanged.
  std::vector<db::CalibrationExclusion> rows = rows_of(db, series_key(series));
  if (rows.empty()) {
    db::CalibrationExclusion row{.frame_type = series.frame_type,
                                 .instrument = series.instrument,
                                 .gain = series.gain,
                                 .offset = series.offset,
                                 .set_temp_c = series.set_temp_c,
                                 .binning = series.binning,
                                 .read_mode = series.read_mode,
                                 .exposure_seconds = series.exposure_seconds,
                                 .reason = reason,
                                 .notes = notes};
    db::insert(db, row);  // fills `confirmed_at` with now
    return row;
  }
  db::CalibrationExclusion row = std::move(rows.back());  // the row `exclusions` keeps for the key
  // Only these two fields change. Confirming again without notes therefore clears the earlier
  // ones.
  row.reason = reason;
  row.notes = notes;
  db::update(db, row);
  return row;
}

bool withdraw_exclusion(db::Session& db, const Series& series) {
  const std::vector<db::CalibrationExclusion> rows = rows_of(db, series_key(series));
  // A second row of one key (the table has no unique constraint) would keep the series excluded.
  for (const auto& row : rows) db::remove(db, row);
  return !rows.empty();
}

}  // namespace corvane::exclusions
