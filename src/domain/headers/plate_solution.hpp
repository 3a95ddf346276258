#pragma once
// The centre of a frame from its plate solution (gnomonic world coordinates, with or without
// SIP distortion) and the small sky geometry every field-of-view figure shares. A sky offset is
// (east, north) in degrees in the plane tangent to the sky at a centre; a position angle is the
// direction of the sensor's +Y axis from north through east. Pure arithmetic; safe from any
// thread (the unit cache is locked).

#include <optional>
#include <utility>
#include <vector>

#include "domain/headers/fits_header.hpp"

namespace corvane::plate_solution {

using fits_header::Header;

// (east, north) in degrees, or (right ascension, declination) in degrees, or (x, y).
using Pair = std::pair<double, double>;

inline constexpr int ELLIPSE_POINTS = 72;

struct SensorAxes {
  double x_east = 0;
  double x_north = 0;
  double y_east = 0;
  double y_north = 0;
  bool operator==(const SensorAxes&) const = default;
};

// An angle reduced into [0, 360).
double wrap_360(double degrees);

// Degrees per unit of the axis (1 or 2) as CUNITn declares it; an absent or blank unit means
// degrees. None for a unit that is not text, not an angle or cannot be parsed.
std::optional<double> angular_scale(const Header& header, int axis);
// CRVALn in degrees; axis 1 reduced into [0, 360), axis 2 none outside [-90, 90].
std::optional<double> reference_coordinate(const Header& header, int axis);
// (right ascension, declination) of the image centre from a usable TAN solution, or none.
std::optional<Pair> solved_centre(const Header& header);

SensorAxes sensor_axes(std::optional<double> position_angle);
// The offset along the sensor's x and y axes, in degrees.
Pair sensor_coordinates(double east, double north, std::optional<double> position_angle);
// The corners as (east, north), ordered (-X, -Y), (+X, -Y), (+X, +Y), (-X, +Y).
std::vector<Pair> sensor_corners(double half_width, double half_height, std::optional<double> position_angle);
// (east, north) points of an ellipse of full axis lengths about its own centre.
std::vector<Pair> ellipse_outline(double major, double minor, double position_angle, int points = ELLIPSE_POINTS);
// Inverse gnomonic projection: the sky position at an offset, right ascension in [0, 360).
Pair tangent_to_sky(double centre_ra, double centre_dec, double east, double north);
// Drawing coordinates with north up and east left (screen y grows downward), and back.
Pair to_screen(double east, double north, double origin_x, double origin_y, double pixels_per_degree);
Pair from_screen(double x, double y, double origin_x, double origin_y, double pixels_per_degree);

}  // namespace corvane::plate_solution
