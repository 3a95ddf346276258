#pragma once
// A catalogue whose raw lights carry backgrounds generated from the night model itself: a site,
// a pointing, capture blocks across a lunation and lights whose channel backgrounds are a known
// pedestal plus a known number of ADU per nanolambert times the modelled sky, with noise. The
// fit then has a truth to meet.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/sky_measurement.hpp"
#include "domain/reference/sites.hpp"

namespace corvane::test {

// What the generated backgrounds rest on.
struct SkyTruth {
  double adu_per_nl = 0.5;
  double constant_adu = 150.0;  // per unit of airmass boost
  double pedestal = 500.0;      // whole frame; r, g, b lie 1, 2 and 3 ADU above
  double noise = 0.3;           // ADU, one sigma
};

// Nights of January 2024 from new moon past full moon, and evening capture times in UTC
// (the first in twilight).
inline const std::vector<std::string> LUNATION = {"2024-01-08", "2024-01-13", "2024-01-17",
                                                  "2024-01-21", "2024-01-25", "2024-01-29"};
inline const std::vector<std::string> EVENING = {"T16:40:00Z", "T18:30:00Z", "T20:30:00Z", "T22:30:00Z"};

inline Json pedestal_record(double level) {
  return Json{{"background", level}, {"background_r", level + 1.0}, {"background_g", level + 2.0},
              {"background_b", level + 3.0}};
}

class SkyTest : public CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    db::ObservingSite s{.name = "Garden", .latitude = 48.1, .longitude = 11.6, .sqm = 20.5,
                        .timezone = "Europe/Berlin"};
    db::insert(db(), s);
    site_id = s.id;
    project_id = project({.name = "M42", .ra = 83.82, .dec = -5.39});
  }

  void describe(const std::string& raw_name, const std::string& kind, std::optional<Json> lines = std::nullopt) {
    db::FilterDefinition d{.raw_name = raw_name, .kind = kind, .lines = std::move(lines)};
    db::insert(db(), d);
  }
  void describe_duo(const std::string& raw_name) {
    describe(raw_name, "dual",
             Json::array({Json{{"line", "Ha"}, {"bandwidth_nm", 7.0}}, Json{{"line", "OIII"}, {"bandwidth_nm", 7.0}}}));
  }
  int64_t night_at(const std::string& date, std::optional<int64_t> site = std::nullopt) {
    return block({.project_id = project_id, .session_date = date, .site_id = site ? site : site_id});
  }
  void darks(double exposure = 300.0, int count = 20) {
    add({.type = "dark", .count = count, .block = night_at("2024-02-01"), .exposure = exposure,
         .quality = pedestal_record(truth.pedestal)});
  }

  // One light per night and evening time, with `filter`; ids in insertion order.
  std::vector<int64_t> lights(const std::string& filter, const std::vector<std::string>& nights = LUNATION,
                              const std::vector<std::string>& times = EVENING) {
    std::vector<int64_t> ids;
    for (const std::string& date : nights) {
      const int64_t b = night_at(date);
      for (const std::string& time : times) {
        const auto added = add({.block = b, .filter = filter, .captured_at = date + time,
                                .quality = Json{{"background", 0.0}}});
        ids.insert(ids.end(), added.begin(), added.end());
      }
    }
    return ids;
  }

  // The weight the scattered light of a channel carries under the filter's bands.
  static double weight(const std::vector<night::EvalFilter>& bands, std::string_view channel) {
    const auto band = sky_measurement::detail::channel_band(bands, channel);
    return band ? band->weight : 0.0;
  }

  // Writes backgrounds generated from the night model into the lights; `colour` false writes
  // only the whole-frame background (a monochrome sensor).
  void generate(const std::vector<int64_t>& ids, const std::vector<night::EvalFilter>& bands, bool colour = true,
                double moon_scale = 1.0) {
    const auto terms = sky_measurement::archive_terms(db(), sites::all_sites(db()));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, truth.noise);
    for (const int64_t id : ids) {
      const auto it = terms.find(id);
      ASSERT_NE(it, terms.end()) << "no terms for light " << id;
      const sky_measurement::FrameTerms& t = it->second;
      const auto value = [&](std::string_view channel, double offset) {
        return truth.pedestal + offset + truth.constant_adu * t.airmass_boost +
               truth.adu_per_nl * weight(bands, channel) * (t.twilight_nl + moon_scale * t.moon_nl) + noise(random);
      };
      Json q{{"background", value("g", 2.0)}};
      if (colour) {
        q["background_r"] = value("r", 1.0);
        q["background_g"] = value("g", 2.0);
        q["background_b"] = value("b", 3.0);
      }
      db().exec("UPDATE frame SET quality = ? WHERE id = ?", {json_text(q), id});
    }
  }

  std::optional<Json> sky_measured(int64_t id) {
    return db::get<db::Frame>(db(), id)->sky_measured;
  }

  SkyTruth truth;
  int64_t site_id = 0;
  int64_t project_id = 0;
};

}  // namespace corvane::test
