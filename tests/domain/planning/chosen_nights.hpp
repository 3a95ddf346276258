#pragma once
// A night model of chosen figures for the planners' tests: per date the windows of each band
// (by key), the target's peak inside astronomical night (none: the night has none), and the sky
// samples, handed to the planners through their model seam. Each call is counted, and a hook
// runs before each night (to throw, or to hold the night while a test acts).

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/planning/planning_model.hpp"
#include "domain/sky/night.hpp"
#include "util/error.hpp"

namespace corvane::test {

struct ChosenNight {
  std::map<std::string, std::vector<night::Interval>> windows;  // by band key; absent: no window
  std::optional<double> peak = 45.0;
  double night_minutes = 300.0;
  double moon_illumination = 10.0;
  // Offsets from the window start in minutes, each with its light pollution (nl) and scattered
  // light (nl); none: a single dark sample at the window start.
  std::vector<std::tuple<int, double, double>> samples;
};

class ChosenNights {
 public:
  std::map<QDate, ChosenNight> nights;  // a date not listed has no window at all
  std::function<void(QDate)> before_night;
  std::atomic<int> night_calls{0}, target_calls{0}, sky_calls{0}, window_calls{0};

  // 12:00 UTC of the date: the window start of every chosen night.
  static int64_t noon(QDate date) { return QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(); }
  // An interval of the night from `from` to `to` hours after noon.
  static night::Interval hours(QDate date, double from, double to) {
    return {noon(date) + static_cast<int64_t>(from * 3'600'000), noon(date) + static_cast<int64_t>(to * 3'600'000)};
  }
  // A window of `minutes` minutes from 22:00 UTC.
  static std::vector<night::Interval> minutes(QDate date, double minutes) {
    if (minutes <= 0) return {};
    const int64_t start = noon(date) + 10 * 3'600'000;
    return {{start, start + static_cast<int64_t>(minutes * night::MINUTE_MS)}};
  }
  ChosenNight& on(QDate date) { return nights[date]; }
  const ChosenNight& at(QDate date) const {
    static const ChosenNight none{.peak = 45.0};
    const auto found = nights.find(date);
    return found == nights.end() ? none : found->second;
  }
  // The night whose 24-hour window holds the instant.
  static QDate night_of(int64_t instant) {
    return QDateTime::fromMSecsSinceEpoch(instant - 12 * 3'600'000, Qt::UTC).date();
  }

  planning_model::NightModel model() {
    planning_model::NightModel m;
    m.night = [this](double latitude, double longitude, QDate date, std::string_view) {
      ++night_calls;
      if (before_night) before_night(date);
      const ChosenNight& chosen = at(date);
      night::NightResult n;
      n.latitude = latitude;
      n.longitude = longitude;
      n.window_start_ms = noon(date);
      n.window_end_ms = n.window_start_ms + night::DAY_MS;
      // Three samples an hour apart; with a peak, all three lie in astronomical night.
      for (int k = 0; k < 3; ++k) n.times.push_back(n.window_start_ms + k * 3'600'000);
      if (chosen.peak) n.astronomical_night = {{n.times.front(), n.times.back()}};
      n.night_minutes = chosen.night_minutes;
      n.moon_illumination = chosen.moon_illumination;
      return n;
    };
    m.target = [this](const night::NightResult& n, double, double) {
      ++target_calls;
      const ChosenNight& chosen = at(night_of(n.window_start_ms));
      night::TargetResult t;
      const double peak = chosen.peak.value_or(30.0);
      t.altitude = {peak - 10.0, peak, peak - 5.0};
      t.transit_ms = n.times[1];
      t.transit_altitude = peak;
      return t;
    };
    m.sky = [this](const night::NightResult& n, const night::TargetResult&, double sqm) {
      ++sky_calls;
      const ChosenNight& chosen = at(night_of(n.window_start_ms));
      night::SkyResult sky;
      sky.sqm_zenith = sqm;
      if (chosen.samples.empty()) sky.samples.push_back(night::SkySample{.t = n.window_start_ms});
      for (const auto& [offset, lp, scattered] : chosen.samples)
        sky.samples.push_back(night::SkySample{.t = n.window_start_ms + offset * night::MINUTE_MS,
                                               .light_pollution_nl = lp,
                                               .scattered_nl = scattered});
      return sky;
    };
    m.window = [this](const night::SkyResult& sky, const night::EvalFilter& band, const night::WindowSettings&) {
      ++window_calls;
      const ChosenNight& chosen = at(night_of(sky.samples.front().t));
      const auto found = chosen.windows.find(band.key);
      return found == chosen.windows.end() ? std::vector<night::Interval>{} : found->second;
    };
    return m;
  }
};

}  // namespace corvane::test
