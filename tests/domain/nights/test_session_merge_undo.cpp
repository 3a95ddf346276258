/*
 * Checks that merges of sessions can be listed, planned and taken back. The tests build blocks
 * (session rows) with frames, merge them to get a batch string, and compare the results of
 * records, plan_undo and undo with rows read back from the database. The batch ties these calls
 * together: it names the session_merge rows whose JSON record holds the state to restore. Where an
 * undo is not possible, plan_undo returns its reasons as blockers, while undo throws MergeBlocked.
 * Chained merges have to be undone newest first, because a later merge takes the rows of earlier
 * ones along to its own target.
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_fixture.hpp"
#include "domain/nights/session_merge_undo.hpp"

using namespace corvane;
using namespace corvane::session_merge_undo;

namespace {

using Keys = std::vector<std::string>;

class SessionMergeUndo : public test::SessionMergeTest {
 protected:
  // Merges through the real merge code and keeps just the batch, the key that undo, plan_undo and
  // rows_of take.
  std::string merged(int64_t target, std::vector<int64_t> sources) {
    return session_merge::merge(db(), target, sources).batch;
  }
  std::vector<db::SessionMerge> rows_of(const std::string& batch) {
    return merge_provenance::load_session_merges(db(), "batch = ?", {batch});
  }
  // Overwrites the stored JSON of one row, so that a test can build a history which the merge
  // itself did not write.
  void set_record(int64_t row, const Json& record) {
    db().exec("UPDATE session_merge SET record = ? WHERE id = ?", {db::json_value(record), row});
  }
};

// ---- Listing ----------------------------------------------------------------------------------

TEST_F(SessionMergeUndo, ListsOneEntryPerBatchNewestFirst) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  const int64_t c = base_block();
  // Two frames in B and one in C give the count of 3 expected for the first batch.
  light(b);
  light(b);
  light(c);
  const std::string first = merged(a, {b, c});
  const int64_t e = base_block();
  const int64_t f = base_block();
  const std::string second = merged(e, {f});
  // Hand-written rows of one batch: the stated filter, else the header's, else the empty text.
  const auto snapshot = [](Json filter_name, Json filter_override) {
    // The two frame ids stand for two frames per row, so the four rows below add up to 8.
    return Json{{"session", {{"filter_name", filter_name}, {"filter_override", filter_override}}},
                {"frame_ids", {1, 2}}};
  };
  // The four rows give Ha (the override beats L), OIII, the empty text and Ha again, so three
  // distinct filters are listed in order of first appearance. All four name source 80 and still
  // count as 4 sources: rows are counted, not distinct ids.
  for (const Json& record : {snapshot("L", "Ha"), snapshot("OIII", nullptr), snapshot(nullptr, ""), snapshot("Ha", nullptr)})
    session_merge({.target_session_id = e, .source_session_id = 80, .batch = "hand", .session_date = "2024-01-05",
                   .record = record, .merged_at = "2024-01-06T00:00:00+00:00"});

  // The batch inserted last comes first although its night, 2024-01-05, lies before the 2024-03-10
  // of the first batch, so the order does not follow the night.
  const auto listed = records(db());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (MergeRecord{.batch = "hand",
                                    .target_session_id = e,
                                    .night = "2024-01-05",
                                    .sources = 4,
                                    .frames = 8,
                                    .merged_at = "2024-01-06T00:00:00+00:00",
                                    .source_filters = {"Ha", "OIII", ""}}));
  EXPECT_EQ(listed[1].batch, second);
  EXPECT_EQ(listed[2], (MergeRecord{.batch = first,
                                    .target_session_id = a,
                                    .night = "2024-03-10",
                                    .sources = 2,
                                    .frames = 3,
                                    .merged_at = rows_of(first)[0].merged_at,
                                    .source_filters = {"L"}}));

  // An id without merges, here 999, adds nothing and is no error.
  const auto only_a = records(db(), std::vector<int64_t>{a, 999});
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_EQ(only_a[0].batch, first);
  // An empty list of targets selects nothing, whereas leaving the argument out lists all batches.
  EXPECT_TRUE(records(db(), std::vector<int64_t>{}).empty());
}

// ---- Planning and undoing ---------------------------------------------------------------------

TEST_F(SessionMergeUndo, AnUnknownBatchIsRefused) {
  EXPECT_EQ(plan_undo(db(), "nothing"), (UndoPlan{.batch = "nothing", .blockers = {"unknown_record"}}));
  // The exception is caught by hand because its blockers are compared too; FAIL covers the case
  // that undo returns normally.
  try {
    undo(db(), "nothing");
    FAIL() << "undone";
  } catch (const MergeBlocked& e) {
    EXPECT_EQ(e.blockers(), Keys{"unknown_record"});
  }
}

TEST_F(SessionMergeUndo, AChainIsTakenBackNewestFirst) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  const int64_t c = base_block();
  const int64_t of_a = light(a);
  const std::vector<int64_t> of_b{light(b), light(b)};
  const int64_t of_c = light(c);
  // B goes into A, then A into C. The second merge carries the first one's row along, so that row
  // names C as its target until the second merge is undone.
  const std::string first = merged(a, {b});
  const std::string second = merged(c, {a});

  // The plan counts the 2 frames that came from B, not the 4 that C holds by now, and names the
  // block that holds them at present.
  EXPECT_EQ(plan_undo(db(), first),
            (UndoPlan{.batch = first, .target_session_id = c, .restores = 1, .frames = 2, .blockers = {"later_merge"}}));
  EXPECT_THROW(undo(db(), first), MergeBlocked);

  // A comes back with every frame it held when it went, B's among them.
  EXPECT_EQ(undo(db(), second), (UndoPlan{.batch = second, .target_session_id = c, .restores = 1, .frames = 3}));
  EXPECT_EQ(frames_in(a), (std::vector<int64_t>{of_a, of_b[0], of_b[1]}));
  EXPECT_EQ(frames_in(c), (std::vector<int64_t>{of_c}));
  EXPECT_TRUE(rows_of(second).empty());
  // Undoing the second merge must also point the first one's row back at A; otherwise the first
  // could not be undone into the right block.
  const auto rows = rows_of(first);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].target_session_id, a);

  const int64_t scanned = light(a);  // a later scan filed a frame into A
  const UndoPlan planned = plan_undo(db(), first);
  // The count stays at 2 although A now holds 4 frames: what goes back is what the merge recorded,
  // so the newly scanned frame stays in A.
  EXPECT_EQ(planned, (UndoPlan{.batch = first, .target_session_id = a, .restores = 1, .frames = 2}));
  EXPECT_EQ(undo(db(), first), planned);
  EXPECT_EQ(frames_in(b), of_b);
  EXPECT_EQ(frames_in(a), (std::vector<int64_t>{of_a, scanned}));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM session_merge"), db::Value(int64_t{0}));
}

// B and D go into A one after the other, and the older merge is undone first. That works while A
// took no value from B. If A adopted B's setup, it already had that setup when D came in, so the
// newer merge has to go first.
TEST_F(SessionMergeUndo, ALaterMergeIntoTheSameBlockBlocksOnlyWhenItDependsOnThisOne) {
  const struct {
    const char* what;
    std::optional<int64_t> setup_of_b;
    Keys blockers;
  } cases[] = {
      {"nothing adopted", std::nullopt, {}},
      {"a setup adopted", 3, {"later_merge"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      const int64_t a = base_block();
      db::ObservingSession with_setup = base();
      with_setup.setup_id = c.setup_of_b;
      const int64_t b = block(with_setup);
      const int64_t d = base_block();
      const int64_t of_b = light(b);
      const int64_t of_d = light(d);
      const std::string first = merged(a, {b});
      const std::string second = merged(a, {d});
      EXPECT_EQ(plan_undo(db(), first).blockers, c.blockers);
      // Leaves just the lambda of this case; the loop goes on with the next one.
      if (!c.blockers.empty()) return;
      undo(db(), first);
      EXPECT_EQ(frames_in(b), std::vector<int64_t>{of_b});
      EXPECT_EQ(frames_in(a), std::vector<int64_t>{of_d});
      EXPECT_EQ(rows_of(second).size(), 1u);  // the later merge stands
      EXPECT_TRUE(plan_undo(db(), second).possible());
    });
  }
}

TEST_F(SessionMergeUndo, AnAdoptedSetupIsClearedUnlessAPersonChangedIt) {
  const struct {
    const char* what;
    // Empty means that the setup is left as the merge set it.
    std::optional<int64_t> changed_to;
    std::optional<int64_t> after_undo;
  } cases[] = {
      {"untouched since", std::nullopt, std::nullopt},
      {"changed by a person", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      const int64_t a = base_block();
      db::ObservingSession with_setup = base();
      with_setup.setup_id = 3;
      with_setup.notes = "guided badly";
      const int64_t b = block(with_setup);
      const std::string batch = merged(a, {b});
      EXPECT_EQ(session_row(a).setup_id, 3);
      if (c.changed_to) db().exec("UPDATE session SET setup_id = ? WHERE id = ?", {*c.changed_to, a});
      undo(db(), batch);
      // A had no setup before and adopted 3 from B. A value that is still 3 is cleared by the
      // undo, while the 4 written since then differs from the adopted value and stays.
      EXPECT_EQ(session_row(a).setup_id, c.after_undo);
      EXPECT_EQ(session_row(a).notes, std::nullopt);  // joined notes go back as well
      // B gets its own recorded setup back in both cases, whatever became of the one in A.
      EXPECT_EQ(session_row(b).setup_id, 3);
    });
  }
}

TEST_F(SessionMergeUndo, TheRestoredBlockHasItsOldValuesInTheTargetsPresentProject) {
  const int64_t a = base_block();
  db::ObservingSession old = base();
  // With no header filter, the override L is what gives this block its filter, the same L that the
  // listing test shows for plain blocks.
  old.filter_name.reset();
  old.filter_override = "L";
  old.site_lat = 48.1;
  old.site_lon = 11.6;
  old.site_elev_m = 520.0;
  old.site_id = 2;
  old.setup_id = 4;
  old.analysis_config = Json{{"sun_altitude", -12}};
  old.notes = "dew";
  const int64_t b = block(old);
  std::vector<int64_t> of_b;
  // Carries a manual exclusion and a quarantine time, so the comparisons below would show a merge
  // or undo that resets a frame's status.
  of_b.push_back(frame({.session_id = b, .project_id = project_id(), .frame_type = "light",
                        .analysis_status = "excluded", .analysis_status_source = "manual",
                        .analysis_status_reason = "clouds", .quarantined_at = "2024-03-12T08:00:00+00:00"}));
  of_b.push_back(frame({.session_id = b, .frame_type = "dark"}));
  // Full copies of the rows from before the merge; apart from the project they are also what the
  // undo has to produce.
  std::vector<db::Frame> before;
  for (int64_t id : of_b) before.push_back(*db::get<db::Frame>(db(), id));

  const std::string batch = merged(a, {b});
  // The loop works on a copy, so the snapshots keep B as their session for the comparison after
  // the undo.
  for (db::Frame f : before) {
    f.session_id = a;  // nothing else of a frame changes
    EXPECT_EQ(*db::get<db::Frame>(db(), f.id), f);
  }
  // A project move takes A, and the frames it holds, into another project.
  const int64_t q = project_at("Andromeda", "2024-02-01T00:00:00+00:00");
  // Runs while the session row still names its old project; the two updates after it then move the
  // block and its frames.
  merge_provenance::move_session_contexts(db(), std::vector<int64_t>{a}, q);
  db().exec("UPDATE session SET project_id = ? WHERE id = ?", {q, a});
  // The dark has no project and must not gain one through the move; the loop over the snapshots
  // follows the same rule.
  db().exec("UPDATE frame SET project_id = ? WHERE session_id = ? AND project_id IS NOT NULL", {q, a});
  for (auto& f : before)
    if (f.project_id) f.project_id = q;

  undo(db(), batch);
  db::ObservingSession restored = session_row(b);
  EXPECT_TRUE(restored.routing_context);  // the move is recorded in its evidence
  // The evidence is checked apart and removed, so that one comparison can cover all the other
  // columns, with only the id and the project adjusted.
  restored.routing_context.reset();
  old.id = b;
  old.project_id = q;
  EXPECT_EQ(restored, old);
  for (const db::Frame& f : before) EXPECT_EQ(*db::get<db::Frame>(db(), f.id), f);
  // A gave back what it adopted and keeps its present project.
  const db::ObservingSession kept = session_row(a);
  EXPECT_EQ(kept.project_id, q);
  EXPECT_FALSE(kept.setup_id);
  EXPECT_FALSE(kept.site_lat);
  EXPECT_FALSE(kept.notes);
  EXPECT_FALSE(kept.filter_override);
}

TEST_F(SessionMergeUndo, EvidenceOfTheMaterialIsKeptOnBothBlocks) {
  const Json p = merge_provenance::project_stamp(db(), project_id());
  const int64_t q_id = project_at("Andromeda", "2024-02-01T00:00:00+00:00");
  const std::string identity_of_b(32, 'b');
  db::ObservingSession target = base();
  // A starts with evidence for project p and the text "M 31", while B has an identity and a note
  // but no project contexts.
  target.routing_context = merge_provenance::routing(Json(), {p}, {"M 31"});
  const int64_t a = block(target);
  db::ObservingSession source = base();
  // The extra key shows that undo keeps entries of the evidence beyond the identity and the
  // contexts.
  source.routing_context = Json{{"identity", identity_of_b}, {"note", "kept"}};
  const int64_t b = block(source);
  light(a, "M 31");
  light(b, "M31");
  const std::string batch = merged(a, {b});
  merge_provenance::move_session_contexts(db(), std::vector<int64_t>{a}, q_id);
  db().exec("UPDATE session SET project_id = ? WHERE id = ?", {q_id, a});
  db().exec("UPDATE frame SET project_id = ? WHERE session_id = ?", {q_id, a});
  // Taken after the move, for comparison with the context that the move added to the evidence.
  const Json q = merge_provenance::project_stamp(db(), q_id);

  undo(db(), batch);
  const Json restored = *session_row(b).routing_context;
  EXPECT_EQ(restored["identity"], identity_of_b);
  EXPECT_EQ(restored["note"], "kept");
  // B was never in q by itself. Its material was, while it lay in A, so the restored block lists
  // both projects, the older one first.
  EXPECT_EQ(restored["project_contexts"], Json::array({p, q}));
  EXPECT_TRUE(merge_provenance::route_matches(restored, p, "M31"));
  EXPECT_TRUE(merge_provenance::route_matches(restored, q, "M31"));
  // "M 31" comes from A's frame and "M31" from B's. The restored block answers just to its own
  // spelling in q, so the texts of the target do not leak into it.
  EXPECT_FALSE(merge_provenance::route_matches(restored, q, "M 31"));

  const Json kept = *session_row(a).routing_context;
  EXPECT_EQ(kept["identity"], target.routing_context->at("identity"));
  EXPECT_EQ(kept["project_contexts"], Json::array({p, q}));
  EXPECT_TRUE(merge_provenance::route_matches(kept, q, "M31"));  // the texts it held before the frames went back
}

TEST_F(SessionMergeUndo, WithoutAnyEvidenceTheRestoredBlockKeepsNone) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  light(b);
  undo(db(), merged(a, {b}));
  // Neither block had evidence and no project move happened, so the undo must not leave an empty
  // context behind on either of them.
  EXPECT_FALSE(session_row(b).routing_context);
  EXPECT_FALSE(session_row(a).routing_context);
}

TEST_F(SessionMergeUndo, AChangedHistoryIsRefused) {
  using Mutation = std::function<void(int64_t a, int64_t b, int64_t older_row)>;
  const struct {
    const char* what;
    // Changes the database between the merge and the plan; older_row is the id of the row for the
    // merge of C into B, which A inherited.
    Mutation mutate;
    Keys blockers;
  } cases[] = {
      {"nothing changed", [](int64_t, int64_t, int64_t) {}, {}},
      {"a frame of another project in the target",
       [&](int64_t a, int64_t, int64_t) {
         // A frame of a foreign project in the target counts as changed history, while the dark
         // without a project in the next case does not.
         frame({.session_id = a, .project_id = project_at("NGC 7000", "2024-01-02T00:00:00+00:00"), .frame_type = "light"});
       },
       {"history_changed"}},
      {"a dark without project in the target",
       [&](int64_t a, int64_t, int64_t) { frame({.session_id = a, .frame_type = "dark"}); }, {}},
      {"the inherited merge is gone",
       [&](int64_t, int64_t, int64_t older) { db().exec("DELETE FROM session_merge WHERE id = ?", {older}); },
       {"history_changed"}},
      {"the inherited merge belongs to another batch",
       [&](int64_t, int64_t, int64_t older) {
         db().exec("UPDATE session_merge SET batch = 'other' WHERE id = ?", {older});
       },
       {"history_changed"}},
      {"the inherited merge points elsewhere",
       [&](int64_t, int64_t, int64_t older) {
         db::ObservingSession elsewhere = base();
         elsewhere.id = 100;
         // The call to block runs first and creates session 100, so the row points at a block that
         // exists but is the wrong one.
         db().exec("UPDATE session_merge SET target_session_id = ? WHERE id = ?", {block(elsewhere), older});
       },
       {"history_changed"}},
      {"the target moved without a later merge",
       [&](int64_t a, int64_t, int64_t) {
         // Rewrites the rows that now point at A, the inherited one included, to claim an original
         // target of 999. No later merge accounts for such a move.
         for (const auto& row : merge_provenance::load_session_merges(db(), "target_session_id = ?", {a})) {
           Json record = merge_provenance::data(row);
           record["original_target_session_id"] = 999;
           set_record(row.id, record);
         }
       },
       {"history_changed"}},
      {"a block with a merged-away id exists again",
       [&](int64_t, int64_t b, int64_t) {
         db::ObservingSession again = base();
         // Takes the id that the undo needs for the restored row.
         again.id = b;
         block(again);
       },
       {"id_taken"}},
      {"a project merge of the target whose order cannot be proven",
       [&](int64_t a, int64_t, int64_t) {
         // A time without offset never compares with the merge's time.
         project_merge({.target_id = project_id(), .source_name = "M31", .record = Json{{"session_ids", {a}}},
                        .merged_at = "2024-03-01T00:00:00"});
       },
       {"project_changed"}},
      {"the target is gone",
       [&](int64_t a, int64_t, int64_t) {
         db().exec("PRAGMA defer_foreign_keys = ON");  // the test never commits
         db().exec("DELETE FROM frame WHERE session_id = ?", {a});
         db().exec("DELETE FROM session WHERE id = ?", {a});
       },
       {"target_gone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      // C went into B, then B (with that merge) into A.
      const int64_t a = base_block();
      const int64_t b = base_block();
      const int64_t cc = base_block();
      const int64_t of_b = light(b);
      const int64_t of_c = light(cc);
      const std::string older = merged(b, {cc});
      const std::string batch = merged(a, {b});
      // Read after both merges; the batch of the older merge still finds its row, although that
      // row now points at A.
      const int64_t older_row = rows_of(older)[0].id;
      c.mutate(a, b, older_row);
      const UndoPlan planned = plan_undo(db(), batch);
      EXPECT_EQ(planned.blockers, c.blockers);
      if (!planned.possible()) {
        // Dumps taken before and after the refused call show that undo writes nothing when it is
        // blocked.
        const std::string before = dump();
        EXPECT_THROW(undo(db(), batch), MergeBlocked);
        EXPECT_EQ(dump(), before);
        return;
      }
      undo(db(), batch);
      // B comes back with C's frame as well, since it held that frame when it went into A; the
      // older undo then moves it on to C.
      EXPECT_EQ(frames_in(b), (std::vector<int64_t>{of_b, of_c}));
      EXPECT_EQ(rows_of(older)[0].target_session_id, b);  // the older merge points at B again
      undo(db(), older);
      EXPECT_EQ(frames_in(cc), std::vector<int64_t>{of_c});
    });
  }
}

TEST_F(SessionMergeUndo, RestoredBlocksJoinTheProjectMergeThatCarriedTheirMaterial) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  light(b);
  const std::string batch = merged(a, {b});
  const auto row = rows_of(batch)[0];
  // The project merge lists A and, under the row's id, the batch that A contained. Its time in
  // 2999 puts it after the session merge, so B's material was inside A when it was carried over.
  const int64_t pm = project_merge({.target_id = project_id(),
                                    .source_name = "M31",
                                    .record = Json{{"session_ids", {a}},
                                                   {"session_records", {{std::to_string(row.id), batch}}}},
                                    .merged_at = "2999-01-01T00:00:00+00:00"});
  undo(db(), batch);
  const Json record = merge_provenance::data(merge_provenance::load_project_merges(db(), "id = ?", {pm})[0]);
  EXPECT_EQ(record["session_ids"], Json::array({a, b}));
  // The list from before the undo is kept under a second key, so adding B does not lose what the
  // project merge itself recorded.
  EXPECT_EQ(record["original_session_ids"], Json::array({a}));
}

TEST_F(SessionMergeUndo, ADeletedSetupIsRestoredAsUnassigned) {
  const int64_t a = base_block();
  db::ObservingSession with_setup = base();
  with_setup.setup_id = 4;
  with_setup.site_id = 2;
  const int64_t b = block(with_setup);
  const std::string batch = merged(a, {b});
  db::remove(db(), *db::get<db::EquipmentSetup>(db(), 4));
  // A took site 2 from B in the merge, so its reference is cleared before the site is removed.
  db().exec("UPDATE session SET site_id = NULL WHERE id = ?", {a});
  db::remove(db(), *db::get<db::ObservingSite>(db(), 2));
  undo(db(), batch);
  // The recorded ids 4 and 2 no longer exist; they come back as empty instead of blocking the undo
  // or naming missing rows.
  EXPECT_FALSE(session_row(b).setup_id);
  EXPECT_FALSE(session_row(b).site_id);
  EXPECT_FALSE(session_row(a).setup_id);
}

// B has the highest session id when it is merged away. A plain SQLite rowid would hand that id to
// the next block, and the undo would then be blocked with id_taken.
TEST_F(SessionMergeUndo, AfterTheNewestBlockWasMergedAwayANewBlockLeavesItsIdFree) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  light(b);
  const std::string batch = merged(a, {b});
  grouping::FrameRecord shot{.object = "M 31",
                             .captured_at = "2024-03-12T21:00:00+00:00",
                             .instrument = "ASI2600MM",
                             .telescope = "RC8",
                             .focal_length_mm = 535.0,
                             .frame_type = "light",
                             .filter = "L"};
  // The frame row starts without a session; attach files it into the block that it creates.
  shot.frame_id = frame({.frame_type = "light", .object = "M 31"});
  EXPECT_EQ(grouping::attach(db(), grouping::group_into_sessions(std::vector{shot})).sessions_created, 1);
  const int64_t created = *db::get<db::Frame>(db(), shot.frame_id)->session_id;
  EXPECT_GT(created, b);

  EXPECT_TRUE(plan_undo(db(), batch).possible());
  undo(db(), batch);
  EXPECT_TRUE(exists(b));
}

TEST_F(SessionMergeUndo, AnErrorAfterTheFramesMovedBackLeavesTheCatalogueAsItWas) {
  const int64_t a = base_block();
  db::ObservingSession with_setup = base();
  with_setup.setup_id = 3;
  const int64_t b = block(with_setup);
  light(a);
  light(b);
  const std::string batch = merged(a, {b});
  const std::string before = dump();
  std::vector<std::string> reached;
  db::fault_points::install([&](std::string_view point) {
    // The point is noted before the throw, so the list shows that the undo got as far as the moved
    // frames and stopped there.
    reached.emplace_back(point);
    throw RuntimeError("injected");
  });
  EXPECT_THROW(undo(db(), batch), RuntimeError);
  // Without this the hook would also break the second undo below.
  db::fault_points::clear();
  EXPECT_EQ(reached, Keys{"session-merge-undo-frames-moved"});
  EXPECT_EQ(dump(), before);
  // The batch is still there and can be undone normally, so the failed attempt did not use it up.
  EXPECT_EQ(undo(db(), batch).restores, 1);
}

}  // namespace
