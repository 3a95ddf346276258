#pragma once
// The background start on Linux: a per-user systemd timer that starts the headless dispatcher
// every minute while the user is logged in, catches up a missed start and never starts a second
// one while the first runs. The profile's two units, `<identity>.service` and
// `<identity>.timer`, carry the identity as their description, the mark by which they are known
// as this profile's own; units of that name with another description are never touched.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/schedule/system_interfaces.hpp"

namespace corvane::backup_systemd {

namespace fs = std::filesystem;

inline constexpr const char* FOREIGN_TIMER = "the matching systemd timer belongs to another configuration";

// $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user.
fs::path unit_folder();
// One command-line word as systemd reads it: in double quotes, backslash and quote escaped, "%"
// and "$" doubled so that nothing is expanded.
std::string quoted(const std::string& word);
std::string service_text(const std::string& identity, const std::vector<std::string>& command);
std::string timer_text(const std::string& identity);
// The last "Description=" of a unit's text, or none.
std::optional<std::string> unit_description(std::string_view text);

// Whether a user manager answers ("systemctl --user show-environment" exits 0).
bool available();
// Writes or removes the profile's units and tells the user manager; raises on any failure.
void sync(bool needed, const fs::path& data_folder,
          const std::optional<std::vector<std::string>>& command = std::nullopt);

std::shared_ptr<backup_platform::BackgroundTask> timer();

}  // namespace corvane::backup_systemd
