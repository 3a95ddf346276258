#pragma once
// Sky coordinates as hours or degrees, minutes and seconds with one decimal. The value is
// rounded to the shown tenth (half to even) before it is split, so a carry reaches the minutes
// and the hours or degrees: a place never shows 60. Pure text; any thread.

#include <string>

namespace corvane::sexagesimal {

// "05h 35m 17.3s"; taken around the circle, so 359.99999° reads "00h 00m 00.0s".
std::string right_ascension(double ra_deg);
// "05° 23′ 28.0″" of the declination's size (no sign), at most 90°.
std::string declination_size(double dec_deg);
// Whether a declination reads as south: below 0 and not rounded to 00° 00′ 00.0″, so a value a
// hair below the equator is not written with a minus sign in front of zeros.
bool declination_south(double dec_deg);

}  // namespace corvane::sexagesimal
