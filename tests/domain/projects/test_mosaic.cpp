/*
 * Checks how projects are combined into mosaics, first on values built in memory and then against
 * a database. The first half covers the figures a mosaic derives from its panels, the choice of
 * the next panel to shoot, the shared name and the folding of a project list. The second half
 * covers grouping and ungrouping, where a plan reports blockers, notes and names without writing,
 * and group, detach and dissolve carry it out or throw with the blockers. Membership is the
 * mosaic_id on the panel's project row, and the mosaic itself is an ordinary project row, here
 * called the holder.
 */
#include <gtest/gtest.h>

#include "domain/projects/mosaic.hpp"
#include "domain/projects/restructuring_fixture.hpp"

using namespace corvane;
using namespace corvane::mosaic;

namespace {

using Keys = std::vector<std::string>;
constexpr double HOUR = 3600.0;

// Usable time is set to half the integration, so fractions come out as 0.5, and the constant 10
// lights and 1000 bytes make sums easy to check by panel count.
ProjectSummary row(int64_t id, std::string name, double hours, std::optional<int64_t> mosaic = {},
                   std::optional<std::string> last_night = {}) {
  return {.project_id = id,
          .name = std::move(name),
          .last_night = std::move(last_night),
          .lights = 10,
          .integration_seconds = hours * HOUR,
          .usable_integration_seconds = hours * HOUR / 2,
          .total_bytes = 1000,
          .mosaic_id = mosaic};
}

CaptureGoalProgress goal(double target_hours, double achieved_hours) {
  return {.kind = "filter", .label = "Ha", .target_seconds = target_hours * HOUR, .achieved_seconds = achieved_hours * HOUR};
}

PanelStanding panel(int64_t id, double hours, std::vector<CaptureGoalProgress> goals = {}) {
  return {.summary = row(id, "Panel " + std::to_string(id), hours), .goals = std::move(goals)};
}

// ---- Figures ------------------------------------------------------------------------------------

TEST(MosaicFigures, TheMosaicCarriesItsThinnestPanelAndTheSumIsSecondary) {
  // Integration and usable time come from the weakest panel, 2 hours and 1 hour, since a mosaic is
  // only as deep as its thinnest part. Lights and bytes are summed over the four panels.
  const MosaicSummary m{.project_id = 9, .name = "Veil", .panels = {panel(4, 2), panel(3, 6), panel(2, 8), panel(1, 10)}};
  EXPECT_EQ(m.integration_seconds(), 2 * HOUR);
  EXPECT_EQ(m.integration_total(), 26 * HOUR);
  EXPECT_EQ(m.integration_span(), std::make_pair(2 * HOUR, 10 * HOUR));
  EXPECT_EQ(m.usable_seconds(), 1 * HOUR);
  EXPECT_DOUBLE_EQ(m.usable_fraction(), 0.5);
  EXPECT_EQ(m.lights(), 40);
  EXPECT_EQ(m.total_bytes(), 4000);
  // Without goals nothing is met, no fraction is known, and the thinnest panel comes next.
  EXPECT_FALSE(m.goals_met());
  EXPECT_FALSE(m.goal_fraction());
  EXPECT_EQ(next_panel(m)->project_id(), 4);

  // With no panels the figures fall back to zero and the lookups to nothing, so callers must test
  // weakest and next_panel before using them.
  const MosaicSummary empty{.project_id = 9, .name = "Veil"};
  EXPECT_EQ(empty.integration_seconds(), 0.0);
  EXPECT_EQ(empty.integration_span(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(empty.usable_fraction(), 0.0);
  EXPECT_FALSE(empty.goals_met());
  EXPECT_FALSE(empty.last_night());
  EXPECT_EQ(empty.weakest(), nullptr);
  EXPECT_FALSE(next_panel(empty));
  EXPECT_EQ(carried({}), 0.0);
  // The smallest value wins wherever it stands in the list, and an empty list gives zero.
  EXPECT_EQ(carried({5.0, 3.0, 4.0}), 3.0);
}

// Shortfall is measured in time, not as a share. In the first case panel 1 lacks 3 of 4 hours and
// panel 2 lacks 5 of 10, so panel 2 is next although it is further along in proportion. In the
// second case both lack 3 hours and the smaller integration decides.
TEST(MosaicFigures, TheNextPanelIsTheOneFurthestBehindItsGoal) {
  const struct {
    const char* what;
    std::vector<PanelStanding> panels;
    int64_t next;
  } cases[] = {
      {"larger shortfall wins", {panel(1, 1, {goal(4, 1)}), panel(2, 5, {goal(10, 5)})}, 2},
      {"equal shortfall: less integration", {panel(1, 6, {goal(9, 6)}), panel(2, 2, {goal(5, 2)})}, 2},
      {"full tie: panel order", {panel(1, 2, {goal(5, 2)}), panel(2, 2, {goal(5, 2)})}, 1},
      {"all goals met: the thinnest", {panel(1, 2, {goal(1, 2)}), panel(2, 4, {goal(1, 4)})}, 1},
  };
  for (const auto& c : cases) {
    const MosaicSummary m{.panels = c.panels};
    EXPECT_EQ(next_panel(m)->project_id(), c.next) << c.what;
  }
}

TEST(MosaicFigures, GoalsAreMetOnlyWhenEveryPanelStatesAndReachesThem) {
  EXPECT_TRUE((MosaicSummary{.panels = {panel(1, 2, {goal(1, 2)}), panel(2, 3, {goal(3, 3)})}}.goals_met()));
  // A panel without goals counts as not met, so one such panel keeps the whole mosaic from being
  // complete.
  EXPECT_FALSE((MosaicSummary{.panels = {panel(1, 2, {goal(1, 2)}), panel(2, 3)}}.goals_met()));
  const MosaicSummary partly{.panels = {panel(1, 1, {goal(4, 1)}), panel(2, 3), panel(3, 3, {goal(6, 3)})}};
  // The fraction is the lowest among panels with goals: 1 of 4 hours gives 0.25, 3 of 6 gives 0.5,
  // and the panel without goals is passed over. A panel without goals also has no shortfall.
  EXPECT_DOUBLE_EQ(*partly.goal_fraction(), 0.25);
  EXPECT_EQ(partly.panels[0].shortfall_seconds(), 3 * HOUR);
  EXPECT_EQ(partly.panels[1].shortfall_seconds(), 0.0);
}

// Names are compared word by word, so doubled spaces do not matter but "NGC 7000" and "NGC7000"
// share nothing. A trailing "Panel" is dropped from the result. A single name gives an empty
// string, because there is nothing to share it with.
TEST(MosaicNames, TheSharedNameIsTheLeadingWordsOfEveryName) {
  const struct {
    std::vector<std::string> names;
    const char* shared;
  } cases[] = {
      {{"IC 1396 Panel 1", "IC 1396 Panel 2"}, "IC 1396"},
      {{"IC 1396 Panel 1", "IC 1396 Panel 2", "IC 1396 Panel 10"}, "IC 1396"},
      {{"Veil East", "Veil  West"}, "Veil"},
      {{"NGC 7000", "NGC7000 wrong name"}, ""},
      {{"M 31", "M 31"}, "M 31"},
      {{"M 31 1", "M 31 x"}, "M 31"},
      {{"M 31"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shared_name(c.names), c.shared) << join(c.names, " | ");
}

// Rows 2, 4 and 7 point to the listed row 1 and move inside it. Row 5 points to a mosaic that is
// not in the list and row 6 has no panels, so both stay loose, in the order of the input.
TEST(MosaicFold, PanelsStandInsideTheirMosaicOnlyWhenItIsListed) {
  const std::vector<ProjectSummary> rows{
      row(1, "Veil", 0, {}, std::nullopt),
      row(2, "veil west", 3, 1, "2024-05-01"),
      row(3, "M 31", 5),
      row(4, "Veil East", 3, 1, "2024-06-01"),
      row(5, "Lost panel", 2, 99),
      row(6, "Empty mosaic", 0),
      row(7, "Thin", 1, 1, "2023-01-01"),
  };
  const Folded folded = fold(rows);
  ASSERT_EQ(folded.mosaics.size(), 1u);
  const MosaicListing& veil = folded.mosaics[0];
  EXPECT_EQ(veil.project_id(), 1);
  std::vector<int64_t> order;
  for (const auto& p : veil.panels) order.push_back(p.project_id);
  EXPECT_EQ(order, (std::vector<int64_t>{7, 4, 2}));  // by integration, then case-folded name
  EXPECT_EQ(veil.integration_seconds(), 1 * HOUR);
  EXPECT_EQ(veil.integration_total(), 7 * HOUR);
  // The holder row has no night of its own; the latest night among the panels is taken.
  EXPECT_EQ(veil.last_night(), "2024-06-01");
  std::vector<int64_t> loose;
  for (const auto& p : folded.loose) loose.push_back(p.project_id);
  EXPECT_EQ(loose, (std::vector<int64_t>{3, 5, 6}));

  // Filtering the mosaic out frees its panels; filtering its panels out leaves it loose.
  EXPECT_EQ(fold({rows[1], rows[3]}).loose.size(), 2u);
  EXPECT_TRUE(fold({rows[0]}).mosaics.empty());
  EXPECT_EQ(fold({rows[0]}).loose.size(), 1u);
}

// ---- The catalogue --------------------------------------------------------------------------------

class Mosaics : public test::RestructuringTest {
 protected:
  // Writes the membership directly instead of calling group, so a test can set up states that
  // group would refuse, such as a holder with nights or a nested mosaic.
  int64_t mosaic_of(std::vector<int64_t> panels, const std::string& name = "Veil") {
    const int64_t m = named(name);
    for (int64_t p : panels) db().exec("UPDATE project SET mosaic_id = ? WHERE id = ?", {m, p});
    return m;
  }
  std::optional<int64_t> mosaic_id_of(int64_t project) { return db::get<db::Project>(db(), project)->mosaic_id; }
  void framing_focal(int64_t project, double mm) {
    db().exec("UPDATE project SET framing_focal_length_mm = ? WHERE id = ?", {mm, project});
  }
};

TEST_F(Mosaics, TheSummaryReadsEveryPanelThinnestFirstAndCountsSharedNightsOnce) {
  std::vector<int64_t> panels;
  const struct {
    const char* name;
    double hours;
    const char* night;
  } shots[] = {{"Veil 1", 10, "2024-05-01"}, {"Veil 2", 8, "2024-05-01"}, {"Veil 3", 6, "2024-05-02"}, {"Veil 4", 2, "2024-05-03"}};
  for (const auto& s : shots) {
    const int64_t p = named(s.name);
    light(night(p, s.night), "Veil", s.hours * HOUR);
    panels.push_back(p);
  }
  // A panel that is hidden and left out of statistics still belongs to the mosaic: the count stays
  // 4 and the total stays 10 + 8 + 6 + 2 = 26 hours.
  db().exec("UPDATE project SET hidden = 1, in_statistics = 0 WHERE id = ?", {panels[1]});
  const int64_t m = mosaic_of(panels);
  goal(panels[3], "filter", "L", 5 * HOUR);

  const auto s = summary(db(), m);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "Veil");
  ASSERT_EQ(s->panel_count(), 4);
  EXPECT_EQ(s->panels[0].name(), "Veil 4");
  EXPECT_EQ(s->panels[3].name(), "Veil 1");
  EXPECT_EQ(s->integration_seconds(), 2 * HOUR);
  EXPECT_EQ(s->integration_total(), 26 * HOUR);
  EXPECT_EQ(s->nights, 3);  // two panels of one night give one
  EXPECT_EQ(s->last_night(), "2024-05-03");
  ASSERT_EQ(s->panels[0].goals.size(), 1u);
  // Unassessed lights are no usable material for a goal.
  EXPECT_EQ(s->panels[0].shortfall_seconds(), 5 * HOUR);
  EXPECT_EQ(next_panel(*s)->name(), "Veil 4");

  // Here the ids come in the order the panels were created, the reverse of the summary's
  // thinnest-first order.
  EXPECT_EQ(panel_ids(db(), m), (std::vector<int64_t>{panels[0], panels[1], panels[2], panels[3]}));
  EXPECT_TRUE(is_mosaic(db(), m));
  EXPECT_FALSE(is_mosaic(db(), panels[0]));

  // An ordinary project still yields a summary, only without panels or nights. An unknown id
  // yields none, so callers must tell the two apart.
  const auto plain = summary(db(), panels[0]);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->panels.empty());
  EXPECT_EQ(plain->nights, 0);
  EXPECT_FALSE(summary(db(), 999));
}

TEST_F(Mosaics, GroupingBlockersTellWhatStandsInTheWay) {
  const int64_t a = named("A"), b = named("B");
  const int64_t other_panel = named("Other panel");
  const int64_t other = mosaic_of({other_panel}, "Other");
  const int64_t own_panel = named("Own panel");
  const int64_t target = mosaic_of({own_panel}, "Target");
  const int64_t with_nights = mosaic_of({named("Night panel")}, "With nights");
  night(with_nights, "2024-05-01");
  const int64_t nested_panel = named("Nested");
  // This project is itself a panel of another one, which lets a later case offer it as the target
  // mosaic.
  db().exec("UPDATE project SET mosaic_id = ? WHERE id = ?", {named("Deeper"), nested_panel});
  // Only the row with this name matters, since the name check looks for it; the id is not needed.
  const int64_t taken = named("Taken name");

  // Several blockers can apply at once and their order is compared too. Choosing the target among
  // its own panels gives both "same_project" and "nested_mosaic". A project already in the target
  // is no obstacle, and a typed name is checked for clashes only when a new mosaic would be
  // created.
  const struct {
    const char* what;
    std::vector<int64_t> selected;
    std::optional<int64_t> mosaic;
    std::string name;
    Keys blockers;
  } cases[] = {
      {"a new mosaic", {a, b}, {}, "", {}},
      {"a single project", {a}, {}, "", {}},
      {"a panel of another mosaic", {a, other_panel}, target, "", {"panel_taken"}},
      {"a panel into a new mosaic", {other_panel}, {}, "", {"panel_taken"}},
      {"a mosaic offered as panel", {other}, target, "", {"nested_mosaic"}},
      {"a target mosaic with capture blocks", {a}, with_nights, "", {"mosaic_has_nights"}},
      {"a project already in that mosaic", {own_panel, a}, target, "", {}},
      {"the mosaic among the selection", {target, a}, target, "", {"same_project", "nested_mosaic"}},
      {"a target mosaic that is a panel", {a}, nested_panel, "", {"nested_mosaic"}},
      {"an unknown project", {a, 999}, {}, "", {"unknown_project"}},
      {"an unknown mosaic", {a}, 999, "", {"unknown_project"}},
      {"nothing", {}, {}, "", {"nothing_selected"}},
      {"a typed name in use", {a, b}, {}, "Taken name", {"name_taken"}},
      {"a typed name for an existing mosaic", {a}, target, "Taken name", {}},
  };
  (void)taken;
  for (const auto& c : cases) {
    const GroupPlan plan = plan_group(db(), c.selected, c.mosaic, c.name);
    EXPECT_EQ(plan.blockers, c.blockers) << c.what;
    EXPECT_EQ(plan.possible(), c.blockers.empty()) << c.what;
  }
}

// The name is the typed one with outer spaces trimmed, else the existing mosaic's own, else the
// shared words, else the first panel's name. If a proposed name is taken, a number is added: "M
// 31" becomes "M 31 (2)".
TEST_F(Mosaics, ANewMosaicIsNamedSoThatNoTwoProjectsShareAName) {
  const int64_t m31 = named("M 31");
  const int64_t p1 = named("IC 1396 Panel 1"), p2 = named("IC 1396 Panel 2");
  const int64_t n1 = named("NGC 7000"), n2 = named("NGC7000 wrong name");
  const int64_t existing = mosaic_of({named("Panel")}, "Veil");
  const struct {
    const char* what;
    std::vector<int64_t> selected;
    std::optional<int64_t> mosaic;
    std::string typed;
    const char* name;
  } cases[] = {
      {"the single panel's name is in use", {m31}, {}, "", "M 31 (2)"},
      {"the shared words", {p1, p2}, {}, "", "IC 1396"},
      {"nothing shared: the first panel's name", {n1, n2}, {}, "", "NGC 7000 (2)"},
      {"a typed name", {n1, n2}, {}, "  North America  ", "North America"},
      {"an existing mosaic's own name", {m31}, existing, "", "Veil"},
      {"a name typed for an existing mosaic", {m31}, existing, "Other", "Other"},
  };
  for (const auto& c : cases) {
    const GroupPlan plan = plan_group(db(), c.selected, c.mosaic, c.typed);
    EXPECT_EQ(plan.mosaic_name, c.name) << c.what;
    EXPECT_EQ(plan.creates_mosaic, !c.mosaic) << c.what;
    EXPECT_EQ(plan.notes.front(), c.mosaic ? "mosaic_extended" : "mosaic_created") << c.what;
  }
  // Once the numbered name is in use as well, the count goes on to the next free number.
  named("M 31 (2)");
  EXPECT_EQ(plan_group(db(), {m31}).mosaic_name, "M 31 (3)");
}

TEST_F(Mosaics, FieldAndOpticsNotesCompareOnlyTheSelectedProjects) {
  const auto at = [&](const std::string& name, double dec, std::optional<double> focal) {
    const int64_t p = named(name);
    light(night(p, "2024-05-01"), name, 300, 10.0, dec);
    if (focal) framing_focal(p, *focal);
    return p;
  };
  // Near lies 0.1 degrees or 6 arcminutes from A, and 404 against 400 mm is 1 per cent, so only
  // the shared field is noted. Far lies 40 arcminutes away and 420 mm is 5 per cent longer, so
  // only the optics are noted. The project without frames has no pointing to compare.
  const int64_t a = at("A", 20.0, 400), near = at("Near", 20.1, 404), far = at("Far", 20.0 + 40.0 / 60.0, 420);
  const int64_t unpositioned = named("Unpositioned");
  const struct {
    const char* what;
    std::vector<int64_t> selected;
    Keys notes;
  } cases[] = {
      {"6 arcminutes, 1 % apart", {a, near}, {"mosaic_created", "same_field"}},
      {"40 arcminutes, 400 and 420 mm", {a, far}, {"mosaic_created", "optics_differ"}},
      {"one pointing only", {a, unpositioned}, {"mosaic_created"}},
      {"blocked plans carry no field notes", {a, near, 999}, {"mosaic_created"}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_group(db(), c.selected).notes, c.notes) << c.what;
}

TEST_F(Mosaics, GroupingWritesOnlyTheHolderRowAndTheMemberships) {
  const int64_t a = named("IC 1396 Panel 1"), b = named("IC 1396 Panel 2");
  const int64_t block = night(a, "2024-05-01");
  const int64_t shot = light(block, "IC 1396");
  // The repeated id is dropped and the order of first mention is kept, so the ids come back as b,
  // a.
  const GroupPlan done = group(db(), {b, a, b});
  EXPECT_NE(done.mosaic_id, 0);
  EXPECT_EQ(done.panel_ids, (std::vector<int64_t>{b, a}));
  EXPECT_EQ(done.mosaic_name, "IC 1396");
  EXPECT_EQ(db::get<db::Project>(db(), done.mosaic_id)->name, "IC 1396");
  EXPECT_EQ(mosaic_id_of(a), done.mosaic_id);
  EXPECT_EQ(mosaic_id_of(b), done.mosaic_id);
  // Blocks and frames stay with their panel project. Grouping changes the membership but does not
  // refile any material.
  EXPECT_EQ(project_of_block(block), a);
  EXPECT_EQ(project_of_frame(shot), a);

  const int64_t c = named("C");
  const GroupPlan extended = group(db(), {c}, done.mosaic_id, "Elephant's Trunk");
  EXPECT_EQ(extended.notes.front(), "mosaic_extended");
  EXPECT_EQ(db::get<db::Project>(db(), done.mosaic_id)->name, "IC 1396");  // an existing mosaic keeps its name
  EXPECT_EQ(mosaic_id_of(c), done.mosaic_id);

  // The count is taken before the refused call so that the check after it proves no holder row was
  // left behind.
  const int64_t projects = rows("project");
  try {
    group(db(), {a, 999});
    FAIL() << "grouping a panel of another mosaic and an unknown project went through";
  } catch (const GroupRefused& refused) {
    // By now a is a panel of the first mosaic. The blockers have a fixed order that does not
    // follow the selection: the unknown project comes first although it was named last.
    EXPECT_EQ(refused.blockers(), (Keys{"unknown_project", "panel_taken"}));
    EXPECT_STREQ(refused.what(), "unknown_project, panel_taken");
  }
  EXPECT_EQ(rows("project"), projects);
  EXPECT_STREQ(GroupRefused({}).what(), "refused");
}

TEST_F(Mosaics, UngroupingDeletesTheHolderOnlyWhenItOwnsNothing) {
  const struct {
    const char* what;
    bool frame_under_mosaic;
    Keys notes;
    bool kept;
  } cases[] = {
      {"empty holder", false, {"mosaic_removed"}, false},
      {"frames filed under the holder", true, {"mosaic_kept"}, true},
  };
  for (const auto& c : cases) {
    isolated([&] {
      const int64_t p = named("Panel");
      const int64_t m = mosaic_of({p});
      // A frame filed directly under the holder is what makes the difference: deleting the row
      // would leave that frame without its project, so the holder stays after losing its last
      // panel.
      if (c.frame_under_mosaic) frame({.project_id = m, .frame_type = "light", .object = "Veil"});
      // The plan is read before detach writes, so its notes must already foretell whether the
      // holder will go.
      const UngroupPlan plan = plan_detach(db(), p);
      EXPECT_EQ(plan.notes, c.notes) << c.what;
      EXPECT_EQ(plan.remaining_panels, 0) << c.what;
      detach(db(), p);
      EXPECT_FALSE(mosaic_id_of(p)) << c.what;
      EXPECT_EQ(project_exists(m), c.kept) << c.what;
    });
  }

  const int64_t a = named("B panel"), b = named("A panel");
  const int64_t m = mosaic_of({a, b});
  // Planning writes nothing: a is still a member afterwards, and dissolve below finds both panels.
  // With one panel remaining the holder is kept.
  const UngroupPlan one = plan_detach(db(), a);
  EXPECT_EQ(one.remaining_panels, 1);
  EXPECT_EQ(one.notes, Keys{"mosaic_kept"});
  const UngroupPlan all = dissolve(db(), m);
  // Panels are listed by name, not by creation, and the ids follow the same order, so b comes
  // before a.
  EXPECT_EQ(all.panel_names, (Keys{"A panel", "B panel"}));
  EXPECT_EQ(all.panel_ids, (std::vector<int64_t>{b, a}));
  EXPECT_TRUE(all.mosaic_removed);
  EXPECT_FALSE(project_exists(m));
  EXPECT_FALSE(mosaic_id_of(a));

  // After the dissolve, a is neither a mosaic nor a panel. An unknown id gets the same
  // "not_a_panel" blocker as a project outside any mosaic.
  EXPECT_EQ(plan_dissolve(db(), a).blockers, Keys{"not_a_mosaic"});
  EXPECT_EQ(plan_detach(db(), a).blockers, Keys{"not_a_panel"});
  EXPECT_EQ(plan_detach(db(), 999).blockers, Keys{"not_a_panel"});
  try {
    detach(db(), a);
    FAIL() << "detaching a project that is no panel went through";
  } catch (const UngroupRefused& refused) {
    EXPECT_STREQ(refused.what(), "not_a_panel");
  }
}

}  // namespace
