#pragma once
// Where each catalogued file is recorded now, and which folder selections brought files in.
// The catalogue view lists every frame and processing output at its recorded place (volume plus
// relative path) with virtual folders carrying descendant totals; the import history lists one
// summary per imported folder, counting its files wherever they have moved since. The
// availability check looks on disk whether the recorded files of one scope still exist; its
// answer is held in memory only and never written back.
//
// Everything reads the caller's session on the caller's thread and writes nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::import_history {

// One imported folder.
struct ScanRootSummary {
  int64_t root_id = 0;
  int64_t location_id = 0;
  std::string relative_path;  // canonical
  std::string path;           // display path (see `display_path`)
  std::string volume;         // the location's label
  std::string first_scanned_at;
  std::string last_scanned_at;
  int64_t scan_count = 0;
  int64_t frames = 0;     // frames this import brought in, wherever they are now
  int64_t artifacts = 0;  // processing outputs likewise
  int64_t files_seen = 0;
  int64_t unreadable_files = 0;
  bool operator==(const ScanRootSummary&) const = default;
};

struct ScanCoverage {
  int64_t roots = 0;
  std::string last_scanned_at;  // empty without imports
  bool operator==(const ScanCoverage&) const = default;
};

struct CatalogLocation {
  int64_t location_id = 0;
  std::string label;
  std::string volume_id;
  std::string mount;  // the last known mount root, or empty
  std::optional<std::string> last_seen_at;

  // The file or folder a relative path names under the mount (the mount itself for the empty
  // path); nothing without a mount, or for a stored path that would leave the volume.
  std::optional<std::string> path_for(const std::string& relative_path) const;
  bool operator==(const CatalogLocation&) const = default;
};

// One frame or processing output at its recorded place.
struct CatalogItem {
  int64_t record_id = 0;
  int64_t location_id = 0;
  std::optional<int64_t> scan_root_id;
  std::optional<int64_t> project_id;  // frame: its own, else its capture block's
  std::optional<int64_t> session_id;  // frames only
  std::string relative_path;          // canonical
  std::string name;
  std::string kind;    // "frame" or "artifact"
  std::string detail;  // frame type / pipeline stage or kind, with a generic fallback
  std::string project;
  std::string session;  // the capture block's night
  std::string filter_name;
  std::optional<double> exposure_seconds;
  int64_t size_bytes = 0;
  std::optional<std::string> scanned_at;
  std::optional<std::string> frame_type;
  std::optional<std::string> processing_origin;

  std::string parent_path() const;
  bool is_processing_output() const;
  bool is_light() const;
  bool is_calibration() const;
  bool operator==(const CatalogItem&) const = default;
};

struct CatalogFolder {
  int64_t location_id = 0;
  std::string relative_path;  // "" for the volume root
  int64_t item_count = 0;     // items in it and below
  int64_t size_bytes = 0;
  std::optional<std::string> scanned_at;  // the newest among them
  bool operator==(const CatalogFolder&) const = default;
};

struct CatalogSnapshot {
  std::vector<CatalogLocation> locations;  // by label
  std::vector<CatalogFolder> folders;      // by location id, then path
  std::vector<CatalogItem> items;          // frames, then outputs, each by id
  bool operator==(const CatalogSnapshot&) const = default;
};

// The full record of one frame, for one selected row.
struct CatalogFrameDetail {
  int64_t record_id = 0;
  std::string file_name;
  std::string storage_label;
  std::string storage_mount;
  std::string relative_path;
  int64_t file_size_bytes = 0;
  std::optional<std::string> file_hash;
  std::optional<std::string> file_mtime;
  std::optional<std::string> scanned_at;
  std::optional<std::string> captured_at;
  std::optional<std::string> frame_type;
  std::optional<double> exposure_seconds;
  std::optional<std::string> filter_name;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> ccd_temp_c;
  std::optional<int64_t> binning_x;
  std::optional<int64_t> binning_y;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<double> pixel_size_um;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<std::string> project;
  std::optional<std::string> session;
  std::optional<std::string> processing_origin;
  std::optional<Json> processing_evidence;
  std::string analysis_status;
  std::string analysis_status_source;
  std::optional<std::string> analysis_status_reason;
  std::optional<Json> raw_header;

  std::optional<std::string> absolute_path() const;
  bool operator==(const CatalogFrameDetail&) const = default;
};

// The record of one processing output.
struct CatalogArtifactDetail {
  int64_t record_id = 0;
  std::string file_name;
  std::string storage_label;
  std::string storage_mount;
  std::string relative_path;
  int64_t file_size_bytes = 0;
  std::optional<std::string> file_mtime;
  std::optional<std::string> scanned_at;
  std::optional<std::string> project;
  std::string kind;
  std::optional<std::string> pipeline_stage;
  std::optional<std::string> config_signature;
  std::optional<std::string> source_frame_type;
  std::optional<int64_t> master_frame_count;
  std::optional<std::string> object_name;
  std::optional<std::string> described_at;
  std::optional<Json> evidence;

  std::optional<std::string> absolute_path() const;
  bool operator==(const CatalogArtifactDetail&) const = default;
};

struct AvailabilityEntry {
  std::string kind;  // "frame" or "artifact"
  int64_t record_id = 0;
  std::string name;
  std::optional<std::string> path;  // the place examined; none without a mount
  bool available = false;
  bool operator==(const AvailabilityEntry&) const = default;
};

struct AvailabilityResult {
  std::string checked_at;  // UTC, to the second
  std::vector<AvailabilityEntry> entries;

  int64_t available() const;
  int64_t missing() const;
  std::set<std::pair<std::string, int64_t>> missing_keys() const;
  bool operator==(const AvailabilityResult&) const = default;
};

// Exactly one of a location (with a folder of it, the volume root by default) or an import.
struct AvailabilityScope {
  std::optional<int64_t> location_id;
  std::string relative_path;
  std::optional<int64_t> root_id;
};

// (position from 1, total, item name), before each item is examined.
using AvailabilityProgress = std::function<void(int64_t, int64_t, const std::string&)>;

// The display path of an import: the mount joined with the relative path in this system's path
// form; without a mount "<label>: <relative path>".
std::string display_path(const std::optional<std::string>& mount, const std::string& label,
                         const std::string& relative_path);

// Newest scan first.
std::vector<ScanRootSummary> summaries(db::Session& db);
// Two aggregates, never the per-import counts.
ScanCoverage coverage(db::Session& db);
CatalogSnapshot catalog_snapshot(db::Session& db);
// Nothing for an unknown record or one whose location is gone.
std::optional<CatalogFrameDetail> catalog_frame_detail(db::Session& db, int64_t frame_id);
std::optional<CatalogArtifactDetail> catalog_artifact_detail(db::Session& db, int64_t artifact_id);
// Looks at every recorded file of the scope (links followed; anything that is not an existing
// regular file, or cannot be examined, counts as missing). ValueError "choose exactly one
// catalogue availability scope" unless exactly one of location and import is given.
AvailabilityResult check_availability(db::Session& db, const AvailabilityScope& scope,
                                      const AvailabilityProgress& progress = {});

}  // namespace corvane::import_history
