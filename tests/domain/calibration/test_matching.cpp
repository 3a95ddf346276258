// Calibration matching over a real catalogue: the pool, the light groups with their usable
// figures, the four matchers with every reason, and confirmed exclusions leaving the pool.

#include <gtest/gtest.h>

#include <algorithm>

#include "domain/calibration/calibration_fixture.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/matching.hpp"

namespace corvane::test {
namespace {

using matching::Match;
using matching::PoolEntry;
using matching::Requirement;
using Strings = std::vector<std::string>;

// Checks how light groups are matched with darks, bias, flats and dark flats, from the tolerance
// comparison and the texts up to whole catalogues. Most catalogue tests write frames, let
// matching::requirements form the groups and read the pool, then inspect the matches. Several
// later tests do the work twice and demand equal results: the program's grouping against the
// catalogue's GROUP BY, one project's groups against the whole archive, and shared or narrowed
// matching against the four plain matchers over the full pool. Those references must stay
// independent of the faster path, or the comparison proves nothing.
TEST(CloseEnough, Table) {
  // Two absent values agree even at tolerance 0, while a single absent one fails even at 5, so a
  // missing setting is a value of its own and no wildcard. The last row limits the rounding slack
  // that the inclusive rows need: a difference of 0.0500001 at tolerance 0.05 has to fail, so the
  // slack must stay below 0.0000001.
  const struct {
    std::optional<double> a, b;
    double tolerance;
    bool expected;
  } cases[] = {
      {std::nullopt, std::nullopt, 0.0, true},
      {1.0, std::nullopt, 5.0, false},
      {std::nullopt, 1.0, 5.0, false},
      {100.0, 100.0, 0.0, true},
      {100.0, 100.5, 0.0, false},
      {-10.0, -9.0, 1.0, true},  // exactly the tolerance
      {-10.0, -8.9, 1.0, false},
      {300.0, 299.96, 0.05, true},
      {300.0, 300.05, 0.05, true},  // inclusive, though 300.05 is a little above in binary
      {300.0, 300.06, 0.05, false},
      {0.0, 0.05, 0.05, true},
      {0.0, 0.0500001, 0.05, false},
  };
  for (const auto& c : cases) {
    // An absent value prints as -1 in the failure message.
    EXPECT_EQ(matching::close_enough(c.a, c.b, c.tolerance), c.expected)
        << c.a.value_or(-1) << " " << c.b.value_or(-1) << " " << c.tolerance;
  }
}

TEST(PoolEntryLabel, PartsOnlyWhenPresent) {
  // The parts follow a fixed order and drop needless decimals: 300.0 prints as 300, while 2.5
  // keeps its fraction below. The frame type is not part of the text, so callers have to show it
  // themselves.
  EXPECT_EQ(
      (PoolEntry{.frame_type = "dark", .gain = 100.0, .set_temp_c = -10.0, .exposure_seconds = 300.0, .frames = 12})
          .label(),
      "12\u00d7 \u00b7 300 s \u00b7 -10 \u00b0C \u00b7 gain 100");
  EXPECT_EQ(
      (PoolEntry{.frame_type = "flat", .exposure_seconds = 2.5, .filter = "Ha", .night = "2024-03-01", .frames = 1})
          .label(),
      "1\u00d7 \u00b7 2.5 s \u00b7 Ha \u00b7 2024-03-01");
  EXPECT_EQ((PoolEntry{.frame_type = "bias", .frames = 30}).label(), "30\u00d7");
}

TEST(RequirementTexts, LabelAndSummary) {
  // The statuses are written out as literals here, which pins the exact words the texts are built
  // from.
  const Match ok{.kind = "dark", .status = "ok"};
  const Requirement done{.instrument = "Cam",
                         .gain = 100.0,
                         .set_temp_c = -10.0,
                         .exposure_seconds = 300.0,
                         .matches = {ok,
                                     {.kind = "bias", .status = "missing"},
                                     {.kind = "flat", .status = "short"},
                                     {.kind = "dark_flat", .status = "not needed"}}};
  EXPECT_EQ(done.label(), "Cam \u00b7 300 s \u00b7 gain 100 \u00b7 -10 \u00b0C");
  // A group with no key at all still gets a visible label instead of an empty one.
  EXPECT_EQ((Requirement{}).label(), "?");
  // The summary lists the unsatisfied kinds in the order of the matches, leaving out "ok" and "not
  // needed". The missing list is narrower: a short set exists, so flat is in the summary but not
  // among the missing.
  EXPECT_EQ(done.summary(), "bias missing, flat short");
  EXPECT_EQ(done.missing(), Strings{"bias"});
  EXPECT_FALSE(done.complete());
  EXPECT_EQ(done.match("flat")->status, "short");
  // A kind without a match gives a null pointer, so callers have to check before they dereference.
  EXPECT_EQ(done.match("light"), nullptr);

  // "not needed" satisfies a kind just as "ok" does; otherwise a group without flats to calibrate
  // could not be complete on that kind.
  const Requirement complete{.matches = {ok, {.kind = "dark_flat", .status = "not needed"}}};
  EXPECT_TRUE(complete.complete());
  EXPECT_EQ(complete.summary(), "complete");
  // An empty match list needs its own rule: a plain test that every match is satisfied would be
  // true for no matches and would report an unevaluated group as complete.
  const Requirement none;
  EXPECT_FALSE(none.evaluated());
  EXPECT_FALSE(none.complete());
  EXPECT_EQ(none.summary(), "nothing usable left to stack");
}

TEST(MismatchCauses, NearestSameCameraAlternatives) {
  const Requirement group{.instrument = "Cam",
                          .gain = 100.0,
                          .offset = 50.0,
                          .set_temp_c = -10.0,
                          .exposure_seconds = 300.0,
                          .binning = 1,
                          .binning_y = 1};
  // Agrees with the group in every key set here, so each variant below differs by exactly what its
  // change sets.
  const PoolEntry base{.frame_type = "dark",
                       .instrument = "Cam",
                       .gain = 100.0,
                       .offset = 50.0,
                       .set_temp_c = -10.0,
                       .exposure_seconds = 300.0,
                       .binning = 1,
                       .frames = 20,
                       .binning_y = 1};
  // Works on a copy, so the variants do not build on one another.
  auto with = [&](auto change) {
    PoolEntry e = base;
    change(e);
    return e;
  };
  const PoolEntry gain = with([](PoolEntry& e) { e.gain = 200.0; });
  // Two differences in one entry, which makes it farther from the group than the variant with gain
  // alone.
  const PoolEntry gain_offset = with([](PoolEntry& e) { e.gain = 200.0, e.offset = 10.0; });
  const PoolEntry temp_exposure = with([](PoolEntry& e) { e.set_temp_c = 0.0, e.exposure_seconds = 60.0; });
  const PoolEntry vertical = with([](PoolEntry& e) { e.binning_y = 2; });
  const PoolEntry both_binnings = with([](PoolEntry& e) { e.binning = 2, e.binning_y = 2; });
  // The group records no read mode, so an entry that has one differs from it.
  const PoolEntry mode = with([](PoolEntry& e) { e.read_mode = "High Gain"; });
  const PoolEntry other_camera = with([](PoolEntry& e) { e.instrument = "Other"; });
  // The causes come from the entries with the fewest differences. With gain alone (one) against
  // gain and offset (two), just "gain" is named. When two entries have two differences each, both
  // sets are joined in the order of the entries, hence temperature and exposure before gain and
  // offset. An entry of another camera is no alternative at all, so it gives the same answer as an
  // empty list.
  const struct {
    const char* name;
    std::vector<PoolEntry> darks;
    Strings expected;
  } cases[] = {
      {"none at all", {}, {"camera"}},
      {"other camera only", {other_camera}, {"camera"}},
      {"gain alone wins over gain and offset", {gain_offset, gain}, {"gain"}},
      {"two causes each", {temp_exposure, gain_offset}, {"set_temp_c", "exposure_seconds", "gain", "offset"}},
      {"vertical binning alone", {vertical}, {"binning"}},
      {"both binnings name binning once", {both_binnings}, {"binning"}},
      {"read mode", {mode, gain_offset}, {"read_mode"}},
  };
  for (const auto& c : cases) EXPECT_EQ(matching::detail::mismatch_causes(c.darks, group), c.expected) << c.name;
}

TEST(Report, CountsAgainstTheRecommendation) {
  // Zero frames mean missing, and the text is passed on without a count in front. The reason stays
  // empty here, since why nothing fits is for the single matcher to say.
  EXPECT_EQ(matching::detail::report("dark", 0, "x"),
            (Match{.kind = "dark", .frames = 0, .status = "missing", .detail = "x"}));
  // One frame below the 30 recommended for bias. The detail gets the count in front, while
  // reason_args keeps the bare text so that it can be worded anew from the reason.
  EXPECT_EQ(matching::detail::report("bias", 29, "x"), (Match{.kind = "bias",
                                                              .frames = 29,
                                                              .status = "short",
                                                              .detail = "29 of 30 \u00b7 x",
                                                              .reason = "short",
                                                              .reason_args = {"x"}}));
  // The recommendation is inclusive: 15 flats are already enough.
  EXPECT_EQ(matching::detail::report("flat", 15, "x"),
            (Match{.kind = "flat", .frames = 15, .status = "ok", .detail = "x"}));
}

// ---- Over the catalogue ---------------------------------------------------------------------

class Matching : public CalibrationTest {};

TEST_F(Matching, DarksByExposureSensorStateAndCamera) {
  const std::string degrees = " \u00b0C";
  const std::string dot = " \u00b7 ";
  struct Case {
    const char* name;
    Frames lights;
    // A block given here is an index into the nights of the running case, not a row id; the loop
    // swaps it for the real id before adding.
    std::vector<Frames> darks;
    std::string status;
    std::string reason;
    // The arguments that go with the reason. For an exposure mismatch they hold the available
    // exposures, while the mismatches field names the differing key.
    Strings args;
    Strings mismatches;
    std::string detail;
  };
  const Frames light{};
  // Gain, offset and temperature are absent on the lights, so only darks that lack them too can
  // match.
  Frames dslr{.gain = std::nullopt, .offset = std::nullopt, .set_temp = std::nullopt};
  // The rows walk along the edges of each rule. 299.96 s is 0.04 s off and passes at a tolerance
  // of 0.05 s, 299.9 s is 0.1 s off and fails; -9 is exactly one degree from -10 and passes, -8.9
  // fails. Where exposure is the sole difference the available exposures are listed in rising
  // order, although the 60 s darks are added last. In the final row neither night reaches 20, but
  // 12 + 8 does, and the detail then describes the first entry only.
  const Case cases[] = {
      {"a few hundredths of a second off",
       light,
       {{.type = "dark", .count = 20, .exposure = 299.96}},
       "ok",
       "",
       {},
       {},
       "20\u00d7" + dot + "299.96 s" + dot + "-10" + degrees + dot + "gain 100"},
      {"only a tenth off",
       light,
       {{.type = "dark", .count = 20, .exposure = 299.9}, {.type = "dark", .count = 5, .exposure = 60.0}},
       "missing",
       "dark-exposure",
       {"60 s, 299.9 s"},
       {"exposure_seconds"},
       "none at this exposure; available: 60 s, 299.9 s"},
      {"one degree warmer",
       light,
       {{.type = "dark", .count = 20, .set_temp = -9.0}},
       "ok",
       "",
       {},
       {},
       "20\u00d7" + dot + "300 s" + dot + "-9" + degrees + dot + "gain 100"},
      {"more than one degree warmer",
       light,
       {{.type = "dark", .count = 20, .set_temp = -8.9}},
       "missing",
       "dark-settings-differ",
       {"set_temp_c"},
       {"set_temp_c"},
       "dark settings differ: set_temp_c"},
      {"a camera without sensor settings",
       dslr,
       {{.type = "dark", .count = 20, .gain = std::nullopt, .offset = std::nullopt, .set_temp = std::nullopt}},
       "ok",
       "",
       {},
       {},
       "20\u00d7" + dot + "300 s"},
      {"a dark that records a gain does not serve it",
       dslr,
       {{.type = "dark", .count = 20, .offset = std::nullopt, .set_temp = std::nullopt}},
       "missing",
       "dark-settings-differ",
       {"gain"},
       {"gain"},
       "dark settings differ: gain"},
      {"darks at another gain only",
       light,
       {{.type = "dark", .count = 20, .gain = 200.0}},
       "missing",
       "dark-settings-differ",
       {"gain"},
       {"gain"},
       "dark settings differ: gain"},
      {"the nearest alternative names the causes",
       light,
       {{.type = "dark", .count = 20, .gain = 0.0, .offset = 10.0}, {.type = "dark", .count = 20, .gain = 200.0}},
       "missing",
       "dark-settings-differ",
       {"gain"},
       {"gain"},
       "dark settings differ: gain"},
      {"no darks for this camera",
       light,
       {{.type = "dark", .count = 20, .instrument = "QHY268M"}},
       "missing",
       "no-darks-for-camera",
       {},
       {"camera"},
       "no darks for this camera"},
      {"twelve are short",
       light,
       {{.type = "dark", .count = 12}},
       "short",
       "short",
       {"12\u00d7" + dot + "300 s" + dot + "-10" + degrees + dot + "gain 100"},
       {},
       "12 of 20" + dot + "12\u00d7" + dot + "300 s" + dot + "-10" + degrees + dot + "gain 100"},
      {"nights and entries add up",
       light,
       {{.type = "dark", .count = 12, .block = 0}, {.type = "dark", .count = 8, .block = 1}},
       "ok",
       "",
       {},
       {},
       "12\u00d7" + dot + "300 s" + dot + "-10" + degrees + dot + "gain 100" + dot + "2024-01-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a catalogue of its own: frames left from the case before would add darks to
    // the count or a second light group.
    clear_frames();
    const std::vector<int64_t> nights{night("2024-01-05"), night("2024-02-07")};
    add(c.lights);
    // Taken by value because the block is rewritten, while the table itself is constant.
    for (Frames darks : c.darks) {
      if (darks.block) darks.block = nights[static_cast<size_t>(*darks.block)];
      add(darks);
    }
    const Match m = match_of(only_group(), "dark");
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(m.reason, c.reason);
    EXPECT_EQ(m.reason_args, c.args);
    EXPECT_EQ(m.mismatches, c.mismatches);
    EXPECT_EQ(m.detail, c.detail);
  }
}

TEST_F(Matching, TwentyMatchingDarksAreEnough) {
  add({});
  // Exactly the recommended number, with the default keys of the lights, is the smallest set that
  // counts as ok.
  add({.type = "dark", .count = 20});
  const Match m = match_of(only_group(), "dark");
  EXPECT_EQ(m.status, "ok");
  EXPECT_EQ(m.frames, 20);
  EXPECT_TRUE(m.satisfied());
}

TEST_F(Matching, FlatsOfTheNightAndFilterAndTheirDarkFlats) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  const int64_t third = night("2024-03-09");
  // One light decides the group: night 2024-03-01 through Ha. Darks and bias are complete from the
  // start, so what is reported below comes from flats and dark flats alone.
  add({.block = first, .filter = "Ha"});
  add({.type = "dark", .count = 20});
  add({.type = "bias", .count = 30, .exposure = 0.0});

  // The night's own flats at another binning are no candidates; that night is listed all the same.
  add({.type = "flat", .count = 15, .block = first, .exposure = 2.0, .binning = 2, .binning_y = 2, .filter = "Ha"});
  add({.type = "flat", .count = 15, .block = third, .exposure = 2.0, .filter = "Ha"});
  add({.type = "flat", .count = 15, .block = second, .exposure = 2.0, .filter = "OIII"});
  Requirement g = only_group();
  Match flat = match_of(g, "flat");
  EXPECT_EQ(flat.status, "missing");
  EXPECT_EQ(flat.reason, "flat-other-nights");
  // The night of the OIII flats, 2024-03-02, is left out because the list follows the filter. It
  // does not follow the binning, which is why the group's own night appears although its flats
  // cannot be used.
  EXPECT_EQ(flat.reason_args, Strings{"2024-03-01, 2024-03-09"});
  EXPECT_EQ(flat.detail, "none from this night; flats exist from 2024-03-01, 2024-03-09");
  const Match dark_flat = match_of(g, "dark_flat");
  // Dark flats only serve flats. With no usable flat there is nothing to correct, so the kind is
  // settled instead of being a second thing to shoot.
  EXPECT_EQ(dark_flat, (Match{.kind = "dark_flat",
                              .frames = 0,
                              .status = "not needed",
                              .detail = "no flats to calibrate",
                              .reason = "no-flats"}));
  EXPECT_FALSE(g.complete());
  // The dark flats that are not needed stay out of the text, though the group is still incomplete.
  EXPECT_EQ(g.summary(), "flat missing");

  // No flat through this filter anywhere.
  db().exec("DELETE FROM frame WHERE frame_type = 'flat' AND filter = 'Ha'");
  flat = match_of(only_group(), "flat");
  EXPECT_EQ(flat.reason, "no-flat-for-filter");
  EXPECT_EQ(flat.detail, "none for this filter");

  // Eight flats of the night: short; dark flats follow their exposure, a bias could stand in.
  add({.type = "flat", .count = 8, .block = first, .exposure = 2.0, .filter = "Ha"});
  // At 3 s these miss the 2 s flats by far more than the tolerance. Eight flats are short of 15
  // but exist, so they already ask for dark flats.
  add({.type = "dark_flat", .count = 15, .exposure = 3.0});
  g = only_group();
  EXPECT_EQ(match_of(g, "flat").status, "short");
  Match df = match_of(g, "dark_flat");
  EXPECT_EQ(df.status, "missing");
  EXPECT_EQ(df.reason, "dark-flat-exposure");
  EXPECT_EQ(df.reason_args, Strings{"bias"});
  EXPECT_EQ(df.detail, "none at the flats' exposure (bias could stand in)");

  // The hint depends on a bias being there: with it gone, the same missing dark flats lose both
  // the argument and the words in brackets.
  db().exec("DELETE FROM frame WHERE frame_type = 'bias'");
  g = only_group();
  df = match_of(g, "dark_flat");
  EXPECT_EQ(df.reason_args, Strings{});
  EXPECT_EQ(df.detail, "none at the flats' exposure");
  const Match bias = match_of(g, "bias");
  EXPECT_EQ(bias.reason, "no-bias");
  EXPECT_EQ(bias.detail, "none for this camera and gain");

  // Dark flats of another night and filter serve, as long as the exposure is the flats'.
  add({.type = "dark_flat", .count = 15, .block = third, .exposure = 2.04, .filter = "L"});
  EXPECT_EQ(match_of(only_group(), "dark_flat").status, "ok");
}

TEST_F(Matching, SummaryNamesEveryUnsatisfiedKind) {
  const int64_t b = night("2024-03-01");
  add({.block = b, .filter = "Ha"});
  add({.type = "bias", .count = 30, .exposure = 0.0});
  add({.type = "flat", .count = 8, .block = b, .exposure = 2.0, .filter = "Ha"});
  // Complete at the flats' exposure, so this kind must not show up in the summary even though the
  // flats it serves are short.
  add({.type = "dark_flat", .count = 15, .exposure = 2.0});
  const Requirement g = only_group();
  EXPECT_EQ(g.summary(), "dark missing, flat short");
  EXPECT_EQ(g.missing(), Strings{"dark"});
  std::vector<std::string> kinds;
  for (const Match& m : g.matches) kinds.push_back(m.kind);
  // The order of the matches is fixed, and the summary above and the direct comparisons further
  // down rely on it.
  EXPECT_EQ(kinds, (Strings{"dark", "bias", "flat", "dark_flat"}));
}

TEST_F(Matching, GroupsCountCapturedAndUsableLights) {
  // Inside its own initialiser the name already means the new variable, so the fixture's method
  // has to be reached through this.
  const int64_t project = this->project({.name = "M 31"});
  const int64_t b = night("2024-03-01", project);
  // The Ha group at 300 s takes these 3 lights, the excluded one, the quarantined one and the one
  // marked science, which makes 6 captured and 1800 s. Excluded and quarantined lights are not
  // usable, leaving 4 and 1200 s. Auxiliary and integrated frames belong to no group.
  add({.count = 3, .block = b, .filter = "Ha"});
  add({.block = b, .filter = "Ha", .status = "excluded"});
  add({.block = b, .filter = "Ha", .quarantined_at = "2024-03-05T10:00:00+00:00"});
  // Without an exposure the light forms a separate group, since the exposure is part of the key.
  // It counts as a light but adds 0 s.
  add({.block = b, .exposure = std::nullopt, .filter = "Ha"});
  add({.block = b, .filter = "Ha", .origin = "integrated"});  // processing output is no raw light
  add({.block = b, .filter = "Ha", .purpose = "auxiliary"});
  add({.block = b, .filter = "Ha", .purpose = "science"});
  // The only light of its group is excluded: the group is still listed, with no usable light and
  // without matches.
  add({.block = b, .filter = "OIII", .telescope = "RC8", .status = "excluded"});

  const auto groups = matching::requirements(db());
  ASSERT_EQ(groups.size(), 3u);
  // Ordered by night and project, then by the other keys, absent values first: the exposure and
  // the telescope separate groups.
  EXPECT_EQ(groups[0].exposure_seconds, std::nullopt);
  EXPECT_EQ(groups[0].lights, 1);
  EXPECT_EQ(groups[0].seconds, 0.0);
  EXPECT_EQ(groups[0].usable_lights, 1);
  const Requirement& ha = groups[1];
  EXPECT_EQ(ha.project, "M 31");
  EXPECT_EQ(ha.night, "2024-03-01");
  EXPECT_EQ(ha.filter, "Ha");
  EXPECT_EQ(ha.lights, 6);
  EXPECT_DOUBLE_EQ(ha.seconds, 1800.0);
  EXPECT_EQ(ha.usable_lights, 4);
  EXPECT_DOUBLE_EQ(ha.usable_seconds, 1200.0);
  EXPECT_TRUE(ha.evaluated());
  EXPECT_EQ(groups[2].filter, "OIII");
  EXPECT_EQ(groups[2].telescope, "RC8");
  EXPECT_EQ(groups[2].usable_lights, 0);
  EXPECT_FALSE(groups[2].evaluated());
}

TEST_F(Matching, GroupsWithoutUsableLightsAreListedButNotEvaluated) {
  const int64_t b = night("2024-03-01");
  add({.count = 2, .block = b, .status = "excluded"});
  add({.block = b, .quarantined_at = "2024-03-05T10:00:00+00:00"});
  add({.type = "dark", .count = 20});

  // Three lights were captured, two excluded and one quarantined, so none is left. The group stays
  // listed with its captured figure, and the 20 darks that would fit are not even looked at.
  const Requirement cleaned = only_group();
  EXPECT_EQ(cleaned.lights, 3);
  EXPECT_EQ(cleaned.usable_lights, 0);
  EXPECT_TRUE(cleaned.matches.empty());
  EXPECT_FALSE(cleaned.evaluated());
  EXPECT_FALSE(cleaned.complete());
  EXPECT_EQ(cleaned.summary(), "nothing usable left to stack");

  // Passing false evaluates groups without usable lights too, so the same catalogue now yields the
  // four matches.
  const Requirement all = only_group(false);
  ASSERT_EQ(all.matches.size(), 4u);
  EXPECT_EQ(match_of(all, "dark").status, "ok");  // the keys decide the match, not the usable count
}

TEST_F(Matching, OrderedByNightThenProjectAbsentFirst) {
  const int64_t andromeda = project({.name = "M 31"});
  const int64_t triangulum = project({.name = "M 33"});
  // The groups are added out of order, and the later project before the earlier one, so insertion
  // order cannot pass for sorting.
  add({.block = night("2024-03-02", triangulum)});
  add({.block = night("2024-03-02", andromeda)});
  add({.block = night("2024-03-01", triangulum)});
  add({.block = night("2024-03-02")});
  add({});
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> order;
  for (const Requirement& g : matching::requirements(db())) order.emplace_back(g.night, g.project);
  using P = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // Night comes before project: M 33 on the first of March precedes M 31 on the second. An absent
  // value sorts first at either level.
  EXPECT_EQ(order, (std::vector<P>{{std::nullopt, std::nullopt},
                                   {"2024-03-01", "M 33"},
                                   {"2024-03-02", std::nullopt},
                                   {"2024-03-02", "M 31"},
                                   {"2024-03-02", "M 33"}}));
}

TEST_F(Matching, AProjectsGroupsAreTheWholeArchiveCallsOfItsName) {
  const int64_t andromeda = project({.name = "M 31"});
  const int64_t other = project({.name = "NGC 7000"});
  // A second project row with the same name. Asking by name has to return the groups of both rows.
  const int64_t same_name = project({.name = "M 31"});
  const int64_t a = night("2024-03-01", andromeda);
  add({.count = 3, .block = a, .filter = "Ha"});
  add({.block = a, .filter = "OIII", .status = "excluded"});
  // Belongs to the second project row called M 31 and is the third expected group, next to Ha and
  // OIII of the first night. A lookup that stops at one project id would lose it.
  add({.block = night("2024-03-04", same_name), .filter = "Ha"});
  add({.block = night("2024-03-01", other), .filter = "Ha"});
  // Has neither night nor project, so it appears in the whole archive but in no project's groups.
  add({.filter = "Ha"});
  // Calibration of other projects' nights and no project at all stays in the pool.
  add({.type = "flat", .count = 15, .block = a, .exposure = 2.0, .filter = "Ha"});
  add({.type = "dark", .count = 20});
  add({.type = "dark_flat", .count = 9, .exposure = 2.0});

  for (const bool cleaned : {true, false}) {
    std::vector<Requirement> expected;
    // The reference is the unrestricted call, filtered afterwards. Since whole requirements are
    // compared, order, figures and matches have to agree as well as the keys.
    for (const Requirement& g : matching::requirements(db(), cleaned)) {
      if (g.project == "M 31") expected.push_back(g);
    }
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(matching::requirements(db(), cleaned, std::string("M 31")), expected);
  }
  // An unknown name gives an empty list, not the whole archive.
  EXPECT_TRUE(matching::requirements(db(), true, std::string("nothing of that name")).empty());
}

// A project's groups read only the pool of their own cameras; every group must still match as
// against the whole pool, also without a camera, with an empty camera name and with an exclusion.
TEST_F(Matching, AProjectsGroupsMatchAsAgainstTheWholePool) {
  const int64_t andromeda = project({.name = "M 31"});
  const int64_t other = project({.name = "NGC 7000"});
  const int64_t a = night("2024-03-01", andromeda);
  const int64_t b = night("2024-03-02", andromeda);
  add({.count = 3, .block = a, .filter = "Ha"});
  // An absent camera and the empty name used next are two different keys. Mixing them up while
  // narrowing the pool would hand one group the calibration of the other.
  add({.count = 2, .block = a, .instrument = std::nullopt, .filter = "Ha"});
  add({.count = 2, .block = b, .instrument = "", .exposure = 120.0, .filter = "OIII"});
  add({.block = night("2024-03-01", other), .instrument = "QHY268M", .filter = "Ha"});
  // Each camera gets the same sets, including one that belongs to the other project alone and one
  // without lights. Frames let in from a wrong camera would change the counts, and frames wrongly
  // left out would turn a match into a missing one.
  for (const std::optional<std::string>& camera :
       std::vector<std::optional<std::string>>{CAMERA, std::nullopt, "", "QHY268M", "ZWO ASI2600MM"}) {
    add({.type = "dark", .count = 20, .instrument = camera});
    add({.type = "dark", .count = 5, .instrument = camera, .gain = 0.0, .exposure = 120.0});
    add({.type = "bias", .count = 30, .instrument = camera, .exposure = 0.001});
    add({.type = "flat", .count = 15, .block = a, .instrument = camera, .exposure = 2.0, .filter = "Ha"});
    add({.type = "flat", .count = 4, .block = b, .instrument = camera, .exposure = 3.0, .filter = "OIII"});
    add({.type = "dark_flat", .count = 9, .instrument = camera, .exposure = 2.0});
  }
  // An exclusion on the camera with the empty name: the narrowed read has to apply it just as the
  // full pool does.
  exclusions::confirm_exclusion(db(),
                                exclusions::Series{.frame_type = "dark",
                                                   .instrument = "",
                                                   .gain = 100.0,
                                                   .offset = 50.0,
                                                   .set_temp_c = -10.0,
                                                   .binning = 1,
                                                   .exposure_seconds = 300.0},
                                "too warm");

  // Read once after the exclusion is confirmed; a pool read earlier would still hold the excluded
  // darks.
  const std::vector<matching::PoolEntry> whole = matching::pool(db());
  for (const bool cleaned : {true, false}) {
    const std::vector<Requirement> narrowed = matching::requirements(db(), cleaned, std::string("M 31"));
    ASSERT_EQ(narrowed.size(), 3u);
    // This overload is handed the pool and matches against all of it, which makes it the reference
    // for the call that reads a narrowed one.
    EXPECT_EQ(narrowed, matching::requirements(db(), whole, cleaned, std::string("M 31")));
  }
}

TEST_F(Matching, PoolGroupsCalibrationKeysInAStableOrder) {
  const int64_t b = night("2024-03-01");
  add({.type = "flat", .count = 3, .block = b, .exposure = 2.0, .filter = "Ha"});
  add({.type = "dark", .count = 2, .exposure = 300.0, .origin = "integrated"});  // origin is not looked at
  add({.type = "dark", .count = 4, .exposure = 60.0});
  // No camera at all, which sorts before any named camera of the same frame type.
  add({.type = "dark", .count = 1, .instrument = std::nullopt});
  add({.type = "bias", .count = 5, .exposure = 0.0});
  add({.type = "dark_flat", .count = 6, .exposure = 2.0});
  // Lights and the type below are no calibration kinds for the pool, so neither shows up in the
  // expected list.
  add({.type = "light", .count = 7});
  add({.type = "master", .count = 1});

  const std::vector<PoolEntry> pool = matching::pool(db());
  std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<double>, int64_t>> seen;
  for (const PoolEntry& e : pool) seen.emplace_back(e.frame_type, e.instrument, e.exposure_seconds, e.frames);
  using T = std::tuple<std::string, std::optional<std::string>, std::optional<double>, int64_t>;
  // Sorted by frame type, then camera with the absent one first, then exposure: 60 s comes before
  // 300 s although it was added later.
  EXPECT_EQ(seen, (std::vector<T>{{"bias", CAMERA, 0.0, 5},
                                  {"dark", std::nullopt, 300.0, 1},
                                  {"dark", CAMERA, 60.0, 4},
                                  {"dark", CAMERA, 300.0, 2},
                                  {"dark_flat", CAMERA, 2.0, 6},
                                  {"flat", CAMERA, 2.0, 3}}));
  EXPECT_EQ(pool.back().night, "2024-03-01");
  EXPECT_EQ(pool.back().filter, "Ha");
  EXPECT_EQ(pool.back().binning_y, 1);
  // Reading twice must give the same order, because matchers quote entries and exposures from the
  // pool in their texts.
  EXPECT_EQ(pool, matching::pool(db()));
}

TEST_F(Matching, AConfirmedExclusionLeavesThePool) {
  add({});
  // 0.02 s away from the series that is excluded below. The exclusion has to find these darks with
  // the same kind of tolerance that let them match the 300 s light.
  add({.type = "dark", .count = 20, .exposure = 300.02});
  add({.type = "dark", .count = 20, .exposure = 120.0});
  EXPECT_EQ(match_of(only_group(), "dark").status, "ok");

  exclusions::Series series{.frame_type = "dark",
                            .instrument = CAMERA,
                            .gain = 100.0,
                            .offset = 50.0,
                            .set_temp_c = -10.0,
                            .binning = 1,
                            .exposure_seconds = 300.0};
  exclusions::confirm_exclusion(db(), series, "brighter than its own 600 s series");
  // Just the 120 s darks are left, so the group falls back to an exposure mismatch that lists
  // them.
  ASSERT_EQ(matching::pool(db()).size(), 1u);
  const Match m = match_of(only_group(), "dark");
  EXPECT_EQ(m.status, "missing");
  EXPECT_EQ(m.reason, "dark-exposure");
  EXPECT_EQ(m.reason_args, Strings{"120 s"});

  // Confirming removes nothing from the catalogue: after the withdrawal the same frames match
  // again without being added anew.
  exclusions::withdraw_exclusion(db(), series);
  EXPECT_EQ(match_of(only_group(), "dark").status, "ok");
}

TEST_F(Matching, SharedMatchesAreThoseOfEachGroupAlone) {
  // Many groups over one pool: matches worked out once per key are every group's own.
  const std::vector<int64_t> nights{night("2024-04-01"), night("2024-04-02"), night("2024-04-03")};
  // The remainders mix the keys so that some groups share everything a matcher looks at and others
  // differ in one key. Frame 0 is a 60 s light at gain 100 through OIII on the first night; frame
  // 3 has the same night and exposure, but gain 0 and Ha. An answer kept under too small a key
  // would be handed to the wrong group.
  for (int n = 0; n < 18; ++n) {
    add({.block = nights[static_cast<size_t>(n % 3)],
         .gain = n % 4 == 3 ? 0.0 : 100.0,
         .set_temp = n % 5 == 4 ? -9.5 : -10.0,
         .exposure = 60.0 * (n % 3 + 1),
         .binning_y = n % 7 == 6 ? 2 : 1,
         .filter = n % 2 ? "Ha" : "OIII"});
  }
  add({.type = "dark", .count = 25, .exposure = 60.0});
  // At -9 these are within one degree of both light temperatures, -10 and -9.5. The 180 s lights
  // have no darks of their exposure at all.
  add({.type = "dark", .count = 10, .set_temp = -9.0, .exposure = 120.0});
  add({.type = "bias", .count = 40, .exposure = 0.0});
  add({.type = "flat", .count = 9, .block = nights[0], .exposure = 2.0, .filter = "Ha"});
  add({.type = "flat", .count = 20, .block = nights[1], .exposure = 3.0, .filter = "OIII"});
  add({.type = "dark_flat", .count = 15, .exposure = 3.0});
  const auto groups = matching::requirements(db());
  // Guards the comparison: with only a few groups there would hardly be any shared answers to
  // check.
  ASSERT_GT(groups.size(), 10u);
  const auto pool = matching::pool(db());
  for (const Requirement& g : groups) {
    SCOPED_TRACE(g.label() + " " + g.night.value_or("") + " " + g.filter.value_or(""));
    // The single matchers know nothing of the other groups, so their results show what each group
    // would get alone.
    EXPECT_EQ(g.matches, (std::vector<Match>{matching::match_darks(pool, g), matching::match_bias(pool, g),
                                             matching::match_flats(pool, g), matching::match_dark_flats(pool, g)}));
  }
}

TEST_F(Matching, ThePoolGroupedFromSingleFramesIsThePoolRead) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-02-28");
  add({.type = "dark", .count = 3, .block = first, .exposure = 300.0});
  add({.type = "dark", .count = 2, .block = second, .exposure = 300.0});
  // The camera name differs from the default in case only, as "HA" differs from "Ha" below. Such
  // values are separate keys, and their order has to be the catalogue's too.
  add({.type = "dark", .count = 2, .instrument = "zwo asi2600mm pro", .set_temp = -15.0});
  add({.type = "dark", .instrument = "\u00dcber", .gain = std::nullopt});
  add({.type = "dark", .offset = -1.0, .set_temp = std::nullopt, .exposure = std::nullopt});
  add({.type = "bias", .count = 4, .exposure = 0.0, .binning_y = std::nullopt, .read_mode = "High Gain"});
  add({.type = "bias", .exposure = 0.0, .read_mode = "Extended"});
  add({.type = "flat", .count = 2, .block = first, .exposure = 2.0, .filter = "Ha"});
  add({.type = "flat", .block = first, .exposure = 2.0, .filter = "HA"});
  add({.type = "flat", .block = second, .exposure = 2.0, .binning = 2, .filter = std::nullopt});
  add({.type = "dark_flat", .count = 2, .gain = 0.0, .exposure = 2.0});

