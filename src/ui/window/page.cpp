#include "ui/window/page.hpp"

#include "ui/equipment/equipment_page.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/sites/sites_page.hpp"
#include "ui/window/task_workspace.hpp"

namespace corvane::ui::window {

Workspaces& application_workspaces() {
  // The task page stands in the Settings section until the Settings workspace replaces it.
  static Workspaces workspaces = [] {
    Workspaces initial;
    add_task_workspace(initial);
    overview::add_overview_workspace(initial);
    equipment::add_equipment_workspace(initial);
    nights::add_nights_workspace(initial);
    sites::add_sites_workspace(initial);
    return initial;
  }();
  return workspaces;
}

}  // namespace corvane::ui::window
