/*
 * Checks how catalogue entries are removed, either by import or by folder on a volume, and how a
 * volume is relinked to a new mount. A preview works out which frames go, which blocks and
 * projects that empties, and which of those must stay because other rows name them. Carrying out
 * the removal returns the same kind of preview, so the tests compare promise and result, then
 * count what is left in the tables. Relinking gets its mounts and device ids from a fake, so those
 * tests do not depend on the machine's own disks.
 */
#include <gtest/gtest.h>

#include "domain/ingest/catalog_removal.hpp"
#include "domain/ingest/import_fixture.hpp"
#include "domain/volumes/fake_volume_facts.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "support/errors.hpp"

using namespace corvane;
using catalog_removal::RemovalPreview;

namespace {

// Starts every test with one import whose ten lights are all that its single block and project
// hold. Removing it therefore empties both, and a test that wants something kept adds a row which
// still uses or names it. The archive volume starts without frames and serves as a place for moved
// files and outputs.
class Removal : public test::ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    disk = volume("Capture disk", "fsuuid-a", "/mnt/a");
    archive = volume("Archive", "fsuuid-b", "/mnt/b");
    import = import_root(disk, "Captures/M31");
    m31 = project("M 31");
    db::ObjectAlias alias{.raw_object = "M31", .project_id = m31};
    db::insert(db(), alias);
    night = block(m31);
    for (int i = 0; i < 10; ++i) {
      lights.push_back(frame({.session_id = night,
                              .project_id = m31,
                              .storage_location_id = disk,
                              .scan_root_id = import,
                              .relative_path = "Captures/M31/L_" + std::to_string(i) + ".fits",
                              .frame_type = "light"}));
    }
    // The error row names both the volume and the import, which lets the tests see what happens to
    // each link when the import goes.
    db::ScanError unreadable{.storage_location_id = disk, .scan_root_id = import,
                             .relative_path = "Captures/M31/bad.fits", .error = "broken"};
    db::insert(db(), unreadable);
  }

  // A frame another import brought into `session`.
  int64_t other_frame(std::optional<int64_t> session, std::optional<int64_t> project) {
    // Each call makes a fresh import root and a new file name, so no two of these frames share
    // either. Leaving session or project empty gives a frame that holds neither.
    const int64_t other = import_root(disk, "Other" + std::to_string(++others));
    return frame({.session_id = session,
                  .project_id = project,
                  .storage_location_id = disk,
                  .scan_root_id = other,
                  .relative_path = "Other/" + std::to_string(others) + ".fits",
                  .frame_type = "light"});
  }

  int64_t disk = 0, archive = 0, import = 0, m31 = 0, night = 0;
  int others = 0;
  std::vector<int64_t> lights;
};

