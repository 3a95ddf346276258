/*
 * Checks how nights, or a whole project, pass from a source project into a target. The tests fill
 * the database through the fixture, compare what plan() reports (rows to move, rows kept back,
 * notes and blockers), then let merge() act on the same arguments. Afterwards they read back who
 * owns each row and load the provenance record that the merge stored. Leaving out the night list
 * selects the whole project, and the mosaic mode groups the two projects as panels without moving
 * nights. A request with blockers makes merge() throw MergeRefused carrying the same blockers.
 */
#include <gtest/gtest.h>

#include "domain/nights/merge_provenance.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/projects/project_merge.hpp"
#include "domain/projects/restructuring_fixture.hpp"

using namespace corvane;
using namespace corvane::project_merge;

namespace {

using Keys = std::vector<std::string>;
using Ids = std::vector<int64_t>;

// Every test starts with a target holding one night with one light, and a source holding two
// nights without frames. Tests add the source's lights themselves, because the object text on
// those lights decides which aliases may move.
class ProjectMerge : public test::RestructuringTest {
 protected:
  // The base SetUp has to run first, since the rows below are inserted through it. The source gets
  // a fixed creation time because the provenance record is later compared with exactly that value.
  void SetUp() override {
    RestructuringTest::SetUp();
    target_ = named("Andromeda");
    target_night_ = night(target_, "2024-01-05");
    light(target_night_, "Andromeda");
    alias("Andromeda", target_);
    source_ = named("M 31", "2024-02-01T00:00:00+00:00");
    first_ = night(source_, "2024-03-10");
    second_ = night(source_, "2024-03-11");
    alias("M 31", source_);
  }

  Json only_record() {
    const auto rows = merge_provenance::load_project_merges(db());
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Json() : merge_provenance::data(rows.front());
  }

