#pragma once
// Web Mercator arithmetic of the map picker: world pixels of a position at a zoom level and the
// position under a world pixel, 256-pixel tiles. Pure functions, safe on any thread.

#include <QPointF>

namespace corvane::ui::sites {

inline constexpr int TILE_SIZE = 256;
inline constexpr int MIN_ZOOM = 2;
inline constexpr int MAX_ZOOM = 19;
// Latitudes beyond this have no place on a square Web Mercator world.
inline constexpr double MAX_LATITUDE = 85.05112878;
inline constexpr double DEFAULT_LATITUDE = 50.0;
inline constexpr double DEFAULT_LONGITUDE = 10.0;
inline constexpr int DEFAULT_ZOOM = 6;  // without a given position
inline constexpr int SITE_ZOOM = 14;    // with a given position

struct Coordinates {
  double latitude = 0.0;
  double longitude = 0.0;
  bool operator==(const Coordinates&) const = default;
};

double clamp_latitude(double latitude);    // to ±MAX_LATITUDE
double clamp_longitude(double longitude);  // to ±180
int clamp_zoom(int zoom);                  // to MIN_ZOOM..MAX_ZOOM
// The edge of the whole world in pixels at `zoom`: TILE_SIZE · 2^zoom.
double world_size(int zoom);

// The world pixel of a position (latitude clamped first).
QPointF world_pixel(double latitude, double longitude, int zoom);
// The position under a world pixel: x wraps around the world, y is clamped to it, and the
// latitude to ±MAX_LATITUDE.
Coordinates coordinates_at(QPointF point, int zoom);

}  // namespace corvane::ui::sites
