#pragma once
// Shared by the planning widget tests: instants from ISO texts, a hand-built night on the
// model's two-minute grid, a modelled night from Munich with its Ha and OIII windows, and
// subframe and line records built by hand.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/night.hpp"
#include "platform/fs.hpp"
#include "ui/kit_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {

// The program's German catalogue, installed while alive.
class GermanCatalogue {
 public:
  GermanCatalogue() {
    loaded_ = translator_.load(
        QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string()));
    EXPECT_TRUE(loaded_);
    QCoreApplication::installTranslator(&translator_);
  }
  ~GermanCatalogue() { QCoreApplication::removeTranslator(&translator_); }
  GermanCatalogue(const GermanCatalogue&) = delete;
  GermanCatalogue& operator=(const GermanCatalogue&) = delete;

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

inline int64_t ms(const char* iso) { return parse_iso(iso)->epoch_us / 1000; }

// A night of 24 hours from `start_ms` on the two-minute grid with the sun and the moon at the
// heights the functions give for each sample time; no twilight crossings, no night.
inline night::NightResult flat_night(int64_t start_ms, const std::function<double(int64_t)>& sun = {},
                                     const std::function<double(int64_t)>& moon = {}) {
  night::NightResult n;
  n.window_start_ms = start_ms;
  n.window_end_ms = start_ms + night::DAY_MS;
  for (int i = 0; i < night::SAMPLE_COUNT; ++i) {
    const int64_t t = start_ms + i * night::SAMPLE_STEP_MS;
    n.times.push_back(t);
    n.sun_altitude.push_back(sun ? sun(t) : -30.0);
    n.moon_altitude.push_back(moon ? moon(t) : -10.0);
  }
  n.astro_midnight_ms = start_ms + night::DAY_MS / 2;
  return n;
}

// NGC 7000 from Munich on the moonless night of 2025-09-20 (Europe/Berlin), with the Ha and the
// OIII window of a 7 nm dual-band filter.
struct ModelledNight {
  night::NightResult night;
  night::TargetResult target;
  night::SkyResult sky;
  std::vector<night::Interval> ha;
  std::vector<night::Interval> oiii;
};
inline const ModelledNight& munich_night() {
  static const ModelledNight modelled = [] {
    ModelledNight m;
    m.night = night::compute_night(48.14, 11.58, "2025-09-20", "Europe/Berlin");
    m.target = night::compute_target(m.night, 314.7, 44.3);
    m.sky = night::compute_sky(m.night, m.target, 21.3);
    m.ha = night::worthwhile_segments(m.sky, night::line_filter("Ha", 7.0));
    m.oiii = night::worthwhile_segments(m.sky, night::line_filter("OIII", 7.0));
    return m;
  }();
  return modelled;
}

// A light of `seconds` from `start_ms`, with its per-line verdicts (line, usable).
inline retrospect::FrameRetrospect subframe(int64_t id, const std::string& name, int64_t start_ms, double seconds,
                                            std::optional<std::string> filter,
                                            std::initializer_list<std::pair<const char*, bool>> verdicts = {},
                                            std::optional<std::string> status = std::nullopt) {
  retrospect::FrameRetrospect f;
  f.frame_id = id;
  f.file_name = name;
  f.filter_name = std::move(filter);
  f.start_ms = start_ms;
  f.end_ms = start_ms + static_cast<int64_t>(seconds * 1000.0);
  f.exposure_seconds = seconds;
  for (const auto& [line, usable] : verdicts) f.line_verdicts.push_back({.line = line, .usable = usable});
  if (status) {
    f.status = *status;
    f.source = "talix_window";
  } else if (verdicts.size() > 0) {
    f.status = std::all_of(verdicts.begin(), verdicts.end(), [](const auto& v) { return !v.second; }) ? "excluded"
                                                                                                      : "included";
    f.source = "talix_window";
  }
  return f;
}

}  // namespace corvane::test
