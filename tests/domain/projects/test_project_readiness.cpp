/*
 * Checks how a stored project and its field-of-view framing are judged for four computations:
 * assessment, planning, calibration and field. The tests store sites, blocks, lights, filter
 * descriptions and goals through the fixture, then call read(), which loads the project detail and
 * derives the standing from it. param() picks one parameter out of that standing, and it is
 * compared whole with a value built by present() or absent(), so presence, display text, source
 * and count are pinned together. The field and position tests hand in a Framing directly instead
 * of storing frames.
 */
#include <gtest/gtest.h>

#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_fixture.hpp"
#include "domain/projects/readiness.hpp"

using namespace corvane;
using readiness::Parameter;
using readiness::ProjectReadiness;

namespace {

// Adds reading and comparing helpers to the project fixture. Nothing is cached between reads, so a
// test can change the database and call read() again to see the new standing.
class Readiness : public test::ProjectTest {
 protected:
  // The panels go both into the project detail and into the readiness call, so the two describe
  // the same set of projects. The default empty list reads the project by itself, and the default
  // framing leaves position and field parameters without values.
  ProjectReadiness read(int64_t id, const std::vector<int64_t>& panels = {},
                        const field_of_view::Framing& framing = field_of_view::Framing{}) {
    const auto d = project_detail::detail(db(), id, panels);
    EXPECT_TRUE(d.has_value());
    const ProjectReadiness own_read = readiness::readiness(db(), *d, framing, panels);
    // An inventory the caller already read gives the same standing.
    EXPECT_EQ(readiness::readiness(db(), *d, framing, panels, filters::filter_inventory(db())), own_read);
    return own_read;
  }
  // Returns a copy, so the result outlives the standing it came from. An unknown computation or
  // key records a test failure and yields an empty Parameter, which lets the rest of the test run
  // without touching a null pointer.
  Parameter param(const ProjectReadiness& r, std::string_view computation, std::string_view key) {
    const auto* c = r.computation(computation);
    EXPECT_NE(c, nullptr) << computation;
    if (c) {
      for (const auto& p : c->parameters) {
        if (p.key == key) return p;
      }
    }
    ADD_FAILURE() << "no parameter " << key;
    return {};
  }
  // An absent parameter has an empty source. Its detail and count, where given, describe the gap,
  // for instance the one block without a site or the two filters without a description.
  static Parameter absent(std::string key, std::string detail = {}, std::optional<int64_t> count = std::nullopt) {
    return {std::move(key), false, std::move(detail), "", count};
  }
  // A null count and a count of 0 are different results: null means there was nothing to count, 0
  // is a count that was made.
  static Parameter present(std::string key, std::string detail, std::string source,
                           std::optional<int64_t> count = std::nullopt) {
    return {std::move(key), true, std::move(detail), std::move(source), count};
  }
};

TEST_F(Readiness, ShapeOfTheComputations) {
  const auto r = read(project_id);
  std::vector<std::string> shape;
  // Each computation becomes one line of text, so a single comparison pins the keys and the order
  // of both computations and parameters.
  for (const auto& c : r.computations) {
    std::string line = c.key + ":";
    for (const auto& p : c.parameters) line += " " + p.key;
    shape.push_back(line);
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"assessment: site sky_brightness position filter_bands",
                                             "planning: capture_goals goal_filters position sky_brightness",
                                             "calibration: frame_exposure camera_settings",
                                             "field: centre focal_length pixel_size sensor"}));
  // Even with goal_filters already present, no computation is ready, because one absent parameter
  // is enough to hold it back.
  EXPECT_EQ(r.ready_count(), 0);
  EXPECT_EQ(r.total(), 4);
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(r.computation("stacking"), nullptr);
  // A project without lights: no counts where there is nothing to count.
  EXPECT_EQ(param(r, "calibration", "frame_exposure"), absent("frame_exposure"));
  EXPECT_EQ(param(r, "calibration", "camera_settings"), absent("camera_settings"));
  EXPECT_EQ(param(r, "assessment", "site"), absent("site", "", 0));
  EXPECT_EQ(param(r, "assessment", "sky_brightness"), absent("sky_brightness"));
  EXPECT_EQ(param(r, "planning", "capture_goals"), absent("capture_goals", "", 0));
  // Without goals there is no goal lacking a filter, so this one counts as present with an empty
  // source and a count of 0.
  EXPECT_EQ(param(r, "planning", "goal_filters"), present("goal_filters", "", "", 0));
  EXPECT_EQ(r.computation("calibration")->missing().size(), 2u);
  EXPECT_TRUE(r.computation("calibration")->entered().empty());
}

