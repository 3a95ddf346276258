-- revision: 0001
-- down_revision: None
-- message: initial catalogue
--
-- The catalogue as the program wrote it before its schema carried a version: volumes, ignored
-- paths, projects and their target aliases, equipment aliases, filter definitions, capture
-- blocks and frames.
-- A catalogue found with a frame table and no version table is taken to be exactly this.

CREATE TABLE storage_location (
	id INTEGER NOT NULL, 
	label VARCHAR NOT NULL, 
	volume_id VARCHAR NOT NULL, 
	last_known_mount VARCHAR, 
	PRIMARY KEY (id), 
	UNIQUE (volume_id)
);

CREATE TABLE ignored_path (
	id INTEGER NOT NULL, 
	storage_location_id INTEGER NOT NULL, 
	relative_path VARCHAR NOT NULL, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_ignored_path_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id)
);

CREATE TABLE project (
	id INTEGER NOT NULL, 
	name VARCHAR NOT NULL, 
	catalog_id VARCHAR, 
	common_name VARCHAR, 
	object_type VARCHAR, 
	ra FLOAT, 
	dec FLOAT, 
	status VARCHAR NOT NULL, 
	rating INTEGER, 
	notes VARCHAR, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id)
);

CREATE TABLE object_alias (
	id INTEGER NOT NULL, 
	raw_object VARCHAR NOT NULL, 
	project_id INTEGER NOT NULL, 
	PRIMARY KEY (id), 
	UNIQUE (raw_object), 
	FOREIGN KEY(project_id) REFERENCES project (id)
);

CREATE TABLE equipment_alias (
	id INTEGER NOT NULL, 
	kind VARCHAR NOT NULL, 
	raw_name VARCHAR NOT NULL, 
	canonical_name VARCHAR NOT NULL, 
	notes VARCHAR, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_equipment_alias_kind_raw UNIQUE (kind, raw_name)
);

CREATE TABLE filter_definition (
	id INTEGER NOT NULL, 
	raw_name VARCHAR NOT NULL, 
	display_name VARCHAR, 
	kind VARCHAR NOT NULL, 
	lines JSON, 
	effective_width_nm FLOAT, 
	brand VARCHAR, 
	notes VARCHAR, 
	PRIMARY KEY (id), 
	UNIQUE (raw_name)
);

CREATE TABLE session (
	id INTEGER NOT NULL, 
	project_id INTEGER, 
	session_date VARCHAR, 
	instrument VARCHAR, 
	telescope VARCHAR, 
	focal_length_mm FLOAT, 
	filter_name VARCHAR, 
	site_lat FLOAT, 
	site_lon FLOAT, 
	site_elev_m FLOAT, 
	notes VARCHAR, 
	PRIMARY KEY (id), 
	FOREIGN KEY(project_id) REFERENCES project (id)
);
CREATE INDEX ix_session_date ON session (session_date);

CREATE TABLE frame (
	id INTEGER NOT NULL, 
	session_id INTEGER, 
	project_id INTEGER, 
	storage_location_id INTEGER NOT NULL, 
	relative_path VARCHAR NOT NULL, 
	file_name VARCHAR, 
	file_size_bytes INTEGER, 
	file_hash VARCHAR, 
	file_mtime VARCHAR, 
	captured_at VARCHAR, 
	frame_type VARCHAR, 
	exposure_seconds FLOAT, 
	filter VARCHAR, 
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
	airmass FLOAT, 
	object_alt FLOAT, 
	software VARCHAR, 
	site_lat FLOAT, 
	site_lon FLOAT, 
	site_elev_m FLOAT, 
	analysis_status VARCHAR NOT NULL, 
	analysis_status_source VARCHAR, 
	analysis_status_reason VARCHAR, 
	raw_header JSON, 
	scanned_at VARCHAR, 
	created_at VARCHAR NOT NULL, 
	PRIMARY KEY (id), 
	CONSTRAINT uq_frame_location_path UNIQUE (storage_location_id, relative_path), 
	FOREIGN KEY(session_id) REFERENCES session (id), 
	FOREIGN KEY(project_id) REFERENCES project (id), 
	FOREIGN KEY(storage_location_id) REFERENCES storage_location (id)
);
CREATE INDEX ix_frame_captured_at ON frame (captured_at);
CREATE INDEX ix_frame_type ON frame (frame_type);
CREATE INDEX ix_frame_hash ON frame (file_hash);
