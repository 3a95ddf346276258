/*
 * Sends small batches of frame records down the path a scan takes and reads the outcome back from
 * the catalogue. Records are retyped, stored as frame rows, grouped and attached, and the tests
 * then look at sessions, projects, aliases and the columns that attaching fills in on the frames.
 * The ids of stored frames pile up in one list for the length of a test, so an index counts frames
 * from the first scan on, not from the latest. Cases that share a test are rolled back in the
 * catalogue, while that list keeps growing.
 */
#include <gtest/gtest.h>

#include "domain/nights/grouping.hpp"
#include "domain/nights/nights_fixture.hpp"

using namespace corvane;
using namespace corvane::grouping;

namespace {

// The accessors below take positions in last_ids_, which scan() extends and nothing clears. After
// a first batch of three, the second batch therefore starts at index 3.
class Attach : public test::NightsTest {
 protected:
  // What a scan does with a batch: dark flats, frame rows, groups, attachment.
  AttachResult scan(std::vector<FrameRecord> batch) {
    // Retyping comes first because both the stored frame_type and the grouping depend on it: a
    // dark flat carries a filter, a dark does not.
    reclassify_dark_flats(std::span<FrameRecord>(batch));
    for (FrameRecord& r : batch) {
      // The row starts without session or project, so whatever a test finds there was put in by
      // attach(). The header's filter goes into two columns, which lets a test see that one is
      // overwritten and the other kept.
      r.frame_id = frame({.captured_at = r.captured_at,
                          .frame_type = r.frame_type,
                          .exposure_seconds = r.exposure_seconds,
                          .filter = r.filter,
                          .filter_header = r.filter,
                          .instrument = r.instrument,
                          .telescope = r.telescope,
                          .focal_length_mm = r.focal_length_mm,
                          .object = r.object,
                          .site_lat = r.site_lat,
                          .site_lon = r.site_lon,
                          .site_elev_m = r.site_elev_m});
      last_ids_.push_back(r.frame_id);
    }
    // Grouping has to follow the inserts: the groups carry the records with their frame_id, which
    // is the link from a group back to its stored rows.
    return attach(db(), group_into_sessions(batch));
  }
  // A 300 s frame by default. At longitude 11.6 mean solar time runs about 46 minutes ahead of
  // UTC, so 21:00Z is 21:46 local time and belongs to the night of 2024-03-10.
  static FrameRecord shot(std::string type, std::optional<std::string> object, std::string filter = "Ha",
                          std::optional<double> focal = 535.0, std::string at = "2024-03-10T21:00:00Z") {
    return {.object = std::move(object),
            .captured_at = std::move(at),
            .site_lat = 48.1,
            .site_lon = 11.6,
            .site_elev_m = 520.0,
            .instrument = "ASI2600MM",
            .telescope = "RC8",
            .focal_length_mm = focal,
            .frame_type = std::move(type),
            .filter = std::move(filter),
            .exposure_seconds = 300.0};
  }
  db::Frame frame_row(size_t index) { return *db::get<db::Frame>(db(), last_ids_.at(index)); }
  // Reads the frame again on each call, so it follows a frame that was moved to another session.
  // The frame must have a session and that session must still exist, as both are dereferenced
  // unchecked.
  db::ObservingSession session_of(size_t index) {
    return *db::get<db::ObservingSession>(db(), *frame_row(index).session_id);
  }
  // An empty result means no such project, which lets a test assert that none was created.
  std::optional<int64_t> project_named(const std::string& name) {
    const auto row = db().query_one("SELECT id FROM project WHERE name = ?", {name});
    return row ? std::optional<int64_t>(row->integer(0)) : std::nullopt;
  }
  // Looks up the spelling as the header had it, so "m31" and "M 31" are two separate aliases even
  // when both lead to one project.
  std::optional<int64_t> alias(const std::string& raw) {
    const auto row = db().query_one("SELECT project_id FROM object_alias WHERE raw_object = ?", {raw});
    return row ? std::optional<int64_t>(row->integer(0)) : std::nullopt;
  }
  int64_t sessions() { return db().query_one("SELECT COUNT(*) FROM session")->integer(0); }

