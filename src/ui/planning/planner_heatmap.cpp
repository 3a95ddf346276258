/*
 * Draws nights as month cards with one coloured cell per day, plus a legend for the colours.
 * MonthIslandHeatmap owns the range, the values and the selection; it creates a MonthIsland per
 * month and hands each one its own nights with the peak of all nights, so the cards share one
 * scale. The geometry and colour functions are free of widget state and are used for painting,
 * while hit testing reuses the rectangles of the last paint. A click travels from the card to the
 * heatmap, which selects the day on all cards and then emits night_activated.
 */
#include "ui/planning/planner_heatmap.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "domain/text/quantities.hpp"
#include "ui/kit/text.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

namespace {

QString island_text(const char* source) { return QCoreApplication::translate("_MonthIsland", source); }
QString legend_text(const char* source) { return QCoreApplication::translate("_HeatmapLegend", source); }

constexpr int WEEKDAY_TOP = 26;
constexpr int TITLE_TOP = 6;
constexpr int SWATCH = 12;
constexpr int SWATCH_GAP = 4;
constexpr int SWATCH_TOP = 6;
constexpr int LEGEND_TEXT_GAP = 8;

// Works on a copy, so the widget's own font stays as it is.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

QDate first_of_month(const QDate& date) { return QDate(date.year(), date.month(), 1); }
// Stepping back from the next month's first day takes care of month lengths: February 2024 goes to
// 1 March and back to 29 February.
QDate last_of_month(const QDate& date) { return first_of_month(date).addMonths(1).addDays(-1); }

}  // namespace

// ---------------------------------------------------------------------------------------------

IslandGeometry island_geometry(int width) {
  IslandGeometry g;
  // The floor keeps the step calculation meaningful for a card that is still very narrow.
  const int available = std::max(140, width - 2 * ISLAND_MARGIN);
  // Seven cells have only six gaps between them, so one gap is added before dividing. If the gap
  // were 4 and 206 pixels were available, 210 / 7 would give a step of 30, and 7 * 30 - 4 fills
  // the 206 exactly.
  g.step = std::clamp((available + ISLAND_GAP) / 7, ISLAND_MIN_STEP, ISLAND_MAX_STEP);
  g.cell = g.step - ISLAND_GAP;
  // Centres the grid, but never starts it left of the margin.
  g.left = std::max(ISLAND_MARGIN, (width - g.grid_width()) / 2);
  return g;
}

// Weeks start on Monday, so the offset is the number of empty cells before the 1st plus the days
// before this one. 15 August 2024: the 1st is a Thursday, 3 + 14 = 17, which is column 3 of row 2,
// both counted from 0.
QRect day_cell(const IslandGeometry& g, const QDate& day) {
  const int offset = first_of_month(day).dayOfWeek() - 1 + day.day() - 1;
  return QRect(g.left + (offset % 7) * g.step, ISLAND_GRID_TOP + (offset / 7) * g.step, g.cell, g.cell);
}

int week_rows(int year, int month) {
  const QDate first(year, month, 1);
  // Adding 6 rounds the division up. August 2024 has 3 empty cells and 31 days, so 40 / 7 gives 5
  // rows; September 2024 with 6 and 30 gives 42 / 7 = 6.
  return (first.dayOfWeek() - 1 + first.daysInMonth() + 6) / 7;
}

int heatmap_step(double minutes, double peak) {
  // Written as negated comparisons so that NaN also ends up at step 0, as do zero and negative
  // values.
  if (!(minutes > 0.0) || !(peak > 0.0)) return 0;
  const double ratio = std::min(minutes / peak, 1.0);
  // The lower bound of 1 keeps a very short window apart from no window. With a peak of 240, 20
  // minutes round to 0 and are raised to 1; 150 minutes are 2.5 and round to the even 2; 210 are
  // 3.5 and become 4.
  return std::clamp(static_cast<int>(round_half_even(ratio * 4.0)), 1, 4);
}

