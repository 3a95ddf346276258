// The declarations of every catalogue table: columns bound to record members, constraints,
// indexes and relationships. Creation order puts parents before children.

#include "db/records.hpp"

namespace corvane::db {

using namespace schema;

template <>
const Table<StorageLocation>& table_of<StorageLocation>() {
  static const auto t = TableBuilder<StorageLocation>("storage_location", "StorageLocation")
                            .column<&StorageLocation::id>("id", pk())
                            .column<&StorageLocation::label>("label")
                            .column<&StorageLocation::volume_id>("volume_id", unique())
                            .column<&StorageLocation::last_known_mount>("last_known_mount")
                            .column<&StorageLocation::total_bytes>("total_bytes")
                            .column<&StorageLocation::free_bytes>("free_bytes")
                            .column<&StorageLocation::last_seen_at>("last_seen_at")
                            .detaches("frame", "storage_location_id")
                            .detaches("scan_root", "storage_location_id")
                            .owns("ignored_path", "storage_location_id")
                            .owns("capture_purpose_rule", "storage_location_id")
                            .build();
  return t;
}

template <>
const Table<IgnoredPath>& table_of<IgnoredPath>() {
  static const auto t = TableBuilder<IgnoredPath>("ignored_path", "IgnoredPath")
                            .column<&IgnoredPath::id>("id", pk())
                            .column<&IgnoredPath::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&IgnoredPath::relative_path>("relative_path")
                            .column<&IgnoredPath::created_at>("created_at", now())
                            .unique("uq_ignored_path_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<CapturePurposeRule>& table_of<CapturePurposeRule>() {
  using R = CapturePurposeRule;
  static const auto t = TableBuilder<R>("capture_purpose_rule", "CapturePurposeRule")
                            .column<&R::id>("id", pk())
                            .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&R::relative_path>("relative_path")
                            .column<&R::purpose>("purpose")
                            .column<&R::created_at>("created_at", now())
                            .unique("uq_capture_purpose_rule_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<ScanRoot>& table_of<ScanRoot>() {
  using R = ScanRoot;
  static const auto t = TableBuilder<R>("scan_root", "ScanRoot")
                            .column<&R::id>("id", pk())
                            .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&R::relative_path>("relative_path")
                            .column<&R::first_scanned_at>("first_scanned_at", now())
                            .column<&R::last_scanned_at>("last_scanned_at", now())
                            .column<&R::scan_count>("scan_count")
                            .column<&R::files_seen>("files_seen")
                            .column<&R::frames_added>("frames_added")
                            .column<&R::frames_updated>("frames_updated")
                            .column<&R::frames_unchanged>("frames_unchanged")
                            .column<&R::unreadable_files>("unreadable_files")
                            .column<&R::artifact_files>("artifact_files")
                            .column<&R::last_coverage_state>("last_coverage_state")
                            .unique("uq_scan_root_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<ScanError>& table_of<ScanError>() {
  using R = ScanError;
  static const auto t = TableBuilder<R>("scan_error", "ScanError")
                            .column<&R::id>("id", pk())
                            .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&R::scan_root_id>("scan_root_id", fk("scan_root"))
                            .column<&R::relative_path>("relative_path")
                            .column<&R::size_bytes>("size_bytes")
                            .column<&R::error>("error")
                            .column<&R::first_seen_at>("first_seen_at", now())
                            .column<&R::last_seen_at>("last_seen_at", now())
                            .unique("uq_scan_error_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<ScanTreeError>& table_of<ScanTreeError>() {
  using R = ScanTreeError;
  static const auto t = TableBuilder<R>("scan_tree_error", "ScanTreeError")
                            .column<&R::id>("id", pk())
                            .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&R::scan_root_id>("scan_root_id", fk("scan_root"))
                            .column<&R::relative_path>("relative_path")
                            .column<&R::error>("error")
                            .column<&R::first_seen_at>("first_seen_at", now())
                            .column<&R::last_seen_at>("last_seen_at", now())
                            .unique("uq_scan_tree_error_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<PipelineArtifact>& table_of<PipelineArtifact>() {
  using R = PipelineArtifact;
  static const auto t = TableBuilder<R>("pipeline_artifact", "PipelineArtifact")
                            .column<&R::id>("id", pk())
                            .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&R::scan_root_id>("scan_root_id", fk("scan_root", "id", OnDelete::None, true))
                            .column<&R::project_id>("project_id", fk("project", "id", OnDelete::None, true))
                            .column<&R::relative_path>("relative_path")
                            .column<&R::file_name>("file_name")
                            .column<&R::file_size_bytes>("file_size_bytes")
                            .column<&R::file_mtime>("file_mtime")
                            .column<&R::kind>("kind")
                            .column<&R::pipeline_stage>("pipeline_stage", indexed())
                            .column<&R::config_signature>("config_signature", indexed())
                            .column<&R::source_frame_type>("source_frame_type")
                            .column<&R::master_frame_count>("master_frame_count")
                            .column<&R::object>("object")
                            .column<&R::described_at>("described_at")
                            .column<&R::evidence>("evidence")
                            .column<&R::scanned_at>("scanned_at")
                            .column<&R::created_at>("created_at", now())
                            .unique("uq_artifact_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

template <>
const Table<Frame>& table_of<Frame>() {
  using R = Frame;
  static const auto t =
      TableBuilder<R>("frame", "Frame")
          .column<&R::id>("id", pk())
          .column<&R::session_id>("session_id", fk("session"))
          .column<&R::project_id>("project_id", fk("project"))
          .column<&R::storage_location_id>("storage_location_id", fk("storage_location"))
          .column<&R::scan_root_id>("scan_root_id", fk("scan_root", "id", OnDelete::None, true))
          .column<&R::relative_path>("relative_path")
          .column<&R::file_name>("file_name")
          .column<&R::file_size_bytes>("file_size_bytes")
          .column<&R::file_hash>("file_hash")
          .column<&R::file_mtime>("file_mtime")
          .column<&R::captured_at>("captured_at")
          .column<&R::frame_type>("frame_type")
          .column<&R::exposure_seconds>("exposure_seconds")
          .column<&R::filter>("filter")
          .column<&R::filter_header>("filter_header")
          .column<&R::gain>("gain")
          .column<&R::offset>("offset")
          .column<&R::ccd_temp_c>("ccd_temp_c")
          .column<&R::set_temp_c>("set_temp_c")
          .column<&R::binning_x>("binning_x")
          .column<&R::binning_y>("binning_y")
          .column<&R::instrument>("instrument")
          .column<&R::telescope>("telescope")
          .column<&R::focal_length_mm>("focal_length_mm")
          .column<&R::pixel_size_um>("pixel_size_um")
          .column<&R::image_width>("image_width")
          .column<&R::image_height>("image_height")
          .column<&R::object>("object")
          .column<&R::frame_ra>("frame_ra")
          .column<&R::frame_dec>("frame_dec")
          .column<&R::frame_ra_deg>("frame_ra_deg")
          .column<&R::frame_dec_deg>("frame_dec_deg")
          .column<&R::airmass>("airmass")
          .column<&R::object_alt>("object_alt")
          .column<&R::read_mode>("read_mode")
          .column<&R::bayer_pattern>("bayer_pattern")
          .column<&R::software>("software")
          .column<&R::site_lat>("site_lat")
          .column<&R::site_lon>("site_lon")
          .column<&R::site_elev_m>("site_elev_m")
          .column<&R::processing_origin>("processing_origin")
          .column<&R::processing_evidence>("processing_evidence")
          .column<&R::capture_purpose>("capture_purpose")
          .column<&R::capture_purpose_source>("capture_purpose_source")
          .column<&R::analysis_status>("analysis_status")
          .column<&R::analysis_status_source>("analysis_status_source")
          .column<&R::analysis_status_reason>("analysis_status_reason")
          .column<&R::analysis_detail>("analysis_detail")
          .column<&R::quarantined_at>("quarantined_at")
          .column<&R::quality>("quality")
          .column<&R::quality_measured_at>("quality_measured_at")
          .column<&R::sky_measured>("sky_measured")
          .column<&R::sky_measured_at>("sky_measured_at")
          .column<&R::raw_header>("raw_header")
          .column<&R::scanned_at>("scanned_at")
          .column<&R::availability_state>("availability_state")
          .column<&R::availability_evidence_at>("availability_evidence_at")
          .column<&R::created_at>("created_at", now())
          .unique("uq_frame_location_path", {"storage_location_id", "relative_path"})
          .index("ix_frame_captured_at", {"captured_at"})
          .index("ix_frame_type", {"frame_type"})
          .index("ix_frame_hash", {"file_hash"})
          .index("ix_frame_project_rollup",
                 {"project_id", "frame_type", "capture_purpose", "processing_origin", "session_id", "exposure_seconds",
                  "file_size_bytes", "analysis_status", "instrument", "storage_location_id"})
          .index("ix_frame_project_optics", {"project_id", "frame_type", "processing_origin", "filter", "bayer_pattern"})
          .index("ix_frame_unreviewed", {"frame_type", "processing_origin"}, "analysis_detail IS NULL")
          .index("ix_frame_session_rollup", {"session_id", "frame_type", "capture_purpose", "processing_origin", "filter",
                                             "exposure_seconds", "analysis_status", "captured_at"})
          .build();
  return t;
}

template <>
const Table<TaskSummary>& table_of<TaskSummary>() {
  static const auto t = TableBuilder<TaskSummary>("task_summary", "TaskSummary")
                            .column<&TaskSummary::id>("id", pk())
                            .column<&TaskSummary::owner>("owner")
                            .column<&TaskSummary::state>("state", indexed())
                            .column<&TaskSummary::revision>("revision")
                            .column<&TaskSummary::created_at>("created_at")
                            .column<&TaskSummary::finished_at>("finished_at", indexed())
                            .column<&TaskSummary::payload>("payload")
                            .build();
  return t;
}

template <>
const Table<AppSetting>& table_of<AppSetting>() {
  static const auto t = TableBuilder<AppSetting>("app_setting", "AppSetting")
                            .column<&AppSetting::key>("key", pk())
                            .column<&AppSetting::value>("value")
                            .build();
  return t;
}

namespace schema {

const std::vector<const TableDef*>& tables() {
  static const std::vector<const TableDef*> all = {
      &table_of<StorageLocation>().def,
      &table_of<IgnoredPath>().def,
      &table_of<CapturePurposeRule>().def,
      &table_of<ScanRoot>().def,
      &table_of<ScanError>().def,
      &table_of<ScanTreeError>().def,
      &table_of<PipelineArtifact>().def,
      &table_of<Frame>().def,
      &table_of<TaskSummary>().def,
      &table_of<AppSetting>().def,
  };
  return all;
}

}  // namespace schema
}  // namespace corvane::db
