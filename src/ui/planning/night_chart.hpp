#pragma once
// One observing night painted to scale on one time axis: twilight and moon-up shading, the
// target's and the Moon's altitude, the transit and astronomical-midnight markers, a local-time
// axis, the modelled sky brightness towards the target, and one lane per filter line with its
// window bars and, looking back, the recorded subframes with their verdicts. Painted directly;
// the chart never reads the catalogue and reports a clicked subframe through `frame_activated`.
//
// Layout, scales, colours and texts are pure functions below so they can be checked without
// painting; theme colours are read at paint time. GUI thread only. Texts in context
// "NightChart"; file and filter names are shown as plain text.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/night.hpp"

namespace corvane::ui::planning {

// One lane of the chart: a filter line's window and, looking back, what was recorded in it.
struct ChartBand {
  QString key;    // "Ha", "OIII", "SII", "Hb" or "RGB": lane colour and the verdict looked up
  QString label;  // shown in the lane's gutter
  std::vector<night::Interval> segments;  // the effective window
  double minutes = 0.0;                   // its length
  std::vector<night::Interval> exposed;   // shutter-open intervals; empty looking ahead
  std::optional<double> exposed_minutes;  // recorded minutes; absent looking ahead
  std::optional<double> usable_minutes;
  std::optional<double> inside_minutes;  // carried for the embedding surface; not drawn
  std::optional<double> assessed_minutes;
  std::vector<retrospect::FrameRetrospect> frames;  // the subframes of this lane
  std::vector<night::Interval> model_segments;      // the modelled window when the effective one differs
  bool active = true;  // false: the night's analysis does not classify this line
  bool operator==(const ChartBand&) const = default;
};

// ---- Pure pieces ---------------------------------------------------------------------------

// The height everything is drawn in: one lane is reserved even without bands.
int chart_content_height(size_t bands);
// The top of lane `index`.
int lane_top(size_t index);
// The plot's x of an instant on the night's 24-hour window for a chart `width` wide.
double time_x(int64_t instant_ms, const night::NightResult& night, int width);
// The y of an altitude (clamped to 0..90°) in the altitude area beginning at `top`.
double altitude_y(double altitude_deg, double top);
// The y of a sky brightness (clamped to 16..22 mag/arcsec²) in the sky panel beginning at `top`.
double magnitude_y(double magnitude, double top);

// The time axis: every three hours from the window start, elapsed time counted, each with its
// "HH:mm" clock time in `zone`.
std::vector<std::pair<int64_t, QString>> axis_ticks(const night::NightResult& night, const QTimeZone& zone);

// A shaded span of the altitude area, in painting order.
struct ShadeSpan {
  enum class Kind { TWILIGHT, NIGHT, MOON };
  Kind kind = Kind::NIGHT;
  night::Interval span;
  bool operator==(const ShadeSpan&) const = default;
};
// Twilight between −12° and −18° (only where both crossings exist), then astronomical night,
// then moon-up time.
std::vector<ShadeSpan> shading_spans(const night::NightResult& night);

// The altitude guides (30, 60, 90) whose value labels are drawn: those 10° or more from the
// minimum altitude. The lines are drawn for all three.
std::vector<int> labelled_guides(double min_altitude_deg);
// "min. 20°", "min. 22.5°".
QString min_altitude_label(double min_altitude_deg);
// The alpha of the Moon track at one sample: 55 below the horizon, else rising with height (full
// from 60°) and with the illuminated percentage.
int moon_alpha(double moon_altitude_deg, double illumination_percent);

// A value label's box on an axis: right edge 8 px left of the plot, centred on `y`, kept inside
// the area from `area_top`, `area_height` high.
QRectF value_label_box(double y, double text_advance, double font_height, double area_top, double area_height);

// An event label (Transit, Astronomical midnight) placed above the altitude area.
struct MarkerLabel {
  QString text;
  double x = 0.0;        // the event's x
  double advance = 0.0;  // text advance at the caption size
  QRectF box;            // placed box
  bool operator==(const MarkerLabel&) const = default;
};
// Places the labels in order of their x (stable): each in the first marker lane unless its box,
// grown by 4 px sideways and 1 px up and down, meets one placed before; then in the second.
std::vector<MarkerLabel> place_markers(std::vector<MarkerLabel> labels, int width, double area_top);

// The second gutter line of a lane.
QString lane_detail(const ChartBand& band);
// The lane's gutter tooltip (plain text).
QString lane_tooltip(const ChartBand& band);
// The lane's label and detail on one line, joined by "  ·  ".
QString lane_summary(const ChartBand& band);
// The four tooltip lines of a subframe picked in the lane of `line` (plain text).
QString frame_tooltip(const retrospect::FrameRetrospect& frame, const QString& line, bool active,
                      const QTimeZone& zone);

// Fill and edge of a subframe in a lane.
struct FrameColours {
  QColor fill;
  QColor edge;
  bool operator==(const FrameColours&) const = default;
};
FrameColours frame_colours(const retrospect::FrameRetrospect& frame, const QString& line, bool active);

// Where a subframe or a window segment is drawn in a lane beginning at `top`.
QRectF subframe_rect(double start_x, double end_x, double top);
QRectF segment_rect(double start_x, double end_x, double top);

// A drawn subframe as the pointer finds it.
struct FrameHit {
  QRectF rect;  // the subframe grown by 2.5 px sideways and 3 px up and down
  size_t band = 0;
  size_t frame = 0;
  QString line;
  bool active = true;
  bool operator==(const FrameHit&) const = default;
};
// The hit under `point`: the narrowest containing rectangle, the first painted among equals.
std::optional<size_t> hit_test(const std::vector<FrameHit>& hits, const QPointF& point);

struct GutterRegion {
  QRectF rect;
  QString tooltip;
  bool operator==(const GutterRegion&) const = default;
};

// ---- The widget ----------------------------------------------------------------------------

class NightChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MARGIN = 12;
  static constexpr int LEGEND_HEIGHT = 82;
  static constexpr int ALTITUDE_HEIGHT = 144;
  static constexpr int AXIS_HEIGHT = 22;
  static constexpr int SKY_HEIGHT = 104;
  static constexpr int BAR_HEIGHT = 38;
  static constexpr int BAR_GAP = 8;
  static constexpr int WINDOW_TOP = 3;
  static constexpr int WINDOW_HEIGHT = 13;
  static constexpr int EXPOSED_TOP = 24;
  static constexpr int EXPOSED_HEIGHT = 9;
  static constexpr int LABEL_WIDTH = 176;
  static constexpr int AXIS_VALUE_WIDTH = 54;
  static constexpr double SKY_MAGNITUDE_MIN = 16.0;
  static constexpr double SKY_MAGNITUDE_MAX = 22.0;
  static constexpr int PLOT_LEFT = MARGIN + LABEL_WIDTH;               // 188
  static constexpr int ALTITUDE_TOP = MARGIN + LEGEND_HEIGHT;           // 94
  static constexpr int AXIS_TOP = ALTITUDE_TOP + ALTITUDE_HEIGHT;       // 238
  static constexpr int SKY_TOP = AXIS_TOP + AXIS_HEIGHT;                // 260
  static constexpr int LANES_TOP = SKY_TOP + SKY_HEIGHT;                // 364
  static constexpr int NATURAL_WIDTH = 640;

