/*
 * Reviews a backup destination and permanently deletes chosen versions from its trash. A Review
 * reads the version folders, trash ledgers, database rows and stored objects, refuses when they
 * disagree, and returns a Plan with a token over what it saw. purge takes locks, reviews again and
 * goes on only if the token is unchanged. It then marks the chosen versions as purging, deletes
 * their files one at a time under a journal, and marks them purged. An object goes only when all
 * its owners are among the chosen versions.
 */
#include "domain/backup/maintenance/cleanup.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/cleanup_checks.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_cleanup {
namespace {

namespace repo = backup_repository;
namespace maintenance = destination_maintenance;
using backup_activity::Recorder;
using backup_activity::Task;
using db::fault_points::reach;

const Json& member(const Json& object, const char* key) { return record_json::member(object, key); }

[[noreturn]] void unsafe() { throw ValueError(UNSAFE); }

const std::string RUNS_FOLDER = cat(repo::DIRECTORY, "/", repo::RUNS);
const std::string TRASH_FOLDER = cat(repo::DIRECTORY, "/", backup_trash::TRASH);
const std::string OBJECTS_FOLDER = cat(repo::DIRECTORY, "/", repo::OBJECTS);

// This form goes into the review token, the ledger's `purge_files` and the journal.
// trashed_versions compares size, mtime_ns and digest with what an earlier purge saved, so
// renaming one of these keys would make a half-purged version refuse.
Json file_json(const File& file) {
  Json out = Json::object();
  out["relative"] = file.relative;
  out["size"] = file.size;
  out["mtime_ns"] = file.mtime_ns;
  out["digest"] = file.digest;
  out["owners"] = file.owners;
  return out;
}

// A single pass over one destination. The steps share the sets and totals below and only add to
// them, so an object serves for one call of run().
class Review {
 public:
  Review(const fs::path& destination, Stop stop, const backup_activity::Callback& telemetry)
      : stop_(std::move(stop)), recorder_({Task{"cleanup_review", 0, std::string(backup_activity::FILES)}}, telemetry) {
    plan_.requested_root = backup_devices::absolute_root(destination.string());
  }

  // The order of steps matters. The active ids must be known before the trash is read, because a
  // version may not be in both places, and the rows and objects are judged against the ids and
  // owners gathered from both.
  Plan run() {
    return backup_trash::recorded(recorder_, [&] {
      // Links are looked for on the path as requested, before it is resolved.
      links_on_the_way();
      plan_.root = backup_io::resolve(plan_.requested_root);
      root_ = plan_.root;
      const backup_io::DestinationInfo info = backup_devices::probe(root_.string());
      if (!info.folder_exists) unsafe();
      plan_.identity = info.identity;
      plan_.total = info.total;
      plan_.free = info.free;
      catalogue();
      active_versions();
      trashed_versions();
      catalogue_rows();
      objects();
      std::sort(plan_.files.begin(), plan_.files.end(),
                [](const File& a, const File& b) { return a.relative < b.relative; });
      // A changed row, binding, file, owner or destination identity gives another token. Free
      // space and objects that no version names are left out, so a change in those alone does not
      // void a review.
      plan_.token = backup_trash::sorted_token(Json::array({rows_json_, bindings_json_, stamps_, object_stamps_, plan_.identity}));
      // The task starts with a total of 0 because the amount of work is unknown; the number of
      // items examined becomes its total at the end.
      recorder_.replan("cleanup_review", examined_);
      recorder_.complete("cleanup_review");
      return plan_;
    });
  }

 private:
  // The destination folder and every folder above it must be no link.
  void links_on_the_way() {
    // At the top of the file system the parent is the path itself or empty, which ends the loop
    // after that last folder was checked too.
    for (fs::path at = plan_.requested_root;; at = at.parent_path()) {
      if (backup_io::is_linked(at)) unsafe();
      if (at.parent_path() == at || at.parent_path().empty()) break;
    }
  }

