#pragma once
// Calendar retention: per job rules that propose which backup versions may go to the version
// trash. The newest successful versions, one version for each of the most recent ISO weeks and
// calendar months that hold backups (in the rules' time zone), the last successful version and
// every protected version stay; nothing moves unattended: a cleanup is a review, then an
// execution of the versions the person chose that reviews again and refuses any change.
//
// The same module holds the protection flag, which keeps a version out of retention and trash.
//
// Crash point: "retention-retained-trash" after each journal line of a moved version.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/trash.hpp"
#include "util/json.hpp"

namespace corvane::backup_retention {

namespace fs = std::filesystem;
using backup_trash::Stop;
using backup_trash::TrashPlan;

// Refusal codes and texts.
inline constexpr const char* CHANGED = "backup_retention_changed";
inline constexpr const char* DISABLED = "backup_retention_disabled";
inline constexpr const char* SELECTION = "backup_retention_selection";
inline constexpr const char* INVALID_POLICY = "invalid retention policy";
inline constexpr const char* INVALID_PROTECTION = "invalid backup protection";

// Run-journal kinds.
inline constexpr const char* SETTINGS_KIND = "backup-retention-settings";
inline constexpr const char* PROTECTION_KIND = "backup-version-protection";
inline constexpr const char* CLEANUP_KIND = "backup-retention-cleanup";

// Reason codes, in the order they are given to one version.
inline constexpr const char* REASONS[] = {"other_destination", "protected", "needs_attention", "disabled",
                                          "latest_successful", "recent",    "weekly",          "monthly"};
inline constexpr const char* EXPIRED = "expired";

// One job's rules; construction refuses values out of range ("invalid retention policy") and a
// zone the time-zone database does not know.
class Policy {
 public:
  Policy() = default;
  Policy(bool enabled, int64_t keep_last, int64_t keep_weeks, int64_t keep_months, std::string timezone);

  bool enabled() const { return enabled_; }
  int64_t keep_last() const { return keep_last_; }
  int64_t keep_weeks() const { return keep_weeks_; }
  int64_t keep_months() const { return keep_months_; }
  const std::string& timezone() const { return timezone_; }
  bool operator==(const Policy&) const = default;

 private:
  bool enabled_ = false;
  int64_t keep_last_ = 7;
  int64_t keep_weeks_ = 4;
  int64_t keep_months_ = 12;
  std::string timezone_ = "UTC";
};
// {"enabled", "keep_last", "keep_weeks", "keep_months", "timezone"}.
Json to_json(const Policy& policy);
// From those members; a missing member, a boolean for a count or a number for the switch refuses
// with "invalid retention policy".
Policy policy_from_json(const Json& value);

// One version under review.
struct Version {
  std::string id;
  std::string name;
  std::string inventory;
  std::string date;
  std::string status;
  int64_t files = 0;
  int64_t size = 0;
  std::vector<std::string> reasons;
  bool removable() const { return reasons.size() == 1 && reasons.front() == EXPIRED; }
  bool operator==(const Version&) const = default;
};
Json to_json(const Version& version);

// A retention review.
struct Plan {
  backup_jobs::Job job;
  Policy policy;
  fs::path root;
  std::vector<Version> versions;  // newest first
  std::vector<TrashPlan> moves;   // one per removable version, same order
  std::string identity;
  std::string token;
  std::vector<Version> candidates() const;
};

// The rules a stored record gives.
std::optional<Policy> settings(const std::optional<db::BackupRetention>& record);
// The rules of every job that has them, by job id.
std::map<std::string, Policy> policies(db::Session& db);
// Stores the rules when nobody changed them since they were read as `previous`.
void save(const std::string& job_id, const Policy& chosen, const std::optional<Policy>& previous);
// Sets or clears a version's protection when it still is `previous`; both must be booleans.
void protect(const std::string& run_id, const Json& value, const Json& previous);
// Classifies the versions of a job whose destination is `root`.
std::vector<Version> classify(const std::vector<db::BackupRun>& records, const Policy& policy, const std::string& root);
// Reviews a cleanup of the job's versions.
Plan plan(const std::string& job_id, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr);
// Moves the selected candidates of a reviewed plan to the trash; returns their trash operation ids.
std::vector<std::string> execute(const Plan& reviewed, const std::vector<std::string>& selected, const Stop& stop = nullptr,
                                 const backup_activity::Callback& telemetry = nullptr);

}  // namespace corvane::backup_retention
