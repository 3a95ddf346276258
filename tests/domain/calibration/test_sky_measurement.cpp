// Measured sky brightness: the clipped fit, the channel bands, group calibrations generated from
// the night model against their truth, the refusals with their reasons, the records written and
// withdrawn, the lock, and an interruption half way.

#include <gtest/gtest.h>

#include <thread>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/ownership.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/calibration/sky_fixture.hpp"
#include "domain/reference/filters.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using sky_measurement::GroupCalibration;
using Bands = std::vector<night::EvalFilter>;

// Checks the path from a filter's bands to a stored sky brightness, first in pieces and then as a
// whole. Bands are assigned to colour channels, a clipped fit finds the coefficients of each
// channel, and session terms supply the fit's inputs. The larger tests describe a filter, add
// darks and lights, and let the fixture generate backgrounds from a known truth; that setup has to
// come before calibrate, which judges the groups, and measure_sky, which also writes or withdraws
// the records. The last tests make sure that a busy catalogue or an interruption changes nothing.
Bands broadband() { return {night::broadband_filter()}; }
Bands duo() { return {night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0)}; }

TEST(SkyChannels, BroadbandChannelsTakeTheirRayleighWeights) {
  // The expected weights equal (550 / nm)^4: for red (550 / 620)^4 = 0.619, for green (550 /
  // 535)^4 = 1.117 and for blue (550 / 465)^4 = 1.957.
  const struct {
    const char* channel;
    double nm;
    double weight;
  } cases[] = {{"r", 620.0, 0.619}, {"g", 535.0, 1.117}, {"b", 465.0, 1.957}};
  for (const auto& c : cases) {
    const auto band = sky_measurement::detail::channel_band(broadband(), c.channel);
    ASSERT_TRUE(band) << c.channel;
    EXPECT_DOUBLE_EQ(band->wavelength_nm, c.nm);
    EXPECT_DOUBLE_EQ(round_half_even(band->weight, 3), c.weight) << c.channel;
  }
}

TEST(SkyChannels, LinesLandOnTheirChannelsAndOxygenAlsoOnBlue) {
  const auto r = sky_measurement::detail::channel_band(duo(), "r");
  const auto g = sky_measurement::detail::channel_band(duo(), "g");
  const auto b = sky_measurement::detail::channel_band(duo(), "b");
  ASSERT_TRUE(r && g && b);
  EXPECT_DOUBLE_EQ(r->wavelength_nm, *night::line_wavelength("Ha"));
  EXPECT_DOUBLE_EQ(g->wavelength_nm, *night::line_wavelength("OIII"));
  // Blue takes its weight from the same OIII line as green, so a dual band filter fills all three
  // channels.
  EXPECT_DOUBLE_EQ(b->weight, g->weight);
  // With Ha alone, green and blue have no line and yield no band, which callers must tell apart
  // from a band of weight zero.
  const Bands ha{night::line_filter("Ha", 7.0)};
  EXPECT_FALSE(sky_measurement::detail::channel_band(ha, "g"));
  EXPECT_FALSE(sky_measurement::detail::channel_band(ha, "b"));
  EXPECT_FALSE(sky_measurement::detail::channel_band({}, "r"));
  EXPECT_EQ(sky_measurement::line_channel("SII"), "r");
  EXPECT_EQ(sky_measurement::line_channel("Hb"), "b");
}

TEST(SkyFit, RecoversCoefficientsAndClipsAnOutlier) {
  std::vector<std::array<double, 3>> design;
  std::vector<double> values;
  for (int i = 0; i < 20; ++i) {
    // The periods 3 and 7 keep the twilight and moon columns independent of each other and of the
    // steady rise in boost, so all three coefficients can be told apart.
    const double boost = 1.0 + 0.1 * i, tw = (i % 3) * 5.0, moon = (i % 7) * 40.0;
    design.push_back({boost, tw, moon});
    values.push_back(100.0 * boost + 0.3 * tw + 0.5 * moon + ((i % 2) ? 0.01 : -0.01));
  }
  // Row 5 has boost 1.5, twilight 10 and moon 200, so its value is 150 + 3 + 100 + 0.01 = 253.01
  // before this shift and 303.01 after it. The noise elsewhere is only 0.01.
  values[5] += 50.0;
  const auto fit = sky_measurement::detail::fit_channel(design, values);
  EXPECT_FALSE(fit.kept[5]);
  EXPECT_EQ(fit.kept_count(), 19);
  EXPECT_NEAR(fit.coefficients[0], 100.0, 0.05);
  EXPECT_NEAR(fit.coefficients[1], 0.3, 0.01);
  EXPECT_NEAR(fit.coefficients[2], 0.5, 0.001);
  EXPECT_TRUE(std::isfinite(fit.errors[2]));
  // The rms covers the kept rows; with the outlier still counted it would be far above this bound.
  EXPECT_LT(fit.rms, 0.05);
}

