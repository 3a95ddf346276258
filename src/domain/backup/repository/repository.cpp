/*
 * Finds the real location of paths inside a backup destination, names the folders of a version,
 * and enters versions found on a destination into the local index. Text taken from an inventory
 * goes through _inside, which relies on _resolved and its process-wide cache, before a file is
 * opened. Discovery globs the inventories, reads each through read_inventory and inserts a row for
 * an unknown id, then hands over to the trash. The cache is the only state kept between calls, and
 * its mutex guards every access.
 */
#include "domain/backup/repository/repository.hpp"

#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_repository {
namespace {

struct ResolveCache {
  std::mutex mutex;
  std::map<std::pair<const void*, std::string>, std::pair<fs::path, double>> entries;
  int64_t resolutions = 0;
};

// Callers must take the mutex before touching the entries or the counter; this function takes no
// lock itself.
ResolveCache& resolve_cache() {
  static ResolveCache cache;
  return cache;
}

// Whether `path` lies strictly below `root` (both absolute and normal).
bool strictly_below(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    // Whole components are compared, not text: /mnt/ab is not below /mnt/a, because "ab" differs
    // from "a", although the text begins the same.
    if (p == path.end() || case_key(r->string()) != case_key(p->string())) return false;
  }
  // At least one component must be left over, so a root is not below itself.
  for (; p != path.end(); ++p) {
    if (!p->empty()) return true;
  }
  return false;
}

}  // namespace

fs::path _inside(const fs::path& root, std::string_view relative) {
  _lexical(relative);
  const fs::path resolved_root = _resolved(root);
  const fs::path joined = root / fs::path(std::string(relative));
  // The folder is resolved before the comparison, so one that resolves outside the root is refused
  // even when its text starts with the root.
  const fs::path target = _resolved(joined.parent_path()) / joined.filename();
  if (!strictly_below(resolved_root, target)) throw ValueError(cat(ESCAPES, relative));
  return target;
}

fs::path _resolved(const fs::path& folder) {
  ResolveCache& cache = resolve_cache();
  // Serialised as a whole: a second thread asking for the same folder waits for the first answer.
  const std::lock_guard lock(cache.mutex);
  // The session is part of the key, so an answer obtained through one helper session is not given
  // to a caller using another, or to one with none.
  const std::pair<const void*, std::string> key{backup_io::current(), case_key(folder.string())};
  const double now = clock::monotonic_seconds();
  // Age counts from the resolution and a hit does not extend it: a folder resolved at 100.0 is
  // reused at 104.9 and resolved again at 105.0.
  if (const auto it = cache.entries.find(key); it != cache.entries.end() && now - it->second.second < RESOLVE_SECONDS) {
    return it->second.first;
  }
  // If this throws, neither the counter nor the cache changes, so the next call tries again.
  fs::path resolved = backup_io::resolve(folder);
  ++cache.resolutions;
  if (cache.entries.size() > RESOLVE_KEYS) cache.entries.clear();
  cache.entries[key] = {resolved, now};
  return resolved;
}

fs::path _resolve_file(const fs::path& file) { return _resolved(file.parent_path()) / file.filename(); }

// The resolution counter keeps its value; only the entries go.
void clear_resolved() {
  ResolveCache& cache = resolve_cache();
  const std::lock_guard lock(cache.mutex);
  cache.entries.clear();
}

int64_t resolutions() {
  ResolveCache& cache = resolve_cache();
  const std::lock_guard lock(cache.mutex);
  return cache.resolutions;
}

std::string case_key(const std::string& path) {
#ifdef _WIN32
  return to_lower(path);
#else
  return path;
#endif
}

bool too_long_for_windows(std::string_view target) {
  const size_t cut = target.find_last_of("\\/");
  // For C:\a\b.fit the cut is 4, so the folder needs 4 + 1 characters plus the scratch name. The
  // longer of that and the full path decides, since a short file name can fit where its scratch
  // name does not.
  const size_t folder = cut == std::string_view::npos ? 0 : cut;
  return std::max(target.size(), folder + 1 + SCRATCH_NAME_LENGTH) > MAX_WINDOWS_PATH;
}

