#include "platform/settings.hpp"

#include <mutex>

#include "platform/paths.hpp"

namespace corvane::platform {
namespace {
std::mutex mutex;
std::optional<std::filesystem::path> ini;
}  // namespace

std::unique_ptr<QSettings> settings_store() {
  std::lock_guard lock(mutex);
  if (ini) return std::make_unique<QSettings>(QString::fromStdString(ini->string()), QSettings::IniFormat);
  return std::make_unique<QSettings>(QString::fromStdString(paths::org_name()), QString::fromUtf8(paths::APP_NAME));
}

void set_settings_file(std::optional<std::filesystem::path> ini_file) {
  std::lock_guard lock(mutex);
  ini = std::move(ini_file);
}

}  // namespace corvane::platform
