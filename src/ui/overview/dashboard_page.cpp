/*
 * Turns one OverviewFigures value into the texts, states and visibility of a page of widgets. Free
 * functions choose the wording and touch no widget; the page's methods hand their results to the
 * labels, strips and buttons. The constructor builds the whole widget tree and ends in the loading
 * state. After that reload() reads either directly or, once bind_tasks() has made a reader, in the
 * background, and both ways end in show_figures(). That method also stores the years, so changing
 * the calendar's year is answered from memory without another read.
 */
#include "ui/overview/dashboard_page.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <any>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/window/fill.hpp"
#include "util/log.hpp"

namespace corvane::ui::overview {

using window::fill;

namespace {

// Built on first use, so it does not depend on the order in which static objects of other source
// files are initialised.
const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.overview");
  return instance;
}

// The context must be the same as in the QT_TRANSLATE_NOOP entries below, or their translations
// are not found.
QString tx(const char* source) { return QCoreApplication::translate("DashboardPage", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// The dash stands where there is no figure to judge; the check mark stands for a count that has
// come down to zero.
const QString DASH = QStringLiteral("\u2013");
const QString CHECK = QStringLiteral("\u2713");

// `key` ties a row to its entry in panels_ and to its count in show_figures(); `section` is the
// value sent with navigate(). panel_view() picks `with_count` or `at_zero` by the count.
struct PanelText {
  const char* key;
  const char* title;
  const char* action;
  const char* section;
  const char* with_count;
  const char* at_zero;
};

// Untranslated sources; worded through tx() where shown.
const std::array<PanelText, 3> PANELS = {{
    {"unassigned", QT_TRANSLATE_NOOP("DashboardPage", "Unassigned sessions"),
     QT_TRANSLATE_NOOP("DashboardPage", "Assign targets"), "nights",
     QT_TRANSLATE_NOOP("DashboardPage", "Sessions still need a target and project."),
     QT_TRANSLATE_NOOP("DashboardPage", "Everything is assigned.")},
    {"unreviewed", QT_TRANSLATE_NOOP("DashboardPage", "Subframes awaiting analysis"),
     QT_TRANSLATE_NOOP("DashboardPage", "Open projects"), "projects",
     QT_TRANSLATE_NOOP("DashboardPage", "Lights have no recorded assessment yet."),
     QT_TRANSLATE_NOOP("DashboardPage", "Every light has been assessed.")},
    {"single_copy", QT_TRANSLATE_NOOP("DashboardPage", "Projects on one catalogued location"),
     QT_TRANSLATE_NOOP("DashboardPage", "Review storage"), "safety",
     QT_TRANSLATE_NOOP("DashboardPage",
                       "Projects are catalogued on only one storage location. Review copy evidence."),
     QT_TRANSLATE_NOOP("DashboardPage",
                       "Multiple catalogued locations do not prove complete copies. Review copy evidence.")},
}};

// An unknown key falls back to the first row, so the returned reference is valid for any key. It
// points into the static table and may be kept.
const PanelText& panel_text(const QString& key) {
  for (const PanelText& text : PANELS) {
    if (key == QLatin1String(text.key)) return text;
  }
  return PANELS.front();
}

// A panel's button leads to its section; while the window does not offer that section the
// button would do nothing, so it is not shown.
bool offered(const PanelText& text, const QWidget* page) {
  // A section value that cannot be resolved counts as not offered, which hides the button.
  const auto section = window::section_from_value(QString::fromLatin1(text.section));
  return section && window::section_offered(page, *section);
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("dashboardHeading"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // A long heading wraps instead of widening the page.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The new policy replaces the one that word wrapping gave the label. Without this flag the
  // layout would not ask for the height of the wrapped lines and could cut them off.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

// A style sheet matches property selectors when a widget is polished, so a changed dynamic
// property has no visible effect until the style is taken off and applied again.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PanelView panel_view(const QString& key, int64_t count, bool applies, int64_t outstanding) {
  const PanelText& text = panel_text(key);
  // Has to come before the general rules: with count 0 and 3 outstanding blocks those would give
  // the check mark and "complete". Here the result is the dash, "attention" and a visible button
  // with its own wording.
  if (key == QLatin1String("unassigned") && applies && count == 0 && outstanding > 0) {
    return {DASH,
            QCoreApplication::translate("DashboardPage",
                                        "Every session has a target, but %n capture blocks still lack a setup or "
                                        "a site.",
                                        nullptr, static_cast<int>(outstanding)),
            QStringLiteral("attention"), true, tx("Assign setups and sites")};
  }
  const bool single_copy = key == QLatin1String("single_copy");
  // Zero projects on a single location is not reported as complete, because several catalogued
  // locations do not prove that the copies are whole.
  const bool neutral = !applies || (single_copy && count == 0);
  PanelView view;
  // For a figure that applies, 7 gives "7" and "attention". 0 gives the check mark and "complete"
  // for the first two panels, but the dash and "neutral" for single_copy.
  view.count = count > 0 ? QString::number(count) : neutral ? DASH : CHECK;
  view.detail = !applies ? tx("No matching archive data yet.") : count > 0 ? tx(text.with_count) : tx(text.at_zero);
  view.state = neutral ? QStringLiteral("neutral") : count > 0 ? QStringLiteral("attention") : QStringLiteral("complete");
  // The single_copy panel keeps its button at zero, since its text still asks for the copy
  // evidence to be looked at.
  view.button = count > 0 || (single_copy && applies);
  view.action = tx(text.action);
  return view;
}

QString read_time(const std::string& stamp) {
  if (stamp.empty()) return {};
  // The first 16 characters end at the minutes: "2025-11-11T21:03:45" becomes "2025-11-11 21:03
  // UTC". Nothing is converted, so the stored time must already be in UTC.
  QString shown = q(stamp).left(16);
  shown.replace(QLatin1Char('T'), QLatin1Char(' '));
  return shown + QStringLiteral(" UTC");
}

QString coverage_line(const import_history::ScanCoverage& coverage) {
  if (coverage.roots <= 0) return tx("No capture folder has been read yet.");
  const QString when = read_time(coverage.last_scanned_at);
  // translate() settles %n and its plural form first; fill() then puts the time in place of
  // {when}.
  return fill(QCoreApplication::translate("DashboardPage", "%n capture folders, last read {when}.", nullptr,
                                          static_cast<int>(coverage.roots)),
              {{"when", when}});
}

// The order here is the order on the strip. show_loading_state() calls this with default figures
// just to get the labels.
std::vector<std::pair<QString, QString>> archive_metrics(const OverviewFigures& figures) {
  return {{tx("Projects"), QString::number(figures.scope.projects)},
          {tx("Nights"), QString::number(figures.scope.nights)},
          {tx("Frames"), QString::number(figures.totals.frames)},
          {tx("Lights"), QString::number(figures.totals.lights)},
          {tx("Integration"), q(quantities::format_duration(figures.totals.integration_seconds))},
          {tx("Archive size"), q(quantities::format_bytes(figures.totals.total_bytes))}};
}

std::vector<std::pair<QString, QString>> annual_metrics(const std::optional<activity::AnnualActivity>& year) {
  // A year without records keeps the same five labels in the same order, so the strip does not
  // change shape. The average is a dash because there is no night to divide by. A label changed
  // here must be changed in the second list too.
  if (!year) {
    return {{tx("Used nights"), QStringLiteral("0")},
            {tx("Projects"), QStringLiteral("0")},
            {tx("Integration"), q(quantities::format_duration(0))},
            {tx("Average / night"), DASH},
            {tx("Archive size"), DASH}};
  }
  return {{tx("Used nights"), QString::number(year->nights)},
          {tx("Projects"), QString::number(year->projects)},
          {tx("Integration"), q(quantities::format_duration(year->integration_seconds))},
          {tx("Average / night"), q(quantities::format_duration(year->average_seconds_per_night()))},
          {tx("Archive size"), q(quantities::format_bytes(year->total_bytes))}};
}

QString archive_state_line(const OverviewFigures& figures) {
  // The same test decides in show_figures() whether the import button is visible, so this text and
  // the button appear together.
  if (figures.totals.frames == 0) {
    return tx("Your archive is empty. Import a capture folder to create the first session; the original files stay "
              "exactly where they are.");
  }
  return fill(tx("Archive ready: {projects} and {sessions}. CORVANE only catalogues the source files until you "
                 "explicitly run an organisation or quarantine operation."),
              {{"projects", q(plurals::projects(figures.scope.projects))},
               {"sessions", q(plurals::observing_sessions(figures.scope.sessions))}});
}

// ---------------------------------------------------------------------------------------------

DashboardPage::DashboardPage(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : PageOf(parent), engine_(std::move(engine)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("dashboardScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The page cannot scroll sideways, so its contents must be able to shrink. That is why headings
  // and panel buttons ignore their natural width.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);

  // Has no parent yet; the scroll area takes ownership in setWidget() below.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("dashboardBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 32);
  column->setSpacing(24);

  header_ = new kit::PageHeader(tx("Overview"), tx("Reading the archive…"), body, tx("Your archive"));
  import_ = new QPushButton(tx("Read a capture folder…"), body);
  import_->setProperty("component", "primary-action");
  // Stays hidden until a read has found no frames, so it does not show up during loading above a
  // filled archive.
  import_->hide();
  header_->add_title_widget(import_);
  connect(import_, &QPushButton::clicked, this, &Page::import_requested);
  column->addWidget(header_);

  column->addWidget(heading(tx("At a glance"), body));
  archive_ = new kit::MetricStrip(body, true);
  column->addWidget(archive_);

  calendar_ = new YearHeatmap(tx("Nights under the stars"),
                              tx("Your observing rhythm across the year. Colour intensity represents the captured "
                                 "integration time; select another year to look back."),
                              body, false);
  // The figures of the newly chosen year come from years_; no read is started.
  connect(calendar_, &YearHeatmap::year_changed, this, &DashboardPage::show_annual_activity);
  connect(calendar_, &YearHeatmap::day_activated, this,
          [this](const QString&, const activity::SessionActivity& day) { open_activity_day(day); });
  column->addWidget(calendar_);

  year_heading_ = heading(tx("Year in review"), body);
  column->addWidget(year_heading_);
  year_strip_ = new kit::MetricStrip(body, true);
  year_strip_->setObjectName(QStringLiteral("annualActivityMetrics"));
  column->addWidget(year_strip_);

  column->addWidget(heading(tx("Needs your attention"), body));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // The table gives the order on screen. panels_ is a map sorted by key, so loops over it run in a
  // different order.
  for (const PanelText& text : PANELS) {
    Panel panel;
    panel.frame = new QFrame(body);
    panel.frame->setObjectName(QStringLiteral("dashboardTask"));
    panel.frame->setMinimumWidth(0);
    auto* inner = new QVBoxLayout(panel.frame);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    panel.count = new QLabel(panel.frame);
    panel.count->setObjectName(QStringLiteral("dashboardTaskCount"));
    panel.count->setTextFormat(Qt::PlainText);
    inner->addWidget(panel.count);
    inner->addWidget(heading(tx(text.title), panel.frame));
    panel.detail = new QLabel(panel.frame);
    panel.detail->setTextFormat(Qt::PlainText);
    panel.detail->setWordWrap(true);
    panel.detail->setProperty("role", "muted");
    panel.detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The detail text takes the spare height, which keeps the three buttons on one line at the
    // bottom although the texts differ in length.
    inner->addWidget(panel.detail, 1);
    panel.button = new QPushButton(tx(text.action), panel.frame);
    panel.button->setMinimumWidth(0);
    // With its width ignored, a long translated text cannot make one panel wider than the others;
    // the equal stretch factors divide the row.
    panel.button->setSizePolicy(QSizePolicy::Ignored, panel.button->sizePolicy().verticalPolicy());
    // Captured by value, because the lambda runs long after this loop has ended.
    const QString section = QString::fromLatin1(text.section);
    connect(panel.button, &QPushButton::clicked, this, [this, section] { emit navigate(section); });
    inner->addWidget(panel.button);
    row->addWidget(panel.frame, 1);
    // Copies pointers only; the widgets belong to their Qt parents.
    panels_[QString::fromLatin1(text.key)] = panel;
  }
  column->addLayout(row);

  state_ = new QLabel(body);
  state_->setObjectName(QStringLiteral("dashboardArchiveState"));
  state_->setTextFormat(Qt::PlainText);
  state_->setWordWrap(true);
  column->addWidget(state_);
  column->addStretch(1);
  // The layout must be in place before this call, otherwise the scroll area would not show the
  // body.
  scroll->setWidget(body);

  // Must stay last: it writes to the header, strips, panels and state label, whose pointers are
  // unset until the code above has made them.
  show_loading_state();
}

std::shared_ptr<db::Engine> DashboardPage::engine() {
  // Resolved on first need, so building a page opens no catalogue by itself; the result is kept
  // for later calls.
  if (!engine_) engine_ = db::init();
  return engine_;
}

void DashboardPage::show_loading_state() {
  // Taking the labels from archive_metrics() keeps the loading strip and the loaded one alike, and
  // just the values are replaced by dashes.
  std::vector<std::pair<QString, QString>> loading = archive_metrics(OverviewFigures{});
  for (auto& [label, value] : loading) value = DASH;
  archive_->set_metrics(loading);
  state_->setText(tx("The archive overview is loading…"));
  header_->description->setText(tx("Reading the archive…"));
  for (auto& [key, panel] : panels_) {
    panel.count->setText(DASH);
    panel.detail->setText(tx("Checking archive…"));
    panel.button->setVisible(true);
  }
  year_heading_->setText(tx("Year in review"));
  year_strip_->set_metrics({});
}

void DashboardPage::reload() {
  // With a reader this returns at once; the figures arrive later through its `loaded` signal.
  if (reader_) {
    reader_->request();
    return;
  }
  // The read finishes before show_figures() starts, so a read that throws has changed no widget.
  // Everything is caught because an exception must not travel into Qt's event loop.
  try {
    show_figures(read_overview(engine()));
  } catch (...) {
    logger().warning("reading the overview failed", std::current_exception());
  }
}

void DashboardPage::bind_tasks(task_controller::TaskController* runtime, const window::ShowTask&) {
  // Binding the same runtime again keeps the present reader and whatever it is doing.
  if (!runtime || runtime == runtime_) return;
  runtime_ = runtime;
  // Deleting the old reader also drops its connections, so an answer from the earlier runtime can
  // no longer reach this page. On the first call the pointer is null, which delete accepts.
  delete reader_;
  // The engine is resolved here, on the GUI thread, and the closure holds its own shared pointer.
  // The read therefore uses no member of the page.
  reader_ = new tasks::CatalogueRead(
      runtime, [engine = engine()]() -> std::any { return read_overview(engine); }, this);
  connect(reader_, &tasks::CatalogueRead::loaded, this, [this](const std::any& values) {
    // The pointer form of any_cast gives null for another type instead of throwing, and such a
    // value is ignored.
    if (const auto* figures = std::any_cast<OverviewFigures>(&values)) show_figures(*figures);
  });
  connect(reader_, &tasks::CatalogueRead::failed, this,
          [](const QString& error) { logger().warning("reading the overview failed: " + error.toStdString()); });
}

void DashboardPage::set_talix_enabled(bool enabled) {
  talix_ = enabled;
  // Changes visibility alone. While the panel is off show_figures() passes over it, so its texts
  // are refreshed by the next figures after it is switched on.
  panels_.at(QStringLiteral("unreviewed")).frame->setVisible(enabled);
}

void DashboardPage::show_figures(const OverviewFigures& figures) {
  header_->description->setText(coverage_line(figures.coverage));
  import_->setVisible(figures.totals.frames == 0);
  archive_->set_metrics(archive_metrics(figures));

  // Pairs each count with whether there is anything to count. With no lights at all, zero
  // unreviewed lights shows the dash rather than the check mark.
  const std::map<QString, std::pair<int64_t, bool>> counts = {
      {QStringLiteral("unassigned"), {figures.tasks.unassigned_sessions, figures.scope.sessions > 0}},
      {QStringLiteral("unreviewed"), {figures.tasks.unreviewed_lights, figures.totals.lights > 0}},
      {QStringLiteral("single_copy"), {figures.tasks.single_copy_projects, figures.scope.projects > 0}},
  };
  for (auto& [key, panel] : panels_) {
    if (key == QLatin1String("unreviewed") && !talix_) continue;
    // at() throws for a key that is not in `counts`, so a new row in PANELS needs an entry there
    // as well.
    const auto& [count, applies] = counts.at(key);
    const PanelView view = panel_view(key, count, applies, figures.outstanding_blocks);
    panel.count->setText(view.count);
    panel.detail->setText(view.detail);
    // The property has to be set before the repolish. The count label is repolished too, since a
    // style rule can reach it through the state of its frame.
    panel.frame->setProperty("state", view.state);
    repolish(panel.frame);
    repolish(panel.count);
    panel.button->setText(view.action);
    panel.button->setVisible(view.button && offered(panel_text(key), this));
  }

  // The calendar gets its records first because its selected year is read below. The explicit call
  // after years_ is rebuilt shows that year from the new map, whether or not the calendar has
  // signalled a change.
  calendar_->set_records(figures.activity);
  years_.clear();
  for (const activity::AnnualActivity& year : figures.years) years_[year.year] = year;
  show_annual_activity(calendar_->selected_year());
  state_->setText(archive_state_line(figures));
}

void DashboardPage::show_annual_activity(int year) {
  year_heading_->setText(fill(tx("{year} in review"), {{"year", QString::number(year)}}));
  const auto found = years_.find(year);
  year_strip_->set_metrics(annual_metrics(found == years_.end() ? std::nullopt
                                                                : std::optional<activity::AnnualActivity>(found->second)));
}

void DashboardPage::open_activity_day(const activity::SessionActivity& day) {
  // min_element() on an empty list returns its end, which must not be dereferenced.
  if (day.session_ids.empty()) return;
  // The lowest id is opened whatever the order of the list: sessions 12, 7 and 9 lead to 7.
  emit open_record(QStringLiteral("nights"), *std::min_element(day.session_ids.begin(), day.session_ids.end()));
}

void add_overview_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::OVERVIEW, [](const window::PageContext& context, QWidget* parent) -> window::Page* {
    auto* page = new DashboardPage(parent);
    // Without a runtime the page stays unbound and reload() reads synchronously.
    if (context.runtime) page->bind_tasks(context.runtime, context.show_task);
    return page;
  });
}

}  // namespace corvane::ui::overview
