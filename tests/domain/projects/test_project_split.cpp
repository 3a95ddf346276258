/*
 * Checks both ways of separating a project: taking a recorded merge back and splitting chosen
 * nights off. plan() describes the outcome with its blockers and notes, and separate() carries it
 * out or throws SplitRefused with the same blocker keys. Merges made through project_merge leave a
 * record in the receiving project, recorded() lists these with the latest first, and a take-back
 * uses one up. The tests compare plan, result and database rows, and the last one interleaves
 * session merges with a project merge, where the order of undoing matters.
 */
#include <gtest/gtest.h>

#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_undo.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/project_split.hpp"
#include "domain/projects/restructuring_fixture.hpp"

using namespace corvane;
using namespace corvane::project_split;

namespace {

using Keys = std::vector<std::string>;
using Ids = std::vector<int64_t>;

// Holds two projects for the tests: Andromeda as the receiver and M 31 as the one that is merged
// into it or split. Short helpers build plans for the two modes.
class ProjectSplit : public test::RestructuringTest {
 protected:
  // The receiver gets a night and a light of its own, so that a take-back always has something
  // that must stay. The source carries an early creation time, because later tests depend on
  // whether it is older than the merge.
  void SetUp() override {
    RestructuringTest::SetUp();
    target_ = named("Andromeda");
    light(night(target_, "2024-01-05"), "Andromeda");
    source_ = named("M 31", "2024-02-01T00:00:00+00:00");
    first_ = night(source_, "2024-03-10");
    second_ = night(source_, "2024-03-11");
    alias("M 31", source_);
  }
  // Gives the id of the latest record. The project must already have one, since front() needs a
  // list that is not empty.
  int64_t record_into(int64_t project) { return recorded(db(), project).front().record_id; }
  // The record is optional so that a test can also ask for a take-back without naming one.
  SplitPlan undo_plan(int64_t project, std::optional<int64_t> record) {
    return plan(db(), project, {.mode = "undo", .record_id = record});
  }
  SplitPlan split_plan(int64_t project, Ids sessions, std::string name) {
    return plan(db(), project, {.mode = "split", .session_ids = std::move(sessions), .name = std::move(name)});
  }

