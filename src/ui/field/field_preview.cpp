/*
 * Draws a framing to scale over a sky picture and manages the fetching of that picture.
 * show_field, showEvent, retry and the settled resize timer lead to _ensure_sky_image, which ends
 * in _take_image from the cache or, after a download, through _image_finished. The address from
 * _field_key identifies a picture in the cache, in flight and on screen, while the sky view
 * decides whether a held picture may be drawn. paintEvent starts no requests; it derives one scale
 * and one centre from the view and hands them to the painting helpers, so picture, frames and
 * objects line up.
 */
#include "ui/field/field_preview.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "domain/headers/plate_solution.hpp"
#include "domain/headers/sky_offsets.hpp"
#include "domain/reference/catalog.hpp"
#include "ui/field/field_drawing.hpp"
#include "ui/field/sky_cache.hpp"
#include "ui/theme/palette.hpp"
#include "util/log.hpp"

namespace corvane::ui::field {
namespace {

const log::Logger logger("corvane.ui.field");

constexpr double FRAME_LINE = 1.6;
constexpr double CROSS_HALF = 5.0;
constexpr double LABEL_OFFSET_MAX = 18.0;
constexpr double COMPASS_INSET = 34.0;
constexpr double COMPASS_ARM = 18.0;

QString tx(const char* source) { return QCoreApplication::translate("FieldPreview", source); }

// Sky offsets in degrees from the field centre become widget pixels here; `origin` is where that
// field centre lies on screen, not the middle of the plot.
QPointF on_screen(double east, double north, const QPointF& origin, double scale) {
  const auto [x, y] = plate_solution::to_screen(east, north, origin.x(), origin.y(), scale);
  return {x, y};
}

QPolygonF polygon(const std::vector<std::pair<double, double>>& offsets, const QPointF& origin, double scale) {
  QPolygonF out;
  out.reserve(static_cast<qsizetype>(offsets.size()));
  for (const auto& [east, north] : offsets) out.append(on_screen(east, north, origin, scale));
  return out;
}

// The traced rings of an object; none when the outline file cannot be read (the drawing goes
// on with the catalogue shape, and the log says why once).
std::vector<catalog::Outline> rings_of(const std::string& name) {
  static bool reported = false;
  try {
    return catalog::outlines_of(name);
  } catch (const std::exception&) {
    // current_exception yields the error only while the handler runs, so the warning has to be
    // logged inside the catch block.
    if (!reported) logger.warning("object outlines unavailable", std::current_exception());
    reported = true;
    return {};
  }
}

QFont label_font(const QFont& base) {
  QFont font = base;
  font.setPixelSize(theme::FONT_LABEL);
  return font;
}

}  // namespace

FieldPreview::FieldPreview(QWidget* parent, bool show_objects)
    : QWidget(parent), show_objects_(show_objects), resize_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("fieldPreview"));
  setMinimumHeight(MINIMUM_HEIGHT);
  // Single shot and restarted by each resize event, so dragging a window edge ends in one refresh
  // after the size has been still for the delay.
  resize_timer_->setSingleShot(true);
  resize_timer_->setInterval(RESIZE_DELAY_MS);
  connect(resize_timer_, &QTimer::timeout, this, &FieldPreview::_refresh_for_size);
  sky_network();
}

// Cancelling disconnects the reply first, so its end cannot call back into a widget that is being
// destroyed.
FieldPreview::~FieldPreview() { _cancel_request(); }

void FieldPreview::show_field(std::optional<Framing> framing, const QString& empty_text) {
  // Read before the framing is replaced, as the comparison below needs the old view.
  const std::optional<SkyView> previous = view();
  framing_ = std::move(framing);
  const QString reason = blank_reason(framing_);
  empty_text_ = reason.isEmpty() ? empty_text : reason;
  // A framing that yields an equal view, for instance one with only other objects, keeps the
  // picture, the running request and the failure state.
  if (view() != previous) {
    _cancel_request();
    _forget_image();
    failed_ = false;
  }
  _ensure_sky_image();
  update();
}

void FieldPreview::set_hidden(const std::set<std::string>& names) {
  if (names == hidden_) return;
  hidden_ = names;
  update();
}

void FieldPreview::set_highlighted(const std::optional<std::string>& name) {
  if (name == highlighted_) return;
  highlighted_ = name;
  update();
}

std::optional<SkyView> FieldPreview::view() const { return framing_ ? sky_view(*framing_) : std::nullopt; }

