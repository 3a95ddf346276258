/*
 * Draws a pannable, zoomable tile map with one marker. Marker and centre are held in degrees, and
 * pixels are recomputed from them and the zoom when needed. Painting looks up each visible tile in
 * memory and requests the missing ones; an answer that decodes is stored and triggers a repaint,
 * which then finds it. Mouse and wheel input only changes centre, marker or zoom and schedules a
 * repaint. pending_ and pending_keys_ describe the same requests and must change together.
 */
#include "ui/sites/map_canvas.hpp"

#include <QAbstractNetworkCache>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "ui/sites/map_network.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::sites {
namespace {

// The remainder taken into [0, divisor), as the map's wrap-around needs it.
double wrapped(double value, double divisor) {
  // fmod keeps the sign of its dividend: -10 with divisor 1024 gives -10, which is lifted to 1014.
  const double rest = std::fmod(value, divisor);
  return rest < 0.0 ? rest + divisor : rest;
}

// The added divisor turns a negative remainder positive: at zoom 2 the world has 4 columns, so
// column -1 becomes 3.
int wrapped(long long value, long long divisor) { return static_cast<int>(((value % divisor) + divisor) % divisor); }

}  // namespace

// centre_ copies marker_, so marker_ has to stay declared before it. The server setting is read
// once here; a later change reaches only canvases created afterwards.
MapCanvas::MapCanvas(double latitude, double longitude, int zoom, QWidget* parent)
    : QWidget(parent),
      network_(create_network(this)),
      server_(tile_server()),
      marker_{clamp_latitude(latitude), clamp_longitude(longitude)},
      centre_(marker_),
      zoom_(clamp_zoom(zoom)) {
  setCursor(Qt::OpenHandCursor);
  setMouseTracking(false);
}

MapCanvas::~MapCanvas() {
  // Replies still in flight must not report into a canvas that is being taken apart.
  for (const auto& [reply, key] : pending_) QObject::disconnect(reply, nullptr, this, nullptr);
  // Deleted here because the parent's own child clean-up would run only after pending_ and the
  // other members are gone.
  delete network_;
}

void MapCanvas::set_location(double latitude, double longitude, bool centre, bool announce) {
  marker_ = {clamp_latitude(latitude), clamp_longitude(longitude)};
  if (centre) centre_ = marker_;
  update();
  // Sent last, so a slot that reads the canvas sees the new position.
  if (announce) emit locationChanged(marker_.latitude, marker_.longitude);
}

void MapCanvas::zoom_in() { zoom_at(1, QPointF(width() / 2.0, height() / 2.0)); }

void MapCanvas::zoom_out() { zoom_at(-1, QPointF(width() / 2.0, height() / 2.0)); }

void MapCanvas::zoom_at(int steps, QPointF anchor) {
  const int zoom = clamp_zoom(zoom_ + steps);
  if (zoom == zoom_) return;
  // Must be read before zoom_ and centre_ change, since it is computed from both.
  const Coordinates under = coordinates_at_point(anchor);
  // The new centre is the anchor's pixel at the new zoom, moved by the anchor's distance from the
  // middle. In a 400 by 300 widget with the anchor at (300, 150), the centre lies 100 pixels left
  // of that pixel.
  const QPointF pixel =
      world_pixel(under.latitude, under.longitude, zoom) - anchor + QPointF(width() / 2.0, height() / 2.0);
  centre_ = coordinates_at(pixel, zoom);
  zoom_ = zoom;
  update();
}

QPointF MapCanvas::centre_pixel() const { return world_pixel(centre_.latitude, centre_.longitude, zoom_); }

Coordinates MapCanvas::coordinates_at_point(QPointF point) const {
  return coordinates_at(centre_pixel() + point - QPointF(width() / 2.0, height() / 2.0), zoom_);
}

QPointF MapCanvas::marker_point() const {
  const double scale = world_size(zoom_);
  const QPointF c = centre_pixel();
  const QPointF m = world_pixel(marker_.latitude, marker_.longitude, zoom_);
  // Brings the horizontal distance into half a world either side of the centre. At zoom 2 (1024
  // pixels) with the centre at x 1000 and the marker at 20, the raw -980 becomes 44, so the marker
  // shows just right of the middle.
  const double dx = wrapped(m.x() - c.x() + scale / 2.0, scale) - scale / 2.0;
  return {width() / 2.0 + dx, height() / 2.0 + m.y() - c.y()};
}

void MapCanvas::store_tile(const TileKey& key, const QImage& image) {
  // Only a new key is queued. A replaced tile keeps its old place, so each key stands in
  // stored_order_ once and dropping the front matches one entry of tiles_. Age counts from first
  // storing, not from last use.
  if (tiles_.insert_or_assign(key, image).second) stored_order_.push_back(key);
  while (stored_order_.size() > static_cast<size_t>(MAX_STORED_TILES)) {
    tiles_.erase(stored_order_.front());
    stored_order_.pop_front();
  }
}

void MapCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::SURFACE_ALT);
  const QPointF c = centre_pixel();
  const double left = c.x() - width() / 2.0;
  const double top = c.y() - height() / 2.0;
  // Floor rather than a plain cast, which rounds towards zero: a left edge at -10 lies in column
  // -1, not 0.
  const auto first_column = static_cast<long long>(std::floor(left / TILE_SIZE));
  const auto last_column = static_cast<long long>(std::floor((left + width()) / TILE_SIZE));
  const auto first_row = static_cast<long long>(std::floor(top / TILE_SIZE));
  const auto last_row = static_cast<long long>(std::floor((top + height()) / TILE_SIZE));
  const long long tiles_across = 1LL << zoom_;
  for (long long row = first_row; row <= last_row; ++row) {
    // Rows do not wrap; beyond the top and bottom edges of the world the background stays visible.
    if (row < 0 || row >= tiles_across) continue;
    for (long long column = first_column; column <= last_column; ++column) {
      // The key uses the wrapped column but the square below uses the unwrapped one, so a widget
      // wider than the world shows the same tile in several places.
      const TileKey key{zoom_, wrapped(column, tiles_across), static_cast<int>(row)};
      const QRectF square(static_cast<double>(column) * TILE_SIZE - left, static_cast<double>(row) * TILE_SIZE - top,
                          TILE_SIZE, TILE_SIZE);
      if (const auto found = tiles_.find(key); found != tiles_.end()) {
        painter.drawImage(square, found->second);
      } else {
        painter.fillRect(square, theme::SURFACE);
        request_tile(key);
      }
    }
  }

  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF marker = marker_point();
  painter.setPen(QPen(theme::ACCENT, 3, Qt::SolidLine, Qt::RoundCap));
  // The stem starts inside the disc's radius of 9, and the disc painted afterwards covers the
  // joint.
  painter.drawLine(marker + QPointF(0, 8), marker + QPointF(0, 19));
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(theme::ACCENT);
  painter.drawEllipse(marker, 9, 9);
}

void MapCanvas::request_tile(const TileKey& key) {
  // Painting asks again on every repaint and for every wrapped copy of a tile; this check keeps
  // that to one request in flight per key.
  if (pending_keys_.contains(key)) return;
  QNetworkRequest request = map_request(tile_url(server_, key.zoom, key.column, key.row));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  QNetworkReply* reply = network_->get(request);
  limit_reply(reply, MAX_TILE_BYTES);
  pending_.emplace(reply, key);
  pending_keys_.insert(key);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { tile_arrived(reply); });
}

void MapCanvas::tile_arrived(QNetworkReply* reply) {
  // Deferred because this runs inside the reply's own finished signal; the reply stays readable
  // until control returns to the event loop.
  reply->deleteLater();
  const auto found = pending_.find(reply);
  if (found == pending_.end()) return;
  const TileKey key = found->second;
  pending_.erase(found);
  // Forgotten before the outcome is checked, so a failed tile can be requested again. The failure
  // paths do not call update(), because that repaint would request the tile at once and loop while
  // the server fails.
  pending_keys_.erase(key);
  if (reply->error() != QNetworkReply::NoError || oversized(reply)) return;
  const std::optional<QImage> image = decode_tile(reply->readAll());
  if (!image) {
    // Tiles prefer the cache: a stored answer that is no tile (a portal's page, say) would
    // otherwise stand in for this tile for good.
    if (network_->cache() != nullptr) network_->cache()->remove(reply->url());
    return;
  }
  store_tile(key, *image);
  update();
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  last_ = press_ = event->position().toPoint();
  const QPointF offset = event->position() - marker_point();
  // The grab area is a box around the marker point: an offset of (10, -20) drags the marker, (19,
  // 0) pans the map.
  dragging_marker_ = std::abs(offset.x()) <= MARKER_GRAB_X && std::abs(offset.y()) <= MARKER_GRAB_Y;
  setCursor(dragging_marker_ ? Qt::CrossCursor : Qt::ClosedHandCursor);
  event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint position = event->position().toPoint();
  if (dragging_marker_) {
    const Coordinates under = coordinates_at_point(position);
    set_location(under.latitude, under.longitude);
  } else {
    // The centre moves against the pointer: 10 pixels to the right shifts it 10 pixels to the left
    // in the world, so the map follows the hand.
    centre_ = coordinates_at(centre_pixel() - QPointF(position - last_), zoom_);
    update();
  }
  last_ = position;
  event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button while the left one is held must not end the drag.
  if (!pressed_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const QPoint position = event->position().toPoint();
  // An offset of (2, 1) has length 3 and is a click; (2, 2) has length 4 and is not. Any small pan
  // made meanwhile is already in centre_, so the marker still lands under the pointer.
  if (!dragging_marker_ && (position - press_).manhattanLength() < CLICK_DISTANCE) {
    const Coordinates under = coordinates_at_point(position);
    set_location(under.latitude, under.longitude);
  }
  reset_mouse();
  event->accept();
}

void MapCanvas::reset_mouse() {
  pressed_ = false;
  dragging_marker_ = false;
  setCursor(Qt::OpenHandCursor);
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  zoom_at(event->angleDelta().y() > 0 ? 1 : -1, event->position());
  event->accept();
}

}  // namespace corvane::ui::sites
