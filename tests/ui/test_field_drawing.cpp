// The arithmetic of a field drawing and what the preview draws: the blank sentence, the scale,
// the scale bar, label and panel-number placement, the frames handed to `_paint_frame`, named
// objects and the colours over a picture and over the plain surface.

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/field/field_drawing.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/field_support.hpp"
#include "ui/theme/palette.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using test::plain_framing;

namespace {

using FieldDrawing = test::FieldUiTest;

// Every frame `_paint_frame` drew during one render.
std::vector<std::pair<std::optional<double>, bool>> frames_drawn(FieldPreview& preview) {
  std::vector<std::pair<std::optional<double>, bool>> frames;
  // The lambda holds a reference to the local vector, so the previous observer must be back in
  // place before this function returns; a later paint would otherwise write to a dead object.
  const auto previous = preview.replace_frame_observer(
      [&](std::optional<double> angle, bool planned) { frames.emplace_back(angle, planned); });
  // Rendering into an image paints at once and needs no visible window. The pixels are never
  // looked at, so the image is left unfilled.
  QImage image(preview.size(), QImage::Format_ARGB32);
  preview.render(&image);
  preview.replace_frame_observer(previous);
  return frames;
}

TEST_F(FieldDrawing, TheBlankSentenceNamesWhatIsMissing) {
  // An empty string means there is nothing to explain, either because no framing was given or
  // because the framing can be drawn.
  EXPECT_EQ(blank_reason(std::nullopt), "");
  EXPECT_EQ(blank_reason(plain_framing()), "");
  Framing no_centre = plain_framing();
  no_centre.centre.reset();
  EXPECT_EQ(blank_reason(no_centre),
            "No light frame in this project carries a position, so there is no field centre to draw around.");
  // Rotation may be missing without blocking the drawing, so it never appears in the sentence. The
  // remaining names are joined by "and", with a comma before that once there are three.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"focal_length", "rotation"}, "a focal length"},
      {{"focal_length", "pixel_size"}, "a focal length and a pixel size"},
      {{"focal_length", "pixel_size", "sensor", "rotation"}, "a focal length, a pixel size and the sensor dimensions"},
  };
  for (const auto& [missing, names] : cases) {
    Framing f = plain_framing();
    f.missing = missing;
    EXPECT_EQ(blank_reason(f), QStringLiteral("The field cannot be drawn without %1. Nothing is drawn from an assumed "
                                              "sensor: a rectangle of the wrong size looks exactly like one of the "
                                              "right size.")
                                   .arg(QString::fromUtf8(names)));
  }
}

TEST_F(FieldDrawing, ASixtyByFortyFieldInItsDefaultSize) {
  const QRectF plot = plot_rect(QRectF(0, 0, 520, 360));
  // A margin of 14 pixels on each side turns 520 × 360 into 492 × 332.
  EXPECT_EQ(plot, QRectF(14, 14, 492, 332));
  const double scale = pixels_per_degree(plot, sky_view(plain_framing())->span_deg);
  EXPECT_NEAR(scale, 238.14, 0.01);
  // The polygon takes half extents in degrees: 60′ wide gives 0.5 and 40′ high gives 40 / 120 =
  // 0.333. At 238.14 pixels per degree the full sides are 238.1 and 158.8 pixels. No angle means
  // the sides stay parallel to the axes, so plain x and y differences measure them.
  const auto frame = frame_polygon(plot.center(), scale, 0.5, 40.0 / 120.0, std::nullopt);
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_NEAR(std::fabs(frame[1].x() - frame[0].x()), 238.1, 0.05);
  EXPECT_NEAR(std::fabs(frame[2].y() - frame[1].y()), 158.8, 0.05);
  // The target is 492 × 0.28 / 238.14 × 60 = 34.7′, and the longest round length that fits is 30′.
  EXPECT_EQ(scale_bar_arcmin(plot.width(), scale), 30.0);
  EXPECT_NEAR(30.0 / 60.0 * scale, 119.07, 0.01);
  EXPECT_EQ(scale_bar_label(30.0), QString::fromUtf8("30′"));
}

TEST_F(FieldDrawing, ScaleBarsTakeRoundLengths) {
  // Whole degrees are written from 60′ upwards; anything shorter stays in arcminutes, with
  // decimals only below 1′.
  const std::pair<double, const char*> labels[] = {{600, "10°"}, {300, "5°"}, {120, "2°"}, {60, "1°"},
                                                   {30, "30′"},  {15, "15′"}, {10, "10′"}, {5, "5′"},
                                                   {2, "2′"},    {1, "1′"},   {0.5, "0.5′"}, {0.2, "0.2′"}};
  for (const auto& [arcmin, text] : labels) EXPECT_EQ(scale_bar_label(arcmin), QString::fromUtf8(text));
  // Target = width × 0.28 / scale × 60 arcminutes.
  const std::pair<double, double> bars[] = {{5000.0, 600}, {599.9, 300}, {60.0, 60}, {0.6, 0.5}, {0.49, 0.2}};
  // The scale is the target formula solved backwards, so each pair states its target directly. The
  // bar is the longest round length not above the target: 599.9 gives 300, exactly 60 gives 60,
  // and 5000 stops at the top length of 600.
  for (const auto& [target, arcmin] : bars) EXPECT_EQ(scale_bar_arcmin(100.0, 100.0 * 0.28 * 60.0 / target), arcmin);
}