QUrl FieldPreview::interactive_url() const {
  const auto v = view();
  if (!v) return aladin_view_base();
  const QSize shape = _cutout_size();
  // The view's span belongs to the short side, so the long side needs more: a 900 by 600 cut-out
  // with a span of 2 degrees asks the viewer for 3. The floor of 1 keeps an empty shape from
  // dividing by zero.
  const double ratio = static_cast<double>(std::max(shape.width(), shape.height())) /
                       std::max(1, std::min(shape.width(), shape.height()));
  return aladin_view_url(v->ra_deg, v->dec_deg, v->span_deg * ratio);
}

void FieldPreview::retry() {
  // Without this, a request already running for the same address would make fetch_sky_image return
  // early. A picture already held for the current address is still not fetched again.
  _cancel_request();
  _ensure_sky_image();
}

// paintEvent reads the frame size and the centre without further checks, so it relies on this test
// having passed.
bool FieldPreview::drawable() const { return framing_ && framing_->has_field() && framing_->centre; }

QString FieldPreview::blank_text() const {
  if (drawable()) return {};
  return empty_text_.isEmpty() ? tx("Nothing to draw yet.") : empty_text_;
}

FieldPreview::SkyFetch FieldPreview::replace_sky_fetch(SkyFetch fetch) { return std::exchange(sky_fetch_, std::move(fetch)); }

FieldPreview::FrameObserver FieldPreview::replace_frame_observer(FrameObserver observer) {
  return std::exchange(frame_observer_, std::move(observer));
}

QSize FieldPreview::_cutout_size() const {
  // Takes the same margin off each edge as plot_rect, so the cut-out is asked for in the shape of
  // the drawing area.
  return cutout_pixels(QSize(width() - 2 * MARGIN, height() - 2 * MARGIN));
}

// The address contains the cut-out's pixel size as well as the sky position, so a resize can
// change the key while the view stays the same.
QString FieldPreview::_field_key() const {
  const auto v = view();
  if (!v) return {};
  const QSize shape = _cutout_size();
  return aladin_cutout_url(v->ra_deg, v->dec_deg, v->span_deg, shape.width(), shape.height())
      .toString(QUrl::FullyEncoded);
}

// Sky picture ---------------------------------------------------------------------------------

void FieldPreview::_ensure_sky_image() {
  if (sky_fetch_) {
    sky_fetch_();
  } else {
    fetch_sky_image();
  }
}

// The checks run from cheapest to dearest: nothing to ask for or not visible, already held,
// already in flight, in the cache, and only then the network. An earlier failure does not stop a
// request here; that check sits in _refresh_for_size.
void FieldPreview::fetch_sky_image() {
  const QString key = _field_key();
  if (key.isEmpty() || !isVisible()) return;
  if (image_key_ == key && !sky_image_.isNull()) return;
  if (reply_ != nullptr) {
    // A request for the same address is left to finish; one for another address is dropped, so at
    // most one is in flight.
    if (wanted_key_ == key) return;
    _cancel_request();
  }
  if (const auto cached = sky_cache::image(key)) {
    _take_image(key, *cached);
    update();
    return;
  }
  wanted_key_ = key;
  failed_ = false;
  emit statusChanged(tx("Loading sky image from Aladin…"));
  // The key was written fully encoded, so strict parsing takes it as it stands instead of
  // correcting it.
  QNetworkReply* reply = sky_network()->get(cutout_request(QUrl(key, QUrl::StrictMode)));
  // The reply belongs to the widget from here on and is deleted with it if it has not been deleted
  // earlier.
  reply->setParent(this);
  guard_reply(reply);
  reply_ = reply;
  connect(reply, &QNetworkReply::finished, this, [this, reply] { _image_finished(reply); });
}

void FieldPreview::_take_image(const QString& key, const QImage& image) {
  const auto v = view();
  if (!v) return;
  sky_image_ = image;
  image_key_ = key;
  // The current view is the one the picture was asked for, because show_field cancels the request
  // whenever the view changes.
  image_view_ = v;
  // Worked out from the picture's own size, not the widget's, so a picture fetched before a resize
  // is still drawn at the right scale until its successor arrives.
  image_sky_ = cutout_sky(image.size(), v->span_deg);
  failed_ = false;
  emit statusChanged(tx("Aladin sky image loaded"));
}

void FieldPreview::_cancel_request() {
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  wanted_key_.clear();
  if (reply == nullptr) return;
  // Aborting reports the end at once, so nobody may be listening any more.
  disconnect(reply, nullptr, this, nullptr);
  reply->abort();
  reply->deleteLater();
}