  // One entry per frame with a count of 1, so the counts of the pool can only come out right if
  // equal keys are added up.
  std::vector<PoolEntry> singles;
  db().each(
      "SELECT f.frame_type, f.instrument, f.gain, f.offset, f.set_temp_c, f.exposure_seconds, f.binning_x,"
      " f.read_mode, f.filter, s.session_date, f.binning_y FROM frame AS f LEFT JOIN session AS s"
      " ON s.id = f.session_id ORDER BY f.id DESC",
      {}, [&](const db::Row& r) {
        // Filled by position: the count of 1 stands between the night and the vertical binning, so
        // a change to the order of the fields of PoolEntry has to be followed here and in the
        // column list.
        singles.push_back({r.text(0), r.opt_text(1), r.opt_real(2), r.opt_real(3), r.opt_real(4), r.opt_real(5),
                           r.opt_integer(6), r.opt_text(7), r.opt_text(8), r.opt_text(9), 1, r.opt_integer(10)});
      });
  EXPECT_EQ(matching::group_pool(singles), matching::pool(db()));
}

// The pool is grouped in the program; the catalogue's own GROUP BY is the reference for every
// key's grouping and order, including values written behind the records' back.
TEST_F(Matching, ThePoolAgreesWithTheCataloguesGrouping) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-02-28");
  add({.type = "dark", .count = 3, .block = first, .exposure = 300.0});
  add({.type = "dark", .count = 2, .block = second, .exposure = 300.0});
  add({.type = "dark", .count = 2, .instrument = "zwo asi2600mm pro", .set_temp = -15.0});
  add({.type = "dark", .instrument = "\u00dcber", .gain = std::nullopt});
  add({.type = "dark", .offset = -1.0, .set_temp = std::nullopt, .exposure = std::nullopt});
  add({.type = "bias", .count = 4, .exposure = 0.0, .binning_y = std::nullopt, .read_mode = "High Gain"});
  add({.type = "bias", .exposure = 0.0, .read_mode = "Extended"});
  add({.type = "flat", .count = 2, .block = first, .exposure = 2.0, .filter = "Ha"});
  add({.type = "flat", .block = first, .exposure = 2.0, .filter = "HA"});
  add({.type = "flat", .block = second, .exposure = 2.0, .binning = 2, .filter = std::nullopt});
  add({.type = "dark_flat", .count = 2, .gain = 0.0, .exposure = 2.0});
  add({.type = "light", .count = 2, .block = first});  // no calibration frame
  // Adding returns the ids of the new rows, which lets single frames be overwritten by plain SQL
  // afterwards.
  const int64_t whole = add({.type = "dark", .exposure = 300.0}).front();
  db().exec("UPDATE frame SET exposure_seconds = 300 WHERE id = ?", {whole});
  const int64_t negative_zero = add({.type = "bias", .set_temp = 0.0, .exposure = 0.0}).front();
  // -0.0 and 0.0 compare equal, so this bias and the next one belong to one entry. A key compared
  // by its bytes or its printed form would split them.
  db().exec("UPDATE frame SET set_temp_c = -0.0 WHERE id = ?", {negative_zero});
  add({.type = "bias", .set_temp = 0.0, .exposure = 0.0});
  const int64_t half = add({.type = "flat", .block = first, .exposure = 2.0, .filter = "Ha"}).front();
  // A fraction where the records only write whole numbers. It must not be folded into the flats
  // with binning 1 before the keys are compared.
  db().exec("UPDATE frame SET binning_x = 1.5 WHERE id = ?", {half});

