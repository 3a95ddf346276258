-- revision: 0039
-- down_revision: 0038
-- message: frames by type and camera with their sensor settings
--
-- The calibration pool, the light groups of the calibration coverage and the calibration of a
-- project copy read a handful of short columns of every frame of a type; the frame rows carry
-- their whole header inline, so each of those reads went through most of the table. This index
-- holds exactly the columns they read, so they are answered from it alone. No path or volume
-- column is in it: moving a file does not touch it.
CREATE INDEX ix_frame_type_rollup ON frame (frame_type, instrument, gain, offset, set_temp_c, exposure_seconds, binning_x, binning_y, read_mode, filter, session_id, project_id, telescope, processing_origin, capture_purpose, analysis_status, quarantined_at);
