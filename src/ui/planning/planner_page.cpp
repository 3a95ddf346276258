#include "ui/planning/planner_page.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/reference/catalog.hpp"
#include "domain/sky/settings.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_night_readout.hpp"
#include "ui/planning/planner_roadmap.hpp"
#include "ui/planning/planner_runs.hpp"
#include "ui/planning/planner_time_readout.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/planning_rank_worker.hpp"
#include "ui/planning/project_schedule_worker.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

// ---- Construction ---------------------------------------------------------------------------

PlannerPage::PlannerPage(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : PageOf(parent),
      engine_(std::move(engine)),
      evaluate_([](const night_detail::NightDetailRequest& request) { return night_detail::evaluate(request); }),
      night_model_(planning_model::standard_model()),
      work_(new kit::WorkReporter(this)),
      schedule_year_(QDate::currentDate().year()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  layout->setSpacing(theme::SPACE_MD);
  layout->addWidget(new kit::PageHeader(tx("TALIX Planner"),
                                        tx("Choose the context first, then read the month, filter windows and the "
                                           "complete course of the selected night. Results are model estimates, "
                                           "not pixel measurements."),
                                        this, tx("Night planning")));

  project_context_ = new QFrame;
  project_context_->setObjectName(QStringLiteral("plannerProjectContext"));
  auto* strip = new QHBoxLayout(project_context_);
  strip->setContentsMargins(theme::SPACE_LG, theme::SPACE_MD, theme::SPACE_LG, theme::SPACE_MD);
  strip->setSpacing(theme::SPACE_LG);
  auto* focus_column = new QVBoxLayout;
  focus_column->setSpacing(theme::SPACE_HAIR);
  focus_column->addWidget(styled(tx("NEXT ACQUISITION"), QStringLiteral("eyebrow"), QStringLiteral("accent")));
  project_focus_ = wrapping({}, QStringLiteral("lead"));
  focus_column->addWidget(project_focus_);
  strip->addLayout(focus_column, 1);
  project_provenance_ = wrapping({}, {}, QStringLiteral("muted"));
  project_provenance_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  strip->addWidget(project_provenance_, 1);
  project_context_->hide();
  layout->addWidget(project_context_);

  results_tabs_ = new QTabWidget;
  results_tabs_->setDocumentMode(true);
  layout->addWidget(results_tabs_, 1);

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("plannerNightBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, theme::SPACE_SM, 0, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);
  column->addWidget(build_form());
  calendar_panel_ = new PlannerCalendar;
  column->addWidget(calendar_panel_);
  connect(calendar_panel_->action, &QPushButton::clicked, this, &PlannerPage::calendar_or_cancel);
  connect(calendar_panel_->heatmap, &MonthIslandHeatmap::night_activated, this, &PlannerPage::calendar_selected);
  column->addWidget(new kit::SectionHeader(
      tx("Imaging windows"), nullptr, tx("Each signal is compared with RGB under the same sky and altitude limits.")));
  auto* cards = new QWidget;
  cards->setObjectName(QStringLiteral("plannerWindowCards"));
  window_card_layout_ = new QGridLayout(cards);
  window_card_layout_->setContentsMargins(0, 0, 0, 0);
  window_card_layout_->setHorizontalSpacing(theme::SPACE_MD);
  window_card_layout_->setVerticalSpacing(theme::SPACE_MD);
  column->addWidget(cards);
  window_empty_ = styled(tx("No exposure windows for this selection."), QStringLiteral("caption"));
  column->addWidget(window_empty_);
  status_ = wrapping({}, QStringLiteral("caption"));
  column->addWidget(status_);
  column->addWidget(new kit::SectionHeader(tx("Course of the night"), nullptr,
                                           tx("Twilight, Moon, target altitude, sky background and every filter "
                                              "window share one time axis. Display clocks use the site time zone "
                                              "or UTC.")));
  chart_ = new NightChart;
  column->addWidget(chart_);
  column->addWidget(build_time_readout());
  column->addStretch(1);
  results_tabs_->addTab(tab_scroll(body, QStringLiteral("plannerNightScroll")), tx("Selected night"));
  schedule_tab_index_ = results_tabs_->addTab(build_project_schedule(), tx("Project roadmap"));
  results_tabs_->setCurrentIndex(0);

  set_expert_mode(false);
}

PlannerPage::~PlannerPage() = default;

QWidget* PlannerPage::build_form() {
  QGridLayout* grid = nullptr;
  kit::Card* card = context_card(tx("Location, target, equipment and date drive every result below."), grid);

  grid->addWidget(target_search(search_, find_), 0, 0, 1, 2);
  matches_ = choice_list();
  grid->addWidget(form_field(tx("Selected target"), matches_), 0, 2, 1, 2);
  site_ = choice_list();
  grid->addWidget(form_field(tx("Site"), site_), 1, 0, 1, 2);
  date_ = new QDateEdit(QDate::currentDate());
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  grid->addWidget(form_field(tx("Night of"), date_), 1, 2);
  filter_ = choice_list();
  grid->addWidget(form_field(tx("Equipment / filter"), filter_), 1, 3);

  connect(search_, &QLineEdit::returnPressed, this, &PlannerPage::on_search);
  connect(find_, &QPushButton::clicked, this, &PlannerPage::on_search);
  connect(matches_, &QComboBox::currentIndexChanged, this, &PlannerPage::on_target_chosen);
  connect(site_, &QComboBox::currentIndexChanged, this, &PlannerPage::night_inputs_changed);
  connect(filter_, &QComboBox::currentIndexChanged, this, &PlannerPage::night_inputs_changed);
  connect(date_, &QDateEdit::dateChanged, this, &PlannerPage::date_changed);
  return card;
}

std::shared_ptr<db::Engine> PlannerPage::engine() {
  if (!engine_) engine_ = db::init();
  return engine_;
}

// ---- Choices --------------------------------------------------------------------------------

void PlannerPage::reload() {
  const planner_inputs::Choices choices =
      db::session_scope(engine(), [](db::Session& session) { return planner_inputs::read_choices(session); });
  // What the shown results were computed for; a reselection that falls back to another entry
  // makes them another site's or filter's.
  const auto night_choice = [this] {
    return std::pair(entry_data<planner::SiteChoice>(site_), entry_data<planner::FilterChoice>(filter_));
  };
  const auto schedule_choice = [this] {
    return std::tuple(entry_data<planner::SiteChoice>(schedule_site_), schedule_filter_->currentText(),
                      entry_data<planner::FilterChoice>(schedule_filter_));
  };
  const auto night_before = night_choice();
  const auto schedule_before = schedule_choice();

  fill_sites(site_, choices.sites);
  fill_sites(schedule_site_, choices.sites);

  {
    const std::optional<planner::FilterChoice> remembered = entry_data<planner::FilterChoice>(filter_);
    const QSignalBlocker quiet(filter_);
    filter_->clear();
    for (const capture_goals::DescribedFilter& described : choices.filters) {
      add_filter_entry(filter_, described);
      filter_->setItemData(filter_->count() - 1, qtext(described.kind), planner::FILTER_KIND_ROLE);
    }
    int selected = filter_->count() > 0 ? 0 : -1;
    if (remembered)
      for (int i = 0; i < filter_->count(); ++i)
        if (filter_->itemData(i).value<planner::FilterChoice>().bands == remembered->bands) {
          selected = i;
          break;
        }
    filter_->setCurrentIndex(selected);
  }
  {
    const QString remembered = schedule_filter_->currentIndex() >= 0 ? schedule_filter_->currentText() : QString();
    const QSignalBlocker quiet(schedule_filter_);
    schedule_filter_->clear();
    for (const capture_goals::DescribedFilter& described : choices.filters)
      add_filter_entry(schedule_filter_, described);
    const int found = remembered.isEmpty() ? -1 : schedule_filter_->findText(remembered, Qt::MatchExactly);
    schedule_filter_->setCurrentIndex(found >= 0 ? found : (schedule_filter_->count() > 0 ? 0 : -1));
  }

  for (QComboBox* list : {matches_, schedule_matches_}) {
    if (list->count() > 0 || choices.projects.empty()) continue;
    const QSignalBlocker quiet(list);
    for (const planner_inputs::ProjectEntry& project : choices.projects)
      list->addItem(window::fill(tx("{name}  (from the archive)"), {{QStringLiteral("name"), qtext(project.name)}}),
                    QVariant::fromValue(planner::TargetChoice{project.name, project.ra_deg, project.dec_deg}));
    list->setCurrentIndex(0);
  }

  if (night_choice() != night_before) invalidate_calendar();
  if (schedule_choice() != schedule_before) {
    drop_schedule_run();
    invalidate_schedule();
  }
  refresh_schedule_gate();
  recompute();
}

// ---- Project hand-over ----------------------------------------------------------------------

void PlannerPage::plan_project(int64_t project_id) {
  const std::variant<planner_inputs::HandOver, planner_inputs::Refusal> read = db::session_scope(
      engine(), [project_id](db::Session& session) { return planner_inputs::hand_over(session, project_id); });
  if (const auto* refusal = std::get_if<planner_inputs::Refusal>(&read)) {
    project_plan_.reset();
    project_context_->hide();
    refresh_schedule_gate();
    status_->setText(*refusal == planner_inputs::Refusal::NO_POSITION
                         ? tx("This project has no confirmed position to plan from.")
                         : tx("This project has no open capture goal."));
    return;
  }
  const planner_inputs::HandOver& handed = std::get<planner_inputs::HandOver>(read);
  project_plan_ = planner::ProjectPlan{.project_id = handed.project_id,
                                       .project_name = handed.project_name,
                                       .goals = handed.goals,
                                       .focus_goal_id = handed.focus_goal_id,
                                       .site_name = handed.site_name,
                                       .setup_name = handed.setup_name};

  {
    const QSignalBlocker quiet(schedule_filter_);
    for (const capture_goals::DescribedFilter& described : handed.filters)
      if (schedule_filter_->findText(qtext(described.label), Qt::MatchExactly) < 0)
        add_filter_entry(schedule_filter_, described);
  }
  const QString target_text =
      window::fill(tx("{name}  (project target)"), {{QStringLiteral("name"), qtext(handed.project_name)}});
  const QVariant target = QVariant::fromValue(planner::TargetChoice{handed.project_name, handed.ra_deg, handed.dec_deg});
  for (QComboBox* list : {matches_, schedule_matches_}) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(target_text, target);
    list->setCurrentIndex(0);
  }

  if (handed.site_name) {
    const QString name = qtext(*handed.site_name);
    const auto first_named = [&name](const QComboBox* list) {
      for (int i = 0; i < list->count(); ++i)
        if (site_name_of(list->itemText(i)) == name) return i;
      return -1;
    };
    if (const int i = first_named(site_); i >= 0) {
      const QSignalBlocker quiet(site_);
      site_->setCurrentIndex(i);
    }
    if (const int i = first_named(schedule_site_); i >= 0) schedule_site_->setCurrentIndex(i);
  }

  std::vector<std::pair<QString, std::vector<night::EvalFilter>>> entries;
  for (int i = 0; i < filter_->count(); ++i)
    entries.emplace_back(filter_->itemText(i), filter_->itemData(i).value<planner::FilterChoice>().bands);
  if (const std::optional<int> match = planner::matching_filter(project_plan_->focus_goal(), entries)) {
    {
      const QSignalBlocker quiet(filter_);
      filter_->setCurrentIndex(*match);
    }
    if (const int same = schedule_filter_->findText(filter_->itemText(*match), Qt::MatchExactly); same >= 0)
      schedule_filter_->setCurrentIndex(same);
  }

  project_focus_->setText(planner::focus_text(*project_plan_));
  project_provenance_->setText(planner::provenance_text(*project_plan_));
  project_context_->show();

  drop_schedule_run();
  refresh_schedule_gate();
  schedule_summary_->setText(tx("Choose a physical filter and colour its exposure windows across the period."));
  schedule_result_.reset();
  schedule_selected_date_.reset();
  schedule_window_model_->set_records({});
  schedule_window_stack_->sync();
  schedule_heatmap_->clear_values();
  results_tabs_->setCurrentIndex(schedule_tab_index_);
  invalidate_calendar();
  recompute();
}

// ---- Searches and input changes -------------------------------------------------------------

void PlannerPage::on_search() {
  const std::optional<bool> found = search_into(*search_, *matches_);
  if (!found) return;
  invalidate_calendar();
  if (!*found) {
    show_no_night(tx("Nothing in the catalogue matches that."));
    return;
  }
  recompute();
}

void PlannerPage::on_schedule_search() {
  if (!search_into(*schedule_search_, *schedule_matches_)) return;
  invalidate_schedule();
  refresh_schedule_gate();
}

void PlannerPage::on_target_chosen() {
  invalidate_calendar();
  recompute();
}

void PlannerPage::night_inputs_changed() {
  invalidate_calendar();
  recompute();
}

void PlannerPage::date_changed() {
  // A night picked in the calendar only moves its selection; a typed date may move its months.
  if (calendar_panel_->set_selected_date(date_->date(), !selecting_calendar_night_)) invalidate_calendar();
  recompute();
}

void PlannerPage::schedule_inputs_changed() {
  invalidate_schedule();
  refresh_schedule_gate();
}

void PlannerPage::schedule_year_changed(int year) {
  schedule_year_ = year;
  invalidate_schedule();
}

// ---- Catalogue settings ---------------------------------------------------------------------

std::optional<night::WindowSettings> PlannerPage::window_settings(const planner::SiteChoice& site) {
  return db::session_scope(engine(), [&site](db::Session& session) {
    return settings::load(session).for_site(site.sqm, site.threshold_broadband, site.threshold_narrowband).window();
  });
}

PlannerWorker* PlannerPage::schedule_worker() const { return schedule_worker_.data(); }

// ---- Roadmap run ----------------------------------------------------------------------------

project_schedule::ScheduleRequest PlannerPage::schedule_request() {
  const std::optional<planner::TargetChoice> target = entry_data<planner::TargetChoice>(schedule_matches_);
  const std::optional<planner::SiteChoice> site = entry_data<planner::SiteChoice>(schedule_site_);
  if (!target || !site) throw ValueError(tx("Pick a target and a site with known sky brightness.").toStdString());
  const std::string filter_text = strip(schedule_filter_->currentText().toStdString());
  const std::optional<planner::FilterChoice> filter = entry_data<planner::FilterChoice>(schedule_filter_);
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
  if (schedule_thread_ && schedule_worker_) {
    schedule_worker_->cancel();
    schedule_action_->setEnabled(false);
    schedule_action_->setText(tx("Cancelling…"));
    return;
  }
  std::optional<project_schedule::ScheduleRequest> request;
  try {
    request.emplace(schedule_request());
  } catch (const ValueError& refusal) {
    schedule_summary_->setText(qtext(refusal.message()));
    return;
  }
  const int nights = request->night_count();
  schedule_result_.reset();
  schedule_selected_date_.reset();
  schedule_window_model_->set_records({});
  schedule_window_stack_->sync();
  show_range(*schedule_heatmap_, request->start_date(), request->end_date());
  const QDate today = QDate::currentDate();
  schedule_heatmap_->select_date(today.year() == schedule_year_ ? today : request->start_date());
  schedule_heatmap_->clear_values();
  schedule_summary_->setText(window::fill(tx("Comparing {filter} across {nights} nights and {goals} goals…"),
                                          {{QStringLiteral("filter"), schedule_filter_->currentText()},
                                           {QStringLiteral("nights"), QString::number(nights)},
                                           {QStringLiteral("goals"), QString::number(request->goals().size())}}));
  reset_progress(*schedule_progress_, nights);
  set_schedule_inputs_enabled(false);
  schedule_action_->setText(tx("Cancel roadmap"));
  emit work_->started(tx("Building project roadmap…"), nights);

  schedule_outdated_ = false;
  auto* worker = new ProjectScheduleWorker(std::move(*request), night_model_);
  schedule_worker_ = worker;
  schedule_thread_ = start_run(
      this, SCHEDULE_THREAD, worker,
      {.progressed = [this](int done, int total, const QString& night) { schedule_progressed(done, total, night); },
       .failed = [this](const QString& error) { schedule_failed(error); },
       .cancelled = [this] { schedule_cancelled(); },
       .stopped = [this](QThread* thread) {
         if (schedule_thread_.get() == thread) schedule_stopped();
       }},
      [this](const project_schedule::ScheduleResult& result) { schedule_finished(result); });
}

void PlannerPage::set_schedule_inputs_enabled(bool enabled) {
  for (const auto& [year, button] : schedule_year_buttons_) button->setEnabled(enabled);
  for (QWidget* control : std::initializer_list<QWidget*>{schedule_matches_, schedule_site_, schedule_filter_,
                                                          schedule_search_, schedule_find_})
    control->setEnabled(enabled);
}

void PlannerPage::drop_schedule_run() {
  if (!schedule_thread_ || !schedule_worker_) return;
  schedule_worker_->cancel();
  schedule_outdated_ = true;
}

void PlannerPage::schedule_progressed(int done, int total, const QString& night) {
  show_progress(*schedule_progress_, done, total, night);
  emit work_->progress(done, total, night);
}

void PlannerPage::schedule_finished(const project_schedule::ScheduleResult& result) {
  // The inputs were replaced under the run (a project handed over, a reload's fallback): its
  // nights belong to another target, site or filter.
  if (schedule_outdated_) {
    schedule_cancelled();
    return;
  }
  schedule_result_ = result;
  const QDate today = QDate::currentDate();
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

void PlannerPage::schedule_failed(const QString& error) {
  schedule_summary_->setText(error);
  emit work_->failed(tx("Project roadmap failed"), error);
}

void PlannerPage::schedule_cancelled() {
  schedule_summary_->setText(tx("Project roadmap cancelled."));
  emit work_->finished(tx("Project roadmap cancelled"));
}

void PlannerPage::schedule_stopped() {
  schedule_thread_.reset();
  schedule_worker_.clear();
  schedule_outdated_ = false;
  end_progress(*schedule_progress_);
  set_schedule_inputs_enabled(true);
  refresh_schedule_gate();
  schedule_action_->setText(tx("Build project roadmap"));
}

// ---- Shutdown -------------------------------------------------------------------------------

void PlannerPage::shutdown() {
  if (rank_worker_) rank_worker_->cancel();
  if (schedule_worker_) schedule_worker_->cancel();
  if (calendar_worker_) calendar_worker_->cancel();
  workers::stop_thread(rank_thread_);
  workers::stop_thread(schedule_thread_);
  workers::stop_thread(calendar_thread_);
  rank_thread_.reset();
  schedule_thread_.reset();
  calendar_thread_.reset();
  rank_worker_.clear();
  schedule_worker_.clear();
  calendar_worker_.clear();
}

void add_planner_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::PLANNER, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new PlannerPage(parent);
  });
}

}  // namespace corvane::ui::planning
