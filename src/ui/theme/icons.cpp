/*
 * Draws the interface's symbols as strokes on small unit grids and finds each drawing by a text
 * key. The drawing functions supply the geometry and, apart from the language badge, use the pen
 * and brush their caller has set. That lets the same function fill a new pixmap through paint or
 * draw on a caller's painter through paint_symbol. Default colours are read from the palette on
 * each call, so a finished icon keeps the colours it was painted in.
 */
#include "ui/theme/icons.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <map>

#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::icons {
namespace {

using P = QPointF;
using R = QRectF;
using Glyph = void (*)(QPainter&);

// Adding a polygon to a path leaves it open, so the closing step supplies the edge from the last
// point back to the first, with a proper join at that corner.
QPainterPath closed(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(points));
  path.closeSubpath();
  return path;
}

void home(QPainter& p) {
  for (const R& r : {R(3, 3, 4, 4), R(11, 3, 4, 4), R(3, 11, 4, 4), R(11, 11, 4, 4)}) p.drawEllipse(r);
}

void folder(QPainter& p) {
  p.drawPath(closed({P(2.5, 5.5), P(7, 5.5), P(8.5, 7), P(15.5, 7), P(15.5, 14.5), P(2.5, 14.5)}));
}

// The first curve is the inner edge of the crescent, from the upper tip to the lower one. The
// other two run back along the outer edge through (2.8, 8) and end on the starting point, so the
// outline meets without a closing step.
void moon(QPainter& p) {
  QPainterPath path(P(11.8, 2.7));
  path.cubicTo(P(6, 3.6), P(5, 11.7), P(10.5, 14.2));
  path.cubicTo(P(6.4, 15.1), P(2.8, 12.1), P(2.8, 8));
  path.cubicTo(P(2.8, 4.3), P(6.6, 1.6), P(11.8, 2.7));
  p.drawPath(path);
}

void sliders(QPainter& p) {
  // Each pair is a rail's height and its knob's centre. For {4.0, 6.0} the rail runs from 2.5 to
  // 15.5 at y 4 and the knob covers x 4.5 to 7.5 and y 2.5 to 5.5.
  for (const auto& [y, x] : {std::pair{4.0, 6.0}, std::pair{9.0, 11.0}, std::pair{14.0, 7.5}}) {
    p.drawLine(P(2.5, y), P(15.5, y));
    p.drawEllipse(R(x - 1.5, y - 1.5, 3, 3));
  }
}

void equipment(QPainter& p) {
  p.drawEllipse(R(2.5, 3, 5, 5));
  p.drawRect(R(10, 3, 5, 5));
  p.drawLine(P(5, 10.5), P(12.5, 10.5));
  p.drawLine(P(5, 10.5), P(5, 14.5));
  p.drawLine(P(12.5, 10.5), P(12.5, 14.5));
}

// The outline starts and ends at the pin's point, (9, 16), and is symmetrical about x 9, which is
// also the centre of the ring.
void site(QPainter& p) {
  QPainterPath path(P(9, 16));
  path.cubicTo(P(7.2, 13.5), P(3.8, 10.2), P(3.8, 6.9));
  path.cubicTo(P(3.8, 3.9), P(6.1, 2), P(9, 2));
  path.cubicTo(P(11.9, 2), P(14.2, 3.9), P(14.2, 6.9));
  path.cubicTo(P(14.2, 10.2), P(10.8, 13.5), P(9, 16));
  p.drawPath(path);
  p.drawEllipse(R(7, 4.9, 4, 4));
}

void review(QPainter& p) {
  p.drawEllipse(R(2.5, 2.5, 13, 13));
  p.drawLine(P(5.5, 9), P(8, 11.5));
  p.drawLine(P(8, 11.5), P(12.8, 6.5));
}

