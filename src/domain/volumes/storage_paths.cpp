/*
 * Handles catalogue paths stored relative to a volume: brings them to one spelling, compares them,
 * and joins them to a mount without letting ".." lead out. On top of this, `adopt_legacy` moves
 * addresses from the legacy namespace to the volume that holds them. It first plans all moves and
 * looks for conflicts, then retains a copy of the catalogue with a record of the plan, and only
 * then writes rows. The changes stay in the caller's session; nothing here commits them.
 */
#include "domain/volumes/storage_paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <map>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/snapshots.hpp"
#include "domain/volumes/native_paths.hpp"
#include "platform/fs.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::storage_paths {
namespace {

namespace fs = std::filesystem;

const log::Logger logger("corvane.domain.storage_paths");

std::string tr(const char* text) { return QCoreApplication::translate("StorageIdentity", text).toStdString(); }

bool windows(System system) { return system == System::Windows; }

// Letter case folded for comparison; plain ASCII needs no Unicode tables.
std::string folded(const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? ascii_lower(text) : casefold(text);
}

// The pieces are views into `canonical`, so its text must outlive them. Empty text gives no
// pieces, not one empty piece.
std::vector<std::string_view> segments(std::string_view canonical) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= canonical.size() && !canonical.empty()) {
    size_t end = canonical.find('/', at);
    if (end == std::string_view::npos) end = canonical.size();
    out.push_back(canonical.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// ---- the legacy rebase -------------------------------------------------------------------

constexpr const char* IGNORED = "ignored_path";
constexpr const char* PURPOSE_RULES = "capture_purpose_rule";
// Tables whose rows carry an address, in the order the rebase visits them.
constexpr std::array ADDRESS_TABLES{"scan_root", "frame", "pipeline_artifact", "scan_error", "scan_tree_error",
                                    IGNORED, PURPOSE_RULES};

// `purpose` and `created_at` are filled only for the two rule tables, whose rows may have to be
// written anew.
struct AddressRow {
  int64_t id = 0;
  std::string path;
  std::optional<std::string> purpose;
  std::string created_at;
};

// One planned address change. With `inherited` set, the row is a rule on the mount or a folder
// above it: `new_path` stays empty, meaning the whole volume, and the rule is copied instead of
// moved.
struct Move {
  std::string table;
  AddressRow row;
  std::string old_path;
  std::string new_path;
  bool inherited = false;
};

std::vector<AddressRow> address_rows(db::Session& session, const std::string& table, int64_t location_id) {
  const bool rules = table == IGNORED || table == PURPOSE_RULES;
  std::string sql = "SELECT id, relative_path";
  // Ignored paths have no purpose, so NULL fills that column and both rule tables can be read by
  // the same positions.
  if (rules) sql += std::string(", created_at, ") + (table == PURPOSE_RULES ? "purpose" : "NULL");
  sql += " FROM " + table + " WHERE storage_location_id = ? ORDER BY id";
  std::vector<AddressRow> out;
  session.each(sql, {location_id}, [&](const db::Row& r) {
    AddressRow row{r.integer(0), r.text(1), std::nullopt, {}};
    if (rules) {
      row.created_at = r.opt_text(2).value_or(std::string());
      row.purpose = r.opt_text(3);
    }
    out.push_back(std::move(row));
  });
  return out;
}

std::optional<db::StorageLocation> location_with(db::Session& session, const std::string& volume_id) {
  auto rows = db::select<db::StorageLocation>(session, "WHERE volume_id = ?", {volume_id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// Mount texts as the share rebase compares them: trailing separators off, case folded on Windows.
std::string mount_key(const std::string& mount, System system) {
  size_t end = mount.size();
  while (end > 0 && (mount[end - 1] == '/' || mount[end - 1] == '\\')) --end;
  const std::string trimmed = mount.substr(0, end);
  return windows(system) ? casefold(trimmed) : trimmed;
}

// Creates the file and fails if the name exists, so an earlier record is not overwritten. The loop
// continues after short writes and interrupted calls, and the final sync reports errors that the
// writes did not show.
void write_exclusive(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw_os_error(errno, path.string());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw_os_error(err, path.string());
    }
    done += static_cast<size_t>(n);
  }
  const int rc = ::fsync(fd);
  // Saved before `close`, which may change `errno`.
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw_os_error(err, path.string());
}

// Keeps a verified copy of the committed catalogue and the record of what is about to change,
// before anything changes. A copy that fails its checks stays for inspection; no record is
// written for it.
void retain_copy(db::Session& session, const std::string& old_volume, const std::string& new_volume,
                 const std::string& mount, const std::vector<Move>& moves) {
  const fs::path folder = db::snapshots::backup_dir();
  const fs::path copy =
      folder / ("prepared-" + db::snapshots::stamp(clock::now_us()) + "-" + random_hex(4) + ".sqlite3");
  // The copy is made from the database file, not through the session, and it has to be synced and
  // validated before the plan file can refer to it.
  db::snapshots::copy_sqlite(session.engine().path(), copy);
  platform::fsync_file(copy);
  db::snapshots::validate_database(copy);
  // Differing counts mean the copy does not match its source, so the rebase stops before any row
  // is changed.
  if (db::snapshots::snapshot_counts(copy) != db::snapshots::source_counts(session.engine())) {
    throw StorageCatalogueConflict();
  }
  Json addresses = Json::array();
  for (const Move& m : moves) {
    addresses.push_back(
        Json{{"table", m.table}, {"id", m.row.id}, {"old", m.old_path}, {"new", m.new_path}, {"inherited", m.inherited}});
  }
  const Json record{{"state", "planned"},     {"copy", copy.string()}, {"old_volume", old_volume},
                    {"new_volume", new_volume}, {"mount", mount},        {"addresses", addresses}};
  const fs::path plan = folder / ("storage-rebind-" + random_hex(16) + ".json");
  write_exclusive(plan, json_pretty(record, 2));
  // Syncing the folder makes the new file names durable as well as their contents.
  platform::fsync_dir(folder);
  logger.info("retained catalogue copy " + copy.string() + " before storage rebase; plan " + plan.string());
}

// A location known under the drive's serial or GUID identity, now recognised as a share, takes
// the share identity; its rows keep their paths.
void adopt_share(db::Session& session, const VolumeDescription& volume, System system) {
  if (!volume.legacy_id) return;
  auto old = location_with(session, *volume.legacy_id);
  // The identity alone is not enough: the old row must also have been last seen at this mount.
  // Otherwise it may belong to another drive and is left alone.
  if (!old || !old->last_known_mount || mount_key(*old->last_known_mount, system) != mount_key(volume.last_known_mount, system)) {
    return;
  }
  // With a row already under the share identity, the change would leave two rows for one volume,
  // so it is refused before the copy is made.
  if (location_with(session, volume.volume_id)) throw StorageCatalogueConflict();
  // The list of moves is empty because only the volume identity changes.
  retain_copy(session, *volume.legacy_id, volume.volume_id, *old->last_known_mount, {});
  old->volume_id = volume.volume_id;
  db::update(session, *old);
}

// Whether the file or folder at `absolute` exists and lies on the volume mounted at `mount`.
class MountCheck {
 public:
  MountCheck(VolumeFacts& facts, std::string mount) : facts_(facts), mount_(std::move(mount)) {}
  bool on_volume(const std::string& absolute) {
    const auto known = seen_.find(absolute);
    // Several tables can hold the same address, so the first answer is reused and the file system
    // is asked once for each path.
    if (known != seen_.end()) return known->second;
    bool result = false;
    try {
      if (facts_.exists(absolute)) {
        const std::string resolved = facts_.resolve(absolute);
        const auto root = storage_identity::mounted_root_of(resolved, facts_.status(resolved).device, facts_);
        // Existing under the mount's folder is not enough: a file on another volume mounted
        // further down resolves to a different root and gives false.
        result = native_paths::same(root, mount_, facts_.system());
      }
    } catch (const std::exception&) {
      result = false;  // what cannot be checked stays where it was
    }
    seen_.emplace(absolute, result);
    return result;
  }

 private:
  VolumeFacts& facts_;
  std::string mount_;
  std::map<std::string, bool> seen_;
};

}  // namespace

StorageCatalogueConflict::StorageCatalogueConflict()
    : ValueError(tr("The old and current storage entries conflict. No catalogue addresses were changed. Review the "
                    "entries before importing again.")) {}

PathOutsideVolumeError::PathOutsideVolumeError(const std::string& stored)
    : ValueError(QCoreApplication::translate("StorageIdentity",
                                             "The catalogued path “%1” leads outside its storage, so it was not used.")
                     .arg(QString::fromStdString(stored))
                     .toStdString()),
      stored_(stored) {}

// Empty and "." segments are dropped, so "/a//./b/" becomes "a/b" and "/" becomes empty. ".." is
// kept here; `path_on_volume` deals with it.
std::string canonical_relative_path(std::string_view text, bool legacy_windows, System system) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  // Outside Windows a backslash is a legal character in a file name, so it separates only when the
  // caller says the text came from Windows.
  const bool backslash_separates = legacy_windows || windows(system);
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '/' && !(backslash_separates && text[end] == '\\')) ++end;
    const std::string_view segment = text.substr(at, end - at);
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out.push_back('/');
      out.append(segment);
    }
    at = end + 1;
  }
  return out;
}