  // Loads the rows and the bindings of jobs to this destination. Bindings to other roots are
  // skipped, while one to this root with another identity stops the review, since a different disk
  // may now answer under the same path.
  void catalogue() {
    const std::string requested = repo::case_key(plan_.requested_root.string());
    db::session_scope([&](db::Session& db) {
      rows_ = db::select<db::BackupRun>(db, "ORDER BY id");
      for (const auto& [job_id, binding] : backup_devices::bindings(db)) {
        if (repo::case_key(backup_devices::absolute_root(binding.root)) != requested) continue;
        if (binding.identity != plan_.identity) throw backup_devices::DestinationChanged(binding.identity, plan_.identity);
        bindings_json_[job_id] = Json{{"root", binding.root}, {"identity", binding.identity}, {"kind", binding.kind},
                                      {"bound_at", binding.bound_at}};
      }
    });
    // The rows of all destinations enter the token, so a run added for another destination also
    // voids an earlier review.
    for (const db::BackupRun& row : rows_) rows_json_.push_back(maintenance::row_json(row));
  }

  void progress(const std::string& name) { recorder_.update("cleanup_review", ++examined_, name); }

  // Notes the version as an owner of each object its record names. If versions A and B both list
  // one object of 10 bytes, it is held once with owners A and B; if they state different sizes,
  // the review refuses. An object listed twice by one version still has that owner once.
  void enroll(const Json& record, const std::string& id) {
    for (const Json& entry : record["entries"]) {
      const int64_t size = entry["size"].get<int64_t>();
      const auto [it, added] = objects_.emplace(entry["object"].get<std::string>(), Object{size, {}});
      if (!added && it->second.size != size) unsafe();
      it->second.owners.insert(id);
    }
  }

  // A version's own file stamped after its content check against the version's record.
  File checked(const backup_trash::OwnFile& own, const Json& record, const std::string& owner, const std::string* inventory) {
    const std::string name = fs::path(own.relative).filename().string();
    // A leftover of an unfinished write does not belong to a complete version.
    if (name.starts_with(".") && name.ends_with(".part")) unsafe();
    const fs::path path = backup_trash::_safe(root_, own.relative, &unlinked_);
    // With a second hard link, removing this name would free no space and leave the content under
    // the other name.
    if (backup_io::stat(path).nlink != 1) unsafe();
    File file{own.relative, own.size, own.mtime_ns, "", {owner}};
    // A file in the operation logs may bear the name of the catalogue or the inventory; it is then
    // checked as a log and not as that special file.
    const bool in_logs = own.relative.find(cat("/", repo::OPERATION_LOGS, "/")) != std::string::npos;
    if (name == repo::CATALOGUE && !in_logs) {
      file.digest = backup_plan::digest_file(path);
      if (member(member(record, "catalogue"), "digest") != file.digest) unsafe();
      return file;
    }
    // The inventory text already read by the caller is used again, so the digest belongs to the
    // same text that was validated. A caller without that text passes null and the file is read
    // here.
    const std::string text = name == repo::INVENTORY && inventory ? *inventory : backup_io::read_text(path);
    file.digest = sha256_hex(text);
    if (name != repo::INVENTORY || in_logs) check_own_text(name, in_logs, text, record);
    return file;
  }

  void stamp(const File& file) { stamps_.push_back(file_json(file)); }

  void active_versions() {
    for (const Json& entry : maintenance::list_entries(backup_trash::_safe(root_, RUNS_FOLDER, &unlinked_), false)) {
      backup_plan::_check_stop(stop_);
      const std::string id = entry[0].get<std::string>();
      // Anything in the runs folder that is not a folder named by a valid identifier refuses the
      // whole review.
      if (!repo::is_identifier(id) || entry[1] != "dir") unsafe();
      const std::string folder = cat(RUNS_FOLDER, "/", id);
      const std::vector<backup_trash::OwnFile> files = backup_trash::_allowed(root_, folder);
      const std::string text = backup_io::read_text(backup_trash::_safe(root_, repo::inventory_path(id), &unlinked_));
      Json value = parse_json(text);
      // Looked at before the full validation, so that a run in progress is reported as RUNNING and
      // not as whatever the validation would make of it.
      if (member(value, "status") == "running") throw ValueError(RUNNING);
      value = repo::validated_inventory(std::move(value));
      // A folder must hold the inventory of the version it is named after, or ownership would be
      // counted for the wrong id.
      if (value["id"] != id) unsafe();
      active_.insert(id);
      enroll(value, id);
      for (const backup_trash::OwnFile& own : files) {
        const File file = checked(own, value, id, &text);
        plan_.active_bytes += file.size;
        stamp(file);
      }
      progress(value["name"].get<std::string>());
    }
  }

