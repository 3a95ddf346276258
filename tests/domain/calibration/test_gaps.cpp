// Calibration gaps: one entry per set to shoot with the nights waiting for it, the blocked
// exposure counted once per group, and the pedestal gaps folded into the dark sets.

#include <gtest/gtest.h>

#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/gaps.hpp"

namespace corvane::test {
namespace {

using gaps::Gap;
using matching::Match;
using matching::Requirement;
using sky_reports::PedestalGap;

// Builds light groups by hand with chosen match statuses, hands them to gaps::gaps and
// gaps::blocked_seconds, and checks which sets come out, in what order and with what figures and
// wording. A group missing two kinds feeds two entries but counts its exposure once, so the
// entries' seconds must not be added up to get the blocked total. Pedestal gaps go in as a second
// argument and end up inside a dark entry or as one of their own. The final test runs the same
// path from catalogue rows through the requirements.
const std::string DOT = " \u00b7 ";

// An empty detail becomes the kind plus " detail", so a test can tell which match a gap took its
// text from.
Match status(const std::string& kind, std::string_view s, const std::string& detail = "") {
  return {.kind = kind, .status = std::string(s), .detail = detail.empty() ? kind + " detail" : detail};
}

// A group at 300 s through "Ha" of one night whose matches have the given statuses (dark, bias,
// flat, dark flat).
Requirement group(const std::string& night, std::string_view dark, std::string_view bias,
                  std::string_view flat = matching::STATUS_OK, double seconds = 3600.0,
                  const std::string& filter = "Ha") {
  // The usable count follows from the seconds while lights stays 12: 7200 s at 300 s each gives 24
  // usable lights. Tests that pass other seconds can therefore tell the two figures apart.
  return {.night = night,
          .instrument = CAMERA,
          .filter = filter,
          .gain = 100.0,
          .offset = 50.0,
          .set_temp_c = -10.0,
          .exposure_seconds = 300.0,
          .binning = 1,
          .lights = 12,
          .seconds = seconds,
          .usable_lights = static_cast<int64_t>(seconds / 300.0),
          .usable_seconds = seconds,
          .matches = {status("dark", dark), status("bias", bias), status("flat", flat),
                      status("dark_flat", matching::STATUS_NOT_NEEDED)},
          .binning_y = 1};
}

PedestalGap pedestal_gap(double exposure, double seconds, bool calibratable = true,
                         const std::string& state = "extrapolated") {
  // The key carries a filter although darks have none; a merge that compared it would miss the
  // dark gap of the "Ha" group. The frame count is derived, so 12000 s at 300 s makes 40 frames.
  return {.key = {.instrument = CAMERA, .telescope = "RedCat 51", .gain = 100.0, .offset = 50.0, .set_temp_c = -10.0,
                  .binning = 1, .filter = "OIII", .exposure_seconds = exposure},
          .state = state,
          .detail = state + " detail",
          .frames = static_cast<int64_t>(seconds / exposure),
          .seconds = seconds,
          .calibratable = calibratable};
}

TEST(Gaps, AGroupMissingDarksAndBiasGivesTwoGapsAndIsBlockedOnce) {
  const std::vector<Requirement> groups{group("2024-03-01", matching::STATUS_MISSING, matching::STATUS_MISSING)};
  const auto list = gaps::gaps(groups);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, "bias");  // equal figures: by kind
  EXPECT_EQ(list[1].kind, "dark");
  EXPECT_FALSE(list[0].exposure_seconds);
  EXPECT_EQ(list[1].exposure_seconds, 300.0);
  EXPECT_FALSE(list[1].filter);
  EXPECT_EQ(list[1].detail, "dark detail");
  EXPECT_EQ(list[1].nights, (std::vector<std::string>{"2024-03-01"}));
  EXPECT_DOUBLE_EQ(gaps::blocked_seconds(groups), 3600.0);
  EXPECT_EQ(list[1].label(), "dark" + DOT + CAMERA + DOT + "300 s" + DOT + "gain 100" + DOT + "-10 \u00b0C");
  EXPECT_EQ(list[0].label(), "bias" + DOT + CAMERA + DOT + "gain 100" + DOT + "-10 \u00b0C");
}

TEST(Gaps, NightsNeedingOneSetShareItsEntryAndFlatsStayPerFilter) {
  const std::vector<Requirement> groups{
      group("2024-03-02", matching::STATUS_MISSING, matching::STATUS_OK, matching::STATUS_MISSING, 3600.0, "Ha"),
      group("2024-03-01", matching::STATUS_MISSING, matching::STATUS_OK, matching::STATUS_MISSING, 7200.0, "OIII")};
  const auto list = gaps::gaps(groups);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].kind, "dark");
  EXPECT_EQ(list[0].nights, (std::vector<std::string>{"2024-03-01", "2024-03-02"}));
  EXPECT_DOUBLE_EQ(list[0].seconds, 10800.0);
  // Usable lights add up, 12 + 24 = 36; adding the captured lights would give 24.
  EXPECT_EQ(list[0].lights, 36);
  EXPECT_EQ(list[0].detail, "dark detail");
  // The entries run by falling seconds: 10800 for the shared dark, 7200 for OIII, 3600 for Ha.
  EXPECT_EQ(list[1].kind, "flat");
  EXPECT_EQ(list[1].filter, "OIII");
  EXPECT_EQ(list[2].filter, "Ha");
  EXPECT_EQ(list[1].label(), "flat" + DOT + CAMERA + DOT + "gain 100" + DOT + "-10 \u00b0C" + DOT + "OIII");
}

