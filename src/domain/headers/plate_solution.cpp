/*
 * Turns the plate-solution keywords of a header into the sky position of the image centre, and
 * supplies the geometry for sensor frames, ellipses and screen positions. For the centre, the
 * pixel offset from the reference point gets an optional SIP correction, passes through the scale
 * matrix into the tangent plane, and is then projected onto the sky. A needed keyword that is
 * missing or unusable gives no result instead of an exception. Angles enter and leave in degrees.
 * The unit cache is the only state shared between calls, and a mutex guards it.
 */
#include "domain/headers/plate_solution.hpp"

#include <wcslib/wcsunits.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <unordered_map>

#include "util/text.hpp"

namespace corvane::plate_solution {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;
constexpr size_t UNIT_CACHE_SIZE = 32;

std::optional<double> number_of(const Header& header, std::string_view keyword) {
  const fits_header::Value* value = header.find(keyword);
  return value ? fits_header::to_number(*value) : std::nullopt;
}

// A missing or non-text keyword gives an empty string, which matches no projection name in
// solved_centre.
std::string upper_text_of(const Header& header, std::string_view keyword) {
  const fits_header::Value* value = header.find(keyword);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? ascii_upper(strip(*text)) : std::string();
}

std::string axis_key(const char* prefix, int axis) { return prefix + std::to_string(axis); }

// Unit texts repeat across thousands of frames; wcslib's parser is kept off the hot path and
// is only ever entered under the lock.
class UnitCache {
 public:
  std::optional<double> degrees_per_unit(const std::string& unit) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(unit); it != index_.end()) {
      // The front of the list is the most recently used unit. Splicing relinks the node without
      // invalidating the iterators held in index_.
      order_.splice(order_.begin(), order_, it->second);
      return it->second->second;
    }
    const std::optional<double> scale = parse(unit);
    // A unit that is no angle is cached too, as an empty result, so it is not parsed again for
    // each frame.
    order_.emplace_front(unit, scale);
    index_[unit] = order_.begin();
    if (order_.size() > UNIT_CACHE_SIZE) {
      // The key is read from the last node, so the index entry has to go before the node does.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return scale;
  }

 private:
  static std::optional<double> parse(const std::string& unit) {
    // wcslib's scanner hangs on some texts with line ends and bytes beyond ASCII and echoes
    // characters it cannot match to standard output (both found by fuzzing); a text with any
    // character outside the unit syntax is no angle anyway.
    const auto unit_character = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
             c == '*' || c == '/' || c == '^' || c == '(' || c == ')' || c == '[' || c == ']' || c == '+' || c == '-';
    };
    if (unit.size() > 64 || !std::all_of(unit.begin(), unit.end(), unit_character)) return std::nullopt;
    double scale = 0, offset = 0, power = 0;
    if (wcsunitse(unit.c_str(), "deg", &scale, &offset, &power, nullptr) != 0) return std::nullopt;
    // Only a plain positive multiple of a degree is usable as a factor; arcsec, for example, gives
    // 1/3600.
    if (offset != 0 || power != 1 || !std::isfinite(scale) || scale <= 0) return std::nullopt;
    return scale;
  }

  std::mutex mutex_;
  std::list<std::pair<std::string, std::optional<double>>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, std::optional<double>>>::iterator> index_;
};

UnitCache& unit_cache() {
  static UnitCache cache;
  return cache;
}

// (a, b, c, d) in degrees per pixel: east = a·u + b·v, north = c·u + d·v.
std::optional<std::array<double, 4>> scale_matrix(const Header& header) {
  std::array<double, 4> m{};
  const auto cd11 = number_of(header, "CD1_1"), cd12 = number_of(header, "CD1_2");
  const auto cd21 = number_of(header, "CD2_1"), cd22 = number_of(header, "CD2_2");
  // The CD matrix counts only when all four terms are present. Otherwise CDELT scales the PC rows,
  // with absent PC terms taken from the identity: CDELT1 -0.0005 and CDELT2 0.0005 alone give
  // (-0.0005, 0, 0, 0.0005).
  if (cd11 && cd12 && cd21 && cd22) {
    m = {*cd11, *cd12, *cd21, *cd22};
  } else {
    const auto cdelt1 = number_of(header, "CDELT1"), cdelt2 = number_of(header, "CDELT2");
    if (!cdelt1 || !cdelt2) return std::nullopt;
    m = {*cdelt1 * number_of(header, "PC1_1").value_or(1.0), *cdelt1 * number_of(header, "PC1_2").value_or(0.0),
         *cdelt2 * number_of(header, "PC2_1").value_or(0.0), *cdelt2 * number_of(header, "PC2_2").value_or(1.0)};
  }
  const auto s1 = angular_scale(header, 1), s2 = angular_scale(header, 2);
  if (!s1 || !s2) return std::nullopt;
  // The first row yields axis 1 and the second axis 2, so each row takes the unit of its own axis.
  m[0] *= *s1;
  m[1] *= *s1;
  m[2] *= *s2;
  m[3] *= *s2;
  // A zero determinant would collapse the image onto a line or a point. The products can overflow
  // even when the terms are finite, hence the separate check of det.
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::all_of(m.begin(), m.end(), [](double x) { return std::isfinite(x); }) || !std::isfinite(det) ||
      det == 0) {
    return std::nullopt;
  }
  return m;
}

