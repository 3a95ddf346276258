/*
 * Checks how a header's astrometric keywords become sky coordinates, and the plane geometry used
 * to draw sensors and ellipses. Most solution tests start from tan_header, a header with an easily
 * computed answer, and change a few cards through with before asking solved_centre for the image
 * centre. The unit tests call angular_scale and reference_coordinate on headers of a card or none,
 * one of them from several threads at once. Results are optional: a header that gives no usable
 * solution must yield an empty one, not an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "domain/headers/plate_solution.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::plate_solution;
using namespace std::string_literals;
using fits_header::Card;

namespace {

// The middle of 101 pixels is (101 + 1) / 2 = 51, equal to CRPIX, so the centre is exactly CRVAL:
// 10, 20. One pixel is 0.001 degrees, and CD1_1 is negative because right ascension falls as x
// grows.
std::vector<Card> tan_header() {
  return {{"CTYPE1", "RA---TAN"s}, {"CTYPE2", "DEC--TAN"s}, {"NAXIS1", int64_t{101}}, {"NAXIS2", int64_t{101}},
          {"CRPIX1", 51.0},        {"CRPIX2", 51.0},        {"CRVAL1", 10.0},          {"CRVAL2", 20.0},
          {"CD1_1", -0.001},       {"CD1_2", 0.0},          {"CD2_1", 0.0},            {"CD2_2", 0.001}};
}

// The header with some keywords replaced, added (new names) or removed (no value given).
Header with(std::vector<Card> cards, const std::vector<Card>& changes, const std::vector<std::string>& removed = {}) {
  // Only the first card with a matching keyword is replaced, while removal below drops all of
  // them. Removal runs last, so a keyword in both lists ends up absent.
  for (const Card& change : changes) {
    auto it = std::find_if(cards.begin(), cards.end(), [&](const Card& c) { return c.keyword == change.keyword; });
    if (it == cards.end()) cards.push_back(change);
    else it->value = change.value;
  }
  for (const std::string& key : removed) {
    std::erase_if(cards, [&](const Card& c) { return c.keyword == key; });
  }
  return Header(cards);
}

void expect_pair(const Pair& got, double a, double b, double tolerance = 1e-9) {
  EXPECT_NEAR(got.first, a, tolerance);
  EXPECT_NEAR(got.second, b, tolerance);
}

}  // namespace

TEST(SolvedCentre, GnomonicSolutions) {
  expect_pair(*solved_centre(Header(tan_header())), 10, 20);
  // The centre now lies 51 - 41 = 10 pixels from the reference pixel, 0.01 degrees west. At
  // declination 20 that is 0.01 / cos(20°) = 0.01064 degrees of right ascension, giving 9.98936.
  const auto shifted = solved_centre(with(tan_header(), {{"CRPIX1", 41.0}}));
  ASSERT_TRUE(shifted);
  EXPECT_NEAR(shifted->first, 9.98936, 5e-6);
  EXPECT_NEAR(shifted->second, 20.0000, 5e-5);
  // 36000 and 72000 arcseconds are 10 and 20 degrees. The CD values do not matter here, as the
  // centre is still the reference pixel.
  expect_pair(*solved_centre(with(tan_header(), {{"CUNIT1", "arcsec"s}, {"CUNIT2", "arcsec"s}, {"CRVAL1", 36000.0},
                                                 {"CRVAL2", 72000.0}})),
              10, 20);
  // CD in arcseconds per pixel is scaled like CRVAL: the centre moves as with degrees.
  expect_pair(*solved_centre(with(tan_header(), {{"CRPIX1", 41.0}, {"CUNIT1", "arcsec"s}, {"CUNIT2", "arcsec"s},
                                                 {"CRVAL1", 36000.0}, {"CRVAL2", 72000.0}, {"CD1_1", -3.6},
                                                 {"CD2_2", 3.6}})),
              shifted->first, shifted->second);
  // CDELT without PC gives the same matrix as CD.
  expect_pair(*solved_centre(with(tan_header(), {{"CDELT1", -0.001}, {"CDELT2", 0.001}, {"CRPIX1", 41.0}},
                                  {"CD1_1", "CD1_2", "CD2_1", "CD2_2"})),
              shifted->first, shifted->second);
  // Values stored as numeric text and lower-case or padded types are read.
  expect_pair(*solved_centre(with(tan_header(), {{"CRVAL1", " 10 "s}, {"CTYPE1", " ra---tan-sip "s}})), 10, 20);
}

TEST(SolvedCentre, NoSolution) {
  // Most cases change one thing in a header that otherwise solves. The singular and infinite
  // matrices must be refused even though the centre sits on the reference pixel, where the offset
  // is zero; 1e308 is finite, but the product of two overflows. For "60 degrees off" the offset is
  // (51 - 1) * -1.2 = -60 degrees.
  const std::vector<std::pair<std::string, Header>> cases = {
      {"length unit", with(tan_header(), {{"CUNIT1", "m"s}})},
      {"unknown unit", with(tan_header(), {{"CUNIT1", "parsec-ish"s}})},
      {"unit not text", with(tan_header(), {{"CUNIT1", 3.0}})},
      {"no scale", with(tan_header(), {}, {"CD1_1", "CD1_2", "CD2_1", "CD2_2"})},
      {"singular", with(tan_header(), {{"CD2_2", 0.0}})},
      {"sine projection", with(tan_header(), {{"CTYPE1", "RA---SIN"s}})},
      {"no NAXIS2", with(tan_header(), {}, {"NAXIS2"})},
      {"NAXIS1 0", with(tan_header(), {{"NAXIS1", int64_t{0}}})},
      {"60 degrees off", with(tan_header(), {{"CD1_1", -1.2}, {"CRPIX1", 1.0}})},
      {"declination off the sky", with(tan_header(), {{"CRVAL2", 91.0}})},
      {"logical CRPIX", with(tan_header(), {{"CRPIX1", true}})},
      {"infinite CD", with(tan_header(), {{"CD1_1", 1e308}, {"CD2_2", 1e308}})},
  };
  for (const auto& [name, header] : cases) EXPECT_FALSE(solved_centre(header)) << name;
  EXPECT_FALSE(reference_coordinate(with(tan_header(), {{"CUNIT1", "mm"s}}), 1));
}

TEST(SolvedCentre, SipDistortionMovesTheCentre) {
  // u = 10 pixels from the reference pixel: A adds 1e-2·u² = 1 pixel, so east grows by one pixel.
  const Header sip = with(tan_header(), {{"CTYPE1", "RA---TAN-SIP"s}, {"CTYPE2", "DEC--TAN-SIP"s}, {"CRPIX1", 41.0},
                                         {"A_ORDER", int64_t{2}}, {"A_2_0", 1e-2}, {"A_1_0", 0.0},
                                         {"B_ORDER", int64_t{2}}, {"B_0_0", 0.0}, {"A_3_0", 5.0}});
  // With CRPIX1 at 40 the undistorted offset is 11 pixels, the same as 10 plus the SIP shift of 1.
  // A_3_0 lies above A_ORDER 2; if counted, it would add 5 * 10³ = 5000 pixels.
  const Header plain_11 = with(tan_header(), {{"CRPIX1", 40.0}});
  expect_pair(*solved_centre(sip), solved_centre(plain_11)->first, solved_centre(plain_11)->second, 1e-12);
  // SIP terms without the -SIP type are ignored; an absurd order only counts present terms.
  expect_pair(*solved_centre(with(tan_header(), {{"A_ORDER", int64_t{2}}, {"A_2_0", 1e-2}})), 10, 20);
  // Looping over every power up to 1e18 would never finish, so this also guards the running time.
  const Header huge = with(tan_header(), {{"CTYPE1", "RA---TAN-SIP"s}, {"A_ORDER", 1e18}, {"A_0_0", 1.0}});
  EXPECT_TRUE(solved_centre(huge));
}

TEST(Units, AngularScaleAndReferenceCoordinates) {
  struct Case {
    std::optional<fits_header::Value> unit;
    std::optional<double> scale;
  };
  // An absent card means degrees, as does blank text, but a card present without a value, or with
  // a number, gives no scale.
  const std::vector<Case> cases = {
      {std::nullopt, 1.0},         {""s, 1.0},           {"   "s, 1.0},          {"deg"s, 1.0},
      {"arcmin"s, 1 / 60.0},       {"arcsec"s, 1 / 3600.0}, {"mas"s, 1 / 3.6e6}, {"rad"s, 180 / M_PI},
      {"m"s, std::nullopt},        {"DEGREE-ish"s, std::nullopt}, {"Hz"s, std::nullopt},
      {"de\ng"s, std::nullopt},    {"deg`   \n\xff"s, std::nullopt}, {"[deg]"s, 1.0}, {"10**-3 deg"s, 1e-3},
      {5.0, std::nullopt},         {fits_header::Value{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Card> cards;
    if (c.unit) cards.push_back({"CUNIT1", *c.unit});
    const auto scale = angular_scale(Header(cards), 1);
    // Stops the test on a mismatch, so that the dereference below is not reached with an empty
    // scale.
    ASSERT_EQ(scale.has_value(), c.scale.has_value()) << (c.unit ? fits_header::to_text(*c.unit) : "absent");
    if (c.scale) {
      EXPECT_NEAR(*scale, *c.scale, 1e-15 * *c.scale + 1e-18);
    }
  }
  // Axis 1 wraps into 0 up to but not including 360; axis 2 does not wrap, so -90 is kept and
  // -90.5 is refused.
  EXPECT_EQ(reference_coordinate(Header({{"CRVAL1", -30.0}}), 1), 330.0);
  EXPECT_EQ(reference_coordinate(Header({{"CRVAL1", 720.0}}), 1), 0.0);
  EXPECT_EQ(reference_coordinate(Header({{"CRVAL2", -90.0}}), 2), -90.0);
  EXPECT_FALSE(reference_coordinate(Header({{"CRVAL2", -90.5}}), 2));
  EXPECT_FALSE(reference_coordinate(Header({{"CRVAL2", "north"s}}), 2));
}

TEST(Units, TheCacheServesManyThreadsAndManyUnits) {
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock. They are read after the
  // joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 200; ++i) {
        // More distinct texts than the cache holds, so entries are evicted while others read.
        const int k = (i + t) % 50;
        // For example, k = 27 gives "10**8 deg" and an expected scale of 1e8; k = 3 gives "10**4
        // arcsec", or 10000 / 3600.
        const std::string unit = cat("10**", 1 + k % 10, " ", k < 25 ? "arcsec" : "deg");
        const double expected = std::pow(10.0, 1 + k % 10) / (k < 25 ? 3600.0 : 1.0);
        const auto scale = angular_scale(Header({{"CUNIT2", unit}}), 2);
        if (!scale || std::fabs(*scale - expected) > 1e-12 * expected) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(SkyGeometry, ProjectionAxesCornersOutlinesAndScreen) {
  expect_pair(tangent_to_sky(359.9, 0, 0.2, 0), 0.1, 0, 1e-6);
  // Going 0.2 degrees north from 89.9 passes over the pole and comes down at 89.9 on the opposite
  // meridian.
  expect_pair(tangent_to_sky(0, 89.9, 0, 0.2), 180, 89.9, 1e-5);
  // Adding 360 to so small a negative number rounds to exactly 360, which must still come out as
  // 0.
  EXPECT_EQ(wrap_360(-1e-20), 0.0);
  EXPECT_EQ(wrap_360(-30), 330.0);

  EXPECT_EQ(sensor_axes(std::nullopt), sensor_axes(0.0));
  const SensorAxes north_up = sensor_axes(0.0);
  EXPECT_DOUBLE_EQ(north_up.x_east, -1);
  EXPECT_DOUBLE_EQ(north_up.y_north, 1);
  // At 90 degrees the sensor's y axis points east and its x axis north, so an offset of 0.5 east
  // and 0.25 north becomes x = 0.25, y = 0.5.
  const SensorAxes turned = sensor_axes(90.0);
  EXPECT_NEAR(turned.y_east, 1, 1e-15);
  EXPECT_NEAR(turned.y_north, 0, 1e-15);
  EXPECT_NEAR(turned.x_north, 1, 1e-15);
  expect_pair(sensor_coordinates(0.5, 0.25, 90.0), 0.25, 0.5, 1e-15);

  const auto corners = sensor_corners(1, 0.5, 0.0);
  // The order matters to whoever joins the corners: it starts at low x, low y, which is east and
  // south when unturned, and goes round the edge.
  const std::vector<Pair> expected = {{1, -0.5}, {-1, -0.5}, {-1, 0.5}, {1, 0.5}};
  ASSERT_EQ(corners.size(), 4u);
  for (size_t i = 0; i < 4; ++i) expect_pair(corners[i], expected[i].first, expected[i].second, 1e-15);

  // The sizes are full axes, so 2 by 1 reaches 1 from the centre along the major axis, which
  // starts at north.
  const auto outline = ellipse_outline(2, 1, 0);
  ASSERT_EQ(outline.size(), static_cast<size_t>(ELLIPSE_POINTS));
  expect_pair(outline[0], 0, 1, 1e-15);
  expect_pair(outline[18], 0.5, 0, 1e-15);  // a quarter turn on: the minor axis, to the east
  expect_pair(ellipse_outline(2, 1, 90)[0], 1, 0, 1e-15);
  EXPECT_EQ(ellipse_outline(2, 1, 0, 8).size(), 8u);

  // East is drawn to the left and north upwards, while screen y grows downwards: 100 - 1 * 10 = 90
  // and 100 - 2 * 10 = 80.
  expect_pair(to_screen(1, 2, 100, 100, 10), 90, 80);
  expect_pair(from_screen(90, 80, 100, 100, 10), 1, 2);
}
