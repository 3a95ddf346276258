#pragma once
// The planner's "Choose a night" card: three month cards around the page's night, coloured on
// request by each night's usable exposure window (the night ranking, run by the page on the
// thread "planner-calendar"), and a click on a night to make it the page's night. The card
// only shows: the page starts, cancels and feeds the run. Nothing is stored. Texts in context
// "_PlannerCalendar". GUI thread only.

#include <QDate>
#include <QString>

#include <utility>

#include "domain/planning/planning_rank.hpp"
#include "ui/kit/page_widgets.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::ui::planning {

class MonthIslandHeatmap;

class PlannerCalendar : public kit::Card {
  Q_OBJECT
 public:
  explicit PlannerCalendar(QWidget* parent = nullptr);

  // Drops every night's value and puts the summary back to its invitation; range and selected
  // night stay.
  void clear_results();
  // Selects `date`; with `ensure_visible` the cards first move to the date's three months when
  // they show another range. Whether they moved.
  bool set_selected_date(const QDate& date, bool ensure_visible = false);
  // The first and the last night shown.
  std::pair<QDate, QDate> range() const;
  // Colours every ranked night by its usable minutes and sums the run up in the summary.
  void set_results(const planning_rank::RankingResult& result);

  QPushButton* action;
  QProgressBar* progress;
  QLabel* summary;
  MonthIslandHeatmap* heatmap;
};

}  // namespace corvane::ui::planning
