#pragma once
// The arithmetic of a field drawing, apart from any painter: the drawing area, the scale, the
// sentence shown instead of a field that cannot be drawn, the scale bar, where an object's name
// and a panel's number go. North is up and east left; sky offsets reach the screen only through
// plate_solution::to_screen. Texts in context "FieldPreview". GUI thread (translations).

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/projects/field_of_view.hpp"

namespace corvane::ui::field {

inline constexpr int FRAME_FILL_ALPHA = 38;
inline constexpr double MIN_OBJECT_RADIUS = 2.5;
inline constexpr double LABEL_GAP = 6.0;
inline constexpr int MAX_LABELS = 6;
inline constexpr int OUTLINE_PLAIN_LEVEL = 2;
inline constexpr int OUTLINE_FAINT_ALPHA = 130;
inline constexpr double PANEL_NUMBER_INSET = 16.0;
// The scale bar aims at this share of the drawing area's width.
inline constexpr double SCALE_BAR_SHARE = 0.28;

// The sentence for a framing that cannot be drawn: what is missing (the position angle aside),
// or that no light carries a position; empty for a drawable framing or none.
QString blank_reason(const std::optional<field_of_view::Framing>& framing);
// "a", "a and b", "a, b and c".
QString joined_names(const std::vector<QString>& names);

// The corners of a frame on screen, in the sensor's corner order, for half sizes in degrees
// and an angle (absent: north up) about a centre point.
std::vector<QPointF> frame_polygon(const QPointF& centre, double pixels_per_degree, double half_width_deg,
                                   double half_height_deg, std::optional<double> angle_deg);
// The angles of the faint outlines of a frame that turned: the lowest and highest (each when
// known) of an angle established on the sky that varies by more than 2°; else none.
std::vector<double> range_angles(const field_figures::Rotation& rotation);

// For each object of the list, in order: whether its name is drawn. Hidden objects take no
// slot; the first six visible ones are named, and the picked one always.
std::vector<bool> named_objects(const std::vector<field_of_view::FieldObject>& objects,
                                const std::set<std::string>& hidden, const std::optional<std::string>& picked);

// Colours read from the theme when asked. Over a sky picture fixed light colours hold.
QColor object_colour(bool certain, bool picked, bool over_sky);
QColor marks_colour(bool over_sky);
// The dotted circle a frame could sweep: the theme's border, light over a picture (a dark
// theme's border vanishes on the night sky).
QColor sweep_colour(bool over_sky);
QColor panel_number_colour(bool over_sky);

// The drawing area of a widget rectangle (MARGIN inside every edge).
QRectF plot_rect(const QRectF& widget);
// Pixels per degree when `span_deg` fills the shorter side of the plot.
double pixels_per_degree(const QRectF& plot, double span_deg);

// The scale bar's length in arcminutes for a plot width and scale: the first of 600, 300, 120,
// 60, 30, 15, 10, 5, 2, 1 and 0.5 not above 28 % of the width, else 0.2.
double scale_bar_arcmin(double plot_width, double pixels_per_degree);
// "30′", "2°", "0.5′".
QString scale_bar_label(double arcmin);

// The left edge of an object's name: right of the point, or left of it when it would pass the
// plot's right edge, then held inside the plot.
double label_left(double point_x, double offset, double text_width, const QRectF& plot);

// Where a panel's number is centred: from the corner with the smallest x + y (the first on a
// tie) towards the panel's centre by min(16, half the distance).
QPointF panel_number_centre(const std::vector<QPointF>& corners, const QPointF& centre);

}  // namespace corvane::ui::field
