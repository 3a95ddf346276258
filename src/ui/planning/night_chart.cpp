/*
 * Draws one night as a chart in which the altitude plot, hour axis, sky panel and band lanes share
 * one horizontal time scale. Free functions compute positions, texts and colours; the paint
 * methods apply them to the data stored by show_night(). Everything except the cursor line is
 * painted into a cached pixmap, so a change to what it shows needs forget_picture() and then
 * update(). Painting the lanes also fills hits_ and gutters_, which the mouse handlers search to
 * find what lies under the pointer.
 */
#include "ui/planning/night_chart.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/kit/text.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

using retrospect::FrameRetrospect;
using window::fill;

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("NightChart", text); }

QString whole(double value) { return QString::fromStdString(format_fixed(value, 0)); }

const QString SEPARATOR = QStringLiteral(" · ");

constexpr int GUTTER_WIDTH = NightChart::LABEL_WIDTH - 8;        // 168
// Right edge of the value labels, 8 px short of the plot.
constexpr int VALUE_RIGHT = NightChart::PLOT_LEFT - 8;            // 180
constexpr int CAPTION_WIDTH = 110;
constexpr int MARKER_HEIGHT = 17;
// The two rows for marker labels do not touch: the first covers 4 to 21 px below the plot's top,
// the second starts at 25.
constexpr int MARKER_TOP = 4;
constexpr int MARKER_SECOND_TOP = 25;
constexpr int STRIP_TOP = 22;
constexpr int STRIP_HEIGHT = 13;
// Least widths in pixels, so that a short interval does not vanish on a scale where a whole night
// is a few hundred pixels wide.
constexpr double MIN_SEGMENT = 1.0;
constexpr double MIN_SUBFRAME = 1.5;

// Sizes are set in pixels because the chart's layout is in pixels too. The font is a copy, so the
// caller's font stays as it was.
QFont sized(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

double plot_width(int width) { return width - NightChart::PLOT_LEFT - NightChart::MARGIN; }

}  // namespace

// ---------------------------------------------------------------------------------------------

int chart_content_height(size_t bands) {
  // An empty list still gets the height of one lane.
  const int lanes = static_cast<int>(std::max<size_t>(1, bands));
  return NightChart::LANES_TOP + (NightChart::BAR_HEIGHT + NightChart::BAR_GAP) * lanes + NightChart::MARGIN;
}

int lane_top(size_t index) {
  // Uses the same lane pitch as chart_content_height(), which leaves one gap and the margin below
  // the last lane. The two must change together.
  return NightChart::LANES_TOP + (NightChart::BAR_HEIGHT + NightChart::BAR_GAP) * static_cast<int>(index);
}

double time_x(int64_t instant_ms, const night::NightResult& night, int width) {
  // Maps the window linearly onto the plot: with a plot 960 px wide, an instant 6 h into a 24 h
  // window lies at 188 + 0.25 * 960 = 428. The result is not clamped, so instants outside the
  // window fall outside the plot and callers clip or clamp where that matters.
  const auto span = static_cast<double>(night.window_end_ms - night.window_start_ms);
  // An empty or reversed window would otherwise divide by zero or mirror the scale.
  if (!(span > 0.0)) return NightChart::PLOT_LEFT;
  return NightChart::PLOT_LEFT + static_cast<double>(instant_ms - night.window_start_ms) / span * plot_width(width);
}

double altitude_y(double altitude_deg, double top) {
  // 90° is the top edge and 0° the bottom one. A body below the horizon is held at 0°, so its
  // track runs along the bottom edge instead of leaving the plot.
  const double a = std::clamp(altitude_deg, 0.0, 90.0);
  return top + NightChart::ALTITUDE_HEIGHT - a / 90.0 * NightChart::ALTITUDE_HEIGHT;
}

double magnitude_y(double magnitude, double top) {
  // Larger magnitudes lie higher. The lowest one sits 96 px below the top and each magnitude above
  // it rises by 88 / 6, about 14.7 px: three above the minimum gives 96 - 44 = 52 px. Values
  // beyond the limits are drawn at the limit.
  const double m = std::clamp(magnitude, NightChart::SKY_MAGNITUDE_MIN, NightChart::SKY_MAGNITUDE_MAX);
  return top + 96.0 - (m - NightChart::SKY_MAGNITUDE_MIN) / 6.0 * 88.0;
}

std::vector<std::pair<int64_t, QString>> axis_ticks(const night::NightResult& night, const QTimeZone& zone) {
  std::vector<std::pair<int64_t, QString>> ticks;
  // Nine ticks, both ends included, spaced by elapsed time and not by the clock. On a night when
  // clocks go forward by an hour, two neighbouring labels are therefore four hours apart.
  for (int h = 0; h <= 24; h += 3) {
    const int64_t moment = night.window_start_ms + static_cast<int64_t>(h) * 3'600'000;
    ticks.emplace_back(moment, clock_text(moment, zone));
  }
  return ticks;
}

