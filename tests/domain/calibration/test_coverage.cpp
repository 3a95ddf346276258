// Coverage rows, camera summaries, the dark library with its renewal dates and the count tones,
// over hand-made groups and over groups read from a catalogue.

#include <gtest/gtest.h>

#include <set>

#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/coverage.hpp"

namespace corvane::test {
namespace {

using coverage::ProjectCoverage;
using matching::Match;
using matching::Requirement;
using Strings = std::vector<std::string>;

// Builds a match whose status is set by hand, so no count threshold is applied: ok("dark_flat",
// 15) stays "ok" although 15 is a low count. The fold tests rely on this to pair any count with
// any status.
Match ok(const std::string& kind, int64_t frames) { return {.kind = kind, .frames = frames, .status = "ok"}; }
// The count defaults to 0, which suits "missing"; a short set passes its own count, as in
// status("flat", "short", 8).
Match status(const std::string& kind, const std::string& s, int64_t frames = 0) {
  return {.kind = kind, .frames = frames, .status = s};
}

// An evaluated group of the project at 300 s, fully calibrated unless matches are given.
Requirement group(const std::string& night, const std::optional<std::string>& filter, std::vector<Match> matches = {},
                  double exposure = 300.0) {
  // An empty list is replaced by four good matches, so this parameter cannot produce an
  // unevaluated group. Tests that need one clear `matches` on the returned group.
  if (matches.empty()) matches = {ok("dark", 40), ok("bias", 50), ok("flat", 30), ok("dark_flat", 30)};
  // The light figures are fixed and do not follow `exposure`: a group at 60 s still reports 10
  // lights and 3000 seconds. Expected sums are therefore the number of groups times 10, 3000, 8
  // and 2400.
  return {.project = "M 31",
          .night = night,
          .instrument = CAMERA,
          .filter = filter,
          .gain = 100.0,
          .offset = 50.0,
          .set_temp_c = -10.0,
          .exposure_seconds = exposure,
          .binning = 1,
          .lights = 10,
          .seconds = 3000.0,
          .usable_lights = 8,
          .usable_seconds = 2400.0,
          .matches = std::move(matches),
          .binning_y = 1};
}

// Six evaluated groups at 300 s must fold into one row, one group at 60 s gives a second row, and
// one unevaluated group must leave no trace in either.
TEST(ProjectCoverage, FoldsFiltersAndNightsIntoOneRowPerConfiguration) {
  std::vector<Requirement> groups;
  const char* filters[] = {"OIII", "Ha", "SII"};
  // Nights run backwards from the 5th to the 1st, so a sorted night list cannot come from
  // insertion order. The filters come out as OIII, Ha, SII, OIII, Ha, which gives OIII and Ha two
  // groups each and SII one.
  for (int n = 0; n < 5; ++n) groups.push_back(group("2024-03-0" + std::to_string(5 - n), filters[n % 3]));
  // Only the exposure differs from the other groups, which is enough for a row of its own.
  groups.push_back(group("2024-03-01", "Ha", {}, 60.0));
  // This filter differs from "Ha" only in case and must stay separate. Its night is already
  // present, so it also checks that a night is listed once.
  groups.push_back(group("2024-03-01", "ha"));
  Requirement unevaluated = group("2024-03-09", "L");
  // The matches are cleared here because group() would have filled an empty list. Neither the
  // night 2024-03-09 nor the filter "L" may show up in the row below.
  unevaluated.matches.clear();
  groups.push_back(unevaluated);

  const auto rows = coverage::project_coverage(groups);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].exposure_seconds, 60.0);
  const ProjectCoverage& r = rows[1];
  EXPECT_EQ(r.nights, (Strings{"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04", "2024-03-05"}));
  // The filter names are in plain character order, so "ha" comes after all the capitalised names.
  // The light details below use a different order.
  EXPECT_EQ(r.filters, (Strings{"Ha", "OIII", "SII", "ha"}));
  // Six groups of 10 lights make 60. The seconds are 6 x 3000 = 18000, and the usable figures are
  // 6 x 8 = 48 and 6 x 2400 = 14400.
  EXPECT_EQ(r.lights, 60);
  EXPECT_EQ(r.seconds, 18000.0);
  EXPECT_EQ(r.usable_lights, 48);
  EXPECT_EQ(r.usable_seconds, 14400.0);
  std::vector<std::pair<std::optional<std::string>, int64_t>> details;
  for (const auto& d : r.light_details) {
    details.emplace_back(d.filter, d.frames);
    EXPECT_EQ(d.exposure_seconds, 300.0);
  }
  using D = std::pair<std::optional<std::string>, int64_t>;
  // Here "ha" follows "Ha" directly, ahead of "OIII", unlike in the row's filter list. The counts
  // are 10 per group: two groups each for Ha and OIII, one each for ha and SII.
  EXPECT_EQ(details, (std::vector<D>{{"Ha", 20}, {"ha", 10}, {"OIII", 20}, {"SII", 10}}));
  EXPECT_TRUE(r.complete());
  EXPECT_EQ(r.configuration(), "300 s \u00b7 gain 100 \u00b7 offset 50 \u00b7 -10 \u00b0C \u00b7 bin 1");
}

