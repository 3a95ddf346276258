#pragma once
// The Backup manager's read model: jobs, coverage, versions and what the drives say about them,
// loaded in one go and replaced as a whole. A load that checks files asks every question through
// the calling thread's helper session (or in process without one); a helper that stops answering
// turns the rest of the load into a read of stored values, so a dead drive never stalls it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/repository/evidence.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "domain/tasks/tasks.hpp"
#include "util/json.hpp"

namespace corvane::backup_workspace {

// One row of the version list.
struct Run {
  std::string id;
  std::string name;
  std::string root;
  std::string inventory;  // relative to `root`
  std::string started_at;
  std::string status;  // as the destination shows it when files were checked, else as stored
  int64_t file_count = 0;
  int64_t size_bytes = 0;
  std::optional<std::string> error;
  std::optional<std::string> verified_at;
  bool protected_ = false;
  bool live = false;  // the stored status is "running"
  std::optional<std::string> job_id;
  // The last integrity check: "running", "complete", "failed" or "stopped", and what it found.
  std::optional<std::string> check_status;
  std::optional<std::string> check_error;
  bool operator==(const Run&) const = default;
};

// (total bytes, free bytes) of a volume.
using Capacity = std::pair<int64_t, int64_t>;
using Claims = std::vector<tasks::Claim>;

inline constexpr const char* BOUND = "bound";
inline constexpr const char* UNBOUND = "unbound";
inline constexpr const char* CHANGED = "changed";
inline constexpr const char* UNAVAILABLE = "unavailable";

// The workspace read model. Loaded without file checks, the drive-side maps are empty, there is
// no check time and `runs` carry stored statuses.
struct Snapshot {
  std::vector<backup_jobs::Job> jobs;                   // active, by name
  std::vector<backup_evidence::Coverage> coverage;      // least covered first
  std::vector<Run> runs;                                // newest start first
  std::map<std::string, bool> availability;             // by job id
  std::map<std::string, Capacity> capacity;             // by job id, reachable destinations only
  std::vector<backup_jobs::Job> deleted_jobs;           // by name
  std::map<std::string, backup_schedule::Health> health;
  std::map<std::string, backup_devices::Binding> bindings;
  std::map<std::string, std::string> destination_state;  // BOUND, UNBOUND, CHANGED, UNAVAILABLE
  std::map<std::string, Json> latest_tests;              // by version id
  std::map<std::string, backup_retention::Policy> policies;
  std::optional<std::string> coverage_checked_at;
  std::map<std::string, Claims> resources;      // by destination root
  std::map<std::string, Claims> job_resources;  // by job id
  bool operator==(const Snapshot&) const = default;
};

// Loads the read model from the process-wide catalogue. Interrupted runs are settled first unless
// the catalogue is busy elsewhere; with `check_files` every destination is probed once, statuses
// come from the drives, a version whose trash move lost its catalogue update is indexed as
// trashed again (`backup_trash::reconcile`, logged), and the task claims are worked out (the
// latter only inside a helper session).
Snapshot snapshot(bool check_files = true);

// The status of a version as its destination shows it; the stored status whenever the files
// cannot be inspected.
std::string physical_status(const db::BackupRun& row);

// Size and free space of the volume holding `root` (its nearest existing ancestor), or none.
std::optional<Capacity> destination_capacity(const std::string& root);

}  // namespace corvane::backup_workspace
