/*
 * Checks how raw_data::composition() divides files and bytes among raw frames, processed frames
 * and pipeline artifacts, first for an empty archive and then for a mix with known sums.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/raw_data.hpp"

using namespace corvane;

namespace {

using Composition = test::ArchiveTest;

TEST_F(Composition, AnEmptyArchiveIsAllZeros) {
  const auto empty = raw_data::composition(db());
  EXPECT_EQ(empty, raw_data::ArchiveComposition{});
  EXPECT_EQ(empty.total_bytes(), 0);
  // The total is 0 here, so the share has to be a plain zero and not the result of a division.
  EXPECT_EQ(empty.raw_share(), 0.0);
}

TEST_F(Composition, SplitsRawFramesProcessedFitsAndProcessingOutput) {
  // A frame without processing_origin is raw whatever its type: five rows, 100 + 200 + 50 + 25 =
  // 375 bytes. The three with an origin are processed, even the lights: 400 + 300 = 700 bytes.
  frame({.file_size_bytes = 100, .frame_type = "light"});
  frame({.file_size_bytes = 200, .frame_type = "dark"});
  frame({.file_size_bytes = 50, .frame_type = "light", .capture_purpose = "auxiliary"});
  frame({.frame_type = "flat"});  // no size: one file, no bytes
  frame({.file_size_bytes = 25});  // unknown type, still raw data
  frame({.file_size_bytes = 400, .frame_type = "master", .processing_origin = "integrated"});
  frame({.file_size_bytes = 300, .frame_type = "light", .processing_origin = "integrated"});
  frame({.frame_type = "light", .processing_origin = "edited"});
  const int64_t volume = std::get<int64_t>(*db().scalar("SELECT id FROM storage_location"));
  // One artifact with a size and one without: two files, 125 bytes.
  for (std::optional<int64_t> size : {std::optional<int64_t>(125), std::optional<int64_t>()}) {
    db::PipelineArtifact artifact{.storage_location_id = volume,
                                  .relative_path = "out/" + std::to_string(size.value_or(0)) + ".xisf",
                                  .file_size_bytes = size};
    db::insert(db(), artifact);
  }

  const auto c = raw_data::composition(db());
  EXPECT_EQ(c, (raw_data::ArchiveComposition{.raw_frames = 5,
                                             .raw_bytes = 375,
                                             .processed_frames = 3,
                                             .processed_bytes = 700,
                                             .artifact_files = 2,
                                             .artifact_bytes = 125}));
  // 375 + 700 + 125.
  EXPECT_EQ(c.total_bytes(), 1200);
  EXPECT_DOUBLE_EQ(c.raw_share(), 375.0 / 1200.0);
}

}  // namespace
