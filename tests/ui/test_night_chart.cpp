// The night chart: layout and scales, guides, the Moon's alpha, event markers, lanes and their
// texts, subframe colours, hit testing and the pointer.

#include <gtest/gtest.h>

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <memory>

#include "ui/planning/night_chart.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/planning_support.hpp"

namespace corvane::test {
namespace {

using namespace ui::planning;
namespace theme = ui::theme;
using night::Interval;
using retrospect::FrameRetrospect;

using ChartTest = KitTest;

// Opening of the charted window in UTC milliseconds; the moments below count from it. Since it is
// not on a full hour, the axis test can tell ticks counted from the window's start (11:20, 14:20)
// from ticks on round hours.
const int64_t START = ms("2025-03-10T11:20:00+00:00");
constexpr int64_t HOUR = 3'600'000;

// Whether any pixel of `area` lies within `tolerance` of `colour` in every channel.
bool shows_colour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
  // QRect's bottom() and right() name the last row and column inside the area, so both loops
  // include them. Clamping to the image lets an area hang over the edge; one wholly outside leaves
  // the loops empty and gives false.
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
      const QColor c = rgb_at(image, x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        return true;
    }
  }
  return false;
}

// The heights fit 364 above the first lane, 46 per lane and 12 below: five lanes give 364 + 5 × 46
// + 12 = 606. No lanes and one lane both give 422, so an empty chart does not change height when
// its first lane arrives.
TEST(ChartLayout, ContentHeightReservesOneLane) {
  EXPECT_EQ(chart_content_height(0), 422);
  EXPECT_EQ(chart_content_height(1), 422);
  EXPECT_EQ(chart_content_height(5), 606);
  EXPECT_EQ(lane_top(0), 364);
  EXPECT_EQ(lane_top(2), 456);
  EXPECT_EQ(NightChart::PLOT_LEFT, 188);
}

// The time axis spans the width less 188 on the left and 12 on the right: at 1100 px that is 900,
// and 6 of 24 hours is a quarter of it. Altitude runs 144 px upwards from the horizon, 1.6 px per
// degree, and stays at the edge below 0° and above 90°.
TEST(ChartLayout, ScalesMapTimeAltitudeAndSky) {
  const night::NightResult n = flat_night(START);
  EXPECT_DOUBLE_EQ(time_x(START, n, 640), 188.0);
  EXPECT_DOUBLE_EQ(time_x(START + night::DAY_MS, n, 640), 628.0);
  EXPECT_DOUBLE_EQ(time_x(START + 6 * HOUR, n, 1100), 188.0 + 900.0 / 4);
  const struct {
    double altitude;
    double y;
  } altitudes[] = {{0, 238}, {-12, 238}, {45, 166}, {90, 94}, {95, 94}};
  for (const auto& c : altitudes) EXPECT_DOUBLE_EQ(altitude_y(c.altitude, 94), c.y) << c.altitude;
  // Magnitudes 16 to 22 cover 88 px, and the larger number, a darker sky, sits higher. 19 is the
  // middle, 356 − 44 = 312; values beyond either end stay on that end.
  const struct {
    double magnitude;
    double y;
  } skies[] = {{16, 356}, {14.5, 356}, {22, 268}, {23.4, 268}, {19, 312}};
  for (const auto& c : skies) EXPECT_DOUBLE_EQ(magnitude_y(c.magnitude, 260), c.y) << c.magnitude;
}

