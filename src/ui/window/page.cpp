#include "ui/window/page.hpp"

namespace corvane::ui::window {

Workspaces& application_workspaces() {
  static Workspaces workspaces;
  return workspaces;
}

}  // namespace corvane::ui::window