QColor heatmap_colour(int step, bool dark) {
  // Both scales need one entry for each step: with a larger HEATMAP_STEPS, the entries not written
  // out would be null pointers.
  static const std::array<const char*, HEATMAP_STEPS> DARK = {"#19232e", "#26374a", "#345c86", "#4f7fba",
                                                              "#76a5f5"};
  static const std::array<const char*, HEATMAP_STEPS> LIGHT = {"#e8edf2", "#dce8f7", "#aac7ed", "#6f9ddd",
                                                               "#376fc4"};
  const auto index = static_cast<size_t>(std::clamp(step, 0, HEATMAP_STEPS - 1));
  return QColor(QLatin1String(dark ? DARK[index] : LIGHT[index]));
}

// Gives 0 for an empty map, which heatmap_step turns into step 0 for every day.
double heatmap_peak(const std::map<QDate, HeatmapNight>& values) {
  double peak = 0.0;
  for (const auto& [date, night] : values) peak = std::max(peak, night.minutes);
  return peak;
}

// A null value and a night without detail text both read as not calculated. The date stands on the
// first line, the detail on the second.
QString night_tooltip(const QDate& date, const HeatmapNight* value) {
  const QString detail = value && !value->detail.isEmpty() ? value->detail : island_text("Not calculated");
  const std::string day = quantities::long_date(date.toString(Qt::ISODate).toStdString());
  return QString::fromStdString(day) + u'\n' + detail;
}

QColor day_number_colour(bool lit, const QColor& fill) {
  if (!lit) return theme::TEXT_MUTED;
  // White stays readable on the dark steps of both scales; the two palest light-theme steps
  // take the text colour instead.
  return fill.lightness() < DAY_NUMBER_LIGHTNESS ? QColor(QStringLiteral("#ffffff")) : theme::TEXT;
}

// Places the row of text, swatches and text from the measured text widths. With five steps, texts
// of 60 and 70 and a width of 322, the row takes 222: it starts at 50, the first swatch is at 118
// and the second text at 202.
LegendLayout legend_layout(int width, int no_window_width, int long_window_width) {
  LegendLayout out;
  const int row = no_window_width + long_window_width + 2 * LEGEND_TEXT_GAP + HEATMAP_STEPS * SWATCH +
                  (HEATMAP_STEPS - 1) * SWATCH_GAP;
  // When the row is wider than the legend it starts at 0 and runs over on the right.
  out.start = std::max(0, (width - row) / 2);
  int x = out.start + no_window_width + LEGEND_TEXT_GAP;
  for (int step = 0; step < HEATMAP_STEPS; ++step) {
    out.swatches.emplace_back(x, SWATCH_TOP, SWATCH, SWATCH);
    x += SWATCH + SWATCH_GAP;
  }
  // Takes back the gap added after the last swatch before adding the text's own.
  out.long_text = x - SWATCH_GAP + LEGEND_TEXT_GAP;
  return out;
}

// ---------------------------------------------------------------------------------------------

