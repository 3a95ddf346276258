/*
 * Supplies the default night calculations and the date and text helpers that the planners share. A
 * night is modelled as a chain: the night feeds the target's track, and both feed the sky, so the
 * three calls must run in that order. Date input is first read by calendar_date; when that yields
 * nothing, date_kind words the caller's message. Apart from the one constant model, no state is
 * kept between calls.
 */
#include "domain/planning/planning_model.hpp"

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::planning_model {

const NightModel& standard_model() {
  // Built on the first call and kept for the program's life, so the returned reference can serve
  // as a default argument.
  static const NightModel model{
      [](double latitude, double longitude, QDate night_date, std::string_view timezone) {
        return night::compute_night(latitude, longitude, night_date, timezone);
      },
      [](const night::NightResult& n, double ra_deg, double dec_deg) { return night::compute_target(n, ra_deg, dec_deg); },
      [](const night::NightResult& n, const night::TargetResult& target, double sqm) {
        return night::compute_sky(n, target, sqm);
      },
      [](const night::SkyResult& sky, const night::EvalFilter& band, const night::WindowSettings& settings) {
        return night::worthwhile_segments(sky, band, settings);
      }};
  return model;
}

ModelledNight model_night(const NightModel& model, const Place& place, QDate night_date) {
  ModelledNight out;
  // A missing time zone reaches the model as empty text.
  out.night = model.night(place.latitude, place.longitude, night_date, place.timezone.value_or(std::string()));
  out.target = model.target(out.night, place.ra_deg, place.dec_deg);
  out.sky = model.sky(out.night, out.target, place.sqm);
  return out;
}

std::optional<QDate> calendar_date(std::string_view field, const DateInput& value) {
  if (const auto* date = std::get_if<QDate>(&value)) {
    if (!date->isValid()) return std::nullopt;
    return *date;
  }
  if (const auto* time = std::get_if<QDateTime>(&value)) {
    if (!time->isValid()) return std::nullopt;
    return time->date();
  }
  const std::string& text = std::get<std::string>(value);
  try {
    return night::parse_night_date(text);
  } catch (const ValueError&) {
    throw ValueError(cat(field, " is not an ISO date: '", text, "'"));
  }
}

// Does not test validity itself: a valid QDate would also be called invalid, so ask only after
// calendar_date returned nothing.
std::string date_kind(const DateInput& value) {
  if (std::holds_alternative<QDate>(value)) return "invalid QDate";
  if (std::holds_alternative<QDateTime>(value)) return "invalid QDateTime";
  return "str";
}

std::vector<QDate> dates_from(QDate start, QDate end) {
  std::vector<QDate> out;
  if (start > end) return out;
  // daysTo leaves out one end, hence the plus one: 30 January to 2 February is 3 days apart but
  // gives 4 dates.
  out.reserve(static_cast<size_t>(start.daysTo(end) + 1));
  for (QDate day = start; day <= end; day = day.addDays(1)) out.push_back(day);
  return out;
}

std::string iso_date(QDate date) { return date.toString(Qt::ISODate).toStdString(); }

std::string collapse_blanks(std::string_view text) { return join(split(text), " "); }

}  // namespace corvane::planning_model
