// Suspect series and confirmed exclusions: the robust spread, series read from the stored pixel
// measurements (also measured from FITS files written here), the level and scatter tests, and
// the exclusion rows with their tolerant match.

#include <gtest/gtest.h>

#include <thread>

#include "db/errors.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/matching.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using exclusions::Series;
using exclusions::Suspect;
using Strings = std::vector<std::string>;

// The separators of the label and measurement texts, named once so that the expected strings below
// are put together from the same pieces.
const std::string DOT = " \u00b7 ";
const std::string PLUS_MINUS = " \u00b1 ";

// The series tests vary only the level. The noise stays at 3.0 and is not the spread of a series,
// which comes from how the levels of its frames differ.
Json background(double level) { return Json{{"background", level}, {"noise", 3.0}}; }

// A dark series of one sensor state with the given exposure, level, spread and frame count.
Series dark(double exposure, double level, double spread, int64_t frames = 5) {
  // The spread is in ADU, not a share of the level. Five frames is the default because a series of
  // four does not take part in the scatter test.
  return {.frame_type = "dark",
          .instrument = CAMERA,
          .gain = 100.0,
          .offset = 50.0,
          .set_temp_c = -10.0,
          .binning = 1,
          .exposure_seconds = exposure,
          .frames = frames,
          .level = level,
          .spread = spread};
}

