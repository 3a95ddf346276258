/*
 * Builds the application's single workspace registry on first use, by passing it to each
 * subsystem's registration function in turn, and answers whether a widget's window offers a
 * section. Later callers share that same registry, so an addition made through the returned
 * reference is visible to them all.
 */
#include "ui/window/page.hpp"

#include "ui/assistant/organise_page.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/equipment/equipment_page.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/hygiene/hygiene_page.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/quarantine/quarantine_page.hpp"
#include "ui/safety/safety_page.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/sites/sites_page.hpp"
#include "ui/window/main_window.hpp"

namespace corvane::ui::window {

bool section_offered(const QWidget* widget, Section section) {
  // A page without a parent is its own window, so the cast fails and the section counts as
  // offered, as for a null widget.
  const auto* main = widget ? qobject_cast<const MainWindow*>(widget->window()) : nullptr;
  return !main || main->offered(section);
}

Workspaces& application_workspaces() {
  // Initialised once; a registration function must not call this function itself, since
  // re-entering a static's initialisation is undefined.
  static Workspaces workspaces = [] {
    Workspaces initial;
    settings::add_settings_workspace(initial);
    overview::add_overview_workspace(initial);
    projects::add_projects_workspace(initial);
    equipment::add_equipment_workspace(initial);
    nights::add_nights_workspace(initial);
    sites::add_sites_workspace(initial);
    files::add_file_browser_workspace(initial);
    calibration::add_calibration_workspace(initial);
    planning::add_planner_workspace(initial);
    hygiene::add_hygiene_workspace(initial);
    quarantine::add_quarantine_workspace(initial);
    assistant::add_organise_workspace(initial);
    safety::add_safety_workspace(initial);
    backup::add_backup_workspace(initial);
    return initial;
  }();
  return workspaces;
}

}  // namespace corvane::ui::window
