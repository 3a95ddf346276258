/*
 * Judges how well raw files are protected by counting, per project and for the whole archive, the
 * files usable in at least two distinct places. Storage locations are loaded and probed first,
 * because the walk over the raw frames trusts a source only on a confirmed volume. Files whose
 * size or time differ are then noted, and verified backup copies are joined in as extra locations.
 * Each frame is expanded into one row per place, the rows are tallied by file identity, and
 * verdicts and sort order follow from the tallies. Digest numbers come from one table per call and
 * mean nothing outside it.
 */
#include "domain/backup/safety.hpp"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::safety {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view MISSING = "missing";

// `confirmed` is the stricter flag: it needs a mount that exists and an identity that matches.
// `online` also accepts a mount whose identity could not be read.
struct Location {
  db::StorageLocation row;
  bool confirmed = false;
  bool online = false;  // availability for counting
};

// Digests met in one call, each kept once and named by a small number, so the tallies below
// hash and compare integers instead of 64-character texts.
class Digests {
 public:
  // Real numbers start at 0, so -1 cannot collide with an interned digest.
  static constexpr int32_t NONE = -1;

  // The first new text gets 0, the next 1, and a repeat gets its earlier number back.
  int32_t intern(std::string_view digest) {
    if (const auto found = index_.find(digest); found != index_.end()) return found->second;
    const auto number = static_cast<int32_t>(texts_.size());
    // The map key must view the stored copy, not the argument: callers pass views of row text that
    // do not outlive the row.
    index_.emplace(texts_.emplace_back(digest), number);
    return number;
  }

 private:
  std::deque<std::string> texts_;  // elements stay put, so the index can view them
  std::unordered_map<std::string_view, int32_t> index_;
};

// One raw frame as the walk read it.
struct RawFrame {
  int64_t id = 0;
  std::optional<int64_t> project_id;
  int64_t location_id = 0;
  int32_t sha256 = Digests::NONE;
  std::optional<int64_t> size;
  // Set when the volume is confirmed and the frame is not marked missing; the file itself has not
  // been looked at.
  bool confirmed_source = false;
  // Set only for a confirmed source whose size and modification time on disk both equal the stored
  // ones.
  bool usable = false;
};

// A verified independent copy of a frame on a backup volume.
struct Copy {
  size_t backup = 0;  // index into the backup volumes
  int64_t volume_id = 0;
  // Points into the job name list of the running call, so a copy must not outlive it.
  const std::string* job_name = nullptr;
  int32_t digest = Digests::NONE;
  int64_t size = 0;
};

// One backup volume as gathered from its evidence rows. `sizes` is keyed by digest, so the same
// content backed up twice to the volume is counted once in its bytes.
struct BackupVolume {
  int64_t id = 0;
  std::string label;
  std::string mount;
  std::string latest;
  std::vector<int64_t> frames;    // with repeats until counted
  std::vector<int64_t> projects;  // with repeats until counted
  std::unordered_map<int32_t, int64_t> sizes;  // per digest
};

// One location of one frame after copies were expanded.
struct Expanded {
  int64_t location_id = 0;
  const std::string* label = nullptr;
  int32_t sha256 = Digests::NONE;
  int64_t size = 0;
  bool usable = false;
};

// The identity of one file: its SHA-256, else its frame.
struct Key {
  int64_t value = 0;
  bool hashed = false;
  bool operator==(const Key&) const = default;
};

// Two frames with digest number 5 share the key {5, hashed} and count as one file. A frame with id
// 5 and no digest gets {5, not hashed}, which stays apart from them.
Key key_of(int64_t frame_id, int32_t sha256) {
  return sha256 == Digests::NONE ? Key{frame_id, false} : Key{sha256, true};
}

// Ids and digest numbers are small and close together; the shifts and the multiplication spread
// them over all the bits before they choose a bucket.
size_t mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return static_cast<size_t>(value);
}

// Doubling leaves the lowest bit free for the flag: digest number 5 feeds 11 into the mix and
// frame id 5 feeds 10.
struct KeyHash {
  size_t operator()(const Key& key) const { return mix(static_cast<uint64_t>(key.value) * 2 + (key.hashed ? 1 : 0)); }
};

// One file of one project.
struct ProjectKey {
  size_t tally = 0;
  Key key;
  bool operator==(const ProjectKey&) const = default;
};

