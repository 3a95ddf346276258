// Hand verdicts keep what they overruled, are withdrawn only on request, and the two read-outs
// of usable exposure count them per frame and per line.

#include <gtest/gtest.h>

#include "domain/archive/verdicts.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/hand_verdicts.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using hand_verdicts::LineSummary;

// Ha comes first and OIII second, and tests that erase an entry by index rely on that order.
// Passing oiii_decisive turns OIII into a measured line and adds its "decisive" key; leaving it
// out gives a modelled line without that key.
Json window_detail(bool ha, bool oiii, std::optional<bool> oiii_decisive = std::nullopt) {
  Json o3{{"line", "OIII"}, {"bandwidth_nm", 7.0}, {"usable", oiii}, {"sky_source", "modelled"}};
  if (oiii_decisive) {
    o3["sky_source"] = "measured";
    o3["decisive"] = *oiii_decisive;
  }
  return Json{
      {"model", "talix_window"},
      {"filter", "Duo"},
      {"lines",
       Json::array({Json{{"line", "Ha"}, {"bandwidth_nm", 7.0}, {"usable", ha}, {"sky_source", "modelled"}}, o3})}};
}

class HandVerdicts : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    // A fixed clock makes "decided_at" exact, so whole records can be compared below.
    clock::set_source([] { return parse_iso("2025-03-01T12:00:00+00:00")->epoch_us; });
  }
  // Stores a light that the window has already judged. The reason text is the same whatever the
  // flags in detail say.
  int64_t judged_light(int64_t block_id, const std::string& status, Json detail, double seconds = 300,
                       const std::string& filter = "Duo") {
    const int64_t f = light(block_id, "2025-02-04T19:00:00+00:00", seconds, filter);
    set_verdict(f, status, "talix_window", "window Ha in (100%), OIII out (0%)", std::move(detail));
    return f;
  }
};

// "was" keeps status, source and reason of the replaced verdict, but neither its note nor its
// time. The first hand verdict replaced a null reason, so its own text has no "replaced:" part.
TEST_F(HandVerdicts, SecondVerdictNestsTheFirst) {
  const int64_t f = light(block({}), "2025-02-04T19:00:00+00:00", 300, "Duo");
  ASSERT_EQ(hand_verdicts::set_by_hand(db(), {f}, "excluded"), 1);
  ASSERT_EQ(hand_verdicts::set_by_hand(db(), {f}, "included", "gap"), 1);

  const db::Frame stored_frame = stored(f);
  EXPECT_EQ(stored_frame.analysis_status, "included");
  EXPECT_EQ(stored_frame.analysis_status_source, "manual");
  EXPECT_EQ(stored_frame.analysis_status_reason, "decided by hand: included; gap; replaced: decided by hand: excluded");
  EXPECT_EQ(
      *stored_frame.analysis_detail,
      (Json{{"manual",
             Json{{"status", "included"},
                  {"note", "gap"},
                  {"decided_at", "2025-03-01T12:00:00+00:00"},
                  {"was",
                   Json{{"status", "excluded"}, {"source", "manual"}, {"reason", "decided by hand: excluded"}}}}}}));
}

TEST_F(HandVerdicts, WindowEvidenceStaysBesideTheHandVerdict) {
  const int64_t f = judged_light(block({}), "included", window_detail(true, false));
  hand_verdicts::set_by_hand(db(), {f}, "excluded");
  const db::Frame stored_frame = stored(f);
  EXPECT_EQ(stored_frame.analysis_status_reason,
            "decided by hand: excluded; replaced: window Ha in (100%), OIII out (0%)");
  // The hand verdict adds the key "manual" and nothing else; model, filter and lines must come
  // through unchanged, because the per-line summary still needs them.
  Json expected = window_detail(true, false);
  expected["manual"] = Json{
      {"status", "excluded"},
      {"note", ""},
      {"decided_at", "2025-03-01T12:00:00+00:00"},
      {"was",
       Json{{"status", "included"}, {"source", "talix_window"}, {"reason", "window Ha in (100%), OIII out (0%)"}}}};
  EXPECT_EQ(*stored_frame.analysis_detail, expected);
}

