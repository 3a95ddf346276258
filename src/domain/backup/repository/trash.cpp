/*
 * Moves a backup version into the destination's trash and back by renaming its folder, with a
 * ledger beside it that goes from "moving" to "deleted", then "restoring" and "restored". A
 * removal is planned first, and the plan's token ties the review to the inventories and files it
 * was made from; the move plans again under the repository lock and goes ahead only on the same
 * token. Backup objects stay where they are: the ledger names those that only this version used,
 * and their copy evidence is invalidated. Because the ledger is written before each rename, a cut
 * operation can be told from the ledger's state and the folder's place, which is what restoring,
 * reconciling and discovering rely on.
 */
#include "domain/backup/repository/trash.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_inventory.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_trash {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;
using db::fault_points::reach;

std::string trash_folder(const std::string& operation) {
  return cat(repo::DIRECTORY, "/", TRASH, "/", operation);
}
std::string run_folder(const std::string& id) { return cat(repo::DIRECTORY, "/", repo::RUNS, "/", id); }

const Json& member(const Json& object, const char* key) { return record_json::member(object, key); }

Json list_tree(const fs::path& path, bool recursive) { return destination_maintenance::list_entries(path, recursive); }

// A scratch file of an atomic JSON write of the inventory or the verification record.
bool json_scratch(std::string_view name) {
  for (const std::string_view target : {std::string_view(repo::INVENTORY), std::string_view(repo::VERIFICATION)}) {
    // The length is checked first, so the fixed offsets below stay inside the name: a dot, the
    // target name, a dot, 32 identifier characters and the five of ".part". For a 10-character
    // target that makes 49 characters, with the identifier starting at offset 12.
    if (name.size() == 1 + target.size() + 1 + 32 + 5 && name.front() == '.' && name.substr(1, target.size()) == target &&
        name[1 + target.size()] == '.' && repo::is_identifier(name.substr(target.size() + 2, 32)) &&
        name.ends_with(".part")) {
      return true;
    }
  }
  return false;
}

// Decides by path relative to the version's folder: a few known names at the top, and ".jsonl"
// files directly in the operation log folder. Anything deeper or unknown is refused, so a file
// that someone else put there is not moved along with the version.
bool allowed_file(std::string_view relative) {
  const size_t slash = relative.find('/');
  if (slash == std::string_view::npos) {
    return relative == repo::INVENTORY || relative == repo::JOURNAL || relative == repo::CATALOGUE ||
           relative == repo::VERIFICATION || json_scratch(relative);
  }
  const std::string_view folder = relative.substr(0, slash);
  const std::string_view name = relative.substr(slash + 1);
  return folder == repo::OPERATION_LOGS && name.find('/') == std::string_view::npos && name.ends_with(".jsonl");
}

std::optional<db::BackupRun> catalogue_row(const std::string& id) {
  return db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
}

// Matches rows by target path alone, so evidence of any job that points at the object is marked
// invalid. The rows stay, and running it twice does no harm. A restore does not set them valid
// again.
void invalidate_evidence(db::Session& db, const std::vector<std::string>& targets) {
  for (const std::string& target : targets) {
    db.exec("UPDATE backup_evidence SET valid = 0 WHERE target = ?", db::Params{target});
  }
}

// The absolute paths under which evidence names the ledger's objects.
std::vector<std::string> object_targets(const fs::path& root, const Json& objects) {
  std::vector<std::string> out;
  for (const Json& object : objects) out.push_back(repo::_inside(root, object.get<std::string>()).string());
  return out;
}

std::vector<std::string> object_targets(const fs::path& root, const std::vector<std::string>& objects) {
  std::vector<std::string> out;
  for (const std::string& object : objects) out.push_back(repo::_inside(root, object).string());
  return out;
}

// What a search for a version's trash entry found.
struct Entry {
  std::string operation;
  fs::path ledger_path;
  Json ledger;
};
// Both can be empty, as when a removal stopped before its rename: its "moving" ledger has no `run`
// folder beside it, and the version is still in its old place.
struct Search {
  std::optional<Entry> live;
  // A "restoring" ledger without its `run` folder: a restore cut after its rename back.
  std::optional<Entry> restored;
};

