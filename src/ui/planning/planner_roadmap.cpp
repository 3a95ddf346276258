// The planner page's "Project roadmap" tab: a context card of its own, the year row with the
// build action and its gate, the year's heatmap of the chosen filter's window, and the table of
// the selected night's windows. Its run is planner_roadmap_run.cpp.

#include "ui/planning/planner_roadmap.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_night_readout.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/project_schedule_worker.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::planning {
namespace {

// One row of the roadmap's window table.
struct ScheduleWindowRow {
  // Held by value, so a table row stays valid after schedule_result_ has been reset.
  project_schedule::GoalOpportunity opportunity;
  bool operator==(const ScheduleWindowRow&) const = default;
};

// Used by both the table and the summary, so the same night reads the same in both places.
QString night_date_text(const QDate& date) {
  return QString::fromStdString(quantities::weekday_date(date.toString(Qt::ISODate).toStdString()));
}

}  // namespace

// Skips set_range() when both ends already match; one differing end is enough to set the range
// again.
void show_range(MonthIslandHeatmap& heatmap, const QDate& first, const QDate& last) {
  if (heatmap.start_date() != first || heatmap.end_date() != last) heatmap.set_range(first, last);
}

// The longest single window of the night, not the sum: windows of 40, 95 and 0 minutes give 95. A
// night without opportunities, or with none above zero, gives 0, which callers read as not usable.
double window_minutes(const project_schedule::NightRoadmap& night) {
  double minutes = 0.0;
  for (const project_schedule::GoalOpportunity& opportunity : night.opportunities)
    if (opportunity.window_minutes > 0.0) minutes = std::max(minutes, opportunity.window_minutes);
  return minutes;
}

// Returns a pointer into result.nights, or null if the date is not among them. The pointer is
// valid only while that result exists unchanged, so it must not be kept across a reset of
// schedule_result_.
const project_schedule::NightRoadmap* night_of(const project_schedule::ScheduleResult& result, const QDate& date) {
  const auto found = std::find_if(result.nights.begin(), result.nights.end(),
                                  [&date](const project_schedule::NightRoadmap& night) { return night.night_date == date; });
  return found == result.nights.end() ? nullptr : &*found;
}

QWidget* PlannerPage::build_schedule_form() {
  QGridLayout* grid = nullptr;
  kit::Card* card = context_card(tx("Target, site and equipment determine the annual visibility roadmap."), grid);
  grid->addWidget(target_search(schedule_search_, schedule_find_), 0, 0, 1, 2);
  schedule_matches_ = choice_list();
  grid->addWidget(form_field(tx("Selected target"), schedule_matches_), 0, 2, 1, 2);
  schedule_site_ = choice_list();
  grid->addWidget(form_field(tx("Site"), schedule_site_), 1, 0, 1, 2);
  schedule_filter_ = choice_list();
  grid->addWidget(form_field(tx("Equipment / filter"), schedule_filter_), 1, 2, 1, 2);

  connect(schedule_search_, &QLineEdit::returnPressed, this, &PlannerPage::on_schedule_search);
  connect(schedule_find_, &QPushButton::clicked, this, &PlannerPage::on_schedule_search);
  // All three lists share one handler, which uses the gate, summary and heatmap. Those are created
  // later by build_project_schedule(), so the lists must not change their selection before then.
  for (QComboBox* list : {schedule_matches_, schedule_site_, schedule_filter_})
    connect(list, &QComboBox::currentIndexChanged, this, &PlannerPage::schedule_inputs_changed);
  return card;
}