MonthIsland::MonthIsland(int year, int month, QWidget* parent) : QFrame(parent), year_(year), month_(month) {
  setProperty("card", true);
  // Without tracking, move events would come only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumSize(ISLAND_MIN_WIDTH, ISLAND_HEIGHT);
  setFixedHeight(ISLAND_HEIGHT);
  setAccessibleName(quantities::date_names().toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy")));
}

// `values` are this month's nights, but `peak` is that of the whole heatmap; a peak per card would
// make equal colours mean different minutes. An invalid date removes the selection.
void MonthIsland::set_values(std::map<QDate, HeatmapNight> values, double peak, const QDate& selected) {
  values_ = std::move(values);
  peak_ = peak;
  if (selected.isValid()) {
    selected_ = selected;
  } else {
    selected_.reset();
  }
  update();
}

void MonthIsland::select_date(const QDate& day) {
  if (day.isValid()) {
    selected_ = day;
  } else {
    selected_.reset();
  }
  update();
}

// Searches the rectangles stored by the last paint, so nothing is hit before the first one. The
// gaps between cells belong to no day.
std::optional<QDate> MonthIsland::day_at(const QPoint& point) const {
  for (const auto& [date, cell] : cells_) {
    if (cell.contains(point)) return date;
  }
  return std::nullopt;
}

// A day without a value counts as 0 minutes and gets the same colour as a night without a window.
int MonthIsland::step_of(const QDate& day) const {
  const auto found = values_.find(day);
  return heatmap_step(found == values_.end() ? 0.0 : found->second.minutes, peak_);
}

void MonthIsland::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QLocale locale = quantities::date_names();
  const bool dark = overview::is_dark(palette());
  const int w = width();
  const IslandGeometry g = island_geometry(w);
  const QDate first(year_, month_, 1);

  painter.setFont(sized(font(), theme::FONT_LABEL, QFont::Medium));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(ISLAND_MARGIN, TITLE_TOP, w - 2 * ISLAND_MARGIN,
                         theme::text_height(theme::FONT_LABEL) + theme::SPACE_XS),
                   Qt::AlignCenter, locale.toString(first, QStringLiteral("MMMM yyyy")));

  painter.setFont(sized(font(), theme::FONT_CAPTION));
  painter.setPen(theme::TEXT_MUTED);
  const int caption_height = theme::text_height(theme::FONT_CAPTION);
  for (int c = 0; c < 7; ++c) {
    // Day 1 is Monday for QLocale, which matches the columns of day_cell.
    painter.drawText(QRect(g.left + c * g.step, WEEKDAY_TOP, g.cell, caption_height), Qt::AlignCenter,
                     locale.dayName(c + 1, QLocale::ShortFormat).left(2));
  }

  // Rebuilt on each paint with the geometry just used, so that after a resize the mouse still hits
  // what is drawn.
  cells_.clear();
  for (int d = 1; d <= first.daysInMonth(); ++d) {
    const QDate day(year_, month_, d);
    const QRect cell = day_cell(g, day);
    cells_.emplace_back(day, cell);
    const auto found = values_.find(day);
    // Only a night with usable time counts as lit; its step is then at least 1.
    const bool lit = found != values_.end() && found->second.minutes > 0.0;
    const QColor colour = heatmap_colour(step_of(day), dark);
    painter.setPen(QPen(theme::BORDER, 1));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(cell), 3, 3);
    painter.setPen(day_number_colour(lit, colour));
    painter.drawText(cell, Qt::AlignCenter, QString::number(d));
  }

  // The rings come after all cells, or neighbouring cells would paint over them. Without a brush
  // they leave the day number visible.
  painter.setBrush(Qt::NoBrush);
  const auto cell_of = [&](const QDate& day) -> std::optional<QRect> {
    // Each card is told the selected day, whichever month it lies in; only the card of that month
    // draws the ring.
    if (day.year() != year_ || day.month() != month_) return std::nullopt;
    return day_cell(g, day);
  };
  if (hovered_) {
    if (const auto cell = cell_of(*hovered_)) {
      painter.setPen(QPen(theme::ACCENT, 1));
      painter.drawRoundedRect(QRectF(cell->adjusted(-1, -1, 1, 1)), 4, 4);
    }
  }
  // Drawn last and one pixel further out than the hover ring, so both can be seen on the same day.
  if (selected_) {
    if (const auto cell = cell_of(*selected_)) {
      painter.setPen(QPen(theme::TEXT, theme::FOCUS_WIDTH));
      painter.drawRoundedRect(QRectF(cell->adjusted(-2, -2, 2, 2)), 5, 5);
    }
  }
}