std::string existing_catalogue_path(std::string_view stored, const std::string& mount_root, VolumeFacts& facts) {
  const System system = facts.system();
  std::string key = canonical_relative_path(stored, false, system);
  // Only a backslash outside Windows leaves two possible readings, and deciding between them needs
  // a mount to look at.
  if (windows(system) || mount_root.empty() || key.find('\\') == std::string::npos) return key;
  const std::string converted = canonical_relative_path(stored, true, system);
  const auto literal = path_on_volume(mount_root, key, system);
  const auto separated = path_on_volume(mount_root, converted, system);
  // The literal name wins whenever it exists. On Linux "DCIM\1.jpg" becomes "DCIM/1.jpg" only if
  // the first is not found and the second is; if neither exists, the stored reading stays.
  if ((!literal || !facts.exists(*literal)) && separated && facts.exists(*separated)) return converted;
  return key;
}

bool path_in_tree(std::string_view path, std::string_view root, std::optional<bool> case_sensitive, System system) {
  std::string p = canonical_relative_path(path, false, system);
  std::string r = canonical_relative_path(root, false, system);
  // An empty root stands for the whole volume and holds every path.
  if (r.empty()) return true;
  // When the volume's letter case is unknown, the system's habit decides: ignored on Windows,
  // exact elsewhere.
  if (case_sensitive == false || (!case_sensitive && windows(system))) {
    p = folded(p);
    r = folded(r);
  }
  if (p.size() < r.size() || p.compare(0, r.size(), r) != 0) return false;
  // The match must end at a segment border. Root "photos" has 6 characters; "photos/a" has "/" at
  // position 6 and is inside, "photos2" has "2" there and is not.
  return p.size() == r.size() || p[r.size()] == '/';
}

