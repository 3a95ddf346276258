#include "domain/text/sexagesimal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "util/text.hpp"

namespace corvane::sexagesimal {
namespace {

constexpr int64_t TENTHS_PER_MINUTE = 600;
constexpr int64_t TENTHS_PER_UNIT = 36000;  // tenths of a second in an hour, of an arcsecond in a degree
constexpr int64_t TENTHS_PER_DAY = 24 * TENTHS_PER_UNIT;

// Tenths of `seconds`, ties to the even tenth.
int64_t tenths_of(double seconds) { return std::llround(round_half_even(seconds, 1) * 10.0); }

// A value held in tenths as "05h 35m 17.3s".
std::string split(int64_t tenths, const char* unit, const char* minutes, const char* seconds) {
  const int64_t rest = tenths % TENTHS_PER_MINUTE;
  char text[96];
  std::snprintf(text, sizeof text, "%02lld%s %02lld%s %02lld.%lld%s", static_cast<long long>(tenths / TENTHS_PER_UNIT),
                unit, static_cast<long long>((tenths % TENTHS_PER_UNIT) / TENTHS_PER_MINUTE), minutes,
                static_cast<long long>(rest / 10), static_cast<long long>(rest % 10), seconds);
  return text;
}

}  // namespace

std::string right_ascension(double ra_deg) {
  double ra = std::fmod(ra_deg, 360.0);
  if (ra < 0) ra += 360.0;
  // 24h 00m 00.0s is the same place as 0h.
  return split(tenths_of(ra / 15.0 * 3600.0) % TENTHS_PER_DAY, "h", "m", "s");
}

std::string declination_size(double dec_deg) {
  return split(tenths_of(std::min(std::fabs(dec_deg), 90.0) * 3600.0), "°", "′", "″");
}

bool declination_south(double dec_deg) {
  return dec_deg < 0 && tenths_of(std::min(std::fabs(dec_deg), 90.0) * 3600.0) != 0;
}

}  // namespace corvane::sexagesimal