// The spread is measured in up to three ways, each used when the one before it gives zero: the
// scaled median absolute deviation, the scaled interquartile range and the standard deviation.
TEST(RobustSpread, FallsBackWhenTheMedianDeviationIsZero) {
  // For {1, 2, 3, 4, 100} the median is 3 and the median deviation 1, giving 1.4826 despite the
  // outlier. In the quantised case the median deviation is 0 and the quartiles are 0 and 1. For
  // {5, 5, 5, 5, 9} both are zero; the mean is 5.8 and the variance 12.8 / 5 = 2.56, so the result
  // is 1.6.
  const struct {
    const char* name;
    std::vector<double> values;
    double expected;
  } cases[] = {
      {"none", {}, 0.0},
      {"one", {5.0}, 0.0},
      {"median absolute deviation", {1, 2, 3, 4, 100}, 1.4826},
      {"quantised: interquartile range", {0, 0, 0, 0, 1, 1, 1}, 1.0 / 1.349},
      {"one stray value: standard deviation", {5, 5, 5, 5, 9}, 1.6},
      {"all equal", {7, 7, 7}, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(exclusions::detail::robust_spread(c.values), c.expected, 1e-12) << c.name;
}

TEST(SeriesTexts, TakenLabelMeasurementAndSummary) {
  Series s = dark(20.0, 600.0, 3.0);
  s.first_captured = "2024-03-01T21:05:13+00:00";
  s.last_captured = "2024-03-01T22:40:59+00:00";
  // Seconds are cut off, not rounded, so 22:40:59 reads 22:40. The end leaves out its date when
  // both times fall on one day.
  EXPECT_EQ(s.taken(), "2024-03-01T21:05 to 22:40 UTC");
  s.last_captured = "2024-03-02T01:10:00+00:00";
  EXPECT_EQ(s.taken(), "2024-03-01T21:05 to 2024-03-02T01:10 UTC");
  // With one end unknown no period is given at all.
  s.last_captured = std::nullopt;
  EXPECT_EQ(s.taken(), "");

  // The label leaves out the offset and the binning, although the series has both.
  EXPECT_EQ(s.label(), "dark" + DOT + CAMERA + DOT + "20 s" + DOT + "gain 100" + DOT + "-10 \u00b0C");
  EXPECT_EQ(s.measurement(), "600.00" + PLUS_MINUS + "3.00 ADU from 5 frames");
  // The end time is put back because the full label includes the period.
  s.last_captured = "2024-03-01T22:40:59+00:00";
  EXPECT_EQ(exclusions::series_label(s),
            s.label() + " \u2014 600.00" + PLUS_MINUS + "3.00 ADU from 5 frames, taken 2024-03-01T21:05 to 22:40 UTC");
  // A series with no camera shows "?", and its absent gain and temperature are left out of the
  // label.
  const Series bias{.frame_type = "bias", .level = 0.0, .spread = 2.0};
  EXPECT_EQ(bias.label(), "bias" + DOT + "?" + DOT + "0 s");
  // A level of zero gives a relative spread of 0 instead of a division by zero.
  EXPECT_EQ(bias.relative_spread(), 0.0);

  const Suspect suspect{.series = s, .reasons = {"one", "two"}};
  EXPECT_EQ(suspect.summary(), exclusions::series_label(s) + ": one; two");
}

// Two separate tests run within one sensor state: a shorter exposure must not be brighter than a
// longer one, and no series may scatter far more than the others do.
TEST(Suspects, LevelAndScatterTests) {
  const Series d20 = dark(20.0, 600.0, 3.0);
  const Series d40 = dark(40.0, 520.0, 3.0);
  const Series d120 = dark(120.0, 900.0, 3.0);
  // The bias has exposure 0, which makes it shorter than every dark here and subject to the same
  // brightness test.
  const Series bias = [] {
    Series b = dark(0.0, 700.0, 3.0);
    b.frame_type = "bias";
    return b;
  }();
  // Its level of 5000 would dominate any comparison, but its gain of 0 makes it another sensor
  // state, so it is neither suspect nor compared with the others.
  Series other_sensor = dark(20.0, 5000.0, 3.0);
  other_sensor.gain = 0.0;

  // The message gives both levels with two decimals, so the expected text follows from the values
  // of d20 and d40.
  const std::string brighter = "brighter than its own 40 s series (600.00" + PLUS_MINUS + "3.00 against 520.00" +
                               PLUS_MINUS + "3.00 ADU), and dark current cannot be negative";
  struct Case {
    const char* name;
    std::vector<Series> series;
    std::vector<std::pair<double, Strings>> expected;  // exposure and reasons of each suspect
  };
  // In the first case 600 exceeds 520 by 80 ADU, well beyond 2 %, while 530 exceeds it by only 10,
  // less than 2 % of 520, which is 10.4. The scatter cases share one level, so the brightness test
  // stays silent: 123 / 1000 is 12.3 % against the usual 5 / 1000, or 0.50 %.
  const Case cases[] = {
      {"only the 20 s series is brighter than a longer one", {d120, d40, d20, other_sensor}, {{20.0, {brighter}}}},
      {"a lone series is never suspect", {d20, other_sensor}, {}},
      {"within the margin of 2 %", {dark(20.0, 530.0, 1.0), dark(40.0, 520.0, 1.0)}, {}},
      {"a bias brighter than a dark comes first",
       {d40, bias},
       {{0.0,
         {"brighter than its own 40 s series (700.00" + PLUS_MINUS + "3.00 against 520.00" + PLUS_MINUS +
          "3.00 ADU), and dark current cannot be negative"}}}},
      {"scatter far above the sensor's typical scatter",
       {dark(20.0, 1000.0, 5.0), dark(40.0, 1000.0, 5.0), dark(60.0, 1000.0, 123.0)},
       {{60.0,
         {"scatters 12.3% of its own level, against 0.50% across the rest of this sensor's calibration - a dark is "
          "the most repeatable frame a camera takes, so something reached the sensor"}}}},
      {"four frames never count for scatter",
       {dark(20.0, 1000.0, 5.0), dark(40.0, 1000.0, 5.0), dark(60.0, 1000.0, 123.0, 4)},
       {}},
      {"no scatter at all gives no finding",
       {dark(20.0, 1000.0, 0.0), dark(40.0, 1000.0, 0.0), dark(60.0, 1000.0, 0.0)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, Strings>> found;
    // The exposure is enough to tell which series was found, since no case has two suspects.
    for (const Suspect& s : exclusions::suspects(c.series)) {
      found.emplace_back(s.series.exposure_seconds, s.reasons);
    }
    EXPECT_EQ(found, c.expected);
  }

  const auto level = exclusions::suspects(std::vector<Series>{d20, d40, d120});
  ASSERT_EQ(level.size(), 1u);
  // Only the 40 s series is listed. The 120 s one is brighter than the 20 s one, as it should be,
  // and is no evidence against it.
  EXPECT_EQ(level[0].compared_with, std::vector<Series>{d40});
  // The same test in figures, for the interface to word.
  ASSERT_EQ(level[0].findings.size(), 1u);
  // The whole record is compared, so the fields of the scatter test must still hold their defaults
  // in a brightness finding.
  EXPECT_EQ(level[0].findings[0], (exclusions::Finding{.test = std::string(exclusions::FINDING_BRIGHTER),
                                                       .other_exposure_seconds = 40.0,
                                                       .level = d20.level,
                                                       .spread = d20.spread,
                                                       .other_level = d40.level,
                                                       .other_spread = d40.spread}));
  const std::vector<Series> chain{dark(20.0, 1000.0, 5.0), dark(40.0, 1000.0, 5.0), dark(60.0, 1000.0, 123.0)};
  const auto scatter = exclusions::suspects(chain);
  ASSERT_EQ(scatter.size(), 1u);
  // The comparison list holds the other series of the sensor and not the suspect itself.
  EXPECT_EQ(scatter[0].compared_with, (std::vector<Series>{chain[0], chain[1]}));
  ASSERT_EQ(scatter[0].findings.size(), 1u);
  EXPECT_EQ(scatter[0].findings[0].test, exclusions::FINDING_SCATTER);
  EXPECT_NEAR(scatter[0].findings[0].relative_spread, 0.123, 1e-9);
  EXPECT_NEAR(scatter[0].findings[0].typical_spread, 0.005, 1e-9);
}

// ---- Over the catalogue ---------------------------------------------------------------------

class SuspectSeries : public CalibrationTest {};

// Frames are grouped by type, sensor state and exposure across nights. The level is the median
// background, and frames without a usable measurement are left out rather than failing the read.
TEST_F(SuspectSeries, SeriesFromStoredMeasurements) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  const std::vector<double> levels{600, 602, 598, 601, 599};
  // The first three frames fall on the first night and the last two on the second. The levels have
  // the median 600 and deviations 0, 2, 2, 1, 1, whose median is 1, hence the spread of 1.4826
  // below.
  for (size_t i = 0; i < levels.size(); ++i) {
    add({.type = "dark",
         .block = i < 3 ? first : second,
         .exposure = 20.0,
         .captured_at = (i < 3 ? "2024-03-01T2" : "2024-03-02T0") + std::to_string(i) + ":05:00+00:00",
         .quality = background(levels[i])});
  }
  // One bias records 0.001 s and the next no exposure; both belong to one series at 0 s with the
  // median level 301.
  add({.type = "bias", .exposure = 0.001, .quality = background(300)});
  add({.type = "bias", .exposure = std::nullopt, .quality = background(302)});
  add({.type = "dark_flat", .instrument = std::nullopt, .exposure = std::nullopt, .quality = background(400)});
  add({.type = "flat", .exposure = 2.0, .quality = background(30000)});  // flats take no part
  add({.type = "light", .quality = background(2000)});
  add({.type = "dark", .exposure = 20.0});  // not measured
  // Records without a usable background are skipped, whatever they hold.
  const auto bad = add({.type = "dark", .count = 6, .exposure = 20.0, .quality = background(9999)});
  const char* records[] = {
      "[1, 2]",    "{\"noise\": 3}", "{\"background\": null}", "{\"background\": \"600\"}", "{\"background\": true}",
      "not json {"};
  for (size_t i = 0; i < bad.size(); ++i) {
    // Written with SQL because a Json value cannot hold text that is not JSON.
    db().exec("UPDATE frame SET quality = ? WHERE id = ?", {std::string(records[i]), bad[i]});
  }
  // Bytes that are no text, and a level beyond any number.
  const auto odd = add({.type = "dark", .count = 2, .exposure = 20.0, .quality = background(9999)});
  db().exec("UPDATE frame SET quality = x'00ff7b' WHERE id = ?", {odd[0]});
  db().exec("UPDATE frame SET quality = ? WHERE id = ?", {std::string("{\"background\": 1e999}"), odd[1]});

  const std::vector<Series> all = exclusions::series(db());
  // The dark flat, bias and dark series remain; flats, lights and unmeasured frames form none.
  ASSERT_EQ(all.size(), 3u);
  // No camera first, then by camera and exposure.
  EXPECT_EQ(all[0].frame_type, "dark_flat");
  // An absent exposure becomes 0.
  EXPECT_EQ(all[0].exposure_seconds, 0.0);
  // The dark flat was added without a capture block or a capture time, so it has neither nights
  // nor a period.
  EXPECT_EQ(all[0].nights, Strings{});
  EXPECT_EQ(all[0].taken(), "");
  const Series& bias = all[1];
  EXPECT_EQ(bias.frame_type, "bias");
  EXPECT_EQ(bias.exposure_seconds, 0.0);
  EXPECT_EQ(bias.frames, 2);
  EXPECT_EQ(bias.level, 301.0);
  const Series& d = all[2];
  EXPECT_EQ(d.frames, 5);
  EXPECT_EQ(d.level, 600.0);
  EXPECT_NEAR(d.spread, 1.4826, 1e-12);
  // Each night appears once, although the series has three frames from the first and two from the
  // second.
  EXPECT_EQ(d.nights, (Strings{"2024-03-01", "2024-03-02"}));
  EXPECT_EQ(d.first_captured, "2024-03-01T20:05:00+00:00");
  EXPECT_EQ(d.last_captured, "2024-03-02T04:05:00+00:00");
  // The bias at 301 lies below the dark at 600, and the dark flat has no camera in common with
  // them, so nothing contradicts anything.
  EXPECT_TRUE(exclusions::suspects(db()).empty());
}

// The page reads the pool and the series in one pass; both must be what their own reads give,
// with confirmed exclusions, unusable records, flats and lights measured, and series of one
// camera and exposure met in an order that differs from the frames' id order by type.
TEST_F(SuspectSeries, PoolAndSeriesInOnePassAreTheirOwnReads) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  add({.type = "bias", .exposure = 0.0, .captured_at = "2024-03-02T01:00:00+00:00", .quality = background(300)});
  // The types alternate from one id to the next at the same exposure, so a pass in id order keeps
  // switching between two series.
  for (int i = 0; i < 6; ++i) {
    add({.type = i % 2 ? "dark" : "dark_flat",
         .block = i < 3 ? first : second,
         .exposure = 20.0,
         .captured_at = "2024-03-0" + std::to_string(1 + i / 3) + "T2" + std::to_string(i) + ":00:00+00:00",
         .quality = background(600 + i)});
  }
  // The other gain makes this a series of its own beside the 20 s darks.
  add({.type = "dark", .gain = 0.0, .exposure = 20.0, .quality = background(700)});
  add({.type = "bias", .exposure = std::nullopt, .quality = background(302)});
  add({.type = "dark_flat", .instrument = std::nullopt, .exposure = std::nullopt, .quality = background(400)});
  add({.type = "flat", .block = first, .exposure = 2.0, .quality = background(30000)});
  add({.type = "light", .block = first, .quality = background(2000)});
  // These darks belong to the pool but carry no measurement, so they form no series. The one pass
  // must keep the two apart.
  add({.type = "dark", .count = 3, .exposure = 120.0});  // not measured
  const auto bad = add({.type = "dark", .count = 3, .exposure = 20.0, .quality = background(9999)});
  db().exec("UPDATE frame SET quality = ? WHERE id = ?", {std::string("not json {"), bad[0]});
  db().exec("UPDATE frame SET quality = x'00ff7b' WHERE id = ?", {bad[1]});
  db().exec("UPDATE frame SET quality = ? WHERE id = ?", {std::string("{\"background\": 1e999}"), bad[2]});
  const auto excluded = exclusions::series(db());
  // The expected series are the dark flat without a camera, the bias, the dark flat, and the dark
  // at each of the two gains. The check also makes the back() below valid.
  ASSERT_GE(excluded.size(), 5u);
  // A real confirmation is needed so that the pool has something to leave out; without it the
  // comparison would not exercise exclusions.
  exclusions::confirm_exclusion(db(), excluded.back(), "confirmed");

  const exclusions::Exclusions confirmed = exclusions::exclusions(db());
  const matching::PoolAndSeries both = matching::pool_and_series(db(), confirmed);
  // The pool read takes the confirmed exclusions, while the series read does not.
  EXPECT_EQ(both.pool, matching::pool(db(), confirmed));
  EXPECT_EQ(both.series, exclusions::series(db()));
  // A confirmed series is still listed among the series, so confirming one did not change their
  // number.
  EXPECT_EQ(both.series.size(), excluded.size());
}

// Writes real FITS files and catalogues them, so that the levels come from measured pixels and not
// from stored records.
class MeasuredDarks : public CalibrationTest {
 protected:
  void SetUp() override {
    CalibrationTest::SetUp();
    mount_ = root() / "darks";
    // The statement has no condition, so every storage location points at the test's folder and
    // the relative paths of the frames resolve there.
    db().exec("UPDATE storage_location SET last_known_mount = ?", {mount_.string()});
  }
  // Five dark files of one exposure around a level, written and catalogued.
  void series_on_disk(double exposure, double level) {
    const int64_t b = night("2024-03-01");
    for (int i = 0; i < 5; ++i) {
      // The exposure is part of the name, which keeps the files of one series from overwriting
      // those of another.
      const std::string name = "dark_" + matching::number_text(exposure) + "s_" + std::to_string(i) + ".fits";
      // Every pixel of a frame has the same value, and the five frames run from level - 2 to level
      // + 2. The series median is then the level itself and the spread 1.4826.
      write_image(mount_ / name, USHORT_IMG, {8, 8}, std::vector<double>(64, level - 2 + i));
      // The record is spelled out here because frame_of() sets no path, and the measurement has to
      // find the file.
      frame({.session_id = b,
             .relative_path = name,
             .file_name = name,
             .captured_at = "2024-03-01T21:0" + std::to_string(i) + ":00+00:00",
             .frame_type = "dark",
             .exposure_seconds = exposure,
             .gain = 100.0,
             .offset = 50.0,
             .set_temp_c = -10.0,
             .binning_x = 1,
             .instrument = CAMERA});
    }
  }
  std::filesystem::path mount_;
};

// The whole path from pixels to finding: write the files, measure them, then look for suspects
// among the stored results.
TEST_F(MeasuredDarks, TheBrighterShortSeriesIsFoundFromItsPixels) {
  series_on_disk(20.0, 600.0);
  series_on_disk(40.0, 520.0);
  series_on_disk(120.0, 900.0);
  const quality::MeasureResult measured = quality::measure_archive(db(), {"dark", "bias", "dark_flat"});
  // Three series of five files each.
  EXPECT_EQ(measured.measured, 15);

  const std::vector<Suspect> found = exclusions::suspects(db());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].series.exposure_seconds, 20.0);
  EXPECT_EQ(found[0].series.level, 600.0);
  // The spread reads 1.48 on both sides because both series were written with the same steps
  // around their level.
  EXPECT_EQ(found[0].reasons, Strings{"brighter than its own 40 s series (600.00" + PLUS_MINUS + "1.48 against 520.00" +
                                      PLUS_MINUS + "1.48 ADU), and dark current cannot be negative"});
  EXPECT_EQ(found[0].series.taken(), "2024-03-01T21:00 to 21:04 UTC");
}