TEST_F(FieldDrawing, NamesStayInsideThePlot) {
  const QRectF plot(14, 14, 492, 332);
  // The arguments are the mark's x, the gap, the text width and the plot, whose right edge is 14 +
  // 492 = 506. The first name ends at 110 + 50 = 160 and stays on the right. The second would end
  // at 540, so it moves to 480 − 10 − 50 = 420. The third fits on neither side, since flipping
  // gives −470, and is held at 14.
  EXPECT_EQ(label_left(100, 10, 50, plot), 110);
  EXPECT_EQ(label_left(480, 10, 50, plot), 420);   // flipped to the left side
  EXPECT_EQ(label_left(40, 10, 500, plot), 14);    // wider than the room: held at the left edge
  EXPECT_EQ(label_left(20, 10, 30, plot), 30);
}

TEST_F(FieldDrawing, PanelNumbersSitInsideTheUpperLeftCorner) {
  const std::vector<QPointF> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const QPointF at = panel_number_centre(square, {50, 50});
  // The number sits 16 pixels from the corner along the line to the centre, which on this square
  // is 16 / √2 = 11.3 in each direction.
  EXPECT_NEAR(at.x(), 16 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(at.y(), 16 / std::sqrt(2.0), 1e-9);
  // A small frame: half the way to its centre.
  const QPointF small = panel_number_centre({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, {15, 15});
  EXPECT_NEAR(small.x(), 12.5, 1e-9);
  EXPECT_NEAR(small.y(), 12.5, 1e-9);
  // Here the corner is the centre, so the line between them has no length or direction; the result
  // must be that point and not a division by zero.
  EXPECT_EQ(panel_number_centre({{7, 7}}, {7, 7}), QPointF(7, 7));
}

TEST_F(FieldDrawing, TheFirstSixVisibleObjectsAndThePickedOneAreNamed) {
  std::vector<FieldObject> objects;
  for (int i = 0; i < 8; ++i) objects.push_back(test::field_object("NGC " + std::to_string(i), 0.01 * i, 0));
  EXPECT_EQ(named_objects(objects, {}, std::nullopt),
            (std::vector<bool>{true, true, true, true, true, true, false, false}));
  // The picked object is named in addition to the first six and pushes none of them out.
  EXPECT_EQ(named_objects(objects, {}, std::string("NGC 7")),
            (std::vector<bool>{true, true, true, true, true, true, false, true}));
  // A hidden object takes no place among the six, so with NGC 2 hidden NGC 6 moves up and gets a
  // name.
  EXPECT_EQ(named_objects(objects, {"NGC 2"}, std::nullopt),
            (std::vector<bool>{true, true, false, true, true, true, true, false}));
}

TEST_F(FieldDrawing, AnAngleRangeNeedsAnEstablishedAngleThatVaries) {
  field_figures::Rotation r;
  r.value = 10.0;
  r.source = "header";
  r.keyword = "wcs";
  r.low_deg = 9.0;
  r.high_deg = 11.0;
  r.spread_deg = 2.0;
  // A spread of exactly 2.0° still counts as steady; 2.1° is enough to return the low and high
  // angles.
  EXPECT_TRUE(range_angles(r).empty());
  r.spread_deg = 2.1;
  EXPECT_EQ(range_angles(r), (std::vector<double>{9.0, 11.0}));
  // The spread is still 2.1°, so the planned keyword alone empties the result.
  r.keyword = "nina_planned";
  EXPECT_TRUE(range_angles(r).empty());
}

TEST_F(FieldDrawing, ColoursOverAPictureAreFixedAndOtherwiseTheTheme) {
  for (const char* mode : {"dark", "light"}) {
    // The theme colours are read again after each switch, so the comparisons follow the current
    // theme while the hex values must hold in both.
    apply(mode);
    EXPECT_EQ(marks_colour(true), QColor("#eef0f7"));
    EXPECT_EQ(marks_colour(false), ui::theme::TEXT_MUTED);
    EXPECT_EQ(object_colour(true, false, true), QColor("#f7f8ff"));
    EXPECT_EQ(object_colour(false, false, true), QColor("#b9becb"));
    EXPECT_EQ(object_colour(true, false, false), ui::theme::TEXT);
    EXPECT_EQ(object_colour(false, false, false), ui::theme::TEXT_MUTED);
    // The second flag wins over the first: either value of the first gives the danger colour,
    // lightened when the third flag says a picture lies beneath.
    EXPECT_EQ(object_colour(false, true, false), ui::theme::DANGER);
    EXPECT_EQ(object_colour(true, true, true), ui::theme::DANGER.lighter(130));
    EXPECT_EQ(panel_number_colour(true), ui::theme::ACCENT.lighter(150));
    EXPECT_EQ(sweep_colour(true), QColor("#b9becb"));
    EXPECT_EQ(sweep_colour(false), ui::theme::BORDER);
  }
}

TEST_F(FieldDrawing, FramesReachPaintFrameWithTheirAngleAndKind) {
  FieldPreview preview;
  preview.resize(520, 360);
  // An empty function replaces the sky fetch, so the frames are tested without asking for a
  // picture.
  preview.replace_sky_fetch([] {});
  // Open angle: north up, not planned.
  preview.show_field(plain_framing());
  EXPECT_EQ(frames_drawn(preview), (std::vector<std::pair<std::optional<double>, bool>>{{std::nullopt, false}}));
  // A planned angle of 33°.
  Framing planned = plain_framing();
  planned.rotation.value = 33.0;
  planned.rotation.source = "header";
  planned.rotation.keyword = "nina_planned";
  preview.show_field(planned);
  EXPECT_EQ(frames_drawn(preview), (std::vector<std::pair<std::optional<double>, bool>>{{33.0, true}}));
  // A rotator reading is no angle on the sky: drawn north up.
  planned.rotation.keyword = "rotator";
  // The value of 33° is still set; the changed keyword alone makes the preview disregard it.
  preview.show_field(planned);
  EXPECT_EQ(frames_drawn(preview), (std::vector<std::pair<std::optional<double>, bool>>{{std::nullopt, false}}));
  // Two fields: each its own frame, no project frame; a panel without a size is skipped.
  Framing two = plain_framing();
  // Panel 1 has a known angle and is drawn at 5° as not planned. Panel 2 has just a planned angle,
  // so its 20° arrives with the planned flag set.
  two.panels = {FieldPanel{.index = 1, .east_deg = -0.4, .width_arcmin = 60.0, .height_arcmin = 40.0,
                           .rotation_deg = 5.0, .rotation_known = true},
                FieldPanel{.index = 2, .east_deg = 0.4, .width_arcmin = 60.0, .height_arcmin = 40.0,
                           .planned_rotation_deg = 20.0},
                FieldPanel{.index = 3, .east_deg = 1.4}};
  preview.show_field(two);
  EXPECT_EQ(frames_drawn(preview),
            (std::vector<std::pair<std::optional<double>, bool>>{{5.0, false}, {20.0, true}}));
  // Not drawable: no frame at all.
  Framing blind = plain_framing();
  blind.missing = {"focal_length", "pixel_size", "sensor"};
  blind.width_arcmin.reset();
  preview.show_field(blind);
  EXPECT_TRUE(frames_drawn(preview).empty());
}

TEST_F(FieldDrawing, WhatIsShownInsteadOfAField) {
  FieldPreview preview;
  preview.replace_sky_fetch([] {});
  EXPECT_EQ(preview.blank_text(), "Nothing to draw yet.");
  preview.show_field(std::nullopt, "No project is open.");
  EXPECT_EQ(preview.blank_text(), "No project is open.");
  // Leaving out the reason brings the default sentence back, so a reason from an earlier call does
  // not linger.
  preview.show_field(std::nullopt);
  EXPECT_EQ(preview.blank_text(), "Nothing to draw yet.");
  Framing blind = plain_framing();
  blind.missing = {"focal_length", "pixel_size", "sensor"};
  blind.width_arcmin.reset();
  // The caller's reason is used when there is no framing at all. A framing that cannot be drawn
  // explains itself, and its own sentence takes precedence.
  preview.show_field(blind, "This project has no framing to draw.");
  EXPECT_TRUE(preview.blank_text().startsWith("The field cannot be drawn without a focal length, a pixel size and the "
                                              "sensor dimensions. Nothing is drawn from an assumed sensor:"));
  // Only the position angle missing: drawable.
  preview.show_field(plain_framing(), "unused");
  EXPECT_TRUE(preview.drawable());
  EXPECT_EQ(preview.blank_text(), "");
  EXPECT_EQ(preview.sizeHint(), QSize(520, 340));
  EXPECT_EQ(preview.minimumHeight(), 360);
  EXPECT_EQ(preview.objectName(), "fieldPreview");
}

}  // namespace
