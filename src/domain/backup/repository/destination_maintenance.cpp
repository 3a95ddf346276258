/*
 * Shared steps for operations that change a backup destination: read and check a folder listing,
 * turn a run row into JSON, lock repositories, confirm the device, and close journal and
 * telemetry. Errors travel as std::exception_ptr, so a caught exception can be classified,
 * translated or recorded outside its catch block. raise_code and close_failed both ask is_stop, so
 * a stop keeps its type and is recorded as stopped, not failed. Both closing functions write the
 * outcome line first, then end the journal, then finish the recorder.
 */
#include "domain/backup/repository/destination_maintenance.hpp"

#include <map>
#include <string_view>

#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::destination_maintenance {

Json list_entries(const fs::path& path, bool recursive) {
  Json arguments = Json::object();
  arguments["recursive"] = recursive;
  Json listing = backup_io::file_operation("list_tree", path, nullptr, arguments);
  if (!listing.is_array()) throw ValueError("the backup file helper sent no listing");
  for (const Json& entry : listing) {
    // The size test comes first because the indexes after it need four elements. One malformed
    // entry rejects the whole listing; an empty array passes.
    if (!entry.is_array() || entry.size() != 4 || !entry[0].is_string() || !entry[1].is_string() ||
        !entry[2].is_number_integer() || !entry[3].is_number_integer()) {
      throw ValueError("the backup file helper sent no listing");
    }
  }
  return listing;
}

Json row_json(const db::BackupRun& row) {
  // An unset column becomes JSON null and keeps its key, so the set of keys is the same for each
  // row.
  const auto optional = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  Json out = Json::object();
  out["id"] = row.id;
  out["job_id"] = optional(row.job_id);
  out["name"] = row.name;
  out["root"] = row.root;
  out["started_at"] = row.started_at;
  out["finished_at"] = optional(row.finished_at);
  out["status"] = row.status;
  out["inventory"] = row.inventory;
  out["file_count"] = row.file_count;
  out["size_bytes"] = row.size_bytes;
  out["copied_files"] = row.copied_files;
  out["error"] = optional(row.error);
  out["verified_at"] = optional(row.verified_at);
  out["checked_at"] = optional(row.checked_at);
  out["check_status"] = optional(row.check_status);
  out["check_error"] = optional(row.check_error);
  out["protected"] = row.protected_;
  return out;
}

std::vector<db::named_locks::Held> hold_repositories(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> keys;  // case-normalised key → path
  for (const std::string& path : paths) {
    // emplace keeps the first path of each key, so a second spelling of it does not ask for the
    // same lock again.
    keys.emplace(backup_repository::case_key(db::named_locks::repository_key(path)), path);
  }
  std::vector<db::named_locks::Held> held;
  for (const auto& [key, path] : keys) held.push_back(db::named_locks::hold_repository(path));
  return held;
}

// The answer holds only for the moment of the probe, so a caller repeats this before each step it
// guards.
void check_identity(const fs::path& root, const std::string& expected) {
  const std::string found = backup_devices::probe(root.string()).identity;
  if (found != expected) throw backup_devices::DestinationChanged(expected, found);
}

bool is_stop(std::exception_ptr error) {
  try {
    // Rethrowing is how the type behind the pointer is reached; the pointer must not be null.
    std::rethrow_exception(error);
  } catch (const backup_io::OperationStopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

void raise_code(std::exception_ptr error, std::initializer_list<const char*> codes) {
  if (!is_stop(error)) {
    const std::string text = message_of(error);
    for (const char* code : codes) {
      // The order of the codes matters: with "backup_a" listed before "backup_a_b", a text holding
      // the longer code raises the shorter one.
      if (text.find(code) != std::string::npos) throw ValueError(code);
    }
  }
  std::rethrow_exception(error);
}

void map_review_error(std::exception_ptr error, const char* unsafe, bool missing_file) {
  try {
    std::rethrow_exception(error);
  } catch (const backup_io::OperationStopped&) {
    throw;
  } catch (const FileNotFoundError&) {
    if (missing_file) throw ValueError(unsafe);
    throw;
  } catch (const OSError&) {
    throw;
  } catch (const ValueError& e) {
    // The listing error of list_entries starts with "the backup", not "backup_", so it becomes the
    // `unsafe` code.
    if (e.message().starts_with("backup_")) throw;
    throw ValueError(unsafe);
  } catch (const KeyError&) {
    throw ValueError(unsafe);
  } catch (const nlohmann::json::exception&) {
    throw ValueError(unsafe);
  }
}

void journal_line(manifest::Manifest& journal, const std::string& kind, const Json& fields) {
  Json line = Json::object();
  line["kind"] = kind;
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  // Set after the fields, so a field named "at" cannot replace the time.
  line["at"] = now_text();
  journal._write(line, true);
}

void close_complete(manifest::Manifest& journal, backup_activity::Recorder& recorder, const Json& fields, int64_t done) {
  Json line = Json::object();
  line["state"] = "complete";
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  journal_line(journal, "outcome", line);
  // Nothing is caught here: if the journal throws, the recorder is not finished as complete.
  journal.finish(done, 0);
  recorder.finish(std::string(backup_activity::COMPLETE));
}

void close_failed(manifest::Manifest& journal, backup_activity::Recorder& recorder, std::exception_ptr error,
                  const Json& fields, int64_t done) {
  const bool stopped = is_stop(error);
  // Each journal step has its own try, so a failed outcome line still leaves the journal's end and
  // the recorder to be attempted.
  try {
    Json line = Json::object();
    line["state"] = stopped ? "stopped" : "failed";
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    line["error"] = message_of(error);
    journal_line(journal, "outcome", line);
  } catch (...) {
  }
  try {
    journal.finish(done, stopped ? 0 : 1);
  } catch (...) {
  }
  recorder.finish(std::string(stopped ? backup_activity::STOPPED : backup_activity::FAILED));
}

}  // namespace corvane::destination_maintenance