// The constant keeps the two halves from cancelling. Without it, frame id 5 in tally 10 would give
// mix(10) ^ mix(10), and every pair of that shape would hash to 0.
struct ProjectKeyHash {
  size_t operator()(const ProjectKey& key) const { return KeyHash{}(key.key) ^ mix(key.tally + 0x9e3779b97f4a7c15ULL); }
};

// Distinct locations, counted only as far as two: nothing asks for more.
class AtLeastTwo {
 public:
  // Locations 7, 7 leave `two_` false; 7, 7, 9 set it, and nothing resets it.
  void add(int64_t location) {
    if (!first_) {
      first_ = location;
    } else if (*first_ != location) {
      two_ = true;
    }
  }
  bool two() const { return two_; }

 private:
  std::optional<int64_t> first_;
  bool two_ = false;
};

// Keeps the order of first arrival with a linear search, which suits short lists. For pointers it
// compares addresses, not the texts behind them.
template <class T>
void add_unique(std::vector<T>& into, const T& value) {
  if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
}

// The error code overload turns a failed lookup into false instead of an exception, so an
// unreachable mount reads as absent.
bool exists_now(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

// Takes the mount from a copy's target by dropping four trailing parts: `/mnt/disk/a/b/c/d` gives
// `/mnt/disk`. A shorter absolute path stops at its root.
std::string fourth_ancestor(const std::string& target) {
  fs::path path(target);
  for (int i = 0; i < 4; ++i) path = path.parent_path();
  return path.string();
}

// The frame's source row (with the first copy's digest) and one row per copy, or the frame's own
// row when it has no copies.
template <class Emit>
void expand(const RawFrame& frame, const std::string* label, const std::vector<Copy>* copies, Emit&& emit) {
  // A null `copies` means none; a list that is passed must not be empty, because its front is read
  // below.
  if (!copies) {
    emit(Expanded{frame.location_id, label, frame.sha256, frame.size.value_or(0), frame.usable});
    return;
  }
  // The first copy's digest replaces the frame's own, so source and copy fall under one key even
  // when the frame has no stored hash. With copies, the source counts as usable once it is
  // confirmed, without needing the size and time match.
  emit(Expanded{frame.location_id, label, copies->front().digest, frame.size.value_or(0), frame.confirmed_source});
  for (const Copy& copy : *copies) emit(Expanded{copy.volume_id, copy.job_name, copy.digest, copy.size, true});
}

// Files by key, and hashed keys with two or more usable locations.
class IdentityCount {
 public:
  explicit IdentityCount(size_t rows) { keys_.reserve(rows); }
  // The key is created even for an unusable row, so the file still enters the total; only usable
  // rows can bring it closer to two locations.
  void add(const Key& key, int64_t location, bool usable) {
    AtLeastTwo& usable_at = keys_[key];
    if (usable) usable_at.add(location);
  }
  // A file known only by its frame id is never verified, as no digest ties its places together.
  std::pair<int64_t, int64_t> totals() const {
    int64_t verified = 0;
    for (const auto& [key, usable_at] : keys_) verified += key.hashed && usable_at.two() ? 1 : 0;
    return {static_cast<int64_t>(keys_.size()), verified};
  }

 private:
  std::unordered_map<Key, AtLeastTwo, KeyHash> keys_;
};

// `locations` takes each recorded place, `usable` only those that currently count; the two lead to
// the recorded and the verified figures.
struct KeyTally {
  int64_t size = 0;
  AtLeastTwo locations;
  AtLeastTwo usable;
};

struct ProjectTally {
  ProjectSafety record;
  std::vector<const std::string*> labels;  // distinct by address; equal texts fold at the end
  std::vector<int64_t> locations;
};

}  // namespace

// Lower sorts first, so the worst verdict leads; an unknown text goes last with 3.
int rank(std::string_view verdict) {
  if (verdict == CRITICAL) return 0;
  if (verdict == ATTENTION) return 1;
  if (verdict == PROTECTED) return 2;
  return 3;
}

int64_t SafetyOverview::count(std::string_view verdict) const {
  return std::count_if(projects.begin(), projects.end(), [&](const ProjectSafety& p) { return p.safety == verdict; });
}

// Twelve hex digits are 48 bits, so the value fits the signed type before it is negated. A hash
// starting `00000000000a` gives -10. The minus sign is what later tells a backup volume from a
// database location.
int64_t backup_volume_id(std::string_view volume_id) {
  return -static_cast<int64_t>(std::stoull(sha256_hex(volume_id).substr(0, 12), nullptr, 16));
}

