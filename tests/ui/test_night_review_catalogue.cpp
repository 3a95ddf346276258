// The night review and its chart over retrospects read from a real catalogue by the night
// retrospect, with verdicts written by the window assessment.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/planning/night_review.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/planning_catalogue.hpp"

namespace corvane::test {
namespace {

using namespace ui::planning;

class ReviewCatalogue : public PlanningCatalogue {
 protected:
  // gtest runs this ahead of the test body, so "dark" is already applied when a panel is
  // constructed.
  void SetUp() override {
    PlanningCatalogue::SetUp();
    apply(QStringLiteral("dark"));
  }
};

// Eight frames with five stored verdicts make the night "partial", and those numbers are followed
// from the retrospect into the panel's texts, the chart and one picked frame.
TEST_F(ReviewCatalogue, PartlyAssessedNightShowsItsStoredVerdicts) {
  const int64_t b = night_block(8, 5);
  const retrospect::NightRetrospect r = retrospect_of(b);
  ASSERT_TRUE(r.computed());
  ASSERT_EQ(r.analysis_state(), "partial");
  ASSERT_EQ(r.lines.size(), 2U);

  NightReviewPanel panel;
  panel.resize(1100, 1300);
  panel.set_result(r, 20.0);
  panel.show();
  EXPECT_EQ(panel.title_label()->text(), QStringLiteral("NGC 7000 · 2025-09-20"));
  // Nine characters cover "Munich" and the spaced separator; the rest of the label is left open.
  EXPECT_EQ(panel.detail_label()->text().left(9), QStringLiteral("Munich · "));
  EXPECT_EQ(panel.status_detail()->text(), QStringLiteral("5 of 8 subframes have a stored verdict."));
  ASSERT_EQ(panel.window_cards().size(), 2U);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto* time = panel.window_cards()[i]->findChild<QLabel*>(QStringLiteral("nightWindowTime"));
    // The expected span names the zone outright instead of reading r.timezone, so a retrospect
    // with a wrong zone cannot simply agree with itself.
    EXPECT_EQ(time->text(), window_span_text(r.lines[i].window, display_zone(std::string("Europe/Berlin"))));
    EXPECT_EQ(panel.window_cards()[i]->findChild<QLabel*>(QStringLiteral("nightWindowVerdict"))->text(),
              window_card_text(r.lines[i], display_zone(r.timezone)).verdict);
  }
  EXPECT_FALSE(r.lines[0].window.empty());
  // Judged and captured frames are counted apart: five have a verdict for this line, while all
  // eight stay in the captured total.
  EXPECT_EQ(r.lines[0].frames, 5);
  EXPECT_EQ(r.lines[0].captured_frames, 8);

  NightChart* chart = panel.chart();
  ASSERT_EQ(chart->bands().size(), 2U);
  EXPECT_EQ(chart->bands()[0].frames.size(), 8U);
  EXPECT_EQ(chart->bands()[1].frames, chart->bands()[0].frames);
  EXPECT_EQ(chart->cursor_moment(), r.computed_night->astro_midnight_ms);
  // The hit regions are read after the chart has been painted: two bands of eight frames give 16.
  chart->grab();
  ASSERT_EQ(chart->hit_regions().size(), 16U);

  // The first light is judged in both lines: picked in the OIII lane it reports OIII.
  QSignalSpy spy(chart, &NightChart::frame_activated);
  // Regions run band by band, so 0 to 7 belong to the first line and index 8 is the first frame of
  // the second.
  const FrameHit& oiii = chart->hit_regions()[8];
  ASSERT_EQ(oiii.line, QStringLiteral("OIII"));
  // The click lands near the left edge of the mark; the cast drops less than a pixel, so the point
  // stays at least two pixels inside.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(static_cast<int>(oiii.rect.left() + 3.0), static_cast<int>(oiii.rect.center().y())));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][1].toString(), QStringLiteral("OIII"));
  EXPECT_TRUE(panel.frame_detail()->isVisible());
  const auto picked = spy[0][0].value<retrospect::FrameRetrospect>();
  EXPECT_TRUE(picked.assessed());
  EXPECT_EQ(panel.frame_title()->text(), QString::fromStdString(picked.file_name));
  EXPECT_TRUE(panel.frame_verdict()->text().startsWith(QStringLiteral("OIII: ")));
  EXPECT_EQ(panel.frame_quality()->text(),
            QStringLiteral("No pixel measurements stored. Image measurement is not available in this workflow."));
}

// One panel takes four results in turn, so each set_result must replace the texts left by the one
// before.
TEST_F(ReviewCatalogue, UnmodelledAndUnassessedNights) {
  NightReviewPanel panel;
  panel.set_result(retrospect_of(night_block(3, 0, false)), 20.0);
  EXPECT_EQ(panel.detail_label()->text(), QStringLiteral("This night cannot be modelled: no observing site."));
  EXPECT_EQ(panel.status_title()->text(), QStringLiteral("Analysis unavailable"));
  // The panel is not shown in this test, so isVisibleTo() asks whether the button would appear
  // with its parent; isVisible() would be false regardless.
  EXPECT_FALSE(panel.assessment_button()->isVisibleTo(&panel));

  panel.set_result(retrospect_of(night_block(0, 0)), 20.0);
  EXPECT_EQ(panel.detail_label()->text(), QStringLiteral("This night cannot be modelled: no timestamp."));

  // Four frames without a verdict are "pending"; the last case gives all four one and becomes
  // "complete".
  panel.set_result(retrospect_of(night_block(4, 0)), 20.0);
  EXPECT_EQ(panel.status_title()->text(), QStringLiteral("Analysis pending"));
  EXPECT_EQ(panel.status_detail()->text(), QStringLiteral("4 captured subframes have no TALIX verdict yet."));

  panel.set_result(retrospect_of(night_block(4, 4)), 20.0);
  EXPECT_EQ(panel.status_title()->text(), QStringLiteral("Analysis complete"));
}

}  // namespace
}  // namespace corvane::test