  // Reads each trash operation by its ledger, whose state decides where the version's record comes
  // from and whether files may be missing. Versions still in the trash are enrolled as owners and
  // listed in the plan.
  void trashed_versions() {
    for (const Json& entry : maintenance::list_entries(backup_trash::_safe(root_, TRASH_FOLDER, &unlinked_), false)) {
      backup_plan::_check_stop(stop_);
      const std::string operation = entry[0].get<std::string>();
      const backup_trash::Journal journal = backup_trash::_journal(root_, operation);
      const backup_io::StatResult status = backup_io::stat(journal.path);
      if (status.nlink != 1) unsafe();
      // The ledger is stamped and counted but not added to `plan_.files`, so a purge leaves it in
      // place and state() can still find the outcome.
      const File ledger{cat(TRASH_FOLDER, "/", operation, "/", backup_trash::LEDGER), status.size, status.mtime_ns,
                        sha256_hex(journal.text), {}};
      plan_.other_bytes += ledger.size;
      stamp(ledger);
      const std::string id = journal.record["run_id"].get<std::string>();
      const std::string state = journal.record["state"].get<std::string>();
      const std::string run = cat(TRASH_FOLDER, "/", operation, "/", backup_trash::RUN);
      const fs::path run_path = backup_trash::_safe(root_, run, &unlinked_);
      // Such an operation has nothing left to purge; its run folder may contain empty folders but
      // no file.
      if (state == "purged" || state == "restored") {
        for (const Json& left : maintenance::list_entries(run_path, true)) {
          if (left[1] != "dir") unsafe();
        }
        continue;
      }
      // A move stopped before its rename, or a restore cut after its rename back: the version is
      // in `runs` and the ledger names nothing in the trash.
      if ((state == "moving" || state == "restoring") && active_.contains(id) && !backup_io::exists(run_path)) continue;
      // One id may not be both active and in the trash, nor in two trash operations, because
      // deleting one copy could take objects the other needs.
      if (active_.contains(id) || trashed_.contains(id)) unsafe();
      const std::vector<backup_trash::OwnFile> files = backup_trash::_allowed(root_, run);
      Json record;
      std::string inventory_text;
      std::map<std::string, Json> expected;
      // An earlier purge may already have deleted the inventory file, so the record comes from the
      // copy that purge saved in the ledger, together with the stamps of the files it meant to
      // delete.
      if (state == "purging") {
        record = member(journal.record, "purge_inventory");
        if (!record.is_object() || member(record, "id") != id || member(record, "format") != repo::FORMAT) unsafe();
        record = repo::validated_inventory(std::move(record));
        const Json& saved = member(journal.record, "purge_files");
        if (!saved.is_array()) unsafe();
        for (const Json& file : saved) {
          if (!member(file, "relative").is_string()) unsafe();
          expected[file["relative"].get<std::string>()] = file;
        }
      } else if (state == "moving" || state == "deleted") {
        inventory_text = backup_io::read_text(backup_trash::_safe(root_, cat(run, "/", repo::INVENTORY), &unlinked_));
        record = repo::validated_inventory(parse_json(inventory_text));
        if (record["id"] != id) unsafe();
      } else {
        // Any other state that gets this far refuses, including a restore whose run folder is
        // still in the trash.
        unsafe();
      }
      enroll(record, id);
      Version version{id, operation, record["name"].get<std::string>(), journal.record.at("at").get<std::string>(), state, 0, 0};
      // These figures count entries, not stored objects: two entries that share one object of 5
      // bytes give 2 files and 10 bytes here, while the object adds 5 bytes to the stored totals.
      for (const Json& item : record["entries"]) {
        ++version.files;
        version.logical_size += item["size"].get<int64_t>();
      }
      for (const backup_trash::OwnFile& own : files) {
        const File file = checked(own, record, id, state == "purging" ? nullptr : &inventory_text);
        // What is left must match the saved stamps, but saved files may be gone. With three saved
        // files and one already deleted, the other two are compared and the purge can go on from
        // there.
        if (state == "purging") {
          const auto saved = expected.find(file.relative);
          if (saved == expected.end() || member(saved->second, "size") != file.size ||
              member(saved->second, "mtime_ns") != file.mtime_ns || member(saved->second, "digest") != file.digest) {
            unsafe();
          }
        }
        plan_.trash_bytes += file.size;
        plan_.files.push_back(file);
        stamp(file);
      }
      trashed_[id] = state;
      plan_.versions.push_back(std::move(version));
      progress(plan_.versions.back().name);
    }
  }

