/*
 * Checks how blocks are grouped by rig and by position so that an equipment setup or an observing
 * site can be assigned to a whole group at once. The tests follow the path of the data: rig_groups
 * and position_groups read the figures and a suggestion from the database, proposals turns
 * suggestions into choices, plan counts what choices would change, and apply writes them. The
 * tests of the group arithmetic, proposals and plan build their groups by hand and need no
 * database. An absent id stands for "unassigned" throughout, both in a distribution and as a
 * choice.
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/nights/session_assignment.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/sites.hpp"

using namespace corvane;
using namespace corvane::session_assignment;

namespace {

using Assignment = test::ArchiveTest;

// A block counts once if it holds at least one unprocessed light, auxiliary ones included, and
// lacks either the setup or the site. Darks, bias frames and processed lights do not make it
// outstanding.
TEST_F(Assignment, OutstandingBlocksHoldARawLightAndLackASetupOrASite) {
  EXPECT_EQ(session_assignment::outstanding_blocks(db()), 0);

  db::EquipmentSetup setup{.name = "RC8", .camera_name = "QHY268M", .telescope_name = "RC8"};
  db::insert(db(), setup);
  db::ObservingSite site{.name = "Garden", .latitude = 48.1, .longitude = 11.6};
  db::insert(db(), site);

  const struct {
    const char* what;
    bool setup, site;
    std::vector<db::Frame> frames;
    bool outstanding;
  } cases[] = {
      {"darks only", false, false, {{.frame_type = "dark"}, {.frame_type = "bias"}}, false},
      {"science lights, nothing assigned", false, false, {{.frame_type = "light"}, {.frame_type = "light"}}, true},
      {"auxiliary lights without a site", true, false, {{.frame_type = "light", .capture_purpose = "auxiliary"}}, true},
      {"science light without a setup", false, true, {{.frame_type = "light", .capture_purpose = "science"}}, true},
      {"processed light only", false, false, {{.frame_type = "light", .processing_origin = "integrated"}}, false},
      {"fully assigned", true, true, {{.frame_type = "light"}}, false},
      {"no frames", false, false, {}, false},
  };
  // The blocks of earlier cases stay in the database, so the expected figure is a running total;
  // it ends at 3.
  int64_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db::ObservingSession s{.session_date = "2024-05-01"};
    if (c.setup) s.setup_id = setup.id;
    if (c.site) s.site_id = site.id;
    const int64_t id = block(s);
    // The frame is copied because the table is const and the session id is known only after the
    // block has been inserted.
    for (db::Frame f : c.frames) {
      f.session_id = id;
      frame(f);
    }
    expected += c.outstanding;
    EXPECT_EQ(session_assignment::outstanding_blocks(db()), expected);
  }
}

// A group of five blocks: three on setup 7, two without.
AssignmentGroup half_on(int64_t id) {
  return AssignmentGroup{.blocks = 5, .distribution = {{std::nullopt, 2}, {id, 3}}};
}

TEST(AssignmentGroups, FiguresOfAHalfAssignedGroup) {
  // Blocks without an id prevent a uniform id but do not make the group mixed; that takes two
  // different ids, as in the 7 and 9 group below.
  const auto group = half_on(7);
  EXPECT_EQ(group.assigned_blocks(), 3);
  EXPECT_EQ(group.unassigned_blocks(), 2);
  EXPECT_EQ(group.uniform_id(), std::nullopt);
  EXPECT_FALSE(group.mixed());
  // Each expected pair is the blocks changed, then those among them that lose an existing id.
  // Choosing 7 fills the two empty blocks and replaces nothing; choosing none clears three;
  // choosing 9 changes all five, three of them replacements.
  const std::pair<AssignedId, std::pair<int64_t, int64_t>> cases[] = {
      {7, {2, 0}}, {std::nullopt, {3, 3}}, {9, {5, 3}}};
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(group.blocks_changed_by(chosen), expected);

  const AssignmentGroup uniform{.blocks = 3, .distribution = {{7, 3}}};
  EXPECT_EQ(uniform.uniform_id(), 7);
  const AssignmentGroup mixed{.blocks = 4, .distribution = {{7, 3}, {9, 1}}};
  EXPECT_TRUE(mixed.mixed());
  EXPECT_EQ(mixed.assigned_ids(), (std::vector<int64_t>{7, 9}));
}

TEST(AssignmentGroups, ProposalsOnlyFillEmptyBlocks) {
  // The figures are assigned through the base class part, which leaves the rig fields alone. The
  // description goes into the instrument, which also gives each group a key of its own.
  const auto rig = [](AssignmentGroup figures, const char* camera, AssignedId suggestion) {
    RigGroup g;
    static_cast<AssignmentGroup&>(g) = figures;
    g.instrument = camera;
    g.suggestion = suggestion;
    return g;
  };
  const std::vector<RigGroup> groups{
      rig(half_on(7), "half on 7, suggests 7", 7),
      rig(half_on(7), "half on 7, suggests 9", 9),
      rig({.blocks = 4, .distribution = {{std::nullopt, 1}, {7, 2}, {9, 1}}}, "mixed", 7),
      rig({.blocks = 3, .distribution = {{7, 3}}}, "all on 7", 7),
      rig({.blocks = 2, .distribution = {{std::nullopt, 2}}}, "empty, suggests 4", 4),
      rig({.blocks = 2, .distribution = {{std::nullopt, 2}}}, "empty, no suggestion", std::nullopt),
  };
  // A proposal needs an empty block, a suggestion, and no assigned id other than the suggested
  // one. Group 1 drops out because 9 would sit beside the existing 7, group 3 because nothing is
  // left to fill.
  EXPECT_EQ(proposals(groups), (SetupChoices{{groups[0].key(), 7}, {groups[4].key(), 4}}));
}

TEST(AssignmentGroups, PlanSumsKnownGroupsPerHalf) {
  RigGroup rig;
  static_cast<AssignmentGroup&>(rig) = half_on(7);
  rig.instrument = "cam";
  PositionGroup place;
  static_cast<AssignmentGroup&>(place) = AssignmentGroup{.blocks = 2, .distribution = {{std::nullopt, 2}}};
  place.latitude = 48.1;
  place.longitude = 11.6;

  // Choices for keys that match no given group are ignored, so the "unknown" entry adds nothing to
  // the five blocks.
  const SetupChoices setups{{rig.key(), 9}, {{"unknown", std::nullopt, std::nullopt}, 9}};
  const SiteChoices sites{{place.key(), 3}};
  const auto p = plan({rig}, {place}, setups, sites);
  EXPECT_EQ(p, (AssignmentPlan{.setups = {.blocks = 5, .replaced = 3}, .sites = {.blocks = 2}}));
  EXPECT_EQ(p.setups.added(), 2);
  EXPECT_FALSE(p.empty());
  // Setup 7 is already on three of the five blocks, so only the other two count as changed.
  EXPECT_TRUE(plan({rig}, {place}, {{rig.key(), 7}}, {}).setups.blocks == 2);
  EXPECT_TRUE(plan({rig}, {place}, {}, {{{1.0, 2.0}, 3}}).empty());
}

TEST_F(Assignment, RigGroupsCarryTheirFiguresDistributionAndSuggestion) {
  const auto rig = equipment::save_setup(db(), {.name = "Travel", .camera_name = "ASI2600MC", .telescope_name = "RedCat 51"});
  equipment::save_setup(db(), {.name = "A", .camera_name = "QHY268M", .telescope_name = "RC8"});
  equipment::save_setup(db(), {.name = "B", .camera_name = "QHY268M", .telescope_name = "RC8"});

  // Frames are copied one by one, so the same template can appear twice in a list and still become
  // two rows.
  const auto add = [&](db::ObservingSession s, std::vector<db::Frame> frames) {
    const int64_t id = block(s);
    for (db::Frame f : frames) {
      f.session_id = id;
      frame(f);
    }
    return id;
  };
  const db::Frame light{.frame_type = "light"}, aux{.frame_type = "light", .capture_purpose = "auxiliary"},
      dark{.frame_type = "dark"};
  add({.session_date = "2024-05-02", .instrument = "ASI2600MC", .telescope = "RedCat 51", .focal_length_mm = 250.0,
       .setup_id = rig.id},
      {light, light, aux});
  add({.session_date = "2024-05-01", .instrument = "ASI2600MC", .telescope = "RedCat 51", .focal_length_mm = 250.0},
      {light, dark});
  add({.session_date = "2024-05-01", .instrument = "ASI2600MC", .telescope = "RedCat 51", .focal_length_mm = 250.0},
      {});
  // An empty night and a missing one both stay out of the night count, which leaves this rig with
  // two blocks and no nights.
  add({.session_date = "", .instrument = "QHY268M", .telescope = "RC8", .focal_length_mm = 1600.0}, {dark, dark});
  add({.instrument = "QHY268M", .telescope = "RC8", .focal_length_mm = 1600.0}, {});
  add({.instrument = "ASI2600MC", .telescope = "RedCat 51", .focal_length_mm = 251.0}, {light});
  add({}, {light});

  const auto groups = session_assignment::rig_groups(db());
  // The order checked below is by number of blocks, largest first, and then by key: 3, 2, 1, 1.
  // The assertion also keeps the indexing within bounds.
  ASSERT_EQ(groups.size(), 4u);
  const auto& redcat = groups[0];
  EXPECT_EQ(redcat.key(), (RigKey{"ASI2600MC", "RedCat 51", 250.0}));
  EXPECT_EQ(redcat.blocks, 3);
  // Two of the three blocks share 2024-05-01, and nights are counted once each.
  EXPECT_EQ(redcat.nights, 2);
  EXPECT_EQ(redcat.lights, 4);  // auxiliary included, darks not
  EXPECT_EQ(redcat.first_night, "2024-05-01");
  EXPECT_EQ(redcat.last_night, "2024-05-02");
  EXPECT_EQ(redcat.distribution, (std::vector<std::pair<AssignedId, int64_t>>{{std::nullopt, 2}, {rig.id, 1}}));
  EXPECT_EQ(redcat.suggestion, rig.id);

  const auto& rc8 = groups[1];  // two setups describe this rig: no suggestion
  EXPECT_EQ(rc8.blocks, 2);
  EXPECT_EQ(rc8.nights, 0);
  EXPECT_EQ(rc8.lights, 0);
  EXPECT_EQ(rc8.first_night, "");
  EXPECT_EQ(rc8.suggestion, std::nullopt);

  // One block each: the empty instrument sorts first; the focal length plays no part in the match.
  EXPECT_EQ(groups[2].key(), (RigKey{}));
  EXPECT_EQ(groups[2].suggestion, std::nullopt);
  EXPECT_EQ(groups[3].focal_length_mm, 251.0);
  EXPECT_EQ(groups[3].suggestion, rig.id);
  EXPECT_EQ(session_assignment::proposals(groups), (SetupChoices{{redcat.key(), rig.id}, {groups[3].key(), rig.id}}));
}

TEST_F(Assignment, PositionGroupsSuggestTheNearestSiteOnly) {
  const auto garden = sites::save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6});
  // The position is 0.0001 degrees of latitude from the garden, about 11 m: near enough for a
  // suggestion, though not equal.
  for (int i = 0; i < 3; ++i) block({.site_lat = 48.1001, .site_lon = 11.6});
  block({.site_lat = 48.1001, .site_lon = 11.6, .site_id = garden.id});
  block({.site_lat = 10.0, .site_lon = 10.0});
  block({});
  // Its latitude equals the garden's exactly, yet without a longitude it gets no suggestion.
  block({.site_lat = 48.1});  // half a position is its own group

  const auto groups = session_assignment::position_groups(db());
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].key(), (PositionKey{48.1001, 11.6}));
  EXPECT_EQ(groups[0].blocks, 4);
  EXPECT_EQ(groups[0].suggestion, garden.id);
  for (size_t i = 1; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].blocks, 1);
    EXPECT_EQ(groups[i].suggestion, std::nullopt);
  }
  EXPECT_EQ(session_assignment::proposals(groups), (SiteChoices{{groups[0].key(), garden.id}}));
}

TEST_F(Assignment, ApplyingWritesOnlyBlocksThatDisagree) {
  const auto seven = equipment::save_setup(db(), {.name = "Seven", .camera_name = "c", .telescope_name = "t"});
  const auto garden = sites::save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6});
  const RigKey key{"cam", "scope", 400.0};
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) {
    // The first three blocks already have the setup, so the first apply has two left to write and
    // a repeat finds none.
    ids.push_back(block({.instrument = "cam", .telescope = "scope", .focal_length_mm = 400.0,
                         .site_lat = 48.1, .setup_id = i < 3 ? std::optional(seven.id) : std::nullopt}));
  }
  const int64_t other = block({.instrument = "cam", .focal_length_mm = 400.0});  // no telescope: another key

  EXPECT_EQ(session_assignment::apply(db(), {{key, seven.id}}, {}), (AssignmentResult{.setup_blocks = 2}));
  EXPECT_EQ(session_assignment::apply(db(), {{key, seven.id}}, {}).blocks(), 0);
  for (int64_t id : ids) EXPECT_EQ(db::get<db::ObservingSession>(db(), id)->setup_id, seven.id);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), other)->setup_id, std::nullopt);

  // A choice of no setup clears the group, which differs from leaving its key out. The site key
  // has no longitude and matches blocks that have none. Each of the five blocks is written in both
  // halves, so blocks() counts it twice and gives 10.
  const auto both = session_assignment::apply(db(), {{key, std::nullopt}}, {{{48.1, std::nullopt}, garden.id}});
  EXPECT_EQ(both, (AssignmentResult{.setup_blocks = 5, .site_blocks = 5}));
  EXPECT_EQ(both.blocks(), 10);
  for (int64_t id : ids) {
    const auto b = db::get<db::ObservingSession>(db(), id);
    EXPECT_EQ(b->setup_id, std::nullopt);
    EXPECT_EQ(b->site_id, garden.id);
  }
  EXPECT_EQ(session_assignment::apply(db(), {{{"nobody", "nothing", 1.0}, seven.id}}, {}).blocks(), 0);
}

}  // namespace