// Reads "<digits>" without leading zeros, as the coefficient keywords are written.
bool whole_digits(std::string_view text, int& out) {
  // Six digits at most keep the value within int. Refusing leading zeros lets sip() rebuild
  // exactly the same keyword from the two numbers.
  if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0')) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// The SIP polynomial of one prefix at (u, v). The present coefficients are collected from the
// cards rather than probed for every (p, q) up to the order, so that a hostile order cannot make
// the loop run for ever; the sum keeps the order (p, then q) of the usual evaluation.
double sip(const Header& header, char prefix, double u, double v) {
  const auto order = number_of(header, std::string(1, prefix) + "_ORDER");
  if (!order || *order < 1) return 0;
  const double n = std::trunc(*order);
  // The set drops repeated keywords, so a coefficient is added once, and it sorts by p, then q.
  std::set<std::pair<int, int>> terms;
  for (const fits_header::Card& card : header.cards()) {
    const std::string& k = card.keyword;
    if (k.size() < 5 || k[0] != prefix || k[1] != '_') continue;
    // The search starts after the prefix and its underscore. A_ORDER has no second underscore and
    // is skipped here, while A_1_2 gives p = 1 and q = 2; with order 2 that term is then left out,
    // since 1 + 2 exceeds 2.
    const size_t sep = k.find('_', 2);
    int p = 0, q = 0;
    if (sep == std::string::npos || !whole_digits(std::string_view(k).substr(2, sep - 2), p) ||
        !whole_digits(std::string_view(k).substr(sep + 1), q)) {
      continue;
    }
    if (static_cast<double>(p) + static_cast<double>(q) <= n) terms.emplace(p, q);
  }
  double sum = 0;
  for (const auto& [p, q] : terms) {
    const auto coefficient = number_of(header, cat(prefix, '_', p, '_', q));
    if (!coefficient || *coefficient == 0) continue;
    sum += *coefficient * std::pow(u, p) * std::pow(v, q);
  }
  return sum;
}

}  // namespace

double wrap_360(double degrees) {
  // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 below.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  // A tiny negative angle lands on 360 after the addition; the range ends below 360.
  if (r >= 360.0) r = 0.0;
  return r;
}

// An absent or blank unit means degrees, factor 1. A unit that is not text or not an angle gives
// none, which makes the whole solution unusable.
std::optional<double> angular_scale(const Header& header, int axis) {
  const fits_header::Value* value = header.find(axis_key("CUNIT", axis));
  if (value == nullptr) return 1.0;
  const auto* text = std::get_if<std::string>(value);
  if (text == nullptr) return std::nullopt;
  const std::string unit = strip(*text);
  if (unit.empty()) return 1.0;
  return unit_cache().degrees_per_unit(unit);
}

std::optional<double> reference_coordinate(const Header& header, int axis) {
  const auto crval = number_of(header, axis_key("CRVAL", axis));
  const auto scale = angular_scale(header, axis);
  if (!crval || !scale) return std::nullopt;
  const double value = *crval * *scale;
  if (!std::isfinite(value)) return std::nullopt;
  // Right ascension is cyclic, so 370 becomes 10; a declination beyond a pole has no such reading
  // and is refused.
  if (axis == 2) {
    if (value < -90 || value > 90) return std::nullopt;
    return value;
  }
  return wrap_360(value);
}

