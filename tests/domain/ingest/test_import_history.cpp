/*
 * Seeds volumes, import roots, frames and artifacts through the fixture's helpers and checks what
 * the import history queries return for them. The tests share nothing but the fixture's db(), so
 * the rows seeded in a test are the whole catalogue its expectations count. The snapshot, summary,
 * coverage and detail tests need rows only, and mounts such as /mnt/a are plain strings there. The
 * availability tests also create real files below a mount folder, because that check compares the
 * catalogue with the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "domain/ingest/import_fixture.hpp"
#include "domain/ingest/import_history.hpp"
#include "support/errors.hpp"

using namespace corvane;
using import_history::AvailabilityScope;
using import_history::CatalogFolder;

namespace {

namespace fs = std::filesystem;

using History = test::ImportTest;

TEST_F(History, AnEmptyCatalogueHasNothing) {
  const auto view = import_history::catalog_snapshot(db());
  EXPECT_TRUE(view.locations.empty());
  EXPECT_TRUE(view.folders.empty());
  EXPECT_TRUE(view.items.empty());
  EXPECT_EQ(import_history::coverage(db()), (import_history::ScanCoverage{0, ""}));
  EXPECT_TRUE(import_history::summaries(db()).empty());
}

// Totals roll up from each file to every folder above it, including the volume root, whose path is
// the empty string. The 100-byte file counts in "a/b", "a" and "", the 50-byte one in "a" and "",
// which gives 150 for both upper folders and 100 for "a/b". The date is the latest one found below
// the folder, and a parent comes before its children.
TEST_F(History, FoldersCarryTheirDescendantsTotals) {
  const int64_t disk = volume("Disk", "fsuuid-a", "/mnt/a");
  frame({.storage_location_id = disk,
         .relative_path = "a/b/c.fits",
         .file_size_bytes = 100,
         .scanned_at = "2024-02-01T00:00:00+00:00"});
  frame({.storage_location_id = disk,
         .relative_path = "a/d.fits",
         .file_size_bytes = 50,
         .scanned_at = "2024-03-01T00:00:00+00:00"});
  const auto folders = import_history::catalog_snapshot(db()).folders;
  EXPECT_EQ(folders, (std::vector<CatalogFolder>{{disk, "", 2, 150, "2024-03-01T00:00:00+00:00"},
                                                 {disk, "a", 2, 150, "2024-03-01T00:00:00+00:00"},
                                                 {disk, "a/b", 1, 100, "2024-02-01T00:00:00+00:00"}}));
}

TEST_F(History, ItemsShowTheirProjectThroughTheirCaptureBlock) {
  const int64_t disk = volume("Disk", "fsuuid-a");
  const int64_t m31 = project("M 31");
  const int64_t night = block(m31, "2024-03-01");
  // The frame sets no project of its own, only a session, so the project name expected below can
  // only arrive through the block.
  const int64_t id = frame({.session_id = night,
                            .storage_location_id = disk,
                            .relative_path = "M31/L/f1.fits",
                            .frame_type = "light",
                            .exposure_seconds = 300.0,
                            .filter = "L"});
  db::PipelineArtifact stack{.storage_location_id = disk, .project_id = m31, .relative_path = "M31/out/m31.tif",
                             .kind = "stack"};
  artifact(stack);
  const auto items = import_history::catalog_snapshot(db()).items;
  ASSERT_EQ(items.size(), 2u);
  // Frames come before artifacts here, and detail carries the frame type for the first and the
  // artifact's kind for the second.
  const auto& light = items[0];
  EXPECT_EQ(light.record_id, id);
  EXPECT_EQ(light.project_id, m31);
  EXPECT_EQ(light.project, "M 31");
  EXPECT_EQ(light.session, "2024-03-01");
  EXPECT_EQ(light.name, "f1.fits");
  EXPECT_EQ(light.detail, "light");
  EXPECT_EQ(light.parent_path(), "M31/L");
  EXPECT_TRUE(light.is_light());
  EXPECT_FALSE(light.is_calibration());
  const auto& output = items[1];
  EXPECT_EQ(output.kind, "artifact");
  EXPECT_EQ(output.detail, "stack");
  EXPECT_EQ(output.project, "M 31");
  EXPECT_TRUE(output.is_processing_output());
}

// Counting goes by scan_root_id, not by where a file lies now. Two of the three frames sit on the
// second volume, yet all three count for the old import and none for the new one.
TEST_F(History, ImportsAreCountedWhereverTheirFilesMovedAndShownByTheirPlace) {
  const int64_t first = volume("Capture disk", "fsuuid-a", "/mnt/a");
  const int64_t second = volume("Archive", "fsuuid-b");  // never reached: no mount
  const int64_t old_import = import_root(first, "Captures/M31", "2024-01-01T00:00:00+00:00");
  const int64_t new_import = import_root(second, "Incoming", "2024-05-01T00:00:00+00:00");
  for (int i = 0; i < 3; ++i) {
    frame({.storage_location_id = i == 0 ? first : second,  // two moved away by the organiser
           .scan_root_id = old_import,
           .relative_path = "M31/f" + std::to_string(i) + ".fits"});
  }
  artifact({.storage_location_id = first, .scan_root_id = old_import, .relative_path = "Captures/M31/x.tif"});

  const auto list = import_history::summaries(db());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].root_id, new_import);  // newest scan first
  // A volume without a mount is shown as label, colon and path; a mounted one, as in the older
  // import below, as the joined absolute path.
  EXPECT_EQ(list[0].path, "Archive: Incoming");
  EXPECT_EQ(list[0].frames, 0);
  EXPECT_EQ(list[1].root_id, old_import);
  EXPECT_EQ(list[1].path, "/mnt/a/Captures/M31");
  EXPECT_EQ(list[1].volume, "Capture disk");
  EXPECT_EQ(list[1].frames, 3);
  EXPECT_EQ(list[1].artifacts, 1);
  // Coverage is the number of import roots and the newest of their scan times.
  EXPECT_EQ(import_history::coverage(db()), (import_history::ScanCoverage{2, "2024-05-01T00:00:00+00:00"}));
}

// Adds one volume whose mount is a real folder, so that a catalogue row and the file it names can
// be made to agree or differ. SetUp must fix the mount before calling volume(), which is given its
// path.
class Availability : public test::ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    mount = root() / "mnt";
    fs::create_directories(mount);
    disk = volume("Disk", "fsuuid-a", mount.string());
  }
  // Adds the catalogue row in any case and the file only when on_disk is set; passing false gives
  // a row whose file is missing. The file goes below mount even if another location is passed for
  // the row.
  int64_t file(const std::string& relative, bool on_disk, std::optional<int64_t> import = std::nullopt,
               std::optional<int64_t> location = std::nullopt) {
    if (on_disk) test::write_file(mount / relative, "x");
    return frame({.storage_location_id = location.value_or(disk), .scan_root_id = import, .relative_path = relative});
  }
  fs::path mount;
  int64_t disk = 0;
};

TEST_F(Availability, AsksForExactlyOneScope) {
  const int64_t import = import_root(disk, "a");
  // Both scopes set and neither set are refused with the same message.
  for (const AvailabilityScope& scope : {AvailabilityScope{.location_id = disk, .root_id = import},
                                         AvailabilityScope{}}) {
    EXPECT_EQ(test::error_text([&] { import_history::check_availability(db(), scope); }),
              "choose exactly one catalogue availability scope");
  }
}

TEST_F(Availability, AFileReplacedByAFolderIsMissing) {
  const int64_t kept = file("a/kept.fits", true);
  const int64_t gone = file("a/gone.fits", false);
  const int64_t replaced = file("a/replaced.fits", false);
  // The path exists but is a directory, so a bare existence test would wrongly count this frame as
  // available.
  fs::create_directories(mount / "a/replaced.fits");
  file("b/elsewhere.fits", false);  // outside the checked folder

  std::vector<std::tuple<int64_t, int64_t, std::string>> calls;
  const auto result = import_history::check_availability(
      db(), {.location_id = disk, .relative_path = "a"},
      [&](int64_t position, int64_t total, const std::string& name) { calls.emplace_back(position, total, name); });
  // Three rows lie below "a": one has its file, one has nothing and one has a folder in its place.
  // The row in "b" would make it three missing if the folder scope were ignored.
  EXPECT_EQ(result.available(), 1);
  EXPECT_EQ(result.missing(), 2);
  EXPECT_EQ(result.missing_keys(), (std::set<std::pair<std::string, int64_t>>{{"frame", gone}, {"frame", replaced}}));
  // The kept frame leads because it was added first; by path, a/gone.fits would precede it.
  EXPECT_EQ(result.entries[0].record_id, kept);
  EXPECT_EQ(result.entries[0].path, (mount / "a/kept.fits").string());
  EXPECT_EQ(calls.size(), 3u);
  // Positions start at 1, and the total is known by the first call.
  EXPECT_EQ(calls.front(), std::make_tuple(int64_t{1}, int64_t{3}, std::string("kept.fits")));
  // The check stamps the current time, so only the length of the text can be compared.
  EXPECT_EQ(result.checked_at.size(), std::string("2024-01-01T00:00:00+00:00").size());
  // Nothing is written back.
  EXPECT_EQ(count("frame WHERE availability_state IS NOT NULL"), 0);
}

TEST_F(Availability, AnImportIsFollowedToItsFilesNewPlace) {
  const int64_t unmounted = volume("Offline", "fsuuid-z");
  const int64_t import = import_root(disk, "in");
  // The file lies outside the import's own folder "in", so it is found through its scan_root_id
  // and the path stored now.
  file("moved/f1.fits", true, import);
  const int64_t lost = file("f2.fits", false, import, unmounted);
  file("other.fits", true);  // another import's file is not checked

  const auto result = import_history::check_availability(db(), {.root_id = import});
  ASSERT_EQ(result.entries.size(), 2u);
  EXPECT_TRUE(result.entries[0].available);
  EXPECT_EQ(result.entries[1].record_id, lost);
  EXPECT_FALSE(result.entries[1].available);
  EXPECT_EQ(result.entries[1].path, std::nullopt);  // a volume without a mount gives no place
}

TEST_F(History, DetailsLoadOneRecordOrNothing) {
  const int64_t disk = volume("Disk", "fsuuid-a", "/mnt/a");
  const int64_t id = frame({.storage_location_id = disk,
                            .relative_path = "x/f.fits",
                            .file_name = "f.fits",
                            .frame_type = "dark",
                            .raw_header = Json{{"IMAGETYP", "Dark"}}});
  const auto detail = import_history::catalog_frame_detail(db(), id);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->storage_label, "Disk");
  // No size was given for this frame, and the detail reports that as 0.
  EXPECT_EQ(detail->file_size_bytes, 0);
  EXPECT_EQ(detail->absolute_path(), "/mnt/a/x/f.fits");
  EXPECT_EQ(detail->raw_header, (Json{{"IMAGETYP", "Dark"}}));
  EXPECT_EQ(detail->analysis_status_source, "auto");
  // Only one frame exists, so the next id is unused; an unknown id gives an empty result, not an
  // error.
  EXPECT_FALSE(import_history::catalog_frame_detail(db(), id + 1));

  const int64_t output = artifact({.storage_location_id = disk, .relative_path = "x/pi/master/m.xisf",
                                   .pipeline_stage = "master", .object = "M 31"});
  const auto found = import_history::catalog_artifact_detail(db(), output);
  ASSERT_TRUE(found);
  // The artifact was given no file name of its own; the expected one is the last part of its path.
  EXPECT_EQ(found->file_name, "m.xisf");
  EXPECT_EQ(found->object_name, "M 31");
  EXPECT_FALSE(import_history::catalog_artifact_detail(db(), output + 1));
}

}  // namespace
