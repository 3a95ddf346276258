#pragma once
// The window's life around the application: the close check for a running backup, the wait
// for the task runtime at the end (bounded rounds; failed bookkeeping writes are retried or
// given up only on the person's answer), and the hand-over to a fresh instance after the
// catalogue was replaced. GUI thread only.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace corvane::task_controller {
class TaskController;
}
namespace corvane::ui::window {
class MainWindow;
}

namespace corvane::app {

// How long one round of waiting for the runtime lasts before failed writes are put to the person.
inline constexpr int DRAIN_ROUND_MS = 10000;

// Waits until the runtime has closed. After each round, when failed writes hold it open, asks
// "Retry" (stores them again) or "Quit anyway" (gives them up, each logged); a round that ends
// with work still running simply waits again, since nothing is ever terminated.
void drain_runtime(task_controller::TaskController& runtime, QWidget* parent, int round_ms = DRAIN_ROUND_MS);

// The description of a running backup operation of the runtime (the first local task of a
// "backup." kind that has not ended), none otherwise.
std::optional<QString> running_backup(const task_controller::TaskController* runtime);
// What closing the window would stop, the first that applies: the built Backup manager page's
// own operation, a scheduled operation (`scheduled_active`: the schedule controller's `active`),
// then the runtime's running backup; none otherwise.
std::optional<QString> running_backup(const ui::window::MainWindow& window, bool scheduled_active);
// "Backup running": true only when the person chooses "Stop and close".
bool confirm_stop_backup(QWidget* parent, const QString& operation);

// After the catalogue was replaced: shuts the window down, waits for the runtime, releases the
// catalogue so that the successor can own it, then starts the successor and closes the window;
// when it cannot start, logs it and tells the person, the window staying open, shut down.
void restart_after_replace(ui::window::MainWindow& window, const std::function<bool()>& relaunch);

}  // namespace corvane::app
