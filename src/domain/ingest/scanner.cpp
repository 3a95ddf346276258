/*
 * Scans a folder tree for FITS files and brings the catalogue in line with it. A walk on its own
 * thread lists the tree while the known frames are loaded; files whose size and time are unchanged
 * are only marked as seen, and the others are read in batches by worker threads. The scan thread
 * applies the results in walk order and gathers them in memory, so a stop or failure before the
 * write phase leaves no frame rows behind. Frames, sessions and projects are then written and
 * committed together, and processing output follows after that commit.
 */
#include "domain/ingest/scanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "domain/ingest/scan_bookkeeping.hpp"
#include "domain/ingest/run_cache.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/volumes/capture_purpose.hpp"
#include "domain/volumes/ignore_rules.hpp"
#include "domain/volumes/storage_locations.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_hash.hpp"
#include "platform/fs.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/job_pool.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::scanner {

using scan_bookkeeping::KnownFrame;
using scan_bookkeeping::KnownFrames;
using scan_bookkeeping::WalkError;
using platform::VolumeFacts;
using storage_identity::StorageIdentityError;
using storage_identity::VolumeDescription;
using storage_paths::canonical_relative_path;
using storage_paths::path_in_tree;

namespace {

const log::Logger LOG("corvane.domain.scanner");

// Stands for this run's import root until its row exists.
constexpr int64_t ROOT_PLACEHOLDER = -1;

// Sort key for names that ignores case. Pure ASCII names, the common case, take the cheaper path.
std::string fold_key(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? ascii_lower(name) : casefold(name);
}

// Modification time in nanoseconds as decimal text: 5 s and 7 ns give "5000000007". It is compared
// as text with the stored value, so a different format would make catalogued files look changed
// and be read again.
std::string mtime_text(const struct stat& st) {
  return std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec);
}

std::string os_error_text(int err, const std::string& text, const std::string& path) {
  return cat("[Errno ", err, "] ", text, ": '", path, "'");
}

// The root folder "/" already ends in a slash; without the check its entries would start with two.
std::string join_path(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// An empty folder is the volume root, so its entries get no leading slash.
std::string join_rel(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Device and inode together identify a file, whatever its spelling. If either path cannot be
// examined, the answer is no.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string separate_storage_text() {
  return QCoreApplication::translate("StorageIdentity",
                                     "This folder is on separate mounted storage. Import it separately.")
      .toStdString();
}

// ---- The walk ------------------------------------------------------------------------------

// Status of an entry as the walk read it, links followed; `error` is the errno when it failed.
struct Status {
  int error = 0;
  uint64_t device = 0;
  int64_t size = 0;
  std::string mtime;
};

// Flags of 0 make the call follow links, so size and time are those of the target. The braces read
// errno before another call can change it.
Status status_at(int folder_fd, const char* name) {
  struct stat st{};
  if (::fstatat(folder_fd, name, &st, 0) != 0) return Status{errno, 0, 0, {}};
  return Status{0, static_cast<uint64_t>(st.st_dev), static_cast<int64_t>(st.st_size), mtime_text(st)};
}

struct WalkFile {
  std::string path;
  std::string relative_path;  // empty for a link until resolved
  bool fits = false;
  bool link = false;
  Status status;  // FITS files only: what the read loop compares
};

// `key` serves only for sorting; paths are built from `name`, which keeps the spelling on disk.
struct Entry {
  std::string name;
  std::string key;
  bool dir = false;
  bool link = false;
  Status status;  // folders (their device) and FITS files
};

// Lists one folder, reading the status of its subfolders and FITS files through the open
// folder (as `find` does); an error number when it cannot be listed.
int list_folder(const std::string& folder, std::vector<Entry>& dirs, std::vector<Entry>& files) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    // errno is saved first because close may overwrite it. Up to this point the descriptor is
    // still ours; once fdopendir succeeds it belongs to the stream, and closedir releases it.
    const int err = errno;
    ::close(fd);
    return err;
  }
  for (;;) {
    // readdir returns null both at the end and on failure. Clearing errno first tells them apart:
    // it is still 0 at the end, which then becomes the success value returned below.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      const int err = errno;
      ::closedir(d);
      return err;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    Entry entry{std::string(name), {}, false, false, {}};
    unsigned char type = e->d_type;
    // Some filesystems do not report entry types. The extra lookup does not follow links, so a
    // link is still recognised as one.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
    }
    if (type == DT_LNK || type == DT_DIR) {
      entry.link = type == DT_LNK;
      struct stat st{};
      // A link is sorted under folders or files by its target. When the target cannot be read, a
      // link is listed as a file and a real folder stays a folder; both carry the error with them.
      if (::fstatat(fd, e->d_name, &st, 0) == 0) {
        entry.dir = S_ISDIR(st.st_mode);
        entry.status = Status{0, static_cast<uint64_t>(st.st_dev), static_cast<int64_t>(st.st_size), mtime_text(st)};
      } else {
        entry.dir = type == DT_DIR;
        entry.status.error = errno;
      }
    } else if (fits_reader::is_fits_name(name)) {
      entry.status = status_at(fd, e->d_name);
    }
    entry.key = fold_key(entry.name);
    (entry.dir ? dirs : files).push_back(std::move(entry));
  }
}

// Walks a tree depth first and collects files and errors in its two public vectors. Rules, stop
// callback and volume facts are borrowed and must outlive the walker. Each may be null, which
// turns off ignoring, stopping or mount checks.
class Walker {
 public:
  Walker(std::string anchor, const std::vector<std::string>* ignore_rules, std::optional<bool> case_sensitive,
         const std::function<bool()>* walk_stop, VolumeFacts* facts)
      : anchor_(std::move(anchor)),
        ignore_rules_(ignore_rules),
        case_sensitive_(case_sensitive),
        walk_stop_(walk_stop),
        facts_(facts) {}

