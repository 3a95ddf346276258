#pragma once
// The profile's background start: one scheduled task (Windows Task Scheduler) or timer per data
// folder, named and marked by `identity`, that starts the headless dispatcher every minute while
// some job's automation runs in the background. The pure pieces (name, task definition, argument
// quoting, SID and ownership readers) and the scheduler steps run through the system-program
// runner, so they are the same on every system; `sync` hands the decision to this system's own
// background task (`backup_platform`).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/backup/schedule/system_interfaces.hpp"

namespace corvane::backup_windows {

namespace fs = std::filesystem;

inline constexpr const char* FOREIGN_TASK = "the matching Windows task belongs to another configuration";
inline constexpr const char* INVALID_SID = "invalid current-user SID";

enum class PathRules { Native, Windows, Posix };

// "CORVANE-Backup-" and the first 16 hex digits of SHA-256 of the absolute folder, written as
// the rules have it (Windows: lower case with backslashes).
std::string identity(const fs::path& data_folder, PathRules rules = PathRules::Native);

// The program and its leading arguments that the scheduler starts: this executable.
std::vector<std::string> own_command();
// `command` followed by "--backup-schedule", "--profile" and the folder.
std::vector<std::string> dispatcher_command(const fs::path& data_folder,
                                            const std::optional<std::vector<std::string>>& command = std::nullopt);

// Arguments joined by the Windows command-line rules: one with blanks or tabs (or empty) in
// double quotes, backslashes before a quote doubled, a quote escaped.
std::string windows_arguments(const std::vector<std::string>& arguments);

// The Task Scheduler 1.2 definition, with an XML declaration naming UTF-16; the start boundary is
// the local time now with zero seconds.
std::string task_xml(const fs::path& data_folder, const std::string& sid,
                     const std::optional<std::vector<std::string>>& command = std::nullopt);
// The definition's file bytes: UTF-16 little-endian after a byte-order mark.
std::string utf16_file(const std::string& text);

// The SID of "whoami /user /fo csv /nh" output; ValueError "invalid current-user SID".
std::string parse_sid(const std::string& csv);
// The RegistrationInfo Description of a task definition, or none.
std::optional<std::string> task_description(const std::string& xml);

// Whether some job that is not deleted has automation that runs in the background.
bool needed(db::Session& db);

// The scheduler steps for the profile's task: query, then delete, or create/replace.
void sync_task(bool needed, const fs::path& data_folder);

// The Windows Task Scheduler as the background task.
std::shared_ptr<backup_platform::BackgroundTask> scheduled_task();

// Brings this system's background start of the current profile up to date with the catalogue
// (defined in platform.cpp, beside the implementations it chooses from).
void sync();

}  // namespace corvane::backup_windows