// A folded row is only as good as its weakest group: it takes the worst status and the smallest
// count, not a sum. Groups that need no dark flats are left out of the dark flat figures.
TEST(ProjectCoverage, StatusesAndCountsAcrossFoldedGroups) {
  // Flats of two nights counting 20 and 8; the third night has none, so its dark flats do not count.
  const auto rows = coverage::project_coverage(
      {group("2024-03-01", "Ha", {ok("dark", 25), status("bias", "missing"), ok("flat", 20), ok("dark_flat", 40)}),
       group("2024-03-02", "Ha",
             {ok("dark", 25), status("bias", "missing"), status("flat", "short", 8), ok("dark_flat", 30)}),
       group("2024-03-03", "Ha",
             {ok("dark", 25),
              status("bias", "missing"),
              status("flat", "missing"),
              {.kind = "dark_flat", .status = "not needed", .mismatches = {}}})});
  ASSERT_EQ(rows.size(), 1u);
  const ProjectCoverage& r = rows[0];
  // The flats are ok with 20, short with 8 and missing with 0, so the row reports "missing" and 0.
  EXPECT_EQ(r.flat_status, "missing");
  EXPECT_EQ(r.flat_frames, 0);
  // Only the first two groups take part, with 40 and 30 dark flats. Counting the "not needed"
  // group as 0 frames would wrongly pull the row down to 0.
  EXPECT_EQ(r.dark_flat_status, "ok");
  EXPECT_EQ(r.dark_flat_frames, 30);
  EXPECT_EQ(r.bias_status, "missing");
  EXPECT_EQ(r.support_status, "ok");  // dark flats stand in for the bias
  EXPECT_TRUE(r.dark_flat_needed());
  // The support is fine, but the missing flats alone keep the row incomplete.
  EXPECT_FALSE(r.complete());

  // The same fold without a missing set: flats of 20 and 8 give 8 and "short", not 28, and darks
  // of 25 on both nights stay 25.
  const auto two = coverage::project_coverage(
      {group("2024-03-01", "Ha", {ok("dark", 25), ok("bias", 30), ok("flat", 20), ok("dark_flat", 15)}),
       group("2024-03-02", "Ha", {ok("dark", 25), ok("bias", 30), status("flat", "short", 8), ok("dark_flat", 15)})});
  EXPECT_EQ(two[0].flat_frames, 8);
  EXPECT_EQ(two[0].flat_status, "short");
  EXPECT_EQ(two[0].dark_frames, 25);
}

