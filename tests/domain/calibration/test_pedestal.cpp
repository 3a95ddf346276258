// Sky pedestal: the three routes with their uncertainties and texts, confirmed exclusions left
// out and named, the sensor rule, monochrome records, and the catalogue read of the rows.

#include <gtest/gtest.h>

#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/pedestal.hpp"

namespace corvane::test {
namespace {

using pedestal::CalibrationRow;
using pedestal::Pedestal;
using photometric_key::PhotometricKey;
using Rows = std::vector<CalibrationRow>;

// The light that most tests ask a pedestal for. Camera, gain, offset, temperature and binning
// agree with the rows from series(), so a test that expects no match has to change one of them on
// purpose.
PhotometricKey light_key(double exposure = 300.0) {
  return {.instrument = CAMERA,
          .telescope = "RedCat 51",
          .focal_length_mm = 250.0,
          .gain = 100.0,
          .offset = 50.0,
          .set_temp_c = -10.0,
          .binning = 1,
          .filter = "L",
          .exposure_seconds = exposure};
}

Json colour(double level) {
  // Each channel lies a different step above the whole-frame level: 1 for red, 2 for green, 3 for
  // blue. A level taken from the wrong channel is then visible in the result.
  return Json{{"background", level}, {"background_r", level + 1.0}, {"background_g", level + 2.0},
              {"background_b", level + 3.0}};
}

// `count` frames of a type at an exposure whose whole-frame levels are level, level + step, ….
Rows series(const std::string& type, std::optional<double> exposure, double level, int count = 5,
            double step = 0.0) {
  // For example, level 500 with step 4 and five frames gives 500, 504, 508, 512 and 516. With the
  // default step of 0 the frames are identical and have no spread, and a count of 0 gives no rows.
  Rows rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({.instrument = CAMERA,
                    .gain = 100.0,
                    .offset = 50.0,
                    .set_temp_c = -10.0,
                    .binning = 1,
                    .frame_type = type,
                    .exposure_seconds = exposure,
                    .quality = colour(level + step * i)});
  }
  return rows;
}

// Keeps the order of its operands, which matters where two series share an exposure and the first
// one is used.
Rows operator+(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

exclusions::Exclusions excluding(const std::string& type, double exposure) {
  db::CalibrationExclusion row{.frame_type = type,
                               .instrument = CAMERA,
                               .gain = 100.0,
                               .offset = 50.0,
                               .set_temp_c = -10.0,
                               .binning = 1,
                               .exposure_seconds = exposure};
  // The key is derived from the row itself, so the two cannot disagree. The sensor values repeat
  // those of series(); the exclusion would not apply to its rows otherwise.
  return {{exclusions::row_key(row), row}};
}

TEST(Pedestal, DarksAtTheLightsOwnExposureAreMeasured) {
  // The darks are 0.02 s off the light's 300 s. They still count as its own exposure, and the text
  // gives the rounded value.
  const auto p = pedestal::resolve_pedestal(light_key(), series("dark", 300.02, 500.0, 20));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "measured");
  EXPECT_EQ(p->source, "darks");
  EXPECT_EQ(p->detail, "20 darks at 300 s");
  // Identical darks have no spread at all, so the uncertainty rests on its floor and does not
  // become zero.
  EXPECT_GE(p->uncertainty, 0.05);
  EXPECT_DOUBLE_EQ(p->levels.at(""), 500.0);
  // Levels are kept by channel name, with the empty name for the whole frame. Green is 502 because
  // colour() puts it 2 above.
  EXPECT_DOUBLE_EQ(*p->level("g"), 502.0);

  // The spread of the darks about their level is the uncertainty once above the floor.
  const auto scattered = pedestal::resolve_pedestal(light_key(), series("dark", 300.0, 500.0, 5, 4.0));
  ASSERT_TRUE(scattered);
  EXPECT_DOUBLE_EQ(scattered->levels.at(""), 508.0);
  // The levels 500 to 516 have the median 508. Their distances from it are 8, 4, 0, 4 and 8, whose
  // median is 4, and the factor 1.4826 turns that into the equivalent of a standard deviation,
  // about 5.93.
  EXPECT_NEAR(scattered->uncertainty, 1.4826 * 4.0, 1e-9);
}

TEST(Pedestal, OfTwoDarkSeriesWithinTheToleranceTheCloserWins) {
  // The series 0.04 s away comes first and the one 0.01 s away second, so distance has to decide
  // and not the order of the rows. The levels 600 and 500 show that the two are not mixed.
  const auto p = pedestal::resolve_pedestal(light_key(), series("dark", 300.04, 600.0, 3) +
                                                             series("dark", 299.99, 500.0, 4));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->detail, "4 darks at 300 s");
  EXPECT_DOUBLE_EQ(p->levels.at(""), 500.0);
}

