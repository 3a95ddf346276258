#pragma once
// The per-user settings store (organisation and application "CORVANE"). Tests and the
// acceptance audit point it at one INI file for their process.

#include <QSettings>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::platform {

// The store of the current organisation name and the application name.
std::unique_ptr<QSettings> settings_store();
// The store of a given namespace. While the store is isolated (`isolate_settings`), any
// namespace but the isolated one raises Error "unexpected preferences namespace".
std::unique_ptr<QSettings> open_store(const std::string& organisation, const std::string& application);
void set_settings_file(std::optional<std::filesystem::path> ini_file);
// Every store opened from now on is `ini_file`, and only `organisation`/`application` may open
// one (none: back to ordinary stores).
void isolate_settings(std::optional<std::filesystem::path> ini_file, const std::string& organisation = {},
                      const std::string& application = {});

}  // namespace corvane::platform