void MonthIsland::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<QDate> day = day_at(event->position().toPoint());
  // Repaints only when the pointer enters another day, not on every move within a cell.
  if (day != hovered_) {
    hovered_ = day;
    update();
  }
  if (!day) {
    unsetCursor();
    QToolTip::hideText();
  } else {
    setCursor(Qt::PointingHandCursor);
    // Days without a value pass null, which gives the tooltip its "Not calculated" line.
    const auto found = values_.find(*day);
    QToolTip::showText(event->globalPosition().toPoint(),
                       kit::plain_tooltip(night_tooltip(*day, found == values_.end() ? nullptr : &found->second)),
                       this);
  }
  QFrame::mouseMoveEvent(event);
}

void MonthIsland::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (const std::optional<QDate> day = day_at(event->position().toPoint())) {
      // The card does not select the day itself. MonthIslandHeatmap::activate does so on all
      // cards, which also removes the ring from another month.
      emit night_activated(*day);
      event->accept();
      return;
    }
  }
  QFrame::mousePressEvent(event);
}

// No move event follows once the pointer is outside, so the hover ring, cursor and tooltip have to
// be reset here.
void MonthIsland::leaveEvent(QEvent* event) {
  hovered_.reset();
  unsetCursor();
  QToolTip::hideText();
  update();
  QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------

HeatmapLegend::HeatmapLegend(QWidget* parent) : QWidget(parent) {
  setFixedHeight(theme::SPACE_XL);
  // The scale is only painted, so assistive tools need this text to describe it.
  setAccessibleName(legend_text("Exposure-window colour scale from no window to long window"));
}

void HeatmapLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(sized(font(), theme::FONT_CAPTION));
  const QString none = legend_text("No window");
  const QString longest = legend_text("Long window");
  // Taken after the caption font is set, so the measured widths fit the text as drawn.
  const QFontMetrics metrics = painter.fontMetrics();
  const LegendLayout layout =
      legend_layout(width(), metrics.horizontalAdvance(none), metrics.horizontalAdvance(longest));
  const bool dark = overview::is_dark(palette());
  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRect(layout.start, 0, metrics.horizontalAdvance(none) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, none);
  for (size_t step = 0; step < layout.swatches.size(); ++step) {
    painter.setPen(QPen(theme::BORDER, 1));
    // The same function colours the day cells, which keeps legend and cards in agreement.
    painter.setBrush(heatmap_colour(static_cast<int>(step), dark));
    painter.drawRoundedRect(QRectF(layout.swatches[step]), 3, 3);
  }
  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRect(layout.long_text, 0, metrics.horizontalAdvance(longest) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, longest);
}

// ---------------------------------------------------------------------------------------------

MonthIslandHeatmap::MonthIslandHeatmap(QWidget* parent, int max_columns)
    : QWidget(parent), max_columns_(std::max(1, max_columns)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  grid_ = new QGridLayout;
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(theme::SPACE_MD);
  grid_->setVerticalSpacing(theme::SPACE_MD);
  column->addLayout(grid_);
  legend_ = new HeatmapLegend(this);
  column->addWidget(legend_);
  const QDate today = QDate::currentDate();
  // Set before set_range, whose rebuild passes the selection on to the new cards.
  selected_ = today;
  set_range(today, today);
}

MonthIslandHeatmap::Range MonthIslandHeatmap::three_month_range(const QDate& date) {
  // One month either side of the date's month: 15 August 2024 gives 1 July to 30 September.
  return {first_of_month(date).addMonths(-1), last_of_month(first_of_month(date).addMonths(1))};
}

MonthIslandHeatmap::Range MonthIslandHeatmap::three_month_forward_range(const QDate& date) {
  // The date's month and the two after it: 15 August 2024 gives 1 August to 31 October.
  return {first_of_month(date), last_of_month(first_of_month(date).addMonths(2))};
}