// A guide loses its label when the minimum's own label comes too near. At 1.6 px per degree the
// 10° from 20° to 30° leave 16 px and 30° stays; the 7.5° from 22.5° leave 12 px and it goes. The
// minimum of 55° drops 60° in the same way.
TEST(ChartLayout, GuideLabelsLeaveRoomForTheMinimumAltitude) {
  const struct {
    double minimum;
    std::vector<int> labelled;
    QString label;
  } cases[] = {
      {20.0, {30, 60, 90}, QStringLiteral("min. 20°")},
      {22.5, {60, 90}, QStringLiteral("min. 22.5°")},
      {25.0, {60, 90}, QStringLiteral("min. 25°")},
      {30.0, {60, 90}, QStringLiteral("min. 30°")},
      {55.0, {30, 90}, QStringLiteral("min. 55°")},
      {0.0, {30, 60, 90}, QStringLiteral("min. 0°")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    EXPECT_EQ(labelled_guides(c.minimum), c.labelled);
    EXPECT_EQ(min_altitude_label(c.minimum), c.label);
  }
}

// Height counts up to 60° and the phase is held to 0–100%, so 80° or 140% adds nothing. A full
// Moon at or below the horizon keeps alpha 55, and a new Moon at 60° still reaches 156, so the
// curve does not vanish at either end.
TEST(ChartLayout, MoonAlphaFollowsHeightAndPhase) {
  const struct {
    double altitude;
    double illumination;
    int alpha;
  } cases[] = {
      {60, 100, 255}, {80, 100, 255}, {60, 0, 156}, {0, 100, 55}, {-20, 100, 55},
      {30, 50, 147},  {60, 140, 255}, {60, -5, 156},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.altitude << "° " << c.illumination << "%");
    EXPECT_EQ(moon_alpha(c.altitude, c.illumination), c.alpha);
  }
}

// Boxes end at x = 180, 8 px left of the plot, and are 8 px wider than their text: 20 gives 28,
// while 90 is cut to 54. Text height 15 gives 17 and 10 gives 16, so 16 is a floor. A box is
// centred on its value, then pushed back inside 94 to 238.
TEST(ChartLayout, ValueLabelsStayBesideThePlotAndInsideTheirArea) {
  EXPECT_EQ(value_label_box(150, 20, 15, 94, 144), QRectF(152, 150 - 17 / 2.0, 28, 17));
  EXPECT_EQ(value_label_box(150, 90, 10, 94, 144), QRectF(126, 142, 54, 16));  // at most 54 wide, 16 high
  EXPECT_EQ(value_label_box(94, 20, 15, 94, 144).top(), 94);                    // the 90° label at the top edge
  EXPECT_EQ(value_label_box(238, 20, 15, 94, 144).bottom(), 238);
}

