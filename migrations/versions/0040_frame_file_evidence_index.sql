-- revision: 0040
-- down_revision: 0039
-- message: covering indexes for the whole-archive reads of frames
--
-- The safety overview and the planner's project positions read a few columns of every frame,
-- while each frame row carries its whole header: read from the table, they cost a page for every
-- two frames. The first index holds those columns alone, in id order; checksums stay in their
-- own index, so the checksum backfill writes no second index. The second holds only frames
-- whose file was not last found present, so a rescan that finds its files again writes neither.
-- Their conditions are stated by no other query, so the planner never offers them in place of
-- another reader's index and no other read changes its plan or its row order.
CREATE INDEX ix_frame_file_evidence ON frame (id, storage_location_id, project_id, processing_origin, file_size_bytes, file_mtime, relative_path, frame_type, capture_purpose, filter, bayer_pattern, frame_ra_deg, frame_dec_deg) WHERE id IS NOT NULL;
CREATE INDEX ix_frame_not_present ON frame (id, availability_state) WHERE availability_state IS NOT NULL AND availability_state <> 'present';
