#pragma once
// One record struct per catalogue table, in creation order (parents before children). Members
// are the table's columns in column order; a std::optional member allows NULL. Member
// initialisers are the insert defaults; an empty "now" column is stamped with the current time
// by `insert`. Members whose column has no default start zero or empty only so that no record
// is indeterminate: their writers set them (a required JSON member left null is refused by the
// NOT NULL rule). The declarations binding members to columns are in tables.cpp.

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

// An imaging target that frames are collected for; a mosaic is a project its panels name.
struct Project {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> catalog_id;
  std::optional<std::string> common_name;
  std::optional<std::string> object_type;
  std::optional<double> ra;
  std::optional<double> dec;
  std::string status = "active";
  std::optional<int64_t> rating;
  std::optional<std::string> notes;
  std::optional<double> framing_focal_length_mm;
  std::optional<double> framing_rotation_deg;
  std::optional<int64_t> mosaic_id;
  bool hidden = false;         // database default 0 as well
  bool in_statistics = true;   // database default 1 as well
  std::string created_at;      // now
  bool operator==(const Project&) const = default;
};

// Which raw header target string is filed under which project.
struct ObjectAlias {
  int64_t id = 0;
  std::string raw_object;
  int64_t project_id = 0;
  bool operator==(const ObjectAlias&) const = default;
};

// The confirmed proper name of one raw equipment string from the headers.
struct EquipmentAlias {
  int64_t id = 0;
  std::string kind;
  std::string raw_name;
  std::string canonical_name;
  std::optional<std::string> notes;
  bool operator==(const EquipmentAlias&) const = default;
};

// A named imaging rig of one camera and one telescope or lens.
struct EquipmentSetup {
  int64_t id = 0;
  std::string name;
  std::string camera_name;
  std::string telescope_name;
  std::string color = "#8b6fcf";
  std::optional<std::string> notes;
  std::optional<int64_t> sensor_width_px;
  std::optional<int64_t> sensor_height_px;
  std::optional<double> pixel_size_um;
  std::optional<double> focal_reducer;
  bool operator==(const EquipmentSetup&) const = default;
};

// The meaning of a filter name found in the headers, entered once by a person.
struct FilterDefinition {
  int64_t id = 0;
  std::string raw_name;
  std::optional<std::string> display_name;
  std::string kind = "unassigned";
  std::optional<Json> lines;
  std::optional<double> effective_width_nm;
  std::optional<std::string> brand;
  std::optional<std::string> notes;
  // The filter has been described.
  bool assigned() const { return kind != "unassigned"; }
  bool operator==(const FilterDefinition&) const = default;
};

// A place frames were taken from and how dark its sky is.
struct ObservingSite {
  int64_t id = 0;
  std::string name;
  double latitude = 0.0;
  double longitude = 0.0;
  std::optional<double> elevation_m;
  std::optional<double> sqm;
  std::optional<double> bortle;
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  std::optional<std::string> timezone;
  std::string color = "#4f8fda";
  std::optional<std::string> notes;
  bool operator==(const ObservingSite&) const = default;
};

// A night-analysis configuration kept under a name for reuse (copied, never referred to).
struct AnalysisProfile {
  int64_t id = 0;
  std::string name;
  std::string normalized_name;
  std::optional<Json> config;
  std::string created_at;  // now
  std::string updated_at;  // now
  bool operator==(const AnalysisProfile&) const = default;
};

// One capture block: one target on one night with one equipment signature and one filter
// (table `session`).
struct ObservingSession {
  int64_t id = 0;
  std::optional<int64_t> project_id;
  std::optional<std::string> session_date;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> filter_name;
  std::optional<std::string> filter_override;
  std::optional<double> site_lat;
  std::optional<double> site_lon;
  std::optional<double> site_elev_m;
  std::optional<int64_t> site_id;
  std::optional<int64_t> setup_id;
  std::optional<Json> analysis_config;
  std::optional<std::string> notes;
  std::optional<Json> routing_context;
  bool operator==(const ObservingSession&) const = default;
};

// What one project merge moved, so it can be taken apart again.
struct ProjectMerge {
  int64_t id = 0;
  int64_t target_id = 0;
  std::string source_name;
  bool whole_project = true;
  bool source_removed = true;
  Json record;
  std::string merged_at;  // now
  bool operator==(const ProjectMerge&) const = default;
};

// One source session merged into a target session, kept for undo and for routing later scans.
struct SessionMerge {
  int64_t id = 0;
  int64_t target_session_id = 0;
  int64_t source_session_id = 0;
  std::string batch;
  std::optional<int64_t> project_id;
  std::optional<std::string> session_date;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> filter_name;
  Json record;
  std::string merged_at;  // now
  bool operator==(const SessionMerge&) const = default;
};

// An integration goal for one signal or filter of a project.
struct CaptureGoal {
  int64_t id = 0;
  int64_t project_id = 0;
  std::string kind;
  std::string label;
  std::string normalized_label;
  double target_seconds = 0.0;
  std::optional<int64_t> target_frames;
  std::string created_at;  // now
  std::string updated_at;  // now
  bool operator==(const CaptureGoal&) const = default;
};

// A named, reproducible selection of stacking-ready frames of one project.
struct StackingPlan {
  int64_t id = 0;
  int64_t project_id = 0;
  std::string name;
  std::string normalized_name;
  Json selection;
  std::string created_at;  // now
  std::string updated_at;  // now
  bool operator==(const StackingPlan&) const = default;
};