QWidget* PlannerPage::build_project_schedule() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, theme::SPACE_SM, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  // The form comes first because the gate refresh at the end of this function reads the lists it
  // creates.
  column->addWidget(build_schedule_form());

  auto* years = new QHBoxLayout;
  years->setSpacing(theme::SPACE_XS);
  years->addWidget(styled(tx("Year"), QStringLiteral("label")));
  schedule_year_group_ = new QButtonGroup(this);
  schedule_year_group_->setExclusive(true);
  // Offers seven years around the starting one: 2025 gives 2022 to 2028. The year doubles as the
  // button's id, so the toggle signal delivers it directly. The starting year is always in the
  // map, which the at() below relies on.
  for (int year = schedule_year_ - 3; year <= schedule_year_ + 3; ++year) {
    auto* button = new QToolButton;
    button->setText(QString::number(year));
    button->setCheckable(true);
    button->setProperty("component", "planner-mode");
    schedule_year_group_->addButton(button, year);
    schedule_year_buttons_[year] = button;
    years->addWidget(button);
  }
  {
    // The starting year is checked before the handler is connected, because
    // schedule_year_changed() would reach for the heatmap and table, which do not exist yet.
    const QSignalBlocker quiet(schedule_year_group_);
    schedule_year_buttons_.at(schedule_year_)->setChecked(true);
  }
  // Switching years in an exclusive group toggles two buttons, the old one off and the new one on.
  // Only the second may act, or the old year would be applied as well.
  connect(schedule_year_group_, &QButtonGroup::idToggled, this, [this](int year, bool checked) {
    if (checked) schedule_year_changed(year);
  });
  years->addStretch(1);
  schedule_action_ = new QPushButton(tx("Build project roadmap"));
  schedule_action_->setProperty("component", "primary-action");
  schedule_gate_ = new kit::BlockedAction(schedule_action_);
  // The layout receives the gate that wraps the button, not the button itself.
  years->addWidget(schedule_gate_);
  connect(schedule_action_, &QPushButton::clicked, this, &PlannerPage::schedule_or_cancel);
  auto* years_holder = new QWidget;
  years->setContentsMargins(0, 0, 0, 0);
  years_holder->setLayout(years);
  column->addWidget(years_holder);

  column->addWidget(wrapping(tx("Colours the period by the exposure window of the selected physical filter. "
                                "Geometry only; no weather data or project changes."),
                             {}, QStringLiteral("muted")));
  schedule_progress_ = new QProgressBar;
  schedule_progress_->setTextVisible(true);
  schedule_progress_->hide();
  column->addWidget(schedule_progress_);
  schedule_summary_ = wrapping(tx("Choose a target, site and filter to build the annual roadmap."),
                               QStringLiteral("strong"));
  // Remembering the opening text marks it as a prompt: refresh_schedule_gate() compares the label
  // with this string to decide whether it may replace the text.
  schedule_prompt_ = schedule_summary_->text();
  column->addWidget(schedule_summary_);
  column->addWidget(new kit::SectionHeader(tx("Filter roadmap"), nullptr,
                                           tx("Separate month blocks show only the selected filter's usable window.")));
  schedule_heatmap_ = new MonthIslandHeatmap(nullptr, 4);
  const auto [first, last] = MonthIslandHeatmap::year_range(schedule_year_);
  schedule_heatmap_->set_range(first, last);
  // The first day of the range is only the initial selection; reset_schedule_heatmap() later
  // prefers today when the current year is shown.
  schedule_heatmap_->select_date(first);
  connect(schedule_heatmap_, &MonthIslandHeatmap::night_activated, this, &PlannerPage::schedule_selected);
  column->addWidget(schedule_heatmap_);
  column->addWidget(new kit::SectionHeader(tx("Exposure windows for the selected filter")));

  // Captures nothing and is copied into each column, since the columns are called long after this
  // function has returned.
  const auto row = [](const kit::Record& record) -> const project_schedule::GoalOpportunity& {
    return record.as<ScheduleWindowRow>().opportunity;
  };
  std::vector<kit::Column> columns;
  columns.push_back({.heading = tx("Night"),
                     .value = [row](const kit::Record& r) { return kit::Value(night_date_text(row(r).night_date)); }});
  columns.push_back({.heading = tx("Window"),
                     .value = [row](const kit::Record& r) { return kit::Value(whole(row(r).window_minutes) + " min"); },
                     .align = Qt::AlignRight | Qt::AlignVCenter});
  // The time zone comes from the site selected when the cell is read, not from the row. Without a
  // selected site the times are formatted without a zone.
  columns.push_back({.heading = tx("When"), .value = [this, row](const kit::Record& r) {
                       const std::optional<planner::SiteChoice> site = entry_data<planner::SiteChoice>(schedule_site_);
                       return kit::Value(planner::segments_text(row(r).window_segments,
                                                                site ? site->timezone : std::nullopt));
                     }});
  schedule_window_model_ = new kit::RecordTableModel(std::move(columns), {}, {}, {}, this);
  // Rows keep the order of the night's opportunities. The flexible column is given by position,
  // where 2 is "When", so a column inserted before it needs a new number here.
  schedule_window_table_ = kit::make_table(schedule_window_model_, {.sortable = false, .flex_column = 2});
  schedule_window_empty_ =
      new kit::EmptyState(tx("No filter windows calculated"),
                          tx("Choose a project filter and build the roadmap to compare its exposure windows."), nullptr,
                          QStringLiteral("\u25c7"));
  // The stack pairs the table with its empty state, which is why each set_records() call here is
  // followed by sync().
  schedule_window_stack_ = new kit::TableStack(schedule_window_table_, schedule_window_empty_);
  column->addWidget(schedule_window_stack_, 1);

  // Comes last because it uses the lists, the gate, the summary and the action button together.
  refresh_schedule_gate();
  return tab_scroll(body);
}

// Clears the values before the range moves, so the old year's colours are not carried into the new
// one. If 2025 is the current year, showing 2025 selects today, while showing 2026 selects the
// first day of its range.
void PlannerPage::reset_schedule_heatmap() {
  const auto [first, last] = MonthIslandHeatmap::year_range(schedule_year_);
  schedule_heatmap_->clear_values();
  show_range(*schedule_heatmap_, first, last);
  const QDate today = QDate::currentDate();
  schedule_heatmap_->select_date(schedule_year_ == today.year() ? today : first);
}

