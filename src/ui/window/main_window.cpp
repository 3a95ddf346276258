/*
 * Builds the main window and joins navigation, workspace pages, the task runtime and shut-down.
 * Sections are chosen through the rail, whose section_chosen signal leads to show_section();
 * page() creates a workspace on first need and connect_page() routes its signals back into the
 * window. The stale_ set records which sections must be re-read, so refresh() reloads the current
 * page at once and leaves the others until they are shown. The constructor defers the first
 * reading to finish_startup() through a zero timer, and shutdown() runs its steps once, whichever
 * route calls it.
 */
#include "ui/window/main_window.hpp"

#include "ui/kit/modal.hpp"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <any>
#include <limits>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/archive/search.hpp"
#include "domain/archive/stats.hpp"
#include "domain/ingest/catalogue_queries.hpp"
#include "domain/tasks/task_controller.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/workers.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/tasks/task_status_button.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"
#include "ui/window/about_dialog.hpp"
#include "ui/window/import_flows.hpp"
#include "ui/window/measure_flows.hpp"
#include "ui/window/navigation_rail.hpp"
#include "ui/window/search.hpp"
#include "ui/window/status_bar.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::ui::window {
namespace {

using Member = Page::Member;

// The context is the fixed name "MainWindow", so a lookup finds a text only if the translation
// files list it under that context.
QString tx(const char* text) { return QCoreApplication::translate("MainWindow", text); }

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.window.main_window");
  return instance;
}

// The values accepted for the language setting. language_actions_ must have an entry for each,
// because sync_language_actions() looks the stored one up with at().
const QStringList& languages() {
  static const QStringList values = {QStringLiteral("system"), QStringLiteral("de"), QStringLiteral("en")};
  return values;
}

// The subtitle under the product name.
QString subtitle() { return tx("Astrophotography archive"); }

}  // namespace

// The order of construction matters: stack_ and status_ are needed by page(), the rail is read by
// the menus, and flows_ supplies the import action that both the menus and the toolbar use.
MainWindow::MainWindow(Workspaces workspaces, QWidget* parent)
    : QMainWindow(parent),
      workspaces_(std::move(workspaces)),
      engine_(db::init()),
      settings_(platform::settings_store()) {
  setWindowTitle(QStringLiteral("CORVANE ") + QString::fromStdString(paths::version()));
  setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
  // Loaded before the first call of offered(), which reads features_.talix to decide which
  // sections exist for the person.
  features_ = db::session_scope(engine_, [](db::Session& session) { return db::features::load(session); });
  stale_.insert(SECTIONS.begin(), SECTIONS.end());
  // A quit that does not pass through closeEvent() still reaches shutdown(); when both happen, the
  // second call returns at once.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::shutdown);

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("workspaceStack"));
  setCentralWidget(stack_);
  status_ = new StatusBar(this);
  setStatusBar(status_);
  task_button_ = new tasks::TaskStatusButton(status_);
  task_button_->setObjectName(QStringLiteral("taskStatusButton"));
  connect(task_button_, &QPushButton::clicked, this, [this] { show_task(task_button_->attention_id()); });
  status_->set_task_button(task_button_);
  const Section start = start_section();
  // The first page is built before the rail, the flows and the theme action exist, so
  // connect_page() may use those members only inside handlers that run later.
  page(start);

  // The rail receives offered() as callbacks rather than a fixed list, so a later rebuild() picks
  // up a changed talix setting.
  rail_ = new NavigationRail(
      *settings_, [this](Section section) { return offered(section); }, [this](Extra extra) { return offered(extra); },
      this);
  connect(rail_, &NavigationRail::section_chosen, this, &MainWindow::show_section);
  connect(rail_, &NavigationRail::extra_clicked, this, &MainWindow::on_extra_clicked);
  addDockWidget(Qt::LeftDockWidgetArea, rail_);
  rail_->rebuild();

  flows_ = new ImportFlows(*this);
  measure_ = new MeasureFlows(*this);
  build_menus();
  build_section_shortcuts();
  build_toolbar();

  if (settings_->contains(GEOMETRY_SETTING)) restoreGeometry(settings_->value(GEOMETRY_SETTING).toByteArray());
  // Qt matches saved docks and toolbars by object name, so the rail and the toolbar must already
  // be in place. A state saved under another STATE_VERSION is refused and the built layout stays.
  if (settings_->contains(STATE_SETTING)) restoreState(settings_->value(STATE_SETTING).toByteArray(), STATE_VERSION);
  theme::apply_window_chrome(*this, stored_theme());

  select_section(start);
  // The keyboard starts in the rail, not on whichever control happened to be built first.
  rail_->tree()->setFocus(Qt::OtherFocusReason);
  status_->show_loading();
  // Runs when control is back in the event loop. Until then the creator of the window can still
  // bind a task runtime and add first-show steps.
  QTimer::singleShot(0, this, &MainWindow::finish_startup);
}

