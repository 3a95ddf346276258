#pragma once
// Getting files of one version out of a backup repository into a folder outside the destination,
// recreating the version's layout below it. `recovery_plan` maps every chosen entry to its target,
// checks lengths, collisions, existing files and the objects, and measures the free space;
// `recover` carries a reviewed plan out with the helper's verified copies, which publish only onto
// a free name: nothing is ever overwritten, and identical files already there are read back and
// reused. Each recovery leaves a run journal ("backup-recovery") and a recovery history row.
//
// Crash points reached on the way: "recovery-journal-created", "recovery-history-begun",
// "recovery-file-published", "recovery-journal-ending" and "recovery-history-ending" (inside the
// end steps, where a failing disk fails them), "recovery-history-finished" (the helper adds its
// own around every scratch write, sync and publication).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::backup_recovery {

namespace fs = std::filesystem;
using task_adapters::StopEvent;

// The run journal's kind in the data folder's "manifests".
inline constexpr const char* JOURNAL_KIND = "backup-recovery";
// The journal's last line.
inline constexpr const char* SESSION_LINE_KIND = "recovery-session";

// Refusals and problems.
inline constexpr const char* INSIDE_DESTINATION = "recover into a folder outside the backup destination";
inline constexpr const char* MULTIPLE_FILES = "multiple files resolve to ";
inline constexpr const char* OBJECT_DAMAGED = "the backup object is damaged";
inline constexpr const char* UNEXPECTED_SIZE = "the backup object has an unexpected size";
inline constexpr const char* DIFFERENT_FILE = "a different file already exists at the recovery destination";
inline constexpr const char* CANNOT_EXECUTE = "the recovery plan cannot be executed";
inline constexpr const char* DESTINATION_CHANGED = "the recovery destination changed: ";
inline constexpr const char* CHECKSUM_MISMATCH = "checksum mismatch: ";

#ifdef _WIN32
inline constexpr bool WINDOWS_RULES = true;
#else
inline constexpr bool WINDOWS_RULES = false;
#endif

struct RecoveryItem {
  fs::path source;  // the object in the repository
  fs::path target;  // the target folder joined with the entry's relative path
  std::string digest;
  int64_t size = 0;
  bool present = false;  // the target already holds exactly this content
  // The modification time the version recorded for the file (its "mtime_ns"), which the copy
  // gets: people sort recovered captures by it.
  std::optional<int64_t> mtime_ns;
  bool operator==(const RecoveryItem&) const = default;
};

struct RecoveryPlan {
  fs::path root;  // the resolved target folder
  std::vector<RecoveryItem> items;
  std::vector<std::string> errors;
  std::optional<int64_t> free_bytes;
  std::optional<std::string> backup_id;
  int speed_limit_mibps = 0;
  std::string source_root;
  std::string name;
  int64_t total_files = 0;

  // Bytes of the items not present.
  int64_t required_bytes() const;
  // At least one item, no problem, and room for `required_bytes` (or unknown free space).
  bool can_execute() const;
};

struct PlanOptions {
  // Relative paths of the chosen entries; none: all.
  std::optional<std::set<std::string>> selected;
  std::shared_ptr<const StopEvent> stop;
  backup_activity::Callback telemetry;
  // Read every object in full; without, only its size is measured.
  bool verify_sources = true;
  // Windows path lengths are checked (a seam: tests judge Windows rules here).
  bool windows_rules = WINDOWS_RULES;
};

// The plan of recovering the entries of the version at `inventory` (relative to `root`) into
// `target`. Writes nothing and takes no lock.
RecoveryPlan recovery_plan(const fs::path& root, const std::string& inventory, const fs::path& target,
                           const PlanOptions& options = {});

// (items done, items in all, the current target's name).
using RecoverProgress = std::function<void(int64_t done, int64_t total, const std::string& name)>;

struct RecoverOptions {
  std::shared_ptr<const StopEvent> stop;
  RecoverProgress progress;
  backup_activity::Callback telemetry;
  // Hears the history id as soon as the row exists.
  std::function<void(const std::string& session_id)> begun;
};

// Carries out the reviewed plan and returns its run journal, whose in-memory header carries
// "session_id", "status", "reused_files" and "copied_files". A stop or failure passes on after
// the journal and the history row are closed.
manifest::Manifest recover(const RecoveryPlan& plan, const RecoverOptions& options = {});

// The text of a refusal the helper raised for a request on `path` (a checksum mismatch, a FITS
// or catalogue check), which reaches this process as an input/output error; none for any other
// error, a real input/output error of the system included.
std::optional<std::string> helper_refusal(const OSError& error, const fs::path& path);

// A verified copy of `source` at `target` (the run's copy); a checksum mismatch the helper
// found raises ValueError "checksum mismatch: <source>".
void verified_copy(const fs::path& source, const fs::path& target, const std::string& digest,
                   const std::shared_ptr<const StopEvent>& stop, const std::function<void(int64_t)>& copying,
                   const std::function<void(int64_t)>& verifying,
                   const std::optional<int64_t>& modified_ns = std::nullopt);

// One file of `copy_verified`.
struct VerifiedCopy {
  fs::path source;
  fs::path target;
  std::string digest;
  int64_t size = 0;
  bool expected_present = false;  // the plan found the target holding this content
  std::optional<int64_t> mtime_ns = std::nullopt;  // the time the version recorded, for the copy
};
// What became of one file of `copy_verified`: published, or its target found there already
// (nothing copied; the caller judges what is there).
enum class Copied { copied, present };
// Verified copies of `count` files, handled in their order. With a helper session, many go in one
// request ("copy_batch", grouped): the helper writes a group of files before it syncs and reads
// back each of them, and publishes them in order; without
// one, each is a verified copy of this process. `copy_of(k)` gives the k-th file when its turn to
// be sent comes (what it raises is that file's failure); `done(k, outcome)` hears each file in
// order; `progress` hears ("copy" or "verify", bytes of the current request so far, the index
// of its first file). `at` is the file being handled when something is raised; a checksum
// mismatch the helper found raises ValueError "checksum mismatch: <source>".
void copy_verified(size_t count, const std::function<VerifiedCopy(size_t)>& copy_of,
                   const std::function<void(size_t, Copied)>& done,
                   const std::function<void(const std::string&, int64_t, size_t)>& progress,
                   const std::shared_ptr<const StopEvent>& stop, size_t& at);

// The journal's "move" record of one verified copy.
manifest::MoveRecord copy_record(const fs::path& source, const fs::path& target, const std::string& digest,
                                 int64_t size);
// The journal's "move" line of one verified copy, and its "failed" line of a file that failed (a
// journal that cannot be written is logged, as the failure itself is what passes on).
void journal_copy(manifest::Manifest& journal, const fs::path& source, const fs::path& target,
                  const std::string& digest, int64_t size);
void journal_failure(manifest::Manifest& journal, const fs::path& source, const fs::path& target,
                     const std::string& error);

// The preview of a plan as the journal's header holds it.
Json preview(const RecoveryPlan& plan);

// The end of a recovery or a recovery test whose history row is `session_id`. `record_failure`
// puts the error that ended it into the row and the log before any end step, so nothing that
// fails later can hide it. `end_step` runs one end step (the journal's end line, the row's end):
// its failure is logged beside the first error and kept in `failure` (the first one only) for the
// caller to raise when the work itself did not fail.
void record_failure(const std::string& session_id, const std::string& state, const std::string& error);
void end_step(const std::string& session_id, const char* what, const std::function<void()>& step,
              std::exception_ptr& failure);

}  // namespace corvane::backup_recovery