// The support status is the better of the bias and dark flat statuses, with "not needed" counting
// for nothing. Short bias with unneeded dark flats is "short", and two "not needed" give
// "missing".
TEST(ProjectCoverage, SupportStatusTable) {
  const struct {
    const char* bias;
    const char* dark_flat;
    const char* expected;
  } cases[] = {
      {"missing", "ok", "ok"},           {"short", "not needed", "short"}, {"not needed", "not needed", "missing"},
      {"missing", "missing", "missing"}, {"ok", "missing", "ok"},          {"short", "missing", "short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coverage::detail::support_status(c.bias, c.dark_flat), c.expected) << c.bias << " " << c.dark_flat;
  }
  // No statuses at all count as "missing", so an empty list can never pass for a calibrated one.
  EXPECT_EQ(coverage::detail::worst_status({}), "missing");
  EXPECT_EQ(coverage::detail::worst_status({"ok", "short"}), "short");
}

// Two edge cases of dark flats: they can complete a row that has no bias, and they are not asked
// for when there are no flats to calibrate.
TEST(ProjectCoverage, CompleteWithoutBiasAndWithoutFlatsForDarkFlats) {
  const auto rows = coverage::project_coverage(
      {group("2024-03-01", "Ha", {ok("dark", 25), status("bias", "missing"), ok("flat", 20), ok("dark_flat", 20)})});
  EXPECT_TRUE(rows[0].complete());
  const auto no_flats = coverage::project_coverage({group(
      "2024-03-01", "Ha",
      {ok("dark", 25), ok("bias", 30), status("flat", "missing"), {.kind = "dark_flat", .status = "not needed"}})});
  // When the only group says "not needed", the row keeps that status and does not turn it into
  // "missing".
  EXPECT_EQ(no_flats[0].dark_flat_status, "not needed");
  EXPECT_FALSE(no_flats[0].dark_flat_needed());
  EXPECT_EQ(no_flats[0].dark_flat_frames, 0);
}

TEST(ProjectCoverage, RowOrderAndMismatches) {
  // Each group carries a single dark match. That makes it an evaluated group, keeps group() from
  // filling in the defaults and gives the mismatches a place to sit.
  auto with = [](std::optional<std::string> camera, std::optional<std::string> project, double exposure,
                 Strings mismatches = {}) {
    Requirement g = group("2024-03-01", "Ha", {{.kind = "dark", .status = "missing", .mismatches = mismatches}});
    g.instrument = std::move(camera);
    g.project = std::move(project);
    g.exposure_seconds = exposure;
    return g;
  };
  // The two ZWO groups of project "a" at 600 s share one configuration and fold together, so six
  // groups give five rows. Their mismatch lists differ on purpose.
  const auto rows = coverage::project_coverage(
      {with("zwo", "b", 300), with("QHY", "B", 60), with("ZWO", "a", 600, {"gain"}), with(std::nullopt, "x", 1),
       with("ZWO", "a", 600, {"offset", "gain"}), with("QHY", std::nullopt, 5)});
  std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, double>> order;
  // Every group above sets an exposure, so the dereference holds.
  for (const auto& r : rows) order.emplace_back(r.instrument, r.project, *r.exposure_seconds);
  using O = std::tuple<std::optional<std::string>, std::optional<std::string>, double>;
  // A row without a camera comes first, and within QHY the row without a project precedes project
  // "B". Camera and project are compared before the exposure: the 600 s row of "a" stands ahead of
  // the 300 s row of "b".
  EXPECT_EQ(
      order,
      (std::vector<O>{
          {std::nullopt, "x", 1}, {"QHY", std::nullopt, 5}, {"QHY", "B", 60}, {"ZWO", "a", 600}, {"zwo", "b", 300}}));
  // The lists {"gain"} and {"offset", "gain"} merge into one sorted list in which "gain" appears
  // once.
  EXPECT_EQ(rows[3].mismatches, (Strings{"gain", "offset"}));
}

// Rows are summed per camera, while projects are counted once however many configurations they
// have.
TEST(CameraCoverage, ProjectsAndConfigurations) {
  std::vector<Requirement> groups;
  // Four exposures of the same project give four rows, each without darks. They must count as one
  // project missing darks, not four.
  for (const double exposure : {60.0, 120.0, 180.0, 300.0}) {
    groups.push_back(group("2024-03-01", "Ha",
                           {status("dark", "missing"), ok("bias", 30), ok("flat", 20), ok("dark_flat", 20)}, exposure));
  }
  Requirement done = group("2024-03-01", "Ha");
  // Lights without a project still count as one project of the camera, and here it is the complete
  // one.
  done.project = std::nullopt;
  groups.push_back(done);
  Requirement other = group("2024-03-01", "Ha");
  other.instrument = "QHY268M";
  groups.push_back(other);

  const auto cameras = coverage::camera_coverage(coverage::project_coverage(groups));
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].instrument, "QHY268M");
  const coverage::CameraCoverage& c = cameras[1];
  // The two are "M 31", incomplete in all four of its rows, and the group without a project.
  EXPECT_EQ(c.projects, 2);
  EXPECT_EQ(c.complete_projects, 1);
  EXPECT_EQ(c.projects_missing_darks, 1);
  EXPECT_EQ(c.configurations, 5);
  EXPECT_EQ(c.lights, 50);
  // Five groups of 3000 s make 15000 s, whatever exposure each group names. Sums of such whole
  // numbers are exact in a double, so an exact comparison is fine.
  EXPECT_EQ(c.hours(), 15000.0 / 3600.0);
}