  const query::Sql sql = matching::detail::pool_query();
  std::vector<PoolEntry> expected;
  db().each(sql.text, sql.params,
            [&](const db::Row& row) { expected.push_back(matching::detail::entry_of(row, 0, row.integer(11))); });
  EXPECT_EQ(matching::pool(db()), expected);
  // Two empty or nearly empty lists would be equal as well, so the size shows that the variety
  // added above really arrived.
  EXPECT_GE(expected.size(), 12u);
}

// The pool looks up each frame's night by its capture block instead of joining the blocks: a
// block without a date, one whose date is a blob or a number written behind the records' back,
// blocks of one date and frames without a block still group and order as the catalogue's join
// does, and the measured series read in the same pass name the same nights.
TEST_F(Matching, ThePoolLooksUpNightsAsTheCataloguesJoinFindsThem) {
  const int64_t dated = night("2024-03-01"), twin = night("2024-03-01"), undated = block({});
  const int64_t blob = night("2024-03-02"), number = night("2024-03-03");
  // SQLite keeps a value of another type in the column, so the night lookup may meet a blob or a
  // number where text is usual.
  db().exec("UPDATE session SET session_date = x'32303234' WHERE id = ?", {blob});
  db().exec("UPDATE session SET session_date = 20240303 WHERE id = ?", {number});
  // Its date was equal to that of the first block until here; from now on the two must no longer
  // share an entry.
  db().exec("UPDATE session SET session_date = 7.5 WHERE id = ?", {twin});
  for (const int64_t b : {dated, twin, undated, blob, number}) {
    // Each of the five blocks gives one flat entry and one dark entry, which makes the ten
    // expected below.
    add({.type = "flat", .count = 2, .block = b, .exposure = 2.0, .filter = "Ha"});
    // The background figure is there for the measured series, which are compared at the end of the
    // test.
    add({.type = "dark", .block = b, .exposure = 300.0, .quality = Json{{"background", 600.0}}});
  }
  add({.type = "dark", .count = 3, .exposure = 300.0, .quality = Json{{"background", 601.0}}});  // no block

  const query::Sql sql = matching::detail::pool_query();
  std::vector<PoolEntry> expected;
  db().each(sql.text, sql.params,
            [&](const db::Row& row) { expected.push_back(matching::detail::entry_of(row, 0, row.integer(11))); });
  EXPECT_EQ(matching::pool(db()), expected);
  EXPECT_EQ(expected.size(), 10u);  // darks without a block share the undated block's entry
  // One pass over the frames yields both results. Each is compared with its own separate read, so
  // neither can be traded for the other.
  const matching::PoolAndSeries both = matching::pool_and_series(db(), exclusions::exclusions(db()));
  EXPECT_EQ(both.pool, expected);
  EXPECT_EQ(both.series, exclusions::series(db()));
}