TEST(Gaps, ShortSetsAndGroupsWithoutUsableLightsAreNoGaps) {
  Requirement unevaluated = group("2024-03-03", matching::STATUS_MISSING, matching::STATUS_MISSING);
  // Without matches the group is not evaluated: it opens no gap and adds nothing to the blocked
  // exposure below, which stays at one group's 3600 s.
  unevaluated.matches.clear();
  const std::vector<Requirement> groups{
      group("2024-03-01", matching::STATUS_SHORT, matching::STATUS_OK), unevaluated,
      group("2024-03-02", matching::STATUS_OK, matching::STATUS_OK)};
  EXPECT_TRUE(gaps::gaps(groups).empty());
  EXPECT_DOUBLE_EQ(gaps::blocked_seconds(groups), 3600.0);  // the short one is not complete
}

TEST(Gaps, APedestalGapMergesIntoTheDarkGapOfItsSkyKey) {
  const std::vector<Requirement> groups{
      group("2024-03-01", matching::STATUS_MISSING, matching::STATUS_OK, matching::STATUS_OK, 36000.0),
      group("2024-03-01", matching::STATUS_OK, matching::STATUS_OK, matching::STATUS_MISSING, 40000.0, "SII")};
  const auto list = gaps::gaps(groups, std::vector<PedestalGap>{pedestal_gap(300.0, 12000.0),
                                                                pedestal_gap(300.0, 6000.0, true, "single exposure")});
  ASSERT_EQ(list.size(), 2u);
  // Only stackable seconds decide the order: the flat's 40000 s beat the dark's 36000 s, which
  // would lead with 54000 s if its 18000 s of sky were added.
  EXPECT_EQ(list[0].kind, "flat");
  const Gap& dark = list[1];
  // Both pedestal gaps land in the one dark entry, 40 + 20 frames. State and detail come from the
  // 12000 s gap, not from the 6000 s one.
  EXPECT_EQ(dark.sky_lights, 60);
  EXPECT_DOUBLE_EQ(dark.sky_seconds, 18000.0);
  EXPECT_EQ(dark.sky_state, "extrapolated");
  EXPECT_EQ(dark.sky_detail, "extrapolated detail");
  EXPECT_EQ(dark.worth(), "10.00 h stackable" + DOT + "5.00 h from extrapolated to measured sky");
}

TEST(Gaps, APedestalGapWithoutADarkGapBecomesADarkEntryAfterEveryStackableOne) {
  const std::vector<Requirement> groups{
      group("2024-03-01", matching::STATUS_OK, matching::STATUS_MISSING, matching::STATUS_OK, 600.0)};
  const auto list = gaps::gaps(groups, std::vector<PedestalGap>{pedestal_gap(120.0, 3600.0),
                                                                pedestal_gap(60.0, 7200.0, false)});
  ASSERT_EQ(list.size(), 2u);
  // 600 s of waiting lights outrank the dark's 3600 s of sky. The 60 s pedestal gap is not
  // calibratable and gives no entry, though its 7200 s are the largest figure here.
  EXPECT_EQ(list[0].kind, "bias");
  const Gap& dark = list[1];
  EXPECT_EQ(dark.kind, "dark");
  EXPECT_EQ(dark.exposure_seconds, 120.0);
  EXPECT_EQ(dark.lights, 0);
  EXPECT_DOUBLE_EQ(dark.seconds, 0.0);
  EXPECT_TRUE(dark.nights.empty());
  EXPECT_FALSE(dark.filter);
  EXPECT_EQ(dark.detail,
            "nothing here is waiting to be stacked; these darks would only move the sky measurement off an "
            "extrapolation");
  EXPECT_EQ(dark.worth(), "1.00 h from extrapolated to measured sky");
  EXPECT_EQ(Gap{.kind = "bias"}.worth(), "nothing measurable");
  EXPECT_EQ(list[0].worth(), "0.17 h stackable");
}

class GapsCatalogue : public CalibrationTest {};

TEST_F(GapsCatalogue, ReadsTheRequirementsWithTheirDefault) {
  const int64_t p = project({.name = "M42"});
  const int64_t b = night("2024-03-01", p);
  add({.count = 3, .block = b, .filter = "Ha"});
  add({.count = 2, .block = b, .filter = "Ha", .status = "rejected"});
  add({.type = "flat", .count = 20, .block = b, .exposure = 2.0, .filter = "Ha"});
  add({.type = "dark_flat", .count = 20, .block = b, .exposure = 2.0});
  const auto list = gaps::gaps(db());
  // Flats and dark flats are complete, so only bias and darks remain. The rejected lights stay
  // out: 3 lights of 300 s make the 900 s below.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, "bias");
  EXPECT_EQ(list[1].kind, "dark");
  EXPECT_EQ(list[1].lights, 3);
  EXPECT_DOUBLE_EQ(list[1].seconds, 900.0);
  EXPECT_EQ(list[1].nights, (std::vector<std::string>{"2024-03-01"}));
  EXPECT_DOUBLE_EQ(gaps::blocked_seconds(matching::requirements(db())), 900.0);
}

}  // namespace
}  // namespace corvane::test