TEST(SkyFit, ASingularDesignGivesTheMinimumNormSolutionAndInfiniteErrors) {
  std::vector<std::array<double, 3>> design;
  std::vector<double> values;
  for (int i = 0; i < 12; ++i) {
    // Each row only says that the first and third coefficients add up to 4. Of all such pairs, 2
    // and 2 has the smallest norm: 4 + 4 = 8, against 16 for 4 and 0.
    design.push_back({1.0, 0.0, 1.0});  // boost and moon move together, no twilight
    values.push_back(4.0);
  }
  const auto fit = sky_measurement::detail::fit_channel(design, values);
  EXPECT_NEAR(fit.coefficients[0], 2.0, 1e-9);
  EXPECT_NEAR(fit.coefficients[1], 0.0, 1e-9);
  EXPECT_NEAR(fit.coefficients[2], 2.0, 1e-9);
  // Even the twilight coefficient, which comes out as zero, gets an infinite error: a singular
  // design must not look like a precise result.
  for (const double e : fit.errors) EXPECT_TRUE(std::isinf(e));
}

class SkyMeasurement : public SkyTest {};

TEST_F(SkyMeasurement, ArchiveTermsEqualAPerSessionComputation) {
  lights("L");
  const auto sites = sites::all_sites(db());
  const auto shared = sky_measurement::archive_terms(db(), sites);
  // Built session by session as the reference. Equality with the shared result shows that
  // computing the whole archive at once changes no frame's terms.
  sky_measurement::Terms alone;
  for (const auto& session : db::select<db::ObservingSession>(db())) {
    for (const auto& [id, t] : sky_measurement::session_terms(db(), session, sites)) alone.emplace(id, t);
  }
  EXPECT_EQ(shared.size(), LUNATION.size() * EVENING.size());
  EXPECT_EQ(shared, alone);
  double moon_min = 1e300, moon_max = 0.0;
  for (const auto& [id, t] : shared) {
    moon_min = std::min(moon_min, t.moon_nl);
    moon_max = std::max(moon_max, t.moon_nl);
    EXPECT_GT(t.airmass_boost, 0.0);
    // The airmass boost scales only the dark sky of 20.5 magnitudes; the scattered light is added
    // unscaled. The tolerance is relative because the totals vary widely over the lunation.
    EXPECT_NEAR(t.predicted_nl, t.airmass_boost * night::mag2nl(20.5) + t.scattered_nl(), 1e-6 * t.predicted_nl);
  }
  EXPECT_GT(moon_max - moon_min, 100.0);  // the lunation spans the moon term
}

TEST_F(SkyMeasurement, TermsLeaveOutBadCaptureTimesAndTimesOutsideTheNight) {
  const int64_t b = night_at("2024-01-17");
  const auto ids = add({.block = b, .filter = "L", .captured_at = "2024-01-17T20:00:00Z"});
  // A capture time that cannot be parsed drops this frame alone; the other frames of the block
  // keep their terms.
  const auto bad = add({.block = b, .filter = "L", .captured_at = "yesterday"});
  // A valid time, but two days after the night of its block, so there is no computed sky to read
  // it from.
  const auto outside = add({.block = b, .filter = "L", .captured_at = "2024-01-19T20:00:00Z"});
  const auto local = add({.block = b, .filter = "L", .captured_at = "2024-01-17T20:00:00"});
  const auto terms = sky_measurement::archive_terms(db(), sites::all_sites(db()));
  EXPECT_TRUE(terms.contains(ids[0]));
  EXPECT_FALSE(terms.contains(bad[0]));
  EXPECT_FALSE(terms.contains(outside[0]));
  ASSERT_TRUE(terms.contains(local[0]));  // a time without offset is UTC
  // The frame id is the one field allowed to differ, so it is overwritten in a copy and everything
  // else is compared at once.
  auto same = terms.at(ids[0]);
  same.frame_id = local[0];
  EXPECT_EQ(terms.at(local[0]), same);
}