  int64_t target_ = 0, source_ = 0, first_ = 0, second_ = 0;
};

// ---- Taking a merge back ---------------------------------------------------------------------------

TEST_F(ProjectSplit, AWholeProjectMergeIsTakenBackIntoANewRowOfTheSourcesName) {
  const int64_t l1 = light(first_, "M 31");
  const int64_t l2 = light(second_, "M 31");
  // Calibration frames are stored with their block but without a project, so this dark shows what
  // neither the merge nor the take-back may touch.
  const int64_t dark = typed(first_, "dark", std::nullopt);
  const int64_t loose = frame({.project_id = source_, .frame_type = "light", .object = "M 31"});
  const int64_t out = artifact(source_);
  // Both projects have a Ha filter goal. The merge drops the source's one as a duplicate, so
  // afterwards it exists only in the record, while the OIII goal moves over.
  goal(target_, "filter", "Ha", 3600);
  goal(source_, "filter", "Ha", 1800, 12);
  goal(source_, "signal", "OIII", 7200);
  // Two plans of the same name force the merge to rename the source's one to "Deep (M 31)".
  stacking_plan(target_, "Deep");
  stacking_plan(source_, "Deep");
  // These values belong to the project row that the merge removes, so they can only come back from
  // what was recorded.
  db().exec("UPDATE project SET rating = 4, notes = 'windy', status = 'paused', common_name = 'Andromeda Galaxy'"
            " WHERE id = ?",
            {source_});
  // An earlier merge into the source. Its record travels along to the target and has to return
  // with the source.
  const int64_t older = project_merge({.target_id = source_, .source_name = "M31", .record = Json{{"source_id", 55}},
                                       .merged_at = "2024-02-02T00:00:00+00:00"});
  project_merge::merge(db(), source_, target_);

  const auto listed = recorded(db(), target_);
  ASSERT_EQ(listed.size(), 2u);  // the carried record and this merge
  const MergeRecord& latest = listed.front();
  EXPECT_NE(latest.record_id, older);
  EXPECT_EQ(latest.source_name, "M 31");
  EXPECT_TRUE(latest.whole_project && latest.source_removed);
  EXPECT_EQ(latest.sessions, 2);
  EXPECT_EQ(latest.recorded_sessions, 2);
  EXPECT_TRUE(latest.complete());

  const SplitPlan p = undo_plan(target_, latest.record_id);
  EXPECT_EQ(p.blockers, Keys{});
  EXPECT_EQ(p.notes, (Keys{"project_restored", "aliases_follow"}));
  EXPECT_EQ(p.name, "M 31");
  EXPECT_TRUE(p.creates_project);
  EXPECT_EQ(p.sessions.size(), 2u);
  EXPECT_EQ(p.frames, 3);  // both lights and the loose one; the dark never left the pool
  EXPECT_EQ(p.artifacts, 1);
  EXPECT_EQ(p.aliases_moved, Keys{"M 31"});
  EXPECT_EQ(p.plans, 1);
  EXPECT_EQ(p.goals, 2);  // the goal that moved and the one dropped as a duplicate
  // Andromeda's own night from the setup is what remains.
  EXPECT_EQ(p.remaining_sessions, 1);

  const SplitResult r = separate(db(), target_, {.mode = "undo", .record_id = latest.record_id});
  EXPECT_EQ(r.mode, "undo");
  EXPECT_EQ(r.project_id, target_);
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.separated_name, "M 31");
  EXPECT_EQ(r.sessions, 2);
  EXPECT_EQ(r.frames, 3);
  EXPECT_EQ(r.artifacts, 1);

  const int64_t back = r.separated_id;
  // The restored project is a new row, so it is looked up by the id in the result and not by
  // source_.
  const auto restored = db::get<db::Project>(db(), back);
  EXPECT_EQ(restored->rating, 4);
  EXPECT_EQ(restored->notes, "windy");
  EXPECT_EQ(restored->status, "paused");
  EXPECT_EQ(restored->common_name, "Andromeda Galaxy");
  for (int64_t f : {l1, l2, loose}) EXPECT_EQ(project_of_frame(f), back) << f;
  // The dark's block goes back to the restored project, but the frame itself still belongs to
  // none.
  EXPECT_FALSE(project_of_frame(dark));
  EXPECT_EQ(project_of_block(first_), back);
  EXPECT_EQ(project_of_alias("M 31"), back);
  EXPECT_EQ(db().query_one("SELECT project_id FROM pipeline_artifact WHERE id = ?", {out})->integer(0), back);
  EXPECT_EQ(goals_of(back), (Keys{"filter:Ha", "signal:OIII"}));
  EXPECT_EQ(goals_of(target_), Keys{"filter:Ha"});
  // The plan keeps the name the merge gave it; the take-back does not rename it to "Deep" again.
  EXPECT_EQ(plan_names_of(back), Keys{"Deep (M 31)"});
  EXPECT_EQ(plan_names_of(target_), Keys{"Deep"});
  // The record is gone; the earlier merge into the source went back with it.
  EXPECT_EQ(recorded(db(), target_), std::vector<MergeRecord>{});
  EXPECT_EQ(recorded(db(), back).size(), 1u);
  EXPECT_EQ(recorded(db(), back).front().record_id, older);
}

