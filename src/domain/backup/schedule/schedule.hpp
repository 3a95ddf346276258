#pragma once
// Per-job automation of backups, integrity checks and recovery tests: the settings and their
// checks, the calendar of the next backup, saving, which action is due, the version a check or
// test works on, the stop request, the closing of a start-up check request, and the health a
// job shows. Only catalogue records are touched; no destination is probed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTimeZone>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/tasks/tasks.hpp"
#include "util/json.hpp"

namespace corvane::backup_schedule {

// Refusal texts.
inline constexpr const char* INVALID_SCHEDULE = "invalid backup schedule";
inline constexpr const char* INVALID_CALENDAR = "invalid backup calendar";
inline constexpr const char* JOB_UNAVAILABLE = "the backup job is unavailable";
inline constexpr const char* TEST_PARENT_NOT_ABSOLUTE = "the recovery test parent must be an absolute folder";
inline constexpr const char* STOP_FIRST = "Stop the scheduled operation before changing its settings.";
inline constexpr const char* STARTUP_POLICY_CHANGED = "Startup policy changed";

struct Settings {
  bool enabled = false;
  std::string frequency = "daily";  // "daily" or "weekly"
  std::string at_time = "22:00";    // local "HH:MM"
  int64_t weekday = 0;              // 0 Monday … 6 Sunday
  bool background = false;          // also run by the system scheduler while the program is closed
  int64_t check_days = 0;
  int64_t warning_days = 7;
  bool test_after_backup = false;
  int64_t test_days = 0;
  int64_t test_sample_size = 20;
  bool test_catalogue = true;
  std::string test_parent;            // empty: "recovery-tests" in the data folder
  std::string notifications = "off";  // "off", "problems", "all"
  std::string notification_language = "de";
  std::string startup_check = "schedule";  // or "launch"
  bool operator==(const Settings&) const = default;
};

// The record's settings, or the defaults without a record.
Settings settings(const std::optional<db::BackupSchedule>& record);

// ValueError "invalid backup schedule" for a value outside its range (see `Settings`).
void validate(const Settings& settings);

// The next backup instant (microseconds since the epoch, UTC) strictly after `after_us`, on the
// wall clock of `zone` (the system's zone when none). A wall time the clocks skip takes the
// offset before the change; one they repeat is its first occurrence. ValueError "invalid backup
// calendar" when no day of the next eight qualifies.
int64_t next_backup(const Settings& settings, int64_t after_us, const std::optional<QTimeZone>& zone = std::nullopt);

// Validates and stores the job's settings at `at_us` (now when none); the caller commits.
// ValueError for bad settings, an unavailable job or a relative test parent; BackupBusy while the
// job's automatic action runs. A refused save stores nothing.
void save(db::Session& db, const std::string& job_id, const Settings& settings,
          std::optional<int64_t> at_us = std::nullopt);

// "backup", "check" or "test": the one action due at `at_us`, backup before check before test.
std::optional<std::string> due_action(const db::BackupSchedule& record, int64_t at_us, bool launch_pending = false);

// The version a check or test works on: for a test, the pending version when it is a complete
// version of the job; otherwise the job's newest complete version.
std::optional<db::BackupRun> selected_run(db::Session& db, const db::BackupSchedule& record,
                                          const std::string& action);

// Asks the job's running automatic action to stop. Its own session, committed, that takes no
// catalogue activity, so it gets through while the action holds one.
void request_stop(const std::string& job_id);

// Closes a start-up check request and moves its queued task summary to the result.
void finish_request(db::Session& db, const db::BackupLaunchCheck& request, const tasks::Result& result);

struct Health {
  Settings settings;
  std::optional<std::string> last_backup;
  std::optional<std::string> last_check;
  std::optional<std::string> check_state;
  std::optional<std::string> next_backup;
  std::optional<std::string> next_check;
  std::optional<std::string> next_test;
  std::optional<std::string> state;
  std::optional<std::string> action;
  std::optional<std::string> error;
  // In this order when present: "test_failed", "never" or "old", "failed", "check_failed",
  // "automation_failed", "check_due", "test_due".
  std::vector<std::string> warnings;
  std::optional<Json> activity;
  std::optional<std::string> activity_at;
  bool stopping = false;
  std::optional<Json> last_test;
  bool test_pending = false;
  std::optional<std::string> notification_state;
  std::optional<std::string> notification_error;
  bool operator==(const Health&) const = default;
};

// The health of every job that is not deleted, by job id, at `at_us` (now when none).
std::map<std::string, Health> health(db::Session& db, std::optional<int64_t> at_us = std::nullopt);

}  // namespace corvane::backup_schedule