// The pool and light reads name only columns of ix_frame_type_rollup: one column more would send
// each of them back to the frame rows, which carry the whole header. One project's lights are
// sought there by the project, not scanned.
TEST_F(Matching, PoolAndLightReadsOpenNoFrameRow) {
  // The pool read, the lights of all projects and the lights of one project are checked one by
  // one, since each has its own column list.
  for (const query::Sql& sql : {matching::detail::pool_rows_query(), matching::detail::light_rows_query(std::nullopt),
                                matching::detail::light_rows_query(std::string("M 31"))}) {
    std::string plan;
    // Column 3 of SQLite's plan output is the readable description of a step; the steps are joined
    // so that one search covers the plan.
    db().each("EXPLAIN QUERY PLAN " + sql.text, sql.params, [&](const db::Row& row) { plan += row.text(3) + "\n"; });
    // "COVERING" is the word that matters: a plan that uses the index but still fetches the rows
    // says "USING INDEX" instead and fails here.
    EXPECT_NE(plan.find("USING COVERING INDEX ix_frame_type_rollup"), std::string::npos) << sql.text << "\n" << plan;
  }
}

// The light groups as the catalogue's own GROUP BY forms them, with their figures.
std::vector<Requirement> catalogue_groups(db::Session& session, const std::optional<std::string>& project) {
  const query::Sql sql = matching::detail::light_groups_query(project);
  std::vector<Requirement> groups;
  session.each(sql.text, sql.params, [&](const db::Row& row) {
    // Takes the keys from the row, after which the four figures are filled in from columns 12 to
    // 15: captured lights and seconds, then usable lights and seconds.
    Requirement g = matching::detail::group_of(row);
    g.lights = row.integer(12);
    g.seconds = row.real(13);
    g.usable_lights = row.integer(14);
    g.usable_seconds = row.real(15);
    groups.push_back(std::move(g));
  });
  return groups;
}

