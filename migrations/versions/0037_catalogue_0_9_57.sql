-- revision: 0037
-- down_revision: 0001
-- message: catalogue of release 0.9.57
--
-- Brings the unversioned catalogue to the schema release 0.9.57 shipped: volume figures,
-- imports and their scan findings, mosaics and framing, reference data (setups, filters,
-- sites, analysis profiles), merge records, capture goals, stacking plans, calibration
-- exclusions, processing output, the backup records, task summaries and catalogue settings.
-- The frame table is rebuilt for its placement, processing and assessment columns.

-- Volume figures.
ALTER TABLE storage_location ADD COLUMN total_bytes INTEGER;
ALTER TABLE storage_location ADD COLUMN free_bytes INTEGER;
ALTER TABLE storage_location ADD COLUMN last_seen_at VARCHAR;

-- Imports and the files their scans could not read.
CREATE TABLE scan_root (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	relative_path VARCHAR NOT NULL, 
	first_scanned_at VARCHAR NOT NULL, 
	last_scanned_at VARCHAR NOT NULL, 
	scan_count INTEGER NOT NULL, 
	files_seen INTEGER NOT NULL, 
	frames_added INTEGER NOT NULL, 
	frames_updated INTEGER NOT NULL, 
	frames_unchanged INTEGER NOT NULL, 
	unreadable_files INTEGER NOT NULL, 
	artifact_files INTEGER NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_scan_root_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id)
);

CREATE TABLE scan_error (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	scan_root_id INTEGER, 
	relative_path VARCHAR NOT NULL, 
	size_bytes INTEGER, 
	error VARCHAR NOT NULL, 
	first_seen_at VARCHAR NOT NULL, 
	last_seen_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_scan_error_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id), 
	FOREIGN KEY(scan_root_id) REFERENCES scan_root (id)
);

-- Mosaics and hand-set framing.
ALTER TABLE project ADD COLUMN framing_focal_length_mm FLOAT;
ALTER TABLE project ADD COLUMN framing_rotation_deg FLOAT;
ALTER TABLE project ADD COLUMN mosaic_id INTEGER REFERENCES project (id);
CREATE INDEX ix_project_mosaic_id ON project (mosaic_id);

-- Reference data a person enters by hand.
CREATE TABLE equipment_setup (
	id INTEGER NOT NULL, 
	name VARCHAR NOT NULL, 
	camera_name VARCHAR NOT NULL, 
	telescope_name VARCHAR NOT NULL, 
	color VARCHAR NOT NULL, 
	notes VARCHAR, 
	sensor_width_px INTEGER, 
	sensor_height_px INTEGER, 
	pixel_size_um FLOAT, 
	focal_reducer FLOAT, 
	PRIMARY KEY (id), 
	UNIQUE (name)
);


CREATE TABLE observing_site (
	id INTEGER NOT NULL, 
	name VARCHAR NOT NULL, 
	latitude FLOAT NOT NULL, 
	longitude FLOAT NOT NULL, 
	elevation_m FLOAT, 
	sqm FLOAT, 
	bortle FLOAT, 
	threshold_broadband FLOAT, 
	threshold_narrowband FLOAT, 
	timezone VARCHAR, 
	color VARCHAR NOT NULL, 
	notes VARCHAR, 
	PRIMARY KEY (id), 
	UNIQUE (name)
);

CREATE TABLE analysis_profile (
	id INTEGER NOT NULL, 
	name VARCHAR NOT NULL, 
	normalized_name VARCHAR NOT NULL, 
	config JSON, 
	created_at VARCHAR NOT NULL, 
	updated_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	UNIQUE (normalized_name)
);

-- Capture blocks: filter overrides, sites, setups, night analysis and routing evidence.
ALTER TABLE session ADD COLUMN filter_override VARCHAR;
ALTER TABLE session ADD COLUMN site_id INTEGER REFERENCES observing_site (id);
ALTER TABLE session ADD COLUMN setup_id INTEGER REFERENCES equipment_setup (id);
ALTER TABLE session ADD COLUMN analysis_config JSON;
ALTER TABLE session ADD COLUMN routing_context JSON;
CREATE INDEX ix_session_setup_id ON session (setup_id);

-- Merge records, goals, stacking plans and calibration exclusions.
CREATE TABLE project_merge (
	id INTEGER NOT NULL, 
	target_id INTEGER NOT NULL, 
	source_name VARCHAR NOT NULL, 
	whole_project BOOLEAN NOT NULL, 
	source_removed BOOLEAN NOT NULL, 
	record JSON NOT NULL, 
	merged_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	FOREIGN KEY(target_id) REFERENCES project (id)
);
CREATE INDEX ix_project_merge_target_id ON project_merge (target_id);