TEST_F(HandVerdicts, NeverJudgedFrameGetsARecordOfItsOwn) {
  const struct {
    std::optional<std::string> note;
    const char* reason;
    const char* stored_note;
  } cases[] = {
      {std::nullopt, "decided by hand: excluded", ""},
      {std::string("  "), "decided by hand: excluded;   ", "  "},
  };
  // A missing note is stored as an empty string and adds nothing to the reason. Two spaces are
  // kept untrimmed, so the reason ends in "; " plus both spaces.
  for (const auto& c : cases) {
    const int64_t f = light(block({}), "2025-02-04T19:00:00+00:00", 300, "Duo");
    hand_verdicts::set_by_hand(db(), {f}, "excluded", c.note);
    const db::Frame stored_frame = stored(f);
    EXPECT_EQ(stored_frame.analysis_status_reason, c.reason);
    EXPECT_EQ(stored_frame.analysis_detail->size(), 1U);
    EXPECT_EQ((*stored_frame.analysis_detail)["manual"]["note"], c.stored_note);
    EXPECT_EQ((*stored_frame.analysis_detail)["manual"]["was"],
              (Json{{"status", "included"}, {"source", "auto"}, {"reason", nullptr}}));
  }
}

TEST_F(HandVerdicts, RefusalsAndEmptyLists) {
  const int64_t f = light(block({}), "2025-02-04T19:00:00+00:00", 300, "Duo");
  try {
    hand_verdicts::set_by_hand(db(), {f}, "rejected");
    FAIL() << "a third status was taken";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "a verdict is included or excluded, not 'rejected'");
  }
  // A refused status must leave the frame as it was, so the check has to come before the write.
  EXPECT_EQ(stored(f).analysis_status_source, "auto");
  EXPECT_EQ(hand_verdicts::set_by_hand(db(), {}, "included"), 0);
  // The return value counts frames changed, so an id with no frame behind it gives 0 and no error.
  EXPECT_EQ(hand_verdicts::set_by_hand(db(), {f + 1000}, "included"), 0);
  EXPECT_TRUE(hand_verdicts::clear_by_hand(db(), {}).empty());
}

TEST_F(HandVerdicts, ClearingReturnsTheBlocksToReassess) {
  const int64_t first = block({});
  const int64_t second = block({});
  const int64_t window_only = judged_light(first, "excluded", window_detail(false, false));
  const int64_t a = light(second, "2025-02-04T19:00:00+00:00", 300, "Duo");
  const int64_t b = judged_light(first, "included", window_detail(true, true));
  const int64_t c = judged_light(second, "included", window_detail(true, true));
  const int64_t loose = frame({.captured_at = "2025-02-04T19:00:00+00:00", .frame_type = "light", .filter = "Duo"});
  hand_verdicts::set_by_hand(db(), {a, b, c, loose}, "excluded");

  // Blocks come back once each, in the order in which the list reaches a frame decided by hand.
  // window_only leads the list but holds no hand verdict, so block first is not named until b,
  // after a has named second; c repeats second, and loose has no block.
  EXPECT_EQ(hand_verdicts::clear_by_hand(db(), {window_only, a, b, c, loose}), (std::vector<int64_t>{second, first}));

  // Clearing drops the window evidence of b and c too and does not bring back their window
  // verdict, so these frames stay unjudged until their blocks are assessed again.
  for (const int64_t id : {a, b, c, loose}) {
    const db::Frame cleared = stored(id);
    EXPECT_EQ(cleared.analysis_status, "included");
    EXPECT_EQ(cleared.analysis_status_source, "auto");
    EXPECT_EQ(cleared.analysis_status_reason, std::nullopt);
    EXPECT_EQ(cleared.analysis_detail, std::nullopt);
  }
  EXPECT_EQ(stored(window_only).analysis_status, "excluded");
  // Unjudged and decided never hold for one frame.
  query::Sql both = query::all_of({verdicts::UNJUDGED("f"), verdicts::DECIDED("f")});
  EXPECT_TRUE(frames_where(both).empty());
}

TEST_F(HandVerdicts, TotalsCountFramesNotLines) {
  const int64_t b = block({});
  judged_light(b, "included", window_detail(true, true), 300);
  judged_light(b, "excluded", window_detail(false, false), 200);
  const int64_t by_hand = light(b, "2025-02-04T19:00:00+00:00", 100, "Duo");
  hand_verdicts::set_by_hand(db(), {by_hand}, "included");  // a record without "lines"
  light(b, "2025-02-04T19:00:00+00:00", 50, "Duo");
  frame({.session_id = b, .frame_type = "light", .exposure_seconds = 1000.0, .capture_purpose = "auxiliary"});
  frame({.session_id = b, .frame_type = "dark", .exposure_seconds = 1000.0});

  // Four lights count: 300 + 200 + 100 + 50 = 650 s, of which the window's 300 and the hand's 100
  // are usable. The first light has two usable lines and still adds 300 once. The auxiliary light
  // and the dark would add 1000 s each if they were counted.
  const hand_verdicts::ArchiveTotals t = hand_verdicts::totals(db());
  EXPECT_EQ(t, (hand_verdicts::ArchiveTotals{4, 3, 2, 1, 650.0, 400.0}));
  EXPECT_EQ(t.unassessed(), 1);
  EXPECT_DOUBLE_EQ(t.usable_fraction(), 400.0 / 650.0);
}

