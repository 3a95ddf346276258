#pragma once
// The month calendar heatmap: a run of nights as compact month cards, every night's cell
// coloured by its usable exposure-window minutes on five steps over one peak shared by all
// cards, a legend under the cards, a tooltip per night and a signal for every clicked day. It
// knows nothing of how the minutes were computed: its owner hands it one `HeatmapNight` per
// night. Geometry, colour step and texts are pure functions so they can be checked without
// painting; theme colours are read at paint time, so a theme switch shows at the next repaint.
// GUI thread only. Texts in contexts "_MonthIsland" and "_HeatmapLegend".

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QGridLayout;

namespace corvane::ui::planning {

// One night's value.
struct HeatmapNight {
  QDate night_date;
  double minutes = 0.0;  // usable minutes; colours the cell
  QString detail;        // the tooltip's second line (plain text); empty: "Not calculated"
  bool operator==(const HeatmapNight&) const = default;
};

// Card measures in pixels.
inline constexpr int ISLAND_GRID_TOP = 44;
inline constexpr int ISLAND_MARGIN = 10;
inline constexpr int ISLAND_GAP = 4;
inline constexpr int ISLAND_ROWS = 6;
inline constexpr int ISLAND_MAX_STEP = 34;
inline constexpr int ISLAND_MIN_STEP = 22;
inline constexpr int ISLAND_MIN_WIDTH = 224;
inline constexpr int ISLAND_PREFERRED_WIDTH = 260;
inline constexpr int ISLAND_HEIGHT = ISLAND_GRID_TOP + ISLAND_ROWS * ISLAND_MAX_STEP + ISLAND_MARGIN;  // 258
inline constexpr int HEATMAP_STEPS = 5;

// Where the day cells of a card `width` wide lie.
struct IslandGeometry {
  int step = 0;  // cell plus gap
  int cell = 0;
  int left = 0;  // x of the Monday column
  int grid_width() const { return 7 * step - ISLAND_GAP; }
  bool operator==(const IslandGeometry&) const = default;
};
IslandGeometry island_geometry(int width);
// The cell of `day` (a date of the card's month); weeks begin on Monday whatever the locale.
QRect day_cell(const IslandGeometry& geometry, const QDate& day);
// The week rows the days of a month fill (4 to 6).
int week_rows(int year, int month);

// The colour step of `minutes` against the heatmap's `peak`: 0 for no minutes or no peak, else
// the ratio (capped at 1) times 4 rounded half to even and held to 1..4.
int heatmap_step(double minutes, double peak);
// The colour of a step in the dark or the light scale.
QColor heatmap_colour(int step, bool dark);
// The day number's colour on a cell filled with `fill`: muted for a day without minutes, else
// white, or the theme's text colour on a fill of lightness DAY_NUMBER_LIGHTNESS or more.
inline constexpr int DAY_NUMBER_LIGHTNESS = 190;
QColor day_number_colour(bool lit, const QColor& fill);
// The largest minutes among `values`, 0 when there are none.
double heatmap_peak(const std::map<QDate, HeatmapNight>& values);
// The two tooltip lines of a day: its long date in the default locale, then its detail, or
// "Not calculated" without a value or with an empty detail. Plain text.
QString night_tooltip(const QDate& date, const HeatmapNight* value);

// Where the legend draws: the x of "No window", of each swatch and of "Long window".
struct LegendLayout {
  int start = 0;
  std::vector<QRect> swatches;  // steps 0 to 4, left to right
  int long_text = 0;
  bool operator==(const LegendLayout&) const = default;
};
LegendLayout legend_layout(int width, int no_window_width, int long_window_width);

// One month's card. Only the heatmap builds and feeds it.
class MonthIsland : public QFrame {
  Q_OBJECT
 public:
  MonthIsland(int year, int month, QWidget* parent = nullptr);

  // Its month's values, the peak of the whole heatmap and the selected day (none: invalid).
  void set_values(std::map<QDate, HeatmapNight> values, double peak, const QDate& selected);
  void select_date(const QDate& day);

  int year() const { return year_; }
  int month() const { return month_; }
  const std::map<QDate, HeatmapNight>& values() const { return values_; }
  double peak() const { return peak_; }
  std::optional<QDate> selected_day() const { return selected_; }
  std::optional<QDate> hovered_day() const { return hovered_; }
  // The day whose cell held `point` at the last paint; none before it and between cells.
  std::optional<QDate> day_at(const QPoint& point) const;
  // The step a day is painted in.
  int step_of(const QDate& day) const;

  QSize sizeHint() const override { return {ISLAND_PREFERRED_WIDTH, ISLAND_HEIGHT}; }
  QSize minimumSizeHint() const override { return {ISLAND_MIN_WIDTH, ISLAND_HEIGHT}; }

 signals:
  void night_activated(const QDate& date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int year_;
  int month_;
  std::map<QDate, HeatmapNight> values_;
  double peak_ = 0.0;
  std::optional<QDate> selected_;
  std::optional<QDate> hovered_;
  std::vector<std::pair<QDate, QRect>> cells_;
};

// The scale under the cards, from "No window" to "Long window".
class HeatmapLegend : public QWidget {
  Q_OBJECT
 public:
  explicit HeatmapLegend(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Month cards from the month of `start_date` to that of `end_date`, at most `max_columns` in a
// row, with the legend below.
class MonthIslandHeatmap : public QWidget {
  Q_OBJECT
 public:
  using Range = std::pair<QDate, QDate>;

  // Shows the current month with today selected.
  explicit MonthIslandHeatmap(QWidget* parent = nullptr, int max_columns = 3);

  // The first day of the month before `date`'s month to the last day of the month after it.
  static Range three_month_range(const QDate& date);
  // The first day of `date`'s month to the last day of the second month after it.
  static Range three_month_forward_range(const QDate& date);
  // 1 January to 31 December of `year`.
  static Range year_range(int year);

  const QDate& start_date() const { return start_; }
  const QDate& end_date() const { return end_; }
  int month_count() const { return static_cast<int>(cards_.size()); }
  int max_columns() const { return max_columns_; }

  // Rebuilds the cards for the range; values and selection stay. ValueError "heatmap end date
  // precedes start date" for an invalid date or an end before the start, before anything changes.
  void set_range(const QDate& start, const QDate& end);
  // Selects `date`; when its three-month range is not the one shown, shows that range first
  // and returns true.
  bool ensure_three_month_range(const QDate& date);
  void clear_values();
  // Replaces every value (of two records for one date the later counts).
  void set_nights(const std::vector<HeatmapNight>& nights);
  // Selects `date` on every card; an invalid date selects nothing.
  void select_date(const QDate& date);
  bool has_value(const QDate& date) const;

  const QDate& selected_date() const { return selected_; }
  const std::map<QDate, HeatmapNight>& values() const { return values_; }
  const std::vector<MonthIsland*>& cards() const { return cards_; }
  QGridLayout* grid() const { return grid_; }
  HeatmapLegend* legend() const { return legend_; }

 signals:
  // A day cell was clicked, with or without a value; the heatmap has already selected it.
  void night_activated(const QDate& date);

 private:
  void rebuild();
  void apply_values();
  void activate(const QDate& date);

  int max_columns_;
  QDate start_;
  QDate end_;
  QDate selected_;
  std::map<QDate, HeatmapNight> values_;
  std::vector<MonthIsland*> cards_;
  QGridLayout* grid_;
  HeatmapLegend* legend_;
};

}  // namespace corvane::ui::planning
