// The map canvas against a local tile server: which tiles it asks for and how, what it keeps,
// how it retries, and how mouse, wheel and buttons move the map and the marker.

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "ui/sites/map_canvas.hpp"
#include "ui/sites/map_network.hpp"
#include "ui/sites_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::sites;

namespace {

// The tiles a canvas of `size` shows around its centre, counted as it draws them.
int visible_tiles(const MapCanvas& canvas) {
  // World pixels at this zoom. Subtracting half the canvas size gives the world position of its
  // top left corner.
  const QPointF c = world_pixel(canvas.centre().latitude, canvas.centre().longitude, canvas.zoom());
  const double left = c.x() - canvas.width() / 2.0;
  const double top = c.y() - canvas.height() / 2.0;
  // Counts the 256-pixel columns touched between the left and right edge. With left = 100 and a
  // width of 600 this is floor(700 / 256) - floor(100 / 256) + 1 = 2 - 0 + 1 = 3. Nothing is
  // clipped at the poles, so the view must lie within the world's height.
  const int columns = static_cast<int>(std::floor((left + canvas.width()) / 256) - std::floor(left / 256)) + 1;
  const int rows = static_cast<int>(std::floor((top + canvas.height()) / 256) - std::floor(top / 256)) + 1;
  return columns * rows;
}

// Tiles are requested while painting, so the canvas has to be exposed before any request can be
// expected. The ASSERT leaves this helper only; the calling test goes on.
void show(MapCanvas& canvas, QSize size = {600, 400}) {
  canvas.resize(size);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
}

bool all_tiles_in(const MapCanvas& canvas) {
  // An empty pending list alone proves nothing, since it is also empty before the first paint. The
  // stored count shows that the tiles really arrived.
  return wait_until([&] { return canvas.pending_tiles() == 0 && canvas.stored_tiles() >= visible_tiles(canvas); });
}

// The delta is the vertical wheel angle, 120 for one usual notch. sendEvent() delivers at once, so
// the new zoom can be checked right after the call.
void wheel(MapCanvas& canvas, QPointF at, int delta) {
  QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&canvas, &event);
}

using MapCanvasTest = MapTest;

