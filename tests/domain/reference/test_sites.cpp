/*
 * Checks observing sites from sky brightness to storage. The first tests work on values in memory:
 * a Bortle class is turned into a brightness, a position is matched to a nearby site, and
 * resolve_site combines both into the site that applies to a session, which in turn shifts the
 * assessment thresholds. The Sites tests run against the archive database and cover saving,
 * deleting and attaching sites, and the coverage list that shows which positions still have none.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "db/crud.hpp"
#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/sites.hpp"
#include "support/errors.hpp"

using namespace corvane;
using namespace corvane::sites;
using test::error_text;

namespace {

// A site gets a measured brightness of 21.0 unless the caller passes nullopt, because resolution
// ignores a site whose brightness is unknown.
db::ObservingSite site_at(int64_t id, std::string name, double lat, double lon, std::optional<double> sqm = 21.0,
                          std::optional<double> bortle = std::nullopt) {
  return {.id = id, .name = std::move(name), .latitude = lat, .longitude = lon, .sqm = sqm, .bortle = bortle};
}

TEST(SkyBrightness, BortleClassesInterpolateAndClamp) {
  // Values between two classes are interpolated linearly: 4.5 lies halfway between 21.09 for class
  // 4 and 20.0 for class 5, which gives 20.545. Below class 1 and above class 9 the end values
  // hold.
  const std::pair<double, double> cases[] = {
      {4.5, 20.545}, {1.5, 21.96}, {0.0, 21.99}, {1.0, 21.99}, {-3.0, 21.99}, {4.0, 21.09},
      {8.5, 17.95},  {9.0, 17.8},  {12.0, 17.8},
  };
  for (auto [cls, sqm] : cases) EXPECT_DOUBLE_EQ(sqm_from_bortle(cls), sqm) << cls;
  // NaN has to come out as NaN; clamping it would invent a brightness.
  EXPECT_TRUE(std::isnan(sqm_from_bortle(NAN)));

  EXPECT_EQ(sky_brightness(site_at(1, "a", 0, 0, 21.2, 4.0)), 21.2);  // a measurement wins
  EXPECT_DOUBLE_EQ(*sky_brightness(site_at(1, "a", 0, 0, std::nullopt, 4.0)), 21.09);
  EXPECT_EQ(sky_brightness(site_at(1, "a", 0, 0, std::nullopt)), std::nullopt);
}

TEST(SiteMatch, WithinFiveKilometresTheNearestAndOnTiesTheLater) {
  const auto home = site_at(1, "Home", 48.0, 11.0);
  // 0.045° of latitude is about 5.004 km; 0.04496° about 4.9994 km.
  EXPECT_NEAR(distance_km(48.0, 11.0, 48.045, 11.0), 5.004, 0.001);
  EXPECT_EQ(match_site({home}, 48.045, 11.0), std::nullopt);
  EXPECT_EQ(match_site({home}, 48.04496, 11.0)->id, 1);
  // A site exactly at the radius matches.
  const double d = distance_km(48.0, 11.0, 48.03, 11.02);
  // The fourth argument is the radius, set here to the exact distance, so the comparison has to
  // include equality.
  EXPECT_EQ(match_site({home}, 48.03, 11.02, d)->id, 1);
  EXPECT_EQ(match_site({home}, std::nullopt, 11.0), std::nullopt);
  EXPECT_EQ(match_site({home}, 48.0, std::nullopt), std::nullopt);

  const auto north = site_at(2, "North", 48.01, 11.0), south = site_at(3, "South", 47.99, 11.0);
  const auto near = site_at(4, "Near", 48.001, 11.0);
  // Both sites are 0.01° away, so the order of the list decides: the last one wins, and swapping
  // them changes the answer from 3 to 2.
  EXPECT_EQ(match_site({north, south}, 48.0, 11.0)->id, 3);
  EXPECT_EQ(match_site({south, north}, 48.0, 11.0)->id, 2);
  // A nearer site wins even when others follow it in the list, so the rule for ties must not
  // replace a strictly smaller distance.
  EXPECT_EQ(match_site({near, north, south}, 48.0, 11.0)->id, 4);
  EXPECT_EQ(match_site({north, near, south}, 48.0, 11.0)->id, 4);
}

TEST(SiteResolution, AssignedWinsMatchedFollowsAndNoBrightnessMeansNoSite) {
  const auto far = site_at(1, "Far", 50.0, 12.0, 21.5);
  const auto dark_unknown = site_at(2, "Unknown sky", 48.0, 11.0, std::nullopt);
  const auto bortle = site_at(3, "Club", 48.03, 11.0, std::nullopt, 4.5);
  const std::vector<db::ObservingSite> all{far, dark_unknown, bortle};

  // Attached by hand 200 km away: the site's own coordinates, source "assigned".
  const auto assigned = resolve_site({.site_lat = 48.0, .site_lon = 11.0, .site_id = 1}, all);
  EXPECT_EQ(assigned, (ResolvedSite{.site_id = 1, .name = "Far", .latitude = 50.0, .longitude = 12.0, .sqm = 21.5,
                                    .source = "assigned"}));
  // The nearest site has no brightness: no other site stands in, although "Club" is 3 km further.
  EXPECT_EQ(resolve_site({.site_lat = 48.0, .site_lon = 11.0}, all), std::nullopt);
  // Attaching by hand does not help a site of unknown brightness; the result is still no site.
  EXPECT_EQ(resolve_site({.site_lat = 47.0, .site_lon = 11.0, .site_id = 2}, all), std::nullopt);
  // 48.035 is about 0.6 km from "Club" and 3.9 km from "Unknown sky", so both are in range and the
  // nearer one is taken. Its brightness comes from Bortle 4.5, hence 20.545.
  const auto matched = resolve_site({.site_lat = 48.035, .site_lon = 11.0}, all);
  ASSERT_TRUE(matched);
  EXPECT_EQ(matched->source, "matched");
  EXPECT_DOUBLE_EQ(matched->sqm, 20.545);
  EXPECT_EQ(resolve_site({}, all), std::nullopt);
}

TEST(SiteResolution, RecordRoundsCoordinatesToFiveDecimals) {
  const ResolvedSite site{.site_id = 7, .name = "Garden", .latitude = 48.1234567, .longitude = -11.0000049,
                          .sqm = 20.545, .timezone = "Europe/Berlin", .source = "matched", .threshold_broadband = 20.0};
  // 48.1234567 is stored as 48.12346 and -11.0000049 as -11.0. The site's own threshold is not
  // part of the record.
  EXPECT_EQ(json_compact(site.as_record()),
            R"({"id":7,"name":"Garden","lat":48.12346,"lon":-11.0,"sqm":20.545,"timezone":"Europe/Berlin","source":"matched"})");
  EXPECT_EQ(ResolvedSite{}.as_record()["timezone"], nullptr);
}

TEST(SiteResolution, ThresholdsFollowTheSiteUnlessItHasItsOwn) {
  // Thresholds move one for one with the sky: from 20.0 to 21.0 the broadband value rises from
  // 19.3 to 20.3. The narrowband value of the second site would rise from 21.8 to 22.8 in the same
  // way, but its own 22.5 takes precedence. At the reference brightness the defaults stay at 20.6
  // and 23.1.
  const ResolvedSite plain{.name = "a", .sqm = 20.0};
  const ResolvedSite own{.name = "b", .sqm = 21.0, .threshold_narrowband = 22.5};
  const ResolvedSite reference{.name = "c", .sqm = settings::RELATIVE_REFERENCE_SQM};
  const struct {
    ResolvedSite site;
    double broadband, narrowband;
  } cases[] = {{plain, 19.3, 21.8}, {own, 20.3, 22.5}, {reference, 20.6, 23.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site.name);
    const auto applied = c.site.thresholds_for(settings::DEFAULTS);
    EXPECT_DOUBLE_EQ(applied.threshold_broadband(), c.broadband);
    EXPECT_DOUBLE_EQ(applied.threshold_narrowband(), c.narrowband);
  }
  // Without relative thresholds only the site's own values change the pair.
  settings::AssessmentFields absolute;
  absolute.relative_thresholds = false;
  const settings::AssessmentSettings fixed(absolute);
  EXPECT_EQ(plain.thresholds_for(fixed), fixed);
  EXPECT_DOUBLE_EQ(own.thresholds_for(fixed).threshold_narrowband(), 22.5);
  // Only the narrowband value belongs to the site, so broadband stays at the unshifted 20.6
  // although the sky is 21.0.
  EXPECT_DOUBLE_EQ(own.thresholds_for(fixed).threshold_broadband(), 20.6);
}

using Sites = test::ArchiveTest;

TEST_F(Sites, SavingOverwritesEveryFieldOfTheSiteWithThatId) {
  const auto garden = save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6, .elevation_m = 520.0,
                                                 .sqm = 20.1, .bortle = 5.0, .timezone = "Europe/Berlin",
                                                 .notes = "fence", .threshold_broadband = 19.5});
  EXPECT_EQ(garden.color, "#4f8fda");
  // Fields left out of the call are reset, not kept: elevation, brightness, time zone, notes and
  // threshold all vanish. A caller that edits one field must pass the others along.
  const auto edited = save_site(db(), "Back garden", {.site_id = garden.id, .latitude = 48.2, .longitude = 11.7,
                                                      .color = "#ffffff"});
  EXPECT_EQ(edited, (db::ObservingSite{.id = garden.id, .name = "Back garden", .latitude = 48.2, .longitude = 11.7,
                                       .color = "#ffffff"}));
  EXPECT_EQ(db::get<db::ObservingSite>(db(), garden.id), edited);
  // An id that no longer exists gives a new site.
  const auto fresh = save_site(db(), "Club", {.site_id = 999, .latitude = 1, .longitude = 2});
  // The stale id is not reused; the new row gets an id of its own.
  EXPECT_NE(fresh.id, 999);
  EXPECT_EQ(inventory(db()).size(), 2u);
}

TEST_F(Sites, ADuplicateNameIsRefusedInWordsAndNeitherSiteChanges) {
  const auto garden = save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6, .sqm = 20.1});
  const auto club = save_site(db(), "Club", {.latitude = 47.0, .longitude = 10.0});
  EXPECT_EQ(error_text([&] { save_site(db(), "Garden", {.latitude = 1, .longitude = 2}); }),
            "a site named 'Garden' already exists");
  // Renaming an existing site onto a taken name is refused just like creating a second one, and
  // the coordinates passed along are not saved either.
  EXPECT_EQ(error_text([&] { save_site(db(), "Garden", {.site_id = club.id, .latitude = 1, .longitude = 2}); }),
            "a site named 'Garden' already exists");
  EXPECT_EQ(db::get<db::ObservingSite>(db(), garden.id), garden);
  EXPECT_EQ(db::get<db::ObservingSite>(db(), club.id), club);
  // Saving a site under its own name is no duplicate.
  EXPECT_EQ(save_site(db(), "Garden", {.site_id = garden.id, .latitude = 48.0, .longitude = 11.0}).id, garden.id);
}

TEST_F(Sites, InventoryCountsAttachedBlocksAndDeletionDetachesThem) {
  const auto zeta = save_site(db(), "Zeta", {.latitude = 1, .longitude = 1});
  const auto alpha = save_site(db(), "alpha", {.latitude = 2, .longitude = 2});
  std::vector<int64_t> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(block({.site_lat = 1.0, .site_lon = 1.0}));
    assign_site(db(), blocks.back(), zeta.id);
  }
  auto listed = inventory(db());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "Zeta");  // capitals sort first
  EXPECT_EQ(listed[0].sessions, 3);
  EXPECT_EQ(listed[1].site_id, alpha.id);
  EXPECT_EQ(listed[1].sessions, 0);

  EXPECT_TRUE(delete_site(db(), zeta.id));
  // Deleting a site that is already gone is reported by false, not by an exception.
  EXPECT_FALSE(delete_site(db(), zeta.id));
  listed = inventory(db());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "alpha");
  for (int64_t id : blocks) {
    const auto b = db::get<db::ObservingSession>(db(), id);
    EXPECT_EQ(b->site_id, std::nullopt);
    EXPECT_EQ(b->site_lat, 1.0);  // the header position stays
  }
}

TEST_F(Sites, AttachingByHandAndByPosition) {
  const auto garden = save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6});
  // Two blocks share a full position, one has a latitude only and one has no position, so each
  // call by position below has its own set to hit.
  const int64_t a = block({.site_lat = 48.1, .site_lon = 11.6});
  const int64_t b = block({.site_lat = 48.1, .site_lon = 11.6});
  const int64_t c = block({.site_lat = 48.1});
  const int64_t d = block({});

  // An unknown session is refused with a worded error, while an unknown site surfaces as the
  // database's integrity error.
  EXPECT_EQ(error_text([&] { assign_site(db(), 4242, garden.id); }), "unknown session 4242");
  EXPECT_THROW(assign_site(db(), a, 777), db::IntegrityError);

  // The result is the number of blocks attached. In SQL a plain = never holds for null, so the
  // half position and the empty one need a comparison that treats two nulls as equal.
  EXPECT_EQ(assign_site_to_position(db(), 48.1, 11.6, garden.id), 2);
  EXPECT_EQ(assign_site_to_position(db(), 48.1, std::nullopt, garden.id), 1);  // null matches only null
  EXPECT_EQ(assign_site_to_position(db(), std::nullopt, std::nullopt, garden.id), 1);
  for (int64_t id : {a, b, c, d}) EXPECT_EQ(db::get<db::ObservingSession>(db(), id)->site_id, garden.id);

  // Passing no site detaches the block again.
  assign_site(db(), a, std::nullopt);
  EXPECT_EQ(db::get<db::ObservingSession>(db(), a)->site_id, std::nullopt);
}

TEST_F(Sites, CoverageListsPositionsWithRawLightsUnresolvedFirst) {
  const auto garden = save_site(db(), "Garden", {.latitude = 48.1, .longitude = 11.6});
  const auto club = save_site(db(), "Club", {.latitude = 10.0, .longitude = 10.0});
  const auto lights = [&](int64_t block_id, int n) {
    for (int i = 0; i < n; ++i) frame({.session_id = block_id, .frame_type = "light"});
  };
  // About 11 m from Garden, so it is matched by distance alone. The next block has the same
  // position, and the two end up in one row.
  lights(block({.site_lat = 48.1001, .site_lon = 11.6}), 2);  // matched to Garden
  lights(block({.site_lat = 48.1001, .site_lon = 11.6}), 3);
  // Club lies far outside the matching radius of this position, so only the attachment can link
  // them.
  lights(block({.site_lat = 30.0, .site_lon = 30.0, .site_id = club.id}), 1);  // attached by hand
  lights(block({.site_lat = 60.0, .site_lon = 60.0}), 1);                      // nowhere
  lights(block({}), 4);                                                        // no position
  frame({.session_id = block({.site_lat = 70.0, .site_lon = 70.0}), .frame_type = "dark"});  // no lights
  frame({.session_id = block({.site_lat = 80.0, .site_lon = 80.0}), .frame_type = "light",
         .capture_purpose = "auxiliary"});

  const auto rows = coverage(db());
  // Seven blocks give four rows: two blocks are merged, and the dark and the auxiliary light do
  // not count as raw lights, which leaves their positions out entirely.
  ASSERT_EQ(rows.size(), 4u);
  // Positions without a site come first, and within each half the one with more lights leads: 4
  // before 1, then 5 before 1. A block without coordinates is listed too, with both left null.
  EXPECT_EQ(rows[0], (SiteCoverage{.sessions = 1, .lights = 4}));
  EXPECT_EQ(rows[1], (SiteCoverage{.latitude = 60.0, .longitude = 60.0, .sessions = 1, .lights = 1}));
  EXPECT_EQ(rows[2], (SiteCoverage{.latitude = 48.1001, .longitude = 11.6, .sessions = 2, .lights = 5,
                                   .site_id = garden.id, .site_name = "Garden"}));
  EXPECT_EQ(rows[3], (SiteCoverage{.latitude = 30.0, .longitude = 30.0, .sessions = 1, .lights = 1,
                                   .site_id = club.id, .site_name = "Club"}));
}

}  // namespace