MainWindow::~MainWindow() = default;

// --- Frame -------------------------------------------------------------------------------------

void MainWindow::build_toolbar() {
  auto* toolbar = new QToolBar(tx("Main toolbar"), this);
  toolbar->setObjectName(QStringLiteral("mainToolbar"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  // The toolbar's own padding does not reach its first and last widgets.
  const auto edge = [] {
    auto* gap = new QWidget;
    gap->setFixedWidth(theme::SPACE_SM);
    return gap;
  };
  toolbar->addWidget(edge());

  auto* identity = new QWidget;
  identity->setObjectName(QStringLiteral("appIdentity"));
  auto* identity_layout = new QVBoxLayout(identity);
  identity_layout->setContentsMargins(0, 0, 0, 0);
  identity_layout->setSpacing(0);
  brand_ = new QLabel(QStringLiteral("CORVANE"));
  brand_->setObjectName(QStringLiteral("appBrand"));
  brand_->setToolTip(subtitle());
  caption_ = new QLabel(subtitle());
  caption_->setObjectName(QStringLiteral("appBrandMeaning"));
  caption_->setProperty("role", QStringLiteral("caption"));
  // Sets the first state only; resizeEvent() applies the same limit whenever the width changes.
  caption_->setVisible(width() >= CAPTION_MIN_WIDTH);
  identity_layout->addWidget(brand_);
  identity_layout->addWidget(caption_);
  toolbar->addWidget(identity);
  toolbar->addSeparator();

  breadcrumb_ = new QLabel;
  breadcrumb_->setObjectName(QStringLiteral("toolbarSection"));
  // Page details are joined into this label, so plain text keeps characters such as < from being
  // read as markup.
  breadcrumb_->setTextFormat(Qt::PlainText);
  toolbar->addWidget(breadcrumb_);

  auto* spacer = new QWidget;
  // The expanding spacer takes the free width and so pushes the search field and the import button
  // to the right end.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);

  search_ = new SearchField(engine_, [this](Section section) { return offered(section); });
  connect(search_, &SearchField::activated, this, &MainWindow::open_hit);
  toolbar->addWidget(search_);
  toolbar->addSeparator();
  toolbar->addAction(flows_->import_action());
  // The toolbar makes its own button for an action, and it can be reached only after addAction().
  // The anchor property marks it by name, and StrongFocus lets both Tab and a click give it the
  // keyboard.
  if (QWidget* button = toolbar->widgetForAction(flows_->import_action())) {
    button->setProperty("guideAnchor", QStringLiteral("toolbar.import"));
    button->setFocusPolicy(Qt::StrongFocus);
  }
  toolbar->addWidget(edge());
  addToolBar(Qt::TopToolBarArea, toolbar);
  // The bar fixed its margins when it was made, before its name matched its style rule; a
  // theme switch would fix them again with the rule's padding and make the bar taller. Its
  // style is looked up afresh now, so it has the same margins from the start.
  toolbar->style()->unpolish(toolbar);
  toolbar->style()->polish(toolbar);
  QEvent restyled(QEvent::StyleChange);
  QCoreApplication::sendEvent(toolbar, &restyled);
}

void MainWindow::open_database_copies() {
  // The dialog is handed a way to shut the window down while it is still open. The restart signal
  // waits until exec_dialog() has returned, so receivers do not act underneath a running dialog.
  recovery::BackupDialog dialog(this, [this] { shutdown(); });
  kit::exec_dialog(dialog);
  if (dialog.restart_requested) emit restart_requested();
}

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu(tx("&File"));
  file->addAction(flows_->import_action());
  file->addSeparator();
  backup_manager_action_ = file->addAction(tx("&Backup manager"));
  backup_manager_action_->setVisible(offered(Section::BACKUPS));
  connect(backup_manager_action_, &QAction::triggered, this, [this] { select_section(Section::BACKUPS); });
  database_copies_action_ = file->addAction(tx("&Database copies…"));
  database_copies_action_->setStatusTip(tx("See the copies of the database, make one, or put one back"));
  connect(database_copies_action_, &QAction::triggered, this, &MainWindow::database_copies_requested);
  // The menu action and the pages both raise database_copies_requested, and this connection opens
  // the dialog for either of them.
  connect(this, &MainWindow::database_copies_requested, this, &MainWindow::open_database_copies);
  file->addSeparator();
  quit_action_ = file->addAction(tx("&Quit"));
  quit_action_->setShortcut(QKeySequence::Quit);
  quit_action_->setMenuRole(QAction::QuitRole);
  // Goes through close(), so quitting from the menu meets the close check and saves the layout
  // like closing the window does.
  connect(quit_action_, &QAction::triggered, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(tx("&View"));
  expanded_action_ = view->addAction(tx("Expanded navigation"));
  expanded_action_->setCheckable(true);
  expanded_action_->setChecked(rail_->expanded());
  // triggered fires for a person's click but not for setChecked(), so the next connection can
  // mirror the rail's state without calling back into it.
  connect(expanded_action_, &QAction::triggered, rail_, &NavigationRail::set_expanded);
  connect(rail_, &NavigationRail::expanded_changed, expanded_action_, &QAction::setChecked);
  view->addSeparator();
  refresh_action_ = view->addAction(tx("&Refresh"));
  refresh_action_->setShortcut(QKeySequence::Refresh);
  refresh_action_->setStatusTip(tx("Re-read the visible workspace"));
  connect(refresh_action_, &QAction::triggered, this, &MainWindow::refresh);

  QMenu* help = menuBar()->addMenu(tx("&Help"));
  guide_action_ = help->addAction(tx("&Getting started…"));
  guide_action_->setStatusTip(tx("Walk through the first steps in a new archive"));
  guide_action_->setVisible(offered(Extra::GUIDE));
  connect(guide_action_, &QAction::triggered, this, &MainWindow::start_guide);
  help->addSeparator();
  about_action_ = help->addAction(tx("&About CORVANE"));
  about_action_->setMenuRole(QAction::AboutRole);
  connect(about_action_, &QAction::triggered, this, &MainWindow::show_about);

  search_action_ = new QAction(tx("Search archive"), this);
  search_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  connect(search_action_, &QAction::triggered, this, [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  // The action is in no menu, so it must be added to the window itself for Ctrl+K to work.
  addAction(search_action_);

  theme_action_ = new QAction(this);
  theme_action_->setCheckable(true);
  // The checked state means light: triggered passes the state after the click, and toggle_theme()
  // takes it as its light argument.
  connect(theme_action_, &QAction::triggered, this, &MainWindow::toggle_theme);
  addAction(theme_action_);
  sync_theme_action();

  language_group_ = new QActionGroup(this);
  // Exclusive, so checking one language unchecks the one before; sync_language_actions() relies on
  // this and only sets the new mark.
  language_group_->setExclusive(true);
  const std::vector<std::pair<QString, QString>> choices = {
      {QStringLiteral("system"), tx("System language")},
      {QStringLiteral("de"), tx("German")},
      {QStringLiteral("en"), tx("English")},
  };
  for (const auto& [language, text] : choices) {
    auto* action = new QAction(text, language_group_);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, language] { set_interface_language(language); });
    addAction(action);
    language_actions_[language] = action;
  }
  sync_language_actions();
}

// Drops and remakes all section shortcuts, at start and after a talix change. The old actions
// leave the window at once, although they are deleted later, because Qt triggers neither of two
// active actions that share a key.
void MainWindow::build_section_shortcuts() {
  for (QAction* action : section_shortcuts_) {
    removeAction(action);
    action->deleteLater();
  }
  section_shortcuts_.clear();
  // Ctrl+n keeps the n-th workspace of the Section order, bound while that workspace is offered.
  for (Section section : SECTIONS) {
    // A section that is not offered leaves its number unused and does not move the others: with
    // position 3 withdrawn, position 4 still gets Ctrl+4, as far as SHORTCUT_SECTIONS reaches.
    if (position(section) > SHORTCUT_SECTIONS || !offered(section)) continue;
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + position(section))));
    connect(action, &QAction::triggered, this, [this, section] { select_section(section); });
    addAction(action);
    section_shortcuts_.push_back(action);
  }
}

