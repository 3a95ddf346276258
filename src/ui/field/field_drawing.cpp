/*
 * Turns a framing and its view scale into what a painter needs: frame corners, label positions,
 * colours, and the sentence for a field that cannot be drawn. The functions keep no state; their
 * results follow from the arguments, the theme and the translations in force. A caller takes
 * plot_rect first and passes it to pixels_per_degree; that scale then feeds frame_polygon and
 * scale_bar_arcmin, and the corners from frame_polygon feed panel_number_centre.
 */
#include "ui/field/field_drawing.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "domain/headers/plate_solution.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::field {
namespace {

QString tx(const char* source) { return QCoreApplication::translate("FieldPreview", source); }

// Must stay in falling order, because scale_bar_arcmin takes the first step that fits.
constexpr double SCALE_BAR_STEPS[] = {600, 300, 120, 60, 30, 15, 10, 5, 2, 1, 0.5};

}  // namespace

QString joined_names(const std::vector<QString>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  QStringList first(names.begin(), names.end() - 1);
  return window::fill(tx("{first} and {last}"),
                      {{QStringLiteral("first"), first.join(QStringLiteral(", "))}, {QStringLiteral("last"), names.back()}});
}

QString blank_reason(const std::optional<field_of_view::Framing>& framing) {
  if (!framing) return {};
  // Tested before the missing values, so a framing that lacks both a centre and a focal length
  // reports only the centre.
  if (!framing->centre)
    return tx("No light frame in this project carries a position, so there is no field centre to draw around.");
  std::vector<QString> names;
  for (const std::string& code : framing->missing) {
    if (code == field_figures::NEEDS_FOCAL_LENGTH) names.push_back(tx("a focal length"));
    if (code == field_figures::NEEDS_PIXEL_SIZE) names.push_back(tx("a pixel size"));
    if (code == field_figures::NEEDS_SENSOR) names.push_back(tx("the sensor dimensions"));
  }
  // Codes other than the three above add no name, so a framing that lacks only something else
  // counts as having no blank reason.
  if (names.empty()) return {};
  return window::fill(tx("The field cannot be drawn without {missing}. Nothing is drawn from an assumed sensor: a "
                         "rectangle of the wrong size looks exactly like one of the right size."),
                      {{QStringLiteral("missing"), joined_names(names)}});
}

std::vector<QPointF> frame_polygon(const QPointF& centre, double pixels_per_degree, double half_width_deg,
                                   double half_height_deg, std::optional<double> angle_deg) {
  std::vector<QPointF> corners;
  for (const auto& [east, north] : plate_solution::sensor_corners(half_width_deg, half_height_deg, angle_deg.value_or(0.0))) {
    const auto [x, y] = plate_solution::to_screen(east, north, centre.x(), centre.y(), pixels_per_degree);
    corners.emplace_back(x, y);
  }
  return corners;
}

std::vector<double> range_angles(const field_figures::Rotation& rotation) {
  std::vector<double> angles;
  if (!rotation.sky_known() || !rotation.varies()) return angles;
  for (const auto& extreme : {rotation.low_deg, rotation.high_deg})
    if (extreme) angles.push_back(*extreme);
  return angles;
}

std::vector<bool> named_objects(const std::vector<field_of_view::FieldObject>& objects,
                                const std::set<std::string>& hidden, const std::optional<std::string>& picked) {
  std::vector<bool> named;
  int labels = 0;
  for (const auto& object : objects) {
    // The picked object is named even when the six slots are used up: picked as the ninth visible
    // object, it becomes the seventh name. Picked among the first six, it uses an ordinary slot.
    const bool shown = hidden.count(object.name) == 0 && (labels < MAX_LABELS || picked == object.name);
    if (shown) ++labels;
    named.push_back(shown);
  }
  return named;
}

QColor object_colour(bool certain, bool picked, bool over_sky) {
  if (picked) return over_sky ? theme::DANGER.lighter(130) : theme::DANGER;
  if (over_sky) return QColor(QString::fromLatin1(certain ? "#f7f8ff" : "#b9becb"));
  return certain ? theme::TEXT : theme::TEXT_MUTED;
}

QColor marks_colour(bool over_sky) { return over_sky ? QColor(QStringLiteral("#eef0f7")) : theme::TEXT_MUTED; }

QColor sweep_colour(bool over_sky) { return over_sky ? QColor(QStringLiteral("#b9becb")) : theme::BORDER; }

QColor panel_number_colour(bool over_sky) { return over_sky ? theme::ACCENT.lighter(150) : theme::ACCENT; }

QRectF plot_rect(const QRectF& widget) { return widget.adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN); }

double pixels_per_degree(const QRectF& plot, double span_deg) {
  // The shorter side sets the scale, so the span fits both ways: a 400 by 300 plot with a span of
  // 2 degrees gives 150 pixels per degree. The span is a divisor and must be above zero.
  return std::min(plot.width(), plot.height()) / span_deg;
}

double scale_bar_arcmin(double plot_width, double pixels_per_degree) {
  // Share of the width in pixels, turned into degrees and then arcminutes: 600 pixels at 200
  // pixels per degree give 50.4, so the 30 arcminute step is chosen.
  const double target = plot_width * SCALE_BAR_SHARE / pixels_per_degree * 60.0;
  for (const double step : SCALE_BAR_STEPS)
    if (step <= target) return step;
  return 0.2;
}

QString scale_bar_label(double arcmin) {
  if (arcmin >= 60.0) return QString::fromStdString(format_g(arcmin / 60.0, 6)) + QStringLiteral("°");
  return QString::fromStdString(format_g(arcmin, 6)) + QStringLiteral("′");
}

double label_left(double point_x, double offset, double text_width, const QRectF& plot) {
  double left = point_x + offset;
  if (left + text_width > plot.right()) left = point_x - offset - text_width;
  // The left edge is applied last and wins, so a name wider than the plot starts at its left edge
  // and runs out on the right.
  return std::max(plot.left(), std::min(left, plot.right() - text_width));
}

QPointF panel_number_centre(const std::vector<QPointF>& corners, const QPointF& centre) {
  if (corners.empty()) return centre;
  QPointF corner = corners.front();
  for (const QPointF& c : corners)
    if (c.x() + c.y() < corner.x() + corner.y()) corner = c;
  const QPointF toward = centre - corner;
  double distance = std::hypot(toward.x(), toward.y());
  // Half the distance is the limit, so the number of a tiny panel does not pass its centre. For a
  // corner at (0, 0) and a centre at (30, 40) the distance is 50, the inset 16 and the result
  // (9.6, 12.8).
  const double inset = std::min(PANEL_NUMBER_INSET, distance / 2.0);
  // Avoids dividing by zero when corner and centre coincide; the inset is already 0 then, so the
  // corner itself is returned.
  if (distance == 0) distance = 1.0;
  return corner + toward / distance * inset;
}

}  // namespace corvane::ui::field