TEST_F(Readiness, SitesOfTheNights) {
  const int64_t home = site("Home", 48.0, 11.0, 21.2);
  // Three ways a night can stand: the first block is assigned to Home, the second lies 0.01
  // degrees from it and is matched by position, and the third is a whole degree north and matches
  // nothing.
  block({.project_id = project_id, .session_date = "2024-03-01", .site_id = home});
  block({.project_id = project_id, .session_date = "2024-03-02", .site_lat = 48.01, .site_lon = 11.01});
  const int64_t lost =
      block({.project_id = project_id, .session_date = "2024-03-03", .site_lat = 49.0, .site_lon = 11.0});
  auto r = read(project_id);
  // The detail still names the site that was found, while the count of 1 is the single night
  // without one.
  EXPECT_EQ(param(r, "assessment", "site"), absent("site", "Home", 1));
  // The night without a site is no gap here; brightness is judged only over the sites that were
  // found.
  EXPECT_EQ(param(r, "assessment", "sky_brightness"), present("sky_brightness", "21.20", "site"));

  db().exec("UPDATE session SET site_id = ? WHERE id = ?", {home, lost});
  r = read(project_id);
  EXPECT_EQ(param(r, "assessment", "site"), present("site", "Home", "site", 0));
}

TEST_F(Readiness, SkyBrightnessFromBortleOrMissing) {
  // This site has no measured brightness, only class 3.0 on the Bortle scale, from which 21.79 is
  // derived.
  const int64_t bortle = site("Dark Hill", 47.0, 10.0, std::nullopt, 3.0);
  const int64_t home = site("Home", 48.0, 11.0, 21.2);
  block({.project_id = project_id, .session_date = "2024-03-01", .site_id = home});
  block({.project_id = project_id, .session_date = "2024-03-02", .site_id = bortle});
  auto r = read(project_id);
  // One derived value is enough to turn the source of the whole parameter into "bortle", although
  // the 21.20 of Home was entered directly.
  EXPECT_EQ(param(r, "assessment", "sky_brightness"), present("sky_brightness", "21.20 \u00b7 21.79", "bortle"));
  EXPECT_EQ(param(r, "planning", "sky_brightness"), param(r, "assessment", "sky_brightness"));

  const int64_t bare = site("Garden", 46.0, 9.0, std::nullopt, std::nullopt);
  block({.project_id = project_id, .session_date = "2024-03-03", .site_id = bare});
  r = read(project_id);
  // Once a site has neither figure, the detail switches from brightness values to the names of the
  // sites lacking them.
  EXPECT_EQ(param(r, "assessment", "sky_brightness"), absent("sky_brightness", "Garden", 1));
  // Home comes before Dark Hill although it was stored later: the names follow the nights, not the
  // order in which the sites were created.
  EXPECT_EQ(param(r, "assessment", "site"), present("site", "Home \u00b7 Dark Hill \u00b7 Garden", "site", 0));
}

TEST_F(Readiness, PositionFromTheProjectElseTheFrames) {
  field_of_view::Framing framing;
  EXPECT_EQ(param(read(project_id, {}, framing), "assessment", "position"), absent("position"));
  // The text rounds to three decimals and always writes the sign of the declination, so 10.68471
  // becomes 10.685 and -5.0 becomes -5.000.
  framing.centre = field_figures::Centre{.ra_deg = 10.68471, .dec_deg = -5.0, .frames = 3};
  EXPECT_EQ(param(read(project_id, {}, framing), "assessment", "position"),
            present("position", "10.685\u00b0 / -5.000\u00b0", "frames"));
  // The centre from the frames is still set, so this shows that the project's own target wins over
  // it and that the source changes to "project".
  framing.target.ra_deg = 83.822;
  framing.target.dec_deg = 22.0145;
  EXPECT_EQ(param(read(project_id, {}, framing), "planning", "position"),
            present("position", "83.822\u00b0 / +22.015\u00b0", "project"));
}