// The light groups `requirements` forms, without their matches.
std::vector<Requirement> unevaluated_groups(db::Session& session, const std::optional<std::string>& project) {
  // An empty pool is enough, since only keys and figures are compared. With false every group gets
  // matches, even if all of them say missing, so they are cleared to equal the reference, which
  // has none.
  std::vector<Requirement> groups = matching::requirements(session, {}, false, project);
  for (Requirement& g : groups) g.matches.clear();
  return groups;
}

// The light groups are formed in the program; the catalogue's own GROUP BY is the reference for
// every key's grouping and order (NULLs, numbers of either storage class, text, odd values
// written behind the records' back) and for the figures.
TEST_F(CalibrationTest, LightGroupsAgreeWithTheCataloguesGrouping) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t twin = project({.name = "M 31"});  // same name: one group by name
  // A name beyond ASCII, which makes a difference in how text is compared visible in the order of
  // the groups.
  const int64_t other = project({.name = "\u00c4lpha"});
  const int64_t a = night("2024-03-01", m31), b = night("2024-02-28", twin), c = night("2024-03-01", other);
  add({.count = 3, .block = a, .exposure = 0.1});
  add({.count = 2, .block = b, .exposure = 0.1, .status = "excluded"});
  add({.count = 2, .block = b, .exposure = 0.1, .quarantined_at = "2024-03-02T10:00:00"});
  add({.block = c, .instrument = std::nullopt, .gain = std::nullopt, .exposure = std::nullopt});
  add({.block = c, .binning = std::nullopt, .read_mode = "High Gain", .filter = "Ha", .telescope = "RedCat"});
  add({.block = c, .read_mode = "high gain", .filter = "ha", .telescope = "redcat"});
  add({.count = 2, .block = c, .set_temp = 0.0});
  add({.block = c, .set_temp = -0.5, .filter = "OIII"});
  add({.exposure = 2.5});  // no night, no project
  // Has no capture block and names the project on the frame itself, so the project has to be found
  // without a night.
  add({.instrument = "ZWO ASI183MM", .exposure = 2.5, .project = other});
  // Values a foreign writer may leave: a fraction as binning, -0, an integer as exposure.
  const int64_t whole = add({.block = c, .exposure = 60.0}).front();
  // Stored as a whole number, 60 must still fall together with 60.0 when the keys are equal.
  db().exec("UPDATE frame SET exposure_seconds = 60 WHERE id = ?", {whole});
  const int64_t half = add({.block = c, .exposure = 60.0}).front();
  db().exec("UPDATE frame SET binning_x = 1.5 WHERE id = ?", {half});
  const int64_t negative_zero = add({.block = c, .exposure = 60.0}).front();
  db().exec("UPDATE frame SET set_temp_c = -0.0 WHERE id = ?", {negative_zero});
  // The partner of the -0.0 light above: equal in every key, so the two form one group.
  add({.block = c, .set_temp = 0.0, .exposure = 60.0});
  add({.block = a, .origin = "integrated"});  // not raw: in no group
  add({.block = a, .purpose = "auxiliary"});
  add({.type = "dark", .count = 4, .block = a});

  // Runs over the whole archive, the name shared by two projects and the one beyond ASCII, since
  // the project filter builds a query of its own.
  for (const std::optional<std::string>& name : {std::optional<std::string>(), std::optional<std::string>("M 31"),
                                                 std::optional<std::string>("\u00c4lpha")}) {
    const std::vector<Requirement> expected = catalogue_groups(db(), name);
    const std::vector<Requirement> groups = unevaluated_groups(db(), name);
    EXPECT_EQ(groups, expected) << name.value_or("all projects");
    // Keeps the comparison from passing on empty lists. M 31 has exactly two groups here, one for
    // each night, because its integrated, auxiliary and dark frames join none.
    EXPECT_GE(expected.size(), name ? 2u : 10u);
  }
}

