/*
 * Finds incomplete copies in a backup repository and deletes them in two stages. The review lists
 * matching files with size and modification time and condenses the list into a token; the removal
 * takes the repository lock, repeats the review and goes on only if the token is the same. Given
 * run ids, the review looks for those runs' files whatever their age; otherwise it walks the
 * object, version, operation log and trash folders and leaves young files alone. Each deletion is
 * journalled before and after it happens. `plan` and `execute` wrap the two stages in the
 * operation log.
 */
#include "domain/backup/maintenance/scratch.hpp"

#include <algorithm>

#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_scratch {
namespace {

namespace repo = backup_repository;
namespace maintenance = destination_maintenance;
using backup_activity::Recorder;
using backup_activity::Task;
using db::fault_points::reach;

// Selects the name rule `matches` applies to the files of a folder.
enum class Kind { object, version, logs, trash };

// A folder waiting to be listed by the walk; `relative` starts at the destination folder and uses
// forward slashes.
struct Folder {
  std::string relative;
  Kind kind;
};

// Decides by name alone; age and type are the caller's business. A version folder accepts two
// families of names, while its operation logs accept only copy scratch.
bool matches(Kind kind, const std::string& name) {
  switch (kind) {
    case Kind::object:
      return backup_io::scratch_name(repo::OBJECTS, name);
    case Kind::version:
      return backup_io::scratch_name(repo::RUNS, name) || backup_io::copy_scratch(name);
    case Kind::logs:
      return backup_io::copy_scratch(name);
    case Kind::trash:
      return backup_io::scratch_name(backup_trash::TRASH, name);
  }
  return false;
}

// The scratch the ended runs `runs` of this profile left, whatever its age: their names say so
// (objects) or their folders do (version folders and operation logs).
void review_runs(Plan& out, const Stop& stop, Recorder& recorder) {
  const std::string objects = cat(repo::DIRECTORY, "/", repo::OBJECTS);
  for (size_t index = 0; index < out.runs.size(); ++index) {
    const std::string& run = out.runs[index];
    backup_plan::_check_stop(stop);
    recorder.update("scratch_scan", static_cast<int64_t>(index), run);
    const auto add = [&](const std::string& relative, int64_t size, int64_t mtime_ns) {
      out.fragments.push_back(Fragment{relative, size, mtime_ns});
    };
    if (backup_io::is_dir(out.root / objects)) {
      // The glob only narrows the files to names ending in the run id, so for run "r1" it finds
      // "ab/.x.r1.part"; `scratch_name` then has the final say.
      for (const fs::path& path : backup_io::glob(out.root / objects, cat("*/.*.", run, ".part"))) {
        const std::string name = path.filename().string();
        if (!backup_io::scratch_name(repo::OBJECTS, name)) continue;
        const std::string relative = cat(objects, "/", path.parent_path().filename().string(), "/", name);
        // The glob yields paths only, so size and time need a separate stat; the folder listings
        // below already carry them.
        const backup_io::StatResult status = backup_io::stat(out.root / relative);
        add(relative, status.size, status.mtime_ns);
      }
    }
    const std::string version = cat(repo::DIRECTORY, "/", repo::RUNS, "/", run);
    // A run may have left objects without a version folder; it then contributes only its object
    // scratch.
    if (backup_io::is_dir(out.root / version)) {
      // An entry is an array of name, type, size and modification time in nanoseconds, read here
      // by position 0 to 3.
      for (const Json& entry : maintenance::list_entries(out.root / version, false)) {
        const std::string& file = entry[0].get_ref<const std::string&>();
        if (entry[1] == "dir" && file == repo::OPERATION_LOGS) {
          for (const Json& log : maintenance::list_entries(out.root / version / file, false)) {
            if (log[1] == "file" && matches(Kind::logs, log[0].get<std::string>())) {
              add(cat(version, "/", file, "/", log[0].get<std::string>()), log[2].get<int64_t>(), log[3].get<int64_t>());
            }
          }
        } else if (entry[1] == "file" && (backup_io::copy_scratch(file) ||
                                           (file.starts_with(cat(".", repo::INVENTORY, ".")) &&
                                            backup_io::scratch_name(repo::RUNS, file)))) {
          // The run's own copies and inventory writes; a check's record may be another
          // profile's, still being written.
          add(cat(version, "/", file), entry[2].get<int64_t>(), entry[3].get<int64_t>());
        }
      }
    }
    recorder.update("scratch_scan", static_cast<int64_t>(index + 1), run);
  }
}

// Fills a plan in one of two modes and changes nothing on disk. `runs` is kept in the plan because
// the removal must repeat the review in the same mode, or the tokens could not agree.
Plan review(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
            const std::vector<std::string>& runs) {
  Plan out;
  out.root = backup_devices::absolute_root(destination.string());
  out.runs = runs;
  if (!backup_io::is_dir(out.root / repo::DIRECTORY)) throw ValueError(NO_REPOSITORY);
  // The identity enters the token, so an equal list of files on a different destination does not
  // pass for the reviewed one.
  out.identity = backup_devices::probe(out.root.string()).identity;
  // With run ids there is no age limit, so `recent` stays 0 and the walk further down is not
  // reached.
  if (!runs.empty()) {
    Recorder recorder({Task{"scratch_scan", static_cast<int64_t>(runs.size()), std::string(backup_activity::FILES)}},
                      telemetry);
    return backup_trash::recorded(recorder, [&] {
      review_runs(out, stop, recorder);
      recorder.complete("scratch_scan");
      // The token depends on the order of the list. Without the sort, the same files listed in
      // another order would look like a change.
      std::sort(out.fragments.begin(), out.fragments.end(),
                [](const Fragment& a, const Fragment& b) { return a.relative < b.relative; });
      out.token = _token(out.identity, out.fragments);
      return out;
    });
  }
  std::vector<Folder> folders;
  for (const auto& [area, kind] : {std::pair{repo::OBJECTS, Kind::object}, std::pair{repo::RUNS, Kind::version},
                                   std::pair{backup_trash::TRASH, Kind::trash}}) {
    const std::string base = cat(repo::DIRECTORY, "/", area);
    // Only the trash area is tested first: a repository without one is reviewed all the same.
    if (kind == Kind::trash && !backup_io::is_dir(out.root / base)) continue;
    for (const Json& entry : maintenance::list_entries(out.root / base, false)) {
      // Just the subfolders are queued, so a file lying directly in an area is not a candidate.
      if (entry[1] == "dir") folders.push_back({cat(base, "/", entry[0].get<std::string>()), kind});
    }
  }
  Recorder recorder({Task{"scratch_scan", static_cast<int64_t>(folders.size()), std::string(backup_activity::FILES)}},
                    telemetry);
  return backup_trash::recorded(recorder, [&] {
    // The limit is taken once, in nanoseconds, so one moment applies to all folders. A file
    // modified 86399 seconds before it counts as recent; one of exactly 86400 seconds is listed,
    // because the test below is a strict "greater than".
    const int64_t cutoff = clock::now_us() * 1000 - MIN_AGE_SECONDS * 1000000000;
    // A version's operation logs are found while its folder is listed, so each folder is listed once.
    for (size_t index = 0; index < folders.size(); ++index) {
      // This must be a copy: the push_back below can reallocate `folders`, which would leave a
      // reference dangling while `folder.relative` is still in use.
      const Folder folder = folders[index];
      const std::string name = fs::path(folder.relative).filename().string();
      backup_plan::_check_stop(stop);
      recorder.update("scratch_scan", static_cast<int64_t>(index), name, static_cast<int64_t>(folders.size()));
      for (const Json& entry : maintenance::list_entries(out.root / folder.relative, false)) {
        const std::string& file = entry[0].get_ref<const std::string&>();
        if (entry[1] == "dir" && folder.kind == Kind::version && file == repo::OPERATION_LOGS) {
          // The log folder joins the end of the list being walked, and the loop reads the size
          // anew each time. Growth ends there, as a folder of kind `logs` queues nothing further.
          folders.push_back({cat(folder.relative, "/", file), Kind::logs});
          continue;
        }
        if (entry[1] != "file" || !matches(folder.kind, file)) continue;
        const int64_t mtime_ns = entry[3].get<int64_t>();
        if (mtime_ns > cutoff) {
          // Recent files are counted but stay out of the token, so a new one does not spoil a
          // review. One that passes the age limit before the removal does, because it then enters
          // the list.
          ++out.recent;
        } else {
          out.fragments.push_back(Fragment{cat(folder.relative, "/", file), entry[2].get<int64_t>(), mtime_ns});
        }
      }
      // The total is sent again because this folder may have added its log folder: 3 queued
      // folders become 4.
      recorder.update("scratch_scan", static_cast<int64_t>(index + 1), name, static_cast<int64_t>(folders.size()));
    }
    recorder.complete("scratch_scan");
    std::sort(out.fragments.begin(), out.fragments.end(),
              [](const Fragment& a, const Fragment& b) { return a.relative < b.relative; });
    out.token = _token(out.identity, out.fragments);
    return out;
  });
}

// Shared by the token, the journal's metadata and the intent lines, so a change of members here
// changes all three, and tokens from before it no longer match.
Json fragment_json(const Fragment& fragment) {
  Json out = Json::object();
  out["relative"] = fragment.relative;
  out["size"] = fragment.size;
  out["mtime_ns"] = fragment.mtime_ns;
  return out;
}

// Deletes what the repeated review found, not the caller's list; the equal token guarantees that
// both are the same. Returns the bytes of the deleted files.
int64_t remove(const Plan& reviewed, const Stop& stop, const backup_activity::Callback& telemetry) {
  if (reviewed.fragments.empty()) throw ValueError(NOTHING);
  // The lock comes before the second review and is held until the return, so whoever takes the
  // same lock cannot change the repository between the comparison and the deletions.
  const db::named_locks::Held lock = db::named_locks::hold_repository(reviewed.root);
  const Plan fresh = review(reviewed.root, stop, nullptr, reviewed.runs);
  // One file gone, added or grown from 10 to 12 bytes refuses the whole removal, before a journal
  // exists or anything is deleted.
  if (fresh.token != reviewed.token) throw ValueError(CHANGED);

  manifest::Manifest::Options options;
  options.kind = JOURNAL_KIND;
  options.journal = true;
  options.metadata = Json::object();
  options.metadata["fragments"] = Json::array();
  // The complete list is on record before the first deletion. The journal is marked as not
  // reversible because the files are unlinked, not moved.
  for (const Fragment& fragment : fresh.fragments) options.metadata["fragments"].push_back(fragment_json(fragment));
  options.metadata["destination_identity"] = fresh.identity;
  options.metadata["reversible"] = false;
  options.metadata["reason"] = "incomplete copies that were never published";
  manifest::Manifest journal = manifest::Manifest::create(fresh.root, options);

  Recorder recorder({Task{"scratch_delete", static_cast<int64_t>(fresh.fragments.size()), std::string(backup_activity::FILES)}},
                    telemetry);
  // Both counters live outside the try block so the failure path can report partial work: with
  // files of 10, 20 and 30 bytes and an error at the third, it records 30 bytes and 2 files.
  int64_t freed = 0;
  int64_t done = 0;
  try {
    for (const Fragment& fragment : fresh.fragments) {
      // Stop request and destination identity are checked for every file, since a long removal can
      // be cancelled or lose its disk halfway.
      backup_plan::_check_stop(stop);
      maintenance::check_identity(fresh.root, fresh.identity);
      // The intent is written first. After a crash, an intent without its "deleted" line marks the
      // one file that may or may not be gone.
      maintenance::journal_line(journal, "delete-intent", fragment_json(fragment));
      reach("scratch-delete-intent");
      Json arguments = Json::object();
      arguments["root"] = fresh.root.string();
      // The reviewed size and time go along with the request, so the helper knows which state of
      // the file was meant.
      arguments["size"] = fragment.size;
      arguments["mtime_ns"] = fragment.mtime_ns;
      // The scratch of this profile's own ended runs goes at once, also where the killed copy
      // had already published it under its final name.
      arguments["min_age_seconds"] = fresh.runs.empty() ? MIN_AGE_SECONDS : 0;
      if (!fresh.runs.empty()) arguments["published"] = true;
      backup_io::file_operation("unlink_scratch", fresh.root / fragment.relative, nullptr, arguments);
      reach("scratch-deleted");
      // Counted as soon as the helper returns, so a failing journal line below does not hide a
      // deletion that took place.
      freed += fragment.size;
      ++done;
      Json deleted = Json::object();
      deleted["relative"] = fragment.relative;
      deleted["bytes"] = fragment.size;
      maintenance::journal_line(journal, "deleted", deleted);
      recorder.update("scratch_delete", done, fragment.relative);
    }
    recorder.complete("scratch_delete");
    maintenance::close_complete(journal, recorder, Json{{"bytes_freed", freed}}, done);
    return freed;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    maintenance::close_failed(journal, recorder, error, Json{{"bytes_freed", freed}}, done);
    // The journal is closed as failed before the error leaves. No return follows, so this call has
    // to end by throwing.
    maintenance::raise_code(error, {CHANGED, UNSAFE});
  }
}

}  // namespace