TEST_F(ProjectSplit, TheSourceIsReusedOnlyWhenItIsStillTheSameProject) {
  light(first_, "M 31");
  light(second_, "M 31 b");
  // Each case merges all nights or only the second, then changes something before planning. What
  // counts is whether the source still exists as the same project; a matching id and name are not
  // enough when the creation time is later than the merge. In that case a new row is needed, and
  // the name in use blocks it.
  const struct {
    const char* what;
    bool whole;
    std::function<void()> afterwards;
    Keys blockers, notes;
  } cases[] = {
      {"a removed source whose name is free", true, [] {}, {}, {"project_restored", "aliases_follow"}},
      {"a removed source whose name is in use", true,
       [this] { named("M 31"); }, {"name_taken"}, {"project_restored", "aliases_follow"}},
      {"a removed source whose id and name came back", true,
       [this] { project({.id = source_, .name = "M 31", .created_at = "2030-01-01T00:00:00+00:00"}); },
       {"name_taken"}, {"project_restored", "aliases_follow"}},
      {"a partial merge whose source exists", false, [] {}, {}, {"project_reused", "aliases_follow"}},
      {"a partial merge whose source was made anew", false,
       [this] { db().exec("UPDATE project SET created_at = '2030-01-01T00:00:00+00:00' WHERE id = ?", {source_}); },
       {"name_taken"}, {"project_restored", "aliases_follow"}},
  };
  for (const auto& c : cases) {
    // Every case merges the same source, and the check after the loop does so once more, so no
    // case may leave its changes behind.
    isolated([&] {
      alias("M 31 b", source_);
      // Without session ids the whole project is merged and its row removed; with only the second
      // night the source stays in place.
      project_merge::merge(db(), source_, target_, {.session_ids = c.whole ? std::nullopt : std::optional(Ids{second_})});
      c.afterwards();
      const SplitPlan p = undo_plan(target_, record_into(target_));
      EXPECT_EQ(p.blockers, c.blockers) << c.what;
      EXPECT_EQ(p.notes, c.notes) << c.what;
      // The first note and creates_project must agree: a restored project is always a new row, a
      // reused one never is.
      EXPECT_EQ(p.creates_project, c.notes.front() == "project_restored") << c.what;
    });
  }

  // A partial merge goes back into the source it came from.
  alias("M 31 b", source_);
  project_merge::merge(db(), source_, target_, {.session_ids = Ids{second_}});
  const SplitResult r = undo(db(), target_, record_into(target_));
  EXPECT_FALSE(r.created);
  EXPECT_EQ(r.separated_id, source_);
  EXPECT_EQ(project_of_block(second_), source_);
  EXPECT_EQ(project_of_alias("M 31 b"), source_);
}

TEST_F(ProjectSplit, WhatLeftSinceTheMergeStaysWhereItIs) {
  light(first_, "M 31");
  light(second_, "M 31");
  project_merge::merge(db(), source_, target_);
  // Taken before the nights leave, because the same record is planned against twice in different
  // states.
  const int64_t record = record_into(target_);

  // One of the two nights is split off afterwards: the take-back returns the other.
  split(db(), target_, {second_}, "Second night");
  const auto listed = recorded(db(), target_).front();
  // Counts the nights of the record that are still here, 1 of the 2 recorded, which is why the
  // record is no longer complete.
  EXPECT_EQ(listed.sessions, 1);
  EXPECT_EQ(listed.recorded_sessions, 2);
  EXPECT_FALSE(listed.complete());
  const SplitPlan partly = undo_plan(target_, record);
  EXPECT_EQ(partly.blockers, Keys{});
  EXPECT_EQ(partly.notes, (Keys{"project_restored", "partly_gone", "aliases_follow"}));

  // With every night gone and nothing else of the merge left here, there is nothing to take back.
  split(db(), target_, {first_}, "First night");
  // An alias still filed here would be something to give back, so it is moved away by hand to
  // leave the record with nothing.
  db().exec("UPDATE object_alias SET project_id = ? WHERE raw_object = 'M 31'", {*project_named("First night")});
  EXPECT_EQ(recorded(db(), target_).front().sessions, 0);
  EXPECT_EQ(undo_plan(target_, record).blockers, Keys{"nothing_recorded"});
}

