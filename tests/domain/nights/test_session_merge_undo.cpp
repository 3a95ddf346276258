#include <gtest/gtest.h>

#include "db/fault_points.hpp"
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
  std::string merged(int64_t target, std::vector<int64_t> sources) {
    return session_merge::merge(db(), target, sources).batch;
  }
  std::vector<db::SessionMerge> rows_of(const std::string& batch) {
    return merge_provenance::load_session_merges(db(), "batch = ?", {batch});
  }
  void set_record(int64_t row, const Json& record) {
    db().exec("UPDATE session_merge SET record = ? WHERE id = ?", {db::json_value(record), row});
  }
};

// ---- Listing ----------------------------------------------------------------------------------

TEST_F(SessionMergeUndo, ListsOneEntryPerBatchNewestFirst) {
  const int64_t a = base_block();
  const int64_t b = base_block();
  const int64_t c = base_block();
  light(b);
  light(b);
  light(c);
  const std::string first = merged(a, {b, c});
  const int64_t e = base_block();
  const int64_t f = base_block();
  const std::string second = merged(e, {f});
  // Hand-written rows of one batch: the stated filter, else the header's, else the empty text.
  const auto snapshot = [](Json filter_name, Json filter_override) {
    return Json{{"session", {{"filter_name", filter_name}, {"filter_override", filter_override}}},
                {"frame_ids", {1, 2}}};
  };
  for (const Json& record : {snapshot("L", "Ha"), snapshot("OIII", nullptr), snapshot(nullptr, ""), snapshot("Ha", nullptr)})
    session_merge({.target_session_id = e, .source_session_id = 80, .batch = "hand", .session_date = "2024-01-05",
                   .record = record, .merged_at = "2024-01-06T00:00:00+00:00"});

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

  const auto only_a = records(db(), std::vector<int64_t>{a, 999});
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_EQ(only_a[0].batch, first);
  EXPECT_TRUE(records(db(), std::vector<int64_t>{}).empty());
}

// ---- Planning and undoing ---------------------------------------------------------------------

TEST_F(SessionMergeUndo, AnUnknownBatchIsRefused) {
  EXPECT_EQ(plan_undo(db(), "nothing"), (UndoPlan{.batch = "nothing", .blockers = {"unknown_record"}}));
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
  const std::string first = merged(a, {b});
  const std::string second = merged(c, {a});

  EXPECT_EQ(plan_undo(db(), first),
            (UndoPlan{.batch = first, .target_session_id = c, .restores = 1, .frames = 2, .blockers = {"later_merge"}}));
  EXPECT_THROW(undo(db(), first), MergeBlocked);

  // A comes back with every frame it held when it went, B's among them.
  EXPECT_EQ(undo(db(), second), (UndoPlan{.batch = second, .target_session_id = c, .restores = 1, .frames = 3}));
  EXPECT_EQ(frames_in(a), (std::vector<int64_t>{of_a, of_b[0], of_b[1]}));
  EXPECT_EQ(frames_in(c), (std::vector<int64_t>{of_c}));
  EXPECT_TRUE(rows_of(second).empty());
  const auto rows = rows_of(first);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].target_session_id, a);

  const int64_t scanned = light(a);  // a later scan filed a frame into A
  const UndoPlan planned = plan_undo(db(), first);
  EXPECT_EQ(planned, (UndoPlan{.batch = first, .target_session_id = a, .restores = 1, .frames = 2}));
  EXPECT_EQ(undo(db(), first), planned);
  EXPECT_EQ(frames_in(b), of_b);
  EXPECT_EQ(frames_in(a), (std::vector<int64_t>{of_a, scanned}));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM session_merge"), db::Value(int64_t{0}));
}

}  // namespace
