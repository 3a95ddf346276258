#pragma once
// Purge of trashed versions, the only way a destination gives space back. The review measures
// the destination (bytes of active versions, bytes only trashed versions use, bytes both share,
// bytes no version owns) and lists the trashed versions with the files only they use; the purge
// deletes what only the chosen versions use, each file re-hashed by the helper just before it is
// unlinked. Anything in the repository that is not in the form the engine writes refuses the
// whole destination, and no object another version references is ever a candidate.
//
// A trash ledger says "purging", with the version's inventory and own files saved in it, before
// the first deletion and "purged" after the last; the catalogue row follows each ledger write. A
// purge cut anywhere is shown again by the next review, which tolerates what was already
// deleted, and a second purge finishes it.
//
// Crash points: "purge-purging-ledger", "purge-purging-row", "purge-evidence",
// "purge-delete-intent", "purge-deleted", "purge-purged-ledger", "purge-purged-row".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "domain/tasks/task_adapters.hpp"

namespace corvane::backup_cleanup {

namespace fs = std::filesystem;
using Stop = std::shared_ptr<const task_adapters::StopEvent>;

inline constexpr const char* UNSAFE = "backup_cleanup_unsafe";
inline constexpr const char* RUNNING = "backup_cleanup_running";
inline constexpr const char* SELECTION = "backup_cleanup_selection";
inline constexpr const char* CHANGED = "backup_cleanup_changed";
inline constexpr const char* PROTECTED = "backup_version_protected";
inline constexpr const char* JOURNAL_KIND = "backup-trash-purge";

// One file a purge may delete.
struct File {
  std::string relative;  // from the destination folder, forward slashes
  int64_t size = 0;
  int64_t mtime_ns = 0;
  std::string digest;               // an object's own name
  std::vector<std::string> owners;  // sorted; empty for a trash ledger
  bool operator==(const File&) const = default;
};

// One trashed version.
struct Version {
  std::string id;
  std::string operation;  // its trash folder's name
  std::string name;
  std::string date;   // when it was moved to the trash
  std::string state;  // "moving", "deleted" or "purging"
  int64_t files = 0;
  int64_t logical_size = 0;
  bool operator==(const Version&) const = default;
};

struct Plan {
  fs::path root;            // resolved
  fs::path requested_root;  // absolute as given, links kept
  std::vector<Version> versions;  // in the order of their trash folders
  std::vector<File> files;        // the candidates, by path
  int64_t active_bytes = 0;
  int64_t trash_bytes = 0;
  int64_t shared_bytes = 0;
  int64_t other_bytes = 0;
  int64_t total = 0;
  int64_t free = 0;
  std::string identity;
  std::string token;

  // The candidates all of whose owners are among `ids`; a duplicate or an id that is no version
  // of the plan refuses with SELECTION.
  std::vector<File> selected_files(const std::vector<std::string>& ids) const;
  int64_t reclaimable(const std::vector<std::string>& ids) const;
  bool operator==(const Plan&) const = default;
};

// Reviews the destination folder `destination`; changes nothing.
Plan plan(const fs::path& destination, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr);
// Purges the selected versions of a reviewed plan; returns the bytes freed.
int64_t execute(const Plan& reviewed, const std::vector<std::string>& selected, const Stop& stop = nullptr,
                const backup_activity::Callback& telemetry = nullptr);
// "purging" or "purged" when a trash ledger of the destination says so for the run.
std::optional<std::string> state(const fs::path& root, const std::string& run_id);

}  // namespace corvane::backup_cleanup