// The cases sit on both sides of each limit: 19 is still "danger" and 20 is "warning", 29 is still
// "warning" and 30 is "good".
TEST(CountTone, Thresholds) {
  const std::pair<int64_t, const char*> cases[] = {{0, "danger"},   {19, "danger"}, {20, "warning"},
                                                   {29, "warning"}, {30, "good"},   {500, "good"}};
  for (const auto& [count, tone] : cases) EXPECT_EQ(coverage::count_tone(count), tone) << count;
}

// A dark set falls due one year after its night. A set from 29 February has no such day in 2025
// and falls due on the 28th.
TEST(DarkLibrary, RenewalDates) {
  const matching::PoolEntry leap{.frame_type = "dark",
                                 .instrument = CAMERA,
                                 .gain = 100.0,
                                 .offset = 50.0,
                                 .set_temp_c = -10.0,
                                 .exposure_seconds = 300.0,
                                 .binning = 1,
                                 .night = "2024-02-29",
                                 .frames = 20,
                                 .binning_y = 1};
  // On 28 January 31 days are left and the set is "current"; on 29 January 30 days are left and it
  // turns "soon". The due day itself already counts as "due", and so does any later day.
  const struct {
    const char* today;
    const char* expected;
  } cases[] = {{"2025-01-27", "current"}, {"2025-01-28", "current"}, {"2025-01-29", "soon"},
               {"2025-02-27", "soon"},    {"2025-02-28", "due"},     {"2026-06-01", "due"}};
  for (const auto& c : cases) {
    // The current day is passed in, so the result does not depend on when the test runs.
    const auto sets = coverage::dark_library({leap}, {}, QDate::fromString(c.today, Qt::ISODate));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].renewal_due, "2025-02-28");
    EXPECT_EQ(sets[0].renewal_status, c.expected) << c.today;
  }
  // A set with no night and one whose night is not a date are treated alike: no due date and the
  // status "unknown".
  for (const std::optional<std::string>& night : {std::optional<std::string>(), std::optional<std::string>("later")}) {
    matching::PoolEntry undated = leap;
    undated.night = night;
    const auto sets = coverage::dark_library({undated}, {}, QDate(2025, 1, 1));
    EXPECT_EQ(sets[0].renewal_due, std::nullopt);
    EXPECT_EQ(sets[0].renewal_status, "unknown");
  }
  // The anniversary keeps the calendar day. Adding 365 days would give 30 March, because 29
  // February 2024 lies in between.
  EXPECT_EQ(coverage::detail::anniversary(QDate(2023, 3, 31)), QDate(2024, 3, 31));
}

