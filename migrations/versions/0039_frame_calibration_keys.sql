-- revision: 0039
-- down_revision: 0038
-- message: index over the calibration keys of frames
--
-- The Calibration workspace groups every raw light and every calibration frame by its sensor
-- state each time it opens. Read from the frame rows, which carry their whole header, that
-- costs a page per row or two; this index holds every column those reads need, so they never
-- touch the rows. Project id comes third so a project's lights are found through it.
CREATE INDEX ix_frame_calibration_keys ON frame (frame_type, processing_origin, project_id, session_id, capture_purpose, instrument, telescope, filter, read_mode, gain, offset, set_temp_c, exposure_seconds, binning_x, binning_y, analysis_status, quarantined_at);