// Scans the ledgers for the one that belongs to the version and trusts the `run` folder over the
// state: with the folder present the entry is live, whether the state is "moving", "deleted" or
// "restoring". It throws on a link in the path or on a ledger that fails its check.
Search search(const fs::path& root, const std::string& id) {
  if (!repo::is_identifier(id)) throw ValueError(repo::INVALID_ID);
  Search found;
  for (const fs::path& path : backup_io::glob(root / repo::DIRECTORY / TRASH, cat("*/", LEDGER))) {
    const std::string operation = path.parent_path().filename().string();
    const std::string folder = trash_folder(operation);
    const fs::path ledger_path = _safe(root, cat(folder, "/", LEDGER));
    if (!repo::is_identifier(operation)) continue;
    Json ledger = parse_json(backup_io::read_text(ledger_path));
    if (member(ledger, "format") != FORMAT || member(ledger, "run_id") != id) continue;
    const Json& state = member(ledger, "state");
    // Finished restores and purged entries keep their ledgers in the trash, so the same version
    // can have several; those states are passed over here.
    if (state != "moving" && state != "deleted" && state != "restoring") continue;
    check_ledger(ledger);
    std::set<std::string> unlinked;
    // Called only for its refusal: an object path that leaves the root or runs through a link
    // stops the search. The set spares repeated link checks of the folders the objects share.
    for (const Json& object : ledger["objects"]) _safe(root, object.get<std::string>(), &unlinked);
    if (backup_io::is_dir(_safe(root, cat(folder, "/", RUN)))) {
      found.live = Entry{operation, ledger_path, std::move(ledger)};
      return found;
    }
    // Kept only as a fallback while the scan goes on, since a later ledger may still be live, and
    // a live entry takes precedence for the callers.
    if (state == "restoring" && !found.restored) found.restored = Entry{operation, ledger_path, std::move(ledger)};
  }
  return found;
}

Entry live_entry(const fs::path& root, const std::string& id) {
  Search found = search(root, id);
  if (!found.live) throw ValueError(NO_ENTRY);
  return std::move(*found.live);
}

// Finishes a restore cut after its rename back, when the version is back under `runs` with its
// own inventory: the catalogue takes the original status, the ledger says "restored".
bool finish_restore(const fs::path& root, const std::string& id, Entry entry) {
  const std::string inventory = repo::inventory_path(id);
  if (!backup_io::is_file(_safe(root, inventory))) return false;
  const Json version = repo::read_inventory(root, inventory);
  if (version["id"] != id) return false;
  // The catalogue is updated before the ledger. If this is cut in between, the ledger still says
  // "restoring" and the next call repeats both steps with the same result.
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET status = ? WHERE id = ?",
            db::Params{entry.ledger["original_status"].get<std::string>(), id});
  });
  entry.ledger["state"] = "restored";
  backup_io::atomic_json(entry.ledger_path, entry.ledger);
  return true;
}

// Checks that a restore could go ahead without changing anything: the old place must be free, the
// trashed folder must hold only known files, and its inventory must carry the requested id. The
// answer is the ledger itself.
Json preview_at(const fs::path& root, const std::string& id, const Entry& entry) {
  if (backup_io::exists(_safe(root, run_folder(id)))) throw FileExistsError(OCCUPIED, EEXIST);
  const std::string trashed = cat(trash_folder(entry.operation), "/", RUN);
  _allowed(root, trashed);
  const Json version = repo::read_inventory(root, cat(trashed, "/", repo::INVENTORY));
  if (version["id"] != id) throw ValueError(TRASH_ID_MISMATCH);
  return entry.ledger;
}

// The id and objects of a version's inventory, read and hashed once by the helper; a running
// version through the repository's reader, which adds its journal's entries.
backup_io::InventoryObjects inventory_objects(const fs::path& root, const std::string& relative, const fs::path& at) {
  backup_io::InventoryObjects found = backup_io::inventory_objects(at);
  // For a version that is not running the inventory names all its objects, so the single helper
  // read is enough. A running one is read again for the entries that are so far only in its
  // journal; the digest stays that of the inventory file, which is why the planning digests the
  // journal separately.
  if (!found.running) return found;
  const Json inventory = repo::read_inventory(root, relative);
  found.id = inventory["id"].get<std::string>();
  for (const Json& entry : inventory["entries"]) found.objects.push_back(entry["object"].get<std::string>());
  return found;
}