std::vector<ShadeSpan> shading_spans(const night::NightResult& night) {
  using Kind = ShadeSpan::Kind;
  std::vector<ShadeSpan> out;
  // A twilight span needs both of its edges; when one is missing the span is left out.
  if (night.astronomical_dusk_ms && night.night_begin_ms) {
    out.push_back({Kind::TWILIGHT, {*night.astronomical_dusk_ms, *night.night_begin_ms}});
  }
  if (night.night_end_ms && night.astronomical_dawn_ms) {
    out.push_back({Kind::TWILIGHT, {*night.night_end_ms, *night.astronomical_dawn_ms}});
  }
  // The order of the list is the order of painting, so moonlight goes on after the night and
  // twilight shades.
  for (const night::Interval& interval : night.astronomical_night) out.push_back({Kind::NIGHT, interval});
  for (const night::Interval& interval : night.moon_up) out.push_back({Kind::MOON, interval});
  return out;
}

std::vector<int> labelled_guides(double min_altitude_deg) {
  std::vector<int> out;
  for (int guide : {30, 60, 90}) {
    // Leaves out a guide whose label would collide with that of the minimum altitude. A minimum of
    // 25° drops 30 and keeps 60 and 90; at a distance of exactly 10°, such as a minimum of 40°,
    // the label of 30 stays.
    if (!(std::abs(guide - min_altitude_deg) < 10.0)) out.push_back(guide);
  }
  return out;
}

QString min_altitude_label(double min_altitude_deg) {
  return fill(tr_("min. {altitude}°"), {{"altitude", QString::fromStdString(format_g(min_altitude_deg))}});
}

int moon_alpha(double moon_altitude_deg, double illumination_percent) {
  // At or below the horizon the track keeps a faint fixed opacity. The negated test also sends a
  // NaN altitude here.
  if (!(moon_altitude_deg > 0.0)) return 55;
  const double r = std::min(1.0, moon_altitude_deg / 60.0);
  const double i = std::clamp(illumination_percent / 100.0, 0.0, 1.0);
  // Above the horizon the opacity runs from 90 to 255 and grows with altitude up to 60° and with
  // the lit fraction. At 30° and 50 % it is 90 + 165 * 0.5 * 0.7 = 147.75, floored to 147; a full
  // Moon at 60° or higher reaches 255.
  return static_cast<int>(std::floor(90.0 + 165.0 * r * (0.4 + 0.6 * i)));
}

QRectF value_label_box(double y, double text_advance, double font_height, double area_top, double area_height) {
  const double w = std::min(text_advance + 8.0, static_cast<double>(NightChart::AXIS_VALUE_WIDTH));
  const double h = std::max(font_height + 2.0, 16.0);
  // Centred on `y` but kept inside the area: a 16 px box for a line at the very top would start 8
  // px above it and is moved down to the edge. The inner max() keeps the bounds in order when the
  // box is taller than the area, as std::clamp requires.
  const double top = std::clamp(y - h / 2.0, area_top, std::max(area_top, area_top + area_height - h));
  return QRectF(VALUE_RIGHT - w, top, w, h);
}

std::vector<MarkerLabel> place_markers(std::vector<MarkerLabel> labels, int width, double area_top) {
  // Working from left to right lets the leftmost label keep the first row. Labels with equal
  // positions stay in the order given, and the result is returned in sorted order.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const MarkerLabel& a, const MarkerLabel& b) { return a.x < b.x; });
  const double lowest = NightChart::PLOT_LEFT + 3.0;
  const double plot_right = NightChart::PLOT_LEFT + plot_width(width);
  std::vector<QRectF> placed;
  for (MarkerLabel& label : labels) {
    const double w = label.advance + 12.0;
    // Never below `lowest`, even when the label is wider than the plot, since std::clamp needs
    // ordered bounds.
    const double highest = std::max(lowest, plot_right - w - 3.0);
    const double left = std::clamp(label.x + 5.0, lowest, highest);
    QRectF box(left, area_top + MARKER_TOP, w, MARKER_HEIGHT);
    const QRectF grown = box.adjusted(-4, -1, 4, 1);
    // A label that comes within 4 px of an earlier one moves to the second row. With an advance of
    // 40 a box is 52 px wide: a marker at 300 covers 305 to 357, so one at 340, starting at 345,
    // goes down. The second row is not tested again, which is enough for the two labels
    // paint_altitude() passes.
    if (std::any_of(placed.begin(), placed.end(), [&](const QRectF& other) { return grown.intersects(other); })) {
      box.moveTop(area_top + MARKER_SECOND_TOP);
    }
    label.box = box;
    placed.push_back(box);
  }
  return labels;
}

