#include "domain/backup/repository/jobs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/file_operations.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_jobs {
namespace {

namespace fs = std::filesystem;

Json project_ids_json(const std::optional<std::vector<int64_t>>& ids) {
  if (!ids) return nullptr;
  return Json(*ids);
}

std::optional<std::vector<int64_t>> project_ids_of(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_array()) throw ValueError("invalid backup project selection");
  std::vector<int64_t> out;
  for (const Json& id : value) {
    if (!id.is_number_integer() || id.is_number_unsigned()) {
      if (!id.is_number_unsigned() || id.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw ValueError("invalid backup project selection");
      }
    }
    out.push_back(id.get<int64_t>());
  }
  return out;
}

Job job_of(const db::BackupJob& row) {
  Job job;
  job.id = row.id;
  job.name = row.name;
  job.root = row.root;
  job.project_ids = row.project_ids ? project_ids_of(*row.project_ids) : std::nullopt;
  job.include_outputs = row.include_outputs;
  job.include_catalogue = row.include_catalogue;
  job.speed_limit_mibps = backup_io::checked_speed_limit(Json(row.speed_limit_mibps));
  return job;
}

db::BackupJob row_of(const Job& job, std::optional<std::string> deleted_at) {
  db::BackupJob row;
  row.id = job.id;
  row.name = job.name;
  row.root = job.root;
  if (job.project_ids) row.project_ids = project_ids_json(job.project_ids);
  row.include_outputs = job.include_outputs;
  row.include_catalogue = job.include_catalogue;
  row.deleted_at = std::move(deleted_at);
  row.speed_limit_mibps = job.speed_limit_mibps;
  return row;
}

// The job settings a run saved in its local report, or none when there is no readable report.
std::optional<Json> saved_settings(const std::string& run_id) {
  std::ifstream in(backup_reports::location(run_id), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json report;
  try {
    report = parse_json(text);
  } catch (const ValueError&) {
    return std::nullopt;
  }
  if (!report.is_object()) return std::nullopt;
  const auto job = report.find("job");
  if (job == report.end() || !job->is_object()) return std::nullopt;
  Json settings = *job;
  if (!settings.contains("speed_limit_mibps")) settings["speed_limit_mibps"] = 0;
  return settings;
}

// Compared as JSON values, so the key order does not matter.
bool same_settings(const Json& left, const Json& right) {
  return nlohmann::json::parse(json_compact(left)) == nlohmann::json::parse(json_compact(right));
}

}  // namespace

Job make_job(std::string id, std::string name, std::string root, std::optional<std::vector<int64_t>> project_ids,
             bool include_outputs, bool include_catalogue, const Json& speed_limit_mibps) {
  Job job;
  job.id = std::move(id);
  job.name = std::move(name);
  job.root = std::move(root);
  job.project_ids = std::move(project_ids);
  job.include_outputs = include_outputs;
  job.include_catalogue = include_catalogue;
  job.speed_limit_mibps = backup_io::checked_speed_limit(speed_limit_mibps);
  return job;
}

Json to_json(const Job& job) {
  Json out = Json::object();
  out["id"] = job.id;
  out["name"] = job.name;
  out["root"] = job.root;
  out["project_ids"] = project_ids_json(job.project_ids);
  out["include_outputs"] = job.include_outputs;
  out["include_catalogue"] = job.include_catalogue;
  out["speed_limit_mibps"] = job.speed_limit_mibps;
  return out;
}

Job job_from_json(const Json& value) {
  if (!value.is_object()) throw ValueError("invalid backup job");
  const auto text = [&](const char* name) {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_string()) throw ValueError("invalid backup job");
    return it->get<std::string>();
  };
  const auto flag = [&](const char* name, bool fallback) {
    const auto it = value.find(name);
    if (it == value.end()) return fallback;
    if (!it->is_boolean()) throw ValueError("invalid backup job");
    return it->get<bool>();
  };
  const auto ids = value.find("project_ids");
  const auto limit = value.find("speed_limit_mibps");
  return make_job(text("id"), text("name"), text("root"), ids == value.end() ? std::nullopt : project_ids_of(*ids),
                  flag("include_outputs", false), flag("include_catalogue", true),
                  limit == value.end() ? Json(0) : *limit);
}