// Builds a catalogue row from an inventory alone, for a version the catalogue does not know. Count
// and size are taken per entry, so two entries that share one object are both counted.
db::BackupRun discovered_row(const fs::path& root, const Json& inventory, const std::string& relative,
                             const std::string& status) {
  db::BackupRun row;
  row.id = inventory["id"].get<std::string>();
  row.name = inventory["name"].get<std::string>();
  row.root = root.string();
  row.inventory = relative;
  row.started_at = inventory["started_at"].get<std::string>();
  if (const Json& finished = member(inventory, "finished_at"); finished.is_string()) row.finished_at = finished.get<std::string>();
  row.status = status;
  for (const Json& entry : inventory["entries"]) {
    ++row.file_count;
    // The sizes come from a file on the destination, so a sum beyond 64 bits is refused instead of
    // wrapping into a wrong total.
    if (__builtin_add_overflow(row.size_bytes, entry["size"].get<int64_t>(), &row.size_bytes)) {
      throw ValueError(repo::UNSUPPORTED);
    }
  }
  return row;
}

}  // namespace

Json to_json(const TrashPlan& plan) {
  Json out = Json::object();
  out["root"] = plan.root.string();
  out["run_id"] = plan.run_id;
  out["inventory"] = plan.inventory;
  out["objects"] = plan.objects;
  out["shared"] = plan.shared;
  out["size"] = plan.size;
  out["token"] = plan.token;
  return out;
}

std::string sorted_token(const Json& value) {
  // The unordered JSON type keeps its keys in a sorted map, so its text is the sorted-key form.
  const nlohmann::json sorted = nlohmann::json::parse(json_compact(value));
  return sha256_hex(sorted.dump());
}

// Checks each step of the path for links, so for "a/b/c" it looks at root/a, root/a/b and
// root/a/b/c; the root itself is not checked. With `unlinked`, folders already found clear are
// skipped on later calls, so one set should serve only a single pass.
fs::path _safe(const fs::path& root, std::string_view relative, std::set<std::string>* unlinked) {
  // Links first: a linked folder usually leads outside, and that is the refusal to give.
  repo::_lexical(relative);
  fs::path walk = root;
  for (const fs::path& part : fs::path(std::string(relative))) {
    walk /= part;
    if (unlinked && unlinked->contains(walk.string())) continue;
    if (backup_io::is_linked(walk)) throw ValueError(LINKED);
    // Only folders are remembered: the path itself is always looked at.
    if (unlinked && walk != root / fs::path(std::string(relative))) unlinked->insert(walk.string());
  }
  return repo::_inside(root, relative);
}

// Lists the version's own files with size and modification time, and throws on the first link,
// unknown folder or unknown file. Callers use it both for the list and as the check that the
// folder may be moved as a whole.
std::vector<OwnFile> _allowed(const fs::path& root, const std::string& folder) {
  const fs::path base = _safe(root, folder);
  std::vector<OwnFile> files;
  for (const Json& entry : list_tree(base, true)) {
    const std::string& relative = entry[0].get_ref<const std::string&>();
    const std::string& kind = entry[1].get_ref<const std::string&>();
    if (kind == "link") throw ValueError(LINKED);
    if (kind == "dir") {
      if (relative == repo::OPERATION_LOGS) continue;
      throw ValueError(UNKNOWN_DIRECTORY + relative);
    }
    if (kind != "file" || !allowed_file(relative)) throw ValueError(UNKNOWN_FILE + relative);
    files.push_back(OwnFile{cat(folder, "/", relative), entry[2].get<int64_t>(), entry[3].get<int64_t>()});
  }
  return files;
}