QString lane_detail(const ChartBand& band) {
  // The cases build on one another: no exposure is looked at for an inactive band, and no
  // assessment for a band without exposure.
  if (!band.active) return tr_("not classified");
  if (!band.exposed_minutes) return fill(tr_("{minutes} min window"), {{"minutes", whole(band.minutes)}});
  if (!band.assessed_minutes || *band.assessed_minutes == 0.0) return tr_("analysis pending");
  const QString minutes = fill(tr_("{usable}/{captured} min"), {{"usable", whole(band.usable_minutes.value_or(0.0))},
                                                                {"captured", whole(*band.exposed_minutes)}});
  // The tolerance absorbs rounding in the summed minutes. With 120 recorded, 119.995 assessed
  // counts as complete, while 110 marks the text as preliminary.
  if (*band.assessed_minutes + 0.01 < *band.exposed_minutes) {
    return fill(tr_("{minutes} · preliminary"), {{"minutes", minutes}});
  }
  return minutes;
}

QString lane_tooltip(const ChartBand& band) {
  // Holds exactly where lane_detail() would give the usable and recorded minutes; the other cases
  // reuse its short text. The optionals are tested before they are dereferenced.
  if (band.active && band.exposed_minutes && band.assessed_minutes && *band.assessed_minutes != 0.0) {
    // The verb follows the usable minutes, the noun the recorded ones, each as shown (rounded).
    const auto shown = [](double minutes) { return static_cast<int>(std::llround(round_half_even(minutes))); };
    // One translate() call handles one plural number. The recorded part is therefore worded on its
    // own and inserted into the sentence, so both numbers get their correct forms.
    const QString recorded = QCoreApplication::translate("NightChart", "%n recorded minutes", "after \"of\"",
                                                         shown(*band.exposed_minutes));
    return fill(QCoreApplication::translate("NightChart", "{line}: %n of {recorded} were judged usable.", nullptr,
                                            shown(band.usable_minutes.value_or(0.0))),
                {{"line", band.label}, {"recorded", recorded}});
  }
  return band.label + SEPARATOR + lane_detail(band);
}

QString lane_summary(const ChartBand& band) { return band.label + QStringLiteral("  ·  ") + lane_detail(band); }

// `line` is the band's key as stored by paint_lane(), not its label: the verdict is looked up by
// it, and it is also the name shown in the text.
QString frame_tooltip(const FrameRetrospect& frame, const QString& line, bool active, const QTimeZone& zone) {
  const QString span = fill(tr_("{start}–{end} · {duration} s"),
                            {{"start", clock_text(frame.start_ms, zone, true)},
                             {"end", clock_text(frame.end_ms, zone, true)},
                             {"duration", QString::fromStdString(format_g(frame.exposure_seconds))}});
  const QString filter = frame.filter_name ? QString::fromStdString(*frame.filter_name) : tr_("Unknown");
  QString status;
  const std::optional<retrospect::FrameLineRetrospect> verdict = frame.verdict_for(line.toStdString());
  // An inactive band is reported as not classified whether or not the frame has a verdict.
  if (!active) {
    status = tr_("Not classified");
  } else if (!verdict) {
    status = tr_("Pending");
  } else {
    status = verdict->usable ? tr_("Suitable") : tr_("Excluded");
  }
  return QStringList{QString::fromStdString(frame.file_name), span,
                     fill(tr_("Filter: {filter}"), {{"filter", filter}}),
                     fill(tr_("{line} assessment: {status}"), {{"line", line}, {"status", status}})}
      .join(u'\n');
}

FrameColours frame_colours(const FrameRetrospect& frame, const QString& line, bool active) {
  // A verdict decides the colours before `active` is considered; `active` matters just for frames
  // without one.
  if (const auto verdict = frame.verdict_for(line.toStdString())) {
    const QColor edge = verdict->usable ? theme::GOOD : theme::DANGER;
    QColor fill_colour = edge;
    // The translucent fill with an opaque edge keeps neighbouring or overlapping frames
    // distinguishable.
    fill_colour.setAlpha(95);
    return {fill_colour, edge};
  }
  if (!active) {
    QColor fill_colour = theme::EXPOSED;
    fill_colour.setAlpha(35);
    return {fill_colour, theme::TEXT_MUTED};
  }
  return {theme::EXPOSED, theme::EXPOSED_EDGE};
}

QRectF subframe_rect(double start_x, double end_x, double top) {
  // On a 900 px plot of 24 h a 30 s frame is about 0.3 px wide and is widened to 1.5 px. The start
  // stays exact, so the extra width goes to the right.
  return QRectF(start_x, top + NightChart::EXPOSED_TOP, std::max(MIN_SUBFRAME, end_x - start_x),
                NightChart::EXPOSED_HEIGHT);
}