// The field centre behind the terms comes from the block's raw science lights only: positions of
// auxiliary, processed or other-purpose lights in the same block must not move it.
TEST_F(SkyMeasurement, TermsAimAtTheCentreOfTheRawScienceLightsOnly) {
  const int64_t b = night_at("2024-01-17");
  const int64_t light = add({.block = b, .filter = "L", .captured_at = "2024-01-17T20:30:00Z"})[0];
  // Recomputes the terms on each call, so the later calls see the positions written in between.
  const auto terms_of_light = [&] {
    return sky_measurement::archive_terms(db(), sites::all_sites(db())).at(light);
  };
  // Taken while the light has no position of its own, as the baseline that the next step must move
  // away from.
  const auto from_project = terms_of_light();
  db().exec("UPDATE frame SET frame_ra_deg = 10.0, frame_dec_deg = 40.0 WHERE id = ?", {light});
  const auto from_light = terms_of_light();
  EXPECT_NE(from_light.airmass_boost, from_project.airmass_boost);  // the light's own pointing counts

  const struct {
    const char* column;
    const char* value;
  } strays[] = {{"capture_purpose", "auxiliary"}, {"processing_origin", "stacked"}, {"capture_purpose", "focus"}};
  for (const auto& stray : strays) {
    // Six strays against one real light, all far away on the sky: a mean or a median that let them
    // in would shift clearly.
    for (int i = 0; i < 2; ++i) {
      const int64_t id = add({.block = b, .filter = "L", .captured_at = "2024-01-17T21:00:00Z"})[0];
      // A column name cannot be a bound parameter, so it is joined into the text from the fixed
      // table above, while the value is bound.
      db().exec(cat("UPDATE frame SET frame_ra_deg = 200.0, frame_dec_deg = -60.0, ", stray.column, " = ? WHERE id = ?"),
                {std::string(stray.value), id});
    }
  }
  EXPECT_EQ(terms_of_light(), from_light);
  const auto session = db::get<db::ObservingSession>(db(), b);
  const auto centre = assessment::target_position(db(), *session);
  EXPECT_EQ(centre.source, "frames");
  // Checks the centre directly as well: it still is the single light's 10.0 degrees.
  EXPECT_DOUBLE_EQ(*centre.ra_deg, 10.0);
}