  std::vector<int64_t> last_ids_;
};

TEST_F(Attach, FirstSightCreatesProjectAliasAndSession) {
  // Two frames at 535 mm outweigh one at 536, so the group's length is 535 although the first
  // frame says 536. The third frame, at 02:00Z on the 11th, still belongs to the night of the
  // 10th.
  const AttachResult result = scan({shot("light", "m31", "Ha", 536.0), shot("light", "m31", "Ha", 535.0),
                                    shot("light", "m31", "Ha", 535.0, "2024-03-11T02:00:00Z")});
  EXPECT_EQ(result, (AttachResult{.sessions_created = 1, .projects_created = 1}));
  const auto project = project_named("M 31");
  ASSERT_TRUE(project);
  EXPECT_EQ(alias("m31"), project);
  const db::ObservingSession s = session_of(0);
  // The id is copied from the row itself so that the comparison covers all the other columns,
  // including those that must stay at their defaults, such as the setup.
  EXPECT_EQ(s, (db::ObservingSession{.id = s.id,
                                     .project_id = project,
                                     .session_date = "2024-03-10",
                                     .instrument = "ASI2600MM",
                                     .telescope = "RC8",
                                     .focal_length_mm = 535.0,
                                     .filter_name = "Ha",
                                     .site_lat = 48.1,
                                     .site_lon = 11.6,
                                     .site_elev_m = 520.0}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frame_row(i).session_id, s.id);
    EXPECT_EQ(frame_row(i).project_id, project);
  }

  // Another spelling of the same target finds the project by name and adds its own alias; the
  // next night's lights at 536 mm open a session, the same night's join the stored one at 535.
  EXPECT_EQ(scan({shot("light", "M 31", "Ha", 536.0), shot("light", "M 31", "Ha", 536.0, "2024-03-11T21:00:00Z")}),
            (AttachResult{.sessions_created = 1, .projects_created = 0}));
  EXPECT_EQ(alias("M 31"), project);
  EXPECT_EQ(frame_row(3).session_id, s.id);
  // Joining leaves the stored length alone: a scan at 536 mm does not move the session away from
  // 535.
  EXPECT_EQ(session_of(3).focal_length_mm, 535.0);
  EXPECT_EQ(session_of(4).session_date, "2024-03-11");
  EXPECT_EQ(session_of(4).focal_length_mm, 536.0);
}

TEST_F(Attach, AnAliasKeepsItsProjectAndNonTargetsHaveNone) {
  // Both projects exist beforehand, so an alias that was ignored would show up as a frame filed
  // under "M 31", not as a new project.
  const int64_t andromeda = project({.name = "Andromeda"});
  const int64_t m31 = project({.name = "M 31"});
  db::ObjectAlias a{.raw_object = "M31", .project_id = andromeda};
  db::insert(db(), a);
  EXPECT_EQ(scan({shot("light", "M31"), shot("light", "FlatWizard"), shot("light", std::nullopt), shot("light", "  ")}),
            (AttachResult{.sessions_created = 2, .projects_created = 0}));
  EXPECT_EQ(frame_row(0).project_id, andromeda);
  EXPECT_NE(frame_row(0).project_id, m31);
  // Without a project the stored key has nothing to tell these groups apart: one block.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(frame_row(i).project_id, std::nullopt) << i;
    EXPECT_EQ(session_of(i).project_id, std::nullopt) << i;
    EXPECT_EQ(frame_row(i).session_id, frame_row(1).session_id) << i;
  }
  // An object that is no target must not leave an alias behind either.
  EXPECT_EQ(alias("FlatWizard"), std::nullopt);
}