  void catalogue_rows() {
    // Looks at the rows of all destinations, so one protected row for a trashed version stops the
    // review even if that row names another root.
    for (const db::BackupRun& row : rows_) {
      if (trashed_.contains(row.id) && row.protected_) throw ValueError(PROTECTED);
    }
    const std::string requested = repo::case_key(plan_.requested_root.string());
    for (const db::BackupRun& row : rows_) {
      if (repo::case_key(backup_devices::absolute_root(row.root)) != requested) continue;
      // A row for this destination needs an active folder unless its status says the version was
      // deleted or is being purged. Otherwise the version is missing from the disk, and only a run
      // that never wrote anything is excused.
      if (active_.contains(row.id) || row.status == "deleted" || row.status == "purging" || row.status == "purged") continue;
      // A run whose first write to the destination failed, or whose process ended before it.
      const bool never_written = (row.status == "failed" || row.status == "stopped") && row.file_count == 0 &&
                                 row.copied_files == 0 && !trashed_.contains(row.id);
      if (!never_written) unsafe();
    }
  }

  // Compares the objects named by versions with those on disk. Keys on both sides are paths
  // relative to the destination root, so `object` in an entry must include the objects folder.
  void objects() {
    std::map<std::string, std::pair<int64_t, int64_t>> present;  // path → size, mtime
    for (const Json& entry : maintenance::list_entries(backup_trash::_safe(root_, OBJECTS_FOLDER, &unlinked_), true)) {
      if (entry[1] == "link") unsafe();
      if (entry[1] != "file") continue;
      present[cat(OBJECTS_FOLDER, "/", entry[0].get<std::string>())] = {entry[2].get<int64_t>(), entry[3].get<int64_t>()};
    }
    for (const auto& [path, object] : objects_) {
      backup_plan::_check_stop(stop_);
      const auto found = present.find(path);
      if (found == present.end()) {
        // A missing object is accepted only if every owner is being purged, as an interrupted
        // purge may have deleted it. One owner that is active or merely in the trash makes it a
        // loss, and the review refuses.
        for (const std::string& owner : object.owners) {
          const auto it = trashed_.find(owner);
          if (it == trashed_.end() || it->second != "purging") unsafe();
        }
        // The path alone is stamped, so the token differs from the one made while the object was
        // still there.
        object_stamps_.push_back(Json::array({path}));
        continue;
      }
      const auto [size, mtime_ns] = found->second;
      if (size != object.size) unsafe();
      // The digest is taken from the file's name without reading the content here; purge passes it
      // on to the checked deletion.
      const std::string digest = path.substr(path.rfind('/') + 1);
      object_stamps_.push_back(Json::array({path, size, mtime_ns, digest}));
      const bool active = std::any_of(object.owners.begin(), object.owners.end(),
                                      [&](const std::string& owner) { return active_.contains(owner); });
      const bool trashed = std::any_of(object.owners.begin(), object.owners.end(),
                                       [&](const std::string& owner) { return trashed_.contains(owner); });
      // One active owner is enough to keep an object out of the deletable files. With A active and
      // B in the trash, its size counts as active and as shared; with both in the trash, it counts
      // as trash and is listed with both owners.
      if (active) {
        plan_.active_bytes += size;
        if (trashed) plan_.shared_bytes += size;
      } else {
        plan_.trash_bytes += size;
        plan_.files.push_back(File{path, size, mtime_ns, digest, {object.owners.begin(), object.owners.end()}});
      }
      progress(digest);
      // Size and time were copied out above, so the entry can go. What remains after the loop is
      // named by no version and is counted as other bytes, not offered for deletion.
      present.erase(found);
    }
    for (const auto& [path, stamp] : present) plan_.other_bytes += stamp.first;
  }

