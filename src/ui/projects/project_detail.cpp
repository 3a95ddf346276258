/*
 * Runs the project dossier: a header with actions, rating and status above a set of tabs, the
 * first of which is a dashboard. show_project stores the id and calls reload, which reads what the
 * tabs need inside one session call, moves it into members and then renders the header and tabs
 * from them. Actions such as rename or merge write in a session call and announce the outcome
 * through signals; most then reload the page. The dashboard reads nothing itself: it draws what
 * render receives and asks for other tabs or nights by signal. Two facts, mosaic_ and talix_,
 * decide which tabs are offered, so they must be current before apply_tabs runs.
 */
#include "ui/projects/project_detail.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "db/features.hpp"
#include "db/session.hpp"
#include "domain/assessment/quality.hpp"
#include "domain/calibration/measure_frames.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_split.hpp"
#include "domain/projects/project_state.hpp"
#include "domain/projects/project_summaries.hpp"
#include "domain/reference/filter_suggestions.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/target_field.hpp"
#include "ui/kit/modal.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_capture.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_frames.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_panels.hpp"
#include "ui/projects/project_pixel_quality.hpp"
#include "ui/stacking/stacking_plan_panel.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/projects/project_rename_dialog.hpp"
#include "ui/projects/project_split_dialog.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::ui::projects {

namespace {

constexpr const char* CONTEXT = "ProjectDetailPage";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }
// The count fills %n and selects the plural form in the translation. It is narrowed to int because
// QCoreApplication::translate takes an int there.
QString tx(const char* source, int64_t count) {
  return QCoreApplication::translate(CONTEXT, source, nullptr, static_cast<int>(count));
}
QString q(const std::string& text) { return QString::fromStdString(text); }

// A local static, so the logger is made on first use and not during the start-up of other static
// objects.
const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.projects");
  return instance;
}

// One tab: its label, the object name of its scroll area and the least height in pixels of the
// panel inside it. The overview has a floor of 0 because it sits in its scroll area without a
// TabPanel.
struct TabRow {
  ProjectTab tab;
  const char* label;
  const char* object_name;
  int floor;  // 0: none
};

// The order of the rows is the order of the tabs on screen, and the constructor fills pages_ and
// panels_ in it. The overview stands first and is offered in any state, which is why index 0 can
// be used to return to it.
const std::array<TabRow, PROJECT_TAB_COUNT>& tab_table() {
  static const std::array<TabRow, PROJECT_TAB_COUNT> table = {{
      {ProjectTab::OVERVIEW, QT_TRANSLATE_NOOP("ProjectDetailPage", "Project overview"), "projectOverviewScroll", 0},
      {ProjectTab::PANELS, QT_TRANSLATE_NOOP("ProjectDetailPage", "Panels"), "projectPanelsPage", 320},
      {ProjectTab::FIELD, QT_TRANSLATE_NOOP("ProjectDetailPage", "Target and field"), "projectFieldScroll", 620},
      {ProjectTab::NIGHTS, QT_TRANSLATE_NOOP("ProjectDetailPage", "Nights"), "projectNightsScroll", 760},
      {ProjectTab::CAPTURE, QT_TRANSLATE_NOOP("ProjectDetailPage", "Capture"), "projectCaptureScroll", 620},
      {ProjectTab::ANALYSIS, QT_TRANSLATE_NOOP("ProjectDetailPage", "Analysis"), "projectAnalysisScroll", 640},
      {ProjectTab::STACKING, QT_TRANSLATE_NOOP("ProjectDetailPage", "Stacking plan"), "projectStackingScroll", 760},
      {ProjectTab::FRAMES, QT_TRANSLATE_NOOP("ProjectDetailPage", "Frames"), "projectFramesScroll", 560},
  }};
  return table;
}

QPushButton* quiet_action(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("component", QStringLiteral("quiet-action"));
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  return button;
}