// The catalogue counts the lights per project id, capture block and purpose; the program folds
// those counts into groups by night and project name. Every case where the two groupings part
// must still give the catalogue's own groups and figures: a night of several blocks, projects of
// one name, both spellings of a science light, absent keys, odd values written behind the
// records' back, and seconds that a sum of partial sums would round differently.
TEST_F(CalibrationTest, LightGroupsFoldedFromCountsAgreeWithTheCataloguesGrouping) {
  const int64_t m31 = project({.name = "M 31"});
  const int64_t twin = project({.name = "M 31"});
  // Two blocks on one night in one project. Counts taken per block have to be merged, because the
  // night and not the block is the key.
  const int64_t early = night("2024-05-01", m31), late = night("2024-05-01", m31);
  const int64_t other = night("2024-05-01", twin), elsewhere = night("2024-05-02");
  // 0.1 s three times plus four times is not 0.1 s seven times in binary fractions.
  add({.count = 3, .block = early, .exposure = 0.1});
  add({.count = 4, .block = late, .exposure = 0.1, .purpose = "science"});
  add({.count = 2, .block = other, .exposure = 0.1, .status = "excluded"});
  add({.count = 3, .block = late, .exposure = 0.1, .quarantined_at = "2024-05-02T10:00:00"});
  // This light and the next have the same absent keys but different blocks. Absent has to equal
  // absent when the counts are folded, or the night would show two groups.
  add({.block = early, .gain = std::nullopt, .offset = std::nullopt, .filter = std::nullopt});
  add({.block = late, .gain = std::nullopt, .offset = std::nullopt, .filter = std::nullopt});
  add({.block = elsewhere, .filter = "Ha"});
  // Unlike the light before it this one states its purpose, yet both are science lights and belong
  // to one group of two.
  add({.block = elsewhere, .filter = "Ha", .purpose = "science"});
  add({.filter = "Ha"});  // no night, no project
  add({.block = early, .purpose = "auxiliary"});
  add({.block = early, .origin = "integrated"});
  const int64_t whole = add({.block = early, .exposure = 60.0}).front();
  const int64_t whole_late = add({.block = late, .exposure = 60.0}).front();
  db().exec("UPDATE frame SET exposure_seconds = 60 WHERE id IN (?, ?)", {whole, whole_late});
  const int64_t half = add({.block = late, .exposure = 60.0}).front();
  db().exec("UPDATE frame SET binning_x = 1.5 WHERE id = ?", {half});
  const std::vector<int64_t> cold = add({.count = 2, .block = early, .set_temp = 0.0, .exposure = 60.0});
  // Just one of the two lights becomes -0.0. Together with the 0.0 light of the other block they
  // form a group of three.
  db().exec("UPDATE frame SET set_temp_c = -0.0 WHERE id = ?", {cold.front()});
  add({.block = late, .set_temp = 0.0, .exposure = 60.0});
  add({.type = "flat", .count = 3, .block = early, .exposure = 0.1});

  for (const std::optional<std::string>& name : {std::optional<std::string>(), std::optional<std::string>("M 31")}) {
    const std::vector<Requirement> expected = catalogue_groups(db(), name);
    const std::vector<Requirement> groups = unevaluated_groups(db(), name);
    EXPECT_EQ(groups, expected) << name.value_or("all projects");
    const auto tenth = std::find_if(expected.begin(), expected.end(), [](const Requirement& g) {
      // Exact comparison of a fraction works here because the value is stored and read back
      // without any arithmetic.
      return g.exposure_seconds == 0.1 && g.project == "M 31";
    });
    // Stops the test before the iterator is dereferenced.
    ASSERT_NE(tenth, expected.end());
    // 3 + 4 + 2 + 3 lights, from three blocks and two project rows of one name. The excluded and
    // the quarantined ones count as captured.
    EXPECT_EQ(tenth->lights, 12);
    // M 31 has five groups: 0.1 s, the absent keys, plain 60 s, binning 1.5 and 0 degrees. The
    // whole archive adds the Ha lights of the other night and the Ha light without a night.
    EXPECT_EQ(expected.size(), name ? 5u : 7u);
  }
}