TEST(Pedestal, BiasNeverStandsForDarksAtTheOwnExposure) {
  // The light's exposure equals that of the bias frames, so matching by exposure alone would call
  // this "measured". The frame type has to prevent that, and the bias serves only as a single
  // calibration point.
  const auto p = pedestal::resolve_pedestal(light_key(0.0), series("bias", 0.0, 500.0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "single exposure");
}

TEST(Pedestal, BracketingExposuresInterpolate) {
  // The slope is (560 - 512) / (600 - 120) = 0.1 per second, so 300 s gives 512 + 180 × 0.1 = 530.
  // Each channel gets a line of its own: blue runs 3 higher and ends at 533.
  const auto p = pedestal::resolve_pedestal(light_key(), series("dark", 120.0, 512.0) + series("dark", 600.0, 560.0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "interpolated");
  EXPECT_EQ(p->source, "calibration exposures");
  EXPECT_EQ(p->detail, "line through 2 calibration exposures (120-600 s)");
  EXPECT_NEAR(p->levels.at(""), 530.0, 1e-9);  // 0.1 ADU per second
  EXPECT_NEAR(*p->level("b"), 533.0, 1e-9);
  // Two points lie exactly on their line, so there is no residual and the floor remains.
  EXPECT_DOUBLE_EQ(p->uncertainty, 0.05);
}

TEST(Pedestal, FarBeyondTheLongestExposureTheExtrapolationIsUncertainty) {
  // The longest exposure is 60 s, so three times that is 180 s, and a light of 300 s lies beyond
  // the limit. The long text and the large uncertainty belong to this case only.
  const auto p = pedestal::resolve_pedestal(light_key(), series("bias", 0.0, 500.0) + series("dark", 60.0, 506.0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "extrapolated");
  EXPECT_NEAR(p->levels.at(""), 530.0, 1e-9);
  EXPECT_NEAR(p->uncertainty, 24.0, 1e-9);  // 0.1 ADU/s over the 240 s past 60 s
  EXPECT_EQ(p->detail,
            "line through 2 calibration exposures (0-60 s); 300 s is well past the longest of them, so the whole "
            "extrapolated dark current is carried as uncertainty rather than as knowledge");

  // A residual larger than the extrapolated term wins; within 3× the longest exposure it is
  // only the floor or the residual.
  const Rows bent = series("bias", 0.0, 500.0) + series("dark", 60.0, 540.0) + series("dark", 120.0, 520.0);
  // Here the longest exposure is 120 s and the limit 360 s, so 300 s is still within it. Only the
  // beginning of the text is compared.
  const auto p2 = pedestal::resolve_pedestal(light_key(), bent);
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->detail.rfind("line through 3 calibration exposures (0-120 s)", 0), 0u);
  EXPECT_EQ(p2->state, "extrapolated");
  // Points 500, 560, 505 at 0, 30, 60: slope 1/12, 20 ADU extrapolated, a residual of 27.1.
  const Rows wild = series("bias", 0.0, 500.0) + series("dark", 30.0, 560.0) + series("dark", 60.0, 505.0);
  const auto p3 = pedestal::resolve_pedestal(light_key(), wild);
  ASSERT_TRUE(p3);
  // The line gives 519.17, 521.67 and 524.17 at the three exposures, so the residuals are -19.17,
  // 38.33 and -19.17. The root of their mean square is about 27.1, with the sum divided by the 3
  // points and not by the degrees of freedom, and it exceeds the 20 extrapolated.
  EXPECT_NEAR(p3->uncertainty, std::sqrt(79350.0 / 108.0), 1e-9);
  const auto near = pedestal::resolve_pedestal(light_key(150.0), bent);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->state, "extrapolated");
  // An exact match, so the clause about being well past the longest exposure must be absent.
  EXPECT_EQ(near->detail, "line through 3 calibration exposures (0-120 s)");
  // Points 500, 540, 520 at 0, 60, 120: line 510 + 1/6 per s, residuals -10, 20, -10.
  EXPECT_NEAR(near->uncertainty, std::sqrt(600.0 / 3.0), 1e-9);
  // 510 + 150 / 6 = 535. The level comes from the fitted line and not from the nearest measured
  // point, which is 520.
  EXPECT_NEAR(near->levels.at(""), 535.0, 1e-9);
}

TEST(Pedestal, OneExposureOnlyIsASingleExposure) {
  const auto p = pedestal::resolve_pedestal(light_key(), series("dark", 60.0, 506.0, 7));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "single exposure");
  EXPECT_EQ(p->source, "single calibration exposure");
  EXPECT_DOUBLE_EQ(p->uncertainty, 12.0);
  // The level is taken over unchanged from 60 s. What the dark current would add up to 300 s is
  // covered by the uncertainty and not by a guess at the level.
  EXPECT_DOUBLE_EQ(p->levels.at(""), 506.0);
  EXPECT_EQ(p->detail, "7 frames at 60 s only; the dark current between 60 s and 300 s is not measured");

  // A dark and a dark-flat series at one exposure are two points without a slope: the first.
  const auto same = pedestal::resolve_pedestal(light_key(), series("dark_flat", 60.0, 520.0, 3) +
                                                                series("dark", 60.0, 506.0, 7));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->state, "single exposure");
  EXPECT_EQ(same->detail, "3 frames at 60 s only; the dark current between 60 s and 300 s is not measured");
}