void PlannerPage::invalidate_schedule() {
  // While a run's thread is held nothing is cleared. A caller that must not keep the run's result
  // has to call drop_schedule_run() as well.
  if (schedule_thread_) return;
  // Result, selected night, table and heatmap are cleared together, so the table never lists
  // windows of a result that is gone.
  schedule_result_.reset();
  schedule_selected_date_.reset();
  schedule_window_model_->set_records({});
  schedule_window_stack_->sync();
  reset_schedule_heatmap();
  if (project_plan_)
    schedule_summary_->setText(tx("Planning inputs changed. Build the roadmap again for current geometry."));
  else
    show_schedule_prompt();
}

// Names only the first thing still needed, in the order target, site, filter: with neither target
// nor filter chosen, the reason asks for the target. An empty reason means the action is not
// blocked.
void PlannerPage::refresh_schedule_gate() {
  QString reason;
  if (schedule_matches_->currentIndex() < 0)
    reason = tx("Choose a target for the roadmap.");
  else if (schedule_site_->currentIndex() < 0)
    reason = tx("Choose a site with known sky brightness.");
  else if (schedule_filter_->currentIndex() < 0)
    reason = tx("Choose described equipment or a filter.");
  // Stored before the prompt is refreshed below, because show_schedule_prompt() picks its wording
  // from this member.
  schedule_gate_reason_ = reason;
  // This acts on the same button that a pending cancel keeps disabled, so the cancel check has to
  // come after it.
  schedule_gate_->set_blocked(reason);
  // Only a prompt follows the inputs; a result, refusal or error stays until the next run.
  if (schedule_summary_->text() == schedule_prompt_) show_schedule_prompt();
  // A cancel asked for stays visible until the run's thread has ended.
  if (schedule_worker_ && schedule_worker_->cancel_requested()) schedule_action_->setEnabled(false);
}

// Writes the same text to schedule_prompt_ and to the label, and that equality is what identifies
// the summary as a prompt. Results and errors must set the label alone, or the next gate refresh
// would overwrite them.
void PlannerPage::show_schedule_prompt() {
  schedule_prompt_ = schedule_gate_reason_.isEmpty()
                         ? tx("Target, site and filter are chosen. Build the project roadmap to colour the year "
                              "by the filter's exposure windows.")
                         : tx("Choose a target, site and filter to build the annual roadmap.");
  schedule_summary_->setText(schedule_prompt_);
}

void PlannerPage::schedule_selected(const QDate& date) {
  // Days outside the result are ignored and the earlier selection stays. A night within the result
  // but without any window is accepted, and its table is simply empty.
  if (!schedule_result_ || !night_of(*schedule_result_, date)) return;
  schedule_selected_date_ = date;
  schedule_heatmap_->select_date(date);
  refresh_schedule_view();
}

// Rebuilds the table and summary from the stored result and the selected date, so both have to be
// set before the call.
void PlannerPage::refresh_schedule_view() {
  const project_schedule::NightRoadmap* night =
      schedule_result_ && schedule_selected_date_ ? night_of(*schedule_result_, *schedule_selected_date_) : nullptr;
  // Covers no result, no selected date and a date outside the result. Only the table is emptied;
  // the summary keeps its text.
  if (!night) {
    schedule_window_model_->set_records({});
    schedule_window_stack_->sync();
    return;
  }
  // Applies the same above-zero test as window_minutes(), so a night counted as usable has at
  // least one row and any other night has none.
  std::vector<kit::Record> rows;
  for (const project_schedule::GoalOpportunity& opportunity : night->opportunities)
    if (opportunity.window_minutes > 0.0) rows.emplace_back(ScheduleWindowRow{opportunity});
  schedule_window_model_->set_records(std::move(rows));
  schedule_window_stack_->sync();
  // Counts over the whole result, not just the selected night: 120 nights with a window out of 365
  // give 120, whichever night is selected.
  const auto usable = std::count_if(schedule_result_->nights.begin(), schedule_result_->nights.end(),
                                    [](const project_schedule::NightRoadmap& n) { return window_minutes(n) > 0.0; });
  schedule_summary_->setText(usable_nights_text(schedule_filter_->currentText(), usable,
                                                static_cast<int64_t>(schedule_result_->nights.size()),
                                                night_date_text(night->night_date)));
}

// The sentence holds two counts, but translate() handles only one, so the usable nights go in as
// %n and the total arrives as ready-made text. %n is replaced before the braces are filled, so a
// filter label that happens to contain %n stays as it is.
QString usable_nights_text(const QString& filter, int64_t usable, int64_t total, const QString& date) {
  return window::fill(
      QCoreApplication::translate(PLANNER_CONTEXT, "{filter}: %n of {nights} offer an exposure window. Selected: {date}.",
                                  nullptr, static_cast<int>(usable)),
      {{QStringLiteral("filter"), filter},
       {QStringLiteral("nights"), qtext(plurals::nights_after_preposition(total))},
       {QStringLiteral("date"), date}});
}

}  // namespace corvane::ui::planning
