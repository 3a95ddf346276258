/*
 * Checks the per-night summaries of a project and the labels of the equipment used. Each test
 * inserts blocks and lights through the fixture, reads them back through project_nights and
 * compares counts, times, names and order. A night is built from its science lights, so a block
 * holding only flats yields no row. Site, setup, analysis profile and panel names are added to the
 * row where they can be resolved and stay empty otherwise.
 */
#include <gtest/gtest.h>

#include "domain/projects/project_fixture.hpp"
#include "domain/projects/project_nights.hpp"

using namespace corvane;
using project_nights::ProjectNight;

namespace {

// Reads the fixture's own project by default, so a test only has to name a project when it works
// with several.
class ProjectNights : public test::ProjectTest {
 protected:
  std::vector<ProjectNight> read(bool panels = false) { return project_nights::nights(db(), {project_id}, panels); }
};

// Five lights count: one judged usable, one judged unusable, one kept by hand and two without a
// verdict. Four of them last 300 seconds by default and one 120, which gives 4 * 300 + 120 = 1320
// in total and 2 * 300 = 600 usable.
TEST_F(ProjectNights, CountsVerdictsSecondsAndTimesPerBlock) {
  const int64_t b = night("2024-03-01");
  judged({.block = b, .captured_at = "2024-03-01T21:00:00+00:00"}, {{"Ha", true}});
  judged({.block = b, .exposure = 120.0, .captured_at = "2024-03-01T23:58:00+00:00"}, {{"Ha", false}});
  light({.block = b, .filter = "OIII", .captured_at = "2024-03-01T22:00:00+00:00"});
  // An empty filter name still counts as a light, but it adds no entry to the filter list.
  light({.block = b, .filter = "", .captured_at = "2024-03-01T22:30:00+00:00"});
  // This light is inserted last but captured first, so the first time has to come from comparing
  // times and not from row order. A hand verdict counts as assessed.
  light({.block = b, .filter = "Ha", .captured_at = "2024-03-01T20:00:00+00:00", .source = "manual"});
  // Flats, auxiliary lights and processing output are not lights of the block.
  light({.block = b, .filter = "SII", .captured_at = "2024-03-02T03:00:00+00:00", .frame_type = "flat"});
  // The late capture time and the unique SII filter would show up in last_captured_at and in the
  // filter list if one of these frames slipped in.
  light({.block = b, .filter = "SII", .captured_at = "2024-03-02T03:00:00+00:00", .purpose = "auxiliary"});
  light({.block = b, .filter = "SII", .captured_at = "2024-03-02T03:00:00+00:00", .origin = "integrated"});
  // Without lights this block must not appear, which is why exactly one row is expected.
  const int64_t flats_only = night("2024-03-02");
  light({.block = flats_only, .frame_type = "flat"});

  const auto rows = read();
  ASSERT_EQ(rows.size(), 1u);
  const ProjectNight& n = rows[0];
  EXPECT_EQ(n.session_id, b);
  EXPECT_EQ(n.night, "2024-03-01");
  EXPECT_EQ(n.lights, 5);
  EXPECT_EQ(n.assessed_lights, 3);
  EXPECT_EQ(n.usable_lights, 2);  // the window's keeper and the hand-kept one
  EXPECT_EQ(n.excluded_lights, 1);
  EXPECT_EQ(n.unassessed_lights(), 2);
  EXPECT_DOUBLE_EQ(n.seconds_total, 1320.0);
  EXPECT_DOUBLE_EQ(n.seconds_usable, 600.0);
  EXPECT_EQ(n.filters, "Ha, OIII");
  EXPECT_EQ(n.first_captured_at, "2024-03-01T20:00:00+00:00");
  EXPECT_EQ(n.last_captured_at, "2024-03-01T23:58:00+00:00");
  // The last light starts at 23:58 and runs 120 seconds, so the end falls on midnight of the next
  // day.
  EXPECT_EQ(n.ended_at, "2024-03-02T00:00:00+00:00");  // the last light's end, not its start
  EXPECT_EQ(n.panel_name, std::nullopt);
}

// With no assessed light the fraction would divide by zero, so it is defined as 0.0 and not as
// NaN.
TEST_F(ProjectNights, KeptFractionOfAnUnassessedBlockIsZero) {
  const int64_t b = night("2024-03-01");
  light({.block = b});
  light({.block = b});
  // at() throws on an empty result, so a missing row fails the test cleanly instead of reading
  // past the end.
  const auto n = read().at(0);
  EXPECT_EQ(n.kept_fraction(), 0.0);
  EXPECT_EQ(n.usable_fraction(), 0.0);
  EXPECT_EQ(n.unassessed_lights(), n.lights);
}

TEST_F(ProjectNights, OrderedByNightWithUndatedFirst) {
  // The later night is inserted first and the undated one last, so insertion order cannot produce
  // the expected result by accident.
  const int64_t later = night("2024-04-02");
  const int64_t earlier = night("2024-03-01");
  const int64_t undated = block({.project_id = project_id});
  for (const int64_t b : {later, earlier, undated}) light({.block = b});
  std::vector<int64_t> order;
  for (const auto& n : read()) order.push_back(n.session_id);
  EXPECT_EQ(order, (std::vector<int64_t>{undated, earlier, later}));
}

TEST_F(ProjectNights, SitesAssignedOrMatchedByPosition) {
  // The two sites lie only about 130 metres apart, so both are within reach of the blocks placed
  // near them, and only the choice between them is tested.
  const int64_t home = site("Home", 48.0, 11.0, 21.0, std::nullopt, "Europe/Berlin");
  site("Club", 48.001, 11.001, 21.3, std::nullopt, "Europe/Vienna");
  // Assigned wins over a matching position; otherwise the position finds the nearest within 5 km.
  const int64_t assigned = block({.project_id = project_id,
                                  .session_date = "2024-03-01",
                                  .site_lat = 48.001,
                                  .site_lon = 11.001,
                                  .site_id = home});
  // This position is about 13 metres from Club and 120 from Home, so the nearest site has to win
  // and not the first one found.
  const int64_t matched =
      block({.project_id = project_id, .session_date = "2024-03-02", .site_lat = 48.0009, .site_lon = 11.0009});
  // One degree of latitude is about 111 km, far beyond the matching radius, so no site is
  // attached.
  const int64_t far =
      block({.project_id = project_id, .session_date = "2024-03-03", .site_lat = 49.0, .site_lon = 11.0});
  // Without an assigned site or a position there is nothing to match, and both name and timezone
  // stay empty.
  const int64_t unknown = block({.project_id = project_id, .session_date = "2024-03-04"});
  for (const int64_t b : {assigned, matched, far, unknown}) light({.block = b});
  const auto rows = read();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].site_name, "Home");
  EXPECT_EQ(rows[0].timezone, "Europe/Berlin");
  EXPECT_EQ(rows[1].site_name, "Club");
  EXPECT_EQ(rows[1].site_color, "#4f8fda");
  EXPECT_EQ(rows[1].timezone, "Europe/Vienna");
  EXPECT_EQ(rows[2].site_name, std::nullopt);
  EXPECT_EQ(rows[3].site_name, std::nullopt);
  EXPECT_EQ(rows[3].timezone, std::nullopt);
}