Job canonical_job(const Job& job) {
  Job out = job;
  out.name = strip(job.name);
  out.root = strip(job.root).empty() ? std::string() : backup_devices::absolute_root(job.root);
  return out;
}

std::vector<Job> jobs(db::Session& db, bool deleted) {
  std::vector<Job> out;
  const char* tail = deleted ? "WHERE deleted_at IS NOT NULL ORDER BY name, id" : "WHERE deleted_at IS NULL ORDER BY name, id";
  for (const db::BackupJob& row : db::select<db::BackupJob>(db, tail)) out.push_back(job_of(row));
  return out;
}

Job save_job(db::Session& db, const Job& job) {
  if (strip(job.name).empty() || strip(job.root).empty()) throw ValueError(NAME_AND_DESTINATION);
  Job stored = canonical_job(job);
  backup_io::checked_speed_limit(Json(stored.speed_limit_mibps));
  if (stored.id.empty()) stored.id = random_hex(16);
  const auto row = db::get<db::BackupJob>(db, db::Params{stored.id});
  if (row && row->deleted_at) throw ValueError(RESTORE_FIRST);
  if (!row) {
    db::BackupJob fresh = row_of(stored, std::nullopt);
    db::insert(db, fresh);
    return stored;
  }
  if (backup_repository::case_key(backup_devices::absolute_root(row->root)) != backup_repository::case_key(stored.root)) {
    // The reviewed drive identity belongs to the old folder.
    db.exec("DELETE FROM backup_destination WHERE job_id = ?", db::Params{stored.id});
  }
  db::update(db, row_of(stored, std::nullopt));
  return stored;
}

void remove_job(db::Session& db, const Job& reviewed) {
  const auto row = db::get<db::BackupJob>(db, db::Params{reviewed.id});
  if (!row || row->deleted_at) return;
  if (job_of(*row) != reviewed) throw ValueError(CHANGED_SINCE_PREVIEW);
  db.exec("UPDATE backup_job SET deleted_at = ? WHERE id = ?", db::Params{now_text(), reviewed.id});
}

void restore_job(db::Session& db, const std::string& job_id) {
  db.exec("UPDATE backup_job SET deleted_at = NULL WHERE id = ?", db::Params{job_id});
}

Job retry_job(db::Session& db, const std::string& run_id) {
  const auto run = db::get<db::BackupRun>(db, db::Params{run_id});
  if (!run || (run->status != "failed" && run->status != "stopped" && run->status != "incomplete")) {
    throw ValueError(RETRY_UNAVAILABLE);
  }
  if (!run->job_id) throw ValueError(RETRY_JOB_REMOVED);
  const auto row = db::get<db::BackupJob>(db, db::Params{*run->job_id});
  if (!row || row->deleted_at) throw ValueError(RETRY_JOB_REMOVED);
  const Job stored = job_of(*row);
  if (stored.root != run->root) throw ValueError(RETRY_SETTINGS_CHANGED);
  if (const auto saved = saved_settings(run_id); saved && !same_settings(*saved, to_json(stored))) {
    throw ValueError(RETRY_SETTINGS_CHANGED);
  }
  return stored;
}

namespace {

struct Marked {
  std::string id;
  std::vector<std::string> roots;
  bool running = false;  // the run itself, not only a check of it
};

// Whether one of `roots` is the destination `root` (none: every destination).
bool at_destination(const std::vector<std::string>& roots, const std::optional<std::string>& root) {
  if (!root) return true;
  const std::string wanted = backup_repository::case_key(backup_devices::absolute_root(*root));
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& each) {
    return backup_repository::case_key(backup_devices::absolute_root(each)) == wanted;
  });
}