TEST(Pedestal, ConfirmedExclusionsAreLeftOutAndNamed) {
  // The 60 s darks at 999 are far off the line through the other two series and would bend the
  // fit. Without them the slope is 60 / 600 = 0.1, which gives 530 at 300 s.
  const Rows rows = series("bias", 0.0, 500.0) + series("dark", 60.0, 999.0) + series("dark", 600.0, 560.0);
  const auto confirmed = excluding("dark", 60.0);
  const auto p = pedestal::resolve_pedestal(light_key(), rows, &confirmed);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "interpolated");
  EXPECT_NEAR(p->levels.at(""), 530.0, 1e-9);
  // The exposures listed are those really used, while the excluded series is named at the end, so
  // the reader can see why a series present in the catalogue had no part.
  EXPECT_EQ(p->detail,
            "line through 2 calibration exposures (0-600 s); left out dark at 60 s, confirmed as not calibration");

  // When the exclusion takes the last usable series, there is no pedestal at all; excluded frames
  // are not used as a last resort.
  EXPECT_FALSE(pedestal::resolve_pedestal(light_key(), series("dark", 60.0, 506.0), &confirmed));
  // Excluding the darks at the light's own exposure closes the direct route. The search then goes
  // on with the remaining 60 s series and does not end without a result.
  const auto own = excluding("dark", 300.0);
  const auto from_rest =
      pedestal::resolve_pedestal(light_key(), series("dark", 300.0, 530.0) + series("dark", 60.0, 506.0), &own);
  ASSERT_TRUE(from_rest);
  EXPECT_EQ(from_rest->state, "single exposure");
  EXPECT_TRUE(from_rest->detail.ends_with("; left out dark at 300 s, confirmed as not calibration"));
}

TEST(Pedestal, OnlyTheSameSensorStateServes) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*change)(CalibrationRow&);
  };
  const Case cases[] = {
      {"gain", [](CalibrationRow& r) { r.gain = 200.0; }},
      {"offset", [](CalibrationRow& r) { r.offset = std::nullopt; }},
      {"read mode", [](CalibrationRow& r) { r.read_mode = "High Gain"; }},
      {"binning", [](CalibrationRow& r) { r.binning = 2; }},
      {"camera", [](CalibrationRow& r) { r.instrument = "Other"; }},
      {"temperature 1.1 °C away", [](CalibrationRow& r) { r.set_temp_c = -11.1; }},
  };
  for (const Case& c : cases) {
    Rows rows = series("dark", 300.0, 500.0);
    // Each case changes one property of rows that would otherwise match, so a failure points to
    // that property. A missing offset does not match 50 either: no value is not a wildcard.
    for (CalibrationRow& r : rows) c.change(r);
    EXPECT_FALSE(pedestal::resolve_pedestal(light_key(), rows)) << c.name;
  }
  // 1.0 °C away still matches; telescope, filter and optics of the key do not matter.
  Rows rows = series("dark", 300.0, 500.0);
  // The tolerance includes its end: -9.0 is exactly 1.0 away from the key's -10.0 and still fits,
  // while the case above at 1.1 does not.
  for (CalibrationRow& r : rows) r.set_temp_c = -9.0;
  PhotometricKey other = light_key();
  other.telescope = std::nullopt;
  other.filter = "Ha";
  EXPECT_TRUE(pedestal::resolve_pedestal(other, rows));
}