class Exclusions : public CalibrationTest {
 protected:
  const Series series_ = dark(300.0, 600.0, 3.0);
  // Counts the table's rows directly. The exclusions read is keyed by series, so two rows of one
  // key would not show up there.
  int64_t rows() { return db().query_one("SELECT COUNT(*) FROM calibration_exclusion")->integer(0); }
};

// Confirming a series a second time updates the reason and notes of its row but keeps the id and
// the date of the first confirmation.
TEST_F(Exclusions, ConfirmKeepsOneRowAndWithdrawRemovesIt) {
  clock::set_source([] { return parse_iso("2025-01-10T08:00:00+00:00")->epoch_us; });
  const db::CalibrationExclusion first = exclusions::confirm_exclusion(db(), series_, "too bright");
  EXPECT_EQ(first.confirmed_at, "2025-01-10T08:00:00+00:00");
  EXPECT_EQ(first.exposure_seconds, 300.0);
  // The clock is moved on by a month so that an overwritten confirmation date would show.
  clock::set_source([] { return parse_iso("2025-02-11T09:00:00+00:00")->epoch_us; });
  const db::CalibrationExclusion second = exclusions::confirm_exclusion(db(), series_, "light leak", "lid off");
  // The clock source is shared beyond this test, so it has to be put back before later tests run.
  clock::reset_source();
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.reason, "light leak");
  EXPECT_EQ(second.notes, "lid off");
  EXPECT_EQ(second.confirmed_at, "2025-01-10T08:00:00+00:00");
  EXPECT_EQ(rows(), 1);
  const exclusions::Exclusions stored = exclusions::exclusions(db());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.begin()->first, exclusions::series_key(series_));
  EXPECT_EQ(stored.begin()->second, second);

  // Another series of the same sensor state keeps a row of its own.
  exclusions::confirm_exclusion(db(), dark(120.0, 0, 0), "");
  EXPECT_EQ(rows(), 2);
  // The result says whether anything was removed, so the second call on the same series returns
  // false. The 120 s row stays.
  EXPECT_TRUE(exclusions::withdraw_exclusion(db(), series_));
  EXPECT_FALSE(exclusions::withdraw_exclusion(db(), series_));
  EXPECT_EQ(rows(), 1);
}