std::optional<Pair> solved_centre(const Header& header) {
  const std::string ctype1 = upper_text_of(header, "CTYPE1");
  const std::string ctype2 = upper_text_of(header, "CTYPE2");
  if ((ctype1 != "RA---TAN" && ctype1 != "RA---TAN-SIP") || (ctype2 != "DEC--TAN" && ctype2 != "DEC--TAN-SIP")) {
    return std::nullopt;
  }
  const auto naxis1 = number_of(header, "NAXIS1"), naxis2 = number_of(header, "NAXIS2");
  if (!naxis1 || !naxis2 || *naxis1 < 1 || *naxis2 < 1) return std::nullopt;
  const auto ra0 = reference_coordinate(header, 1), dec0 = reference_coordinate(header, 2);
  const auto crpix1 = number_of(header, "CRPIX1"), crpix2 = number_of(header, "CRPIX2");
  if (!ra0 || !dec0 || !crpix1 || !crpix2) return std::nullopt;
  const auto m = scale_matrix(header);
  if (!m) return std::nullopt;
  // FITS pixel centres count from 1, so the middle of 4000 columns is 2000.5, and a CRPIX1 of
  // 2000.5 gives u = 0.
  double u = (*naxis1 + 1) / 2 - *crpix1;
  double v = (*naxis2 + 1) / 2 - *crpix2;
  if (ends_with(ctype1, "-SIP")) {
    // Both corrections are evaluated at the uncorrected (u, v); adding du first would feed a
    // shifted u into the B polynomial.
    const double du = sip(header, 'A', u, v);
    const double dv = sip(header, 'B', u, v);
    u += du;
    v += dv;
  }
  const double east = (*m)[0] * u + (*m)[1] * v;
  const double north = (*m)[2] * u + (*m)[3] * v;
  const double length = std::hypot(east, north);
  // The length is measured in the tangent plane, where 60 corresponds to about 46 degrees on the
  // sky.
  if (!std::isfinite(length) || length >= 60) return std::nullopt;
  const Pair centre = tangent_to_sky(*ra0, *dec0, east, north);
  if (!std::isfinite(centre.first) || !std::isfinite(centre.second) || centre.second < -90 || centre.second > 90) {
    return std::nullopt;
  }
  return centre;
}

// A missing angle counts as 0 and gives -1, 0, 0, 1: x then runs west and y north. The two
// directions are perpendicular unit vectors, so sensor_coordinates needs only dot products and
// sensor_corners reverses it with the same numbers.
SensorAxes sensor_axes(std::optional<double> position_angle) {
  const double t = position_angle.value_or(0.0) * DEG;
  return {-std::cos(t), std::sin(t), std::sin(t), std::cos(t)};
}

Pair sensor_coordinates(double east, double north, std::optional<double> position_angle) {
  const SensorAxes a = sensor_axes(position_angle);
  return {east * a.x_east + north * a.x_north, east * a.y_east + north * a.y_north};
}

std::vector<Pair> sensor_corners(double half_width, double half_height, std::optional<double> position_angle) {
  const SensorAxes a = sensor_axes(position_angle);
  std::vector<Pair> out;
  // The corners follow the rectangle's edge, so they can be joined in order. With half sizes 2 and
  // 1 at angle 0, the first is east 2, north -1.
  for (const auto& [sx, sy] : {Pair{-1, -1}, Pair{1, -1}, Pair{1, 1}, Pair{-1, 1}}) {
    out.emplace_back(sx * half_width * a.x_east + sy * half_height * a.y_east,
                     sx * half_width * a.x_north + sy * half_height * a.y_north);
  }
  return out;
}

std::vector<Pair> ellipse_outline(double major, double minor, double position_angle, int points) {
  const double a = major / 2, b = minor / 2;
  const double pa = position_angle * DEG;
  const double sp = std::sin(pa), cp = std::cos(pa);
  std::vector<Pair> out;
  // A negative count would turn into a huge size in the cast; zero or less gives an empty outline.
  out.reserve(static_cast<size_t>(std::max(points, 0)));
  for (int k = 0; k < points; ++k) {
    const double t = 2 * std::numbers::pi * k / points;
    const double along = a * std::cos(t), across = b * std::sin(t);
    // The position angle runs from north towards east: a major axis of 4 at 90 degrees starts at
    // east 2, north 0. The first point is not repeated at the end.
    out.emplace_back(along * sp + across * cp, along * cp - across * sp);
  }
  return out;
}

// Inverse gnomonic projection. atan2 keeps the quadrant when the offset crosses a pole: from
// declination 89, going 2 north makes along negative and turns the right ascension by 180 degrees.
Pair tangent_to_sky(double centre_ra, double centre_dec, double east, double north) {
  const double d0 = centre_dec * DEG, xi = east * DEG, eta = north * DEG;
  const double along = std::cos(d0) - eta * std::sin(d0);
  const double ra = centre_ra + std::atan2(xi, along) / DEG;
  const double dec = std::atan2(std::sin(d0) + eta * std::cos(d0), std::sqrt(along * along + xi * xi)) / DEG;
  return {wrap_360(ra), dec};
}

// East is drawn to the left and north upwards, while screen y grows downwards, so both terms are
// subtracted. With origin (100, 100) and 10 pixels per degree, east 1, north 2 lands on (90, 80).
Pair to_screen(double east, double north, double origin_x, double origin_y, double pixels_per_degree) {
  return {origin_x - east * pixels_per_degree, origin_y - north * pixels_per_degree};
}

// The inverse of to_screen for the same origin and scale, which must not be zero: (90, 80) gives
// back east 1, north 2.
Pair from_screen(double x, double y, double origin_x, double origin_y, double pixels_per_degree) {
  return {(origin_x - x) / pixels_per_degree, (origin_y - y) / pixels_per_degree};
}

}  // namespace corvane::plate_solution