TEST_F(ProjectSplit, ReturningPlansAndGoalsMakeRoomForWhatTheDestinationHolds) {
  // A partial merge recorded before stamps were kept, into this project, of a source that
  // still exists and is older than the merge.
  const int64_t source = source_;
  // The source already holds "X" and "x (2)", so a returning "X" has to skip both names, the
  // second despite its different case.
  stacking_plan(source, "X");
  stacking_plan(source, "x (2)");
  goal(source, "filter", "Ha", 600);
  const int64_t back_plan = stacking_plan(target_, "X");
  const int64_t second_plan = stacking_plan(target_, "Wide");
  // "HA" collides with the source's own "Ha" goal because labels are compared in normalized form;
  // "SII" is free to return.
  const int64_t moved_goal = goal(target_, "filter", "HA", 900);
  const int64_t free_goal = goal(target_, "signal", "SII", 900);
  // The record is written by hand to control its contents: two plans, two moved goals, and two
  // dropped goals beside an entry that is not a goal at all and must be passed over.
  const int64_t record = project_merge(
      {.target_id = target_,
       .source_name = "M 31",
       .whole_project = false,
       .source_removed = false,
       .record = Json{{"source_id", source},
                      {"plan_ids", {back_plan, second_plan}},
                      {"goal_ids", {moved_goal, free_goal}},
                      {"dropped_goals", Json::array({Json{{"kind", "filter"}, {"label", "ha"}, {"normalized_label", "ha"},
                                                          {"target_seconds", 60.0}},
                                                     Json{{"kind", "signal"}, {"label", "OIII"},
                                                          {"normalized_label", "oiii"}, {"target_frames", 30}},
                                                     "not a goal"})}},
       .merged_at = "2024-06-01T00:00:00+00:00"});

  const SplitPlan p = undo_plan(target_, record);
  EXPECT_EQ(p.blockers, Keys{});
  EXPECT_EQ(p.notes, Keys{"project_reused"});
  EXPECT_EQ(p.plans, 2);
  // The plan counts the two moved and the two readable dropped goals. Collisions are only settled
  // when the take-back is carried out, so fewer than four arrive.
  EXPECT_EQ(p.goals, 4);

  undo(db(), target_, record);
  EXPECT_EQ(plan_names_of(source), (Keys{"Wide", "X", "X (3)", "x (2)"}));
  // The normalized name has to follow the new name, or later comparisons would still see the old
  // one.
  EXPECT_EQ(db().query_one("SELECT normalized_name FROM stacking_plan WHERE id = ?", {back_plan})->text(0), "x (3)");
  // The destination's own Ha goal stands; the recorded one stays here, the dropped one is not
  // written again; the others arrive.
  EXPECT_EQ(goals_of(source), (Keys{"filter:Ha", "signal:OIII", "signal:SII"}));
  EXPECT_EQ(goals_of(target_), Keys{"filter:HA"});
  const auto oiii = db().query_one("SELECT target_seconds, target_frames FROM capture_goal WHERE label = 'OIII'");
  // The dropped goal gave only a number of frames, so its missing seconds are written as 0.
  EXPECT_EQ(oiii->real(0), 0.0);
  EXPECT_EQ(oiii->integer(1), 30);
}

TEST_F(ProjectSplit, ADamagedRecordOffersNothingInsteadOfFailing) {
  light(first_, "M 31");
  const int64_t record = project_merge({.target_id = target_, .source_name = "Gone", .record = Json::object(), .merged_at = "2024-06-01T00:00:00+00:00"});
  // The fixture helper takes a JSON value, so the broken text is written over it in a second step.
  // The record must still be listed, but with no nights.
  db().exec("UPDATE project_merge SET record = ? WHERE id = ?", {std::string("{not json"), record});
  const auto listed = recorded(db(), target_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].recorded_sessions, 0);
  EXPECT_EQ(undo_plan(target_, record).blockers, Keys{"nothing_recorded"});
}

