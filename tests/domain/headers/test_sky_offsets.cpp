/*
 * Checks offsets on the tangent plane around an image centre, and the position angle derived from
 * stored header values. Offsets are pairs of degrees, east first and then north; tangent_offsets
 * and offset_position are tested as inverses, and the outline and ellipse functions are compared
 * with them and with plate_solution. Position angles come with a family naming their source, and
 * the table of headers fixes which source wins when several are present.
 */
#include <gtest/gtest.h>

#include "domain/headers/plate_solution.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::sky_offsets;

TEST(SkyOffsets, TangentOffsetsAndBack) {
  EXPECT_EQ(tangent_offsets(10, 20, 10, 20), (Pair{0, 0}));
  // This position is exactly opposite the centre, where no tangent projection exists; the pair
  // 180, 180 stands in for it.
  EXPECT_EQ(tangent_offsets(190, -20, 10, 20), (Pair{180, 180}));
  // (position, centre) pairs less than 90 degrees apart, across the zero of right ascension and the pole.
  const std::vector<std::pair<Pair, Pair>> pairs = {
      {{10.5, 20.3}, {10, 20}}, {{359.5, 1}, {5, 10}}, {{0.5, 89}, {185, 85}}, {{200, -60}, {190, -55}}, {{60, 21}, {10, 20}}};
  for (const auto& [position, centre] : pairs) {
    const auto [ra, dec] = position;
    const auto [centre_ra, centre_dec] = centre;
    const auto [east, north] = tangent_offsets(ra, dec, centre_ra, centre_dec);
    const auto [back_ra, back_dec] = offset_position(centre_ra, centre_dec, east, north);
    // The remainder compares right ascensions around the circle, so 359.9999999999 and 0 count as
    // close.
    EXPECT_NEAR(std::remainder(back_ra - ra, 360.0), 0, 1e-9) << ra << " " << dec;
    EXPECT_NEAR(back_dec, dec, 1e-9) << ra << " " << dec;
  }
  // East points towards increasing right ascension, north towards increasing declination.
  EXPECT_GT(tangent_offsets(10.1, 20, 10, 20).first, 0);
  EXPECT_GT(tangent_offsets(10, 20.1, 10, 20).second, 0);
  // An outline keeps one offset per input point, including the point that cannot be projected.
  EXPECT_EQ(outline_offsets({{10, 20}, {190, -20}}, 10, 20), (std::vector<Pair>{{0, 0}, {180, 180}}));
}

TEST(SkyOffsets, EllipsesAreLaidOutAtTheObject) {
  const auto at_centre = ellipse_offsets(10, 20, 0.2, 0.1, 30, 10, 20);
  const auto plain = plate_solution::ellipse_outline(0.2, 0.1, 30);
  ASSERT_EQ(at_centre.size(), 72u);
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(at_centre[i].first, plain[i].first, 1e-6);
    EXPECT_NEAR(at_centre[i].second, plain[i].second, 1e-6);
  }
  // Away from the centre, the outline is centred on the object's own offset.
  const auto away = ellipse_offsets(12, 22, 0.2, 0.2, 0, 10, 20);
  const auto [east, north] = tangent_offsets(12, 22, 10, 20);
  // The points of a circle average to its centre. The tolerance is wider than above because
  // projection away from the image centre slightly distorts the circle.
  double sum_east = 0, sum_north = 0;
  for (const auto& [e, n] : away) {
    sum_east += e;
    sum_north += n;
  }
  EXPECT_NEAR(sum_east / 72, east, 1e-4);
  EXPECT_NEAR(sum_north / 72, north, 1e-4);
}

TEST(SkyOffsets, InsideATurnedFrame) {
  EXPECT_TRUE(inside_frame(0.9, 0.4, 1, 0.5, std::nullopt));
  // The frame reaches 1 along x and 0.5 along y. Unturned, north 0.9 falls on y and is outside;
  // turned by 90 degrees it falls on x, and east 0.4 on y, so the same point is inside.
  EXPECT_FALSE(inside_frame(0.4, 0.9, 1, 0.5, 0.0));
  EXPECT_TRUE(inside_frame(0.4, 0.9, 1, 0.5, 90.0));
  EXPECT_TRUE(inside_frame(1, 0.5, 1, 0.5, 0.0));  // the edge counts
}