// The locks of the run's roots, each distinct root once, in sorted order; none when another
// operation holds one (BackupBusy passes on).
std::vector<db::named_locks::Held> hold_roots(const std::vector<std::string>& roots) {
  std::map<std::string, std::string> distinct;
  for (const std::string& root : roots) {
    const std::string absolute = backup_devices::absolute_root(root);
    distinct.emplace(backup_repository::case_key(absolute), absolute);
  }
  std::vector<db::named_locks::Held> held;
  for (const auto& [key, root] : distinct) held.push_back(db::named_locks::hold_repository(root));
  return held;
}

bool settle(const Marked& marked) {
  return db::session_scope([&](db::Session& db) {
    auto run = db::get<db::BackupRun>(db, db::Params{marked.id});
    if (!run) return false;
    std::string outcome = "failed";
    if (run->job_id) {
      const auto schedule = db::get<db::BackupSchedule>(db, db::Params{*run->job_id});
      if (schedule && schedule->cancel_requested && schedule->last_state == std::optional<std::string>("running")) {
        outcome = "stopped";
      }
    }
    const std::string now = now_text();
    bool counted = false;
    if (run->status == "running") {
      run->status = outcome;
      run->error = INTERRUPTED;
      run->finished_at = now;
      run->verified_at = std::nullopt;
      counted = true;
    }
    if (run->check_status == std::optional<std::string>("running")) {
      run->check_status = "stopped";
      run->check_error = INTERRUPTED;
      run->checked_at = now;
    }
    db::update(db, *run);
    if (counted) backup_log::run_left_running(run->id, outcome);
    return counted;
  });
}

bool final_status(const Json& status) {
  return status == "complete" || status == "incomplete" || status == "failed" || status == "stopped";
}

// What the destination says of a settled run.
enum class Written { final, running, absent, unreachable };

// Brings the run's row and its inventory in line. A row whose outcome only this settlement gave
// (the process ended before it could record one, or the catalogue was restored from a copy taken
// while the run was writing) takes the outcome the inventory holds, with its files, bytes and
// times: the inventory is the record of what is on the destination. A row that holds the
// outcome the run itself recorded stays, and the inventory is marked as the row says.
Written agree_with_inventory(const std::string& run_id) {
  const auto row = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{run_id}); });
  if (!row || row->status == "running") return Written::running;
  const std::string root = backup_devices::absolute_root(row->root);
  if (!backup_io::is_dir(root)) return Written::unreachable;  // a drive not attached now
  const fs::path inventory = backup_trash::_safe(root, row->inventory);
  if (!backup_io::exists(inventory)) return Written::absent;
  const Json value = parse_json(backup_io::read_text(inventory));
  const Json& status = record_json::member(value, "status");
  if (status == "running") return Written::running;
  if (row->error != std::optional<std::string>(INTERRUPTED) || !final_status(status) ||
      record_json::member(value, "id") != run_id) {
    backup_run::_mark_inventory_as_row(run_id);
    return Written::final;
  }
  int64_t files = 0;
  int64_t bytes = 0;
  const Json& entries = record_json::member(value, "entries");
  if (entries.is_array()) {
    for (const Json& entry : entries) {
      ++files;
      if (const Json& size = record_json::member(entry, "size"); size.is_number_integer()) bytes += size.get<int64_t>();
    }
  }
  std::vector<std::string> errors = record_json::text_list(record_json::member(value, "errors"));
  const std::optional<std::string> finished = record_json::text_of(value, "finished_at");
  const Json& copied = record_json::member(value, "copied_files");
  db::session_scope([&](db::Session& db) {
    db.exec(
        "UPDATE backup_run SET status = ?, finished_at = ?, file_count = ?, size_bytes = ?, copied_files = ?, error = ?, "
        "verified_at = ? WHERE id = ? AND error = ?",
        db::Params{status.get<std::string>(), finished ? db::Value(*finished) : db::Value(row->finished_at.value_or(now_text())),
                   files, bytes, copied.is_number_integer() ? copied.get<int64_t>() : row->copied_files,
                   errors.empty() ? db::Value() : db::Value(join(errors, "\n")),
                   status == "complete" && finished ? db::Value(*finished) : db::Value(), run_id, INTERRUPTED});
  });
  db::fault_points::reach("backup-row-adopted");
  backup_log::logger().warning("backup run " + run_id + " was recorded as interrupted; its inventory says " +
                               status.get<std::string>() + ", which its catalogue row now holds");
  return Written::final;
}