TEST_F(ProjectSplit, RefusalsCarryTheirKeysAndChangeNothing) {
  // A real record, but one that belongs to the source. It shows that a record is only found
  // through its own project, and that an unknown project is reported before the record is looked
  // at.
  const int64_t elsewhere = project_merge({.target_id = source_, .source_name = "Other", .record = Json::object(), .merged_at = "2024-06-01T00:00:00+00:00"});
  const struct {
    const char* what;
    int64_t project;
    Options options;
    Keys blockers;
  } cases[] = {
      {"undo without a record", target_, {.mode = "undo"}, {"unknown_record"}},
      {"a record of another project", target_, {.mode = "undo", .record_id = elsewhere}, {"unknown_record"}},
      {"an unknown record", target_, {.mode = "undo", .record_id = 999}, {"unknown_record"}},
      {"an unknown project", 999, {.mode = "undo", .record_id = elsewhere}, {"unknown_project"}},
      {"an unknown project to split", 999, {.mode = "split", .session_ids = {first_}, .name = "X"}, {"unknown_project"}},
      {"another mode", source_, {.mode = "merge"}, {"mode_unavailable"}},
  };
  // The whole content is kept as text, so any write made by a refused call shows up in the
  // comparison at the end.
  const std::string before = dump();
  for (const auto& c : cases) {
    const SplitPlan p = plan(db(), c.project, c.options);
    EXPECT_EQ(p.blockers, c.blockers) << c.what;
    // The plan and the refusal must name the same keys; a call that returns normally is a failure.
    try {
      separate(db(), c.project, c.options);
      ADD_FAILURE() << c.what << " went through";
    } catch (const SplitRefused& refused) {
      EXPECT_EQ(refused.blockers(), c.blockers) << c.what;
      EXPECT_EQ(refused.what(), join(c.blockers, ", ")) << c.what;
    }
  }
  // A refused plan still carries the name of the project it was asked about.
  EXPECT_EQ(plan(db(), source_, {.mode = "merge"}).project_name, "M 31");
  EXPECT_EQ(dump(), before);
  // With no keys to join, the message falls back to a fixed word.
  EXPECT_STREQ(SplitRefused({}).what(), "refused");
}

// ---- Splitting nights off ------------------------------------------------------------------------

TEST_F(ProjectSplit, SplitPlansNameTheirBlockersAndNotes) {
  light(first_, "M 31");
  light(second_, "M 31");
  // Only the first night has a calibration frame, so the note calibration_kept appears in just
  // those cases that select it.
  typed(first_, "bias", std::nullopt);
  const struct {
    const char* what;
    Ids sessions;
    std::string name;
    const char* stored;
    Keys blockers, notes;
  } cases[] = {
      {"one night", {first_}, "M 31 north", "M 31 north", {}, {"project_restored", "belongings_stay", "aliases_kept", "calibration_kept"}},
      {"every night", {first_, second_}, "X", "X", {"nothing_left"}, {"project_restored", "belongings_stay", "aliases_follow", "calibration_kept"}},
      {"no night", {777}, "X", "X", {"nothing_selected"}, {"project_restored", "belongings_stay", "aliases_kept"}},
      {"the project's own name", {second_}, "M 31", "M 31", {"name_taken"}, {"project_restored", "belongings_stay", "aliases_kept"}},
      {"another project's name", {second_}, "andromeda", "andromeda", {}, {"project_restored", "belongings_stay", "aliases_kept"}},
      {"blanks only", {second_}, "   ", "", {"empty_name"}, {"project_restored", "belongings_stay", "aliases_kept"}},
      {"a double blank", {second_}, "NGC  7000", "NGC 7000", {}, {"project_restored", "belongings_stay", "name_normalised", "aliases_kept"}},
      {"blanks at the ends", {second_}, "  NGC 7000 ", "NGC 7000", {}, {"project_restored", "belongings_stay", "aliases_kept"}},
      {"a catalogue spelling", {second_}, "ngc7000", "NGC 7000", {}, {"project_restored", "belongings_stay", "name_normalised", "aliases_kept"}},
  };
  // Blanks at the ends are trimmed silently, while collapsing a double blank or respelling
  // "ngc7000" as "NGC 7000" adds the note name_normalised. The plan carries the name as it would
  // be stored, even when it is blocked.
  for (const auto& c : cases) {
    const SplitPlan p = split_plan(source_, c.sessions, c.name);
    EXPECT_EQ(p.name, c.stored) << c.what;
    EXPECT_EQ(p.blockers, c.blockers) << c.what;
    EXPECT_EQ(p.notes, c.notes) << c.what;
    EXPECT_TRUE(p.creates_project) << c.what;
  }
  const SplitPlan one = split_plan(source_, {first_}, "M 31 north");
  EXPECT_EQ(one.frames, 1);
  // The bias frame is counted apart from the lights, so the one light of 300 s alone makes up the
  // seconds.
  EXPECT_EQ(one.pool_frames, 1);
  EXPECT_EQ(one.remaining_sessions, 1);
  EXPECT_EQ(one.lights(), 1);
  EXPECT_EQ(one.seconds(), 300.0);
}