// --- Sections and pages ------------------------------------------------------------------------

bool MainWindow::offered(Section section) const {
  // The gate for building, selecting and listing a section: a workspace must be registered for it,
  // and a talix section also needs the feature turned on.
  return workspaces_.has(section) && (!is_talix(section) || features_.talix);
}

bool MainWindow::offered(Extra extra) const {
  return workspaces_.has_guides() && (!is_talix(extra) || features_.talix);
}

// Prefers the overview, then takes the first offered section in rail order, skipping entries that
// are not sections. If nothing is offered it still returns OVERVIEW, for which page() gives null
// and show_section() does nothing.
Section MainWindow::start_section() const {
  if (offered(Section::OVERVIEW)) return Section::OVERVIEW;
  for (const RailGroup& group : rail_groups()) {
    for (const Entry& entry : group.entries) {
      if (const auto* section = std::get_if<Section>(&entry); section && offered(*section)) return *section;
    }
  }
  return Section::OVERVIEW;
}

// Selection goes through the rail instead of straight to show_section(), so the highlighted entry
// and the page on show stay in step.
void MainWindow::select_section(Section section) { rail_->select(section); }

std::optional<Section> MainWindow::current_section() const { return rail_->current_section(); }

// Looks a page up without creating it, for callers that should leave an unvisited section unbuilt.
// Null means not built yet or withdrawn.
Page* MainWindow::built_page(Section section) const {
  const auto found = pages_.find(section);
  return found == pages_.end() ? nullptr : found->second;
}

