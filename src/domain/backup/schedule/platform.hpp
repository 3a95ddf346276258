#pragma once
// The two system integrations of backup automation behind one interface each: the background
// task that starts the headless dispatcher every minute while the program is closed, and outcome
// notifications (their interfaces in system_interfaces.hpp). Each system has its own: the Windows
// Task Scheduler and toasts (windows, toasts), a per-user systemd timer on Linux (systemd, no
// notifications), launchd on macOS (launchd_macos). Tests put fakes in place.

#include <memory>

#include "domain/backup/schedule/system_interfaces.hpp"

namespace corvane::backup_platform {

// The installed implementations, else this system's own.
std::shared_ptr<BackgroundTask> background_task();
std::shared_ptr<Notifier> notifier();
// Put in place for the whole process; none brings back the system's own. Return the previous.
std::shared_ptr<BackgroundTask> set_background_task(std::shared_ptr<BackgroundTask> task);
std::shared_ptr<Notifier> set_notifier(std::shared_ptr<Notifier> notifier);

// A notifier that always fails with `NOTIFICATIONS_UNAVAILABLE`.
std::shared_ptr<Notifier> unavailable_notifier();

// Each system's own (defined in its file).
std::shared_ptr<BackgroundTask> system_background_task();
std::shared_ptr<Notifier> system_notifier();

}  // namespace corvane::backup_platform