void FieldPreview::_image_finished(QNetworkReply* reply) {
  // A reply that is no longer the current one is only disposed of; it must not touch the state of
  // the request that followed it.
  if (reply != reply_) {
    reply->deleteLater();
    return;
  }
  // Both request fields are cleared before any signal goes out, so a listener that calls retry
  // finds no request in flight.
  reply_ = nullptr;
  const QString key = std::exchange(wanted_key_, QString());
  QByteArray body;
  std::optional<QImage> decoded;
  if (reply->error() == QNetworkReply::NoError) {
    body = reply->readAll();  // held to MAX_REPLY_BYTES by guard_reply
    decoded = sky_cache::decode_cutout(body);
  }
  reply->deleteLater();
  if (decoded) {
    sky_cache::store(key, body, *decoded);
    _take_image(key, *decoded);
  } else {
    // Reached by a network error and equally by a body that does not decode. The picture held so
    // far is left alone, and the address is noted so that _refresh_for_size does not ask for it
    // again.
    failed_ = true;
    failed_key_ = key;
    emit statusChanged(tx("Aladin sky image unavailable. The field diagram remains available."));
  }
  update();
}

// The scaled copy may stay: it is not drawn without a held picture, and the next picture has
// another cache key, which forces a new copy.
void FieldPreview::_forget_image() {
  sky_image_ = QImage();
  image_key_.clear();
  image_view_.reset();
  image_sky_ = {0.0, 0.0};
}

void FieldPreview::_refresh_for_size() {
  // Sent before the early return, since the viewer link depends on the widget's shape even when no
  // new picture is needed.
  emit viewChanged();
  const QString key = _field_key();
  // An address that just failed is asked again only on retry: a layout that shifts with the
  // failure notice must not turn into a stream of requests.
  if (key.isEmpty() || key == image_key_ || (failed_ && key == failed_key_)) return;
  _ensure_sky_image();
}

void FieldPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A framing set while the widget was hidden was turned away by the visibility check in
  // fetch_sky_image, so its picture is asked for now.
  _ensure_sky_image();
}

void FieldPreview::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window keeps its widgets visible, and its download runs on.
  if (!isVisible()) _cancel_request();
}

void FieldPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (drawable()) resize_timer_->start();
}

bool FieldPreview::picture_drawn() const { return !sky_image_.isNull() && image_view_ && image_view_ == view(); }

// Painting ------------------------------------------------------------------------------------

void FieldPreview::_paint_frame(QPainter& painter, const QPointF& centre, double pixels_per_degree,
                                double half_width_deg, double half_height_deg, std::optional<double> angle_deg,
                                bool tick, bool planned) {
  if (frame_observer_) frame_observer_(angle_deg, planned);
  // A planned angle turns the outline but does not establish it, so it gets the same circle and
  // dashes as an absent one.
  const bool established = angle_deg && !planned;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (!established) {
    // Half the frame's diagonal, the distance of a corner from the centre at any angle. Half sizes
    // of 0.3 and 0.4 degrees at 200 pixels per degree give a radius of 100 pixels.
    const double radius = std::hypot(half_width_deg, half_height_deg) * pixels_per_degree;
    painter.setPen(QPen(sweep_colour(picture_drawn()), 1.0, Qt::DotLine));
    painter.drawEllipse(centre, radius, radius);
  }
  const std::vector<QPointF> corners =
      frame_polygon(centre, pixels_per_degree, half_width_deg, half_height_deg, angle_deg);
  QColor fill = theme::ACCENT;
  fill.setAlpha(FRAME_FILL_ALPHA);
  painter.setBrush(fill);
  painter.setPen(QPen(theme::ACCENT, FRAME_LINE, established ? Qt::SolidLine : Qt::DashLine));
  painter.drawPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
  if (tick) {
    painter.setPen(QPen(theme::ACCENT, 1.0));
    painter.drawLine(centre - QPointF(CROSS_HALF, 0), centre + QPointF(CROSS_HALF, 0));
    painter.drawLine(centre - QPointF(0, CROSS_HALF), centre + QPointF(0, CROSS_HALF));
  }
  painter.restore();
}

