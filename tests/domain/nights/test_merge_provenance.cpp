/*
 * Checks how evidence about session and project merges is built, stored, extended and read back,
 * and how it decides what a later undo or restore may do. The tests insert rows through a database
 * fixture, call the functions under test and compare the resulting JSON, blocker keys or
 * memberships with exact values. Most of the evidence pairs a project stamp (id plus creation
 * time) with object texts in a route, and relies on merge times whose order can be proven.
 * Table-driven database cases run inside isolated, so one case's rows do not reach the next. The
 * undo tests share a prepared project merge, which must be inserted before its row is read.
 */
#include <gtest/gtest.h>

#include <regex>

#include "domain/nights/merge_provenance.hpp"
#include "domain/nights/nights_fixture.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::merge_provenance;

namespace {

using Provenance = test::NightsTest;

// Accepts only a string of exactly 32 lowercase hex digits, since regex_match has to cover the
// whole text. The type check comes first because get<std::string>() throws on a JSON value that is
// not a string.
bool is_identity(const Json& value) {
  return value.is_string() && std::regex_match(value.get<std::string>(), std::regex("[0-9a-f]{32}"));
}

// Pushes the texts one by one so that the result is an array for any number of them. In a braced
// JSON initialiser, a list made up of string pairs would be read as an object with keys and
// values.
Json texts(std::initializer_list<const char*> list) {
  Json out = Json::array();
  for (const char* t : list) out.push_back(t);
  return out;
}

// Builds one expected route: a stamp and the texts proven for that stamp. Comparisons with it are
// exact, so the order of the texts counts.
Json route(const Json& stamp, std::initializer_list<const char*> objects) {
  return Json{{"project", stamp}, {"source_objects", texts(objects)}};
}

// ---- Stamps, times and records ---------------------------------------------------------------

TEST_F(Provenance, StampsNameAProjectAcrossIdReuse) {
  // A stamp is compared by its values, not by the order of its keys. Having no id and having an id
  // without a row both give JSON null, so callers need no separate test for a missing project.
  const int64_t id = project_at("M 31", "2024-01-01T10:00:00+00:00");
  const Json old = project_stamp(db(), id);
  EXPECT_EQ(old, (Json{{"id", id}, {"created_at", "2024-01-01T10:00:00+00:00"}}));
  EXPECT_TRUE(stamp_equal(old, Json{{"created_at", "2024-01-01T10:00:00+00:00"}, {"id", id}}));
  EXPECT_TRUE(project_stamp(db(), std::nullopt).is_null());
  EXPECT_TRUE(project_stamp(db(), id + 100).is_null());

  // The evidence is taken while the old row still exists. After the delete, the same id and name
  // return with a June creation time, so created_at alone tells the two projects apart and the old
  // route must not match the new project.
  const Json evidence = routing(Json(), {old}, {"M 31"});
  db().exec("DELETE FROM project WHERE id = ?", {id});
  project({.id = id, .name = "M 31", .created_at = "2024-06-01T10:00:00+00:00"});
  const Json renewed = project_stamp(db(), id);
  EXPECT_FALSE(stamp_equal(old, renewed));
  EXPECT_TRUE(route_matches(evidence, old, "M 31"));
  EXPECT_FALSE(route_matches(evidence, renewed, "M 31"));
}

// The comparison is inclusive: equal instants count as before. 01:00 at +02:00 is 23:00 UTC on the
// previous day, so it precedes midnight UTC. Two times without an offset compare with each other,
// but a mixed pair, an empty text or an unreadable one gives false. A false result therefore means
// "not proven", not "later".
TEST(ProvenanceTimes, BeforeOnlyWhenBothTimesCompare) {
  const struct {
    const char *a, *b;
    bool before;
  } cases[] = {
      {"2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00+00:00", true},
      {"2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00.000001+00:00", true},
      {"2024-01-01T00:00:01+00:00", "2024-01-01T00:00:00+00:00", false},
      {"2024-01-01T01:00:00+02:00", "2024-01-01T00:00:00+00:00", true},  // instants, not clock texts
      {"2024-01-01T00:00:00", "2024-01-02T00:00:00", true},
      {"", "2024-01-01T00:00:00+00:00", false},
      {"2024-01-01T00:00:00+00:00", "", false},
      {"last spring", "2024-01-01T00:00:00+00:00", false},
      {"2024-01-01T00:00:00", "2024-06-01T00:00:00+00:00", false},  // one offset, one without
      {"2024-01-01T00:00:00+00:00", "2024-06-01T00:00:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(before(c.a, c.b), c.before) << c.a << " / " << c.b;
}

TEST_F(Provenance, RecordsThatAreNotObjectsReadAsEmpty) {
  // A record is unwrapped from text once: a JSON string holding an object yields that object,
  // while a string holding a list yields the empty object, as do broken JSON, a bare list and a
  // number. Loading must not throw on any of these.
  const int64_t target = block({});
  const struct {
    const char* what;
    db::Value stored;
    Json expected;
  } cases[] = {
      {"object", std::string(R"({"frame_ids": [1, 2]})"), Json{{"frame_ids", {1, 2}}}},
      {"object kept as text", std::string(R"("{\"frame_ids\": [3]}")"), Json{{"frame_ids", Json::array({3})}}},
      {"not JSON", std::string("{frame_ids: [1"), Json::object()},
      {"a list", std::string("[1, 2]"), Json::object()},
      {"text that is not an object", std::string(R"("[1, 2]")"), Json::object()},
      {"a number", int64_t{7}, Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The size checks below expect exactly one row in each table, which holds only if the inserts
    // of the case before are gone.
    isolated([&] {
      // Plain SQL lets the record column take text that is not JSON, and even an integer.
      db().exec("INSERT INTO session_merge (target_session_id, source_session_id, batch, record, merged_at) "
                "VALUES (?, 9, 'b', ?, '2024-01-01T00:00:00+00:00')",
                {target, c.stored});
      db().exec("INSERT INTO project_merge (target_id, source_name, whole_project, source_removed, record, merged_at) "
                "VALUES (?, 'M 31', 1, 1, ?, '2024-01-01T00:00:00+00:00')",
                {project({.name = "Q"}), c.stored});
      const auto sessions = load_session_merges(db());
      const auto projects = load_project_merges(db());
      ASSERT_EQ(sessions.size(), 1u);
      ASSERT_EQ(projects.size(), 1u);
      EXPECT_EQ(data(sessions[0]), c.expected);
      EXPECT_EQ(data(projects[0]), c.expected);
      // None of the stored records names session_ids, so the project merge owns no blocks, even
      // where the record itself is readable.
      EXPECT_EQ(material_sessions(db(), projects[0]), Material{});
    });
  }
}

TEST(ProvenanceIdentity, StoredIdentityElseTheJsonTextOfTimeSourceAndName) {
  db::ProjectMerge row{.source_name = "Größe \"7\"", .record = Json{{"source_id", 7}}, .merged_at = "2024-01-01T00:00:00+00:00"};
  EXPECT_EQ(identity(row), R"(["2024-01-01T00:00:00+00:00", 7, "Gr\u00f6\u00dfe \"7\""])");
  row.record = Json::object();
  EXPECT_EQ(identity(row), R"(["2024-01-01T00:00:00+00:00", null, "Gr\u00f6\u00dfe \"7\""])");
  // Once an identity is stored it wins, and the source_id beside it no longer plays a part.
  row.record = Json{{"identity", "0123456789abcdef0123456789abcdef"}, {"source_id", 7}};
  EXPECT_EQ(identity(row), "0123456789abcdef0123456789abcdef");
}

// ---- Evidence -----------------------------------------------------------------------------

TEST(ProvenanceRouting, ExtendsWithoutReplacingOrDuplicating) {
  const Json a{{"id", 1}, {"created_at", "2024-01-01T00:00:00+00:00"}};
  const Json b{{"id", 2}, {"created_at", "2024-02-01T00:00:00+00:00"}};
  const Json evidence{{"identity", "0123456789abcdef0123456789abcdef"},
                      {"project_contexts", Json::array({a})},
                      {"source_objects", texts({"M 31"})},
                      {"routes", Json::array({route(a, {"M 31"})})},
                      {"note", "kept"}};
  // The null stamp is skipped and the second b adds nothing. The new text goes to each stamp
  // passed in: a already had "M 31" and now has both, while b gets "M31" only, because "M 31" was
  // never proven for it. The identity and the unrelated note survive.
  const Json extended = routing(evidence, {a, b, Json(), b}, {"M31"});
  EXPECT_EQ(extended, (Json{{"identity", "0123456789abcdef0123456789abcdef"},
                            {"project_contexts", {a, b}},
                            {"source_objects", texts({"M 31", "M31"})},
                            {"routes", {route(a, {"M 31", "M31"}), route(b, {"M31"})}},
                            {"note", "kept"}}));

  // From nothing: an identity is drawn; texts are sorted by code point and kept once.
  const Json fresh = routing(Json(), {}, {"m31", "Äquator", "M31", "M 31", "M31"});
  EXPECT_TRUE(is_identity(fresh["identity"]));
  EXPECT_EQ(fresh["project_contexts"], Json::array());
  // Texts without a stamp are still collected in source_objects, but with no project to pair them
  // with there is no route.
  EXPECT_EQ(fresh["routes"], Json::array());
  // A space sorts before the digit 3, so "M 31" precedes "M31"; capital M precedes small m, and Ä
  // lies beyond ASCII and comes last. "M31" was passed twice and appears once.
  EXPECT_EQ(fresh["source_objects"], texts({"M 31", "M31", "m31", "Äquator"}));
  // The identity is drawn afresh on each call that starts from nothing, so two such results must
  // differ.
  EXPECT_NE(routing(Json(), {}, {})["identity"], fresh["identity"]);
}

TEST(ProvenanceRouting, OnlyARoutePairsAStampWithAText) {
  const Json a{{"id", 1}, {"created_at", "2024-01-01T00:00:00+00:00"}};
  const Json b{{"id", 2}, {"created_at", "2024-02-01T00:00:00+00:00"}};
  // Both stamps and both texts appear in the flat lists, but each text belongs to one stamp only.
  // Matching on the flat lists would wrongly accept a with "M31"; only the routes keep the
  // pairing.
  const Json evidence{{"project_contexts", {a, b}},
                      {"source_objects", texts({"M 31", "M31"})},
                      {"routes", {route(a, {"M 31"}), route(b, {"M31"})}}};
  EXPECT_FALSE(route_matches(evidence, a, "M31"));
  EXPECT_TRUE(route_matches(evidence, a, "M 31"));
  EXPECT_TRUE(route_matches(evidence, b, "M31"));
  EXPECT_TRUE(route_matches(Json(json_text(evidence)), b, "M31"));  // evidence stored as text
  // A null stamp, evidence that is not JSON, and routes that are not a list all count as no match
  // instead of raising an error.
  EXPECT_FALSE(route_matches(evidence, Json(), "M31"));
  EXPECT_FALSE(route_matches(Json("not evidence"), b, "M31"));
  EXPECT_FALSE(route_matches(Json{{"routes", "M31"}}, b, "M31"));
}

TEST_F(Provenance, SourceObjectsOfFramesInChunksOrOfASession) {
  const int64_t session = block({});
  std::vector<int64_t> ids;
  const char* objects[] = {"NGC 7000", "M 31", "", "Äquator"};
  // Even positions have no session and odd ones do. Every fifth frame has no object at all, and
  // positions with i % 4 == 2 mostly get an empty one; neither kind may show up in the result. The
  // text "late" exists only at position 1100, so a lookup that handled just the first part of the
  // id list would miss it.
  for (int i = 0; i < 1203; ++i) {
    db::Frame f{.session_id = i % 2 ? std::optional<int64_t>(session) : std::nullopt};
    if (i % 5 != 4) f.object = objects[i % 4];
    if (i == 1100) f.object = "late";
    ids.push_back(frame(f));
  }
  EXPECT_EQ(source_objects(db(), ids), (std::vector<std::string>{"M 31", "NGC 7000", "late", "Äquator"}));
  EXPECT_EQ(source_objects(db(), std::vector<int64_t>(ids.begin(), ids.begin() + 2)),
            (std::vector<std::string>{"M 31", "NGC 7000"}));
  // The frames now in the session: odd positions only, whatever ids are given.
  EXPECT_EQ(source_objects(db(), std::vector<int64_t>{ids[0]}, session),
            (std::vector<std::string>{"M 31", "Äquator"}));
  // An empty id list without a session gives an empty result, not the objects of all frames.
  EXPECT_TRUE(source_objects(db(), {}).empty());
}

// ---- Proven context of a session merge ----------------------------------------------------

TEST_F(Provenance, SessionContextProvesTheCurrentProjectAndKeepsTheRest) {
  const int64_t p = project_at("M 31", "2024-01-01T00:00:00+00:00");
  const int64_t q = project_at("Andromeda", "2024-02-01T00:00:00+00:00");
  // The block now belongs to q, whereas the records below say its source session came from p. Both
  // frames lie in the block, so the expected texts show whether they come from the recorded
  // frame_ids or from whatever the block holds today.
  const int64_t target = block({.project_id = q});
  const int64_t f1 = frame({.session_id = target, .object = "M 31"});
  const int64_t f2 = frame({.session_id = target, .object = "M31"});
  const Json P = project_stamp(db(), p), Q = project_stamp(db(), q);

  // A record with routes: only the current project's route is added or widened.
  const Json with_routes{{"session", {{"id", 9}, {"project_id", p}}},
                         {"frame_ids", Json::array({f1})},
                         {"project_contexts", Json::array({P})},
                         {"source_objects", texts({"M 31"})},
                         {"routes", Json::array({route(P, {"M 31"})})}};
  db::SessionMerge row{.target_session_id = target, .source_session_id = 9, .batch = "b1", .record = with_routes,
                       .merged_at = "2024-03-01T00:00:00+00:00"};
  session_merge(row);
  // Q is added with "M 31" only. The frame f2 with "M31" is in the block too, but the record does
  // not list it, so its text must not enter the new route.
  Json expected = with_routes;
  expected["project_contexts"] = {P, Q};
  expected["routes"] = {route(P, {"M 31"}), route(Q, {"M 31"})};
  EXPECT_EQ(session_context(db(), row), expected);
  EXPECT_EQ(data(load_session_merges(db()).front()), with_routes);  // the stored record stays

  // An older record: every proven context gets a route with all texts of the recorded frames.
  db::SessionMerge older{.target_session_id = target, .source_session_id = 10, .batch = "b2",
                         .record = Json{{"session", {{"id", 10}, {"project_id", p}}}, {"frame_ids", {f1, f2}}},
                         .merged_at = "2024-03-01T00:00:00+00:00"};
  session_merge(older);
  const Json context = session_context(db(), older);
  // P comes from the recorded session snapshot and counts because p was created in January, before
  // the March merge. Q comes from the project the target block belongs to now.
  EXPECT_EQ(context["project_contexts"], (Json{P, Q}));
  EXPECT_EQ(context["source_objects"], texts({"M 31", "M31"}));
  EXPECT_EQ(context["routes"], (Json{route(P, {"M 31", "M31"}), route(Q, {"M 31", "M31"})}));

  // A snapshot project created after the merge (its id reused since) proves nothing.
  older.merged_at = "2023-12-01T00:00:00+00:00";
  // Only the row in memory was changed, so session_context works on the row it is given and does
  // not reload it. Q stays although it was created after this merge time too, since the current
  // project is read from the block and needs no proof by time.
  EXPECT_EQ(session_context(db(), older)["project_contexts"], (Json::array({Q})));
  // Nor does a time that cannot be compared.
  older.merged_at = "2024-03-01T00:00:00";
  EXPECT_EQ(session_context(db(), older)["project_contexts"], (Json::array({Q})));
}

TEST_F(Provenance, LegacyRoutesComeFromRetainedSourcesOfEarlierPartialMerges) {
  // The history being modelled: session 11 was moved from "M 31" to Andromeda on 1 February by a
  // partial merge that kept its source, then merged into the block on 1 March. Frames scanned
  // before 1 February were therefore taken while session 11 still belonged to "M 31".
  const int64_t source = project_at("M 31", "2024-01-01T00:00:00+00:00");
  const int64_t target_project = project_at("Andromeda", "2024-01-05T00:00:00+00:00");
  const int64_t block_id = block({.project_id = target_project});
  const int64_t early = frame({.session_id = block_id, .object = "M 31", .scanned_at = "2024-01-15T00:00:00+00:00"});
  const int64_t late = frame({.session_id = block_id, .object = "M31", .scanned_at = "2024-02-15T00:00:00+00:00"});
  const Json S = project_stamp(db(), source);

  const db::ProjectMerge partial{.target_id = target_project, .source_name = "M 31", .whole_project = false,
                                 .source_removed = false,
                                 .record = Json{{"source_id", source}, {"session_ids", Json::array({11})}},
                                 .merged_at = "2024-02-01T00:00:00+00:00"};
  const db::SessionMerge merge{.target_session_id = block_id, .source_session_id = 11, .batch = "b",
                               .record = Json{{"frame_ids", {early, late}}},
                               .merged_at = "2024-03-01T00:00:00+00:00"};
  // In the unchanged case, the frame scanned on 15 January gives the source a route with "M 31",
  // and the one from 15 February is left out. With the project merge set to 10 January it still
  // applies, but no frame precedes it, so the routes are empty and the flag is true. The other
  // changes break a precondition and give the default value; even an empty routes list in the
  // session record is enough for that.
  const struct {
    const char* what;
    std::function<void(db::ProjectMerge&, db::SessionMerge&)> change;
    LegacyRoutes expected;
  } cases[] = {
      {"frames scanned before the project merge", [](auto&, auto&) {}, {Json::array({route(S, {"M 31"})}), false}},
      {"source removed", [](auto& p, auto&) { p.source_removed = true; }, {}},
      {"another session moved", [](auto& p, auto&) { p.record["session_ids"] = Json::array({12}); }, {}},
      {"project merge after the session merge", [](auto& p, auto&) { p.merged_at = "2024-04-01T00:00:00+00:00"; }, {}},
      {"order cannot be proven", [](auto& p, auto&) { p.merged_at = "2024-02-01T00:00:00"; }, {}},
      {"source gone", [](auto& p, auto&) { p.record["source_id"] = 999; }, {}},
      {"every frame scanned later", [](auto& p, auto&) { p.merged_at = "2024-01-10T00:00:00+00:00"; },
       {Json::array(), true}},
      {"record already has routes", [](auto&, auto& s) { s.record["routes"] = Json::array(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      // The cases change copies, so the shared starting rows stay the same for the next case.
      db::ProjectMerge p = partial;
      db::SessionMerge s = merge;
      c.change(p, s);
      project_merge(p);
      session_merge(s);
      EXPECT_EQ(legacy_source_routes(db(), s), c.expected);
    });
  }
}

TEST_F(Provenance, ProjectMoveIsRecordedInSessionsAndTheirMergeRecords) {
  const int64_t p = project_at("M 31", "2024-01-01T00:00:00+00:00");
  const int64_t q = project_at("Andromeda", "2024-02-01T00:00:00+00:00");
  const int64_t moving = block({.project_id = p});
  const int64_t staying = block({.project_id = p});
  frame({.session_id = moving, .object = "M 31"});
  frame({.session_id = staying, .object = "M 33"});
  const Json P = project_stamp(db(), p), Q = project_stamp(db(), q);
  const Json record{{"session", {{"id", 20}, {"project_id", p}}},
                    {"frame_ids", Json::array()},
                    {"project_contexts", Json::array({P})},
                    {"source_objects", texts({"M 31"})},
                    {"routes", Json::array({route(P, {"M 31"})})}};
  const int64_t row = session_merge({.target_session_id = moving, .source_session_id = 20, .batch = "b",
                                     .project_id = p, .record = record, .merged_at = "2024-03-01T00:00:00+00:00"});

  // An unknown target project is an error, whereas the unknown session 999 in the next call is
  // skipped and does not stop the move of the other one.
  EXPECT_THROW(move_session_contexts(db(), std::vector<int64_t>{moving}, q + 100), RuntimeError);
  move_session_contexts(db(), std::vector<int64_t>{moving, 999}, q);

  const Json evidence = as_object(*db::get<db::ObservingSession>(db(), moving)->routing_context);
  EXPECT_TRUE(is_identity(evidence["identity"]));
  // The block had no evidence before, so the move records the project it leaves as well as the one
  // it enters, in that order. Both get a route with the text of the block's own frame.
  EXPECT_EQ(evidence["project_contexts"], (Json{P, Q}));
  EXPECT_EQ(evidence["source_objects"], texts({"M 31"}));
  EXPECT_EQ(evidence["routes"], (Json{route(P, {"M 31"}), route(Q, {"M 31"})}));
  // The other block of the same project was not in the list and must not gain evidence.
  EXPECT_FALSE(db::get<db::ObservingSession>(db(), staying)->routing_context);

  // The merge that once went into the moved block is updated in place: same row id, project_id set
  // to the new project, and the stamp and route of Q appended. Its old route and its empty
  // frame_ids stay as they were.
  const db::SessionMerge rewritten = load_session_merges(db()).front();
  EXPECT_EQ(rewritten.id, row);
  EXPECT_EQ(rewritten.project_id, q);
  Json expected = record;
  expected["project_contexts"] = {P, Q};
  expected["routes"] = {route(P, {"M 31"}), route(Q, {"M 31"})};
  EXPECT_EQ(data(rewritten), expected);

  // A second move keeps the identity and only adds.
  const int64_t r = project_at("Great Nebula", "2024-02-10T00:00:00+00:00");
  move_session_contexts(db(), std::vector<int64_t>{moving}, r);
  const Json again = as_object(*db::get<db::ObservingSession>(db(), moving)->routing_context);
  EXPECT_EQ(again["identity"], evidence["identity"]);
  EXPECT_EQ(again["project_contexts"], (Json{P, Q, project_stamp(db(), r)}));
}

TEST_F(Provenance, SessionRecordsListTheMergesIntoSessions) {
  const int64_t a = block({}), b = block({}), c = block({});
  const int64_t m1 = session_merge({.target_session_id = a, .source_session_id = 90, .batch = "one", .record = Json::object()});
  const int64_t m2 = session_merge({.target_session_id = b, .source_session_id = 91, .batch = "two", .record = Json::object()});
  session_merge({.target_session_id = c, .source_session_id = 92, .batch = "three", .record = Json::object()});
  // The result maps the merge row id, as a string, to its batch, so the order of the given
  // sessions does not matter. The merge into c is left out, and an empty list gives an empty
  // object rather than null.
  EXPECT_EQ(session_records(db(), std::vector<int64_t>{b, a}),
            (Json{{std::to_string(m1), "one"}, {std::to_string(m2), "two"}}));
  EXPECT_EQ(session_records(db(), {}), Json::object());
}

// ---- Project merges -----------------------------------------------------------------------

TEST_F(Provenance, CarriedProjectMergesGetAnIdentityAndATargetContext) {
  const int64_t x = project_at("M 31", "2024-01-01T00:00:00+00:00");
  const int64_t y = project_at("M 33", "2024-01-02T00:00:00+00:00");
  const Json Y = project_stamp(db(), y);
  // This row already has an identity and a target context. The context names y although the row
  // now points to x, and carrying must keep it, since it says where the merge first went.
  const int64_t kept = project_merge({.target_id = x, .source_name = "a",
                                      .record = Json{{"identity", "0123456789abcdef0123456789abcdef"}, {"target_context", Y}},
                                      .merged_at = "2024-02-01T00:00:00+00:00"});
  const int64_t older = project_merge({.target_id = x, .source_name = "b", .record = Json{{"source_id", 5}}});
  project_merge({.target_id = y, .source_name = "c", .record = Json::object()});

  // Returns row id to identity for the merges into x, the shape that source_records has in the
  // undo tests. The older row gets a new identity and the stamp of x written back into its record;
  // the row that targets y is not touched.
  const Json carried = carry_project_records(db(), x);
  ASSERT_EQ(carried.size(), 2u);
  EXPECT_EQ(carried[std::to_string(kept)], "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(is_identity(carried[std::to_string(older)]));

  const auto rows = load_project_merges(db());
  EXPECT_EQ(data(rows[0])["target_context"], Y);
  EXPECT_EQ(data(rows[1]), (Json{{"source_id", 5}, {"identity", carried[std::to_string(older)]},
                                 {"target_context", project_stamp(db(), x)}}));
  // With the identity stored, this row no longer falls back to the text built from time, source
  // and name.
  EXPECT_EQ(identity(rows[1]), carried[std::to_string(older)]);
  EXPECT_EQ(data(rows[2]), Json::object());
}

// Project P's blocks 2 and 3 were moved into Q by merge R; block 4 always belonged to Q.
class ProjectUndo : public test::NightsTest {
 public:
  // The cases below change the catalogue through these.
  using NightsTest::db;
  using NightsTest::project_merge;
  using NightsTest::session_merge;

  // Builds the state after the move: all four blocks are already in q, and the identities noted in
  // the record match the evidence of blocks 2 and 3. An undo of the unchanged record therefore has
  // no blockers, and each case departs from that in its own way.
  void SetUp() override {
    NightsTest::SetUp();
    p = project_at("M 31", "2024-01-01T00:00:00+00:00");
    q = project_at("Andromeda", "2024-01-02T00:00:00+00:00");
    for (int64_t id : {1, 2, 3, 4})
      block({.id = id, .project_id = q, .routing_context = Json{{"identity", "id-" + std::to_string(id)}}});
    record = Json{{"identity", "r"},
                  {"source_id", p},
                  {"session_ids", {2, 3}},
                  {"session_identities", {{"2", "id-2"}, {"3", "id-3"}}},
                  {"session_records", Json::object()},
                  {"source_records", Json::object()}};
  }
  // Writes R from the current values of record and whole, so changes to them must come before this
  // call. The date lies between the January and March dates used by the cases, which makes those
  // provably earlier or later.
  int64_t merge_r() {
    r = project_merge({.target_id = q, .source_name = "M 31", .whole_project = whole, .record = record,
                       .merged_at = "2024-02-01T00:00:00+00:00"});
    return r;
  }
  // An older project merge into Q that R lists as carried along.
  void carried(int64_t target, const std::string& identity) {
    // The row has to exist first, because R refers to it by id. R always expects the identity "r0"
    // here, so passing another identity or target produces a mismatch on purpose.
    const int64_t id = project_merge({.target_id = target, .source_name = "x", .record = Json{{"identity", identity}}});
    record["source_records"] = {{std::to_string(id), "r0"}};
  }
  void later_session_merge(const std::string& batch, int64_t target, int64_t source) {
    session_merge({.target_session_id = target, .source_session_id = source, .batch = batch,
                   .record = Json::object(), .merged_at = "2024-03-01T00:00:00+00:00"});
  }
  // Reads R back from the database, so it needs merge_r to have set r.
  db::ProjectMerge row() { return load_project_merges(db(), "id = ?", {r}).front(); }

  int64_t p = 0, q = 0, r = 0;
  bool whole = true;
  Json record;
};

TEST_F(ProjectUndo, MaterialAndBlockersFollowTheLaterHistory) {
  using Keys = std::vector<std::string>;
  const std::string S(SESSION_DEPENDENCY), P(PROJECT_DEPENDENCY), H(HISTORY_CHANGED);
  // Folding block 2 into 3 leaves {3} as owned, because a merged source no longer exists on its
  // own. As soon as a block that R did not move takes part, as source or as target, the material
  // is mixed and the session blocker appears.
  const struct {
    const char* what;
    std::function<void(ProjectUndo&)> before_merge;  // the record, and rows that must have lower ids
    std::function<void(ProjectUndo&)> after_merge;
    std::vector<int64_t> owned;
    bool mixed;
    Keys blockers;
  } cases[] = {
      {"untouched", {}, {}, {2, 3}, false, {}},
      {"moved blocks folded together", {}, [](ProjectUndo& t) { t.later_session_merge("b1", 3, 2); }, {3}, false, {}},
      {"folded, then into another block", {},
       [](ProjectUndo& t) {
         // The arguments are batch, target, source: block 2 goes into 3, then 3 into 4. Block 4
         // was never moved by R, so it is not added to the owned blocks, but the result is mixed.
         t.later_session_merge("b1", 3, 2);
         t.later_session_merge("b2", 4, 3);
       },
       {3}, true, {S}},
      {"a moved block joined by one never moved", {}, [](ProjectUndo& t) { t.later_session_merge("b1", 3, 4); },
       {2, 3}, true, {S}},
      {"a batch with two targets", {},
       [](ProjectUndo& t) {
         t.later_session_merge("b1", 3, 1);
         t.later_session_merge("b1", 2, 1);
       },
       {2, 3}, true, {S}},
      {"merges listed as existing before do not count",
       [](ProjectUndo& t) {
         // The record says that merge row 1 with batch "b0" existed before R. The row is inserted
         // under exactly that id, so it is ignored although it joined the foreign block 4 to block
         // 3.
         t.record["session_records"] = {{"1", "b0"}};
         t.session_merge({.id = 1, .target_session_id = 3, .source_session_id = 4, .batch = "b0",
                          .record = Json::object(), .merged_at = "2024-01-15T00:00:00+00:00"});
       },
       {}, {2, 3}, false, {}},
      {"older record: merges proven earlier do not count", [](ProjectUndo& t) { t.record.erase("session_records"); },
       [](ProjectUndo& t) {
         // This row is inserted after R and has the higher id, but its January time is before R's.
         // Without session_records the time decides, so it does not count.
         t.session_merge({.target_session_id = 3, .source_session_id = 4, .batch = "b0",
                          .record = Json::object(), .merged_at = "2024-01-15T00:00:00+00:00"});
       },
       {2, 3}, false, {}},
      {"older record: an unprovable order counts", [](ProjectUndo& t) { t.record.erase("session_records"); },
       [](ProjectUndo& t) {
         // The same merge without an offset cannot be ordered against R. It is then counted as
         // later, so doubt blocks the undo instead of letting it through.
         t.session_merge({.target_session_id = 3, .source_session_id = 4, .batch = "b0",
                          .record = Json::object(), .merged_at = "2024-01-15T00:00:00"});
       },
       {2, 3}, true, {S}},
      {"a later project merge moved a block on", {},
       [](ProjectUndo& t) {
         t.project_merge({.target_id = t.p, .source_name = "x", .record = Json{{"session_ids", Json::array({3})}}});
       },
       {2, 3}, false, {P}},
      {"an earlier project merge is no dependency",
       [](ProjectUndo& t) {
         // The row is the same as in the case above but is inserted before R, so it has the lower
         // id and does not depend on R.
         t.project_merge({.target_id = t.p, .source_name = "x", .record = Json{{"session_ids", Json::array({3})}}});
       },
       {}, {2, 3}, false, {}},
      {"a block re-created under its id", {},
       [](ProjectUndo& t) { t.db().exec("UPDATE session SET routing_context = '{\"identity\": \"new\"}' WHERE id = 2"); },
       {2, 3}, false, {H}},
      {"a block without evidence now", {},
       [](ProjectUndo& t) { t.db().exec("UPDATE session SET routing_context = NULL WHERE id = 3"); }, {2, 3}, false, {H}},
      {"a carried merge is gone", [](ProjectUndo& t) { t.record["source_records"] = {{"1", "r0"}}; }, {}, {2, 3},
       false, {H}},
      {"a carried merge is present", [](ProjectUndo& t) { t.carried(t.q, "r0"); }, {}, {2, 3}, false, {}},
      {"a carried merge points elsewhere", [](ProjectUndo& t) { t.carried(t.p, "r0"); }, {}, {2, 3}, false, {H}},
      {"a carried merge with another identity", [](ProjectUndo& t) { t.carried(t.q, "r9"); }, {}, {2, 3}, false, {H}},
      {"older whole-project record after a merge of its blocks",
       [](ProjectUndo& t) {
         // Without source_records, R cannot tell which earlier merges it carried along. For a
         // whole-project merge, an earlier one that names block 2 therefore counts as changed
         // history; the partial merge below gives no blocker for the same row.
         t.record.erase("source_records");
         t.project_merge({.target_id = t.p, .source_name = "x", .record = Json{{"session_ids", Json::array({2})}}});
       },
       {}, {2, 3}, false, {H}},
      {"older partial record after a merge of its blocks",
       [](ProjectUndo& t) {
         t.record.erase("source_records");
         t.whole = false;
         t.project_merge({.target_id = t.p, .source_name = "x", .record = Json{{"session_ids", Json::array({2})}}});
       },
       {}, {2, 3}, false, {}},
      {"everything at once", {},
       [](ProjectUndo& t) {
         // Triggers all three reasons at once. The lists are compared as vectors, so the order
         // session, project, history is part of the result.
         t.later_session_merge("b1", 3, 4);
         t.project_merge({.target_id = t.p, .source_name = "x", .record = Json{{"session_ids", Json::array({2})}}});
         t.db().exec("UPDATE session SET routing_context = NULL WHERE id = 2");
       },
       {2, 3}, true, {S, P, H}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      // isolated takes care of the database, but record and whole are members of the fixture that
      // the cases edit. They have to be put back by hand, or one case's changes would leak into
      // the next.
      const Json original = record;
      // Many cases leave one or both steps empty, and calling an empty std::function would throw.
      if (c.before_merge) c.before_merge(*this);
      merge_r();
      if (c.after_merge) c.after_merge(*this);
      const Material material = material_sessions(db(), row());
      EXPECT_EQ(material.sessions, c.owned);
      EXPECT_EQ(material.mixed, c.mixed);
      EXPECT_EQ(project_undo_blockers(db(), row()), c.blockers);
      record = original;
      whole = true;
    });
  }
}

TEST_F(ProjectUndo, RestoredBlocksJoinTheProjectMergeThatCarriedTheirTarget) {
  // Block 5 was merged into block 2 before R moved block 2 on.
  const int64_t s = session_merge({.target_session_id = 2, .source_session_id = 5, .batch = "bm",
                                   .record = Json{{"routes", Json::array()}}, .merged_at = "2024-01-20T00:00:00+00:00"});
  // R lists block 2 as moved and the merge of 5 into 2 as already existing. Splitting that merge
  // again must therefore make block 5 a member of R as well, which is the expected addition {r,
  // {5}}.
  record["session_ids"] = Json::array({2});
  record["session_records"] = {{std::to_string(s), "bm"}};
  merge_r();
  const auto batch = load_session_merges(db(), "batch = ?", {std::string("bm")});
  EXPECT_EQ(restoration_memberships(db(), batch), (Restoration{{{r, {5}}}, false}));

  block({.id = 5, .project_id = q, .routing_context = Json{{"identity", "id-5"}}});
  block({.id = 6, .project_id = q});
  // Registering 5 twice adds it once, and 6 joins in sorted order, giving 2, 5, 6. The original
  // list is saved on the first call only; saving it again would give 2, 5 instead of 2. Block 6
  // has no evidence, so no identity is noted for it.
  register_restored_sessions(db(), {{r, {5}}});
  register_restored_sessions(db(), {{r, {6, 5}}});
  const Json registered = data(row());
  EXPECT_EQ(registered["session_ids"], (Json{2, 5, 6}));
  EXPECT_EQ(registered["original_session_ids"], (Json::array({2})));
  EXPECT_EQ(registered["session_identities"], (Json{{"2", "id-2"}, {"3", "id-3"}, {"5", "id-5"}}));
  // A merge row that does not exist and a session that does not exist are both errors, unlike the
  // unknown session in move_session_contexts, which is skipped.
  EXPECT_THROW(register_restored_sessions(db(), {{r + 1, {5}}}), RuntimeError);
  EXPECT_THROW(register_restored_sessions(db(), {{r, {77}}}), RuntimeError);
}

TEST_F(ProjectUndo, OlderRecordsProveMembershipByTimeOrRefuse) {
  record.erase("session_records");
  merge_r();  // at 2024-02-01
  // Without session_records, the time of the session merge decides whether block 5 was inside
  // block 2 when R moved it. An unprovable order is reported as ambiguous and adds nothing. Block
  // 4 is not among R's sessions, so even the unprovable time leaves it unambiguous: the target is
  // what matters first.
  const struct {
    const char* what;
    const char* merged_at;
    int64_t target;
    std::vector<int64_t> added;
    bool ambiguous;
  } cases[] = {
      {"session merge before the project merge", "2024-01-20T00:00:00+00:00", 2, {5}, false},
      {"session merge after it", "2024-03-01T00:00:00+00:00", 2, {}, false},
      {"order unprovable", "2024-01-20T00:00:00", 2, {}, true},
      {"target never moved", "2024-01-20T00:00:00", 4, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    isolated([&] {
      session_merge({.target_session_id = c.target, .source_session_id = 5, .batch = "bm",
                     .record = Json{{"routes", Json::array()}}, .merged_at = c.merged_at});
      Restoration expected{.ambiguous = c.ambiguous};
      // The entry is created only when something is added, because indexing with r would otherwise
      // leave an empty list in the map and the comparison would fail.
      if (!c.added.empty()) expected.additions[r] = c.added;
      EXPECT_EQ(restoration_memberships(db(), load_session_merges(db())), expected);
    });
  }
}

}  // namespace
