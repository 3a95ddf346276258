#pragma once
// Hand-built night retrospects for the night analysis dialog's tests: a computed night of
// 2024-01-10 whose window runs from noon to noon UTC, lines with their modelled windows and
// lights through named filters.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/night.hpp"

namespace corvane::test {

// Epoch ms of a UTC clock time on the night's evening (day 0) or the next morning (day 1).
inline int64_t utc(int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(2024, 1, 10).addDays(day), QTime(hour, minute, second), QTimeZone::utc())
      .toMSecsSinceEpoch();
}

// The Ha model window of the fixtures: 20:30 to 02:10 UTC, 340 minutes.
inline const night::Interval HA_WINDOW{utc(0, 20, 30), utc(1, 2, 10)};

class NightBuilder {
 public:
  NightBuilder() {
    night_.session_id = 7;
    night_.night = "2024-01-10";
    night_.project_name = "NGC 7000";
    night_.timezone = "Europe/Berlin";
    night::NightResult computed;
    computed.window_start_ms = utc(0, 12, 0);
    computed.window_end_ms = utc(1, 12, 0);
    night_.computed_night = computed;
  }
  explicit NightBuilder(retrospect::NightRetrospect night) : night_(std::move(night)) {}
  NightBuilder& zone(std::optional<std::string> timezone) {
    night_.timezone = std::move(timezone);
    return *this;
  }
  NightBuilder& uncomputed() {
    night_.computed_night.reset();
    return *this;
  }
  NightBuilder& titled(std::optional<std::string> project, std::optional<std::string> date) {
    night_.project_name = std::move(project);
    night_.night = std::move(date);
    return *this;
  }
  NightBuilder& line(const std::string& filter, const std::string& key, std::vector<night::Interval> window) {
    retrospect::LineRetrospect record;
    record.filter_name = filter;
    record.line = key;
    record.model_window = std::move(window);
    night_.lines.push_back(std::move(record));
    return *this;
  }
  // `count` lights through `filter` (absent: none), each from `start` for `seconds`, one after another.
  NightBuilder& frames(std::optional<std::string> filter, int count, int64_t start, int64_t seconds) {
    for (int i = 0; i < count; ++i) {
      retrospect::FrameRetrospect frame;
      frame.frame_id = static_cast<int64_t>(night_.frames.size()) + 1;
      frame.filter_name = filter;
      frame.start_ms = start + i * seconds * 1000;
      frame.end_ms = frame.start_ms + seconds * 1000;
      frame.exposure_seconds = static_cast<double>(seconds);
      night_.frames.push_back(std::move(frame));
    }
    return *this;
  }
  // One light from `start` to `end` (also empty or reversed).
  NightBuilder& frame(const std::string& filter, int64_t start, int64_t end) {
    retrospect::FrameRetrospect frame;
    frame.frame_id = static_cast<int64_t>(night_.frames.size()) + 1;
    frame.filter_name = filter;
    frame.start_ms = start;
    frame.end_ms = end;
    night_.frames.push_back(std::move(frame));
    return *this;
  }
  // A sky whose target stands at `altitude` from each sample time until the next.
  NightBuilder& sky(const std::vector<std::pair<int64_t, double>>& track) {
    night::SkyResult sky;
    for (const auto& [t, altitude] : track) sky.samples.push_back({.t = t, .altitude = altitude});
    night_.sky = sky;
    return *this;
  }
  const retrospect::NightRetrospect& get() const { return night_; }

 private:
  retrospect::NightRetrospect night_;
};

// The fixture night of the dialog: "Duo 7nm" carries Ha and OIII, "L" the broadband line.
inline retrospect::NightRetrospect dual_band_night() {
  return NightBuilder()
      .line("Duo 7nm", "Ha", {HA_WINDOW})
      .line("Duo 7nm", "OIII", {{utc(0, 22, 0), utc(1, 1, 0)}})
      .line("L", "RGB", {{utc(0, 19, 0), utc(0, 21, 0)}, {utc(1, 3, 0), utc(1, 4, 30)}})
      .frames("Duo 7nm", 8, utc(0, 20, 0), 600)
      .frames("L", 4, utc(0, 19, 30), 300)
      .get();
}

}  // namespace corvane::test