// The inventories that may hold another outcome than their rows are brought in line with them,
// each under the locks its run held; a busy or unreachable destination keeps its note for a later
// call, and so does an inventory still "running" or not yet written, which the engine settles
// before it next writes to that destination.
void agree_noted_inventories(const std::optional<std::string>& root) {
  std::vector<std::string> noted;
  try {
    noted = backup_run::_noted_runs();
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot read the backup outcome notes", std::current_exception());
    return;
  }
  for (const std::string& id : noted) {
    std::optional<Marked> item;
    bool running = false;
    db::session_scope([&](db::Session& db) {
      db.each("SELECT r.root, j.root, r.status FROM backup_run AS r LEFT JOIN backup_job AS j ON j.id = r.job_id "
              "WHERE r.id = ?",
              db::Params{id}, [&](const db::Row& row) {
                item = Marked{id, {row.text(0)}};
                if (!row.is_null(1)) item->roots.push_back(row.text(1));
                running = row.text(2) == "running";
              });
    });
    if (running) continue;  // its run, or the next settling, ends it first
    if (item && !at_destination(item->roots, root)) continue;
    try {
      std::vector<db::named_locks::Held> locks;
      if (item) {
        try {
          locks = hold_roots(item->roots);
        } catch (const db::BackupBusy&) {
          continue;
        }
        const Written written = agree_with_inventory(id);
        // A run killed in its first inventory write has none yet, but may have left that write's
        // scratch: the note stays until the engine settles the destination and removes it.
        if (written != Written::final) continue;
      }
      backup_run::_forget_outcome_note(id);
    } catch (const std::exception&) {
      backup_log::run_not_settled(id, std::current_exception());
    }
  }
}

}  // namespace

int64_t reconcile_interrupted(const std::optional<std::string>& root) {
  const std::vector<Marked> marked = db::session_scope([](db::Session& db) {
    std::vector<Marked> out;
    db.each(
        "SELECT r.id, r.root, j.root, r.status FROM backup_run AS r LEFT JOIN backup_job AS j ON j.id = r.job_id "
        "WHERE r.status = 'running' OR r.check_status = 'running' ORDER BY r.started_at, r.id",
        {}, [&](const db::Row& row) {
          Marked item{row.text(0), {row.text(1)}, row.text(3) == "running"};
          if (!row.is_null(2)) item.roots.push_back(row.text(2));
          out.push_back(std::move(item));
        });
    return out;
  });
  int64_t settled = 0;
  for (const Marked& item : marked) {
    if (!at_destination(item.roots, root)) continue;
    std::vector<db::named_locks::Held> locks;
    try {
      locks = hold_roots(item.roots);
    } catch (const db::BackupBusy&) {
      continue;  // a live operation still writes this version
    } catch (const OSError&) {
      backup_log::run_not_settled(item.id, std::current_exception());
      continue;
    }
    if (item.running) {
      // Noted first: its inventory may hold an outcome the row is about to contradict, or still
      // say "running", and a settling cut short here finds the row still running next time.
      try {
        backup_run::_note_outcome(item.id);
        db::fault_points::reach("backup-outcome-noted");
      } catch (const std::exception&) {
        backup_log::run_not_settled(item.id, std::current_exception());
      }
    }
    if (settle(item)) {
      ++settled;
      db::fault_points::reach("backup-run-reconciled");
    }
  }
  agree_noted_inventories(root);
  return settled;
}

}  // namespace corvane::backup_jobs