TEST_F(HandVerdicts, LineSummaryTakesTheHandVerdictForEveryLine) {
  const int64_t m42 = project({.name = "M 42"});
  const int64_t b = block({.project_id = m42});
  // The window excluded this light and found OIII unusable; the hand verdict makes its 300 s
  // usable on both lines.
  const int64_t kept = judged_light(b, "excluded", window_detail(true, false, false), 300);
  hand_verdicts::set_by_hand(db(), {kept}, "included");
  judged_light(b, "included", window_detail(true, false, false), 100);
  judged_light(b, "included", window_detail(true, true, true), 60, "");
  // The window never judged this light, so its record has no "lines" and its 500 s appear in no
  // row.
  const int64_t manual_only = light(b, "2025-02-04T19:00:00+00:00", 500, "Duo");
  hand_verdicts::set_by_hand(db(), {manual_only}, "included");
  const int64_t elsewhere = judged_light(block({}), "included", window_detail(true, true), 40, "Zeta");
  db().exec("UPDATE frame SET project_id = ? WHERE session_id = ?", {m42, b});

  const std::vector<LineSummary> all = hand_verdicts::line_summary(db());
  // For Duo OIII, 300 s by hand and 100 s by window make 400, and the 300 are usable. The last two
  // numbers count measured verdicts and those among them that were not decisive; the hand-decided
  // light is left out of both, so one of one is undecided. An empty filter name is listed as "-".
  const std::vector<LineSummary> expected{
      {"-", "Ha", 7.0, 1, 1, 60.0, 60.0, 0, 0},     {"-", "OIII", 7.0, 1, 1, 60.0, 60.0, 1, 0},
      {"Duo", "Ha", 7.0, 2, 2, 400.0, 400.0, 0, 0}, {"Duo", "OIII", 7.0, 2, 1, 400.0, 300.0, 1, 1},
      {"Zeta", "Ha", 7.0, 1, 1, 40.0, 40.0, 0, 0},  {"Zeta", "OIII", 7.0, 1, 1, 40.0, 40.0, 0, 0},
  };
  EXPECT_EQ(all, expected);
  EXPECT_EQ(all[3].undecided_fraction(), 1.0);
  EXPECT_FALSE(all[3].decided());
  EXPECT_EQ(all[3].usable_fraction(), 0.75);
  // The project filter drops the two Zeta rows, whose block has no project.
  EXPECT_EQ(hand_verdicts::line_summary(db(), m42).size(), 4U);
  EXPECT_NE(elsewhere, 0);
}

TEST_F(HandVerdicts, LineSummaryOrdersByFilterThenExposure) {
  const int64_t b = block({});
  Json ha_only = window_detail(true, true);
  ha_only["lines"].erase(1);
  judged_light(b, "included", ha_only, 100, "A");
  Json oiii_only = window_detail(true, true);
  oiii_only["lines"].erase(0);
  judged_light(b, "included", oiii_only, 500, "A");
  // Within a filter the longer exposure comes first. The Ha light is stored first and also comes
  // first by name, so neither of those orders would pass.
  std::vector<std::string> order;
  for (const LineSummary& s : hand_verdicts::line_summary(db())) order.push_back(s.filter_name + " " + s.line);
  EXPECT_EQ(order, (std::vector<std::string>{"A OIII", "A Ha"}));
}

// An empty note or an empty earlier reason counts as absent, so no stray separator is left behind.
TEST(HandReason, Parts) {
  EXPECT_EQ(hand_verdicts::hand_reason("excluded", std::nullopt, std::nullopt), "decided by hand: excluded");
  EXPECT_EQ(hand_verdicts::hand_reason("included", "", "old"), "decided by hand: included; replaced: old");
  EXPECT_EQ(hand_verdicts::hand_reason("included", "cloud", ""), "decided by hand: included; cloud");
}

}  // namespace
}  // namespace corvane::test