std::string volume_identity(const fs::path& path) {
  Json arguments = Json::object();
  arguments["path"] = path.string();
  Json identity;
  if (backup_io::Session* session = backup_io::current()) {
    identity = session->call("volume", nullptr, arguments);
  } else {
    const std::string native = path.string();
    const backup_io::Progress ignored = [](const std::string&, int64_t) {};
    identity = (*backup_io::helper_operation("volume"))(backup_io::OperationCall{arguments, native, ignored});
  }
  if (!identity.is_string()) throw ValueError("the backup file helper sent no volume identity");
  return identity.get<std::string>();
}

std::string volume_folder(const std::string& label, const std::string& volume_id) {
  const std::string name = organizer::sanitise(label).value_or("");
  return cat(name.empty() ? std::string("Archive") : name, "-", sha256_hex(volume_id).substr(0, 12));
}

std::string entry_relative(const std::string& label, const std::string& volume_id,
                           const std::optional<std::string>& mount, const fs::path& file) {
  std::string below = file.filename().string();
  if (mount && !mount->empty()) {
    const fs::path resolved_mount = _resolved(*mount);
    // Only the mount is resolved here, so the file should come with its folder already resolved.
    // With mount /mnt/a, /mnt/a/n1/x.fit gives n1/x.fit, while /other/x.fit gives x.fit.
    if (strictly_below(resolved_mount, file)) below = file.lexically_relative(resolved_mount).generic_string();
  }
  return cat(volume_folder(label, volume_id), "/", below);
}

Json read_inventory(const fs::path& root, std::string_view inventory) {
  const fs::path path = _inside(root, inventory);
  Json value = parse_json(backup_io::read_text(path));
  if (!value.is_object()) throw ValueError(UNSUPPORTED);
  const auto status = value.find("status");
  if (status != value.end() && status->is_string() && *status == "running") {
    const fs::path journal = path.parent_path() / JOURNAL;
    // A run appends to its journal while copying and leaves the inventory's own list empty until
    // its end write, so the journal holds the entries of an unfinished run.
    if (backup_io::exists(journal)) value["entries"] = Json(backup_io::read_journal(journal));
  }
  // Validation comes after the merge so that journal entries meet the same checks as those of a
  // finished inventory.
  return validated_inventory(std::move(value));
}

namespace {

int64_t discover_versions(const fs::path& root) {
  const fs::path resolved = _resolved(root);
  int64_t added = 0;
  for (const fs::path& found : backup_io::glob(resolved / DIRECTORY / RUNS, "*/inventory.json")) {
    const std::string relative = found.lexically_relative(resolved).generic_string();
    const Json inventory = read_inventory(resolved, relative);
    db::session_scope([&](db::Session& db) {
      const std::string& id = inventory["id"].get_ref<const std::string&>();
      // This leaves only the lambda: a known version keeps its row untouched and the loop goes on,
      // so repeated discovery adds no duplicates.
      if (db::get<db::BackupRun>(db, db::Params{id})) return;
      db::BackupRun row;
      row.id = id;
      row.name = inventory["name"].get<std::string>();
      row.root = resolved.string();
      row.started_at = inventory["started_at"].get<std::string>();
      if (const auto it = inventory.find("finished_at"); it != inventory.end()) row.finished_at = it->get<std::string>();
      row.status = "imported";
      row.inventory = relative;
      for (const Json& entry : inventory["entries"]) {
        ++row.file_count;
        // A total beyond 64 bits raises before the insert, so no row with a wrapped size is
        // written.
        if (__builtin_add_overflow(row.size_bytes, entry["size"].get<int64_t>(), &row.size_bytes)) throw ValueError(UNSUPPORTED);
      }
      db::insert(db, row);
      ++added;
    });
  }
  // Trashed versions come back as "deleted" (or in their purge state).
  return added + backup_trash::discover(root);
}

}  // namespace

int64_t discover(const fs::path& root) {
  // Built once, on the first call, and shared by later ones; the root is passed on each call, so
  // the wrapper holds nothing about a particular destination.
  static const auto operation = backup_log::logged(
      "backup discovery", [](const fs::path& where) { return discover_versions(where); },
      [](const fs::path& where) { return backup_log::discovery_label(where.string()); },
      [](int64_t added) { return backup_log::discovery_summary(added); });
  return operation(root);
}

}  // namespace corvane::backup_repository
