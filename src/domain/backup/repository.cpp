/*
 * Reads the backup inventories stored below a root folder and registers unknown ones in the
 * catalogue. discover looks for inventory files and passes each to read_inventory, which refuses a
 * malformed one before a row is written. Object, file and catalogue paths named in an inventory
 * are checked as text by _lexical, while _inside also checks where the resolved folder lies.
 * Resolved folders come from one cache, shared by all threads behind a mutex and kept for a
 * limited time. Further functions identify volumes and build the paths of their files inside a
 * backup.
 */
#include "domain/backup/repository.hpp"

#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "domain/backup/backup_io.hpp"
#include "domain/backup/backup_log.hpp"
#include "domain/fileops/organizer.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_repository {
namespace {

// Upper-case digits are refused, so a digest has a single spelling and can be compared as plain
// text, as check_entry does with the object path.
bool hex_digits(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Paths compare by the platform's rules: case-insensitively on Windows only.
std::string case_key(const std::string& text) {
#ifdef _WIN32
  return to_lower(text);
#else
  return text;
#endif
}

// The key is the helper session's address with the folder, the value the resolved path with the
// time it was asked for. The mutex guards both the map and the counter.
struct ResolveCache {
  std::mutex mutex;
  std::map<std::pair<const void*, std::string>, std::pair<fs::path, double>> entries;
  int64_t resolutions = 0;
};

ResolveCache& resolve_cache() {
  static ResolveCache cache;
  return cache;
}

// Whether `path` lies strictly below `root` (both absolute and normal).
bool strictly_below(const fs::path& root, const fs::path& path) {
  // Compares whole components, not characters, so /data/ab is not below /data/a.
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || case_key(r->string()) != case_key(p->string())) return false;
  }
  // The root is used up here; one more non-empty component is needed, so a path equal to the root
  // gives false.
  for (; p != path.end(); ++p) {
    if (!p->empty()) return true;
  }
  return false;
}

[[noreturn]] void unsupported() { throw ValueError(UNSUPPORTED); }

// The member `name` of `object`, which must be there with the given type, else the inventory
// is refused.
enum class Type { Text, Integer, Count, Boolean, Object, Array, TextOrNull, IntegerOrNull, ObjectOrNull };

bool has_type(const Json& value, Type type) {
  const auto integer = [](const Json& v) {
    // An unsigned value above the int64_t maximum is refused, since a later read as int64_t would
    // wrap: 9223372036854775807 passes, 9223372036854775808 does not.
    return v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  };
  switch (type) {
    case Type::Text: return value.is_string();
    case Type::Integer: return integer(value);
    case Type::Count: return integer(value) && value.get<int64_t>() >= 0;
    case Type::Boolean: return value.is_boolean();
    case Type::Object: return value.is_object();
    case Type::Array: return value.is_array();
    case Type::TextOrNull: return value.is_null() || value.is_string();
    case Type::IntegerOrNull: return value.is_null() || integer(value);
    case Type::ObjectOrNull: return value.is_null() || value.is_object();
  }
  return false;
}

void require(const Json& object, const char* name, Type type) {
  const auto it = object.find(name);
  if (it == object.end() || !has_type(*it, type)) unsupported();
}

// A missing member passes, but one that is there must have the type; null is therefore refused for
// Text, Count and Object.
void allow(const Json& object, const char* name, Type type) {
  const auto it = object.find(name);
  if (it != object.end() && !has_type(*it, type)) unsupported();
}

void check_entry(const Json& entry) {
  if (!entry.is_object()) unsupported();
  require(entry, "source", Type::Text);
  require(entry, "relative", Type::Text);
  require(entry, "digest", Type::Text);
  require(entry, "size", Type::Count);
  require(entry, "mtime_ns", Type::Integer);
  require(entry, "frame_id", Type::IntegerOrNull);
  require(entry, "project", Type::Text);
  require(entry, "kind", Type::Text);
  require(entry, "present", Type::Boolean);
  require(entry, "independent", Type::Boolean);
  require(entry, "object", Type::Text);
  require(entry, "verified_at", Type::Text);
  require(entry, "target_mtime_ns", Type::Integer);
  // The lookups from here on rely on the require calls above. The digest is checked first because
  // the expected object path is built from it.
  const auto& digest = entry["digest"].get_ref<const std::string&>();
  if (!is_digest(digest)) throw ValueError(INVALID_CHECKSUM);
  const auto& object = entry["object"].get_ref<const std::string&>();
  if (object != object_path(digest)) throw ValueError(INVALID_OBJECT);
  _lexical(object);
  _lexical(entry["relative"].get_ref<const std::string&>());
}