bool is_volume_root(const std::string& folder, VolumeFacts& facts) {
  try {
    const System system = facts.system();
    const std::string resolved = facts.resolve(folder);
    const std::string anchor = native_paths::anchor(resolved, system);
    // A drive, share or system root is recognised from its text, before any mount lookup that
    // could fail.
    if (!anchor.empty() && native_paths::same(resolved, anchor, system)) return true;
    return native_paths::same(resolved, storage_identity::mounted_root(resolved, facts), system);
  } catch (const std::exception&) {
    return false;
  }
}

bool is_volume_root(const std::string& folder) {
  const auto facts = platform::read_volume_facts();
  return is_volume_root(folder, *facts);
}

// Joins a stored path to the mount by text alone, without looking at the disk or following links.
// Absolute paths, Windows drive paths and paths that climb above the mount give nothing; an empty
// path gives the mount itself.
std::optional<std::string> path_on_volume(std::string_view mount_root, std::string_view stored, System system) {
  if (stored.empty()) return std::string(mount_root);
  if (native_paths::is_separator(stored.front(), system)) return std::nullopt;
  if (windows(system) && !native_paths::drive(stored, system).empty()) return std::nullopt;
  const std::string canonical = canonical_relative_path(stored, false, system);
  std::vector<std::string_view> kept;
  for (const std::string_view segment : segments(canonical)) {
    // A colon would name another drive or a stream of the file on Windows.
    if (windows(system) && segment.find(':') != std::string_view::npos) return std::nullopt;
    if (segment == "..") {
      // ".." may only undo a segment already kept: "a/../b" gives "b", but in "a/../../b" the
      // second ".." finds nothing left and the path is refused.
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
    } else {
      kept.push_back(segment);
    }
  }
  std::string relative;
  for (const auto segment : kept) {
    if (!relative.empty()) relative.push_back('/');
    relative.append(segment);
  }
  return native_paths::join(mount_root, relative, system);
}

std::string file_on_volume(std::string_view mount_root, std::string_view stored, System system) {
  auto path = path_on_volume(mount_root, stored, system);
  if (!path) throw PathOutsideVolumeError(std::string(stored));
  return *path;
}

