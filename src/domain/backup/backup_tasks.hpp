#pragma once
// Backup operations as tasks of the task runtime: the value request that describes one, its
// deduplication key and task kind, the catalogue claims of its action, and the job policies the
// task page and the backup workspace read. The claims worked out through the helper, the task
// function, the schedule poll and the weekly snapshot join this module with the due-action
// dispatcher.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/session.hpp"
#include "domain/backup/backup_schedule.hpp"
#include "domain/backup/jobs.hpp"
#include "domain/backup/plan.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::backup_tasks {

// What a request carries for review: a job for "preview", a reviewed plan for "create", nothing
// for scheduled requests. The recovery and recovery-test plans join this list with the recovery.
using Reviewed = std::variant<std::monostate, backup_jobs::Job, backup_plan::Plan>;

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

// Every active job with its schedule settings (the defaults without a record), by job name.
std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> policies(db::Session& db);

}  // namespace corvane::backup_tasks
