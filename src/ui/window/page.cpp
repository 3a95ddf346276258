#include "ui/window/page.hpp"

#include "ui/equipment/equipment_page.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/sites/sites_page.hpp"

namespace corvane::ui::window {

Workspaces& application_workspaces() {
  static Workspaces workspaces = [] {
    Workspaces initial;
    settings::add_settings_workspace(initial);
    overview::add_overview_workspace(initial);
    projects::add_projects_workspace(initial);
    equipment::add_equipment_workspace(initial);
    nights::add_nights_workspace(initial);
    sites::add_sites_workspace(initial);
    files::add_file_browser_workspace(initial);
    return initial;
  }();
  return workspaces;
}

}  // namespace corvane::ui::window
