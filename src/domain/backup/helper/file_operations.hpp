#pragma once
// What the backup engine does to a drive, one function per helper operation, and the pacer that
// holds reading and copying to the job's speed limit. The tables in io_operations name
// these functions; each takes the request as the helper received it.
//
// Named fault points (db::fault_points) surround every scratch write, sync, publication and
// deletion: "before scratch write", "after scratch write", "before scratch sync", "after scratch
// sync", "before publication", "after publication", "before deletion", "after deletion".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/backup/helper/io_wire.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::backup_io {

// The highest speed limit in MiB per second; 0 is none.
inline constexpr int MAX_SPEED_LIMIT = 1024;

// The limit a JSON value gives: an integer from 0 to MAX_SPEED_LIMIT (a boolean is no integer),
// else ValueError "invalid backup speed limit".
int checked_speed_limit(const Json& value);

// Holds the average rate since its creation to the limit: after each charge it waits (through the
// process clock's monotonic source and sleeper) until the bytes charged so far are due, sending a
// progress line before every wait of at most 0.1 s so the parent's silence timer never runs out.
// With a stop event a set event raises OperationStopped between waits.
class Pacer {
 public:
  explicit Pacer(const Json& limit = Json(0), std::shared_ptr<const task_adapters::StopEvent> stop = nullptr);

  void charge(int64_t count, const Progress& progress, const std::string& phase, int64_t current);

  double rate() const { return rate_; }
  double started() const { return started_; }
  int64_t total() const { return total_; }

 private:
  double rate_;
  double started_;
  int64_t total_ = 0;
  std::shared_ptr<const task_adapters::StopEvent> stop_;
};

// The pacer a helper request gets from its "speed_limit_mibps" (none: unlimited); no stop event,
// as the parent kills the helper to stop it.
Pacer request_pacer(const Json& request);

// A copy's scratch name beside `target`: "." and 12 hexadecimal digits of a random UUID, ".part".
std::string copy_scratch_name();
// The scratch name of a "copy" request: with "owner" (the id of the run that copies, 32
// hexadecimal digits) ".", the target's name, ".", the owner and ".part", so a killed run's scratch
// is known as its own; else `copy_scratch_name()`. A malformed owner raises ValueError.
std::string copy_scratch_name(const Json& request, const std::string& target_name);
// A published or atomically written file's scratch name: ".", the target's name, ".", 32
// hexadecimal digits of a random UUID, ".part".
std::string publish_scratch_name(const std::string& target_name);

// ---- the operations (request members as on the wire) ----

// "copy": source, target, digest, optionally mtime_ns (the copy's modification time) and owner
// (the run whose id the scratch name carries). A verified copy published without replacing; null.
Json copy_operation(const OperationCall& call);
// "copy_batch": copies (each "source", "target", "digest", optionally the "size" and "mtime_ns"
// the opened source must still have, the "set_mtime_ns" the copy gets and the "owner" its scratch
// name carries, as for "copy"), statuses. Each copy as "copy" makes it, several
// at once on threads kept for the helper's life (one after another under a speed limit), each
// published only after it is on the device and read back, in the order given, and the new names'
// folders synced before the answer. The answer per copy, in order, ends after the first copy that
// is not published: {"copied": true} (with statuses also "object" and "source", their status or
// error measured after the publication), {"present": status} for a target already there (nothing
// copied), {"changed": [size, mtime_ns]} for a source no longer as expected, or {"error",
// "errno"}; nothing after that one is published. Progress "copy" and "verify": bytes of all.
// With "group_sync" (no speed limit, a file system that can be synced as a whole, little else
// waiting to be written) all are
// written and read back first, then forced to the device by one sync of their file system and
// published; their names go to the device by a second one. Points reached there for crash tests:
// "before group sync" (a failure there is the sync's) and "after group sync".
// With "grouped" (and no speed limit), COPY_GROUP files at a time are all written before any of
// them is forced to the device, and each is synced and read back before it is published.
inline constexpr size_t COPY_THREADS = 16;
inline constexpr size_t COPY_GROUP = 256;
Json copy_batch_operation(const OperationCall& call);
// "scan_files": {name: [size, mtime_ns]} of the folder's regular files; {} for a missing folder.
Json scan_files_operation(const OperationCall& call);
// "read_journal": the JSON values of the complete lines; a torn last line is left out.
Json read_journal_operation(const OperationCall& call);
// "read_text": the whole file as text.
Json read_text_operation(const OperationCall& call);
// "mkdir": the folder and its missing parents; an existing folder is fine.
Json mkdir_operation(const OperationCall& call);
// "rename": path to target, refusing an existing target (error text: the target path).
Json rename_operation(const OperationCall& call);
// "is_linked": whether the path itself is a symbolic link.
Json is_linked_operation(const OperationCall& call);
// "append_json": value or values, one line each, forced to the device; or "text", lines the parent
// rendered as those would be, written as they stand.
Json append_json_operation(const OperationCall& call);
// "atomic_json": the value, indented by two, replacing the target atomically; or "text", the value
// as the parent rendered it so, written as it stands.
Json atomic_json_operation(const OperationCall& call);
// "publish_text": content written to a scratch file and published without replacing; null.
Json publish_text_operation(const OperationCall& call);
// "glob": pattern (shell wildcards per component), recursive; the matching paths, sorted.
Json glob_operation(const OperationCall& call);
// "list_tree": every entry below the folder, depth first and sorted by name, as [relative path,
// kind ("file", "dir", "link" or "other"), size, mtime_ns]; links are listed, never followed or
// entered; with "recursive" false only the folder's own entries. [] for a missing folder.
Json list_tree_operation(const OperationCall& call);
// "companions" (helper only): the companion files of a frame, its folder listed once per process.
Json companions_operation(const OperationCall& call);
// The files of a folder that may be companions: (stem, path) of each regular file that is not a
// FITS file, sorted.
using CompanionFiles = std::vector<std::pair<std::string, std::string>>;
// The companions of `frame` among its folder's `files`: same stem, or the stem followed by "_",
// "." or "-"; never the frame itself.
std::vector<std::string> companions_in(const CompanionFiles& files, const std::filesystem::path& frame);
// "companion_files" (helper only): the folder's CompanionFiles as [stem, path] pairs, from the
// same per-process listing "companions" uses; one request serves every frame of the folder.
Json companion_files_operation(const OperationCall& call);
// "stat_names": names. The status of each name inside the folder, links followed, looked up
// relative to the folder opened once: [size, mtime_ns, dev, nlink, ino], or {"error", "errno"}
// as a "stat" of its full path would fail. One request measures many files of one folder.
Json stat_names_operation(const OperationCall& call);
// "stat_folders": folders, each [folder, names]. The answers of "stat_names" for each folder, in
// order: one request measures many files spread over many folders.
Json stat_folders_operation(const OperationCall& call);
// "disk_usage" (helper only): [total, used, free] of the nearest existing entry's volume.
Json disk_usage_operation(const OperationCall& call);
// "write_probe": whether a new file can be made in the folder (or, when it does not exist yet, in
// its nearest existing folder, where the first write would make it): a copy's scratch name is
// created there and removed again. Answers the folder probed; raises the creation's error.
Json write_probe_operation(const OperationCall& call);
// "validate_fits": {"hdus", "image_hdus", "image_bytes"} of a FITS file (or its ".gz" copy)
// that passed our unit walk, cfitsio's checksums and a read of every image; progress "fits".
Json validate_fits_operation(const OperationCall& call);
// "validate_database": the catalogue store's read-only check of a catalogue file; null.
Json validate_database_operation(const OperationCall& call);
// "unlink_scratch": root, size, mtime_ns, min_age_seconds. Deletes one old scratch file whose name
// `SCRATCH_NAMES` knows, or a copy's scratch file in a version folder or its operation logs; refuses with "backup_scratch_unsafe" / "backup_scratch_changed".
// With "published" true a scratch that is a second name of a file beside it (a copy killed
// between publication and cleanup) is deleted too; the published file stays.
Json unlink_scratch_operation(const OperationCall& call);
// "checked_unlink": root, size, mtime_ns, digest. Deletes one reviewed repository file; refuses
// with "backup_cleanup_unsafe" / "backup_cleanup_changed".
Json checked_unlink_operation(const OperationCall& call);

