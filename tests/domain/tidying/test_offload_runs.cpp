// The offload of processing intermediates on real files: plans below the run rule with their
// clashes and missing sources, and the journaled run whose ids name processing-output records.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>

#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/tidying/offload.hpp"
#include "domain/tidying/tidy_run_fixture.hpp"
#include "support/private_mounts.hpp"

namespace corvane::test {
namespace {

using offload::OffloadItem;
using offload::OffloadPlan;

// Runs the offload on real files and checks the disk, the catalogue and the journal against each
// other. artifact_file writes a file together with its record; every_key selects the groups found,
// build_plan turns them into items with a target and a status, execute moves them and returns the
// manifest, and undo takes that manifest to put everything back. A plan with a blocked item is
// refused as a whole. Two of the tests mount a tmpfs and therefore need a private mount namespace.
class OffloadRuns : public TidyRunTest {
 protected:
  // Selects whatever is listed at the moment of the call, so the records have to be in the
  // catalogue before it.
  std::set<std::string> every_key() {
    std::set<std::string> keys;
    for (const auto& group : offload::groups(db())) keys.insert(group.key);
    return keys;
  }
  // The result refers into plan.items, so the plan must outlive it. An unknown id throws, which
  // fails the test with the id in the message.
  const OffloadItem& item_of(const OffloadPlan& plan, int64_t id) {
    const auto found = std::find_if(plan.items.begin(), plan.items.end(),
                                    [id](const OffloadItem& item) { return item.artifact_id == id; });
    if (found == plan.items.end()) throw std::runtime_error("no item of record " + std::to_string(id));
    return *found;
  }
  // The run folder as the catalogue stores it (relative to the volume).
  std::string run_of(const std::string& rel) { return organizer::relative_to_volume(tree() / rel, location_of(tree())); }
};

TEST_F(OffloadRuns, TheIntermediatesOfARunMoveBelowItsLastTwoFoldersAndTheMasterStays) {
  const std::string run = "Astro/2024/M31/pi";
  const int64_t calibrated = artifact_file(run + "/calibrated/Light_BIN-1/frame_c.xisf", "calibrated", "c bytes");
  const int64_t registered = artifact_file(run + "/registered/Light_BIN-1/frame_r.xisf", "registered", "r bytes!");
  const int64_t master = artifact_file(run + "/master/masterLight.xisf", "master", "master bytes");
  const int64_t no_stage = artifact_file(run + "/calibrated/stray.xisf", "", "stray");
  // The helper takes the stage as text, so a record without a stage is made by setting the column
  // to NULL afterwards.
  db().exec("UPDATE pipeline_artifact SET pipeline_stage = NULL WHERE id = ?", {no_stage});
  db().commit();

  const auto before = offload::groups(db());
  ASSERT_EQ(before.size(), 1u);
  // The run is stored relative to the volume, not to the test tree, so the expected value has to
  // be worked out from the mount that holds the tree.
  EXPECT_EQ(before[0].run, run_of(run));
  const fs::path destination = tree() / "Parked";
  const OffloadPlan plan = offload::build_plan(db(), every_key(), destination);
  ASSERT_EQ(plan.items.size(), 2u);  // never the master, never a record without a stage
  EXPECT_EQ(item_of(plan, calibrated).relative_target, "M31/pi/calibrated/Light_BIN-1/frame_c.xisf");
  EXPECT_EQ(item_of(plan, registered).target, plan.root / "M31/pi/registered/Light_BIN-1/frame_r.xisf");
  // The size is that of the file content: "r bytes!" is 8 bytes.
  EXPECT_EQ(item_of(plan, registered).size_bytes, 8);
  // The destination lies on the same file system, so the files are renamed: no extra space is
  // needed, and none is gained.
  EXPECT_EQ(plan.required_bytes(), 0);
  EXPECT_FALSE(plan.frees_archive);
  ASSERT_TRUE(plan.can_execute());

  // Taken with the contents, so that the comparison after the undo covers the bytes as well as the
  // paths.
  const std::map<std::string, std::string> tree_before = files_below(tree());
  int64_t heard = 0;
  const manifest::Manifest run_record =
      offload::execute(db(), plan, [&heard](int64_t index, int64_t total, const OffloadItem&) {
        // Progress is reported once per item and counts from 1: first 1 of 2, then 2 of 2.
        EXPECT_EQ(index, ++heard);
        EXPECT_EQ(total, 2);
      });
  const Json& header = run_record.run();
  EXPECT_EQ(header["run_kind"], "offload");
  EXPECT_EQ(header["runs"], Json::array({run_of(run)}));
  std::vector<std::string> fields;
  for (auto it = header.begin(); it != header.end(); ++it) fields.push_back(it.key());
  // The order of the header fields is part of the format: "runs" is written ahead of "plan".
  EXPECT_LT(std::find(fields.begin(), fields.end(), "runs"), std::find(fields.begin(), fields.end(), "plan"));
  const auto moves = run_record.moves();
  ASSERT_EQ(moves.size(), 2u);
  std::set<int64_t> moved_ids;
  for (const manifest::MoveRecord& move : moves) {
    EXPECT_EQ(move.operation, "offload");
    // In an offload the journal's frame_id holds the id of a pipeline_artifact row, not of a
    // frame. Whoever reads the manifest has to look at the operation first.
    moved_ids.insert(*move.frame_id);
  }
  EXPECT_EQ(moved_ids, (std::set<int64_t>{calibrated, registered}));
  // The file and its record move together: the source is gone, and the catalogue already names the
  // target.
  for (const OffloadItem& item : plan.items) {
    EXPECT_FALSE(fs::exists(item.source));
    EXPECT_EQ(path_of("pipeline_artifact", item.artifact_id), item.target);
  }
  EXPECT_EQ(read_file(tree() / run / "master/masterLight.xisf"), "master bytes");
  EXPECT_EQ(path_of("pipeline_artifact", master), tree() / run / "master/masterLight.xisf");
  // The moved records hold no master where they are now, and the run keeps only its master.
  EXPECT_TRUE(offload::groups(db()).empty());
  // Parked lies inside the tree, so an equal count means that the files were moved and no copy
  // stayed behind.
  EXPECT_EQ(files_below(tree()).size(), tree_before.size());

  // After the undo the run is listed again with the same figures, its files where they were.
  const run_summary::UndoResult undone = offload::undo(db(), run_record);
  EXPECT_EQ(undone.restored, 2);
  EXPECT_EQ(undone.failed, 0);
  // Compares the complete groups, so the file count, bytes, stages and master names must all be
  // back as well.
  EXPECT_EQ(offload::groups(db()), before);
  EXPECT_EQ(files_below(tree()), tree_before);
  EXPECT_EQ(path_of("pipeline_artifact", calibrated), tree() / run / "calibrated/Light_BIN-1/frame_c.xisf");
}

TEST_F(OffloadRuns, ItemsThatCannotMoveCarryTheirReason) {
  // The runs lie on a volume of their own, so a step folder can sit at its top.
  if (!in_private_namespace()) return;
  const fs::path volume = root() / "volume";
  mount_tmpfs(volume, "4m");
  const std::string signature = "light|bin1|exp300.0|filtL";
  // A run at the top of the volume: bare file names, and two equal names clash.
  const int64_t first = artifact_file("calibrated/a/frame.xisf", "calibrated", "first", signature, volume);
  // The run folder is empty here, so both this and calibrated/a/frame.xisf shrink to "frame.xisf"
  // at the destination.
  const int64_t second = artifact_file("registered/a/frame.xisf", "registered", "second", signature, volume);
  artifact_file("master/m.xisf", "master", "master", signature, volume);
  // Two runs sharing their last two folders share a folder below the destination.
  const int64_t older = artifact_file("2023/M31/pi/calibrated/x.xisf", "calibrated", "older", signature, volume);
  // Only 2023 and 2024 tell the two runs apart, and that part is cut from the target: both give
  // M31/pi/calibrated/x.xisf.
  const int64_t newer = artifact_file("2024/M31/pi/calibrated/x.xisf", "calibrated", "newer", signature, volume);
  artifact_file("2023/M31/pi/master/m.xisf", "master", "m1", signature, volume);
  artifact_file("2024/M31/pi/master/m.xisf", "master", "m2", signature, volume);
  // A record whose file is gone.
  const int64_t gone = artifact_file("pi/calibrated/gone.xisf", "calibrated", "gone", signature, volume);
  artifact_file("pi/master/m.xisf", "master", "m3", signature, volume);
  // Removed after the record was written, so the catalogue still lists the file and only the look
  // at the disk can tell.
  fs::remove(volume / "pi/calibrated/gone.xisf");
  db().commit();

  const OffloadPlan plan = offload::build_plan(db(), every_key(), volume / "Parked");
  std::vector<std::string> runs;
  for (const auto& group : plan.groups) runs.push_back(group.run);
  // Sorted here because the order of the groups is not what this test is about.
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs, (std::vector<std::string>{"", "2023/M31/pi", "2024/M31/pi", "pi"}));
  struct Case {
    const char* what;
    int64_t id;
    const char* status;
    const char* reason;
    const char* relative_target;
  };
  // Of two files with one target, the first keeps it and stays ready; only the later one is
  // blocked. A missing source still gets its target worked out.
  const std::vector<Case> cases = {
      {"the first bare name", first, "ready", "", "frame.xisf"},
      {"the later equal bare name", second, "target_conflict", "two selected files resolve to the same target",
       "frame.xisf"},
      {"the older run", older, "ready", "", "M31/pi/calibrated/x.xisf"},
      {"the newer run with the same name", newer, "target_conflict", "two selected files resolve to the same target",
       "M31/pi/calibrated/x.xisf"},
      {"a file that is gone", gone, "source_missing", "the file is not currently there", "pi/calibrated/gone.xisf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OffloadItem& item = item_of(plan, c.id);
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(item.reason ? item.reason->text() : "", c.reason);
    EXPECT_EQ(item.relative_target, c.relative_target);
  }
  // Two items are ready, but the blocked ones stop the whole plan.
  EXPECT_FALSE(plan.can_execute());
  try {
    offload::execute(db(), plan);
    FAIL() << "a blocked plan ran";
  } catch (const offload::OffloadError& e) {
    EXPECT_STREQ(e.what(), "the offload plan is not safe to execute");
  }
  // The refusal comes before the journal is begun, so no manifest is left on disk.
  EXPECT_TRUE(manifest::list_manifests(manifest::OFFLOAD).empty());
  try {
    // A key that matches no group selects nothing, and that is an error rather than an empty plan.
    offload::build_plan(db(), {"gone|" + signature}, volume / "Parked");
    FAIL() << "planned without a run";
  } catch (const offload::OffloadError& e) {
    EXPECT_STREQ(e.what(), "no stacking run selected");
  }
  ::umount2(volume.c_str(), MNT_DETACH);
}

TEST_F(OffloadRuns, ARunOnAVolumeThatIsNotMountedCannotMove) {
  // Without a last known mount there is no folder to join the relative paths to, and thus no place
  // to look for the files.
  db::StorageLocation away{.label = "Away", .volume_id = "fsuuid-away", .last_known_mount = std::nullopt};
  db::insert(db(), away);
  for (const auto& [path, stage] : std::vector<std::pair<std::string, std::string>>{
           {"pi/calibrated/a.xisf", "calibrated"}, {"pi/registered/a.xisf", "registered"}, {"pi/master/m.xisf", "master"}}) {
    db::PipelineArtifact artifact{.storage_location_id = away.id, .relative_path = path, .file_size_bytes = 5};
    artifact.pipeline_stage = stage;
    artifact.config_signature = "sig";
    // Needed for the run to be listed: a run with an undescribed record is not offered, and
    // build_plan would then throw for want of a selected run.
    artifact.described_at = "2024-03-02T10:00:00Z";
    db::insert(db(), artifact);
  }
  db().commit();
  const OffloadPlan plan = offload::build_plan(db(), every_key(), tree() / "Parked");
  ASSERT_EQ(plan.items.size(), 2u);
  // The groups come from the catalogue alone, so the run can still be selected. It is the plan
  // that finds its files out of reach.
  for (const OffloadItem& item : plan.items) EXPECT_EQ(item.status, "source_missing");
  EXPECT_FALSE(plan.can_execute());
}

TEST_F(OffloadRuns, OntoAnotherFileSystemTheRunCopiesAndFreesTheArchive) {
  if (!in_private_namespace()) return;
  // A tmpfs is a file system of its own, so a rename from the tree to here is impossible and the
  // file has to be copied.
  const fs::path offsite = root() / "offsite";
  mount_tmpfs(offsite, "4m");
  const int64_t calibrated = artifact_file("pi/calibrated/a.xisf", "calibrated", std::string(3000, 'c'));
  artifact_file("pi/master/m.xisf", "master", "m");
  db().commit();
  const OffloadPlan plan = offload::build_plan(db(), every_key(), offsite / "Parked");
  ASSERT_EQ(plan.items.size(), 1u);
  // Only copied items need room at the destination, here the 3000 bytes of the one intermediate.
  // The same bytes are freed where the archive lies.
  EXPECT_EQ(plan.copied, (std::set<int64_t>{calibrated}));
  EXPECT_EQ(plan.required_bytes(), 3000);
  EXPECT_TRUE(plan.frees_archive);
  ASSERT_TRUE(plan.can_execute());
  const manifest::Manifest run = offload::execute(db(), plan);
  ASSERT_EQ(run.moves().size(), 1u);
  const fs::path target = plan.items[0].target;
  // The run folder is pi, directly below the test tree, so the folder above it that survives is
  // the tree's own name.
  EXPECT_EQ(target, offsite / "Parked" / (tree().filename().string() + "/pi/calibrated/a.xisf"));
  EXPECT_EQ(read_file(target), std::string(3000, 'c'));
  EXPECT_EQ(path_of("pipeline_artifact", calibrated), target);
  // A copy ends like a move: the contents are at the target, the record names it, and the source
  // is removed.
  EXPECT_FALSE(fs::exists(tree() / "pi/calibrated/a.xisf"));
  ::umount2(offsite.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace corvane::test
