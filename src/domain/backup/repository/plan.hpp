#pragma once
// The reviewable backup plan: every file a new version will hold with its SHA-256, size and
// modification time, whether its object is already stored (and trusted without reading it),
// whether the copy lies on another volume than its source, the free space at the destination,
// the size of the catalogue copy, the problems that forbid the run and the sources that could
// not be read. Building it writes nothing anywhere; the run re-checks what it relied on.
//
// Every file access goes through the calling thread's helper session (callers open one); the
// drives are asked as little as possible: one listing per object folder, one device identity
// per source folder, one companions listing per source folder, no read of a trusted object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "util/json.hpp"

namespace corvane::backup_plan {

namespace fs = std::filesystem;
using backup_jobs::Job;
using task_adapters::StopEvent;

inline constexpr const char* STOPPED_TEXT = "Stopped; verified files are retained for the next run.";

// Problem texts.
inline constexpr const char* DESTINATION_CHANGED = "backup_destination_changed";
inline constexpr const char* INSIDE_PROFILE = "the destination must be outside the CORVANE profile";
inline constexpr const char* NO_PROJECT = "no project selected";
inline constexpr const char* NO_RAW_FRAMES = "no raw frames in the selected projects";
inline constexpr const char* PROJECT_GONE = "a selected project no longer exists";
inline constexpr const char* SOURCE_CHANGED = "source changed while planning";
inline constexpr const char* OBJECT_DAMAGED = "an existing backup object is damaged; use a new destination";
// Followed by the error of creating a file where the run writes first (its path included).
inline constexpr const char* UNWRITABLE = "the destination cannot be written: ";
// The reason of a frame that has no file path (no known mount, or a stored path the volumes'
// join rule refuses): it is never opened.
inline constexpr const char* NO_PATH = "the file's drive has no known folder";

// Room kept free beyond the new objects and the catalogue copies.
inline constexpr int64_t SPARE_BYTES = 1048576;

// A stopped backup preview or run.
class BackupStopped : public backup_io::OperationStopped {
 public:
  BackupStopped() : backup_io::OperationStopped(STOPPED_TEXT) {}
  std::string kind() const override { return "BackupStopped"; }
};

// Raises BackupStopped when `stop` is set.
void _check_stop(const std::shared_ptr<const StopEvent>& stop);

struct Entry {
  std::string source;
  std::string relative;
  std::string digest;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  std::optional<int64_t> frame_id;
  std::string project;
  std::string kind;
  bool present = false;
  bool independent = false;
  std::optional<int64_t> trusted_mtime_ns;
  bool operator==(const Entry&) const = default;
};

// ".corvane-backup/objects/<two digits>/<digest>".
std::string object_path(const Entry& entry);
// The entry as an inventory entry before its verification ("source" … "object"; the run adds
// "verified_at" and "target_mtime_ns").
Json to_json(const Entry& entry);

struct Plan {
  Job job;
  std::vector<Entry> entries;
  std::vector<std::string> errors;
  std::optional<int64_t> free_bytes;
  int64_t database_bytes = 0;
  std::optional<std::string> destination_id;
  std::vector<std::string> skipped;
  bool accept_skipped = false;

  // The distinct digests not yet stored (each once), twice the catalogue, and SPARE_BYTES.
  int64_t new_bytes() const;
  // No problem; an entry or the catalogue; room for `new_bytes` (or unknown free space); no
  // skipped source unless accepted.
  bool can_execute() const;
  // Why the plan cannot execute, as the refusal of the run says it (context "BackupRun"): the
  // refusal's own words, then the cause, for lack of room with both figures as size texts;
  // empty when it can.
  std::string refusal() const;
};

// (sources done, number of sources, current file name).
using PlanProgress = std::function<void(int64_t done, int64_t total, const std::string& name)>;

struct PlanOptions {
  std::shared_ptr<const StopEvent> stop;
  PlanProgress progress;
  backup_activity::Callback telemetry;
  // A frame whose stored checksum, size and time still match is not read again.
  bool reuse_catalogue_hashes = false;
  // Every existing object is read and hashed; none is trusted from evidence.
  bool verify_existing = false;
  // An unreadable source goes to `skipped` instead of `errors`.
  bool skip_unavailable = false;
};

// Sources measured folder by folder: the first look at a path measures every path of its folder
// not yet measured, with the folders after it up to one request's worth of names (helper
// "stat_folders", each folder opened once), so an unchanged tree costs a request per few thousand
// files instead of one per file. Each answer is what `backup_io::stat` of the path gives, its
// error included; a path that is not its folder joined with its name is measured on its own.
class FolderStamps {
 public:
  explicit FolderStamps(std::vector<fs::path> paths);
  const backup_io::NameStatus& at(size_t index);

 private:
  static constexpr size_t ALONE = static_cast<size_t>(-1);
  struct Group {
    std::vector<size_t> members;
    bool measured = false;
  };
  std::vector<fs::path> paths_;
  std::vector<std::optional<backup_io::NameStatus>> measured_;
  std::vector<size_t> group_of_;
  std::vector<Group> groups_;  // in the order their first path comes
};

// SHA-256 of a file through the helper session (in process without one), under the thread's
// speed limit; `progress` hears the bytes read so far.
std::string digest_file(const fs::path& path, const std::function<void(int64_t)>& progress = nullptr);

// A file's SHA-256, or the error its own `digest_file` would have raised.
struct FileDigest {
  std::string digest;
  std::exception_ptr error;
};
// The SHA-256 of each of `paths` (of `sizes` bytes): through the helper session a request per
// thousand files, which reads several at once; without one, one after another in process.
// `progress` hears the bytes read so far over all of them and the index of the file being read.
std::vector<FileDigest> digest_files(const std::vector<fs::path>& paths, const std::vector<int64_t>& sizes,
                                     const std::function<void(int64_t done, size_t index)>& progress = nullptr);

// The plan of `job` now, on the process-wide catalogue. Ends with an error (no plan) on a stop,
// a silent helper, an object path the containment rule refuses, or a destination that cannot be
// probed.
Plan build_plan(const Job& job, const PlanOptions& options = {});

}  // namespace corvane::backup_plan
