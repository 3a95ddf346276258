/*
 * Checks how a pointing is derived from frame coordinates, how sessions without a project are
 * offered catalogue objects near that pointing, and how naming such a session files it and its
 * frames under a project. The first tests call the pure functions directly. The later ones run on
 * an archive database with a small catalogue on disk, and the fixture must point the catalogue at
 * that folder before a query and detach it afterwards. Sessions and frames go in through helpers,
 * and results are read from the returned candidates or back from the database.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/reference_fixture.hpp"
#include "domain/reference/target_identification.hpp"
#include "support/errors.hpp"

using namespace corvane;
namespace ti = corvane::target_identification;

namespace {

// The rows fit 800 divided by the focal length: 400 mm gives 2.0 degrees and 1000 mm gives 0.8. At
// 50 mm that would be 16, held at 10, and at 4000 mm 0.2, raised to 0.25. A missing, zero or
// negative focal length gives the fixed 1.5.
TEST(TargetIdentification, SearchRadiusIsHalfTheAssumedFieldWithinItsLimits) {
  const struct {
    std::optional<double> focal;
    double radius;
    // Zero demands the exact limit or fallback value.
    double tolerance;
  } cases[] = {
      {400.0, 2.00, 0.01},      {1000.0, 0.80, 0.01}, {50.0, 10.0, 0.0},  {4000.0, 0.25, 0.0},
      {std::nullopt, 1.5, 0.0}, {0.0, 1.5, 0.0},      {-200.0, 1.5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focal ? std::to_string(*c.focal) : "none");
    EXPECT_NEAR(ti::search_radius_deg(c.focal), c.radius, c.tolerance);
  }
}

TEST(TargetIdentification, MedianPointingTakesRightAscensionAroundTheCircle) {
  // Right ascension 0 may come back as a hair under 360, so a value one full turn above the
  // expected one passes too. A missing value fails.
  const auto near = [](std::optional<double> value, double expected) {
    return value && (std::fabs(*value - expected) < 1e-9 || std::fabs(*value - expected - 360.0) < 1e-9);
  };
  // A plain average of 359.9 and 0.1 would be 180, on the opposite side of the sky.
  const auto across_zero = ti::median_pointing({{359.9, 10.0}, {0.1, 12.0}});
  EXPECT_TRUE(near(across_zero.ra_deg, 0.0)) << across_zero.ra_deg.value_or(-1);
  EXPECT_NEAR(*across_zero.dec_deg, 11.0, 1e-12);

  // Sorted as plain numbers the middle value would be 3; around the circle the order is 359, 1, 3.
  EXPECT_TRUE(near(ti::median_pointing({{359.0, 0.0}, {1.0, 0.0}, {3.0, 0.0}}).ra_deg, 1.0));

  // One frame taken during a slew does not pull the centre across the sky, whatever the order.
  std::vector<std::pair<double, double>> frames{{100.0, 20.0}, {100.2, 20.1}, {250.0, -30.0}, {100.1, 20.05}};
  const auto centre = ti::median_pointing(frames);
  // With an even count the two middle values are averaged: 100.1 and 100.2 give 100.15, while a
  // mean of all four would give about 137.6. Declination is taken on its own, from 20.0 and 20.05.
  EXPECT_TRUE(near(centre.ra_deg, 100.15));
  EXPECT_NEAR(*centre.dec_deg, 20.025, 1e-12);
  std::reverse(frames.begin(), frames.end());
  EXPECT_EQ(ti::median_pointing(frames), centre);

  EXPECT_EQ(ti::median_pointing({}), ti::Pointing{});
}

// Sets centred on 0 h come out a hair either side of it; the west side is 359.99…, never 360.
TEST(TargetIdentification, MedianPointingAcrossZeroStaysBelow360) {
  const std::vector<std::vector<std::pair<double, double>>> sets{
      {{359.9, 0.0}, {0.1, 0.0}}, {{359.0, 0.0}, {1.0, 0.0}}, {{350.0, 0.0}, {10.0, 0.0}}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.front().first);
    const auto ra = ti::median_pointing(set).ra_deg;
    ASSERT_TRUE(ra);
    EXPECT_GE(*ra, 0.0);
    EXPECT_LT(*ra, 360.0);
    // Distance to 0 h the short way round, so a result on either side passes.
    EXPECT_LT(std::min(*ra, 360.0 - *ra), 1e-9);
  }
}

// Gives the tests a catalogue of three objects: NGC 10 at the pointing many blocks use, IC 11
// about 1.32 degrees away (1.4 degrees of right ascension times the cosine of 20) and NGC 12 5
// degrees north. The 1.5 degree default radius falls between those two distances.
class TargetSessions : public test::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    sky_ = root() / "sky";
    test::write_gzip(sky_ / catalog::CATALOG_FILES[0],
                     std::string(test::OBJECT_HEADER) +
                         "object\tNGC 10\tTest Nebula\t\tHII\t10.0\t20.0\t\t30\t\t\tPeg\tOpenNGC\t1\n"
                         "object\tIC 11\t\t\tG\t11.4\t20.0\t\t\t\t\tPeg\tOpenNGC\t2\n"
                         "object\tNGC 12\t\t\tG\t10.0\t25.0\t\t\t\t\tPeg\tOpenNGC\t1\n");
    // The second catalogue file has a header and no rows, so candidates come from the first file
    // alone.
    test::write_gzip(sky_ / catalog::CATALOG_FILES[1], test::OBJECT_HEADER);
    catalog::set_data_folder(sky_);
  }
  void TearDown() override {
    // The folder is set through a free function and not held by the fixture, so without this reset
    // a later test could still look in this one's folder.
    catalog::set_data_folder(std::nullopt);
    ArchiveTest::TearDown();
  }

  // Makes one block with a light frame for each coordinate pair and returns the block's id. A
  // nullopt leaves that coordinate out of the frame.
  int64_t lights(db::ObservingSession s, std::vector<std::pair<std::optional<double>, std::optional<double>>> at) {
    const int64_t id = block(s);
    for (const auto& [ra, dec] : at) {
      frame({.session_id = id, .frame_type = "light", .frame_ra_deg = ra, .frame_dec_deg = dec});
    }
    return id;
  }

  std::filesystem::path sky_;
};

TEST_F(TargetSessions, UnnamedBlocksAreOfferedNewestFirstWithCandidatesAroundTheirPointing) {
  const int64_t wide = lights({.session_date = "2024-05-02", .focal_length_mm = 50.0}, {{10.0, 20.0}, {10.02, 20.02}});
  // The second frame lacks a right ascension: it still counts among the lights, but the block's
  // right ascension comes from the first alone.
  const int64_t unknown_focal = lights({.session_date = "2024-05-02"}, {{10.0, 20.0}, {std::nullopt, 20.0}});
  const int64_t blind =
      lights({.session_date = "2024-05-03", .instrument = "ZWO ASI2600MM Pro"}, {{std::nullopt, std::nullopt}});
  // Without a date the block sorts behind the dated ones.
  const int64_t empty_sky = lights({}, {{200.0, -40.0}});
  // This block and the next two must not be offered: this one has a project, the second has no
  // light frame, and the third has only an auxiliary light.
  lights({.project_id = project({.name = "M 31"}), .session_date = "2024-05-04"}, {{10.0, 20.0}});
  const int64_t calibration = block({.session_date = "2024-05-05"});
  frame({.session_id = calibration, .frame_type = "dark"});
  const int64_t auxiliary = block({.session_date = "2024-05-05"});
  frame({.session_id = auxiliary,
         .frame_type = "light",
         .frame_ra_deg = 10.0,
         .frame_dec_deg = 20.0,
         .capture_purpose = "auxiliary"});

  const auto candidates = ti::unattributed_sessions(db());
  std::vector<int64_t> order;
  for (const auto& c : candidates) order.push_back(c.session_id);
  // The two blocks of the same night keep the order they were made in.
  EXPECT_EQ(order, (std::vector<int64_t>{blind, wide, unknown_focal, empty_sky}));

  const auto& b = candidates[0];
  EXPECT_EQ(b.night, "2024-05-03");
  EXPECT_EQ(b.instrument, "ZWO ASI2600MM Pro");
  EXPECT_EQ(b.lights, 1);
  EXPECT_EQ(b.ra_deg, std::nullopt);
  EXPECT_TRUE(b.matches.empty());
  EXPECT_EQ(b.best(), std::nullopt);
  EXPECT_EQ(b.summary(), "no position in the header");

  // At 50 mm the search reaches 10 degrees; without a focal length only 1.5.
  const auto& w = candidates[1];
  EXPECT_EQ(w.lights, 2);
  EXPECT_NEAR(*w.ra_deg, 10.01, 1e-9);
  std::vector<std::string> wide_names;
  for (const auto& m : w.matches) wide_names.push_back(m.obj.name);
  // The order is not by distance alone: NGC 12 at 5 degrees comes before IC 11 at 1.3.
  EXPECT_EQ(wide_names, (std::vector<std::string>{"NGC 10", "NGC 12", "IC 11"}));
  // The pointing (10.01, 20.01) lies about 0.0137 degrees from NGC 10, which is 0.82 arcminutes
  // and is shown rounded.
  EXPECT_EQ(w.summary(), "NGC 10 (Test Nebula)  (1\u2032)");

  const auto& u = candidates[2];
  EXPECT_EQ(u.lights, 2);
  // The 1.5 degree radius keeps IC 11 at 1.32 and drops NGC 12 at 5.
  ASSERT_EQ(u.matches.size(), 2u);
  EXPECT_EQ(u.matches[1].obj.name, "IC 11");
  EXPECT_EQ(u.summary(), "NGC 10 (Test Nebula)  (0\u2032)");

  EXPECT_EQ(candidates[3].night, std::nullopt);
  EXPECT_TRUE(candidates[3].matches.empty());
  // A known pointing with no object near it reads differently from a missing position.
  EXPECT_EQ(candidates[3].summary(), "nothing within range");
}

TEST_F(TargetSessions, OneBlocksEntryIsTheOneTheWholeListHolds) {
  const int64_t wide = lights({.session_date = "2024-05-02", .focal_length_mm = 50.0}, {{10.0, 20.0}, {10.02, 20.02}});
  const int64_t blind = lights({.session_date = "2024-05-03"}, {{std::nullopt, std::nullopt}});
  const int64_t named = lights({.project_id = project({.name = "M 31"}), .session_date = "2024-05-04"}, {{10.0, 20.0}});
  const int64_t calibration = block({.session_date = "2024-05-05"});
  frame({.session_id = calibration, .frame_type = "dark"});

  const auto all = ti::unattributed_sessions(db());
  for (const auto& candidate : all) {
    SCOPED_TRACE(candidate.session_id);
    EXPECT_EQ(ti::unattributed_session(db(), candidate.session_id), candidate);
  }
  // The loop above would pass on an empty list, so known blocks are also looked up by id.
  ASSERT_TRUE(ti::unattributed_session(db(), wide).has_value());
  EXPECT_EQ(ti::unattributed_session(db(), wide)->matches.size(), 3u);
  EXPECT_EQ(ti::unattributed_session(db(), blind)->lights, 1);
  // A block with a target, one of calibration frames only, and one that is gone have no entry.
  for (const int64_t id : {named, calibration, int64_t{999}}) {
    EXPECT_EQ(ti::unattributed_session(db(), id), std::nullopt);
  }
}

TEST_F(TargetSessions, ProjectCentreTakesTheRawLightsOfAllGivenProjects) {
  const int64_t east = project({.name = "Panel 1"});
  const int64_t west = project({.name = "Panel 2"});
  frame({.project_id = east, .frame_type = "light", .frame_ra_deg = 10.0, .frame_dec_deg = 20.0});
  frame({.project_id = west, .frame_type = "light", .frame_ra_deg = 12.0, .frame_dec_deg = 22.0});
  // The flat and the integrated light sit far from the others: if they counted, the median right
  // ascension of both projects would be 31 and not 11.
  frame({.project_id = west, .frame_type = "flat", .frame_ra_deg = 50.0, .frame_dec_deg = 50.0});
  frame({.project_id = west,
         .frame_type = "light",
         .frame_ra_deg = 50.0,
         .frame_dec_deg = 50.0,
         .processing_origin = "integrated"});
  const auto one = ti::project_centre(db(), east);
  EXPECT_NEAR(one.ra_deg.value_or(-1), 10.0, 1e-9);
  EXPECT_NEAR(one.dec_deg.value_or(-1), 20.0, 1e-9);
  const auto both = ti::project_centre(db(), std::vector<int64_t>{east, west});
  EXPECT_NEAR(both.ra_deg.value_or(-1), 11.0, 1e-9);
  EXPECT_NEAR(both.dec_deg.value_or(-1), 21.0, 1e-9);
  EXPECT_EQ(ti::project_centre(db(), std::vector<int64_t>{}), ti::Pointing{});
}

TEST_F(TargetSessions, AssigningFilesTheBlockUnderTheTidyNameAndLeavesPoolFramesAlone) {
  const int64_t m33 = project({.name = "M 33"});
  const int64_t other = project({.name = "Elsewhere"});
  // The alias already belongs to another project. Assigning the block moves the frame carrying
  // this text, yet leaves the alias where it is.
  db::ObjectAlias taken{.raw_object = "Triangulum", .project_id = other};
  db::insert(db(), taken);

  const int64_t s = block({.session_date = "2024-05-02"});
  const int64_t light = frame({.session_id = s, .frame_type = "light", .object = "m33"});
  const int64_t named = frame({.session_id = s, .frame_type = "light", .object = "Triangulum"});
  const int64_t flat = frame({.session_id = s, .frame_type = "flat", .object = ""});
  const int64_t untyped = frame({.session_id = s});
  const int64_t dark = frame({.session_id = s, .frame_type = "dark", .object = "dark"});
  const int64_t bias = frame({.session_id = s, .project_id = other, .frame_type = "bias"});

  const db::Project p = ti::assign_session(db(), s, "  m33 ");
  // The name is tidied before the lookup, so the padded m33 finds the existing M 33 and the table
  // gains no second row.
  EXPECT_EQ(p.id, m33);
  EXPECT_EQ(db::select<db::Project>(db(), "WHERE name = ?", {std::string("M 33")}).size(), 1u);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), s)->project_id, m33);
  const auto project_of = [&](int64_t id) { return db::get<db::Frame>(db(), id)->project_id; };
  // Lights and flats move, and so does a frame without a type. The dark and the bias keep what
  // they had, no project or another one.
  for (const int64_t id : {light, named, flat, untyped}) EXPECT_EQ(project_of(id), m33);
  EXPECT_EQ(project_of(dark), std::nullopt);
  EXPECT_EQ(project_of(bias), other);

  std::map<std::string, int64_t> aliases;
  for (const auto& a : db::select<db::ObjectAlias>(db())) aliases[a.raw_object] = a.project_id;
  // Aliases go by the object text and not by the frame type: the dark's text is recorded although
  // its frame stays put, and the flat's empty text makes no entry.
  EXPECT_EQ(aliases, (std::map<std::string, int64_t>{{"Triangulum", other}, {"dark", m33}, {"m33", m33}}));

  // A name no project has yet makes one.
  const int64_t second = lights({.session_date = "2024-05-03"}, {{344.5, 62.5}});
  const db::Project made = ti::assign_session(db(), second, "sh2-155");
  EXPECT_EQ(made.name, "Sh2 155");
  EXPECT_NE(made.id, m33);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), second)->project_id, made.id);
  EXPECT_TRUE(ti::unattributed_sessions(db()).empty());
}

TEST_F(TargetSessions, AssigningRefusesAnUnknownBlockOrABlankNameWithoutMakingAProject) {
  const int64_t s = lights({.session_date = "2024-05-02"}, {{10.0, 20.0}});
  const auto projects = [&] { return db::select<db::Project>(db()).size(); };
  EXPECT_EQ(test::error_text([&] { ti::assign_session(db(), 999, "M 1"); }), "unknown session 999");
  EXPECT_EQ(test::error_text([&] { ti::assign_session(db(), s, " \t "); }), "a target needs a name");
  // M 1 would have needed a new project, so a count of 0 shows that a refused call leaves none
  // behind.
  EXPECT_EQ(projects(), 0u);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), s)->project_id, std::nullopt);
}

}  // namespace
