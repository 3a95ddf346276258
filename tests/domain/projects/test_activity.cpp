/*
 * Checks the archive-wide totals, scope and attention counts, and the activity per night and per
 * year, against small catalogues built by hand. Tests insert projects, blocks and frames, then
 * mostly compare whole result structs, so that a change in one field shows up. Science lights
 * bring exposure and nights, auxiliary lights are counted beside them, and calibration frames add
 * to frame counts and sizes. A project's flags can take its material out of the archive-wide
 * figures, but not out of its own calendar.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/archive/stats.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/read_models_fixture.hpp"

using namespace corvane;
using activity::ActivityGroup;
using activity::AnnualActivity;
using activity::SessionActivity;
using stats::ArchiveScope;
using stats::ArchiveTasks;
using stats::ArchiveTotals;

namespace {

using Activity = test::ReadModelTest;

// With no rows, the totals equal their default-constructed structs and the calendars are empty
// lists.
TEST_F(Activity, AnEmptyCatalogueHasNoFigures) {
  EXPECT_EQ(stats::archive_totals(db()), ArchiveTotals{});
  EXPECT_EQ(stats::archive_scope(db()), ArchiveScope{});
  EXPECT_EQ(stats::archive_tasks(db()), ArchiveTasks{});
  EXPECT_TRUE(activity::session_activity(db()).empty());
  EXPECT_TRUE(activity::annual_activity(db()).empty());
}

TEST_F(Activity, ANightFoldsItsBlocksTargetsAndGroups) {
  // Created in reverse of their sorted order: target_names must come out by name, not by id.
  const int64_t beta = project({.name = "beta"});
  const int64_t alpha = project({.name = "Alpha"});
  const int64_t rig_1 = setup("Rig 1", "#111111");
  const int64_t rig_2 = setup("Rig 2", "#222222");
  const int64_t home = site("Home", 48.0, 11.0);
  const int64_t first = on_night("2024-05-01", beta, {.site_id = home, .setup_id = rig_1});
  light(first, 300.0);
  light(first, 300.0);
  auxiliary(first, 30.0);
  const int64_t second = on_night("2024-05-01", alpha, {.site_id = home, .setup_id = rig_2});
  light(second, 120.0);
  // An auxiliary-only block of a science night counts among its blocks with no exposure.
  const int64_t focus = on_night("2024-05-01", std::nullopt, {.setup_id = rig_2});
  // Its 10 seconds reach neither the night's exposure nor the share of rig_2.
  auxiliary(focus, 10.0);
  // Calibration-only blocks are no part of the day.
  dark(on_night("2024-05-01"));

  const auto days = activity::session_activity(db());
  ASSERT_EQ(days.size(), 1u);
  // Exposure is 300 + 300 + 120 = 720 s, all of it at Home, and splits into 600 s for rig_1 and
  // 120 s for rig_2. The focus block has no project and no site, yet unassigned_sessions stays 0,
  // because it holds no science light.
  EXPECT_EQ(days[0], (SessionActivity{.date = "2024-05-01",
                                      .session_ids = {first, second, focus},
                                      .sessions = 3,
                                      .lights = 3,
                                      .integration_seconds = 720.0,
                                      .unassigned_sessions = 0,
                                      .auxiliary_lights = 2,
                                      .target_names = {"Alpha", "beta"},
                                      .sites = {{home, "Home", "#123456", 720.0}},
                                      .setups = {{rig_1, "Rig 1", "#111111", 600.0}, {rig_2, "Rig 2", "#222222", 120.0}}}));
  EXPECT_EQ(days[0].target_count(), 2);
}

TEST_F(Activity, AHeaderPositionShowsTheSiteButLeavesTheBlockUnassigned) {
  const int64_t p = project({.name = "P"});
  const int64_t rig = setup("Rig");
  site("Far", 10.0, 10.0);
  const int64_t near = site("Near", 48.0, 11.0);
  // The block stores no site_id, only a position 0.01 degrees of latitude (about 1.1 km) from
  // Near, which is enough to show that site.
  const int64_t b = on_night("2024-05-01", p, {.site_lat = 48.01, .site_lon = 11.0, .setup_id = rig});
  light(b, 100.0);
  // Without a project, setup or site as stored, a block counts as unassigned.
  const int64_t loose = on_night("2024-05-01", std::nullopt, {.site_lat = 0.0, .site_lon = 0.0});
  light(loose, 50.0);

  const auto days = activity::session_activity(db());
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].sites, (std::vector<ActivityGroup>{{near, "Near", "#123456", 100.0}}));
  // Both blocks count: the first has a project and a setup but no stored site, the second has none
  // of the three. Lacking one is enough.
  EXPECT_EQ(days[0].unassigned_sessions, 2);
  EXPECT_EQ(days[0].target_names, std::vector<std::string>{"P"});
}

TEST_F(Activity, DaysAndProjectNarrowTheCalendar) {
  const int64_t p = project({.name = "P"});
  const int64_t q = project({.name = "Q"});
  light(on_night("2024-01-01", p));
  light(on_night("2024-01-02", q));
  const int64_t p_late = on_night("2024-01-03", p);
  light(p_late);
  light(on_night("2024-01-03", q));
  auxiliary(on_night("2024-01-04", p));

  const auto dates = [](const std::vector<SessionActivity>& days) {
    std::vector<std::string> out;
    for (const auto& day : days) out.push_back(day.date);
    return out;
  };
  EXPECT_EQ(dates(activity::session_activity(db())),
            (std::vector<std::string>{"2024-01-01", "2024-01-02", "2024-01-03"}));
  EXPECT_EQ(dates(activity::session_activity(db(), std::vector<std::string>{"2024-01-02"})),
            std::vector<std::string>{"2024-01-02"});
  // A night holding only auxiliary lights gives no record.
  EXPECT_TRUE(activity::session_activity(db(), std::vector<std::string>{"2024-01-04"}).empty());
  // A null day list sets no limit by day, so only the project narrows the result; its
  // auxiliary-only night of 2024-01-04 still gives no record.
  const auto of_p = activity::session_activity(db(), std::nullopt, p);
  EXPECT_EQ(dates(of_p), (std::vector<std::string>{"2024-01-01", "2024-01-03"}));
  EXPECT_EQ(of_p[1].session_ids, std::vector<int64_t>{p_late});
}

// A project's calendar folds its blocks' frames of any project, as the archive-wide calendar of
// that night does, to the last bit of every sum.
TEST_F(Activity, AProjectsCalendarFoldsItsBlocksLikeTheNightsCalendar) {
  const int64_t p = project({.name = "P"});
  const int64_t q = project({.name = "Q"});
  const int64_t b = on_night("2024-06-01", p);
  // Values without an exact binary form can make a sum depend on the order of addition, so the
  // equality below also holds both calls to the same sum bit for bit.
  for (const double seconds : {0.1, 0.7, 30.3}) light(b, seconds);
  light(b, 0.2, {.project_id = q});
  light(b, 1.0 / 3.0, {.project_id = q});
  auxiliary(b, 0.3, {.project_id = q});
  // Passed to frame() directly, because light() would fill an empty project with the block's own.
  db::Frame loose{.session_id = b, .file_size_bytes = 1, .frame_type = "light", .exposure_seconds = 2.9};
  frame(std::move(loose));
  dark(b);
  const int64_t only_auxiliary = on_night("2024-06-01", p);
  auxiliary(only_auxiliary, 5.5);

  const auto of_p = activity::session_activity(db(), std::nullopt, p);
  ASSERT_EQ(of_p.size(), 1u);
  // The night holds blocks of P alone, so both calls cover the same frames. The 6 lights are 3 of
  // P, 2 of Q and 1 of no project; the auxiliary ones are Q's in the first block and P's in the
  // second.
  EXPECT_EQ(of_p, activity::session_activity(db(), std::vector<std::string>{"2024-06-01"}));
  EXPECT_EQ(of_p[0].lights, 6);
  EXPECT_EQ(of_p[0].auxiliary_lights, 2);
  EXPECT_EQ(of_p[0].session_ids, (std::vector<int64_t>{b, only_auxiliary}));
}

// How a project's flags (and those of the mosaic it is a panel of) decide whether its material
// is part of the archive-wide capture figures.
struct FlagCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string label;
  bool hidden;
  bool in_statistics;
  std::optional<std::pair<bool, bool>> mosaic;  // the mosaic's (hidden, in_statistics)
  bool counted;
};

class StatisticsFlags : public test::ReadModelTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(StatisticsFlags, DecideEveryArchiveWideFigure) {
  const auto& c = GetParam();
  // Material that always counts: a project of its own and the calibration pool.
  const int64_t base = project({.name = "Base"});
  light(on_night("2023-03-01", base), 60.0);
  dark(on_night("2023-03-01"));

  std::optional<int64_t> mosaic;
  // The mosaic gets no nights or frames itself, so only its flags bear on the panel's material.
  if (c.mosaic) mosaic = project({.name = "Mosaic", .hidden = c.mosaic->first, .in_statistics = c.mosaic->second});
  const int64_t p = project({.name = "P", .mosaic_id = mosaic, .hidden = c.hidden, .in_statistics = c.in_statistics});
  const int64_t b = on_night("2024-04-02", p);
  light(b, 300.0, {.file_size_bytes = 1000});
  frame({.session_id = b, .project_id = p, .file_size_bytes = 500, .frame_type = "flat"});

  // The base material is 2 frames of 100 + 10 = 110 bytes; P adds a light of 1000 and a flat of
  // 500 bytes, which gives 4 frames and 1610 bytes. Only the light adds exposure: 60 + 300 = 360
  // s.
  const ArchiveTotals totals{.frames = c.counted ? 4 : 2,
                             .lights = c.counted ? 2 : 1,
                             .integration_seconds = c.counted ? 360.0 : 60.0,
                             .usable_integration_seconds = c.counted ? 360.0 : 60.0,
                             .total_bytes = c.counted ? 1610 : 110};
  EXPECT_EQ(stats::archive_totals(db()), totals);
  // A panel never counts as a project of its own; a mosaic without material still does.
  const int64_t scope_projects = 1 + (mosaic ? (c.mosaic->first && !c.mosaic->second ? 0 : 1)
                                             : (c.hidden && !c.in_statistics ? 0 : 1));
  // Projects can be 2 while sessions stay 1: in uncounted_panel_of_shown_mosaic the panel's night
  // drops out, but the mosaic itself remains in scope. The dark-only block is no session.
  EXPECT_EQ(stats::archive_scope(db()),
            (ArchiveScope{.projects = scope_projects, .sessions = c.counted ? 2 : 1, .nights = c.counted ? 2 : 1}));
  EXPECT_EQ(activity::session_activity(db()).size(), c.counted ? 2u : 1u);
  const auto years = activity::annual_activity(db());
  ASSERT_EQ(years.size(), c.counted ? 2u : 1u);
  // The last year is 2024 with 1000 + 500 bytes when P counts, otherwise 2023 with the base light
  // and the dark.
  EXPECT_EQ(years.back().total_bytes, c.counted ? 1500 : 110);
  // Asked about the project itself, its nights always answer.
  EXPECT_EQ(activity::session_activity(db(), std::nullopt, p).size(), 1u);
  // Attention counts ignore the flags.
  EXPECT_EQ(stats::archive_tasks(db()),
            (ArchiveTasks{.unassigned_sessions = 0, .unreviewed_lights = 2, .single_copy_projects = 2}));
}

// The flags read (hidden, in_statistics). In these cases material drops out when the project or
// its mosaic is both hidden and outside the statistics; being hidden alone keeps it counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsFlags,
    ::testing::Values(FlagCase{"shown", false, true, std::nullopt, true},
                      FlagCase{"hidden_counted", true, true, std::nullopt, true},
                      FlagCase{"hidden_uncounted", true, false, std::nullopt, false},
                      FlagCase{"panel_of_hidden_mosaic", false, true, std::pair{true, true}, true},
                      FlagCase{"panel_of_uncounted_mosaic", false, true, std::pair{true, false}, false},
                      FlagCase{"uncounted_panel_of_shown_mosaic", true, false, std::pair{false, true}, false}),
    [](const auto& info) { return info.param.label; });

TEST_F(Activity, YearsWithTheirMostActiveMonth) {
  const int64_t p = project({.name = "P"});
  const int64_t q = project({.name = "Q"});
  for (const char* night : {"2024-04-01", "2024-04-02", "2024-04-03", "2024-04-04", "2024-06-01", "2024-06-02",
                            "2024-06-03", "2024-06-04"}) {
    light(on_night(night, p), 100.0, {.file_size_bytes = 1});
  }
  // A second block on a night already counted adds a block, a project and a light, no night.
  light(on_night("2024-06-04", q), 50.0, {.file_size_bytes = 1});
  // A dark series of a dated block adds its size, no night; an undated block adds nothing.
  dark(on_night("2024-12-31"), 1000);
  light(block({}), 300.0, {.file_size_bytes = 5000});
  light(on_night("2023-11-05"), 200.0, {.file_size_bytes = 7});
  // A year with calibration frames alone gets no record, so 2022 is absent below.
  dark(on_night("2022-01-01"), 1);

  // For 2024 the sums are 8 x 100 + 50 = 850 s and 8 + 1 + 1000 = 1009 bytes. April and June tie
  // at four nights and the earlier month wins; June has five blocks, so ranking by blocks would
  // pick it instead. The block of 2023 has no project, hence projects 0.
  EXPECT_EQ(activity::annual_activity(db()),
            (std::vector<AnnualActivity>{{.year = 2023,
                                          .nights = 1,
                                          .sessions = 1,
                                          .projects = 0,
                                          .lights = 1,
                                          .integration_seconds = 200.0,
                                          .active_month = 11,
                                          .active_month_nights = 1,
                                          .total_bytes = 7},
                                         {.year = 2024,
                                          .nights = 8,
                                          .sessions = 9,
                                          .projects = 2,
                                          .lights = 9,
                                          .integration_seconds = 850.0,
                                          .active_month = 4,
                                          .active_month_nights = 4,
                                          .total_bytes = 1009}}));
  EXPECT_EQ(activity::annual_activity(db())[1].average_seconds_per_night(), 850.0 / 8);
  // A year without nights averages to 0 instead of dividing by zero.
  EXPECT_EQ(AnnualActivity{}.average_seconds_per_night(), 0.0);
}

TEST_F(Activity, ScopeCountsAMosaicOnce) {
  const int64_t mosaic = project({.name = "Mosaic"});
  light(on_night("2024-01-01", project({.name = "Panel 1", .mosaic_id = mosaic})));
  light(on_night("2024-01-01", project({.name = "Panel 2", .mosaic_id = mosaic})));
  light(on_night("2024-01-02"));
  auxiliary(on_night("2024-01-03"));
  // Both panels stand for their one mosaic, and the block without a project adds a session and a
  // night but no project. The auxiliary-only night adds nothing.
  EXPECT_EQ(stats::archive_scope(db()), (ArchiveScope{.projects = 1, .sessions = 3, .nights = 2}));
}

// Unreviewed are the light of "One copy" and the three without a project, 4 in all. Here
// unassigned_sessions asks for a project only: the blocks of the two projects have no site or
// setup either and are not counted, unlike in the nightly calendar.
TEST_F(Activity, AttentionCountsJudgeScienceLights) {
  const int64_t one_copy = project({.name = "One copy"});
  const int64_t two_copies = project({.name = "Two copies"});
  light(on_night("2024-01-01", one_copy));
  const int64_t b = on_night("2024-01-01", two_copies);
  light(b, 60.0, {.analysis_detail = Json{{"lines", Json::array()}}});
  db::StorageLocation other{.label = "Copy", .volume_id = "fsuuid-copy"};
  db::insert(db(), other);
  // The project now has lights at two locations, so only "One copy" is left with a single copy.
  db::Frame copy{.session_id = b, .project_id = two_copies, .storage_location_id = other.id,
                 .relative_path = "copy/1.fits", .frame_type = "light", .exposure_seconds = 60.0,
                 .analysis_detail = Json{{"lines", Json::array()}}};
  db::insert(db(), copy);
  // Two blocks holding science lights of no project; an auxiliary or processed light is none.
  const int64_t loose = on_night("2024-01-02");
  light(loose);
  light(loose);
  light(on_night("2024-01-03"));
  auxiliary(on_night("2024-01-04"));
  light(on_night("2024-01-05"), 60.0, {.processing_origin = "integrated"});

  // Status "included" is no verdict: only a stored detail makes a light reviewed.
  EXPECT_EQ(stats::archive_tasks(db()),
            (ArchiveTasks{.unassigned_sessions = 2, .unreviewed_lights = 4, .single_copy_projects = 1}));
}

}  // namespace
