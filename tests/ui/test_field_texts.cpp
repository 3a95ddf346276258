// The texts of the target field: coordinates and angles, source words and provenance, the
// fact rows, the notes, and the cells of the fields and objects tables.

#include <gtest/gtest.h>

#include "ui/field/field_support.hpp"
#include "ui/field/field_texts.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using field_figures::Value;
using test::plain_framing;

namespace {

using FieldTexts = test::KitTest;

// The fact row of a key.
FactRow row(const std::optional<Framing>& framing, const QString& key) {
  // Rebuilds the fact rows on each call, so a caller may change the framing between two lookups
  // and sees the new text each time.
  for (const FactRow& r : fact_rows(framing))
    if (r.key == key) return r;
  // An unknown key is recorded as a failure without stopping the test. The empty row then lets the
  // caller's comparison run on instead of reading something that does not exist.
  ADD_FAILURE() << "no row " << key.toStdString();
  return {};
}

TEST_F(FieldTexts, CoordinatesAndAnglesCarryInsteadOfShowingSixty) {
  // Right ascension is degrees divided by 15. 179.99999° is 11h 59m 59.998s, which one decimal
  // would print as 60.0s, so the carry has to run through to 12h. 359.99999° carries past 24h and
  // wraps to 00h, and -15° is taken as 345°, hence 23h.
  const std::pair<double, const char*> ras[] = {
      {180.0, "12h 00m 00.0s"}, {179.99999, "12h 00m 00.0s"}, {0.0, "00h 00m 00.0s"},
      {359.99999, "00h 00m 00.0s"}, {-15.0, "23h 00m 00.0s"}, {83.8221, "05h 35m 17.3s"},
  };
  for (const auto& [ra, text] : ras) EXPECT_EQ(ra_text(ra), QString::fromUtf8(text)) << ra;
  // The sign is U+2212, not a hyphen. -0.99999999° lies 0.00004″ short of a degree and carries to
  // 01° with its minus kept, while -0.00001° is 0.036″, rounds to zero and takes a plus. -91° is
  // held at the pole.
  const std::pair<double, const char*> decs[] = {
      {-5.5, "\u221205° 30′ 00.0″"}, {0.0, "+00° 00′ 00.0″"}, {25.0, "+25° 00′ 00.0″"},
      {-0.99999999, "\u221201° 00′ 00.0″"}, {89.9999999, "+90° 00′ 00.0″"}, {-91.0, "\u221290° 00′ 00.0″"},
      {-0.00001, "+00° 00′ 00.0″"},
  };
  for (const auto& [dec, text] : decs) EXPECT_EQ(dec_text(dec), QString::fromUtf8(text)) << dec;
  // The unit is chosen after rounding to a tenth of a minute: 59.96′ would read 60.0′ and so
  // becomes 1.00°, while 59.94′ stays at 59.9′. From there on the value is divided by 60, so 150′
  // gives 2.50°.
  const std::pair<double, const char*> angles[] = {
      {59.96, "1.00°"}, {60.0, "1.00°"}, {59.94, "59.9′"}, {0.5, "0.5′"}, {150.0, "2.50°"}, {72.111, "1.20°"},
  };
  for (const auto& [arcmin, text] : angles) EXPECT_EQ(angle_text(arcmin), QString::fromUtf8(text)) << arcmin;
}

TEST_F(FieldTexts, SourcesAreNamedAndPartialAgreementCounted) {
  EXPECT_EQ(source_word("header"), "FITS header");
  EXPECT_EQ(source_word("setup"), "setup");
  EXPECT_EQ(source_word("manual"), "by hand");
  // A source the code does not know gives the same empty text as no source at all, so raw keys
  // never reach the screen.
  EXPECT_EQ(source_word("guess"), "");
  EXPECT_EQ(source_word(std::nullopt), "");
  // The last two numbers of a Value are the lights that agree and the lights counted. The count is
  // added only when they differ: 12 of 412 is spelled out, while 412 of 412 and 0 of 0 leave just
  // the source.
  EXPECT_EQ(provenance(Value{3.76, "header", 12, 412}), QString::fromUtf8("FITS header · 12 of 412 lights"));
  EXPECT_EQ(provenance(Value{3.76, "header", 412, 412}), "FITS header");
  EXPECT_EQ(provenance(Value{3.76, "setup", 0, 0}), "setup");
  EXPECT_EQ(provenance(Value{}), "");

  Framing f = plain_framing();
  // Several figures of the plain framing come from the header, yet it is named once. Changing the
  // sensor width and the rotation then adds their two sources to the list.
  EXPECT_EQ(derived_source(f), "computed from FITS header");
  f.sensor_width.source = "setup";
  f.rotation.value = 12.0;
  f.rotation.source = "manual";
  EXPECT_EQ(derived_source(f), "computed from FITS header, setup, by hand");
  // With no sources to list, the words "computed from" are dropped as well.
  EXPECT_EQ(derived_source(Framing{}), "");
}

TEST_F(FieldTexts, TheFactRowsNameEachFigureAndItsSource) {
  const Framing f = plain_framing();
  const auto rows = fact_rows(f);
  // Fatal on purpose, because the checks below index the rows up to 6 and would read past the end
  // of a shorter list.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (FactRow{"centre", "Field centre", QString::fromUtf8("12h 00m 00.0s   +25° 00′ 00.0″"),
                              QString::fromUtf8("FITS header · 40 lights")}));
  // Each side picks its own unit, so 60′ turns into degrees while 40′ stays in minutes. The
  // diagonal is √(60² + 40²) = 72.11′, shown as 1.20°.
  EXPECT_EQ(rows[1].value, QString::fromUtf8("1.00° × 40.0′   (diagonal 1.20°)"));
  EXPECT_EQ(rows[1].source, "computed from FITS header");
  EXPECT_EQ(rows[2].value, QString::fromUtf8("1.45 ″/px"));
  EXPECT_EQ(rows[3].value, "530 mm");
  EXPECT_EQ(rows[4].value, QString::fromUtf8("3.76 µm"));
  EXPECT_EQ(rows[5].value, QString::fromUtf8("6248 × 4176 px"));
  EXPECT_EQ(rows[5].source, "FITS header");
  // A missing rotation keeps its row, so the number and order of rows do not depend on what is
  // known.
  EXPECT_EQ(rows[6], (FactRow{"rotation", "Position angle", "-", ""}));

  // Nothing open: every value "-", no source.
  for (const FactRow& r : fact_rows(std::nullopt)) {
    EXPECT_EQ(r.value, "-");
    EXPECT_EQ(r.source, "");
  }
  // One missing figure is enough to blank its row: the field row goes to "-" although only the
  // width was reset and the height is untouched. The source goes with the value.
  Framing blind = plain_framing();
  blind.centre.reset();
  blind.width_arcmin.reset();
  blind.pixel_scale_arcsec.reset();
  EXPECT_EQ(row(blind, "centre").value, "-");
  EXPECT_EQ(row(blind, "field").value, "-");
  EXPECT_EQ(row(blind, "scale").source, "");
}