CREATE TABLE session_merge (
	id INTEGER NOT NULL, 
	target_session_id INTEGER NOT NULL, 
	source_session_id INTEGER NOT NULL, 
	batch VARCHAR NOT NULL, 
	project_id INTEGER, 
	session_date VARCHAR, 
	instrument VARCHAR, 
	telescope VARCHAR, 
	focal_length_mm FLOAT, 
	filter_name VARCHAR, 
	record JSON NOT NULL, 
	merged_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	FOREIGN KEY(target_session_id) REFERENCES session (id)
);
CREATE INDEX ix_session_merge_target_session_id ON session_merge (target_session_id);
CREATE INDEX ix_session_merge_key ON session_merge (session_date, project_id, instrument, telescope);

CREATE TABLE capture_goal (
	id INTEGER NOT NULL, 
	project_id INTEGER NOT NULL, 
	kind VARCHAR NOT NULL, 
	label VARCHAR NOT NULL, 
	normalized_label VARCHAR NOT NULL, 
	target_seconds FLOAT NOT NULL, 
	target_frames INTEGER, 
	created_at VARCHAR NOT NULL, 
	updated_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_capture_goal_project_kind_label UNIQUE (project_id, kind, normalized_label), 
	FOREIGN KEY(project_id) REFERENCES project (id)
);
CREATE INDEX ix_capture_goal_project_id ON capture_goal (project_id);

CREATE TABLE stacking_plan (
	id INTEGER NOT NULL, 
	project_id INTEGER NOT NULL, 
	name VARCHAR NOT NULL, 
	normalized_name VARCHAR NOT NULL, 
	selection JSON NOT NULL, 
	created_at VARCHAR NOT NULL, 
	updated_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_stacking_plan_project_normalized_name UNIQUE (project_id, normalized_name), 
	FOREIGN KEY(project_id) REFERENCES project (id)
);
CREATE INDEX ix_stacking_plan_project_id ON stacking_plan (project_id);

CREATE TABLE calibration_exclusion (
	id INTEGER NOT NULL, 
	frame_type VARCHAR NOT NULL, 
	instrument VARCHAR, 
	gain FLOAT, 
	offset FLOAT, 
	set_temp_c FLOAT, 
	binning INTEGER, 
	read_mode VARCHAR, 
	exposure_seconds FLOAT NOT NULL, 
	reason VARCHAR, 
	notes VARCHAR, 
	confirmed_at VARCHAR NOT NULL, 
	PRIMARY KEY (id)
);

-- Processing output.
CREATE TABLE pipeline_artifact (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	scan_root_id INTEGER, 
	project_id INTEGER, 
	relative_path VARCHAR NOT NULL, 
	file_name VARCHAR, 
	file_size_bytes INTEGER, 
	file_mtime VARCHAR, 
	kind VARCHAR NOT NULL, 
	pipeline_stage VARCHAR, 
	config_signature VARCHAR, 
	source_frame_type VARCHAR, 
	master_frame_count INTEGER, 
	object VARCHAR, 
	described_at VARCHAR, 
	evidence JSON, 
	scanned_at VARCHAR, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_artifact_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id), 
	FOREIGN KEY(scan_root_id) REFERENCES scan_root (id), 
	FOREIGN KEY(project_id) REFERENCES project (id)
);
CREATE INDEX ix_pipeline_artifact_scan_root_id ON pipeline_artifact (scan_root_id);
CREATE INDEX ix_pipeline_artifact_project_id ON pipeline_artifact (project_id);
CREATE INDEX ix_pipeline_artifact_pipeline_stage ON pipeline_artifact (pipeline_stage);
CREATE INDEX ix_pipeline_artifact_config_signature ON pipeline_artifact (config_signature);

