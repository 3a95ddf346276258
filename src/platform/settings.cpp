/*
 * Opens a new QSettings for each request and hands it to the caller. open_store picks between one
 * INI file and the ordinary store by two process-wide values, which the setters replace under the
 * same mutex. Stores already open keep their own backing.
 */
#include "platform/settings.hpp"

#include <mutex>

#include "platform/paths.hpp"
#include "util/error.hpp"

namespace corvane::platform {
namespace {
std::mutex mutex;
std::optional<std::filesystem::path> ini;
std::optional<std::pair<std::string, std::string>> isolated;
}  // namespace

std::unique_ptr<QSettings> open_store(const std::string& organisation, const std::string& application) {
  std::lock_guard lock(mutex);
  // Checked before the file is chosen, because an INI store ignores both names and would hide a
  // wrong namespace.
  if (isolated && (organisation != isolated->first || application != isolated->second))
    throw Error("unexpected preferences namespace");
  if (ini) return std::make_unique<QSettings>(QString::fromStdString(ini->string()), QSettings::IniFormat);
  return std::make_unique<QSettings>(QString::fromStdString(organisation), QString::fromStdString(application));
}

std::unique_ptr<QSettings> settings_store() { return open_store(paths::org_name(), paths::APP_NAME); }

void set_settings_file(std::optional<std::filesystem::path> ini_file) {
  std::lock_guard lock(mutex);
  // Leaves `isolated` alone, so a namespace check already in force continues.
  ini = std::move(ini_file);
}

void isolate_settings(std::optional<std::filesystem::path> ini_file, const std::string& organisation,
                      const std::string& application) {
  std::lock_guard lock(mutex);
  if (ini_file) {
    isolated = std::pair(organisation, application);
  } else {
    isolated.reset();
  }
  ini = std::move(ini_file);
}

}  // namespace corvane::platform