// Twenty minutes are about 6 px at this width, far less than the 50 px box of the first label, so
// the second moves 21 px down. A box is its text width plus 12 and starts 5 px right of its
// marker.
TEST(ChartLayout, MarkersTooCloseTakeTheSecondLane) {
  const night::NightResult n = flat_night(START);
  const double midnight = time_x(n.astro_midnight_ms, n, 640);
  const double transit = time_x(n.astro_midnight_ms - 20 * 60'000, n, 640);
  // Listed in the order Transit, Astronomical midnight; placed by time.
  const std::vector<MarkerLabel> close =
      place_markers({{QStringLiteral("Transit"), transit, 38, {}}, {QStringLiteral("Astronomical midnight"), midnight, 120, {}}},
                    640, 94);
  ASSERT_EQ(close.size(), 2U);
  EXPECT_EQ(close[0].text, QStringLiteral("Transit"));
  EXPECT_EQ(close[0].box, QRectF(transit + 5, 98, 50, 17));
  EXPECT_EQ(close[1].box, QRectF(midnight + 5, 119, 132, 17));

  const std::vector<MarkerLabel> apart =
      place_markers({{QStringLiteral("Astronomical midnight"), midnight, 120, {}}, {QStringLiteral("Transit"), 200, 38, {}}},
                    640, 94);
  EXPECT_EQ(apart[0].text, QStringLiteral("Transit"));
  EXPECT_EQ(apart[0].box.left(), 205);
  EXPECT_EQ(apart[1].box.top(), 98);

  // Kept inside the plot: never left of 191, never past the right edge minus 3.
  const std::vector<MarkerLabel> edges =
      place_markers({{QStringLiteral("a"), 150, 38, {}}, {QStringLiteral("b"), 627, 38, {}}}, 640, 94);
  EXPECT_EQ(edges[0].box.left(), 191);
  EXPECT_EQ(edges[1].box.right(), 625);
  // Equal moments keep their given order.
  const std::vector<MarkerLabel> tie =
      place_markers({{QStringLiteral("Transit"), 400, 38, {}}, {QStringLiteral("Astronomical midnight"), 400, 120, {}}},
                    640, 94);
  EXPECT_EQ(tie[0].text, QStringLiteral("Transit"));
  EXPECT_EQ(tie[1].box.top(), 119);
}

// With dusk and dawn set but no start or end of the night between them, neither twilight nor night
// is shaded. The Moon's span does not depend on them and remains.
TEST(ChartLayout, ShadingNeedsBothCrossingsOfASpan) {
  using Kind = ShadeSpan::Kind;
  night::NightResult summer = flat_night(START);
  summer.astronomical_dusk_ms = START + 9 * HOUR;  // the sun reaches −12° but never −18°
  summer.astronomical_dawn_ms = START + 15 * HOUR;
  summer.moon_up = {{START + 10 * HOUR, START + 12 * HOUR}};
  EXPECT_EQ(shading_spans(summer), (std::vector<ShadeSpan>{{Kind::MOON, {START + 10 * HOUR, START + 12 * HOUR}}}));

  // Twilight is two spans, from dusk to the night's start (hours 6 to 7) and from its end to dawn
  // (17 to 18). The vector comparison also fixes the order: both twilights, then the night.
  night::NightResult winter = flat_night(START);
  winter.astronomical_dusk_ms = START + 6 * HOUR;
  winter.night_begin_ms = START + 7 * HOUR;
  winter.night_end_ms = START + 17 * HOUR;
  winter.astronomical_dawn_ms = START + 18 * HOUR;
  winter.astronomical_night = {{START + 7 * HOUR, START + 17 * HOUR}};
  EXPECT_EQ(shading_spans(winter), (std::vector<ShadeSpan>{{Kind::TWILIGHT, {START + 6 * HOUR, START + 7 * HOUR}},
                                                           {Kind::TWILIGHT, {START + 17 * HOUR, START + 18 * HOUR}},
                                                           {Kind::NIGHT, {START + 7 * HOUR, START + 17 * HOUR}}}));
}

// Ticks fall every three hours with both ends included, 24 / 3 + 1 = 9, so the last label repeats
// the first a day later. Zones change the wording, not the moments: Berlin reads one hour later in
// March, and an unknown zone reads as UTC.
TEST(ChartLayout, AxisCountsElapsedTimeAndLabelsTheClock) {
  const night::NightResult n = flat_night(START);
  const auto utc = axis_ticks(n, display_zone(std::nullopt));
  ASSERT_EQ(utc.size(), 9U);
  QStringList labels;
  for (const auto& [moment, label] : utc) labels << label;
  EXPECT_EQ(labels, (QStringList{"11:20", "14:20", "17:20", "20:20", "23:20", "02:20", "05:20", "08:20", "11:20"}));
  EXPECT_EQ(utc.back().first, START + 24 * HOUR);
  EXPECT_EQ(axis_ticks(n, display_zone("Europe/Berlin")).front().second, QStringLiteral("12:20"));
  EXPECT_EQ(axis_ticks(n, display_zone("Nowhere/Atlantis")).front().second, QStringLiteral("11:20"));
}

TEST(ChartLanes, DetailAndTooltipSayWhatTheLaneHolds) {
  const auto band = [](bool active, std::optional<double> exposed, std::optional<double> usable,
                       std::optional<double> assessed) {
    return ChartBand{.key = "Ha", .label = "Ha", .minutes = 90.0, .exposed_minutes = exposed,
                     .usable_minutes = usable, .assessed_minutes = assessed, .active = active};
  };
  const struct {
    const char* name;
    ChartBand band;
    QString detail;
    QString tooltip;
  } cases[] = {
      {"planner band", band(true, {}, {}, {}), "90 min window", "Ha · 90 min window"},
      {"inactive", band(false, 60.0, 45.0, 60.0), "not classified", "Ha · not classified"},
      {"nothing assessed", band(true, 60.0, {}, {}), "analysis pending", "Ha · analysis pending"},
      {"zero assessed", band(true, 60.0, 0.0, 0.0), "analysis pending", "Ha · analysis pending"},
      {"all assessed", band(true, 60.0, 45.0, 60.0), "45/60 min",
       "Ha: 45 of 60 recorded minutes were judged usable."},
      {"just short", band(true, 60.0, 45.0, 59.98), "45/60 min · preliminary",
       "Ha: 45 of 60 recorded minutes were judged usable."},
      {"within rounding", band(true, 60.0, 45.0, 59.995), "45/60 min",
       "Ha: 45 of 60 recorded minutes were judged usable."},
      {"halves to even", band(true, 62.5, 44.5, 62.5), "44/62 min",
       "Ha: 44 of 62 recorded minutes were judged usable."},
      {"usable absent", band(true, 30.0, {}, 30.0), "0/30 min", "Ha: 0 of 30 recorded minutes were judged usable."},
      {"one of one", band(true, 1.0, 1.0, 1.0), "1/1 min", "Ha: 1 of 1 recorded minute was judged usable."},
      {"one of two", band(true, 2.0, 1.0, 2.0), "1/2 min", "Ha: 1 of 2 recorded minutes was judged usable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lane_detail(c.band), c.detail);
    EXPECT_EQ(lane_tooltip(c.band), c.tooltip);
    EXPECT_EQ(lane_summary(c.band), QStringLiteral("Ha  ·  ") + c.detail);
  }
}

// The end is start plus exposure with the fraction cut off: 21:14:05 and 2.5 s end at 21:14:07. A
// line without an entry among the verdicts is pending, and an inactive line reads as not
// classified even where a verdict is stored.
TEST(ChartLanes, SubframeTooltipNamesTimeFilterAndVerdict) {
  const int64_t start = ms("2025-03-10T21:14:05+00:00");
  const FrameRetrospect unknown = subframe(1, "light_001.fits", start, 300.0, std::nullopt);
  EXPECT_EQ(frame_tooltip(unknown, "OIII", true, display_zone("Europe/Berlin")),
            QStringLiteral("light_001.fits\n22:14:05–22:19:05 · 300 s\nFilter: Unknown\nOIII assessment: Pending"));
  const FrameRetrospect duo = subframe(2, "<b>x</b>.fits", start, 2.5, "Duo", {{"Ha", true}, {"OIII", false}});
  const struct {
    QString line;
    bool active;
    QString last;
  } cases[] = {
      {"Ha", true, "Ha assessment: Suitable"},
      {"OIII", true, "OIII assessment: Excluded"},
      {"SII", true, "SII assessment: Pending"},
      {"Ha", false, "Ha assessment: Not classified"},
  };
  for (const auto& c : cases) {
    const QString tip = frame_tooltip(duo, c.line, c.active, display_zone(std::nullopt));
    EXPECT_EQ(tip.split(u'\n'), (QStringList{"<b>x</b>.fits", "21:14:05–21:14:07 · 2.5 s", "Filter: Duo", c.last}));
  }
}

// Unlike the tooltip, the colours let a stored verdict win over an inactive line. The inactive
// flag matters just for a pending subframe, which is drawn fainter with a muted edge.
TEST_F(ChartTest, SubframeColoursFollowTheLineVerdict) {
  const FrameRetrospect duo = subframe(2, "a.fits", START, 300.0, "Duo", {{"Ha", true}, {"OIII", false}});
  const FrameRetrospect pending = subframe(3, "b.fits", START, 300.0, "Duo");
  const auto with_alpha = [](QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
  };
  EXPECT_EQ(frame_colours(duo, "Ha", true), (FrameColours{with_alpha(theme::GOOD, 95), theme::GOOD}));
  EXPECT_EQ(frame_colours(duo, "OIII", true), (FrameColours{with_alpha(theme::DANGER, 95), theme::DANGER}));
  EXPECT_EQ(frame_colours(duo, "OIII", false), (FrameColours{with_alpha(theme::DANGER, 95), theme::DANGER}));
  EXPECT_EQ(frame_colours(pending, "Ha", true), (FrameColours{theme::EXPOSED, theme::EXPOSED_EDGE}));
  EXPECT_EQ(frame_colours(pending, "Ha", false), (FrameColours{with_alpha(theme::EXPOSED, 35), theme::TEXT_MUTED}));
}

// The expected value is a position in the list. At x = 210 the first three regions all contain the
// point: the 40 px one loses to the two of 10 px, and the earlier of those wins. At 216 region 1
// has ended, so 2 is taken. Very short spans are widened to 1.5 px for a subframe and 1 px for a
// segment.
TEST(ChartHits, NarrowestRegionWinsThenTheFirstPainted) {
  EXPECT_EQ(subframe_rect(200, 200.2, 364), QRectF(200, 388, 1.5, 9));
  EXPECT_EQ(segment_rect(200, 200.2, 364), QRectF(200, 367, 1, 13));
  const std::vector<FrameHit> hits = {
      {QRectF(195, 385, 40, 15), 0, 0, "Ha", true},
      {QRectF(205, 385, 10, 15), 0, 1, "Ha", true},
      {QRectF(207, 385, 10, 15), 0, 2, "Ha", true},
      {QRectF(205, 431, 10, 15), 1, 0, "OIII", true},
  };
  const struct {
    QPointF point;
    std::optional<size_t> hit;
  } cases[] = {
      {{198, 390}, 0}, {{210, 390}, 1}, {{214, 390}, 1}, {{216, 390}, 2}, {{210, 440}, 3}, {{300, 390}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point.x());
    EXPECT_EQ(hit_test(hits, c.point), c.hit);
  }
}

// One night with two lanes: narrow_ lies in time inside wide_, and dual_ belongs to both lanes.
// The Ha minutes add up from the frames: 60 + 5 + 30 = 95 exposed, of which the 5 of narrow_ are
// unjudged. before_ holds the picture without hover or selection.
class ChartPointer : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    midnight_ = START + 12 * HOUR;
    wide_ = subframe(10, "wide.fits", midnight_, 3600.0, "Duo", {{"Ha", true}});
    narrow_ = subframe(11, "narrow.fits", midnight_ + 20 * 60'000, 300.0, "Duo");
    dual_ = subframe(12, "dual.fits", midnight_ + 3 * HOUR, 1800.0, "Duo", {{"Ha", true}, {"OIII", false}});
    std::vector<ChartBand> bands = {
        {.key = "Ha", .label = "Ha", .segments = {{midnight_ - HOUR, midnight_ + 5 * HOUR}}, .minutes = 360,
         .exposed_minutes = 95.0, .usable_minutes = 90.0, .assessed_minutes = 90.0, .frames = {wide_, narrow_, dual_}},
        {.key = "OIII", .label = "OIII", .segments = {}, .minutes = 0, .exposed_minutes = 30.0,
         .usable_minutes = 0.0, .assessed_minutes = 30.0, .frames = {dual_}},
    };
    chart_.show_night(flat_night(START), std::nullopt, std::nullopt, bands);
    chart_.resize(640, chart_.content_height());
    chart_.show();
    before_ = render(chart_);
  }
  // Repeats the chart's own geometry, so the 640 must match the width given to resize in SetUp. A
  // night has to be shown first, as the optional is dereferenced unchecked.
  QPoint centre(const FrameRetrospect& frame, size_t lane) {
    const night::NightResult& n = *chart_.night();
    return subframe_rect(time_x(frame.start_ms, n, 640), time_x(frame.end_ms, n, 640), lane_top(lane))
        .center()
        .toPoint();
  }
  int64_t midnight_ = 0;
  FrameRetrospect wide_, narrow_, dual_;
  NightChart chart_;
  QImage before_;
};

TEST_F(ChartPointer, TheNarrowerOfTwoOverlappingSubframesIsHovered) {
  QTest::mouseMove(&chart_, centre(narrow_, 0));
  EXPECT_EQ(chart_.hovered_frame(), 11);
  EXPECT_EQ(chart_.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("narrow.fits\n")));
  QSignalSpy spy(&chart_, &NightChart::frame_activated);
  QTest::mouseClick(&chart_, Qt::LeftButton, {}, centre(narrow_, 0));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<FrameRetrospect>().frame_id, 11);

  // This point lies among the altitude curves, above the lanes, so leaving the frames must clear
  // both the hover and the hand cursor.
  QTest::mouseMove(&chart_, QPoint(600, 150));
  EXPECT_EQ(chart_.hovered_frame(), std::nullopt);
  EXPECT_EQ(chart_.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ChartPointer, ADualBandFrameClickedInOneLaneIsMarkedInBoth) {
  QSignalSpy spy(&chart_, &NightChart::frame_activated);
  QTest::mouseClick(&chart_, Qt::LeftButton, {}, centre(dual_, 1));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<FrameRetrospect>(), dual_);
  EXPECT_EQ(spy[0][1].toString(), QStringLiteral("OIII"));
  EXPECT_EQ(chart_.selected_frame(), 12);
  const QImage after = render(chart_);
  for (size_t lane : {0U, 1U}) {
    // A default QSize is −1 by −1, so the adjusted area runs from 8 left to 6 right and from 7
    // above to 5 below the centre. That encloses the frame, about 9 px each way, with its edge.
    // The check on before_ shows that the accent comes from the selection.
    const QRect area = QRect(centre(dual_, lane), QSize()).adjusted(-8, -7, 8, 7);
    EXPECT_FALSE(shows_colour(before_, area, theme::ACCENT, 25)) << lane;
    EXPECT_TRUE(shows_colour(after, area, theme::ACCENT, 25)) << lane;
  }
  // A right click or a click beside every frame changes nothing.
  QTest::mouseClick(&chart_, Qt::RightButton, {}, centre(wide_, 0));
  QTest::mouseClick(&chart_, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(chart_.selected_frame(), 12);
}