TEST_F(SkyMeasurement, AGeneratedBroadbandGroupMeetsItsTruth) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  // Writes backgrounds that follow the night model with the fixture's truth, so the fit below has
  // a known answer.
  generate(ids, broadband());

  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  const GroupCalibration& g = groups.front();
  EXPECT_EQ(g.reason, "");
  EXPECT_TRUE(g.usable());
  EXPECT_TRUE(g.broadband);
  EXPECT_EQ(g.frames, 24);
  EXPECT_EQ(g.session_ids.size(), LUNATION.size());
  ASSERT_TRUE(g.pedestal);
  EXPECT_EQ(g.pedestal->state, "measured");
  ASSERT_EQ(g.channels.size(), 3u);
  EXPECT_EQ(g.channels[0].channel, "r");
  EXPECT_EQ(g.channels[2].channel, "b");
  for (const auto& fit : g.channels) {
    // The allowance is three times the fit's own error, which tests the error estimate along with
    // the value. The small constant keeps a near-zero error from failing on rounding.
    EXPECT_NEAR(fit.adu_per_nanolambert, truth.adu_per_nl, 3.0 * fit.adu_per_nanolambert_error + 1e-6) << fit.channel;
    EXPECT_NEAR(fit.constant_adu, truth.constant_adu, 0.002 * truth.constant_adu) << fit.channel;
    // The same 20% limit that the monochrome group's refusal names.
    EXPECT_LT(fit.relative_error(), 0.2);
    // The sky was generated from the model, so the fitted twilight should be close to the modelled
    // one. The bound is loose compared with those on the moon coefficient and the constant.
    EXPECT_NEAR(fit.twilight_ratio, 1.0, 0.5);
  }
  ASSERT_TRUE(g.channel_agreement());
  EXPECT_LT(*g.channel_agreement(), 0.05);

  const auto result = sky_measurement::measure_sky(db());
  EXPECT_EQ(result.groups, 1);
  EXPECT_EQ(result.groups_calibrated, 1);
  EXPECT_EQ(result.frames, 24);
  EXPECT_EQ(result.frames_measured, 24);
  EXPECT_TRUE(result.skipped.empty());

  const auto terms = sky_measurement::archive_terms(db(), sites::all_sites(db()));
  const double w = sky_measurement::detail::channel_band(broadband(), "g")->weight;
  for (const int64_t id : ids) {
    const auto record = sky_measured(id);
    ASSERT_TRUE(record && record->is_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : record->items()) keys.push_back(k);
    // The order is part of the check: these keys are not alphabetical, so the record must keep the
    // order in which they were written.
    EXPECT_EQ(keys, (std::vector<std::string>{"computed_at", "group", "pedestal", "pedestal_source", "lines"}));
    EXPECT_EQ((*record)["group"], g.key.label());
    EXPECT_EQ((*record)["pedestal"], 500.0);
    EXPECT_EQ((*record)["pedestal_source"], "darks");
    const auto lines = photometric_key::measured_lines(record);
    // Three channels are fitted, but a broadband filter is stored as one line, read from green.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, "RGB");
    EXPECT_EQ(lines[0].channel, "g");
    const auto& t = terms.at(id);
    // The truth in nanolamberts: the constant in ADU divided by the ADU per nanolambert gives the
    // dark sky, which grows with the airmass boost, and the scattered light is weighted by green's
    // 1.117.
    const double true_nl = truth.constant_adu * t.airmass_boost / truth.adu_per_nl + w * t.scattered_nl();
    // The frame's own noise is not part of the calibration's error: a few thousandths on top.
    EXPECT_NEAR(*lines[0].measured_mag, night::nl2mag(true_nl), 3.0 * *lines[0].error_mag + 0.005);
    EXPECT_NEAR(*lines[0].predicted_mag, night::nl2mag(t.predicted_nl - t.scattered_nl() + t.scattered_nl()), 0.001);
    // The time inside the record and the one in the frame's column must be the same stamp.
    EXPECT_EQ((*record)["computed_at"], db::get<db::Frame>(db(), id)->sky_measured_at);
  }
}

TEST_F(SkyMeasurement, TwoRunsWithoutChangeWriteTheSameRecords) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());
  sky_measurement::measure_sky(db());
  const auto first = sky_measured(ids[3]);
  // A fixed clock guarantees a different stamp for the second run. It has to be reset afterwards,
  // or later tests would run on this time too.
  clock::set_source([] { return int64_t{1'900'000'000'000'000}; });
  sky_measurement::measure_sky(db());
  clock::reset_source();
  auto second = sky_measured(ids[3]);
  ASSERT_TRUE(first && second);
  EXPECT_NE((*first)["computed_at"], (*second)["computed_at"]);
  (*second)["computed_at"] = (*first)["computed_at"];
  // Comparing the text also catches a changed key order or number format, once the time stamps
  // have been made equal.
  EXPECT_EQ(json_text(*first), json_text(*second));
}

TEST_F(SkyMeasurement, TheLandedReadersTakeTheMeasurement) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());
  // The measurement has to be in place before the assessment runs, because the assessment reads it
  // from the frames.
  ASSERT_EQ(sky_measurement::measure_sky(db()).frames_measured, 24);

  // The assessment judges measured lines on their measurement.
  assessment::assess(db());
  int measured = 0;
  for (const int64_t id : ids) {
    const auto detail = db::get<db::Frame>(db(), id)->analysis_detail;
    ASSERT_TRUE(detail) << id;
    const Json& line = (*detail)["lines"][0];
    EXPECT_EQ(line["line"], "RGB");
    if (line["sky_source"] == "measured") ++measured;
  }
  EXPECT_EQ(measured, 24);

  // A fully measured group is scored on its residuals against the model.
  for (const auto& q : quality::frame_quality(db())) EXPECT_EQ(q.reference, "model residual") << q.frame_id;

  // Another filter for one member withdraws the whole group's measurement.
  const int64_t first_block = *db::get<db::Frame>(db(), ids[0])->session_id;
  // Only one session of the group changes its filter, yet the loop below expects all 24 frames to
  // lose their records: the calibration was fitted on the group as it stood, so it no longer holds
  // for the others either.
  filters::assign_to_sessions(db(), {first_block}, "R");
  for (const int64_t id : ids) EXPECT_FALSE(sky_measured(id)) << id;
}