TEST_F(ProjectSplit, ASplitMovesTheNightsTheirLightsAndTheNamesOnlyTheyCarry) {
  // This name occurs on the moving night only, so its alias moves too. "M 31" is also on the
  // staying night, and its alias stays although one light of that name leaves.
  const int64_t moving = light(first_, "M31 north");
  const int64_t shared = light(first_, "M 31");
  const int64_t staying = light(second_, "M 31");
  const int64_t bias = typed(first_, "bias", std::nullopt);
  alias("M31 north", source_);
  // Goals, plans and artifacts belong to the project and not to its nights, so a split leaves all
  // three behind.
  goal(source_, "filter", "Ha", 600);
  stacking_plan(source_, "Deep");
  artifact(source_);

  const SplitResult r = separate(db(), source_, {.mode = "split", .session_ids = {first_}, .name = "NGC  224"});
  // The double blank is collapsed before the name is stored, and the new project is found under
  // the stored form.
  EXPECT_EQ(r.separated_name, "NGC 224");
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.sessions, 1);
  EXPECT_EQ(r.frames, 2);
  EXPECT_EQ(r.artifacts, 0);
  const int64_t created = r.separated_id;
  EXPECT_EQ(project_named("NGC 224"), created);
  EXPECT_EQ(project_of_block(first_), created);
  EXPECT_EQ(project_of_frame(moving), created);
  EXPECT_EQ(project_of_frame(shared), created);
  EXPECT_EQ(project_of_frame(staying), source_);
  EXPECT_FALSE(project_of_frame(bias));
  EXPECT_EQ(project_of_alias("M31 north"), created);
  EXPECT_EQ(project_of_alias("M 31"), source_);
  EXPECT_EQ(goals_of(source_), Keys{"filter:Ha"});
  EXPECT_EQ(plan_names_of(source_), Keys{"Deep"});
  // A split is not a merge and leaves no record to take back.
  EXPECT_TRUE(recorded(db(), source_).empty());
  // The block remembers both projects it was filed under.
  const auto evidence = *db::get<db::ObservingSession>(db(), first_)->routing_context;
  EXPECT_EQ(evidence["project_contexts"].size(), 2u);
}

// ---- A whole history, taken back in order ----------------------------------------------------------

