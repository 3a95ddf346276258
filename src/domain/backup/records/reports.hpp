#pragma once
// Backup reports: the local report a backup run leaves in the data folder's "backup-reports",
// the report maps of a backup version and of a recovery, the advice a failed outcome gets, the
// HTML page and the export, which never overwrites a file. Reports are read from the local
// profile and the catalogue only, so one opens with every drive unplugged.
//
// Local report file: `location` (run id), one JSON object (UTF-8, non-ASCII kept, indented by two)
// with "format", "interim" (only while the run is going), "id", "job", "retry_of",
// "planned_files", "skipped" (at most MAX_SKIPPED texts of at most SKIPPED_CHARACTERS),
// "skipped_total", "session" (the stored activity), "files" ({"relative", "source", "kind",
// "digest", "size"}) and "errors". It is published whole in one step (scratch file in the same
// folder, forced to the device, then an atomic replace over an interim report or a publication
// that never replaces), so a reader sees the old report or the new one and a kill leaves at most
// a scratch file beside it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "util/json.hpp"

namespace corvane::backup_reports {

namespace fs = std::filesystem;

inline constexpr const char* FORMAT = "corvane-backup-report-v1";
inline constexpr const char* RECOVERY_FORMAT = "corvane-recovery-report-v1";
inline constexpr size_t MAX_SKIPPED = 5000;
inline constexpr size_t SKIPPED_CHARACTERS = 500;
inline constexpr const char* FOLDER = "backup-reports";
inline constexpr const char* UNAVAILABLE = "the backup session is unavailable";
inline constexpr const char* UNSUPPORTED_FORMAT = "unsupported backup report format";
inline constexpr const char* EXPORT_JOURNAL_KIND = "backup-report-export";
inline constexpr const char* EXPORT_OPERATION = "report_export";

// The advice keys.
inline constexpr std::string_view ADVICE_KEYS[] = {"interrupted", "timeout",    "space",   "permission",
                                                   "integrity",   "incomplete", "stopped", "failed"};

// What the report keeps of an entry, given by its fields.
struct File {
  std::string relative;
  std::string source;
  std::string kind;
  std::string digest;
  int64_t size = 0;
};

// What a backup run hands over to be saved.
struct Payload {
  Json job = nullptr;  // the job's settings as the run used them, or null
  std::optional<std::string> retry_of;
  std::optional<int64_t> planned_files;
  std::vector<std::string> skipped;
  std::optional<backup_activity::Activity> session;
  std::vector<Json> entries;  // inventory entries
  std::vector<File> files;    // further entries by their fields, after `entries`: a large run builds no values
  std::vector<std::string> errors;
};

// The local report path: the data folder's "backup-reports" and the SHA-256 of the run id.
fs::path location(const std::string& run_id);
// The object saved for a run.
Json report_file(const std::string& run_id, const Payload& payload, bool interim);
// Writes the local report, replacing only an interim one (or any one when `interim`); a second
// final report fails with FileExistsError (errno 17). Returns the path.
fs::path save(const std::string& run_id, const Payload& payload, bool interim = false);
// Publishes `value` as the report file at `target`, in this process whatever helper session the
// thread has (the profile is local).
void _publish(const fs::path& target, const Json& value, bool replace);
// Whether the file at `path` is a JSON object whose "interim" is true; any failure is false.
bool _interim(const fs::path& path);

// The members of a local report's text that a report map takes over, after every member was
// checked; ValueError when the text is not a complete, well-formed report of `run_id`.
Json read_local(std::string_view text, const std::string& run_id);
// The backup report map of a version: its catalogue facts, then what a valid local report adds.
// ValueError "the backup session is unavailable" for an unknown version.
Json load(const std::string& run_id);

// The advice key of a report map (or of a map with just "error" and "status"), or nothing.
std::optional<std::string> advice(const Json& report);

// Texts to show by key; a key without one is shown as itself.
using Labels = std::map<std::string, std::string>;
// The report as one HTML document; every value is escaped.
std::string render_html(const Json& report, const Labels& labels);
// HTML-escapes &, <, >, " and '.
std::string escape(std::string_view text);

// Writes the report to `destination` (".html" or ".json", any case; else ValueError
// "unsupported backup report format") through the thread's helper session when it has one,
// never over an existing file (FileExistsError), with a "backup-report-export" run journal.
fs::path export_report(const Json& report, const fs::path& destination, const Labels& labels);

// Installs the task runtime's loaders: "backup-run" opens `load`, "recovery-run" the recovery
// report of the history.
void install_report_loaders();

}  // namespace corvane::backup_reports
