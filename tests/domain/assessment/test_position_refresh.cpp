// Stored frame positions derived again from stored headers, once per rule, over small catalogues.

#include <gtest/gtest.h>

#include <numbers>

#include "db/crud.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/position_refresh.hpp"
#include "util/log.hpp"

namespace corvane::test {
namespace {

using Position = std::pair<std::optional<double>, std::optional<double>>;

// Multiplying by RAD turns degrees into radians: 150 becomes about 2.618 and -30 about -0.524.
// That is where the stored pair (2.6, -0.5) in the tests below comes from, radians that were taken
// for degrees.
constexpr double RAD = std::numbers::pi / 180.0;

// A gnomonic plate solution centred on (150, -30) degrees, written in radians.
Json radian_solution() {
  // CRPIX 50.5 is the middle of 100 pixels counted from 1, (1 + 100) / 2, so the frame centre
  // falls on CRVAL and the derived position has to be (150, -30) itself. CUNIT "rad" covers the CD
  // matrix as well, so both are scaled by RAD.
  return Json{{"NAXIS", 2},          {"NAXIS1", 100},          {"NAXIS2", 100},         {"CTYPE1", "RA---TAN"},
              {"CTYPE2", "DEC--TAN"}, {"CRVAL1", 150.0 * RAD},  {"CRVAL2", -30.0 * RAD}, {"CRPIX1", 50.5},
              {"CRPIX2", 50.5},       {"CD1_1", -1e-3 * RAD},   {"CD1_2", 0.0},          {"CD2_1", 0.0},
              {"CD2_2", 1e-3 * RAD},  {"CUNIT1", "rad"},        {"CUNIT2", "rad"}};
}

// The tests store a frame whose position columns and header may disagree, run the refresh, and
// read the columns, the marker row and the captured log back.
class PositionRefresh : public AssessmentTest {
 protected:
  // The sink from capture_log holds a pointer to this fixture, so it has to be gone before the
  // fixture and its records_ are destroyed.
  void TearDown() override {
    log::clear_sinks();
    AssessmentTest::TearDown();
  }
  // The position is stored as given and not worked out from the header, which lets a test set up a
  // stale one. An empty header leaves the frame without any, and an empty block id leaves it
  // outside a block.
  int64_t with_header(std::optional<Json> header, Position stored, std::optional<int64_t> block_id = std::nullopt,
                      std::string filter = "Ha") {
    return frame({.session_id = block_id,
                  .captured_at = "2025-02-04T19:00:00+00:00",
                  .frame_type = "light",
                  .exposure_seconds = 300.0,
                  .filter = std::move(filter),
                  .frame_ra_deg = stored.first,
                  .frame_dec_deg = stored.second,
                  .raw_header = std::move(header)});
  }
  // Reads the two columns with plain SQL, a NULL becoming an empty optional. The row is
  // dereferenced unchecked, so the frame must exist.
  Position position(int64_t frame_id) {
    const auto row = db().query_one("SELECT frame_ra_deg, frame_dec_deg FROM frame WHERE id = ?", {frame_id});
    return {row->opt_real(0), row->opt_real(1)};
  }
  // Empty in two cases: there is no settings row, or the row holds no value.
  std::optional<Json> marker() {
    const auto row = db::get<db::AppSetting>(db(), db::Params{std::string(position_refresh::SETTINGS_KEY)});
    return row ? row->value : std::nullopt;
  }
  // The update comes first, and its count of 0 means that no row has the key yet, so the insert
  // cannot collide with an existing one.
  void set_marker(const Json& value) {
    db::AppSetting row{std::string(position_refresh::SETTINGS_KEY), value};
    if (db::update(db(), row) == 0) db::insert(db(), row);
  }
  std::vector<std::string> records_;
  // Adds a sink without removing earlier ones. A test that calls this in a loop has to call
  // clear_sinks between rounds, or records would be collected more than once.
  void capture_log() {
    log::add_sink([this](const std::string& record) { records_.push_back(record); });
  }
  bool logged(const std::string& text) const {
    return std::any_of(records_.begin(), records_.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
};

TEST_F(PositionRefresh, EachStoredHeaderIsDerivedAgain) {
  const struct {
    const char* name;
    std::optional<Json> header;
    Position stored;
    Position after;
  } cases[] = {
      {"radians stored as degrees are rewritten", radian_solution(), {2.6, -0.5}, {150.0, -30.0}},
      {"keywords give a first position", Json{{"RA", 83.82}, {"DEC", -5.39}}, {std::nullopt, std::nullopt},
       {83.82, -5.39}},
      {"nothing better on offer keeps what is stored", Json{{"OBJECT", "M 42"}}, {10.0, 20.0}, {10.0, 20.0}},
      {"a blank unit means degrees", Json{{"CUNIT1", " "}, {"CUNIT2", "deg"}}, {10.0, 20.0}, {10.0, 20.0}},
      {"a unit that is no angle withdraws the position", Json{{"CUNIT1", "m"}}, {10.0, 20.0},
       {std::nullopt, std::nullopt}},
      {"a unit that is not text withdraws it too", Json{{"CUNIT2", 3}}, {10.0, 20.0}, {std::nullopt, std::nullopt}},
      {"a header that is no object is skipped", Json::array({1, 2}), {10.0, 20.0}, {10.0, 20.0}},
      {"a frame without header is never touched", std::nullopt, {10.0, 20.0}, {10.0, 20.0}},
  };
  // Filled in the order of the table, so ids[i] belongs to cases[i] in the checks below.
  std::vector<int64_t> ids;
  for (const auto& c : cases) ids.push_back(with_header(c.header, c.stored));
  const int64_t broken = with_header(std::nullopt, {1.0, 2.0});
  // Cut-off JSON cannot be built from a Json value, so the text goes in through SQL. Such a header
  // must neither stop the run nor cost the frame its position.
  db().exec("UPDATE frame SET raw_header = '{\"RA\": 5' WHERE id = ?", {broken});

  // The four are the radian solution, the first position from keywords, and the two withdrawals
  // for the units "m" and 3. Frames that keep their position are not counted.
  EXPECT_EQ(position_refresh::refresh(db()), 4);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Position after = position(ids[i]);
    // Presence is compared before the value, so a coordinate that is missing on one side is
    // reported as a failure and an empty optional is not dereferenced.
    EXPECT_EQ(after.first.has_value(), cases[i].after.first.has_value());
    EXPECT_EQ(after.second.has_value(), cases[i].after.second.has_value());
    if (after.first && cases[i].after.first) {
      EXPECT_NEAR(*after.first, *cases[i].after.first, 1e-8);
    }
    if (after.second && cases[i].after.second) {
      EXPECT_NEAR(*after.second, *cases[i].after.second, 1e-8);
    }
  }
  EXPECT_EQ(position(broken), (Position{1.0, 2.0}));
  EXPECT_EQ(marker(), std::nullopt);  // the re-derivation alone leaves the marker alone
}

// Offsets of 0.9e-6 and 1.1e-6 degrees bracket the limit in both directions and on both axes. One
// coordinate beyond it is enough for a change, and so is a missing one.
TEST_F(PositionRefresh, PositionsWithinAMillionthOfADegreeAreUnchanged) {
  const struct {
    Position stored;
    int64_t changed;
  } cases[] = {{{83.82 + 0.9e-6, -5.39}, 0},
               {{83.82 - 0.9e-6, -5.39 + 0.9e-6}, 0},
               {{83.82 + 1.1e-6, -5.39}, 1},
               {{83.82, -5.39 - 1.1e-6}, 1},
               {{83.82, std::nullopt}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stored));
    const int64_t f = with_header(Json{{"RA", 83.82}, {"DEC", -5.39}}, c.stored);
    // Frames of earlier rounds stay in the catalogue, but they already lie within the limit of
    // their header's position, so the count speaks for the new frame alone.
    EXPECT_EQ(position_refresh::refresh(db()), c.changed);
    // An unchanged frame keeps its stored digits exactly: 83.8200009 is not tidied to 83.82.
    EXPECT_EQ(position(f), (c.changed ? Position{83.82, -5.39} : c.stored));
  }
}

// The cases that skip the run stand last on purpose. They leave a frame with a stale position
// behind, which would raise the count of 1 in a refreshing case that came after them.
TEST_F(PositionRefresh, RunsOncePerRule) {
  const struct {
    const char* name;
    std::optional<Json> marker;
    bool refreshed;
  } cases[] = {
      {"no row", std::nullopt, true},
      {"rule 2", Json{{"rule", 2}}, true},
      {"no rule member", Json::object(), true},
      {"an empty rule", Json{{"rule", nullptr}}, true},
      {"a value that is no object", Json("3"), true},
      {"rule 3", Json{{"rule", 3}}, false},
      {"a later rule", Json{{"rule", 4}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round may have left a marker with rule 3, which would keep the next case from
    // running.
    db().exec("DELETE FROM app_setting WHERE key = ?", {std::string(position_refresh::SETTINGS_KEY)});
    if (c.marker) set_marker(*c.marker);
    const int64_t f = with_header(radian_solution(), {2.6, -0.5});
    records_.clear();
    capture_log();
    // The counter keeps running across calls, so the test compares it before and after instead of
    // expecting a fixed number.
    const int64_t read_before = position_refresh::detail::headers_read();

    const std::optional<int64_t> changed = position_refresh::refresh_once(db());

    if (c.refreshed) {
      EXPECT_EQ(changed, 1);
      EXPECT_NEAR(*position(f).first, 150.0, 1e-8);
      EXPECT_EQ(marker(), (Json{{"rule", 3}}));
      EXPECT_TRUE(logged("INFO")) << testing::PrintToString(records_);
      EXPECT_TRUE(logged("frame positions re-derived under rule 3: 1 changed"));
      // The first call has stored rule 3, so the second returns no value at all, which is distinct
      // from a run that changed 0 frames.
      EXPECT_EQ(position_refresh::refresh_once(db()), std::nullopt);
    } else {
      EXPECT_EQ(changed, std::nullopt);
      EXPECT_EQ(position_refresh::detail::headers_read(), read_before);
      EXPECT_EQ(position(f), (Position{2.6, -0.5}));
      // A marker with rule 4 stays at 4 and is not lowered to 3.
      EXPECT_EQ(marker(), c.marker);
    }
    log::clear_sinks();
  }
}

// Two blocks are compared: in one the median pointing moves and dependent results are withdrawn,
// in the other a frame moves but the median stays, so its verdict must survive.
TEST_F(PositionRefresh, AMovedPointingWithdrawsWhatRestedOnIt) {
  const int64_t site_id = site("Backyard", 21.3);
  const int64_t moved = block({.session_date = "2025-02-04", .site_id = site_id});
  const int64_t solved = with_header(radian_solution(), {2.6, -0.5}, moved);
  // A light of the same block without header or position: its hand verdict stays in force.
  const int64_t by_hand = frame({.session_id = moved, .frame_type = "light", .exposure_seconds = 300.0,
                                 .filter = "Ha"});
  const Json window = Json{{"model", "talix_window"}, {"filter", "Ha"}, {"lines", Json::array({Json{{"line", "Ha"}}})}};
  set_verdict(solved, "excluded", "talix_window", "window Ha out (0%)", window);
  // The hand verdict carries the model's lines next to its "manual" member. The checks below want
  // the two separated: "manual" stays in place and the lines go to "position_history".
  Json hand = window;
  hand["manual"] = Json{{"status", "included"}, {"note", "keep"}};
  set_verdict(by_hand, "included", "manual", "decided by hand: included; keep", hand);
  // Gives the frame a sky measurement, so that the test can see it being cleared together with the
  // verdict.
  db::Frame measured = stored(solved);
  measured.sky_measured = Json{{"lines", Json::array()}};
  measured.sky_measured_at = "2025-02-05T08:00:00+00:00";
  db::update(db(), measured);

  // A block whose median pointing does not move although one of its frames does.
  const int64_t steady = block({.session_date = "2025-02-04", .site_id = site_id});
  with_header(Json{{"RA", 10.0}, {"DEC", 10.0}}, {10.0, 10.0}, steady);
  with_header(Json{{"RA", 10.0}, {"DEC", 10.0}}, {10.0, 10.0}, steady);
  // The block's coordinates go from 10, 10, 11 to 10, 10, 12, and the median is 10 both times.
  const int64_t outlier = with_header(Json{{"RA", 12.0}, {"DEC", 12.0}}, {11.0, 11.0}, steady);
  set_verdict(outlier, "included", "talix_window", "window Ha in (100%)", window);
  capture_log();

  // Counts moved frames, the solved one and the outlier, while the log line at the end counts the
  // single block whose results were withdrawn.
  EXPECT_EQ(position_refresh::refresh_once(db()), 2);

  const db::Frame reset = stored(solved);
  // The model had excluded this frame. Withdrawing its verdict puts the frame back to "included"
  // with source "auto".
  EXPECT_EQ(reset.analysis_status, "included");
  EXPECT_EQ(reset.analysis_status_source, "auto");
  EXPECT_EQ(reset.analysis_detail, std::nullopt);
  EXPECT_EQ(reset.sky_measured, std::nullopt);
  EXPECT_EQ(reset.sky_measured_at, std::nullopt);
  const db::Frame kept = stored(by_hand);
  EXPECT_EQ(kept.analysis_status, "included");
  EXPECT_EQ(kept.analysis_status_source, "manual");
  EXPECT_EQ(kept.analysis_status_reason, "decided by hand: included; keep");
  ASSERT_TRUE(kept.analysis_detail.has_value());
  EXPECT_EQ((*kept.analysis_detail)["manual"], hand["manual"]);
  EXPECT_FALSE(kept.analysis_detail->contains("lines"));
  ASSERT_TRUE(kept.analysis_detail->contains("position_history"));
  EXPECT_EQ((*kept.analysis_detail)["position_history"][0]["lines"], window["lines"]);
  EXPECT_EQ(stored(outlier).analysis_status_source, "talix_window");
  EXPECT_TRUE(logged("position refresh withdrew dependent results for 1 sessions"));
}

TEST_F(PositionRefresh, AFailureLeavesEverythingAsItWas) {
  const int64_t b = block({.session_date = "2025-02-04"});
  const int64_t f = with_header(radian_solution(), {2.6, -0.5}, b);
  const Json window = Json{{"model", "talix_window"}, {"lines", Json::array()}};
  set_verdict(f, "excluded", "talix_window", "window", window);
  // The marker row has to exist beforehand: the trigger fires on UPDATE, and a first-time INSERT
  // would pass it by.
  set_marker(Json{{"rule", 2}});
  db().exec(
      "CREATE TEMP TRIGGER refuse_marker BEFORE UPDATE ON app_setting "
      "BEGIN SELECT RAISE(ABORT, 'marker refused'); END");

  // The refused marker write has to undo the new position and the withdrawn verdict too. Otherwise
  // the catalogue would hold refreshed positions under the old rule 2.
  EXPECT_THROW(position_refresh::refresh_once(db()), db::SqliteError);

  EXPECT_EQ(position(f), (Position{2.6, -0.5}));
  EXPECT_EQ(stored(f).analysis_status_source, "talix_window");
  EXPECT_EQ(stored(f).analysis_detail, window);
  EXPECT_EQ(marker(), (Json{{"rule", 2}}));
}

TEST_F(PositionRefresh, ManyFramesAndBlocksGoInBatches) {
  // More than two batches of frames in more than one batch of blocks, every one of them moved.
  std::vector<int64_t> ids;
  int64_t b = 0;
  for (int i = 0; i < 1100; ++i) {
    // Even rounds open a new block, which puts two frames in each and makes 550 blocks of the 1100
    // frames.
    if (i % 2 == 0) b = block({.session_date = "2025-02-04"});
    ids.push_back(with_header(Json{{"RA", 10.0 + i * 0.01}, {"DEC", 20.0}}, {std::nullopt, std::nullopt}, b));
  }
  // Verdicts on the first and last frame show that the withdrawal reaches both ends of the run and
  // does not stop after one batch.
  for (const int64_t id : {ids.front(), ids.back()}) {
    set_verdict(id, "excluded", "talix_window", "window", Json{{"lines", Json::array()}});
  }

  // Also where SQLite allows no more than 999 bound variables in a statement.
  sqlite3_limit(db().connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
  EXPECT_EQ(position_refresh::refresh(db()), 1100);

  EXPECT_EQ(position(ids.front()), (Position{10.0, 20.0}));
  EXPECT_NEAR(*position(ids.back()).first, 10.0 + 1099 * 0.01, 1e-9);
  EXPECT_EQ(stored(ids.front()).analysis_status_source, "auto");
  EXPECT_EQ(stored(ids.back()).analysis_status_source, "auto");
  // A second run finds the positions it has just written in agreement with their headers, so
  // nothing is counted.
  EXPECT_EQ(position_refresh::refresh(db()), 0);
}

}  // namespace
}  // namespace corvane::test