// The group matcher hands each matcher only the pool entries of the kinds it reads; with kinds,
// cameras and nights interleaved in the pool, every match is the one over the whole pool.
TEST_F(Matching, MatchesOverEachKindAloneAreThoseOverTheWholePool) {
  const int64_t first = night("2024-04-01"), second = night("2024-04-02");
  // Three pairs of night and filter for two cameras give six groups; the light with gain 0 after
  // the loop is the seventh that the size check asks for.
  for (const auto& [block, filter] : {std::pair{first, "Ha"}, std::pair{second, "Ha"}, std::pair{second, "OIII"}}) {
    add({.block = block, .exposure = 300.0, .filter = filter});
    add({.block = block, .instrument = "QHY268M", .exposure = 120.0, .filter = filter});
  }
  add({.block = first, .gain = 0.0, .exposure = 60.0, .binning_y = 2, .filter = "Ha"});
  // The darks of one camera lie on two nights and add up to 42, so an entry dropped while the pool
  // is split by kind would change the count in the match.
  add({.type = "dark", .count = 12, .block = first, .exposure = 300.0});
  add({.type = "dark", .count = 30, .block = second, .exposure = 300.0});
  add({.type = "dark", .count = 5, .instrument = "QHY268M", .exposure = 60.0});
  add({.type = "bias", .count = 8, .exposure = 0.0});
  add({.type = "bias", .count = 40, .instrument = "QHY268M", .exposure = 0.0});
  add({.type = "flat", .count = 9, .block = first, .exposure = 2.0, .filter = "Ha"});
  add({.type = "flat", .count = 20, .block = second, .exposure = 3.0, .filter = "Ha"});
  add({.type = "flat", .count = 20, .block = second, .instrument = "QHY268M", .exposure = 1.0, .filter = "OIII"});
  add({.type = "dark_flat", .count = 15, .exposure = 3.0});
  add({.type = "dark_flat", .count = 4, .block = first, .exposure = 2.0});
  const auto pool = matching::pool(db());
  // The pool read above is passed in, so the groups and the single matchers work on the very same
  // entries in the same order.
  const auto groups = matching::requirements(db(), pool, false);
  ASSERT_GE(groups.size(), 7u);
  for (const Requirement& g : groups) {
    SCOPED_TRACE(g.label() + " " + g.night.value_or("") + " " + g.filter.value_or(""));
    EXPECT_EQ(g.matches, (std::vector<Match>{matching::match_darks(pool, g), matching::match_bias(pool, g),
                                             matching::match_flats(pool, g), matching::match_dark_flats(pool, g)}));
  }
}