// Returns the page of a section, building it on first request, and null when the section is not
// offered. Callers that have just tested offered() can therefore use the result without a null
// test.
Page* MainWindow::page(Section section) {
  if (Page* built = built_page(section)) return built;
  if (!offered(section)) return nullptr;
  const ShowTask show = [this](const std::optional<QString>& task_id) { show_task(task_id); };
  Page* created = workspaces_.create(section, PageContext{runtime_.data(), show, features_.talix}, stack_);
  // Optional page functions are called only after offers() confirms them; the same test guards
  // such calls throughout the window.
  if (created->offers(Member::SET_TALIX_ENABLED)) created->set_talix_enabled(features_.talix);
  // pages_ and build_order_ must hold the same sections, because loops over build_order_ read
  // pages_ with at(), which throws for a missing key.
  pages_[section] = created;
  build_order_.push_back(section);
  // Serves pages built after the runtime was bound; bind_tasks() catches up on those built
  // earlier.
  if (runtime_ && created->offers(Member::BIND_TASKS)) created->bind_tasks(runtime_, show);
  stack_->addWidget(created);
  connect_page(created);
  if (created->offers(Member::SET_APPEARANCE)) {
    created->set_appearance(stored_theme(), settings_->value(LANGUAGE_SETTING, QStringLiteral("system")).toString());
  }
  // A new page has read nothing yet, so it is marked for reload_section() to fill when it is
  // shown.
  stale_.insert(section);
  return created;
}

void MainWindow::connect_page(Page* page) {
  connect(page, &Page::changed, this, &MainWindow::refresh);
  connect(page, &Page::breadcrumb_changed, this, [this, page](const QString& detail) {
    // Only the page on show speaks for the breadcrumb.
    if (stack_->currentWidget() == page) set_breadcrumb_detail(detail);
  });
  if (page->offers(Member::WORK)) {
    // A page may offer WORK and still return no reporter, so the pointer is tested before the
    // status bar is connected.
    if (kit::WorkReporter* work = page->work()) {
      connect(work, &kit::WorkReporter::started, status_, &StatusBar::start_work);
      connect(work, &kit::WorkReporter::progress, status_, &StatusBar::update_work);
      connect(work, &kit::WorkReporter::finished, status_, &StatusBar::finish_work);
      connect(work, &kit::WorkReporter::failed, status_, &StatusBar::fail_work);
    }
  }
  connect(page, &Page::navigate, this, &MainWindow::navigate_to_value);
  connect(page, &Page::open_record, this, &MainWindow::open_record);
  connect(page, &Page::section_requested, this, &MainWindow::open_section);
  // A project request becomes an ordinary open_record() call with the section's text value, so it
  // gets the same checks and reload.
  connect(page, &Page::open_project, this,
          [this](qint64 project_id) { open_record(value(Section::PROJECTS), project_id); });
  connect(page, &Page::planning_requested, this, &MainWindow::plan_project);
  connect(page, &Page::organise_requested, this, &MainWindow::plan_catalog_scope);
  connect(page, &Page::task_area_requested, this, &MainWindow::task_area);
  connect(page, &Page::backup_manager_requested, this, [this] { select_section(Section::BACKUPS); });
  connect(page, &Page::loaded, this, &MainWindow::refresh_nav_counts);
  connect(page, &Page::import_requested, this, &MainWindow::import_requested);
  connect(page, &Page::scan_requested, this, &MainWindow::scan_requested);
  connect(page, &Page::hash_backfill_requested, this, &MainWindow::hash_backfill_requested);
  connect(page, &Page::measure_requested, this, [this] {
    // The start page is connected before the constructor creates measure_, hence the test when the
    // signal arrives.
    if (measure_) measure_->start();
  });
  connect(page, &Page::database_copies_requested, this, &MainWindow::database_copies_requested);
  connect(page, &Page::restart_requested, this, &MainWindow::restart_requested);
  connect(page, &Page::theme_selected, this, [this](bool light) {
    // trigger() flips the action and so runs toggle_theme(). Without the comparison, choosing the
    // design already in use would switch to the other one.
    if (light != theme_action_->isChecked()) theme_action_->trigger();
  });
  connect(page, &Page::language_selected, this, [this](const QString& language) { set_interface_language(language); });
  connect(page, &Page::talix_changed, this, &MainWindow::set_talix_enabled);
}