  struct Object {
    int64_t size = 0;
    std::set<std::string> owners;
  };

  Stop stop_;
  Recorder recorder_;
  Plan plan_;
  fs::path root_;
  std::vector<db::BackupRun> rows_;
  Json rows_json_ = Json::array();
  Json bindings_json_ = Json::object();
  Json stamps_ = Json::array();
  Json object_stamps_ = Json::array();
  std::set<std::string> unlinked_;
  std::set<std::string> active_;
  std::map<std::string, std::string> trashed_;  // id → ledger state
  std::map<std::string, Object> objects_;
  int64_t examined_ = 0;
};

Plan review(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry) {
  return maintenance::mapped_review(UNSAFE, true, [&] { return Review(destination, stop, telemetry).run(); });
}

// The verification time is cleared along with the status, so the row does not vouch for content
// that is being deleted.
void set_status(const std::string& id, const char* status) {
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET status = ?, verified_at = NULL WHERE id = ?", db::Params{std::string(status), id});
  });
}

// Runs in this order: locks, fresh review, journal, ledgers and rows to purging, evidence, files,
// ledgers and rows to purged. An interruption between steps leaves ledgers from which a later
// review can tell which files may be missing.
int64_t purge(const Plan& reviewed, const std::vector<std::string>& selected, const Stop& stop,
              const backup_activity::Callback& telemetry) {
  if (selected.empty()) throw ValueError(SELECTION);
  // Called for its refusal alone: an unknown or repeated id throws before a lock is taken. The
  // list itself is computed again from the fresh review.
  reviewed.selected_files(selected);
  std::vector<db::named_locks::Held> locks =
      maintenance::hold_repositories({reviewed.root.string(), reviewed.requested_root.string()});
  std::vector<std::string> ids;
  for (const Version& version : reviewed.versions) ids.push_back(version.id);
  // Sorted, so two purges with ids in common ask for these locks in the same order and cannot each
  // wait for the other. The locks cover all versions of the plan, not just the chosen ones, and
  // are held until the function returns.
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) locks.push_back(db::named_locks::hold(cat("backup-run-protection:", id)));

  db::Session activity(db::init());
  return db::ownership::coordinated(activity, [&](db::Session&) {
    // The state is read again under the locks, from the path as first requested. From here on only
    // `fresh` is used, since the reviewed plan may be old.
    const Plan fresh = review(reviewed.requested_root, stop, nullptr);
    if (fresh.token != reviewed.token) throw ValueError(CHANGED);
    const fs::path& root = fresh.root;
    std::vector<File> files = fresh.selected_files(selected);
    // Serves as the total of the verify task and is recorded in the journal before anything is
    // deleted.
    int64_t expected = 0;
    for (const File& file : files) expected += file.size;

    manifest::Manifest::Options options;
    options.kind = JOURNAL_KIND;
    options.journal = true;
    options.metadata = Json::object();
    options.metadata["selected"] = selected;
    options.metadata["files"] = Json::array();
    for (const File& file : files) options.metadata["files"].push_back(file_json(file));
    options.metadata["destination_identity"] = fresh.identity;
    options.metadata["reversible"] = false;
    options.metadata["expected_bytes_freed"] = expected;
    manifest::Manifest journal = manifest::Manifest::create(root, options);

    Recorder recorder({Task{"cleanup_verify", expected, std::string(backup_activity::BYTES)},
                       Task{"cleanup_delete", static_cast<int64_t>(files.size()), std::string(backup_activity::FILES)},
                       Task{"cleanup_finalize", static_cast<int64_t>(selected.size()), std::string(backup_activity::FILES)}},
                      telemetry);
    int64_t freed = 0;
    int64_t deleted = 0;
    // Called before each version and each file, so a stop request or an exchanged destination
    // takes effect between two deletions.
    const auto guard = [&] {
      backup_plan::_check_stop(stop);
      maintenance::check_identity(root, fresh.identity);
    };
    try {
      // The pointers refer to elements of `fresh.versions`, which is const and outlives this list.
      std::vector<const Version*> purging;
      for (const Version& version : fresh.versions) {
        if (std::find(selected.begin(), selected.end(), version.id) == selected.end()) continue;
        guard();
        const backup_trash::Journal read = backup_trash::_journal(root, version.operation);
        Json ledger = read.record;
        // A version already in purging keeps the inventory and file stamps saved by the first
        // attempt; its inventory file may be gone, and a new list would cover only the files left.
        if (ledger["state"] != "purging") {
          const std::string run = cat(TRASH_FOLDER, "/", version.operation, "/", backup_trash::RUN);
          const Json inventory = repo::read_inventory(root, cat(run, "/", repo::INVENTORY));
          if (inventory["id"] != version.id) throw ValueError(UNSAFE);
          ledger["purge_inventory"] = inventory;
          ledger["purge_files"] = Json::array();
          for (const File& file : fresh.files) {
            // Both conditions are needed. An object owned by this version alone has the same
            // owners but lies in the objects folder, and objects are judged from the inventory
            // instead.
            if (file.owners == std::vector<std::string>{version.id} && file.relative.starts_with(run + "/")) {
              ledger["purge_files"].push_back(file_json(file));
            }
          }
        }
        ledger["state"] = "purging";
        ledger["purge_started_at"] = now_text();
        // The ledger changes before the row, and both before any file is deleted. The review takes
        // the state from the ledger, so it must say purging before the first file can be missing.
        backup_io::atomic_json(read.path, ledger);
        reach("purge-purging-ledger");
        set_status(version.id, "purging");
        reach("purge-purging-row");
        purging.push_back(&version);
      }

      // Evidence for the objects is withdrawn before they are deleted, so an interruption leaves
      // existing objects without valid evidence and not valid evidence for missing objects. Files
      // in the trash folder are passed over.
      db::session_scope([&](db::Session& db) {
        for (const File& file : files) {
          if (file.relative.starts_with(TRASH_FOLDER + "/")) continue;
          db.exec("UPDATE backup_evidence SET valid = 0 WHERE target = ?", db::Params{repo::_inside(root, file.relative).string()});
        }
      });
      reach("purge-evidence");

      // Objects before the trash, inventories last, so what is left always reads as a version.
      const auto order = [&](const File& file) {
        // false sorts before true: an object gives (false, false), a trashed file (true, false)
        // and a trashed inventory (true, true). The path breaks ties and makes the order
        // repeatable.
        return std::tuple(file.relative.starts_with(TRASH_FOLDER + "/"),
                          fs::path(file.relative).filename() == repo::INVENTORY, file.relative);
      };
      std::sort(files.begin(), files.end(), [&](const File& a, const File& b) { return order(a) < order(b); });
      int64_t verified = 0;
      for (const File& file : files) {
        guard();
        // Written before the deletion, with a "deleted" line after it. An intent without that
        // second line points to the file in hand when the purge was cut off.
        maintenance::journal_line(journal, "delete-intent", file_json(file));
        reach("purge-delete-intent");
        Json arguments = Json::object();
        // The reviewed digest, size and time go along, so the deletion is tied to the file as
        // reviewed and not just to its path.
        arguments["root"] = root.string();
        arguments["digest"] = file.digest;
        arguments["size"] = file.size;
        arguments["mtime_ns"] = file.mtime_ns;
        // `verified` holds the bytes of the files already finished, so after files of 10 and 20
        // bytes the third starts at 30.
        const backup_io::Progress hashing = [&](const std::string&, int64_t bytes) {
          recorder.update("cleanup_verify", verified + bytes, file.relative);
        };
        backup_io::file_operation("checked_unlink", root / file.relative, hashing, arguments);
        reach("purge-deleted");
        verified += file.size;
        // Counted right after each deletion, so that the failure path below reports the space
        // freed so far.
        freed += file.size;
        ++deleted;
        Json line = Json::object();
        line["relative"] = file.relative;
        line["bytes"] = file.size;
        maintenance::journal_line(journal, "deleted", line);
        recorder.update("cleanup_delete", deleted, file.relative);
      }
      recorder.complete("cleanup_verify");
      recorder.complete("cleanup_delete");

      int64_t finalized = 0;
      // Reached only when all chosen files are gone. The ledger again precedes the row; if the
      // purge is cut between them, the next review skips the purged ledger and still accepts the
      // row as purging.
      for (const Version* version : purging) {
        guard();
        const backup_trash::Journal read = backup_trash::_journal(root, version->operation);
        Json ledger = read.record;
        ledger["state"] = "purged";
        ledger["purge_finished_at"] = now_text();
        backup_io::atomic_json(read.path, ledger);
        reach("purge-purged-ledger");
        set_status(version->id, "purged");
        reach("purge-purged-row");
        recorder.update("cleanup_finalize", ++finalized, version->name);
      }
      recorder.complete("cleanup_finalize");
      maintenance::close_complete(journal, recorder, Json{{"bytes_freed", freed}}, deleted);
      return freed;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // Ledgers already set to purging are left that way, so the next review lists those versions
      // with their remaining files and they can be chosen again.
      maintenance::close_failed(journal, recorder, error, Json{{"bytes_freed", freed}}, deleted);
      maintenance::raise_code(error, {CHANGED, UNSAFE});
    }
  });
}

}  // namespace