  // Uses its own stack instead of recursion, so depth is not limited by the thread's stack. A
  // folder's files are collected before those of its subfolders. A folder that cannot be listed
  // adds an error and is skipped, and the walk goes on with the rest.
  void walk(const std::string& root, const std::string& relative_root) {
    struct Folder {
      std::string path;
      std::string rel;
    };
    std::vector<Folder> stack{{root, relative_root}};
    while (!stack.empty()) {
      Folder folder = std::move(stack.back());
      stack.pop_back();
      ask_stop();
      std::vector<Entry> dirs, files;
      if (const int err = list_folder(folder.path, dirs, files)) {
        errors.push_back(WalkError{folder.path, err, os_error_text(err, std::strerror(err), folder.path)});
        continue;
      }
      // Names that differ only in case share a key; the stable sort leaves those in the order the
      // folder listed them.
      auto by_key = [](const Entry& a, const Entry& b) { return a.key < b.key; };
      std::stable_sort(dirs.begin(), dirs.end(), by_key);
      std::stable_sort(files.begin(), files.end(), by_key);

      std::vector<Folder> kept;
      for (const Entry& dir : dirs) {
        const std::string path = join_path(folder.path, dir.name);
        const std::optional<std::string> rel = dir.link ? resolved_relative(path) : join_rel(folder.rel, dir.name);
        // Rules are asked before the mount check, so an ignored folder on other storage is left
        // out without an error.
        if (rel && ignored(*rel)) continue;
        if (facts_ && !on_anchor(path, dir.link, dir.status)) continue;
        // Links to folders are checked like folders but never entered.
        if (!dir.link) kept.push_back(Folder{path, *rel});
      }
      for (const Entry& file : files) {
        ask_stop();
        WalkFile out{join_path(folder.path, file.name), {}, fits_reader::is_fits_name(file.name), file.link,
                     file.status};
        if (!file.link) out.relative_path = join_rel(folder.rel, file.name);
        if (has_rules()) {
          // Links are resolved only when there are rules to test, which spares a lookup per link.
          // A link that leads off the volume has no relative path, so no rule can match it here.
          const std::optional<std::string> rel = file.link ? resolved_relative(out.path) : out.relative_path;
          if (rel && ignored(*rel)) continue;
        }
        this->files.push_back(std::move(out));
      }
      // Pushed in reverse because the stack hands out the last one first: with "a" and "b" kept,
      // "b" is pushed, then "a", and "a" is walked next.
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) stack.push_back(std::move(*it));
    }
  }

  // Ends a walk running on another thread at its next stopping point.
  void abandon() { abandoned_ = true; }

  std::vector<WalkFile> files;
  std::vector<WalkError> errors;

 private:
  // Runs on the thread that walks, so a stop callback handed to a scan must tolerate being called
  // from outside the scan thread. The counts are 0 because no file has been read yet.
  void ask_stop() const {
    if (abandoned_ || (walk_stop_ && *walk_stop_ && (*walk_stop_)())) throw ScanStopped(0, 0);
  }
  bool has_rules() const { return ignore_rules_ && !ignore_rules_->empty(); }
  bool ignored(const std::string& rel) const {
    if (!has_rules()) return false;
    return std::any_of(ignore_rules_->begin(), ignore_rules_->end(),
                       [&](const std::string& rule) { return path_in_tree(rel, rule, case_sensitive_); });
  }
  // A link resolving outside the volume has no relative path; the mount check speaks for it.
  std::optional<std::string> resolved_relative(const std::string& path) const {
    try {
      return scan_bookkeeping::relative_to_anchor(platform::resolved(path).string(), anchor_);
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  // Decides whether a folder belongs to the volume being scanned. An unreadable status, a mount
  // that cannot be determined and a different mount each record an error for the folder, and the
  // folder is left out.
  bool on_anchor(const std::string& path, bool link, const Status& status) {
    if (status.error) {
      errors.push_back(WalkError{path, status.error, os_error_text(status.error, std::strerror(status.error), path)});
      return false;
    }
    std::string mount;
    try {
      // The walk never enters links, so only a link's own target needs resolving.
      mount = storage_identity::mounted_root_of(link ? platform::resolved(path).string() : path, status.device, *facts_);
    } catch (const Error& e) {
      errors.push_back(WalkError{path, EIO, os_error_text(EIO, e.message(), path)});
      return false;
    }
    if (mount == anchor_) return true;
    errors.push_back(WalkError{path, EXDEV, os_error_text(EXDEV, separate_storage_text(), path)});
    return false;
  }

  std::string anchor_;
  const std::vector<std::string>* ignore_rules_;
  std::optional<bool> case_sensitive_;
  const std::function<bool()>* walk_stop_;
  VolumeFacts* facts_;  // none: no mount checks
  // Atomic because the scan thread sets it while the walk thread reads it.
  std::atomic<bool> abandoned_ = false;
};

// ---- Header reads on worker threads --------------------------------------------------------

struct ReadOutcome {
  std::optional<fits_reader::FrameMetadata> metadata;
  std::optional<std::string> hash;
  std::string error;
  // The stored text of the JSON columns, made on the worker.
  db::Value raw_header;
  db::Value processing_evidence;
};

// Consecutive files read by one worker as one job, so a wake-up is paid per batch, not per file.
struct ReadBatch {
  std::vector<std::string> paths;
  std::vector<ReadOutcome> outcomes;
  std::promise<void> done;
  // Must stay declared after `done`, since members are initialised in order of declaration and
  // this one draws on the promise.
  std::shared_future<void> ready = done.get_future().share();
};

// Files per read batch, and batches in flight per worker before the scan thread waits for the
// oldest: a stop is seen before the next file, and at most these reads are wasted.
constexpr size_t BATCH_FILES = 16;
// With 16 files per batch and 8 workers, the queue holds up to 16 * 4 * 8 = 512 files before the
// scan thread waits for the oldest.
constexpr size_t BATCHES_PER_WORKER = 4;
// New frame rows per insert statement.
constexpr size_t INSERT_ROWS = 100;

// ---- One run -------------------------------------------------------------------------------

// One file read by this run, to be written as a frame row.
struct ScanRecord {
  fits_reader::FrameMetadata metadata;
  db::Value raw_header;
  db::Value processing_evidence;
  std::string relative_path;
  int64_t file_size_bytes = 0;
  std::string file_mtime;
  std::optional<std::string> file_hash;
  // Holds the placeholder until the import root has its row; `write` replaces it before the record
  // is stored. A frame that already belongs to a root keeps that one.
  int64_t scan_root_id = ROOT_PLACEHOLDER;
  std::optional<std::pair<std::string, std::string>> purpose;
  // Id of the catalogued frame this file updates; empty for a new row.
  std::optional<int64_t> replaces;
  int64_t frame_id = 0;
};

// What the scan thread keeps for each file whose outcome must be applied in walk order.
struct InFlight {
  std::string path;
  std::string relative_path;
  std::optional<std::string> error;  // known already (the file could not be examined)
  std::shared_ptr<ReadBatch> batch;
  size_t index = 0;  // in the batch
  int64_t size = 0;
  std::string mtime;
  std::optional<int64_t> replaces;
  std::optional<int64_t> stored_root;
  bool classify = true;
};

// Column updates a catalogued frame collects during a run.
struct Pending {
  bool seen = false;     // scanned_at, availability "present" and its evidence time
  bool missing = false;  // availability "missing" and its evidence time
  std::optional<std::string> relative_path;
  bool root = false;  // scan_root_id = this run's import root
  std::optional<std::pair<std::string, std::string>> purpose;
};

// The frame columns a read file sets, in the order of `record_values`.
const std::vector<std::string>& header_columns() {
  static const std::vector<std::string> columns = {
      "file_name", "captured_at", "frame_type", "exposure_seconds", "filter", "gain", "offset", "ccd_temp_c",
      "set_temp_c", "binning_x", "binning_y", "instrument", "telescope", "focal_length_mm", "pixel_size_um",
      "image_width", "image_height", "object", "frame_ra", "frame_dec", "frame_ra_deg", "frame_dec_deg", "airmass",
      "object_alt", "software", "read_mode", "bayer_pattern", "site_lat", "site_lon", "site_elev_m",
      "processing_origin", "processing_evidence", "raw_header", "filter_header", "relative_path", "file_size_bytes",
      "file_mtime", "scanned_at", "availability_state", "availability_evidence_at", "scan_root_id", "file_hash",
      "storage_location_id"};
  return columns;
}

// Fills the columns of `header_columns` one for one. The header's filter goes in twice, as
// `filter` and as `filter_header`, and the stamp serves both as scan time and as evidence time for
// "present".
db::Params record_values(const ScanRecord& r, const std::string& stamp, int64_t location_id) {
  const fits_reader::FrameMetadata& m = r.metadata;
  using db::to_value;
  return {to_value(m.file_name),     to_value(m.captured_at),     to_value(m.frame_type),
          to_value(m.exposure_seconds), to_value(m.filter),        to_value(m.gain),
          to_value(m.offset),        to_value(m.ccd_temp_c),      to_value(m.set_temp_c),
          to_value(m.binning_x),     to_value(m.binning_y),       to_value(m.instrument),
          to_value(m.telescope),     to_value(m.focal_length_mm), to_value(m.pixel_size_um),
          to_value(m.image_width),   to_value(m.image_height),    to_value(m.object),
          to_value(m.frame_ra),      to_value(m.frame_dec),       to_value(m.frame_ra_deg),
          to_value(m.frame_dec_deg), to_value(m.airmass),         to_value(m.object_alt),
          to_value(m.software),      to_value(m.read_mode),       to_value(m.bayer_pattern),
          to_value(m.site_lat),      to_value(m.site_lon),        to_value(m.site_elev_m),
          to_value(m.processing_origin), r.processing_evidence,   r.raw_header,
          to_value(m.filter),        r.relative_path,             r.file_size_bytes,
          r.file_mtime,              stamp,                       std::string("present"),
          stamp,                     r.scan_root_id,              to_value(r.file_hash),
          location_id};
}

// State of one run. `run` identifies the volume, loads the known frames beside the walk, reads
// files and then writes; each step relies on what earlier ones left in the members. The object is
// used once, and the session and options are references that must outlive it.
class Scan {
 public:
  Scan(db::Session& session, std::string root, const ScanOptions& options)
      : session_(session), requested_root_(std::move(root)), options_(options) {}

  ScanResult run();

 private:
  void identify_volume();
  void load_known();
  std::optional<db::IgnoredPath> covering_rule() const;
  KnownFrame* catalogued(const std::string& rel, const std::string& path);
  void read_files(const std::vector<WalkFile>& fits);
  void apply(InFlight& item);
  void unreadable(const std::string& path, const std::string& error);
  void write(const std::vector<WalkError>& walk_errors);
  void write_pending();
  void write_frames();
  int workers() const;
  // Plain files got their path during the walk. A link is resolved here to the place of its
  // target, so it is catalogued under that place.
  std::string relative_of(const WalkFile& file) const {
    return file.link ? scan_bookkeeping::volume_relative_path(file.path, anchor_) : file.relative_path;
  }

  db::Session& session_;
  std::string requested_root_;
  const ScanOptions& options_;
  // One snapshot of the mounted volumes for the whole run.
  std::unique_ptr<VolumeFacts> facts_ = platform::read_volume_facts();

  std::string root_;
  std::optional<WalkError> root_error_;
  VolumeDescription volume_;
  uint64_t expected_device_ = 0;
  std::string anchor_;
  std::optional<bool> case_sensitive_;
  std::optional<db::StorageLocation> location_;
  std::string relative_root_;
  std::string stamp_;
  std::vector<db::IgnoredPath> ignore_rule_rows_;
  std::vector<std::string> ignore_rules_;
  std::vector<std::string> purpose_rules_;
  KnownFrames known_;
  // Folded path to frames, with pointers into `known_`. It is built only once `known_` is complete
  // and stays empty on case-sensitive volumes.
  std::unordered_map<std::string, std::vector<KnownFrame*>> known_folded_;

  ScanResult result_;
  std::unordered_set<std::string> walked_;
  std::unordered_map<int64_t, Pending> pending_;
  std::vector<ScanRecord> records_;
  std::vector<processing_output::Entry> outputs_;
  std::string last_progress_path_;
};

int Scan::workers() const {
  if (options_.workers > 0) return options_.workers;
  // hardware_concurrency may return 0 when the count is unknown; the lower bound covers that and
  // single-core machines.
  return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

// Works out which volume the folder is on and what its path is within it, whether or not the
// folder can be reached. An unreachable folder is kept as `root_error_` instead of thrown, so
// `run` can still record it under the right volume.
void Scan::identify_volume() {
  root_ = platform::resolved(requested_root_).string();
  // Opening the folder tests what the walk needs, the right to list it, which a plain status call
  // would not show.
  if (DIR* d = ::opendir(root_.c_str())) {
    ::closedir(d);
  } else {
    const int err = errno;
    root_error_ = WalkError{root_, err, os_error_text(err, std::strerror(err), root_)};
  }

  if (!root_error_) {
    volume_ = storage_identity::volume_info(root_, *facts_);
    struct stat st{};
    if (::stat(root_.c_str(), &st) != 0) throw_os_error(errno, root_);
    expected_device_ = static_cast<uint64_t>(st.st_dev);
    storage_paths::adopt_legacy(session_, volume_, *facts_);
  } else {
    volume_ = VolumeDescription{};
    // Remembered import roots whose place is this folder keep their volume's identity.
    std::optional<int64_t> matched_location;
    session_.each(
        "SELECT r.relative_path, l.id, l.volume_id, l.label, l.last_known_mount FROM scan_root AS r "
        "JOIN storage_location AS l ON l.id = r.storage_location_id WHERE l.last_known_mount IS NOT NULL ORDER BY r.id",
        {}, [&](const db::Row& row) {
          // An import root at the top of its mount has an empty relative path, and joining it
          // leaves a trailing slash: "/mnt/a/" has to lose it to equal "/mnt/a".
          const fs::path place = (fs::path(row.text(4)) / row.text(0)).lexically_normal();
          std::string text = place.string();
          while (text.size() > 1 && text.ends_with('/')) text.pop_back();
          if (text != root_) return;
          // Two different volumes have had this folder as an import root. Picking either could
          // attach the frames to the wrong one, so the scan ends.
          if (matched_location && *matched_location != row.integer(1)) throw StorageIdentityError();
          if (!matched_location) {
            matched_location = row.integer(1);
            volume_.volume_id = row.text(2);
            volume_.label = row.text(3);
            volume_.last_known_mount = row.text(4);
          }
        });
    if (!matched_location) {
      // Nothing remembered fits, so an identity is made from the path and the parent folder stands
      // in as mount: for "/mnt/x/lights" the mount is "/mnt/x" and the relative root "lights".
      volume_.volume_id = storage_identity::offline_identity(root_);
      volume_.label = root_;
      volume_.last_known_mount = fs::path(root_).parent_path().string();
    }
  }
  anchor_ = volume_.last_known_mount;
  // An offline volume has no case rule and is treated as case-sensitive.
  case_sensitive_ = volume_.case_sensitive.value_or(true);
  location_ = storage_locations::find_storage_location(session_, volume_, !root_error_, *facts_);
  relative_root_ = scan_bookkeeping::relative_to_anchor(root_, anchor_);
  if (location_) {
    ignore_rule_rows_ = ignore_rules::rules_for_location(session_, location_->id);
    for (const auto& rule : ignore_rule_rows_) ignore_rules_.push_back(rule.relative_path);
  }
  // Comes last because it needs the relative root, the case rule and the loaded rules. A folder at
  // or below an ignored path is refused before anything is walked.
  if (auto rule = covering_rule()) throw IgnoredScanPathError(relative_root_, *rule);
}

std::optional<db::IgnoredPath> Scan::covering_rule() const {
  for (const db::IgnoredPath& rule : ignore_rule_rows_) {
    if (path_in_tree(relative_root_, rule.relative_path, case_sensitive_)) return rule;
  }
  return std::nullopt;
}

// Fills `known_` with the volume's frames, keyed by their current path form, and collects the
// purpose rules. It runs beside the walk, so it must not touch `ignore_rules_`, which the walker
// reads at the same time. A volume without a location row has nothing to load.
void Scan::load_known() {
  if (!location_) return;
  for (const auto& rule : capture_purpose::rules_for_location(session_, location_->id)) {
    purpose_rules_.push_back(rule.relative_path);
  }
  std::string sql =
      "SELECT id, relative_path, file_size_bytes, file_mtime, scan_root_id, frame_type, capture_purpose_source, "
      "availability_state FROM frame WHERE storage_location_id = ?";
  db::Params params{location_->id};
  // Narrow to the subtree by its leading ASCII segments; the loop settles case variants.
  if (!relative_root_.empty() && relative_root_.find('\\') == std::string::npos) {
    std::vector<std::string> lead;
    // SQLite's LIKE ignores case for ASCII letters only, so the prefix ends at the first segment
    // with other characters. A shorter prefix just loads more rows; one that missed case variants
    // would lose known frames.
    for (const std::string& segment : split(relative_root_, "/")) {
      const bool ascii =
          std::all_of(segment.begin(), segment.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (!ascii) break;
      lead.push_back(segment);
    }
    if (!lead.empty()) {
      std::string pattern;
      for (char c : join(lead, "/") + "/") {
        // Wildcards within names must match literally, and the slash is itself the escape
        // character of the clause below, so it is doubled: "a_b/c" becomes "a/_b//c//%".
        if (c == LIKE_ESCAPE || c == '%' || c == '_') pattern += LIKE_ESCAPE;
        pattern += c;
      }
      pattern += '%';
      // Stored paths may still use backslashes; turning them into slashes lets the same pattern
      // match both forms.
      sql += " AND REPLACE(relative_path, '\\', '/') LIKE ? ESCAPE '/'";
      params.push_back(pattern);
    }
  }
  const std::string mount = location_->last_known_mount.value_or("");
  // Read column by column: a rescan of a large tree loads every one of these rows.
  auto stmt = session_.connection().cached(sql);
  stmt->bind_all(params);
  sqlite3_stmt* h = stmt->handle();
  auto text = [h](int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(h, i)), sqlite3_column_bytes(h, i));
  };
  auto opt_text = [&](int i) {
    return sqlite3_column_type(h, i) == SQLITE_NULL ? std::nullopt : std::optional<std::string>(text(i));
  };
  auto opt_integer = [h](int i) {
    return sqlite3_column_type(h, i) == SQLITE_NULL ? std::nullopt
                                                    : std::optional<int64_t>(sqlite3_column_int64(h, i));
  };
  while (stmt->step()) {
    // Read by position, so this must follow the column order of the SELECT above.
    KnownFrame frame{sqlite3_column_int64(h, 0), text(1),        opt_integer(2), opt_text(3),
                     opt_integer(4),             opt_text(5),    opt_text(6),    opt_text(7)};
    // The key can differ from the stored path, for instance when that still has backslashes. The
    // frame keeps the stored text, and `read_files` uses the difference to see that the path needs
    // rewriting.
    std::string key = storage_paths::existing_catalogue_path(frame.relative_path, mount, *facts_);
    // Should two rows reduce to one key, the row read last takes the place.
    known_.insert_or_assign(std::move(key), std::move(frame));
  }
  if (case_sensitive_ == false) {
    for (auto& [key, frame] : known_) known_folded_[casefold(key)].push_back(&frame);
  }
}

// An exact path decides at once. On a case-insensitive volume the folded path only suggests
// candidates, and device and inode must confirm one, because different files can fold to the same
// text.
KnownFrame* Scan::catalogued(const std::string& rel, const std::string& path) {
  if (auto it = known_.find(rel); it != known_.end()) return &it->second;
  if (case_sensitive_ != false) return nullptr;
  auto it = known_folded_.find(casefold(rel));
  if (it == known_folded_.end()) return nullptr;
  for (KnownFrame* frame : it->second) {
    if (same_file(join_path(anchor_, frame->relative_path), path)) return frame;
  }
  return nullptr;
}

// Compares each file with the catalogue and sends new or changed ones to the workers. Everything
// but the reading itself stays on the scan thread, and results are applied in walk order whichever
// batch finishes first.
void Scan::read_files(const std::vector<WalkFile>& fits) {
  const int64_t n = static_cast<int64_t>(fits.size());
  const int64_t total = n + static_cast<int64_t>(outputs_.size());
  // Checked once ahead of the loop, so a stop is also noticed when there are no FITS files.
  if (options_.should_stop && options_.should_stop()) throw ScanStopped(0, n);

  const auto read_header = options_.readers.read_header ? options_.readers.read_header
                                                         : std::function(fits_reader::read_frame_metadata);
  const auto hash_file = options_.readers.hash_file
                             ? options_.readers.hash_file
                             : std::function([](const fs::path& p) { return platform::file_hash(p); });
  const bool hashes = options_.compute_hashes;
  // Runs on worker threads and turns every failure into an error text, so one damaged file costs
  // only itself. Metadata is cleared because hashing or the JSON step may fail after the header
  // was read.
  auto read = [&](const std::string& path) {
    ReadOutcome out;
    try {
      out.metadata = read_header(path);
      if (hashes) out.hash = hash_file(path);
      Json evidence = Json::array();
      for (const std::string& text : out.metadata->processing_evidence) evidence.push_back(text);
      out.processing_evidence = db::json_value(evidence);
      out.raw_header = db::json_value(out.metadata->raw_header);
    } catch (const std::exception& e) {
      out.metadata.reset();
      out.error = message_of(e);
    } catch (...) {
      // A batch must always finish, or the scan thread would wait for it forever.
      out.metadata.reset();
      out.error = "unknown error";
    }
    return out;
  };
  std::unique_ptr<JobPool> pool;
  std::shared_ptr<ReadBatch> open;  // filling, not yet handed to the pool
  std::deque<InFlight> queue;
  walked_.reserve(fits.size() * 2);
  pending_.reserve(known_.size());

  // Hands the open batch to the pool, which is created on first use: a rescan without changes
  // starts no reader threads. The job shares ownership of the batch but only refers to `read`, so
  // `pool` is declared after `read` and is destroyed before it.
  auto submit_open = [&] {
    if (!open) return;
    if (!pool) pool = std::make_unique<JobPool>(workers(), "scan-read");
    pool->submit([batch = std::move(open), &read] {
      batch->outcomes.reserve(batch->paths.size());
      for (const std::string& path : batch->paths) batch->outcomes.push_back(read(path));
      batch->done.set_value();
    });
    open.reset();
  };
  auto apply_front = [&] {
    InFlight& front = queue.front();
    // The oldest file may still sit in the batch being filled. Waiting for it without submitting
    // that batch would never end.
    if (front.batch && front.batch == open) submit_open();
    apply(front);
    queue.pop_front();
  };

  for (int64_t i = 1; i <= n; ++i) {
    const WalkFile& file = fits[static_cast<size_t>(i - 1)];
    if (options_.should_stop && options_.should_stop()) throw ScanStopped(i - 1, n);
    ++result_.files_seen;
    if (options_.on_progress) options_.on_progress(i, total, file.path);
    last_progress_path_ = file.path;
    if (i % LOG_CADENCE == 0 || i == n) LOG.info(cat("reading FITS file ", i, " of ", n, ": ", file.path));

    std::string rel = relative_of(file);
    // A link to a file walked already would make a second row for one place.
    if (!walked_.insert(rel).second) continue;
    if (file.status.error) {
      const int err = file.status.error;
      queue.push_back(InFlight{file.path, std::move(rel), os_error_text(err, std::strerror(err), file.path)});
    } else {
      // The file lies on another device than the root did at the start. The whole run ends rather
      // than filing it under the wrong volume.
      if (file.status.device != expected_device_) throw StorageIdentityError();
      KnownFrame* known = catalogued(rel, file.path);
      if (known) {
        // The stored path may be spelled differently from the one on disk. Both count as walked,
        // since `walked_` later goes into the search for missing frames.
        walked_.insert(canonical_relative_path(known->relative_path));
        Pending& updates = pending_[known->id];
        updates.seen = true;
        if (!known->capture_purpose_source) {
          if (auto purpose = capture_purpose::automatic_classification(rel, known->frame_type, purpose_rules_)) {
            // Setting the source on the loaded frame also turns off `classify` below, so a file
            // that is read again does not get a second classification over this one.
            known->capture_purpose_source = purpose->second;
            updates.purpose = std::move(purpose);
          }
        }
        // Size and modification time must both match for the file to be skipped unopened. A
        // missing stored value never matches, so such a file is read.
        if (known->file_size_bytes == file.status.size && known->file_mtime == file.status.mtime) {
          if (known->relative_path != rel) {
            updates.relative_path = rel;
            known->relative_path = rel;
          }
          // A frame without an import root is given this run's. The placeholder marks it as
          // assigned in memory, and `write_pending` stores the real id.
          if (!known->scan_root_id) {
            updates.root = true;
            known->scan_root_id = ROOT_PLACEHOLDER;
          }
          ++result_.frames_unchanged;
          continue;
        }
      }
      InFlight item{file.path, std::move(rel), std::nullopt, nullptr, 0, file.status.size, file.status.mtime};
      if (known) {
        item.replaces = known->id;
        item.stored_root = known->scan_root_id;
        item.classify = !known->capture_purpose_source;
      }
      if (!open) open = std::make_shared<ReadBatch>();
      item.batch = open;
      item.index = open->paths.size();
      open->paths.push_back(file.path);
      if (open->paths.size() >= BATCH_FILES) submit_open();
      queue.push_back(std::move(item));
    }
    const size_t window = BATCH_FILES * BATCHES_PER_WORKER * static_cast<size_t>(pool ? pool->workers() : 1);
    while (!queue.empty() && (queue.front().error || queue.size() > window)) apply_front();
  }
  // The last batch is usually not full and would otherwise stay behind.
  submit_open();
  while (!queue.empty()) apply_front();
}

void Scan::unreadable(const std::string& path, const std::string& error) {
  // One line per file, so a damaged file of a failed import can be found from the log alone.
  LOG.warning(cat("unreadable file ", path, ": ", error));
  result_.unreadable.push_back(UnreadableFile{path, error});
}

// Waits for the item's batch and turns its outcome into a record or an unreadable entry. The
// outcome is moved out, so each item can be applied only once.
void Scan::apply(InFlight& item) {
  if (item.error) {
    unreadable(item.path, *item.error);
    return;
  }
  item.batch->ready.wait();
  ReadOutcome& outcome = item.batch->outcomes[item.index];
  if (!outcome.metadata) {
    unreadable(item.path, outcome.error);
    return;
  }
  ScanRecord record;
  record.metadata = std::move(*outcome.metadata);
  record.raw_header = std::move(outcome.raw_header);
  record.processing_evidence = std::move(outcome.processing_evidence);
  record.relative_path = std::move(item.relative_path);
  record.file_size_bytes = item.size;
  record.file_mtime = std::move(item.mtime);
  record.file_hash = std::move(outcome.hash);
  record.scan_root_id = item.stored_root.value_or(ROOT_PLACEHOLDER);
  record.replaces = item.replaces;
  if (item.classify) {
    record.purpose =
        capture_purpose::automatic_classification(record.relative_path, record.metadata.frame_type, purpose_rules_);
  }
  records_.push_back(std::move(record));
}

void Scan::write_pending() {
  // Frames needing the same columns go together, in id order; a batch whose values agree is
  // one statement.
  constexpr unsigned SEEN = 1, MISSING = 2, PATH = 4, ROOT = 8, PURPOSE = 16;
  // Keyed by the set of columns to change. A frame seen and given a root has mask 1 + 8 = 9, and
  // all frames with 9 share one statement form.
  std::map<unsigned, std::vector<std::pair<int64_t, const Pending*>>> groups;
  for (const auto& [id, p] : pending_) {
    const unsigned mask = (p.seen ? SEEN : 0) | (p.missing ? MISSING : 0) | (p.relative_path ? PATH : 0) |
                          (p.root ? ROOT : 0) | (p.purpose ? PURPOSE : 0);
    if (mask) groups[mask].emplace_back(id, &p);
  }
  for (auto& [mask, frames] : groups) {
    std::sort(frames.begin(), frames.end());
    std::string sets;
    auto add = [&](const char* column) { sets += (sets.empty() ? "" : ", ") + std::string(column) + " = ?"; };
    if (mask & SEEN) add("scanned_at");
    if (mask & (SEEN | MISSING)) {
      add("availability_state");
      add("availability_evidence_at");
    }
    if (mask & PATH) add("relative_path");
    if (mask & ROOT) add("scan_root_id");
    if (mask & PURPOSE) {
      add("capture_purpose");
      add("capture_purpose_source");
    }
    // Has to add values in exactly the order in which `add` listed the columns above. If a frame
    // were both seen and missing, "missing" would be stored.
    auto values = [&](const Pending& p) {
      db::Params params;
      if (mask & SEEN) params.emplace_back(stamp_);
      if (mask & (SEEN | MISSING)) {
        params.emplace_back(std::string(p.missing ? "missing" : "present"));
        params.emplace_back(stamp_);
      }
      if (mask & PATH) params.emplace_back(*p.relative_path);
      if (mask & ROOT) params.emplace_back(*result_.scan_root_id);
      if (mask & PURPOSE) {
        params.emplace_back(p.purpose->first);
        params.emplace_back(p.purpose->second);
      }
      return params;
    };
    for (size_t start = 0; start < frames.size(); start += ID_BATCH) {
      const size_t end = std::min(frames.size(), start + static_cast<size_t>(ID_BATCH));
      const db::Params first = values(*frames[start].second);
      // Paths and purposes belong to single frames, so those groups are updated row by row. Other
      // groups become one statement per batch: for mask 9 and three frames it binds four values
      // and three ids.
      bool uniform = !(mask & (PATH | PURPOSE));
      for (size_t i = start + 1; uniform && i < end; ++i) uniform = values(*frames[i].second) == first;
      if (uniform) {
        db::Params params = first;
        std::string ids;
        for (size_t i = start; i < end; ++i) {
          ids += (i == start ? "?" : ", ?");
          params.emplace_back(frames[i].first);
        }
        session_.exec("UPDATE frame SET " + sets + " WHERE id IN (" + ids + ")", params);
      } else {
        const std::string sql = "UPDATE frame SET " + sets + " WHERE id = ?";
        for (size_t i = start; i < end; ++i) {
          db::Params params = values(*frames[i].second);
          params.emplace_back(frames[i].first);
          session_.exec(sql, params);
        }
      }
    }
  }
}

// Updates the rows of files read again, then inserts the new ones. Every record has its frame id
// afterwards, which grouping into sessions depends on. Root placeholders must have been replaced
// before this runs.
void Scan::write_frames() {
  std::string columns, marks, sets;
  for (const std::string& c : header_columns()) {
    columns += (columns.empty() ? "" : ", ") + c;
    marks += marks.empty() ? "?" : ", ?";
    sets += (sets.empty() ? "" : ", ") + c + " = ?";
  }
  const std::string update = "UPDATE frame SET " + sets + " WHERE id = ?";
  const std::string update_purpose =
      "UPDATE frame SET " + sets + ", capture_purpose = ?, capture_purpose_source = ? WHERE id = ?";
  for (ScanRecord& r : records_) {
    if (!r.replaces) continue;
    db::Params params = record_values(r, stamp_, location_->id);
    if (r.purpose) {
      params.emplace_back(r.purpose->first);
      params.emplace_back(r.purpose->second);
    }
    params.emplace_back(*r.replaces);
    // Exactly one row must change. Zero means the frame was deleted after `load_known`, and going
    // on would attach a session to a row that does not exist.
    if (session_.exec(r.purpose ? update_purpose : update, params) != 1) {
      throw RuntimeError(cat("catalogued frame ", *r.replaces, " vanished during the scan"));
    }
    r.frame_id = *r.replaces;
    ++result_.frames_updated;
  }

  // New rows go in by the hundred: one statement per row would open the table and each of its
  // indexes again for every frame. Their ids come back by place, which is unique per volume.
  const std::string row_marks = "(" + marks + ", ?, ?, 'included', 'auto', ?)";
  const std::string head = "INSERT INTO frame (" + columns +
                           ", capture_purpose, capture_purpose_source, analysis_status, analysis_status_source, "
                           "created_at) VALUES ";
  const std::string created = now_text();
  std::vector<ScanRecord*> fresh;
  for (ScanRecord& r : records_) {
    if (!r.replaces) fresh.push_back(&r);
  }
  for (size_t start = 0; start < fresh.size(); start += INSERT_ROWS) {
    const size_t end = std::min(fresh.size(), start + INSERT_ROWS);
    std::string sql = head;
    db::Params params;
    // 43 header columns and three more per row make 46 values, or 4600 for a full batch of 100.
    // More columns or larger batches move this closer to SQLite's limit on bound parameters.
    params.reserve((end - start) * (header_columns().size() + 3));
    // The keys are views into the records' own paths, so `relative_path` must not be changed or
    // moved while the statement runs.
    std::unordered_map<std::string_view, ScanRecord*> by_path;
    for (size_t i = start; i < end; ++i) {
      ScanRecord& r = *fresh[i];
      if (i > start) sql += ", ";
      sql += row_marks;
      for (db::Value& v : record_values(r, stamp_, location_->id)) params.push_back(std::move(v));
      params.push_back(r.purpose ? db::Value(r.purpose->first) : db::null_value());
      params.push_back(r.purpose ? db::Value(r.purpose->second) : db::null_value());
      params.emplace_back(created);
      by_path.emplace(r.relative_path, &r);
    }
    sql += " RETURNING id, relative_path";
    session_.each(sql, params, [&](const db::Row& row) {
      // SQLite does not promise that returned rows come in insertion order, so ids are matched by
      // path and not by position.
      const auto it = by_path.find(row.text(1));
      if (it == by_path.end()) throw RuntimeError("a new frame row came back under an unknown path");
      it->second->frame_id = row.integer(0);
      ++result_.frames_added;
    });
  }
}

// Writes the collected results in one sequence up to the commit and then handles processing
// output. The order matters: the location gives the import root, the root replaces the
// placeholders, and only then can frame rows be written.
void Scan::write(const std::vector<WalkError>& walk_errors) {
  const int64_t n = result_.files_seen;
  if (options_.walk_stop && options_.walk_stop()) throw ScanStopped(n, n);
  // From here on a stop no longer undoes the run: it ends after the frames are written.
  db::fault_points::reach("scan-writing");
  // A fresh look at the mounts: the volume may have been swapped while the files were read.
  const VolumeDescription again = storage_identity::volume_info(root_);
  struct stat st{};
  if (::stat(root_.c_str(), &st) != 0) throw_os_error(errno, root_);
  // Either a changed identity or a changed device number ends the run here, before the location or
  // a frame is written.
  if (again.volume_id != volume_.volume_id || static_cast<uint64_t>(st.st_dev) != expected_device_) {
    throw StorageIdentityError();
  }
  location_ = storage_locations::write_storage_location(session_, location_, volume_, true, stamp_);
  db::ScanRoot import_root = scan_bookkeeping::get_or_create_scan_root(session_, relative_root_, *location_, *facts_);
  result_.scan_root_id = import_root.id;
  for (ScanRecord& r : records_) {
    if (r.scan_root_id == ROOT_PLACEHOLDER) r.scan_root_id = import_root.id;
  }

  scan_bookkeeping::record_unreadable(session_, *location_, import_root.id, result_, anchor_, stamp_);
  scan_bookkeeping::record_tree_errors(session_, *location_, import_root.id, walk_errors, anchor_, stamp_,
                                       relative_root_, true, ignore_rules_);
  std::vector<std::string> failed;
  for (const WalkError& e : walk_errors) {
    // Paths of folders that could not be entered go into the missing check along with the walked
    // ones, as their files were never looked at.
    failed.push_back(scan_bookkeeping::relative_to_anchor(e.path.empty() ? anchor_ : e.path, anchor_));
  }
  const auto missing = scan_bookkeeping::missing_evidence(known_, walked_, ignore_rules_, failed, relative_root_,
                                                          stamp_, case_sensitive_);
  // Has to come before `write_pending`, which writes the missing marks together with the other
  // updates.
  for (const auto& [id, updates] : missing) pending_[id].missing = true;
  result_.missing = static_cast<int64_t>(missing.size());
  write_pending();

  std::vector<fits_reader::FrameMetadata> batch;
  batch.reserve(records_.size());
  // The reclassification needs all metadata side by side in one span, so it is moved out and put
  // back by the same index. This happens before `write_frames`, so the rows are stored with their
  // final frame type.
  for (ScanRecord& r : records_) batch.push_back(std::move(r.metadata));
  result_.dark_flats_reclassified = grouping::reclassify_dark_flats(std::span(batch));
  for (size_t i = 0; i < records_.size(); ++i) records_[i].metadata = std::move(batch[i]);

  write_frames();
  std::vector<grouping::FrameRecord> written;
  written.reserve(records_.size());
  for (const ScanRecord& r : records_) written.push_back(grouping::frame_record(r.metadata, r.frame_id));
  const auto attached = grouping::attach(session_, grouping::group_into_sessions(written));
  result_.sessions_created = attached.sessions_created;
  result_.projects_created = attached.projects_created;
  result_.filters_discovered = scan_bookkeeping::register_filters(session_);
  session_.commit();

  // Processing output, opened only now that the frames are safe.
  processing_output::RecordOptions record_options;
  record_options.should_stop = options_.should_stop;
  record_options.skip_xisf = options_.skip_xisf;
  record_options.expected_device = expected_device_;
  record_options.case_sensitive = case_sensitive_;
  record_options.read_keywords = options_.readers.read_xisf_keywords;
  record_options.facts = facts_.get();
  if (options_.on_progress) {
    // Continues the count of the FITS phase: after 100 FITS files the third output is reported as
    // 103. `n` is copied and `this` stays valid, as the callback is used within this call.
    record_options.on_file = [this, n](int64_t index, int64_t to_open, const std::string& path) {
      last_progress_path_ = path;
      options_.on_progress(n + index, n + to_open, path);
    };
  }
  result_.artifacts = processing_output::record(session_, *location_, outputs_, import_root.id, stamp_, record_options);
  result_.stopped = result_.artifacts.stopped;
  if (options_.on_progress && !result_.stopped) {
    const int64_t done = n + result_.artifacts.described;
    options_.on_progress(done, done, last_progress_path_.empty() ? root_ : last_progress_path_);
  }
  // Folders that could not be entered outrank a stop: a run with both is reported as incomplete,
  // not partial.
  result_.coverage = std::string(!walk_errors.empty() ? COVERAGE_INCOMPLETE
                                 : result_.stopped    ? COVERAGE_PARTIAL
                                                      : COVERAGE_COMPLETE);
  // Only now is it known whether the run looked at everything it would clear.
  scan_bookkeeping::clear_read_again(session_, import_root.id, result_, anchor_, relative_root_, ignore_rules_);
  scan_bookkeeping::finish_scan_root(session_, import_root, result_);
}

// Carries out the phases in order. An unreachable root, found either on opening or by the walk, is
// only recorded as such and nothing is compared, so its frames are not marked missing by this run.
ScanResult Scan::run() {
  identify_volume();
  if (root_error_) {
    return scan_bookkeeping::record_unreachable(session_, root_, anchor_, volume_, location_, relative_root_,
                                                *root_error_, *facts_);
  }
  stamp_ = now_text();

  // The walk asks nothing of the catalogue, so it runs beside the load of the known frames; both
  // are needed before the first file is compared. (The load asks the volume facts only for the
  // system and whether a path exists, which keep no state.)
  Walker walker(anchor_, &ignore_rules_, case_sensitive_, &options_.walk_stop, facts_.get());
  std::exception_ptr walk_error;
  std::thread walking([&] {
    threads::ScopedName name("scan-walk");
    try {
      walker.walk(root_, relative_root_);
    } catch (...) {
      // An exception leaving a thread function would end the program. It is kept here and rethrown
      // on the scan thread after the join, which also makes reading the variable safe.
      walk_error = std::current_exception();
    }
  });
  try {
    load_known();
  } catch (...) {
    // The thread refers to locals of this function and must be joined before they go; destroying a
    // running std::thread would terminate the program. Abandoning first keeps the wait short.
    walker.abandon();
    walking.join();
    throw;
  }
  walking.join();
  if (walk_error) std::rethrow_exception(walk_error);
  for (const WalkError& e : walker.errors) {
    // The root was readable at the start but could not be listed or checked by the walk. Going on
    // would look like an empty folder.
    if (e.path == root_) {
      return scan_bookkeeping::record_unreachable(session_, root_, anchor_, volume_, location_, relative_root_, e,
                                                  *facts_);
    }
  }
  result_.tree_errors = static_cast<int64_t>(walker.errors.size());
  if (!walker.errors.empty()) {
    std::vector<std::string> texts;
    for (const WalkError& e : walker.errors) texts.push_back(e.error);
    LOG.info(cat("scan of ", root_, ": ", walker.errors.size(), " folders could not be entered: ", join(texts, "; ")));
  }

  std::vector<WalkFile> fits;
  for (WalkFile& file : walker.files) {
    if (file.fits) {
      fits.push_back(std::move(file));
      continue;
    }
    // Files that are not FITS are kept only if they are recognised as processing output. They are
    // merely listed here and handled in `write` after the commit.
    if (auto classification = processing_output::classify_file(file.path)) {
      const std::string rel = relative_of(file);
      outputs_.push_back(processing_output::Entry{file.path, rel, std::move(*classification)});
    }
  }
  read_files(fits);
  write(walker.errors);
  LOG.info(cat("scan of ", root_, " ", result_.stopped ? "stopped early" : "done", ": ", result_.frames_added,
               " added, ", result_.frames_updated, " updated, ", result_.frames_unchanged, " unchanged, ",
               result_.unreadable.size(), " unreadable, ", result_.missing, " missing, coverage ",
               result_.coverage.value_or("None"), "; committing"));
  return std::move(result_);
}

}  // namespace