// Builds the page if needed, brings it to the front and reloads it if stale. A section that cannot
// be built leaves the current page, the stored section and the breadcrumb untouched.
void MainWindow::show_section(Section section) {
  Page* shown = page(section);
  if (!shown) return;
  stack_->setCurrentWidget(shown);
  reload_section(section);
  if (section != Section::SETTINGS) refresh_nav_counts();
  settings_->setValue(SECTION_SETTING, value(section));
  // The detail came from the page shown before, so it is dropped before the new trail is written.
  breadcrumb_detail_.clear();
  refresh_breadcrumb();
}

// Does nothing for an empty section, one that is not stale or one not built, so callers may repeat
// it at little cost. An unbuilt section keeps its mark.
void MainWindow::reload_section(std::optional<Section> section) {
  if (!section || !stale_.contains(*section)) return;
  Page* built = built_page(*section);
  if (!built) return;
  if (built->offers(Member::RELOAD)) built->reload();
  // Erased after reload() returns: a reload that throws leaves the section stale, and the next
  // visit tries again.
  stale_.erase(*section);
}

// Marks all sections but reloads only the current one. With Projects on show, a change re-reads
// Projects now and Nights when it is next opened.
void MainWindow::refresh() {
  stale_.insert(SECTIONS.begin(), SECTIONS.end());
  reload_section(current_section());
  refresh_totals();
  refresh_nav_counts();
}

void MainWindow::refresh_nav_counts() {
  // Only built pages can give a count, so sections not visited yet are absent from the map rather
  // than entered as 0.
  std::map<Section, int> counts;
  for (const auto& [section, built] : pages_) {
    if (built->offers(Member::COUNT)) counts[section] = built->count();
  }
  rail_->set_counts(counts);
}

void MainWindow::refresh_breadcrumb() {
  const std::optional<Section> section = current_section();
  if (!section) return;
  QStringList parts;
  // The overview stands without its group. Other sections read "group / label", or "group / label
  // / detail" once the page has sent a detail.
  if (*section != Section::OVERVIEW) parts << group_label(*section);
  parts << label(*section);
  if (!breadcrumb_detail_.isEmpty()) parts << breadcrumb_detail_;
  breadcrumb_->setText(parts.join(QStringLiteral(" / ")));
}

void MainWindow::set_breadcrumb_detail(const QString& text) {
  breadcrumb_detail_ = text;
  refresh_breadcrumb();
}

// --- Requests ----------------------------------------------------------------------------------

void MainWindow::navigate_to_value(const QString& text) {
  // Text that names no section, or names one not offered, is ignored, so requests from pages and
  // search hits need no check of their own.
  const std::optional<Section> section = section_from_value(text);
  if (!section || !offered(*section)) return;
  select_section(*section);
}

// Selects the section, re-reads it if stale and then shows the record, so a record added since the
// last reading can be found. Sections outside the switch are opened without going to a record.
void MainWindow::open_record(const QString& text, qint64 record_id) {
  const std::optional<Section> section = section_from_value(text);
  if (!section || !offered(*section)) return;
  select_section(*section);
  Page* target = page(*section);
  reload_section(*section);
  switch (*section) {
    case Section::PROJECTS:
      if (target->offers(Member::SHOW_PROJECT)) target->show_project(record_id);
      break;
    case Section::NIGHTS:
      if (target->offers(Member::SHOW_SESSION)) target->show_session(record_id);
      break;
    case Section::QUARANTINE:
    case Section::CALIBRATION:
      if (target->offers(Member::SHOW_FRAME)) target->show_frame(record_id);
      break;
    default:
      break;
  }
}

void MainWindow::open_section(const QString& text) {
  const std::optional<Section> section = section_from_value(text);
  if (!section || !offered(*section)) return;
  select_section(*section);
  // Covers a section that is already current but stale. If the selection has just reloaded it, the
  // mark is gone and this call does nothing.
  reload_section(*section);
}

void MainWindow::plan_project(qint64 project_id) {
  if (!offered(Section::PLANNER)) return;
  select_section(Section::PLANNER);
  Page* planner = page(Section::PLANNER);
  if (planner->offers(Member::PLAN_PROJECT)) planner->plan_project(project_id);
}

void MainWindow::plan_catalog_scope(const QList<qint64>& frame_ids, const QString& label_text) {
  if (!offered(Section::ORGANISE)) return;
  select_section(Section::ORGANISE);
  Page* assistant = page(Section::ORGANISE);
  // The reload comes before the scope is handed over, so the plan starts from a page that has
  // already been re-read.
  reload_section(Section::ORGANISE);
  if (assistant->offers(Member::PLAN_FRAME_SCOPE)) assistant->plan_frame_scope(frame_ids, label_text);
}