TEST_F(SkyMeasurement, ADualBandGroupMeasuresHaOnRedAndOxygenOnGreen) {
  describe_duo("HO");
  darks();
  const auto ids = lights("HO");
  generate(ids, duo());
  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  const GroupCalibration& g = groups.front();
  // Two lines give three channels, because OIII falls on blue as well as on green.
  ASSERT_EQ(g.channels.size(), 3u) << g.reason;
  EXPECT_FALSE(g.broadband);
  EXPECT_DOUBLE_EQ(g.channel("b")->weight, g.channel("g")->weight);
  EXPECT_NEAR(g.channel("r")->adu_per_nanolambert, truth.adu_per_nl, 3.0 * g.channel("r")->adu_per_nanolambert_error);

  sky_measurement::measure_sky(db());
  const auto lines = photometric_key::measured_lines(sky_measured(ids[10]));
  // Blue gets no entry of its own, so OIII is recorded once, from green.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "Ha");
  EXPECT_EQ(lines[0].channel, "r");
  EXPECT_EQ(lines[1].line, "OIII");
  EXPECT_EQ(lines[1].channel, "g");
}

TEST_F(SkyMeasurement, ElevenLightsAreTooFewAndLoseTheirEarlierMeasurement) {
  describe("L", "broadband");
  darks();
  auto ids = lights("L", {"2024-01-17", "2024-01-21", "2024-01-25"});
  ids.pop_back();
  // Three nights of four lights make 12, and this removes one to leave 11. It relies on the
  // fixture returning ids in ascending order, so that the id popped above is the highest light in
  // the table.
  db().exec("DELETE FROM frame WHERE id = (SELECT MAX(id) FROM frame WHERE frame_type = 'light')");
  generate(ids, broadband());
  // Plants an earlier measurement on every light, so that the withdrawal has something to clear
  // and can be counted.
  db().exec("UPDATE frame SET sky_measured = '{\"lines\": []}', sky_measured_at = 'then' WHERE frame_type = 'light'");

  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].reason, "only 11 of 11 frames sit in a computed night");
  const auto result = sky_measurement::measure_sky(db());
  EXPECT_EQ(result.cleared, 11);
  // The refusal text is the key and the number of frames the value, so a changed wording also
  // changes this map.
  EXPECT_EQ(result.skipped, (std::map<std::string, int64_t>{{"only 11 of 11 frames sit in a computed night", 11}}));
  for (const int64_t id : ids) {
    EXPECT_FALSE(sky_measured(id)) << id;
    EXPECT_FALSE(db::get<db::Frame>(db(), id)->sky_measured_at);
  }
}

