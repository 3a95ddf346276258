/*
 * Checks how capture goals are refused, normalised and stored per project, and which described
 * filters can serve a goal. Goals go in as drafts through replace(), which swaps a project's whole
 * set, and come back through records(). Filter descriptions go in through save_definition();
 * described_filters() keeps those with bands, and filter_options() picks from that list by signal
 * or by filter name. Labels and names are compared in normalised form, so case and extra white
 * space do not matter.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/reference/filters.hpp"
#include "support/errors.hpp"

using namespace corvane;
using capture_goals::GoalDraft;
using capture_goals::StoredGoal;

namespace {

// An absent width becomes a JSON null, which leaves the line without a band. The centre is the
// same for each line, so the tests tell lines apart by name.
Json line(const char* name, std::optional<double> width) {
  return {{"line", name}, {"center_nm", 600.0}, {"bandwidth_nm", width ? Json(*width) : Json(nullptr)}};
}
const filters::Description HA{.kind = "narrowband", .lines = Json::array({line("Ha", 7)})};
const filters::Description OIII{.kind = "narrowband", .lines = Json::array({line("OIII", 6)})};
const filters::Description DUAL{.kind = "dual", .lines = Json::array({line("Ha", 7), line("OIII", 7)})};
const filters::Description DUAL_NO_WIDTH{.kind = "dual", .lines = Json::array({line("Ha", {}), line("OIII", {})})};
const filters::Description BROAD{.kind = "broadband"};

class CaptureGoals : public test::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    project_id = project({.name = "M 31"});
  }
  // (kind, label, seconds) of the stored goals, in their order.
  std::vector<std::tuple<std::string, std::string, double>> stored() {
    // Frame counts and timestamps are left out and need checks of their own.
    std::vector<std::tuple<std::string, std::string, double>> out;
    for (const auto& g : capture_goals::records(db(), project_id)) out.emplace_back(g.kind, g.label, g.target_seconds);
    return out;
  }
  void describe(const std::string& name, const filters::Description& d) { filters::save_definition(db(), name, d); }
  int64_t project_id = 0;
};

// Runs of white space become one space and the ends are cut. Folding is more than lower-casing: ß
// must match SS, so that Straße and STRASSE give the same label.
TEST(CaptureGoalLabels, NormaliseWhiteSpaceAndFoldCase) {
  EXPECT_EQ(capture_goals::normalize_label("  Ha \t 7nm\n"), "ha 7nm");
  EXPECT_EQ(capture_goals::normalize_label("Straße"), capture_goals::normalize_label("STRASSE"));
  EXPECT_EQ(capture_goals::normalize_label("   "), "");
}

TEST_F(CaptureGoals, RefusalsComeInOrderAndLeaveStoredGoalsUntouched) {
  // A goal is stored first, so a refusal that had already cleared the old set would show.
  capture_goals::replace(db(), project_id, {{"signal", "SII", 3600, {}}});
  struct Case {
    std::vector<GoalDraft> drafts;
    std::string error;
  };
  // A draft reads kind, label, seconds, frames. The label is checked before the numbers: the last
  // case has an empty label and two zeros but reports the label. NaN must be refused too, although
  // a plain comparison for zero or less is false for it.
  const std::vector<Case> cases{
      {{{"colour", "Ha", 1, {}}}, "unknown capture goal kind: colour"},
      {{{"signal", " \t ", 1, {}}}, "a capture goal needs a label"},
      {{{"signal", "Ha", 0, {}}}, "target integration must be positive"},
      {{{"signal", "Ha", -5, {}}}, "target integration must be positive"},
      {{{"signal", "Ha", std::nan(""), {}}}, "target integration must be positive"},
      {{{"signal", "Ha", 60, 0}}, "target frame count must be positive"},
      {{{"signal", "Ha", 60, {}}, {"signal", " ha ", 60, {}}}, "capture goals must be unique per kind and label"},
      {{{"filter", "Straße", 60, {}}, {"FILTER", "STRASSE", 60, {}}}, "capture goals must be unique per kind and label"},
      // The first failing entry decides, even when a later one fails a test listed earlier.
      {{{"signal", "Ha", 0, {}}, {"nonsense", "", 0, {}}}, "target integration must be positive"},
      {{{"signal", "", 0, 0}}, "a capture goal needs a label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(test::error_text([&] { capture_goals::replace(db(), project_id, c.drafts); }), c.error);
    EXPECT_EQ(stored(), (decltype(stored()){{"signal", "SII", 3600}}));
  }
}

TEST_F(CaptureGoals, ReplaceStoresTheWholeSetNormalised) {
  // The kind is trimmed and lower-cased as well, so " Signal " is stored as signal. Ha may appear
  // twice because uniqueness goes by kind and label together.
  const auto goals = capture_goals::replace(db(), project_id,
                                            {{" Signal ", "  OIII   wide ", 7200, {}},
                                             {"signal", "Ha", 3600, 40},
                                             {"filter", "Ha", 1800, {}}});
  // By kind, then normalised label; labels keep their case with white space tidied.
  EXPECT_EQ(stored(), (decltype(stored()){{"filter", "Ha", 1800}, {"signal", "Ha", 3600}, {"signal", "OIII wide", 7200}}));
  ASSERT_EQ(goals.size(), 3u);
  // The returned goals are in stored order, not draft order: filter sorts first, so index 1 is
  // signal Ha with its 40 frames.
  EXPECT_EQ(goals[1].target_frames, 40);
  EXPECT_EQ(goals[0].project_id, project_id);
  const auto rows = db::select<db::CaptureGoal>(db(), "WHERE label = ?", {std::string("OIII wide")});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].normalized_label, "oiii wide");
  EXPECT_EQ(rows[0].created_at, rows[0].updated_at);
  EXPECT_FALSE(rows[0].created_at.empty());

  // Another project's goals are not touched; an empty set removes this project's goals.
  const int64_t other = project({.name = "M 33"});
  capture_goals::replace(db(), other, {{"signal", "Ha", 60, {}}});
  EXPECT_TRUE(capture_goals::replace(db(), project_id, {}).empty());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(capture_goals::records(db(), other).size(), 1u);
}

TEST(PlannableSignals, OnlyLinesOfSingleLineFiltersArePlannable) {
  struct Case {
    std::vector<std::string> lines;
    std::map<std::string, std::string> techniques;
    std::vector<std::string> expected;
  };
  // A technique such as ha_o3 covers two lines, so its filter makes neither plannable. Results
  // follow the order of the given lines, not of the technique map: the third case keeps OIII, SII,
  // Ha. In the fourth, Hb has no filter of its own, and RGB is not plannable even with one.
  const std::vector<Case> cases{
      {{"Ha", "OIII"}, {{"L-eXtreme", "ha_o3"}, {"Ha 7nm", "ha"}}, {"Ha"}},
      {{"Ha", "OIII"}, {{"L-eXtreme", "ha_o3"}}, {}},
      {{"OIII", "SII", "Ha"}, {{"a", "ha"}, {"b", "s2"}, {"c", "o3"}}, {"OIII", "SII", "Ha"}},
      {{"Hb", "RGB", "Ha"}, {{"a", "ha"}, {"b", "rgb"}}, {"Ha"}},
      {{"SII"}, {{"a", "s2_o3"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(capture_goals::plannable_signals(c.lines, c.techniques), c.expected);
}

TEST_F(CaptureGoals, DescribedFiltersKeepOnlyThoseWithBands) {
  // A broadband filter needs no lines to have a band and counts as one. NoWidth has lines but null
  // widths, and Unset has an empty description, so both drop out.
  describe("L", BROAD);
  describe("Dual", DUAL);
  describe("NoWidth", DUAL_NO_WIDTH);
  describe("Unset", {});
  const auto described = capture_goals::described_filters(db());
  std::vector<std::pair<std::string, size_t>> seen;
  for (const auto& f : described) seen.emplace_back(f.label, f.bands.size());
  // The inventory lists described filters without lights by label.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, size_t>>{{"Dual", 2}, {"L", 1}}));
  EXPECT_EQ(described[0].kind, "dual");
}

TEST_F(CaptureGoals, FilterOptionsOfSignalAndFilterGoals) {
  describe("Dual", DUAL);
  describe("Ha 7nm", HA);
  describe("NoWidth", DUAL_NO_WIDTH);
  const auto described = capture_goals::described_filters(db());

  // The option carries both bands of the dual filter, while focus_line names the one the goal asks
  // for.
  auto oiii = capture_goals::filter_options("signal", "OIII", described);
  ASSERT_EQ(oiii.options.size(), 1u);
  EXPECT_EQ(oiii.options[0].filter_name, "Dual");
  EXPECT_EQ(oiii.options[0].focus_line, "OIII");
  EXPECT_EQ(oiii.options[0].bands.size(), 2u);
  EXPECT_FALSE(oiii.missing);

  // A dual-band filter counts towards an Ha goal as well as the single-line one.
  auto ha = capture_goals::filter_options("signal", " ha ", described);
  ASSERT_EQ(ha.options.size(), 2u);
  EXPECT_EQ(ha.options[0].focus_line, "Ha");
  EXPECT_EQ(ha.options[1].focus_line, "Ha");

  const auto sii = capture_goals::filter_options("signal", "SII", described);
  EXPECT_TRUE(sii.options.empty());
  EXPECT_EQ(sii.missing, "signal_filter");

  // A filter goal matches by normalised name and leaves focus_line empty.
  const auto by_name = capture_goals::filter_options("filter", "ha   7NM", described);
  ASSERT_EQ(by_name.options.size(), 1u);
  EXPECT_EQ(by_name.options[0].filter_name, "Ha 7nm");
  EXPECT_EQ(by_name.options[0].focus_line, "");
  // NoWidth is stored but has no bands, so it ends like a name that was never described.
  for (const char* name : {"NoWidth", "Unknown"}) {
    const auto none = capture_goals::filter_options("filter", name, described);
    EXPECT_TRUE(none.options.empty());
    EXPECT_EQ(none.missing, "filter_definition");
  }
  EXPECT_EQ(capture_goals::filter_options("signal", "OIII", {}).missing, "signal_filter");
}

TEST_F(CaptureGoals, ProjectSignalLinesFollowDescribedFiltersOnly) {
  describe("Dual", DUAL);
  describe("Ha 7nm", HA);
  describe("OIII", OIII);
  describe("Unset", {});
  // The Unset frame shows that lights alone bring no lines; the three Dual lights move Dual to the
  // front of the inventory.
  frame({.frame_type = "light", .filter = "Unset"});
  for (int i = 0; i < 3; ++i) frame({.frame_type = "light", .filter = "Dual"});
  // Inventory order: Dual (most lights) before the unused ones; each key once.
  EXPECT_EQ(capture_goals::project_signal_lines(db(), {"ha 7nm", "DUAL", "Unset", "nothing"}),
            (std::vector<std::string>{"Ha", "OIII"}));
  // The name is matched without regard to case; the result is the line's key as described.
  EXPECT_EQ(capture_goals::project_signal_lines(db(), {"oiii"}), std::vector<std::string>{"OIII"});
  EXPECT_TRUE(capture_goals::project_signal_lines(db(), {}).empty());
  // From an inventory already read, the same lines.
  const auto inventory = filters::filter_inventory(db());
  // A caller that already holds the inventory can pass it in; the answer must not depend on which
  // overload is used.
  for (const std::vector<std::string>& names : {std::vector<std::string>{"ha 7nm", "DUAL", "Unset", "nothing"},
                                                std::vector<std::string>{"oiii"}, std::vector<std::string>{}})
    EXPECT_EQ(capture_goals::project_signal_lines(inventory, names), capture_goals::project_signal_lines(db(), names));
}

}  // namespace
