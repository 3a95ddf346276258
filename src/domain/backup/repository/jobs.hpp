#pragma once
// Backup jobs: a saved selection (all raw data or chosen projects, outputs, the catalogue) with
// its destination and speed limit, stored in `backup_job`; the reviewed soft deletion and its
// undo; the check that lets a failed, stopped or incomplete run be retried unchanged; and the
// settlement of runs and checks that an ended process left marked "running". Only local records
// are touched here: no source or destination drive is probed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::backup_jobs {

// The error recorded for a run or check whose process ended first.
inline constexpr const char* INTERRUPTED = "The backup process ended before recording its result.";

// Refusal texts.
inline constexpr const char* NAME_AND_DESTINATION = "a name and destination are required";
inline constexpr const char* RESTORE_FIRST = "restore the deleted backup job before editing or running it";
inline constexpr const char* CHANGED_SINCE_PREVIEW = "the backup job changed since the deletion preview";
inline constexpr const char* RETRY_UNAVAILABLE = "retry_unavailable";
inline constexpr const char* RETRY_JOB_REMOVED = "retry_job_removed";
inline constexpr const char* RETRY_SETTINGS_CHANGED = "retry_settings_changed";

struct Job {
  std::string id;  // 32 hexadecimal digits; `save_job` chooses one when it is empty
  std::string name;
  std::string root;
  std::optional<std::vector<int64_t>> project_ids;  // none: all catalogued raw data
  bool include_outputs = false;
  bool include_catalogue = true;
  int speed_limit_mibps = 0;
  bool operator==(const Job&) const = default;
};

// A job with a checked speed limit: an integer from 0 to 1024 (a boolean is none), else
// ValueError "invalid backup speed limit".
Job make_job(std::string id, std::string name, std::string root, std::optional<std::vector<int64_t>> project_ids,
             bool include_outputs, bool include_catalogue, const Json& speed_limit_mibps);

// {"id", "name", "root", "project_ids", "include_outputs", "include_catalogue",
// "speed_limit_mibps"}: the form inventories and local reports store.
Json to_json(const Job& job);
// Reads that form back; a member of the wrong type raises ValueError (the speed limit's own text
// for a bad limit). A missing "speed_limit_mibps" counts as 0.
Job job_from_json(const Json& value);

// The name without surrounding blanks and the root made absolute lexically (links kept, the
// drive not touched).
Job canonical_job(const Job& job);

// The active jobs, or with `deleted` the deleted ones, ordered by name.
std::vector<Job> jobs(db::Session& db, bool deleted = false);
// Stores a new job or new settings of an existing one; a new root drops the destination binding.
Job save_job(db::Session& db, const Job& job);
// Soft-deletes the job reviewed in the deletion preview; an unknown or deleted job is left alone.
void remove_job(db::Session& db, const Job& reviewed);
// Undoes a soft deletion; an unknown id is ignored.
void restore_job(db::Session& db, const std::string& job_id);
// The stored job with which the run can be retried.
Job retry_job(db::Session& db, const std::string& run_id);
// Records the outcome of every run and check left "running" whose destination lock is free
// (with `root`, only those of that destination); returns the number of runs settled. A run so
// settled whose inventory holds a final outcome takes that outcome, with its files, bytes and
// times; one whose inventory still says "running" stays noted for the settling of interrupted
// versions. Crash points: "backup-run-reconciled", "backup-outcome-noted", "backup-row-adopted".
int64_t reconcile_interrupted(const std::optional<std::string>& root = std::nullopt);

}  // namespace corvane::backup_jobs
