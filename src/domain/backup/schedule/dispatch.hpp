#pragma once
// The due-action dispatcher: which automatic action of a backup job is due, and running it with
// the automation record kept truthful at every step. An action is marked running before it
// touches a destination; its outcome, error, reference and next due time are written when it
// ends; a record left running by a process that ended is settled by the next pass; a destination
// that is away or busy makes the action wait and retry later instead of failing. Also the small
// operations on the same records: launch-check requests, stops by operation id, and the
// bookkeeping of queued work that was cancelled or satisfied by hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/schedule/tasks.hpp"

namespace corvane::backup_dispatch {

using task_adapters::StopEvent;

inline constexpr const char* ENDED = "The scheduled process ended before recording its result.";
inline constexpr const char* DESTINATION_BUSY = "Another backup operation already uses this destination.";
inline constexpr const char* NO_VERSION = "No complete backup is available for checking.";
inline constexpr const char* UNAVAILABLE = "The backup destination is unavailable.";
inline constexpr const char* TEST_PREVIEW_FAILED = "The recovery test preview failed: ";
inline constexpr const char* NO_ROOM = "Insufficient space for retained test copies.";
// How long a waiting action rests before it is due again.
inline constexpr int64_t RETRY_US = int64_t(15) * 60 * 1000000;
// How often the watcher looks at the stop request and the job.
inline constexpr double WATCH_SECONDS = 0.25;
// The shortest gap between two telemetry records in the catalogue.
inline constexpr double TELEMETRY_SECONDS = 2.0;

// Records launch-check requests of every job checked at each application start.
void request_launch_checks(const std::string& launch_id);
// Lets a finished manual check of the version serve the due automatic checks of its job.
void accept_manual_check(const std::string& run_id);
// Settles an automatic task that ended cancelled without an error (above all one cancelled while
// queued): recorded as stopped, its due time moved on.
void cancel_pending(const backup_tasks::Request& request, const std::string& operation_id);
// Stops an external or queued automatic operation by its task id.
void stop_operation(const std::string& operation_id);

// How the watcher of a running action waits between two looks: true when `done` (the action
// ended) cut the wait short. Tests step the watcher through it; an empty function restores the
// real wait.
using WatchWait = std::function<bool(const StopEvent& done, double seconds)>;
void set_watch_wait(WatchWait wait);

struct Options {
  // true: only background schedules; false: only the others; none: all.
  std::optional<bool> background;
  std::shared_ptr<const StopEvent> stop;
  std::function<void(const std::string& job_id, const backup_activity::Activity& activity)> activity;
  std::function<void(const std::string& job_id, const std::string& action)> started;
  // The instant that counts as now (microseconds since the epoch, UTC); default now.
  std::optional<int64_t> stamp;
  std::optional<std::string> only_job;
  std::optional<std::string> only_action;
  std::optional<int64_t> expected_revision;
  std::optional<std::string> operation_id;
  // Given by the task runtime; without it the pass records external task summaries itself.
  std::optional<std::string> task_owner;
  bool reconcile_only = false;
  std::optional<std::string> expected_run_id;
  std::optional<backup_jobs::Job> expected_job;
};

// Runs the due actions and returns how many began (waiting ones included); 0 when the
// dispatcher lock or the catalogue was busy, when only settling was asked, or when nothing was
// due.
int64_t run_due(const Options& options = {});

}  // namespace corvane::backup_dispatch