// Returns (connected, identity matches), where an empty value means unknown. No recorded mount
// gives two unknowns, an absent path gives false and unknown, and an unreadable identity gives
// true and unknown. The identity is asked for only after the path was found.
std::pair<std::optional<bool>, std::optional<bool>> _availability(const db::StorageLocation& location,
                                                                   const PathExists& path_exists,
                                                                   const MountedVolumeId& mounted_volume_id) {
  if (!location.last_known_mount) return {std::nullopt, std::nullopt};
  if (!path_exists(*location.last_known_mount)) return {false, std::nullopt};
  const std::optional<std::string> mounted = mounted_volume_id(*location.last_known_mount);
  if (!mounted) return {true, std::nullopt};
  return {true, *mounted == location.volume_id};
}

// A failure becomes an empty value, which the caller treats as an unknown identity and not as a
// different volume.
std::optional<std::string> _mounted_volume_id(const std::string& mount, platform::VolumeFacts& facts) {
  try {
    return storage_identity::volume_info(mount, facts).volume_id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> _mounted_volume_id(const std::string& mount) {
  const std::unique_ptr<platform::VolumeFacts> facts = platform::read_volume_facts();
  return _mounted_volume_id(mount, *facts);
}

std::pair<int64_t, int64_t> stamp(const std::string& path) {
  // Opened without waiting, before the type is known: a FIFO at the path would otherwise wait
  // for a writer for ever.
  platform::files::Handle handle = platform::files::open_read(path, false);
  // The status comes from the open handle, so the type, size and time describe the file that was
  // opened even if the path is replaced meanwhile.
  const platform::files::Status status = handle.status();
  if (!status.is_regular()) throw ValueError("not a regular raw file");
  // One byte is requested because opening a file and reading its status do not touch its content.
  char byte = 0;
  (void)handle.read(&byte, 1);
  return {static_cast<int64_t>(status.size), status.modified_ns};
}

// Rows (frame 1, digest A, location 1), (frame 2, digest A, location 2), both usable, and (frame
// 3, no digest, location 1) give {2, 1}: two files, one of them verified.
std::pair<int64_t, int64_t> _identity_summary(const std::vector<IdentityRow>& rows) {
  Digests digests;
  IdentityCount count(rows.size());
  for (const IdentityRow& row : rows) {
    count.add(key_of(row.frame_id, row.sha256 ? digests.intern(*row.sha256) : Digests::NONE), row.location_id,
              row.usable);
  }
  return count.totals();
}

// With `check_files` off nothing is probed and no evidence is read. No location is then online, so
// each project comes out critical with no verified files, while the recorded figures are still
// counted.
SafetyOverview overview(db::Session& db, const Options& options) {
  const bool check = options.check_files;
  std::unique_ptr<platform::VolumeFacts> facts;
  const PathExists path_exists = options.path_exists ? options.path_exists : PathExists(exists_now);
  const MountedVolumeId mounted_volume_id =
      options.mounted_volume_id ? options.mounted_volume_id : MountedVolumeId([&facts](const std::string& mount) {
        // Read on first need and reused for every later mount in this call; the variable is
        // declared outside the lambda so that it survives between calls.
        if (!facts) facts = platform::read_volume_facts();
        return _mounted_volume_id(mount, *facts);
      });
  const FileStamp file_stamp = options.file_stamp ? options.file_stamp : FileStamp(stamp);

  SafetyOverview out;

  // Locations and their four grouped figures.
  std::vector<Location> locations;
  // Holds positions instead of pointers because the vector is still growing. Once it is filled it
  // must not grow again: the tallies keep pointers to its labels.
  std::unordered_map<int64_t, size_t> location_at;
  for (const db::Row& row : db.query("SELECT id, label, volume_id, last_known_mount, total_bytes, free_bytes "
                                     "FROM storage_location ORDER BY label")) {
    Location location;
    location.row = db::StorageLocation{.id = row.integer(0),
                                       .label = row.text(1),
                                       .volume_id = row.text(2),
                                       .last_known_mount = row.opt_text(3),
                                       .total_bytes = row.opt_integer(4),
                                       .free_bytes = row.opt_integer(5)};
    location_at.emplace(location.row.id, locations.size());
    locations.push_back(std::move(location));
  }
  // Maps the first column to the second and skips rows whose group is null.
  const auto grouped = [&](const query::Sql& sql) {
    std::unordered_map<int64_t, db::Value> values;
    db.each(sql.text, sql.params, [&](const db::Row& row) {
      if (!row.is_null(0)) values.emplace(row.integer(0), row[1]);
    });
    return values;
  };
  // The unary plus keeps the planner off the location index: walking that index in order and
  // fetching every row from the table costs several times a scan of a covering index.
  const auto frames = grouped("SELECT storage_location_id, COUNT(*) FROM frame GROUP BY storage_location_id");
  // Projects are counted over raw frames only, whereas the frame and byte figures cover each frame
  // row of the location.
  const auto projects = grouped(query::Sql("SELECT f.storage_location_id, COUNT(DISTINCT f.project_id) FROM frame AS f "
                                           "WHERE f.project_id IS NOT NULL AND ") +
                                raw_data::raw_frames_only("f") + " GROUP BY +f.storage_location_id");
  const auto bytes =
      grouped("SELECT storage_location_id, COALESCE(SUM(file_size_bytes), 0) FROM frame GROUP BY +storage_location_id");
  const auto scanned =
      grouped("SELECT storage_location_id, MAX(last_scanned_at) FROM scan_root GROUP BY storage_location_id");
  // A location without rows has no group at all and reads as 0; a real sum is cut to an integer.
  const auto integer_of = [](const std::unordered_map<int64_t, db::Value>& values, int64_t id) -> int64_t {
    const auto found = values.find(id);
    if (found == values.end()) return 0;
    if (const auto* number = std::get_if<int64_t>(&found->second)) return *number;
    if (const auto* real = std::get_if<double>(&found->second)) return static_cast<int64_t>(*real);
    return 0;
  };

  for (Location& location : locations) {
    std::optional<bool> connected, matches;
    if (check) std::tie(connected, matches) = _availability(location.row, path_exists, mounted_volume_id);
    // An empty optional is not equal to false, so only a proven mismatch forces the location
    // offline. Connected with an unknown identity gives online but not confirmed.
    location.online = matches == false ? false : connected.value_or(false);
    location.confirmed = connected == true && matches == true;
    const int64_t id = location.row.id;
    std::optional<std::string> last_scan;
    if (const auto found = scanned.find(id); found != scanned.end()) {
      // The maximum over scan times that are all null is itself null, and leaves `last_scan`
      // empty.
      if (const auto* text = std::get_if<std::string>(&found->second)) last_scan = *text;
    }
    out.volumes.push_back(VolumeSafety{.location_id = id,
                                       .label = location.row.label,
                                       .mount = location.row.last_known_mount,
                                       .connected = connected,
                                       .identity_matches = matches,
                                       .frames = integer_of(frames, id),
                                       .projects = integer_of(projects, id),
                                       .bytes = integer_of(bytes, id),
                                       .total_bytes = location.row.total_bytes,
                                       .free_bytes = location.row.free_bytes,
                                       .last_scanned_at = last_scan});
  }

  // The one walk over the raw frames: confirmed sources, usable and changed files.
  Digests digests;
  // Kept in memory in id order because both the project tallies and the archive totals pass over
  // it after the evidence is known.
  std::vector<RawFrame> raw;
  struct Changed {
    int64_t frame_id;
    std::optional<int64_t> project_id;
    int32_t sha256;
  };
  std::vector<Changed> changed;
  {
    const query::Sql sql = query::Sql("SELECT f.id, f.project_id, f.storage_location_id, f.relative_path, "
                                      "f.file_size_bytes, f.file_hash, f.file_mtime, f.availability_state "
                                      "FROM frame AS f WHERE ") +
                           raw_data::raw_frames_only("f") + " ORDER BY f.id";
    // Shared by the text reads of a row, so use each returned view before the next read into the
    // same buffer.
    std::string scratch;
    db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
      RawFrame frame{.id = row.integer(0),
                     .project_id = row.is_null(1) ? std::nullopt : std::optional<int64_t>(row.integer(1)),
                     .location_id = row.integer(2),
                     .size = row.is_null(4) ? std::nullopt : std::optional<int64_t>(row.integer(4))};
      if (!row.is_null(5)) {
        const std::string_view hash = row.text(5, scratch);
        if (!hash.empty()) frame.sha256 = digests.intern(hash);
      }
      const auto at = location_at.find(frame.location_id);
      const Location* location = at == location_at.end() ? nullptr : &locations[at->second];
      // A null state does not count as missing.
      const bool missing = !row.is_null(7) && row.text(7, scratch) == MISSING;
      if (location && location->confirmed && !missing) {
        frame.confirmed_source = true;
        // Without a digest, size and time there is nothing to compare with, so the frame stays
        // neither usable nor changed.
        if (frame.sha256 != Digests::NONE && frame.size && !row.is_null(6)) {
          const std::optional<long long> stored_mtime = parse_int(row.text(6, scratch));
          const std::optional<std::string> path =
              checksum_backfill::absolute_source(std::string(row.text(3, scratch)), location->row.last_known_mount);
          // An unreadable, vanished or odd file, a stored time that is no integer, or a stored
          // path that leaves its volume proves nothing either way.
          if (path && stored_mtime) {
            try {
              const auto [size, mtime_ns] = file_stamp(*path);
              // Both values must agree. Stored size 100 and time 5000 against a found 100 and 6000
              // puts the frame in `changed`, although its size is the same.
              if (size == *frame.size && mtime_ns == *stored_mtime) {
                frame.usable = true;
              } else {
                changed.push_back(Changed{frame.id, frame.project_id, frame.sha256});
              }
            } catch (const OSError&) {
            } catch (const ValueError&) {
            } catch (const std::system_error&) {
            }
          }
        }
      }
      raw.push_back(frame);
    });
  }

  const backup_evidence::EvidenceSummary summary =
      !check ? backup_evidence::EvidenceSummary{}
             : (options.evidence ? options.evidence(db) : backup_evidence::evidence(db));

  std::unordered_map<int64_t, std::unordered_set<int32_t>> changed_sums;  // per project
  std::unordered_map<int64_t, int64_t> changed_files;
  std::unordered_set<int32_t> all_changed;
  for (const Changed& c : changed) {
    // A frame the evidence lists as backed up is left out here, so it neither raises the changed
    // count nor disqualifies its digest.
    if (summary.backed_up.contains(c.frame_id)) continue;
    all_changed.insert(c.sha256);
    if (c.project_id) {
      changed_sums[*c.project_id].insert(c.sha256);
      // Counts frames, not contents: two changed frames with one digest add 2 here but a single
      // entry to `changed_sums`.
      ++changed_files[*c.project_id];
    }
  }

  // Verified independent copies, by evidence row id so the first job met names a volume.
  std::vector<BackupVolume> backups;
  std::deque<std::string> job_names;  // elements stay put, so copies point at them
  std::unordered_map<int64_t, std::vector<Copy>> copies;
  if (check && !summary.records.empty()) {
    std::vector<std::pair<std::string, size_t>> volume_at;  // identity text, backup index
    std::string scratch;
    db.each_step("SELECT e.id, e.frame_id, e.target, e.digest, e.size_bytes, e.volume_id, e.verified_at, j.name "
                 "FROM backup_evidence AS e JOIN backup_job AS j ON j.id = e.job_id "
                 "WHERE e.valid AND e.independent ORDER BY e.id",
                 {}, [&](const db::Statement& row) {
                   const int64_t frame = row.integer(1);
                   // The row must be in the summary and its frame must be listed as independent;
                   // the SQL flags alone are not enough.
                   if (!summary.records.contains(row.integer(0)) || !summary.independent.contains(frame)) return;
                   const std::string_view identity = row.text(5, scratch);
                   auto at = std::find_if(volume_at.begin(), volume_at.end(),
                                          [&](const auto& known) { return known.first == identity; });
                   if (at == volume_at.end()) {
                     const int64_t volume = backup_volume_id(identity);
                     // Different identity texts may shorten to the same number; they then share
                     // one entry, so ids in `backups` stay unique.
                     const auto same = std::find_if(backups.begin(), backups.end(),
                                                    [&](const BackupVolume& b) { return b.id == volume; });
                     // Taken before the insertion, which may invalidate `same`. When nothing was
                     // found it equals the current size, exactly where the new entry lands.
                     const auto index = static_cast<size_t>(same - backups.begin());
                     if (same == backups.end()) {
                       std::string target(row.text(2, scratch));
                       backups.push_back(BackupVolume{.id = volume,
                                                      .label = std::string(row.text(7, scratch)),
                                                      .mount = fourth_ancestor(target),
                                                      .latest = std::string(row.text(6, scratch))});
                     }
                     // Read again because the calls above may have reused the scratch buffer that
                     // `identity` viewed.
                     const std::string_view again = row.text(5, scratch);
                     volume_at.emplace_back(std::string(again), index);
                     at = volume_at.end() - 1;
                   }
                   BackupVolume& backup = backups[at->second];
                   const std::string_view job = row.text(7, scratch);
                   // Each job name is stored once, so all copies of a job share one address and
                   // add a single label to a project.
                   auto name = std::find(job_names.begin(), job_names.end(), job);
                   if (name == job_names.end()) name = job_names.insert(job_names.end(), std::string(job));
                   const int32_t digest = digests.intern(row.text(3, scratch));
                   const int64_t size = row.integer(4);
                   copies[frame].push_back(Copy{at->second, backup.id, &*name, digest, size});
                   backup.frames.push_back(frame);
                   backup.sizes[digest] = size;
                   const std::string_view verified_at = row.text(6, scratch);
                   // Compared as text, so the result is the latest time only while the stored
                   // times share one sortable format.
                   if (verified_at > backup.latest) backup.latest = verified_at;
                 });
  }
  // Null tells `expand` that the frame stands alone. A list that is found has at least one copy,
  // since entries are created only by appending.
  const auto copies_of = [&](int64_t frame) -> const std::vector<Copy>* {
    if (copies.empty()) return nullptr;
    const auto found = copies.find(frame);
    return found == copies.end() ? nullptr : &found->second;
  };

  // Project tallies in the order of their first frame; sorted by name below.
  struct ProjectRow {
    int64_t id;
    std::string name;
    std::string status;
  };
  std::unordered_map<int64_t, ProjectRow> project_rows;
  for (const db::Row& row : db.query("SELECT id, name, status FROM project")) {
    project_rows.emplace(row.integer(0), ProjectRow{row.integer(0), row.text(1), row.opt_text(2).value_or("")});
  }
  std::vector<ProjectTally> tallies;
  std::unordered_map<int64_t, size_t> tally_at;
  std::unordered_map<ProjectKey, KeyTally, ProjectKeyHash> keys;
  keys.reserve(raw.size());
  for (const RawFrame& frame : raw) {
    // Frames without a project, a known location or a known project row are skipped here but still
    // enter the archive totals at the end.
    if (!frame.project_id) continue;
    const auto location = location_at.find(frame.location_id);
    if (location == location_at.end()) continue;
    const auto project = project_rows.find(*frame.project_id);
    if (project == project_rows.end()) continue;
    auto at = tally_at.find(project->first);
    if (at == tally_at.end()) {
      at = tally_at.emplace(project->first, tallies.size()).first;
      ProjectTally tally;
      tally.record.project_id = project->second.id;
      tally.record.name = project->second.name;
      tally.record.status = project->second.status;
      tallies.push_back(std::move(tally));
    }
    const size_t index = at->second;
    ProjectTally& tally = tallies[index];
    const auto sums = changed_sums.find(project->first);
    const std::unordered_set<int32_t>* disqualified = sums == changed_sums.end() ? nullptr : &sums->second;
    const std::vector<Copy>* list = copies_of(frame.id);
    if (list) {
      // Repeats are removed when the backup volumes are written out below, so this loop has to
      // finish first.
      for (const Copy& copy : *list) backups[copy.backup].projects.push_back(project->first);
    }
    expand(frame, &locations[location->second].row.label, list, [&](const Expanded& row) {
      // The tally index is part of the key, so content present in two projects counts once in
      // each.
      KeyTally& key = keys[ProjectKey{index, key_of(frame.id, row.sha256)}];
      key.size = std::max(key.size, row.size);
      key.locations.add(row.location_id);
      // One changed file withdraws its digest from every usable place in this project, while the
      // places stay recorded above. A frame on location 1 with a copy on volume -77 has two usable
      // places; if its digest is disqualified it has none.
      if (row.usable && !(row.sha256 != Digests::NONE && disqualified && disqualified->contains(row.sha256))) {
        key.usable.add(row.location_id);
      }
      add_unique(tally.labels, row.label);
      add_unique(tally.locations, row.location_id);
    });
  }
  for (const auto& [at, key] : keys) {
    ProjectSafety& p = tallies[at.tally].record;
    ++p.files;
    p.bytes += key.size;
    // Files without a digest add to the file count and bytes but can never be verified, so a
    // single one keeps the project from being protected.
    if (!at.key.hashed) continue;
    ++p.hashed_files;
    if (key.usable.two()) ++p.verified_files;
    if (key.locations.two()) ++p.recorded_verified_files;
  }

  for (BackupVolume& backup : backups) {
    int64_t size = 0;
    for (const auto& [digest, bytes_of] : backup.sizes) size += bytes_of;
    // Sorts in place and counts up to the end of the unique run without erasing the rest, so the
    // lists are spent afterwards.
    const auto distinct = [](std::vector<int64_t>& ids) {
      std::sort(ids.begin(), ids.end());
      return static_cast<int64_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
    };
    out.volumes.push_back(VolumeSafety{.location_id = backup.id,
                                       .label = backup.label,
                                       .mount = backup.mount,
                                       .connected = true,
                                       .identity_matches = true,
                                       .frames = distinct(backup.frames),
                                       .projects = distinct(backup.projects),
                                       .bytes = size,
                                       .last_scanned_at = backup.latest});
  }

  // A negative id is a backup volume from the evidence and always counts as online; other ids use
  // the availability found above.
  const auto online = [&](int64_t id) {
    if (id < 0) return true;
    const auto at = location_at.find(id);
    return at != location_at.end() && locations[at->second].online;
  };
  // Sorting by exact name first settles ties for the later stable sort: `Alpha` and `alpha` fold
  // to the same text and keep this order.
  std::vector<size_t> by_name(tallies.size());
  for (size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](size_t a, size_t b) { return tallies[a].record.name < tallies[b].record.name; });
  for (const size_t i : by_name) {
    ProjectTally& tally = tallies[i];
    ProjectSafety& p = tally.record;
    std::vector<std::pair<std::string, std::string>> labels;  // case-folded, as written
    labels.reserve(tally.labels.size());
    for (const std::string* label : tally.labels) labels.emplace_back(casefold(*label), *label);
    // Sorting by the folded text brings equal labels together, so duplicates held at different
    // addresses fold into one. `Disk` and `disk` differ as written, and both stay.
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    for (auto& [folded, label] : labels) p.volumes.push_back(std::move(label));
    p.volume_ids = tally.locations;
    std::sort(p.volume_ids.begin(), p.volume_ids.end());
    p.online_volumes = std::count_if(p.volume_ids.begin(), p.volume_ids.end(), online);
    // Fewer than two places or none online is critical whatever the files say. Otherwise, 3 files
    // all hashed with 2 verified need attention, and with 3 verified the project is protected.
    if (p.online_volumes == 0 || p.volume_ids.size() < 2) {
      p.safety = std::string(CRITICAL);
    } else if (p.hashed_files == p.files && p.verified_files == p.files) {
      p.safety = std::string(PROTECTED);
    } else {
      p.safety = std::string(ATTENTION);
    }
    if (const auto found = changed_files.find(p.project_id); found != changed_files.end()) {
      p.changed_files = found->second;
    }
    // Moves the record out, so its tally must not be read after this point.
    out.projects.push_back(std::move(p));
  }
  {
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(out.projects.size());
    // Each name is folded once here instead of in every comparison. The records are moved only
    // after the sort, because the comparison still reads their verdicts.
    for (size_t i = 0; i < out.projects.size(); ++i) order.emplace_back(casefold(out.projects[i].name), i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      const int ra = rank(out.projects[a.second].safety), rb = rank(out.projects[b.second].safety);
      return ra != rb ? ra < rb : a.first < b.first;
    });
    std::vector<ProjectSafety> sorted;
    sorted.reserve(order.size());
    for (const auto& [name, i] : order) sorted.push_back(std::move(out.projects[i]));
    out.projects = std::move(sorted);
  }

  // Archive totals over every raw frame, with or without a project.
  IdentityCount identity(raw.size());
  for (const RawFrame& frame : raw) {
    // Content shared by several projects counts once here, so the project figures need not add up
    // to these totals. The label is null because it is not read.
    expand(frame, nullptr, copies_of(frame.id), [&](const Expanded& row) {
      // Uses the changed digests of all frames: a change in one project withdraws that content
      // from the archive's verified count, even where another project still counts it as verified.
      const bool cleared = row.sha256 != Digests::NONE && all_changed.contains(row.sha256);
      identity.add(key_of(frame.id, row.sha256), row.location_id, row.usable && !cleared);
    });
  }
  std::tie(out.archive_files, out.archive_verified_files) = identity.totals();
  return out;
}

}  // namespace corvane::safety