TEST_F(Exclusions, WithdrawingRemovesEveryRowOfTheKey) {
  // The table has no unique constraint: a second row of one key must not keep the series out.
  exclusions::confirm_exclusion(db(), series_, "first");
  // Copies the confirmed row with all its key columns but without its reason, giving two rows for
  // the same series.
  db().exec(
      "INSERT INTO calibration_exclusion (frame_type, instrument, gain, offset, set_temp_c, binning,"
      " exposure_seconds, confirmed_at) SELECT frame_type, instrument, gain, offset, set_temp_c, binning,"
      " exposure_seconds, confirmed_at FROM calibration_exclusion");
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(exclusions::withdraw_exclusion(db(), series_));
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(exclusions::exclusions(db()).empty());
}

// A frame is covered when its type, camera, gain, binning and read mode agree with a key and its
// temperature and exposure are close to it.
TEST_F(Exclusions, FramesCoveredByAKey) {
  Series bias_series{.frame_type = "bias",
                     .instrument = CAMERA,
                     .gain = 100.0,
                     .offset = 50.0,
                     .set_temp_c = -10.0,
                     .binning = 1,
                     .exposure_seconds = 0.0};
  exclusions::confirm_exclusion(db(), series_, "");
  exclusions::confirm_exclusion(db(), bias_series, "");
  const exclusions::Exclusions keys = exclusions::exclusions(db());
  // At 300 s an exposure off by 0.04 s matches and one off by 0.06 s does not; half a degree
  // matches and 1.5 degrees does not. A missing binning is no wildcard, and neither is a read mode
  // the series lacks. A bias without exposure counts as 0 s, so it matches, as does 0.05 s, but
  // 0.1 s does not.
  const struct {
    const char* name;
    std::string type;
    std::optional<std::string> camera;
    std::optional<double> gain, offset, temp;
    std::optional<int64_t> binning;
    std::optional<std::string> mode;
    std::optional<double> exposure;
    bool expected;
  } cases[] = {
      {"the series itself", "dark", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 300.0, true},
      {"300.04 s", "dark", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 300.04, true},
      {"300.06 s", "dark", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 300.06, false},
      {"-10.5 °C", "dark", CAMERA, 100.0, 50.0, -10.5, 1, std::nullopt, 300.0, true},
      {"-11.5 °C", "dark", CAMERA, 100.0, 50.0, -11.5, 1, std::nullopt, 300.0, false},
      {"another gain", "dark", CAMERA, 101.0, 50.0, -10.0, 1, std::nullopt, 300.0, false},
      {"no binning", "dark", CAMERA, 100.0, 50.0, -10.0, std::nullopt, std::nullopt, 300.0, false},
      {"a read mode", "dark", CAMERA, 100.0, 50.0, -10.0, 1, "High Gain", 300.0, false},
      {"another camera", "dark", "QHY268M", 100.0, 50.0, -10.0, 1, std::nullopt, 300.0, false},
      {"a dark flat", "dark_flat", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 300.0, false},
      {"a bias without exposure", "bias", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, std::nullopt, true},
      {"a bias at 0.05 s", "bias", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 0.05, true},
      {"a bias at 0.1 s", "bias", CAMERA, 100.0, 50.0, -10.0, 1, std::nullopt, 0.1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        exclusions::matches_exclusion(keys, c.type, c.camera, c.gain, c.offset, c.temp, c.binning, c.mode, c.exposure),
        c.expected)
        << c.name;
    // With no exclusions stored nothing is covered, whichever frame is asked about.
    EXPECT_FALSE(exclusions::matches_exclusion(exclusions::Exclusions{}, c.type, c.camera, c.gain, c.offset, c.temp,
                                               c.binning, c.mode, c.exposure))
        << c.name;
  }
}

// A second session tries to write while the first still holds the catalogue. It must fail with
// CatalogueBusy and leave no row behind.
TEST_F(Exclusions, ARefusedWriteLeavesTheTableUnchanged) {
  add({.type = "dark"});  // this thread's session now holds the catalogue
  // Carries the exception out of the thread. One that escaped the thread's function would end the
  // whole program.
  std::exception_ptr error;
  std::thread other([&] {
    // The second session is created inside the thread and shares only the engine with this one.
    db::Session session(db().engine_ptr());
    try {
      exclusions::confirm_exclusion(session, series_, "too bright");
    } catch (...) {
      error = std::current_exception();
    }
  });
  // The join comes before `error` is read, so the two threads never touch it at the same time.
  other.join();
  // This has to stop the test when nothing was thrown, because rethrowing an empty exception
  // pointer is undefined.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), db::CatalogueBusy);
  EXPECT_EQ(rows(), 0);
}

}  // namespace
}  // namespace corvane::test