TEST_F(ChartPointer, GutterShowsTheLaneTooltipAndNamesStayPlain) {
  QTest::mouseMove(&chart_, QPoint(40, lane_top(0) + 10));
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Ha: 90 of 95 recorded minutes were judged usable."));
  // A file name that looks like markup shows its brackets.
  FrameRetrospect hostile = narrow_;
  hostile.file_name = "<b>x</b>.fits";
  chart_.show_night(flat_night(START), std::nullopt, std::nullopt,
                    {{.key = "Ha", .label = "Ha", .exposed_minutes = 5.0, .frames = {hostile}}});
  // Paints the new night at once, before the pointer moves over it.
  chart_.grab();
  QTest::mouseMove(&chart_, centre(hostile, 0));
  EXPECT_TRUE(shown_tooltip(QToolTip::text()).startsWith(QStringLiteral("<b>x</b>.fits\n")));
}

TEST_F(ChartTest, ShowNightReplacesEverythingAndPlacesTheCursor) {
  NightChart chart;
  EXPECT_EQ(chart.minimumHeight(), 360);
  std::vector<ChartBand> five(5, ChartBand{.key = "Ha", .label = "Ha"});
  const night::NightResult n = flat_night(START);
  chart.show_night(n, std::nullopt, std::nullopt, five, 25.0, "Europe/Berlin");
  EXPECT_EQ(chart.cursor_moment(), n.astro_midnight_ms);
  EXPECT_EQ(chart.minimumHeight(), 606);
  EXPECT_EQ(chart.sizeHint(), QSize(640, 606));
  EXPECT_EQ(chart.min_altitude(), 25.0);

  // The cursor runs to 12 px above the content's end, in the accent colour; a moment outside
  // the window is drawn at its edge.
  chart.resize(640, 700);
  chart.set_cursor(START - HOUR);
  const QImage image = render(chart);
  // The content ends at 606, so the cursor line ends at 594: row 593 is inside it and row 596 is
  // not. Its moment, an hour before the window, is held at the left edge, x = 188.
  EXPECT_TRUE(shows_colour(image, QRect(187, 593, 3, 1), theme::ACCENT, 10));
  EXPECT_FALSE(shows_colour(image, QRect(187, 596, 3, 1), theme::ACCENT, 10));
  EXPECT_EQ(rgb_at(image, 320, 650), theme::BACKGROUND);

  chart.show_night(std::nullopt, std::nullopt, std::nullopt, {});
  EXPECT_EQ(chart.cursor_moment(), std::nullopt);
  EXPECT_EQ(chart.minimumHeight(), 422);
  chart.grab();
  EXPECT_TRUE(chart.hit_regions().empty());
  EXPECT_TRUE(chart.gutter_regions().empty());
}