TEST(PositionAngles, FromStoredHeaders) {
  struct Case {
    std::string name;
    Json header;
    std::optional<PositionAngle> expected;
  };
  const double s = std::sqrt(0.5) * 0.001;
  // The matrix cases agree with atan2(CD1_2, CD2_2) wrapped to 0..360: -1.8 and 1.8 give -45,
  // hence 315. When both are zero there is no direction and PC with CDELT is tried. CROTA2 has the
  // opposite sense, 30 becoming 330, and a negative CDELT2 turns that by 180 to 150. OBJCTROT
  // comes last, with SWCREATE deciding only its family.
  const std::vector<Case> cases = {
      {"cd", {{"CD1_1", -0.001}, {"CD1_2", 0.0}, {"CD2_1", 0.0}, {"CD2_2", 0.001}}, PositionAngle{0, "wcs"}},
      {"cd turned", {{"CD1_1", -s}, {"CD1_2", s}, {"CD2_1", s}, {"CD2_2", s}}, PositionAngle{45, "wcs"}},
      {"cd in arcsec",
       {{"CUNIT1", "arcsec"}, {"CUNIT2", "arcsec"}, {"CD1_1", -3.6}, {"CD1_2", -1.8}, {"CD2_1", 0.0}, {"CD2_2", 1.8}},
       PositionAngle{315, "wcs"}},
      {"cd as text", {{"CD1_1", "-0.001"}, {"CD1_2", "0.001"}, {"CD2_1", "0"}, {"CD2_2", "0"}},
       PositionAngle{90, "wcs"}},
      {"zero cd falls through to pc",
       {{"CD1_1", 1.0}, {"CD1_2", 0.0}, {"CD2_1", 1.0}, {"CD2_2", 0.0}, {"CDELT1", -1.0}, {"CDELT2", 1.0},
        {"PC1_2", 0.0}, {"PC2_2", -1.0}},
       PositionAngle{180, "wcs"}},
      {"crota2", {{"CROTA2", 30}, {"CDELT1", -0.001}, {"CDELT2", 0.001}}, PositionAngle{330, "crota"}},
      {"crota2 flipped", {{"CROTA2", 30}, {"CDELT1", -0.001}, {"CDELT2", -0.001}}, PositionAngle{150, "crota"}},
      {"crota2 without cdelt", {{"CROTA2", 30}}, std::nullopt},
      {"length unit leaves objctrot",
       {{"CUNIT1", "m"}, {"CD1_1", -0.001}, {"CD1_2", 0.001}, {"CD2_1", 0.0}, {"CD2_2", 0.001}, {"CDELT1", 1.0},
        {"CDELT2", 1.0}, {"PC1_2", 1.0}, {"PC2_2", 1.0}, {"CROTA2", 10}, {"OBJCTROT", 20}},
       PositionAngle{20, "rotator"}},
      {"nina 3", {{"OBJCTROT", -15}, {"SWCREATE", " N.I.N.A. 3.0.0.9001 (x64) "}}, PositionAngle{345, "nina_planned"}},
      {"nina 3 short", {{"OBJCTROT", 15.5}, {"SWCREATE", "N.I.N.A. 3.1"}}, PositionAngle{15.5, "nina_planned"}},
      {"nina 2", {{"OBJCTROT", -15}, {"SWCREATE", "N.I.N.A. 2.3.0.9001 (x64)"}}, PositionAngle{345, "rotator"}},
      {"nina 3 other build", {{"OBJCTROT", 0}, {"SWCREATE", "N.I.N.A. 3.0.0.1.2 (x64)"}}, PositionAngle{0, "rotator"}},
      {"no writer", {{"OBJCTROT", "-15"}}, PositionAngle{345, "rotator"}},
      {"logical", {{"OBJCTROT", true}}, std::nullopt},
      {"unreadable text", {{"OBJCTROT", "left"}}, std::nullopt},
      {"empty", Json::object(), std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = position_angle(c.header);
    // Both must agree on having an angle before either is dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (c.expected) {
      EXPECT_NEAR(got->degrees, c.expected->degrees, 1e-9) << c.name;
      EXPECT_EQ(got->family, c.expected->family) << c.name;
    }
  }
}

TEST(PositionAngles, CircularMedian) {
  // Here 10 counts as 370, following 350 and 355, so the middle value is 355; a plain sort would
  // give 350.
  EXPECT_DOUBLE_EQ(median_angle({350, 355, 10}), 355);
  // Opposite angles have two possible midpoints, 90 and 270; this fixes the choice at 270.
  EXPECT_DOUBLE_EQ(median_angle({0, 180}), 270);
  EXPECT_DOUBLE_EQ(median_angle({359, 1}), 0);
  EXPECT_DOUBLE_EQ(median_angle({10, 20, 30, 40}), 25);
  EXPECT_DOUBLE_EQ(median_angle({-30}), 330);
  EXPECT_THROW(median_angle({}), ValueError);
}