QString percent(double fraction) { return whole_percent(fraction); }
QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// Plain text, so a name containing angle brackets is shown as typed and not read as markup. The
// object name lets a style sheet address the label.
QLabel* named_label(const QString& text, const char* object_name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(object_name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* role_label(const QString& text, const char* role, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QLatin1String(role));
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A wrapped label that keeps the height of its lines at its width.
QLabel* wrapping(const char* role, QWidget* parent) {
  auto* label = new kit::WrappingLabel(QString(), parent);
  // Null leaves the role property unset, as for the context values, which are given an object name
  // instead.
  if (role != nullptr) label->setProperty("role", QLatin1String(role));
  return label;
}

// Joins a fixed sentence, a blank line and the description of the exception. It promises that
// nothing was changed, so use it only where the write failed as a whole.
QString failure_text(const std::exception& error) {
  return tx("Nothing was changed. The details are in the log.") + QStringLiteral("\n\n") +
         q(db::describe(error));
}

}  // namespace

TabPanel::TabPanel(int floor, QWidget* parent) : QFrame(parent), floor_(floor) {
  setObjectName(QStringLiteral("projectPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
}

// Raises the height to the floor but does not lower it: with a floor of 620, content that needs
// 400 reports 620 and content that needs 900 still reports 900. Inside a resizable scroll area
// this makes a short window scroll instead of squeezing the tab.
QSize TabPanel::minimumSizeHint() const {
  QSize hint = QFrame::minimumSizeHint();
  hint.setHeight(std::max(hint.height(), floor_));
  return hint;
}

// Overview ------------------------------------------------------------------------------------

ProjectOverview::ProjectOverview(QWidget* parent) : QWidget(parent) {
  // The constructor only arranges widgets and placeholders. Figures arrive with render, and the
  // parts that depend on the talix setting are switched by set_talix_enabled.
  setObjectName(QStringLiteral("projectDashboard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(16);

  auto* hero = new QFrame(this);
  hero->setObjectName(QStringLiteral("projectHero"));
  auto* hero_column = new QVBoxLayout(hero);
  hero_column->setContentsMargins(0, 0, 0, 0);
  hero_split = new QSplitter(Qt::Horizontal, hero);
  hero_split->setObjectName(QStringLiteral("projectHeroSplit"));
  hero_column->addWidget(hero_split);

  auto* visual = new QWidget(hero_split);
  visual->setObjectName(QStringLiteral("projectHeroVisual"));
  auto* visual_column = new QVBoxLayout(visual);
  visual_column->setContentsMargins(12, 12, 12, 12);
  visual_column->setSpacing(8);
  auto* heading = new QHBoxLayout();
  heading->addWidget(named_label(tx("Sky preview"), "projectHeroCaption", visual));
  sky_status = role_label(QString(), "muted", visual);
  sky_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  heading->addWidget(sky_status, 1);
  visual_column->addLayout(heading);
  preview = new field::FieldPreview(visual, false);
  preview->setObjectName(QStringLiteral("projectOverviewFieldPreview"));
  preview->setMinimumHeight(310);
  visual_column->addWidget(preview, 1);
  // The preview writes its own state into this label, so render must set its text about an
  // incomplete field after it has called the preview.
  connect(preview, &field::FieldPreview::statusChanged, sky_status, &QLabel::setText);
  open_field_button = quiet_action(tx("Open target and image field"), QString(), visual);
  visual_column->addWidget(open_field_button, 0, Qt::AlignRight);
  connect(open_field_button, &QPushButton::clicked, this, [this] { emit tab_requested(ProjectTab::FIELD); });

  auto* summary = new QWidget(hero_split);
  summary->setObjectName(QStringLiteral("projectHeroSummary"));
  auto* summary_column = new QVBoxLayout(summary);
  summary_column->setContentsMargins(16, 16, 16, 16);
  summary_column->setSpacing(8);
  eyebrow = named_label(QString(), "projectHeroEyebrow", summary);
  value = named_label(QString(), "projectHeroValue", summary);
  value_detail = wrapping("muted", summary);
  progress = new QProgressBar(summary);
  progress->setObjectName(QStringLiteral("projectIntegrationProgress"));
  // Counted in thousandths, so the short bar moves in steps finer than one percent. Both hero
  // variants scale their fraction by 1000 to fit.
  progress->setRange(0, 1000);
  progress->setTextVisible(false);
  progress->setFixedHeight(8);
  // The casts give the members of the braced list one common type; without them the loop over
  // mixed pointer types would not compile.
  for (QWidget* part : {static_cast<QWidget*>(eyebrow), static_cast<QWidget*>(value),
                        static_cast<QWidget*>(value_detail), static_cast<QWidget*>(progress)})
    summary_column->addWidget(part);
  auto* fact_grid = new QGridLayout();
  fact_grid->setContentsMargins(0, 16, 0, 0);
  fact_grid->setHorizontalSpacing(16);
  fact_grid->setVerticalSpacing(2);
  const std::array<const char*, 3> captions = {QT_TRANSLATE_NOOP("ProjectDetailPage", "Nights"),
                                               QT_TRANSLATE_NOOP("ProjectDetailPage", "Last capture"),
                                               QT_TRANSLATE_NOOP("ProjectDetailPage", "Raw lights")};
  for (int i = 0; i < 3; ++i) {
    fact_grid->addWidget(named_label(tx(captions[static_cast<size_t>(i)]).toUpper(), "projectHeroFactLabel", summary), 0, i);
    facts[static_cast<size_t>(i)] = named_label(QString(), "projectHeroFactValue", summary);
    fact_grid->addWidget(facts[static_cast<size_t>(i)], 1, i);
    fact_grid->setColumnStretch(i, 1);
  }
  summary_column->addLayout(fact_grid);
  auto* rule = new QFrame(summary);
  rule->setObjectName(QStringLiteral("projectHeroDivider"));
  rule->setFrameShape(QFrame::HLine);
  summary_column->addWidget(rule);
  identity = wrapping("strong", summary);
  summary_column->addWidget(identity);
  breakdown_caption = named_label(QString(), "projectHeroFactLabel", summary);
  summary_column->addWidget(breakdown_caption);
  breakdown_grid_ = new QGridLayout();
  breakdown_grid_->setContentsMargins(0, 0, 0, 0);
  breakdown_grid_->setHorizontalSpacing(16);
  breakdown_grid_->setVerticalSpacing(4);
  // The name column takes the spare width, which pushes the durations to the right edge.
  breakdown_grid_->setColumnStretch(0, 1);
  summary_column->addLayout(breakdown_grid_);
  auto* goal_row = new QHBoxLayout();
  goal = wrapping("strong", summary);
  // Hidden until set_goal receives a text, so a project without a goal leaves no empty line.
  goal->hide();
  goal_row->addWidget(goal, 1);
  open_analysis_button = quiet_action(tx("Open analysis"), QString(), summary);
  goal_row->addWidget(open_analysis_button, 0, Qt::AlignRight | Qt::AlignBottom);
  connect(open_analysis_button, &QPushButton::clicked, this, [this] { emit tab_requested(ProjectTab::ANALYSIS); });
  summary_column->addLayout(goal_row);
  summary_column->addStretch(1);
  hero_split->addWidget(visual);
  hero_split->addWidget(summary);
  hero_split->setStretchFactor(0, 6);
  hero_split->setStretchFactor(1, 4);
  hero_split->setSizes({620, 400});
  column->addWidget(hero);

  lower_split = new QSplitter(Qt::Horizontal, this);
  lower_split->setObjectName(QStringLiteral("projectOverviewLower"));
  auto* history = new QFrame(lower_split);
  history->setObjectName(QStringLiteral("projectOverviewPanel"));
  auto* history_column = new QVBoxLayout(history);
  history_column->setContentsMargins(12, 12, 12, 12);
  history_column->setSpacing(8);
  auto* history_heading = new QHBoxLayout();
  history_heading->addWidget(new kit::SectionHeader(tx("Observing history"), history), 1);
  all_nights_button = quiet_action(tx("All nights"), QString(), history);
  history_heading->addWidget(all_nights_button, 0, Qt::AlignVCenter);
  connect(all_nights_button, &QPushButton::clicked, this, [this] { emit tab_requested(ProjectTab::NIGHTS); });
  history_column->addLayout(history_heading);
  history_hint = wrapping("muted", history);
  history_column->addWidget(history_hint);
  timeline = new ProjectNightTimeline(history);
  history_column->addWidget(timeline, 1);
  connect(timeline, &ProjectNightTimeline::session_activated, this, &ProjectOverview::night_requested);

  auto* context = new QFrame(lower_split);
  context->setObjectName(QStringLiteral("projectOverviewPanel"));
  auto* context_column = new QVBoxLayout(context);
  context_column->setContentsMargins(16, 12, 16, 16);
  context_column->setSpacing(12);
  context_column->addWidget(new kit::SectionHeader(tx("Project context"), context));
  const std::array<const char*, 4> context_captions = {
      QT_TRANSLATE_NOOP("ProjectDetailPage", "Setup"), QT_TRANSLATE_NOOP("ProjectDetailPage", "Location"),
      QT_TRANSLATE_NOOP("ProjectDetailPage", "Period"), QT_TRANSLATE_NOOP("ProjectDetailPage", "Raw data")};
  // Captions and context_values share their index: setup, location, period, raw data.
  // render_context writes by these positions, so reorder both together.
  for (size_t i = 0; i < context_captions.size(); ++i) {
    auto* pair = new QVBoxLayout();
    pair->setSpacing(2);
    pair->addWidget(named_label(tx(context_captions[i]).toUpper(), "projectContextLabel", context));
    context_values[i] = wrapping(nullptr, context);
    context_values[i]->setObjectName(QStringLiteral("projectContextValue"));
    context_values[i]->setText(QStringLiteral("-"));
    pair->addWidget(context_values[i]);
    context_column->addLayout(pair);
  }
  context_column->addStretch(1);
  lower_split->addWidget(history);
  lower_split->addWidget(context);
  lower_split->setStretchFactor(0, 7);
  lower_split->setStretchFactor(1, 3);
  lower_split->setSizes({700, 300});
  column->addWidget(lower_split);
  column->addStretch(1);
  // An empty breakdown puts the "No light frames yet" line in place before the first project is
  // rendered.
  set_breakdown(tx("Integration by filter"), {});
}

// Switches visibility and wording, and stores the flag for the next render. The figures already on
// screen are not recomputed here, so the page reloads after a change.
void ProjectOverview::set_talix_enabled(bool enabled) {
  talix_ = enabled;
  open_analysis_button->setVisible(enabled);
  progress->setVisible(enabled);
  history_hint->setText(enabled ? tx("Usable integration in blue; recorded time still excluded or undecided in grey.")
                                : tx("Recorded integration per night, longest night full width."));
  timeline->set_talix_enabled(enabled);
}

// Can be called again and again: the fields of the previous project are overwritten or cleared,
// whichever of the two heroes drew them.
void ProjectOverview::render(const project_detail::ProjectDetail& detail,
                             const std::optional<field_of_view::Framing>& framing,
                             const std::optional<mosaic::MosaicSummary>& mosaic) {
  preview->show_field(framing, tx("This project has no framing to draw."));
  // A framing that lacks its field or its centre cannot be placed on the sky. This comes after
  // show_field so that a status the preview sends during that call does not replace the text.
  if (!framing || !framing->has_field() || !framing->centre) sky_status->setText(tx("Image field incomplete"));
  // A mosaic without any panels falls through to the ordinary hero, since there is no thinnest or
  // deepest panel to compare.
  if (mosaic && !mosaic->panels.empty())
    render_mosaic_hero(*mosaic);
  else
    render_hero(detail, framing);
  timeline->set_records(detail.project_nights);
  render_context(detail, mosaic);
}

// Draws a single project. With talix_ on, the headline is the usable time and the bar shows its
// share of the recorded time; with it off, the headline is the recorded time and the detail line
// is hidden.
void ProjectOverview::render_hero(const project_detail::ProjectDetail& d,
                                  const std::optional<field_of_view::Framing>& framing) {
  if (talix_) {
    eyebrow->setText(tx("Usable integration").toUpper());
    value->setText(duration(d.seconds_usable));
    value_detail->setText(
        tx("%1 recorded · %2 usable").arg(duration(d.seconds_total), percent(d.usable_fraction())));
    // A usable fraction of 0.6234 becomes 623 of 1000.
    progress->setValue(static_cast<int>(round_half_even(d.usable_fraction() * 1000.0)));
  } else {
    eyebrow->setText(tx("Integration").toUpper());
    value->setText(duration(d.seconds_total));
    value_detail->clear();
  }
  value_detail->setVisible(talix_);
  facts[0]->setText(QString::number(d.nights));
  facts[1]->setText(night_date_text(d.last_night));
  facts[2]->setText(QString::number(d.lights));

  QStringList names;
  if (framing) {
    const auto& t = framing->target;
    // Goes from the most familiar name to the object type and skips blanks and repeats. With a
    // catalogue id of "M 31" and the same text as target name, "M 31" is listed once.
    for (const std::optional<std::string>& part :
         {t.common_name, t.catalog_id, std::optional<std::string>(t.name), t.object_type})
      if (part && !part->empty() && !names.contains(q(*part))) names << q(*part);
  }
  identity->setText(names.isEmpty() ? tx("Target identity has not been resolved yet.")
                                    : names.join(QStringLiteral(" \u00b7 ")));

  // Sorts a copy because the detail is shared with the other tabs and const here. The sort is
  // stable, so filters with equal order keys keep the order the detail gave them.
  std::vector<project_detail::FilterAnalysis> filters = d.filters;
  std::stable_sort(filters.begin(), filters.end(), [](const auto& a, const auto& b) {
    return filter_suggestions::filter_order_key(a.filter_name) < filter_suggestions::filter_order_key(b.filter_name);
  });
  std::vector<std::array<QString, 3>> rows;
  // The third text stays empty while talix_ is off, and set_breakdown takes that as the sign to
  // leave out the usable column.
  for (const auto& filter : filters)
    rows.push_back({q(filter.filter_name), duration(filter.seconds_total),
                    talix_ ? duration(filter.seconds_usable) : QString()});
  set_breakdown(tx("Integration by filter"), rows);

  // The test for an empty list comes first, so a project with no goals is not announced as a
  // complete plan with 0 goals reached.
  if (!d.capture_goals.empty() && d.capture_plan_complete()) {
    set_goal(QCoreApplication::translate(CONTEXT, "Capture plan complete · %n goals reached", nullptr,
                                         static_cast<int>(d.capture_goals.size())));
  } else if (const auto gap = d.capture_gap()) {
    // A goal can be short in time or in frames. Time is shown when any is left; otherwise the
    // missing frames are, with 0 if no frame count is known.
    const double seconds = gap->remaining_seconds();
    const QString remaining =
        seconds > 0.0 ? duration(seconds) : q(plurals::frames(gap->remaining_frames().value_or(0)));
    // All three texts go into one arg call, which replaces the marks in a single pass. Chained
    // calls would also replace a "%2" that happens to stand in a goal's label.
    set_goal(tx("Next: %1 · %2 remaining · %3").arg(q(gap->label), remaining, percent(gap->progress_fraction())));
  } else {
    set_goal({});
  }
}

// Draws a mosaic by its weakest part: the headline is the integration of the thinnest panel, and
// the sum over all panels appears only in the detail line. The facts below count the whole mosaic.
void ProjectOverview::render_mosaic_hero(const mosaic::MosaicSummary& m) {
  eyebrow->setText(tx("Mosaic integration").toUpper());
  value->setText(duration(m.integration_seconds()));
  value_detail->setText(QCoreApplication::translate(CONTEXT, "the thinnest of %n panels · %1 across all of them", nullptr,
                                                    static_cast<int>(m.panel_count()))
                            .arg(duration(m.integration_total())));
  value_detail->setVisible(true);
  const double deepest = m.deepest_seconds();
  // Compares the headline with the deepest panel, so a full bar means even panels. With 6 hours
  // against 8 hours the value is 750. Without any integration the division is skipped and the bar
  // is empty.
  progress->setValue(deepest > 0.0 ? static_cast<int>(round_half_even(m.integration_seconds() / deepest * 1000.0)) : 0);
  facts[0]->setText(QString::number(m.nights));
  facts[1]->setText(night_date_text(m.last_night()));
  facts[2]->setText(QString::number(m.lights()));
  std::vector<std::array<QString, 3>> rows;
  for (const auto& panel : m.panels)
    rows.push_back({q(panel.name()), duration(panel.integration_seconds()),
                    talix_ ? duration(panel.usable_seconds()) : QString()});
  set_breakdown(tx("Integration by panel"), rows);
  // Clears a goal line that an ordinary project may have left behind.
  set_goal({});
  identity->setText(tx("A mosaic has no single pointing. Its panels each have one."));
}

// Rebuilds the grid from scratch. Each row holds a name, the recorded time and the usable time,
// the last of which may be empty. The rows are also kept as plain text for breakdown().
void ProjectOverview::set_breakdown(const QString& caption, const std::vector<std::array<QString, 3>>& rows) {
  breakdown_caption->setText(caption.toUpper());
  for (QWidget* widget : breakdown_widgets_) {
    // The layout does not own the labels, so each one is taken out of the grid and deleted. The
    // list is cleared right after, before new labels go in, or the next call would delete the same
    // pointers twice.
    breakdown_grid_->removeWidget(widget);
    delete widget;
  }
  breakdown_widgets_.clear();
  breakdown_ = rows;
  // The new labels become children of the summary panel, so Qt removes them with it if no further
  // call does.
  QWidget* host = breakdown_caption->parentWidget();
  if (rows.empty()) {
    QLabel* none = role_label(tx("No light frames yet"), "muted", host);
    // Spans all three columns so that the sentence is not confined to the name column.
    breakdown_grid_->addWidget(none, 0, 0, 1, 3);
    breakdown_widgets_.push_back(none);
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    QLabel* name = role_label(rows[i][0], "strong", host);
    breakdown_grid_->addWidget(name, row, 0);
    auto* recorded = new QLabel(rows[i][1], host);
    recorded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    breakdown_grid_->addWidget(recorded, row, 1);
    breakdown_widgets_.insert(breakdown_widgets_.end(), {name, recorded});
    // Checked row by row. A row without a usable time leaves its third cell free.
    if (!rows[i][2].isEmpty()) {
      QLabel* usable = role_label(tx("%1 usable").arg(rows[i][2]), "muted", host);
      usable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      breakdown_grid_->addWidget(usable, row, 2);
      breakdown_widgets_.push_back(usable);
    }
  }
}

std::vector<std::array<QString, 3>> ProjectOverview::breakdown() const { return breakdown_; }

// The one place that shows or hides the goal line, so its text and its visibility cannot drift
// apart.
void ProjectOverview::set_goal(const QString& text) {
  goal->setText(text);
  goal->setVisible(!text.isEmpty());
}

// Collects the setups from the nights, taking the instrument where a night has no setup name, and
// lists each name once. Three nights named "A", "A" and unnamed with instrument "B" give the two
// lines "A" and "B".
void ProjectOverview::render_context(const project_detail::ProjectDetail& d,
                                     const std::optional<mosaic::MosaicSummary>& mosaic) {
  QStringList setups;
  for (const auto& night : d.project_nights) {
    const auto& name = night.setup_name && !night.setup_name->empty() ? night.setup_name : night.instrument;
    if (name && !name->empty() && !setups.contains(q(*name))) setups << q(*name);
  }
  // The project's equipment list is used only when no night gave a name, so it does not add
  // entries beside the setups of the nights.
  if (setups.isEmpty())
    for (const auto& rig : d.equipment)
      if (!setups.contains(q(rig))) setups << q(rig);
  QStringList sites;
  for (const auto& site : d.sites) sites << q(site);
  context_values[0]->setText(setups.isEmpty() ? QStringLiteral("-") : setups.join(QLatin1Char('\n')));
  context_values[1]->setText(sites.isEmpty() ? QStringLiteral("-") : sites.join(QLatin1Char('\n')));
  context_values[2]->setText(q(d.period()));
  // For a mosaic the size comes from the mosaic summary and not from this project's own detail.
  context_values[3]->setText(q(quantities::format_bytes(mosaic ? mosaic->total_bytes() : d.total_bytes)));
}

// Stacks the two halves of both splitters when the page is narrower than NARROW and puts them side
// by side otherwise. It returns early while the mode is unchanged, so positions the user dragged
// survive a resize that does not cross the limit.
void ProjectOverview::adapt(int width) {
  const bool narrow = width < NARROW;
  if (narrow_ == narrow) return;
  narrow_ = narrow;
  const Qt::Orientation orientation = narrow ? Qt::Vertical : Qt::Horizontal;
  hero_split->setOrientation(orientation);
  lower_split->setOrientation(orientation);
  // The old sizes were widths and become heights after the turn, or the reverse, so fresh ones are
  // set for the new direction.
  hero_split->setSizes(narrow ? QList<int>{380, 250} : QList<int>{620, 400});
  lower_split->setSizes(narrow ? QList<int>{360, 260} : QList<int>{700, 300});
}

// Dossier -------------------------------------------------------------------------------------

template <class F>
auto ProjectDetailPage::in_session(F&& fn) {
  // Uses the engine given to the constructor if there is one, and otherwise the scope that needs
  // no engine. The result of fn is returned, which lets callers build plain values inside the
  // session and render them after it has ended.
  return engine_ ? db::session_scope(engine_, std::forward<F>(fn)) : db::session_scope(std::forward<F>(fn));
}

// Builds the header, one page per row of the tab table and the content of the tabs, and connects
// their signals. No project is shown yet, so the actions start disabled or hidden until reload has
// found one.
ProjectDetailPage::ProjectDetailPage(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : QWidget(parent), work(new kit::WorkReporter(this)), engine_(std::move(engine)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* shell = new QFrame(this);
  shell->setObjectName(QStringLiteral("projectHeaderShell"));
  auto* strip = new QHBoxLayout(shell);
  strip->setContentsMargins(24, 12, 24, 12);
  strip->setSpacing(12);
  browser_toggle = new QToolButton(shell);
  browser_toggle->setText(QStringLiteral("\u203a"));
  browser_toggle->setProperty("component", QStringLiteral("context-toggle"));
  browser_toggle->setFixedSize(32, 32);
  browser_toggle->setToolTip(tx("Show project list"));
  browser_toggle->setAccessibleName(tx("Show project list"));
  connect(browser_toggle, &QToolButton::clicked, this, &ProjectDetailPage::browser_toggle_requested);
  strip->addWidget(browser_toggle, 0, Qt::AlignVCenter);

  header_grid_ = new QGridLayout();
  header_grid_->setHorizontalSpacing(12);
  header_grid_->setVerticalSpacing(8);
  header = new kit::PageHeader(QString(), QString(), shell, tx("Project"));
  header->title->setTextFormat(Qt::PlainText);
  // Stays hidden until render_header has a subtitle to put there.
  header->description->setVisible(false);
  technique_strip = new QWidget(header);
  technique_strip->setObjectName(QStringLiteral("projectHeaderTechniques"));
  technique_row_ = new QHBoxLayout(technique_strip);
  technique_row_->setContentsMargins(0, 0, 0, 0);
  technique_row_->setSpacing(4);
  technique_strip->setVisible(false);
  header->add_title_widget(technique_strip);
  header_grid_->addWidget(header, 0, 0, Qt::AlignVCenter);
  header_grid_->setColumnStretch(0, 1);
  actions_ = new QWidget(shell);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  rename_button = quiet_action(tx("Rename\u2026"), tx("Give this project another name"), actions_);
  merge_button = quiet_action(tx("Merge\u2026"), tx("Merge this project with another one"), actions_);
  separate_button =
      quiet_action(tx("Separate\u2026"), tx("Take back a merge, or move nights into a project of their own"), actions_);
  // Has no text yet because its meaning depends on the project: render_mosaic_role labels it for
  // dissolving or for leaving a mosaic, and hides it for other projects.
  mosaic_button = quiet_action(QString(), QString(), actions_);
  mosaic_button->setVisible(false);
  for (QPushButton* button : {rename_button, merge_button, separate_button}) button->setEnabled(false);
  for (QPushButton* button : {rename_button, merge_button, separate_button, mosaic_button}) {
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  // Rating and status sit in a widget of their own, apart from the buttons, so that place_actions
  // can move the two groups separately.
  marks_ = new QWidget(shell);
  auto* marks_row = new QHBoxLayout(marks_);
  marks_row->setContentsMargins(0, 0, 0, 0);
  marks_row->setSpacing(12);
  stars = new kit::StarRating(marks_);
  stars->setToolTip(tx("Project rating"));
  stars->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  marks_row->addWidget(stars, 0, Qt::AlignVCenter);
  status_selector = new ProjectStatusSelector(marks_);
  status_selector->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  marks_row->addWidget(status_selector, 0, Qt::AlignVCenter);
  header_grid_->addWidget(actions_, 0, 1, Qt::AlignVCenter);
  header_grid_->addWidget(marks_, 0, 2, Qt::AlignVCenter);
  strip->addLayout(header_grid_, 1);
  outer->addWidget(shell);

  connect(rename_button, &QPushButton::clicked, this, &ProjectDetailPage::rename_project);
  connect(merge_button, &QPushButton::clicked, this, &ProjectDetailPage::merge_projects);
  connect(separate_button, &QPushButton::clicked, this, &ProjectDetailPage::separate_project);
  connect(mosaic_button, &QPushButton::clicked, this, &ProjectDetailPage::ungroup_mosaic);
  connect(stars, &kit::StarRating::changed, this, &ProjectDetailPage::set_rating);
  connect(status_selector, &ProjectStatusSelector::changed, this, &ProjectDetailPage::set_status);

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("projectTabs"));
  tabs->setDocumentMode(true);
  tabs->tabBar()->setAutoHide(false);
  tabs->tabBar()->setDrawBase(false);
  tabs->tabBar()->setExpanding(true);
  outer->addWidget(tabs, 1);

  // A page is made for each row, offered or not, and none is added to the tab bar here. apply_tabs
  // does that, so a tab that comes and goes keeps its widget and its state.
  for (const TabRow& row_of : tab_table()) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QLatin1String(row_of.object_name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (row_of.tab == ProjectTab::OVERVIEW) {
      overview_ = new ProjectOverview();
      scroll->setWidget(overview_);
      // A placeholder for the overview, which has no TabPanel. It keeps the positions in panels_
      // equal to those in pages_.
      panels_.push_back(nullptr);
    } else {
      auto* body = new QWidget();
      body->setObjectName(QStringLiteral("projectTabBody"));
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(24, 16, 24, 24);
      auto* panel = new TabPanel(row_of.floor, body);
      column->addWidget(panel);
      column->addStretch(1);
      scroll->setWidget(body);
      panels_.push_back(panel);
    }
    // The page is a child of this widget but in no layout, so if left visible it would be drawn
    // over the header's corner.
    scroll->hide();
    pages_.push_back(scroll);
  }
  field_panel_ = new field::TargetFieldPanel(tab_panel(ProjectTab::FIELD));
  tab_panel(ProjectTab::FIELD)->content()->addWidget(field_panel_);
  connect(field_panel_, &field::TargetFieldPanel::changed, this, &ProjectDetailPage::changed);
  panels_tab_ = new ProjectPanels(tab_panel(ProjectTab::PANELS));
  tab_panel(ProjectTab::PANELS)->content()->addWidget(panels_tab_);
  // Opening a panel switches this same page to the panel's project.
  connect(panels_tab_, &ProjectPanels::panel_activated, this, [this](qint64 id) { show_project(id); });
  nights_tab_ = new ProjectNights(work, tab_panel(ProjectTab::NIGHTS), engine_);
  tab_panel(ProjectTab::NIGHTS)->content()->addWidget(nights_tab_);
  // The nights tab also runs the assessments requested elsewhere on the page, so their results
  // come back through this one connection.
  connect(nights_tab_, &ProjectNights::assessed, this, &ProjectDetailPage::assessment_finished);
  connect(nights_tab_, &ProjectNights::filters_requested, this,
          [this] { emit section_requested(QStringLiteral("filters")); });
  connect(overview_, &ProjectOverview::tab_requested, this, &ProjectDetailPage::show_tab);
  connect(overview_, &ProjectOverview::night_requested, this, [this](qint64 id) { open_night(id); });
  capture_tab_ = new ProjectCapturePanel(tab_panel(ProjectTab::CAPTURE));
  tab_panel(ProjectTab::CAPTURE)->content()->addWidget(capture_tab_);
  connect(capture_tab_, &ProjectCapturePanel::goals_saved, this, &ProjectDetailPage::save_capture_goals);
  connect(capture_tab_, &ProjectCapturePanel::calibration_requested, this,
          [this] { emit section_requested(QStringLiteral("calibration")); });
  analysis_tab_ = new ProjectAnalysisPanel(tab_panel(ProjectTab::ANALYSIS));
  tab_panel(ProjectTab::ANALYSIS)->content()->addWidget(analysis_tab_);
  connect(analysis_tab_, &ProjectAnalysisPanel::frames_requested, this, [this] { show_tab(ProjectTab::FRAMES); });
  connect(analysis_tab_, &ProjectAnalysisPanel::session_requested, this, [this](qint64 id) { open_night(id); });
  connect(analysis_tab_, &ProjectAnalysisPanel::goals_saved, this, &ProjectDetailPage::save_capture_goals);
  connect(analysis_tab_, &ProjectAnalysisPanel::planning_requested, this, &ProjectDetailPage::request_planning);
  connect(analysis_tab_, &ProjectAnalysisPanel::parameter_requested, this, &ProjectDetailPage::open_parameter_surface);
  connect(analysis_tab_, &ProjectAnalysisPanel::measure_requested, this, &ProjectDetailPage::measure_requested);
  frames_tab_ = new ProjectFramesPanel(tab_panel(ProjectTab::FRAMES), engine_);
  tab_panel(ProjectTab::FRAMES)->content()->addWidget(frames_tab_);
  // A changed verdict alters the sums on other tabs too, so the whole page is read again before
  // the change is announced.
  connect(frames_tab_, &ProjectFramesPanel::overruled, this, [this] {
    reload();
    emit changed();
  });
  connect(frames_tab_, &ProjectFramesPanel::reassessment_requested, this, &ProjectDetailPage::assess_sessions);
  connect(frames_tab_, &ProjectFramesPanel::night_requested, this, &ProjectDetailPage::show_frames_night);
  stacking_tab_ = new stacking::StackingPlanPanel(tab_panel(ProjectTab::STACKING), engine_);
  tab_panel(ProjectTab::STACKING)->content()->addWidget(stacking_tab_);
  // The stacking plan is loaded when its tab becomes current and not with each project. reload
  // covers the case in which the tab is already in front.
  connect(tabs, &QTabWidget::currentChanged, this, [this] {
    if (tabs->currentWidget() == tab_page(ProjectTab::STACKING)) stacking_tab_->ensure_loaded();
  });

  // Comes last because apply_talix reaches into the tab widgets, which must all exist by then.
  talix_ = in_session([](db::Session& s) { return db::features::talix_enabled(s); });
  apply_talix();
}

// An ordinary project has Capture and no Panels; a mosaic has Panels and no Capture. Analysis and
// the stacking plan need talix_. An ordinary project with talix_ off therefore shows five tabs:
// overview, field, nights, capture and frames.
bool ProjectDetailPage::tab_offered(ProjectTab tab) const {
  switch (tab) {
    case ProjectTab::PANELS:
      return mosaic_.has_value();
    case ProjectTab::CAPTURE:
      return !mosaic_.has_value();
    case ProjectTab::ANALYSIS:
      return talix_;
    case ProjectTab::STACKING:
      return talix_;
    default:
      return true;
  }
}

// Rebuilds the tab bar to hold exactly the offered pages, in table order, and returns to the page
// that was in front if it is still offered.
void ProjectDetailPage::apply_tabs() {
  std::vector<QScrollArea*> offered;
  for (const TabRow& row : tab_table())
    if (tab_offered(row.tab)) offered.push_back(tab_page(row.tab));
  // Most reloads change nothing here, and leaving early spares the bar a rebuild.
  if (offered == offered_) return;
  offered_ = offered;
  QWidget* current = tabs->currentWidget();
  {
    // Without the blocker, currentChanged would fire while tabs are being removed and added, and
    // could load the stacking plan for a tab that is only passing through the front.
    const QSignalBlocker blocker(tabs);
    while (tabs->count() > 0) {
      QWidget* page = tabs->widget(0);
      // removeTab does not delete the page. It is handed back to this widget, which then owns it,
      // and hidden so that it is not painted outside the tabs.
      tabs->removeTab(0);
      page->setParent(this);
      page->hide();
    }
    for (const TabRow& row : tab_table()) {
      QScrollArea* page = tab_page(row.tab);
      if (tab_offered(row.tab)) tabs->addTab(page, tx(row.label));
    }
  }
  const int index = current != nullptr ? tabs->indexOf(current) : -1;
  tabs->setCurrentIndex(index >= 0 ? index : 0);
  // The first page added became current while signals were blocked, so selecting index 0 again
  // sends nothing. When the old page is gone, the signal is sent by hand so that listeners learn
  // of the new one.
  if (index < 0 && current != nullptr) emit tabs->currentChanged(tabs->currentIndex());
}

// Passes the flag to the tabs that change their look with it. It does not read data, so figures
// that depend on the flag need a reload.
void ProjectDetailPage::apply_talix() {
  apply_tabs();
  overview_->set_talix_enabled(talix_);
  nights_tab_->set_talix_enabled(talix_);
  frames_tab_->set_talix_enabled(talix_);
}

QWidget* ProjectDetailPage::overview_body() const { return overview_; }

void ProjectDetailPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_actions();
  overview_->adapt(width());
}

// The actions keep their size; when they leave the title too little room they move onto lines
// of their own under it (the rating and status beside the buttons or under them) rather than
// being squeezed.
void ProjectDetailPage::place_actions() {
  // The width left for the header grid: the page less the two margins of 24, the toggle of 32 and
  // the spacing of 12 behind it. A page 1000 wide leaves 908. These numbers repeat the ones set in
  // the constructor and must follow them.
  const int room = width() - 24 * 2 - 32 - 12;
  const int buttons = actions_->sizeHint().width();
  const int marks = marks_->sizeHint().width();
  struct Spot {
    int row, column;
  };
  Spot at_actions{0, 1};
  Spot at_marks{0, 2};
  // The 24 stands for the two gaps of 12 between the three columns. If the title would get less
  // than TITLE_ROOM, both groups leave its row.
  if (room < TITLE_ROOM + 24 + buttons + marks) {
    at_actions = {1, 0};
    // With a room of 600 and buttons 380 wide, marks of 200 need 592 and stay beside the buttons;
    // marks of 220 need 612 and go to a third row.
    at_marks = room >= buttons + 12 + marks ? Spot{1, 1} : Spot{2, 0};
  }
  const auto place = [this](QWidget* widget, Spot spot) {
    int row = 0, column = 0, rows = 0, columns = 0;
    header_grid_->getItemPosition(header_grid_->indexOf(widget), &row, &column, &rows, &columns);
    // Skips a widget already in its place, since this runs on each resize and moving items
    // invalidates the layout.
    if (row == spot.row && column == spot.column) return;
    header_grid_->removeWidget(widget);
    header_grid_->addWidget(widget, spot.row, spot.column, Qt::AlignLeft | Qt::AlignVCenter);
  };
  place(actions_, at_actions);
  place(marks_, at_marks);
  const bool beside = at_actions.row == 0;
  // Beside the actions the title column takes the spare width. Below it the last column does, so
  // that the buttons and marks stay together on the left.
  header_grid_->setColumnStretch(0, beside ? 1 : 0);
  header_grid_->setColumnStretch(2, beside ? 0 : 1);
  int row = 0, column = 0, rows = 0, columns = 0;
  header_grid_->getItemPosition(header_grid_->indexOf(header), &row, &column, &rows, &columns);
  // Once the actions have moved down, the title spans all three columns; otherwise it would be
  // held to the width of the buttons under it.
  const int span = beside ? 1 : 3;
  if (columns != span) {
    header_grid_->removeWidget(header);
    header_grid_->addWidget(header, 0, 0, 1, span, Qt::AlignVCenter);
  }
}

// The flag is applied before the reload, so the tabs render the new figures in the new mode.
// Without a loaded project there is nothing to read again.
void ProjectDetailPage::set_talix_enabled(bool enabled) {
  if (enabled == talix_) return;
  talix_ = enabled;
  apply_talix();
  if (detail_) reload();
}

// Stops an assessment run of the nights tab and shuts the stacking tab down.
void ProjectDetailPage::shutdown() {
  nights_tab_->stop_assessment();
  stacking_tab_->shutdown();
}

void ProjectDetailPage::open_night(int64_t session_id) {
  nights_tab_->select_night(session_id);
  show_tab(ProjectTab::NIGHTS);
}

// The nights tab runs assessments, also those asked for by the frames tab, and reports back
// through assessment_finished.
void ProjectDetailPage::assess_sessions(const std::vector<int64_t>& session_ids) {
  nights_tab_->assess_sessions(session_ids);
}

// Reloads first, so the page already shows the new verdicts when a warning or the closing message
// appears. Notes from the run are gathered in one warning, separated by blank lines.
void ProjectDetailPage::assessment_finished(const corvane::assessment::AssessmentResult& result) {
  reload();
  if (!result.notes.empty()) {
    QStringList notes;
    for (const auto& note : result.notes) notes << q(note);
    kit::show_message(this, QMessageBox::Warning, tx("The threshold does not suit the site"),
                      notes.join(QStringLiteral("\n\n")));
  }
  QString message = tx("%1 analysed").arg(q(plurals::nights(result.sessions)));
  // Lights of undescribed filters stay pending; the run says so rather than seem to do nothing.
  if (const auto skipped = result.skipped_frames.find(std::string(corvane::assessment::SKIP_FILTER));
      skipped != result.skipped_frames.end() && skipped->second > 0) {
    // Added only when frames were skipped for an undescribed filter, which gives for example "3
    // nights analysed · 12 subframes not assessed" and the reason.
    message += QStringLiteral(" · ") +
               QCoreApplication::translate(CONTEXT,
                                           "%n subframes not assessed: their filter is not described on the "
                                           "Equipment page",
                                           nullptr, static_cast<int>(skipped->second));
  }
  // Sent through the reporter by hand, with the text that was put together from the result.
  emit work->finished(message);
  emit changed();
}

// A tab that is not offered has no index in the bar, so the request is ignored and the current tab
// stays.
void ProjectDetailPage::show_tab(ProjectTab tab) {
  QScrollArea* page = tab_page(tab);
  if (tabs->indexOf(page) >= 0) tabs->setCurrentWidget(page);
}

// Asking again for the project already shown does nothing. The same id without a loaded detail is
// read again, but without the jump to the top that a different project gets.
void ProjectDetailPage::show_project(int64_t project_id) {
  if (project_id_ == project_id && detail_) return;
  const bool other = project_id_ != project_id;
  project_id_ = project_id;
  // A night chosen for the previous project means nothing here. Clearing it before the reload lets
  // frames_night_within choose one for the new project.
  if (other) frames_night_.reset();
  reload();
  if (!other) return;
  for (QScrollArea* page : pages_) page->verticalScrollBar()->setValue(0);
  // Done after reload because reload may rebuild the tab bar. Index 0 is the overview.
  if (tabs->count() > 0) tabs->setCurrentIndex(0);
}

// Decides which night the frames tab shows. No nights, or an earlier choice of all nights, gives
// all; a chosen date that still exists is kept; anything else gives the last night in the list. An
// empty string in current counts as the choice of all nights.
std::optional<QString> ProjectDetailPage::frames_night_within(const std::vector<activity::SessionActivity>& nights,
                                                              const std::optional<QString>& current) {
  if (nights.empty()) return ALL_NIGHTS;
  if (current && current->isEmpty()) return ALL_NIGHTS;
  if (current)
    for (const auto& night : nights)
      if (q(night.date) == *current) return current;
  return q(nights.back().date);
}

// Nullopt and an empty list mean opposite things to the caller: nullopt sets no limit on the
// sessions, while an empty list matches none. A date can cover several sessions, so a list is
// returned.
std::optional<std::vector<int64_t>> ProjectDetailPage::frames_session_ids(
    const std::vector<activity::SessionActivity>& nights, const std::optional<QString>& night) {
  if (!night || night->isEmpty()) return std::nullopt;
  for (const auto& candidate : nights)
    if (q(candidate.date) == *night) return candidate.session_ids;
  return std::vector<int64_t>{};  // a night the project no longer has reads no rows
}

// The single path by which the page takes on new data. The reads are gathered in a local struct
// first, so the members are untouched until the session call has returned, and a read that throws
// leaves the earlier state in place.
void ProjectDetailPage::reload() {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  struct Read {
    std::vector<int64_t> panel_ids;
    std::optional<project_detail::ProjectDetail> detail;
    std::vector<activity::SessionActivity> nights;
    std::optional<QString> night;
    std::vector<subframe_rows::LightRow> rows;
    std::optional<field_of_view::Framing> framing;
    std::vector<std::string> techniques;
    std::map<std::string, std::string> filter_techniques;
    std::vector<std::string> lines;
    std::optional<readiness::ProjectReadiness> readiness;
    std::vector<quality::SessionQuality> pixel_quality;
    int64_t unmeasured = 0;
  };
  Read read = in_session([&](db::Session& s) {
    Read r;
    r.panel_ids = mosaic::panel_ids(s, id);
    r.detail = project_detail::detail(s, id, r.panel_ids);
    // A project that no longer exists ends the read here; the empty detail tells the code below.
    if (!r.detail) return r;
    r.nights = activity::session_activity(s, std::nullopt, id);
    // The night must be settled before the light rows are read, because it limits which sessions
    // they come from.
    r.night = frames_night_within(r.nights, frames_night_);
    r.rows = subframe_rows::light_rows(s, id, frames_session_ids(r.nights, r.night));
    r.framing = field_of_view::framing(s, id, r.panel_ids);
    r.techniques = project_summaries::project_techniques(s, id);
    std::vector<std::string> names;
    for (const auto& filter : r.detail->filters) names.push_back(filter.filter_name);
    r.filter_techniques = project_summaries::filter_techniques(s, names);
    // One read of what the filters are serves the signal lines and the readiness; neither looks
    // at the inventory's frame or capture-block counts.
    std::optional<std::vector<filters::FilterUsage>> inventory;
    // Without filters the inventory stays unread and there are no signal lines; readiness is then
    // called without it.
    if (!names.empty()) {
      inventory = filters::filter_descriptions(s);
      r.lines = capture_goals::project_signal_lines(*inventory, names);
    }
    // Readiness is judged against a framing, so it stays unset when the project has none.
    if (r.framing)
      r.readiness = inventory ? readiness::readiness(s, *r.detail, *r.framing, r.panel_ids, *inventory)
                              : readiness::readiness(s, *r.detail, *r.framing, r.panel_ids);
    std::vector<int64_t> blocks;
    for (const auto& night : r.detail->project_nights) blocks.push_back(night.session_id);
    r.pixel_quality = quality::session_quality(s, quality::DEFAULT_OUTLIER_Z, blocks);
    r.unmeasured = measure_frames::pending_lights(s, id);
    // Adds the pending lights of the panels to those of the project. The project's own id can be
    // among the panel ids and is skipped, or its lights would be counted twice: 5 of its own and 3
    // in another panel give 8, not 13.
    for (const int64_t panel : r.panel_ids) {
      if (panel != id) r.unmeasured += measure_frames::pending_lights(s, panel);
    }
    return r;
  });
  if (!read.detail) {
    // The actions test project_id_, so clearing it makes them do nothing although detail_ still
    // holds the last project. The signal tells the owner to leave this page.
    project_id_.reset();
    emit back();
    return;
  }
  detail_ = std::move(read.detail);
  panel_ids_ = std::move(read.panel_ids);
  activity_ = std::move(read.nights);
  frames_night_ = read.night;
  light_rows_ = std::move(read.rows);
  framing_ = std::move(read.framing);
  techniques_ = std::move(read.techniques);
  filter_techniques_ = std::move(read.filter_techniques);
  signal_lines_ = std::move(read.lines);
  readiness_ = std::move(read.readiness);

  // This sets mosaic_, which the panels tab, apply_tabs, the header and the overview read below,
  // so it has to come first.
  render_mosaic_role();
  render_separate_action();
  panels_tab_->set_summary(mosaic_);
  apply_tabs();
  rename_button->setEnabled(true);
  merge_button->setEnabled(true);
  render_header();
  overview_->render(*detail_, framing_, mosaic_);
  analysis_tab_->set_detail(*detail_, filter_techniques_, readiness_);
  // The pixel quality is drawn straight from the read and not kept as a member.
  analysis_tab_->pixel_quality->set_quality(pixel_quality_rows(read.pixel_quality, detail_->project_nights),
                                            read.unmeasured);
  capture_tab_->set_detail(*detail_, filter_techniques_, signal_lines_);
  std::vector<std::string> lines;
  for (const auto& line : detail_->lines) lines.push_back(line.line);
  nights_tab_->render_cards(detail_->project_nights, filter_techniques_, lines);
  // The frames tab gets its nights and the current choice first, then the rows of that choice.
  frames_tab_->set_nights(activity_, frames_night_.value_or(ALL_NIGHTS));
  frames_tab_->set_records(light_rows_);
  field_panel_->show_project(id);
  // Comes after render_cards, since the night can be selected again only among the cards now in
  // place.
  nights_tab_->restore_night();
  stacking_tab_->set_project(id);
  // A tab that is already in front sends no currentChanged, so the plan of the new project has to
  // be requested here.
  if (tabs->currentWidget() == tab_page(ProjectTab::STACKING)) stacking_tab_->ensure_loaded();
}

// Finds out whether the project is a mosaic, a panel of one, or neither, and sets mosaic_, panel_
// and the button to match. It needs project_id_ to be set.
void ProjectDetailPage::render_mosaic_role() {
  const int64_t id = *project_id_;
  struct Role {
    bool holds = false;
    bool panel = false;
    std::optional<mosaic::MosaicSummary> summary;
  };
  Role role = in_session([id](db::Session& s) {
    Role r;
    r.holds = mosaic::is_mosaic(s, id);
    // A project is a panel when its mosaic_id is not null.
    const auto row = s.query_one("SELECT mosaic_id FROM project WHERE id = ?", {id});
    r.panel = row && !row->is_null(0);
    if (r.holds) r.summary = mosaic::summary(s, id);
    return r;
  });
  mosaic_ = std::move(role.summary);
  // Being a mosaic takes precedence: a project that holds panels and also carries a mosaic_id is
  // treated as a mosaic, both here and in the button's text.
  panel_ = role.panel && !role.holds;
  if (role.holds) {
    mosaic_button->setText(tx("Dissolve mosaic"));
    mosaic_button->setToolTip(tx("Make every panel an ordinary project again"));
  } else if (role.panel) {
    mosaic_button->setText(tx("Leave mosaic"));
    mosaic_button->setToolTip(tx("Take this panel out of its mosaic and leave the rest"));
  }
  mosaic_button->setVisible(role.holds || role.panel);
  // A hidden button takes no room in its row, so showing or hiding this one changes the width
  // place_actions measures.
  place_actions();
}

// Separating is possible when a merge is recorded or when more than one session can be split. With
// one session and no recorded merge the button is disabled and its tooltip says why.
void ProjectDetailPage::render_separate_action() {
  const int64_t id = *project_id_;
  const auto [recorded, blocks] = in_session([id](db::Session& s) {
    return std::pair<bool, size_t>(!project_split::recorded(s, id).empty(),
                                   project_merge::sessions_of(s, id).size());
  });
  separate_button->setEnabled(recorded || blocks > 1);
  if (recorded)
    separate_button->setToolTip(tx("Take back a merge, or move nights into a project of their own"));
  else if (blocks > 1)
    separate_button->setToolTip(tx("Move observing nights into a project of their own"));
  else
    separate_button->setToolTip(
        tx("Nothing to separate: no merge is recorded here, and the project holds no second observing night."));
}

// Draws from detail_, techniques_, mosaic_ and talix_, so these must be current. A mosaic's
// subtitle gives its panels and nights; another project's gives its period, its catalogue id if it
// has one, and the usable share or the number of lights.
void ProjectDetailPage::render_header() {
  const project_detail::ProjectDetail& d = *detail_;
  header->title->setText(q(d.name));
  // takeAt hands over the layout item but leaves its widget alive, so both are deleted. Without
  // that the old pills would stay on the strip beside the new ones.
  while (QLayoutItem* item = technique_row_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const std::string& key : techniques_) technique_row_->addWidget(new TechniquePill(q(key), technique_strip));
  technique_strip->setVisible(!techniques_.empty());
  stars->set_value(d.rating ? std::optional<int>(static_cast<int>(*d.rating)) : std::nullopt);

  QString subtitle;
  if (mosaic_ && mosaic_->panel_count() > 0) {
    subtitle = QCoreApplication::translate(CONTEXT, "Mosaic of %n panels", nullptr,
                                           static_cast<int>(mosaic_->panel_count())) +
               QStringLiteral("  \u00b7  ") + tx("Nights: %1").arg(mosaic_->nights);
  } else {
    QStringList parts = {q(d.period())};
    if (d.catalog_id && !d.catalog_id->empty()) parts << q(*d.catalog_id);
    if (talix_)
      parts << tx("%1 usable").arg(percent(d.usable_fraction()));
    else
      parts << q(plurals::lights(d.lights));
    subtitle = parts.join(QStringLiteral("  \u00b7  "));
  }
  header->description->setText(subtitle);
  header->description->setVisible(true);
  // Checks the pill without sending changed, so rendering a project does not write its status
  // back.
  status_selector->set_status(q(d.status));
}

// Stores the status and updates detail_ in place. No other read figure depends on it, so the page
// is not reloaded.
void ProjectDetailPage::set_status(const QString& status) {
  if (!project_id_ || !detail_) return;
  // The selector reports each click, also one on the pill already checked; this keeps such a click
  // from writing and announcing a change.
  if (q(detail_->status) == status) return;
  const int64_t id = *project_id_;
  in_session([&](db::Session& s) {
    project_state::update_project(s, id, {.status = std::optional<std::string>(status.toStdString())});
  });
  detail_->status = status.toStdString();
  emit changed();
}

void ProjectDetailPage::set_rating(int rating) {
  if (!project_id_ || !detail_) return;
  const int64_t id = *project_id_;
  in_session([&](db::Session& s) {
    project_state::update_project(s, id, {.rating = std::optional<int64_t>(rating)});
  });
  // Keeps the loaded detail in step with what was just written, since no reload follows.
  detail_->rating = rating;
  emit changed();
}

// The database can change while the dialog is open, so the write may still be refused after the
// name was accepted. In that case the page is left as it was.
void ProjectDetailPage::rename_project() {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  RenameProjectDialog dialog(id, this, engine_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  std::string name;
  try {
    // Takes the name from the stored result, and the message below reports that one rather than
    // the dialog's text.
    name = in_session([&](db::Session& s) { return project_state::rename_project(s, id, dialog.name()).name; });
  } catch (const project_state::RenameRefused&) {
    emit work->failed(tx("The project was not renamed"), tx("The archive changed while the dialog was open."));
    return;
  }
  emit work->finished(tx("Renamed to \u201c%1\u201d").arg(q(name)));
  reload();
  emit changed();
}

// Reports started before the write and then either failed or finished, so a progress display is
// closed on each path. A refusal gets a plain explanation; other errors are logged with both ids
// and described to the user.
void ProjectDetailPage::merge_projects() {
  if (!project_id_) return;
  MergeProjectsDialog dialog(*project_id_, this, engine_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const auto source = dialog.source_id();
  const auto target = dialog.target_id();
  // An accepted dialog can still lack one of the two projects, and then nothing is started.
  if (!source || !target) return;
  const project_merge::Options options = dialog.options();
  emit work->started(tx("Merging projects\u2026"), 0);
  project_merge::MergeResult result;
  try {
    result = in_session([&](db::Session& s) { return project_merge::merge(s, *source, *target, options); });
  } catch (const project_merge::MergeRefused&) {
    emit work->failed(tx("The merge was not carried out"), tx("The archive changed while the dialog was open."));
    return;
  } catch (const std::exception& error) {
    logger().error("merging " + std::to_string(*source) + " into " + std::to_string(*target) + " failed",
                   std::current_exception());
    emit work->failed(tx("The merge was not carried out"), failure_text(error));
    return;
  }
  // In mosaic mode both projects become panels and keep their nights, so the message must not
  // speak of moved nights.
  if (result.mode == project_merge::MODE_MOSAIC)
    emit work->finished(tx("\u201c%1\u201d and \u201c%2\u201d are panels of one mosaic. Nothing was moved.")
                            .arg(q(result.source_name), q(result.target_name)));
  else
    emit work->finished(tx("%n nights moved from “%1” to “%2”", result.sessions)
                            .arg(q(result.source_name), q(result.target_name)));
  // The page does not reload itself here. The signal names the project that took the nights, and
  // it is up to the receiver to show it.
  emit merged(result.target_id);
  emit changed();
}

// Covers two actions with one dialog: undoing a recorded merge and moving nights into a new
// project. The options carry the choice, and result.mode tells which one was done. The page stays
// on this project and reads it again afterwards.
void ProjectDetailPage::separate_project() {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  SeparateProjectDialog dialog(id, this, engine_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  const project_split::Options options = dialog.options();
  emit work->started(tx("Separating\u2026"), 0);
  project_split::SplitResult result;
  try {
    result = in_session([&](db::Session& s) { return project_split::separate(s, id, options); });
  } catch (const project_split::SplitRefused&) {
    emit work->failed(tx("Nothing was separated"), tx("The archive changed while the dialog was open."));
    return;
  } catch (const std::exception& error) {
    logger().error("separating " + std::to_string(id) + " failed", std::current_exception());
    emit work->failed(tx("Nothing was separated"), failure_text(error));
    return;
  }
  if (result.mode == project_split::MODE_UNDO)
    emit work->finished(tx("\u201c%1\u201d is a project of its own again. Nights moved back: %2.")
                            .arg(q(result.separated_name))
                            .arg(result.sessions));
  else
    emit work->finished(
        tx("%n nights moved into “%1”", result.sessions).arg(q(result.separated_name)));
  reload();
  emit changed();
}

// Serves both meanings of the mosaic button. The role is looked up again inside the session and
// not taken from the button's text, so the action follows the state of the database at that
// moment.
void ProjectDetailPage::ungroup_mosaic() {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  QString message;
  try {
    message = in_session([id](db::Session& s) {
      if (mosaic::is_mosaic(s, id)) {
        const mosaic::UngroupPlan plan = mosaic::dissolve(s, id);
        return tx("\u201c%1\u201d is no longer a mosaic. Panels freed: %2.")
            .arg(q(plan.mosaic_name))
            .arg(plan.panel_ids.size());
      }
      // Not a mosaic, so the project is treated as a panel and is taken out of the mosaic it
      // belongs to.
      const mosaic::UngroupPlan plan = mosaic::detach(s, id);
      return tx("Taken out of \u201c%1\u201d. Panels left there: %2.")
          .arg(q(plan.mosaic_name))
          .arg(plan.remaining_panels);
    });
  } catch (const mosaic::UngroupRefused&) {
    emit work->failed(tx("Nothing was changed"), tx("The archive changed while this page was open."));
    return;
  }
  emit work->finished(message);
  reload();
  emit changed();
}

// Both the Capture and the Analysis tab send their goals here. The drafts go to replace as a whole
// set, so pass the full list and not just the edited goal. The reload then brings both tabs to the
// same state.
void ProjectDetailPage::save_capture_goals(const std::vector<capture_goals::GoalDraft>& drafts) {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  in_session([&](db::Session& s) { capture_goals::replace(s, id, drafts); });
  reload();
  emit changed();
}

void ProjectDetailPage::request_planning() {
  if (project_id_) emit planning_requested(*project_id_);
}

// Leads from a parameter to the place where it is edited: site and sky brightness to the sites
// section, filter bands and goal filters to the filters section, and any other key to the field
// tab of this page.
void ProjectDetailPage::open_parameter_surface(const QString& key) {
  if (key == QLatin1String("site") || key == QLatin1String("sky_brightness"))
    emit section_requested(QStringLiteral("sites"));
  else if (key == QLatin1String("filter_bands") || key == QLatin1String("goal_filters"))
    emit section_requested(QStringLiteral("filters"));
  else
    show_tab(ProjectTab::FIELD);
}

// Changes the night of the frames tab without a full reload. The choice is stored in
// frames_night_, so a later reload keeps it as long as the project still has that night.
void ProjectDetailPage::show_frames_night(const QString& night) {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  frames_night_ = night;
  auto [nights, rows] = in_session([&](db::Session& s) {
    auto found = activity::session_activity(s, std::nullopt, id);
    auto lights = subframe_rows::light_rows(s, id, frames_session_ids(found, night));
    // The rows are read from found before it is moved into the result, so keep this order.
    return std::pair(std::move(found), std::move(lights));
  });
  activity_ = std::move(nights);
  light_rows_ = std::move(rows);
  // The night list was read afresh along with the rows, so both are handed over together and
  // describe the same state.
  frames_tab_->set_nights(activity_, night);
  frames_tab_->set_records(light_rows_);
}

}  // namespace corvane::ui::projects