-- Frames: rebuilt in batch mode. Until now the filter column held the header's name, so it
-- seeds filter_header.
CREATE TABLE _new_frame (
	id INTEGER NOT NULL, 
	session_id INTEGER, 
	project_id INTEGER, 
	storage_location_id INTEGER NOT NULL, 
	scan_root_id INTEGER, 
	relative_path VARCHAR NOT NULL, 
	file_name VARCHAR, 
	file_size_bytes INTEGER, 
	file_hash VARCHAR, 
	file_mtime VARCHAR, 
	captured_at VARCHAR, 
	frame_type VARCHAR, 
	exposure_seconds FLOAT, 
	filter VARCHAR, 
	filter_header VARCHAR, 
	gain FLOAT, 
	offset FLOAT, 
	ccd_temp_c FLOAT, 
	set_temp_c FLOAT, 
	binning_x INTEGER, 
	binning_y INTEGER, 
	instrument VARCHAR, 
	telescope VARCHAR, 
	focal_length_mm FLOAT, 
	pixel_size_um FLOAT, 
	image_width INTEGER, 
	image_height INTEGER, 
	object VARCHAR, 
	frame_ra VARCHAR, 
	frame_dec VARCHAR, 
	frame_ra_deg FLOAT, 
	frame_dec_deg FLOAT, 
	airmass FLOAT, 
	object_alt FLOAT, 
	read_mode VARCHAR, 
	bayer_pattern VARCHAR, 
	software VARCHAR, 
	site_lat FLOAT, 
	site_lon FLOAT, 
	site_elev_m FLOAT, 
	processing_origin VARCHAR, 
	processing_evidence JSON, 
	analysis_status VARCHAR NOT NULL, 
	analysis_status_source VARCHAR, 
	analysis_status_reason VARCHAR, 
	analysis_detail JSON, 
	quarantined_at VARCHAR, 
	quality JSON, 
	quality_measured_at VARCHAR, 
	sky_measured JSON, 
	sky_measured_at VARCHAR, 
	raw_header JSON, 
	scanned_at VARCHAR, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_frame_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(session_id) REFERENCES session (id), 
	FOREIGN KEY(project_id) REFERENCES project (id), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id), 
	FOREIGN KEY(scan_root_id) REFERENCES scan_root (id)
);
INSERT INTO _new_frame (
	id, session_id, project_id, storage_location_id, relative_path, file_name, file_size_bytes,
	file_hash, file_mtime, captured_at, frame_type, exposure_seconds, filter, gain, offset,
	ccd_temp_c, set_temp_c, binning_x, binning_y, instrument, telescope, focal_length_mm,
	pixel_size_um, image_width, image_height, object, frame_ra, frame_dec, airmass, object_alt,
	software, site_lat, site_lon, site_elev_m, analysis_status, analysis_status_source,
	analysis_status_reason, raw_header, scanned_at, created_at, filter_header
)
SELECT
	id, session_id, project_id, storage_location_id, relative_path, file_name, file_size_bytes,
	file_hash, file_mtime, captured_at, frame_type, exposure_seconds, filter, gain, offset,
	ccd_temp_c, set_temp_c, binning_x, binning_y, instrument, telescope, focal_length_mm,
	pixel_size_um, image_width, image_height, object, frame_ra, frame_dec, airmass, object_alt,
	software, site_lat, site_lon, site_elev_m, analysis_status, analysis_status_source,
	analysis_status_reason, raw_header, scanned_at, created_at, filter
FROM frame;
DROP TABLE frame;
ALTER TABLE _new_frame RENAME TO frame;
CREATE INDEX ix_frame_scan_root_id ON frame (scan_root_id);
CREATE INDEX ix_frame_captured_at ON frame (captured_at);
CREATE INDEX ix_frame_type ON frame (frame_type);
CREATE INDEX ix_frame_hash ON frame (file_hash);
CREATE INDEX ix_frame_project_type ON frame (project_id, frame_type);
CREATE INDEX ix_frame_project_optics ON frame (project_id, frame_type, processing_origin, filter, bayer_pattern);

-- Backup records.
CREATE TABLE backup_job (
	id VARCHAR NOT NULL, 
	name VARCHAR NOT NULL, 
	root VARCHAR NOT NULL, 
	project_ids JSON, 
	include_outputs BOOLEAN NOT NULL, 
	include_catalogue BOOLEAN NOT NULL, 
	deleted_at VARCHAR, 
	speed_limit_mibps INTEGER NOT NULL, 
	PRIMARY KEY (id)
);

CREATE TABLE backup_destination (
	job_id VARCHAR NOT NULL, 
	root VARCHAR NOT NULL, 
	identity VARCHAR NOT NULL, 
	kind VARCHAR NOT NULL, 
	bound_at VARCHAR NOT NULL, 
	PRIMARY KEY (job_id), 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE CASCADE
);

CREATE TABLE backup_retention (
	job_id VARCHAR NOT NULL, 
	enabled BOOLEAN NOT NULL, 
	keep_last INTEGER NOT NULL, 
	keep_weeks INTEGER NOT NULL, 
	keep_months INTEGER NOT NULL, 
	timezone VARCHAR NOT NULL, 
	revision INTEGER NOT NULL, 
	PRIMARY KEY (job_id), 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE CASCADE
);

CREATE TABLE backup_run (
	id VARCHAR NOT NULL, 
	job_id VARCHAR, 
	name VARCHAR NOT NULL, 
	root VARCHAR NOT NULL, 
	started_at VARCHAR NOT NULL, 
	finished_at VARCHAR, 
	status VARCHAR NOT NULL, 
	inventory VARCHAR NOT NULL, 
	file_count INTEGER NOT NULL, 
	size_bytes INTEGER NOT NULL, 
	copied_files INTEGER NOT NULL, 
	error VARCHAR, 
	verified_at VARCHAR, 
	checked_at VARCHAR, 
	check_status VARCHAR, 
	check_error VARCHAR, 
	protected BOOLEAN NOT NULL, 
	PRIMARY KEY (id), 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE SET NULL
);

