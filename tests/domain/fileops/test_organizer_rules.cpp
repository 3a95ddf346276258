// Folder rules: checks, rendering with missing values dropped, value formats, the segment
// cleaner, and which rule and values one frame gets.

#include <gtest/gtest.h>

#include "domain/fileops/organizer_rules.hpp"

using namespace corvane;
using namespace corvane::organizer;

namespace {

// Sets the type alone. The other fields keep their defaults, so a test shows exactly which values
// its rule gets to see and which count as missing.
db::Frame frame_of(std::string type) {
  db::Frame frame;
  frame.frame_type = std::move(type);
  return frame;
}

db::ObservingSession night(std::string date) {
  db::ObservingSession session;
  session.session_date = std::move(date);
  return session;
}

db::Project project_named(std::string name) {
  db::Project project;
  project.name = std::move(name);
  return project;
}

// Turns "no issue" into an empty string, so one table can hold accepted and refused rules side by
// side: an empty expected code means the rule is accepted.
std::string code_of(std::string_view rule) {
  auto issue = template_issue(rule);
  return issue ? issue->code() : "";
}

}  // namespace

TEST(OrganiserRules, DefaultRulesPlaceLightsDarksAndBias) {
  db::Frame light = frame_of("light");
  light.telescope = "Refractor 80";
  light.instrument = "CamA";
  light.filter = "Ha";
  const auto session = night("2025-10-12");
  const auto m31 = project_named("M 31");
  EXPECT_EQ(relative_target(light, &session, &m31), "Projects/M 31/2025-10-12/Refractor 80/LIGHT/Ha");
  // A missing filter does not drop its segment as other missing values do; the fixed word NoFilter
  // takes its place and the path keeps its depth.
  light.filter.reset();
  EXPECT_EQ(relative_target(light, &session, &m31), "Projects/M 31/2025-10-12/Refractor 80/LIGHT/NoFilter");

  db::Frame dark = frame_of("dark");
  dark.instrument = "CamA";
  dark.gain = 100.0;
  dark.set_temp_c = -10.0;
  dark.exposure_seconds = 120.0;
  EXPECT_EQ(relative_target(dark, nullptr, nullptr), "Calibration/CamA/gain100/m10C/120s/DARK");

  // With neither gain nor set temperature, both segments drop out and the camera is followed
  // directly by the exposure, 0.001 s written as 1ms.
  db::Frame bias = frame_of("bias");
  bias.instrument = "CamA";
  bias.exposure_seconds = 0.001;
  EXPECT_EQ(relative_target(bias, nullptr, nullptr), "Calibration/CamA/1ms/BIAS");

  // A confirmed name replaces the header's spelling.
  const equipment::Aliases aliases{{{"instrument", "CamA"}, "Camera A"}};
  // An alias is looked up by field and header spelling together. The two default rules are spelled
  // out here only because the aliases come after them in the parameter list.
  EXPECT_EQ(relative_target(bias, nullptr, nullptr, DEFAULT_PROJECT_TEMPLATE, DEFAULT_POOL_TEMPLATE, aliases),
            "Calibration/Camera A/1ms/BIAS");
}

// The two functions must agree: wherever relative_target gives no path, skip_reason has to name
// the cause.
TEST(OrganiserRules, FramesThatCannotBePlacedWithoutGuessing) {
  const auto session = night("2025-10-12");
  const auto undated = db::ObservingSession{};
  const auto m31 = project_named("M 31");
  db::Frame untyped;
  db::Frame master = frame_of("master");
  db::Frame processed = frame_of("light");
  processed.processing_origin = "pixinsight";
  // The entries are joined with a comma and a space in the reason. The frame is refused although
  // its type is light and both night and project are present.
  processed.processing_evidence = Json::array({"HISTORY ImageIntegration", "stacked"});
  db::Frame light = frame_of("light");
  struct Case {
    const db::Frame& frame;
    const db::ObservingSession* session;
    const db::Project* project;
    std::string reason;
  } cases[] = {
      {untyped, &session, &m31, "frame type unknown"},
      {master, &session, &m31, "a processed result, not a raw frame (master)"},
      {processed, &session, &m31, "a processed result, not a raw frame (HISTORY ImageIntegration, stacked)"},
      {light, &session, nullptr, "no target assigned"},
      {light, nullptr, &m31, "no observing night"},
      {light, &undated, &m31, "no observing night"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_target(c.frame, c.session, c.project), std::nullopt) << c.reason;
    EXPECT_EQ(skip_reason(c.frame, c.session, c.project), c.reason);
  }
}