// Runs in two phases, so a conflict found while planning the rebase is raised before any address
// is rewritten. The share adoption comes first because the lookup of the current row below depends
// on the identity it may have changed.
void adopt_legacy(db::Session& session, const VolumeDescription& volume, VolumeFacts& facts) {
  const System system = facts.system();
  adopt_share(session, volume, system);

  const auto legacy = location_with(session, storage_identity::LEGACY_NAMESPACE);
  if (!legacy || volume.volume_id == storage_identity::LEGACY_NAMESPACE ||
      native_paths::anchor(volume.last_known_mount, system).empty()) {
    return;
  }
  // Legacy paths start at the system root, so the mount is put into the same form: "/mnt/usb"
  // becomes "mnt/usb", and "/" becomes an empty prefix that holds every path.
  const std::string prefix = canonical_relative_path(volume.last_known_mount, false, system);
  auto current = location_with(session, volume.volume_id);
  // An existing row may belong to a clone that is still mounted elsewhere; this raises before any
  // address is given to the wrong volume.
  if (current) {
    storage_identity::check_relocation(current->last_known_mount.value_or(std::string()), volume, facts,
                                       storage_identity::windows_provider(facts));
  }

  MountCheck mount_check(facts, volume.last_known_mount);
  std::vector<Move> plan;
  for (const std::string table : ADDRESS_TABLES) {
    const bool rules = table == IGNORED || table == PURPOSE_RULES;
    // Canonical paths taken at the current location, with the purpose of a rule there.
    std::map<std::string, std::optional<std::string>> occupied;
    if (current) {
      for (auto& row : address_rows(session, table, current->id)) {
        occupied.emplace(canonical_relative_path(row.path, false, system), row.purpose);
      }
    }
    for (auto& row : address_rows(session, table, legacy->id)) {
      Move move{table, row, canonical_relative_path(row.path, false, system), {}, false};
      // A rule on "mnt" covers a volume mounted at "mnt/usb" entirely. A rule on exactly "mnt/usb"
      // counts as inherited too, since it also covers the whole volume.
      move.inherited = rules && path_in_tree(prefix, move.old_path, std::nullopt, system);
      if (!move.inherited) {
        if (!path_in_tree(move.old_path, prefix, std::nullopt, system)) continue;
        // With prefix "mnt/usb" of 7 characters, "mnt/usb/a/b" leaves "/a/b", which becomes "a/b".
        move.new_path = canonical_relative_path(std::string_view(move.old_path).substr(prefix.size()), false, system);
        // A path that would leave the volume once rebased names nothing on it; it stays.
        if (!path_on_volume(volume.last_known_mount, move.new_path, system)) continue;
        // Rows whose file is missing, cannot be checked or lies on another volume stay in the
        // legacy namespace.
        if (!mount_check.on_volume("/" + move.old_path)) continue;
      }
      const auto taken = occupied.find(move.new_path);
      if (taken != occupied.end()) {
        // An inherited rule that already holds at the volume root adds nothing and is skipped. A
        // purpose rule with a different purpose would contradict it, so that is a conflict, as is
        // any moved row whose new address is taken.
        if (move.inherited && (table == IGNORED || taken->second == row.purpose)) continue;
        throw StorageCatalogueConflict();
      }
      // Planned addresses count as taken too. If both "" and "mnt" are ignored, the first becomes
      // the volume's root rule and the second is skipped.
      occupied.emplace(move.new_path, row.purpose);
      plan.push_back(std::move(move));
    }
  }
  // Without moves, neither a backup nor a new location row is made.
  if (plan.empty()) return;

  retain_copy(session, storage_identity::LEGACY_NAMESPACE, volume.volume_id, volume.last_known_mount, plan);
  // The location must exist before the loop, as the rows written there refer to its id.
  if (!current) {
    db::StorageLocation created{.label = volume.label, .volume_id = volume.volume_id, .last_known_mount = volume.last_known_mount};
    db::insert(session, created);
    current = created;
  }
  // Inherited rules become new rows with an empty path, while the legacy rule stays because it may
  // cover other volumes as well. Creation time and purpose are carried over.
  for (const Move& m : plan) {
    if (m.inherited && m.table == IGNORED) {
      db::IgnoredPath rule{.storage_location_id = current->id, .relative_path = "", .created_at = m.row.created_at};
      db::insert(session, rule);
    } else if (m.inherited) {
      db::CapturePurposeRule rule{.storage_location_id = current->id,
                                  .relative_path = "",
                                  .purpose = m.row.purpose.value_or(std::string()),
                                  .created_at = m.row.created_at};
      db::insert(session, rule);
    } else {
      // Moved rows are updated in place and keep their ids, so references to them stay valid.
      session.exec("UPDATE " + m.table + " SET storage_location_id = ?, relative_path = ? WHERE id = ?",
                   {current->id, m.new_path, m.row.id});
    }
  }
  logger.info("staged legacy storage rebase of " + std::to_string(plan.size()) + " addresses");
}

}  // namespace corvane::storage_paths
