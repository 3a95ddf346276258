#pragma once
// The "TALIX Planner" workspace (section "planner"): one planning context (a target, a site with
// a known sky brightness, a described filter and a night) read out as window cards, the night
// chart and a moment-by-moment read-out; a project's least advanced open goal handed over from
// its dossier; and the roadmap tab with a context of its own. Offline; it stores nothing. Every
// catalogue read runs on the interface thread in a session of its own; the night read-out is
// computed synchronously on every input change. Texts in context "PlannerPage"; site entries and
// formatted values are not translated, names are plain text. GUI thread only. The members are
// defined by topic in planner_page.cpp and the files named in the private section.

#include <QComboBox>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/planning/night_detail.hpp"
#include "domain/planning/planner_inputs.hpp"
#include "domain/planning/planning_model.hpp"
#include "domain/planning/planning_rank.hpp"
#include "domain/planning/project_schedule.hpp"
#include "domain/sky/night.hpp"
#include "ui/kit/workers.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_night_readout.hpp"
#include "ui/window/page.hpp"

class QAbstractButton;
class QButtonGroup;
class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableView;
class QThread;
class QToolButton;

namespace corvane::db {
class Engine;
}

namespace corvane::ui::kit {
class BlockedAction;
class DetailsToggle;
class EmptyState;
class RecordTableModel;
class TableStack;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::planning {

class NightChart;
class MonthIslandHeatmap;
class PlannerCalendar;
class PlannerWorker;
class PlanningRankWorker;
class ProjectScheduleWorker;

class PlannerPage : public window::PageOf<PlannerPage> {
  Q_OBJECT
 public:
  // The night read-out's computation; the engine's `evaluate` unless a test replaces it.
  using Evaluate = std::function<night_detail::NightDetail(const night_detail::NightDetailRequest&)>;

  // `engine` is what the reads open their sessions on; the process-wide catalogue when none.
  explicit PlannerPage(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);
  ~PlannerPage() override;

  void reload() override;
  void shutdown() override;
  kit::WorkReporter* work() override { return work_; }
  void plan_project(int64_t project_id) override;

  // Reads out the selected night, or empties the read-out with the reason in the caption.
  void recompute();
  // Standard (four time cells) or expert (all eight, chart property "plannerMode"). The
  // "Details" switch beside the time read-out calls it, and its state is kept in the settings
  // under EXPERT_MODE_KEY; a call from elsewhere moves the switch along without storing.
  void set_expert_mode(bool expert);
  static constexpr const char* EXPERT_MODE_KEY = "planner/expert_mode";
  bool expert_mode() const { return expert_; }
  void set_evaluator(Evaluate evaluate) { evaluate_ = std::move(evaluate); }
  // The per-night model of the calendar and roadmap runs; the standard one unless a test
  // chooses the nights.
  void set_night_model(planning_model::NightModel model) { night_model_ = std::move(model); }