// Paints from back to front: background, sky picture, frames, objects, panel numbers, then compass
// and scale bar. Moving a step changes what covers what.
void FieldPreview::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = rect();
  painter.fillRect(area, theme::SURFACE);
  painter.setPen(QPen(theme::BORDER, 1.0));
  painter.setBrush(Qt::NoBrush);
  // The half pixel puts the one-pixel pen on pixel centres, so antialiasing does not smear the
  // border over two rows.
  painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));

  if (!drawable()) {
    painter.setPen(theme::TEXT_MUTED);
    painter.setFont(font());
    painter.drawText(area.adjusted(28, 28, -28, -28), Qt::AlignCenter | Qt::TextWordWrap, blank_text());
    return;
  }
  const Framing& f = *framing_;
  // Read without a check, so a drawable framing has to have a sky view.
  const SkyView v = *view();
  const QRectF plot = plot_rect(area);
  const double scale = pixels_per_degree(plot, v.span_deg);
  // The middle of the plot is the middle of the view, which may lie off the field centre. East
  // runs left and north up on screen, so the field centre moves the opposite way: with a view 0.5
  // degrees east at 100 pixels per degree it lies 50 pixels right of the middle.
  const QPointF centre = plot.center() + QPointF(v.east_deg * scale, v.north_deg * scale);

  if (picture_drawn()) {
    QRectF target(0, 0, image_sky_.first * scale, image_sky_.second * scale);
    target.moveCenter(plot.center());
    // Scaled once per picture and size, so a repaint only copies pixels; the half pixel lost
    // to rounding the corner is far below what the picture resolves.
    const QSize size = target.size().toSize();
    // The cache key changes with the picture and the size with the scale, so either change makes a
    // new copy.
    if (scaled_.isNull() || scaled_for_ != std::make_pair(sky_image_.cacheKey(), size))
      scaled_ = sky_image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_for_ = {sky_image_.cacheKey(), size};
    painter.save();
    // A picture that covers more sky than the plot would otherwise run into the margin.
    painter.setClipRect(plot);
    painter.drawImage(target.topLeft().toPoint(), scaled_);
    painter.restore();
  }

  if (f.several_fields()) {
    for (const auto& panel : f.panels) {
      // A panel without a field size has no half sizes to dereference, so it is skipped here and
      // again when the numbers are painted.
      if (!panel.has_field()) continue;
      _paint_frame(painter, on_screen(panel.east_deg, panel.north_deg, centre, scale), scale, *panel.half_width_deg(),
                   *panel.half_height_deg(), panel.preview_rotation_deg(), false,
                   !panel.rotation_known && panel.planned_rotation_deg.has_value());
    }
  } else {
    // Dividing by 120 turns arcminutes into degrees and halves them in one step: a width of 90
    // gives 0.75 degrees.
    const double half_width = *f.width_arcmin / 120.0, half_height = *f.height_arcmin / 120.0;
    _paint_frame(painter, centre, scale, half_width, half_height, f.rotation.preview_value(), true,
                 f.rotation.planned());
    if (!range_angles(f.rotation).empty()) {
      painter.save();
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(theme::TEXT_MUTED, 1.0, Qt::DotLine));
      for (const double extreme : range_angles(f.rotation)) {
        const auto corners = frame_polygon(centre, scale, half_width, half_height, extreme);
        painter.drawPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
      }
      painter.restore();
    }
  }
  if (show_objects_) paint_objects(painter, centre, scale, plot);
  if (f.several_fields()) paint_panel_numbers(painter, scale, centre);
  paint_compass_and_bar(painter, plot, scale);
}

