#include "domain/backup/overview/workspace.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "db/crud.hpp"
#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/file_operations.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_workspace {

namespace fs = std::filesystem;

namespace {

bool helper_broken() {
  const backup_io::Session* session = backup_io::current();
  return session != nullptr && session->broken();
}

void add_unique(Claims& claims, const tasks::Claim& claim) {
  if (std::find(claims.begin(), claims.end(), claim) == claims.end()) claims.push_back(claim);
}

void add_all(Claims& claims, const Claims& more) {
  for (const tasks::Claim& claim : more) add_unique(claims, claim);
}

Claims unknown_storage() { return {tasks::storage_claim(std::nullopt)}; }

// A file question whose failure the load survives: an unreadable drive or a silent helper.
template <class F>
bool answered(F&& question) {
  try {
    question();
    return true;
  } catch (const OSError&) {
  } catch (const backup_io::FileAccessTimeout&) {
  }
  return false;
}

// Statuses the destinations showed during one load, by version id and the stored status they
// were asked for, so no version is asked twice.
using Seen = std::map<std::pair<std::string, std::string>, std::string>;

std::string shown_status(const db::BackupRun& row, Seen& seen) {
  const auto key = std::make_pair(row.id, row.status);
  if (const auto found = seen.find(key); found != seen.end()) return found->second;
  return seen[key] = physical_status(row);
}

Run run_of(const db::BackupRun& row, bool check_files, Seen& seen) {
  Run out;
  out.id = row.id;
  out.name = row.name;
  out.root = row.root;
  out.inventory = row.inventory;
  out.started_at = row.started_at;
  out.status = check_files ? shown_status(row, seen) : row.status;
  out.file_count = row.file_count;
  out.size_bytes = row.size_bytes;
  out.error = row.error;
  out.verified_at = row.verified_at;
  out.protected_ = row.protected_;
  out.live = row.status == "running";
  out.job_id = row.job_id;
  out.check_status = row.check_status;
  out.check_error = row.check_error;
  return out;
}

void settle_interrupted() {
  try {
    const db::ownership::ShareScope activity = db::ownership::backup_activity();
    backup_jobs::reconcile_interrupted();
  } catch (const db::CatalogueBusy&) {
    // Another process owns the catalogue; the next load settles.
  }
}

// The index repair of the trash: a version the catalogue holds as present while its reachable
// destination holds a live trash entry for it lost the catalogue update of its move (the process
// ended between the rename and the update). It is indexed as trashed again, with a log line,
// so it shows in the trash instead of as a version whose files are gone. A destination another
// operation holds, a busy catalogue or a silent drive leave it for the next load.
void repair_trash_index(Seen& seen) {
  std::vector<db::BackupRun> present;
  db::session_scope([&](db::Session& db) {
    present = db::select<db::BackupRun>(db, "WHERE status NOT IN ('deleted', 'purging', 'purged') ORDER BY started_at DESC");
  });
  for (const db::BackupRun& row : present) {
    if (helper_broken()) return;
    if (shown_status(row, seen) != "deleted") continue;
    try {
      const db::ownership::ShareScope activity = db::ownership::backup_activity();
      if (!backup_trash::reconcile(row.root, row.id)) continue;
    } catch (const db::CatalogueBusy&) {
      return;
    } catch (const db::BackupBusy&) {
      continue;
    } catch (const OSError&) {
      continue;
    } catch (const backup_io::FileAccessTimeout&) {
      continue;
    }
    backup_log::logger().warning("trash index repaired: version " + row.id + " (" + row.name + ") on " + row.root +
                                 " is in the destination's trash; the catalogue had not recorded its move");
  }
}

// Probes every job's destination while the helper answers; a silent helper ends the probing.
void check_destinations(Snapshot& out, bool& check_files) {
  for (const backup_jobs::Job& job : out.jobs) {
    if (!check_files) return;
    try {
      const backup_io::DestinationInfo info = backup_devices::check(job.id, job.root);
      out.availability[job.id] = true;
      if (info.total > 0) {
        out.capacity[job.id] = {info.total, info.free};
      } else if (const auto measured = destination_capacity(job.root)) {
        // A probe that tells no size (a share that keeps it to itself) is asked once more.
        out.capacity[job.id] = *measured;
      }
      out.destination_state[job.id] = out.bindings.contains(job.id) ? BOUND : UNBOUND;
    } catch (const backup_devices::DestinationChanged&) {
      out.availability[job.id] = false;
      out.destination_state[job.id] = CHANGED;
    } catch (const OSError&) {
      out.availability[job.id] = false;
      out.destination_state[job.id] = UNAVAILABLE;
      if (helper_broken()) check_files = false;
    } catch (const backup_io::FileAccessTimeout&) {
      out.availability[job.id] = false;
      out.destination_state[job.id] = UNAVAILABLE;
      if (helper_broken()) check_files = false;
    }
  }
}

// The task claims, each root asked once; whatever cannot be worked out becomes the unknown
// storage claim, which keeps the operation apart from every other storage user.
void work_out_claims(Snapshot& out, const std::vector<std::string>& sources, const fs::path& catalogue) {
  std::vector<std::string> roots;
  std::set<std::string> seen;
  for (const backup_jobs::Job& job : out.jobs) {
    if (seen.insert(job.root).second) roots.push_back(job.root);
  }
  for (const Run& run : out.runs) {
    if (seen.insert(run.root).second) roots.push_back(run.root);
  }
  for (const std::string& root : roots) {
    if (helper_broken()) break;
    Claims found;
    if (!answered([&] { found = backup_tasks::claims(root); })) found = unknown_storage();
    out.resources[root] = std::move(found);
  }

  Claims source_claims;
  std::set<std::string> asked;
  for (const std::string& source : sources) {
    if (source.empty() || !asked.insert(source).second) continue;
    Claims found;
    if (helper_broken() || !answered([&] { found = backup_tasks::storage_claims(source); })) {
      add_all(source_claims, unknown_storage());
      break;
    }
    add_all(source_claims, found);
  }

  Claims catalogue_claims;
  if (helper_broken() || !answered([&] { catalogue_claims = backup_tasks::storage_claims(catalogue.string()); })) {
    catalogue_claims = unknown_storage();
  }

  for (const backup_jobs::Job& job : out.jobs) {
    Claims claims;
    const auto own = out.resources.find(job.root);
    add_all(claims, own != out.resources.end() ? own->second : unknown_storage());
    add_all(claims, source_claims);
    if (job.include_catalogue) add_all(claims, catalogue_claims);
    out.job_resources[job.id] = std::move(claims);
  }
}

}  // namespace