  int64_t target_ = 0, target_night_ = 0, source_ = 0, first_ = 0, second_ = 0;
};

// Keeps the order of the moves, so comparing the result also checks how the nights are sorted.
std::vector<int64_t> ids_of(const std::vector<SessionMove>& moves) {
  Ids out;
  for (const auto& m : moves) out.push_back(m.session_id);
  return out;
}

// ---- Nights and their fields ---------------------------------------------------------------------

TEST_F(ProjectMerge, NightsListTheirLightsAndTheirDistanceFromTheTarget) {
  // There is no WHERE clause, so this has to run while the target's light is the only frame. Run
  // after the next lights, it would put them all at the same spot and every distance would become
  // zero.
  db().exec("UPDATE frame SET frame_ra_deg = 10.0, frame_dec_deg = 20.0");  // the target's light
  // The offset is in declination alone, so the expected distance needs no cosine term: 45/60
  // degree is 45 arcminutes, and the 5/60 further down is 5.
  light(first_, "M 31", 300, 10.0, 20.0 + 45.0 / 60.0);
  light(first_, "M 31", 120, 10.0, 20.0 + 45.0 / 60.0);
  // A dark in the night must not count as a light. The totals below stay at 2 lights and 300 + 120
  // = 420 seconds, but its presence causes the calibration_kept note.
  typed(first_, "dark", std::nullopt);
  light(second_, "M 31", 60, 10.0, 20.0 + 5.0 / 60.0);
  const int64_t undated = night(source_, std::nullopt);
  light(undated, "M 31");

  // Without a target there is nothing to measure from, so the separation stays empty even for
  // lights with a position. The undated night sorts ahead of the dated ones.
  const auto plain = sessions_of(db(), source_);
  EXPECT_EQ(ids_of(plain), (Ids{undated, first_, second_}));
  EXPECT_EQ(plain[1].lights, 2);
  EXPECT_EQ(plain[1].seconds, 420.0);
  EXPECT_EQ(plain[1].night, "2024-03-10");
  EXPECT_EQ(plain[1].filter_name, "L");
  EXPECT_EQ(plain[1].instrument, "ASI2600MM");
  EXPECT_FALSE(plain[1].separation_arcmin);

  const auto measured = sessions_of(db(), source_, target_);
  EXPECT_FALSE(measured[0].separation_arcmin);  // no light of it has a position
  EXPECT_NEAR(*measured[1].separation_arcmin, 45.0, 0.05);
  EXPECT_TRUE(measured[1].separate_field());
  EXPECT_NEAR(*measured[2].separation_arcmin, 5.0, 0.01);
  EXPECT_FALSE(measured[2].separate_field());

  // The limit itself still counts as the same field: 30.0 is not separate, 30.000001 is. An
  // unknown distance never marks a night as separate.
  const struct {
    std::optional<double> arcmin;
    bool separate;
  } limits[] = {{30.0, false}, {30.000001, true}, {29.9, false}, {std::nullopt, false}};
  for (const auto& c : limits)
    EXPECT_EQ((SessionMove{.separation_arcmin = c.arcmin}.separate_field()), c.separate) << c.arcmin.value_or(-1);

  // The first night lies 45 arcminutes away and holds a dark, so it earns two more notes than the
  // second, which is 5 arcminutes away and has lights only.
  EXPECT_EQ(plan(db(), source_, target_, {.session_ids = Ids{first_}}).notes,
            (Keys{"source_kept", "separate_fields", "aliases_split", "calibration_kept"}));
  EXPECT_EQ(plan(db(), source_, target_, {.session_ids = Ids{second_}}).notes, (Keys{"source_kept", "aliases_split"}));
}

TEST_F(ProjectMerge, BlockersNameWhatCannotBeMerged) {
  // This project has neither nights nor aliases, so a whole-project merge of it finds nothing to
  // move.
  const int64_t empty = named("Empty");
  const struct {
    const char* what;
    int64_t source, target;
    std::string mode;
    Keys blockers;
  } cases[] = {
      {"into itself", source_, source_, "merge", {"same_project"}},
      {"unknown source", 999, target_, "merge", {"unknown_source"}},
      {"unknown target", source_, 998, "merge", {"unknown_target"}},
      {"unknown mode", source_, target_, "fold", {"mode_unavailable"}},
      {"nothing to move", empty, target_, "merge", {"nothing_selected"}},
  };
  for (const auto& c : cases) {
    const MergePlan p = plan(db(), c.source, c.target, {.mode = c.mode});
    EXPECT_EQ(p.blockers, c.blockers) << c.what;
  }
  // An unknown source leaves its id at 0 and its name empty, yet the target is still looked up and
  // named.
  const MergePlan unknown = plan(db(), 999, target_);
  EXPECT_EQ(unknown.source_id, 0);
  EXPECT_EQ(unknown.source_name, "");
  EXPECT_EQ(unknown.target_name, "Andromeda");

  // Comparing a full dump from before and after shows that a refusal leaves no partial write
  // behind, not even a provenance row.
  const std::string before = dump();
  try {
    merge(db(), source_, source_);
    FAIL() << "a project was merged into itself";
  } catch (const MergeRefused& refused) {
    EXPECT_EQ(refused.blockers(), Keys{"same_project"});
    EXPECT_STREQ(refused.what(), "same_project");
  }
  EXPECT_EQ(dump(), before);
  // With no blockers to join, the exception still needs a readable text and falls back to a fixed
  // word.
  EXPECT_STREQ(MergeRefused({}).what(), "refused");
}

// An empty list is a choice of no night, never the whole project: a dialog with every night
// cleared must not remove the source.
TEST_F(ProjectMerge, AnEmptyNightListMovesNothing) {
  light(first_, "M 31");
  light(second_, "M 31");
  // The same empty list is refused for a different reason in each mode: a merge lacks nights,
  // while a mosaic accepts no night list at all.
  const struct {
    const char* what;
    std::string mode;
    Keys blockers;
  } cases[] = {
      {"merge", "merge", {"nothing_selected"}},
      {"mosaic", "mosaic", {"mosaic_needs_whole_project"}},
  };
  for (const auto& c : cases) {
    // Ids{} makes the optional hold an empty vector. Leaving session_ids out would select the
    // whole project instead.
    const MergePlan p = plan(db(), source_, target_, {.session_ids = Ids{}, .mode = c.mode});
    EXPECT_EQ(p.blockers, c.blockers) << c.what;
    EXPECT_FALSE(p.whole_project) << c.what;
    EXPECT_TRUE(p.sessions.empty()) << c.what;
    EXPECT_FALSE(p.source_removed) << c.what;

    const std::string before = dump();
    try {
      merge(db(), source_, target_, {.session_ids = Ids{}, .mode = c.mode});
      ADD_FAILURE() << c.what << ": an empty choice was carried out";
    } catch (const MergeRefused& refused) {
      EXPECT_EQ(refused.blockers(), c.blockers) << c.what;
    }
    EXPECT_EQ(dump(), before) << c.what;
  }
  // A source without nights: absent is still the whole (empty) project, a list still nothing.
  const int64_t empty = named("Empty");
  // The alias gives the nightless project something to hand over. Without one, the same merge is
  // blocked with nothing_selected, as the blocker table above shows.
  alias("Empty", empty);
  EXPECT_TRUE(plan(db(), empty, target_).possible());
  EXPECT_EQ(plan(db(), empty, target_, {.session_ids = Ids{}}).blockers, Keys{"nothing_selected"});
}

// ---- Some nights ------------------------------------------------------------------------------------

TEST_F(ProjectMerge, OneOfTwoNightsMovesAndTheSourceKeepsTheRest) {
  // The two nights carry different object texts, so each alias can be traced to the night whose
  // frames use it.
  const int64_t moving = light(first_, "M31 wide");
  const int64_t staying = light(second_, "M 31");
  alias("M31 wide", source_);
  // Goals, stacking plans and artifacts belong to the project and not to a night, so all three
  // have to stay with the source in a partial move.
  goal(source_, "filter", "Ha", 3600);
  stacking_plan(source_, "Deep");
  artifact(source_);

  // Night 777 does not belong to the source. It is dropped from the selection without becoming a
  // blocker.
  const MergePlan p = plan(db(), source_, target_, {.session_ids = Ids{first_, 777}});
  EXPECT_FALSE(p.whole_project);
  EXPECT_EQ(ids_of(p.sessions), Ids{first_});
  EXPECT_EQ(p.remaining_sessions, 1);
  EXPECT_EQ(p.frames, 1);
  EXPECT_EQ(p.artifacts, 0);
  EXPECT_EQ(p.plans_moved, 0);
  EXPECT_EQ(p.goals_moved, 0);
  // An alias follows only when no frame left behind carries its text. "M31 wide" appears in the
  // moving night alone, while "M 31" is still on the light that stays.
  EXPECT_EQ(p.aliases_moved, Keys{"M31 wide"});
  EXPECT_EQ(p.aliases_kept, Keys{"M 31"});
  EXPECT_EQ(p.notes, (Keys{"source_kept", "aliases_split"}));
  EXPECT_FALSE(p.source_removed);

  const MergeResult r = merge(db(), source_, target_, {.session_ids = Ids{first_}});
  EXPECT_EQ(r, (MergeResult{.mode = "merge", .target_id = target_, .target_name = "Andromeda", .source_name = "M 31",
                            .sessions = 1, .frames = 1, .artifacts = 0, .source_removed = false}));
  EXPECT_TRUE(project_exists(source_));
  EXPECT_EQ(project_of_block(first_), target_);
  EXPECT_EQ(project_of_frame(moving), target_);
  EXPECT_EQ(project_of_block(second_), source_);
  EXPECT_EQ(project_of_frame(staying), source_);
  EXPECT_EQ(project_of_alias("M31 wide"), target_);
  EXPECT_EQ(project_of_alias("M 31"), source_);
  EXPECT_EQ(goals_of(source_), Keys{"filter:Ha"});
  EXPECT_EQ(plan_names_of(source_), Keys{"Deep"});

  const auto rows = merge_provenance::load_project_merges(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].whole_project);
  EXPECT_FALSE(rows[0].source_removed);
  EXPECT_EQ(rows[0].target_id, target_);
  const Json record = merge_provenance::data(rows[0]);
  EXPECT_EQ(record["session_ids"], Json::array({first_}));
  // The light did move, but it is covered by its night's id. Only frames that move outside the
  // source's own nights are listed one by one.
  EXPECT_EQ(record["frame_ids"], Json::array());
  EXPECT_EQ(record["plan_ids"], Json::array());
  EXPECT_EQ(record["aliases"], Json::array({"M31 wide"}));
  EXPECT_EQ(record["source_records"], Json::object());
  // The moved night now carries routing evidence whose identity the record expects.
  const auto evidence = db::get<db::ObservingSession>(db(), first_)->routing_context;
  // The evidence is dereferenced next, so a missing value has to end the test here.
  ASSERT_TRUE(evidence);
  EXPECT_EQ(record["session_identities"][std::to_string(first_)], (*evidence)["identity"]);
}