CREATE TABLE backup_recovery (
	id VARCHAR NOT NULL, 
	backup_id VARCHAR, 
	name VARCHAR NOT NULL, 
	source_root VARCHAR NOT NULL, 
	destination VARCHAR NOT NULL, 
	started_at VARCHAR NOT NULL, 
	finished_at VARCHAR, 
	kind VARCHAR NOT NULL, 
	mode VARCHAR NOT NULL, 
	status VARCHAR NOT NULL, 
	total_files INTEGER NOT NULL, 
	selected_files INTEGER NOT NULL, 
	copied_files INTEGER NOT NULL, 
	reused_files INTEGER NOT NULL, 
	fits_files INTEGER NOT NULL, 
	catalogue_status VARCHAR NOT NULL, 
	manifest VARCHAR NOT NULL, 
	error VARCHAR, 
	session JSON, 
	details JSON, 
	scheduled BOOLEAN NOT NULL, 
	rotation INTEGER, 
	PRIMARY KEY (id), 
	FOREIGN KEY(backup_id) REFERENCES backup_run (id) ON DELETE SET NULL
);
CREATE INDEX ix_backup_recovery_started_at ON backup_recovery (started_at);

CREATE TABLE backup_schedule (
	job_id VARCHAR NOT NULL, 
	enabled BOOLEAN NOT NULL, 
	frequency VARCHAR NOT NULL, 
	at_time VARCHAR NOT NULL, 
	weekday INTEGER NOT NULL, 
	background BOOLEAN NOT NULL, 
	last_operation_id VARCHAR, 
	last_result_reference VARCHAR, 
	check_days INTEGER NOT NULL, 
	warning_days INTEGER NOT NULL, 
	revision INTEGER NOT NULL, 
	next_backup_at VARCHAR, 
	next_check_at VARCHAR, 
	last_state VARCHAR, 
	last_action VARCHAR, 
	last_started_at VARCHAR, 
	last_finished_at VARCHAR, 
	last_error VARCHAR, 
	retry_after VARCHAR, 
	cancel_requested BOOLEAN NOT NULL, 
	activity JSON, 
	activity_at VARCHAR, 
	test_after_backup BOOLEAN NOT NULL, 
	test_days INTEGER NOT NULL, 
	test_sample_size INTEGER NOT NULL, 
	test_catalogue BOOLEAN NOT NULL, 
	test_parent VARCHAR NOT NULL, 
	next_test_at VARCHAR, 
	pending_test_id VARCHAR, 
	active_test_id VARCHAR, 
	test_sequence INTEGER NOT NULL, 
	notifications VARCHAR NOT NULL, 
	notification_language VARCHAR NOT NULL, 
	notification_key VARCHAR, 
	notification_state VARCHAR, 
	notification_error VARCHAR, 
	PRIMARY KEY (job_id), 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE CASCADE
);

CREATE TABLE backup_evidence (
	id INTEGER NOT NULL, 
	frame_id INTEGER NOT NULL, 
	job_id VARCHAR NOT NULL, 
	source VARCHAR NOT NULL, 
	target VARCHAR NOT NULL, 
	digest VARCHAR NOT NULL, 
	size_bytes INTEGER NOT NULL, 
	source_mtime_ns INTEGER NOT NULL, 
	target_mtime_ns INTEGER NOT NULL, 
	volume_id VARCHAR NOT NULL, 
	independent BOOLEAN NOT NULL, 
	verified_at VARCHAR NOT NULL, 
	valid BOOLEAN NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_backup_frame_job UNIQUE (frame_id, job_id), 
	FOREIGN KEY(frame_id) REFERENCES frame (id) ON DELETE CASCADE, 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE CASCADE
);
CREATE INDEX ix_backup_evidence_frame_id ON backup_evidence (frame_id);

-- Task summaries and catalogue settings.
CREATE TABLE task_summary (
	id VARCHAR NOT NULL, 
	owner VARCHAR NOT NULL, 
	state VARCHAR NOT NULL, 
	revision INTEGER NOT NULL, 
	created_at VARCHAR NOT NULL, 
	finished_at VARCHAR, 
	payload JSON NOT NULL, 
	PRIMARY KEY (id)
);
CREATE INDEX ix_task_summary_state ON task_summary (state);
CREATE INDEX ix_task_summary_finished_at ON task_summary (finished_at);

CREATE TABLE app_setting (
	key VARCHAR NOT NULL, 
	value JSON, 
	PRIMARY KEY (key)
);