TEST_F(FieldTexts, AReducerShowsTheNativeFocalLengthUnlessStatedByHand) {
  Framing f = plain_framing();
  f.reducer = 0.8;
  // 424 is the plain framing's native 530 mm times the reducer 0.8. The row leads with the
  // effective length and gives the product behind it, and its source names both factors.
  f.focal_length.value = 424.0;
  EXPECT_EQ(row(f, "focal").value, QString::fromUtf8("424 mm   (530 mm × 0.8)"));
  EXPECT_EQ(row(f, "focal").source, QString::fromUtf8("FITS header × setup"));
  // The reducer is still 0.8 here, but a length stated by hand is shown as it stands, with no
  // product beside it.
  f.native_focal_length = f.focal_length = Value{600.0, "manual", 0, 0};
  EXPECT_EQ(row(f, "focal").value, "600 mm");
  EXPECT_EQ(row(f, "focal").source, "by hand");
  // The reducer alone must not produce a row value: without a focal length both value and source
  // are empty.
  f.focal_length = f.native_focal_length = Value{};
  EXPECT_EQ(row(f, "focal"), (FactRow{"focal", "Focal length", "-", ""}));
}

TEST_F(FieldTexts, SensorRowsNameTheirSourcesAndBinning) {
  Framing f = plain_framing();
  // Binning is added as a suffix and leaves the pixel counts as they are; 6248 × 4176 is not
  // halved.
  f.binning = Value{2.0, "header", 40, 40};
  EXPECT_EQ(row(f, "sensor").value, QString::fromUtf8("6248 × 4176 px, binned 2×2"));
  // Width and height each carry a source. When these differ, both are named, width first.
  f.sensor_height.source = "setup";
  EXPECT_EQ(row(f, "sensor").source, "FITS header / setup");
  // The same source and the same counts on both sides collapse to a single provenance, including
  // the partial agreement.
  f.sensor_width = Value{6248, "header", 12, 412};
  f.sensor_height = Value{4176, "header", 12, 412};
  EXPECT_EQ(row(f, "sensor").source, QString::fromUtf8("FITS header · 12 of 412 lights"));
  // The width is still known, but a sensor size needs both sides.
  f.sensor_height = Value{};
  EXPECT_EQ(row(f, "sensor").value, "-");
}

