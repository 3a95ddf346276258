#pragma once
// The tours as the main window knows them: one controller per tour, built by the window on
// first use with the window as host, the per-user settings store, the window's navigation for
// sections and the rail's entry rectangles. GUI thread only.

#include "ui/window/page.hpp"

namespace corvane::ui::guide {

// Adds the tour factory to `workspaces` (the getting-started tour for `Extra::GUIDE`, the TALIX
// tour for `Extra::TALIX_GUIDE`).
void register_tours(window::Workspaces& workspaces);

}  // namespace corvane::ui::guide
