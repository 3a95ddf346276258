#include "domain/backup/safety.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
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

struct Location {
  db::StorageLocation row;
  bool confirmed = false;
  bool online = false;  // availability for counting
};

// One raw frame as the walk read it.
struct RawFrame {
  int64_t id = 0;
  std::optional<int64_t> project_id;
  int64_t location_id = 0;
  std::optional<std::string> sha256;
  std::optional<int64_t> size;
};

// A verified independent copy of a frame on a backup volume.
struct Copy {
  int64_t volume_id = 0;
  const std::string* job_name = nullptr;
  std::string digest;
  int64_t size = 0;
};

struct BackupVolume {
  int64_t id = 0;
  std::string label;
  std::string mount;
  std::string latest;
  std::set<int64_t> frames;
  std::set<int64_t> projects;
  std::map<std::string, int64_t> sizes;  // per digest
};

// One location of one frame after copies were expanded.
struct Expanded {
  int64_t location_id = 0;
  const std::string* label = nullptr;
  std::optional<std::string> sha256;
  int64_t size = 0;
  bool usable = false;
};

std::optional<std::string> known(std::optional<std::string> hash) {
  if (hash && hash->empty()) return std::nullopt;
  return hash;
}

// The identity key of one row: its SHA-256, else its frame.
std::string key_of(int64_t frame_id, const std::optional<std::string>& sha256) {
  return sha256 ? "h" + *sha256 : "f" + std::to_string(frame_id);
}

template <class T>
void add_unique(std::vector<T>& into, const T& value) {
  if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
}

bool exists_now(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

std::string fourth_ancestor(const std::string& target) {
  fs::path path(target);
  for (int i = 0; i < 4; ++i) path = path.parent_path();
  return path.string();
}

// The frame's source row (with the first copy's digest) and one row per copy, or the frame's own
// row when it has no copies.
template <class Emit>
void expand(const RawFrame& frame, const std::string* label,
            const std::unordered_map<int64_t, std::vector<Copy>>& copies, bool confirmed_source, bool usable,
            Emit&& emit) {
  const auto found = copies.find(frame.id);
  if (found == copies.end()) {
    emit(Expanded{frame.location_id, label, frame.sha256, frame.size.value_or(0), usable});
    return;
  }
  const std::vector<Copy>& list = found->second;
  emit(Expanded{frame.location_id, label, list.front().digest, frame.size.value_or(0), confirmed_source});
  for (const Copy& copy : list) emit(Expanded{copy.volume_id, copy.job_name, copy.digest, copy.size, true});
}

struct KeyTally {
  bool hashed = false;
  int64_t size = 0;
  std::vector<int64_t> locations;
  std::vector<int64_t> usable;
};

struct ProjectTally {
  ProjectSafety record;
  std::unordered_map<std::string, KeyTally> keys;
  std::vector<std::string> labels;
  std::vector<int64_t> locations;
};

}  // namespace

int rank(std::string_view verdict) {
  if (verdict == CRITICAL) return 0;
  if (verdict == ATTENTION) return 1;
  if (verdict == PROTECTED) return 2;
  return 3;
}

int64_t SafetyOverview::count(std::string_view verdict) const {
  return std::count_if(projects.begin(), projects.end(), [&](const ProjectSafety& p) { return p.safety == verdict; });
}

int64_t backup_volume_id(std::string_view volume_id) {
  return -static_cast<int64_t>(std::stoull(sha256_hex(volume_id).substr(0, 12), nullptr, 16));
}

std::pair<std::optional<bool>, std::optional<bool>> _availability(const db::StorageLocation& location,
                                                                   const PathExists& path_exists,
                                                                   const MountedVolumeId& mounted_volume_id) {
  if (!location.last_known_mount) return {std::nullopt, std::nullopt};
  if (!path_exists(*location.last_known_mount)) return {false, std::nullopt};
  const std::optional<std::string> mounted = mounted_volume_id(*location.last_known_mount);
  if (!mounted) return {true, std::nullopt};
  return {true, *mounted == location.volume_id};
}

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
  platform::files::Handle handle = platform::files::open_read(path);
  const platform::files::Status status = handle.status();
  if (!status.is_regular()) throw ValueError("not a regular raw file");
  char byte = 0;
  (void)handle.read(&byte, 1);
  return {static_cast<int64_t>(status.size), status.modified_ns};
}

