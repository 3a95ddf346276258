/*
 * Converts between degrees and pixels of a square world whose origin is its top left corner, at
 * longitude -180 and the northern latitude limit. Each zoom level doubles the edge, so a pixel has
 * meaning only together with its zoom.
 */
#include "ui/sites/map_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::ui::sites {

double clamp_latitude(double latitude) { return std::clamp(latitude, -MAX_LATITUDE, MAX_LATITUDE); }

double clamp_longitude(double longitude) { return std::clamp(longitude, -180.0, 180.0); }

int clamp_zoom(int zoom) { return std::clamp(zoom, MIN_ZOOM, MAX_ZOOM); }

double world_size(int zoom) { return std::ldexp(static_cast<double>(TILE_SIZE), zoom); }

QPointF world_pixel(double latitude, double longitude, int zoom) {
  const double scale = world_size(zoom);
  const double s = std::sin(clamp_latitude(latitude) * std::numbers::pi / 180.0);
  const double x = (longitude + 180.0) / 360.0 * scale;
  // The latitude clamp keeps s away from ±1, where the logarithm has no finite value. At zoom 2,
  // latitude 0 gives s = 0 and y = 512, the middle.
  const double y = (0.5 - std::log((1.0 + s) / (1.0 - s)) / (4.0 * std::numbers::pi)) * scale;
  return {x, y};
}

Coordinates coordinates_at(QPointF point, int zoom) {
  const double scale = world_size(zoom);
  double x = std::fmod(point.x(), scale);
  if (x < 0.0) x += scale;
  if (x >= scale) x = 0.0;  // a tiny negative remainder rounds up to the edge itself
  const double y = std::clamp(point.y(), 0.0, scale);
  // Undoes the projection in world_pixel: y = 0 gives pi, the middle 0 and the bottom edge -pi.
  const double m = std::numbers::pi - 2.0 * std::numbers::pi * y / scale;
  return {.latitude = clamp_latitude(std::atan(std::sinh(m)) * 180.0 / std::numbers::pi),
          .longitude = x / scale * 360.0 - 180.0};
}

}  // namespace corvane::ui::sites
