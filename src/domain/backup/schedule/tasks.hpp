#pragma once
// Backup operations as tasks of the task runtime: the value request that describes one, its
// deduplication key and task kind, the resource claims worked out through the file-I/O helper,
// the task function that runs the operation and words its outcome, the weekly catalogue
// snapshot, the schedule poll of the in-application controller, and the job policies the task
// page and the backup workspace read.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/session.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::db {
class Engine;
}

namespace corvane::backup_tasks {

using task_adapters::Context;
using task_adapters::Outcome;
using task_adapters::StopEvent;

// What a request carries for review: a job for "preview", a reviewed plan for "create", a test
// plan for "test", a recovery plan for "recovery", nothing for scheduled requests.
using Reviewed = std::variant<std::monostate, backup_jobs::Job, backup_plan::Plan, backup_recovery::RecoveryPlan,
                              backup_recovery_test::TestPlan>;

struct Request {
  std::string action;  // "preview", "create", "check", "test", "recovery"; scheduled: "backup", "check", "test"
  std::string root;    // the destination (or the recovery source) whose repository is claimed
  std::string name;    // the scope people see
  std::string job_id;
  std::string run_id;
  std::string inventory;
  Reviewed plan;
  std::optional<std::string> retry_of;
  bool scheduled = false;
  std::optional<int64_t> revision;
  bool verify_existing = false;
  bool startup = false;
  std::optional<backup_jobs::Job> expected_job;
};

// "backup:" + the action ("create" for "backup") + ":" + the job id for "create" and "preview",
// else the run id: a manual and a scheduled backup of one job share one key.
std::string key(const Request& request);
// "backup." + the action ("backup.create" for "backup").
std::string kind(const Request& request);
// A shared MUTATION claim for "backup", "create" and "preview"; nothing for other actions.
std::vector<tasks::Claim> catalogue_claims(const std::string& action);
// The origin a request is submitted under: "startup" for a launch check, else `given`.
tasks::Origin origin(const Request& request, tasks::Origin given = tasks::Origin::MANUAL);

// Task failure texts.
inline constexpr const char* SCOPE_CHANGED = "The storage or source scope changed; review again.";
inline constexpr const char* RESOURCES_CHANGED = "The task resources changed while waiting.";
inline constexpr const char* DISPATCHER_IN_USE = "The schedule dispatcher is in use.";
inline constexpr const char* SCHEDULE_CHANGED = "The schedule changed while waiting";
inline constexpr const char* INCOMPLETE = "Backup is incomplete";
inline constexpr const char* UNSUPPORTED = "Unsupported backup action";
inline constexpr const char* WEEKLY_STORAGE_CHANGED = "Catalogue storage changed before the safety copy.";

// A value a backup task publishes: ("result", the preview's Plan) or ("activity", Activity).
using Published = std::pair<std::string, std::any>;

// The helper every session of these tasks and of the dispatcher starts (the program itself by
// default); process-wide, set before any task runs.
backup_io::Options helper_options();
void set_helper_options(backup_io::Options options);

// How this system compares paths: letter case and separators on Windows, the text elsewhere.
std::string case_normalised(const std::string& path);

// One exclusive STORAGE claim per physical disk of the path's volume, or STORAGE "*" when none
// can be proven. Needs an open helper session.
std::vector<tasks::Claim> storage_claims(const std::string& path);
// REPOSITORY and shared SOURCE keyed by the case-normalised resolved root, then its storage
// claims. Needs an open helper session.
std::vector<tasks::Claim> claims(const std::string& root);

// The task description with the request's claims worked out inside a helper session of its own
// (stopped by `stop`); drives that cannot be read give the fallback claims. A stop passes through.
tasks::Spec prepare(const tasks::Spec& spec, const Request& request, const StopEvent& stop);

// The task function: runs the request on the task's worker thread and words the outcome.
// `owner` is the runtime's owner token.
Outcome execute(const Request& request, const Context& context, const std::string& owner = "");

// The weekly catalogue snapshot: its claims (shared MUTATION and the storage of the catalogue
// file and its copies folder; STORAGE "*" when the drives cannot be read) and the task.
tasks::Spec prepare_weekly(const tasks::Spec& spec, db::Engine& database, const StopEvent& stop);
Outcome weekly(db::Engine& database, const Context& context);

// What the schedule poll found: due scheduled requests and the headless tasks to mirror.
struct Poll {
  std::vector<Request> requests;
  std::vector<tasks::Snapshot> tasks;
};
// Records the launch checks (with a launch id), settles leftover records, and collects the due
// work of every schedule at the current time.
Poll poll(const std::optional<std::string>& launch_id = std::nullopt);

// Every active job with its schedule settings (the defaults without a record), by job name.
std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> policies(db::Session& db);

}  // namespace corvane::backup_tasks