// Reads the ledger of one trash folder after making sure that the folder holds nothing but the
// ledger and `run`. The raw text is returned beside the parsed record. Either of the two may be
// absent from the listing, but a missing ledger cannot be read afterwards.
Journal _journal(const fs::path& root, const std::string& folder) {
  if (!repo::is_identifier(folder)) throw ValueError(INVALID_JOURNAL);
  const std::string base = trash_folder(folder);
  for (const Json& entry : list_tree(_safe(root, base), false)) {
    const std::string& name = entry[0].get_ref<const std::string&>();
    const std::string& kind = entry[1].get_ref<const std::string&>();
    if (kind == "link") throw ValueError(LINKED);
    if ((name == RUN && kind == "dir") || (name == LEDGER && kind == "file")) continue;
    throw ValueError(cat(kind == "dir" ? UNKNOWN_DIRECTORY : UNKNOWN_FILE, TRASH, "/", folder, "/", name));
  }
  Journal journal;
  journal.path = _safe(root, cat(base, "/", LEDGER));
  journal.text = backup_io::read_text(journal.path);
  journal.record = parse_json(journal.text);
  check_ledger(journal.record, false);
  return journal;
}

// Reads all versions on the destination, not just the requested ones, because an object may go
// only when no other version uses it. The plans are meant to be carried out in the given order, as
// each one assumes that those before it are already gone.
std::vector<TrashPlan> plans(const fs::path& root, const std::vector<std::string>& inventories, const Stop& stop) {
  const fs::path resolved = backup_io::resolve(root);
  struct Read {
    std::string id;
    std::set<std::string> objects;
  };
  std::map<std::string, Read> read;
  Json digests = Json::array();
  std::map<std::string, int64_t> counts;
  std::set<std::string> unlinked;
  for (const fs::path& found : backup_io::glob(resolved / repo::DIRECTORY / repo::RUNS, cat("*/", repo::INVENTORY))) {
    backup_plan::_check_stop(stop);
    const std::string relative = found.lexically_relative(resolved).generic_string();
    // The set is shared by the whole pass, so the folders above the versions are checked for links
    // once and not again for each version.
    const fs::path at = _safe(resolved, relative, &unlinked);
    const backup_io::InventoryObjects inventory = inventory_objects(resolved, relative, at);
    const std::string folder = found.parent_path().filename().string();
    if (inventory.id != folder) throw ValueError(ID_MISMATCH);
    digests.push_back(Json::array({relative, inventory.digest}));
    const std::string journal = cat(run_folder(folder), "/", repo::JOURNAL);
    const fs::path journal_at = _safe(resolved, journal, &unlinked);
    // A running version grows through its journal while its inventory stays the same; without this
    // digest the token would miss the new entries.
    if (backup_io::exists(journal_at)) digests.push_back(Json::array({journal, backup_plan::digest_file(journal_at)}));
    Read& version = read[relative];
    version.id = folder;
    // A set, so that a version which names the same object in several entries counts as one user
    // of it. Counted per entry, its own object would look shared.
    version.objects.insert(inventory.objects.begin(), inventory.objects.end());
    for (const std::string& object : version.objects) ++counts[object];
  }

  std::map<std::string, bool> protection;
  db::session_scope([&](db::Session& db) {
    for (const std::string& inventory : inventories) {
      const auto it = read.find(inventory);
      if (it == read.end()) continue;
      // A version without a catalogue row counts as unprotected.
      const auto row = db::get<db::BackupRun>(db, db::Params{it->second.id});
      protection[it->second.id] = row && row->protected_;
    }
  });

  std::vector<TrashPlan> out;
  // Object folders listed once each, not one status request per object.
  std::map<fs::path, backup_io::FileStamps> object_folders;
  const auto object_size = [&](const std::string& object) -> std::optional<int64_t> {
    const fs::path at = repo::_inside(resolved, object);
    auto it = object_folders.find(at.parent_path());
    if (it == object_folders.end()) it = object_folders.emplace(at.parent_path(), backup_io::scan_files(at.parent_path())).first;
    const auto file = it->second.find(at.filename().string());
    if (file == it->second.end()) return std::nullopt;
    return file->second.first;
  };
  for (const std::string& inventory : inventories) {
    backup_plan::_check_stop(stop);
    _safe(resolved, inventory);
    const auto it = read.find(inventory);
    // Besides being found in the scan, the path must be spelled exactly as the repository builds
    // it, so another spelling of the same file is refused.
    if (it == read.end() || inventory != repo::inventory_path(it->second.id)) throw ValueError(NOT_MANAGED);
    const Read& version = it->second;
    if (protection[version.id]) throw ValueError(PROTECTED);
    if (!repo::is_identifier(version.id)) throw ValueError(repo::INVALID_ID);
    TrashPlan plan;
    plan.root = resolved;
    plan.run_id = version.id;
    plan.inventory = inventory;
    Json own = Json::array();
    for (const OwnFile& file : _allowed(resolved, run_folder(version.id))) {
      plan.size += file.size;
      own.push_back(Json::array({file.relative, file.size, file.mtime_ns}));
    }
    for (const std::string& object : version.objects) {
      // More than one user left means that the object must stay, and it is counted as shared
      // below.
      if (counts[object] != 1) continue;
      plan.objects.push_back(object);
      // An object that is missing on the destination adds nothing to the size but stays in the
      // plan.
      plan.size += object_size(object).value_or(0);
    }
    plan.shared = static_cast<int64_t>(version.objects.size() - plan.objects.size());
    // Covers the inventories of all versions as well as this one's own files: a new version that
    // starts to use one of the objects changes the token, even though nothing in this version's
    // folder has changed.
    plan.token = sha256_hex(json_compact(Json::array({digests, own})));
    // Treats this version as gone for the plans that follow. If A and B alone use object x, its
    // count is 2 when A is planned, so A leaves it as shared; the count drops to 1, and B's plan
    // then lists x.
    for (const std::string& object : version.objects) --counts[object];
    out.push_back(std::move(plan));
  }
  return out;
}

