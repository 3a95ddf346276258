#pragma once
// One record struct per catalogue table. Members are the table's columns; a std::optional
// member allows NULL. Member initialisers are the insert defaults; an empty "now" column is
// stamped with the current time by `insert`. The declarations binding members to columns are
// in tables.cpp.

#include <cstdint>
#include <optional>
#include <string>

#include "db/crud.hpp"
#include "util/json.hpp"

namespace corvane::db {

// A volume (drive or share) that holds catalogued files.
struct StorageLocation {
  int64_t id = 0;
  std::string label;
  std::string volume_id;
  std::optional<std::string> last_known_mount;
  std::optional<int64_t> total_bytes;
  std::optional<int64_t> free_bytes;
  std::optional<std::string> last_seen_at;
  bool operator==(const StorageLocation&) const = default;
};

// A volume-relative path that scans leave alone, with everything below it.
struct IgnoredPath {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::string relative_path;
  std::string created_at;  // now
  bool operator==(const IgnoredPath&) const = default;
};

// A folder tree whose raw lights are auxiliary exposures.
struct CapturePurposeRule {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::string relative_path;
  std::string purpose;
  std::string created_at;  // now
  bool operator==(const CapturePurposeRule&) const = default;
};

// A folder the user chose for an import, with the figures of its last finished scan.
struct ScanRoot {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::string relative_path;
  std::string first_scanned_at;  // now
  std::string last_scanned_at;   // now
  int64_t scan_count = 1;
  int64_t files_seen = 0;
  int64_t frames_added = 0;
  int64_t frames_updated = 0;
  int64_t frames_unchanged = 0;
  int64_t unreadable_files = 0;
  int64_t artifact_files = 0;
  std::optional<std::string> last_coverage_state;
  bool operator==(const ScanRoot&) const = default;
};

// A file a scan failed to read.
struct ScanError {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::optional<int64_t> scan_root_id;
  std::string relative_path;
  std::optional<int64_t> size_bytes;
  std::string error;
  std::string first_seen_at;  // now
  std::string last_seen_at;   // now
  bool operator==(const ScanError&) const = default;
};

// A folder a scan failed to enter or list.
struct ScanTreeError {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::optional<int64_t> scan_root_id;
  std::string relative_path;
  std::string error;
  std::string first_seen_at;  // now
  std::string last_seen_at;   // now
  bool operator==(const ScanTreeError&) const = default;
};

// A processing-output file (stack, intermediate, preview, document); never a frame.
struct PipelineArtifact {
  int64_t id = 0;
  int64_t storage_location_id = 0;
  std::optional<int64_t> scan_root_id;
  std::optional<int64_t> project_id;
  std::string relative_path;
  std::optional<std::string> file_name;
  std::optional<int64_t> file_size_bytes;
  std::optional<std::string> file_mtime;
  std::string kind = "intermediate";
  std::optional<std::string> pipeline_stage;
  std::optional<std::string> config_signature;
  std::optional<std::string> source_frame_type;
  std::optional<int64_t> master_frame_count;
  std::optional<std::string> object;
  std::optional<std::string> described_at;
  std::optional<Json> evidence;
  std::optional<std::string> scanned_at;
  std::string created_at;  // now
  bool operator==(const PipelineArtifact&) const = default;
};

// One FITS or XISF file.
struct Frame {
  int64_t id = 0;
  std::optional<int64_t> session_id;
  std::optional<int64_t> project_id;
  int64_t storage_location_id = 0;
  std::optional<int64_t> scan_root_id;
  std::string relative_path;
  std::optional<std::string> file_name;
  std::optional<int64_t> file_size_bytes;
  std::optional<std::string> file_hash;
  std::optional<std::string> file_mtime;
  std::optional<std::string> captured_at;
  std::optional<std::string> frame_type;
  std::optional<double> exposure_seconds;
  std::optional<std::string> filter;
  std::optional<std::string> filter_header;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> ccd_temp_c;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning_x;
  std::optional<int64_t> binning_y;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<double> pixel_size_um;
  std::optional<int64_t> image_width;
  std::optional<int64_t> image_height;
  std::optional<std::string> object;
  std::optional<std::string> frame_ra;
  std::optional<std::string> frame_dec;
  std::optional<double> frame_ra_deg;
  std::optional<double> frame_dec_deg;
  std::optional<double> airmass;
  std::optional<double> object_alt;
  std::optional<std::string> read_mode;
  std::optional<std::string> bayer_pattern;
  std::optional<std::string> software;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<double> site_elev_m;
  std::optional<std::string> processing_origin;
  std::optional<Json> processing_evidence;
  std::optional<std::string> capture_purpose;
  std::optional<std::string> capture_purpose_source;
  std::string analysis_status = "included";
  std::string analysis_status_source = "auto";
  std::optional<std::string> analysis_status_reason;
  std::optional<Json> analysis_detail;
  std::optional<std::string> quarantined_at;
  std::optional<Json> quality;
  std::optional<std::string> quality_measured_at;
  std::optional<Json> sky_measured;
  std::optional<std::string> sky_measured_at;
  std::optional<Json> raw_header;
  std::optional<std::string> scanned_at;
  std::optional<std::string> availability_state;
  std::optional<std::string> availability_evidence_at;
  std::string created_at;  // now
  bool operator==(const Frame&) const = default;
};

// The durable record of one task.
struct TaskSummary {
  std::string id;
  std::string owner;
  std::string state;
  int64_t revision = 0;
  std::string created_at;
  std::optional<std::string> finished_at;
  Json payload = Json::object();
  bool operator==(const TaskSummary&) const = default;
};

// One stored setting of the catalogue.
struct AppSetting {
  std::string key;
  std::optional<Json> value;
  bool operator==(const AppSetting&) const = default;
};

}  // namespace corvane::db