TEST(DarkLibrary, ProjectsServedAndOrder) {
  auto dark = [](std::string camera, std::optional<std::string> night, double exposure) {
    return matching::PoolEntry{.frame_type = "dark",
                               .instrument = std::move(camera),
                               .gain = 100.0,
                               .offset = 50.0,
                               .set_temp_c = -10.0,
                               .exposure_seconds = exposure,
                               .binning = 1,
                               .night = std::move(night),
                               .frames = 20,
                               .binning_y = 1};
  };
  // The second group's 300.04 s is within the exposure tolerance of a 300 s dark, so its project
  // must be named beside the first one's.
  std::vector<Requirement> groups{group("2024-03-01", "Ha"), group("2024-03-02", "OIII", {}, 300.04)};
  groups[1].project = "IC 1396";
  groups[1].matches.clear();  // not evaluated, still served
  // This group differs only in its sensor temperature, 0 against the darks' -10, so "NGC 7000"
  // must not appear in any set.
  Requirement warm = group("2024-03-01", "Ha");
  warm.project = "NGC 7000";
  warm.set_temp_c = 0.0;
  groups.push_back(warm);
  // This group matches the 300 s darks but has no project, so it adds no name to their lists.
  Requirement loose = group("2024-03-01", "Ha");
  loose.project = std::nullopt;
  groups.push_back(loose);

  // A bias in the pool must not become a dark set: six entries go in and five sets come out.
  const matching::PoolEntry bias{.frame_type = "bias", .instrument = CAMERA, .frames = 30};
  const auto sets = coverage::dark_library(
      {dark(CAMERA, "2024-01-10", 300.0), bias, dark("Alpha", "2024-05-01", 60), dark(CAMERA, "2024-06-01", 120.0),
       dark(CAMERA, "2024-06-01", 300.0), dark(CAMERA, std::nullopt, 300.0)},
      groups, QDate(2024, 7, 1));
  std::vector<std::tuple<std::string, std::optional<std::string>, double>> order;
  for (const auto& s : sets) order.emplace_back(*s.instrument, s.renewal_due, *s.exposure_seconds);
  using O = std::tuple<std::string, std::optional<std::string>, double>;
  // For these entries the order is descending by camera, then by renewal date, then by exposure.
  // The undated set comes after the dated ones of its camera, and 300 s precedes 120 s on the
  // shared date.
  EXPECT_EQ(order, (std::vector<O>{{CAMERA, "2025-06-01", 300.0},
                                   {CAMERA, "2025-06-01", 120.0},
                                   {CAMERA, "2025-01-10", 300.0},
                                   {CAMERA, std::nullopt, 300.0},
                                   {"Alpha", "2025-05-01", 60.0}}));
  EXPECT_EQ(sets[0].projects, (Strings{"IC 1396", "M 31"}));
  // No group was taken at 120 s, yet the set stays in the library with an empty project list.
  EXPECT_EQ(sets[1].projects, Strings{});
}