TEST(OrganiserRules, ValueFormats) {
  EXPECT_EQ(number_text(100.0), "100");
  EXPECT_EQ(number_text(0.5), "0.5");
  // Whole numbers lose their decimal point, but a million already switches to exponent form, and
  // that is how it would appear in a folder name.
  EXPECT_EQ(number_text(1000000.0), "1e+06");
  // Rounds to whole degrees with ties going to the even number: 5.5 becomes 6, 4.5 becomes 4, -1.5
  // becomes -2. The letter comes from the sign before rounding, so -0.4 gives m0C while 0 gives
  // p0C.
  const std::pair<double, std::string> temperatures[] = {
      {-10, "m10C"}, {0, "p0C"}, {5.5, "p6C"}, {4.5, "p4C"}, {-0.4, "m0C"}, {-0.5, "m0C"}, {-1.5, "m2C"}};
  for (const auto& [value, text] : temperatures) EXPECT_EQ(temperature_text(value), text) << value;
  // Values below one second are written in milliseconds, and 1 is the first written in seconds.
  // Zero and negative values fall below that limit too, hence 0ms and -2000ms.
  const std::pair<double, std::string> exposures[] = {{300, "300s"}, {1.5, "1.5s"}, {1, "1s"},    {0.5, "500ms"},
                                                      {0.001, "1ms"}, {0, "0ms"},    {-2, "-2000ms"}};
  for (const auto& [value, text] : exposures) EXPECT_EQ(exposure_text(value), text) << value;

  db::Frame dark = frame_of("dark");
  dark.instrument = "CamA";
  // Zero is a real gain and must not be treated as missing; it has to show up as gain0.
  dark.gain = 0.0;
  dark.offset = 30.0;
  // Only the x binning is set; the absent y counts as 1, which gives 2x1.
  dark.binning_x = 2;
  const auto values = frame_values(dark, nullptr, nullptr, {});
  EXPECT_EQ(values.at("gain"), "0");
  EXPECT_EQ(values.at("binning"), "2x1");
  // A missing value still has its key in the map, holding nullopt. That separates it from an
  // unknown placeholder, which has no key.
  EXPECT_EQ(values.at("set_temp"), std::nullopt);
  EXPECT_EQ(render_template(DEFAULT_POOL_TEMPLATE, values), "Calibration/CamA/gain0_offset30/DARK");
}

TEST(OrganiserRules, SanitiseMakesOneSegment) {
  // Each forbidden or control character becomes its own underscore, so seven in a row give seven.
  // Runs of spaces shrink to one, and dots and spaces at the end are cut. The literal with \x1f is
  // split in two because a following b would be read as part of the hex escape.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"A/B: C.", "A_B_ C"},
      {"  M   31  ", "M 31"},
      {"M\t31", "M_31"},  // a tab is a control character
      {"x<>\"|?*\\y", "x_______y"},
      {std::string("a\x01\x1f" "b"), "a__b"},
      {"name. . ", "name"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {" . ", std::nullopt},
  };
  for (const auto& [value, result] : cases) EXPECT_EQ(sanitise(value), result) << value.value_or("(absent)");
  EXPECT_EQ(sanitise(std::nullopt, "NoFilter"), "NoFilter");
  // The fallback also replaces a value that cleaning leaves empty, not just an absent one.
  EXPECT_EQ(sanitise("...", "UNKNOWN"), "UNKNOWN");

  db::Frame light = frame_of("light");
  const auto session = night("2025-10-12");
  const auto project = project_named("A/B: C.");
  // The slash inside the project name must not open another folder level, so the value is cleaned
  // before it joins the path.
  EXPECT_EQ(relative_target(light, &session, &project, "{target}/{frame_type}"), "A_B_ C/LIGHT");
}