// Covers the members other than format, id and entries, which read_inventory tests itself.
// discover_versions reads name and started_at without testing them again, so a further member it
// starts to use needs a line here.
void check_members(const Json& inventory) {
  require(inventory, "name", Type::Text);
  require(inventory, "job", Type::Object);
  require(inventory, "version", Type::Text);
  require(inventory, "started_at", Type::Text);
  require(inventory, "status", Type::Text);
  require(inventory, "catalogue", Type::ObjectOrNull);
  require(inventory, "errors", Type::Array);
  for (const Json& error : inventory["errors"]) {
    if (!error.is_string()) unsupported();
  }
  require(inventory, "retry_of", Type::TextOrNull);
  require(inventory, "planned_files", Type::Count);
  require(inventory, "skipped", Type::Array);
  for (const Json& skipped : inventory["skipped"]) {
    if (!skipped.is_string()) unsupported();
  }
  require(inventory, "destination", Type::Object);
  // May be missing altogether. discover_versions copies finished_at without a type test, because
  // one that is present is known to be text here.
  allow(inventory, "finished_at", Type::Text);
  allow(inventory, "copied_files", Type::Count);
  allow(inventory, "session", Type::Object);
  allow(inventory, "settled", Type::Object);
}

}  // namespace

bool is_digest(std::string_view text) { return hex_digits(text, 64); }
bool is_identifier(std::string_view text) { return hex_digits(text, 32); }

std::string object_path(std::string_view digest) {
  // The first two digits form a subfolder, so valid digests spread over at most 256 folders: one
  // that starts with ab12 goes into the folder ab.
  return cat(DIRECTORY, "/", OBJECTS, "/", digest.substr(0, 2), "/", digest);
}

std::string inventory_path(std::string_view id) { return cat(DIRECTORY, "/", RUNS, "/", id, "/", INVENTORY); }

void _lexical(std::string_view relative) {
  const auto refuse = [&] { throw ValueError(cat(UNSAFE_PATH, relative)); };
  // A leading slash and any backslash are refused up front, so '/' is the sole separator the loop
  // has to know.
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos) refuse();
  // A drive ("C:", "C:a") is caught with every other colon below.
  size_t start = 0;
  // With "a/../b" the segments are "a" and then "..", which is refused. The last segment ends at
  // the size, which sets start one past it and ends the loop.
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view segment = relative.substr(start, end - start);
    if (segment == "." || segment == ".." || segment.find(':') != std::string_view::npos) refuse();
    start = end + 1;
  }
}

fs::path _inside(const fs::path& root, std::string_view relative) {
  _lexical(relative);
  const fs::path resolved_root = _resolved(root);
  const fs::path joined = root / fs::path(std::string(relative));
  // Only the folder is resolved, and the last name is joined as it is. If the root is /b and /b/x
  // resolves to /c, then "x/f" gives /c/f, which passes _lexical but is refused below.
  const fs::path target = _resolved(joined.parent_path()) / joined.filename();
  if (!strictly_below(resolved_root, target)) throw ValueError(cat(ESCAPES, relative));
  return target;
}

fs::path _resolved(const fs::path& folder) {
  ResolveCache& cache = resolve_cache();
  // Serialised as a whole: a second thread asking for the same folder waits for the first answer.
  const std::lock_guard lock(cache.mutex);
  // The current session is part of the key, so an answer obtained under one session is not used
  // under another that exists beside it.
  const std::pair<const void*, std::string> key{backup_io::current(), case_key(folder.string())};
  // Taken before the resolution, so the time a slow one needs counts towards the entry's age.
  const double now = clock::monotonic_seconds();
  if (const auto it = cache.entries.find(key); it != cache.entries.end() && now - it->second.second < RESOLVE_SECONDS) {
    return it->second.first;
  }
  // If this raises, nothing is stored and the counter stays as it was. The lock is held meanwhile
  // and is not recursive, so the call must not come back into this cache.
  fs::path resolved = backup_io::resolve(folder);
  ++cache.resolutions;
  // The map is emptied as a whole rather than trimmed. As the test comes before the insertion, it
  // holds at most RESOLVE_KEYS + 1 entries.
  if (cache.entries.size() > RESOLVE_KEYS) cache.entries.clear();
  cache.entries[key] = {resolved, now};
  return resolved;
}

// The last name is kept unresolved, as in _inside, but no root is checked here.
fs::path _resolve_file(const fs::path& file) { return _resolved(file.parent_path()) / file.filename(); }

// Makes the next _resolved call for a folder ask again; the counter is not reset.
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

bool too_long_for_windows(std::string_view target) {
  const size_t cut = target.find_last_of("\\/");
  const size_t folder = cut == std::string_view::npos ? 0 : cut;
  // The scratch file beside the target can have a longer path than the target, so the longer of
  // the two decides. For "C:\a\b.txt" the target has 10 characters and its folder 4, which makes
  // the scratch path 4 + 1 + SCRATCH_NAME_LENGTH.
  return std::max(target.size(), folder + 1 + SCRATCH_NAME_LENGTH) > MAX_WINDOWS_PATH;
}

