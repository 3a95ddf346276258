/*
 * Checks a request to compare nights, models each night in its date range and sorts the nights
 * from best to worst. The request's constructor rejects bad input up front, and the evaluation
 * relies on that for its lookups. Each night's band windows are reduced to one figure of usable
 * minutes, which leads the sort key together with usability. The result's readers depend on that
 * sorted order, so the nights must stay as rank_nights left them.
 */
#include "domain/planning/planning_rank.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::planning_rank {

using night::EvalFilter;
using night::Interval;

std::string_view to_text(BandCombination combination) {
  return combination == BandCombination::SEQUENTIAL ? "sequential" : "simultaneous";
}

// The exact inverse of to_text; other spellings or letter cases throw.
BandCombination combination_from_text(std::string_view text) {
  if (text == "simultaneous") return BandCombination::SIMULTANEOUS;
  if (text == "sequential") return BandCombination::SEQUENTIAL;
  throw ValueError(cat("'", text, "' is not a valid BandCombination"));
}

namespace {

// Malformed text has already thrown inside calendar_date, so only an invalid QDate or QDateTime
// gets the message here.
QDate request_date(std::string_view field, const planning_model::DateInput& value) {
  const std::optional<QDate> date = planning_model::calendar_date(field, value);
  if (!date)
    throw ValueError(cat(field, " must be a date or an ISO date string, got ", planning_model::date_kind(value)));
  return *date;
}

std::string band_keys(const std::vector<EvalFilter>& bands) {
  std::vector<std::string> keys;
  keys.reserve(bands.size());
  for (const EvalFilter& band : bands) keys.push_back(band.key);
  return join(keys, ", ");
}

}  // namespace

// place_of moves only the time zone out of the fields, so the body can still read the rest. Dates
// are parsed before the bands are checked, so a request with several mistakes reports a bad date
// first.
RankRequest::RankRequest(RankFields fields)
    : PlaceMembers(planning_model::place_of(fields)),
      settings_(fields.settings),
      focus_line_(std::move(fields.focus_line)) {
  start_ = request_date("start_date", fields.start_date);
  end_ = request_date("end_date", fields.end_date);
  bands_ = std::move(fields.bands);
  if (const auto* text = std::get_if<std::string>(&fields.combination))
    combination_ = combination_from_text(*text);
  else
    combination_ = std::get<BandCombination>(fields.combination);

  if (bands_.empty()) throw ValueError("at least one band is required to rank nights");
  // Counts each key once for two checks: duplicates here and the focus line below. Keys must be
  // unique because minutes_of returns the first match.
  std::map<std::string, int> seen;
  for (const EvalFilter& band : bands_) ++seen[band.key];
  std::vector<std::string> repeated;
  for (const auto& [key, count] : seen)
    if (count > 1) repeated.push_back(key);  // the map keeps them sorted
  if (!repeated.empty()) throw ValueError("duplicate band keys: " + join(repeated, ", "));
  // Guarantees that evaluate_night finds minutes for the focus line.
  if (focus_line_ && !seen.contains(*focus_line_))
    throw ValueError(cat("focus line '", *focus_line_, "' is not among the bands: ", band_keys(bands_)));
  // Tested before the length limit, so a reversed range is reported as reversed.
  if (end_ < start_)
    throw ValueError(cat("end_date ", planning_model::iso_date(end_), " precedes start_date ",
                         planning_model::iso_date(start_)));
  if (night_count() > MAX_NIGHTS)
    throw ValueError(cat(night_count(), " nights requested, at most ", MAX_NIGHTS, " can be ranked"));
}

std::vector<std::string> RankRequest::line_keys() const {
  std::vector<std::string> keys;
  keys.reserve(bands_.size());
  for (const EvalFilter& band : bands_) keys.push_back(band.key);
  return keys;
}

QDateTime NightRank::transit_utc() const { return *night::to_datetime(transit_ms); }

// Smaller keys rank higher, so minutes and altitude are negated. Usable nights come first, then
// more minutes, then a higher peak, then the earlier date. With 120 minutes each, a peak of 50
// degrees gives -50 and goes ahead of -40; a night without a peak gets infinity and goes last
// among equals.
NightRank::SortKey NightRank::sort_key() const {
  return {is_usable() ? 0 : 1, -usable_minutes,
          night_max_altitude_deg ? -*night_max_altitude_deg : std::numeric_limits<double>::infinity(),
          night_date.toJulianDay()};
}

std::optional<double> NightRank::minutes_of(std::string_view key) const {
  for (const auto& [line, minutes] : line_minutes)
    if (line == key) return minutes;
  return std::nullopt;
}

// Keeps the ranked order and the rank numbers given over all nights.
std::vector<NightRank> RankingResult::usable_nights() const {
  std::vector<NightRank> out;
  std::copy_if(nights.begin(), nights.end(), std::back_inserter(out), [](const NightRank& n) { return n.is_usable(); });
  return out;
}

// Usable nights sort ahead of the others, so if the first one is not usable, none is.
std::optional<NightRank> RankingResult::best() const {
  if (nights.empty() || !nights.front().is_usable()) return std::nullopt;
  return nights.front();
}