TEST_F(ProjectSplit, AChainOfMergesIsTakenBackInOrderAndTheScanFindsTheOldBlockAgain) {
  // Blocks 1 to 3 of project P, one night, one rig and filter, with focal lengths in one band.
  const int64_t p = named("NGC 7000", "2024-01-01T00:00:00+00:00");
  const int64_t q = named("North America", "2024-01-01T00:00:00+00:00");
  alias("NGC7000", p);
  alias("North America", q);
  const int64_t b1 = night(p, "2024-07-01", "Ha", 530.0);
  const int64_t b2 = night(p, "2024-07-01", "Ha", 535.0);
  const int64_t b3 = night(p, "2024-07-01", "Ha", 540.0);
  const int64_t own = night(q, "2024-07-01", "Ha", 540.0);
  for (int64_t b : {b1, b2, b3}) light(b, "NGC7000");
  light(own, "North America");
  // Gives every stored frame the same filter and rig, so that the lights agree with the blocks
  // about to be merged and with the frame scanned at the end.
  db().exec("UPDATE frame SET filter = 'Ha', instrument = 'ASI2600MM', telescope = 'RC8'");

  // The history runs b1 into b2, b2 into b3, the whole project into the other, and then that
  // project's own night into b3. Each batch id is kept, because the session merges are undone one
  // by one.
  const std::string first = session_merge::merge(db(), b2, {b1}).batch;
  const std::string second = session_merge::merge(db(), b3, {b2}).batch;
  project_merge::merge(db(), p, q);
  const int64_t record = record_into(q);
  const std::string third = session_merge::merge(db(), b3, {own}).batch;

  // b3 now also contains the night that belonged to North America from the start, so returning b3
  // would take that night along. The last session merge has to be undone first.
  EXPECT_EQ(undo_plan(q, record).blockers, Keys{"session_merge_dependency"});
  try {
    undo(db(), q, record);
    FAIL() << "the project merge was taken back under a session merge that depends on it";
  } catch (const SplitRefused& refused) {
    EXPECT_STREQ(refused.what(), "session_merge_dependency");
  }

  // Newest first: the third merge frees the foreign night, and the second brings b2 back.
  session_merge_undo::undo(db(), third);
  session_merge_undo::undo(db(), second);
  // b2 was already part of b3 when the projects were merged, so it reappears in the project that
  // holds b3 now.
  EXPECT_EQ(project_of_block(b2), q);
  const SplitPlan back = undo_plan(q, record);
  EXPECT_EQ(back.blockers, Keys{});
  Ids returning;
  for (const auto& s : back.sessions) returning.push_back(s.session_id);
  // b2 returns together with b3 although it did not exist as a block at the time of the project
  // merge. b1 is not listed because it is still inside b2.
  EXPECT_EQ(returning, (Ids{b2, b3}));

  const SplitResult r = undo(db(), q, record);
  EXPECT_TRUE(r.created);
  const int64_t again = r.separated_id;
  EXPECT_EQ(r.separated_name, "NGC 7000");
  EXPECT_EQ(project_of_block(b2), again);
  EXPECT_EQ(project_of_block(b3), again);
  EXPECT_EQ(project_of_block(own), q);
  EXPECT_EQ(project_of_alias("NGC7000"), again);

  // This runs after the project has been restored, so b1 must come back into the restored project
  // and not into the one that held it in between.
  session_merge_undo::undo(db(), first);
  ASSERT_TRUE(db::get<db::ObservingSession>(db(), b1));
  EXPECT_EQ(project_of_block(b1), again);

  // A new light of the same night, rig and filter. Its focal length of 530 is that of b1, while b2
  // and b3 have 535 and 540.
  grouping::FrameRecord shot{.object = "NGC7000",
                             .captured_at = "2024-07-01T23:00:00+00:00",
                             .instrument = "ASI2600MM",
                             .telescope = "RC8",
                             .focal_length_mm = 530.0,
                             .frame_type = "light",
                             .filter = "Ha"};
  // The frame is stored without a block or project, and its id is set before grouping so that
  // attach() can file that very row.
  shot.frame_id = frame({.frame_type = "light", .object = "NGC7000"});
  grouping::attach(db(), grouping::group_into_sessions(std::vector{shot}));
  const auto filed = *db::get<db::Frame>(db(), shot.frame_id);
  // Finding b1 and the restored project shows that the block and the alias are both usable for new
  // frames after the whole history was undone.
  EXPECT_EQ(filed.session_id, b1);
  EXPECT_EQ(filed.project_id, again);
}

}  // namespace
