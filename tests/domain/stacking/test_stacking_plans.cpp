// Stacking plans over a real catalogue: the preview of a project's nights, choosing and saving
// groups with every refusal, plan names, and the comparison of a stored plan with today's
// analysis.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/assessment/quality_failures.hpp"
#include "domain/stacking/stacking_fixture.hpp"
#include "domain/stacking/stacking_plans.hpp"

namespace corvane::test {
namespace {

using namespace stacking_plans;

// The tests rely on the three groups this catalogue gives: index 0 is the undated Ha group, 1 the
// Ha line of the dated Duo lights and 2 their OIII line. preview() reads the catalogue afresh on
// each call, so a test can change rows or files and look at the preview again.
class StackingPlans : public StackingTest {
 protected:
  // Project "M 42": an undated block with one Ha light, and a dated block with three Duo lights
  // (the first kept for both lines, the second kept for Ha only, the third unjudged).
  void SetUp() override {
    StackingTest::SetUp();
    project_ = project({.name = "M 42"});
    // The dated block is created first, yet the preview is expected to list the undated one first,
    // so the order tested cannot come from creation order.
    dated_ = night_block(project_);
    undated_ = night_block(project_, std::nullopt);
    both_ = raw_light(dated_, "n1/both.fits", "2025-02-04T19:00:00+00:00", 300, "Duo");
    ha_only_ = raw_light(dated_, "n1/ha.fits", "2025-02-04T19:05:00+00:00", 120, "Duo");
    pending_ = raw_light(dated_, "n1/pending.fits", "2025-02-04T19:10:00+00:00", 60, "Duo");
    // Verdicts are given per line. pending_ and plain_ get none, so they are captured but not
    // assessed.
    keep(both_, {{"Ha", true}, {"OIII", true}});
    keep(ha_only_, {{"Ha", true}, {"OIII", false}});
    plain_ = raw_light(undated_, "n0/plain.fits", "2025-02-04T19:00:00+00:00", 300, "Ha");
  }
  StackingPreview preview() {
    auto p = build_preview(db(), project_);
    EXPECT_TRUE(p.has_value());
    return p ? *p : StackingPreview{};
  }
  int64_t project_ = 0, dated_ = 0, undated_ = 0, both_ = 0, ha_only_ = 0, pending_ = 0, plain_ = 0;
};

TEST_F(StackingPlans, PreviewGathersTheNightsLineByLine) {
  EXPECT_FALSE(build_preview(db(), 9999).has_value());
  const StackingPreview p = preview();
  EXPECT_EQ(p.project_name, "M 42");
  ASSERT_EQ(p.groups.size(), 3U);
  // The undated block comes first, then the dated block's lines in the retrospect's order.
  EXPECT_EQ(p.groups[0].key(), (SelectionKey{undated_, "Ha", "Ha"}));
  EXPECT_EQ(p.groups[1].key(), (SelectionKey{dated_, "Duo", "Ha"}));
  EXPECT_EQ(p.groups[2].key(), (SelectionKey{dated_, "Duo", "OIII"}));
  const PlanGroup& ha = p.groups[1];
  EXPECT_EQ(ha.night, NIGHT);
  // The three lists narrow step by step: captured, then with a verdict for this line, then kept.
  // What drops out at the first step is pending, at the second rejected.
  EXPECT_EQ(ha.captured_frame_ids, (std::vector<int64_t>{both_, ha_only_, pending_}));
  EXPECT_EQ(ha.assessed_frame_ids, (std::vector<int64_t>{both_, ha_only_}));
  EXPECT_EQ(ha.frame_ids, (std::vector<int64_t>{both_, ha_only_}));
  EXPECT_EQ(ha.pending_frame_ids(), std::vector<int64_t>{pending_});
  EXPECT_EQ(ha.seconds, 420.0);
  EXPECT_EQ(ha.window_mode, "model");
  EXPECT_EQ(ha.analysis_profile, "Night profile");
  EXPECT_EQ(p.groups[2].frame_ids, std::vector<int64_t>{both_});
  EXPECT_EQ(p.groups[2].rejected_frame_ids(), std::vector<int64_t>{ha_only_});

  // The dual-band light kept for both lines counts once.
  const SelectionSummary s = p.summary({p.groups[1].key(), p.groups[2].key()});
  EXPECT_EQ(s.nights, 1);
  EXPECT_EQ(s.line_groups, 2);
  // The groups keep 2 and 1 frames, but both_ is in both, so 2 distinct frames remain and the
  // seconds are 300 + 120 = 420, not 420 + 300 = 720.
  EXPECT_EQ(s.frames, 2);
  EXPECT_EQ(s.seconds, 420.0);
  EXPECT_EQ(s.rejected_frames, 1);  // kept for Ha, rejected for OIII: counts in both
  EXPECT_EQ(s.pending_frames, 1);
  EXPECT_EQ(s.unavailable_frames, 0);
}

// Frame ids in any order, repeated within and across groups, and the keys of no group: every
// count takes each frame once, and the seconds are those of the distinct kept frames.
TEST(StackingSummary, CountsEachFrameOnceWhateverTheOrder) {
  StackingPreview p;
  p.groups = {PlanGroup{.session_id = 7, .filter_name = "Duo", .line = "Ha",
                        .captured_frame_ids = {30, 10, 20, 40, 10}, .assessed_frame_ids = {20, 30, 10},
                        .frame_ids = {30, 10}, .manual_frame_ids = {30}},
              PlanGroup{.session_id = 7, .filter_name = "Duo", .line = "OIII",
                        .captured_frame_ids = {40, 30, 20, 10}, .assessed_frame_ids = {10, 30, 20},
                        .frame_ids = {20, 30}, .manual_frame_ids = {30, 30}},
              PlanGroup{.session_id = 3, .filter_name = "L", .line = "L",
                        .captured_frame_ids = {5, 6}, .assessed_frame_ids = {}, .frame_ids = {}}};
  // Pending is captured without assessed, here 40; rejected is assessed without kept, here 20. The
  // doubled 10 in the captured list changes neither.
  EXPECT_EQ(p.groups[0].pending_frame_ids(), std::vector<int64_t>{40});
  EXPECT_EQ(p.groups[0].rejected_frame_ids(), std::vector<int64_t>{20});
  p.frame_seconds = {{10, 60.0}, {20, 120.0}, {30, 300.0}};
  // Frame 20 is unavailable but counts only where it is kept: Ha rejects it, so that selection has
  // 0 unavailable frames, and adding OIII, which keeps it, makes it 1.
  p.unavailable_frame_ids = {20};
  const SelectionKey ha{7, "Duo", "Ha"}, oiii{7, "Duo", "OIII"}, lum{3, "L", "L"}, none{9, "X", "X"};
  // Ha alone keeps 10 and 30, giving 60 + 300 = 360 seconds. With OIII the kept frames are 10, 20
  // and 30 for 480 seconds, and the rejected ones are 20 from Ha and 10 from OIII. Adding the L
  // group brings a second session and the pending frames 5 and 6, so pending goes from 1 to 3,
  // while the key of no group adds nothing.
  const struct {
    SelectionKeys keys;
    SelectionSummary expected;
  } cases[] = {
      {{ha}, {.nights = 1, .line_groups = 1, .frames = 2, .seconds = 360.0, .rejected_frames = 1,
              .pending_frames = 1, .manual_frames = 1}},
      {{ha, oiii}, {.nights = 1, .line_groups = 2, .frames = 3, .seconds = 480.0, .rejected_frames = 2,
                    .pending_frames = 1, .manual_frames = 1, .unavailable_frames = 1}},
      {{ha, oiii, lum, none}, {.nights = 2, .line_groups = 3, .frames = 3, .seconds = 480.0, .rejected_frames = 2,
                               .pending_frames = 3, .manual_frames = 1, .unavailable_frames = 1}},
      {{none}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(p.summary(c.keys), c.expected);
}

TEST_F(StackingPlans, InactiveLinesAreChoosableButNotChosenByDefault) {
  const int64_t other = project({.name = "IC 434"});
  const Json config{{"lines", Json{{"Ha", Json{{"enabled", true}}}, {"OIII", Json{{"enabled", false}}}}}};
  const int64_t b = night_block(other, std::string(NIGHT), config);
  const int64_t f = raw_light(b, "n2/a.fits", "2025-02-04T19:00:00+00:00", 300, "Duo");
  keep(f, {{"Ha", true}, {"OIII", true}});
  const auto p = build_preview(db(), other);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->groups.size(), 2U);
  // A disabled line still forms a group; it is merely left out of default_keys().
  EXPECT_FALSE(p->groups[1].active);
  EXPECT_EQ(p->default_keys(), SelectionKeys{p->groups[0].key()});
  // Saving takes the keys as given and does not ask for an active line, so a choice made by hand
  // reaches the stored record.
  const StoredPlan saved = save(db(), other, "OIII only", *p, {p->groups[1].key()});
  EXPECT_EQ(keys_from_record(saved.selection), SelectionKeys{p->groups[1].key()});
}

TEST_F(StackingPlans, UnreachableAndDeletedFramesCountAsUnavailableAndStillSave) {
  // One frame loses its file and keeps its row, the other loses its row. Only the first can be
  // reported as unavailable, since the second is gone from the groups altogether.
  fs::remove(raw() / "n1/ha.fits");
  db().exec("DELETE FROM frame WHERE id = ?", {plain_});
  const StackingPreview p = preview();
  EXPECT_EQ(p.unavailable_frame_ids, (std::set<int64_t>{ha_only_}));  // the deleted frame is in no group now
  const StoredPlan plan = save(db(), project_, "All", p, p.default_keys());
  EXPECT_EQ(p.summary(p.default_keys()).unavailable_frames, 1);
  EXPECT_EQ(plan.name, "All");

  // A volume without a known mount makes every kept frame unavailable, and none is probed.
  db().exec("UPDATE storage_location SET last_known_mount = NULL");
  // both_ still has its file on disk and is reported all the same, which shows that the missing
  // mount decides. pending_ is not in the set because no line keeps it.
  EXPECT_EQ(preview().unavailable_frame_ids, (std::set<int64_t>{both_, ha_only_}));
}

TEST_F(StackingPlans, AKeptFrameWhosePixelsCannotBeReadIsNotReadyForStacking) {
  quality_failures::save(db(), {{ha_only_, *quality_failures::failure_of(db(), ha_only_, "OSError: image larger than "
                                                                                             "its file")}});
  const StackingPreview p = preview();
  const PlanGroup& ha = p.groups[1];
  // The unreadable frame moves from kept to rejected and takes its 120 seconds along, leaving 300.
  EXPECT_EQ(ha.frame_ids, std::vector<int64_t>{both_});
  EXPECT_EQ(ha.seconds, 300.0);
  EXPECT_EQ(ha.rejected_frame_ids(), std::vector<int64_t>{ha_only_});
  EXPECT_EQ(p.summary({ha.key()}).frames, 1);
  EXPECT_EQ(retrospect::retrospect(db(), dated_)->stacking_ready_frames, 1);
  EXPECT_EQ(retrospect::retrospect(db(), dated_)->stacking_ready_seconds, 300.0);

  // A rescan found the file changed: the old failure no longer speaks for it.
  db().exec("UPDATE frame SET file_size_bytes = file_size_bytes + 1 WHERE id = ?", {ha_only_});
  // The verdict was in store all along, so the frame is kept again without a new call to keep().
  EXPECT_EQ(preview().groups[1].frame_ids, (std::vector<int64_t>{both_, ha_only_}));
  EXPECT_EQ(retrospect::retrospect(db(), dated_)->stacking_ready_frames, 2);
}

TEST_F(StackingPlans, SaveRefusesAndStoresNothing) {
  const StackingPreview p = preview();
  const SelectionKeys oiii_only{p.groups[2].key()};
  StackingPreview foreign = p;
  foreign.project_id = project_ + 1;
  // Selecting just the OIII group of this copy gives a group that exists but has no kept frame,
  // which is a different refusal from a selection without groups.
  StackingPreview empty_group = p;
  empty_group.groups[2].frame_ids.clear();
  // The key with session 999 matches no group and is refused with the same text as an empty
  // selection. The cases point to the previews above, which therefore have to outlive the loop.
  const struct {
    const char* name;
    const StackingPreview* preview;
    SelectionKeys keys;
    const char* error;
  } cases[] = {
      {"   \t ", &p, p.default_keys(), "a stacking plan needs a name"},
      {"Final", &p, {}, "a stacking plan needs at least one line group"},
      {"Final", &p, {{999, "Duo", "Ha"}}, "a stacking plan needs at least one line group"},
      {"Final", &empty_group, oiii_only, "a stacking plan needs at least one stacking-ready frame"},
      {"Final", &foreign, p.default_keys(), "the preview belongs to another project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      save(db(), project_, c.name, *c.preview, c.keys);
      ADD_FAILURE() << "saved";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  EXPECT_TRUE(plans(db(), project_).empty());
}

TEST_F(StackingPlans, NamesAreCleanedAndUniquePerProject) {
  const StackingPreview p = preview();
  // Outer blanks are trimmed and inner runs become one blank, while the letter case is kept as
  // typed.
  const StoredPlan first = save(db(), project_, "  Final   Ha ", p, p.default_keys());
  EXPECT_EQ(first.name, "Final Ha");
  EXPECT_EQ(first.created_at, first.updated_at);
  try {
    save(db(), project_, "final ha", p, p.default_keys());
    ADD_FAILURE() << "saved twice";
  } catch (const DuplicatePlanName& e) {
    EXPECT_EQ(std::string(e.what()), "final ha");
  }
  // Updating the plan itself under a re-cased name is fine; created_at stays.
  const StoredPlan renamed = save(db(), project_, "FINAL ha", p, p.default_keys(), first.id);
  EXPECT_EQ(renamed.id, first.id);
  EXPECT_EQ(renamed.name, "FINAL ha");
  EXPECT_EQ(renamed.created_at, first.created_at);
  // Another project may use the name; its plan is unknown here.
  const int64_t other = project({.name = "Other"});
  const int64_t b = night_block(other);
  keep(raw_light(b, "o/a.fits", "2025-02-04T19:00:00+00:00", 300, "Ha"), {{"Ha", true}});
  const auto q = build_preview(db(), other);
  const StoredPlan foreign = save(db(), other, "final ha", *q, q->default_keys());
  // The id exists but belongs to the other project, and the error is the one for an unknown plan:
  // an id only counts together with its project.
  try {
    save(db(), project_, "x", p, p.default_keys(), foreign.id);
    ADD_FAILURE() << "updated a foreign plan";
  } catch (const UnknownPlan& e) {
    EXPECT_EQ(std::string(e.what()), "unknown stacking plan " + std::to_string(foreign.id));
  }
  delete_plan(db(), project_, foreign.id);  // foreign: nothing happens
  EXPECT_EQ(get(db(), other, foreign.id), foreign);
  EXPECT_FALSE(get(db(), project_, foreign.id).has_value());
  save(db(), project_, "Another", p, p.default_keys());
  ASSERT_EQ(plans(db(), project_).size(), 2U);
  EXPECT_EQ(plans(db(), project_)[0].name, "Another");
  delete_plan(db(), project_, first.id);
  EXPECT_EQ(plans(db(), project_).size(), 1U);
}

TEST_F(StackingPlans, ASecondConnectionSavingTheSameNameLoses) {
  const StackingPreview p = preview();
  // The fixture's rows are committed so that the second session, which has a connection of its
  // own, can see the project.
  db().commit();
  db::Session other(db().engine_ptr());
  save(db(), project_, "Final", p, p.default_keys());
  db().commit();
  try {
    save(other, project_, "FINAL", p, p.default_keys());
    ADD_FAILURE() << "saved twice";
  } catch (const DuplicatePlanName& e) {
    // The request was for "FINAL" but the message reads "final": the exception carries the name in
    // lower case, not as it was typed.
    EXPECT_EQ(std::string(e.what()), "final");
  }
  other.rollback();
  EXPECT_EQ(plans(db(), project_).size(), 1U);
}

TEST_F(StackingPlans, SelectionRecordKeepsItsKeyOrder) {
  const StackingPreview p = preview();
  const Json record = selection_record(p, {p.groups[1].key()});
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  // The expected order is not alphabetical, so a JSON type that sorts its keys would fail here.
  // Code that changes the stored record has to keep this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "project_id", "groups"}));
  keys.clear();
  for (const auto& [key, value] : record["groups"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "night", "filter", "line", "captured_frame_ids",
                                            "assessed_frame_ids", "frame_ids", "manual_frame_ids", "seconds",
                                            "analysis_profile", "aggregate", "min_coverage", "window_mode",
                                            "configured_intervals"}));
  // Entries that are not objects are skipped and a missing list reads as empty.
  Json odd = record;
  odd["groups"].push_back(5);
  odd["groups"].push_back(Json{{"session_id", "12"}, {"filter", "Duo"}});
  // The second odd entry is an object but has no line and a text session id; it gives no key
  // either, so only the original group's key comes back.
  EXPECT_EQ(keys_from_record(odd), SelectionKeys{p.groups[1].key()});
  EXPECT_TRUE(keys_from_record(Json{{"version", 1}}).empty());
  EXPECT_TRUE(keys_from_record(Json::array()).empty());
}

TEST_F(StackingPlans, SnapshotFollowsVerdictsAndFramesButNotExposuresOrNights) {
  const StackingPreview p = preview();
  const SelectionKeys keys = p.default_keys();
  const Json stored = save(db(), project_, "Final", p, keys).selection;
  EXPECT_TRUE(matches_snapshot(stored, preview(), keys));

  // The record stores both seconds and night, yet neither takes part in the comparison.
  db().exec("UPDATE frame SET exposure_seconds = 42 WHERE id = ?", {both_});
  db().exec("UPDATE session SET session_date = '2025-02-05' WHERE id = ?", {dated_});
  EXPECT_TRUE(matches_snapshot(stored, preview(), keys)) << "exposure or night changes";
  // The night is put back so that the checks below change one thing at a time; the new exposure
  // may stay, as it does not matter to the match.
  db().exec("UPDATE session SET session_date = ? WHERE id = ?", {std::string(NIGHT), dated_});

  // The frame was assessed before and is assessed now; only its place among the kept Ha frames is
  // lost, and that is enough to break the match.
  keep(ha_only_, {{"Ha", false}, {"OIII", false}});
  EXPECT_FALSE(matches_snapshot(stored, preview(), keys)) << "a verdict changed";
  // Returning to the earlier verdict matches again, so the content is compared and not whether
  // something was edited in between.
  keep(ha_only_, {{"Ha", true}, {"OIII", false}});
  EXPECT_TRUE(matches_snapshot(stored, preview(), keys));

  raw_light(dated_, "n1/new.fits", "2025-02-04T19:20:00+00:00", 60, "Duo");
  EXPECT_FALSE(matches_snapshot(stored, preview(), keys)) << "a frame was added";
}

TEST_F(StackingPlans, ARemovedSessionStillYieldsItsKeyAndStopsMatching) {
  const StackingPreview p = preview();
  const SelectionKeys keys = p.default_keys();
  const Json stored = save(db(), project_, "Final", p, keys).selection;
  db().exec("DELETE FROM frame WHERE session_id = ?", {undated_});
  db().exec("DELETE FROM session WHERE id = ?", {undated_});
  EXPECT_TRUE(keys_from_record(stored).contains(SelectionKey{undated_, "Ha", "Ha"}));
  const StackingPreview now = preview();
  EXPECT_FALSE(matches_snapshot(stored, now, keys_from_record(stored)));
  // A key without a group today is passed over and not raised as an error, so a caller can hand in
  // the keys of an old record as they are.
  EXPECT_EQ(now.selected_groups({{undated_, "Ha", "Ha"}}).size(), 0U);
}

TEST_F(StackingPlans, OddStoredRecordsCompareWithoutFailing) {
  const StackingPreview p = preview();
  const SelectionKeys keys = p.default_keys();
  const Json good = selection_record(p, keys);
  // Reordered groups still match; ids in another order do not.
  Json reversed = good;
  std::reverse(reversed["groups"].begin(), reversed["groups"].end());
  EXPECT_TRUE(matches_snapshot(reversed, p, keys));
  Json swapped = good;
  // Index 1 is the dated Ha group with two kept frames, so reversing really changes the list; the
  // OIII group has one frame and would look the same.
  std::reverse(swapped["groups"][1]["frame_ids"].begin(), swapped["groups"][1]["frame_ids"].end());
  EXPECT_FALSE(matches_snapshot(swapped, p, keys));
  // Text session ids, missing lines, non-objects and mixed types: compared, never raised.
  Json odd = good;
  odd["groups"][0]["session_id"] = std::to_string(undated_);
  odd["groups"][1].erase("line");
  odd["groups"].push_back("text");
  odd["groups"].push_back(Json{{"session_id", true}, {"filter", 3}, {"line", Json::array()}});
  EXPECT_FALSE(matches_snapshot(odd, p, keys));
  EXPECT_FALSE(matches_snapshot(Json("not an object"), p, keys));
  // Nothing stored and nothing chosen agree, so an empty object matches an empty selection.
  EXPECT_TRUE(matches_snapshot(Json::object(), p, {}));
}

}  // namespace
}  // namespace corvane::test
