#pragma once
// The version trash: removing a backup version moves its whole folder, in one directory rename,
// into ".corvane-backup/trash/<operation id>/run" beside a ledger `deletion.json` that says what
// moved, from where, with which catalogue status and which objects only that version used.
// Objects stay where they are, so nothing is freed and every other version stays complete; the
// version comes back with `restore`, and a new profile finds it again with `discover`.
//
// The ledger is written only by the helper's atomic JSON write and always before the step it
// announces, so a move or restore cut at any point leaves a ledger that restore, `reconcile` or
// discovery understand. Every path taken from a destination passes the safe-path rule (inside the
// destination, no link on the way) before it is opened; every file of a version folder must be
// one the engine writes.
//
// Crash points: "trash-moving-ledger", "trash-renamed", "trash-catalogue-updated",
// "trash-deleted-ledger", "restore-restoring-ledger", "restore-renamed",
// "restore-catalogue-updated".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/trash_ledger.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "util/json.hpp"

namespace corvane::backup_trash {

namespace fs = std::filesystem;
using task_adapters::StopEvent;
using Stop = std::shared_ptr<const StopEvent>;

// The review of trashing one version.
struct TrashPlan {
  fs::path root;  // the destination folder, resolved
  std::string run_id;
  std::string inventory;             // repository-relative
  std::vector<std::string> objects;  // object paths no other version references, sorted
  int64_t shared = 0;                // distinct objects other versions still reference
  int64_t size = 0;                  // own files plus the exclusive objects that exist
  std::string token;
  bool operator==(const TrashPlan&) const = default;
};
Json to_json(const TrashPlan& plan);

// A file below a version folder: path relative to the destination, size, modification time.
struct OwnFile {
  std::string relative;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const OwnFile&) const = default;
};

// SHA-256 hex of the JSON text of `value` with the keys of every object sorted.
std::string sorted_token(const Json& value);

// The safe-path rule: the absolute path of `relative` when it passes the repository's inside rule
// and no component from the path itself up to the destination is a link ("linked paths cannot
// be moved"). Folders found unlinked are noted in `unlinked` and not asked about again, for a
// caller checking many paths below the same folders within one operation.
fs::path _safe(const fs::path& root, std::string_view relative, std::set<std::string>* unlinked = nullptr);

// The version-folder allowlist over the folder at `folder` (repository-relative): only the files
// the engine writes may lie below it. Returns its files; refuses with "linked paths cannot be
// moved", "unknown directory in the backup: <path>" or "unknown file in the backup: <path>" (the
// path below the version folder).
std::vector<OwnFile> _allowed(const fs::path& root, const std::string& folder);

// One trash folder's ledger after the purge's checks: the folder's name is 32 hexadecimal
// digits, it holds nothing but `run` and the ledger, and the ledger passes `check_ledger`
// (objects not checked). `text` is the ledger as read, for a caller that stamps it.
struct Journal {
  fs::path path;
  Json record;
  std::string text;
};
Journal _journal(const fs::path& root, const std::string& folder);

// Reviews trashing the versions of `inventories` together, from one reading of the repository:
// a later version counts as exclusive what it shares only with versions before it.
std::vector<TrashPlan> plans(const fs::path& root, const std::vector<std::string>& inventories, const Stop& stop = nullptr);
TrashPlan plan(const fs::path& root, const std::string& inventory, const Stop& stop = nullptr);

// Runs `work` and closes `recorder` with its outcome: "complete" once it returned, "stopped" for
// a stop, "failed" for any other error, which passes on.
template <class Work>
decltype(auto) recorded(backup_activity::Recorder& recorder, Work&& work) {
  try {
    decltype(auto) result = work();
    recorder.finish(std::string(backup_activity::COMPLETE));
    return result;
  } catch (const backup_io::OperationStopped&) {
    recorder.finish(std::string(backup_activity::STOPPED));
    throw;
  } catch (...) {
    recorder.finish(std::string(backup_activity::FAILED));
    throw;
  }
}

// Called before each write to the destination during a move; raises to abort it.
using Guard = std::function<void()>;
// Hears the operation id once the catalogue records the version as deleted.
using Moved = std::function<void(const std::string& operation_id)>;

// Trashes a reviewed version under the destination's repository lock and the version's
// protection lock; a review that no longer matches refuses with "the backup repository changed
// since the preview". Returns the trash operation id.
std::string remove(const TrashPlan& reviewed, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr);
// The move itself, for a caller that holds those locks.
std::string _move(const TrashPlan& fresh, const Stop& stop, const backup_activity::Callback& telemetry,
                  const Guard& guard, const Moved& moved);

// The ledger of the version's live trash entry, once it is sure the version can move back.
Json restore_preview(const fs::path& root, const std::string& run_id);
// Moves a trashed version back under `runs` and its catalogue status back to the one it had.
// A restore cut after its rename back is finished instead.
void restore(const fs::path& root, const std::string& run_id, const Stop& stop = nullptr,
             const backup_activity::Callback& telemetry = nullptr);
// Index repair: true when a live trash entry was found and the catalogue now says "deleted"
// for it. A restore cut after its rename back is finished (and gives false).
bool reconcile(const fs::path& root, const std::string& run_id);
// Adds to the catalogue the trashed versions it does not know; returns how many. A ledger that
// cannot be read ends it with that error, the versions added before it staying.
int64_t discover(const fs::path& root);

}  // namespace corvane::backup_trash
