#pragma once
// The per-user settings store (organisation and application "CORVANE"). Tests and the
// acceptance audit point it at one INI file for their process.

#include <QSettings>
#include <filesystem>
#include <memory>
#include <optional>

namespace corvane::platform {

std::unique_ptr<QSettings> settings_store();
void set_settings_file(std::optional<std::filesystem::path> ini_file);

}  // namespace corvane::platform