MonthIslandHeatmap::Range MonthIslandHeatmap::year_range(int year) { return {QDate(year, 1, 1), QDate(year, 12, 31)}; }

void MonthIslandHeatmap::set_range(const QDate& start, const QDate& end) {
  // Checked before anything is stored, so a refused range leaves the old dates and cards in place.
  if (!start.isValid() || !end.isValid() || end < start) {
    throw ValueError("heatmap end date precedes start date");
  }
  start_ = start;
  end_ = end;
  rebuild();
}

bool MonthIslandHeatmap::ensure_three_month_range(const QDate& date) {
  const Range range = three_month_range(date);
  // Compares the whole range. A date that is visible in an outer month therefore still moves the
  // cards, so that its month ends up in the middle.
  if (range == Range{start_, end_}) {
    select_date(date);
    return false;
  }
  set_range(range.first, range.second);
  select_date(date);
  return true;
}

// With no values the peak is 0, and each cell falls back to step 0.
void MonthIslandHeatmap::clear_values() {
  values_.clear();
  apply_values();
}

void MonthIslandHeatmap::set_nights(const std::vector<HeatmapNight>& nights) {
  values_.clear();
  // If a night occurs twice, the later entry replaces the earlier one. Nights outside the shown
  // range are kept too: they count for the peak and appear once the range covers them.
  for (const HeatmapNight& night : nights) values_[night.night_date] = night;
  apply_values();
}

// Emits nothing, so setting the night from code cannot come back as a click.
void MonthIslandHeatmap::select_date(const QDate& date) {
  selected_ = date;
  for (MonthIsland* card : cards_) card->select_date(date);
}

// True for a night calculated with 0 minutes as well: it tells whether there is a result, not
// whether the night is usable.
bool MonthIslandHeatmap::has_value(const QDate& date) const { return date.isValid() && values_.contains(date); }

// Replaces all cards for the current range. Values and selection stay in the heatmap, and the
// closing apply_values gives them to the new cards.
void MonthIslandHeatmap::rebuild() {
  for (MonthIsland* card : cards_) {
    grid_->removeWidget(card);
    card->setParent(nullptr);
    // A listener to night_activated may change the range while the clicked card is still inside
    // its mousePressEvent. Deferred deletion keeps that card alive until its handler has returned.
    card->deleteLater();
  }
  cards_.clear();
  const QDate last = first_of_month(end_);
  int months = 0;
  // Counts calendar months, not days: 15 January to 3 March gives 3 cards, each showing its full
  // month.
  for (QDate month = first_of_month(start_); month <= last; month = month.addMonths(1)) ++months;
  // At least 1, because the card's row and column are found by dividing by it.
  const int columns = std::max(1, std::min(max_columns_, months));
  // The grid keeps the stretch of columns used before; left at 1, empty columns would still take
  // their share of the width.
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  QDate month = first_of_month(start_);
  for (int i = 0; i < months; ++i, month = month.addMonths(1)) {
    auto* card = new MonthIsland(month.year(), month.month(), this);
    grid_->addWidget(card, i / columns, i % columns);
    connect(card, &MonthIsland::night_activated, this, &MonthIslandHeatmap::activate);
    cards_.push_back(card);
  }
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
  apply_values();
}

void MonthIslandHeatmap::apply_values() {
  const double peak = heatmap_peak(values_);
  for (MonthIsland* card : cards_) {
    const QDate first(card->year(), card->month(), 1);
    // lower_bound and upper_bound keep both the first and the last day of the month. Each card
    // gets its own copy.
    std::map<QDate, HeatmapNight> own(values_.lower_bound(first), values_.upper_bound(last_of_month(first)));
    card->set_values(std::move(own), peak, selected_);
  }
}

// Selects before emitting, so a listener already finds the clicked day marked on the cards.
void MonthIslandHeatmap::activate(const QDate& date) {
  select_date(date);
  emit night_activated(date);
}

}  // namespace corvane::ui::planning
