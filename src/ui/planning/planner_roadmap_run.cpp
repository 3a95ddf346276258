// The planner page's roadmap run ("Build project roadmap"): its request from the roadmap tab's
// context and year, one run at a time on "planner-schedule" with the tab's inputs locked, and its
// result on the tab's heatmap. A run whose inputs were replaced under it ends as cancelled.

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning/planner_roadmap.hpp"
#include "ui/planning/planner_runs.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/project_schedule_worker.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

// Turns the roadmap tab's choices into a request, hands it to a worker thread and draws the nights
// that come back. One button serves both ways: `schedule_or_cancel` starts a run when none is held
// and otherwise asks the held one to stop. Progress and the ending reach the page through the
// handlers given to `start_run`, on the interface thread. The ending handlers set the outcome's
// text or result; `schedule_stopped`, which follows once the thread has ended, forgets the run and
// unlocks the inputs.
project_schedule::ScheduleRequest PlannerPage::schedule_request() {
  const std::optional<planner::TargetChoice> target = entry_data<planner::TargetChoice>(schedule_matches_);
  const std::optional<planner::SiteChoice> site = entry_data<planner::SiteChoice>(schedule_site_);
  // The message is shown to the user as it stands: `schedule_or_cancel` catches the ValueError and
  // puts its text on the summary line.
  if (!target || !site) throw ValueError(tx("Pick a target and a site with known sky brightness.").toStdString());
  const std::string filter_text = strip(schedule_filter_->currentText().toStdString());
  const std::optional<planner::FilterChoice> filter = entry_data<planner::FilterChoice>(schedule_filter_);
  // Both are needed: the text becomes the goal's label and filter name, the entry's data gives the
  // kind and bands.
  if (filter_text.empty() || !filter) throw ValueError(tx("Choose described equipment or a filter.").toStdString());
  const night::WindowSettings settings = *window_settings(*site);
  using project_schedule::AcquisitionOption;
  using project_schedule::OpenGoal;
  // The roadmap's one goal only asks for the filter's window on each night.
  OpenGoal visibility({.goal_id = -1,
                       .kind = std::string(project_schedule::KIND_FILTER),
                       .label = filter_text,
                       .target_seconds = 1.0,
                       .remaining_seconds = 1.0,
                       .options = {AcquisitionOption(
                           {.filter_name = filter_text, .filter_kind = filter->kind, .bands = filter->bands})}});
  // `schedule_finished` derives the heatmap's range from the same `schedule_year_`; the year
  // buttons are locked during a run, so request and result cover the same dates.
  const auto [first, last] = MonthIslandHeatmap::year_range(schedule_year_);
  return project_schedule::ScheduleRequest({.latitude = site->latitude,
                                            .longitude = site->longitude,
                                            .sqm = site->sqm,
                                            .ra_deg = target->ra_deg,
                                            .dec_deg = target->dec_deg,
                                            .start_date = first,
                                            .end_date = last,
                                            .goals = {std::move(visibility)},
                                            .timezone = site->timezone,
                                            .settings = settings});
}

void PlannerPage::schedule_or_cancel() {
  // A held run makes this press a cancel. `cancel` just sets a request that the run notices at its
  // next night report, so the button is disabled meanwhile and the thread is left to end by
  // itself. A cancel after the last report comes too late, and the run still ends as finished.
  if (schedule_thread_ && schedule_worker_) {
    schedule_worker_->cancel();
    schedule_action_->setEnabled(false);
    schedule_action_->setText(tx("Cancelling…"));
    return;
  }
  // Built before anything on the tab is touched: a refused request leaves the previous roadmap,
  // its selection and its window list in place.
  std::optional<project_schedule::ScheduleRequest> request;
  try {
    request.emplace(schedule_request());
  } catch (const ValueError& refusal) {
    schedule_summary_->setText(qtext(refusal.message()));
    return;
  }
  // Read now, because the request is moved into the worker further down.
  const int nights = request->night_count();
  schedule_result_.reset();
  schedule_selected_date_.reset();
  schedule_window_model_->set_records({});
  schedule_window_stack_->sync();
  show_range(*schedule_heatmap_, request->start_date(), request->end_date());
  const QDate today = QDate::currentDate();
  // Today is selected when the roadmap's year is the current one, otherwise the range's first
  // date. `schedule_finished` chooses again from the nights that were really calculated.
  schedule_heatmap_->select_date(today.year() == schedule_year_ ? today : request->start_date());
  schedule_heatmap_->clear_values();
  const auto goals = static_cast<int>(request->goals().size());
  // A translated text takes one `%n` count, so the goals are translated by themselves and filled
  // in. With 365 nights and the single goal of `schedule_request`, the two calls get 365 and 1 and
  // each picks its own plural form.
  schedule_summary_->setText(window::fill(
      QCoreApplication::translate(PLANNER_CONTEXT, "Comparing {filter} across %n nights and {goals}…", nullptr, nights),
      {{QStringLiteral("filter"), schedule_filter_->currentText()},
       {QStringLiteral("goals"), QCoreApplication::translate(PLANNER_CONTEXT, "%n goals", nullptr, goals)}}));
  reset_progress(*schedule_progress_, nights);
  // Stays locked until `schedule_stopped`, not merely until an ending arrives, so the choices
  // cannot be edited on the tab while the thread still runs.
  set_schedule_inputs_enabled(false);
  schedule_action_->setText(tx("Cancel roadmap"));
  emit work_->started(tx("Building project roadmap…"), nights);

  // The mark belongs to one run; left set, it would make `schedule_finished` discard this run's
  // result.
  schedule_outdated_ = false;
  auto* worker = new ProjectScheduleWorker(std::move(*request), night_model_);
  schedule_worker_ = worker;
  // The worker's endings are queued to the interface thread, which is busy here, so the handlers
  // find `schedule_thread_` already assigned.
  schedule_thread_ = start_run(
      this, SCHEDULE_THREAD, worker,
      {.progressed = [this](int done, int total, const QString& night) { schedule_progressed(done, total, night); },
       .failed = [this](const QString& error) { schedule_failed(error); },
       .cancelled = [this] { schedule_cancelled(); },
       .stopped = [this](QThread* thread) {
         // The end of a thread that is no longer the page's current one must not unlock the inputs
         // or clear the pointers of a newer run.
         if (schedule_thread_.get() == thread) schedule_stopped();
       }},
      [this](const project_schedule::ScheduleResult& result) { schedule_finished(result); });
}