TEST(OrganiserRules, TemplateIssues) {
  // One slash at the end is accepted, an empty segment in the middle is not. Doubled braces stand
  // for literal ones.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Projects/{target}/", ""},
      {"Projects/{{literal}}/{target}", ""},
      {"Projects//{target}", "template_empty"},
      {"/Projects", "template_absolute"},
      {"{target:>9}", "template_format"},
      {"{target!r}", "template_format"},
      {"{}", "template_syntax"},
      {"a/../b", "template_dots"},
      {"a/./b", "template_dots"},
      {"{target", "template_syntax"},
      {"target}", "template_syntax"},
      {"{tar{get}", "template_syntax"},
  };
  for (const auto& [rule, code] : cases) EXPECT_EQ(code_of(rule), code) << rule;

  const auto format = template_issue("{target:>9}");
  ASSERT_TRUE(format);
  EXPECT_EQ(format->text(), "the placeholder {target} carries a format or a conversion; a rule only takes plain placeholders");
  const auto dots = template_issue("a/../b");
  ASSERT_TRUE(dots);
  EXPECT_EQ(dots->value("segment")->str(), "..");
  EXPECT_EQ(template_issue("{}")->text(), "the rule contains an empty placeholder {}");

  // Asking about more rules than are remembered still answers each the same way.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(code_of("r" + std::to_string(i) + "//x"), "template_empty");
  EXPECT_EQ(code_of("Projects//{target}"), "template_empty");
}

TEST(OrganiserRules, RenderingDropsMissingValues) {
  // Covers three states: a text, a missing value and an empty text. The last two render
  // differently when literal text stands beside them.
  const TemplateValues values{{"target", "M 31"}, {"setup", std::nullopt}, {"gain", "100"},
                              {"offset", std::nullopt}, {"empty", ""}};
  // A missing value takes the literal text before it along: gain{gain}_offset{offset} leaves
  // gain100, and a segment with nothing left disappears. An empty text keeps its neighbour, so
  // pre{empty} gives pre. Underscores left doubled or leading are tidied.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Projects/{target}/", "Projects/M 31"},
      {"Projects/{setup}/{target}", "Projects/M 31"},
      {"gain{gain}_offset{offset}", "gain100"},
      {"x/gain{offset}_offset{offset}/y", "x/y"},
      {"a__b/_x", "a_b/x"},
      {"{{lit}}_{target}", "{lit}_M 31"},
      {"{empty}/{target}", "M 31"},
      {"pre{empty}/{target}", "pre/M 31"},
      {"Lit/{frame_type_like}", ""},
  };
  for (const auto& [rule, path] : cases) {
    if (rule == "Lit/{frame_type_like}") {
      try {
        render_template(rule, values);
        ADD_FAILURE() << "an unknown placeholder must fail";
      } catch (const PlanError& e) {
        EXPECT_EQ(std::string(e.what()), "unknown placeholder in template: 'frame_type_like'");
        // No issue is attached here, unlike for the unusable rule below, so callers must test the
        // pointer before using it.
        EXPECT_EQ(e.issue(), nullptr);
      }
      continue;
    }
    EXPECT_EQ(render_template(rule, values), path) << rule;
  }
  try {
    render_template("/Projects", values);
    ADD_FAILURE() << "an unusable rule must fail";
  } catch (const PlanError& e) {
    ASSERT_NE(e.issue(), nullptr);
    EXPECT_EQ(e.issue()->code(), "template_absolute");
  }
  db::Frame light = frame_of("light");
  const auto session = night("2025-10-12");
  const auto m31 = project_named("M 31");
  // The error passes through relative_target. It does not become nullopt, which is the answer for
  // a frame that has no place.
  EXPECT_THROW(relative_target(light, &session, &m31, "Projects/{foo}"), PlanError);
}