TEST_F(MapCanvasTest, AsksOnceForEachVisibleTileWithTheProgramsHeaders) {
  MapCanvas canvas(50.0, 10.0, 6);
  show(canvas);
  // Every arriving tile repaints the canvas while others are still pending.
  ASSERT_TRUE(all_tiles_in(canvas));
  EXPECT_EQ(server->count(), visible_tiles(canvas));
  // removeDuplicates() returns how many entries it dropped, so 0 means that no tile was asked for
  // twice.
  EXPECT_EQ(tile_paths().removeDuplicates(), 0);
  for (const HttpRequest& request : server->requests()) {
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.header("User-Agent"), user_agent().toUtf8());
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json, image/png;q=0.9, */*;q=0.1"));
    EXPECT_TRUE(request.url.path().startsWith(QLatin1String("/6/"))) << request.url.path().toStdString();
  }
  // Drawn from memory now: a repaint asks for nothing.
  canvas.repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(canvas.pending_tiles(), 0);
  EXPECT_EQ(server->count(), visible_tiles(canvas));
}

TEST_F(MapCanvasTest, AFailedOrUnreadableTileIsAskedForAgainOnTheNextRepaint) {
  const QString broken = QStringLiteral("/6/34/21.png");  // the tile under 50° N 10° E at zoom 6
  const QString garbage = QStringLiteral("/6/33/21.png");
  bool failing = true;
  // `failing` is captured by reference: clearing it later changes the answer for the broken tile
  // without installing a new handler.
  server->set_handler([&, tiles = HttpServer::map_handler()](const HttpRequest& request) {
    if (request.url.path() == broken && failing) return HttpResponse{.status = 500, .body = "down"};
    // Looks like a success by status and content type. Only decoding the body shows that it is no
    // image.
    if (request.url.path() == garbage) return HttpResponse{.content_type = "image/png", .body = "<html>no</html>"};
    return tiles(request);
  });
  // Not shown, so that it paints only when the test says so.
  MapCanvas canvas(50.0, 10.0, 6);
  canvas.resize(600, 400);
  const auto paint = [&canvas] {
    // render() into an image runs one paint of the hidden canvas, which is what sends the
    // requests.
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
  };
  paint();
  // Failed tiles must leave the pending list too, otherwise this wait would run out and the tile
  // could not be asked for again.
  ASSERT_TRUE(wait_until([&] { return canvas.pending_tiles() == 0; }));
  EXPECT_EQ(canvas.stored_tiles(), visible_tiles(canvas) - 2);
  EXPECT_FALSE(canvas.has_tile({6, 34, 21}));
  EXPECT_FALSE(canvas.has_tile({6, 33, 21}));
  EXPECT_EQ(server->count(broken), 1);
  EXPECT_EQ(server->count(garbage), 1);

  failing = false;
  paint();
  ASSERT_TRUE(wait_until([&] { return canvas.pending_tiles() == 0; }));
  EXPECT_TRUE(canvas.has_tile({6, 34, 21}));
  EXPECT_FALSE(canvas.has_tile({6, 33, 21}));
  EXPECT_EQ(server->count(broken), 2);
  // Asked for again, not answered from the cache, although the server called it fresh.
  EXPECT_EQ(server->count(garbage), 2);
  // One request for each visible tile, plus the second attempt for each of the two that failed.
  // Tiles already held are not requested again.
  EXPECT_EQ(server->count(), visible_tiles(canvas) + 2);
}

TEST_F(MapCanvasTest, ACachedTileIsDrawnWithoutARequest) {
  {
    // Scoped so that the first canvas is gone before the second opens. What the second one draws
    // then has to come from the disk cache.
    MapCanvas first(-22.56, 17.07, 9);
    show(first);
    ASSERT_TRUE(all_tiles_in(first));
    EXPECT_GT(first.network()->cache()->cacheSize(), 0);
  }
  const int asked = server->count();
  MapCanvas second(-22.56, 17.07, 9);
  show(second);
  ASSERT_TRUE(all_tiles_in(second));
  // Not a single further request reached the server, although the second canvas filled its whole
  // view.
  EXPECT_EQ(server->count(), asked);
  const auto* cache = qobject_cast<QNetworkDiskCache*>(second.network()->cache());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->maximumCacheSize(), CACHE_BYTES);
  EXPECT_EQ(QDir::cleanPath(cache->cacheDirectory()), QString::fromStdString((data_dir() / "map-cache").string()));
}

TEST_F(MapCanvasTest, TilesWrapAroundTheDateLine) {
  // The centre lies on the right edge of the world, x = 1024 at zoom 2. A width of 700 spans 674
  // to 1374, which is columns 2 to 5, and columns 4 and 5 have to be requested as 0 and 1.
  MapCanvas canvas(0.0, 180.0, 2);
  show(canvas, {700, 300});
  ASSERT_TRUE(all_tiles_in(canvas));
  const QStringList paths = tile_paths();
  EXPECT_TRUE(paths.contains(QStringLiteral("/2/0/1.png")));
  EXPECT_TRUE(paths.contains(QStringLiteral("/2/3/1.png")));
  for (const QString& path : paths) {
    // Strips the leading slash and ".png": "/2/3/1.png" becomes "2/3/1", and parts[1] is the
    // column, which runs from 0 to 3 at zoom 2.
    const QStringList parts = path.mid(1).chopped(4).split(QLatin1Char('/'));
    EXPECT_GE(parts[1].toInt(), 0) << path.toStdString();
    EXPECT_LT(parts[1].toInt(), 4) << path.toStdString();
  }
}

TEST_F(MapCanvasTest, TheMarkerIsDrawnOnTheNearestCopyOfTheWorld) {
  MapCanvas canvas(10.0, 179.0, 4);
  canvas.resize(400, 300);
  // The marker is 2 degrees east of the centre across the date line, not 358 degrees west. With a
  // world 4096 pixels wide that puts it about 22.8 pixels right of the middle.
  canvas.set_location(10.0, -179.0);
  const double two_degrees = world_size(4) * 2.0 / 360.0;
  EXPECT_NEAR(canvas.marker_point().x(), 200.0 + two_degrees, 1e-6);
  EXPECT_NEAR(canvas.marker_point().y(), 150.0, 1e-6);
}

TEST_F(MapCanvasTest, ZoomStaysWithinItsRange) {
  MapCanvas canvas(50.0, 10.0, MAX_ZOOM);
  canvas.resize(400, 300);
  canvas.zoom_in();
  EXPECT_EQ(canvas.zoom(), MAX_ZOOM);
  // More steps than the range has, so the later ones push against the lower limit and must change
  // nothing.
  for (int i = 0; i < 30; ++i) canvas.zoom_out();
  EXPECT_EQ(canvas.zoom(), MIN_ZOOM);
  wheel(canvas, {50, 50}, -120);
  EXPECT_EQ(canvas.zoom(), MIN_ZOOM);
  // The constructor limits the zoom as well, not just the buttons and the wheel.
  EXPECT_EQ(MapCanvas(0, 0, 40).zoom(), MAX_ZOOM);
}

TEST_F(MapCanvasTest, TheWheelKeepsThePointUnderThePointer) {
  MapCanvas canvas(50.0, 10.0, 8);
  canvas.resize(400, 300);
  // Away from the middle of the canvas at (200, 150), because a zoom about the centre would pass
  // unnoticed with the pointer there.
  const QPointF pointer(320, 70);
  const Coordinates before = canvas.coordinates_at_point(pointer);
  // The turns build on each other: 8, 9, 10, 9, 8. Only the direction counts, so a small delta of
  // 15 moves a full level just like 120.
  const struct {
    int delta;
    int zoom;
  } turns[] = {{120, 9}, {15, 10}, {-120, 9}, {0, 8}};
  for (const auto& turn : turns) {
    wheel(canvas, pointer, turn.delta);
    EXPECT_EQ(canvas.zoom(), turn.zoom);
    // Compared with the position from before the first turn, so small shifts cannot add up
    // unnoticed over several turns.
    const Coordinates after = canvas.coordinates_at_point(pointer);
    EXPECT_NEAR(after.latitude, before.latitude, 1e-9);
    EXPECT_NEAR(after.longitude, before.longitude, 1e-9);
  }
  // The buttons keep the centre.
  const Coordinates centre = canvas.centre();
  canvas.zoom_in();
  EXPECT_NEAR(canvas.centre().latitude, centre.latitude, 1e-9);
  EXPECT_NEAR(canvas.centre().longitude, centre.longitude, 1e-9);
}

TEST_F(MapCanvasTest, AShortClickMovesTheMarkerAndALongerDragPans) {
  // The distance is the sum of both axes: (2, 1) makes 3 and (2, 2) makes 4. Measured in a
  // straight line both would be under 3 pixels.
  const struct {
    QPoint press;
    QPoint release;
    bool moves_marker;
  } cases[] = {
      {{100, 80}, {100, 80}, true},
      {{100, 80}, {102, 81}, true},   // 3 px: still a click
      {{100, 80}, {102, 82}, false},  // 4 px: a drag
      {{100, 80}, {160, 140}, false},
  };
  for (const auto& c : cases) {
    MapCanvas canvas(50.0, 10.0, 10);
    canvas.resize(400, 300);
    int moved = 0;
    QObject::connect(&canvas, &MapCanvas::locationChanged, [&moved](double, double) { ++moved; });
    // Taken before the press, since the map starts to move with the pointer and the same pixel
    // then shows another place.
    const Coordinates grabbed = canvas.coordinates_at_point(c.press);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, c.press);
    QTest::mouseMove(&canvas, c.release);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c.release);
    if (c.moves_marker) {
      // The map followed the pointer by up to 3 px, so the click lands on what was pressed.
      EXPECT_EQ(moved, 1);
      EXPECT_NEAR(canvas.latitude(), grabbed.latitude, 1e-9);
      EXPECT_NEAR(canvas.longitude(), grabbed.longitude, 1e-9);
    } else {
      EXPECT_EQ(moved, 0);
      // Panning moves the view only. The marker keeps its coordinates and sends no signal.
      EXPECT_EQ(canvas.latitude(), 50.0);
      EXPECT_EQ(canvas.longitude(), 10.0);
      // The map followed the pointer: what lay under the press lies under the release now.
      const Coordinates under = canvas.coordinates_at_point(c.release);
      EXPECT_NEAR(under.latitude, grabbed.latitude, 1e-9);
      EXPECT_NEAR(under.longitude, grabbed.longitude, 1e-9);
    }
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
  }
}

TEST_F(MapCanvasTest, APressNearTheMarkerDragsIt) {
  // The grip area is a rectangle around the marker point, 18 pixels to each side and 25 up and
  // down. The corner (-18, 25) still grips, though it is about 31 pixels away, while (19, 0) and
  // (0, 26) do not.
  const struct {
    QPoint offset;
    bool drags;
  } cases[] = {
      {{0, 0}, true}, {{18, 0}, true}, {{-18, 25}, true}, {{0, -25}, true}, {{19, 0}, false}, {{0, 26}, false},
  };
  for (const auto& c : cases) {
    MapCanvas canvas(50.0, 10.0, 10);
    canvas.resize(400, 300);
    const QPoint press = canvas.marker_point().toPoint() + c.offset;
    QTest::mousePress(&canvas, Qt::LeftButton, {}, press);
    // The cursor shows which drag has begun on the press itself, before the pointer moves.
    EXPECT_EQ(canvas.cursor().shape(), c.drags ? Qt::CrossCursor : Qt::ClosedHandCursor);
    const QPoint to = press + QPoint(60, 40);
    QTest::mouseMove(&canvas, to);
    if (c.drags) {
      const Coordinates under = canvas.coordinates_at_point(to);
      // The marker jumps to the pointer exactly. The offset at which it was gripped is not kept.
      EXPECT_DOUBLE_EQ(canvas.latitude(), under.latitude);
      EXPECT_DOUBLE_EQ(canvas.longitude(), under.longitude);
      EXPECT_EQ(canvas.centre(), (Coordinates{50.0, 10.0}));
    } else {
      EXPECT_EQ(canvas.latitude(), 50.0);
      EXPECT_NE(canvas.centre(), (Coordinates{50.0, 10.0}));
    }
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
  }
}

TEST_F(MapCanvasTest, AMarkerDraggedAboveTheWorldStaysAtItsEdge) {
  MapCanvas canvas(84.0, 10.0, MIN_ZOOM);
  canvas.resize(400, 300);
  const QPoint press = canvas.marker_point().toPoint();
  QTest::mousePress(&canvas, Qt::LeftButton, {}, press);
  // Far beyond the top edge of the world at this zoom, so the latitude has to be limited while
  // dragging.
  QTest::mouseMove(&canvas, press - QPoint(0, 2000));
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, press - QPoint(0, 2000));
  EXPECT_NEAR(canvas.latitude(), MAX_LATITUDE, 1e-9);
  // Both values are limited to the nearest bound. A longitude of 200 becomes 180 and is not
  // wrapped to -160.
  canvas.set_location(-95.0, 200.0);
  EXPECT_DOUBLE_EQ(canvas.latitude(), -MAX_LATITUDE);
  EXPECT_DOUBLE_EQ(canvas.longitude(), 180.0);
}

TEST_F(MapCanvasTest, OnlyTheLeftButtonActs) {
  MapCanvas canvas(50.0, 10.0, 10);
  canvas.resize(400, 300);
  // The point is well away from the marker, so a left click here would have moved it, and a left
  // drag would have panned the map.
  QTest::mouseClick(&canvas, Qt::RightButton, {}, QPoint(30, 30));
  QTest::mousePress(&canvas, Qt::MiddleButton, {}, QPoint(30, 30));
  QTest::mouseMove(&canvas, QPoint(200, 200));
  EXPECT_EQ(canvas.latitude(), 50.0);
  EXPECT_EQ(canvas.centre(), (Coordinates{50.0, 10.0}));
}

}  // namespace
