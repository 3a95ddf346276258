-- revision: 0040
-- down_revision: 0038
-- message: covering index for the whole-archive reads of frames
--
-- The safety overview and the planner's project positions read a few columns of every frame,
-- while each frame row carries its whole header: read from the table, they cost a page for every
-- two frames. This index holds those columns alone, in id order. Its condition is true of every
-- row but stated by no other query, so the planner never offers it in place of another
-- reader's index and no other read changes its plan or its row order; the two readers name it.
CREATE INDEX ix_frame_file_evidence ON frame (id, storage_location_id, project_id, processing_origin, file_size_bytes, file_hash, file_mtime, availability_state, relative_path, frame_type, capture_purpose, filter, bayer_pattern, frame_ra_deg, frame_dec_deg) WHERE id IS NOT NULL;
