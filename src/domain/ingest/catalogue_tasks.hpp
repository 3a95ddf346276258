#pragma once
// The bridge between the folder scan or the checksum backfill and the task runtime: a value-only
// request, the task spec built from it, the preparation that works out its resource claims off
// the GUI thread, and the function the task's worker thread runs. Nothing here holds a widget or
// a live catalogue object; requests, specs, results and published values are plain values.
//
// A scan claims the catalogue mutation exclusively (one catalogue mutation per profile at a
// time), shares the source root it reads and claims the physical storage behind it; while the
// catalogue still has a volume of the legacy "/" namespace it claims the whole catalogue, which
// its rebase may rewrite. The checksum run claims the folders of every frame it will read.
//
// Texts are translated in context "CatalogueTasks".

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::scanner {
struct ScanResult;
}

namespace corvane::db {
class Engine;
class Session;
}  // namespace corvane::db

namespace corvane::catalogue_tasks {

using task_adapters::Context;
using task_adapters::StopEvent;
using tasks::Claim;
using tasks::Result;
using tasks::Spec;

inline constexpr const char* SCAN = "scan";
inline constexpr const char* HASH = "hash";
inline constexpr const char* SCAN_KIND = "catalogue.scan";
inline constexpr const char* HASH_KIND = "catalogue.hash";
inline constexpr const char* SCAN_ROOT_REFERENCE = "scan-root:";
// Progress reaches the runtime at most this often (and always for the last file), so a scan of
// many small files costs the GUI thread no work per file.
inline constexpr double PROGRESS_INTERVAL_SECONDS = 0.2;

// What to run. ValueError "A catalogue request needs a supported action and source" for an
// action other than "scan" or "hash", or a scan without a root.
struct Request {
  std::string action;
  std::string root;
  bool compute_hashes = false;
  bool skip_xisf = false;

  explicit Request(std::string action, std::string root = {}, bool compute_hashes = false, bool skip_xisf = false);
  bool operator==(const Request&) const = default;
};

// How the preparation reaches the disk. The defaults resolve in this process and know no
// physical disk outside Windows (one storage claim "*", which overlaps every storage claim).
// Each function may raise; a set stop event means the task is being stopped.
struct FileAccess {
  // The absolute path with links resolved.
  std::function<std::string(const std::string& path, const StopEvent& stop)> resolve;
  // One exclusive storage claim per physical disk behind a resolved folder.
  std::function<std::vector<Claim>(const std::string& folder, const StopEvent& stop)> storage_claims;
};
FileAccess direct_file_access();
// Process-wide; the backup engine installs its bounded helper-process access here. Empty
// members fall back to the direct ones.
void set_file_access(FileAccess access);
FileAccess file_access();

// The error of a scan that could not read all of its source: the sentence, then the first
// `UNREADABLE_LISTED` unreadable files with their errors, one a line, and "and N more" for the
// rest, so the damaged file can be found from the task's details.
inline constexpr size_t UNREADABLE_LISTED = 20;
std::string incomplete_scan_text(const scanner::ScanResult& result);
// The warning of a scan that read its whole source but not every file in it: the sentence, then
// the unreadable files as `incomplete_scan_text` lists them.
std::string unreadable_files_text(const scanner::ScanResult& result);

// Counts the data-hygiene findings after a scan; installed by the tidying subsystem (none: 0).
using FindingsCounter = std::function<int64_t(db::Session& session)>;
void set_findings_counter(FindingsCounter counter);
int64_t count_findings(db::Session& session);

// The exclusive claim on catalogue edits that every writing catalogue task holds.
const Claim& mutation_claim();
// The claims of reading files below these folders: a shared source claim on each folder's anchor
// and the storage claims of the disks behind it, in order and without repeats. Raises what
// resolving a folder raises; Cancelled once `stop` is set.
std::vector<Claim> folder_claims(const std::vector<std::string>& folders, const StopEvent& stop);
// The claims in order without repeats.
std::vector<Claim> unique_claims(const std::vector<Claim>& claims);

// The task spec of a request, with the claims before preparation.
Spec specification(const Request& request);
// The task `Spec` with the prepared claims, in order and without repeats. Runs short read-only
// sessions of its own on `engine`; raises what resolving a folder raises.
Spec prepare(const Spec& spec, const Request& request, const StopEvent& stop, const std::shared_ptr<db::Engine>& engine);
// Runs the request on the task's worker thread inside a task activity and returns the terminal
// result; publishes the ScanResult or HashBackfillResult through the context first. A scan that
// covered its whole source but could not read some files in it succeeds (or ends cancelled when
// stopped) with `unreadable_files_text` as the result's text.
Result execute(const Request& request, const Context& context, const std::shared_ptr<db::Engine>& engine);

// The deduplication key: "catalogue:scan:" + the root made absolute and normalised as this
// system compares paths, or "catalogue:hash:profile".
std::string deduplication_key(const Request& request);

}  // namespace corvane::catalogue_tasks