std::pair<int64_t, int64_t> _identity_summary(const std::vector<IdentityRow>& rows) {
  struct Tally {
    bool hashed = false;
    std::vector<int64_t> usable;
  };
  std::unordered_map<std::string, Tally> keys;
  keys.reserve(rows.size());
  for (const IdentityRow& row : rows) {
    Tally& tally = keys[key_of(row.frame_id, row.sha256)];
    tally.hashed = row.sha256.has_value();
    if (row.usable) add_unique(tally.usable, row.location_id);
  }
  int64_t verified = 0;
  for (const auto& [key, tally] : keys) verified += tally.hashed && tally.usable.size() >= 2 ? 1 : 0;
  return {static_cast<int64_t>(keys.size()), verified};
}

SafetyOverview overview(db::Session& db, const Options& options) {
  const bool check = options.check_files;
  std::unique_ptr<platform::VolumeFacts> facts;
  const PathExists path_exists = options.path_exists ? options.path_exists : PathExists(exists_now);
  const MountedVolumeId mounted_volume_id =
      options.mounted_volume_id ? options.mounted_volume_id : MountedVolumeId([&facts](const std::string& mount) {
        if (!facts) facts = platform::read_volume_facts();
        return _mounted_volume_id(mount, *facts);
      });
  const FileStamp file_stamp = options.file_stamp ? options.file_stamp : FileStamp(stamp);

  SafetyOverview out;

  // Locations and their four grouped figures.
  std::vector<Location> locations;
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
  const auto grouped = [&](const query::Sql& sql) {
    std::unordered_map<int64_t, db::Value> values;
    db.each(sql.text, sql.params, [&](const db::Row& row) {
      if (!row.is_null(0)) values.emplace(row.integer(0), row[1]);
    });
    return values;
  };
  const auto frames = grouped("SELECT storage_location_id, COUNT(*) FROM frame GROUP BY storage_location_id");
  const auto projects = grouped(query::Sql("SELECT f.storage_location_id, COUNT(DISTINCT f.project_id) FROM frame AS f "
                                           "WHERE f.project_id IS NOT NULL AND ") +
                                raw_data::raw_frames_only("f") + " GROUP BY f.storage_location_id");
  const auto bytes =
      grouped("SELECT storage_location_id, COALESCE(SUM(file_size_bytes), 0) FROM frame GROUP BY storage_location_id");
  const auto scanned =
      grouped("SELECT storage_location_id, MAX(last_scanned_at) FROM scan_root GROUP BY storage_location_id");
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
    location.online = matches == false ? false : connected.value_or(false);
    location.confirmed = connected == true && matches == true;
    const int64_t id = location.row.id;
    std::optional<std::string> last_scan;
    if (const auto found = scanned.find(id); found != scanned.end()) {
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
  std::vector<RawFrame> raw;
  std::unordered_set<int64_t> confirmed_sources;
  std::unordered_set<int64_t> usable;
  struct Changed {
    int64_t frame_id;
    std::optional<int64_t> project_id;
    std::string sha256;
  };
  std::vector<Changed> changed;
  {
    const query::Sql sql = query::Sql("SELECT f.id, f.project_id, f.storage_location_id, f.relative_path, "
                                      "f.file_size_bytes, f.file_hash, f.file_mtime, f.availability_state "
                                      "FROM frame AS f WHERE ") +
                           raw_data::raw_frames_only("f") + " ORDER BY f.id";
    std::string scratch;
    db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
      RawFrame frame{.id = row.integer(0),
                     .project_id = row.is_null(1) ? std::nullopt : std::optional<int64_t>(row.integer(1)),
                     .location_id = row.integer(2),
                     .sha256 = row.is_null(5) ? std::nullopt : known(std::string(row.text(5, scratch))),
                     .size = row.is_null(4) ? std::nullopt : std::optional<int64_t>(row.integer(4))};
      const auto at = location_at.find(frame.location_id);
      const Location* location = at == location_at.end() ? nullptr : &locations[at->second];
      const bool missing = !row.is_null(7) && row.text(7, scratch) == MISSING;
      if (location && location->confirmed && !missing) {
        confirmed_sources.insert(frame.id);
        if (frame.sha256 && frame.size && !row.is_null(6)) {
          const std::string mtime(row.text(6, scratch));
          const std::optional<std::string> path =
              checksum_backfill::absolute_source(std::string(row.text(3, scratch)), location->row.last_known_mount);
          // An unreadable, vanished or odd file, a stored time that is no integer, or a stored
          // path that leaves its volume proves nothing either way.
          if (path) {
            try {
              const std::optional<long long> stored_mtime = parse_int(mtime);
              if (!stored_mtime) throw ValueError("invalid modification time");
              const auto [size, mtime_ns] = file_stamp(*path);
              if (size == *frame.size && mtime_ns == *stored_mtime) {
                usable.insert(frame.id);
              } else {
                changed.push_back(Changed{frame.id, frame.project_id, *frame.sha256});
              }
            } catch (const OSError&) {
            } catch (const ValueError&) {
            } catch (const std::system_error&) {
            }
          }
        }
      }
      raw.push_back(std::move(frame));
    });
  }

  const backup_evidence::EvidenceSummary summary =
      !check ? backup_evidence::EvidenceSummary{}
             : (options.evidence ? options.evidence(db) : backup_evidence::evidence(db));

  std::map<std::optional<int64_t>, std::unordered_set<std::string>> changed_sums;
  std::unordered_map<int64_t, int64_t> changed_files;
  std::unordered_set<std::string> all_changed;
  for (const Changed& c : changed) {
    if (summary.backed_up.contains(c.frame_id)) continue;
    changed_sums[c.project_id].insert(c.sha256);
    all_changed.insert(c.sha256);
    if (c.project_id) ++changed_files[*c.project_id];
  }

  // Verified independent copies, by evidence row id so the first job met names a volume.
  std::vector<BackupVolume> backups;
  std::unordered_map<int64_t, size_t> backup_at;
  std::unordered_set<std::string> job_names;  // elements stay put, so copies point at them
  std::unordered_map<int64_t, std::vector<Copy>> copies;
  if (check && !summary.records.empty()) {
    db.each("SELECT e.id, e.frame_id, e.target, e.digest, e.size_bytes, e.volume_id, e.verified_at, j.name "
            "FROM backup_evidence AS e JOIN backup_job AS j ON j.id = e.job_id "
            "WHERE e.valid AND e.independent ORDER BY e.id",
            {}, [&](const db::Row& row) {
              const int64_t frame = row.integer(1);
              if (!summary.records.contains(row.integer(0)) || !summary.independent.contains(frame)) return;
              const int64_t volume = backup_volume_id(row.text(5));
              const std::string verified_at = row.text(6);
              auto at = backup_at.find(volume);
              if (at == backup_at.end()) {
                at = backup_at.emplace(volume, backups.size()).first;
                backups.push_back(BackupVolume{.id = volume,
                                               .label = row.text(7),
                                               .mount = fourth_ancestor(row.text(2)),
                                               .latest = verified_at});
              }
              BackupVolume& backup = backups[at->second];
              const std::string* job = &*job_names.insert(row.text(7)).first;
              copies[frame].push_back(Copy{volume, job, row.text(3), row.integer(4)});
              backup.frames.insert(frame);
              backup.sizes[row.text(3)] = row.integer(4);
              if (verified_at > backup.latest) backup.latest = verified_at;
            });
  }

  // Project rows: by project name, then frame id.
  struct ProjectRow {
    int64_t id;
    std::string name;
    std::string status;
  };
  std::unordered_map<int64_t, ProjectRow> project_rows;
  for (const db::Row& row : db.query("SELECT id, name, status FROM project")) {
    project_rows.emplace(row.integer(0), ProjectRow{row.integer(0), row.text(1), row.opt_text(2).value_or("")});
  }
  std::vector<std::pair<const ProjectRow*, const RawFrame*>> held;
  for (const RawFrame& frame : raw) {
    if (!frame.project_id || !location_at.contains(frame.location_id)) continue;
    const auto found = project_rows.find(*frame.project_id);
    if (found != project_rows.end()) held.emplace_back(&found->second, &frame);
  }
  std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first->name < b.first->name; });

  std::vector<ProjectTally> tallies;
  std::unordered_map<int64_t, size_t> tally_at;
  static const std::unordered_set<std::string> NONE_CHANGED;
  for (const auto& [project, frame] : held) {
    auto at = tally_at.find(project->id);
    if (at == tally_at.end()) {
      at = tally_at.emplace(project->id, tallies.size()).first;
      ProjectTally tally;
      tally.record.project_id = project->id;
      tally.record.name = project->name;
      tally.record.status = project->status;
      tallies.push_back(std::move(tally));
    }
    ProjectTally& tally = tallies[at->second];
    const auto sums = changed_sums.find(project->id);
    const std::unordered_set<std::string>& disqualified = sums == changed_sums.end() ? NONE_CHANGED : sums->second;
    if (copies.contains(frame->id)) {
      for (const Copy& copy : copies.at(frame->id)) backups[backup_at.at(copy.volume_id)].projects.insert(project->id);
    }
    expand(*frame, &locations[location_at.at(frame->location_id)].row.label, copies,
           confirmed_sources.contains(frame->id), usable.contains(frame->id), [&](const Expanded& row) {
             KeyTally& key = tally.keys[key_of(frame->id, row.sha256)];
             key.hashed = row.sha256.has_value();
             key.size = std::max(key.size, row.size);
             add_unique(key.locations, row.location_id);
             if (row.usable && !(row.sha256 && disqualified.contains(*row.sha256))) add_unique(key.usable, row.location_id);
             add_unique(tally.labels, *row.label);
             add_unique(tally.locations, row.location_id);
           });
  }

  for (const BackupVolume& backup : backups) {
    int64_t size = 0;
    for (const auto& [digest, bytes_of] : backup.sizes) size += bytes_of;
    out.volumes.push_back(VolumeSafety{.location_id = backup.id,
                                       .label = backup.label,
                                       .mount = backup.mount,
                                       .connected = true,
                                       .identity_matches = true,
                                       .frames = static_cast<int64_t>(backup.frames.size()),
                                       .projects = static_cast<int64_t>(backup.projects.size()),
                                       .bytes = size,
                                       .last_scanned_at = backup.latest});
  }

  const auto online = [&](int64_t id) {
    if (id < 0) return true;
    const auto at = location_at.find(id);
    return at != location_at.end() && locations[at->second].online;
  };
  for (ProjectTally& tally : tallies) {
    ProjectSafety& p = tally.record;
    for (const auto& [key, t] : tally.keys) {
      ++p.files;
      p.bytes += t.size;
      if (!t.hashed) continue;
      ++p.hashed_files;
      if (t.usable.size() >= 2) ++p.verified_files;
      if (t.locations.size() >= 2) ++p.recorded_verified_files;
    }
    std::sort(tally.labels.begin(), tally.labels.end(), [](const std::string& a, const std::string& b) {
      const std::string fa = casefold(a), fb = casefold(b);
      return fa != fb ? fa < fb : a < b;
    });
    p.volumes = std::move(tally.labels);
    p.volume_ids = tally.locations;
    std::sort(p.volume_ids.begin(), p.volume_ids.end());
    p.online_volumes = std::count_if(p.volume_ids.begin(), p.volume_ids.end(), online);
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
    out.projects.push_back(std::move(p));
  }
  {
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(out.projects.size());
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
  std::vector<IdentityRow> identity;
  identity.reserve(raw.size());
  for (const RawFrame& frame : raw) {
    expand(frame, nullptr, copies, confirmed_sources.contains(frame.id), usable.contains(frame.id),
           [&](const Expanded& row) {
             const bool cleared = row.sha256 && all_changed.contains(*row.sha256);
             identity.push_back(IdentityRow{frame.id, row.location_id, row.sha256, row.usable && !cleared});
           });
  }
  std::tie(out.archive_files, out.archive_verified_files) = _identity_summary(identity);
  return out;
}

}  // namespace corvane::safety