TEST(Pedestal, MonochromeRecordsGiveOnlyTheWholeFrameLevel) {
  Rows rows = series("dark", 300.0, 500.0);
  // Replaces the colour records by ones with a whole-frame background and no channel values. The
  // noise entry must not turn into a level.
  for (CalibrationRow& r : rows) r.quality = Json{{"background", 500.0}, {"noise", 3.0}};
  const auto p = pedestal::resolve_pedestal(light_key(), rows);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->levels.size(), 1u);
  // Asking for a channel that was not measured gives the whole-frame level, so callers need no
  // special case for monochrome cameras.
  EXPECT_DOUBLE_EQ(*p->level("r"), 500.0);
  EXPECT_DOUBLE_EQ(*p->level(""), 500.0);
  // With no levels there is nothing to fall back on, so the result is empty and not zero.
  EXPECT_FALSE(Pedestal{}.level("r"));
}

TEST(Pedestal, RecordsWithoutABackgroundAreDropped) {
  Rows rows = series("dark", 300.0, 500.0, 2);
  // Two kinds of unusable record: a quality that is no object, and an object whose background is
  // text. Both frames are at the right exposure, so only their content can rule them out.
  rows[0].quality = Json::array({1, 2});
  rows[1].quality = Json{{"background", "high"}};
  EXPECT_FALSE(pedestal::resolve_pedestal(light_key(), rows));
  rows[1].quality = std::nullopt;
  // The added series has a count of 0 and contributes no rows, so the result must stay empty as
  // before.
  EXPECT_FALSE(pedestal::resolve_pedestal(light_key(), rows + series("dark", 60.0, 1.0, 0)));
}

class PedestalCatalogue : public CalibrationTest {};

TEST_F(PedestalCatalogue, MeasuredCalibrationReadsDarksBiasAndDarkFlatsWithAQuality) {
  const int64_t b = night("2024-03-01");
  // Two measured darks, of which the first is spoilt below, so one good dark is left for the final
  // check.
  add({.type = "dark", .count = 2, .block = b, .quality = colour(500.0)});
  add({.type = "dark", .block = b});  // no measurement
  // A bias without a stored exposure is still read, and the missing value is passed on as missing.
  add({.type = "bias", .block = b, .exposure = std::nullopt, .quality = colour(400.0)});
  add({.type = "dark_flat", .block = b, .exposure = 2.0, .quality = colour(410.0)});
  add({.type = "flat", .block = b, .filter = "L", .quality = colour(9000.0)});
  add({.type = "light", .block = b, .filter = "L", .quality = colour(900.0)});
  // The lowest id belongs to the first dark. Its quality is still not NULL, so the row counts as
  // measured for the query although its text cannot be parsed.
  db().exec("UPDATE frame SET quality = 'not json' WHERE id = (SELECT MIN(id) FROM frame)");

  const auto rows = pedestal::detail::measured_calibration(db());
  // Two darks, the bias and the dark flat. The dark without a measurement is left out, and so are
  // the flat and the light, although both have a quality.
  ASSERT_EQ(rows.size(), 4u);
  // A quality that cannot be parsed comes back empty instead of failing the whole read;
  // resolve_pedestal() then drops the row.
  EXPECT_FALSE(rows[0].quality);
  EXPECT_EQ(rows[1].frame_type, "dark");
  EXPECT_EQ(rows[2].frame_type, "bias");
  EXPECT_FALSE(rows[2].exposure_seconds);
  EXPECT_EQ(rows[3].frame_type, "dark_flat");
  EXPECT_EQ(rows[3].instrument, CAMERA);

  const auto p = pedestal::resolve_pedestal(light_key(), rows);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, "measured");
  // One dark and not two: the count covers the frames whose level was used, so the unreadable one
  // is not included.
  EXPECT_EQ(p->detail, "1 dark at 300 s");
}

}  // namespace
}  // namespace corvane::test