namespace {

// The chosen ids; a duplicate or an id that is no version of `plan` refuses with SELECTION.
// Hashed, because the review asks again on every change of its selection over plans of
// thousands of versions and hundreds of thousands of files.
std::unordered_set<std::string_view> chosen_ids(const Plan& plan, const std::vector<std::string>& ids) {
  // The sets hold views, not copies: `known` points into the plan and the returned set into `ids`,
  // so the caller must keep `ids` alive and unchanged while using the result.
  std::unordered_set<std::string_view> known;
  known.reserve(plan.versions.size());
  for (const Version& version : plan.versions) known.insert(version.id);
  std::unordered_set<std::string_view> chosen;
  chosen.reserve(ids.size());
  for (const std::string& id : ids) {
    if (!known.contains(id) || !chosen.insert(id).second) throw ValueError(SELECTION);
  }
  return chosen;
}

// The emptiness test is needed because all_of is true for no owners. A file owned by A and B does
// not pass when only A is chosen, but passes when both are.
bool only_chosen_own(const File& file, const std::unordered_set<std::string_view>& chosen) {
  return !file.owners.empty() &&
         std::all_of(file.owners.begin(), file.owners.end(), [&](const std::string& owner) { return chosen.contains(owner); });
}

}  // namespace

// Keeps the plan's order. An object shared with a trashed version that was not chosen stays
// behind; once the chosen one is purged, a later review no longer counts it as an owner. No ids
// give an empty list.
std::vector<File> Plan::selected_files(const std::vector<std::string>& ids) const {
  const std::unordered_set<std::string_view> chosen = chosen_ids(*this, ids);
  std::vector<File> out;
  for (const File& file : files) {
    if (only_chosen_own(file, chosen)) out.push_back(file);
  }
  return out;
}

