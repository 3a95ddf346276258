#pragma once
// What the planners share: the one night model they ask for every night (a seam whose default is
// exactly the night model's own calls, so a plan and the later review of the same night cannot
// disagree), the dates a request may be given in, and the blank rules of names. Pure values and
// functions, safe on any thread.

#include <QDate>
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/sky/night.hpp"

namespace corvane::planning_model {

// The per-night model the planners run: the night, the target's track, its sky and the window of
// one band. Tests that need chosen windows replace members; `standard_model()` is
// `compute_night`, `compute_target`, `compute_sky` and `worthwhile_segments` unchanged.
struct NightModel {
  std::function<night::NightResult(double latitude, double longitude, QDate night_date, std::string_view timezone)>
      night;
  std::function<night::TargetResult(const night::NightResult& night, double ra_deg, double dec_deg)> target;
  std::function<night::SkyResult(const night::NightResult& night, const night::TargetResult& target, double sqm)> sky;
  std::function<std::vector<night::Interval>(const night::SkyResult& sky, const night::EvalFilter& band,
                                             const night::WindowSettings& settings)>
      window;
};
const NightModel& standard_model();

// Where and at what a plan looks.
struct Place {
  double latitude = 0.0;   // degrees north
  double longitude = 0.0;  // degrees east
  double sqm = 0.0;        // zenith sky brightness, mag/arcsec²
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  std::optional<std::string> timezone;  // IANA; none places the window by mean solar time
  bool operator==(const Place&) const = default;
};

// The site and target members of every planning request, read as the request's own.
class PlaceMembers {
 public:
  explicit PlaceMembers(Place place) : place_(std::move(place)) {}
  double latitude() const { return place_.latitude; }
  double longitude() const { return place_.longitude; }
  double sqm() const { return place_.sqm; }
  double ra_deg() const { return place_.ra_deg; }
  double dec_deg() const { return place_.dec_deg; }
  const std::optional<std::string>& timezone() const { return place_.timezone; }
  const Place& place() const { return place_; }
  bool operator==(const PlaceMembers&) const = default;

 private:
  Place place_;
};
// The place of a request's fields (the time zone moved out of them).
template <class Fields>
Place place_of(Fields& fields) {
  return {fields.latitude, fields.longitude, fields.sqm, fields.ra_deg, fields.dec_deg, std::move(fields.timezone)};
}

// One night as the model gives it: each of the three computed once.
struct ModelledNight {
  night::NightResult night;
  night::TargetResult target;
  night::SkyResult sky;
};
ModelledNight model_night(const NightModel& model, const Place& place, QDate night_date);

// Handed to a run's progress callback before each night: `done` nights are computed, which is
// the 0-based index of `night_date`, the night about to be computed. Whatever the callback
// throws ends the run and reaches its caller unchanged.
struct NightProgress {
  int done = 0;
  int total = 0;
  QDate night_date;
  bool operator==(const NightProgress&) const = default;
};
using ProgressCallback = std::function<void(const NightProgress&)>;

// A night date as callers hand it: a date, a date-time (its own calendar date, no zone
// conversion) or "YYYY-MM-DD" text.
using DateInput = std::variant<QDate, QDateTime, std::string>;
// The calendar date. ValueError "{field} is not an ISO date: '{text}'" for text of another form
// or an impossible date; absent for an invalid QDate or QDateTime, which the caller refuses
// in its own words.
std::optional<QDate> calendar_date(std::string_view field, const DateInput& value);
// What an invalid value was ("invalid QDate", "invalid QDateTime"), for those words.
std::string date_kind(const DateInput& value);

// Every date from `start` to `end`, both included, ascending.
std::vector<QDate> dates_from(QDate start, QDate end);
// "YYYY-MM-DD".
std::string iso_date(QDate date);

// Runs of white space become one blank, the ends are trimmed.
std::string collapse_blanks(std::string_view text);

}  // namespace corvane::planning_model