TEST_F(FieldTexts, ThePositionAngleSaysWhatKindOfAngleItIs) {
  // The keyword decides the wording: a planned or rotator angle is named as such, while a solved
  // or hand-set one reads as a plain sky angle. Rounding is to one decimal: 91.25 is an exact tie
  // and goes to the even digit, 91.2, and 359.97 would round to 360.0 and so is shown as 0.0.
  const struct {
    const char* source;
    const char* keyword;
    double angle;
    const char* value;
    const char* from;
  } cases[] = {
      {"header", "nina_planned", 33.0, "33.0° planned east of north", "FITS header · N.I.N.A. planned target (OBJCTROT)"},
      {"header", "rotator", 91.25, "91.2° rotator reading", "FITS header · rotator reading, not an angle on the sky"},
      {"manual", nullptr, 123.46, "123.5° east of north", "by hand"},
      {"header", "wcs", 12.0, "12.0° east of north", "FITS header · plate solve"},
      {"header", "crota", 12.0, "12.0° east of north", "FITS header · CROTA2"},
      {"header", "wcs", 359.97, "0.0° east of north", "FITS header · plate solve"},
  };
  for (const auto& c : cases) {
    Framing f = plain_framing();
    f.rotation.value = c.angle;
    f.rotation.source = c.source;
    // The case set by hand has no keyword; null leaves the field as the plain framing has it.
    if (c.keyword != nullptr) f.rotation.keyword = c.keyword;
    EXPECT_EQ(row(f, "rotation").value, QString::fromUtf8(c.value)) << c.value;
    EXPECT_EQ(row(f, "rotation").source, QString::fromUtf8(c.from)) << c.value;
  }
}

