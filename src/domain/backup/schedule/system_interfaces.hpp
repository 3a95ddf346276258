#pragma once
// What a system's background task and notifier are: the interfaces each system's own
// implementation and the tests' fakes fill in. The one in place is chosen in `backup_platform`.

#include <filesystem>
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

// The text of a notification attempt where the system has none.
inline constexpr const char* NOTIFICATIONS_UNAVAILABLE = "Windows notifications are unavailable on this platform.";

}  // namespace corvane::backup_platform
