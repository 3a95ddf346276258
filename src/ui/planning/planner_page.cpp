/*
 * Builds the planner workspace's widgets, fills their lists from the catalogue and answers input
 * changes. The night tab and the roadmap tab hold separate target, site and filter lists; reload()
 * and plan_project() write to both. A changed night input invalidates the calendar and runs
 * recompute() at once, while a changed roadmap input only clears the roadmap, which then waits for
 * its action button. Both functions block signals while they refill a filter or target list, so no
 * handler runs on a half-filled form, and they do the follow-up work themselves at the end.
 * shutdown() ends the background threads.
 */
#include "ui/planning/planner_page.hpp"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/sky/settings.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_calendar.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planning_rank_worker.hpp"
#include "ui/planning/project_schedule_worker.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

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

  // Hidden until plan_project() has a plan to show; a refused hand-over hides it again.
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
  // The form's handlers reach the calendar, chart and caption, which are created further down. Its
  // lists therefore have to stay unfilled until the constructor is done; reload() fills them
  // later.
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
  // The build function derives its year buttons from schedule_year_, so that member has to be set
  // before this call. The returned index is kept because plan_project() uses it to bring the
  // roadmap to the front.
  schedule_tab_index_ = results_tabs_->addTab(build_project_schedule(), tx("Project roadmap"));
  results_tabs_->setCurrentIndex(0);

  // The read-out comes back in the mode the person chose last time.
  const bool remembered = details_->isChecked();
  // The switch is read before this call because set_expert_mode() moves the switch along, so the
  // remembered state would otherwise be lost. Starting from standard mode puts the cells into a
  // known state before expert mode is applied on top.
  set_expert_mode(false);
  if (remembered) set_expert_mode(true);
}

// Defined here because the header only forward-declares several of the types its members refer to.
PlannerPage::~PlannerPage() = default;

QWidget* PlannerPage::build_form() {
  // context_card() and target_search() hand widgets back through their reference arguments: the
  // grid here, and the search field and its button below.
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

  // Connected only after the date field has received its first date, so that setting it does not
  // call date_changed() while calendar_panel_ is still null.
  connect(search_, &QLineEdit::returnPressed, this, &PlannerPage::on_search);
  connect(find_, &QPushButton::clicked, this, &PlannerPage::on_search);
  connect(matches_, &QComboBox::currentIndexChanged, this, &PlannerPage::on_target_chosen);
  connect(site_, &QComboBox::currentIndexChanged, this, &PlannerPage::night_inputs_changed);
  connect(filter_, &QComboBox::currentIndexChanged, this, &PlannerPage::night_inputs_changed);
  connect(date_, &QDateEdit::dateChanged, this, &PlannerPage::date_changed);
  return card;
}

// Resolves the process-wide catalogue on the first read rather than at construction and keeps it
// for later reads. An engine passed to the constructor is used as it is.
std::shared_ptr<db::Engine> PlannerPage::engine() {
  if (!engine_) engine_ = db::init();
  return engine_;
}

// ---- Choices --------------------------------------------------------------------------------