void flask(QPainter& p) {
  QPainterPath path(P(6.5, 2.5));
  path.lineTo(P(11.5, 2.5));
  // Starts a second subpath, so the lip from x 6.5 to 11.5 stays a separate stroke and is not
  // joined to the narrower neck, whose sides stand at x 8 and 10.
  path.moveTo(P(8, 2.5));
  path.lineTo(P(8, 7));
  path.lineTo(P(3.8, 13.7));
  path.cubicTo(P(3.3, 14.5), P(4, 15.5), P(5, 15.5));
  path.lineTo(P(13, 15.5));
  path.cubicTo(P(14, 15.5), P(14.7, 14.5), P(14.2, 13.7));
  path.lineTo(P(10, 7));
  path.lineTo(P(10, 2.5));
  p.drawPath(path);
  p.drawLine(P(5.8, 11.5), P(12.2, 11.5));
}

void organise(QPainter& p) {
  p.drawRect(R(2.5, 3, 6, 5));
  p.drawRect(R(9.5, 10, 6, 5));
  p.drawLine(P(6, 11.5), P(12, 6));
  p.drawLine(P(9.5, 6), P(12, 6));
  p.drawLine(P(12, 6), P(12, 8.5));
}

void warning(QPainter& p) {
  p.drawPath(closed({P(9, 2.5), P(16, 15), P(2, 15)}));
  p.drawLine(P(9, 6.5), P(9, 10.5));
  // The dot has no size of its own: it appears as a round spot as wide as the pen because the
  // callers set a round cap.
  p.drawPoint(P(9, 12.8));
}

void broom(QPainter& p) {
  const std::pair<P, P> lines[] = {{P(13.6, 2.4), P(8.6, 9)},   {P(8.6, 9), P(12.4, 12.4)},
                                   {P(12.4, 12.4), P(16, 9.6)}, {P(8.6, 9), P(4.2, 14.6)},
                                   {P(10, 10.2), P(6.6, 15.4)}, {P(11.4, 11.4), P(9, 15.8)}};
  for (const auto& [a, b] : lines) p.drawLine(a, b);
}

void shield(QPainter& p) {
  QPainterPath path(P(9, 2.2));
  path.lineTo(P(15, 4.7));
  path.lineTo(P(14.3, 10.6));
  path.cubicTo(P(13.8, 13.4), P(11.7, 15.2), P(9, 16.2));
  path.cubicTo(P(6.3, 15.2), P(4.2, 13.4), P(3.7, 10.6));
  path.lineTo(P(3, 4.7));
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(P(6.2, 9.1), P(8.2, 11.1));
  p.drawLine(P(8.2, 11.1), P(12.1, 7));
}

void telescope(QPainter& p) {
  p.drawPath(closed({P(3, 7), P(10.8, 3.5), P(13, 7.8), P(5.2, 11.3)}));
  p.drawLine(P(9, 9.5), P(9, 13));
  p.drawLine(P(9, 13), P(6.5, 15.5));
  p.drawLine(P(9, 13), P(11.5, 15.5));
}

void compass(QPainter& p) {
  p.drawEllipse(R(2.5, 2.5, 13, 13));
  p.drawPath(closed({P(12, 6), P(7.6, 7.6), P(6, 12), P(10.4, 10.4)}));
}

void gauge(QPainter& p) {
  QPainterPath path(P(2.5, 12.5));
  // The arc's circle is centred on (9, 11), so its start at 180 degrees is (2.5, 11). The path
  // first draws a short line there from (2.5, 12.5). The negative sweep then runs clockwise over
  // the top to (15.5, 11).
  path.arcTo(R(2.5, 4.5, 13, 13), 180, -180);
  p.drawPath(path);
  p.drawLine(P(9, 12.5), P(12.6, 8.2));
}

void settings(QPainter& p) {
  p.drawEllipse(R(6, 6, 6, 6));
  p.drawEllipse(R(3, 3, 12, 12));
  p.drawLine(P(9, 1.5), P(9, 3));
  p.drawLine(P(9, 15), P(9, 16.5));
  p.drawLine(P(1.5, 9), P(3, 9));
  p.drawLine(P(15, 9), P(16.5, 9));
}

void globe(QPainter& p) {
  p.drawEllipse(R(2.5, 2.5, 13, 13));
  p.drawLine(P(2.9, 9), P(15.1, 9));
  // Angles are in sixteenths of a degree and run anticlockwise from three o'clock. This call draws
  // the left half from top to bottom, the next one the right half from bottom to top; together
  // they form the meridian.
  p.drawArc(R(5.8, 2.5, 7.4, 13), 90 * 16, 180 * 16);
  p.drawArc(R(5.8, 2.5, 7.4, 13), -90 * 16, 180 * 16);
}