  // For tests and the gallery.
  QLabel* status() const { return status_; }
  NightChart* chart() const { return chart_; }
  QLineEdit* search_field() const { return search_; }
  QPushButton* find_button() const { return find_; }
  QComboBox* matches() const { return matches_; }
  QComboBox* site() const { return site_; }
  QComboBox* filter() const { return filter_; }
  QDateEdit* date() const { return date_; }
  QGridLayout* window_card_layout() const { return window_card_layout_; }
  QList<QFrame*> window_cards() const;
  QLabel* window_empty() const { return window_empty_; }
  QSlider* time_slider() const { return time_slider_; }
  QLabel* cursor_time() const { return cursor_time_; }
  kit::DetailsToggle* details_toggle() const { return details_; }
  const std::map<QString, QLabel*>& time_values() const { return time_values_; }
  const std::vector<QWidget*>& expert_time_cells() const { return expert_time_cells_; }
  QFrame* project_context() const { return project_context_; }
  QLabel* project_focus() const { return project_focus_; }
  QLabel* project_provenance() const { return project_provenance_; }
  QTabWidget* results_tabs() const { return results_tabs_; }
  int schedule_tab_index() const { return schedule_tab_index_; }
  QLineEdit* schedule_search() const { return schedule_search_; }
  QPushButton* schedule_find_button() const { return schedule_find_; }
  QComboBox* schedule_matches() const { return schedule_matches_; }
  QComboBox* schedule_site() const { return schedule_site_; }
  QComboBox* schedule_filter() const { return schedule_filter_; }
  const std::map<int, QToolButton*>& schedule_year_buttons() const { return schedule_year_buttons_; }
  kit::BlockedAction* schedule_gate() const { return schedule_gate_; }
  QPushButton* schedule_action() const { return schedule_action_; }
  QLabel* schedule_summary() const { return schedule_summary_; }
  MonthIslandHeatmap* schedule_heatmap() const { return schedule_heatmap_; }
  kit::RecordTableModel* schedule_window_model() const { return schedule_window_model_; }
  int schedule_year() const { return schedule_year_; }
  QProgressBar* schedule_progress() const { return schedule_progress_; }
  kit::TableStack* schedule_window_stack() const { return schedule_window_stack_; }
  const std::optional<project_schedule::ScheduleResult>& schedule_result() const { return schedule_result_; }
  const std::optional<QDate>& schedule_selected_date() const { return schedule_selected_date_; }
  PlannerCalendar* calendar() const { return calendar_panel_; }
  // The live runs' threads; null while idle.
  QThread* calendar_thread() const { return calendar_thread_.get(); }
  QThread* schedule_thread() const { return schedule_thread_.get(); }
  PlannerWorker* calendar_worker() const;
  PlannerWorker* schedule_worker() const;
  const std::optional<planner::ProjectPlan>& project_plan() const { return project_plan_; }
  const std::vector<planner::Row>& current_rows() const { return current_rows_; }
  const std::optional<night::NightResult>& current_night() const { return current_night_; }
  const std::optional<night::TargetResult>& current_track() const { return current_track_; }
  // The reason the roadmap action is blocked; empty when it is not.
  QString schedule_gate_reason() const { return schedule_gate_reason_; }

 private:
  // planner_page.cpp: construction, the page's catalogue reads and its input changes.
  QWidget* build_form();
  void on_search();
  void on_schedule_search();
  void on_target_chosen();
  void night_inputs_changed();
  void schedule_inputs_changed();
  void schedule_year_changed(int year);
  void date_changed();
  std::optional<night::WindowSettings> window_settings(const planner::SiteChoice& site);
  std::shared_ptr<db::Engine> engine();
  // planner_night_readout.cpp: the selected night.
  void show_no_night(const QString& reason);
  void draw_night(const night_detail::NightDetail& detail, const planner::NightContext& context);
  void rebuild_window_cards(const std::vector<planner::Row>& rows);
  QFrame* window_card(const planner::Row& row);
  // planner_time_readout.cpp: the value at the selected time.
  QWidget* build_time_readout();
  void update_time_readout();
  // planner_calendar_run.cpp: the three-month calendar's run.
  void invalidate_calendar();
  void calendar_or_cancel();
  planning_rank::RankRequest calendar_request();
  void calendar_progressed(int done, int total, const QString& night);
  void calendar_finished(const planning_rank::RankingResult& result);
  void calendar_failed(const QString& error);
  void calendar_cancelled();
  void calendar_stopped();
  void calendar_selected(const QDate& date);
  // planner_roadmap.cpp: the roadmap tab.
  QWidget* build_project_schedule();
  QWidget* build_schedule_form();
  void invalidate_schedule();
  void reset_schedule_heatmap();
  void refresh_schedule_gate();
  void show_schedule_prompt();
  void schedule_selected(const QDate& date);
  void refresh_schedule_view();
  // planner_roadmap_run.cpp: the roadmap's run.
  void schedule_or_cancel();
  project_schedule::ScheduleRequest schedule_request();
  void schedule_progressed(int done, int total, const QString& night);
  void schedule_finished(const project_schedule::ScheduleResult& result);
  void schedule_failed(const QString& error);
  void schedule_cancelled();
  void schedule_stopped();
  void set_schedule_inputs_enabled(bool enabled);
  // Cancels a live roadmap run whose result no longer fits the inputs; it ends as cancelled.
  void drop_schedule_run();

