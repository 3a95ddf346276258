/*
 * Checks three reads over capture blocks: the night list, the dossiers looked up by id, and the
 * list of recent blocks. A test writes projects, sites, blocks and frames through the fixture,
 * keeps the ids it gets back, and then passes the same database to a read, so the rows must be in
 * place before the call. Where whole structs are compared, a field left out of the expected value
 * must still hold its default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/projects/night_summaries.hpp"
#include "domain/projects/read_models_fixture.hpp"

using namespace corvane;
using night_summaries::NightSummary;
using night_summaries::SessionDossier;
using night_summaries::SessionFilter;

namespace {

using Nights = test::ReadModelTest;

// Keeps the order of the rows, so one comparison checks which blocks are listed, how often, and in
// which order.
std::vector<int64_t> ids(const std::vector<NightSummary>& rows) {
  std::vector<int64_t> out;
  for (const auto& row : rows) out.push_back(row.session_id);
  return out;
}

TEST_F(Nights, BlocksOfScienceNightsWithTheirFigures) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t home = site("Home", 48.1, 11.5, "Europe/Berlin");
  const int64_t rig = setup("Rig");
  const int64_t science = on_night("2024-05-01", m31, {.filter_name = "Ha", .site_id = home, .setup_id = rig});
  // The OIII light goes in before the Ha light although it was captured later, so the expected
  // "Ha, OIII" and the first and last capture times cannot come from insertion order.
  light(science, 300.0, {.captured_at = "2024-05-01T21:20:00+00:00", .filter = "OIII"});
  light(science, 300.0,
        {.captured_at = "2024-05-01T21:00:00+00:00", .filter = "Ha", .analysis_status = "excluded"});
  light(science, 120.0, {.captured_at = "2024-05-01T21:10:00+00:00"});
  dark(science);
  // An auxiliary-only block on a science night is listed, ahead by its earlier first light.
  const int64_t focus = on_night("2024-05-01", std::nullopt, {.filter_override = "L"});
  auxiliary(focus, 10.0, {.captured_at = "2024-05-01T20:00:00+00:00"});
  auxiliary(focus, 10.0, {.captured_at = "2024-05-01T20:05:00+00:00"});
  // Never listed: calibration-only blocks, auxiliary-only nights, blocks without a night.
  dark(on_night("2024-05-01"));
  dark(on_night("2024-05-02"));
  auxiliary(on_night("2024-05-03"), 10.0, {.captured_at = "2024-05-03T20:00:00+00:00"});
  light(block({}));
  // A newer science night comes first.
  const int64_t later = on_night("2024-05-09");
  light(later);

  const auto rows = night_summaries::night_summaries(db());
  ASSERT_EQ(ids(rows), (std::vector<int64_t>{later, focus, science}));
  // The end is the last capture time plus that light's exposure: 20:05:00 and 10 seconds give
  // 20:05:10. Both lights are auxiliary, so the science count and the integration stay at their
  // defaults.
  EXPECT_EQ(rows[1], (NightSummary{.session_id = focus,
                                   .night = "2024-05-01",
                                   .auxiliary_lights = 2,
                                   .first_captured_at = "2024-05-01T20:00:00+00:00",
                                   .last_captured_at = "2024-05-01T20:05:00+00:00",
                                   .ended_at = "2024-05-01T20:05:10+00:00",
                                   .filter_override = "L"}));
  EXPECT_TRUE(rows[1].is_auxiliary());
  EXPECT_EQ(rows[1].filter_source(), "manual");
  // Integration is 300 + 300 + 120 = 720 seconds; the excluded Ha light still counts there and
  // among the 3 lights, but not in the usable 420. The last light starts at 21:20 and runs 300
  // seconds, hence the end at 21:25.
  EXPECT_EQ(rows[2], (NightSummary{.session_id = science,
                                   .night = "2024-05-01",
                                   .project_name = "M 31",
                                   .lights = 3,
                                   .integration_seconds = 720.0,
                                   .usable_integration_seconds = 420.0,
                                   .filters = "Ha, OIII",
                                   .first_captured_at = "2024-05-01T21:00:00+00:00",
                                   .last_captured_at = "2024-05-01T21:20:00+00:00",
                                   .ended_at = "2024-05-01T21:25:00+00:00",
                                   .setup_id = rig,
                                   .site_id = home,
                                   .timezone = "Europe/Berlin",
                                   .header_filter = "Ha"}));
  EXPECT_FALSE(rows[2].is_auxiliary());
  EXPECT_EQ(rows[2].filter_source(), "header");

  // Narrowed to one night: exactly the blocks that night shows, or nothing.
  EXPECT_EQ(ids(night_summaries::night_summaries(db(), std::vector<std::string>{"2024-05-01"})),
            (std::vector<int64_t>{focus, science}));
  // Naming a night does not loosen the rule: one of these has only darks, the other only an
  // auxiliary light.
  EXPECT_TRUE(night_summaries::night_summaries(db(), std::vector<std::string>{"2024-05-02", "2024-05-03"}).empty());
}

TEST_F(Nights, BlocksOfANightByFirstLightThenProject) {
  const int64_t alpha = project({.name = "Alpha"});
  const int64_t beta = project({.name = "Beta"});
  const int64_t late = on_night("2024-02-01", alpha);
  light(late, 60.0, {.captured_at = "2024-02-01T23:00:00+00:00"});
  const int64_t named = on_night("2024-02-01", beta);
  light(named, 60.0, {.captured_at = "2024-02-01T21:00:00+00:00"});
  // Ties with the Beta block at 21:00, which leaves the project to decide: a block without a
  // project goes ahead of a named one.
  const int64_t loose = on_night("2024-02-01");
  light(loose, 60.0, {.captured_at = "2024-02-01T21:00:00+00:00"});
  // Lights without a capture time come first; the end falls back to the last capture time.
  const int64_t untimed = on_night("2024-02-01", beta);
  light(untimed);
  const int64_t unreadable = on_night("2024-02-01", beta);
  // This text sorts behind the timestamps, as a letter does behind the digit 2, so the block comes
  // last. No end can be computed from it, and the text itself is handed back.
  light(unreadable, 60.0, {.captured_at = "not a time"});

  const auto rows = night_summaries::night_summaries(db());
  EXPECT_EQ(ids(rows), (std::vector<int64_t>{untimed, loose, named, late, unreadable}));
  EXPECT_EQ(rows[0].ended_at, std::nullopt);
  EXPECT_EQ(rows[4].ended_at, "not a time");
}

TEST_F(Nights, UncountedProjectsStillShowTheirLights) {
  const int64_t out = project({.name = "Out", .hidden = true, .in_statistics = false});
  const int64_t b = on_night("2024-03-03", out);
  light(b, 100.0);
  const auto rows = night_summaries::night_summaries(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].lights, 1);
  EXPECT_EQ(rows[0].integration_seconds, 100.0);
  EXPECT_EQ(night_summaries::session_dossiers(db(), {b}).at(b).lights, 1);
}

TEST_F(Nights, DossiersOfKnownBlocksWithPerFilterFigures) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t home = site("Home", 48.1, 11.5);
  const int64_t rig = setup("Rig", "#abcdef");
  const int64_t b = on_night("2024-05-01", m31,
                             {.instrument = "Cam", .telescope = "Scope", .focal_length_mm = 400.0,
                              .filter_name = "Ha", .filter_override = "OIII", .site_id = home, .setup_id = rig});
  // A light counts as reviewed when its status came from talix_window or manual: this one and the
  // next do, the one marked auto does not. That gives 2 reviewed lights, 1 of them excluded.
  light(b, 300.0, {.filter = "OIII", .analysis_status = "excluded", .analysis_status_source = "talix_window"});
  light(b, 300.0, {.filter = "Ha", .analysis_status_source = "manual"});
  light(b, 200.0, {.filter = "Ha", .analysis_status_source = "auto"});
  light(b, 50.0);
  // An empty filter name and a missing one share the "-" entry: 50 + 25 = 75 seconds from 2
  // lights.
  light(b, 25.0, {.filter = ""});
  auxiliary(b, 10.0, {.filter = "Ha"});
  dark(b);
  const int64_t bare = on_night("2024-05-02");

  // The repeated id and the unknown 99999 leave no trace, so four ids give two entries.
  const auto dossiers = night_summaries::session_dossiers(db(), {b, b, 99999, bare});
  ASSERT_EQ(dossiers.size(), 2u);
  // The total is 300 + 300 + 200 + 50 + 25 = 875 seconds; without the excluded 300 that is 575.
  // The per-filter list still contains the excluded light, so its seconds add up to 875 and not to
  // 575.
  EXPECT_EQ(dossiers.at(b), (SessionDossier{.session_id = b,
                                            .date = "2024-05-01",
                                            .project_name = "M 31",
                                            .setup_id = rig,
                                            .setup_name = "Rig",
                                            .setup_color = "#abcdef",
                                            .site_id = home,
                                            .site_name = "Home",
                                            .site_color = "#123456",
                                            .camera = "Cam",
                                            .telescope = "Scope",
                                            .focal_length_mm = 400.0,
                                            .lights = 5,
                                            .integration_seconds = 875.0,
                                            .usable_seconds = 575.0,
                                            .reviewed_lights = 2,
                                            .excluded_lights = 1,
                                            .filters = {{"-", 2, 75.0}, {"Ha", 2, 500.0}, {"OIII", 1, 300.0}},
                                            .filter_override = "OIII",
                                            .header_filter = "Ha"}));
  EXPECT_EQ(dossiers.at(b).filter_source(), "manual");
  // A block with no frames still gets a dossier, unlike in the night list, where a science light
  // on the night is required.
  EXPECT_EQ(dossiers.at(bare), (SessionDossier{.session_id = bare, .date = "2024-05-02"}));
}

TEST_F(Nights, DossiersOfRepeatedIdsGiveOneEntry) {
  const int64_t b = on_night("2024-05-01");
  light(b);
  const auto dossiers = night_summaries::session_dossiers(db(), {b, b, b + 1000});
  ASSERT_EQ(dossiers.size(), 1u);
  EXPECT_EQ(dossiers.begin()->first, b);
  EXPECT_TRUE(night_summaries::session_dossiers(db(), {}).empty());
}

TEST_F(Nights, RecentBlocksWithScienceLightsNewestFirstThenByProject) {
  // Beta is created before Alpha, so the expected order has to come from the names and not from
  // the ids.
  const int64_t beta = project({.name = "Beta"});
  const int64_t alpha = project({.name = "Alpha"});
  const int64_t home = site("Home", 48.1, 11.5, "Europe/Berlin");
  const int64_t b = on_night("2024-05-02", beta, {.instrument = "Cam", .filter_name = "Ha", .site_id = home});
  light(b, 300.0, {.captured_at = "2024-05-02T21:00:00+00:00", .filter = "OIII", .analysis_status = "excluded"});
  light(b, 100.0, {.filter = "Ha"});
  light(b, 50.0);
  auxiliary(b, 10.0, {.filter = "L"});
  const int64_t a = on_night("2024-05-02", alpha);
  light(a, 60.0);
  const int64_t loose = on_night("2024-05-02");
  light(loose, 60.0);
  const int64_t older = on_night("2024-04-01", alpha);
  light(older, 60.0);
  // Never listed: no science light.
  auxiliary(on_night("2024-06-01"), 10.0);
  dark(on_night("2024-06-02"));

  const auto recent = night_summaries::recent_sessions(db());
  // Three blocks share the newest night of those listed; the one without a project leads, then
  // Alpha, then Beta.
  ASSERT_EQ(ids(recent), (std::vector<int64_t>{loose, a, b, older}));
  // Only the block's own figures and its filters; times, site and filter sources stay unset.
  EXPECT_EQ(recent[2], (NightSummary{.session_id = b,
                                     .night = "2024-05-02",
                                     .project_name = "Beta",
                                     .instrument = "Cam",
                                     .lights = 3,
                                     .integration_seconds = 450.0,
                                     .usable_integration_seconds = 150.0,
                                     .filters = "Ha, OIII"}));
  // The limit cuts the sorted list, so the first two of the order above remain. A limit of 0 gives
  // an empty list rather than an unlimited one.
  EXPECT_EQ(ids(night_summaries::recent_sessions(db(), 2)), (std::vector<int64_t>{loose, a}));
  EXPECT_TRUE(night_summaries::recent_sessions(db(), 0).empty());
}

TEST_F(Nights, OneDossierIsTheSameAsInTheMap) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t b = on_night("2024-05-01", m31, {.filter_override = "L"});
  light(b, 120.0, {.filter = "L"});
  // The single read must agree with the map read field by field; an unknown id gives an empty
  // optional where the map would simply have no entry.
  const auto one = night_summaries::session_dossier(db(), b);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, night_summaries::session_dossiers(db(), {b}).at(b));
  EXPECT_EQ(one->filters, (std::vector<SessionFilter>{{"L", 1, 120.0}}));
  EXPECT_EQ(night_summaries::session_dossier(db(), b + 1000), std::nullopt);
}

}  // namespace
