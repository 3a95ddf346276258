/*
 * Seeds a test database with projects, nights and light frames at chosen pointings and optics,
 * then reads the framing back and checks it. Lights of one night form a block, blocks near each
 * other with matching optics become one panel, and the panels give the field sizes, angles and
 * bounding box from which catalogue objects are judged inside or not. A framing is a snapshot, so
 * tests that change a row or a manual figure read it again. Expected numbers mostly come from one
 * 60 by 40 arcminute field, whose diagonal is 72.1 arcminutes.
 */
#include <gtest/gtest.h>

#include "domain/projects/field_figures.hpp"
#include "domain/projects/field_of_view.hpp"
#include "field_fixture.hpp"

using namespace corvane;
using field_of_view::Framing;
using test::DEC0;
using test::Light;
using test::RA0;

namespace {

// Optics of a 60 × 40 arcminute field: one arcsecond per pixel.
const Light WIDE{.focal = 206.265, .pixel = 1.0, .width = 3600, .height = 2400};

// A light `east`, `north` arcminutes off (RA0, DEC0) in the tangent plane there.
Light at(Light l, double east_arcmin, double north_arcmin) {
  // The offsets arrive in arcminutes but offset_position works in degrees, hence the division by
  // 60.
  const auto [ra, dec] = sky_offsets::offset_position(RA0, DEC0, east_arcmin / 60.0, north_arcmin / 60.0);
  l.ra = ra;
  l.dec = dec;
  return l;
}

class FieldOfView : public test::FieldTest {
 protected:
  // An absent framing is recorded as a failure, yet an empty one is returned so that the caller
  // can go on without dereferencing nothing. Panel ids are passed when the frames belong to the
  // panels of a mosaic.
  Framing read(const std::vector<int64_t>& panel_ids = {}) {
    auto f = field_of_view::framing(db(), project_id, panel_ids);
    EXPECT_TRUE(f.has_value());
    return f ? *f : Framing{};
  }
  // Marks uncertain objects with a question mark and keeps their order, so one comparison checks
  // membership, certainty and sorting together.
  static std::vector<std::string> names(const Framing& f) {
    std::vector<std::string> out;
    for (const auto& o : f.objects) out.push_back(o.name + (o.certain ? "" : "?"));
    return out;
  }
};

// The diagonal is hypot(60, 40) = 72.11 arcminutes and a fifth of it is 14.42, so a block 14 away
// joins and one 15 away founds a second panel. Without optics there is no diagonal and a fixed
// limit applies, which the last two cases place between just under 5 and 6 arcminutes.
TEST_F(FieldOfView, BlocksJoinAPanelWithinAShareOfItsDiagonal) {
  struct Case {
    const char* name;
    Light optics;
    double north_arcmin;
    size_t panels;
  };
  const std::vector<Case> cases{
      {"14' inside 0.2 of 72.1'", WIDE, 14.0, 1},
      {"15' beyond it", WIDE, 15.0, 2},
      {"5' without a field", {}, 5.0 - 1e-6, 1},
      {"6' without a field", {}, 6.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own project, because blocks of an earlier case would otherwise take part
    // in the grouping.
    const int64_t p = project({.name = c.name});
    lights(night("2024-03-01", std::nullopt, p), at(c.optics, 0, 0), 3, p);
    lights(night("2024-03-02", std::nullopt, p), at(c.optics, 0, c.north_arcmin), 1, p);
    const auto f = *field_of_view::framing(db(), p);
    EXPECT_EQ(f.panels.size(), c.panels);
    EXPECT_EQ(f.several_fields(), c.panels > 1);
  }
}

TEST_F(FieldOfView, OnePointingGivesOnePanelWithItsBox) {
  const int64_t first = night("2024-03-01"), second = night("2024-03-05");
  lights(first, WIDE, 3);
  lights(second, at(WIDE, 1, 0), 2);
  const auto f = read();
  ASSERT_EQ(f.panels.size(), 1u);
  const auto& panel = f.panels[0];
  EXPECT_EQ(panel.index, 1);
  EXPECT_EQ(panel.sessions, 2);
  EXPECT_EQ(panel.lights, 5);
  EXPECT_EQ(panel.session_ids, (std::vector<int64_t>{first, second}));
  EXPECT_EQ(panel.first_night, "2024-03-01");
  EXPECT_EQ(panel.last_night, "2024-03-05");
  EXPECT_EQ(panel.project_id, project_id);
  EXPECT_FALSE(panel.label().has_value());  // no names without mosaic panels
  EXPECT_NEAR(*panel.width_arcmin, 60.0, 1e-9);
  EXPECT_NEAR(*panel.height_arcmin, 40.0, 1e-9);
  EXPECT_FALSE(f.several_fields());

  // Half the diagonal in degrees: 72.11 / 120 = 0.601. No angle is known here, so the box reaches
  // that far on all four sides and covers the field however it is turned.
  const double reach = std::hypot(60.0, 40.0) / 120.0;
  const auto box = *f.panel_bounds();
  EXPECT_NEAR(box.min_east, panel.east_deg - reach, 1e-12);
  EXPECT_NEAR(box.max_east, panel.east_deg + reach, 1e-12);
  EXPECT_NEAR(box.min_north, panel.north_deg - reach, 1e-12);
  EXPECT_NEAR(box.max_north, panel.north_deg + reach, 1e-12);
}

TEST_F(FieldOfView, OtherOpticsFoundTheirOwnPanel) {
  struct Case {
    const char* name;
    Light second;
    size_t panels;
  };
  Light longer = WIDE, slightly = WIDE, bare = WIDE, binned = WIDE;
  // All blocks share one pointing, so optics alone can split them. A focal length 1.9 per cent
  // longer still joins, while a missing value matches no known one and is not treated as a
  // wildcard.
  longer.focal = 530.0;
  slightly.focal = 206.265 * 1.019;
  bare.focal = std::nullopt;
  binned.pixel = 2.0;
  const std::vector<Case> cases{
      {"same optics", WIDE, 1},
      {"within two per cent", slightly, 1},
      {"another focal length", longer, 2},
      {"no focal length", bare, 2},
      {"another pixel size", binned, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t p = project({.name = c.name});
    lights(night("2024-03-01", std::nullopt, p), WIDE, 3, p);
    lights(night("2024-03-02", std::nullopt, p), c.second, 1, p);
    EXPECT_EQ(field_of_view::framing(db(), p)->panels.size(), c.panels);
  }
  // Nor does a block with a focal length join a panel founded without one.
  lights(night("2024-03-01"), {}, 3);
  lights(night("2024-03-02"), WIDE, 1);
  EXPECT_EQ(read().panels.size(), 2u);
}

// The native focal length of 412.53 times the reducer's 0.5 gives 206.265 again, hence one
// arcsecond per pixel and a width of 60 arcminutes. Without the factor the width would come out as
// 30.
TEST_F(FieldOfView, ReducerAppliesToBlockFocalLengths) {
  const int64_t s = setup("Reduced", std::nullopt, 0.5);
  Light native = WIDE;
  native.focal = 2 * 206.265;
  lights(night("2024-03-01", s), native, 2);
  const auto f = read();
  ASSERT_EQ(f.panels.size(), 1u);
  EXPECT_NEAR(*f.panels[0].width_arcmin, 60.0, 1e-9);
  EXPECT_NEAR(*f.width_arcmin, 60.0, 1e-9);
}

TEST_F(FieldOfView, FarPointingsStopAtThePanelLimit) {
  for (int i = 0; i < 30; ++i) {
    char date[16];
    // Dates run backwards while the pointing moves north: i = 0 is January 30 and i = 29 is
    // January 1. Insertion order therefore cannot pass for date order. Steps of 20 arcminutes
    // exceed the limit for blocks without a field, so no two blocks merge.
    std::snprintf(date, sizeof date, "2024-01-%02d", 30 - i);
    lights(night(date), at({}, 0, 20.0 * i), 1);
  }
  const auto f = read();
  EXPECT_EQ(f.panels.size(), 24u);
  EXPECT_EQ(f.panels_omitted, 6);
  EXPECT_TRUE(f.several_fields());
  EXPECT_FALSE(f.panel_bounds().has_value());  // no panel has a field size
  // Equal blocks found panels night by night; the last six nights are only counted.
  EXPECT_EQ(f.panels.front().first_night, "2024-01-01");
  EXPECT_EQ(f.panels.back().first_night, "2024-01-24");
  EXPECT_EQ(f.panels.back().index, 24);
  // Each panel lies where its block pointed, measured from the project centre.
  const Light first = at({}, 0, 20.0 * 29);
  const auto [east, north] = sky_offsets::tangent_offsets(*first.ra, *first.dec, f.centre->ra_deg, f.centre->dec_deg);
  EXPECT_NEAR(f.panels.front().east_deg, east, 1e-9);
  EXPECT_NEAR(f.panels.front().north_deg, north, 1e-9);
  // The pointings span 0 to 580 arcminutes, so their middle lies 290 arcminutes, or 4.83 degrees,
  // from the January 1 block. An offset above 4.5 shows that the centre comes from the whole
  // spread and not from the first panel.
  EXPECT_GT(north, 4.5);
}

TEST_F(FieldOfView, PanelOrderFollowsTheEarliestNightNotTheFounder) {
  const int64_t big = night("2024-03-10"), early = night("2024-02-01"), late = night("2024-03-20");
  // The five-light block and the late one, an arcminute away, share a panel. The single light two
  // degrees north is a weaker block but has the earliest night, so its panel gets index 1.
  lights(big, WIDE, 5);
  lights(early, at(WIDE, 0, 120), 1);
  lights(late, at(WIDE, 0, 1), 1);
  const auto f = read();
  ASSERT_EQ(f.panels.size(), 2u);
  EXPECT_EQ(f.panels[0].session_ids, std::vector<int64_t>{early});
  EXPECT_EQ(f.panels[1].session_ids, (std::vector<int64_t>{big, late}));
  EXPECT_EQ(f.panels[1].index, 2);
  EXPECT_EQ(f.panels[1].last_night, "2024-03-20");
}

TEST_F(FieldOfView, MosaicPanelsAreNamedAfterTheProjectOwningMostLights) {
  const int64_t north = project({.name = "Panel North"}), south = project({.name = "Panel South"});
  const int64_t n1 = night("2024-03-01", std::nullopt, north), n2 = night("2024-03-02", std::nullopt, south);
  // The two pointings are 80 arcminutes apart, far beyond the 14.4 that would merge them, so each
  // project keeps a panel of its own.
  lights(n1, at(WIDE, 0, 40), 3, north);
  lights(n2, at(WIDE, 0, -40), 2, south);
  // The mosaic row holds no frames; read over its panels, each field carries its panel's name.
  const auto f = read({north, south});
  ASSERT_EQ(f.panels.size(), 2u);
  EXPECT_EQ(f.panels[0].name, "Panel North");
  EXPECT_EQ(f.panels[0].project_id, north);
  EXPECT_EQ(f.panels[1].name, "Panel South");
  EXPECT_EQ(f.lights, 5);
  EXPECT_TRUE(read().panels.empty());  // the mosaic alone has no frames and no centre
}

TEST_F(FieldOfView, PanelRotationsFromSolvedPlannedAndManualAngles) {
  const int64_t solved_block = night("2024-03-01"), planned_block = night("2024-03-02");
  lights(solved_block, [] {
    Light l = WIDE;
    l.header = test::solved(30);
    return l;
  }(), 2);
  lights(planned_block, [] {
    Light l = at(WIDE, 0, 100);
    l.header = test::planned(80);
    return l;
  }(), 1);
  auto f = read();
  ASSERT_EQ(f.panels.size(), 2u);
  // A solved angle counts as known and leaves no planned one beside it. A planned angle is
  // reported separately, does not make the rotation known, and serves as the preview angle when
  // nothing better exists.
  EXPECT_NEAR(*f.panels[0].rotation_deg, 30.0, 1e-9);
  EXPECT_TRUE(f.panels[0].rotation_known);
  EXPECT_FALSE(f.panels[0].planned_rotation_deg.has_value());
  EXPECT_FALSE(f.panels[1].rotation_known);
  EXPECT_NEAR(*f.panels[1].planned_rotation_deg, 80.0, 1e-9);
  EXPECT_NEAR(*f.panels[1].preview_rotation_deg(), 80.0, 1e-9);

  // A person's rotation stands for panels that have no solved angle of their own.
  field_figures::set_manual(db(), project_id, {.rotation_deg = 200.0});
  f = read();
  EXPECT_NEAR(*f.panels[0].rotation_deg, 30.0, 1e-9);
  EXPECT_EQ(f.panels[1].rotation_deg, 200.0);
  EXPECT_FALSE(f.panels[1].planned_rotation_deg.has_value());
}

TEST_F(FieldOfView, NoFieldSizeMeansNoObjects) {
  sky({{"NGC 1", 0, 0}});
  Light no_pixel = WIDE;
  no_pixel.pixel = std::nullopt;
  // The object sits exactly on the pointing, so its absence can only come from the unknown field
  // size. The centre needs no optics and is still found.
  lights(night(), no_pixel, 2);
  const auto f = read();
  ASSERT_TRUE(f.centre.has_value());
  EXPECT_TRUE(f.objects.empty());
  EXPECT_EQ(f.missing, (std::vector<std::string>{"pixel_size", "rotation"}));
}

TEST_F(FieldOfView, OpenOrientationListsObjectsBetweenTheCirclesAsUncertain) {
  // Half sizes 0.5 by 0.333 degrees: inner radius 0.333, outer 0.601.
  sky({{"Beyond", 0.62, 0, 1}, {"Between", 0.45, 0, 1}, {"Within", 0.2, 0.2, 2, "Pair"}, {"Corner", -0.3, 0.3, 3}});
  lights(night(), WIDE, 2);
  auto f = read();
  // Distances from the centre are 0.283 for Within, 0.45 for Between, 0.424 for Corner and 0.62
  // for Beyond. Inside 0.333 an object is in the field at any angle, up to 0.601 it depends on the
  // angle, and past that it is dropped. Certain objects come first.
  EXPECT_EQ(names(f), (std::vector<std::string>{"Within", "Between?", "Corner?"}));
  const auto& within = f.objects[0];
  EXPECT_EQ(within.label(), "Within (Pair)");
  EXPECT_NEAR(within.east_deg, 0.2, 1e-6);
  EXPECT_NEAR(within.north_deg, 0.2, 1e-6);
  EXPECT_NEAR(within.separation_arcmin, std::hypot(0.2, 0.2) * 60, 0.05);
  EXPECT_EQ(within.size_arcmin, 3.0);
  EXPECT_EQ(within.minor_arcmin, 2.0);
  EXPECT_EQ(within.pa_deg, 45.0);

  // A planned angle leaves the orientation open.
  db().exec("UPDATE frame SET raw_header = ?", {test::planned(0).dump()});
  EXPECT_EQ(names(read()), (std::vector<std::string>{"Within", "Between?", "Corner?"}));

  // An established angle decides by the turned frame and every answer is certain.
  field_figures::set_manual(db(), project_id, {.rotation_deg = 0.0});
  // At 0 degrees the half sizes are 0.5 east and 0.333 north, so all three fit. At 90 degrees they
  // swap, and Between at 0.45 east falls outside 0.333 while Corner at 0.3, 0.3 stays in.
  EXPECT_EQ(names(read()), (std::vector<std::string>{"Between", "Within", "Corner"}));
  field_figures::set_manual(db(), project_id, {.rotation_deg = 90.0});
  EXPECT_EQ(names(read()), (std::vector<std::string>{"Within", "Corner"}));
}

TEST_F(FieldOfView, CertainObjectsFirstAndTheListStopsAtThirty) {
  std::vector<FieldTest::SkyObject> objects;
  // Edge objects at 0.45 depend on the angle; the Inside ones reach at most 31 × 0.005 = 0.155 and
  // are certain. The 32 certain objects alone overfill the 30 places, so no Edge entry remains,
  // and the nearest Inside ones are kept.
  for (int i = 0; i < 5; ++i) objects.push_back({"Edge " + std::to_string(i), 0.45, 0.01 * i, 1});
  for (int i = 0; i < 32; ++i) objects.push_back({"Inside " + std::to_string(i), 0.005 * i, 0, 2});
  sky(objects);
  lights(night(), WIDE, 1);
  const auto f = read();
  ASSERT_EQ(f.objects.size(), 30u);
  EXPECT_EQ(f.objects.front().name, "Inside 0");
  EXPECT_EQ(f.objects.back().name, "Inside 29");
  EXPECT_TRUE(std::all_of(f.objects.begin(), f.objects.end(), [](const auto& o) { return o.certain; }));
}

TEST_F(FieldOfView, SeveralFieldsDecideMembershipPanelByPanel) {
  // Two 60 × 40 fields two degrees apart; the project centre lies between them.
  sky({{"In west field", -0.95, 0.1}, {"Middle", 0, 0}, {"West edge", -1.0 + 0.45, 0}, {"Far", 0, 2.5}});
  lights(night("2024-03-01"), at(WIDE, -60, 0), 2);
  lights(night("2024-03-02"), at(WIDE, 60, 0), 1);
  lights(night("2024-03-03"), at(WIDE, 60, 0), 1);
  const auto f = read();
  ASSERT_EQ(f.panels.size(), 2u);
  // Distances count from the panel centres at one degree west and east. The first object is 0.11
  // from the west centre and certain, West edge is 0.45 away and open, and Middle is a full degree
  // from both, so it is left out although it lies near the project centre.
  EXPECT_EQ(names(f), (std::vector<std::string>{"In west field", "West edge?"}));
  EXPECT_TRUE(f.several_fields());
  const auto box = *f.panel_bounds();
  EXPECT_LT(box.min_east, -1.0);
  EXPECT_GT(box.max_east, 1.0);
}

TEST_F(FieldOfView, TargetOffsetNeedsAConfirmedPosition) {
  lights(night(), WIDE, 1);
  EXPECT_FALSE(read().target_offset_arcmin().has_value());
  // The target is placed 0.1 degrees north of the pointing, which makes the expected offset 6
  // arcminutes. Before the update the project has no position, and the offset is absent rather
  // than zero.
  const auto [ra, dec] = sky_offsets::offset_position(RA0, DEC0, 0.0, 0.1);
  db().exec("UPDATE project SET ra = ?, dec = ?, catalog_id = 'NGC 2403' WHERE id = ?", {ra, dec, project_id});
  const auto f = read();
  EXPECT_NEAR(*f.target_offset_arcmin(), 6.0, 1e-6);
  EXPECT_EQ(f.target.catalog_id, "NGC 2403");
  EXPECT_TRUE(f.target.positioned());
  EXPECT_EQ(f.sources(), std::vector<std::string>{"header"});
}

}  // namespace
