// The single-night read-out over chosen windows and skies: the reference window shared by rows
// and selection, the best window, and the quality inside a window.

#include <gtest/gtest.h>

#include "domain/planning/chosen_nights.hpp"
#include "domain/planning/night_detail.hpp"

namespace corvane::test {
namespace {

using namespace corvane::night_detail;
using night::EvalFilter;

// The chosen windows are filed under a date, so the night a test sets up and the night it requests
// have to be the same one; both use this constant.
const QDate D1(2025, 11, 20);

// Only the bands differ between these tests. Time zone and window settings are not given here, so
// the request's own defaults apply.
NightDetailRequest request(std::vector<EvalFilter> bands) {
  return NightDetailRequest({.latitude = 48.1,
                             .longitude = 11.6,
                             .sqm = 20.5,
                             .ra_deg = 83.82,
                             .dec_deg = -5.39,
                             .night_date = D1,
                             .bands = std::move(bands)});
}

// Order and duplicates are kept, so a comparison also checks the row order. Broadband filters of
// different widths share the key "RGB", which is why the width has to be checked separately.
std::vector<std::string> keys_of(const std::vector<WindowRef>& windows) {
  std::vector<std::string> out;
  for (const WindowRef& w : windows) out.push_back(w->band.key);
  return out;
}

TEST(NightReadOut, BroadbandOfTheReferenceWidthIsTheReferenceItself) {
  ChosenNights chosen;
  chosen.on(D1).windows["RGB"] = ChosenNights::minutes(D1, 70);
  // The filter is requested as "L", yet 89 nm makes it the reference, and the shared row still
  // compares equal to the default broadband filter.
  const NightDetail detail = evaluate(request({night::broadband_filter(89.0, "L")}), chosen.model());
  ASSERT_EQ(detail.rows.size(), 1U);
  ASSERT_EQ(detail.selected.size(), 1U);
  // The raw pointers are compared, so an equal copy of the window would fail: selection and rows
  // must share one object.
  EXPECT_EQ(detail.selected[0].get(), detail.rows[0].get());
  EXPECT_EQ(detail.reference.get(), detail.rows[0].get());
  EXPECT_TRUE(detail.reference->is_reference);
  EXPECT_EQ(detail.reference->band, night::broadband_filter());
  EXPECT_EQ(detail.reference->minutes, 70.0);
  EXPECT_EQ(detail.best().get(), detail.reference.get());
  EXPECT_EQ(chosen.window_calls, 1);  // the reference is computed once
}

TEST(NightReadOut, OtherBroadbandWidthGetsARowBesideTheReference) {
  ChosenNights chosen;
  chosen.on(D1).windows["RGB"] = ChosenNights::minutes(D1, 70);
  // 100 nm is not the reference width, so this band cannot share the reference's row. The
  // reference stays at index 0 and the selection points to index 1.
  const NightDetail detail = evaluate(request({night::broadband_filter(100.0)}), chosen.model());
  EXPECT_EQ(keys_of(detail.rows), (std::vector<std::string>{"RGB", "RGB"}));
  ASSERT_EQ(detail.selected.size(), 1U);
  EXPECT_EQ(detail.selected[0].get(), detail.rows[1].get());
  EXPECT_FALSE(detail.selected[0]->is_reference);
  EXPECT_EQ(detail.selected[0]->band.bandwidth_nm, 100.0);
  EXPECT_TRUE(detail.rows[0]->is_reference);
}

TEST(NightReadOut, DualFilterRowsAndBestWindow) {
  // The first case is a tie, 90 against 90 minutes, which goes to the band requested first. In the
  // second, 90 beats 60; in the third, a band that never opens loses to one that does.
  const struct {
    double ha, oiii;
    const char* best;
  } cases[] = {{90, 90, "Ha"}, {60, 90, "OIII"}, {90, 0, "Ha"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.best);
    ChosenNights chosen;
    chosen.on(D1).windows = {{"Ha", ChosenNights::minutes(D1, c.ha)}, {"OIII", ChosenNights::minutes(D1, c.oiii)}};
    const NightDetail detail =
        evaluate(request({night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0)}), chosen.model());
    // The reference heads the rows although nobody asked for it, while the selection holds just
    // the requested bands, in request order.
    EXPECT_EQ(keys_of(detail.rows), (std::vector<std::string>{"RGB", "Ha", "OIII"}));
    EXPECT_EQ(keys_of(detail.selected), (std::vector<std::string>{"Ha", "OIII"}));
    EXPECT_EQ(detail.selected[0].get(), detail.rows[1].get());
    EXPECT_EQ(detail.selected[1].get(), detail.rows[2].get());
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_TRUE(detail.best());
    EXPECT_EQ(detail.best()->band.key, c.best);
  }
}

TEST(NightReadOut, NightWhereNothingOpens) {
  ChosenNights chosen;
  chosen.on(D1).windows["RGB"] = ChosenNights::minutes(D1, 120);  // only the reference opens
  // The first figure of a sample is its minute after noon. The reference's quality can only exceed
  // zero below if a sample falls inside its window.
  chosen.on(D1).samples = {{0, 100.0, 0.0}, {600, 100.0, 0.0}};
  const NightDetail detail =
      evaluate(request({night::line_filter("Ha", 7.0), night::line_filter("OIII", 7.0)}), chosen.model());
  for (const WindowRef& w : detail.selected) {
    EXPECT_EQ(w->minutes, 0.0);
    EXPECT_TRUE(w->segments.empty());
    // A window without samples reports a mean of 0.0 rather than the NaN that dividing by zero
    // samples would give.
    EXPECT_EQ(w->average_quality, 0.0);
  }
  // The reference has 120 minutes, but it was not requested and so does not count as a candidate
  // for the best window.
  EXPECT_EQ(detail.best(), nullptr);
  EXPECT_EQ(detail.reference->minutes, 120.0);
  EXPECT_GT(detail.reference->average_quality, 0.0);
}

TEST(NightReadOut, QualityIsThePlainMeanOfTheSamplesInside) {
  // At the site's zenith brightness alone a sample's quality is 1, at twice that 0.5; the
  // window runs from 20 to 40 minutes after noon, both edges inside.
  const double optimum = night::mag2nl(20.5);
  ChosenNights chosen;
  ChosenNight& night = chosen.on(D1);
  night.windows["RGB"] = {{ChosenNights::noon(D1) + 20 * night::MINUTE_MS, ChosenNights::noon(D1) + 40 * night::MINUTE_MS}};
  night.samples = {{0, optimum / 4, 0.0},  // darker, outside
                   {20, optimum, 0.0},
                   {40, 2 * optimum, 0.0},
                   {60, optimum / 8, 0.0}};  // darker, outside
  const NightDetail detail = evaluate(request({night::broadband_filter()}), chosen.model());
  // The two samples inside have the qualities 1 and 0.5, so the mean is 1.5 / 2 = 0.75. Losing
  // just the sample on the opening edge would give 0.5, losing just the one on the closing edge
  // 1.0.
  EXPECT_DOUBLE_EQ(detail.reference->average_quality, 0.75);
  EXPECT_EQ(detail.reference->minutes, 20.0);
}

TEST(NightReadOut, NightModelErrorsReachTheCaller) {
  ChosenNights chosen;
  chosen.before_night = [](QDate) { throw ValueError("no ephemeris for this night"); };
  // The error is caught by hand so that its message can be compared too; evaluate must pass it on
  // unchanged.
  try {
    evaluate(request({night::broadband_filter()}), chosen.model());
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_EQ(e.message(), "no ephemeris for this night");
  }
}

}  // namespace
}  // namespace corvane::test