void PlannerPage::reload() {
  // All choices are read in one session that ends before any widget is touched, so both tabs are
  // filled from the same reading.
  const planner_inputs::Choices choices =
      db::session_scope(engine(), [](db::Session& session) { return planner_inputs::read_choices(session); });
  // What the shown results were computed for; a reselection that falls back to another entry
  // makes them another site's or filter's.
  const auto night_choice = [this] {
    // Selections are compared by value, not by index: a site that moved from row 1 to row 3 still
    // counts as the same and keeps the calendar. The target is left out because this function
    // fills a target list only when it is empty.
    return std::pair(entry_data<planner::SiteChoice>(site_), entry_data<planner::FilterChoice>(filter_));
  };
  const auto schedule_choice = [this] {
    // The filter's label is compared as well as its data, because the roadmap summary prints the
    // label.
    return std::tuple(entry_data<planner::SiteChoice>(schedule_site_), schedule_filter_->currentText(),
                      entry_data<planner::FilterChoice>(schedule_filter_));
  };
  // Both snapshots have to be taken before the lists are refilled, since refilling replaces the
  // entries they read.
  const auto night_before = night_choice();
  const auto schedule_before = schedule_choice();

  fill_sites(site_, choices.sites);
  fill_sites(schedule_site_, choices.sites);

  {
    // The night filter is found again by its bands, so a renamed filter stays selected. The first
    // entry with equal bands wins; without one the selection falls back to entry 0, or to -1 when
    // the list is empty.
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
    // Unlike the night filter, the roadmap filter is found again by its exact label. A label that
    // is not among the new choices, such as one added only by plan_project(), falls back to entry
    // 0, and the comparison below then clears the roadmap.
    const QString remembered = schedule_filter_->currentIndex() >= 0 ? schedule_filter_->currentText() : QString();
    const QSignalBlocker quiet(schedule_filter_);
    schedule_filter_->clear();
    for (const capture_goals::DescribedFilter& described : choices.filters)
      add_filter_entry(schedule_filter_, described);
    const int found = remembered.isEmpty() ? -1 : schedule_filter_->findText(remembered, Qt::MatchExactly);
    schedule_filter_->setCurrentIndex(found >= 0 ? found : (schedule_filter_->count() > 0 ? 0 : -1));
  }

  // Archive projects are offered only where a list has no entries, so search results and a
  // handed-over project target survive a reload.
  for (QComboBox* list : {matches_, schedule_matches_}) {
    if (list->count() > 0 || choices.projects.empty()) continue;
    const QSignalBlocker quiet(list);
    for (const planner_inputs::ProjectEntry& project : choices.projects)
      list->addItem(window::fill(tx("{name}  (from the archive)"), {{QStringLiteral("name"), qtext(project.name)}}),
                    QVariant::fromValue(planner::TargetChoice{project.name, project.ra_deg, project.dec_deg}));
    list->setCurrentIndex(0);
  }

  // Runs after all lists have been refilled, so that the comparison sees the final selection.
  if (night_choice() != night_before) invalidate_calendar();
  if (schedule_choice() != schedule_before) {
    // invalidate_schedule() returns at once while a run's thread is still held, so a live run has
    // to be told to cancel separately.
    drop_schedule_run();
    invalidate_schedule();
  }
  // Needed even when site and filter are unchanged: a target list may just have been filled with
  // its signals blocked, so no handler has updated the gate.
  refresh_schedule_gate();
  recompute();
}

// ---- Project hand-over ----------------------------------------------------------------------

void PlannerPage::plan_project(int64_t project_id) {
  // Reads everything the hand-over needs in one session, then either refuses or moves both tabs to
  // the project. A refusal clears the earlier plan but leaves the lists, the current tab and the
  // night read-out as they were; only the caption names the reason.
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
  // Set before the lists change, because a roadmap list's handler may run below and
  // invalidate_schedule() words its summary by whether a plan exists.
  project_plan_ = planner::ProjectPlan{.project_id = handed.project_id,
                                       .project_name = handed.project_name,
                                       .goals = handed.goals,
                                       .focus_goal_id = handed.focus_goal_id,
                                       .site_name = handed.site_name,
                                       .setup_name = handed.setup_name};

  {
    // The project's own filters are added to the roadmap list only, and only where no entry has
    // the same label, so repeated hand-overs do not add duplicates.
    const QSignalBlocker quiet(schedule_filter_);
    for (const capture_goals::DescribedFilter& described : handed.filters)
      if (schedule_filter_->findText(qtext(described.label), Qt::MatchExactly) < 0)
        add_filter_entry(schedule_filter_, described);
  }
  const QString target_text =
      window::fill(tx("{name}  (project target)"), {{QStringLiteral("name"), qtext(handed.project_name)}});
  const QVariant target = QVariant::fromValue(planner::TargetChoice{handed.project_name, handed.ra_deg, handed.dec_deg});
  // The project target replaces earlier search results in both lists and becomes their only entry.
  // Signals stay blocked, so the night is not computed for a new target with the old site.
  for (QComboBox* list : {matches_, schedule_matches_}) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(target_text, target);
    list->setCurrentIndex(0);
  }

  if (handed.site_name) {
    const QString name = qtext(*handed.site_name);
    // Compares the name taken from the entry's text and returns the first hit. If the project's
    // site is not listed, the current selection stays.
    const auto first_named = [&name](const QComboBox* list) {
      for (int i = 0; i < list->count(); ++i)
        if (site_name_of(list->itemText(i)) == name) return i;
      return -1;
    };
    // Only the night site is blocked, as its handler would run recompute() before the filter is
    // chosen. The roadmap site's handler starts no computation, so it may run.
    if (const int i = first_named(site_); i >= 0) {
      const QSignalBlocker quiet(site_);
      site_->setCurrentIndex(i);
    }
    if (const int i = first_named(schedule_site_); i >= 0) schedule_site_->setCurrentIndex(i);
  }

  // The pairs keep the order of the combo box, so the index returned by matching_filter() is also
  // the row to select: a match of 2 selects the third entry.
  std::vector<std::pair<QString, std::vector<night::EvalFilter>>> entries;
  for (int i = 0; i < filter_->count(); ++i)
    entries.emplace_back(filter_->itemText(i), filter_->itemData(i).value<planner::FilterChoice>().bands);
  if (const std::optional<int> match = planner::matching_filter(project_plan_->focus_goal(), entries)) {
    {
      const QSignalBlocker quiet(filter_);
      filter_->setCurrentIndex(*match);
    }
    // Carried over by label because the two lists can differ: the roadmap list may hold extra
    // project filters, so the same index need not mean the same filter.
    if (const int same = schedule_filter_->findText(filter_->itemText(*match), Qt::MatchExactly); same >= 0)
      schedule_filter_->setCurrentIndex(same);
  }

  project_focus_->setText(planner::focus_text(*project_plan_));
  project_provenance_->setText(planner::provenance_text(*project_plan_));
  project_context_->show();

  // The roadmap is emptied by hand below because invalidate_schedule() would do nothing while a
  // cancelled run's thread is still held, and with a plan set it would report changed inputs
  // instead of this invitation.
  drop_schedule_run();
  refresh_schedule_gate();
  schedule_summary_->setText(tx("Choose a physical filter and colour its exposure windows across the period."));
  schedule_result_.reset();
  schedule_selected_date_.reset();
  schedule_window_model_->set_records({});
  schedule_window_stack_->sync();
  schedule_heatmap_->clear_values();
  results_tabs_->setCurrentIndex(schedule_tab_index_);
  // The night tab is brought up to date too, although the roadmap is now in front, so it already
  // fits the project when the user switches back.
  invalidate_calendar();
  recompute();
}

