#pragma once
// A small slippy map drawn by the program from raster tiles: a marker to set by click or drag,
// panning by drag, zoom by wheel or buttons. Only visible tiles are asked for, each once while
// its request is pending; decoded tiles are kept in memory (the oldest dropped beyond
// MAX_STORED_TILES) and on disk by the network access's cache. A failed tile is asked for again
// on the next repaint. GUI thread only.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QUrl>
#include <QWidget>
#include <compare>
#include <deque>
#include <map>
#include <set>

#include "ui/sites/map_geometry.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane::ui::sites {

// A tile by zoom, column (wrapped into the world) and row.
struct TileKey {
  int zoom = 0;
  int column = 0;
  int row = 0;
  auto operator<=>(const TileKey&) const = default;
};

class MapCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MAX_STORED_TILES = 256;
  // A press this close to the marker point drags the marker.
  static constexpr int MARKER_GRAB_X = 18;
  static constexpr int MARKER_GRAB_Y = 25;
  // A press and release on the map closer than this (Manhattan length) is a click.
  static constexpr int CLICK_DISTANCE = 4;

  // Centre and marker at the given position; tiles from the tile server of the settings.
  MapCanvas(double latitude, double longitude, int zoom = SITE_ZOOM, QWidget* parent = nullptr);
  ~MapCanvas() override;

  QNetworkAccessManager* network() const { return network_; }
  // The marker.
  double latitude() const { return marker_.latitude; }
  double longitude() const { return marker_.longitude; }
  int zoom() const { return zoom_; }
  Coordinates centre() const { return centre_; }

  // Clamps and sets the marker; with `centre` the map centres on it; with `announce` sends
  // locationChanged.
  void set_location(double latitude, double longitude, bool centre = false, bool announce = true);
  void zoom_in();
  void zoom_out();
  // Changes the zoom by `steps`, keeping the position under `anchor` (a widget point) in place.
  void zoom_at(int steps, QPointF anchor);

  // The position under a widget point, and the widget point of the marker (on the copy of the
  // world nearest the centre).
  Coordinates coordinates_at_point(QPointF point) const;
  QPointF marker_point() const;

  // Tiles held in memory and requests in flight, for tests and benchmarks.
  bool has_tile(const TileKey& key) const { return tiles_.contains(key); }
  int stored_tiles() const { return static_cast<int>(tiles_.size()); }
  int pending_tiles() const { return static_cast<int>(pending_keys_.size()); }
  // Puts a decoded tile into the memory store as an answer would.
  void store_tile(const TileKey& key, const QImage& image);

 signals:
  void locationChanged(double latitude, double longitude);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QPointF centre_pixel() const;
  void request_tile(const TileKey& key);
  void tile_arrived(QNetworkReply* reply);
  void reset_mouse();

  QNetworkAccessManager* network_;
  QUrl server_;
  Coordinates marker_;
  Coordinates centre_;
  int zoom_;
  std::map<TileKey, QImage> tiles_;
  std::deque<TileKey> stored_order_;
  std::map<QNetworkReply*, TileKey> pending_;
  std::set<TileKey> pending_keys_;
  bool pressed_ = false;
  bool dragging_marker_ = false;
  QPoint last_;
  QPoint press_;
};

}  // namespace corvane::ui::sites
