#pragma once
// The entry point: picks the process mode from the command line and turns the mode's result
// into the exit code. Mode options are checked in a fixed order and the first one present
// anywhere on the command line decides.

#include <optional>
#include <string>
#include <vector>

namespace corvane::app {

enum class Mode { AuditAcceptance, BackupFileIo, BackupSchedule, SelfCheck, Render, Windowed };

// The mode a command line (program name first) selects.
Mode select_mode(const std::vector<std::string>& args);
// The element after the first occurrence of `option`, absent when the option is last or
// missing.
std::optional<std::string> argument_after(const std::vector<std::string>& args, const std::string& option);

// Runs the selected mode; returns the process exit code.
int dispatch(const std::vector<std::string>& args);

// The headless dispatcher of due background backups ("--backup-schedule" "--profile" DIR): exit 0
// when nothing failed, 1 when a background action failed, 2 (with the reason on standard error)
// for a missing option, a profile folder that does not exist or one without a catalogue, in which
// case nothing is created. A pass that finds nothing due and meets no problem writes no log.
int run_backup_schedule(const std::vector<std::string>& args);
inline constexpr const char* BACKUP_SCHEDULE_USAGE =
    "usage: corvane --backup-schedule --profile DIR\n"
    "Runs the background backups, integrity checks and recovery tests that are due for the CORVANE profile in "
    "DIR\n(its data folder, which holds corvane.sqlite3). The per-user timer starts it every minute.";

}  // namespace corvane::app