TEST_F(ProjectMerge, AHeaderNameStaysWhileFramesLeftBehindCarryIt) {
  light(first_, "M 31");
  light(second_, "M 31");
  // Listing both nights must give the same outcome as giving no list, since nothing stays behind
  // in either case. With one night moved, the other still carries "M 31" and holds the alias back.
  const struct {
    const char* what;
    std::optional<Ids> nights;
    Keys moved, kept, notes;
  } cases[] = {
      {"one of two nights", Ids{first_}, {}, {"M 31"}, {"source_kept", "aliases_split"}},
      {"both nights by list", Ids{first_, second_}, {"M 31"}, {}, {"source_removed"}},
      {"the whole project", std::nullopt, {"M 31"}, {}, {"source_removed"}},
  };
  for (const auto& c : cases) {
    const MergePlan p = plan(db(), source_, target_, {.session_ids = c.nights});
    EXPECT_EQ(p.aliases_moved, c.moved) << c.what;
    EXPECT_EQ(p.aliases_kept, c.kept) << c.what;
    EXPECT_EQ(p.notes, c.notes) << c.what;
    // In this table the alias moves exactly when the whole project does, so the size of the moved
    // list doubles as the expected flag.
    EXPECT_EQ(p.whole_project, c.moved.size() == 1) << c.what;
  }
  // A loose frame of the source carrying the text keeps it back as well.
  frame({.project_id = source_, .frame_type = "light", .object = "M 31"});
  // Both nights are leaving, but the loose frame belongs to neither of them, so it stays with the
  // source and keeps the name there.
  const AliasSplit split = alias_split(db(), source_, {first_, second_}, false);
  EXPECT_EQ(split.kept, Keys{"M 31"});
}

