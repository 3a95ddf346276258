// The stacking output plan over a real catalogue and real files: the tree in both layouts,
// fallback names, clashes, missing and unreachable sources, scanned destinations, space,
// hard links across volumes, calibration files, and that planning writes nothing.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/fileops/file_output.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/stacking_fixture.hpp"
#include "platform/file_system.hpp"
#include "support/private_mounts.hpp"

namespace corvane::test {
namespace {

using namespace output_plan;

// Gives each test one project, one block and two Ha lights in the same raw folder. out() lies
// beside raw() and is not created, so planning starts from a destination that does not exist yet.
class OutputPlans : public StackingTest {
 protected:
  void SetUp() override {
    StackingTest::SetUp();
    project_ = project({.name = "M 31"});
    block_ = night_block(project_, "2024-03-05");
    a_ = raw_light(block_, "n/a.fits", "2024-03-05T20:00:00+00:00", 300, "Ha");
    b_ = raw_light(block_, "n/b.fits", "2024-03-05T20:05:00+00:00", 300, "Ha");
  }
  fs::path out() const { return root() / "out"; }
  // An empty list stands for both default lights, so a group without frames cannot be asked for
  // through this helper.
  stacking_plans::StoredPlan final_plan(std::vector<int64_t> ids = {}) {
    if (ids.empty()) ids = {a_, b_};
    return stored(project_, "Final", {{block_, "2024-03-05", "Ha", "Ha", ids}});
  }
  // Statuses keep the order of the items, so tests can compare them with the order in which frames
  // were selected.
  static std::vector<std::string> statuses(const OutputPlan& plan) {
    std::vector<std::string> out;
    for (const OutputItem& item : plan.items) out.push_back(item.status);
    return out;
  }
  static std::string reason(const OutputItem& item) { return item.reason ? item.reason->text() : ""; }
  int64_t project_ = 0, block_ = 0, a_ = 0, b_ = 0;
};

TEST_F(OutputPlans, TheTreeFollowsTheLayout) {
  const auto before = files_below(root());
  const OutputPlan plan = build_plan(db(), final_plan(), out());
  EXPECT_EQ(files_below(root()), before);
  // Checked separately because files_below lists only files and would miss an empty folder left by
  // planning.
  EXPECT_FALSE(fs::exists(out()));
  ASSERT_EQ(plan.items.size(), 2U);
  EXPECT_EQ(plan.items[0].relative_target.generic_string(), "M 31/Final/Ha - Ha/2024-03-05/a.fits");
  EXPECT_EQ(plan.items[0].target, out() / "M 31/Final/Ha - Ha/2024-03-05/a.fits");
  EXPECT_EQ(plan.items[0].source, raw() / "n/a.fits");
  EXPECT_EQ(plan.items[0].size_bytes, static_cast<int64_t>(fs::file_size(raw() / "n/a.fits")));
  EXPECT_EQ(plan.items[0].frame_type, "light");
  EXPECT_EQ(statuses(plan), (std::vector<std::string>{"ready", "ready"}));
  // Each light holds 14 bytes ("light n/a.fits" and "light n/b.fits"), so the plan asks for 28.
  EXPECT_EQ(plan.required_bytes, plan.items[0].size_bytes + plan.items[1].size_bytes);
  EXPECT_TRUE(plan.free_bytes.has_value());
  EXPECT_TRUE(plan.can_execute());
  EXPECT_EQ(plan.project_name, "M 31");
  EXPECT_EQ(plan.stored_plan_name, "Final");

  // The other layout only swaps the last two folders; project and plan name stay in front.
  const OutputPlan night_first = build_plan(db(), final_plan(), out(), LAYOUT_NIGHT_SIGNAL);
  EXPECT_EQ(night_first.items[0].relative_target.generic_string(), "M 31/Final/2024-03-05/Ha - Ha/a.fits");
}

TEST_F(OutputPlans, FallbackNamesAndRefusedLayouts) {
  db().exec("UPDATE project SET name = '' WHERE id = ?", {project_});
  // Each part of the path has its own fallback: the empty project name becomes "Project", the plan
  // name ":" is reduced to "_", and a null night becomes "Unknown night".
  const OutputPlan plan = build_plan(db(), stored(project_, ":", {{block_, std::nullopt, "Ha", "Ha", {a_}}}), out());
  EXPECT_EQ(plan.items[0].relative_target.generic_string(), "Project/_/Ha - Ha/Unknown night/a.fits");
  // Caught by hand, not with EXPECT_THROW, so the message can be compared; ADD_FAILURE covers the
  // case that nothing is thrown.
  try {
    build_plan(db(), final_plan(), out(), "x");
    ADD_FAILURE();
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown stacking output layout: x");
  }
  EXPECT_THROW(build_plan(db(), final_plan(), out(), LAYOUT_SIGNAL_NIGHT, "move"), OutputError);
  // Rows are deleted from the inside out, because frames refer to sessions and sessions to the
  // project.
  db().exec("DELETE FROM frame");
  db().exec("DELETE FROM session");
  db().exec("DELETE FROM project");
  try {
    // The stored plan is built in memory from the remembered ids, so it outlives its project, and
    // build_plan has to notice that the row is gone.
    build_plan(db(), final_plan(), out());
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "the project no longer exists");
  }
}

TEST_F(OutputPlans, ClashesMissingAndUnreachableSourcesBlock) {
  // The same file name in another raw folder: the target uses only the name, so this light and
  // n/a.fits meet at one path.
  const int64_t same_name = raw_light(block_, "m/a.fits", "2024-03-05T20:10:00+00:00", 300, "Ha");
  const int64_t gone = raw_light(block_, "n/gone.fits", "2024-03-05T20:15:00+00:00", 300, "Ha");
  // The row stays while the file goes; for `deleted` below it is the other way round, the file
  // stays and the row goes.
  fs::remove(raw() / "n/gone.fits");
  const int64_t deleted = raw_light(block_, "n/deleted.fits", "2024-03-05T20:20:00+00:00", 300, "Ha");
  db().exec("DELETE FROM frame WHERE id = ?", {deleted});
  Json selection = final_plan({a_, same_name, gone, deleted, b_}).selection;
  // Entries of the wrong type are skipped without an error: neither the text among the ids nor the
  // number among the groups adds an item, so five items remain for five ids.
  selection["groups"][0]["frame_ids"].push_back("text");
  selection["groups"].push_back(17);
  stacking_plans::StoredPlan plan_row = final_plan();
  plan_row.selection = selection;

  const OutputPlan plan = build_plan(db(), plan_row, out());
  ASSERT_EQ(plan.items.size(), 5U);
  // The statuses follow the order of the ids. Of the two lights that clash, the first keeps the
  // target and stays "ready"; only the later one is refused.
  EXPECT_EQ(statuses(plan), (std::vector<std::string>{"ready", "target_conflict", "source_missing", "source_missing",
                                                      "ready"}));
  EXPECT_EQ(reason(plan.items[1]), "two selected records resolve to the same target");
  EXPECT_EQ(reason(plan.items[2]), "the raw file is not currently reachable");
  EXPECT_EQ(reason(plan.items[3]), "the catalogue frame no longer exists");
  // Without a row there is neither a name nor a path to take one from, so the id makes the name,
  // and the size counts as 0.
  EXPECT_EQ(plan.items[3].target.filename(), "frame-" + std::to_string(deleted) + ".fits");
  EXPECT_EQ(plan.items[3].size_bytes, 0);
  // One clash and two missing sources; a single blocked item is enough to stop the whole plan.
  EXPECT_EQ(plan.blocked_items().size(), 3U);
  EXPECT_FALSE(plan.can_execute());
}

TEST_F(OutputPlans, AFrameWithoutAKnownMountIsNeverOpened) {
  db().exec("UPDATE storage_location SET last_known_mount = NULL");
  std::vector<fs::path> asked;
  // Records each path that is asked of the file system while the plan is built.
  platform::files::install_seam({[&](platform::files::Call, const fs::path& path) {
    asked.push_back(path);
    return 0;
  }});
  const OutputPlan plan = build_plan(db(), final_plan(), out());
  platform::files::clear_seam();
  // A relative path would be read against the working directory and could hit an unrelated file,
  // so a frame without a mount must not be looked up at all.
  for (const fs::path& path : asked) EXPECT_TRUE(path.is_absolute()) << path;
  for (const fs::path& path : asked) EXPECT_EQ(path.string().find("n/a.fits"), std::string::npos) << path;
  ASSERT_EQ(plan.items.size(), 2U);
  EXPECT_EQ(plan.items[0].status, "source_missing");
  EXPECT_EQ(reason(plan.items[0]), "the raw file is not currently reachable");
}

TEST_F(OutputPlans, ScannedDestinationsAndSpace) {
  db::ScanRoot scanned{.storage_location_id = 1, .relative_path = "n"};
  db::insert(db(), scanned);
  // Both the scanned folder itself and a folder below it are refused; "n" is relative to the mount
  // and so means raw()/n.
  for (const fs::path& folder : {raw() / "n", raw() / "n/out"}) {
    const OutputPlan plan = build_plan(db(), final_plan(), folder);
    EXPECT_EQ(plan.root_issue, "the destination is inside a scanned capture folder");
    // The issue belongs to the destination and is not copied to the items, so blocked_items()
    // alone does not tell whether a plan can run.
    EXPECT_TRUE(plan.blocked_items().empty());
    EXPECT_FALSE(plan.can_execute());
  }
  OutputPlan plan = build_plan(db(), final_plan(), out());
  // The figure is changed on the finished plan to avoid filling a disk: 1 byte free against 28
  // required.
  plan.free_bytes = 1;
  EXPECT_EQ(plan.enough_space(), false);
  EXPECT_FALSE(plan.can_execute());
  plan.free_bytes.reset();
  // Unknown free space is a third answer beside yes and no, and it does not block the plan.
  EXPECT_EQ(plan.enough_space(), std::nullopt);
  EXPECT_TRUE(plan.can_execute());
  // A destination that exists but is a file is reported as an issue of the plan, not thrown as an
  // error.
  write_file(root() / "file", "x");
  const OutputPlan not_folder = build_plan(db(), final_plan(), root() / "file");
  EXPECT_TRUE(not_folder.destination_issue.has_value());
  EXPECT_FALSE(not_folder.can_execute());
}

// The dry run tries a write where the output will write: a folder that refuses it is named
// before any file is attempted, and a folder that takes it keeps nothing of the try.
TEST_F(OutputPlans, AFolderThatCannotBeWrittenIsRefusedAtTheDryRun) {
  // The mounts below need a private namespace; without one the test ends here and checks nothing.
  if (!in_private_namespace()) return;
  const OutputPlan writable = build_plan(db(), final_plan(), out());
  EXPECT_FALSE(writable.write_issue.has_value());
  EXPECT_TRUE(writable.can_execute());
  // out() does not exist, so the trial write went to root(), and that is where a leftover would
  // lie.
  for (const auto& entry : fs::directory_iterator(root())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-write-check")) << entry.path();
  }
  mount_tmpfs(out(), "1m");
  // A read-only mount refuses writes even to root, for whom folder permissions would not count.
  remount_read_only(out());
  // The output's own folder does not exist yet: the try is made in the folder that would hold it.
  const OutputPlan refused = build_plan(db(), final_plan(), out() / "stacks");
  // Has to stop the test on failure, since the next lines dereference the issue.
  ASSERT_TRUE(refused.write_issue.has_value());
  EXPECT_EQ(refused.write_issue->folder, out());
  EXPECT_NE(refused.write_issue->reason.find("Read-only"), std::string::npos) << refused.write_issue->reason;
  EXPECT_FALSE(refused.can_execute());
}

TEST_F(OutputPlans, PresentFilesAreComparedByContent) {
  const OutputPlan first = build_plan(db(), final_plan(), out());
  // Puts in place exactly what a run would write, so the second plan meets its own results.
  for (const OutputItem& item : first.items) {
    fs::create_directories(item.target.parent_path());
    file_output::copy_verified(item.source, item.target);
  }
  const OutputPlan again = build_plan(db(), final_plan(), out());
  EXPECT_EQ(statuses(again), (std::vector<std::string>{"already_present", "already_present"}));
  EXPECT_EQ(reason(again.items[0]), "an identical verified file is already present");
  // Files already present need no space, and with nothing left to write there is nothing to
  // execute.
  EXPECT_EQ(again.required_bytes, 0);
  EXPECT_FALSE(again.can_execute());
  fs::remove(first.items[1].target);
  // "something else" has 14 bytes, just like "light n/b.fits", so size alone would call the file
  // identical; only its content shows the conflict.
  write_file(first.items[1].target, "something else");
  EXPECT_EQ(statuses(build_plan(db(), final_plan(), out())),
            (std::vector<std::string>{"already_present", "target_conflict"}));
  EXPECT_EQ(reason(build_plan(db(), final_plan(), out()).items[1]), "a different file already exists at the target");
}

// One frame appears in two groups that differ only in the line. As the folder is named by filter
// and line, the two targets differ and neither is a clash.
TEST_F(OutputPlans, DualBandLightsGoIntoEachLineFolder) {
  const int64_t duo = raw_light(block_, "n/duo.fits", "2024-03-05T20:30:00+00:00", 300, "Duo");
  const OutputPlan plan = build_plan(
      db(), stored(project_, "Final", {{block_, "2024-03-05", "Duo", "Ha", {duo}}, {block_, "2024-03-05", "Duo", "OIII", {duo}}}),
      out());
  EXPECT_EQ(statuses(plan), (std::vector<std::string>{"ready", "ready"}));
  EXPECT_EQ(plan.items[1].relative_target.generic_string(), "M 31/Final/Duo - OIII/2024-03-05/duo.fits");
}

TEST_F(OutputPlans, HardLinksStayOnOneVolume) {
  if (!in_private_namespace()) return;
  const fs::path other = root() / "other";
  // A tmpfs is a volume of its own, so a destination on it cannot share files with raw().
  mount_tmpfs(other, "1m");
  const OutputPlan across = build_plan(db(), final_plan(), other / "out", LAYOUT_SIGNAL_NIGHT, MODE_HARDLINK);
  EXPECT_EQ(statuses(across), (std::vector<std::string>{"link_unavailable", "link_unavailable"}));
  EXPECT_EQ(reason(across.items[0]), "a hard link cannot cross storage volumes");
  EXPECT_FALSE(across.can_execute());

  OutputPlan linked = build_plan(db(), final_plan(), out(), LAYOUT_SIGNAL_NIGHT, MODE_HARDLINK);
  EXPECT_EQ(statuses(linked), (std::vector<std::string>{"ready", "ready"}));
  // A link adds a name and no data, so nothing is counted as required, whatever the size of the
  // sources.
  EXPECT_EQ(linked.required_bytes, 0);
  linked.free_bytes = 0;  // a full destination does not block a link
  EXPECT_TRUE(linked.can_execute());
}

class CalibrationOutput : public OutputPlans {
 protected:
  // Writes the file and inserts the row for it. The frame is taken by value, so its path and name
  // can be set from rel, replacing what the caller passed; unlike raw_light, it does not record
  // the file's size.
  int64_t calibration(const std::string& rel, db::Frame f) {
    write_file(raw() / rel, "calibration " + rel);
    f.relative_path = rel;
    f.file_name = fs::path(rel).filename().string();
    return frame(f);
  }
};

TEST_F(CalibrationOutput, CalibrationFilesFollowTheirSetsAndMissingSetsDoNotBlock) {
  // Gives the lights the camera, gain and temperature that the dark below carries; the 300 s
  // exposure already agrees.
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10 WHERE frame_type = 'light'");
  const int64_t dark = calibration("cal/d.fits", {.captured_at = "2024-03-05T10:00:00+00:00", .frame_type = "dark",
                                                   .exposure_seconds = 300, .gain = 100, .set_temp_c = -10,
                                                   .instrument = "CamA"});
  // The last argument asks for calibration files as well; the plans built without it hold lights
  // only.
  const OutputPlan plan = build_plan(db(), final_plan(), out(), LAYOUT_SIGNAL_NIGHT, MODE_COPY, true);
  ASSERT_FALSE(plan.calibration_sets.empty());
  // No flat was added, so some sets stay without files. They are counted for the user but do not
  // stop the plan, as can_execute() at the end shows.
  EXPECT_GT(plan.missing_calibration_sets(), 0);
  EXPECT_EQ(plan.calibration_items(), 1);
  // Two lights and one dark, with the calibration file after the lights.
  ASSERT_EQ(plan.items.size(), 3U);
  const OutputItem& item = plan.items[2];
  EXPECT_EQ(item.frame_id, dark);
  EXPECT_EQ(item.frame_type, "dark");
  // A calibration item has no spectral line; the field holds its kind instead.
  EXPECT_EQ(item.line, "dark");
  EXPECT_EQ(item.relative_target.generic_string(), "M 31/Final/Calibration/Darks/CamA/300 s - gain 100 - -10 C/d.fits");
  EXPECT_EQ(item.status, "ready");
  EXPECT_TRUE(plan.can_execute());
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// Lights of one night at two exposures need two sets of darks but share the night's flats.
TEST_F(CalibrationOutput, AFlatServingTwoGroupsIsPlannedOnceInTheFolderOfTheLastSet) {
  const int64_t second = night_block(project_, "2024-03-05");
  // At 120 s against the 300 s of the first block, this light needs darks of its own, while night,
  // filter and camera stay the same and allow a shared flat.
  const int64_t later = raw_light(second, "m/d.fits", "2024-03-05T20:30:00+00:00", 120, "Ha", "later light");
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10 WHERE frame_type = 'light'");
  const int64_t flat = calibration("cal/f.fits", {.session_id = block_, .captured_at = "2024-03-05T21:00:00+00:00", .frame_type = "flat",
                                                   .exposure_seconds = 2, .filter = "Ha", .instrument = "CamA"});
  const stacking_plans::StoredPlan two = stored(
      project_, "Final", std::vector<Group>{{block_, "2024-03-05", "Ha", "Ha", {a_, b_}}, {second, "2024-03-05", "Ha", "Ha", {later}}});
  const OutputPlan plan = build_plan(db(), two, out(), LAYOUT_SIGNAL_NIGHT, MODE_COPY, true);

  // The pointers lead into plan.calibration_sets and keep the order of the sets, so back() is the
  // last one that lists the flat.
  std::vector<const selected_sets::SelectedSet*> serving;
  for (const auto& set : plan.calibration_sets)
    if (std::ranges::find(set.frame_ids, flat) != set.frame_ids.end()) serving.push_back(&set);
  // The premise of the test: with only one set serving, "planned once" would hold trivially.
  ASSERT_EQ(serving.size(), 2U) << "the flat should serve both groups";
  std::vector<const OutputItem*> flats;
  for (const OutputItem& item : plan.items)
    if (item.frame_id == flat) flats.push_back(&item);
  // Two sets list the frame, yet it is copied once; a second item would clash with the first or
  // duplicate the file.
  ASSERT_EQ(flats.size(), 1U);
  const db::Frame frame = *db::get<db::Frame>(db(), flat);
  // The expected folder is computed from the last set by the same function that names calibration
  // folders, so only the choice of the set is under test.
  EXPECT_EQ(flats[0]->relative_target,
            fs::path("M 31/Final") / file_output::calibration_hierarchy(frame, *serving.back()) / "f.fits");
  EXPECT_EQ(flats[0]->night, serving.back()->night);
  EXPECT_EQ(flats[0]->status, "ready");
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// The plan reads only the columns it names files by; every item must come out as the whole
// catalogue record would name it, also where a column is empty and a fallback takes over.
TEST_F(CalibrationOutput, EveryItemIsNamedAsTheWholeRecordNamesIt) {
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10, raw_header = ?, quality = ? "
            "WHERE frame_type = 'light'",
            {R"({"OBJECT": "M 31", "EXPTIME": 300})", R"({"background": 1000.0})"});
  const int64_t unnamed = raw_light(block_, "n/unnamed.fits", "2024-03-05T20:10:00+00:00", 300, "Ha");
  // No name and no size in the row: the name must come from the path, and the size from the file,
  // "light n/unnamed.fits" with 20 bytes.
  db().exec("UPDATE frame SET file_name = NULL, file_size_bytes = NULL WHERE id = ?", {unnamed});
  // Name and size disagree with the file on disk on purpose; the recorded values must win, so the
  // item shows 12345 although the file has 14 bytes.
  db().exec("UPDATE frame SET file_name = 'M31_Ha_0001.fits', file_size_bytes = 12345 WHERE id = ?", {a_});
  const int64_t blank = raw_light(block_, "n/blank.fits", "2024-03-05T20:12:00+00:00", 300, "Ha");
  // An empty name and a size of 0 are to be treated like the nulls above.
  db().exec("UPDATE frame SET file_name = '', file_size_bytes = 0 WHERE id = ?", {blank});
  // Inserted after SetUp set the mounts, so this location has none and its frames cannot be
  // resolved to a file.
  db::StorageLocation unplugged{.label = "Unplugged", .volume_id = "fsuuid-unplugged"};
  db::insert(db(), unplugged);
  const int64_t away = raw_light(block_, "n/away.fits", "2024-03-05T20:14:00+00:00", 300, "Ha");
  db().exec("UPDATE frame SET storage_location_id = ? WHERE id = ?", {unplugged.id, away});
  const int64_t deleted = 9999;
  // Repeated because the lights added since the first update still lack the camera values.
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10 WHERE frame_type = 'light'");
  const int64_t dark = calibration("cal/d.fits", {.captured_at = "2024-03-05T10:00:00+00:00", .frame_type = "dark",
                                                   .exposure_seconds = 300, .gain = 100, .set_temp_c = -10,
                                                   .instrument = "CamA"});
  db().exec("UPDATE frame SET file_name = NULL, file_size_bytes = NULL WHERE id = ?", {dark});
  calibration("cal/f.fits", {.session_id = block_, .captured_at = "2024-03-05T21:00:00+00:00", .frame_type = "flat",
                             .exposure_seconds = 2, .filter = "Ha", .instrument = "CamA"});

  const OutputPlan plan = build_plan(db(), final_plan({a_, unnamed, blank, away, deleted, b_}), out(),
                                     LAYOUT_NIGHT_SIGNAL, MODE_COPY, true);
  ASSERT_EQ(plan.calibration_items(), 2) << "the dark and the flat should be planned";
  std::map<int64_t, const selected_sets::SelectedSet*> set_of;
  // A frame listed by several sets ends up with the last one, the same rule by which the plan
  // picks its folder.
  for (const auto& set : plan.calibration_sets)
    for (const int64_t id : set.frame_ids) set_of[id] = &set;

  for (const OutputItem& item : plan.items) {
    SCOPED_TRACE(item.frame_id);
    const std::optional<db::Frame> frame = db::get<db::Frame>(db(), item.frame_id);
    // For the id without a row only the name can be checked, as there is no record to compare the
    // rest with.
    if (!frame) {
      EXPECT_EQ(item.relative_target.filename(), file_output::fallback_name(item.frame_id));
      continue;
    }
    const auto location = db::get<db::StorageLocation>(db(), frame->storage_location_id);
    const std::optional<fs::path> path = file_output::absolute_source(*frame, location);
    // Where no absolute path can be formed, the item shows the catalogue's relative path, so the
    // user can still see which file is meant.
    EXPECT_EQ(item.source, path ? *path : destination::text_path(frame->relative_path));
    const std::optional<platform::files::Status> found = file_output::regular_source(path);
    const int64_t recorded = frame->file_size_bytes.value_or(0);
    // A positive recorded size is used even if the file is missing; the file's own size steps in
    // only for a null or zero record, and without a file the result is then 0.
    EXPECT_EQ(item.size_bytes, recorded <= 0 && found ? static_cast<int64_t>(found->size) : recorded);
    EXPECT_EQ(item.status, found ? "ready" : "source_missing");
    fs::path folder;
    if (item.frame_type == "light") {
      folder = fs::path("M 31/Final/2024-03-05/Ha - Ha");
      EXPECT_EQ(item.session_id, frame->session_id.value_or(0));
    } else {
      ASSERT_TRUE(set_of.contains(item.frame_id));
      folder = fs::path("M 31/Final") / file_output::calibration_hierarchy(*frame, *set_of.at(item.frame_id));
      EXPECT_EQ(item.frame_type, *frame->frame_type);
      // The frame's own filter comes first, then the set's, then "-", which is what a dark without
      // a filter would show.
      EXPECT_EQ(item.filter_name, frame->filter.value_or(set_of.at(item.frame_id)->filter.value_or("-")));
    }
    EXPECT_EQ(item.relative_target, folder / file_output::output_name(*frame, path));
    EXPECT_EQ(item.target, out() / item.relative_target);
  }
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// The plan reads its sources folder by folder; every item must get the status and size a read of
// its own full path gives, whatever sits there, and the same plan as with the full paths alone.
TEST_F(CalibrationOutput, SourcesReadByFolderAnswerAsTheirFullPaths) {
  db().exec("UPDATE frame SET instrument = 'CamA', gain = 100, set_temp_c = -10 WHERE frame_type = 'light'");
  // Each case starts as a sound light with a matching row; the disk is changed afterwards, so the
  // row describes something no longer there.
  const auto light = [&](const std::string& rel) {
    return raw_light(block_, rel, "2024-03-05T20:40:00+00:00", 300, "Ha");
  };
  const int64_t gone = light("n/gone.fits");
  fs::remove(raw() / "n/gone.fits");
  const int64_t no_folder = light("away/far.fits");
  fs::remove_all(raw() / "away");
  const int64_t a_folder = light("m/dir.fits");
  fs::remove(raw() / "m/dir.fits");
  // A folder whose name looks like a light: the path exists but is not a regular file, so it
  // counts as missing.
  fs::create_directories(raw() / "m/dir.fits");
  const int64_t linked = light("m/linked.fits");
  fs::remove(raw() / "m/linked.fits");
  // A link that leads to a regular file is a usable source, unlike the dangling one made next.
  fs::create_symlink(raw() / "n/a.fits", raw() / "m/linked.fits");
  const int64_t dangling = light("m/dangling.fits");
  fs::remove(raw() / "m/dangling.fits");
  fs::create_symlink(raw() / "m/nothing.fits", raw() / "m/dangling.fits");
  const int64_t below_file = light("q/inner/deep.fits");  // then its folder becomes a file
  fs::remove_all(raw() / "q/inner");
  write_file(raw() / "q/inner", "not a folder");
  const int64_t unsized = light("m/unsized.fits");
  db().exec("UPDATE frame SET file_size_bytes = 0 WHERE id = ?", {unsized});
  const int64_t grown = light("m/grown.fits");
  // The row keeps the size of the first content, "light m/grown.fits" with 18 bytes, while the
  // file now has 700.
  write_file(raw() / "m/grown.fits", std::string(700, 'g'));
  const int64_t dark = calibration("cal/d.fits", {.captured_at = "2024-03-05T10:00:00+00:00", .frame_type = "dark",
                                                   .exposure_seconds = 300, .gain = 100, .set_temp_c = -10,
                                                   .instrument = "CamA"});
  const int64_t dark_gone = calibration("cal/e.fits", {.captured_at = "2024-03-05T10:05:00+00:00",
                                                        .frame_type = "dark", .exposure_seconds = 300, .gain = 100,
                                                        .set_temp_c = -10, .instrument = "CamA"});
  fs::remove(raw() / "cal/e.fits");
  const std::vector<int64_t> ids{a_, gone, no_folder, a_folder, linked, dangling, below_file, unsized, grown, b_};

  // Puts the fields that depend on the source read into one string per item, so comparing two
  // plans also compares the order of their items.
  const auto summary = [](const OutputPlan& p) {
    std::vector<std::string> out;
    for (const OutputItem& item : p.items) {
      out.push_back(std::to_string(item.frame_id) + " " + item.status + " " + std::to_string(item.size_bytes) + " " +
                    (item.reason ? item.reason->text() : "-") + " " + item.source.string() + " " +
                    item.target.string());
    }
    return out;
  };
  const OutputPlan plan = build_plan(db(), final_plan(ids), out(), LAYOUT_SIGNAL_NIGHT, MODE_COPY, true);
  // Any installed seam sends every status read through its full path.
  platform::files::install_seam({[](platform::files::Call, const fs::path&) { return 0; }});
  // The same plan again, now by the other way of reading; it is built before any file changes, so
  // a difference can come only from the reading.
  const OutputPlan by_path = build_plan(db(), final_plan(ids), out(), LAYOUT_SIGNAL_NIGHT, MODE_COPY, true);
  platform::files::clear_seam();
  EXPECT_EQ(summary(plan), summary(by_path));

  // Ten lights and two darks: the missing dark still gets an item, so its absence is visible in
  // the plan.
  ASSERT_EQ(plan.items.size(), ids.size() + 2);
  std::map<int64_t, const OutputItem*> item_of;
  for (const OutputItem& item : plan.items) item_of[item.frame_id] = &item;
  // Checked first because at() below would throw for an absent id.
  ASSERT_TRUE(item_of.contains(dark) && item_of.contains(dark_gone));
  for (const OutputItem& item : plan.items) {
    SCOPED_TRACE(item.frame_id);
    const db::Frame frame = *db::get<db::Frame>(db(), item.frame_id);
    // Reads the full path on its own as the reference, without going through the plan.
    const std::optional<platform::files::Status> found = file_output::regular_source(raw() / frame.relative_path);
    EXPECT_EQ(item.status, found ? "ready" : "source_missing");
    const int64_t recorded = frame.file_size_bytes.value_or(0);
    EXPECT_EQ(item.size_bytes, recorded <= 0 && found ? static_cast<int64_t>(found->size) : recorded);
  }
  for (const int64_t missing : {gone, no_folder, a_folder, dangling, below_file}) {
    EXPECT_EQ(item_of.at(missing)->status, "source_missing") << missing;
    EXPECT_EQ(reason(*item_of.at(missing)), "the raw file is not currently reachable") << missing;
  }
  EXPECT_EQ(item_of.at(dark_gone)->status, "source_missing");
  // The wording tells a missing calibration file from a missing light, which says "raw file".
  EXPECT_EQ(reason(*item_of.at(dark_gone)), "the calibration file is not currently reachable");
  for (const int64_t ready : {a_, linked, unsized, grown, b_, dark}) EXPECT_EQ(item_of.at(ready)->status, "ready");
  EXPECT_EQ(item_of.at(unsized)->size_bytes, static_cast<int64_t>(fs::file_size(raw() / "m/unsized.fits")));
  // The recorded 18 bytes stand, not the 700 on disk: the file's size is read only when the record
  // has none.
  EXPECT_EQ(item_of.at(grown)->size_bytes, static_cast<int64_t>(db::get<db::Frame>(db(), grown)->file_size_bytes.value()));

  // Each target is the root joined with its relative target, to the character, however the root
  // was written; planning writes nothing, so even the top folder can be a root here.
  for (const fs::path& root : {out(), out() / "", fs::path(out().string() + "/./"), fs::path("/")}) {
    const OutputPlan below = build_plan(db(), final_plan(ids), root, LAYOUT_SIGNAL_NIGHT, MODE_COPY, true);
    ASSERT_EQ(below.items.size(), plan.items.size());
    for (const OutputItem& item : below.items) {
      // Compares the characters, because == on paths goes element by element and would accept a
      // doubled separator. The plan's own root is used, as it may be written differently from the
      // one passed in.
      EXPECT_EQ(item.target.native(), (below.root / item.relative_target).native()) << root;
    }
  }
}

}  // namespace
}  // namespace corvane::test