ScanStopped::ScanStopped(int64_t read, int64_t total)
    : Error(cat("stopped after reading ", read, " of ", total, " files")), read_(read), total_(total) {}

// The base class is initialised before the members, so it still sees the path before the member
// takes it by move.
IgnoredScanPathError::IgnoredScanPathError(std::string relative_path, db::IgnoredPath rule)
    : ValueError(relative_path), relative_path_(std::move(relative_path)), rule_(std::move(rule)) {}

// Result for a run that ended with `ScanStopped`, which is thrown only before writing starts. All
// counts stay at zero.
ScanResult stopped_result(const ScanStopped&) {
  ScanResult result;
  result.stopped = true;
  result.stopped_before_writing = true;
  return result;
}

// Lists FITS files in walk order without a catalogue: no ignore rules, no stop and no mount
// checks, so folders on other mounts are entered too. Linked folders are still not followed, and
// folders that cannot be listed are left out silently.
std::vector<fs::path> iter_fits_files(const fs::path& root) {
  const std::string top = platform::absolute_lexical(root).string();
  Walker walker(top, nullptr, true, nullptr, nullptr);
  walker.walk(top, "");
  std::vector<fs::path> out;
  for (const WalkFile& file : walker.files) {
    if (file.fits) out.emplace_back(file.path);
  }
  return out;
}

ScanResult scan_folder(db::Session& session, const std::string& root, const ScanOptions& options) {
  return db::ownership::coordinated(session, [&](db::Session& s) {
    // Lives exactly as long as the run and is set up before `Scan` starts using the session.
    const run_cache::RunCache cache(s);
    return Scan(s, root, options).run();
  });
}

}  // namespace corvane::scanner