QRectF segment_rect(double start_x, double end_x, double top) {
  // Works like subframe_rect(), but in the part of the lane that holds the suitable windows and
  // with a least width of 1 px.
  return QRectF(start_x, top + NightChart::WINDOW_TOP, std::max(MIN_SEGMENT, end_x - start_x),
                NightChart::WINDOW_HEIGHT);
}

std::optional<size_t> hit_test(const std::vector<FrameHit>& hits, const QPointF& point) {
  std::optional<size_t> best;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (!hits[i].rect.contains(point)) continue;
    // Hit areas are padded and can overlap, so the narrowest one under the point wins: a 6 px area
    // inside a 40 px one stays reachable. Equal widths keep the earlier entry. The result is an
    // index into `hits`, not a frame number.
    if (!best || hits[i].rect.width() < hits[*best].rect.width()) best = i;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------

NightChart::NightChart(QWidget* parent) : QWidget(parent) {
  // Every paint covers the whole widget with the page background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events would arrive only while a button is held, and hovering would
  // show nothing.
  setMouseTracking(true);
  setMinimumHeight(360);
}

void NightChart::show_night(std::optional<night::NightResult> night, std::optional<night::TargetResult> target,
                            std::optional<night::SkyResult> sky, std::vector<ChartBand> bands, double min_altitude,
                            std::optional<std::string> timezone) {
  night_ = std::move(night);
  target_ = std::move(target);
  sky_ = std::move(sky);
  bands_ = std::move(bands);
  min_altitude_ = min_altitude;
  timezone_ = std::move(timezone);
  // Reads the member, because the parameter has just been moved from.
  zone_ = display_zone(timezone_);
  // A new night puts the cursor at its astronomical midnight; without a night there is no cursor.
  cursor_ = night_ ? std::optional<int64_t>(night_->astro_midnight_ms) : std::nullopt;
  hovered_.reset();
  selected_.reset();
  // The hits hold indices into bands_, which has just been replaced. Kept until the next paint,
  // they could send a mouse event to a frame that no longer exists.
  hits_.clear();
  gutters_.clear();
  forget_picture();
  // The height depends on the number of bands, so the minimum is set anew and the layout is told
  // that the size hint has changed.
  setMinimumHeight(content_height());
  updateGeometry();
  update();
}

void NightChart::set_cursor(std::optional<int64_t> instant_ms) {
  if (instant_ms == cursor_) return;
  // Only the strips of the old and the new line change; the picture under them is kept.
  const std::optional<QRect> before = cursor_strip();
  // cursor_strip() works from cursor_, so the old strip must be taken before this assignment and
  // the new one after it.
  cursor_ = instant_ms;
  const std::optional<QRect> after = cursor_strip();
  if (before) update(*before);
  if (after) update(*after);
}

std::optional<QRect> NightChart::cursor_strip() const {
  if (!night_ || !cursor_) return std::nullopt;
  // Clamped just as in paintEvent(); otherwise the strip would miss the line when the cursor lies
  // outside the window.
  const double x = x_of(std::clamp(*cursor_, night_->window_start_ms, night_->window_end_ms));
  // The 2 px line with its antialiased edges, and a pixel to spare on each side.
  const int left = static_cast<int>(std::floor(x)) - 3;
  // A line at x = 300.4 covers 299.4 to 301.4, and the strip covers columns 297 to 303. Vertically
  // it reaches 2 px beyond both ends of the line.
  return QRect(left, ALTITUDE_TOP - 2, 7, content_height() - MARGIN - ALTITUDE_TOP + 4);
}

QSize NightChart::sizeHint() const { return {NATURAL_WIDTH, content_height()}; }

// Dereferences night_ without a test, so callers must have made sure that there is a night.
double NightChart::x_of(int64_t instant_ms) const { return time_x(instant_ms, *night_, width()); }

void NightChart::changeEvent(QEvent* event) {
  // Theme, font, language and the like all show in the picture.
  forget_picture();
  QWidget::changeEvent(event);
}

// A null pixmap marks the picture as out of date. No repaint is scheduled here.
void NightChart::forget_picture() { picture_ = QPixmap(); }

void NightChart::paintEvent(QPaintEvent*) {
  // The cursor moves at every step of the time slider: everything under it is painted once into
  // `picture_` and copied from there while it holds.
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels to stay sharp on scaled screens: 900 by 500 at a ratio of
  // 1.5 needs 1350 by 750.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // Rebuilt after forget_picture(), after a resize, and when the widget gets another scale factor,
  // for example on a different screen.
  if (picture_.isNull() || picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
    picture_ = QPixmap(pixels);
    picture_.setDevicePixelRatio(ratio);
    // Lives in this block so that it has finished with the pixmap before the pixmap is drawn
    // below.
    QPainter painter(&picture_);
    // A painter on a pixmap does not start with the widget's font and colours as one on the widget
    // does, so they are handed over here.
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.setBackground(palette().brush(backgroundRole()));
    paint_picture(painter);
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
  if (night_ && cursor_) {
    painter.setRenderHint(QPainter::Antialiasing);
    // A cursor outside the window is drawn at the nearer edge; cursor_ itself keeps its value.
    const int64_t moment = std::clamp(*cursor_, night_->window_start_ms, night_->window_end_ms);
    const double x = x_of(moment);
    painter.setPen(QPen(theme::ACCENT, 2));
    painter.drawLine(QPointF(x, ALTITUDE_TOP), QPointF(x, content_height() - MARGIN));
  }
}

void NightChart::paint_picture(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), theme::BACKGROUND);
  // Cleared before the early return below, so an empty chart leaves no regions that answer the
  // mouse. paint_lane() then appends to both lists.
  hits_.clear();
  gutters_.clear();
  if (!night_) {
    painter.setPen(theme::TEXT_MUTED);
    painter.drawText(rect(), Qt::AlignCenter, tr_("Nothing to show yet."));
    return;
  }
  // The methods below measure text with the painter's font, so it has to be set before they run.
  painter.setFont(sized(font(), theme::FONT_LABEL));
  paint_legend(painter);
  paint_altitude(painter);
  paint_axis(painter);
  paint_sky(painter);
  for (size_t i = 0; i < bands_.size(); ++i) paint_lane(painter, i);
}

