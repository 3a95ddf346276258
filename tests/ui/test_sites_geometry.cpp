// Web Mercator arithmetic of the map picker: round trips, the world's corners, clamping and the
// wrap-around at longitude 180.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/sites/map_geometry.hpp"

using namespace corvane::ui::sites;

namespace {

struct Place {
  double latitude;
  double longitude;
  int zoom;
};

TEST(MapGeometry, CoordinatesAtAWorldPixelGiveThePositionBack) {
  const Place cases[] = {
      {0.0, 0.0, MIN_ZOOM},
      {50.0, 10.0, DEFAULT_ZOOM},
      {-33.924868, 18.424055, SITE_ZOOM},
      {47.608013, -122.335167, MAX_ZOOM},
      {84.9, 179.999, 12},
      {-84.9, -180.0, 3},
      {MAX_LATITUDE, 0.5, 7},
      {-MAX_LATITUDE, -0.5, 9},
  };
  for (const Place& p : cases) {
    const Coordinates back = coordinates_at(world_pixel(p.latitude, p.longitude, p.zoom), p.zoom);
    EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << p.latitude << ", " << p.longitude << " @ " << p.zoom;
    EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << p.latitude << ", " << p.longitude << " @ " << p.zoom;
  }
}

TEST(MapGeometry, TheWorldSpansTwoToTheZoomTilesWithTheEquatorInTheMiddle) {
  for (const int zoom : {MIN_ZOOM, 10, MAX_ZOOM}) {
    const double scale = 256.0 * std::pow(2.0, zoom);
    EXPECT_DOUBLE_EQ(world_size(zoom), scale);
    const QPointF middle = world_pixel(0.0, 0.0, zoom);
    EXPECT_DOUBLE_EQ(middle.x(), scale / 2);
    EXPECT_NEAR(middle.y(), scale / 2, 1e-9 * scale);
    const QPointF north_west = world_pixel(MAX_LATITUDE, -180.0, zoom);
    EXPECT_DOUBLE_EQ(north_west.x(), 0.0);
    EXPECT_NEAR(north_west.y(), 0.0, 1e-6 * scale);
  }
}

TEST(MapGeometry, LatitudesClampToTheWebMercatorLimit) {
  EXPECT_EQ(world_pixel(89.9, 3.0, 5), world_pixel(MAX_LATITUDE, 3.0, 5));
  EXPECT_EQ(world_pixel(-90.0, 3.0, 5), world_pixel(-MAX_LATITUDE, 3.0, 5));
  // Above and below the world's pixels.
  EXPECT_NEAR(coordinates_at(QPointF(100, -5000), 4).latitude, MAX_LATITUDE, 1e-9);
  EXPECT_NEAR(coordinates_at(QPointF(100, world_size(4) + 1), 4).latitude, -MAX_LATITUDE, 1e-9);
  EXPECT_LE(coordinates_at(QPointF(100, -5000), 4).latitude, MAX_LATITUDE);
  EXPECT_DOUBLE_EQ(clamp_latitude(91.0), MAX_LATITUDE);
  EXPECT_DOUBLE_EQ(clamp_longitude(-181.0), -180.0);
}

TEST(MapGeometry, LongitudesWrapAroundTheWorld) {
  const int zoom = 3;
  const double scale = world_size(zoom);
  const double y = scale / 3;
  const Coordinates inside = coordinates_at(QPointF(10, y), zoom);
  EXPECT_DOUBLE_EQ(coordinates_at(QPointF(scale + 10, y), zoom).longitude, inside.longitude);
  EXPECT_DOUBLE_EQ(coordinates_at(QPointF(10 - 2 * scale, y), zoom).longitude, inside.longitude);
  // The world's east edge is its west edge.
  EXPECT_DOUBLE_EQ(coordinates_at(QPointF(scale, y), zoom).longitude, -180.0);
  EXPECT_GE(coordinates_at(QPointF(-1e-9, y), zoom).longitude, -180.0);
  EXPECT_LT(coordinates_at(QPointF(-1e-9, y), zoom).longitude, 180.0);
}

TEST(MapGeometry, ZoomStaysInItsRange) {
  EXPECT_EQ(clamp_zoom(1), MIN_ZOOM);
  EXPECT_EQ(clamp_zoom(MIN_ZOOM), 2);
  EXPECT_EQ(clamp_zoom(MAX_ZOOM), 19);
  EXPECT_EQ(clamp_zoom(25), MAX_ZOOM);
}

}  // namespace