// ---- The whole project -------------------------------------------------------------------------------

TEST_F(ProjectMerge, AWholeProjectMovesWithEverythingItOwnsAndItsRowGoes) {
  const int64_t l1 = light(first_, "M 31");
  const int64_t l2 = light(second_, "M 31");
  // The dark has no project of its own. It stays that way after the merge and is not part of the
  // frame count, although its night moves.
  const int64_t dark = typed(first_, "dark", std::nullopt);
  const int64_t loose = frame({.project_id = source_, .frame_type = "light", .object = "M 31"});
  // A flat that inherited the source's project while filed in a night of the target.
  const int64_t stray_flat = typed(target_night_, "flat", source_);
  const int64_t out = artifact(source_);
  // The target has no signal goal for OIII, so this goal changes owner and keeps its row.
  const int64_t kept_goal = goal(source_, "signal", "OIII", 7200);
  goal(target_, "filter", "Ha", 3600);
  // Labels are compared in normalized form: " ha " becomes "ha" and meets the target's "Ha" goal
  // of the same kind. The target's goal wins, and the source's is only written into the record.
  goal(source_, "filter", " ha ", 1800, 12);
  // The target already holds both "Deep" and the first fallback "Deep (M 31)", which forces the
  // source's "Deep" on to "Deep (M 31 2)". "Wide" is free and keeps its name.
  stacking_plan(target_, "Deep");
  stacking_plan(target_, "Deep (M 31)");
  stacking_plan(source_, "Deep");
  stacking_plan(source_, "Wide");
  // Distinct values go into the source row so that the record can be checked for them once the row
  // itself is deleted.
  db().exec("UPDATE project SET rating = 4, notes = 'windy', status = 'paused', ra = 10.68 WHERE id = ?", {source_});
  // An earlier merge into the source travels along with it.
  const int64_t older = project_merge({.target_id = source_, .source_name = "M31", .record = Json{{"source_id", 55}},
                                       .merged_at = "2024-02-02T00:00:00+00:00"});

  const MergePlan p = plan(db(), source_, target_);
  EXPECT_TRUE(p.whole_project);
  EXPECT_EQ(ids_of(p.sessions), (Ids{first_, second_}));
  EXPECT_EQ(p.frames, 4);  // two lights, the loose light and the stray flat
  EXPECT_EQ(p.pool_frames, 1);
  EXPECT_EQ(p.artifacts, 1);
  EXPECT_EQ(p.goals_moved, 1);
  EXPECT_EQ(p.goals_kept, Keys{" ha "});
  // Both plans of the source count as moved. The renamed one is part of that number, not an
  // addition to it.
  EXPECT_EQ(p.plans_moved, 2);
  EXPECT_EQ(p.plans_renamed, 1);
  EXPECT_EQ(p.remaining_sessions, 0);
  EXPECT_EQ(p.notes, (Keys{"source_removed", "goals_kept", "plans_renamed", "calibration_kept"}));

  const MergeResult r = merge(db(), source_, target_);
  EXPECT_EQ(r, (MergeResult{.mode = "merge", .target_id = target_, .target_name = "Andromeda", .source_name = "M 31",
                            .sessions = 2, .frames = 4, .artifacts = 1, .source_removed = true}));
  EXPECT_FALSE(project_exists(source_));
  for (int64_t f : {l1, l2, loose, stray_flat}) EXPECT_EQ(project_of_frame(f), target_) << f;
  EXPECT_FALSE(project_of_frame(dark));
  EXPECT_EQ(project_of_block(first_), target_);
  EXPECT_EQ(project_of_alias("M 31"), target_);
  EXPECT_EQ(db().query_one("SELECT project_id FROM pipeline_artifact WHERE id = ?", {out})->integer(0), target_);
  EXPECT_EQ(goals_of(target_), (Keys{"filter:Ha", "signal:OIII"}));
  EXPECT_EQ(plan_names_of(target_), (Keys{"Deep", "Deep (M 31 2)", "Deep (M 31)", "Wide"}));
  // The normalized name has to be rewritten together with the visible one, otherwise later name
  // comparisons would work on the old text.
  EXPECT_EQ(db().query_one("SELECT normalized_name FROM stacking_plan WHERE name = 'Deep (M 31 2)'")->text(0),
            "deep (m 31 2)");

  // Two records exist by now, so the earlier one is filtered out to leave just the record of this
  // merge.
  const auto rows = merge_provenance::load_project_merges(db(), "id <> ?", {older});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].whole_project);
  EXPECT_TRUE(rows[0].source_removed);
  EXPECT_EQ(rows[0].source_name, "M 31");
  const Json record = merge_provenance::data(rows[0]);
  EXPECT_EQ(record["source_id"], source_);
  EXPECT_EQ(record["source_context"], (Json{{"id", source_}, {"created_at", "2024-02-01T00:00:00+00:00"}}));
  EXPECT_EQ(record["target_context"]["id"], target_);
  EXPECT_EQ(record["session_ids"], Json::array({first_, second_}));
  // The lights of the two moved nights are missing here on purpose. The loose light and the flat
  // filed in the target's night can only be traced by their own ids.
  EXPECT_EQ(record["frame_ids"], Json::array({loose, stray_flat}));
  EXPECT_EQ(record["artifact_ids"], Json::array({out}));
  EXPECT_EQ(record["goal_ids"], Json::array({kept_goal}));
  // A dropped goal is stored by its values, with the raw label beside the normalized one, because
  // no moved row preserves them.
  EXPECT_EQ(record["dropped_goals"], (Json::array({Json{{"kind", "filter"}, {"label", " ha "}, {"normalized_label", "ha"},
                                                        {"target_seconds", 1800.0}, {"target_frames", 12}}})));
  EXPECT_EQ(record["plan_ids"].size(), 2u);
  EXPECT_EQ(record["source"]["rating"], 4);
  EXPECT_EQ(record["source"]["status"], "paused");
  EXPECT_EQ(record["source"]["notes"], "windy");
  EXPECT_EQ(record["source"]["ra"], 10.68);
  EXPECT_TRUE(record["source"]["mosaic_id"].is_null());
  // Empty fields such as mosaic_id are stored as null and not left out, so the number of entries
  // equals the full field list.
  EXPECT_EQ(record["source"].size(), SOURCE_STATE_FIELDS.size());
  ASSERT_TRUE(record["source_records"].contains(std::to_string(older)));

  // The carried record now lies in the target, with an identity and the place it went first.
  const auto carried = merge_provenance::load_project_merges(db(), "id = ?", {older});
  EXPECT_EQ(carried[0].target_id, target_);
  // The identity stored in the new record has to equal the one computed from the carried row after
  // its move, or the two could not be matched again.
  EXPECT_EQ(record["source_records"][std::to_string(older)], merge_provenance::identity(carried[0]));
  // The row's target_id now names the new owner, while target_context still names the project the
  // earlier merge went into.
  EXPECT_EQ(merge_provenance::data(carried[0])["target_context"]["id"], source_);
}