TEST_F(ProjectNights, SetupProfileAndAnalysisLines) {
  db::EquipmentSetup setup{.name = "Refractor", .camera_name = "Cam", .telescope_name = "Scope", .color = "#123456"};
  // The insert has to come before the block is created, because it fills in the id that the block
  // refers to.
  db::insert(db(), setup);
  // Both filters pass OIII, which lets the test check that a line reached through two filters is
  // listed once.
  describe("Duo", "dual", {{"Ha", 7.0}, {"OIII", 7.0}});
  describe("OIII", "narrowband", {{"OIII", 6.0}});
  const int64_t b = block({.project_id = project_id,
                           .session_date = "2024-03-01",
                           .instrument = "Cam",
                           .setup_id = setup.id,
                           .analysis_config = Json{{"name", "strict"}, {"min_coverage", 0.9}}});
  light({.block = b, .filter = "OIII"});
  light({.block = b, .filter = "Duo"});
  light({.block = b, .filter = "L"});  // undescribed: no lines
  // An empty profile name is treated like a missing one, so the row carries no value instead of an
  // empty text.
  const int64_t unnamed =
      block({.project_id = project_id, .session_date = "2024-03-02", .analysis_config = Json{{"name", ""}}});
  light({.block = unnamed});
  // A stored configuration that is not an object has no name to read. It must give an empty
  // profile and not an error.
  const int64_t listed =
      block({.project_id = project_id, .session_date = "2024-03-03", .analysis_config = Json::array({1})});
  light({.block = listed});

  const auto rows = read();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].setup_name, "Refractor");
  EXPECT_EQ(rows[0].setup_color, "#123456");
  EXPECT_EQ(rows[0].instrument, "Cam");
  EXPECT_EQ(rows[0].analysis_profile, "strict");
  // The names are sorted, not listed as inserted (OIII, Duo, L).
  EXPECT_EQ(rows[0].filters, "Duo, L, OIII");
  EXPECT_EQ(rows[0].analysis_lines, (std::vector<std::string>{"Ha", "OIII"}));
  EXPECT_EQ(rows[1].analysis_profile, std::nullopt);
  EXPECT_EQ(rows[2].analysis_profile, std::nullopt);
}