// Applies the same rule as selected_files without copying the files. Sums of single choices can
// fall short: if A and B share a 5-byte object, neither alone includes it, but both together do.
int64_t Plan::reclaimable(const std::vector<std::string>& ids) const {
  const std::unordered_set<std::string_view> chosen = chosen_ids(*this, ids);
  int64_t total = 0;
  for (const File& file : files) {
    if (only_chosen_own(file, chosen)) total += file.size;
  }
  return total;
}

Plan plan(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry) {
  return review(destination, stop, telemetry);
}

int64_t execute(const Plan& reviewed, const std::vector<std::string>& selected, const Stop& stop,
                const backup_activity::Callback& telemetry) {
  return purge(reviewed, selected, stop, telemetry);
}

// Reads the trash ledgers only, without locks or a review. The same version may have several
// ledgers, for example after a restore, so the search passes over other states and returns the
// first that is purging or purged, or none.
std::optional<std::string> state(const fs::path& root, const std::string& run_id) {
  const fs::path resolved = backup_io::resolve(root);
  for (const Json& entry : maintenance::list_entries(backup_trash::_safe(resolved, TRASH_FOLDER), false)) {
    const backup_trash::Journal journal = backup_trash::_journal(resolved, entry[0].get<std::string>());
    const Json& state = journal.record["state"];
    if (journal.record["run_id"] == run_id && (state == "purging" || state == "purged")) return state.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace corvane::backup_cleanup
