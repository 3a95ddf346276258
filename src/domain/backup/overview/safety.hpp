#pragma once
// How well each project's raw data is protected, and which volumes can be reached now. A copy
// counts only where the data proves it: one SHA-256 at two confirmed locations whose files still
// carry their recorded size and time, or a verified independent copy of the backup engine. Apart
// from one byte per file no content is read, so this vouches for availability and recorded
// identity, not for integrity.
//
// Read-only in the caller's session; nothing is kept between calls. The file pass costs one open,
// status and one-byte read per hashed raw frame on a confirmed volume, so callers that need only
// names, sizes and volumes pass `check_files` false and touch no file at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/file_facts.hpp"
#include "domain/backup/repository/evidence.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::safety {

inline constexpr std::string_view CRITICAL = "critical";
inline constexpr std::string_view ATTENTION = "attention";
inline constexpr std::string_view PROTECTED = "protected";
// critical 0, attention 1, protected 2; anything else after them.
int rank(std::string_view verdict);

// One catalogue volume, or one backup volume (negative id, derived from its identity).
struct VolumeSafety {
  int64_t location_id = 0;
  std::string label;
  std::optional<std::string> mount;
  std::optional<bool> connected;
  std::optional<bool> identity_matches;
  int64_t frames = 0;
  int64_t projects = 0;
  int64_t bytes = 0;
  std::optional<int64_t> total_bytes;
  std::optional<int64_t> free_bytes;
  std::optional<std::string> last_scanned_at;
  bool operator==(const VolumeSafety&) const = default;
};

// One project that holds raw frames.
struct ProjectSafety {
  int64_t project_id = 0;
  std::string name;
  std::string status;
  int64_t files = 0;   // by identity key: the SHA-256, else the frame
  int64_t bytes = 0;
  std::vector<std::string> volumes;  // labels, by case-folded text
  int64_t online_volumes = 0;
  int64_t hashed_files = 0;
  int64_t verified_files = 0;
  std::string safety;
  std::vector<int64_t> volume_ids;  // ascending: backup volumes first
  int64_t recorded_verified_files = 0;
  int64_t changed_files = 0;

  int64_t volume_count() const {
    return static_cast<int64_t>(volume_ids.empty() ? volumes.size() : volume_ids.size());
  }
  bool operator==(const ProjectSafety&) const = default;
};

struct SafetyOverview {
  std::vector<VolumeSafety> volumes;    // catalogue volumes by label, then backup volumes as met
  std::vector<ProjectSafety> projects;  // by verdict rank, then case-folded name
  int64_t archive_files = 0;
  int64_t archive_verified_files = 0;

  int64_t protected_projects() const { return count(PROTECTED); }
  int64_t attention_projects() const { return count(ATTENTION); }
  int64_t critical_projects() const { return count(CRITICAL); }
  int64_t files() const { return archive_files; }
  int64_t verified_files() const { return archive_verified_files; }
  bool operator==(const SafetyOverview&) const = default;

 private:
  int64_t count(std::string_view verdict) const;
};

using PathExists = std::function<bool(const std::string&)>;
using MountedVolumeId = std::function<std::optional<std::string>(const std::string&)>;
// (size in bytes, modification time in nanoseconds); an OSError or ValueError drops the frame.
using FileStamp = std::function<std::pair<int64_t, int64_t>(const std::string&)>;
using Evidence = std::function<backup_evidence::EvidenceSummary(db::Session&)>;

// Every member replaces a default when set; pass by name.
struct Options {
  PathExists path_exists;              // default: exists as a file or folder
  MountedVolumeId mounted_volume_id;   // default: `_mounted_volume_id` over one facts snapshot
  FileStamp file_stamp;                // default: `stamp`
  bool check_files = true;             // false: no file, no drive, no evidence; all "critical"
  Evidence evidence;                   // default: the backup engine's `evidence`
};

SafetyOverview overview(db::Session& db, const Options& options = {});

// (connected, identity_matches) of one catalogue location.
std::pair<std::optional<bool>, std::optional<bool>> _availability(const db::StorageLocation& location,
                                                                   const PathExists& path_exists,
                                                                   const MountedVolumeId& mounted_volume_id);

// The identity the scan derives now for the volume mounted at `mount`, and a file's stamp: the
// file facts the helper answers too.
inline std::optional<std::string> _mounted_volume_id(const std::string& mount) {
  return file_facts::mounted_volume_id(mount);
}
inline std::optional<std::string> _mounted_volume_id(const std::string& mount, platform::VolumeFacts& facts) {
  return file_facts::mounted_volume_id(mount, facts);
}
using file_facts::stamp;

// One location of one file for the counts: none for `sha256` means the frame is its own key.
struct IdentityRow {
  int64_t frame_id = 0;
  int64_t location_id = 0;
  std::optional<std::string> sha256;
  bool usable = false;
};
// (files, verified files): keys, and hashed keys with two or more usable locations.
std::pair<int64_t, int64_t> _identity_summary(const std::vector<IdentityRow>& rows);

// The location id of a backup volume: minus the first 12 hex digits of the SHA-256 of its
// identity text.
int64_t backup_volume_id(std::string_view volume_id);

}  // namespace corvane::safety
