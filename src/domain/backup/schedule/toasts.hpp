#pragma once
// Windows toasts through PowerShell with a fixed script, as this system's notifier.

#include <memory>
#include <string>

#include "domain/backup/schedule/system_interfaces.hpp"

namespace corvane::backup_notifications {

inline constexpr const char* APP_ID = "CORVANE.Desktop";

// The PowerShell script that shows the toast file named by its first argument.
std::string toast_script();
// Windows toasts through PowerShell, as a notifier.
std::shared_ptr<backup_platform::Notifier> toast_notifier();

}  // namespace corvane::backup_notifications
