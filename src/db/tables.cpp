// The declarations of every catalogue table: columns bound to record members, constraints,
// indexes and relationships. Creation order puts parents before children.

#include "db/records.hpp"

namespace corvane::db {

using namespace schema;

// Each specialisation in this file builds its table on the first call and keeps it in a
// function-local static. Later calls return the same object, and the language makes simultaneous
// first calls wait for one initialisation. Because the object never moves, the reference stays
// valid for the rest of the program, and tables() can store the address of its def.
template <>
const Table<StorageLocation>& table_of<StorageLocation>() {
  // volume_id is unique, so two locations cannot claim the same volume. The relationships name a
  // child table and the column in it that points back here: frame and scan_root are detached,
  // ignored_path and capture_purpose_rule are owned. The names are plain strings, so renaming a
  // table or column in its own declaration means changing it here as well. scan_error,
  // scan_tree_error and pipeline_artifact also refer to a location, but no relationship is
  // declared for them.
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

// The unique key joins location and path, so the same relative path can be ignored on several
// locations but only once on each. With "raw/tests" stored for location 1, adding it for location
// 2 works, while adding it again for location 1 breaks the constraint and surfaces as
// IntegrityError.
template <>
const Table<IgnoredPath>& table_of<IgnoredPath>() {
  // storage_location_id is the column that StorageLocation's owned relationship names, so the two
  // spellings must stay the same.
  static const auto t = TableBuilder<IgnoredPath>("ignored_path", "IgnoredPath")
                            .column<&IgnoredPath::id>("id", pk())
                            .column<&IgnoredPath::storage_location_id>("storage_location_id", fk("storage_location"))
                            .column<&IgnoredPath::relative_path>("relative_path")
                            .column<&IgnoredPath::created_at>("created_at", now())
                            .unique("uq_ignored_path_location_path", {"storage_location_id", "relative_path"})
                            .build();
  return t;
}

// Holds at most one rule for a path on a location. The purpose is not part of the unique key, so
// giving a path another purpose means updating its row; inserting a second one fails.
template <>
const Table<CapturePurposeRule>& table_of<CapturePurposeRule>() {
  using R = CapturePurposeRule;
  // The alias R only shortens the member pointers below; the names stored in the database are the
  // string arguments, which do not follow a renamed member.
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

// One row stands for one scanned path on one location, however often it is scanned. The unique key
// forces a repeated scan to reuse the row, so the counters and last_coverage_state live on it and
// this table holds no row per scan.
template <>
const Table<ScanRoot>& table_of<ScanRoot>() {
  using R = ScanRoot;
  // frame, pipeline_artifact, scan_error and scan_tree_error each refer to this table through
  // scan_root_id, which is why it comes before them in tables(). None of these links is declared
  // as a relationship here; the only one touching this table is on StorageLocation, which detaches
  // its scan roots.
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

// The unique key leaves out scan_root_id, so a file reached through two overlapping roots still
// has a single row. If roots "sky" and "sky/2024" both meet the same unreadable file, the second
// insert for that location and path fails, and the existing row has to be updated.
template <>
const Table<ScanError>& table_of<ScanError>() {
  using R = ScanError;
  // first_seen_at and last_seen_at are separate columns so that a row can show how long an error
  // has lasted; a writer that meets the same error again must leave the first one alone.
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

// Has the same key shape as scan_error, but constraints do not reach across tables, so one path
// may have a row in each. Unlike scan_error there is no size_bytes column here.
template <>
const Table<ScanTreeError>& table_of<ScanTreeError>() {
  using R = ScanTreeError;
  // relative_path is relative to the storage location, as the unique key shows by pairing it with
  // storage_location_id and not with scan_root_id.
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

// mosaic_id points back into this same table, so a project can belong to another project. The
// detached relationship on "project" is the other end of that link: it covers the projects whose
// mosaic_id names this one. Sessions, stacking plans, capture goals and merge records are owned
// instead, the last through target_id and not project_id.
template <>
const Table<Project>& table_of<Project>() {
  using R = Project;
  // hidden and in_statistics carry defaults in the database itself, so a row written without
  // naming them starts as hidden = 0 and in_statistics = 1. The name has no unique constraint,
  // which means that two projects can share one and lookups by name must expect more than one row.
  // object_alias, frame and pipeline_artifact refer to a project as well, without a relationship
  // declared here.
  static const auto t = TableBuilder<R>("project", "Project")
                            .column<&R::id>("id", pk())
                            .column<&R::name>("name")
                            .column<&R::catalog_id>("catalog_id")
                            .column<&R::common_name>("common_name")
                            .column<&R::object_type>("object_type")
                            .column<&R::ra>("ra")
                            .column<&R::dec>("dec")
                            .column<&R::status>("status")
                            .column<&R::rating>("rating")
                            .column<&R::notes>("notes")
                            .column<&R::framing_focal_length_mm>("framing_focal_length_mm")
                            .column<&R::framing_rotation_deg>("framing_rotation_deg")
                            .column<&R::mosaic_id>("mosaic_id", fk("project", "id", OnDelete::None, true))
                            .column<&R::hidden>("hidden", Col{.server_default = "0"})
                            .column<&R::in_statistics>("in_statistics", Col{.server_default = "1"})
                            .column<&R::created_at>("created_at", now())
                            .owns("session", "project_id")
                            .owns("stacking_plan", "project_id")
                            .owns("capture_goal", "project_id")
                            .owns("project_merge", "target_id")
                            .detaches("project", "mosaic_id")
                            .build();
  return t;
}

// raw_object is unique while project_id is not: a given object text leads to one project, but
// several texts can lead to the same one. Rows for "M31" and "M 31" may both hold project 7; a
// second row for "M31" is refused, even for another project.
template <>
const Table<ObjectAlias>& table_of<ObjectAlias>() {
  using R = ObjectAlias;
  // Project declares no relationship for this table, so the link exists only as the foreign key on
  // project_id.
  static const auto t = TableBuilder<R>("object_alias", "ObjectAlias")
                            .column<&R::id>("id", pk())
                            .column<&R::raw_object>("raw_object", unique())
                            .column<&R::project_id>("project_id", fk("project"))
                            .build();
  return t;
}

// The raw name is unique within its kind only, so the same text can be mapped once for each kind.
// Several raw names may share a canonical_name, which is how different spellings come together.
template <>
const Table<EquipmentAlias>& table_of<EquipmentAlias>() {
  using R = EquipmentAlias;
  // canonical_name is plain text with no foreign key, so changing a name elsewhere, such as in
  // equipment_setup, does not change it here.
  static const auto t = TableBuilder<R>("equipment_alias", "EquipmentAlias")
                            .column<&R::id>("id", pk())
                            .column<&R::kind>("kind")
                            .column<&R::raw_name>("raw_name")
                            .column<&R::canonical_name>("canonical_name")
                            .column<&R::notes>("notes")
                            .unique("uq_equipment_alias_kind_raw", {"kind", "raw_name"})
                            .build();
  return t;
}

// Only the name of a setup is unique. Two setups may list the same camera and telescope, for
// instance with different focal_reducer values, so a search by camera and telescope can find more
// than one.
template <>
const Table<EquipmentSetup>& table_of<EquipmentSetup>() {
  using R = EquipmentSetup;
  // Sessions refer to a setup through setup_id, not equipment_setup_id, and the detached
  // relationship must use exactly that column name. Camera and telescope are stored as names,
  // without a foreign key to another table.
  static const auto t = TableBuilder<R>("equipment_setup", "EquipmentSetup")
                            .column<&R::id>("id", pk())
                            .column<&R::name>("name", unique())
                            .column<&R::camera_name>("camera_name")
                            .column<&R::telescope_name>("telescope_name")
                            .column<&R::color>("color")
                            .column<&R::notes>("notes")
                            .column<&R::sensor_width_px>("sensor_width_px")
                            .column<&R::sensor_height_px>("sensor_height_px")
                            .column<&R::pixel_size_um>("pixel_size_um")
                            .column<&R::focal_reducer>("focal_reducer")
                            .detaches("session", "setup_id")
                            .build();
  return t;
}

// Each raw filter name has at most one definition. display_name carries no constraint, so several
// raw names can be shown under the same label.
template <>
const Table<FilterDefinition>& table_of<FilterDefinition>() {
  using R = FilterDefinition;
  // Frames and sessions keep their filter as text and have no foreign key to this table, so a
  // filter name without a definition is possible and readers must cope with finding no row.
  static const auto t = TableBuilder<R>("filter_definition", "FilterDefinition")
                            .column<&R::id>("id", pk())
                            .column<&R::raw_name>("raw_name", unique())
                            .column<&R::display_name>("display_name")
                            .column<&R::kind>("kind")
                            .column<&R::lines>("lines")
                            .column<&R::effective_width_nm>("effective_width_nm")
                            .column<&R::brand>("brand")
                            .column<&R::notes>("notes")
                            .build();
  return t;
}

// The name identifies a site; the coordinates are not constrained, so two names may stand for the
// same place.
template <>
const Table<ObservingSite>& table_of<ObservingSite>() {
  using R = ObservingSite;
  // A session refers to a site through site_id and also has its own site_lat, site_lon and
  // site_elev_m columns. Editing the coordinates here therefore leaves those on existing sessions
  // as they were. Unlike equipment_setup, this table declares no relationship to session.
  static const auto t = TableBuilder<R>("observing_site", "ObservingSite")
                            .column<&R::id>("id", pk())
                            .column<&R::name>("name", unique())
                            .column<&R::latitude>("latitude")
                            .column<&R::longitude>("longitude")
                            .column<&R::elevation_m>("elevation_m")
                            .column<&R::sqm>("sqm")
                            .column<&R::bortle>("bortle")
                            .column<&R::threshold_broadband>("threshold_broadband")
                            .column<&R::threshold_narrowband>("threshold_narrowband")
                            .column<&R::timezone>("timezone")
                            .column<&R::color>("color")
                            .column<&R::notes>("notes")
                            .build();
  return t;
}

// Uniqueness rests on normalized_name, not on name, so two spellings that normalise to the same
// text cannot both be stored.
template <>
const Table<AnalysisProfile>& table_of<AnalysisProfile>() {
  using R = AnalysisProfile;
  // Nothing in this declaration derives normalized_name from name. Code that renames a profile
  // must write both columns together, or the constraint would guard an outdated name.
  static const auto t = TableBuilder<R>("analysis_profile", "AnalysisProfile")
                            .column<&R::id>("id", pk())
                            .column<&R::name>("name")
                            .column<&R::normalized_name>("normalized_name", unique())
                            .column<&R::config>("config")
                            .column<&R::created_at>("created_at", now())
                            .column<&R::updated_at>("updated_at", now())
                            .build();
  return t;
}

// The table is called "session" although the record type is ObservingSession; foreign keys and
// relationships elsewhere must use the table name. The table comes after project, observing_site
// and equipment_setup in tables(), because it refers to all three.
template <>
const Table<ObservingSession>& table_of<ObservingSession>() {
  using R = ObservingSession;
  // There is no unique key over date, equipment and filter, so the database accepts two sessions
  // that look alike, and code that wants one per combination must search before inserting. The
  // index on session_date supports searches and sorting by night. Frames are detached through
  // session_id and not owned, so a frame is not treated as a part of its session.
  static const auto t = TableBuilder<R>("session", "ObservingSession")
                            .column<&R::id>("id", pk())
                            .column<&R::project_id>("project_id", fk("project"))
                            .column<&R::session_date>("session_date")
                            .column<&R::instrument>("instrument")
                            .column<&R::telescope>("telescope")
                            .column<&R::focal_length_mm>("focal_length_mm")
                            .column<&R::filter_name>("filter_name")
                            .column<&R::filter_override>("filter_override")
                            .column<&R::site_lat>("site_lat")
                            .column<&R::site_lon>("site_lon")
                            .column<&R::site_elev_m>("site_elev_m")
                            .column<&R::site_id>("site_id", fk("observing_site"))
                            .column<&R::setup_id>("setup_id", fk("equipment_setup", "id", OnDelete::None, true))
                            .column<&R::analysis_config>("analysis_config")
                            .column<&R::notes>("notes")
                            .column<&R::routing_context>("routing_context")
                            .index("ix_session_date", {"session_date"})
                            .detaches("frame", "session_id")
                            .build();
  return t;
}

// Project owns these rows through target_id, the project that received the merge. The other side
// is kept only as source_name, which is text without a foreign key, so the row remains valid when
// no project of that name exists any more.
template <>
const Table<ProjectMerge>& table_of<ProjectMerge>() {
  using R = ProjectMerge;
  // Neither target_id nor source_name is unique, so a project can have many merge records,
  // including several from the same source.
  static const auto t = TableBuilder<R>("project_merge", "ProjectMerge")
                            .column<&R::id>("id", pk())
                            .column<&R::target_id>("target_id", fk("project", "id", OnDelete::None, true))
                            .column<&R::source_name>("source_name")
                            .column<&R::whole_project>("whole_project")
                            .column<&R::source_removed>("source_removed")
                            .column<&R::record>("record")
                            .column<&R::merged_at>("merged_at", now())
                            .build();
  return t;
}

// Only target_session_id is a foreign key. source_session_id and project_id are plain values, so a
// row can go on naming a session or project that is no longer in its table. Code that follows them
// must allow for a missing row.
template <>
const Table<SessionMerge>& table_of<SessionMerge>() {
  using R = SessionMerge;
  // The index serves searches that fix its columns from the left: a date alone, a date with a
  // project, or all four columns. focal_length_mm and filter_name are stored but not in the index,
  // so a search using them checks them on the rows the index has found. No column besides the id
  // is unique, so such a search can return several merges for one key.
  static const auto t =
      TableBuilder<R>("session_merge", "SessionMerge")
          .column<&R::id>("id", pk())
          .column<&R::target_session_id>("target_session_id", fk("session", "id", OnDelete::None, true))
          .column<&R::source_session_id>("source_session_id")
          .column<&R::batch>("batch")
          .column<&R::project_id>("project_id")
          .column<&R::session_date>("session_date")
          .column<&R::instrument>("instrument")
          .column<&R::telescope>("telescope")
          .column<&R::focal_length_mm>("focal_length_mm")
          .column<&R::filter_name>("filter_name")
          .column<&R::record>("record")
          .column<&R::merged_at>("merged_at", now())
          .index("ix_session_merge_key", {"session_date", "project_id", "instrument", "telescope"})
          .build();
  return t;
}

// A project can hold one goal for each pair of kind and normalised label. Two labels that
// normalise to the same text collide within a kind, but the same label may be used again under
// another kind or in another project.
template <>
const Table<CaptureGoal>& table_of<CaptureGoal>() {
  using R = CaptureGoal;
  // label and normalized_label are separate columns that the writer must keep in step, as the
  // constraint sees only the second. target_seconds and target_frames are independent of each
  // other; this declaration does not demand that exactly one be set.
  static const auto t = TableBuilder<R>("capture_goal", "CaptureGoal")
                            .column<&R::id>("id", pk())
                            .column<&R::project_id>("project_id", fk("project", "id", OnDelete::None, true))
                            .column<&R::kind>("kind")
                            .column<&R::label>("label")
                            .column<&R::normalized_label>("normalized_label")
                            .column<&R::target_seconds>("target_seconds")
                            .column<&R::target_frames>("target_frames")
                            .column<&R::created_at>("created_at", now())
                            .column<&R::updated_at>("updated_at", now())
                            .unique("uq_capture_goal_project_kind_label", {"project_id", "kind", "normalized_label"})
                            .build();
  return t;
}

// Plan names are unique within a project after normalisation, so two projects can each have a plan
// called "Final" while one project cannot have two.
template <>
const Table<StackingPlan>& table_of<StackingPlan>() {
  using R = StackingPlan;
  // selection is a single column without foreign keys, so the database does not check whatever the
  // plan refers to inside it. Project owns the plans through project_id.
  static const auto t = TableBuilder<R>("stacking_plan", "StackingPlan")
                            .column<&R::id>("id", pk())
                            .column<&R::project_id>("project_id", fk("project", "id", OnDelete::None, true))
                            .column<&R::name>("name")
                            .column<&R::normalized_name>("normalized_name")
                            .column<&R::selection>("selection")
                            .column<&R::created_at>("created_at", now())
                            .column<&R::updated_at>("updated_at", now())
                            .unique("uq_stacking_plan_project_normalized_name", {"project_id", "normalized_name"})
                            .build();
  return t;
}

// An exclusion is tied to frames by values such as instrument, gain and exposure, not by a foreign
// key, so it can exist without a matching frame. There is no unique key either, and the database
// accepts the same combination twice.
template <>
const Table<CalibrationExclusion>& table_of<CalibrationExclusion>() {
  using R = CalibrationExclusion;
  // binning is one column here, whereas frame has binning_x and binning_y, so matching the two
  // tables needs a conversion and not a plain comparison of columns.
  static const auto t = TableBuilder<R>("calibration_exclusion", "CalibrationExclusion")
                            .column<&R::id>("id", pk())
                            .column<&R::frame_type>("frame_type")
                            .column<&R::instrument>("instrument")
                            .column<&R::gain>("gain")
                            .column<&R::offset>("offset")
                            .column<&R::set_temp_c>("set_temp_c")
                            .column<&R::binning>("binning")
                            .column<&R::read_mode>("read_mode")
                            .column<&R::exposure_seconds>("exposure_seconds")
                            .column<&R::reason>("reason")
                            .column<&R::notes>("notes")
                            .column<&R::confirmed_at>("confirmed_at", now())
                            .build();
  return t;
}

// One row per file, identified by location and relative path as in frame. The two tables have
// separate constraints, so the database does not prevent the same file from being recorded in
// both.
template <>
const Table<PipelineArtifact>& table_of<PipelineArtifact>() {
  using R = PipelineArtifact;
  // pipeline_stage and config_signature each have an index of their own, so a search by either one
  // does not read the whole table. The constraint is named uq_artifact_location_path, without the
  // "pipeline" of the table name, which matters to code that looks it up by name. scan_root_id and
  // project_id are foreign keys, so this table follows scan_root and project in tables().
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

// A file is identified by its location and relative path; file_hash has an index but no unique
// constraint, so copies of one file in two places are two frames. project_id is stored beside
// session_id and not reached through the session. Nothing in this declaration keeps the two in
// step, so code that moves a session to another project has to consider its frames too.
template <>
const Table<Frame>& table_of<Frame>() {
  using R = Frame;
  // The wide rollup indexes hold the columns that a summary reads as well as those it searches by.
  // When an index contains every column a query uses, SQLite can answer from the index without
  // visiting the table, whose rows also carry larger columns such as raw_header. Adding one more
  // frame column to such a query loses that benefit unless the index gets it too. Order counts as
  // well: the leading columns, such as project_id and frame_type, are those to fix by equality.
  // Each extra index also adds work to every insert.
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
          .index("ix_frame_type_rollup",
                 {"frame_type", "project_id", "instrument", "gain", "offset", "set_temp_c", "exposure_seconds",
                  "binning_x", "binning_y", "read_mode", "filter", "session_id", "telescope", "processing_origin",
                  "capture_purpose", "analysis_status", "quarantined_at"})
          .index("ix_frame_file_evidence",
                 {"id", "storage_location_id", "project_id", "processing_origin", "file_size_bytes", "file_mtime",
                  "relative_path", "frame_type", "capture_purpose", "filter", "bayer_pattern", "frame_ra_deg",
                  "frame_dec_deg"},
                 "id IS NOT NULL")
          .index("ix_frame_not_present", {"id", "availability_state"},
                 "availability_state IS NOT NULL AND availability_state <> 'present'")
          .build();
  // Three of the indexes above are partial, and SQLite uses one only when the query's own WHERE
  // clause implies the index condition. ix_frame_unreviewed needs analysis_detail IS NULL in the
  // query. ix_frame_not_present leaves out rows whose state is NULL or 'present', so it stays
  // small while few files are absent. The condition id IS NOT NULL excludes no row, since id is
  // the primary key, but it limits ix_frame_file_evidence to queries that constrain id, for
  // example with id IN (...).
  return t;
}

// deleted_at lets a job be marked as deleted while its row stays. That differs from deleting the
// row, which makes the database remove the job's destination, retention, schedule, launch checks
// and evidence, and clear job_id on its runs.
template <>
const Table<BackupJob>& table_of<BackupJob>() {
  using R = BackupJob;
  // project_ids is one column and not a link table, so the database cannot check the listed
  // projects or drop one that is deleted. Readers must allow for ids that no longer exist.
  static const auto t = TableBuilder<R>("backup_job", "BackupJob")
                            .column<&R::id>("id", pk())
                            .column<&R::name>("name")
                            .column<&R::root>("root")
                            .column<&R::project_ids>("project_ids")
                            .column<&R::include_outputs>("include_outputs")
                            .column<&R::include_catalogue>("include_catalogue")
                            .column<&R::deleted_at>("deleted_at")
                            .column<&R::speed_limit_mibps>("speed_limit_mibps")
                            .build();
  return t;
}

namespace {
// The backup tables' delete rules act inside the database, so they hold for bulk statements
// too; none of them declares a relationship on the record layer.
Col job_key() {
  // Builds a column that is both a reference to the job and a primary key. Used alone, it limits a
  // table to one row per job, and that row goes when the job row is deleted. SQLite carries out
  // such delete rules only on connections where its foreign_keys setting is on.
  Col c = fk("backup_job", "id", OnDelete::Cascade);
  // Added to the finished foreign key because one column needs both roles. backup_destination,
  // backup_retention and backup_schedule declare no other key, so without this they would have
  // none and could hold several rows for a job.
  c.primary_key = true;
  return c;
}
}  // namespace

// A job has at most one destination, as job_id is the whole primary key. Binding a job to another
// place means replacing or updating the row.
template <>
const Table<BackupDestination>& table_of<BackupDestination>() {
  using R = BackupDestination;
  // root also exists on backup_job and backup_run. These are independent columns, and a change to
  // one does not reach the others.
  static const auto t = TableBuilder<R>("backup_destination", "BackupDestination")
                            .column<&R::job_id>("job_id", job_key())
                            .column<&R::root>("root")
                            .column<&R::identity>("identity")
                            .column<&R::kind>("kind")
                            .column<&R::bound_at>("bound_at")
                            .build();
  return t;
}

// Keeps the retention rules in a row of their own, so a job may have none at all; readers must
// handle the missing row as well as a row whose enabled value is off.
template <>
const Table<BackupRetention>& table_of<BackupRetention>() {
  using R = BackupRetention;
  // The three keep_ columns are stored side by side without a rule that relates them. timezone
  // belongs to the row because where a week or month begins depends on it.
  static const auto t = TableBuilder<R>("backup_retention", "BackupRetention")
                            .column<&R::job_id>("job_id", job_key())
                            .column<&R::enabled>("enabled")
                            .column<&R::keep_last>("keep_last")
                            .column<&R::keep_weeks>("keep_weeks")
                            .column<&R::keep_months>("keep_months")
                            .column<&R::timezone>("timezone")
                            .column<&R::revision>("revision")
                            .build();
  return t;
}

// A run outlives its job: deleting the job sets job_id to NULL and does not remove the row. name
// and root are stored on the run itself, so it can still be described afterwards. Queries that
// join runs to jobs must use an outer join if they are to include such runs.
template <>
const Table<BackupRun>& table_of<BackupRun>() {
  using R = BackupRun;
  // The member is called protected_ because protected is a C++ keyword; the database column has no
  // underscore. SQL written by hand must use the column name. The check_ columns are separate from
  // status and error, so the result of a later check need not overwrite how the run itself ended.
  static const auto t = TableBuilder<R>("backup_run", "BackupRun")
                            .column<&R::id>("id", pk())
                            .column<&R::job_id>("job_id", fk("backup_job", "id", OnDelete::SetNull))
                            .column<&R::name>("name")
                            .column<&R::root>("root")
                            .column<&R::started_at>("started_at")
                            .column<&R::finished_at>("finished_at")
                            .column<&R::status>("status")
                            .column<&R::inventory>("inventory")
                            .column<&R::file_count>("file_count")
                            .column<&R::size_bytes>("size_bytes")
                            .column<&R::copied_files>("copied_files")
                            .column<&R::error>("error")
                            .column<&R::verified_at>("verified_at")
                            .column<&R::checked_at>("checked_at")
                            .column<&R::check_status>("check_status")
                            .column<&R::check_error>("check_error")
                            .column<&R::protected_>("protected")
                            .build();
  return t;
}

// Deleting a run only clears backup_id here, so the history of recoveries remains. Together with
// the rule on backup_run this means that removing a job deletes neither its runs nor their
// recoveries.
template <>
const Table<BackupRecovery>& table_of<BackupRecovery>() {
  using R = BackupRecovery;
  // name and source_root are kept on the row, which leaves a recovery readable once backup_id is
  // NULL. started_at is indexed, so listing the latest recoveries can follow the index and need
  // not sort the table. session is an ordinary column here, not a foreign key to the table of that
  // name.
  static const auto t = TableBuilder<R>("backup_recovery", "BackupRecovery")
                            .column<&R::id>("id", pk())
                            .column<&R::backup_id>("backup_id", fk("backup_run", "id", OnDelete::SetNull))
                            .column<&R::name>("name")
                            .column<&R::source_root>("source_root")
                            .column<&R::destination>("destination")
                            .column<&R::started_at>("started_at", indexed())
                            .column<&R::finished_at>("finished_at")
                            .column<&R::kind>("kind")
                            .column<&R::mode>("mode")
                            .column<&R::status>("status")
                            .column<&R::total_files>("total_files")
                            .column<&R::selected_files>("selected_files")
                            .column<&R::copied_files>("copied_files")
                            .column<&R::reused_files>("reused_files")
                            .column<&R::fits_files>("fits_files")
                            .column<&R::catalogue_status>("catalogue_status")
                            .column<&R::manifest>("manifest")
                            .column<&R::error>("error")
                            .column<&R::session>("session")
                            .column<&R::details>("details")
                            .column<&R::scheduled>("scheduled")
                            .column<&R::rotation>("rotation")
                            .build();
  return t;
}

// One row per job holds both the settings, such as frequency and at_time, and the running state,
// such as last_state, next_backup_at and cancel_requested. Code that saves settings should
// therefore write only its own columns, or it may overwrite state that changed in the meantime.
template <>
const Table<BackupSchedule>& table_of<BackupSchedule>() {
  using R = BackupSchedule;
  // last_operation_id, pending_test_id and active_test_id have no foreign keys, so the database
  // neither checks them nor clears them when the thing they name disappears. The next_ times have
  // no index; finding what is due reads the whole table, which stays small because there is at
  // most one row for each job.
  static const auto t = TableBuilder<R>("backup_schedule", "BackupSchedule")
                            .column<&R::job_id>("job_id", job_key())
                            .column<&R::enabled>("enabled")
                            .column<&R::frequency>("frequency")
                            .column<&R::at_time>("at_time")
                            .column<&R::weekday>("weekday")
                            .column<&R::background>("background")
                            .column<&R::startup_check>("startup_check")
                            .column<&R::last_operation_id>("last_operation_id")
                            .column<&R::last_launch_only>("last_launch_only")
                            .column<&R::last_result_reference>("last_result_reference")
                            .column<&R::check_days>("check_days")
                            .column<&R::warning_days>("warning_days")
                            .column<&R::revision>("revision")
                            .column<&R::next_backup_at>("next_backup_at")
                            .column<&R::next_check_at>("next_check_at")
                            .column<&R::last_state>("last_state")
                            .column<&R::last_action>("last_action")
                            .column<&R::last_started_at>("last_started_at")
                            .column<&R::last_finished_at>("last_finished_at")
                            .column<&R::last_error>("last_error")
                            .column<&R::retry_after>("retry_after")
                            .column<&R::cancel_requested>("cancel_requested")
                            .column<&R::activity>("activity")
                            .column<&R::activity_at>("activity_at")
                            .column<&R::test_after_backup>("test_after_backup")
                            .column<&R::test_days>("test_days")
                            .column<&R::test_sample_size>("test_sample_size")
                            .column<&R::test_catalogue>("test_catalogue")
                            .column<&R::test_parent>("test_parent")
                            .column<&R::next_test_at>("next_test_at")
                            .column<&R::pending_test_id>("pending_test_id")
                            .column<&R::active_test_id>("active_test_id")
                            .column<&R::test_sequence>("test_sequence")
                            .column<&R::notifications>("notifications")
                            .column<&R::notification_language>("notification_language")
                            .column<&R::notification_key>("notification_key")
                            .column<&R::notification_state>("notification_state")
                            .column<&R::notification_error>("notification_error")
                            .build();
  return t;
}

// The primary key consists of job_id and launch_id together, so a job can have many rows but only
// one for each launch. For job 3 and launch "a", a second insert fails, while job 4 with launch
// "a" or job 3 with launch "b" is accepted.
template <>
const Table<BackupLaunchCheck>& table_of<BackupLaunchCheck>() {
  using R = BackupLaunchCheck;
  // job_id comes first in the key, so SQLite can also use the key's index to find all launches of
  // one job. operation_id is a plain value without a foreign key.
  static const auto t = TableBuilder<R>("backup_launch_check", "BackupLaunchCheck")
                            .column<&R::job_id>("job_id", job_key())
                            .column<&R::launch_id>("launch_id", pk())
                            .column<&R::requested_at>("requested_at")
                            .column<&R::finished_at>("finished_at")
                            .column<&R::operation_id>("operation_id")
                            .build();
  return t;
}

// Records one result for each pair of frame and job, so verifying the same frame again for that
// job must update or replace the row. Deleting either the frame or the job removes the row inside
// the database, even when a bulk statement does the deleting.
template <>
const Table<BackupEvidence>& table_of<BackupEvidence>() {
  using R = BackupEvidence;
  // job_id uses an ordinary foreign key here and not job_key(), because a job has evidence for
  // many frames and the row needs its own id. Detaching a frame from its session or location does
  // not delete the frame, so its evidence stays; valid is a separate column by which a row can be
  // marked without being removed.
  static const auto t = TableBuilder<R>("backup_evidence", "BackupEvidence")
                            .column<&R::id>("id", pk())
                            .column<&R::frame_id>("frame_id", fk("frame", "id", OnDelete::Cascade, true))
                            .column<&R::job_id>("job_id", fk("backup_job", "id", OnDelete::Cascade))
                            .column<&R::source>("source")
                            .column<&R::target>("target")
                            .column<&R::digest>("digest")
                            .column<&R::size_bytes>("size_bytes")
                            .column<&R::source_mtime_ns>("source_mtime_ns")
                            .column<&R::target_mtime_ns>("target_mtime_ns")
                            .column<&R::volume_id>("volume_id")
                            .column<&R::independent>("independent")
                            .column<&R::verified_at>("verified_at")
                            .column<&R::valid>("valid")
                            .unique("uq_backup_frame_job", {"frame_id", "job_id"})
                            .build();
  return t;
}

// snapshots.hpp lists this table by name in SELF_WRITTEN_TABLES, so that its growth alone does not
// make a catalogue copy due. Renaming the table here without changing that list would make its new
// rows count as changes to the catalogue.
template <>
const Table<TaskSummary>& table_of<TaskSummary>() {
  // state and finished_at are indexed separately, which suits searches for tasks in one state and
  // for tasks finished before a given time. Unlike the created_at columns of the other tables,
  // this one has no now(), so the writer supplies the time.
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

// The key is the primary key, so a setting has at most one row and saving it again means an update
// or a replacing insert. A setting that was never saved has no row, and readers need their own
// default for it.
template <>
const Table<AppSetting>& table_of<AppSetting>() {
  // All settings share the one value column, so the database cannot tell what form a given key
  // expects; the code that reads a key has to know it.
  static const auto t = TableBuilder<AppSetting>("app_setting", "AppSetting")
                            .column<&AppSetting::key>("key", pk())
                            .column<&AppSetting::value>("value")
                            .build();
  return t;
}

namespace schema {

// Lists the tables in creation order. A new table needs an entry here besides its own table_of,
// placed after every table it refers to. Walking the list forwards meets parents first, and
// walking it backwards meets children first, which is the order for dropping tables or emptying
// them.
const std::vector<const TableDef*>& tables() {
  // The order follows the foreign keys: frame stands after storage_location, scan_root, project
  // and session, and backup_evidence after both frame and backup_job. The one reference that no
  // order can satisfy is project.mosaic_id, which points into its own table, so rows copied in
  // bulk there may meet a child before its parent.
  static const std::vector<const TableDef*> all = {
      &table_of<StorageLocation>().def,
      &table_of<IgnoredPath>().def,
      &table_of<CapturePurposeRule>().def,
      &table_of<ScanRoot>().def,
      &table_of<ScanError>().def,
      &table_of<ScanTreeError>().def,
      &table_of<Project>().def,
      &table_of<ObjectAlias>().def,
      &table_of<EquipmentAlias>().def,
      &table_of<EquipmentSetup>().def,
      &table_of<FilterDefinition>().def,
      &table_of<ObservingSite>().def,
      &table_of<AnalysisProfile>().def,
      &table_of<ObservingSession>().def,
      &table_of<ProjectMerge>().def,
      &table_of<SessionMerge>().def,
      &table_of<CaptureGoal>().def,
      &table_of<StackingPlan>().def,
      &table_of<CalibrationExclusion>().def,
      &table_of<PipelineArtifact>().def,
      &table_of<Frame>().def,
      &table_of<BackupJob>().def,
      &table_of<BackupDestination>().def,
      &table_of<BackupRetention>().def,
      &table_of<BackupRun>().def,
      &table_of<BackupRecovery>().def,
      &table_of<BackupSchedule>().def,
      &table_of<BackupLaunchCheck>().def,
      &table_of<BackupEvidence>().def,
      &table_of<TaskSummary>().def,
      &table_of<AppSetting>().def,
  };
  // The vector holds addresses inside the static tables and owns nothing, so callers must not
  // delete the entries.
  return all;
}

}  // namespace schema
}  // namespace corvane::db
