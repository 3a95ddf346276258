/*
 * Checks how matching_target leads a block key without a block of its own to the live block that
 * took over its material. Two kinds of proof are exercised: merge rows, which keep the key of a
 * merged-away block, and routes, which tie a project and a raw object text to a block now filed
 * under another project. The fixture's helpers share one night, rig and filter, so a test can vary
 * a single field against the standard key. More than one distinct candidate yields no answer.
 */
#include <gtest/gtest.h>

#include "domain/nights/merge_provenance.hpp"
#include "domain/nights/merge_redirect.hpp"
#include "domain/nights/nights_fixture.hpp"

using namespace corvane;
using merge_redirect::BlockKey;
using merge_redirect::matching_target;

namespace {

class Redirect : public test::NightsTest {
 protected:
  void SetUp() override {
    NightsTest::SetUp();
    p = project_at("M 31", "2024-01-01T00:00:00+00:00");
    q = project_at("Andromeda", "2024-01-02T00:00:00+00:00");
  }
  // A block of the standard rig on the standard night.
  int64_t live_block(std::optional<int64_t> project, std::optional<Json> routing_context = std::nullopt) {
    return block({.project_id = project, .session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
                  .focal_length_mm = 535.0, .filter_name = "Ha", .routing_context = std::move(routing_context)});
  }
  // The row a merge of a block with the standard key into `target` leaves.
  void merged_into(int64_t target, std::optional<int64_t> project, Json record = Json::object(),
                   std::optional<double> focal = 535.0) {
    // Braced initialisers run left to right, so the increment in source_session_id is done before
    // batch reads the counter: the first call writes source 901 with batch "b1", the second 902
    // with "b2".
    session_merge({.target_session_id = target, .source_session_id = 900 + ++merges_, .batch = "b" + std::to_string(merges_),
                   .project_id = project, .session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
                   .focal_length_mm = focal, .filter_name = "Ha", .record = std::move(record),
                   .merged_at = "2024-03-11T00:00:00+00:00"});
  }
  BlockKey key(std::optional<int64_t> project, std::optional<std::string> raw = std::nullopt) const {
    return {.night = "2024-03-10", .project_id = project, .instrument = "ASI2600MM", .telescope = "RC8",
            .focal_length_mm = 535.0, .filter_name = "Ha", .raw_object = std::move(raw)};
  }
  // The same shape serves as evidence in a merge record and in a live block's routing_context.
  Json route_to(int64_t project, const char* text) {
    return Json{{"project", merge_provenance::project_stamp(db(), project)}, {"source_objects", Json::array({text})}};
  }