TEST_F(FieldTexts, NotesSayWhatIsMissingOrUncertain) {
  Framing f = plain_framing();
  EXPECT_EQ(notes_text(f), "No position angle is recorded, so the frame is drawn north up and objects near the "
                           "corners are marked as depending on the rotation.");
  f.rotation.value = 10.0;
  f.rotation.source = "header";
  f.rotation.keyword = "wcs";
  // The list of missing figures feeds the notes too, so it is emptied along with setting a solved
  // angle. With nothing left to say the text is empty, not a placeholder.
  f.missing.clear();
  EXPECT_EQ(notes_text(f), "");

  Framing two = plain_framing();
  // No setup together with several setup names means the nights disagree, which is a different
  // note from having no setup and no names at all.
  two.setup.reset();
  two.setup_names = {"Esprit", "RC8"};
  // A conflict holds the figure's key, then the two values in the order the note quotes them: 3.76
  // against 4.63.
  two.conflicts = {{"pixel_size", 3.76, 4.63}};
  EXPECT_TRUE(notes_text(two).startsWith(
      QString::fromUtf8("This project was shot with more than one setup (Esprit, RC8), so no single sensor "
                        "describes it and none was used. The header")));
  EXPECT_TRUE(notes_text(two).contains(QString::fromUtf8("disagree about the pixel size: 3.76 against 4.63.")));

  Framing bare = plain_framing();
  bare.setup.reset();
  bare.setup_names.clear();
  EXPECT_TRUE(notes_text(bare).startsWith("No setup is assigned to these nights"));
  Framing unspecified = plain_framing();
  // The setup is still assigned here, but without a pixel size it counts as lacking a sensor
  // specification.
  unspecified.setup->pixel_size_um.reset();
  EXPECT_TRUE(notes_text(unspecified).startsWith(QString::fromUtf8("The setup “Esprit” has no sensor specification yet.")));

  Framing planned = plain_framing();
  planned.rotation.value = 33.0;
  planned.rotation.source = "header";
  planned.rotation.keyword = "nina_planned";
  // The spread is given in whole degrees, so 6.4 reads as 6°.
  planned.rotation.spread_deg = 6.4;
  EXPECT_EQ(notes_text(planned),
            "Dashed frames use N.I.N.A.'s planned target angle. The actual image may be rotated differently; a plate "
            "solve or a stated position angle takes precedence. The planned target angles differ by 6°; the preview "
            "uses their middle.");

  Framing mosaic = plain_framing();
  // The note counts listed and omitted panels together: 24 + 2 = 26. The 40′ scatter is set on
  // purpose, because with separate fields it must not be reported as wandering as well.
  mosaic.panels.resize(24);
  mosaic.panels_omitted = 2;
  mosaic.centre->scatter_arcmin = 40.0;
  EXPECT_TRUE(notes_text(mosaic).contains(QString::fromUtf8("This project covers 26 separate fields — listed")));
  EXPECT_FALSE(notes_text(mosaic).contains("wanders"));
  Framing wandering = plain_framing();
  // A single field with scattered pointing does get the wandering note. It comes last, and 7.5′ is
  // rounded to 8′.
  wandering.centre->scatter_arcmin = 7.5;
  EXPECT_TRUE(notes_text(wandering).endsWith(QString::fromUtf8("The pointing wanders up to 8′ across this project, "
                                                               "so the centre above is a middle rather than one "
                                                               "framing.")));
}

TEST_F(FieldTexts, TableCellsOfFieldsAndObjects) {
  // The nights start out unset. They are filled in one by one below, so the period goes from "-"
  // to one date and becomes a range only once first and last differ.
  FieldPanel panel{.index = 2, .east_deg = 0.3, .north_deg = 0.4, .width_arcmin = 60.0, .height_arcmin = 40.0};
  EXPECT_EQ(period_text(panel), "-");
  panel.first_night = "2024-03-01";
  EXPECT_EQ(period_text(panel), "2024-03-01");
  panel.last_night = "2024-03-01";
  EXPECT_EQ(period_text(panel), "2024-03-01");
  panel.last_night = "2024-04-02";
  EXPECT_EQ(period_text(panel), QString::fromUtf8("2024-03-01 – 2024-04-02"));
  EXPECT_EQ(panel_size_text(panel), QString::fromUtf8("1.00° × 40.0′"));
  // The offsets 0.3° east and 0.4° north give √(0.09 + 0.16) = 0.5°, which is 30′.
  EXPECT_EQ(arcmin_text(panel.separation_arcmin()), QString::fromUtf8("30′"));
  panel.height_arcmin.reset();
  EXPECT_EQ(panel_size_text(panel), "-");

  FieldObject o = test::field_object("NGC 4562", 0.1, 0.0);
  EXPECT_EQ(object_type_text(o), "Galaxy");
  // A type code without a known word is shown as it is; only an empty one becomes "-".
  o.type = "Dup";
  EXPECT_EQ(object_type_text(o), "Dup");
  o.type.clear();
  EXPECT_EQ(object_type_text(o), "-");
  EXPECT_EQ(object_size_text(o), "-");
  // A size of zero is treated as unknown, the same as no size.
  o.size_arcmin = 0.0;
  EXPECT_EQ(object_size_text(o), "-");
  o.size_arcmin = 15.9;
  EXPECT_EQ(object_size_text(o), QString::fromUtf8("15.9′"));
  EXPECT_EQ(magnitude_text(o), "-");
  // 12.25 is exact in binary, so one decimal is a true tie and rounds to the even digit, 12.2 and
  // not 12.3.
  o.mag = 12.25;
  EXPECT_EQ(magnitude_text(o), "12.2");
}

}  // namespace