TEST_F(Removal, AnImportOfOneNightTakesItsBlockProjectAndAliasesWithIt) {
  const RemovalPreview preview = catalog_removal::removal_preview(db(), import);
  EXPECT_EQ(preview.root_id, import);
  EXPECT_EQ(preview.path, "/mnt/a/Captures/M31");
  EXPECT_EQ(preview.frames, 10);
  // The ids are expected in ascending order, the order in which SetUp added the frames.
  EXPECT_EQ(preview.frame_ids, lights);
  EXPECT_EQ(preview.empty_sessions, 1);
  EXPECT_EQ(preview.session_ids, std::vector<int64_t>{night});
  EXPECT_EQ(preview.empty_projects, 1);
  EXPECT_EQ(preview.project_ids, std::vector<int64_t>{m31});
  EXPECT_EQ(preview.project_aliases, 1);
  EXPECT_TRUE(preview.kept_because.empty());
  // Nothing happens before the removal is carried out.
  EXPECT_EQ(count("frame"), 10);

  // The removal returns what it did, and it must equal the earlier preview field by field.
  EXPECT_EQ(catalog_removal::remove_from_catalog(db(), import), preview);
  for (const char* table : {"frame", "session", "project", "object_alias", "scan_root"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  // The unreadable-file row outlives its import: only its link to the root is cleared, while the
  // volume stays.
  EXPECT_EQ(count("scan_error WHERE scan_root_id IS NULL AND storage_location_id = " + std::to_string(disk)), 1);
}

TEST_F(Removal, ByImportFollowsMovedFilesByPlaceDoesNot) {
  for (size_t i = 0; i < 4; ++i) {
    // Changes only the place of four frames and leaves scan_root_id alone, as a file move would.
    // The import still owns ten, but its old folder holds six.
    db().exec("UPDATE frame SET storage_location_id = ?, relative_path = ? WHERE id = ?",
              {archive, "Sorted/M31/" + std::to_string(i) + ".fits", lights[i]});
  }
  EXPECT_EQ(catalog_removal::removal_preview(db(), import).frames, 10);

  // The trailing slash makes no difference: the path is reported without it, and the removal below
  // names the same folder without one.
  const RemovalPreview by_place = catalog_removal::subtree_removal_preview(db(), disk, "Captures/M31/");
  EXPECT_EQ(by_place.root_id, std::nullopt);
  EXPECT_EQ(by_place.path, "/mnt/a/Captures/M31");
  EXPECT_EQ(by_place.frames, 6);
  EXPECT_EQ(by_place.empty_sessions, 0);  // the moved frames still hold the block and project
  EXPECT_EQ(by_place.empty_projects, 0);

  catalog_removal::remove_subtree_from_catalog(db(), disk, "Captures/M31");
  EXPECT_EQ(count("frame"), 4);
  // A removal by place leaves the import root standing, even when the folder is the one it
  // scanned, so the error row keeps its link as well.
  EXPECT_EQ(count("scan_root"), 1);
  EXPECT_EQ(count("scan_error WHERE scan_root_id IS NOT NULL"), 1);
}

TEST_F(Removal, BlocksAndProjectsStillHoldingOtherFramesStay) {
  // A block shared with another import keeps itself and its project.
  other_frame(night, m31);
  RemovalPreview preview = catalog_removal::removal_preview(db(), import);
  // The block keeps one frame from the other import. That holds the block, and the block and the
  // frame both hold the project.
  EXPECT_EQ(preview.empty_sessions, 0);
  EXPECT_EQ(preview.empty_projects, 0);
}

TEST_F(Removal, AProjectWithAnotherBlockOfOtherFramesStays) {
  const int64_t second_night = block(m31, "2024-03-02");
  other_frame(second_night, std::nullopt);  // its project comes through the block only
  const RemovalPreview preview = catalog_removal::removal_preview(db(), import);
  // The first block still goes, since all ten of its frames do; only the project is held, by the
  // second block.
  EXPECT_EQ(preview.session_ids, std::vector<int64_t>{night});
  EXPECT_EQ(preview.empty_projects, 0);
  // Aliases are counted only for projects that would go, so the one from SetUp is not reported
  // here.
  EXPECT_EQ(preview.project_aliases, 0);
}

TEST_F(Removal, CountsSharedCalibrationAndAssessedFrames) {
  db().exec("UPDATE frame SET frame_type = 'dark' WHERE id = ?", {lights[0]});
  db().exec("UPDATE frame SET frame_type = 'bias' WHERE id = ?", {lights[1]});
  db().exec("UPDATE frame SET analysis_status_source = 'manual' WHERE id = ?", {lights[2]});
  db().exec("UPDATE frame SET analysis_status_source = 'talix_window' WHERE id = ?", {lights[3]});
  const RemovalPreview preview = catalog_removal::removal_preview(db(), import);
  // The dark and the bias count as calibration, and the two frames with a changed status source
  // count as assessed, whichever of the two values it holds.
  EXPECT_EQ(preview.shared_calibration_frames, 2);
  EXPECT_EQ(preview.assessed_frames, 2);
}

TEST_F(Removal, TheWholeVolumeGoesWithItsRootFolder) {
  artifact({.storage_location_id = disk, .relative_path = "Elsewhere/stack.tif"});
  other_frame(std::nullopt, std::nullopt);
  // An empty path means the volume's root and takes in everything on it, whatever import it came
  // from: ten lights plus the other import's frame make 11, and the artifact belongs to no import
  // at all.
  const RemovalPreview preview = catalog_removal::subtree_removal_preview(db(), disk, "");
  EXPECT_EQ(preview.path, "/mnt/a");
  EXPECT_EQ(preview.frames, 11);
  EXPECT_EQ(preview.artifacts, 1);
  catalog_removal::remove_subtree_from_catalog(db(), disk, "");
  EXPECT_EQ(count("frame"), 0);
  EXPECT_EQ(count("pipeline_artifact"), 0);
}

TEST_F(Removal, UnknownScopesAreNamed) {
  EXPECT_EQ(test::error_text([&] { catalog_removal::removal_preview(db(), 999); }), "scan root 999 does not exist");
  // The removal itself refuses an unknown volume too, without a preview having been asked for
  // first.
  EXPECT_EQ(test::error_text([&] { catalog_removal::remove_subtree_from_catalog(db(), 999, "a"); }),
            "storage location 999 does not exist");
  const int64_t unmounted = volume("Offline", "fsuuid-z");
  // With no mount to show, the label stands in for it, and the volume's root is written as a dot.
  EXPECT_EQ(catalog_removal::subtree_removal_preview(db(), unmounted, "").path, "Offline: .");
}

// Rows that name an emptied block or project: the preview keeps it and says why, and carrying
// the removal out never meets a constraint error.
TEST_F(Removal, WhatOtherRowsStillNameIsKeptAndListed) {
  // One row that names the block or the project, and the reason the preview must then give.
  // session_kept tells which of the two is pinned: true for the block, false for the project.
  struct Case {
    std::string reason;
    std::function<void()> add;
    bool session_kept;
  };
  // The rows are added by functions, not up front, so that each one can be created inside its own
  // savepoint and tested alone.
  const std::vector<Case> cases = {
      {catalog_removal::KEPT_BY_STACKING_PLAN,
       [this] {
         db::StackingPlan plan{.project_id = m31, .name = "A", .normalized_name = "a", .selection = Json::object()};
         db::insert(db(), plan);
       },
       false},
      {catalog_removal::KEPT_BY_CAPTURE_GOAL,
       [this] {
         db::CaptureGoal goal{.project_id = m31, .kind = "filter", .label = "Ha", .normalized_label = "ha",
                              .target_seconds = 3600};
         db::insert(db(), goal);
       },
       false},
      {catalog_removal::KEPT_BY_PROCESSING_OUTPUT,
       [this] { artifact({.storage_location_id = archive, .project_id = m31, .relative_path = "s.tif"}); },
       false},
      {catalog_removal::KEPT_BY_MOSAIC_PANEL,
       [this] {
         // The reference runs from the panel to M 31. The panel is not part of the import, so it
         // stays and holds the project it names as its mosaic.
         db::Project panel{.name = "M 31 panel 2", .mosaic_id = m31};
         db::insert(db(), panel);
       },
       false},
      {catalog_removal::KEPT_BY_SESSION_MERGE,
       [this] {
         // Only the target is the block under test, and that is the reference which pins it.
         db::SessionMerge merge{.target_session_id = night, .source_session_id = 77, .batch = "b",
                                .record = Json::object()};
         db::insert(db(), merge);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Each case really removes the import, so the savepoint brings the rows from SetUp back for
    // the next one.
    db().exec("SAVEPOINT one_case");
    c.add();
    const RemovalPreview preview = catalog_removal::removal_preview(db(), import);
    EXPECT_EQ(preview.kept_because, std::vector<std::string>{c.reason});
    // When the block is pinned, only the block is listed as kept. Its project also survives,
    // because the block still belongs to it, but no reason is reported for the project itself.
    EXPECT_EQ(preview.kept_project_ids, c.session_kept ? std::vector<int64_t>{} : std::vector<int64_t>{m31});
    EXPECT_EQ(preview.kept_session_ids, c.session_kept ? std::vector<int64_t>{night} : std::vector<int64_t>{});
    EXPECT_EQ(preview.empty_projects, 0);
    // A pinned project does not hold its emptied block, so that still goes.
    EXPECT_EQ(preview.empty_sessions, c.session_kept ? 0 : 1);
    EXPECT_NO_THROW(catalog_removal::remove_from_catalog(db(), import));
    EXPECT_EQ(count("frame"), 0);
    // The panel case adds a second project, hence two remain there and one in the others.
    EXPECT_EQ(count("project"), c.reason == catalog_removal::KEPT_BY_MOSAIC_PANEL ? 2 : 1);
    db().exec("ROLLBACK TO one_case");
    // Rolling back to a savepoint leaves it open; releasing it closes it before the next case
    // opens one of the same name.
    db().exec("RELEASE one_case");
  }
}

TEST_F(Removal, AMosaicGoesWithItsPanelsWhenTheyAllEmpty) {
  const int64_t mosaic = project("M 31 mosaic");
  // Makes M 31 a panel of the new project. Such a reference pins a mosaic when the panel stays,
  // but here the panel empties in the same removal, so it must not count as a reason.
  db().exec("UPDATE project SET mosaic_id = ? WHERE id = ?", {mosaic, m31});
  const int64_t mosaic_night = block(mosaic);
  frame({.session_id = mosaic_night, .project_id = mosaic, .storage_location_id = disk, .scan_root_id = import,
         .relative_path = "Captures/M31/mosaic.fits"});
  const RemovalPreview preview = catalog_removal::remove_from_catalog(db(), import);
  // Ascending ids again: SetUp created M 31 before the mosaic.
  EXPECT_EQ(preview.project_ids, (std::vector<int64_t>{m31, mosaic}));
  EXPECT_TRUE(preview.kept_because.empty());
  EXPECT_EQ(count("project"), 0);
}

// Fixes the platform to Linux and lets each test declare its own mounts, devices and ids.
class Relink : public test::ImportTest {
 protected:
  test::FakeVolumeFacts facts{platform::System::Linux};
};

TEST_F(Relink, RefusesIdentitiesItCannotTrustAndOtherStorage) {
  facts.mount("/media/usb", "/dev/sdb1", "ext4");
  facts.uuids["/dev/sdb1"] = "1111-2222";
  facts.add("/media/usb/Captures");
  // This identity is built from a mount path and a device with no id, so it says nothing lasting
  // about the disk. Relinking must refuse it even though the chosen folder is on a storage with an
  // id.
  const int64_t by_mount = volume("Old", storage_identity::mount_identity(platform::System::Linux, "/media/old",
                                                                          "/dev/sdc1", ""), "/media/old");
  const int64_t other = volume("Other", "fsuuid-3333-4444", "/media/other");
  EXPECT_EQ(test::error_text([&] { catalog_removal::relink_storage_location(db(), by_mount, "/media/usb", facts); }),
            "This storage has no stable identity. Its existing catalogue entries have been kept; it cannot be "
            "relinked by mount path alone.");
  EXPECT_EQ(test::error_text([&] { catalog_removal::relink_storage_location(db(), other, "/media/usb", facts); }),
            "The selected folder belongs to a different storage. The existing catalogue entries have been kept.");
  EXPECT_EQ(test::error_text([&] { catalog_removal::relink_storage_location(db(), 999, "/media/usb", facts); }),
            "storage location 999 does not exist");
  // None of the three refusals may leave a trace, so no volume has been marked as seen.
  EXPECT_EQ(count("storage_location WHERE last_seen_at IS NOT NULL"), 0);
}

TEST_F(Relink, ASubfolderMovesTheMountToItsRootAndKeepsEveryPath) {
  facts.mount("/media/new", "/dev/sdb1", "ext4");
  // The device reports upper case while the stored identity is lower case; they must still match.
  facts.uuids["/dev/sdb1"] = "ABCD-1234";
  facts.add("/media/new/Captures/M31");
  const int64_t disk = volume("Captures", "fsuuid-abcd-1234", "/media/old");
  frame({.storage_location_id = disk, .relative_path = "Captures/M31/f.fits"});

  const auto location = catalog_removal::relink_storage_location(db(), disk, "/media/new/Captures/M31", facts);
  // The chosen folder lies two levels below the mount, yet the mount itself is recorded. Stored
  // paths start at the volume's root, so using the chosen folder would turn the frame's path into
  // /media/new/Captures/M31/Captures/M31/f.fits.
  EXPECT_EQ(location.mount, "/media/new");
  EXPECT_TRUE(location.last_seen_at);
  // Reads the row again to show that the new mount was stored and not merely returned.
  const auto row = db::get<db::StorageLocation>(db(), disk);
  EXPECT_EQ(row->last_known_mount, "/media/new");
  EXPECT_EQ(row->total_bytes, 1000);
  EXPECT_EQ(row->free_bytes, 400);
  EXPECT_EQ(count("frame WHERE relative_path = 'Captures/M31/f.fits'"), 1);
}

}  // namespace