// The projects a dark serves are worked out once per camera, sensor state and exposure; every set
// must name exactly the projects a pass over all groups names, also where keys are near, equal
// in value only, absent, or shared by sets of other nights.
TEST(DarkLibrary, ProjectsServedAgreeWithAPassOverEveryGroup) {
  // Used twice: to fill the pool, and later to turn a library set back into a pool entry for the
  // direct comparison. Offset and binning are constant, so nothing is lost on the way back.
  auto dark = [](std::optional<std::string> camera, std::optional<std::string> night, std::optional<double> exposure,
                 std::optional<double> temperature, std::optional<double> gain = 100.0) {
    return matching::PoolEntry{.frame_type = "dark",
                               .instrument = std::move(camera),
                               .gain = gain,
                               .offset = 50.0,
                               .set_temp_c = temperature,
                               .exposure_seconds = exposure,
                               .binning = 1,
                               .night = std::move(night),
                               .frames = 20,
                               .binning_y = 1};
  };
  // The entries probe how keys are shared: two nights of one state, neighbours at -9.0 and at
  // 300.05 s, and -0.0 beside 0.0, which are equal in value though not in their bits. Others lack
  // an exposure, a camera or a gain.
  const std::vector<matching::PoolEntry> pool{
      dark(CAMERA, "2024-01-10", 300.0, -10.0),       dark(CAMERA, "2024-02-10", 300.0, -10.0),
      dark(CAMERA, "2024-03-10", 300.0, -9.0),        dark(CAMERA, "2024-03-10", 300.05, -10.0),
      dark(CAMERA, "2024-03-11", 120.0, -0.0),        dark(CAMERA, "2024-03-12", 120.0, 0.0),
      dark(CAMERA, std::nullopt, std::nullopt, -10.0), dark(std::nullopt, "2024-03-10", 300.0, -10.0),
      dark("Alpha", "2024-03-10", 300.0, -10.0),      dark(CAMERA, "2024-03-13", 300.0, -10.0, std::nullopt),
      {.frame_type = "bias", .instrument = CAMERA, .frames = 30}};
  std::vector<Requirement> groups;
  // The key fields are overwritten after group() has built a full group, so absent values can be
  // passed through as well.
  const auto add = [&](std::optional<std::string> project, std::optional<std::string> camera,
                       std::optional<double> exposure, std::optional<double> temperature, const std::string& night,
                       std::optional<double> gain = 100.0) {
    Requirement g = group(night, "Ha", {}, 300.0);
    g.project = std::move(project);
    g.instrument = std::move(camera);
    g.exposure_seconds = exposure;
    g.set_temp_c = temperature;
    g.gain = gain;
    groups.push_back(std::move(g));
  };
  add("M 31", CAMERA, 300.0, -10.0, "2024-03-01");
  add("M 31", CAMERA, 300.0, -10.0, "2024-03-02");  // the same key on another night
  add("IC 1396", CAMERA, 300.04, -10.5, "2024-03-01");
  add("NGC 7000", CAMERA, 300.0, -8.5, "2024-03-01");
  // Both 0 and -1 degrees lie near the two 120 s darks at -0.0 and 0.0, which must name the same
  // projects.
  add("Cold", CAMERA, 120.0, 0.0, "2024-03-01");
  add("Colder", CAMERA, 120.0, -1.0, "2024-03-01");
  add(std::nullopt, CAMERA, 300.0, -10.0, "2024-03-01");
  add("No exposure", CAMERA, std::nullopt, -10.0, "2024-03-01");
  add("No camera", std::nullopt, 300.0, -10.0, "2024-03-01");
  add("Alpha project", "Alpha", 300.0, -10.0, "2024-03-01");
  add("No gain", CAMERA, 300.0, -10.0, "2024-03-01", std::nullopt);
  groups[1].matches.clear();  // not evaluated, still served

  const auto sets = coverage::dark_library(pool, groups, QDate(2024, 7, 1));
  // Eleven pool entries less the bias.
  ASSERT_EQ(sets.size(), 10u);
  std::set<std::vector<std::string>> answers;
  for (const coverage::DarkLibrarySet& set : sets) {
    // The set sorts the names and drops repeats, so "M 31" counts once for its two nights and the
    // result has the same form as the library's list.
    std::set<std::string> expected;
    for (const Requirement& g : groups) {
      const matching::PoolEntry e = dark(set.instrument, set.night, set.exposure_seconds, set.set_temp_c, set.gain);
      // The direct answer uses the matching module's own sensor test and exposure tolerance, so
      // the limits are not repeated here and cannot drift apart from it.
      if (g.project && matching::sensor_matches(e, g) &&
          matching::close_enough(g.exposure_seconds, e.exposure_seconds, matching::EXPOSURE_TOLERANCE_S)) {
        expected.insert(*g.project);
      }
    }
    EXPECT_EQ(set.projects, Strings(expected.begin(), expected.end()))
        << set.instrument.value_or("no camera") << " " << set.night.value_or("no night");
    answers.insert(set.projects);
  }
  EXPECT_GE(answers.size(), 6u);  // the fixture tells the sets apart
}

// ---- Over the catalogue ---------------------------------------------------------------------

class CoverageRead : public CalibrationTest {};

// Excluded lights leave a project with nothing usable. Its group is then not evaluated by default
// and gives no row, but it still counts as served by a fitting dark.
TEST_F(CoverageRead, AProjectWithNothingUsableHasARowOnlyWhenEveryGroupIsEvaluated) {
  // The local variable hides the fixture's method of the same name, hence `this->`.
  const int64_t project = this->project({.name = "M 31"});
  add({.count = 3, .block = night("2024-03-01", project), .filter = "Ha", .status = "excluded"});
  // The darks share the lights' default camera, sensor state and exposure. They have no capture
  // block, and so no night.
  add({.type = "dark", .count = 20});
  EXPECT_TRUE(coverage::project_coverage(matching::requirements(db())).empty());
  // With `false` the group is evaluated although it has no usable light.
  const auto rows = coverage::project_coverage(matching::requirements(db(), false));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].project, "M 31");
  EXPECT_EQ(rows[0].dark_status, "ok");
  EXPECT_EQ(rows[0].flat_status, "missing");
  EXPECT_EQ(rows[0].usable_lights, 0);

  // The requirements are read with the default here, so the dark is matched to a group that was
  // not evaluated.
  const auto sets = coverage::dark_library(matching::pool(db()), matching::requirements(db()), QDate(2024, 3, 1));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].projects, Strings{"M 31"});
  // Without a night there is no renewal date to work from.
  EXPECT_EQ(sets[0].renewal_status, "unknown");
}

}  // namespace
}  // namespace corvane::test
