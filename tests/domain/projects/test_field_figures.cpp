/*
 * Checks how a project's framing is worked out from its lights: focal length, pixel size, sensor,
 * binning, rotation and centre, along with where the figures came from. Lights and setups go into
 * the database, framing() works from what is stored at each call, and the tests compare values,
 * frame counts and the list of missing inputs. A focal length or rotation set through set_manual()
 * goes before the headers, and a header's pixel size goes before the setup's. Read the framing
 * again after each change to the rows.
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/projects/field_figures.hpp"
#include "domain/projects/field_of_view.hpp"
#include "field_fixture.hpp"
#include "support/errors.hpp"

using namespace corvane;
using field_figures::CLEAR;
using field_figures::Value;
using test::crota;
using test::Light;
using test::planned;
using test::rotator;
using test::solved;

namespace {

class FieldFigures : public test::FieldTest {
 protected:
  // ASSERT macros cannot be used in a function that returns a value, so a missing framing is
  // reported as a failure and an empty one returned, instead of dereferencing an empty optional.
  field_of_view::Framing read() {
    auto f = field_of_view::framing(db(), project_id);
    EXPECT_TRUE(f.has_value());
    return f ? *f : field_of_view::Framing{};
  }
  void manual(field_figures::ManualChange change) { field_figures::set_manual(db(), project_id, change); }
};

TEST_F(FieldFigures, FocalLengthFromManualStatementHeaderAndReducer) {
  const int64_t reduced = setup("Reduced", 3.76, 0.8);
  // The headers give 535 mm; the setup's reducer of 0.8 makes that 535 x 0.8 = 428 mm effective,
  // while the native figure stays 535.
  lights(night("2024-03-01", reduced), {.focal = 535.0}, 3);
  auto f = read();
  EXPECT_NEAR(*f.focal_length.value, 428.0, 1e-9);
  EXPECT_EQ(f.focal_length.source, "header");
  EXPECT_TRUE(f.focal_length.unanimous());
  EXPECT_EQ(f.native_focal_length.value, 535.0);
  EXPECT_EQ(f.reducer, 0.8);

  // A person's focal length is used as it stands; the reducer is still reported.
  db().exec("UPDATE equipment_setup SET focal_reducer = 0.7");
  manual({.focal_length_mm = 1000.0});
  f = read();
  // No frames stand behind a manual value, hence 0 of 0, and it is not multiplied by the reducer
  // of 0.7.
  EXPECT_EQ(f.focal_length, (Value{1000.0, "manual", 0, 0}));
  EXPECT_EQ(f.native_focal_length, f.focal_length);
  EXPECT_EQ(f.reducer, 0.7);

  // A stored zero counts as no statement.
  db().exec("UPDATE project SET framing_focal_length_mm = 0");
  EXPECT_EQ(read().focal_length.source, "header");
}

TEST_F(FieldFigures, DominantHeaderValuesAreCountsWithTheSmallerWinningTies) {
  const int64_t n = night();
  // Two frames say 600 and two say 500, so the smaller wins with 2 of 6; the total includes the
  // light that states nothing. Binning 1 wins over 2 the same way.
  lights(n, {.focal = 600.0, .pixel = 3.76001, .width = 6248, .height = 4176, .binning = 1}, 2);
  lights(n, {.focal = 500.0, .pixel = 3.76004, .width = 6248, .height = 4176, .binning = 2}, 2);
  lights(n, {.focal = 0.0, .pixel = 4.63}, 1);
  lights(n, {}, 1);
  const auto f = read();
  EXPECT_EQ(f.lights, 6);
  EXPECT_EQ(f.focal_length, (Value{500.0, "header", 2, 6}));
  // Taken to four places before counting, so both spellings of 3.76 count together.
  EXPECT_EQ(f.pixel_size, (Value{3.76, "header", 4, 6}));
  EXPECT_EQ(f.sensor_width, (Value{6248.0, "header", 4, 6}));
  EXPECT_EQ(f.binning, (Value{1.0, "header", 2, 6}));
  EXPECT_FALSE(f.focal_length.unanimous());
}

TEST_F(FieldFigures, SetupFillsWhatHeadersLackAndConflictsNameDisagreements) {
  struct Case {
    const char* name;
    std::optional<double> header_pixel;
    double setup_pixel;
    std::optional<int64_t> binning;
    double pixel;
    const char* source;
    double effective;  // the pixel size the scale rests on
    std::vector<std::string> conflicts;
  };
  // Pixel sizes of 3.76 and 3.80 are reported as a conflict, 3.76 and 3.77 are not; the header
  // value is used either way. Binning doubles only the setup's figure, 3.76 x 2 = 7.52, and only
  // for the scale: pixel_size itself stays 3.76.
  const std::vector<Case> cases{
      {"conflict", 3.76, 3.80, 1, 3.76, "header", 3.76, {"pixel_size"}},
      {"within tolerance", 3.76, 3.77, 1, 3.76, "header", 3.76, {}},
      // A header pixel size describes the binned image already, a setup's does not.
      {"setup binned", std::nullopt, 3.76, 2, 3.76, "setup", 7.52, {}},
      {"header binned", 3.76, 3.76, 2, 3.76, "header", 3.76, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a project and a setup of its own, so no light of an earlier case is counted.
    const int64_t p = project({.name = c.name});
    const int64_t s = setup(c.name, c.setup_pixel, std::nullopt, 6248, 4176);
    lights(night("2024-03-01", s, p), {.focal = 1000.0, .pixel = c.header_pixel, .binning = c.binning}, 2, p);
    const auto f = *field_of_view::framing(db(), p);
    EXPECT_EQ(f.pixel_size.value, c.pixel);
    EXPECT_EQ(f.pixel_size.source, c.source);
    // The factor 206.265 turns micrometres over millimetres into arcseconds per pixel; 7.52 at
    // 1000 mm gives about 1.551.
    EXPECT_NEAR(*f.pixel_scale_arcsec, 206.265 * c.effective / 1000, 1e-12);
    EXPECT_EQ(f.sensor_width, (Value{6248.0, "setup", 0, 0}));
    EXPECT_NEAR(*f.width_arcmin, *f.pixel_scale_arcsec * 6248 / 60, 1e-9);
    std::vector<std::string> conflicts;
    for (const auto& conflict : f.conflicts) conflicts.push_back(conflict.what);
    EXPECT_EQ(conflicts, c.conflicts);
    ASSERT_TRUE(f.setup.has_value());
    EXPECT_TRUE(f.setup->specified());
  }
}

TEST_F(FieldFigures, TwoSetupsGiveNoSetupNoReducerAndNoConflicts) {
  // Either setup alone would conflict, 3.80 against 3.76, and would apply its reducer to the 500
  // mm. With two, neither is chosen, so the header's focal length stands as it is.
  const int64_t b = setup("B rig", 3.80, 0.7), a = setup("A rig", 3.80, 0.8);
  lights(night("2024-03-01", b), {.focal = 500.0, .pixel = 3.76}, 1);
  lights(night("2024-03-02", a), {.focal = 500.0, .pixel = 3.76}, 1);
  const auto f = read();
  EXPECT_FALSE(f.setup.has_value());
  EXPECT_EQ(f.setup_names, (std::vector<std::string>{"A rig", "B rig"}));
  EXPECT_TRUE(f.ambiguous_setup());
  EXPECT_FALSE(f.reducer.has_value());
  EXPECT_EQ(f.focal_length.value, 500.0);
  EXPECT_TRUE(f.conflicts.empty());
  EXPECT_EQ(f.sources(), std::vector<std::string>{"header"});
}

TEST_F(FieldFigures, RotationFromStoredHeaders) {
  struct Case {
    const char* name;
    std::vector<Json> headers;
    std::optional<double> value;
    std::optional<std::string> keyword;
    std::optional<double> spread;
    bool varies, sky_known, planned, rotator_only;
    int64_t frames;
  };
  // Angles are taken around the circle: 359.5 and 0.5 meet at 0, and -15 becomes 345. A weaker
  // kind is passed over when a stronger one is present: solved beats rotator, and planned beats
  // rotator. crota(-42) counts as 42, so with 40 it gives 41 and a spread of 2. A spread of 5
  // varies, one of 2 does not.
  const std::vector<Case> cases{
      {"across north", {solved(359.5), solved(0.5)}, 0.0, "wcs", 1.0, false, true, false, false, 2},
      {"two rotations", {solved(10), solved(15)}, 12.5, "wcs", 5.0, true, true, false, false, 2},
      {"solved beats rotator", {solved(40), rotator(200), solved(42)}, 41.0, "wcs", 2.0, false, true, false, false, 2},
      {"both sky families", {solved(40), crota(-42)}, 41.0, "crota", 2.0, false, true, false, false, 2},
      {"planned beats rotator", {planned(30), rotator(200)}, 30.0, "nina_planned", 0.0, false, false, true, false, 1},
      {"rotator only", {rotator(-15)}, 345.0, "rotator", 0.0, false, false, false, true, 1},
      {"nothing stated", {Json::object({{"EXPTIME", 300}})}, std::nullopt, std::nullopt, std::nullopt, false, false,
       false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t p = project({.name = c.name});
    const int64_t n = night("2024-03-01", std::nullopt, p);
    for (const auto& h : c.headers) lights(n, {.header = h}, 1, p);
    lights(n, {}, 1, p);  // no stored header: not considered
    const auto r = field_of_view::framing(db(), p)->rotation;
    ASSERT_EQ(r.value.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_NEAR(*r.value, *c.value, 1e-9);
    }
    EXPECT_EQ(r.keyword, c.keyword);
    ASSERT_EQ(r.spread_deg.has_value(), c.spread.has_value());
    if (c.spread) {
      EXPECT_NEAR(*r.spread_deg, *c.spread, 1e-9);
    }
    EXPECT_EQ(r.varies(), c.varies);
    EXPECT_EQ(r.sky_known(), c.sky_known);
    EXPECT_EQ(r.planned(), c.planned);
    EXPECT_EQ(r.rotator_only(), c.rotator_only);
    EXPECT_EQ(r.frames, c.frames);
    // The total counts each light with a stored header, even one whose angle was passed over, as
    // in the 2 of 3 of "solved beats rotator".
    EXPECT_EQ(r.of_frames, static_cast<int64_t>(c.headers.size()));
    // A planned or rotator angle is reported but does not settle the sky angle, so rotation stays
    // listed as missing.
    const auto missing = field_of_view::framing(db(), p)->missing;
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "rotation"), c.sky_known ? 0 : 1);
  }
}

TEST_F(FieldFigures, RotationExtremesWrapAroundNorth) {
  const int64_t n = night();
  for (double a : {359.5, 0.5, 1.0}) lights(n, {.header = solved(a)});
  // The value is the middle angle, 0.5, not the mean of about 0.33. The low end 359.5 is
  // numerically above the high end 1.0, because the spread runs through north: 0.5 + 1.0 = 1.5.
  const auto r = read().rotation;
  EXPECT_NEAR(*r.low_deg, 359.5, 1e-9);
  EXPECT_NEAR(*r.high_deg, 1.0, 1e-9);
  EXPECT_NEAR(*r.value, 0.5, 1e-9);
  EXPECT_NEAR(*r.spread_deg, 1.5, 1e-9);
}

TEST_F(FieldFigures, HeadersThatCannotBeReadStateNoAngle) {
  const int64_t n = night();
  // A header that is valid JSON but no object states no angle, yet still counts among the frames
  // with a header.
  lights(n, {.header = Json::array({1, 2})});
  lights(n, {.header = Json("CROTA2")});
  lights(n, {.header = Json{{"OBJCTROT", true}}});  // a logical is no number
  Json unitless = solved(50);
  unitless["CUNIT1"] = nullptr;  // a stored null unit is no angle unit; an absent one means degrees
  lights(n, {.header = unitless});
  frame({.session_id = n, .project_id = project_id, .frame_type = "light"});
  // The frame just added is the only one without a header; SQL gives it JSON text that breaks off
  // before the closing brace.
  db().exec("UPDATE frame SET raw_header = '{\"OBJCTROT\": 12' WHERE raw_header IS NULL");
  lights(n, {.header = Json{{"OBJCTROT", "12.5"}}});  // numeric text is read
  const auto r = read().rotation;
  EXPECT_NEAR(*r.value, 12.5, 1e-12);
  EXPECT_EQ(r.frames, 1);
  EXPECT_EQ(r.of_frames, 6);
}

TEST_F(FieldFigures, ManualRotationIsSkyKnownAndReduced) {
  const int64_t n = night();
  lights(n, {.header = planned(120)});
  // Zero is a real rotation, unlike a zero focal length, which counts as no statement.
  manual({.rotation_deg = 0.0});
  auto r = read().rotation;
  EXPECT_EQ(r.value, 0.0);
  EXPECT_EQ(r.source, "manual");
  EXPECT_TRUE(r.sky_known());
  EXPECT_FALSE(r.keyword.has_value());
  EXPECT_EQ(r.of_frames, 0);

  // The angle is reduced before it is stored: -90 + 360 = 270, and the returned row already shows
  // it.
  const auto row = field_figures::set_manual(db(), project_id, {.rotation_deg = -90.0});
  EXPECT_EQ(row.framing_rotation_deg, 270.0);
  EXPECT_EQ(read().rotation.value, 270.0);
}

TEST_F(FieldFigures, SetManualRecordsWithdrawsAndRefuses) {
  manual({.focal_length_mm = 800.0, .rotation_deg = 370.0});
  // Reads the row anew at each call, so the checks see what is stored now.
  auto stored = [&] { return *db::get<db::Project>(db(), project_id); };
  EXPECT_EQ(stored().framing_focal_length_mm, 800.0);
  EXPECT_EQ(stored().framing_rotation_deg, 10.0);

  // An omitted figure stays; CLEAR withdraws it.
  manual({.rotation_deg = CLEAR});
  EXPECT_EQ(stored().framing_focal_length_mm, 800.0);
  EXPECT_FALSE(stored().framing_rotation_deg.has_value());

  struct Case {
    field_figures::ManualChange change;
    std::string error;
  };
  // The first case pairs a bad focal length with a good rotation: the whole change is refused, and
  // the 45 must not be stored.
  const std::vector<Case> cases{
      {{.focal_length_mm = 0.0, .rotation_deg = 45.0}, "a focal length must be positive"},
      {{.focal_length_mm = -100.0}, "a focal length must be positive"},
      {{.focal_length_mm = std::nan("")}, "a focal length must be positive"},
      {{.rotation_deg = INFINITY}, "a rotation must be a finite angle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::error_text([&] { field_figures::set_manual(db(), project_id, c.change); }), c.error);
    EXPECT_EQ(stored().framing_focal_length_mm, 800.0);
    EXPECT_FALSE(stored().framing_rotation_deg.has_value());
  }
  EXPECT_EQ(test::error_text([&] { field_figures::set_manual(db(), 9999, {.focal_length_mm = 100.0}); }),
            "unknown project 9999");
}

TEST_F(FieldFigures, CentreScatterAndMissingInputs) {
  const int64_t n = night();
  // Positions are cleared explicitly, because a test light has one by default.
  lights(n, {.ra = std::nullopt, .dec = std::nullopt}, 2);
  auto f = read();
  EXPECT_FALSE(f.centre.has_value());
  EXPECT_EQ(f.missing, (std::vector<std::string>{"centre", "focal_length", "pixel_size", "sensor", "rotation"}));
  EXPECT_FALSE(f.pixel_scale_arcsec.has_value());
  EXPECT_TRUE(f.sources().empty());

  // These two lights and the next have a position, two at DEC0 and one 0.1 degrees off. The centre
  // stays at the middle declination, DEC0, and the scatter reaches out to the odd one: 0.1 x 60 =
  // 6 arcminutes. The first two lights do not count towards it.
  lights(n, {.focal = 400.0, .pixel = 3.76, .width = 6248, .dec = test::DEC0}, 2);
  lights(n, {.dec = test::DEC0 + 0.1}, 1);
  f = read();
  ASSERT_TRUE(f.centre.has_value());
  EXPECT_EQ(f.centre->frames, 3);
  EXPECT_NEAR(f.centre->dec_deg, test::DEC0, 1e-9);
  EXPECT_NEAR(f.centre->scatter_arcmin, 6.0, 1e-3);
  // A width without a height is no sensor; the width alone is still worked out.
  EXPECT_EQ(f.missing, (std::vector<std::string>{"sensor", "rotation"}));
  EXPECT_TRUE(f.width_arcmin.has_value());
  EXPECT_FALSE(f.height_arcmin.has_value());
  EXPECT_FALSE(f.has_field());
}

TEST_F(FieldFigures, OtherProjectsAndNonLightFramesDoNotCount) {
  const int64_t other = project({.name = "Elsewhere"});
  lights(night("2024-03-01", std::nullopt, other), {.focal = 300.0}, 3, other);
  const int64_t n = night();
  // Frames at 300 mm outnumber this single light at 700 mm, so a missed exclusion would show:
  // another project's lights, a flat, an integrated frame and an auxiliary light must all stay
  // out, even of the total.
  lights(n, {.focal = 700.0}, 1);
  frame({.session_id = n, .project_id = project_id, .frame_type = "flat", .focal_length_mm = 300.0});
  frame({.session_id = n, .project_id = project_id, .frame_type = "light", .focal_length_mm = 300.0,
         .processing_origin = "integrated"});
  frame({.session_id = n, .project_id = project_id, .frame_type = "light", .focal_length_mm = 300.0,
         .capture_purpose = "auxiliary"});
  EXPECT_EQ(read().focal_length, (Value{700.0, "header", 1, 1}));
  EXPECT_FALSE(field_of_view::framing(db(), 9999).has_value());
}

}  // namespace