TEST_F(SkyMeasurement, AMoonlessGroupIsNotCalibrated) {
  describe("L", "broadband");
  darks();
  // New moon nights only, the moon below the horizon.
  const auto ids = lights("L", {"2024-01-08", "2024-01-09", "2024-01-10", "2024-01-11"},
                          {"T17:30:00Z", "T19:00:00Z", "T20:30:00Z"});
  // Four nights of three lights make 12 frames, one more than the group refused for its size, so
  // this refusal can only come from the moon.
  generate(ids, broadband());
  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  const GroupCalibration& g = groups.front();
  EXPECT_FALSE(g.usable());
  EXPECT_LT(g.moon_share, 0.05);
  // Rebuilds the percentage as the message prints it, rounded half to even to one decimal: a share
  // of 0.0123 reads as 1.2%.
  const std::string share = format_fixed(round_half_even(g.moon_share * 100.0, 1), 1) + "%";
  // A search with rfind from position 0 can only match at the start, which makes it a prefix test.
  // The sky level printed between prefix and ending is left open.
  EXPECT_EQ(g.reason.rfind("the moon only accounts for " + share + " of this group's sky (", 0), 0u) << g.reason;
  EXPECT_TRUE(g.reason.ends_with(
      " nL), which is too little to calibrate against. Twilight will not stand in for it: it is an empirical term, "
      "not a standard"));
}

TEST_F(SkyMeasurement, AMonochromeGroupIsNeverUsable) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  // The last argument turns off the separate colour backgrounds. The moon then has a visible
  // share, but its coefficient cannot be separated well enough from the other terms.
  generate(ids, broadband(), false);
  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_FALSE(groups[0].usable());
  EXPECT_EQ(groups[0].reason.rfind("the moon accounts for ", 0), 0u);
  EXPECT_TRUE(groups[0].reason.ends_with(
      " of the sky here, but its coefficient still comes out to worse than 20% - nothing in this group separates it "
      "from the twilight or from the airmass"));
}

TEST_F(SkyMeasurement, GroupsWithoutPedestalOrDescriptionAreRefused) {
  describe("L", "broadband");
  const auto ids = lights("L");
  generate(ids, broadband());
  auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].reason,
            "no darks, bias or dark flats for this camera at this gain, so the pedestal under the sky is unknown");

  // Darks are added first, so that the pedestal is known and the undescribed filter is the only
  // reason left.
  darks();
  db().exec("UPDATE frame SET filter = 'Mystery' WHERE frame_type = 'light'");
  groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].reason, "filter not described");
}

TEST_F(SkyMeasurement, ALineAtOrBelowThePedestalIsLeftOutAndBadRecordsAreWithdrawn) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());
  // 400 lies below the pedestal of 500, leaving a negative sky signal that has no magnitude. The
  // frame is skipped under its own reason while the rest of the group is still measured.
  db().exec("UPDATE frame SET quality = json_set(quality, '$.background_g', 400.0) WHERE id = ?", {ids[0]});
  db().exec("UPDATE frame SET quality = '[1, 2]' WHERE id = ?", {ids[1]});
  db().exec("UPDATE frame SET quality = 'not json', sky_measured = '{}' WHERE id = ?", {ids[2]});
  db().exec("UPDATE frame SET captured_at = 'soon' WHERE id = ?", {ids[3]});

  // Two broken records in the group leave every channel without a full column: fit the rest.
  db().exec("UPDATE frame SET frame_type = 'flat' WHERE id IN (?, ?)", {ids[1], ids[2]});
  const auto before = sky_measurement::measure_sky(db());
  EXPECT_EQ(before.frames, 22);
  // From the 22, the frame below the pedestal and the one with the unreadable capture time drop
  // out.
  EXPECT_EQ(before.frames_measured, 20);
  EXPECT_EQ(before.skipped.at("no calibrated channel for this filter's lines"), 1);
  EXPECT_EQ(before.skipped.at("outside the computed night"), 1);
  EXPECT_FALSE(sky_measured(ids[0]));
  EXPECT_FALSE(sky_measured(ids[3]));

  // Back among the lights, the two broken records spoil the columns for the whole group, so the 20
  // good measurements are withdrawn with them.
  db().exec("UPDATE frame SET frame_type = 'light' WHERE id IN (?, ?)", {ids[1], ids[2]});
  const auto after = sky_measurement::measure_sky(db());
  EXPECT_EQ(after.frames, 24);
  EXPECT_EQ(after.groups_calibrated, 0);
  EXPECT_EQ(after.frames_measured, 0);
  EXPECT_EQ(after.cleared, 21);  // the 20 measured and the '{}' of a frame not visited before
  EXPECT_EQ(after.skipped.size(), 1u);
}

