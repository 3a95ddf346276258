#pragma once
// The scan's call into the grouping of capture blocks: dark flats told from darks, and the
// written frames attached to sessions, projects and object aliases. Runs on the scan's thread
// inside its session; flushes, never commits.

#include <cstdint>
#include <span>

#include "db/session.hpp"
#include "domain/headers/fits_reader.hpp"

namespace corvane::scan_links {

// Darks that are really dark flats of the batch become "dark_flat"; the number changed.
int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records);

struct AttachCounts {
  int64_t sessions_created = 0;
  int64_t projects_created = 0;
};
// One frame the scan wrote, with the id of its row.
struct WrittenFrame {
  int64_t frame_id = 0;
  const fits_reader::FrameMetadata* metadata = nullptr;
};
// Groups the written frames into capture blocks and files them under sessions and projects.
AttachCounts attach(db::Session& session, std::span<const WrittenFrame> frames);

}  // namespace corvane::scan_links
