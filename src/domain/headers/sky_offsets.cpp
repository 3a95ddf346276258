/*
 * Projects sky positions into the tangent plane at a field centre and reads from a header how the
 * sensor is turned. An ellipse passes through two planes: it is drawn about its own centre, its
 * points become sky positions, and those are projected again about the frame's centre. The header
 * reader tries its sources in a fixed order and returns the first complete one, tagged with its
 * family. Trigonometry runs in radians, while the public functions take and return degrees.
 */
#include "domain/headers/sky_offsets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>

#include "domain/headers/plate_solution.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::sky_offsets {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;

using fits_header::Header;

// fmod keeps the sign of a, so a negative remainder is lifted by m: -190 with m = 360 gives 170.
// Expects a positive m.
double floor_mod(double a, double m) {
  const double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

// An absent keyword, a value that is not a number and an unusable unit all give none, so callers
// need only test for presence. Without an axis the number is taken unscaled.
std::optional<double> number_of(const Header& header, std::string_view keyword, std::optional<int> scaled_by_axis) {
  const fits_header::Value* value = header.find(keyword);
  if (value == nullptr) return std::nullopt;
  auto number = fits_header::to_number(*value);
  if (!number) return std::nullopt;
  if (scaled_by_axis) {
    const auto scale = plate_solution::angular_scale(header, *scaled_by_axis);
    if (!scale) return std::nullopt;
    *number *= *scale;
  }
  // Tested after scaling, so a product that overflows is dropped too.
  if (!std::isfinite(*number)) return std::nullopt;
  return number;
}

double atan2_degrees(double y, double x) { return plate_solution::wrap_360(std::atan2(y, x) / DEG); }

// The whole stripped text must match, so "N.I.N.A. 3.1.2 (x64)" passes and a text with further
// words does not. A missing or non-text value gives false.
bool nina_version_3(const fits_header::Value* writer) {
  const auto* text = writer ? std::get_if<std::string>(writer) : nullptr;
  if (text == nullptr) return false;
  static const std::regex pattern(R"(N\.I\.N\.A\.\s+3\.\d+(\.\d+){0,2}(\s*\((x64|x86)\))?)");
  return std::regex_match(strip(*text), pattern);
}

}  // namespace

Pair tangent_offsets(double ra, double dec, double centre_ra, double centre_dec) {
  const double d = dec * DEG, d0 = centre_dec * DEG, delta = (ra - centre_ra) * DEG;
  const double denominator = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(delta);
  // The denominator is the cosine of the distance from the centre, so at 90 degrees or more the
  // plane has no point for the position. The negated test also catches NaN.
  if (!(denominator > 0)) return {180.0, 180.0};
  const double east = std::cos(d) * std::sin(delta) / denominator;
  const double north = (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(delta)) / denominator;
  return {east / DEG, north / DEG};
}

Pair offset_position(double centre_ra, double centre_dec, double east, double north) {
  return plate_solution::tangent_to_sky(centre_ra, centre_dec, east, north);
}

// The outline's offsets belong to the plane at the ellipse's own centre and cannot simply be
// shifted to the frame's plane, hence the detour through sky positions.
std::vector<Pair> ellipse_offsets(double ra, double dec, double major, double minor, double position_angle,
                                  double centre_ra, double centre_dec) {
  std::vector<Pair> out;
  for (const auto& [east, north] : plate_solution::ellipse_outline(major, minor, position_angle)) {
    const auto [r, d] = offset_position(ra, dec, east, north);
    out.push_back(tangent_offsets(r, d, centre_ra, centre_dec));
  }
  return out;
}

std::vector<Pair> outline_offsets(const std::vector<Pair>& vertices, double centre_ra, double centre_dec) {
  std::vector<Pair> out;
  out.reserve(vertices.size());
  for (const auto& [ra, dec] : vertices) out.push_back(tangent_offsets(ra, dec, centre_ra, centre_dec));
  return out;
}

// A point exactly on the edge counts as inside. The offset and the half sizes must share one unit.
bool inside_frame(double east, double north, double half_width, double half_height, std::optional<double> rotation) {
  const auto [x, y] = plate_solution::sensor_coordinates(east, north, rotation);
  return std::fabs(x) <= half_width && std::fabs(y) <= half_height;
}

std::optional<PositionAngle> position_angle(const Json& raw_header) {
  if (!raw_header.is_object() || raw_header.empty()) return std::nullopt;
  return position_angle(Header::from_json(raw_header));
}

std::optional<PositionAngle> position_angle(const Header& header) {
  if (header.cards().empty()) return std::nullopt;
  const auto cd11 = number_of(header, "CD1_1", 1), cd12 = number_of(header, "CD1_2", 1);
  const auto cd21 = number_of(header, "CD2_1", 2), cd22 = number_of(header, "CD2_2", 2);
  // The second column alone gives the angle of the +Y axis, but all four terms must be readable. A
  // column of two zeros has no direction, and atan2 would report it as a real angle of 0.
  if (cd11 && cd12 && cd21 && cd22 && (*cd12 != 0 || *cd22 != 0)) {
    return PositionAngle{atan2_degrees(*cd12, *cd22), std::string(FROM_WCS)};
  }
  // CDELT times PC rebuilds the same second column; the PC terms are plain ratios, so no unit is
  // applied to them.
  const auto cdelt1 = number_of(header, "CDELT1", 1), cdelt2 = number_of(header, "CDELT2", 2);
  const auto pc12 = number_of(header, "PC1_2", std::nullopt), pc22 = number_of(header, "PC2_2", std::nullopt);
  if (cdelt1 && cdelt2 && pc12 && pc22 && (*pc12 != 0 || *pc22 != 0)) {
    return PositionAngle{atan2_degrees(*cdelt1 * *pc12, *cdelt2 * *pc22), std::string(FROM_WCS)};
  }
  // With a positive CDELT2, a CROTA2 of 30 gives 330; with a negative one the axis is flipped and
  // the result is 150.
  if (const auto crota2 = number_of(header, "CROTA2", std::nullopt); crota2 && cdelt1 && cdelt2) {
    const double r = *crota2 * DEG;
    return PositionAngle{atan2_degrees(-*cdelt2 * std::sin(r), *cdelt2 * std::cos(r)), std::string(FROM_CROTA)};
  }
  // Reached only when no sky solution was complete. The angle is used as written, and the writing
  // program decides just the family.
  if (const auto rotation = number_of(header, "OBJCTROT", std::nullopt)) {
    return PositionAngle{plate_solution::wrap_360(*rotation),
                         std::string(nina_version_3(header.find("SWCREATE")) ? FROM_NINA_PLANNED : FROM_ROTATOR)};
  }
  return std::nullopt;
}

double median_angle(const std::vector<double>& angles) {
  if (angles.empty()) throw ValueError("the median of no angles");
  const double base = angles.front();
  std::vector<double> unwrapped;
  unwrapped.reserve(angles.size());
  // Each angle moves to within half a turn of the first, so 350, 10, 20 become 350, 370, 380 with
  // the median 370, returned as 10. Sorting the raw values would give 20.
  for (double a : angles) unwrapped.push_back(base + (floor_mod(a - base + 180, 360) - 180));
  std::sort(unwrapped.begin(), unwrapped.end());
  const size_t n = unwrapped.size();
  const double middle = n % 2 == 1 ? unwrapped[n / 2] : (unwrapped[n / 2 - 1] + unwrapped[n / 2]) / 2;
  return plate_solution::wrap_360(middle);
}

}  // namespace corvane::sky_offsets