std::string volume_identity(const fs::path& path) {
  Json arguments = Json::object();
  arguments["path"] = path.string();
  Json identity;
  // With a session the helper answers; without one the operation of the same name runs in this
  // process. Either answer has to be text, which is tested once below.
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
  // The 12 hex digits of the hashed id keep two volumes with the same label apart. A label that
  // sanitises to nothing becomes "Archive".
  return cat(name.empty() ? std::string("Archive") : name, "-", sha256_hex(volume_id).substr(0, 12));
}

std::string entry_relative(const std::string& label, const std::string& volume_id,
                           const std::optional<std::string>& mount, const fs::path& file) {
  std::string below = file.filename().string();
  if (mount && !mount->empty()) {
    const fs::path resolved_mount = _resolved(*mount);
    // The mount is resolved but the file is compared as given, so callers should pass a resolved
    // file. With the mount /mnt/a, the file /mnt/a/x/y.raw keeps "x/y.raw"; a file elsewhere keeps
    // just its name.
    if (strictly_below(resolved_mount, file)) below = file.lexically_relative(resolved_mount).generic_string();
  }
  return cat(volume_folder(label, volume_id), "/", below);
}

Json read_inventory(const fs::path& root, std::string_view inventory) {
  const fs::path path = _inside(root, inventory);
  Json value = parse_json(backup_io::read_text(path));
  if (!value.is_object()) unsupported();
  const auto status = value.find("status");
  // While a run is marked as running, the entries in the journal beside the inventory replace
  // those in the file. This has to come before the lookup of entries below, which would otherwise
  // see the old list or none.
  if (status != value.end() && status->is_string() && *status == "running") {
    const fs::path journal = path.parent_path() / JOURNAL;
    if (backup_io::exists(journal)) value["entries"] = Json(backup_io::read_journal(journal));
  }
  const auto format = value.find("format");
  const auto entries = value.find("entries");
  if (format == value.end() || !format->is_string() || *format != FORMAT || entries == value.end() ||
      !entries->is_array()) {
    unsupported();
  }
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string() || !is_identifier(id->get_ref<const std::string&>())) {
    throw ValueError(INVALID_ID);
  }
  // Must precede the indexing of catalogue below: the member has to be present, though it may be
  // null for a run without one.
  check_members(value);
  for (const Json& entry : *entries) check_entry(entry);
  if (const Json& catalogue = value["catalogue"]; !catalogue.is_null()) {
    require(catalogue, "path", Type::Text);
    require(catalogue, "digest", Type::Text);
    _lexical(catalogue["path"].get_ref<const std::string&>());
    if (!is_digest(catalogue["digest"].get_ref<const std::string&>())) throw ValueError(INVALID_CATALOGUE_CHECKSUM);
  }
  return value;
}

namespace {

int64_t discover_versions(const fs::path& root) {
  const fs::path resolved = _resolved(root);
  int64_t added = 0;
  for (const fs::path& found : backup_io::glob(resolved / DIRECTORY / RUNS, "*/inventory.json")) {
    // generic_string writes '/' on Windows too, which _lexical needs as it refuses backslashes.
    // The same text is stored in the row, relative to the root.
    const std::string relative = found.lexically_relative(resolved).generic_string();
    // A refused inventory raises out of the loop, so the later ones are not looked at in this
    // call.
    const Json inventory = read_inventory(resolved, relative);
    db::session_scope([&](db::Session& db) {
      const std::string& id = inventory["id"].get_ref<const std::string&>();
      // A known id is left untouched, so running discovery again neither changes nor counts it.
      if (db::get<db::BackupRun>(db, db::Params{id})) return;
      db::BackupRun row;
      row.id = id;
      row.name = inventory["name"].get<std::string>();
      row.root = resolved.string();
      row.started_at = inventory["started_at"].get<std::string>();
      if (const auto it = inventory.find("finished_at"); it != inventory.end()) row.finished_at = it->get<std::string>();
      // Set whatever status the inventory itself carries.
      row.status = "imported";
      row.inventory = relative;
      for (const Json& entry : inventory["entries"]) {
        ++row.file_count;
        // Sizes that fit one by one can still overflow in the sum; the inventory is then refused
        // before its row is inserted.
        if (__builtin_add_overflow(row.size_bytes, entry["size"].get<int64_t>(), &row.size_bytes)) unsupported();
      }
      db::insert(db, row);
      ++added;
    });
  }
  return added;
}

}  // namespace

int64_t discover(const fs::path& root) {
  // Built once, on the first call, and reused. The three functions are the work, the label made
  // from the root and the summary made from the number added.
  static const auto operation = backup_log::logged(
      "backup discovery", [](const fs::path& where) { return discover_versions(where); },
      [](const fs::path& where) { return backup_log::discovery_label(where.string()); },
      [](int64_t added) { return backup_log::discovery_summary(added); });
  return operation(root);
}

}  // namespace corvane::backup_repository