void MainWindow::task_area(const QString& text) {
  // The prefix is 16 characters long and the rest is the schedule's identifier:
  // "backup-schedule:7" opens the backups page with "7". Text without the prefix is treated as a
  // section value.
  static const QString SCHEDULE = QStringLiteral("backup-schedule:");
  if (!text.startsWith(SCHEDULE)) {
    navigate_to_value(text);
    return;
  }
  if (!offered(Section::BACKUPS)) return;
  select_section(Section::BACKUPS);
  Page* backups = page(Section::BACKUPS);
  if (backups->offers(Member::OPEN_SCHEDULE)) backups->open_schedule(text.mid(SCHEDULE.size()));
}

void MainWindow::open_hit(const search::ArchiveSearchHit& hit) {
  const QString section = QString::fromStdString(hit.section);
  // Tests whether an id is present, not its value, so an id of 0 would still open a record. A hit
  // without one leads to its section only.
  if (hit.record_id) open_record(section, *hit.record_id);
  else navigate_to_value(section);
}

void MainWindow::show_task(const std::optional<QString>& task_id) {
  if (!offered(Section::SETTINGS)) return;
  Page* settings = page(Section::SETTINGS);
  // The category is set before the section is selected, so the settings page comes to the front
  // with the tasks already open.
  if (settings->offers(Member::SHOW_CATEGORY)) settings->show_category(QStringLiteral("tasks"));
  select_section(Section::SETTINGS);
  // Without a bound runtime or a task id the person still lands on the task list, with no task
  // picked out.
  if (task_id && runtime_ && settings->offers(Member::FOCUS_TASK)) settings->focus_task(*task_id);
}

// Switches the talix sections on or off in a running window: withdraws pages no longer offered,
// tells the remaining ones, rebuilds rail and shortcuts, then settles on a section that is still
// offered.
void MainWindow::set_talix_enabled(bool enabled) {
  if (enabled == features_.talix) return;
  // Read before the rail is rebuilt, which may change the current section.
  const std::optional<Section> previous = current_section();
  // Must change before the loops below, since offered() answers from this flag.
  features_.talix = enabled;

  for (Section section : TALIX_SECTIONS) {
    Page* withdrawn = offered(section) ? nullptr : built_page(section);
    if (!withdrawn) continue;
    // Removed from both containers before the page is stopped, so code that runs meanwhile no
    // longer finds it and the next loop's at() stays valid.
    pages_.erase(section);
    std::erase(build_order_, section);
    if (withdrawn->offers(Member::SHUTDOWN)) workers::stop_page(withdrawn);
    stack_->removeWidget(withdrawn);
    // Deleted later, not here, because events or signals of the page may still be in progress.
    withdrawn->deleteLater();
  }
  for (Section section : build_order_) {
    Page* built = pages_.at(section);
    if (built->offers(Member::SET_TALIX_ENABLED)) built->set_talix_enabled(enabled);
  }
  stale_.insert(SECTIONS.begin(), SECTIONS.end());
  rail_->rebuild();
  build_section_shortcuts();

  // Keeps the person where they were if possible. Leaving a withdrawn section leads to the
  // settings, or to the start section when those are not offered either.
  if (previous && offered(*previous)) select_section(*previous);
  else if (offered(Section::SETTINGS)) select_section(Section::SETTINGS);
  else select_section(start_section());
  reload_section(current_section());
  refresh_nav_counts();

  // The tour is offered only on turning the feature on in a visible window, not on turning it off
  // or while the window is hidden.
  if (enabled && isVisible() && offered(Extra::TALIX_GUIDE)) {
    if (Guide* tour = guide(Extra::TALIX_GUIDE)) tour->offer_once();
  }
}

// --- Tours -------------------------------------------------------------------------------------

Guide* MainWindow::guide(Extra tour) {
  if (!workspaces_.has_guides()) return nullptr;
  // A tour is created on first use and kept in its slot for later calls. If creation gives null
  // the slot stays empty, so callers test the result and the next call tries again.
  auto& slot = guides_[tour];
  if (!slot) slot = workspaces_.create_guide(*this, tour);
  return slot.get();
}

void MainWindow::on_extra_clicked(Extra extra) {
  if (extra == Extra::GUIDE) start_guide();
  else start_talix_guide();
}

void MainWindow::start_guide() {
  if (!offered(Extra::GUIDE)) return;
  if (Guide* tour = guide(Extra::GUIDE)) tour->start();
}

void MainWindow::start_talix_guide() {
  if (!offered(Extra::TALIX_GUIDE)) return;
  if (Guide* tour = guide(Extra::TALIX_GUIDE)) tour->start();
}