TEST_F(Attach, StoredSessionsMatchWithinTheToleranceNearestThenLowestId) {
  // The stored blocks have no project and the scanned light has no object, so focal length is the
  // one part of the key that differs between them.
  const auto stored = [&](double focal) {
    return block({.session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
                  .focal_length_mm = focal, .filter_name = "Ha"});
  };
  // The upper bound for 535 mm is 535 * 1.02 = 545.7, which admits 545 and excludes 546. From 535,
  // the stored 530 is 5 away and 537 only 2, so 537 wins; 537 and 533 are both 2 away, so the id
  // decides.
  const struct {
    const char* what;
    std::vector<double> stored;
    std::optional<double> scanned;
    int expected;  // index into stored, -1 for a new session
  } cases[] = {
      {"within 2 %", {535.0}, 536.0, 0},
      {"at the upper bound", {535.0}, 545.0, 0},
      {"beyond", {535.0}, 546.0, -1},
      {"nearest wins", {530.0, 537.0}, 535.0, 1},
      {"equal distance goes to the lower id", {537.0, 533.0}, 535.0, 0},
      {"no focal length finds only none", {535.0}, std::nullopt, -1},
      {"zero finds only zero", {0.0}, 0.0, 0},
      {"negative finds only the same value", {-5.0}, -5.0, 0},
      {"negative near another", {-5.0}, -5.05, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      std::vector<int64_t> ids;
      // Inserted in table order, so a lower index also means a lower id.
      for (double f : c.stored) ids.push_back(stored(f));
      const int64_t before = sessions();
      const AttachResult result = scan({shot("light", std::nullopt, "Ha", c.scanned)});
      if (c.expected < 0) {
        EXPECT_EQ(result.sessions_created, 1);
        EXPECT_EQ(sessions(), before + 1);
      } else {
        EXPECT_EQ(result.sessions_created, 0);
        // The rollback between cases does not shorten last_ids_, so the frame just scanned is the
        // last entry, not the first.
        EXPECT_EQ(frame_row(last_ids_.size() - 1).session_id, ids[static_cast<size_t>(c.expected)]);
        EXPECT_EQ(session_of(last_ids_.size() - 1).focal_length_mm, c.stored[static_cast<size_t>(c.expected)]);
      }
    });
  }
}

// Zero and negative lengths have no tolerance but do match themselves. Round 0 opens one session
// for -5 and one for 0; the later rounds must find both, or each rescan would add two more.
TEST_F(Attach, RepeatedScansOfUnusableFocalLengthsReuseTheirSession) {
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(scan({shot("light", "M 42", "L", -5.0), shot("light", "M 42", "L", 0.0)}).sessions_created,
              round == 0 ? 2 : 0);
  EXPECT_EQ(sessions(), 2);
}

TEST_F(Attach, CalibrationFollowsTheLightsOfItsNight) {
  // Darks naming a target: their block carries the project, the frames never do.
  scan({shot("dark", "M 42", "Ha"), shot("dark", "M 42", "OIII")});
  // The filters differ, yet both darks share a block, because a dark's filter is not part of the
  // key.
  EXPECT_EQ(frame_row(0).session_id, frame_row(1).session_id);
  EXPECT_EQ(frame_row(0).project_id, std::nullopt);
  EXPECT_EQ(session_of(0).project_id, project_named("M 42"));
  EXPECT_EQ(session_of(0).filter_name, std::nullopt);

  const struct {
    const char* what;
    std::vector<std::optional<std::string>> light_objects;  // lights of the night, rig and filter
    bool project;
  } cases[] = {
      {"one project has lights", {"NGC 7000", "NGC 7000"}, true},
      {"two projects have lights", {"NGC 7000", "IC 5070"}, false},
      {"no lights", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      std::vector<FrameRecord> batch;
      // A flats-only group naming a target creates no project of its own.
      batch.push_back(shot("flat", "Flat Wizard Target", "Ha"));
      batch.back().exposure_seconds = 2.0;
      for (const auto& object : c.light_objects) batch.push_back(shot("light", object, "Ha"));
      // Marks where this case's flat will land. The two darks above fill 0 and 1, so the cases
      // start at 2, 5 and 8.
      const size_t first = last_ids_.size();
      scan(batch);
      EXPECT_EQ(project_named("Flat Wizard Target"), std::nullopt);
      EXPECT_EQ(session_of(first).project_id, std::nullopt);
      // The flat's own block stays without a project; just the frame is filed under the lights'
      // project, and only when there is exactly one. The M 42 block of darks from above is still
      // stored but is no second candidate.
      EXPECT_EQ(frame_row(first).project_id, c.project ? project_named("NGC 7000") : std::nullopt);
    });
  }
}