void NightChart::paint_legend(QPainter& painter) const {
  struct Entry {
    QString text;
    QColor colour;
    Qt::PenStyle style;
    double thickness;
    bool shade = false;
  };
  // Each inner list is one row of the legend; the rows are 20 px apart.
  const std::vector<std::vector<Entry>> rows = {
      {{tr_("Target"), theme::TARGET, Qt::SolidLine, 3}, {tr_("Moon"), theme::MOON, Qt::DashLine, 3}},
      {{tr_("Astronomical night"), theme::ASTRONOMICAL_NIGHT, Qt::SolidLine, 3, true},
       {tr_("Nautical twilight"), theme::NAUTICAL_TWILIGHT, Qt::SolidLine, 3, true}},
      {{tr_("Suitable window"), theme::ACCENT, Qt::SolidLine, 3},
       {tr_("Recorded exposure"), theme::EXPOSED_EDGE, Qt::SolidLine, 4}},
      {{tr_("usable / recorded minutes"), theme::TEXT_MUTED, Qt::DotLine, 3}},
  };
  const QFontMetricsF metrics(painter.font());
  for (size_t row = 0; row < rows.size(); ++row) {
    const double baseline = MARGIN + 13 + 20 * static_cast<double>(row);
    double x = MARGIN;
    for (const Entry& entry : rows[row]) {
      if (entry.shade) {
        // The shading colours are close to the page's own in the dark theme: an outline keeps
        // their samples visible.
        painter.setPen(QPen(theme::BORDER, 1));
        painter.setBrush(entry.colour);
        painter.drawRect(QRectF(x, baseline - 7.5, 18, 7));
        painter.setBrush(Qt::NoBrush);
      } else {
        painter.setPen(QPen(entry.colour, entry.thickness, entry.style, Qt::FlatCap));
        painter.drawLine(QPointF(x, baseline - 4), QPointF(x + 18, baseline - 4));
      }
      painter.setPen(theme::TEXT_MUTED);
      painter.drawText(QPointF(x + 24, baseline), entry.text);
      // The sample takes 18 px and the space before the text 6; after the text come another 6. A
      // text 50 px wide moves the next entry by 80.
      x += 24 + metrics.horizontalAdvance(entry.text) + 6;
    }
  }
}

void NightChart::paint_value_label(QPainter& painter, double y, const QString& text, double area_top,
                                   double area_height, const QColor& colour) const {
  const QFontMetricsF metrics(painter.font());
  const QRectF box = value_label_box(y, metrics.horizontalAdvance(text), metrics.height(), area_top, area_height);
  painter.setPen(colour);
  // A text wider than the box keeps its right edge and runs into the gutter rather than losing
  // its first characters.
  painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, text);
}