int64_t Plan::total_bytes() const {
  int64_t total = 0;
  for (const Fragment& fragment : fragments) total += fragment.size;
  return total;
}

// Keeps the order it is given; callers sort the fragments first.
std::string _token(const std::string& identity, const std::vector<Fragment>& fragments) {
  Json list = Json::array();
  for (const Fragment& fragment : fragments) list.push_back(fragment_json(fragment));
  return backup_trash::sorted_token(Json::array({identity, list}));
}

// The logged wrapper is built on the first call and reused. Its first lambda describes the
// request, for example "destination=/b runs=r1,r2", and its second the result, including the
// recent files that were left alone.
Plan plan(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
          const std::vector<std::string>& runs) {
  static const auto operation = backup_log::logged(
      "scratch review", review,
      [](const fs::path& path, const Stop&, const backup_activity::Callback&, const std::vector<std::string>& limited) {
        return cat("destination=", path.string(), limited.empty() ? "" : " runs=", join(limited, ","));
      },
      [](const Plan& out) {
        return cat("fragments=", out.fragments.size(), " bytes=", out.total_bytes(), " recent=", out.recent);
      });
  return operation(destination, stop, telemetry, runs);
}

// Logs the size of the reviewed plan at the start and the bytes freed at the end.
int64_t execute(const Plan& reviewed, const Stop& stop, const backup_activity::Callback& telemetry) {
  static const auto operation = backup_log::logged(
      "scratch cleanup", remove,
      [](const Plan& plan, const Stop&, const backup_activity::Callback&) {
        return cat("destination=", plan.root.string(), " fragments=", plan.fragments.size(), " bytes=", plan.total_bytes());
      },
      [](int64_t freed) { return cat("freed=", freed); });
  return operation(reviewed, stop, telemetry);
}

}  // namespace corvane::backup_scratch