// The group matcher keeps each camera's flats by filter and night and its matches per camera:
// every flat and dark flat match must still be the one over the whole pool, including a group
// whose own flats count no frame, flats of other nights or binnings only (the other nights listed
// alike for each such night), flats without night or filter, several flat exposures in pool order,
// dark flats of other cameras and sensor states in between, a bias standing in, and cameras the
// pool does not hold.
TEST(GroupMatcher, FlatsKeptByFilterMatchAsTheWholePool) {
  // Sets the one binning on both axes, so a row of the table cannot differ in one axis alone.
  // Offset and temperature are fixed; the rows vary camera, exposure, filter, night, count,
  // binning and gain.
  const auto entry = [](const char* type, std::optional<std::string> camera, std::optional<double> exposure,
                        std::optional<std::string> filter, std::optional<std::string> night, int64_t frames,
                        std::optional<int64_t> binning = 1, std::optional<double> gain = 100.0) {
    return PoolEntry{.frame_type = type,
                     .instrument = std::move(camera),
                     .gain = gain,
                     .offset = 50.0,
                     .set_temp_c = -10.0,
                     .exposure_seconds = exposure,
                     .binning = binning,
                     .filter = std::move(filter),
                     .night = std::move(night),
                     .frames = frames,
                     .binning_y = binning};
  };
  const std::string cam = "ZWO ASI2600MM Pro", other = "QHY268M";
  // The rows are chosen for the sums and the near misses. The unbinned Ha flats of 2024-05-01 are
  // 9 and 8 frames: short alone, but 17 together are enough. The OIII set has 0 frames on purpose.
  // Dark flats of another gain or camera stand between the fitting ones, so matching by exposure
  // alone would pick up the wrong frames.
  const std::vector<PoolEntry> pool = {
      entry("bias", cam, 0.0, std::nullopt, std::nullopt, 30),
      entry("bias", other, 0.0, std::nullopt, std::nullopt, 5, 1, 0.0),
      entry("dark", cam, 300.0, std::nullopt, std::nullopt, 25),
      entry("dark_flat", cam, 2.0, std::nullopt, std::nullopt, 4, 1, 0.0),
      entry("dark_flat", other, 3.0, std::nullopt, std::nullopt, 9),
      entry("dark_flat", cam, 3.0, std::nullopt, "2024-05-01", 12),
      entry("dark_flat", cam, 2.0, std::nullopt, std::nullopt, 20),
      entry("flat", cam, 3.0, "Ha", "2024-05-01", 9),
      entry("flat", cam, 2.0, "Ha", "2024-05-01", 8),
      entry("flat", cam, 2.0, "Ha", "2024-05-01", 3, 2),
      entry("flat", cam, 2.0, "OIII", "2024-05-02", 0),
      entry("flat", cam, 4.0, std::nullopt, std::nullopt, 20),
      entry("flat", other, 2.0, "Ha", "2024-05-03", 20, 1, 0.0),
      entry("flat", cam, 2.0, "Ha", "2024-05-04", 15),
      entry("flat", std::nullopt, 2.0, "Ha", "2024-05-01", 16),
  };
  const auto light = [](std::optional<std::string> camera, std::optional<std::string> filter,
                        std::optional<std::string> night, std::optional<int64_t> binning = 1,
                        std::optional<double> gain = 100.0) {
    // Mirrors the defaults of the pool entries, so a group written without binning or gain fits
    // the entries written without them.
    return Requirement{.night = std::move(night),
                       .instrument = std::move(camera),
                       .filter = std::move(filter),
                       .gain = gain,
                       .offset = 50.0,
                       .set_temp_c = -10.0,
                       .exposure_seconds = 300.0,
                       .binning = binning,
                       .lights = 1,
                       .binning_y = binning};
  };
  // The order counts because one matcher answers all groups in turn. The first and the last group
  // are equal, and those in between share camera, filter or night with others, so an answer kept
  // under too few keys would surface in a later row.
  const std::vector<Requirement> groups = {
      light(cam, "Ha", "2024-05-01"),            // two flat exposures, dark flats of both
      light(cam, "Ha", "2024-05-01", 2),         // only the binned flats of the night
      light(cam, "Ha", "2024-05-01", 1, 0.0),    // the same flats, another sensor state
      light(cam, "OIII", "2024-05-02"),          // its own flats count no frame, yet want dark flats
      light(cam, "Ha", "2024-05-02"),            // flats of the filter on other nights only
      light(cam, "Ha", "2024-05-01", 3),         // flats that night, none of its binning
      light(cam, "Ha", "2024-05-06", 2),         // another night without flats, another binning
      light(cam, "L", "2024-05-01"),             // no flats for the filter
      light(cam, std::nullopt, std::nullopt),    // flats without night or filter
      light(other, "Ha", "2024-05-03", 1, 0.0),  // a bias stands in
      light(other, "Ha", "2024-05-04", 1, 0.0),  // nothing for that night
      light("Unknown", "Ha", "2024-05-01"),      // a camera the pool does not hold
      light("Unknown", "Ha", "2024-05-01", 1, 0.0),
      light(std::nullopt, "Ha", "2024-05-01"),   // flats without a camera
      light(cam, "Ha", "2024-05-01"),            // met again: the first answer
  };
  // Created once and used for the whole table; a new matcher for each group would never have an
  // earlier answer to reuse.
  matching::GroupMatcher matcher(pool);
  std::vector<std::string> statuses;
  for (const Requirement& g : groups) {
    SCOPED_TRACE(g.instrument.value_or("no camera") + " " + g.filter.value_or("no filter") + " " +
                 g.night.value_or("no night"));
    EXPECT_EQ(matcher.matches(g), (std::vector<Match>{matching::match_darks(pool, g), matching::match_bias(pool, g),
                                                      matching::match_flats(pool, g),
                                                      matching::match_dark_flats(pool, g)}));
    const Match flats = matching::match_flats(pool, g);
    const Match dark_flats = matching::match_dark_flats(pool, g);
    // Joins flat status, dark flat status and dark flat reason. A satisfied kind has no reason,
    // which is why "ok/ok/" ends in a slash.
    statuses.push_back(flats.status + "/" + dark_flats.status + "/" + dark_flats.reason);
  }
  // The table reaches every outcome of both rules.
  EXPECT_EQ(statuses, (Strings{"ok/ok/", "short/missing/dark-flat-exposure", "ok/short/short", "missing/ok/",
                               "missing/not needed/no-flats", "missing/not needed/no-flats",
                               "missing/not needed/no-flats", "missing/not needed/no-flats",
                               "ok/missing/dark-flat-exposure", "ok/missing/dark-flat-exposure",
                               "missing/not needed/no-flats", "missing/not needed/no-flats",
                               "missing/not needed/no-flats", "ok/missing/dark-flat-exposure", "ok/ok/"}));
}

}  // namespace
}  // namespace corvane::test
