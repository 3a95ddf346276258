/*
 * Checks the figures, order and technique keys of the project list, and the lookups that share its
 * rules. Sessions and frames are written through the fixture, then read back as summaries, as the
 * first rows of that list, or as techniques alone. Techniques come from the filter definition
 * stored under a light's raw filter name, so a definition and a light must both exist before a key
 * appears. Rows are compared whole where possible, which also pins the fields a test does not
 * mention to their defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/projects/project_summaries.hpp"
#include "domain/projects/read_models_fixture.hpp"

using namespace corvane;
using project_summaries::ProjectSummary;

namespace {

using ProjectList = test::ReadModelTest;

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> names(const std::vector<ProjectSummary>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.name);
  return out;
}

// Integration is 300 + 200 = 500 seconds, of which the excluded light's 200 are not usable. The
// nights are 1, 3 and 4 May, the last one known only through a processed light. Of the 1212 bytes,
// 7 + 1000 + 5 are given here, and the other 200 come from the two lights that state no size.
TEST_F(ProjectList, FiguresFollowTheCountingRules) {
  const int64_t p = project({.name = "M 31", .rating = 4});
  // Created before "A rig", so taking the first setup created would give the wrong name. "A rig"
  // serves two of the three nights.
  const int64_t rig_b = setup("B rig");
  const int64_t rig_a = setup("A rig");
  const int64_t first = on_night("2024-05-01", p, {.setup_id = rig_b});
  const int64_t second = on_night("2024-05-03", p, {.setup_id = rig_a});
  const int64_t third = on_night("2024-05-04", p, {.setup_id = rig_a});
  light(first, 300.0, {.instrument = "ZWO B"});
  // Ruled out: counts as a light and in the integration, not in the usable part.
  light(first, 200.0, {.instrument = "ZWO A", .analysis_status = "excluded", .analysis_status_source = "manual"});
  // An auxiliary light and a processed light add their size and their night, nothing else.
  auxiliary(second, 60.0, {.file_size_bytes = 7});
  light(third, 600.0, {.file_size_bytes = 1000, .processing_origin = "integrated"});
  frame({.session_id = first, .project_id = p, .file_size_bytes = 5, .frame_type = "flat"});

  const auto rows = project_summaries::project_summaries(db());
  // Must stop the test on failure, because the next lines index the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (ProjectSummary{.project_id = p,
                                     .name = "M 31",
                                     .last_night = "2024-05-04",
                                     .instrument = "ZWO A",
                                     .nights = 3,
                                     .lights = 2,
                                     .integration_seconds = 500.0,
                                     .usable_integration_seconds = 300.0,
                                     .total_bytes = 1212,
                                     .rating = 4,
                                     .status = "active",
                                     .setup_name = "A rig",
                                     .setup_count = 2}));
  // The difference between the whole and the usable integration: 500 - 300.
  EXPECT_EQ(rows[0].excluded_seconds(), 200.0);
}

// The latest night comes first, and equal nights are ordered by name: Alpha and Beta share 1 June
// 2024, Zeta follows from 2023. "Aardvark" would lead by name but has no night, so it goes last.
TEST_F(ProjectList, NeverObservedProjectsComeLastWithZeros) {
  const int64_t empty = project({.name = "Aardvark"});
  const int64_t late_b = project({.name = "Beta"});
  const int64_t late_a = project({.name = "Alpha"});
  const int64_t early = project({.name = "Zeta"});
  light(on_night("2024-06-01", late_b));
  light(on_night("2024-06-01", late_a), 120.0);
  light(on_night("2023-01-01", early));

  const auto rows = project_summaries::project_summaries(db());
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "Aardvark"}));
  // Never assessed: everything is usable.
  EXPECT_EQ(rows[0].usable_integration_seconds, 120.0);
  EXPECT_EQ(rows[3], (ProjectSummary{.project_id = empty, .name = "Aardvark"}));
}

// Which projects each way of asking lists: (panels_of the mosaic, include_hidden) → names.
struct ListingCase {
  // A flag instead of an id, since the mosaic's id is known only once the test body has created
  // it.
  bool panels_only;
  bool include_hidden;
  std::vector<std::string> expected;
};

class ProjectListing : public test::ReadModelTest, public ::testing::WithParamInterface<ListingCase> {};

// "Panel 1" is not hidden itself, but its mosaic is, so it vanishes along with the mosaic unless
// hidden projects are asked for. That is why the panels of this mosaic come out empty without
// them. The mosaic itself is not among its own panels. No project here has a night, so the names
// alone decide the order.
TEST_P(ProjectListing, HiddenProjectsAndPanelsOfHiddenMosaics) {
  const int64_t mosaic = project({.name = "Mosaic", .hidden = true});
  project({.name = "Panel 1", .mosaic_id = mosaic});
  project({.name = "Panel 2", .mosaic_id = mosaic, .hidden = true});
  project({.name = "Plain"});
  project({.name = "Hidden", .hidden = true, .in_statistics = false});
  const int64_t shown = project({.name = "Shown mosaic"});
  project({.name = "Shown panel", .mosaic_id = shown});

  const auto& c = GetParam();
  const auto rows =
      project_summaries::project_summaries(db(), c.panels_only ? std::optional(mosaic) : std::nullopt, c.include_hidden);
  EXPECT_EQ(names(rows), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectListing,
    ::testing::Values(ListingCase{false, true,
                                  {"Hidden", "Mosaic", "Panel 1", "Panel 2", "Plain", "Shown mosaic", "Shown panel"}},
                      ListingCase{false, false, {"Plain", "Shown mosaic", "Shown panel"}},
                      ListingCase{true, true, {"Panel 1", "Panel 2"}}, ListingCase{true, false, {}}));

// One light through a described filter: (kind, lines, Bayer pattern) → technique keys.
struct TechniqueCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  std::string label;
  std::optional<std::string> kind;  // no definition at all when absent
  // Either a JSON array or a JSON string that itself contains the array as text.
  std::optional<Json> lines;
  std::optional<std::string> bayer;
  std::vector<std::string> expected;
};

class Techniques : public test::ReadModelTest, public ::testing::WithParamInterface<TechniqueCase> {};

// Asks twice, for the single project and through the list, since both ways must give the same
// keys.
TEST_P(Techniques, FollowOnlyTheConfirmedDescription) {
  const auto& c = GetParam();
  if (c.kind) {
    db::FilterDefinition d{.raw_name = "F", .kind = *c.kind, .lines = c.lines};
    db::insert(db(), d);
  }
  const int64_t p = project({.name = "P"});
  light(on_night("2024-01-01", p), 60.0, {.filter = "F", .bayer_pattern = c.bayer});
  EXPECT_EQ(project_summaries::project_techniques(db(), p), c.expected);
  EXPECT_EQ(project_summaries::project_summaries(db()).at(0).techniques, c.expected);
}

// Gives each name the same bandwidth, so the cases differ by line names alone. Names are passed on
// as spelled; recognising "H-alpha" or "oiii" is left to the code under test.
Json lines(std::initializer_list<const char*> names) {
  Json out = Json::array();
  for (const char* name : names) out.push_back(Json{{"line", name}, {"bandwidth_nm", 7.0}});
  return out;
}

// Broadband and blocking filters give "rgb" only with a real Bayer pattern, in either case; " None
// " and "N/A" count as no pattern. A narrowband filter needs exactly one known line and ignores
// the pattern, so Ha on a colour camera is "ha". A dual filter needs a known pair: Ha with O III
// or S II with O III, but not Ha with S II. Text that does not parse gives no key and no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Techniques,
    ::testing::Values(
        TechniqueCase{"colour_broadband", "broadband", std::nullopt, "RGGB", {"rgb"}},
        TechniqueCase{"mono_broadband", "broadband", std::nullopt, std::nullopt, {}},
        TechniqueCase{"pattern_none", "broadband", std::nullopt, " None ", {}},
        TechniqueCase{"pattern_na", "blocking", std::nullopt, "N/A", {}},
        TechniqueCase{"colour_blocking", "blocking", std::nullopt, "grbg", {"rgb"}},
        TechniqueCase{"colour_narrowband", "narrowband", lines({"Ha"}), "RGGB", {"ha"}},
        TechniqueCase{"dual_ha_o3", "dual", lines({"H-alpha", "O III"}), std::nullopt, {"ha_o3"}},
        TechniqueCase{"dual_s2_o3", "dual", lines({"S II", "oiii"}), std::nullopt, {"s2_o3"}},
        TechniqueCase{"dual_ha_s2", "dual", lines({"Ha", "SII"}), std::nullopt, {}},
        TechniqueCase{"hb", "narrowband", lines({"Hb"}), std::nullopt, {}},
        TechniqueCase{"narrowband_two_lines", "narrowband", lines({"Ha", "OIII"}), std::nullopt, {}},
        TechniqueCase{"multi", "multi", lines({"Ha"}), std::nullopt, {}},
        TechniqueCase{"lines_stored_as_text", "narrowband", Json(R"([{"line": "S2"}])"), std::nullopt, {"s2"}},
        TechniqueCase{"lines_unreadable", "narrowband", Json("[{"), std::nullopt, {}},
        TechniqueCase{"undescribed", "unassigned", lines({"Ha"}), "RGGB", {}},
        TechniqueCase{"no_definition", std::nullopt, std::nullopt, "RGGB", {}}),
    [](const auto& info) { return info.param.label; });

TEST_F(ProjectList, RecentProjectsAreTheFirstRowsOfTheWholeList) {
  db::FilterDefinition ha{.raw_name = "Ha", .kind = "narrowband", .lines = lines({"Ha"})};
  db::insert(db(), ha);
  project({.name = "Never observed"});
  const int64_t hidden = project({.name = "Hidden", .hidden = true, .in_statistics = false});
  light(on_night("2024-06-03", hidden), 60.0, {.filter = "Ha"});
  const int64_t older = project({.name = "Older"});
  light(on_night("2024-01-01", older), 60.0, {.filter = "Ha"});
  const int64_t beta = project({.name = "Beta"});
  light(on_night("2024-06-01", beta), 60.0, {.filter = "Ha"});
  const int64_t alpha = project({.name = "Alpha"});
  light(on_night("2024-06-01", alpha));

  const auto all = project_summaries::project_summaries(db());
  // Covers no rows, cuts inside the list, exactly its five rows, and a limit beyond its end.
  for (int64_t limit : {0, 1, 3, 4, 5, 9}) {
    SCOPED_TRACE(limit);
    const auto recent = project_summaries::recent_projects(db(), limit);
    // Caps the limit at the list's size so the iterator below stays in range. The cast relies on
    // the limits above not being negative.
    const auto kept = std::min<size_t>(all.size(), static_cast<size_t>(limit));
    // The same rows as the list, techniques included, hidden ones too.
    EXPECT_EQ(recent, std::vector<ProjectSummary>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept)));
  }
  // Without a limit four of the five rows come back, so the project without a night drops off.
  EXPECT_EQ(names(project_summaries::recent_projects(db())),
            (std::vector<std::string>{"Hidden", "Alpha", "Beta", "Older"}));
  EXPECT_EQ(project_summaries::recent_projects(db(), 1)[0].techniques, (std::vector<std::string>{"ha"}));
  // A negative limit means no rows. It stands outside the loop because the cast there would turn
  // -2 into a huge number and expect the whole list.
  EXPECT_TRUE(project_summaries::recent_projects(db(), -2).empty());
}

// The lights arrive as O, H, L, D and then one without a filter, yet the keys come out as rgb, ha,
// s2, o3, ha_o3. The order therefore follows neither the lights nor the alphabet.
TEST_F(ProjectList, TechniquesOfSeveralFiltersKeepTheFixedOrder) {
  for (const auto& [name, kind, lines_of] :
       {std::tuple{"O", "narrowband", lines({"OIII"})}, std::tuple{"H", "narrowband", lines({"Ha"})},
        std::tuple{"L", "broadband", Json()}, std::tuple{"D", "dual", lines({"Ha", "OIII"})}}) {
    // The tuples in the list must share one type, so the broadband filter carries a null Json,
    // which is turned into absent lines here.
    db::FilterDefinition d{.raw_name = name, .kind = kind, .lines = lines_of.is_null() ? std::nullopt : std::optional(lines_of)};
    db::insert(db(), d);
  }
  // The nameless filter is looked up under the empty name.
  db::FilterDefinition nameless{.raw_name = "", .kind = "narrowband", .lines = lines({"SII"})};
  db::insert(db(), nameless);
  const int64_t p = project({.name = "P"});
  const int64_t b = on_night("2024-01-01", p);
  for (const char* filter : {"O", "H", "L", "D"}) light(b, 60.0, {.filter = filter, .bayer_pattern = "RGGB"});
  // Has no filter name and so picks up the nameless definition, the source of "s2".
  light(b, 60.0);
  // Auxiliary lights say nothing about the project's techniques.
  auxiliary(b, 60.0, {.filter = "L", .bayer_pattern = "RGGB"});
  // Shows the auxiliary rule on its own: P gets "rgb" from an ordinary light through L anyway,
  // whereas Q has nothing but the auxiliary one.
  const int64_t q = project({.name = "Q"});
  auxiliary(on_night("2024-01-01", q), 60.0, {.filter = "L", .bayer_pattern = "RGGB"});

  EXPECT_EQ(project_summaries::project_techniques(db(), p),
            (std::vector<std::string>{"rgb", "ha", "s2", "o3", "ha_o3"}));
  EXPECT_TRUE(project_summaries::project_techniques(db(), q).empty());
}

// Repeated names collapse into one entry, and broadband or unknown filters are left out. The empty
// name is skipped even though a definition is stored under it, unlike in project_techniques, which
// uses that definition.
TEST_F(ProjectList, FilterTechniquesNameOnlyNarrowbandAndDualFilters) {
  db::FilterDefinition ha{.raw_name = "Ha 7nm", .kind = "narrowband", .lines = lines({"Ha"})};
  db::FilterDefinition duo{.raw_name = "Duo", .kind = "dual", .lines = lines({"Ha", "OIII"})};
  db::FilterDefinition l{.raw_name = "L", .kind = "broadband"};
  db::FilterDefinition nameless{.raw_name = "", .kind = "narrowband", .lines = lines({"Ha"})};
  for (auto* d : {&ha, &duo, &l, &nameless}) db::insert(db(), *d);

  EXPECT_EQ(project_summaries::filter_techniques(db(), {"Ha 7nm", "", "Ha 7nm", "L", "Duo", "unknown"}),
            (std::map<std::string, std::string>{{"Duo", "ha_o3"}, {"Ha 7nm", "ha"}}));
  // Starts counting after the call above, so the zero covers the two calls below: with no usable
  // name left, the database is not asked at all.
  test::StatementCounter counter(db());
  EXPECT_TRUE(project_summaries::filter_techniques(db(), {}).empty());
  EXPECT_TRUE(project_summaries::filter_techniques(db(), {""}).empty());
  EXPECT_EQ(counter.count(), 0);
}

}  // namespace
