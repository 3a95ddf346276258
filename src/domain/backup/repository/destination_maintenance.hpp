#pragma once
// What the reviewed tidying operations of a destination (purge, scratch removal, settling) share:
// the checked listing of a folder, the catalogue row as it enters a token, the destination locks
// under every spelling, the identity guard before each destructive step, and how a refusal the
// helper returned inside a file-access error is raised again as its bare code.

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/json.hpp"

namespace corvane::destination_maintenance {

namespace fs = std::filesystem;

// The helper's "list_tree" of `path`, each entry checked to be [relative, kind, size, mtime_ns].
Json list_entries(const fs::path& path, bool recursive);

// Every column of a `backup_run` row by its column name.
Json row_json(const db::BackupRun& row);

// The repository lock of each path, one per spelling distinct after case normalisation, taken
// in sorted key order without waiting (BackupBusy when one is held).
std::vector<db::named_locks::Held> hold_repositories(const std::vector<std::string>& paths);

// Probes `root`; another identity than `expected` raises DestinationChanged.
void check_identity(const fs::path& root, const std::string& expected);

// Whether the error is a stop of the operation.
bool is_stop(std::exception_ptr error);

// Raises `error` again: as exactly the first of `codes` its text contains, else unchanged.
[[noreturn]] void raise_code(std::exception_ptr error, std::initializer_list<const char*> codes);

// Runs a review, turning a missing field, a wrong type, or a value error whose text is not a
// "backup_" code into `unsafe`; with `missing_file` a file that is not there counts as well.
// Codes and other failures pass unchanged.
template <class Work>
decltype(auto) mapped_review(const char* unsafe, bool missing_file, Work&& work);
[[noreturn]] void map_review_error(std::exception_ptr error, const char* unsafe, bool missing_file);

template <class Work>
decltype(auto) mapped_review(const char* unsafe, bool missing_file, Work&& work) {
  try {
    return work();
  } catch (...) {
    map_review_error(std::current_exception(), unsafe, missing_file);
  }
}

// The end of a journaled operation that completed: an "outcome" line with "state" "complete" and
// `fields`, the journal's end with `done` moved, the telemetry finished "complete".
void close_complete(manifest::Manifest& journal, backup_activity::Recorder& recorder, const Json& fields, int64_t done);
// The end of one that failed: an "outcome" line with the state ("stopped" or "failed"), `fields`,
// the error text and the time, the journal's end with `done` moved and one failed (none when
// stopped), the telemetry finished with the state. Never raises.
void close_failed(manifest::Manifest& journal, backup_activity::Recorder& recorder, std::exception_ptr error,
                  const Json& fields, int64_t done);

// A journal line of `kind` with `fields` and "at" now, forced to the device.
void journal_line(manifest::Manifest& journal, const std::string& kind, const Json& fields);

}  // namespace corvane::destination_maintenance
