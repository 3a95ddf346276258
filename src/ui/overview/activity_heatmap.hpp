#pragma once
// The year calendar of observing nights: one painted square per day of one year, seven rows
// (Monday to Sunday) and one column per week, coloured by one of four modes. The canvas and its
// card hold the `SessionActivity` records their owner hands them and read nothing from the
// catalogue. The geometry, colours, stripes and texts are pure functions so they can be checked
// without painting. GUI thread only. Texts in contexts "ActivityHeatmapCanvas" and "YearHeatmap";
// outside names (targets, sites, setups) are shown as plain text.

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "domain/projects/activity.hpp"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPalette;

namespace corvane::ui::overview {

// The colour modes, as the mode selector holds them.
inline constexpr const char* MODE_ASSIGNMENT = "assignment";
inline constexpr const char* MODE_ACTIVITY = "activity";
inline constexpr const char* MODE_SITES = "sites";
inline constexpr const char* MODE_SETUPS = "setups";

// Canvas measures in pixels.
inline constexpr int CALENDAR_LEFT = 34;
inline constexpr int CALENDAR_TOP = 22;
inline constexpr int CALENDAR_RIGHT = 8;
inline constexpr int CALENDAR_BOTTOM = 8;
inline constexpr int CALENDAR_MIN_STEP = 7;
inline constexpr int CALENDAR_MAX_STEP = 24;
inline constexpr int CALENDAR_MIN_CELL = 4;
inline constexpr int CALENDAR_PREFERRED_WIDTH = 1100;
inline constexpr int CALENDAR_MIN_WIDTH = 520;
inline constexpr int CALENDAR_MIN_HEIGHT = 116;

// Where the squares of one year lie at one canvas width.
struct CalendarGeometry {
  QDate grid_start;  // the Monday on or before 1 January
  int weeks = 0;     // 53, or 54 for a leap year beginning on a Sunday
  int step = 0;      // column and row pitch
  int cell = 0;      // square side
  int left = 0;      // x of the first column
  int height = 0;    // the canvas height for that width
  bool operator==(const CalendarGeometry&) const = default;
};

CalendarGeometry calendar_geometry(int year, int width);
// The square of `day` (which may lie outside the year: it is placed on the same grid).
QRect day_square(const CalendarGeometry& geometry, const QDate& day);
// The months whose short name is drawn, with their x, in month order: the first always, a later
// one only 30 px or more right of the last one drawn.
std::vector<std::pair<int, int>> month_labels(const CalendarGeometry& geometry, int year);

// The calendar's colours in one theme.
struct HeatmapPalette {
  QColor empty;
  QColor outline;
  std::array<QColor, 4> ramp;
  QColor assigned;
  QColor needs_assignments;
  QColor marker;
};
HeatmapPalette heatmap_palette(bool dark);
// The dark table applies when the window colour's lightness is below 128.
bool is_dark(const QPalette& palette);

// The ramp colour of `seconds` against the busiest night `busiest` (square-root spread).
QColor activity_colour(double seconds, double busiest, const std::array<QColor, 4>& ramp);
// `count` vertical stripes over `square`; the last runs to the square's right edge; none that
// would start past it.
std::vector<QRect> stripe_rects(const QRect& square, int count);
// The two marker dots of a night with several targets, each a d × d box.
std::array<QRect, 2> marker_dots(const QRect& square);

// The legend's groups of `days` in `mode`: none in assignment mode, the sites in sites mode,
// the setups otherwise; distinct by (key, name), the later one kept; by name, caseless.
std::vector<activity::ActivityGroup> legend_groups(const std::map<QDate, activity::SessionActivity>& days,
                                                   const QString& mode);
// The hover text of one night in `mode` (plain text, lines joined by line breaks).
QString day_tooltip(const activity::SessionActivity& day, const QString& mode);
// The years of `records`, newest first; `fallback` alone when there are none.
std::vector<int> record_years(const std::vector<activity::SessionActivity>& records, int fallback);

// The painted grid of one year.
class ActivityHeatmapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityHeatmapCanvas(QWidget* parent = nullptr);

  // Shows `year` with the records of that year (a later record of a date replaces an earlier).
  void set_activity(int year, const std::vector<activity::SessionActivity>& records);
  void set_mode(const QString& mode);
  // Marks `date` when it lies in the shown year, else clears the selection.
  void select_date(const QString& date);
  std::vector<activity::ActivityGroup> groups() const;

  int year() const { return year_; }
  const QString& mode() const { return mode_; }
  const std::map<QDate, activity::SessionActivity>& days() const { return days_; }
  std::optional<QDate> selected_day() const { return selected_; }
  std::optional<QDate> hovered_day() const { return hovered_; }
  // The palette of the theme in force.
  HeatmapPalette colours() const;
  // The square under `point` at the last paint (gaps belong to no day).
  std::optional<QDate> day_at(const QPoint& point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void day_activated(const QString& date, const corvane::activity::SessionActivity& record);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void hover(std::optional<QDate> day);

  int year_;
  QString mode_ = QString::fromLatin1(MODE_ACTIVITY);
  std::map<QDate, activity::SessionActivity> days_;
  std::vector<std::pair<QDate, QRect>> squares_;
  std::optional<QDate> hovered_;
  std::optional<QDate> selected_;
};

// The framed calendar card: title, description, year and mode selectors, the canvas, the
// emptiness line and the legend. The legend follows a theme switch at once.
class YearHeatmap : public QFrame {
  Q_OBJECT
 public:
  YearHeatmap(const QString& title, const QString& description, QWidget* parent = nullptr,
              bool assignment_status = false);

  // Replaces the full list; keeps the shown year while it still has records.
  void set_records(const std::vector<activity::SessionActivity>& records);
  // Replaces the held record of the same date in place; false when there is none.
  bool update_day(const activity::SessionActivity& record);
  // Shows `year` when it is in the year list; otherwise nothing.
  void select_year(int year);
  // Shows the date's year, then marks the day.
  void select_date(const QString& date);
  // The year shown (the current calendar year before the first `set_records`).
  int selected_year() const;

  ActivityHeatmapCanvas* canvas() const { return canvas_; }
  QComboBox* year_selector() const { return years_; }
  QComboBox* mode_selector() const { return modes_; }
  QLabel* emptiness() const { return emptiness_; }
  // What the legend row shows now: label texts, and "#rrggbb" for each swatch.
  QStringList legend_entries() const;
  const std::vector<activity::SessionActivity>& records() const { return records_; }

 signals:
  void day_activated(const QString& date, const corvane::activity::SessionActivity& record);
  void year_changed(int year);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void on_year_selected();
  void on_mode_selected();
  void show_year_emptiness(int year);
  void rebuild_legend();

  std::vector<activity::SessionActivity> records_;
  QLabel* title_;
  QLabel* description_;
  QComboBox* years_;
  QComboBox* modes_;
  ActivityHeatmapCanvas* canvas_;
  QLabel* emptiness_;
  QHBoxLayout* legend_;
  bool legend_dark_ = true;
};

}  // namespace corvane::ui::overview