TEST_F(ProjectNights, PanelNamesOnlyWhenReadOverPanels) {
  const int64_t mosaic = project({.name = "Veil Mosaic"});
  const int64_t east = project({.name = "Veil East", .mosaic_id = mosaic});
  const int64_t west = project({.name = "Veil West", .mosaic_id = mosaic});
  light({.block = night("2024-03-01", east)});
  light({.block = night("2024-03-01", west)});
  // The mosaic's own id is passed along with its panels, but it has no nights and adds no row.
  const auto over_panels = project_nights::nights(db(), {mosaic, east, west}, true);
  ASSERT_EQ(over_panels.size(), 2u);  // one night, two panels: two rows
  EXPECT_EQ(over_panels[0].panel_name, "Veil East");
  EXPECT_EQ(over_panels[1].panel_name, "Veil West");
  // The project is still a panel here. The name stays empty because the caller did not ask for
  // panels.
  const auto alone = project_nights::nights(db(), {east}, false);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].panel_name, std::nullopt);
}

// One table row: the lights to insert and the labels expected from them, in sorted order. An empty
// label list means that no equipment is known.
struct RigCase {
  const char* name;
  std::vector<test::LightSpec> lights;
  std::vector<std::string> labels;
};

class ProjectRigs : public test::ProjectTest {};

TEST_F(ProjectRigs, Labels) {
  // Focal lengths of 534 to 536 mm for the same camera and telescope merge into one 535 mm label,
  // while 1624 and 550 mm on different telescopes stay apart. A focal length of 0 counts as
  // unknown, empty texts count as missing, and a whole number is printed without decimals (400)
  // while 135.5 keeps its fraction.
  const std::vector<RigCase> cases{
      {"plate-solve scatter is one rig",
       {{.instrument = "ASI2600", .telescope = "RC8", .focal = 535.0},
        {.instrument = "ASI2600", .telescope = "RC8", .focal = 536.0},
        {.instrument = "ASI2600", .telescope = "RC8", .focal = 534.0},
        {.instrument = "ASI2600", .telescope = "RC8", .focal = 535.0}},
       {"ASI2600 \u00b7 RC8 \u00b7 535 mm"}},
      {"two telescopes on one camera",
       {{.instrument = "ASI2600", .telescope = "RC8", .focal = 1624.0},
        {.instrument = "ASI2600", .telescope = "Esprit", .focal = 550.0}},
       {"ASI2600 \u00b7 Esprit \u00b7 550 mm", "ASI2600 \u00b7 RC8 \u00b7 1624 mm"}},
      {"camera alone", {{.instrument = "ASI2600"}, {.instrument = "ASI2600", .focal = 0.0}}, {"ASI2600"}},
      {"nothing known", {{}, {.instrument = "", .telescope = ""}}, {}},
      {"no camera sorts first",
       {{.instrument = "Zwo", .focal = 400.0}, {.telescope = "Lens", .focal = 135.5}},
       {"Lens \u00b7 135.5 mm", "Zwo \u00b7 400 mm"}},
  };
  for (const auto& c : cases) {
    // Each case gets a project of its own, so lights from earlier cases cannot add labels to it.
    const int64_t p = project({.name = c.name});
    // The loop variable is a copy, so moving from it leaves the case table untouched.
    for (auto spec : c.lights) light(std::move(spec), p);
    EXPECT_EQ(project_nights::equipment(db(), {p}), c.labels) << c.name;
  }
}

// The same rig used in two projects must give a single label when both are read together, so
// duplicates are removed across projects and not only within one.
TEST_F(ProjectRigs, PanelsShareOneLabel) {
  const int64_t east = project({.name = "East"});
  light({.instrument = "Cam", .telescope = "Scope", .focal = 400.0});
  light({.instrument = "Cam", .telescope = "Scope", .focal = 400.0}, east);
  light({.instrument = "Cam", .telescope = "Scope", .focal = 400.0, .frame_type = "flat"});
  EXPECT_EQ(project_nights::equipment(db(), {project_id, east}),
            (std::vector<std::string>{"Cam \u00b7 Scope \u00b7 400 mm"}));
}

}  // namespace