void NightChart::paint_altitude(QPainter& painter) const {
  const night::NightResult& n = *night_;
  const double top = ALTITUDE_TOP;
  const double pw = plot_width(width());
  const QRectF plot(PLOT_LEFT, top, pw, ALTITUDE_HEIGHT);
  const auto span_rect = [&](int64_t start, int64_t end) {
    return QRectF(QPointF(x_of(start), top), QPointF(x_of(end), top + ALTITUDE_HEIGHT));
  };

  painter.fillRect(plot, theme::SURFACE);
  // time_x() does not clamp, so a shade that reaches beyond the window would run over the gutter
  // or the margin. The restore below lifts the clip again.
  painter.save();
  painter.setClipRect(plot);
  for (const ShadeSpan& shade : shading_spans(n)) {
    const QColor& colour = shade.kind == ShadeSpan::Kind::TWILIGHT ? theme::NAUTICAL_TWILIGHT
                           : shade.kind == ShadeSpan::Kind::NIGHT  ? theme::ASTRONOMICAL_NIGHT
                                                                   : theme::MOONLIGHT;
    painter.fillRect(span_rect(shade.span.start, shade.span.end), colour);
  }
  painter.restore();
  painter.setPen(QPen(theme::BORDER, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);
  painter.setPen(QPen(theme::TEXT_MUTED, 1, Qt::DashLine));
  for (const auto& edge : {n.night_begin_ms, n.night_end_ms}) {
    if (edge) painter.drawLine(QPointF(x_of(*edge), top), QPointF(x_of(*edge), top + ALTITUDE_HEIGHT));
  }
  // Without a target the plot ends with its shading and the edges of the night: caption, altitude
  // guides, Moon track and markers are left out as well.
  if (!target_) return;

  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRectF(MARGIN, top, CAPTION_WIDTH, ALTITUDE_HEIGHT),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   tr_("Altitude") + u'\n' + tr_("above horizon"));

  const std::vector<int> labelled = labelled_guides(min_altitude_);
  for (int guide : {30, 60, 90}) {
    const double y = altitude_y(guide, top);
    painter.setPen(QPen(theme::BORDER, 1, Qt::DotLine));
    painter.drawLine(QPointF(PLOT_LEFT, y), QPointF(PLOT_LEFT + pw, y));
    if (std::find(labelled.begin(), labelled.end(), guide) != labelled.end()) {
      paint_value_label(painter, y, QString::number(guide) + u'°', top, ALTITUDE_HEIGHT, theme::TEXT_MUTED);
    }
  }
  // The limit is drawn after the guides, so its line lies on top of a guide at the same altitude.
  const double limit_y = altitude_y(min_altitude_, top);
  painter.setPen(QPen(theme::ACCENT, 1, Qt::DashLine));
  painter.drawLine(QPointF(PLOT_LEFT, limit_y), QPointF(PLOT_LEFT + pw, limit_y));
  paint_value_label(painter, limit_y, min_altitude_label(min_altitude_), top, ALTITUDE_HEIGHT, theme::ACCENT);

  // Uses just the samples that have both a time and an altitude, should the two lists differ in
  // length.
  const size_t moon_samples = std::min(n.times.size(), n.moon_altitude.size());
  // A single sample gives neither a line nor a length for the gradient.
  if (moon_samples >= 2) {
    const double first_x = x_of(n.times.front());
    const double last_x = x_of(n.times[moon_samples - 1]);
    const double first_t = static_cast<double>(n.times.front());
    const double length = static_cast<double>(n.times[moon_samples - 1]) - first_t;
    QLinearGradient gradient(first_x, 0, last_x, 0);
    QPolygonF track;
    track.reserve(static_cast<qsizetype>(moon_samples));
    for (size_t i = 0; i < moon_samples; ++i) {
      QColor stop = theme::MOON;
      stop.setAlpha(moon_alpha(n.moon_altitude[i], n.moon_illumination));
      // One stop per sample, placed by its share of the elapsed time. That matches its share of
      // the width because time_x() is linear, so the opacity computed for a sample appears at that
      // sample. The test avoids a division by zero when all times are equal.
      gradient.setColorAt(length > 0 ? (static_cast<double>(n.times[i]) - first_t) / length : 0.0, stop);
      track << QPointF(x_of(n.times[i]), altitude_y(n.moon_altitude[i], top));
    }
    // With the gradient as the pen's brush, one polyline can change its opacity along the way and
    // keep an unbroken dash pattern.
    painter.setPen(QPen(QBrush(gradient), 1.5, Qt::DashLine));
    painter.drawPolyline(track);
  }
  const size_t target_samples = std::min(n.times.size(), target_->altitude.size());
  QPolygonF track;
  track.reserve(static_cast<qsizetype>(target_samples));
  for (size_t i = 0; i < target_samples; ++i) {
    track << QPointF(x_of(n.times[i]), altitude_y(target_->altitude[i], top));
  }
  painter.setPen(QPen(theme::TARGET, 2));
  painter.drawPolyline(track);

  // Confines the smaller caption font to the markers; paint_axis() runs next with the same painter
  // and measures with its font.
  painter.save();
  painter.setFont(sized(painter.font(), theme::FONT_CAPTION));
  const QFontMetricsF metrics(painter.font());
  std::vector<MarkerLabel> labels;
  for (const auto& [text, moment] : {std::pair{tr_("Transit"), target_->transit_ms},
                                     std::pair{tr_("Astronomical midnight"), n.astro_midnight_ms}}) {
    // Measured in the caption font set above, the one the text is drawn with, so the boxes fit.
    labels.push_back({text, x_of(moment), metrics.horizontalAdvance(text), {}});
  }
  labels = place_markers(std::move(labels), width(), top);
  // All lines are drawn before the first box, so no marker's line runs across the label of
  // another.
  painter.setPen(QPen(theme::TEXT_MUTED, 1, Qt::DashLine));
  for (const MarkerLabel& label : labels) {
    painter.drawLine(QPointF(label.x, top), QPointF(label.x, top + ALTITUDE_HEIGHT));
  }
  for (const MarkerLabel& label : labels) {
    painter.setPen(QPen(theme::BORDER, 1));
    painter.setBrush(theme::SURFACE_ALT);
    painter.drawRoundedRect(label.box, 3, 3);
    painter.setPen(theme::TEXT_MUTED);
    // The inset of 6 px on both sides is the 12 px that place_markers() adds to the text's
    // advance.
    painter.drawText(label.box.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     label.text);
  }
  painter.restore();
}

