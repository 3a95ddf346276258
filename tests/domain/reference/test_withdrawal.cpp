/*
 * Checks what happens to a frame's stored verdict and sky measurement once the filter or position
 * behind them changes. withdraw_assessment works on one frame in memory; invalidate takes a map
 * from frame id to the filter the frame is to have, withdraws those frames' results in the
 * database and clears sky measurements in the photometric groups concerned. stale_filter_contexts
 * finds frames whose verdict names another filter, and repair_stale_contexts withdraws them. The
 * database tests compare the changed frames with peers inside and outside their groups.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/reference/withdrawal.hpp"

using namespace corvane;
using Opt = std::optional<std::string>;

namespace {

// One line entry of a verdict's detail. Only sky_source varies, because it decides whether a
// peer's verdict falls together with its group's measurements.
Json lines_on(const char* sky_source) {
  return Json::array({{{"line", "Ha"}, {"usable", true}, {"coverage", 1.0}, {"sky_source", sky_source}}});
}
Json window_detail(const char* filter, const char* sky_source = "modelled") {
  return Json{{"filter", filter}, {"lines", lines_on(sky_source)}};
}
// The decision stored under the detail's manual key, which withdrawal has to leave in place.
const Json MANUAL = {{"status", "excluded"}, {"note", "trails"}, {"decided_at", "2024-03-01T22:00:00+00:00"}};
const Json QUALITY = {{"background", 812.5}};
const Json SKY = {{"computed_at", "2024-03-02T08:00:00+00:00"}, {"group", "ASI2600 · 300 s · Ha"}, {"lines", Json::array()}};

// Builds a judged light in memory, not yet in the database. The reason is fixed, so a test can
// tell a kept reason from a cleared one.
db::Frame judged(const char* source, const char* status, std::optional<Json> detail) {
  return db::Frame{.frame_type = "light", .analysis_status = status, .analysis_status_source = source,
                   .analysis_status_reason = "a reason", .analysis_detail = std::move(detail)};
}

TEST(WithdrawAssessment, WindowVerdictsResetAndOtherVerdictsKeepTheirEvidenceInHistory) {
  // A talix_window verdict is dropped outright: the frame goes back to included and auto, and no
  // history is written.
  db::Frame window = judged("talix_window", "excluded", window_detail("Ha"));
  withdrawal::withdraw_assessment(window);
  EXPECT_EQ(window.analysis_status, "included");
  EXPECT_EQ(window.analysis_status_source, "auto");
  EXPECT_FALSE(window.analysis_status_reason.has_value());
  EXPECT_FALSE(window.analysis_detail.has_value());

  Json hand_detail = window_detail("Ha");
  hand_detail["manual"] = MANUAL;
  db::Frame hand = judged("manual", "excluded", hand_detail);
  withdrawal::withdraw_assessment(hand);
  EXPECT_EQ(hand.analysis_status, "excluded");
  EXPECT_EQ(hand.analysis_status_source, "manual");
  EXPECT_EQ(hand.analysis_status_reason, "a reason");
  // The manual entry stays at the top level and the rest of the detail becomes one history entry,
  // without a copy of manual in it.
  EXPECT_EQ(hand.analysis_detail, (Json{{"manual", MANUAL}, {"filter_history", Json::array({window_detail("Ha")})}}));

  // A second withdrawal under another key moves the first history into one new entry.
  withdrawal::withdraw_assessment(hand, withdrawal::POSITION_HISTORY);
  // What moves is the content beside manual. By now that is the filter history itself, so it ends
  // up nested one level deeper.
  EXPECT_EQ(hand.analysis_detail,
            (Json{{"manual", MANUAL},
                  {"position_history",
                   Json::array({Json{{"filter_history", Json::array({window_detail("Ha")})}}})}}));
  // Under the same key the history only grows.
  withdrawal::withdraw_assessment(hand, withdrawal::POSITION_HISTORY);
  // Only manual and this history are left, so there is nothing to move and the count stays at 1,
  // with no empty entry added.
  EXPECT_EQ(hand.analysis_detail->at("position_history").size(), 1u);

  db::Frame untouched = judged("auto", "included", std::nullopt);
  const db::Frame before = untouched;
  withdrawal::withdraw_assessment(untouched);
  EXPECT_EQ(untouched, before);

  // An auto verdict that has a detail is treated like a manual one: the evidence goes into the
  // history.
  db::Frame kept_with_detail = judged("auto", "included", Json{{"filter", "OIII"}});
  withdrawal::withdraw_assessment(kept_with_detail);
  EXPECT_EQ(kept_with_detail.analysis_detail, (Json{{"filter_history", Json::array({Json{{"filter", "OIII"}}})}}));
}

TEST(WithdrawAssessment, DetailsOfTheWrongShapeAreKeptNotLost) {
  // A detail that is no object has no keys to separate, so the whole value becomes the history
  // entry.
  db::Frame text = judged("manual", "excluded", Json("not an object"));
  withdrawal::withdraw_assessment(text);
  EXPECT_EQ(text.analysis_detail, (Json{{"filter_history", Json::array({"not an object"})}}));

  // The history key holds a string where a list is expected. It is not appended to; the old value
  // is wrapped into the first entry of a new list.
  db::Frame odd_history = judged("manual", "included", Json{{"manual", MANUAL}, {"filter_history", "lost?"}});
  withdrawal::withdraw_assessment(odd_history);
  EXPECT_EQ(odd_history.analysis_detail,
            (Json{{"manual", MANUAL}, {"filter_history", Json::array({Json{{"filter_history", "lost?"}}})}}));
}

class Withdrawal : public test::ArchiveTest {
 protected:
  // A measured raw light of the photometric group ("ASI2600", 300 s, filter).
  int64_t measured(Opt filter, db::Frame f = {}) {
    // Type, exposure and quality are filled in only where the caller left them empty, so a test
    // can vary them. Instrument, filter and the sky fields are overwritten regardless, so a filter
    // set in f is lost.
    f.frame_type = f.frame_type ? f.frame_type : Opt("light");
    f.instrument = "ASI2600";
    f.exposure_seconds = f.exposure_seconds ? f.exposure_seconds : 300.0;
    f.filter = filter;
    f.quality = f.quality ? f.quality : QUALITY;
    f.sky_measured = SKY;
    f.sky_measured_at = "2024-03-02T08:00:00+00:00";
    return frame(f);
  }
  // Dereferences the result directly, so the id must exist.
  db::Frame load(int64_t id) { return *db::get<db::Frame>(db(), id); }
  // Also checks that the measurement and its time are present or absent together, so each call
  // tests that pairing as well.
  bool has_sky(int64_t id) {
    const db::Frame f = load(id);
    EXPECT_EQ(f.sky_measured.has_value(), f.sky_measured_at.has_value());
    return f.sky_measured.has_value();
  }
};

TEST_F(Withdrawal, AFilterChangeWithdrawsTheFramesResultsAndItsGroupsMeasurements) {
  // This frame and the next start in the Ha group and are headed for OIII.
  const int64_t changed = measured("Ha", judged("talix_window", "excluded", window_detail("Ha")));
  Json hand_detail = window_detail("Ha");
  hand_detail["manual"] = MANUAL;
  const int64_t hand = measured("Ha", judged("manual", "excluded", hand_detail));
  // This peer and the next differ in sky_source alone, measured here and modelled there.
  const int64_t peer_measured_sky = measured("Ha", judged("talix_window", "included", window_detail("Ha", "measured")));
  const int64_t peer_modelled_sky = measured("Ha", judged("talix_window", "included", window_detail("Ha")));
  const int64_t peer_new_group = measured("OIII");
  // From here on the frames lie outside both groups: another exposure time, an auxiliary light, a
  // processed one and another filter.
  const int64_t other_exposure = measured("Ha", {.exposure_seconds = 120.0});
  const int64_t auxiliary = measured("Ha", {.capture_purpose = "auxiliary"});
  const int64_t processed = measured("Ha", {.processing_origin = "integrated"});
  const int64_t other_filter = measured("SII");

  // The rows still hold Ha at this point and the map gives the new filter; both are needed to know
  // which groups lose their measurements.
  withdrawal::invalidate(db(), {{changed, "OIII"}, {hand, "OIII"}});

  const db::Frame window = load(changed);
  EXPECT_EQ(window.analysis_status, "included");
  EXPECT_EQ(window.analysis_status_source, "auto");
  EXPECT_FALSE(window.analysis_status_reason.has_value());
  EXPECT_FALSE(window.analysis_detail.has_value());
  EXPECT_FALSE(has_sky(changed));

  const db::Frame by_hand = load(hand);
  EXPECT_EQ(by_hand.analysis_status, "excluded");
  EXPECT_EQ(by_hand.analysis_status_source, "manual");
  EXPECT_EQ(by_hand.analysis_status_reason, "a reason");
  EXPECT_EQ(by_hand.analysis_detail, (Json{{"manual", MANUAL}, {"filter_history", Json::array({window_detail("Ha")})}}));
  EXPECT_FALSE(has_sky(hand));

  // Peers in the old group and in the new one lose their measurement; only a verdict that
  // used the measured sky goes with it.
  EXPECT_FALSE(has_sky(peer_measured_sky));
  EXPECT_EQ(load(peer_measured_sky).analysis_status_source, "auto");
  EXPECT_FALSE(load(peer_measured_sky).analysis_detail.has_value());
  EXPECT_FALSE(has_sky(peer_modelled_sky));
  EXPECT_EQ(load(peer_modelled_sky).analysis_detail, window_detail("Ha"));
  EXPECT_FALSE(has_sky(peer_new_group));

  // Other groups, and frames that are no science lights, keep everything.
  for (int64_t id : {other_exposure, auxiliary, processed, other_filter}) EXPECT_TRUE(has_sky(id)) << id;
}

TEST_F(Withdrawal, TheFilterAVerdictNamesIsAGroupToo) {
  // Judged under SII, carrying Ha now, about to carry OIII: all three groups are touched.
  const int64_t changed = measured("Ha", judged("talix_window", "included", window_detail("SII")));
  const int64_t sii_peer = measured("SII");
  // Same filter as the peer above but with a gain set, which puts it in a different group.
  const int64_t sii_other_camera = measured("SII", {.gain = 100.0});
  withdrawal::invalidate(db(), {{changed, "OIII"}});
  EXPECT_FALSE(has_sky(sii_peer));
  EXPECT_TRUE(has_sky(sii_other_camera));
}

TEST_F(Withdrawal, AFrameWithoutPixelQualityTouchesNoGroup) {
  // No quality is set here, unlike in measured(). Such a frame loses its own sky measurement but
  // leaves those of its group standing.
  const int64_t changed = frame({.frame_type = "light", .exposure_seconds = 300.0, .filter = "Ha",
                                 .instrument = "ASI2600", .sky_measured = SKY, .sky_measured_at = "x"});
  const int64_t peer = measured("Ha");
  const int64_t unjudged = frame({.frame_type = "light", .filter = "Ha"});
  const db::Frame unjudged_before = load(unjudged);

  // Unchanged filters (as the position refresh passes them) still withdraw the frames' own results.
  withdrawal::invalidate(db(), {{changed, "Ha"}, {unjudged, "Ha"}, {9999, "Ha"}});
  // The id 9999 has no row and is passed over without an error.
  EXPECT_FALSE(has_sky(changed));
  EXPECT_TRUE(has_sky(peer));
  EXPECT_EQ(load(unjudged), unjudged_before);
}

TEST_F(Withdrawal, PositionChangesKeepTheirOwnHistory) {
  Json hand_detail = window_detail("Ha");
  hand_detail["manual"] = MANUAL;
  const int64_t hand = measured("Ha", judged("manual", "included", hand_detail));
  // The filter is the same as before, yet the evidence still moves, here under the position key.
  withdrawal::invalidate(db(), {{hand, "Ha"}}, withdrawal::POSITION_HISTORY);
  EXPECT_EQ(load(hand).analysis_detail,
            (Json{{"manual", MANUAL}, {"position_history", Json::array({window_detail("Ha")})}}));
}

// One row of the staleness check: the filter the verdict names against the one the frame has now.
// A null name and an empty one count as equal, so changing between them is not stale.
struct StaleCase {
  const char* what;
  Json judged_filter;  // the detail's "filter"; a discarded value means no "filter" entry
  Opt current;
  bool stale;
};

TEST_F(Withdrawal, StaleContextsAreVerdictsNamingAnotherFilter) {
  const StaleCase cases[] = {
      {"judged Ha, now OIII", "Ha", "OIII", true},
      {"judged Ha, now no name", "Ha", std::nullopt, true},
      {"judged without name, now Ha", nullptr, "Ha", true},
      {"judged Ha, still Ha", "Ha", "Ha", false},
      {"judged null, now empty", nullptr, "", false},
      {"judged empty, now null", "", std::nullopt, false},
      {"no filter in the detail", Json(Json::value_t::discarded), "OIII", false},
      {"a filter of the wrong shape", 7, "OIII", false},
  };
  // Links each inserted frame to its row, because the result is keyed by frame id. The pointers
  // stay valid as long as the cases array does.
  std::map<int64_t, const StaleCase*> ids;
  for (const auto& c : cases) {
    Json detail = {{"lines", lines_on("modelled")}};
    // Leaves the key out altogether, which is not the same as a null filter: null against Ha is
    // stale, a missing key is not.
    if (!c.judged_filter.is_discarded()) detail["filter"] = c.judged_filter;
    ids[frame({.frame_type = "light", .filter = c.current, .analysis_status_source = "talix_window",
               .analysis_detail = detail})] = &c;
  }
  const auto stale = withdrawal::stale_filter_contexts(db());
  for (const auto& [id, c] : ids) {
    SCOPED_TRACE(c->what);
    EXPECT_EQ(stale.contains(id), c->stale);
    if (c->stale) {
      // The map's value is the current filter, nullopt included, which is the form invalidate
      // takes.
      EXPECT_EQ(stale.at(id), c->current);
    }
  }
}

TEST_F(Withdrawal, RepairWithdrawsStaleFramesOnceAndFindsNothingTheSecondTime) {
  const int64_t window = measured("OIII", judged("talix_window", "included", window_detail("Ha")));
  Json hand_detail = window_detail("Ha");
  hand_detail["manual"] = MANUAL;
  // Inserted without measured(), which would have overwritten the sky fields and set a filter.
  const int64_t hand = frame(judged("manual", "excluded", hand_detail));  // now carries no filter
  const int64_t current = frame({.frame_type = "light", .filter = "Ha", .analysis_status_source = "talix_window",
                                 .analysis_detail = window_detail("Ha")});
  const int64_t ha_peer = measured("Ha");

  EXPECT_EQ(withdrawal::repair_stale_contexts(db()), (std::vector<int64_t>{window, hand}));
  EXPECT_FALSE(load(window).analysis_detail.has_value());
  EXPECT_EQ(load(hand).analysis_status, "excluded");
  EXPECT_EQ(load(hand).analysis_detail->at("filter_history").size(), 1u);
  EXPECT_EQ(load(current).analysis_detail, window_detail("Ha"));
  EXPECT_FALSE(has_sky(ha_peer));  // the group the stale verdict was judged in

  // Withdrawal takes the filter key out of the top level of the detail, so a repaired frame no
  // longer names a filter that could differ.
  EXPECT_TRUE(withdrawal::repair_stale_contexts(db()).empty());
}

TEST_F(Withdrawal, DamagedStoredDetailsProveNothingAndRaiseNothing) {
  const int64_t hand = frame(judged("manual", "excluded", std::nullopt));
  const int64_t nested = frame(judged("talix_window", "included", std::nullopt));
  // Written with plain SQL, since a Json value could not put malformed text into the column.
  db().exec("UPDATE frame SET analysis_detail = ? WHERE id = ?", {std::string("{not json"), hand});
  // Older rows hold the detail's JSON text as a JSON string.
  db().exec("UPDATE frame SET analysis_detail = ? WHERE id = ?",
            {json_text(Json(json_text(window_detail("Ha")))), nested});
  const auto stale = withdrawal::stale_filter_contexts(db());
  // The nested text is unpacked twice and names Ha while the frame has no filter, so it is stale.
  // The broken text names no filter and is left out.
  EXPECT_EQ(stale, (withdrawal::Changes{{nested, std::nullopt}}));

  withdrawal::invalidate(db(), {{hand, "Ha"}, {nested, "Ha"}});
  const auto row = db().query_one("SELECT analysis_detail FROM frame WHERE id = ?", {hand});
  // Text that cannot be parsed survives as a plain string inside the history.
  EXPECT_EQ(parse_json(row->text(0)), (Json{{"filter_history", Json::array({"{not json"})}}));
  EXPECT_FALSE(load(nested).analysis_detail.has_value());
}

}  // namespace