// A cursor step repaints only the strips of the old and the new line over the picture kept from
// the last full paint: what the window then shows is what a full paint with the cursor there
// shows, with no trace of the lines before.
TEST_F(ChartTest, CursorStepsShowWhatAFullPaintShows) {
  const int64_t midnight = START + 12 * HOUR;
  const std::vector<ChartBand> bands = {
      {.key = "Ha", .label = "Ha", .segments = {{midnight - HOUR, midnight + 2 * HOUR}}, .minutes = 180}};
  const auto chart_at = [&](std::optional<int64_t> cursor) {
    auto chart = std::make_unique<NightChart>();
    chart->show_night(flat_night(START), std::nullopt, std::nullopt, bands, 20.0, "Europe/Berlin");
    chart->resize(640, chart->content_height());
    if (cursor) chart->set_cursor(*cursor);
    return chart;
  };
  const std::unique_ptr<NightChart> owned = chart_at(std::nullopt);
  NightChart& stepped = *owned;
  stepped.show();
  QCoreApplication::processEvents();
  // A step of one minute moves the line by about 0.3 px, so the old and new strips overlap. The
  // others jump to the edge, remove the line and bring it back, all on one widget, where remnants
  // would add up.
  const std::vector<std::optional<int64_t>> steps = {midnight - 3 * HOUR, midnight - 3 * HOUR + 60'000,
                                                     START - HOUR, std::nullopt, midnight + 5 * HOUR};
  for (const std::optional<int64_t>& step : steps) {
    stepped.set_cursor(step);
    QCoreApplication::processEvents();
    // The window's own pixels are read, since rendering the widget afresh would repaint it whole
    // and hide remnants. QImage equality includes the pixel format, hence the conversion.
    const QImage shown =
        stepped.screen()->grabWindow(stepped.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    const std::unique_ptr<NightChart> full = chart_at(step);
    // A new night puts the cursor at astronomical midnight, so the comparison chart needs an
    // explicit removal.
    if (!step) full->set_cursor(std::nullopt);
    EXPECT_EQ(shown, render(*full)) << (step ? *step : -1);
  }
}

TEST_F(ChartTest, AKeyOutsideTheLineTableDrawsInAccent) {
  NightChart chart;
  const int64_t midnight = START + 12 * HOUR;
  chart.show_night(flat_night(START), std::nullopt, std::nullopt,
                   {{.key = "NII", .label = "NII", .segments = {{midnight, midnight + 2 * HOUR}}, .minutes = 120},
                    {.key = "Ha", .label = "Ha", .segments = {{midnight, midnight + 2 * HOUR}}, .minutes = 120}});
  chart.resize(640, chart.content_height());
  const QImage image = render(chart);
  // One hour into the two-hour segments, and 9 px below the lane's top, is well inside the bar,
  // which covers 3 to 16 px; edge pixels would blend colours.
  const int x = static_cast<int>(time_x(midnight + HOUR, *chart.night(), 640));
  EXPECT_EQ(rgb_at(image, x, lane_top(0) + 9), theme::ACCENT);
  EXPECT_EQ(rgb_at(image, x, lane_top(1) + 9), theme::line_colour("Ha"));
}

}  // namespace
}  // namespace corvane::test