// `schedule_action_` is left out on purpose of the lock: during a run it is the cancel button.
void PlannerPage::set_schedule_inputs_enabled(bool enabled) {
  for (const auto& [year, button] : schedule_year_buttons_) button->setEnabled(enabled);
  // The element type is spelled out because the controls are of different widget classes, from
  // which no common list type is deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{schedule_matches_, schedule_site_, schedule_filter_,
                                                          schedule_search_, schedule_find_})
    control->setEnabled(enabled);
}

// The cancel alone is not enough: the worker may have passed its last night, with its result
// already on the way. The mark lets `schedule_finished` recognise that result and end the run as
// cancelled. Without a run there is nothing to mark.
void PlannerPage::drop_schedule_run() {
  if (!schedule_thread_ || !schedule_worker_) return;
  schedule_worker_->cancel();
  schedule_outdated_ = true;
}

// The bar paces what it shows, while `work_` receives each report.
void PlannerPage::schedule_progressed(int done, int total, const QString& night) {
  show_progress(*schedule_progress_, done, total, night);
  emit work_->progress(done, total, night);
}

void PlannerPage::schedule_finished(const project_schedule::ScheduleResult& result) {
  // The inputs were replaced under the run (a project handed over, a reload's fallback): its
  // nights belong to another target, site or filter.
  if (schedule_outdated_) {
    // `schedule_result_` stays empty, as the start of the run left it.
    schedule_cancelled();
    return;
  }
  // A copy, since the reference belongs to the worker's result and is handed over for this call.
  schedule_result_ = result;
  const QDate today = QDate::currentDate();
  // Prefers today, then the first night of the result; an empty result leaves no selection.
  if (night_of(result, today))
    schedule_selected_date_ = today;
  else if (!result.nights.empty())
    schedule_selected_date_ = result.nights.front().night_date;
  else
    schedule_selected_date_.reset();
  const auto [first, last] = MonthIslandHeatmap::year_range(schedule_year_);
  show_range(*schedule_heatmap_, first, last);
  schedule_progress_->setValue(schedule_progress_->maximum());
  std::vector<HeatmapNight> nights;
  nights.reserve(result.nights.size());
  for (const project_schedule::NightRoadmap& night : result.nights) {
    // The longest single window counts, not the sum: windows of 40 and 95 minutes give 95, hence
    // "95 min usable". Zero means that no window opens and takes the other text.
    const double minutes = window_minutes(night);
    nights.push_back({.night_date = night.night_date,
                      .minutes = minutes,
                      .detail = minutes > 0.0
                                    ? window::fill(tx("{minutes} min usable"), {{QStringLiteral("minutes"), whole(minutes)}})
                                    : tx("No exposure window")});
  }
  schedule_heatmap_->set_nights(nights);
  if (schedule_selected_date_) schedule_heatmap_->select_date(*schedule_selected_date_);
  refresh_schedule_view();
  emit work_->finished(QCoreApplication::translate(PLANNER_CONTEXT, "%n roadmap nights calculated", nullptr,
                                                   static_cast<int>(result.nights.size())));
}

// Leaves the inputs locked and the bar visible; `schedule_stopped` follows and clears both up.
void PlannerPage::schedule_failed(const QString& error) {
  schedule_summary_->setText(error);
  emit work_->failed(tx("Project roadmap failed"), error);
}

// Reached from the worker's own cancelled ending and from `schedule_finished` for an outdated
// result. It is reported as finished, not failed, because stopping a run is no error.
void PlannerPage::schedule_cancelled() {
  schedule_summary_->setText(tx("Project roadmap cancelled."));
  emit work_->finished(tx("Project roadmap cancelled"));
}

// Runs after the ending's handler, whatever the outcome. Both pointers must go, or the next press
// of the button would be taken for a cancel.
void PlannerPage::schedule_stopped() {
  schedule_thread_.reset();
  schedule_worker_.clear();
  schedule_outdated_ = false;
  // Also drops a night report the bar still holds back, which would otherwise be drawn after the
  // end.
  end_progress(*schedule_progress_);
  set_schedule_inputs_enabled(true);
  refresh_schedule_gate();
  schedule_action_->setText(tx("Build project roadmap"));
}

// Null when no run is held, as `schedule_stopped` clears the pointer.
PlannerWorker* PlannerPage::schedule_worker() const { return schedule_worker_.data(); }

}  // namespace corvane::ui::planning