  int64_t p = 0, q = 0;
  int merges_ = 0;
};

// The first block equals key(p) in all its fields and is still not returned: a plain match is no
// redirect, which needs a merge row or a route. An empty list of routes proves nothing.
TEST_F(Redirect, NothingWithoutMergeRecords) {
  live_block(p);
  live_block(q, Json{{"routes", Json::array()}});
  for (const BlockKey& k : {key(p), key(p, "M 31"), key(std::nullopt), BlockKey{}})
    EXPECT_EQ(matching_target(db(), k), std::nullopt);
}

TEST_F(Redirect, AMergedAwayKeyLeadsToTheBlockThatAbsorbedIt) {
  const int64_t target = live_block(p);
  merged_into(target, p);
  const auto with = [&](auto change) {
    BlockKey k = key(p);
    change(k);
    return k;
  };
  // 545 is 10 mm from 535, about 1.9 %, while 546 is 11 mm away, just over 2 % whether measured
  // against 535 or 546. A missing value does not match a present one.
  const struct {
    const char* what;
    BlockKey key;
    std::optional<int64_t> found;
  } cases[] = {
      {"the same key", key(p), target},
      {"with its raw text", key(p, "M 31"), target},
      {"focal length within 2 %", with([](BlockKey& k) { k.focal_length_mm = 545.0; }), target},
      {"focal length beyond", with([](BlockKey& k) { k.focal_length_mm = 546.0; }), std::nullopt},
      {"no focal length", with([](BlockKey& k) { k.focal_length_mm.reset(); }), std::nullopt},
      {"another filter", with([](BlockKey& k) { k.filter_name = "OIII"; }), std::nullopt},
      {"no filter", with([](BlockKey& k) { k.filter_name.reset(); }), std::nullopt},
      {"another night", with([](BlockKey& k) { k.night = "2024-03-11"; }), std::nullopt},
      {"another camera", with([](BlockKey& k) { k.instrument = "ASI294MC"; }), std::nullopt},
      {"no telescope", with([](BlockKey& k) { k.telescope = ""; }), std::nullopt},
      {"another project", key(q), std::nullopt},
      {"no project", key(std::nullopt), std::nullopt},
      {"another project with a text no route proves", key(q, "M 31"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(matching_target(db(), c.key), c.found) << c.what;
}

// An absent text and an empty one count as the same value. The 2 % tolerance does not reach zero
// or negative lengths: -5.0 and -5.05 are only 1 % apart and still differ.
TEST_F(Redirect, EmptyValuesMatchOnlyEmptyValuesAndZeroFocalLengthsOnlyThemselves) {
  const struct {
    const char* what;
    std::optional<std::string> stored_telescope, asked_telescope;
    std::optional<double> stored_focal, asked_focal;
    bool found;
  } cases[] = {
      {"no telescope either way", std::nullopt, "", 535.0, 535.0, true},
      {"empty text and none", "", std::nullopt, 535.0, 535.0, true},
      {"none and a telescope", std::nullopt, "RC8", 535.0, 535.0, false},
      {"no focal length either way", "RC8", "RC8", std::nullopt, std::nullopt, true},
      {"zero and zero", "RC8", "RC8", 0.0, 0.0, true},
      {"zero and almost zero", "RC8", "RC8", 0.0, 0.001, false},
      {"negative and the same", "RC8", "RC8", -5.0, -5.0, true},
      {"negative and near", "RC8", "RC8", -5.0, -5.05, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its rows undone: those of the first two cases share one key, and two
    // absorbing blocks would give no answer.
    isolated([&] {
      // The target gets only a project, so the rest of the match has to come from the merge row's
      // columns.
      const int64_t target = block({.project_id = p});
      session_merge({.target_session_id = target, .source_session_id = 901, .batch = "b", .project_id = p,
                     .session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = c.stored_telescope,
                     .focal_length_mm = c.stored_focal, .filter_name = "", .record = Json::object()});
      BlockKey k = key(p);
      k.telescope = c.asked_telescope;
      k.focal_length_mm = c.asked_focal;
      k.filter_name.reset();
      EXPECT_EQ(matching_target(db(), k), c.found ? std::optional<int64_t>(target) : std::nullopt);
    });
  }
}

TEST_F(Redirect, ARouteLeadsFromTheOldProjectToAMovedBlock) {
  // The merge record proves that P filed "M 31" for the material now in Q.
  const int64_t moved = live_block(q);
  // The row keeps project P while its target sits in Q, so the project alone no longer matches and
  // the route has to bridge the two.
  merged_into(moved, p, Json{{"routes", Json::array({route_to(p, "M 31")})}, {"source_objects", Json::array({"M 31"})}});
  EXPECT_EQ(matching_target(db(), key(p, "M 31")), moved);
  // The raw text is compared as written: "M31" without the space is not covered by a route for "M
  // 31".
  EXPECT_EQ(matching_target(db(), key(p, "M31")), std::nullopt);
  EXPECT_EQ(matching_target(db(), key(p)), std::nullopt);  // without a text only the project counts
}

TEST_F(Redirect, ALiveBlocksOwnEvidenceProvesARoute) {
  // A project move took this block to Q while the alias of its frames stayed with P.
  const int64_t moved = live_block(q, Json{{"identity", "x"}, {"routes", Json::array({route_to(p, "M 31")})}});
  live_block(q);  // no evidence
  block({.project_id = q, .session_date = "2024-03-10", .instrument = "ASI2600MM", .telescope = "RC8",
         .focal_length_mm = 600.0, .filter_name = "Ha", .routing_context = Json{{"routes", Json::array({route_to(p, "M 31")})}}});
  // No merge row exists here. All three blocks are in Q, but the second has no route and the
  // third, at 600 mm, is about 12 % off the asked 535, so one candidate remains.
  EXPECT_EQ(matching_target(db(), key(p, "M 31")), moved);
  EXPECT_EQ(matching_target(db(), key(p, "NGC 224")), std::nullopt);
  EXPECT_EQ(matching_target(db(), key(p)), std::nullopt);

  // Two blocks proving the same route: no answer, the scan opens a new block.
  live_block(q, Json{{"routes", Json::array({route_to(p, "M 31")})}});
  EXPECT_EQ(matching_target(db(), key(p, "M 31")), std::nullopt);
}

TEST_F(Redirect, SeveralAbsorbingBlocksGiveNoAnswer) {
  const int64_t first = live_block(p);
  merged_into(first, p);
  // A second row with a slightly different focal length, also within tolerance, points at the same
  // block. Candidates are counted by target, not by row.
  merged_into(first, p, Json::object(), 536.0);
  EXPECT_EQ(matching_target(db(), key(p)), first);  // one distinct block
  const int64_t second = live_block(p);
  merged_into(second, p);
  EXPECT_EQ(matching_target(db(), key(p)), std::nullopt);
}

}  // namespace
