/*
 * Checks the two flags that decide whether a project is shown and whether its frames enter the
 * archive figures. The setters are tried from different starting flags, and their results are
 * compared with the stored row and with the archive totals. The rule behind the cases is that a
 * visible project is always counted, so the two flags cannot be set independently. The overview
 * and the id sets report a project's own flags, while the totals also heed the mosaic a panel
 * belongs to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/archive/stats.hpp"
#include "domain/projects/project_visibility.hpp"
#include "domain/projects/read_models_fixture.hpp"
#include "support/errors.hpp"

using namespace corvane;
using project_visibility::ProjectVisibility;

namespace {

using Visibility = test::ReadModelTest;

// Sorting by raw bytes would put "Panel" before "hidden one"; lower-casing puts it last. The
// panel's auxiliary light adds its night but not its 10 seconds, giving 3 nights and 100 + 50 =
// 150 seconds. The dark lies on a night without a project and so changes no row.
TEST_F(Visibility, OverviewListsEveryProjectByLowerCasedName) {
  const int64_t mosaic = project({.name = "mosaic", .hidden = true, .in_statistics = false});
  const int64_t panel = project({.name = "Panel", .mosaic_id = mosaic});
  const int64_t empty = project({.name = "Empty"});
  const int64_t hidden = project({.name = "hidden one", .hidden = true});
  light(on_night("2024-01-01", panel), 100.0);
  light(on_night("2024-01-03", panel), 50.0);
  auxiliary(on_night("2024-01-05", panel), 10.0);
  dark(on_night("2024-01-07"));

  const auto rows = project_visibility::overview(db());
  EXPECT_EQ(rows, (std::vector<ProjectVisibility>{
                      {.project_id = empty, .name = "Empty"},
                      {.project_id = hidden, .name = "hidden one", .hidden = true},
                      {.project_id = mosaic, .name = "mosaic", .hidden = true, .in_statistics = false},
                      {.project_id = panel,
                       .name = "Panel",
                       .nights = 3,
                       .integration_seconds = 150.0,
                       .last_night = "2024-01-05",
                       .mosaic_name = "mosaic"}}));
  // Own flags only: the panel of an uncounted mosaic says it counts, though its frames do not.
  EXPECT_TRUE(rows[3].counts());
  EXPECT_TRUE(rows[1].counts());
  EXPECT_FALSE(rows[2].counts());
  EXPECT_EQ(stats::archive_totals(db()).lights, 0);
}

// A project's flags before, one setter call, and the flags after (or the refusal).
struct FlagChange {
  std::string label;
  bool hidden;
  bool in_statistics;
  bool set_hidden;  // which setter is called
  bool value;
  bool expect_hidden;
  bool expect_in_statistics;
  // Set only where the setter must throw; the expected flags then equal the ones before.
  bool refused = false;
};

class VisibilityChange : public test::ReadModelTest, public ::testing::WithParamInterface<FlagChange> {};

TEST_P(VisibilityChange, KeepsNoVisibleProjectOutOfTheFigures) {
  const auto& c = GetParam();
  const int64_t p = project({.name = "P", .hidden = c.hidden, .in_statistics = c.in_statistics});
  std::optional<ProjectVisibility> after;
  // Refusals are tried with set_in_statistics only, so set_hidden is not looked at here. The call
  // is made twice, once for the exception's type and once for its text.
  if (c.refused) {
    EXPECT_THROW(project_visibility::set_in_statistics(db(), p, c.value), ValueError);
    EXPECT_EQ(test::error_text([&] { project_visibility::set_in_statistics(db(), p, c.value); }),
              "a visible project is always counted");
  } else {
    after = c.set_hidden ? project_visibility::set_hidden(db(), p, c.value)
                         : project_visibility::set_in_statistics(db(), p, c.value);
    // Must hold before the result is dereferenced below.
    ASSERT_TRUE(after);
    EXPECT_EQ(after->hidden, c.expect_hidden);
    EXPECT_EQ(after->in_statistics, c.expect_in_statistics);
  }
  // Read anew for the refused case too, where both flags must have stayed as they were.
  const auto stored = db::get<db::Project>(db(), p);
  EXPECT_EQ(stored->hidden, c.expect_hidden);
  EXPECT_EQ(stored->in_statistics, c.expect_in_statistics);
}

// Showing a hidden, uncounted project also switches counting back on, as "show_uncounted" expects.
// Hiding leaves counting alone, and counting a visible project again is allowed and changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibilityChange,
    ::testing::Values(FlagChange{"hide", false, true, true, true, true, true},
                      FlagChange{"show_uncounted", true, false, true, false, false, true},
                      FlagChange{"uncount_hidden", true, true, false, false, true, false},
                      FlagChange{"count_hidden", true, false, false, true, true, true},
                      FlagChange{"count_visible", false, true, false, true, false, true},
                      FlagChange{"uncount_visible", false, true, false, false, false, true, true}),
    [](const auto& info) { return info.param.label; });

// An unknown id gives an empty result instead of an exception, even for the uncounting that a
// visible project would refuse.
TEST_F(Visibility, UnknownProjectsYieldNothing) {
  EXPECT_EQ(project_visibility::set_hidden(db(), 4711, true), std::nullopt);
  EXPECT_EQ(project_visibility::set_in_statistics(db(), 4711, false), std::nullopt);
}

// The panel appears in neither set although its mosaic is in both. "H" is hidden but still
// counted, so it is missing from the second set.
TEST_F(Visibility, HiddenAndUncountedIdsUseOwnFlags) {
  const int64_t mosaic = project({.name = "M", .hidden = true, .in_statistics = false});
  project({.name = "Panel", .mosaic_id = mosaic});
  const int64_t hidden = project({.name = "H", .hidden = true});
  project({.name = "Shown"});
  EXPECT_EQ(project_visibility::hidden_ids(db()), (std::set<int64_t>{mosaic, hidden}));
  EXPECT_EQ(project_visibility::uncounted_ids(db()), std::set<int64_t>{mosaic});
}

// The order matters: the project must be hidden before it can be uncounted. Uncounting leaves the
// 10 seconds of the light without a project, and showing the project again restores the full
// totals without a separate call to count it.
TEST_F(Visibility, HidingLeavesTheFiguresAndUncountingRemovesThem) {
  const int64_t p = project({.name = "P"});
  light(on_night("2024-01-01", p), 100.0);
  light(on_night("2024-01-02"), 10.0);
  const auto before = stats::archive_totals(db());
  project_visibility::set_hidden(db(), p, true);
  EXPECT_EQ(stats::archive_totals(db()), before);
  project_visibility::set_in_statistics(db(), p, false);
  EXPECT_EQ(stats::archive_totals(db()).integration_seconds, 10.0);
  project_visibility::set_hidden(db(), p, false);
  EXPECT_EQ(stats::archive_totals(db()), before);
}

}  // namespace