// Returns whether the tour was offered now; false also covers a window without guides.
bool MainWindow::offer_guide_on_first_start() {
  if (!offered(Extra::GUIDE)) return false;
  Guide* tour = guide(Extra::GUIDE);
  return tour && tour->offer_once();
}

void MainWindow::navigate_for_talix_guide(const QString& text) {
  navigate_to_value(text);
  if (text != value(Section::SETTINGS)) return;
  // Uses built_page(), so a navigation that was refused does not lead to building the settings
  // page here.
  Page* settings = built_page(Section::SETTINGS);
  if (settings && settings->offers(Member::SHOW_CATEGORY)) settings->show_category(QStringLiteral("talix"));
}

std::optional<QRect> MainWindow::navigation_rect(const QString& name) const { return rail_->entry_rect(name, *this); }

// --- Task runtime and totals -------------------------------------------------------------------

void MainWindow::bind_tasks(task_controller::TaskController* runtime) {
  // Binding the same runtime again is harmless and null is ignored, but a second, different
  // runtime throws: pages and flows already hold the first one.
  if (!runtime || runtime == runtime_) return;
  if (runtime_) throw RuntimeError("Main window is already bound to a task runtime");
  runtime_ = runtime;
  totals_ = new tasks::CatalogueRead(
      runtime, [engine = engine_]() -> std::any { return catalogue_queries::totals(engine); }, this);
  connect(totals_, &tasks::CatalogueRead::loaded, this, [this](const std::any& values) {
    // The pointer form of any_cast gives null for another type, so an unexpected result is passed
    // over instead of throwing.
    if (const auto* totals = std::any_cast<stats::ArchiveTotals>(&values)) apply_totals(*totals);
  });
  connect(totals_, &tasks::CatalogueRead::failed, this,
          [](const QString& error) { logger().warning("reading the archive totals failed: " + error.toStdString()); });
  flows_->bind_tasks(runtime);
  measure_->bind_tasks(runtime);
  task_button_->bind(runtime);
  const ShowTask show = [this](const std::optional<QString>& task_id) { show_task(task_id); };
  // Pages built before the runtime was bound get it here; page() takes care of later ones.
  for (Section section : build_order_) {
    Page* built = pages_.at(section);
    if (built->offers(Member::BIND_TASKS)) built->bind_tasks(runtime, show);
  }
}

task_controller::TaskController* MainWindow::tasks() const { return runtime_.data(); }

void MainWindow::refresh_totals() {
  if (shutting_down_) return;
  // With a runtime the totals arrive later through the loaded signal. Without one they are read
  // right here, and the caller waits for the query.
  if (totals_) {
    totals_->request();
    return;
  }
  try {
    apply_totals(catalogue_queries::totals(engine_));
  } catch (...) {
    logger().warning("reading the archive totals failed", std::current_exception());
  }
}

void MainWindow::apply_totals(const stats::ArchiveTotals& totals) {
  // Tested again because a requested result can arrive after shut-down has begun.
  if (shutting_down_) return;
  status_->show_totals(totals);
}

// --- Appearance --------------------------------------------------------------------------------

QString MainWindow::stored_theme() const {
  // The stored value passes through normalised_mode() before use, and a missing one starts from
  // DEFAULT_MODE.
  return theme::normalised_mode(settings_->value(theme::THEME_SETTING, QString::fromLatin1(theme::DEFAULT_MODE)).toString());
}

void MainWindow::sync_theme_action() {
  const bool light = stored_theme() == QStringLiteral("light");
  const QSignalBlocker blocker(theme_action_);
  theme_action_->setChecked(light);
  // The text names the design a click would switch to: with "light" stored the action is checked
  // and reads "Dark design".
  theme_action_->setText(light ? tx("Dark design") : tx("Light design"));
}

void MainWindow::toggle_theme(bool light) {
  const QString mode = light ? QStringLiteral("light") : QStringLiteral("dark");
  // Stored before anything is redrawn, because sync_theme_action() reads the mode back from the
  // settings.
  settings_->setValue(theme::THEME_SETTING, mode);
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::apply(*application, mode);
  theme::apply_window_chrome(*this, mode);
  rail_->rebuild();
  flows_->refresh_icon();
  sync_theme_action();
  Page* settings = built_page(Section::SETTINGS);
  if (settings && settings->offers(Member::REFRESH_APPEARANCE_ICONS)) settings->refresh_appearance_icons();
}

QAction* MainWindow::language_action(const QString& language) const {
  const auto found = language_actions_.find(language);
  return found == language_actions_.end() ? nullptr : found->second;
}

