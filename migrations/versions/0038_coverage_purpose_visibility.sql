-- revision: 0038
-- down_revision: 0037
-- message: scan coverage, capture purposes, project visibility
--
-- Release 0.9.58: scans record how much of an import they covered and which folders they
-- could not list; folder rules and frames carry a capture purpose; frames record whether
-- their file was last found present; projects can be hidden and left out of the figures;
-- schedules can ask for a check at each program launch. Every frame now names who set its
-- verdict, so the frame table is rebuilt with that column NOT NULL.

-- Project visibility. Existing projects stay shown and counted: the database default fills
-- the new columns of every existing row, and of any row inserted without naming them.
ALTER TABLE project ADD COLUMN hidden BOOLEAN DEFAULT 0 NOT NULL;
ALTER TABLE project ADD COLUMN in_statistics BOOLEAN DEFAULT 1 NOT NULL;

-- Scan coverage: unknown for scans finished before this revision.
ALTER TABLE scan_root ADD COLUMN last_coverage_state VARCHAR;
CREATE TABLE scan_tree_error (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	scan_root_id INTEGER, 
	relative_path VARCHAR NOT NULL, 
	error VARCHAR NOT NULL, 
	first_seen_at VARCHAR NOT NULL, 
	last_seen_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_scan_tree_error_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id), 
	FOREIGN KEY(scan_root_id) REFERENCES scan_root (id)
);

-- Capture-purpose rules.
CREATE TABLE capture_purpose_rule (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	relative_path VARCHAR NOT NULL, 
	purpose VARCHAR NOT NULL, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_capture_purpose_rule_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id)
);

-- Frames: rebuilt in batch mode. A verdict without a recorded source was made by the
-- automatic assessment, the only kind that left it empty. The lookup by project and type is
-- replaced by the roll-up indexes and the partial index over unreviewed frames.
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
	capture_purpose VARCHAR, 
	capture_purpose_source VARCHAR, 
	analysis_status VARCHAR NOT NULL, 
	analysis_status_source VARCHAR NOT NULL, 
	analysis_status_reason VARCHAR, 
	analysis_detail JSON, 
	quarantined_at VARCHAR, 
	quality JSON, 
	quality_measured_at VARCHAR, 
	sky_measured JSON, 
	sky_measured_at VARCHAR, 
	raw_header JSON, 
	scanned_at VARCHAR, 
	availability_state VARCHAR, 
	availability_evidence_at VARCHAR, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_frame_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(session_id) REFERENCES session (id), 
	FOREIGN KEY(project_id) REFERENCES project (id), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id), 
	FOREIGN KEY(scan_root_id) REFERENCES scan_root (id)
);
INSERT INTO _new_frame (
	id, session_id, project_id, storage_location_id, scan_root_id, relative_path, file_name,
	file_size_bytes, file_hash, file_mtime, captured_at, frame_type, exposure_seconds, filter,
	filter_header, gain, offset, ccd_temp_c, set_temp_c, binning_x, binning_y, instrument,
	telescope, focal_length_mm, pixel_size_um, image_width, image_height, object, frame_ra,
	frame_dec, frame_ra_deg, frame_dec_deg, airmass, object_alt, read_mode, bayer_pattern,
	software, site_lat, site_lon, site_elev_m, processing_origin, processing_evidence,
	analysis_status, analysis_status_source, analysis_status_reason, analysis_detail,
	quarantined_at, quality, quality_measured_at, sky_measured, sky_measured_at, raw_header,
	scanned_at, created_at
)
SELECT
	id, session_id, project_id, storage_location_id, scan_root_id, relative_path, file_name,
	file_size_bytes, file_hash, file_mtime, captured_at, frame_type, exposure_seconds, filter,
	filter_header, gain, offset, ccd_temp_c, set_temp_c, binning_x, binning_y, instrument,
	telescope, focal_length_mm, pixel_size_um, image_width, image_height, object, frame_ra,
	frame_dec, frame_ra_deg, frame_dec_deg, airmass, object_alt, read_mode, bayer_pattern,
	software, site_lat, site_lon, site_elev_m, processing_origin, processing_evidence,
	analysis_status, COALESCE(analysis_status_source, 'auto'), analysis_status_reason,
	analysis_detail, quarantined_at, quality, quality_measured_at, sky_measured, sky_measured_at,
	raw_header, scanned_at, created_at
FROM frame;
DROP TABLE frame;
ALTER TABLE _new_frame RENAME TO frame;
CREATE INDEX ix_frame_scan_root_id ON frame (scan_root_id);
CREATE INDEX ix_frame_captured_at ON frame (captured_at);
CREATE INDEX ix_frame_type ON frame (frame_type);
CREATE INDEX ix_frame_hash ON frame (file_hash);
CREATE INDEX ix_frame_project_rollup ON frame (project_id, frame_type, capture_purpose, processing_origin, session_id, exposure_seconds, file_size_bytes, analysis_status, instrument, storage_location_id);
CREATE INDEX ix_frame_project_optics ON frame (project_id, frame_type, processing_origin, filter, bayer_pattern);
CREATE INDEX ix_frame_unreviewed ON frame (frame_type, processing_origin) WHERE analysis_detail IS NULL;
CREATE INDEX ix_frame_session_rollup ON frame (session_id, frame_type, capture_purpose, processing_origin, filter, exposure_seconds, analysis_status, captured_at);

-- Backup schedules: rebuilt in batch mode for the launch-check settings, which every schedule
-- holds (checks on the schedule only, as before).
CREATE TABLE _new_backup_schedule (
	job_id VARCHAR NOT NULL, 
	enabled BOOLEAN NOT NULL, 
	frequency VARCHAR NOT NULL, 
	at_time VARCHAR NOT NULL, 
	weekday INTEGER NOT NULL, 
	background BOOLEAN NOT NULL, 
	startup_check VARCHAR NOT NULL, 
	last_operation_id VARCHAR, 
	last_launch_only BOOLEAN NOT NULL, 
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
INSERT INTO _new_backup_schedule (
	job_id, enabled, frequency, at_time, weekday, background, last_operation_id,
	last_result_reference, check_days, warning_days, revision, next_backup_at, next_check_at,
	last_state, last_action, last_started_at, last_finished_at, last_error, retry_after,
	cancel_requested, activity, activity_at, test_after_backup, test_days, test_sample_size,
	test_catalogue, test_parent, next_test_at, pending_test_id, active_test_id, test_sequence,
	notifications, notification_language, notification_key, notification_state,
	notification_error, startup_check, last_launch_only
)
SELECT
	job_id, enabled, frequency, at_time, weekday, background, last_operation_id,
	last_result_reference, check_days, warning_days, revision, next_backup_at, next_check_at,
	last_state, last_action, last_started_at, last_finished_at, last_error, retry_after,
	cancel_requested, activity, activity_at, test_after_backup, test_days, test_sample_size,
	test_catalogue, test_parent, next_test_at, pending_test_id, active_test_id, test_sequence,
	notifications, notification_language, notification_key, notification_state,
	notification_error, 'schedule', 0
FROM backup_schedule;
DROP TABLE backup_schedule;
ALTER TABLE _new_backup_schedule RENAME TO backup_schedule;

-- Launch-check requests.
CREATE TABLE backup_launch_check (
	job_id VARCHAR NOT NULL, 
	launch_id VARCHAR NOT NULL, 
	requested_at VARCHAR NOT NULL, 
	finished_at VARCHAR, 
	operation_id VARCHAR, 
	PRIMARY KEY (job_id, launch_id), 
	FOREIGN KEY(job_id) REFERENCES backup_job (id) ON DELETE CASCADE
);
