#pragma once
// Outcome notifications of backups, integrity checks and recovery tests: the toast document, the
// decision whether an outcome is announced (at most once per distinct outcome), and the
// delivery state on the job's schedule record. Showing goes through this system's notifier
// (`backup_platform`); the Windows one runs PowerShell with a fixed script.

#include <optional>
#include <string>

#include "domain/backup/schedule/toasts.hpp"

namespace corvane::backup_notifications {

// The toast document (no XML declaration): "CORVANE · <operation> <outcome>", the job's name cut
// to 200 characters, and the hint to open the Backup manager, in German ("de") or English.
std::string payload(const std::string& job_name, const std::string& action, const std::string& outcome,
                    const std::string& language);

// The key naming one outcome: SHA-256 hex of the JSON array of action, outcome, error and (only
// for "complete") the event.
std::string key(const std::string& action, const std::string& outcome, const std::optional<std::string>& error,
                const std::string& event);

// Shows one toast through this system's notifier; raises on failure.
void show(const std::string& document);

// Decides whether to announce the outcome, shows it and records the delivery state. Raises only
// when the catalogue cannot be used.
void deliver(const std::string& job_id, const std::string& job_name, const std::string& action,
             const std::string& outcome, const std::optional<std::string>& error, const std::string& event);

// Hands the outcomes of backups that no schedule started to `deliver` (the backup run's
// receiver); the application installs it at start.
void install();

}  // namespace corvane::backup_notifications
