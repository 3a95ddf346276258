/*
 * Builds the calendar card and turns a finished night ranking into cell colours, tooltips and one
 * summary sentence. The constructor stacks heading, progress bar, summary and heatmap, then ends
 * in clear_results, the state without values that set_results also passes through. Shown range,
 * selection and night values live in the heatmap; the card forwards to it and keeps no copy. Its
 * widgets are public so that the page can show progress and change the button text during a run.
 */
#include "ui/planning/planner_calendar.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "ui/planning/planner_heatmap.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {
namespace {

constexpr const char* CONTEXT = "_PlannerCalendar";

QString tx(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString whole(double value) { return QString::fromStdString(format_fixed(value, 0)); }

QLabel* caption(const QString& text) {
  auto* label = new kit::WrappingLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setProperty("role", "caption");
  return label;
}

}  // namespace

PlannerCalendar::PlannerCalendar(QWidget* parent) : kit::Card(QStringLiteral("true"), parent, 12, 8) {
  setObjectName(QStringLiteral("plannerCalendar"));
  auto* heading = new QWidget;
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(tx("Choose a night"));
  title->setProperty("role", "lead");
  row->addWidget(title);
  row->addStretch(1);
  action = new QPushButton(tx("Compare 3 months"));
  action->setProperty("component", "planner-calendar-action");
  row->addWidget(action);
  add(heading);

  progress = add(new QProgressBar);
  progress->setTextVisible(true);
  progress->hide();
  summary = add(caption({}));
  heatmap = add(new MonthIslandHeatmap(nullptr, 3));
  const QDate today = QDate::currentDate();
  const auto [first, last] = MonthIslandHeatmap::three_month_range(today);
  heatmap->set_range(first, last);
  heatmap->select_date(today);
  add(caption(tx("Darker cells have less usable time; brighter cells have more.")));
  // Comes last because it writes to both the summary and the heatmap, which have to exist by then.
  clear_results();
}

void PlannerCalendar::clear_results() {
  heatmap->clear_values();
  summary->setText(tx("Calculate the three months to colour nights by their usable window."));
}

bool PlannerCalendar::set_selected_date(const QDate& date, bool ensure_visible) {
  // The cards move unless the date's month is already the middle one. With July to September
  // shown, 5 September moves them to August to October and gives true; without `ensure_visible`
  // only the selection changes.
  if (ensure_visible) return heatmap->ensure_three_month_range(date);
  heatmap->select_date(date);
  return false;
}

std::pair<QDate, QDate> PlannerCalendar::range() const { return {heatmap->start_date(), heatmap->end_date()}; }

void PlannerCalendar::set_results(const planning_rank::RankingResult& result) {
  progress->setValue(progress->maximum());
  clear_results();
  std::vector<HeatmapNight> nights;
  int usable = 0;
  double total = 0.0;
  double peak = 0.0;
  for (const planning_rank::NightRank& night : result.by_date()) {
    nights.push_back({.night_date = night.night_date,
                      .minutes = night.usable_minutes,
                      .detail = window::fill(tx("{minutes} min usable"),
                                             {{QStringLiteral("minutes"), whole(night.usable_minutes)}})});
    // A night with 0 minutes still gets a cell and a tooltip, but does not count as usable.
    if (night.usable_minutes > 0.0) ++usable;
    total += night.usable_minutes;
    peak = std::max(peak, night.usable_minutes);
  }
  heatmap->set_nights(nights);
  // translate puts the usable count in for %n, then fill replaces the named places. Nights of 0,
  // 90 and 240 minutes give 2 usable nights, 330 min total and a best night of 240 min.
  summary->setText(window::fill(QCoreApplication::translate(CONTEXT, "%n usable nights · {total} min total · best night "
                                                                    "{peak} min.",
                                                            nullptr, usable),
                                {{QStringLiteral("total"), whole(total)},
                                 {QStringLiteral("peak"), whole(peak)}}));
}

}  // namespace corvane::ui::planning