  std::shared_ptr<db::Engine> engine_;
  Evaluate evaluate_;
  planning_model::NightModel night_model_;
  kit::WorkReporter* work_;
  std::optional<planner::ProjectPlan> project_plan_;

  // The background runs own these while they are in flight.
  workers::ThreadRef calendar_thread_;
  QPointer<PlanningRankWorker> calendar_worker_;
  workers::ThreadRef schedule_thread_;
  QPointer<ProjectScheduleWorker> schedule_worker_;
  workers::ThreadRef rank_thread_;
  QPointer<PlanningRankWorker> rank_worker_;
  // Set when an input change asked the live run to cancel: whatever it still delivers belongs
  // to inputs no longer shown, so it is dropped.
  bool calendar_outdated_ = false;
  bool schedule_outdated_ = false;
  bool selecting_calendar_night_ = false;

  std::optional<night::NightResult> current_night_;
  std::optional<night::TargetResult> current_track_;
  std::optional<night::SkyResult> current_sky_;
  std::vector<planner::Row> current_rows_;
  std::optional<std::string> current_timezone_;
  std::optional<project_schedule::ScheduleResult> schedule_result_;
  std::optional<QDate> schedule_selected_date_;
  int schedule_year_;
  bool expert_ = false;
  int schedule_tab_index_ = 1;
  QString schedule_gate_reason_;
  QString schedule_prompt_;  // the summary's text while it only asks for inputs

  QFrame* project_context_;
  QLabel* project_focus_;
  QLabel* project_provenance_;
  QTabWidget* results_tabs_;
  QLineEdit* search_ = nullptr;
  QPushButton* find_ = nullptr;
  QComboBox* matches_ = nullptr;
  QComboBox* site_ = nullptr;
  QDateEdit* date_ = nullptr;
  QComboBox* filter_ = nullptr;
  PlannerCalendar* calendar_panel_ = nullptr;
  QGridLayout* window_card_layout_ = nullptr;
  QLabel* window_empty_ = nullptr;
  QLabel* status_ = nullptr;
  NightChart* chart_ = nullptr;
  QLabel* cursor_time_ = nullptr;
  kit::DetailsToggle* details_ = nullptr;
  QSlider* time_slider_ = nullptr;
  std::map<QString, QLabel*> time_values_;
  std::vector<QWidget*> expert_time_cells_;
  QLineEdit* schedule_search_ = nullptr;
  QPushButton* schedule_find_ = nullptr;
  QComboBox* schedule_matches_ = nullptr;
  QComboBox* schedule_site_ = nullptr;
  QComboBox* schedule_filter_ = nullptr;
  QButtonGroup* schedule_year_group_ = nullptr;
  std::map<int, QToolButton*> schedule_year_buttons_;
  kit::BlockedAction* schedule_gate_ = nullptr;
  QPushButton* schedule_action_ = nullptr;
  QProgressBar* schedule_progress_ = nullptr;
  QLabel* schedule_summary_ = nullptr;
  MonthIslandHeatmap* schedule_heatmap_ = nullptr;
  kit::RecordTableModel* schedule_window_model_ = nullptr;
  QTableView* schedule_window_table_ = nullptr;
  kit::TableStack* schedule_window_stack_ = nullptr;
  kit::EmptyState* schedule_window_empty_ = nullptr;
};

// Makes the page the workspace of the section "planner".
void add_planner_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::planning
