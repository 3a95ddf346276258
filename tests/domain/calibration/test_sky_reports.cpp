// Pedestal gaps and site estimates over generated groups: which groups are gaps and with what
// summary, the site names of a group's sessions, and the estimates' caveats.

#include <gtest/gtest.h>

#include "domain/calibration/gaps.hpp"
#include "domain/calibration/sky_fixture.hpp"
#include "domain/calibration/sky_reports.hpp"

namespace corvane::test {
namespace {

using sky_reports::PedestalGap;

std::vector<night::EvalFilter> broadband() { return {night::broadband_filter()}; }

class SkyReports : public SkyTest {};

TEST_F(SkyReports, DarksAtTheOwnExposureAreNoGap) {
  describe("L", "broadband");
  darks();
  generate(lights("L"), broadband());
  EXPECT_TRUE(sky_reports::pedestal_gaps(db()).empty());
}

TEST_F(SkyReports, AWorkedOutPedestalIsAGapWithItsExposure) {
  describe("L", "broadband");
  darks(60.0);
  generate(lights("L"), broadband());
  const auto list = sky_reports::pedestal_gaps(db());
  ASSERT_EQ(list.size(), 1u);
  const PedestalGap& gap = list[0];
  EXPECT_EQ(gap.state, "single exposure");
  EXPECT_EQ(gap.detail, "20 frames at 60 s only; the dark current between 60 s and 300 s is not measured");
  EXPECT_EQ(gap.frames, 24);
  EXPECT_DOUBLE_EQ(gap.seconds, 7200.0);
  EXPECT_TRUE(gap.calibratable);
  EXPECT_EQ(gap.summary(), "single exposure");
  EXPECT_EQ(gap.exposure_seconds(), 300.0);
  // The groups and pedestals the calibration worked out stand for a second read of the lights.
  EXPECT_EQ(list, sky_reports::pedestal_gaps(db(), sky_measurement::calibrate(db())));
}

TEST_F(SkyReports, GapsOfGroupsThatCannotCalibrateCarryTheLongSummaryLargestFirst) {
  darks(60.0);
  add({.type = "bias", .count = 20, .block = night_at("2024-02-01"), .exposure = 0.0,
       .quality = pedestal_record(truth.pedestal)});
  lights("L");                                             // not described: not usable
  add({.count = 2, .block = night_at("2024-02-02"), .gain = 300.0, .filter = "L", .quality = Json::object()});
  const auto list = sky_reports::pedestal_gaps(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].state, "extrapolated");
  EXPECT_FALSE(list[0].calibratable);
  EXPECT_EQ(list[0].summary(),
            "extrapolated, but this group has no moon to calibrate against either, so darks alone would not make it "
            "measurable");
  EXPECT_EQ(list[1].state, "none");
  EXPECT_EQ(list[1].detail, "no darks, bias or dark flats for this camera at this gain");
  EXPECT_EQ(list[1].frames, 2);
  EXPECT_EQ(list, sky_reports::pedestal_gaps(db(), sky_measurement::calibrate(db())));
}

TEST_F(SkyReports, ACalibratablePedestalGapReachesTheShoppingList) {
  describe("L", "broadband");
  darks(60.0);
  generate(lights("L"), broadband());
  const auto list = gaps::gaps(db(), sky_reports::pedestal_gaps(db()));
  const auto dark = std::find_if(list.begin(), list.end(), [](const gaps::Gap& g) { return g.kind == "dark"; });
  ASSERT_NE(dark, list.end());
  EXPECT_EQ(dark->exposure_seconds, 300.0);
  EXPECT_EQ(dark->sky_lights, 24);
  EXPECT_EQ(dark->sky_state, "single exposure");
}

TEST_F(SkyReports, SiteEstimatesNameEverySiteOfTheGroupAndShareTheAgreement) {
  db::ObservingSite alps{.name = "Alps", .latitude = 47.4, .longitude = 11.0, .sqm = 21.5, .timezone = "Europe/Berlin"};
  db::insert(db(), alps);
  describe_duo("HO");
  darks();
  std::vector<int64_t> ids = lights("HO", {"2024-01-17", "2024-01-21", "2024-01-25"});
  for (const std::string date : {"2024-01-13", "2024-01-29"}) {
    const int64_t b = night_at(date, alps.id);
    for (const std::string& time : EVENING) {
      const auto added = add({.block = b, .filter = "HO", .captured_at = date + time, .quality = Json::object()});
      ids.insert(ids.end(), added.begin(), added.end());
    }
  }
  generate(ids, {night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0)});
  const auto groups = sky_measurement::calibrate(db());
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].channels.size(), 3u) << groups[0].reason;

  const auto estimates = sky_reports::site_estimates(db());
  ASSERT_EQ(estimates.size(), 3u);
  EXPECT_EQ(estimates, sky_reports::site_estimates(db(), groups));
  const std::vector<std::string> channels{estimates[0].channel, estimates[1].channel, estimates[2].channel};
  EXPECT_EQ(channels, (std::vector<std::string>{"b", "g", "r"}));
  for (const auto& e : estimates) {
    EXPECT_EQ(e.site_name, "Alps, Garden");
    EXPECT_EQ(e.group, groups[0].key.label());
    EXPECT_EQ(e.session_dates.size(), 5u);
    EXPECT_EQ(e.channel_agreement_mag, groups[0].channel_agreement());
    EXPECT_FALSE(e.broadband);
    EXPECT_EQ(e.caveat(), "narrowband: the band is dominated by airglow lines, so this is not a V band brightness at all");
    EXPECT_EQ(e.frames, groups[0].channel(e.channel)->frames);
    EXPECT_NEAR(e.upper_bound_mag, night::nl2mag(groups[0].channel(e.channel)->implied_zenith_nl()), 1e-12);
  }
  EXPECT_EQ(sky_reports::SiteEstimate{.broadband = true}.caveat(),
            "includes airglow, zodiacal light and everything else in the field");
}

}  // namespace
}  // namespace corvane::test