TEST_F(ProjectMerge, PlanNamesTakenTwiceGetACounterBesideTheSourceName) {
  stacking_plan(target_, "X");
  stacking_plan(target_, "X (M 31)");
  // This differs in case and has a doubled space, yet it normalizes to the same text as "X (M 31
  // 2)" and so blocks that name. The source's "X" therefore ends up as "X (M 31 3)".
  stacking_plan(target_, "x  (m 31 2)");
  stacking_plan(target_, "Y");
  stacking_plan(source_, "X");
  // Lower-case "y" collides with the target's "Y". The first fallback is free, so it becomes "y (M
  // 31)" without a counter, keeping its own spelling.
  stacking_plan(source_, "y");
  stacking_plan(source_, "Z");
  light(first_, "M 31");
  EXPECT_EQ(plan(db(), source_, target_).plans_renamed, 2);
  merge(db(), source_, target_);
  EXPECT_EQ(plan_names_of(target_), (Keys{"X", "X (M 31 3)", "X (M 31)", "Y", "Z", "x  (m 31 2)", "y (M 31)"}));
}

TEST_F(ProjectMerge, AMosaicIsFormedInsteadWhenTheFieldsDiffer) {
  light(first_, "M 31");
  // A panel is a whole project, so choosing a single night rules out the mosaic mode.
  EXPECT_EQ(plan(db(), source_, target_, {.session_ids = Ids{first_}, .mode = "mosaic"}).blockers,
            Keys{"mosaic_needs_whole_project"});

  const MergePlan fresh = plan(db(), source_, target_, {.mode = "mosaic"});
  ASSERT_TRUE(fresh.mosaic);
  EXPECT_EQ(fresh.mosaic->panel_ids, (Ids{target_, source_}));
  // The proposal builds on the target's name, and the target itself already holds "Andromeda",
  // hence the counter.
  EXPECT_EQ(fresh.mosaic->mosaic_name, "Andromeda (2)");
  EXPECT_EQ(fresh.notes, Keys{"mosaic_created"});
  EXPECT_EQ(fresh.frames, 0);
  EXPECT_TRUE(fresh.sessions.empty());

  // A name given by the caller replaces the proposed one. Both projects survive as panels of a new
  // project, and the nights keep their owner.
  const MergeResult created = merge(db(), source_, target_, {.mode = "mosaic", .mosaic_name = "Great Nebula"});
  EXPECT_EQ(created.mode, "mosaic");
  EXPECT_FALSE(created.source_removed);
  const auto holder = project_named("Great Nebula");
  ASSERT_TRUE(holder);
  EXPECT_EQ(db::get<db::Project>(db(), source_)->mosaic_id, holder);
  EXPECT_EQ(db::get<db::Project>(db(), target_)->mosaic_id, holder);
  EXPECT_EQ(project_of_block(first_), source_);

  // Into a project that is already a mosaic, the source becomes one more panel.
  const int64_t third = named("M 31 Panel 3");
  // Only the project being added is listed when the target is already a mosaic. Its two existing
  // panels are not repeated, and the count after the merge is 3.
  const MergePlan extend = plan(db(), third, *holder, {.mode = "mosaic"});
  EXPECT_EQ(extend.mosaic->panel_ids, Ids{third});
  EXPECT_EQ(extend.notes, Keys{"mosaic_extended"});
  merge(db(), third, *holder, {.mode = "mosaic"});
  EXPECT_EQ(mosaic::panel_ids(db(), *holder).size(), 3u);

  // A panel of the mosaic cannot be grouped again into a new one.
  EXPECT_EQ(plan(db(), source_, named("Lone"), {.mode = "mosaic"}).blockers, Keys{"panel_taken"});
}

}  // namespace