Snapshot snapshot(bool check_files) {
  settle_interrupted();
  Seen seen;
  if (check_files && !helper_broken()) repair_trash_index(seen);

  Snapshot out;
  std::vector<std::string> sources;
  fs::path catalogue;
  db::session_scope([&](db::Session& db) {
    catalogue = db.engine().path();
    for (const db::BackupRun& row : db::select<db::BackupRun>(db, "ORDER BY started_at DESC")) {
      out.runs.push_back(run_of(row, check_files, seen));
    }
    out.jobs = backup_jobs::jobs(db);
    for (const db::StorageLocation& location : db::select<db::StorageLocation>(db, "ORDER BY id")) {
      sources.push_back(location.last_known_mount.value_or(""));
    }
    out.bindings = backup_devices::bindings(db);
    if (helper_broken()) check_files = false;
    if (check_files) check_destinations(out, check_files);
    out.coverage = backup_evidence::coverage(db, check_files);
    out.deleted_jobs = backup_jobs::jobs(db, true);
    out.health = backup_schedule::health(db);
    out.latest_tests = backup_history::latest_tests(db);
    out.policies = backup_retention::policies(db);
    if (check_files) out.coverage_checked_at = now_text();
  });
  if (check_files && backup_io::current() != nullptr) work_out_claims(out, sources, catalogue);
  return out;
}

std::string physical_status(const db::BackupRun& row) {
  if (helper_broken()) return row.status;
  try {
    const fs::path root(row.root);
    if (backup_io::exists(root / row.inventory)) {
      if (row.status != "deleted") return row.status;
      // The version is back on the destination: its inventory tells what it is.
      return backup_repository::read_inventory(root, row.inventory).at("status").get<std::string>();
    }
    if (!backup_io::is_dir(root)) return row.status;  // the drive is not connected
    if (const auto state = backup_cleanup::state(root, row.id)) return *state;
    backup_trash::restore_preview(root, row.id);
    return "deleted";
  } catch (const OSError&) {
  } catch (const backup_io::FileAccessTimeout&) {
  } catch (const ValueError&) {
  } catch (const KeyError&) {
  } catch (const Json::exception&) {
  }
  return row.status;
}

std::optional<Capacity> destination_capacity(const std::string& root) {
  try {
    Json arguments = Json::object();
    arguments["path"] = root;
    Json usage;
    if (backup_io::Session* session = backup_io::current()) {
      usage = session->call("disk_usage", nullptr, arguments);
    } else {
      const backup_io::Progress quiet;
      usage = backup_io::disk_usage_operation(backup_io::OperationCall{arguments, root, quiet});
    }
    // [total, used, free]
    if (!usage.is_array() || usage.size() != 3 || !usage[0].is_number_integer() || !usage[2].is_number_integer()) {
      return std::nullopt;
    }
    return Capacity{usage[0].get<int64_t>(), usage[2].get<int64_t>()};
  } catch (const OSError&) {
    return std::nullopt;
  }
}

}  // namespace corvane::backup_workspace