TrashPlan plan(const fs::path& root, const std::string& inventory, const Stop& stop) {
  return plans(root, {inventory}, stop).front();
}

// Carries out a plan that the caller has just made under its locks; the token is not compared
// here. `guard` and `moved` may be null. Guard runs before the first ledger, before the rename and
// before the last ledger, and by throwing it can stop the move at these points.
std::string _move(const TrashPlan& fresh, const Stop& stop, const backup_activity::Callback& telemetry,
                  const Guard& guard, const Moved& moved) {
  const std::optional<db::BackupRun> row = catalogue_row(fresh.run_id);
  if (row && row->protected_) throw ValueError(PROTECTED);
  backup_plan::_check_stop(stop);
  const std::string operation = random_hex(16);
  const std::string folder = trash_folder(operation);
  const fs::path ledger_path = _safe(fresh.root, cat(folder, "/", LEDGER));
  const fs::path source = _safe(fresh.root, run_folder(fresh.run_id));
  const fs::path target = _safe(fresh.root, cat(folder, "/", RUN));
  const std::vector<std::string> targets = object_targets(fresh.root, fresh.objects);

  Recorder recorder({Task{"trash", 1, std::string(backup_activity::STEP)},
                     Task{"finalize", 1, std::string(backup_activity::STEP)}},
                    telemetry);
  return recorded(recorder, [&] {
    if (guard) guard();
    Json ledger = Json::object();
    ledger["format"] = FORMAT;
    ledger["run_id"] = fresh.run_id;
    // Kept so that a restore can put the same status back. A version without a catalogue row gets
    // "imported".
    ledger["original_status"] = row ? row->status : std::string("imported");
    ledger["inventory"] = repo::inventory_path(fresh.run_id);
    ledger["objects"] = fresh.objects;
    ledger["state"] = "moving";
    ledger["at"] = now_text();
    backup_io::mkdir(ledger_path.parent_path());
    // Has to be on the destination before the rename: a search finds trashed versions only through
    // their ledgers, so a folder moved without one would be in neither place.
    backup_io::atomic_json(ledger_path, ledger);
    reach("trash-moving-ledger");
    recorder.update("trash", 0, fresh.run_id);
    // The last point at which a stop is honoured. What stays behind is a "moving" ledger without a
    // `run` folder, which a search passes over, and the version is still in place.
    backup_plan::_check_stop(stop);
    // Done before the rename, so that a cut right after it cannot leave valid evidence for objects
    // of a trashed version. The second pass after the rename also catches rows recorded in
    // between.
    db::session_scope([&](db::Session& db) { invalidate_evidence(db, targets); });

    if (guard) guard();
    backup_io::rename(source, target);
    reach("trash-renamed");
    db::session_scope([&](db::Session& db) {
      db.exec("UPDATE backup_run SET status = 'deleted' WHERE id = ?", db::Params{fresh.run_id});
      invalidate_evidence(db, targets);
    });
    reach("trash-catalogue-updated");
    // Told only once both the folder and the catalogue show the version as deleted. The ledger
    // still says "moving" then, which a search accepts as live.
    if (moved) moved(operation);
    recorder.complete("trash");

    if (guard) guard();
    ledger["state"] = "deleted";
    backup_io::atomic_json(ledger_path, ledger);
    reach("trash-deleted-ledger");
    recorder.complete("finalize");
    return operation;
  });
}