// What "destination_info" reports of a destination folder.
struct DestinationInfo {
  std::string identity;
  std::string kind;  // "filesystem", "network" or "windows-volume"
  int64_t total = 0;
  int64_t free = 0;
  bool folder_exists = false;
  bool operator==(const DestinationInfo&) const = default;
};
Json to_json(const DestinationInfo& info);
// Reads the helper's answer; anything else raises ValueError.
DestinationInfo destination_info_from_json(const Json& value);

// "network:" and the case-folded share part ("\\server\share", slashes made backslashes) of a
// Windows path on a network share; none for any other path.
std::optional<std::string> network_identity(const std::string& path);
// Windows: the volume name (a volume GUID path) of the mount point holding `path`, from
// GetVolumePathNameW and GetVolumeNameForVolumeMountPointW; none when either fails, and always
// none elsewhere.
std::optional<std::string> windows_volume_name(const std::string& path);

// The identity of the volume of `path` (or of its nearest existing parent; a file there fails
// with a not-a-directory error without a number). Here the identity of the file system the scan
// derives ("fsuuid-…", or a share's "share-…" of kind "network"), without its subvolume part, so
// another disk at the same path never passes for the bound one; "device-" and the device number
// only when none can be derived. On Windows a share's "network:" and its case-folded share part,
// else the case-folded volume name `volume_name` gives (kind "windows-volume").
using VolumeName = std::function<std::optional<std::string>(const std::string& path)>;
DestinationInfo destination_info(const std::string& path, platform::VolumeFacts& facts,
                                 const VolumeName& volume_name = windows_volume_name);
// The same over the volume facts of this process (see set_volume_facts_source).
DestinationInfo destination_info(const std::string& path);

// Where destination probes take their volume facts from: `source` makes a snapshot (null: this
// system's own). With `keep` one snapshot serves every probe and the mount table is read again
// only for a device number it has not met, as in the helper, whose life is one operation;
// without, every probe reads a fresh one, as a long-lived process must to see a swapped disk.
using VolumeFactsSource = std::function<std::unique_ptr<platform::VolumeFacts>()>;
void set_volume_facts_source(VolumeFactsSource source, bool keep);
// How many snapshots the probes have read since the source was set.
int64_t volume_facts_reads();

// "destination_info", and "volume": the identity alone.
Json destination_info_operation(const OperationCall& call);
Json volume_operation(const OperationCall& call);
// "physical_storage": the sorted disk identities of the path's volume, or null.
Json physical_storage_operation(const OperationCall& call);

// Whether `name` is a scratch name scratch removal may delete in the repository folder `kind`
// ("objects", "runs" or "trash").
bool scratch_name(const std::string& kind, const std::string& name);
// Whether `name` is a copy's scratch name (".", 12 hexadecimal digits, ".part"), which scratch
// removal also takes from a version folder and its operation logs.
bool copy_scratch(const std::string& name);

}  // namespace corvane::backup_io
