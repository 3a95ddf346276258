/*
 * Places the project rail and one project's dossier side by side in a splitter and wires them
 * together. A choice in the rail loads the dossier, while a window request or a merge also tells
 * the rail which project to keep. The rail's loading progress goes out through the dossier's
 * reporter. The breadcrumb is read back from the dossier's title and current tab, so the dossier
 * has to be switched before the trail is announced.
 */
#include "ui/projects/project_page.hpp"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/theme/palette.hpp"

namespace corvane::ui::projects {

ProjectsSection::ProjectsSection(QWidget* parent, std::shared_ptr<db::Engine> engine, RollupReader reader)
    : PageOf(parent) {
  // Still needs `engine`, which the next line moves away, so the rail has to be built first.
  rail = new ProjectBrowser(this, reader ? std::move(reader) : visible_projects(engine));
  dossier = new ProjectDetailPage(this, std::move(engine));
  dossier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  model = rail->model;
  rail->setMinimumWidth(theme::BROWSER_RAIL_MIN);
  rail->setMaximumWidth(theme::BROWSER_RAIL_MAX);

  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("projectWorkspace"));
  splitter->setProperty("component", QStringLiteral("project-workspace"));
  splitter->addWidget(rail);
  splitter->addWidget(dossier);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({RAIL_WIDTH, 1050});
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(splitter);

  connect(rail, &ProjectBrowser::project_activated, this, &ProjectsSection::open);
  connect(rail, &ProjectBrowser::close_requested, this, [this] { set_browser_visible(false); });
  connect(rail, &ProjectBrowser::loading_started, this, [this] {
    emit dossier->work->started(QCoreApplication::translate("ProjectsSection", "Reading projects\u2026"), 0);
  });
  connect(rail, &ProjectBrowser::loaded, this, [this] {
    emit dossier->work->finished(QString());
    emit loaded();
  });
  connect(rail, &ProjectBrowser::load_failed, this, [this](const QString& error) {
    emit dossier->work->failed(QCoreApplication::translate("ProjectsSection", "The project list failed"), error);
  });
  connect(dossier, &ProjectDetailPage::changed, this, &ProjectsSection::changed);
  connect(dossier, &ProjectDetailPage::merged, this, &ProjectsSection::after_merge);
  connect(dossier, &ProjectDetailPage::browser_toggle_requested, this, &ProjectsSection::toggle_browser);
  connect(dossier, &ProjectDetailPage::planning_requested, this, &ProjectsSection::planning_requested);
  connect(dossier, &ProjectDetailPage::section_requested, this, &ProjectsSection::section_requested);
  connect(dossier, &ProjectDetailPage::measure_requested, this, &ProjectsSection::measure_requested);
  // A vanished project no longer holds the rail back from choosing its first row.
  connect(dossier, &ProjectDetailPage::back, rail, &ProjectBrowser::release);
  connect(dossier->tabs, &QTabWidget::currentChanged, this, &ProjectsSection::announce_trail);
}

void ProjectsSection::open(int64_t project_id) {
  dossier->show_project(project_id);
  announce_trail();
}

void ProjectsSection::show_project(int64_t project_id) {
  rail->keep_project(project_id);
  dossier->show_project(project_id);
  announce_trail();
}

void ProjectsSection::reload() {
  // Reloading the rail can move the dossier to another project through `open`. If 7 was open and 9
  // is shown afterwards, `open` has already loaded 9, so only an unchanged project is read again.
  const std::optional<int64_t> open_project = dossier->project_id();
  rail->reload();
  if (open_project && dossier->project_id() == open_project) dossier->reload();
}

void ProjectsSection::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  rail->shutdown();
  dossier->shutdown();
}

void ProjectsSection::set_talix_enabled(bool enabled) { dossier->set_talix_enabled(enabled); }

void ProjectsSection::after_merge(int64_t target_id) {
  // The target is kept before the rail reloads, because the project selected until now may be
  // missing from the new list.
  rail->keep_project(target_id);
  dossier->show_project(target_id);
  rail->reload();
  announce_trail();
}

void ProjectsSection::announce_trail() {
  const QString name = dossier->header->title->text();
  if (name.isEmpty()) {
    emit breadcrumb_changed(QString());
    return;
  }
  emit breadcrumb_changed(name + QStringLiteral(" / ") + dossier->tabs->tabText(dossier->tabs->currentIndex()));
}

void ProjectsSection::set_browser_visible(bool visible) {
  rail->setVisible(visible);
  dossier->browser_toggle->setVisible(!visible);
  if (!visible) return;
  // At 1400 px this asks for 288 and 1112. At 800 px the floor gives 288 and 620, more than there
  // is, and the splitter shrinks them to fit.
  asked_sizes_ = {RAIL_WIDTH, std::max(DOSSIER_FLOOR, width() - RAIL_WIDTH)};
  splitter->setSizes(asked_sizes_);
}

// `isHidden` reads the rail's own flag; `isVisible` would also be false while the window is not
// shown.
void ProjectsSection::toggle_browser() { set_browser_visible(rail->isHidden()); }

// Acts only when the width crosses the limit: 1120 is wide, 1119 compact. Resizing within one side
// leaves the rail as the user set it. Before the first call `compact_` is empty and equals neither
// value, so that call always decides.
void ProjectsSection::decide_layout(int width) {
  const bool compact = width < COMPACT_BELOW;
  if (compact_ == compact) return;
  compact_ = compact;
  set_browser_visible(!compact);
}

void ProjectsSection::resizeEvent(QResizeEvent* event) {
  PageOf::resizeEvent(event);
  decide_layout(event->size().width());
}

void ProjectsSection::showEvent(QShowEvent* event) {
  PageOf::showEvent(event);
  // Asks whether a layout was decided at all, not whether it is the wide one; an earlier resize
  // has usually settled it.
  if (!compact_) decide_layout(width());
}

void add_projects_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::PROJECTS,
                 [](const window::PageContext&, QWidget* parent) { return new ProjectsSection(parent); });
}

}  // namespace corvane::ui::projects
