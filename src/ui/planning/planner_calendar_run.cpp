// The planner page's three-month calendar run ("Compare 3 months"): its request from the night
// tab's context, one run at a time on "planner-calendar", its reports on the calendar card, and a
// night picked in the calendar becoming the page's night.

#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>

#include <optional>
#include <utility>

#include "domain/text/plurals.hpp"
#include "ui/kit/states.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning/planner_runs.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/planning_rank_worker.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::planning {

// Called when the inputs of a comparison no longer hold. A running comparison is only asked to
// stop; its callbacks do the rest, and calendar_stopped releases it. Without a run the shown
// values are dropped at once.
void PlannerPage::invalidate_calendar() {
  if (!calendar_panel_) return;
  if (calendar_thread_ && calendar_worker_) {
    calendar_worker_->cancel();
    // Makes calendar_finished discard a result that still arrives after the cancel.
    calendar_outdated_ = true;
    calendar_panel_->summary->setText(tx("Planning inputs changed; cancelling the old month comparison."));
    return;
  }
  calendar_panel_->clear_results();
}

// Collects the run's inputs from the three lists and the calendar's shown range. A missing choice
// or a filter without bands throws ValueError, whose text calendar_or_cancel shows in the summary.
planning_rank::RankRequest PlannerPage::calendar_request() {
  const std::optional<planner::TargetChoice> target = entry_data<planner::TargetChoice>(matches_);
  const std::optional<planner::SiteChoice> site = entry_data<planner::SiteChoice>(site_);
  const std::optional<planner::FilterChoice> filter = entry_data<planner::FilterChoice>(filter_);
  if (!target || !site || !filter || filter->bands.empty())
    throw ValueError(tx("Pick a target, a site with a known sky brightness and a described filter first.").toStdString());
  const night::WindowSettings settings = *window_settings(*site);
  const auto [first, last] = calendar_panel_->range();
  const QString kind = filter_->currentData(planner::FILTER_KIND_ROLE).toString();
  // The kinds "dual" and "multi" have their bands combined as SIMULTANEOUS; every other kind, an
  // empty one included, as SEQUENTIAL.
  const bool simultaneous = kind == QLatin1String("dual") || kind == QLatin1String("multi");
  return planning_rank::RankRequest(
      {.latitude = site->latitude,
       .longitude = site->longitude,
       .sqm = site->sqm,
       .ra_deg = target->ra_deg,
       .dec_deg = target->dec_deg,
       .start_date = first,
       .end_date = last,
       .bands = filter->bands,
       .timezone = site->timezone,
       .settings = settings,
       .combination = simultaneous ? planning_rank::BandCombination::SIMULTANEOUS
                                   : planning_rank::BandCombination::SEQUENTIAL});
}

// One button serves both directions: with a run present a click cancels it, otherwise it starts
// one. This keeps a second run from starting before calendar_stopped has released the first.
void PlannerPage::calendar_or_cancel() {
  PlannerCalendar& card = *calendar_panel_;
  if (calendar_thread_ && calendar_worker_) {
    calendar_worker_->cancel();
    // Stays disabled until calendar_stopped enables it again, so the cancel cannot be clicked
    // twice.
    card.action->setEnabled(false);
    card.action->setText(tx("Cancelling…"));
    return;
  }
  // Declared outside the try block because the request is needed after it, while only building it
  // may be refused. A refusal returns before the old results are cleared.
  std::optional<planning_rank::RankRequest> request;
  try {
    request.emplace(calendar_request());
  } catch (const ValueError& refusal) {
    card.summary->setText(qtext(refusal.message()));
    return;
  }
  // Read now, because the request is moved into the worker further down.
  const int nights = request->night_count();
  // Has to come before the next text, since clear_results writes its own invitation into the
  // summary.
  card.clear_results();
  card.summary->setText(
      window::fill(tx("Comparing {nights}…"), {{QStringLiteral("nights"), qtext(plurals::nights(nights))}}));
  reset_progress(*card.progress, nights);
  card.action->setText(tx("Cancel comparison"));
  emit work_->started(tx("Comparing the months…"), nights);

  // A new run starts with current inputs, whatever happened to the one before.
  calendar_outdated_ = false;
  auto* worker = new PlanningRankWorker(std::move(*request), night_model_);
  calendar_worker_ = worker;
  calendar_thread_ = start_run(
      this, CALENDAR_THREAD, worker,
      {.progressed = [this](int done, int total, const QString& night) { calendar_progressed(done, total, night); },
       .failed = [this](const QString& error) { calendar_failed(error); },
       .cancelled = [this] { calendar_cancelled(); },
       .stopped = [this](QThread* thread) {
         // Only the thread still held may reset the run's state; a late report from another thread
         // is ignored.
         if (calendar_thread_.get() == thread) calendar_stopped();
       }},
      [this](const planning_rank::RankingResult& result) { calendar_finished(result); });
}

void PlannerPage::calendar_progressed(int done, int total, const QString& night) {
  show_progress(*calendar_panel_->progress, done, total, night);
  emit work_->progress(done, total, night);
}

// Shows the result or, for outdated inputs, reports a cancel instead. The thread and the button
// are left to calendar_stopped.
void PlannerPage::calendar_finished(const planning_rank::RankingResult& result) {
  // A cancel sent by an input change came after the last night had started: the figures are of
  // inputs no longer shown.
  if (calendar_outdated_) {
    calendar_cancelled();
    return;
  }
  calendar_panel_->set_results(result);
  emit work_->finished(window::fill(tx("{nights} compared"),
                                    {{QStringLiteral("nights"), qtext(plurals::nights(static_cast<int64_t>(result.nights.size())))}}));
}

// Puts the error where the result would have been and tells the work reporter. The button keeps
// its cancel text until calendar_stopped.
void PlannerPage::calendar_failed(const QString& error) {
  calendar_panel_->summary->setText(error);
  emit work_->failed(tx("Month comparison failed"), error);
}

// Reached from the worker's cancelled report and from calendar_finished when the result is
// outdated, so both end with the same texts.
void PlannerPage::calendar_cancelled() {
  calendar_panel_->summary->setText(tx("Heatmap comparison cancelled."));
  emit work_->finished(tx("Month comparison cancelled"));
}

// Common end of a run, whatever its outcome. Once thread and worker are cleared, the next click
// starts a new run instead of cancelling. The summary is not touched, so the outcome's text stays
// readable.
void PlannerPage::calendar_stopped() {
  calendar_thread_.reset();
  calendar_worker_.clear();
  calendar_outdated_ = false;
  PlannerCalendar& card = *calendar_panel_;
  end_progress(*card.progress);
  card.action->setEnabled(true);
  card.action->setText(tx("Compare 3 months"));
}

void PlannerPage::calendar_selected(const QDate& date) {
  // Picking the night already set changes nothing, so the flag is not raised for it.
  if (date == date_->date()) return;
  selecting_calendar_night_ = true;
  // setDate notifies its direct listeners before it returns, so they see the flag set. The guard
  // lowers it on every way out, an exception included.
  const auto done = qScopeGuard([this] { selecting_calendar_night_ = false; });
  date_->setDate(date);
}

// Null once calendar_stopped has cleared the pointer.
PlannerWorker* PlannerPage::calendar_worker() const { return calendar_worker_.data(); }

}  // namespace corvane::ui::planning