void NightChart::paint_axis(QPainter& painter) const {
  const QFontMetricsF metrics(painter.font());
  painter.setPen(QPen(theme::TEXT_MUTED, 1));
  for (const auto& [moment, label] : axis_ticks(*night_, zone_)) {
    const double x = x_of(moment);
    painter.drawLine(QPointF(x, AXIS_TOP), QPointF(x, AXIS_TOP + 4));
    // Centred on its tick, but the last label stays inside the widget.
    const double advance = metrics.horizontalAdvance(label);
    const double left = std::min(x - advance / 2.0, width() - advance - 1.0);
    painter.drawText(QPointF(left, AXIS_TOP + 16), label);
  }
}

void NightChart::paint_sky(QPainter& painter) const {
  const double top = SKY_TOP;
  const double pw = plot_width(width());
  const QRectF panel(PLOT_LEFT, top, pw, SKY_HEIGHT);
  painter.fillRect(panel, theme::SURFACE);
  painter.setPen(QPen(theme::BORDER, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(panel);
  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRectF(MARGIN, top, CAPTION_WIDTH, SKY_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   tr_("Sky at target") + u'\n' + tr_("higher is darker"));
  // The panel and its caption are drawn even without samples, so the layout stays the same when
  // there is no sky data.
  if (!sky_ || sky_->samples.empty()) return;
  for (int magnitude : {16, 18, 20, 22}) {
    const double y = magnitude_y(magnitude, top);
    painter.setPen(QPen(theme::BORDER, 1, Qt::DotLine));
    painter.drawLine(QPointF(PLOT_LEFT, y), QPointF(PLOT_LEFT + pw, y));
    paint_value_label(painter, y, QString::number(magnitude), top, SKY_HEIGHT, theme::TEXT_MUTED);
  }
  QPolygonF curve;
  curve.reserve(static_cast<qsizetype>(sky_->samples.size()));
  // Samples are joined in their stored order; magnitudes beyond the scale follow the panel's
  // limits through magnitude_y().
  for (const night::SkySample& sample : sky_->samples) curve << QPointF(x_of(sample.t), magnitude_y(sample.magnitude, top));
  painter.setPen(QPen(theme::GOOD, 2.2));
  painter.drawPolyline(curve);
}

void NightChart::paint_lane(QPainter& painter, size_t index) {
  const ChartBand& band = bands_[index];
  const double top = lane_top(index);
  const double pw = plot_width(width());
  painter.fillRect(QRectF(PLOT_LEFT, top, pw, BAR_HEIGHT), theme::SURFACE);
  painter.fillRect(QRectF(PLOT_LEFT, top + STRIP_TOP, pw, STRIP_HEIGHT), theme::SURFACE_ALT);
  const QColor colour = theme::line_colour(band.key);

  painter.setBrush(Qt::NoBrush);
  // The model's windows are outlined only where they differ from the band's own; identical ones
  // would just repeat the same rectangles.
  if (!band.model_segments.empty() && band.model_segments != band.segments) {
    painter.setPen(QPen(colour, 1, Qt::DashLine));
    for (const night::Interval& segment : band.model_segments) {
      painter.drawRect(segment_rect(x_of(segment.start), x_of(segment.end), top));
    }
  }
  for (const night::Interval& segment : band.segments) {
    const QRectF bar = segment_rect(x_of(segment.start), x_of(segment.end), top);
    // An active band gets filled windows. For an inactive one the empty brush set above leaves a
    // dotted outline.
    if (band.active) {
      painter.fillRect(bar, colour);
    } else {
      painter.setPen(QPen(theme::TEXT_MUTED, 1, Qt::DotLine));
      painter.drawRect(bar);
    }
  }

  // With single frames at hand each is drawn and can be hovered and clicked. Otherwise the exposed
  // intervals are drawn, and these add no hit areas.
  if (!band.frames.empty()) {
    for (size_t i = 0; i < band.frames.size(); ++i) {
      const FrameRetrospect& frame = band.frames[i];
      const QRectF box = subframe_rect(x_of(frame.start_ms), x_of(frame.end_ms), top);
      const FrameColours colours = frame_colours(frame, band.key, band.active);
      painter.setBrush(colours.fill);
      // Selection takes precedence over hovering. An empty optional equals no id, so nothing is
      // highlighted while both are unset.
      if (selected_ == frame.frame_id) {
        painter.setPen(QPen(theme::ACCENT, 2));
      } else if (hovered_ == frame.frame_id) {
        painter.setPen(QPen(theme::ACCENT, 1));
      } else {
        painter.setPen(QPen(colours.edge, 1));
      }
      painter.drawRect(box);
      // The padding makes thin frames easier to point at: one 1.5 px wide gets an area of 6.5 px.
      // Indices are stored instead of pointers and hold until show_night() replaces the bands.
      hits_.push_back({box.adjusted(-2.5, -3, 2.5, 3), index, i, band.key, band.active});
    }
  } else {
    painter.setBrush(theme::EXPOSED);
    painter.setPen(QPen(theme::EXPOSED_EDGE, 1));
    for (const night::Interval& interval : band.exposed) {
      painter.drawRect(subframe_rect(x_of(interval.start), x_of(interval.end), top));
    }
  }
  painter.setBrush(Qt::NoBrush);

  const QRectF gutter(MARGIN, top, GUTTER_WIDTH, BAR_HEIGHT);
  const QFontMetricsF metrics(painter.font());
  // Label and detail share the gutter half and half, the upper aligned to the bottom and the lower
  // to the top, so they meet in the middle of the lane.
  const double half = BAR_HEIGHT / 2.0;
  painter.setPen(theme::TEXT);
  painter.drawText(QRectF(gutter.left(), top, GUTTER_WIDTH, half), Qt::AlignLeft | Qt::AlignBottom,
                   metrics.elidedText(band.label, Qt::ElideRight, GUTTER_WIDTH));
  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRectF(gutter.left(), top + half, GUTTER_WIDTH, half), Qt::AlignLeft | Qt::AlignTop,
                   metrics.elidedText(lane_detail(band), Qt::ElideRight, GUTTER_WIDTH));
  // The gutter shortens long texts with an ellipsis, so the region's tooltip carries the wording
  // in full.
  gutters_.push_back({gutter, lane_tooltip(band)});
}

void NightChart::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  const std::optional<size_t> hit = hit_test(hits_, point);
  std::optional<int64_t> id;
  if (hit) id = bands_[hits_[*hit].band].frames[hits_[*hit].frame].frame_id;
  // The picture is repainted when the pointer reaches a different frame, not at every move.
  // Comparing ids instead of positions means that a frame listed in several bands is highlighted
  // in each of them.
  if (id != hovered_) {
    hovered_ = id;
    setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // hits_ is left alone and update() merely schedules the paint, so the index found above is
    // still valid for the tooltip.
    forget_picture();
    update();
  }
  if (hit) {
    const FrameHit& h = hits_[*hit];
    QToolTip::showText(event->globalPosition().toPoint(),
                       kit::plain_tooltip(frame_tooltip(bands_[h.band].frames[h.frame], h.line, h.active, zone_)),
                       this);
  } else {
    // The label regions are searched only when no frame was hit.
    const auto gutter = std::find_if(gutters_.begin(), gutters_.end(),
                                     [&](const GutterRegion& region) { return region.rect.contains(point); });
    if (gutter != gutters_.end()) {
      QToolTip::showText(event->globalPosition().toPoint(), kit::plain_tooltip(gutter->tooltip), this);
    } else {
      QToolTip::hideText();
    }
  }
  QWidget::mouseMoveEvent(event);
}

void NightChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (const std::optional<size_t> hit = hit_test(hits_, event->position())) {
      // Hit and frame are copied because a slot connected to frame_activated() may call
      // show_night(), which replaces both lists while the signal is still being delivered.
      const FrameHit h = hits_[*hit];
      const FrameRetrospect frame = bands_[h.band].frames[h.frame];
      // Set before the signal, so a slot that loads another night can clear the selection without
      // having it put back afterwards.
      selected_ = frame.frame_id;
      forget_picture();
      emit frame_activated(frame, h.line);
      update();
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void NightChart::leaveEvent(QEvent* event) {
  // No move event follows once the pointer is outside, so the highlight, the pointer shape and the
  // tooltip have to be reset here.
  hovered_.reset();
  setCursor(Qt::ArrowCursor);
  QToolTip::hideText();
  forget_picture();
  update();
  QWidget::leaveEvent(event);
}

}  // namespace corvane::ui::planning
