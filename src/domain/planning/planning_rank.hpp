#pragma once
// Which nights of a coming range of at most 92 suit one target through one filter: every night
// is modelled once, each band's worthwhile minutes are derived from it, and the nights are put in
// one total order. Geometry and modelled sky only (no weather, no catalogue, no cache), so a
// ranking may run on any thread, beside other rankings and roadmaps.

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "domain/planning/planning_model.hpp"
#include "domain/sky/night.hpp"

namespace corvane::planning_rank {

// The most nights one request may span, both ends counted.
inline constexpr int MAX_NIGHTS = 92;

// How the bands of one request relate: one exposure through all of them at once (a night is only
// as good as its weakest band), or one band after another (every minute with at least one band
// worthwhile counts once).
enum class BandCombination { SIMULTANEOUS, SEQUENTIAL };
// "simultaneous", "sequential".
std::string_view to_text(BandCombination combination);
// ValueError "'<text>' is not a valid BandCombination" for any other text.
BandCombination combination_from_text(std::string_view text);

// What a caller fills to build a RankRequest.
struct RankFields {
  double latitude = 0.0;
  double longitude = 0.0;
  double sqm = 0.0;
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  planning_model::DateInput start_date;
  planning_model::DateInput end_date;  // the last night, included
  std::vector<night::EvalFilter> bands;
  std::optional<std::string> timezone;
  night::WindowSettings settings = night::DEFAULT_SETTINGS;
  std::optional<std::string> focus_line;  // the key of the one band that alone decides each night
  std::variant<BandCombination, std::string> combination = BandCombination::SIMULTANEOUS;
};

// An immutable, checked ranking request. Construction refuses with ValueError, in this order:
// "start_date is not an ISO date: '…'" (then end_date; "… must be a date or an ISO date string,
// got …" for an invalid date value), an unknown combination text, "at least one band is required
// to rank nights", "duplicate band keys: …", "focus line '…' is not among the bands: …",
// "end_date … precedes start_date …", "… nights requested, at most 92 can be ranked".
class RankRequest : public planning_model::PlaceMembers {
 public:
  explicit RankRequest(RankFields fields);

  QDate start_date() const { return start_; }
  QDate end_date() const { return end_; }
  const std::vector<night::EvalFilter>& bands() const { return bands_; }
  const night::WindowSettings& settings() const { return settings_; }
  const std::optional<std::string>& focus_line() const { return focus_line_; }
  BandCombination combination() const { return combination_; }

  int night_count() const { return static_cast<int>(start_.daysTo(end_)) + 1; }
  std::vector<std::string> line_keys() const;
  std::vector<QDate> night_dates() const { return planning_model::dates_from(start_, end_); }

  bool operator==(const RankRequest&) const = default;

 private:
  QDate start_;
  QDate end_;
  std::vector<night::EvalFilter> bands_;
  night::WindowSettings settings_;
  std::optional<std::string> focus_line_;
  BandCombination combination_ = BandCombination::SIMULTANEOUS;
};

using RankProgress = planning_model::NightProgress;
using ProgressCallback = planning_model::ProgressCallback;

// One night's figures.
struct NightRank {
  QDate night_date;  // the date of the night's evening
  // The highest target altitude on the model's grid inside astronomical night; absent when no
  // grid instant lies inside one.
  std::optional<double> night_max_altitude_deg;
  int64_t transit_ms = 0;  // as the target track gives it
  double transit_altitude_deg = 0.0;
  double astronomical_night_minutes = 0.0;
  double moon_illumination = 0.0;  // percent, at astronomical midnight
  std::vector<std::pair<std::string, double>> line_minutes;  // every band's window minutes, in band order
  std::optional<double> focused_minutes;  // the focus line's, absent without one
  double usable_minutes = 0.0;            // what the rank is built on
  int rank = 0;                           // from 1; 0 until a run assigns it

  // Usable first, more usable minutes, a higher night peak (a night without astronomical night
  // after every one with it), the earlier date.
  using SortKey = std::tuple<int, double, double, int64_t>;

  bool is_usable() const { return usable_minutes > 0.0; }
  QDateTime transit_utc() const;
  SortKey sort_key() const;
  // One band's minutes, absent for a key that was not ranked.
  std::optional<double> minutes_of(std::string_view key) const;
  bool operator==(const NightRank&) const = default;
};

struct RankingResult {
  std::vector<NightRank> nights;  // every night of the range in rank order, rank 1 first
  std::vector<std::string> line_keys;
  std::optional<std::string> focus_line;
  BandCombination combination = BandCombination::SIMULTANEOUS;

  std::vector<NightRank> usable_nights() const;
  // The first night when it is usable.
  std::optional<NightRank> best() const;
  // The nights in calendar order.
  std::vector<NightRank> by_date() const;
  bool operator==(const RankingResult&) const = default;
};

// Ranks every night of the request. `progress` is called on this thread before each night, in
// date order; whatever it throws ends the run and reaches the caller unchanged, as do the night
// model's errors: nothing partial is returned. `model` is the night model (tests choose windows).
RankingResult rank_nights(const RankRequest& request, const ProgressCallback& progress = {},
                          const planning_model::NightModel& model = planning_model::standard_model());

// The minutes covered by at least one of the windows, each minute once (touching intervals join).
double union_minutes(const std::vector<std::vector<night::Interval>>& windows);

}  // namespace corvane::planning_rank