// Sorts a copy: the stored order, which best() relies on, stays as it is, and each night keeps its
// rank.
std::vector<NightRank> RankingResult::by_date() const {
  std::vector<NightRank> out = nights;
  std::sort(out.begin(), out.end(), [](const NightRank& a, const NightRank& b) { return a.night_date < b.night_date; });
  return out;
}

// Time covered by at least one window, counted once: 20:00 to 22:00 and 21:00 to 23:00 give 180
// minutes, not 240. The windows are pooled and sorted by start first, so that overlapping ones
// from different bands follow each other.
double union_minutes(const std::vector<std::vector<Interval>>& windows) {
  std::vector<Interval> all;
  for (const std::vector<Interval>& window : windows) all.insert(all.end(), window.begin(), window.end());
  std::stable_sort(all.begin(), all.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  // With no gap allowed, only intervals that overlap or touch become one.
  return night::duration_minutes(night::merge_segments(all, 0));
}

namespace {

// The highest target altitude at the grid instants inside astronomical night, edges included.
std::optional<double> night_peak(const night::NightResult& n, const night::TargetResult& target) {
  std::optional<double> peak;
  // Times and altitudes are read as pairs by index, so the shorter list sets the limit.
  const size_t count = std::min(n.times.size(), target.altitude.size());
  for (size_t i = 0; i < count; ++i) {
    const int64_t t = n.times[i];
    const bool inside = std::any_of(n.astronomical_night.begin(), n.astronomical_night.end(),
                                    [t](const Interval& dark) { return dark.start <= t && t <= dark.end; });
    // The first dark instant sets the peak whatever its value, so a target below the horizon all
    // night yields a negative altitude. Without a dark instant the result stays empty.
    if (inside && (!peak || target.altitude[i] > *peak)) peak = target.altitude[i];
  }
  return peak;
}

// Models the night once and asks for every band's window under that same sky. The rank number is
// left for rank_nights, since it depends on the other nights.
NightRank evaluate_night(const RankRequest& request, QDate date, const planning_model::NightModel& model) {
  const planning_model::ModelledNight modelled = planning_model::model_night(model, request.place(), date);
  NightRank rank;
  rank.night_date = date;
  std::vector<std::vector<Interval>> windows;
  windows.reserve(request.bands().size());
  for (const EvalFilter& band : request.bands()) {
    windows.push_back(model.window(modelled.sky, band, request.settings()));
    // One entry per band in request order; the constructor requires at least one band, so the list
    // is not empty when it is read below.
    rank.line_minutes.emplace_back(band.key, night::duration_minutes(windows.back()));
  }
  if (request.focus_line()) {
    rank.focused_minutes = rank.minutes_of(*request.focus_line());
    // A focus line decides alone, whatever the other bands or the combination give.
    rank.usable_minutes = *rank.focused_minutes;
  } else if (windows.size() == 1) {
    // With one band both combinations would give the same figure, so its minutes are taken
    // directly.
    rank.usable_minutes = rank.line_minutes.front().second;
  } else if (request.combination() == BandCombination::SIMULTANEOUS) {
    // The band with the fewest minutes sets the figure: totals of 200 and 150 give 150. It
    // compares the totals, not where the windows lie in the night.
    rank.usable_minutes = std::min_element(rank.line_minutes.begin(), rank.line_minutes.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->second;
  } else {
    // Bands taken in turn can use any time when at least one window is open.
    rank.usable_minutes = union_minutes(windows);
  }
  rank.night_max_altitude_deg = night_peak(modelled.night, modelled.target);
  rank.transit_ms = modelled.target.transit_ms;
  rank.transit_altitude_deg = modelled.target.transit_altitude;
  rank.astronomical_night_minutes = modelled.night.night_minutes;
  rank.moon_illumination = modelled.night.moon_illumination;
  return rank;
}

}  // namespace

RankingResult rank_nights(const RankRequest& request, const ProgressCallback& progress,
                          const planning_model::NightModel& model) {
  const std::vector<QDate> dates = request.night_dates();
  const int total = static_cast<int>(dates.size());
  std::vector<NightRank> nights;
  nights.reserve(dates.size());
  for (int i = 0; i < total; ++i) {
    // Reports before the work, so for three nights the callback sees 0, 1 and 2 done, not 3. An
    // empty callback is skipped.
    if (progress) progress(RankProgress{i, total, dates[static_cast<size_t>(i)]});
    nights.push_back(evaluate_night(request, dates[static_cast<size_t>(i)], model));
  }
  std::sort(nights.begin(), nights.end(),
            [](const NightRank& a, const NightRank& b) { return a.sort_key() < b.sort_key(); });
  // Ranks start at 1 and can be given only after the sort; nights that are not usable are numbered
  // too.
  for (size_t i = 0; i < nights.size(); ++i) nights[i].rank = static_cast<int>(i) + 1;
  return RankingResult{std::move(nights), request.line_keys(), request.focus_line(), request.combination()};
}

}  // namespace corvane::planning_rank