// Plans again while holding the repository and the version's protection lock, so the comparison
// and the move see the same state. The fresh plan is the one carried out; the reviewed one
// supplies only the root, the inventory, the id for the lock and the token.
std::string remove(const TrashPlan& reviewed, const Stop& stop, const backup_activity::Callback& telemetry) {
  const db::named_locks::Held repository = db::named_locks::hold_repository(reviewed.root);
  db::Session activity(db::init());
  return db::ownership::coordinated(activity, [&](db::Session&) {
    const db::named_locks::Held protection = db::named_locks::hold(cat("backup-run-protection:", reviewed.run_id));
    const TrashPlan fresh = plan(reviewed.root, reviewed.inventory, stop);
    if (fresh.token != reviewed.token) throw ValueError(CHANGED);
    return _move(fresh, stop, telemetry, nullptr, nullptr);
  });
}

Json restore_preview(const fs::path& root, const std::string& run_id) {
  const fs::path resolved = backup_io::resolve(root);
  return preview_at(resolved, run_id, live_entry(resolved, run_id));
}

void restore(const fs::path& root, const std::string& run_id, const Stop& stop,
             const backup_activity::Callback& telemetry) {
  const db::named_locks::Held repository = db::named_locks::hold_repository(root);
  db::Session activity(db::init());
  db::ownership::coordinated(activity, [&](db::Session&) {
    const fs::path resolved = backup_io::resolve(root);
    // An earlier restore may have been cut after its rename back. Then only the catalogue and the
    // ledger are left to settle, and the live entry demanded below would no longer be found.
    if (Search found = search(resolved, run_id); !found.live && found.restored) {
      if (finish_restore(resolved, run_id, std::move(*found.restored))) return;
    }
    // Called for its checks; the returned ledger is dropped.
    preview_at(resolved, run_id, live_entry(resolved, run_id));
    Entry entry = live_entry(resolved, run_id);
    backup_plan::_check_stop(stop);
    Recorder recorder({Task{"restore_trash", 1, std::string(backup_activity::STEP)},
                       Task{"finalize", 1, std::string(backup_activity::STEP)}},
                      telemetry);
    recorded(recorder, [&] {
      recorder.update("restore_trash", 0, run_id);
      // Written before the rename, so that a cut on either side can be told apart: with `run`
      // still in the trash the entry is live and can be restored again, without it the restore
      // only has to be finished.
      entry.ledger["state"] = "restoring";
      backup_io::atomic_json(entry.ledger_path, entry.ledger);
      reach("restore-restoring-ledger");
      backup_io::rename(_safe(resolved, cat(trash_folder(entry.operation), "/", RUN)), _safe(resolved, run_folder(run_id)));
      reach("restore-renamed");
      db::session_scope([&](db::Session& db) {
        db.exec("UPDATE backup_run SET status = ? WHERE id = ?",
                db::Params{entry.ledger["original_status"].get<std::string>(), run_id});
      });
      reach("restore-catalogue-updated");
      recorder.complete("restore_trash");
      entry.ledger["state"] = "restored";
      backup_io::atomic_json(entry.ledger_path, entry.ledger);
      recorder.complete("finalize");
      return true;
    });
  });
}