TEST_F(SkyMeasurement, RefusesACatalogueHeldByAnotherThreadBeforeReading) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());  // this thread's session now holds the catalogue
  std::exception_ptr error;
  std::thread other([&] {
    // A session of its own on the same engine, since the lock is held by the first thread's
    // session and not by the process as a whole.
    db::Session session(db().engine_ptr());
    try {
      sky_measurement::measure_sky(session);
    } catch (...) {
      // An exception that leaves a thread function ends the program, so it is carried out through
      // the pointer. Reading it is only sound after the join.
      error = std::current_exception();
    }
  });
  other.join();
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), db::CatalogueBusy);
  EXPECT_FALSE(sky_measured(ids[0]));
}

TEST_F(SkyMeasurement, AnErrorHalfWayLeavesEveryMeasurementAsBefore) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());
  db().exec("UPDATE frame SET sky_measured = '{\"lines\": []}', sky_measured_at = 'then' WHERE id = ?", {ids[0]});
  // Makes the planted record the committed state; otherwise the rollback further down would remove
  // it and the dumps would differ.
  db().commit();
  const auto dump = [&] {
    std::string out;
    for (const auto& row : db().query("SELECT id, sky_measured, sky_measured_at FROM frame ORDER BY id")) {
      out += cat(row.integer(0), "|", row.opt_text(1).value_or("-"), "|", row.opt_text(2).value_or("-"), "\n");
    }
    return out;
  };
  const std::string before = dump();
  int reached = 0;
  db::fault_points::install([&](std::string_view point) {
    // The hook is called with the name of every point reached, so the others have to pass through
    // untouched.
    if (point != sky_measurement::FAULT_AFTER_HALF) return;
    ++reached;
    throw ValueError("interrupted");
  });
  EXPECT_THROW(sky_measurement::measure_sky(db()), ValueError);
  // The hook refers to a local counter and must be removed before that goes out of scope, or later
  // tests would call into a dead variable.
  db::fault_points::clear();
  db().rollback();
  // Without this count the test could pass on an error thrown before any record was written.
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(dump(), before);
}

// Every row of the frame table as text.
std::string frame_dump(db::Session& s) {
  std::string out;
  for (const auto& row : s.query("SELECT * FROM frame ORDER BY id")) {
    // All columns are included, so damage outside the sky columns shows too. NULL becomes "-",
    // which keeps it apart from an empty text.
    for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("-") : row.text(i)) + "|";
    out += "\n";
  }
  return out;
}

TEST_F(SkyMeasurement, AProcessKilledHalfWayLeavesTheCatalogueAsBefore) {
  describe("L", "broadband");
  darks();
  const auto ids = lights("L");
  generate(ids, broadband());
  db().exec("UPDATE frame SET sky_measured = '{\"lines\": []}', sky_measured_at = 'then' WHERE id = ?", {ids[0]});
  // Committed for two reasons: SQLite refuses VACUUM inside a transaction, and the copy should
  // hold the planted record.
  db().commit();
  const std::string before = frame_dump(db());
  const std::filesystem::path copy = data_dir() / "killed.sqlite3";
  db().connection().exec("VACUUM INTO ?", {copy.string()});  // outside any transaction

  Helper killed(QString::fromUtf8(CORVANE_SKY_HELPER),
                {"measure-stops", QString::fromStdString(copy.string()),
                 QString::fromUtf8(sky_measurement::FAULT_AFTER_HALF.data())});
  // Waits until the helper reports that it stands at the fault point. Killing it earlier could end
  // it before the first write, and the test would prove nothing.
  ASSERT_EQ(killed.first_line(), "at " + std::string(sky_measurement::FAULT_AFTER_HALF));
  // A killed process runs no destructors and no rollback, so only the database file itself can
  // bring back the old state.
  killed.kill();

  auto engine = db::create_db_engine(copy);
  {
    // Opening the copy again is when SQLite discards what the dead process left uncommitted. The
    // inner scope closes this session before its engine is disposed of.
    db::Session reopened(engine);
    EXPECT_EQ(frame_dump(reopened), before);
  }
  engine->dispose();
}

}  // namespace
}  // namespace corvane::test
