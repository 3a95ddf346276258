#pragma once
// The history of recoveries and recovery tests in the catalogue (`backup_recovery`): what was
// recovered from which version into which folder, how far it got and how it ended, with its
// telemetry and per-file results. Listing and reporting read only the catalogue, never a drive.
//
// `session` and `details` can be large (a recovery of many files); the listing and the two
// "latest" queries select the small columns only and never decode them. `scheduled` and
// `rotation` are stored after `details`, so those queries read them only for the rows they keep.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/json.hpp"

namespace corvane::backup_history {

inline constexpr const char* UNAVAILABLE = "the recovery session is unavailable";
// The journal line that ties a run journal to its history record.
inline constexpr const char* JOURNAL_LINE_KIND = "recovery-history";
// A page of `records` never holds more.
inline constexpr int64_t MAX_PAGE = 100;

// What `begin` reads of a recovery or recovery-test plan.
struct RecoveryStart {
  std::optional<std::string> backup_id;  // the version recovered from
  std::string name;                      // empty: the version's name
  std::string source_root;               // empty: the version's destination
  std::string root;                      // the folder recovered into
  std::optional<int64_t> total_files;    // none: the number of items
  int64_t items = 0;                     // files chosen
};

// The current UTC time as the catalogue stores it.
std::string now();

// Records the start (in a short session of its own) and returns the new 32-digit id; then notes
// it as "session_id" in the journal's header record and appends {"kind": "recovery-history",
// "session_id": id} to the journal. A version whose row is gone is recorded as none.
std::string begin(const RecoveryStart& plan, manifest::Manifest& manifest, const std::string& kind = "recovery",
                  const std::string& mode = "selected", bool catalogue = false,
                  std::optional<int64_t> rotation = std::nullopt);

struct Finish {
  int64_t copied = 0;
  int64_t reused = 0;
  int64_t fits_files = 0;
  std::string catalogue = "skipped";
  std::optional<std::string> error;
  std::optional<backup_activity::Activity> session;
  std::optional<Json> details;
};
// Records the end: status, finish time, counters, catalogue outcome, error, telemetry, results.
void finish(const std::string& session_id, const std::string& status, const Finish& outcome = {});
// Records the error that ended a recovery in its row while it is still "running", before the end
// is recorded, so a row whose end cannot be recorded still says what went wrong.
void note_error(const std::string& session_id, const std::string& error);

int64_t count(db::Session& db, const std::optional<std::string>& kind = std::nullopt);
// One page, newest first (then the greater id), of every column but `session` and `details`;
// `limit` is capped at MAX_PAGE.
std::vector<Json> records(db::Session& db, int64_t offset = 0, int64_t limit = 30,
                          const std::optional<std::string>& kind = std::nullopt);
// One record with every column; "the recovery session is unavailable" for an unknown id.
Json load(const std::string& session_id);
// One record shaped as a recovery report ("format" "corvane-recovery-report-v1").
Json report(const std::string& session_id);
// The latest test of each version: id, backup_id, started_at, mode, status, selected_files,
// total_files.
std::map<std::string, Json> latest_tests(db::Session& db);
// The latest test of each job (through its version): id, started_at, status, selected_files,
// total_files, fits_files, catalogue_status, destination, scheduled, error.
std::map<std::string, Json> latest_job_tests(db::Session& db);

}  // namespace corvane::backup_history
