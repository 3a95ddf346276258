/*
 * Checks the merging of several blocks of one night into a target block, in two stages that share
 * the same rules. plan only reads: it returns blockers, notes on what the target would take over,
 * and figures for the sources. merge refuses when there are blockers; otherwise it moves the
 * frames, fills gaps in the target, deletes the sources and leaves one provenance row per source.
 * The later tests cover what must hold afterwards: earlier records follow their block, freed ids
 * are not used again, and a failure midway leaves the catalogue unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "db/fault_points.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/nights/session_merge_fixture.hpp"

using namespace corvane;
using namespace corvane::session_merge;

namespace {

using Keys = std::vector<std::string>;
using Change = std::function<void(db::ObservingSession&)>;

// Most blocks here start from base(): 2024-03-10, project M 31, ASI2600MM on RC8 at 535 mm, filter
// L. A test then changes only the fields it is about.
class SessionMerge : public test::SessionMergeTest {
 protected:
  int64_t changed_block(const Change& change) {
    db::ObservingSession s = base();
    // An empty std::function throws when called, so the check is what lets keep stand for "no
    // change".
    if (change) change(s);
    return block(s);
  }
};

// Deliberately empty: changed_block then inserts the base block as it is.
const Change keep;

// ---- Planning ---------------------------------------------------------------------------------

TEST_F(SessionMerge, RefusalsOfTheSelectionEndThePlan) {
  // The id is fixed so that the calls below can name it directly. A refused selection still
  // returns the blocks it could find, but no notes and no totals.
  db::ObservingSession seven = base();
  seven.id = 7;
  block(seven);
  light(7);
  const int64_t other = base_block();

  const SessionMergePlan same = plan(db(), 7, {7});
  EXPECT_EQ(same.blockers, Keys{"same_session"});
  ASSERT_TRUE(same.target);
  EXPECT_EQ(same.target->session_id, 7);
  ASSERT_EQ(same.sources.size(), 1u);
  EXPECT_TRUE(same.notes.empty());
  EXPECT_EQ(same.frames, 0);  // no figures once the selection is refused

  EXPECT_EQ(plan(db(), 7, {}).blockers, Keys{"nothing_selected"});
  // Both refusals are reported together, in this order; an empty selection does not hide the
  // unknown target.
  EXPECT_EQ(plan(db(), 999, {}).blockers, (Keys{"nothing_selected", "unknown_session"}));

  // The unknown id is given twice and reported once, and the source that does exist is still
  // listed.
  const SessionMergePlan unknown = plan(db(), 7, {999, other, 999});
  EXPECT_EQ(unknown.blockers, Keys{"unknown_session"});
  ASSERT_EQ(unknown.sources.size(), 1u);
  EXPECT_EQ(unknown.sources[0].session_id, other);

  const SessionMergePlan no_target = plan(db(), 999, {other});
  EXPECT_EQ(no_target.blockers, Keys{"unknown_session"});
  EXPECT_FALSE(no_target.target);
}

TEST_F(SessionMerge, BlockersAndNotesInTableOrder) {
  // An override counts before the header filter, so a block stating L fits one whose header says
  // L. That the headers differ is then a note, not a blocker. Two missing values agree for filter
  // and focal length, but not for the night: two blocks without a date cannot be shown to belong
  // together.
  const struct {
    const char* what;
    Change target;
    std::vector<Change> sources;
    Keys blockers;
    Keys notes;
  } cases[] = {
      {"focal lengths 535 and 545 mm", keep, {[](auto& s) { s.focal_length_mm = 545.0; }}, {}, {}},
      {"focal lengths 535 and 546 mm", keep, {[](auto& s) { s.focal_length_mm = 546.0; }}, {"different_rig"}, {}},
      {"a focal length against none", keep, {[](auto& s) { s.focal_length_mm.reset(); }}, {"different_rig"}, {}},
      {"two without focal length", [](auto& s) { s.focal_length_mm.reset(); },
       {[](auto& s) { s.focal_length_mm.reset(); }}, {}, {}},
      {"another camera", keep, {[](auto& s) { s.instrument = "ASI294MC"; }}, {"different_rig"}, {}},
      {"no optic against one", keep, {[](auto& s) { s.telescope.reset(); }}, {"different_rig"}, {}},
      {"another night", keep, {[](auto& s) { s.session_date = "2024-03-11"; }}, {"different_night"}, {}},
      {"neither has a night", [](auto& s) { s.session_date.reset(); }, {[](auto& s) { s.session_date.reset(); }},
       {"different_night"}, {}},
      {"a block without project", keep, {[](auto& s) { s.project_id.reset(); }}, {"no_project"}, {}},
      {"a target without project", [](auto& s) { s.project_id.reset(); }, {keep}, {"no_project"}, {}},
      {"header L with a block whose header names none but states L", keep,
       {[](auto& s) { s.filter_name.reset(); s.filter_override = "L"; }}, {}, {"filter_stated"}},
      {"a source stating Ha against L", keep, {[](auto& s) { s.filter_override = "Ha"; }}, {"different_filter"}, {}},
      {"no filter on either", [](auto& s) { s.filter_name.reset(); }, {[](auto& s) { s.filter_name = ""; }}, {}, {}},
      {"setups 3 and 3 adopted", keep, {[](auto& s) { s.setup_id = 3; }, [](auto& s) { s.setup_id = 3; }}, {},
       {"setup_adopted"}},
      {"setups 3 and 4", keep, {[](auto& s) { s.setup_id = 3; }, [](auto& s) { s.setup_id = 4; }},
       {"different_setup"}, {"setup_adopted"}},
      {"the target's setup against a source's", [](auto& s) { s.setup_id = 4; }, {[](auto& s) { s.setup_id = 3; }},
       {"different_setup"}, {}},
      {"sites 1 and 2", [](auto& s) { s.site_id = 1; }, {[](auto& s) { s.site_id = 2; }}, {"different_site"}, {}},
      {"analysis configurations differing", [](auto& s) { s.analysis_config = Json{{"sun_altitude", -12}}; },
       {[](auto& s) { s.analysis_config = Json{{"sun_altitude", -18}}; }}, {"different_analysis"}, {}},
      {"analysis configurations equal in another key order",
       [](auto& s) { s.analysis_config = Json{{"a", 1}, {"b", 2}}; },
       {[](auto& s) { s.analysis_config = Json{{"b", 2}, {"a", 1}}; }}, {}, {}},
      {"every difference at once, in table order", [](auto& s) { s.setup_id = 3; s.site_id = 1; },
       {[&](auto& s) {
         // The project is created when the change runs, inside the isolated part of the loop, not
         // while the table is being built.
         s.project_id = project_at("NGC 7000", "2024-01-02T00:00:00+00:00");
         s.session_date = "2024-03-11";
         s.filter_override = "Ha";
         s.focal_length_mm = 600.0;
         s.setup_id = 4;
         s.site_id = 2;
         s.analysis_config = Json{{"sun_altitude", -18}};
       }},
       {"different_project", "different_night", "different_filter", "different_rig", "different_setup",
        "different_site"},
       {"analysis_adopted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Blocks and projects of one case must not remain for the next. The target is inserted before
    // its sources.
    isolated([&] {
      const int64_t target = changed_block(c.target);
      std::vector<int64_t> sources;
      for (const Change& change : c.sources) sources.push_back(changed_block(change));
      const SessionMergePlan planned = plan(db(), target, sources);
      EXPECT_EQ(planned.blockers, c.blockers);
      EXPECT_EQ(planned.notes, c.notes);
      EXPECT_EQ(planned.possible(), c.blockers.empty());
    });
  }
}

// The target lacks a setup, a site and an analysis configuration, so it adopts the source's. Both
// have notes, and the filter agrees only through the source's override. Together with the stacking
// plan this yields all six notes.
TEST_F(SessionMerge, EveryNoteInOrderWithTheStackingPlansThatNameASource) {
  db::ObservingSession target = base();
  target.notes = "A";
  const int64_t t = block(target);
  db::ObservingSession source = base();
  source.filter_name.reset();
  source.filter_override = "L";
  source.setup_id = 3;
  source.site_id = 1;
  source.analysis_config = Json{{"sun_altitude", -12}};
  source.notes = "B";
  const int64_t s = block(source);
  const int64_t elsewhere = base_block();
  const int64_t other_project = project_at("NGC 7000", "2024-01-02T00:00:00+00:00");
  // The selection names one block by its session id. Of the three plans only the first counts as
  // affected: the second names a block that is not merged, the third belongs to another project.
  const auto plan_row = [&](int64_t project, const std::string& name, int64_t session) {
    db::StackingPlan p{.project_id = project,
                       .name = name,
                       .normalized_name = name,
                       .selection = Json{{"version", 1}, {"groups", Json::array({Json{{"session_id", session}}})}}};
    db::insert(db(), p);
  };
  plan_row(project_id(), "naming the source", s);
  plan_row(project_id(), "naming another block", elsewhere);
  plan_row(other_project, "of another project", s);

  const SessionMergePlan planned = plan(db(), t, {s});
  EXPECT_TRUE(planned.possible());
  EXPECT_EQ(planned.notes, (Keys{"setup_adopted", "site_adopted", "analysis_adopted", "notes_joined", "filter_stated",
                                 "plans_change"}));
  EXPECT_EQ(planned.plans_affected, 1);
}

TEST_F(SessionMerge, FiguresCountTheSourcesScienceLights) {
  const int64_t t = base_block();
  const int64_t s = base_block();
  db::ObservingSession other_ref = base();
  other_ref.setup_id = 3;
  const int64_t u = block(other_ref);
  light(t);
  light(s);
  light(s);
  frame({.session_id = s, .frame_type = "light"});  // no exposure: counts, adds no seconds
  frame({.session_id = s, .frame_type = "light", .exposure_seconds = 60.0, .processing_origin = "stack"});
  frame({.session_id = s, .frame_type = "light", .exposure_seconds = 60.0, .capture_purpose = "auxiliary"});
  frame({.session_id = s, .frame_type = "dark", .exposure_seconds = 300.0});
  light(u);

  // The source s is passed twice and must be counted once. Its six frames are two plain lights,
  // one light without exposure, a stack, an auxiliary light and a dark; only the first three are
  // science lights. With 300 s for each plain light that gives 600 s.
  const SessionMergePlan planned = plan(db(), t, {s, u, s});
  ASSERT_EQ(planned.sources.size(), 2u);
  EXPECT_EQ(planned.sources[0], (SessionRef{.session_id = s,
                                             .night = "2024-03-10",
                                             .project_id = project_id(),
                                             .project_name = "M 31",
                                             .instrument = "ASI2600MM",
                                             .telescope = "RC8",
                                             .focal_length_mm = 535.0,
                                             .filter_name = "L",
                                             .header_filter = "L",
                                             .lights = 3,
                                             .frames = 6,
                                             .seconds = 600.0}));
  EXPECT_EQ(planned.sources[1].setup_id, 3);
  // The target's own light appears in its reference but not in the totals, which cover the
  // sources: 6 + 1 frames, 3 + 1 lights, 600 + 300 seconds.
  EXPECT_EQ(planned.target->frames, 1);
  EXPECT_EQ(planned.frames, 7);
  EXPECT_EQ(planned.lights, 4);
  EXPECT_DOUBLE_EQ(planned.seconds, 900.0);
}

// ---- Merging ----------------------------------------------------------------------------------

TEST_F(SessionMerge, NotesJoinOnceEachWithAnEmptyLine) {
  using Notes = std::vector<std::optional<std::string>>;
  // A text already present is not repeated: with target "A" and sources "B", "A", "C" the second
  // source adds nothing. Missing and empty notes add nothing either, and an empty target text
  // stays empty instead of becoming null.
  const struct {
    std::optional<std::string> target;
    Notes sources;
    std::optional<std::string> joined;
    bool noted;
  } cases[] = {
      {"A", {"B"}, "A\n\nB", true},
      {"A", {std::nullopt, "A"}, "A", false},
      {std::nullopt, {"B"}, "B", true},
      {"", {""}, "", false},
      {"A", {"B", "A", "C"}, "A\n\nB\n\nC", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.value_or("(none)"));
    isolated([&] {
      db::ObservingSession target = base();
      target.notes = c.target;
      const int64_t t = block(target);
      std::vector<int64_t> sources;
      for (const auto& notes : c.sources) {
        db::ObservingSession s = base();
        s.notes = notes;
        sources.push_back(block(s));
      }
      // The plan has to be read before the merge, which deletes the sources. Comparing the whole
      // list also shows that no other note appears.
      const bool noted = plan(db(), t, sources).notes == Keys{"notes_joined"};
      EXPECT_EQ(noted, c.noted);
      merge(db(), t, sources);
      EXPECT_EQ(session_row(t).notes, c.joined);
    });
  }
}

// Follows one merge of two sources through every place it writes: the target row, the frames, the
// new provenance rows and an older row that pointed at a source.
TEST_F(SessionMerge, WritesOneRecordPerSourceAndMovesTheFrames) {
  db::ObservingSession target = base();
  target.notes = "A";
  const int64_t t = block(target);
  light(t);
  db::ObservingSession first = base();
  // 5 mm from 535 is under 1 %, so the rig still agrees. The target keeps its 535 mm, while the
  // provenance row records the source's 540.
  first.focal_length_mm = 540.0;
  first.setup_id = 3;
  first.notes = "B";
  first.analysis_config = Json{{"sun_altitude", -12}};
  const int64_t s1 = block(first);
  const int64_t f1 = light(s1, "M31");
  const int64_t f2 = light(s1, "M 31");
  const int64_t s2 = base_block();
  const int64_t f3 = light(s2, "M 31");
  // An earlier merge into the first source travels with it.
  const int64_t older = session_merge({.target_session_id = s1, .source_session_id = 90, .batch = "older",
                                       .record = Json{{"frame_ids", Json::array()}},
                                       .merged_at = "2024-03-01T00:00:00+00:00"});

  const SessionMergeResult result = merge(db(), t, {s1, s2});
  EXPECT_EQ(result.target_id, t);
  EXPECT_EQ(result.sources, 2);
  // Only moved frames are counted; the target's own light makes it four in the block.
  EXPECT_EQ(result.frames, 3);
  EXPECT_TRUE(std::regex_match(result.batch, std::regex("[0-9a-f]{32}")));

  EXPECT_FALSE(exists(s1));
  EXPECT_FALSE(exists(s2));
  EXPECT_EQ(frames_in(t).size(), 4u);
  const db::ObservingSession kept = session_row(t);
  EXPECT_EQ(kept.setup_id, 3);
  EXPECT_EQ(kept.notes, "A\n\nB");
  EXPECT_EQ(kept.analysis_config, (Json{{"sun_altitude", -12}}));
  EXPECT_EQ(kept.focal_length_mm, 535.0);
  EXPECT_FALSE(kept.routing_context);  // a merge leaves the target's evidence alone

  // The batch ties the rows of one merge together. They share one merged_at as well, and here come
  // back in the order in which the sources were given.
  const auto rows = merge_provenance::load_session_merges(db(), "batch = ?", {result.batch});
  ASSERT_EQ(rows.size(), 2u);
  const db::SessionMerge& row = rows[0];
  EXPECT_EQ(row.target_session_id, t);
  EXPECT_EQ(row.source_session_id, s1);
  EXPECT_EQ(row.project_id, project_id());
  EXPECT_EQ(row.session_date, "2024-03-10");
  // The row's key columns hold the source's values, not the target's, so the key of the deleted
  // block can still be recognised.
  EXPECT_EQ(row.focal_length_mm, 540.0);
  EXPECT_EQ(row.filter_name, "L");
  EXPECT_TRUE(parse_iso(row.merged_at));
  EXPECT_EQ(rows[1].merged_at, row.merged_at);

  const Json stamp = merge_provenance::project_stamp(db(), project_id());
  const Json record = merge_provenance::data(row);
  // The whole source block is kept, with nulls for its empty fields, because its own row no longer
  // exists after the merge.
  EXPECT_EQ(record["session"], (Json{{"id", s1},
                                     {"project_id", project_id()},
                                     {"session_date", "2024-03-10"},
                                     {"instrument", "ASI2600MM"},
                                     {"telescope", "RC8"},
                                     {"focal_length_mm", 540.0},
                                     {"filter_name", "L"},
                                     {"filter_override", nullptr},
                                     {"site_lat", nullptr},
                                     {"site_lon", nullptr},
                                     {"site_elev_m", nullptr},
                                     {"site_id", nullptr},
                                     {"setup_id", 3},
                                     {"analysis_config", {{"sun_altitude", -12}}},
                                     {"notes", "B"},
                                     {"routing_context", nullptr}}));
  EXPECT_EQ(record["frame_ids"], Json::array({f1, f2}));
  EXPECT_EQ(record["merge_project_context"], stamp);
  EXPECT_EQ(record["project_contexts"], Json::array({stamp}));
  // The texts are sorted and not in frame order: the space in "M 31" comes before the "3" in
  // "M31", although the "M31" frame was added first.
  EXPECT_EQ(record["source_objects"], Json::array({"M 31", "M31"}));
  EXPECT_EQ(record["routes"], Json::array({Json{{"project", stamp}, {"source_objects", {"M 31", "M31"}}}}));
  EXPECT_EQ(record["original_target_session_id"], t);
  // Maps the id of each row that already pointed at this source to that row's batch, so the
  // carried rows can be told from those of the new merge.
  EXPECT_EQ(record["source_records"], (Json{{std::to_string(older), "older"}}));
  // Each entry pairs the value before with the value after. The focal length is absent because the
  // merge does not change it.
  EXPECT_EQ(record["target_changes"], (Json{{"setup_id", {nullptr, 3}},
                                            {"analysis_config", {nullptr, {{"sun_altitude", -12}}}},
                                            {"notes", {"A", "A\n\nB"}}}));
  EXPECT_FALSE(record.contains("identity"));

  const Json second = merge_provenance::data(rows[1]);
  EXPECT_EQ(second["frame_ids"], Json::array({f3}));
  EXPECT_EQ(second["source_records"], Json::object());
  // Nothing is listed for the second source, and no earlier row pointed at it.
  EXPECT_EQ(second["target_changes"], Json::object());

  const auto carried = merge_provenance::load_session_merges(db(), "id = ?", {older});
  EXPECT_EQ(carried[0].target_session_id, t);
  // The row now points at the surviving block, so the block it was first merged into is kept in
  // its record; otherwise that step would be lost.
  EXPECT_EQ(merge_provenance::data(carried[0])["original_target_session_id"], s1);
}

TEST_F(SessionMerge, PositionComesWholeFromTheFirstSourceThatHasOne) {
  const int64_t t = base_block();
  const int64_t s1 = base_block();
  db::ObservingSession placed = base();
  placed.site_lat = 48.1;
  placed.site_lon = 11.6;
  placed.site_elev_m = 520.0;
  const int64_t s2 = block(placed);
  // The first source has no position, so the search goes on to the second. Latitude, longitude and
  // elevation are taken together, so values from different sources cannot mix.
  const auto result = merge(db(), t, {s1, s2});
  const db::ObservingSession kept = session_row(t);
  EXPECT_EQ(kept.site_lat, 48.1);
  EXPECT_EQ(kept.site_lon, 11.6);
  EXPECT_EQ(kept.site_elev_m, 520.0);
  const auto rows = merge_provenance::load_session_merges(db(), "batch = ?", {result.batch});
  // The changes stand in the first row of the batch even though the second source supplied the
  // position: they describe the merge as a whole and are not divided by source.
  EXPECT_EQ(merge_provenance::data(rows[0])["target_changes"],
            (Json{{"site_lat", {nullptr, 48.1}}, {"site_lon", {nullptr, 11.6}}, {"site_elev_m", {nullptr, 520.0}}}));
}

// The target's header already says L, but the moved block's header named no filter. Writing the
// override makes the agreed filter explicit for all the frames now in the block; the header value
// itself stays.
TEST_F(SessionMerge, TheHeaderFilterIsStatedWhenHeadersDisagree) {
  const int64_t t = base_block();
  db::ObservingSession stating = base();
  stating.filter_name.reset();
  stating.filter_override = "L";
  const int64_t s = block(stating);
  merge(db(), t, {s});
  EXPECT_EQ(session_row(t).filter_override, "L");
  EXPECT_EQ(session_row(t).filter_name, "L");
}

TEST_F(SessionMerge, ALaterMergeOfTheTargetCarriesTheEarlierRecords) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  const int64_t c = base_block();
  light(b);
  // Block a is first a target and then a source, so its record from b has to move on to c when a
  // disappears.
  const auto first = merge(db(), a, {b});
  const auto second = merge(db(), c, {a});

  const auto rows = merge_provenance::load_session_merges(db(), "batch = ?", {first.batch});
  ASSERT_EQ(rows.size(), 1u);
  // The row points at the block that exists now, and a survives as the original target. Without
  // the move the row would name a deleted block.
  EXPECT_EQ(rows[0].target_session_id, c);
  EXPECT_EQ(merge_provenance::data(rows[0])["original_target_session_id"], a);
  const auto later = merge_provenance::load_session_merges(db(), "batch = ?", {second.batch});
  EXPECT_EQ(merge_provenance::data(later[0])["source_records"], (Json{{std::to_string(rows[0].id), first.batch}}));
}

TEST_F(SessionMerge, ABlockedMergeRaisesTheKeysAndChangesNothing) {
  const int64_t t = base_block();
  db::ObservingSession far = base();
  far.focal_length_mm = 546.0;
  // On its own this setup would be adopted by the target, so an unchanged dump also shows that
  // nothing was taken over before the refusal.
  far.setup_id = 3;
  const int64_t s = block(far);
  light(s);
  const std::string before = dump();
  try {
    merge(db(), t, {s});
    FAIL() << "merged";
  } catch (const ValueError& e) {
    // MergeBlocked is caught as its base ValueError, and the cast gives null for any other kind,
    // so the assertion has to come before blockers() is called.
    const auto* blocked = dynamic_cast<const MergeBlocked*>(&e);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->blockers(), Keys{"different_rig"});
    EXPECT_STREQ(e.what(), "different_rig");
    EXPECT_EQ(e.kind(), "MergeBlocked");
  }
  EXPECT_EQ(dump(), before);
  // The message joins the keys with a comma and a space; an empty list still gives a readable
  // text.
  EXPECT_STREQ(MergeBlocked({"different_night", "different_rig"}).what(), "different_night, different_rig");
  EXPECT_STREQ(MergeBlocked({}).what(), "refused");
}

// ---- Ids freed by a merge -----------------------------------------------------------------------

TEST_F(SessionMerge, ABlockTheGroupingCreatesNeverTakesAMergedAwayId) {
  // After both merges a is the only one of the three blocks left. Numbering on from the highest
  // live id would hand out b's id again, while provenance rows still name b and c as sources. The
  // new blocks must therefore start at c + 1.
  const int64_t a = base_block();
  const int64_t b = base_block();
  const int64_t c = base_block();
  merge(db(), a, {c});  // the newest block goes away
  merge(db(), a, {b});

  grouping::FrameRecord shot{.object = "M 31",
                             .captured_at = "2024-03-12T21:00:00+00:00",
                             .instrument = "ASI2600MM",
                             .telescope = "RC8",
                             .focal_length_mm = 535.0,
                             .frame_type = "light",
                             .filter = "L"};
  // The frame row is stored first, without a block, because attach needs its id to link it.
  shot.frame_id = frame({.frame_type = "light", .object = "M 31"});
  grouping::FrameRecord next = shot;
  // One day later means another night, so the two shots form two groups and take two new ids.
  next.captured_at = "2024-03-13T21:00:00+00:00";
  next.frame_id = frame({.frame_type = "light", .object = "M 31"});
  const auto created = grouping::attach(db(), grouping::group_into_sessions(std::vector{shot, next}));
  EXPECT_EQ(created.sessions_created, 2);
  // Ordering by frame id puts the earlier shot first, which fixes which block is expected to have
  // c + 1.
  const auto ids = db().query("SELECT session_id FROM frame WHERE id IN (?, ?) ORDER BY id", {shot.frame_id, next.frame_id});
  EXPECT_EQ(ids[0].integer(0), c + 1);
  EXPECT_EQ(ids[1].integer(0), c + 2);
}

// ---- Frames and failures ------------------------------------------------------------------------

TEST_F(SessionMerge, AnErrorAfterTheFramesMovedLeavesTheCatalogueAsItWas) {
  const int64_t t = base_block();
  const int64_t s = base_block();
  light(t);
  light(s);
  const std::string before = dump();
  std::vector<std::string> reached;
  // The handler notes the name of the point it was called for and then throws, which stops the
  // merge after its frames have moved but before it is complete.
  db::fault_points::install([&](std::string_view point) {
    reached.emplace_back(point);
    throw RuntimeError("injected");
  });
  EXPECT_THROW(merge(db(), t, {s}), RuntimeError);
  // The handler has to go before the second merge below, which would otherwise fail at the same
  // point.
  db::fault_points::clear();
  // Exactly one point was reached, which proves that the merge really got as far as moving frames;
  // an earlier error would also leave the dump unchanged.
  EXPECT_EQ(reached, Keys{"session-merge-frames-moved"});
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(db().in_transaction());  // the caller's unit of work goes on
  // The same merge now succeeds and moves the source's single light, so the failed attempt left
  // nothing behind that would block a retry.
  EXPECT_EQ(merge(db(), t, {s}).frames, 1);
}

}  // namespace