void MainWindow::sync_language_actions() {
  QString stored = settings_->value(LANGUAGE_SETTING, QStringLiteral("system")).toString();
  // An unknown stored value counts as "system" here, so at() finds an action; the setting itself
  // is not rewritten.
  if (!languages().contains(stored)) stored = QStringLiteral("system");
  language_actions_.at(stored)->setChecked(true);
}

void MainWindow::set_interface_language(const QString& language, bool announce) {
  if (!languages().contains(language)) return;
  // Choosing the language already stored writes nothing and shows no message; it only puts the
  // check mark right.
  if (settings_->value(LANGUAGE_SETTING, QStringLiteral("system")).toString() == language) {
    sync_language_actions();
    return;
  }
  settings_->setValue(LANGUAGE_SETTING, language);
  // Written out at once, since the new language takes effect at the next start and must be there
  // to be read.
  settings_->sync();
  sync_language_actions();
  if (announce) {
    kit::show_message(this, QMessageBox::Information, tx("Language changed"),
                      tx("Restart CORVANE to apply the new interface language."));
  }
}

void MainWindow::show_about() {
  // Declared outside the try block so the dialog outlives it. A failure while building is logged
  // and the window carries on; exec_dialog() runs outside that protection.
  std::unique_ptr<AboutDialog> dialog;
  try {
    dialog = std::make_unique<AboutDialog>(this);
  } catch (...) {
    logger().critical("the About window could not be shown", std::current_exception());
    return;
  }
  kit::exec_dialog(*dialog);
}

// --- Life --------------------------------------------------------------------------------------

void MainWindow::finish_startup() {
  // The zero timer may fire after shut-down has begun, and then nothing should be read any more.
  if (shutting_down_) return;
  reload_section(current_section());
  refresh_totals();
  refresh_nav_counts();
  // Runs the steps in the order they were added. One added after this loop is not run, and a step
  // must not add another, since growing the vector would invalidate the iteration.
  for (const auto& step : first_show_steps_) step();
}

void MainWindow::add_first_show_step(std::function<void()> step) { first_show_steps_.push_back(std::move(step)); }

void MainWindow::add_shutdown_step(const QString& name, std::function<void()> step) {
  // The name appears only in the log entry written when the step throws.
  shutdown_steps_.emplace_back(name, std::move(step));
}

void MainWindow::set_close_check(std::function<bool()> check) { close_check_ = std::move(check); }

// Ends the work of the window in a fixed order: runtime, added steps, flows, search, pages, and
// last the wait for the runtime. Later calls return at once, so closing, quitting and the database
// dialog may all ask for it.
void MainWindow::shutdown() {
  if (shutting_down_) return;
  // Set first, so steps and late signals that ask shutting_down() already see true and start
  // nothing new.
  shutting_down_ = true;
  flows_->show_stopping();
  if (runtime_) runtime_->shutdown();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const auto& [name, step] : shutdown_steps_) {
    // Each step has its own try block, so one that throws is logged and the steps after it still
    // run.
    try {
      step();
    } catch (...) {
      logger().error("shutting down " + name.toStdString() + " failed", std::current_exception());
    }
  }
  flows_->shutdown();
  search_->stop();
  std::vector<QObject*> stopping;
  for (Section section : build_order_) {
    Page* built = pages_.at(section);
    // Pages are gathered first and handed over as one group. Those that do not offer SHUTDOWN are
    // left out.
    if (built->offers(Member::SHUTDOWN)) stopping.push_back(built);
  }
  workers::stop_pages(stopping);
  // Waits for every task's bookkeeping; a runtime stalled on failed writes is left to the
  // application's exit path, which decides between retrying and giving them up.
  if (runtime_ && !runtime_->closed()) runtime_->drain(std::numeric_limits<int>::max());
  // Pairs with setOverrideCursor() above; Qt keeps these cursors on a stack, so each one set needs
  // one restore.
  QApplication::restoreOverrideCursor();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Applied on each show, with the mode stored at that moment.
  theme::apply_window_chrome(*this, stored_theme());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Resize events can come before build_toolbar() has made the caption.
  if (caption_) caption_->setVisible(width() >= CAPTION_MIN_WIDTH);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The check may refuse by returning false, which keeps the window open. Once shut-down has begun
  // it is not asked, so the close can no longer be held back.
  if (!shutting_down_ && close_check_ && !close_check_()) {
    event->ignore();
    return;
  }
  // The layout is saved before shutdown(), and only for a close that was accepted. saveState()
  // must use the same STATE_VERSION that the constructor passes to restoreState().
  settings_->setValue(GEOMETRY_SETTING, saveGeometry());
  settings_->setValue(STATE_SETTING, saveState(STATE_VERSION));
  shutdown();
  event->accept();
}

}  // namespace corvane::ui::window