// Brings the catalogue in line with what is on the destination. True means that the version is in
// the trash and its row now says "deleted"; false means that it is not, or that the trash could
// not be judged. The ledger of a live entry is left as it is, even if it still says "moving".
bool reconcile(const fs::path& root, const std::string& run_id) {
  const db::named_locks::Held repository = db::named_locks::hold_repository(root);
  const fs::path resolved = backup_io::resolve(root);
  Search found;
  try {
    found = search(resolved, run_id);
  } catch (const ValueError&) {
    // A refused link or a ledger that fails its check leaves the catalogue unchanged. Only
    // ValueError is taken this way; other errors reach the caller.
    return false;
  }
  if (!found.live) {
    if (found.restored) finish_restore(resolved, run_id, std::move(*found.restored));
    return false;
  }
  const std::vector<std::string> targets = object_targets(resolved, found.live->ledger["objects"]);
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET status = 'deleted' WHERE id = ?", db::Params{run_id});
    invalidate_evidence(db, targets);
  });
  return true;
}

// Adds catalogue rows for trashed and purged versions that the catalogue does not know and returns
// how many were added. Rows that exist are left alone for trashed versions, while purged ones take
// the ledger's state.
int64_t discover(const fs::path& root) {
  const fs::path resolved = backup_io::resolve(root);
  int64_t added = 0;
  for (const fs::path& path : backup_io::glob(resolved / repo::DIRECTORY / TRASH, cat("*/", LEDGER))) {
    const std::string operation = path.parent_path().filename().string();
    const fs::path ledger_path = _safe(resolved, cat(trash_folder(operation), "/", LEDGER));
    const Json ledger = parse_json(backup_io::read_text(ledger_path));
    if (member(ledger, "format") != FORMAT) continue;
    const Json& state = member(ledger, "state");
    // A purge may already have taken the version's folder, so the inventory is read from the copy
    // that the ledger carries, and it must name the same version as the ledger.
    if (state == "purging" || state == "purged") {
      const Journal journal = _journal(resolved, operation);
      const std::string id = journal.record["run_id"].get<std::string>();
      const Json& record = member(journal.record, "purge_inventory");
      if (member(record, "id") != id || member(record, "format") != repo::FORMAT) throw ValueError(INVALID_PURGE_JOURNAL);
      const Json inventory = repo::validated_inventory(record);
      const std::string status = state.get<std::string>();
      db::session_scope([&](db::Session& db) {
        if (db::get<db::BackupRun>(db, db::Params{id})) {
          // The verification time is cleared too, since it spoke of a version whose files are
          // being or have been purged.
          db.exec("UPDATE backup_run SET status = ?, verified_at = NULL WHERE id = ?", db::Params{status, id});
          return;
        }
        db::BackupRun row = discovered_row(root, inventory, journal.record["inventory"].get<std::string>(), status);
        db::insert(db, row);
        ++added;
      });
      continue;
    }
    const Json& id = member(ledger, "run_id");
    if (!id.is_string()) continue;
    std::optional<Entry> entry;
    try {
      // Searches by id instead of using this ledger directly, so the `run` folder decides. A
      // version with several ledgers resolves to the same live entry, and its second ledger then
      // finds the row already there.
      entry = search(resolved, id.get<std::string>()).live;
    } catch (const ValueError&) {
      // One entry that cannot be judged is skipped so that the others are still discovered.
      continue;
    }
    if (!entry) continue;
    const Json inventory =
        repo::read_inventory(resolved, cat(trash_folder(entry->operation), "/", RUN, "/", repo::INVENTORY));
    if (inventory["id"] != id) continue;
    db::session_scope([&](db::Session& db) {
      // Leaves only the transaction; the loop goes on with the next ledger.
      if (db::get<db::BackupRun>(db, db::Params{id.get<std::string>()})) return;
      db::BackupRun row = discovered_row(root, inventory, entry->ledger["inventory"].get<std::string>(), "deleted");
      db::insert(db, row);
      ++added;
    });
  }
  return added;
}

}  // namespace corvane::backup_trash