// Uses the 28-unit preference grid, so it cannot stand in for the navigation moon, which is drawn
// for 18 units.
void preference_moon(QPainter& p) {
  QPainterPath path(P(18.5, 4));
  path.cubicTo(P(9.5, 5), P(7.2, 17), P(15.3, 22.5));
  path.cubicTo(P(8.7, 22.5), P(4.2, 18.3), P(4.2, 12.7));
  path.cubicTo(P(4.2, 7.2), P(10, 2.7), P(18.5, 4));
  p.drawPath(path);
}

void preference_sun(QPainter& p) {
  p.drawEllipse(R(9, 9, 10, 10));
  // The upright and level rays start 8 units from the centre (14, 14) and end at 11.5, which
  // leaves a gap of 3 around the disc of radius 5. The diagonal ones keep nearly the same
  // distances.
  const std::pair<P, P> rays[] = {{P(14, 2.5), P(14, 6)},       {P(14, 22), P(14, 25.5)},
                                  {P(2.5, 14), P(6, 14)},       {P(22, 14), P(25.5, 14)},
                                  {P(5.8, 5.8), P(8.1, 8.1)},   {P(19.9, 19.9), P(22.2, 22.2)},
                                  {P(5.8, 22.2), P(8.1, 19.9)}, {P(19.9, 8.1), P(22.2, 5.8)}};
  for (const auto& [a, b] : rays) p.drawLine(a, b);
}

void preference_language(QPainter& p, const QString& kind) {
  p.drawEllipse(R(3, 4.5, 22, 19));
  p.drawLine(P(3.8, 14), P(24.2, 14));
  p.drawArc(R(8.5, 4.5, 11, 19), 90 * 16, 180 * 16);
  p.drawArc(R(8.5, 4.5, 11, 19), -90 * 16, 180 * 16);
  // The system language is shown by the bare globe; the other kinds that get here go on to the
  // badge.
  if (kind == QLatin1String("system")) return;
  // The badge changes pen, brush and font, so the caller's settings are kept and put back
  // afterwards.
  p.save();
  const R badge(10, 14, 17, 12);
  p.setPen(Qt::NoPen);
  // The filled background hides the globe's lines under the badge, which would otherwise run
  // through the letters.
  p.setBrush(theme::SURFACE);
  p.drawRoundedRect(badge, 3, 3);
  p.setPen(QPen(theme::TEXT, 1));
  QFont font = QApplication::font();
  font.setBold(true);
  // A pixel size keeps the letters in proportion to the badge of 17 by 12, whatever point size the
  // application font has.
  font.setPixelSize(9);
  p.setFont(font);
  p.drawText(badge, Qt::AlignCenter, kind.toUpper());
  p.restore();
}

void joined_squares(QPainter& p) {
  p.drawRect(R(2.5, 2.5, 9, 9));
  p.drawRect(R(6.5, 6.5, 9, 9));
}

// Keys must match the whole text exactly, so a symbol followed by any further character is not
// found.
const std::map<QString, Glyph>& symbol_glyphs() {
  static const std::map<QString, Glyph> glyphs = {
      {QStringLiteral("\U0001F52D"), telescope},
      {QStringLiteral("\u29C9"), joined_squares},
  };
  return glyphs;
}

// Some kinds share a drawing, such as "safety" and "backups". navigation_icon looks kinds up here,
// not in navigation_kinds, so a new kind must be added to both: one that is listed there but
// absent here would throw.
const std::map<QString, Glyph>& navigation_glyphs() {
  static const std::map<QString, Glyph> glyphs = {
      {QStringLiteral("overview"), home},       {QStringLiteral("projects"), folder},
      {QStringLiteral("folders"), folder},      {QStringLiteral("nights"), moon},
      {QStringLiteral("safety"), shield},       {QStringLiteral("backups"), shield},
      {QStringLiteral("filters"), sliders},     {QStringLiteral("equipment"), equipment},
      {QStringLiteral("sites"), site},          {QStringLiteral("review"), review},
      {QStringLiteral("calibration"), flask},   {QStringLiteral("organise"), organise},
      {QStringLiteral("quarantine"), warning},  {QStringLiteral("hygiene"), broom},
      {QStringLiteral("planner"), telescope},   {QStringLiteral("guide"), compass},
      {QStringLiteral("talix-guide"), gauge},   {QStringLiteral("settings"), settings},
      {QStringLiteral("website"), globe},
  };
  return glyphs;
}