TEST_F(Readiness, FilterBands) {
  describe("Ha", "narrowband", {{"Ha", 7.0}});
  describe("Duo", "dual", {{"Ha", 7.0}, {"OIII", 6.5}});
  light({.filter = "Duo"});
  light({.filter = "Ha"});
  // A slash joins the bands of one filter and a middle dot separates filters, so Duo contributes
  // "Ha 7 nm / OIII 6.5 nm" as one entry.
  EXPECT_EQ(param(read(project_id), "assessment", "filter_bands"),
            present("filter_bands", "Ha 7 nm / OIII 6.5 nm \u00b7 Ha 7 nm", "manual", 2));

  light({.filter = "L"});
  light({.filter = ""});
  // Only the filters without a description are listed, with "-" standing for the empty name. Duo
  // and Ha drop out of the text, and the count is 2.
  EXPECT_EQ(param(read(project_id), "assessment", "filter_bands"), absent("filter_bands", "- \u00b7 L", 2));
  describe("", "broadband", {});
  describe("L", "broadband", {});
  // Entries are sorted by filter name, so the nameless filter comes first although its light was
  // stored last. A broadband filter without lines is written as RGB 89 nm.
  EXPECT_EQ(
      param(read(project_id), "assessment", "filter_bands"),
      present("filter_bands", "RGB 89 nm \u00b7 Ha 7 nm / OIII 6.5 nm \u00b7 Ha 7 nm \u00b7 RGB 89 nm", "manual", 4));
}

TEST_F(Readiness, GoalsAndTheFiltersThatAdvanceThem) {
  describe("Ha", "narrowband", {{"Ha", 7.0}});
  // One light of 300 s judged usable for Ha, which exactly meets the first goal of 300 s.
  judged({.filter = "Ha"}, {{"Ha", true}});
  capture_goals::replace(db(), project_id, {{"signal", "Ha", 300.0, std::nullopt}});
  auto r = read(project_id);
  EXPECT_EQ(param(r, "planning", "capture_goals"), present("capture_goals", "Ha", "manual", 1));
  EXPECT_EQ(param(r, "planning", "goal_filters"), present("goal_filters", "", "", 0));  // all complete

  // replace() swaps the whole set of goals. Raising Ha to 3000 s leaves it open again, while SII
  // and L have no described filter that could advance them.
  capture_goals::replace(db(), project_id,
                         {{"signal", "Ha", 3000.0, std::nullopt},
                          {"signal", "SII", 600.0, std::nullopt},
                          {"filter", "L", 600.0, std::nullopt}});
  r = read(project_id);
  // Ha is open as well but has its filter, so just the two uncovered labels are named and counted.
  EXPECT_EQ(param(r, "planning", "goal_filters"), absent("goal_filters", "L \u00b7 SII", 2));
  capture_goals::replace(db(), project_id, {{"signal", "Ha", 3000.0, std::nullopt}});
  EXPECT_EQ(param(read(project_id), "planning", "goal_filters"), present("goal_filters", "", "manual", 1));
}

TEST_F(Readiness, ExposureAndCameraFacts) {
  light({.exposure = 300.0, .gain = 100.0, .instrument = "ASI2600"});
  light({.filter = "OIII", .exposure = 120.0, .instrument = "ASI2600"});
  auto r = read(project_id);
  // Exposures are listed in ascending order, not in the order stored, and the count is the number
  // of lights that carry one.
  EXPECT_EQ(param(r, "calibration", "frame_exposure"), present("frame_exposure", "120 s \u00b7 300 s", "header", 2));
  // Gain without a set temperature is no gap; only a missing camera name is.
  EXPECT_EQ(param(r, "calibration", "camera_settings"),
            present("camera_settings", "ASI2600 \u00b7 Gain 100", "header", 2));
  EXPECT_TRUE(r.computation("calibration")->ready());

  // A zero exposure and an empty camera name must count as missing just like null values; these
  // two lights cover both forms.
  light({.exposure = 0.0, .instrument = ""});
  light({.exposure = std::nullopt, .instrument = std::nullopt});
  r = read(project_id);
  // With gaps, the count is that of the lights lacking the value, 2 of 4, and the known exposures
  // are no longer listed.
  EXPECT_EQ(param(r, "calibration", "frame_exposure"), absent("frame_exposure", "", 2));
  EXPECT_EQ(param(r, "calibration", "camera_settings"), absent("camera_settings", "", 2));
}

TEST_F(Readiness, CameraTextNamesEverySettingKnown) {
  // A gain of 0 is a real setting and has to appear in the text. Only the horizontal binning is
  // given, and it is written for both axes as 2×2.
  db::Frame f{.project_id = project_id,
              .relative_path = "x.fits",
              .frame_type = "light",
              .exposure_seconds = 60.0,
              .filter = "L",
              .gain = 0.0,
              .offset = 30.0,
              .set_temp_c = -10.0,
              .binning_x = 2,
              .instrument = "Cam"};
  frame(f);
  EXPECT_EQ(param(read(project_id), "calibration", "camera_settings"),
            present("camera_settings", "Cam \u00b7 Gain 0 \u00b7 Offset 30 \u00b7 -10 \u00b0C \u00b7 Bin 2\u00d72",
                    "header", 1));
}