// ---- Searches and input changes -------------------------------------------------------------

void PlannerPage::on_search() {
  // Three outcomes: an empty optional leaves the page untouched, false invalidates the calendar
  // and empties the read-out, and true goes on to compute the night.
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
  // This tests for an empty optional, not for false. A search without a match still clears the
  // roadmap, and the gate asks for a target if none is selected afterwards.
  if (!search_into(*schedule_search_, *schedule_matches_)) return;
  invalidate_schedule();
  refresh_schedule_gate();
}

void PlannerPage::on_target_chosen() {
  invalidate_calendar();
  recompute();
}

// The single night is computed again at once, whereas the calendar is only invalidated because its
// values come from a background run.
void PlannerPage::night_inputs_changed() {
  invalidate_calendar();
  recompute();
}

// The calendar is invalidated only when set_selected_date() returns true; the read-out is
// recomputed either way, because the night itself has changed.
void PlannerPage::date_changed() {
  // A night picked in the calendar only moves its selection; a typed date may move its months.
  if (calendar_panel_->set_selected_date(date_->date(), !selecting_calendar_night_)) invalidate_calendar();
  recompute();
}

// The order matters for the summary. invalidate_schedule() may write a prompt based on the
// previous gate reason; the gate refresh then recognises that prompt and rewrites it for the
// current inputs.
void PlannerPage::schedule_inputs_changed() {
  invalidate_schedule();
  refresh_schedule_gate();
}

void PlannerPage::schedule_year_changed(int year) {
  // Stored first, because invalidate_schedule() resets the heatmap to the range of schedule_year_.
  // The gate does not depend on the year and needs no refresh.
  schedule_year_ = year;
  invalidate_schedule();
}

// ---- Catalogue settings ---------------------------------------------------------------------

std::optional<night::WindowSettings> PlannerPage::window_settings(const planner::SiteChoice& site) {
  // Settings are loaded anew on every call, so a changed setting takes effect at the next
  // computation. The site's sky brightness and its two thresholds are applied before the window
  // settings are derived.
  return db::session_scope(engine(), [&site](db::Session& session) {
    return settings::load(session).for_site(site.sqm, site.threshold_broadband, site.threshold_narrowband).window();
  });
}

// ---- Shutdown -------------------------------------------------------------------------------

void PlannerPage::shutdown() {
  // All three workers are asked to cancel before the first thread is stopped, so they wind down
  // side by side instead of one after another. A worker pointer can be null because QPointer
  // clears itself when its object is destroyed.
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
    // No engine is passed, so the page falls back to the process-wide catalogue at its first read.
    return new PlannerPage(parent);
  });
}

}  // namespace corvane::ui::planning
