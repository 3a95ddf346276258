#pragma once
// The two system integrations of backup automation behind one interface each: the background
// task that starts the headless dispatcher every minute while the program is closed, and outcome
// notifications. Each system has its own: the Windows Task Scheduler and toasts
// (`backup_windows`, `backup_notifications`), a per-user systemd timer on Linux
// (`backup_systemd`, no notifications), launchd on macOS (`backup_launchd_macos`). Tests put
// fakes in place.

#include <filesystem>
#include <memory>
#include <string>

namespace corvane::backup_platform {

namespace fs = std::filesystem;

class BackgroundTask {
 public:
  virtual ~BackgroundTask() = default;
  // Whether the system's scheduler can serve background schedules now.
  virtual bool available() = 0;
  // Makes the profile's scheduled start exist exactly when `needed`; raises on any failure.
  virtual void sync(bool needed, const fs::path& data_folder) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual bool available() = 0;
  // Shows one notification document; raises on failure.
  virtual void show(const std::string& document) = 0;
};

// The installed implementations, else this system's own.
std::shared_ptr<BackgroundTask> background_task();
std::shared_ptr<Notifier> notifier();
// Put in place for the whole process; none brings back the system's own. Return the previous.
std::shared_ptr<BackgroundTask> set_background_task(std::shared_ptr<BackgroundTask> task);
std::shared_ptr<Notifier> set_notifier(std::shared_ptr<Notifier> notifier);

// The text of a notification attempt where the system has none.
inline constexpr const char* NOTIFICATIONS_UNAVAILABLE = "Windows notifications are unavailable on this platform.";

// A notifier that always fails with `NOTIFICATIONS_UNAVAILABLE`.
std::shared_ptr<Notifier> unavailable_notifier();

// Each system's own (defined in its file).
std::shared_ptr<BackgroundTask> system_background_task();
std::shared_ptr<Notifier> system_notifier();

}  // namespace corvane::backup_platform
