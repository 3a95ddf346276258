/*
 * Lays out a year as a grid of day squares, paints it in the mode in force, and wraps it in a card
 * with selectors and a legend. The card keeps the full record list, while the canvas keeps only
 * the shown year's records, so a change of year goes through `set_activity` before
 * `rebuild_legend` reads the canvas's groups. A paint works out the geometry afresh and refills
 * `squares_`, against which hover and clicks are then tested. Selector changes reach the canvas
 * through their signals, and a click on a recorded night travels back out as `day_activated`.
 */
#include "ui/overview/activity_heatmap.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/text.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::overview {

using activity::ActivityGroup;
using activity::SessionActivity;
using window::fill;

namespace {

QString canvas_text(const char* source) { return QCoreApplication::translate("ActivityHeatmapCanvas", source); }
// The translation picks the plural form for `count` and puts the number in place of "%n". The
// count is narrowed to int because that is what `translate` takes.
QString canvas_text(const char* source, int64_t count) {
  return QCoreApplication::translate("ActivityHeatmapCanvas", source, nullptr, static_cast<int>(count));
}
QString card_text(const char* source) { return QCoreApplication::translate("YearHeatmap", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// Rounds towards minus infinity, where plain int division would round towards zero: -1 / 7 gives
// -1 here, not 0. `day_square` relies on this for days before the grid's start.
int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

std::optional<QDate> date_of(const std::string& text) {
  const QDate date = QDate::fromString(q(text), Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

// Blends each channel, alpha included, in a straight line: f = 0 gives `from`, f = 1 gives `to`.
QColor mix(const QColor& from, const QColor& to, double f) {
  const auto lerp = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
  return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                          lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CalendarGeometry calendar_geometry(int year, int width) {
  CalendarGeometry g;
  const QDate first(year, 1, 1);
  // `dayOfWeek` counts Monday as 1, so a year beginning on a Sunday (7) goes back six days and one
  // beginning on a Monday stays put.
  g.grid_start = first.addDays(-(first.dayOfWeek() - 1));
  // Counts the columns up to the one holding 31 December. For 2024, which begins on a Monday, that
  // day is 365 days on: 365 / 7 = 52, plus 1 is 53. For 2012, a leap year beginning on a Sunday,
  // it is 371 days on, which gives 54.
  g.weeks = static_cast<int>(g.grid_start.daysTo(QDate(year, 12, 31)) / 7) + 1;
  const int available = std::max(width - CALENDAR_LEFT - CALENDAR_RIGHT, 0);
  // At width 1100 and 53 weeks, 1058 px are available, so the pitch is 19, the cell 16, the left
  // edge 34 + 51 / 2 = 59 and the height 22 + 114 + 16 + 8 = 160.
  g.step = std::clamp(available / g.weeks, CALENDAR_MIN_STEP, CALENDAR_MAX_STEP);
  g.cell = std::max(CALENDAR_MIN_CELL, g.step - 3);
  // Centres the grid in what the whole-pixel pitch leaves over. When the minimum pitch makes the
  // grid wider than the space, the remainder is negative and the grid starts at the left margin.
  g.left = CALENDAR_LEFT + std::max(0, floor_div(available - g.weeks * g.step, 2));
  // Seven rows need six pitches plus one cell, as no gap follows the last row.
  g.height = std::max(CALENDAR_MIN_HEIGHT, CALENDAR_TOP + 6 * g.step + g.cell + CALENDAR_BOTTOM);
  return g;
}

QRect day_square(const CalendarGeometry& g, const QDate& day) {
  const auto offset = static_cast<int>(g.grid_start.daysTo(day));
  // Flooring keeps the row within 0 to 6 for days before `grid_start` too: an offset of -1 gives
  // column -1, row 6, the Sunday of the week before.
  const int column = floor_div(offset, 7);
  const int row = offset - column * 7;
  return QRect(g.left + column * g.step, CALENDAR_TOP + row * g.step, g.cell, g.cell);
}

std::vector<std::pair<int, int>> month_labels(const CalendarGeometry& g, int year) {
  std::vector<std::pair<int, int>> out;
  std::optional<int> last;
  for (int month = 1; month <= 12; ++month) {
    const int x = day_square(g, QDate(year, month, 1)).x();
    // This only bites at narrow pitches. At 7 px a month whose first day lies four columns after
    // the last label is 28 px away and is skipped; one five columns on, at 35 px, is drawn. The
    // distance is measured from the last label drawn, not from the month before.
    if (last && x < *last + 30) continue;
    out.emplace_back(month, x);
    last = x;
  }
  return out;
}

// The initialisers are positional and follow the field order of `HeatmapPalette`, so a field added
// or moved there must be matched in both tables.
HeatmapPalette heatmap_palette(bool dark) {
  const QColor marker(255, 255, 255, 220);
  if (dark) {
    return {QColor("#17202b"), QColor("#2a3747"),
            {QColor("#1e514b"), QColor("#176b5d"), QColor("#2ca58d"), QColor("#54d8b3")},
            QColor("#35b982"), QColor("#e06470"), marker};
  }
  return {QColor("#eef2f5"), QColor("#d8e0e8"),
          {QColor("#b8eadc"), QColor("#91dcc7"), QColor("#43ba9e"), QColor("#147d6e")},
          QColor("#23885f"), QColor("#c84655"), marker};
}

bool is_dark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor activity_colour(double seconds, double busiest, const std::array<QColor, 4>& ramp) {
  // Written as negated comparisons so that NaN, as well as zero and negative values, ends at the
  // first ramp colour and the division below never sees a zero `busiest`.
  if (!(seconds > 0) || !(busiest > 0)) return ramp[0];
  // The square root lifts short nights away from the bottom of the ramp. A night with a quarter of
  // the busiest one's time gives sqrt(0.25) * 3 = 1.5, halfway between the second and third
  // colours; without the root it would be 0.75.
  const double p = std::sqrt(std::min(seconds / busiest, 1.0)) * 3.0;
  const int lower = std::min(static_cast<int>(std::floor(p)), 3);
  // The busiest night has p = 3, so both ends are the last colour and the index stays inside the
  // ramp.
  const int upper = std::min(lower + 1, 3);
  return mix(ramp[static_cast<size_t>(lower)], ramp[static_cast<size_t>(upper)], p - lower);
}

std::vector<QRect> stripe_rects(const QRect& square, int count) {
  std::vector<QRect> out;
  if (count <= 0) return out;
  // A 16 px square with three groups gets stripes of 5, 5 and 6 px. With more groups than pixels
  // the width stays at 1, and the loop stops at the right edge: a 4 px square with six groups
  // yields four stripes, so callers must not expect `count` entries.
  const int width = std::max(1, square.width() / count);
  // One past the last pixel, unlike `QRect::right()`, which is the last pixel itself.
  const int right = square.x() + square.width();
  for (int i = 0; i < count; ++i) {
    const int x = square.x() + i * width;
    if (x >= right) break;
    const int end = i == count - 1 ? right : std::min(x + width, right);
    out.emplace_back(x, square.y(), end - x, square.height());
  }
  return out;
}

std::array<QRect, 2> marker_dots(const QRect& square) {
  // The dot size follows the square, between 2 and 4 px. In a 16 px square d is 4 and the gap 2,
  // so the pair is 10 px wide and starts at x + 2 and x + 8, with its top at y + 10 and two pixel
  // rows left free below.
  const int d = std::max(2, std::min(4, square.width() / 4));
  const int g = std::max(1, d / 2);
  const int centre = square.x() + (square.width() - 1) / 2;
  const int first = centre - (2 * d + g) / 2;
  const int top = (square.y() + square.height() - 1) - d - 1;
  return {QRect(first, top, d, d), QRect(first + d + g, top, d, d)};
}

std::vector<ActivityGroup> legend_groups(const std::map<QDate, SessionActivity>& days, const QString& mode) {
  if (mode == QLatin1String(MODE_ASSIGNMENT)) return {};
  const bool sites = mode == QLatin1String(MODE_SITES);
  std::map<std::pair<int64_t, std::string>, ActivityGroup> distinct;
  for (const auto& [date, day] : days) {
    // Days are visited in date order, so when a group's colour differs between nights, the latest
    // night's version is the one the legend shows.
    for (const ActivityGroup& group : sites ? day.sites : day.setups) distinct[{group.key, group.name}] = group;
  }
  std::vector<ActivityGroup> out;
  out.reserve(distinct.size());
  for (auto& [key, group] : distinct) out.push_back(group);
  // Names equal but for case keep the map's order by key, so the legend's order does not depend on
  // which night came first. Groups of the same name but different keys both stay.
  std::stable_sort(out.begin(), out.end(), [](const ActivityGroup& a, const ActivityGroup& b) {
    return casefold(a.name) < casefold(b.name);
  });
  return out;
}

QString day_tooltip(const SessionActivity& day, const QString& mode) {
  QStringList lines;
  lines << fill(canvas_text("{date}\n{sessions}\n{lights} - {integration}"),
                {{"date", q(quantities::long_date(day.date))},
                 {"sessions", q(plurals::sessions(day.sessions))},
                 {"lights", q(plurals::lights(day.lights))},
                 {"integration", q(quantities::format_duration(day.integration_seconds))}});
  // The need for assignments is told only in the mode that colours by it, while targets and
  // auxiliary exposures below are listed in every mode.
  if (mode == QLatin1String(MODE_ASSIGNMENT) && day.unassigned_sessions > 0) {
    lines << canvas_text("%n sessions need assignments", day.unassigned_sessions);
  }
  if (!day.target_names.empty()) {
    QStringList names;
    for (const std::string& name : day.target_names) names << q(name);
    // The count goes in during translation, before the names are filled in, so a "%n" inside a
    // target name is not taken for the number.
    lines << fill(canvas_text("%n targets: {targets}", day.target_count()),
                  {{"targets", names.join(QStringLiteral(" · "))}});
  }
  if (day.auxiliary_lights > 0) {
    lines << canvas_text("%n auxiliary exposures", day.auxiliary_lights);
  }
  const bool sites = mode == QLatin1String(MODE_SITES);
  if (sites || mode == QLatin1String(MODE_SETUPS)) {
    QStringList names;
    for (const ActivityGroup& group : sites ? day.sites : day.setups) names << q(group.name);
    if (!names.isEmpty()) lines << names.join(QStringLiteral(" · "));
  }
  return lines.join(QLatin1Char('\n'));
}

// Looks only at the four leading characters and leaves out records where these are missing or not
// a number. `set_activity` is stricter, as it parses the whole date.
std::vector<int> record_years(const std::vector<SessionActivity>& records, int fallback) {
  std::vector<int> years;
  for (const SessionActivity& record : records) {
    if (record.date.size() < 4) continue;
    bool ok = false;
    const int year = q(record.date.substr(0, 4)).toInt(&ok);
    if (ok && std::find(years.begin(), years.end(), year) == years.end()) years.push_back(year);
  }
  // Sorting over reverse iterators in ascending order leaves the vector itself in descending
  // order, so `front()` is the newest year, on which `set_records` relies.
  std::sort(years.rbegin(), years.rend());
  if (years.empty()) years.push_back(fallback);
  return years;
}

// ---------------------------------------------------------------------------------------------

ActivityHeatmapCanvas::ActivityHeatmapCanvas(QWidget* parent)
    : QWidget(parent), year_(QDate::currentDate().year()) {
  setAccessibleName(canvas_text("Observing activity calendar"));
  // Without tracking, Qt sends move events only while a button is held, and neither the hover ring
  // nor the tooltips would follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts consult `heightForWidth` only when the size policy asks for it, so this flag belongs
  // with the `hasHeightForWidth` override.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMinimumSize(CALENDAR_MIN_WIDTH, CALENDAR_MIN_HEIGHT);
}

// Takes the full list and keeps copies of the records whose date parses and falls in `year`.
// `squares_` is left as it is until the next paint.
void ActivityHeatmapCanvas::set_activity(int year, const std::vector<SessionActivity>& records) {
  year_ = year;
  days_.clear();
  for (const SessionActivity& record : records) {
    const std::optional<QDate> date = date_of(record.date);
    if (date && date->year() == year) days_[*date] = record;
  }
  // The selection survives a refresh of the same year, for instance through
  // `YearHeatmap::update_day`, but not a move to another year. The hover is dropped either way and
  // comes back with the next mouse move.
  if (selected_ && selected_->year() != year) selected_.reset();
  hovered_.reset();
  // A year of another week count needs another height at the same width.
  if (minimumHeight() > CALENDAR_MIN_HEIGHT) setMinimumHeight(heightForWidth(width()));
  // The size hint depends on the year's week count, so the layout must ask for it again.
  updateGeometry();
  update();
}

void ActivityHeatmapCanvas::set_mode(const QString& mode) {
  mode_ = mode;
  update();
}

// Needs no record on that day: an empty day can be marked too. An unreadable date clears the mark,
// and `day_activated` is not emitted.
void ActivityHeatmapCanvas::select_date(const QString& date) {
  const QDate day = QDate::fromString(date, Qt::ISODate);
  if (day.isValid() && day.year() == year_) {
    selected_ = day;
  } else {
    selected_.reset();
  }
  update();
}

std::vector<ActivityGroup> ActivityHeatmapCanvas::groups() const { return legend_groups(days_, mode_); }

HeatmapPalette ActivityHeatmapCanvas::colours() const { return heatmap_palette(is_dark(palette())); }

// Searches the squares stored by `paintEvent`, so before the first paint it finds nothing.
std::optional<QDate> ActivityHeatmapCanvas::day_at(const QPoint& point) const {
  for (const auto& [date, rect] : squares_) {
    if (rect.contains(point)) return date;
  }
  return std::nullopt;
}

QSize ActivityHeatmapCanvas::sizeHint() const {
  return QSize(CALENDAR_PREFERRED_WIDTH, heightForWidth(CALENDAR_PREFERRED_WIDTH));
}

QSize ActivityHeatmapCanvas::minimumSizeHint() const { return QSize(CALENDAR_MIN_WIDTH, CALENDAR_MIN_HEIGHT); }

int ActivityHeatmapCanvas::heightForWidth(int width) const { return calendar_geometry(year_, width).height; }

void ActivityHeatmapCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Layouts that ignore height-for-width would squeeze the last weekday rows away.
  const int needed = heightForWidth(width());
  // A new minimum height can bring another resize, but at the same width the needed height is the
  // same, so the comparison ends the round.
  if (minimumHeight() != needed) setMinimumHeight(needed);
}

void ActivityHeatmapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor muted = palette().color(QPalette::Disabled, QPalette::Text);
  const QColor highlight = palette().color(QPalette::Highlight);
  const HeatmapPalette colour = colours();
  const CalendarGeometry g = calendar_geometry(year_, width());
  const QLocale locale = quantities::date_names();

  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(muted);
  // Labels Monday, Wednesday and Friday only. Rows count from 0 while `QLocale::dayName` counts
  // Monday as 1, hence the + 1; two letters fit the narrow left margin.
  for (int row : {0, 2, 4}) {
    const QString name = locale.dayName(row + 1, QLocale::ShortFormat).left(2);
    painter.drawText(QRect(0, CALENDAR_TOP + row * g.step, std::max(g.left - 6, 0), g.cell),
                     Qt::AlignRight | Qt::AlignVCenter, name);
  }
  for (const auto& [month, x] : month_labels(g, year_)) {
    painter.drawText(QRect(x, 0, 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     locale.monthName(month, QLocale::ShortFormat));
  }

  // The scale is relative to the shown year, so the same integration time may get another colour
  // in another year.
  double busiest = 0.0;
  for (const auto& [date, day] : days_) busiest = std::max(busiest, day.integration_seconds);

  // Refilled along with the painting, so that pointer tests match exactly what is on screen.
  squares_.clear();
  const bool striped = mode_ == QLatin1String(MODE_SITES) || mode_ == QLatin1String(MODE_SETUPS);
  for (QDate day(year_, 1, 1); day.year() == year_; day = day.addDays(1)) {
    const QRect square = day_square(g, day);
    const auto found = days_.find(day);
    // Stays null for a day without a record, which is still drawn in the empty colour. In the
    // striped modes a night without any group looks the same, as only the stripes would cover that
    // colour.
    const SessionActivity* record = found == days_.end() ? nullptr : &found->second;
    QColor fill_colour = colour.empty;
    if (record && mode_ == QLatin1String(MODE_ACTIVITY)) {
      fill_colour = activity_colour(record->integration_seconds, busiest, colour.ramp);
    } else if (record && mode_ == QLatin1String(MODE_ASSIGNMENT)) {
      fill_colour = record->unassigned_sessions > 0 ? colour.needs_assignments : colour.assigned;
    }
    painter.setPen(colour.outline);
    painter.setBrush(fill_colour);
    painter.drawRoundedRect(QRectF(square), 2, 2);
    if (record && striped) {
      const auto& groups = mode_ == QLatin1String(MODE_SITES) ? record->sites : record->setups;
      const std::vector<QRect> stripes = stripe_rects(square, static_cast<int>(groups.size()));
      painter.setPen(Qt::NoPen);
      // Runs over the stripes, not the groups, since `stripe_rects` may return fewer than asked
      // for. Each stripe has the index of its group.
      for (size_t i = 0; i < stripes.size(); ++i) {
        QColor stripe(q(groups[i].color));
        painter.fillRect(stripes[i], stripe.isValid() ? stripe : colour.empty);
      }
    }
    // The dots come after the fill so that they lie on top of it. They mark two or more targets
    // and do not tell how many.
    if (record && mode_ == QLatin1String(MODE_ASSIGNMENT) && record->target_count() > 1) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour.marker);
      for (const QRect& dot : marker_dots(square)) painter.drawEllipse(dot);
    }
    // The rings below are outlines only; with the brush still set they would cover the square.
    painter.setBrush(Qt::NoBrush);
    if (hovered_ == day) {
      painter.setPen(highlight);
      painter.drawRoundedRect(QRectF(square.adjusted(-1, -1, 1, 1)), 3, 3);
    }
    // Drawn one pixel outside the hover ring, so both show when the selected day is hovered. The 3
    // px between squares leave room for them.
    if (selected_ == day) {
      painter.setPen(highlight);
      painter.drawRoundedRect(QRectF(square.adjusted(-2, -2, 2, 2)), 3, 3);
    }
    squares_.emplace_back(day, square);
  }

  // Written over the grid of empty squares, which is painted in any case.
  if (days_.empty()) {
    painter.setPen(muted);
    painter.drawText(rect().adjusted(CALENDAR_LEFT, CALENDAR_TOP, -CALENDAR_RIGHT, 0), Qt::AlignCenter,
                     canvas_text("No observing sessions in this year."));
  }
}

void ActivityHeatmapCanvas::hover(std::optional<QDate> day) {
  // Mouse moves arrive far more often than the day changes; repainting only on a change avoids
  // drawing the whole year for each of them.
  if (day == hovered_) return;
  hovered_ = day;
  update();
}

void ActivityHeatmapCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const std::optional<QDate> day = day_at(point);
  hover(day);
  // Any day's square gets the hover ring, but only a day with a record gets the hand cursor and a
  // tooltip, the same condition under which a click has an effect.
  const auto found = day ? days_.find(*day) : days_.end();
  if (found != days_.end()) {
    setCursor(Qt::PointingHandCursor);
    QToolTip::showText(event->globalPosition().toPoint(), kit::plain_tooltip(day_tooltip(found->second, mode_)),
                       this);
  } else {
    unsetCursor();
    QToolTip::hideText();
  }
  QWidget::mouseMoveEvent(event);
}

void ActivityHeatmapCanvas::leaveEvent(QEvent* event) {
  hovered_.reset();
  unsetCursor();
  QToolTip::hideText();
  update();
  QWidget::leaveEvent(event);
}

void ActivityHeatmapCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const std::optional<QDate> day = day_at(event->position().toPoint());
    const auto found = day ? days_.find(*day) : days_.end();
    if (found != days_.end()) {
      // The mark is set before the signal goes out, so a receiver already sees the new
      // `selected_day()`. Clicks on empty days or gaps leave the selection alone and go to the
      // base class.
      selected_ = *day;
      update();
      // A copy: the receiver may hand the calendar new records before this returns.
      const SessionActivity record = found->second;
      emit day_activated(q(record.date), record);
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------

YearHeatmap::YearHeatmap(const QString& title, const QString& description, QWidget* parent, bool assignment_status)
    : QFrame(parent) {
  setObjectName(QStringLiteral("activityHeatmap"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QVBoxLayout;
  heading->setContentsMargins(0, 0, 0, 0);
  heading->setSpacing(2);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("activityHeatmapTitle"));
  title_->setTextFormat(Qt::PlainText);
  description_ = new QLabel(description, this);
  description_->setTextFormat(Qt::PlainText);
  description_->setWordWrap(true);
  description_->setProperty("role", "muted");
  heading->addWidget(title_);
  heading->addWidget(description_);
  top->addLayout(heading, 1);

  auto* selectors = new QHBoxLayout;
  selectors->setContentsMargins(0, 0, 0, 0);
  selectors->setSpacing(8);
  auto* year_label = new QLabel(card_text("Year"), this);
  years_ = new QComboBox(this);
  years_->setObjectName(QStringLiteral("activityYearSelector"));
  years_->setAccessibleName(card_text("Year"));
  years_->setMinimumContentsLength(4);
  years_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  year_label->setBuddy(years_);
  auto* mode_label = new QLabel(card_text("Colour by"), this);
  modes_ = new QComboBox(this);
  modes_->setObjectName(QStringLiteral("activityModeSelector"));
  modes_->setAccessibleName(card_text("Colour by"));
  mode_label->setBuddy(modes_);
  modes_->addItem(card_text("Assignment"), QString::fromLatin1(MODE_ASSIGNMENT));
  modes_->addItem(card_text("Activity"), QString::fromLatin1(MODE_ACTIVITY));
  modes_->addItem(card_text("Site"), QString::fromLatin1(MODE_SITES));
  modes_->addItem(card_text("Setup"), QString::fromLatin1(MODE_SETUPS));
  // Measured with every item, so calendars with and without the assignment mode line up.
  modes_->setMinimumWidth(modes_->sizeHint().width());
  if (!assignment_status) modes_->removeItem(0);
  // The first entry left is the starting mode: assignment when it is offered, otherwise activity.
  modes_->setCurrentIndex(0);
  selectors->addWidget(year_label);
  selectors->addWidget(years_);
  selectors->addWidget(mode_label);
  selectors->addWidget(modes_);
  top->addLayout(selectors);
  column->addLayout(top);

  canvas_ = new ActivityHeatmapCanvas(this);
  // The canvas starts in activity mode by itself, so it must be told the selector's mode before
  // `rebuild_legend` below reads it back from the canvas.
  canvas_->set_mode(modes_->currentData().toString());
  column->addWidget(canvas_);

  emptiness_ = new QLabel(this);
  emptiness_->setTextFormat(Qt::PlainText);
  emptiness_->setAlignment(Qt::AlignCenter);
  emptiness_->setWordWrap(true);
  emptiness_->setProperty("role", "caption");
  emptiness_->hide();
  column->addWidget(emptiness_);

  legend_ = new QHBoxLayout;
  legend_->setContentsMargins(0, 0, 0, 0);
  legend_->setSpacing(6);
  column->addLayout(legend_);
  rebuild_legend();

  // Connected last: filling the mode selector above already changes its index, and the slot would
  // then run before `canvas_` and `legend_` exist.
  connect(canvas_, &ActivityHeatmapCanvas::day_activated, this, &YearHeatmap::day_activated);
  connect(years_, &QComboBox::currentIndexChanged, this, &YearHeatmap::on_year_selected);
  connect(modes_, &QComboBox::currentIndexChanged, this, &YearHeatmap::on_mode_selected);
}

void YearHeatmap::set_records(const std::vector<SessionActivity>& records) {
  records_ = records;
  // Must be read before the selector is cleared below. On the first call the selector is empty and
  // this is the canvas's year.
  const int shown = selected_year();
  const std::vector<int> years = record_years(records_, QDate::currentDate().year());
  // If 2023 was shown and the new records cover only 2025 and 2024, the card moves to 2025.
  const int current = std::find(years.begin(), years.end(), shown) != years.end() ? shown : years.front();
  {
    // Clearing and refilling would otherwise run `on_year_selected` for passing states. The
    // canvas, emptiness line and legend are therefore updated by hand below, and `year_changed` is
    // not emitted even when the year shown does change.
    const QSignalBlocker quiet(years_);
    years_->clear();
    for (int year : years) years_->addItem(QString::number(year), year);
    years_->setCurrentIndex(years_->findData(current));
  }
  canvas_->set_activity(current, records_);
  show_year_emptiness(current);
  rebuild_legend();
}

// Matches on the exact date string. As the date stays the same, neither the year list nor the
// emptiness line can change, so only the canvas and the legend are refreshed.
bool YearHeatmap::update_day(const SessionActivity& record) {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&record](const SessionActivity& held) { return held.date == record.date; });
  if (found == records_.end()) return false;
  *found = record;
  canvas_->set_activity(selected_year(), records_);
  rebuild_legend();
  return true;
}

void YearHeatmap::select_year(int year) {
  const int index = years_->findData(year);
  // The selector's signal does the rest through `on_year_selected`. Choosing the year already
  // shown changes no index, so nothing is rebuilt or emitted.
  if (index >= 0) years_->setCurrentIndex(index);
}

void YearHeatmap::select_date(const QString& date) {
  bool ok = false;
  const int year = date.left(4).toInt(&ok);
  // The year has to change first, because the canvas clears its selection for a date outside the
  // year it shows. That is also what happens when the date's year is not in the list.
  if (ok) select_year(year);
  canvas_->select_date(date);
}

int YearHeatmap::selected_year() const {
  const QVariant data = years_->currentData();
  return data.isValid() ? data.toInt() : canvas_->year();
}

QStringList YearHeatmap::legend_entries() const {
  QStringList out;
  for (int i = 0; i < legend_->count(); ++i) {
    QWidget* widget = legend_->itemAt(i)->widget();
    // The stretch at the head of the row is a layout item without a widget.
    if (!widget) continue;
    // Swatches are plain `QFrame`s and fail this cast; their colour is read from the property
    // `rebuild_legend` puts on them.
    if (auto* text = qobject_cast<QLabel*>(widget)) {
      out << text->text();
    } else {
      out << widget->property("colour").toString();
    }
  }
  return out;
}

void YearHeatmap::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Rebuilds only when the theme crosses between light and dark. The canvas needs nothing here, as
  // it takes its colours from the palette at each paint.
  if (event->type() == QEvent::PaletteChange && is_dark(palette()) != legend_dark_) rebuild_legend();
}

void YearHeatmap::on_year_selected() {
  const int year = selected_year();
  // The canvas must have the new year's records before the legend is rebuilt from its groups. The
  // signal comes last, when the card is already consistent.
  canvas_->set_activity(year, records_);
  show_year_emptiness(year);
  rebuild_legend();
  emit year_changed(year);
}

void YearHeatmap::on_mode_selected() {
  canvas_->set_mode(modes_->currentData().toString());
  rebuild_legend();
}

// Shows either the canvas or the sentence, never both. With no records the year list holds only
// the fallback year, nothing matches, and the sentence takes the canvas's place.
void YearHeatmap::show_year_emptiness(int year) {
  const std::string prefix = QString::number(year).toStdString();
  const bool any = std::any_of(records_.begin(), records_.end(),
                               [&prefix](const SessionActivity& record) { return record.date.starts_with(prefix); });
  canvas_->setVisible(any);
  emptiness_->setVisible(!any);
  if (!any) emptiness_->setText(fill(card_text("No observing nights recorded in {year}."), {{"year", QString::number(year)}}));
}

void YearHeatmap::rebuild_legend() {
  // `takeAt` hands over the layout item but leaves its widget a child of the card, so both must be
  // disposed of. `deleteLater` waits for the event loop, and hiding keeps the old entries from
  // showing beside the new ones until then.
  while (QLayoutItem* item = legend_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // A stretch at the front pushes the entries to the right end of the row.
  legend_->addStretch(1);
  const auto text = [this](const QString& words) {
    auto* label = new QLabel(words, this);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", "caption");
    legend_->addWidget(label);
  };
  const auto swatch = [this](const QColor& colour) {
    auto* sample = new QFrame(this);
    sample->setObjectName(QStringLiteral("activityLegendSample"));
    sample->setFixedSize(11, 11);
    const QString hex = colour.name(QColor::HexRgb);
    // Kept as a property so that `legend_entries` can report the colour without parsing the style
    // sheet.
    sample->setProperty("colour", hex);
    sample->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(hex));
    legend_->addWidget(sample);
  };
  // Remembered so that `changeEvent` can tell whether these swatches still fit the theme.
  legend_dark_ = is_dark(palette());
  const HeatmapPalette colours = heatmap_palette(legend_dark_);
  const QString mode = canvas_->mode();
  if (mode == QLatin1String(MODE_ACTIVITY)) {
    text(card_text("Less"));
    for (const QColor& stop : colours.ramp) swatch(stop);
    text(card_text("More"));
  } else if (mode == QLatin1String(MODE_ASSIGNMENT)) {
    swatch(colours.assigned);
    text(card_text("Assigned"));
    swatch(colours.needs_assignments);
    text(card_text("Needs assignments"));
    text(card_text("Two dots: multiple targets"));
  } else {
    const std::vector<ActivityGroup> groups = canvas_->groups();
    if (groups.empty()) text(card_text("No assignments in this year"));
    for (const ActivityGroup& group : groups) {
      const QColor colour(q(group.color));
      // The same fallback as for the painted stripes, so a group with an unreadable colour looks
      // alike in the grid and in the legend.
      swatch(colour.isValid() ? colour : colours.empty);
      text(q(group.name));
    }
  }
}

}  // namespace corvane::ui::overview