  explicit NightChart(QWidget* parent = nullptr);

  // Replaces the whole picture: cursor at astronomical midnight (none without a night), hover,
  // selection and regions forgotten, minimum height set to the content height. No night, target,
  // sky and bands empty the chart.
  void show_night(std::optional<night::NightResult> night, std::optional<night::TargetResult> target,
                  std::optional<night::SkyResult> sky, std::vector<ChartBand> bands, double min_altitude = 20.0,
                  std::optional<std::string> timezone = std::nullopt);
  // Moves the cursor line (none removes it); only repaints.
  void set_cursor(std::optional<int64_t> instant_ms);

  const std::optional<night::NightResult>& night() const { return night_; }
  const std::vector<ChartBand>& bands() const { return bands_; }
  double min_altitude() const { return min_altitude_; }
  const std::optional<std::string>& timezone() const { return timezone_; }
  std::optional<int64_t> cursor_moment() const { return cursor_; }
  std::optional<int64_t> hovered_frame() const { return hovered_; }
  std::optional<int64_t> selected_frame() const { return selected_; }
  int content_height() const { return chart_content_height(bands_.size()); }
  // What the last paint remembered for the pointer.
  const std::vector<FrameHit>& hit_regions() const { return hits_; }
  const std::vector<GutterRegion>& gutter_regions() const { return gutters_; }
  QSize sizeHint() const override;

 signals:
  // A subframe was clicked in the lane of `line`.
  void frame_activated(const corvane::retrospect::FrameRetrospect& frame, const QString& line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Everything but the cursor line.
  void paint_picture(QPainter& painter);
  void forget_picture();
  // Where the cursor line paints; none without a night or a cursor.
  std::optional<QRect> cursor_strip() const;
  void paint_legend(QPainter& painter) const;
  void paint_altitude(QPainter& painter) const;
  void paint_axis(QPainter& painter) const;
  void paint_sky(QPainter& painter) const;
  void paint_lane(QPainter& painter, size_t index);
  void paint_value_label(QPainter& painter, double y, const QString& text, double area_top, double area_height,
                         const QColor& colour) const;
  double x_of(int64_t instant_ms) const;

  std::optional<night::NightResult> night_;
  std::optional<night::TargetResult> target_;
  std::optional<night::SkyResult> sky_;
  std::vector<ChartBand> bands_;
  double min_altitude_ = 20.0;
  std::optional<std::string> timezone_;
  QTimeZone zone_ = QTimeZone::utc();
  std::optional<int64_t> cursor_;
  std::vector<FrameHit> hits_;
  std::vector<GutterRegion> gutters_;
  std::optional<int64_t> hovered_;
  std::optional<int64_t> selected_;
  QPixmap picture_;  // what `paint_picture` painted last; null once outdated
};

}  // namespace corvane::ui::planning