TEST_F(Readiness, FieldParametersFollowTheFieldOfView) {
  field_of_view::Framing framing;
  framing.centre = field_figures::Centre{.ra_deg = 150.0, .dec_deg = 20.0};
  framing.focal_length = {.value = 1624.0, .source = "manual"};
  framing.pixel_size = {.value = 3.76, .source = "header"};
  // Width and height come from different sources on purpose: the combined sensor parameter is
  // expected to report "setup", the source of the width.
  framing.sensor_width = {.value = 6248.0, .source = "setup"};
  framing.sensor_height = {.value = 4176.0, .source = "header"};
  // Rotation is not among the parameters of the field computation, so its absence must not keep
  // that computation from being ready.
  framing.missing = {"rotation"};
  auto r = read(project_id, {}, framing);
  EXPECT_EQ(
      r.computation("field")->parameters,
      (std::vector<Parameter>{
          present("centre", "150.000\u00b0 / +20.000\u00b0", "frames"), present("focal_length", "1624 mm", "manual"),
          present("pixel_size", "3.76 \u00b5m", "header"), present("sensor", "6248 \u00d7 4176 px", "setup")}));
  EXPECT_TRUE(r.computation("field")->ready());

  // Focal length keeps its 1624 mm while being listed as missing, whereas the sensor really loses
  // its height. Both have to come out absent with no text.
  framing.sensor_height = {};
  framing.missing = {"focal_length", "sensor"};  // the field's own word beats a value it holds
  r = read(project_id, {}, framing);
  EXPECT_EQ(param(r, "field", "focal_length"), absent("focal_length"));
  EXPECT_EQ(param(r, "field", "sensor"), absent("sensor"));
  EXPECT_EQ(r.computation("field")->missing().size(), 2u);
}

TEST_F(Readiness, AMosaicReadsFramesOverItsPanelsAndGoalsOfItsOwn) {
  // The mosaic is a project row of its own, and the panels point to it by mosaic_id. Blocks and
  // lights belong to the panels.
  const int64_t mosaic = project({.name = "Veil"});
  const int64_t east = project({.name = "Veil East", .mosaic_id = mosaic});
  const int64_t west = project({.name = "Veil West", .mosaic_id = mosaic});
  site("Home", 48.0, 11.0, 21.0);
  describe("Ha", "narrowband", {{"Ha", 7.0}});
  const int64_t e = block({.project_id = east, .session_date = "2024-03-01", .site_lat = 48.0, .site_lon = 11.0});
  const int64_t w = block({.project_id = west, .session_date = "2024-03-02", .site_lat = 48.0, .site_lon = 11.0});
  light({.block = e, .instrument = "Cam"}, east);
  light({.block = w, .filter = "", .exposure = 600.0, .instrument = "Cam"}, west);
  capture_goals::replace(db(), east, {{"signal", "Ha", 300.0, std::nullopt}});

  auto r = read(mosaic, {east, west});
  EXPECT_EQ(param(r, "assessment", "site"), present("site", "Home", "site", 0));
  EXPECT_EQ(param(r, "assessment", "sky_brightness"), present("sky_brightness", "21.00", "site"));
  EXPECT_EQ(param(r, "assessment", "filter_bands"), absent("filter_bands", "-", 1));  // the nameless filter
  // One light from each panel, 300 s by default and 600 s as given, so both panels are shown to
  // contribute.
  EXPECT_EQ(param(r, "calibration", "frame_exposure"), present("frame_exposure", "300 s \u00b7 600 s", "header", 2));
  EXPECT_EQ(param(r, "calibration", "camera_settings"), present("camera_settings", "Cam", "header", 2));
  // The goal was stored on the east panel and must not show up in the mosaic's planning.
  EXPECT_EQ(param(r, "planning", "capture_goals"), absent("capture_goals", "", 0));

  // Read alone, the mosaic row has nothing measured from frames.
  r = read(mosaic);
  EXPECT_EQ(param(r, "assessment", "site"), absent("site", "", 0));
  EXPECT_EQ(param(r, "calibration", "frame_exposure"), absent("frame_exposure"));
}

}  // namespace
