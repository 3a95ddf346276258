#pragma once
// Sky offsets about a field centre in the gnomonic tangent plane (east towards increasing right
// ascension), catalogue outlines carried into that plane, the on-sensor test, the position angle
// a stored header states and the middle of several position angles. Angles in degrees; position
// angles reduced into [0, 360). Pure arithmetic; safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/headers/fits_header.hpp"
#include "util/json.hpp"

namespace corvane::sky_offsets {

using Pair = std::pair<double, double>;

// Position-angle families, strongest proof of the real orientation first.
inline constexpr std::string_view FROM_WCS{"wcs"};
inline constexpr std::string_view FROM_CROTA{"crota"};
inline constexpr std::string_view FROM_NINA_PLANNED{"nina_planned"};
inline constexpr std::string_view FROM_ROTATOR{"rotator"};
// The families that establish the actual orientation on the sky.
inline constexpr std::string_view SKY_KEYWORDS[] = {FROM_WCS, FROM_CROTA};

struct PositionAngle {
  double degrees = 0;
  std::string family;
  bool operator==(const PositionAngle&) const = default;
};

// (east, north) of a position about a centre; (180, 180) for a position 90 degrees or more away.
Pair tangent_offsets(double ra, double dec, double centre_ra, double centre_dec);
// The sky position at an offset (the inverse of tangent_offsets).
Pair offset_position(double centre_ra, double centre_dec, double east, double north);
// The outline of a catalogue ellipse (full axes, position angle of the major axis) about a centre.
std::vector<Pair> ellipse_offsets(double ra, double dec, double major, double minor, double position_angle,
                                  double centre_ra, double centre_dec);
std::vector<Pair> outline_offsets(const std::vector<Pair>& vertices, double centre_ra, double centre_dec);
// Whether an offset lies on a sensor of that half size turned to that position angle.
bool inside_frame(double east, double north, double half_width, double half_height, std::optional<double> rotation);

// The position angle a stored header states, or nothing (also for null or an empty header).
std::optional<PositionAngle> position_angle(const Json& raw_header);
std::optional<PositionAngle> position_angle(const fits_header::Header& header);

// The circular median of a non-empty list of angles: unwrapped about the first angle, the
// median of the unwrapped values, reduced into [0, 360).
double median_angle(const std::vector<double>& angles);

}  // namespace corvane::sky_offsets
