-- revision: 0040
-- down_revision: 0039
-- message: frame indexes for the safety overview
--
-- The safety overview reads every raw frame's place, size, checksum, stored time and
-- availability, and per volume the frame count, bytes and projects. Read from the table, each
-- of those walks the whole frame row with its header; these two indexes hold just the columns
-- asked for, the second ordered by volume so the per-volume figures need no sort.

CREATE INDEX ix_frame_raw_files ON frame (id, project_id, storage_location_id, file_size_bytes, file_hash, file_mtime, availability_state, relative_path, processing_origin) WHERE processing_origin IS NULL;
CREATE INDEX ix_frame_location_figures ON frame (storage_location_id, processing_origin, project_id, file_size_bytes);
