#pragma once
// How the running application keeps the Backup manager's health current between its own timer
// ticks: the in-application schedule reports a change, the built page re-reads quietly.

namespace corvane::ui::window {
class MainWindow;
}

namespace corvane::ui::backup {

class ScheduleController;

// From now on every change `schedule` reports makes the window's Backup manager page, when it
// is built, refresh its health; a page not built yet is not built for it.
void follow_schedule(window::MainWindow& window, ScheduleController& schedule);

}  // namespace corvane::ui::backup