void FieldPreview::paint_objects(QPainter& painter, const QPointF& centre, double scale, const QRectF& plot) {
  const Framing& f = *framing_;
  const bool sky = picture_drawn();
  painter.save();
  painter.setFont(label_font(font()));
  painter.setBrush(Qt::NoBrush);
  const QFontMetricsF metrics(painter.font());
  // Has one entry for each object, hidden ones included, so the loop below must index both lists
  // with the same i.
  const std::vector<bool> named = named_objects(f.objects, hidden_, highlighted_);
  for (size_t i = 0; i < f.objects.size(); ++i) {
    const auto& object = f.objects[i];
    if (hidden_.count(object.name) != 0) continue;
    const QPointF point = on_screen(object.east_deg, object.north_deg, centre, scale);
    double radius = MIN_OBJECT_RADIUS;
    // A size of zero is treated like an unknown one. Otherwise half the size is scaled to pixels,
    // with a lower limit so small objects stay visible: 30 arcminutes at 200 pixels per degree
    // give a radius of 50.
    if (object.size_arcmin && *object.size_arcmin != 0)
      radius = std::max(MIN_OBJECT_RADIUS, *object.size_arcmin / 120.0 * scale);
    const bool picked = highlighted_ == object.name;
    const QColor colour = object_colour(object.certain, picked, sky);
    const Qt::PenStyle style = object.certain ? Qt::SolidLine : Qt::DashLine;
    // Traced rings take precedence over the catalogue shape; the ellipse or circle below is drawn
    // only when there are none.
    const std::vector<catalog::Outline> rings = rings_of(object.name);
    if (!rings.empty()) {
      QColor faint = colour;
      faint.setAlpha(OUTLINE_FAINT_ALPHA);
      for (const auto& ring : rings) {
        const bool plain = ring.level == OUTLINE_PLAIN_LEVEL;
        const double width = (plain ? 1.2 : 0.8) * (picked ? 2.0 : 1.0);
        painter.setPen(QPen(plain ? colour : faint, width, style));
        painter.drawPolygon(
            polygon(sky_offsets::outline_offsets(ring.points, f.centre->ra_deg, f.centre->dec_deg), centre, scale));
      }
    } else {
      painter.setPen(QPen(colour, picked ? 2.4 : 1.0, style));
      // An ellipse needs both axes and a position angle. If one is missing, a circle with the
      // larger axis as its diameter stands in.
      if (object.size_arcmin && *object.size_arcmin != 0 && object.minor_arcmin && *object.minor_arcmin != 0 &&
          object.pa_deg) {
        // The axes are passed at full length in degrees, hence 60 here and 120 for the radius
        // above.
        painter.drawPolygon(polygon(sky_offsets::ellipse_offsets(object.ra_deg, object.dec_deg,
                                                                 *object.size_arcmin / 60.0,
                                                                 *object.minor_arcmin / 60.0, *object.pa_deg,
                                                                 f.centre->ra_deg, f.centre->dec_deg),
                                    centre, scale));
      } else {
        painter.drawEllipse(point, radius, radius);
      }
    }
    if (!named[i]) continue;
    const QString name = QString::fromStdString(object.name);
    // The cap keeps the name of a large object near its centre instead of beyond its edge: a
    // radius of 50 pixels gives 18 + 6 = 24, a radius of 2.5 gives 8.5.
    const double offset = std::min(radius, LABEL_OFFSET_MAX) + LABEL_GAP;
    const double left = label_left(point.x(), offset, metrics.horizontalAdvance(name), plot);
    painter.setPen(colour);
    painter.drawText(QPointF(left, point.y() - offset / 2.0), name);
  }
  painter.restore();
}

void FieldPreview::paint_panel_numbers(QPainter& painter, double scale, const QPointF& centre) {
  painter.save();
  painter.setFont(label_font(font()));
  painter.setPen(QPen(panel_number_colour(picture_drawn()), 1.0));
  for (const auto& panel : framing_->panels) {
    if (!panel.has_field()) continue;
    const QPointF middle = on_screen(panel.east_deg, panel.north_deg, centre, scale);
    // Rebuilt with the same centre, scale and angle as the drawn frame, so the number sits inside
    // the corner that is on screen.
    const auto corners = frame_polygon(middle, scale, *panel.half_width_deg(), *panel.half_height_deg(),
                                       panel.preview_rotation_deg());
    QRectF box(0, 0, 24, 18);
    box.moveCenter(panel_number_centre(corners, middle));
    painter.drawText(box, Qt::AlignCenter, QString::number(panel.index));
  }
  painter.restore();
}

void FieldPreview::paint_compass_and_bar(QPainter& painter, const QRectF& plot, double scale) {
  painter.save();
  painter.setFont(label_font(font()));
  painter.setPen(QPen(marks_colour(picture_drawn()), 1.0));
  // The arms run straight up and left from this point, which matches the fixed orientation of
  // on_screen; a change of orientation there would have to be repeated here.
  const QPointF origin(plot.right() - COMPASS_INSET, plot.bottom() - COMPASS_INSET);
  painter.drawLine(origin, origin - QPointF(0, COMPASS_ARM));
  painter.drawLine(origin, origin - QPointF(COMPASS_ARM, 0));
  painter.drawText(origin + QPointF(-3, -22), tx("N"));
  painter.drawText(origin + QPointF(-30, 4), tx("E"));

  const double arcmin = scale_bar_arcmin(plot.width(), scale);
  // Uses the scale of the frames, so the bar measures them directly: 30 arcminutes at 200 pixels
  // per degree make 100 pixels.
  const double length = arcmin / 60.0 * scale;
  const QPointF start(plot.left() + 4, plot.bottom() - 10);
  const QPointF end = start + QPointF(length, 0);
  painter.drawLine(start, end);
  for (const QPointF& at : {start, end}) painter.drawLine(at - QPointF(0, 3), at + QPointF(0, 3));
  painter.drawText(QPointF(plot.left() + 4, plot.bottom() - 16), scale_bar_label(arcmin));
  painter.restore();
}

}  // namespace corvane::ui::field