// One grid unit is one pixel here, so the drawing must be made for the grid that matches the given
// size.
template <class Draw>
QIcon paint(int size, const QColor& colour, qreal pen_width, Draw draw) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents, so it has to be cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour, pen_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  draw(painter);
  // Painting has to finish before the pixmap is handed to the icon, since the painter would
  // otherwise still be active on it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// The list keeps the order written here, whereas iterating the drawing map would give the kinds
// sorted by text.
const QStringList& navigation_kinds() {
  static const QStringList kinds = {
      QStringLiteral("overview"),    QStringLiteral("projects"),  QStringLiteral("folders"),
      QStringLiteral("nights"),      QStringLiteral("safety"),    QStringLiteral("backups"),
      QStringLiteral("filters"),     QStringLiteral("equipment"), QStringLiteral("sites"),
      QStringLiteral("review"),      QStringLiteral("calibration"), QStringLiteral("organise"),
      QStringLiteral("quarantine"),  QStringLiteral("hygiene"),   QStringLiteral("planner"),
      QStringLiteral("guide"),       QStringLiteral("talix-guide"), QStringLiteral("settings"),
      QStringLiteral("website"),
  };
  return kinds;
}

const QStringList& preference_kinds() {
  static const QStringList kinds = {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("system"),
                                    QStringLiteral("de"), QStringLiteral("en")};
  return kinds;
}

QIcon navigation_icon(const QString& kind, std::optional<QColor> colour) {
  const auto it = navigation_glyphs().find(kind);
  if (it == navigation_glyphs().end()) throw ValueError("unknown navigation icon kind: '" + kind.toStdString() + "'");
  const Glyph glyph = it->second;
  return paint(NAVIGATION_SIZE, colour.value_or(theme::TEXT_MUTED), 1.5, [glyph](QPainter& p) { glyph(p); });
}

bool has_symbol(const QString& glyph) { return symbol_glyphs().contains(glyph); }

bool paint_symbol(QPainter& painter, const QString& glyph, const QRectF& box, const QColor& colour) {
  const auto it = symbol_glyphs().find(glyph);
  // An unknown symbol returns before the painter is touched, so the caller can draw it as ordinary
  // text with its own settings.
  if (it == symbol_glyphs().end()) return false;
  // The drawings are made on the 18-unit grid of the navigation icons.
  const qreal scale = std::min(box.width(), box.height()) / NAVIGATION_SIZE;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Moves the origin so that the scaled drawing is centred in the box. For a box of 36 by 24 at
  // the origin the scale is 24 / 18 = 1.33 and the origin goes to (18 − 12, 12 − 12) = (6, 0).
  // This must come before the scaling, which would otherwise multiply the offset too.
  painter.translate(box.center() - QPointF(NAVIGATION_SIZE * scale / 2, NAVIGATION_SIZE * scale / 2));
  painter.scale(scale, scale);
  // The pen width is in grid units and grows with the drawing: at a scale of 1.33 the line is 2
  // units wide in the caller's coordinates.
  painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  it->second(painter);
  painter.restore();
  return true;
}

QIcon preference_icon(const QString& kind, std::optional<QColor> colour) {
  if (!preference_kinds().contains(kind))
    throw ValueError("unknown preference icon kind: '" + kind.toStdString() + "'");
  // Capturing the kind by reference works because paint runs the drawing before it returns and
  // does not keep it. The check above admits five kinds, so the last branch receives "system",
  // "de" and "en".
  return paint(PREFERENCE_SIZE, colour.value_or(theme::TEXT), 1.7, [&kind](QPainter& p) {
    if (kind == QLatin1String("dark"))
      preference_moon(p);
    else if (kind == QLatin1String("light"))
      preference_sun(p);
    else
      preference_language(p, kind);
  });
}

}  // namespace corvane::ui::icons