TEST_F(Attach, DarkFlatsAreToldFromDarksOverTheBatch) {
  std::vector<FrameRecord> batch{shot("flat", std::nullopt, "Ha"), shot("light", "M 42", "Ha"), shot("dark", std::nullopt),
                                 shot("dark", std::nullopt)};
  // The 2 s dark matches the flat and no light, so it becomes a dark flat. The other dark keeps
  // 300 s, the light's exposure, and stays a dark.
  batch[0].exposure_seconds = 2.0;
  batch[2].exposure_seconds = 2.0;
  scan(batch);
  EXPECT_EQ(frame_row(2).frame_type, "dark_flat");
  EXPECT_EQ(frame_row(3).frame_type, "dark");
  // The dark flat is filtered and takes the project of its night's lights; the dark takes none.
  EXPECT_EQ(frame_row(2).session_id, frame_row(0).session_id);
  EXPECT_EQ(frame_row(2).project_id, project_named("M 42"));
  EXPECT_EQ(frame_row(3).project_id, std::nullopt);
}

TEST_F(Attach, AStatedFilterReachesNewLightsAndFlatsOnly) {
  // The block has a stated filter but no filter_name. All four frames match it: the light and the
  // flat because their filter is blank, the dark and the bias because theirs is not counted.
  const int64_t stated = block({.session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
                                .focal_length_mm = 535.0, .filter_override = "L"});
  std::vector<FrameRecord> batch{shot("light", std::nullopt, ""), shot("flat", std::nullopt, ""),
                                 shot("dark", std::nullopt, "Ha"), shot("bias", std::nullopt, "R")};
  batch[1].exposure_seconds = 2.0;
  scan(batch);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(frame_row(i).session_id, stated) << i;
  EXPECT_EQ(frame_row(0).filter, "L");
  EXPECT_EQ(frame_row(1).filter, "L");
  EXPECT_EQ(frame_row(2).filter, "Ha");
  EXPECT_EQ(frame_row(3).filter, "R");
  // The header's value stays as read, so the stated filter can be told from what the file said.
  EXPECT_EQ(frame_row(0).filter_header, "");
}

TEST_F(Attach, ASetupIsFilledOnlyWhileNoneIsAssigned) {
  db::EquipmentSetup rig{.name = "RC8 mono", .camera_name = "ASI2600MM", .telescope_name = "RC8"};
  db::insert(db(), rig);
  db::EquipmentSetup other{.name = "Other", .camera_name = "X", .telescope_name = "Y"};
  db::insert(db(), other);
  // This block already has a setup whose camera and telescope do not match its own. Attaching an
  // OIII light must not replace it, while the new Ha block gets the matching rig.
  const int64_t kept = block({.session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
                              .focal_length_mm = 535.0, .filter_name = "OIII", .setup_id = other.id});
  scan({shot("light", std::nullopt, "Ha"), shot("light", std::nullopt, "OIII")});
  EXPECT_EQ(session_of(0).setup_id, rig.id);
  EXPECT_EQ(frame_row(1).session_id, kept);
  EXPECT_EQ(session_of(1).setup_id, other.id);
}

TEST_F(Attach, AFrameOfAMergedAwayBlockReturnsToTheBlockThatAbsorbedIt) {
  // 546 mm lies just past 545.7, so the batch gives two sessions of the same project, night and
  // filter.
  scan({shot("light", "M 31", "Ha", 535.0), shot("light", "M 31", "Ha", 546.0)});
  const int64_t kept = *frame_row(0).session_id;
  // Copied before the row is deleted, since the merge record below needs its key.
  const db::ObservingSession gone = session_of(1);
  // What a merge of the 546 mm block into the 535 mm one leaves behind.
  db().exec("UPDATE frame SET session_id = ? WHERE session_id = ?", {kept, gone.id});
  session_merge({.target_session_id = kept, .source_session_id = gone.id, .batch = "b", .project_id = gone.project_id,
                 .session_date = gone.session_date, .instrument = gone.instrument, .telescope = gone.telescope,
                 .focal_length_mm = gone.focal_length_mm, .filter_name = gone.filter_name, .record = Json::object()});
  db().exec("DELETE FROM session WHERE id = ?", {gone.id});

  // The remaining block at 535 mm is out of tolerance for 546, so only the merge record can lead
  // the frame there. Without it the scan would open a new session and undo the merge.
  EXPECT_EQ(scan({shot("light", "M 31", "Ha", 546.0)}), (AttachResult{}));
  EXPECT_EQ(frame_row(2).session_id, kept);
}

}  // namespace
