// Sky coordinates as sexagesimal texts: the value is rounded to the shown tenth before it is
// split, so every place carries and none shows 60.

#include <gtest/gtest.h>

#include "domain/text/sexagesimal.hpp"

using namespace corvane;

namespace {

// One degree is 240 seconds of time: 0.24979° is 59.95 s and shows 59.9, while 0.2499° is 59.98 s
// and carries into the minute. Values outside 0 to 360 wrap, so -15° is 23h.
TEST(Sexagesimal, RightAscensionCarriesAroundTheCircle) {
  const std::pair<double, const char*> cases[] = {
      {180.0, "12h 00m 00.0s"},     {179.99999, "12h 00m 00.0s"}, {83.8221, "05h 35m 17.3s"},
      {359.99999, "00h 00m 00.0s"}, {-15.0, "23h 00m 00.0s"},     {0.24979, "00h 00m 59.9s"},
      {0.2499, "00h 01m 00.0s"},    {720.0, "00h 00m 00.0s"},
  };
  for (const auto& [ra, text] : cases) EXPECT_EQ(sexagesimal::right_ascension(ra), text) << ra;
}

// The sign is dropped and sizes above 90° are held at 90°.
TEST(Sexagesimal, DeclinationSizeCarriesIntoDegrees) {
  const std::pair<double, const char*> cases[] = {
      {-5.5, "05° 30′ 00.0″"},       {0.0, "00° 00′ 00.0″"}, {-0.99999999, "01° 00′ 00.0″"},
      {44.999999, "45° 00′ 00.0″"}, {91.0, "90° 00′ 00.0″"}, {-23.391389, "23° 23′ 29.0″"},
  };
  for (const auto& [dec, text] : cases) EXPECT_EQ(sexagesimal::declination_size(dec), text) << dec;
}

// The sign is decided on the rounded tenth: -0.00002° is 0.072″ and shows 0.1, -0.00001° is 0.036″
// and shows 0.0.
TEST(Sexagesimal, OnlyADeclinationThatShowsAsNonZeroIsSouth) {
  const std::pair<double, bool> cases[] = {
      {-5.5, true}, {-0.00002, true}, {-0.00001, false}, {-0.0, false}, {0.0, false}, {12.0, false},
  };
  for (const auto& [dec, south] : cases) EXPECT_EQ(sexagesimal::declination_south(dec), south) << dec;
}

}  // namespace