// A calibration series a person confirmed is not what it claims to be, named by its key.
struct CalibrationExclusion {
  int64_t id = 0;
  std::string frame_type;
  std::optional<std::string> instrument;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;
  std::optional<std::string> read_mode;
  double exposure_seconds = 0.0;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::string confirmed_at;  // now
  bool operator==(const CalibrationExclusion&) const = default;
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

// A reusable backup selection and its destination.
struct BackupJob {
  std::string id;
  std::string name;
  std::string root;
  std::optional<Json> project_ids;
  bool include_outputs = false;
  bool include_catalogue = true;
  std::optional<std::string> deleted_at;
  int64_t speed_limit_mibps = 0;
  bool operator==(const BackupJob&) const = default;
};

// The file-system identity that was reviewed and bound to a job's destination.
struct BackupDestination {
  std::string job_id;
  std::string root;
  std::string identity;
  std::string kind;
  std::string bound_at;
  bool operator==(const BackupDestination&) const = default;
};

// A job's reviewed retention rule; never a permission to remove versions unattended.
struct BackupRetention {
  std::string job_id;
  bool enabled = false;
  int64_t keep_last = 7;
  int64_t keep_weeks = 4;
  int64_t keep_months = 12;
  std::string timezone = "UTC";
  int64_t revision = 0;
  bool operator==(const BackupRetention&) const = default;
};

// One backup version in the local index.
struct BackupRun {
  std::string id;
  std::optional<std::string> job_id;
  std::string name;
  std::string root;
  std::string started_at;
  std::optional<std::string> finished_at;
  std::string status = "running";
  std::string inventory;
  int64_t file_count = 0;
  int64_t size_bytes = 0;
  int64_t copied_files = 0;
  std::optional<std::string> error;
  std::optional<std::string> verified_at;
  std::optional<std::string> checked_at;
  std::optional<std::string> check_status;
  std::optional<std::string> check_error;
  bool protected_ = false;  // column `protected` (a C++ keyword)
  bool operator==(const BackupRun&) const = default;
};

// The history of real recoveries and of isolated recovery tests.
struct BackupRecovery {
  std::string id;
  std::optional<std::string> backup_id;
  std::string name;
  std::string source_root;
  std::string destination;
  std::string started_at;
  std::optional<std::string> finished_at;
  std::string kind = "recovery";
  std::string mode = "selected";
  std::string status = "running";
  int64_t total_files = 0;
  int64_t selected_files = 0;
  int64_t copied_files = 0;
  int64_t reused_files = 0;
  int64_t fits_files = 0;
  std::string catalogue_status = "skipped";
  std::string manifest;
  std::optional<std::string> error;
  std::optional<Json> session;
  std::optional<Json> details;
  bool scheduled = false;
  std::optional<int64_t> rotation;
  bool operator==(const BackupRecovery&) const = default;
};

// A job's opt-in automation and the durable results of its scheduled actions.
struct BackupSchedule {
  std::string job_id;
  bool enabled = false;
  std::string frequency = "daily";
  std::string at_time = "22:00";
  int64_t weekday = 0;
  bool background = false;
  std::string startup_check = "schedule";
  std::optional<std::string> last_operation_id;
  bool last_launch_only = false;
  std::optional<std::string> last_result_reference;
  int64_t check_days = 0;
  int64_t warning_days = 7;
  int64_t revision = 0;
  std::optional<std::string> next_backup_at;
  std::optional<std::string> next_check_at;
  std::optional<std::string> last_state;
  std::optional<std::string> last_action;
  std::optional<std::string> last_started_at;
  std::optional<std::string> last_finished_at;
  std::optional<std::string> last_error;
  std::optional<std::string> retry_after;
  bool cancel_requested = false;
  std::optional<Json> activity;
  std::optional<std::string> activity_at;
  bool test_after_backup = false;
  int64_t test_days = 0;
  int64_t test_sample_size = 20;
  bool test_catalogue = true;
  std::string test_parent;
  std::optional<std::string> next_test_at;
  std::optional<std::string> pending_test_id;
  std::optional<std::string> active_test_id;
  int64_t test_sequence = 0;
  std::string notifications = "off";
  std::string notification_language = "de";
  std::optional<std::string> notification_key;
  std::optional<std::string> notification_state;
  std::optional<std::string> notification_error;
  bool operator==(const BackupSchedule&) const = default;
};

// A start-up check request shared between processes, consumed by the schedule's owner.
struct BackupLaunchCheck {
  std::string job_id;
  std::string launch_id;
  std::string requested_at;
  std::optional<std::string> finished_at;
  std::optional<std::string> operation_id;
  bool operator==(const BackupLaunchCheck&) const = default;
};

// The latest verified copy of one frame for one job.
struct BackupEvidence {
  int64_t id = 0;
  int64_t frame_id = 0;
  std::string job_id;
  std::string source;
  std::string target;
  std::string digest;
  int64_t size_bytes = 0;
  int64_t source_mtime_ns = 0;
  int64_t target_mtime_ns = 0;
  std::string volume_id;
  bool independent = false;
  std::string verified_at;
  bool valid = true;
  bool operator==(const BackupEvidence&) const = default;
};

// The durable record of one task.
struct TaskSummary {
  std::string id;
  std::string owner;
  std::string state;
  int64_t revision = 0;
  std::string created_at;
  std::optional<std::string> finished_at;
  Json payload;
  bool operator==(const TaskSummary&) const = default;
};

// One stored setting of the catalogue.
struct AppSetting {
  std::string key;
  std::optional<Json> value;
  bool operator==(const AppSetting&) const = default;
};

}  // namespace corvane::db
