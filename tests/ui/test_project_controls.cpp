// The project controls on their own: technique pills, the status pills, the exposure bar's
// arithmetic and the fixed analysis profiles with the selector that offers them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <set>
#include <string>
#include <vector>

#include "ui/projects/project_controls.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
namespace ao = corvane::analysis_options;

namespace {

// Collects the text of each label found in the pill, which lets a test compare the drawn segments
// as one list.
QStringList segment_texts(const TechniquePill& pill) {
  QStringList texts;
  for (const QLabel* label : pill.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(TechniquePill, KnownKeysDrawTheirSegmentsAndUnknownOnesShowThemselvesMuted) {
  // One row of the table: the key and what the pill must show for it. An empty label marks a key
  // that has no name of its own.
  struct Case {
    QString key;
    QStringList segments;
    QString tone_of_first;
    QString label;
    QString tooltip;
  };
  const std::vector<Case> cases = {
      {"rgb", {"R", "G", "B"}, "red", "RGB", "Colour camera"},
      {"ha_o3", {"Ha", "O3"}, "ha", "HaO3", "Dual narrowband: H-alpha and O III"},
      {"s2", {"S2"}, "s2", "S2", "S II filter"},
      {"lum", {"lum"}, "muted", "", "lum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    TechniquePill pill(c.key);
    EXPECT_EQ(segment_texts(pill), c.segments);
    EXPECT_EQ(pill.findChildren<QLabel*>().front()->property("techniqueTone").toString(), c.tone_of_first);
    EXPECT_EQ(technique_label(c.key), c.label);
    EXPECT_EQ(pill.toolTip(), c.tooltip);
    // A key without a label, such as "lum", falls back to the key itself, so a screen reader is
    // never given an empty name.
    EXPECT_EQ(pill.accessibleName(), c.label.isEmpty() ? c.key : c.label);
    EXPECT_EQ(pill.property("component").toString(), QStringLiteral("technique-pill"));
    EXPECT_EQ(pill.property("technique").toString(), c.key);
  }
  // Line names are mapped to technique keys, with longer spellings such as "Halpha" accepted; a
  // line without a technique, here "Hb", gives an empty string.
  EXPECT_EQ(line_technique("Halpha"), QStringLiteral("ha"));
  EXPECT_EQ(line_technique("OIII"), QStringLiteral("o3"));
  EXPECT_EQ(line_technique("Hb"), QString());
}

TEST(ProjectStatusSelector, SetStatusIsSilentAndEveryClickEmits) {
  ProjectStatusSelector selector;
  QSignalSpy changed(&selector, &ProjectStatusSelector::changed);
  // Setting the status from code must not look like a user's choice: the signal count is still
  // zero after both calls.
  selector.set_status("completed");
  EXPECT_EQ(selector.status(), QStringLiteral("completed"));
  selector.set_status("archived");  // unknown: the checked pill stays
  EXPECT_EQ(selector.status(), QStringLiteral("completed"));
  EXPECT_EQ(changed.count(), 0);

  // This pill is already checked, and the click still emits. Receivers must therefore expect a
  // status equal to the current one.
  selector.button("completed")->click();
  selector.button("active")->click();
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("completed"));
  EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("active"));
  EXPECT_EQ(selector.button("inactive")->property("status").toString(), QStringLiteral("inactive"));
}

TEST(ExposureBar, ValuesAreClampedAndBarsShareTheLargestTotal) {
  ExposureBar half;
  ExposureBar full;
  // Widths are shares of the largest total. With 200 pixels, 3600 of 7200 seconds gives 100
  // recorded, and 1800 of 7200 gives 50 usable. The second bar's 9000 usable seconds are cut to
  // its total of 7200, so it fills the whole width.
  half.set_values(3600, 1800, 7200);
  full.set_values(7200, 9000, 7200);  // usable above total counts as the total
  EXPECT_DOUBLE_EQ(half.recorded_width(200), 100);
  EXPECT_DOUBLE_EQ(half.usable_width(200), 50);
  EXPECT_DOUBLE_EQ(full.recorded_width(200), 200);
  EXPECT_DOUBLE_EQ(full.usable(), 7200);
  EXPECT_DOUBLE_EQ(full.usable_width(200), 200);

  ExposureBar bar;
  // Each case must give zero width for its own reason: nothing recorded, usable time without a
  // total, a largest total of zero that must not be divided by, and negative input.
  for (const auto& [total, usable, largest] : std::vector<std::tuple<double, double, double>>{
           {0, 0, 0}, {0, 10, 100}, {100, 50, 0}, {-5, -5, 100}}) {
    bar.set_values(total, usable, largest);
    EXPECT_DOUBLE_EQ(bar.recorded_width(200), 0) << total << " " << largest;
    EXPECT_GE(bar.usable(), 0);
  }
  // Grabbing renders the widget into a pixmap without showing it, so the painting code runs as
  // well as the arithmetic.
  bar.resize(160, 18);
  bar.set_values(100, 50, 100);
  EXPECT_FALSE(bar.grab().isNull());
}

TEST(FixedAnalysisProfiles, OfferedKeysFollowTheNightsLines) {
  using Keys = std::vector<std::string>;
  // Balanced and strict are offered for any lines, even none; focus profiles follow for the lines
  // that have one. The match is on the exact name: "Ha" brings its focus, "Halpha" does not, and
  // "Hb" adds nothing.
  EXPECT_EQ(fixed_analysis_profile_keys({"Ha", "OIII"}), (Keys{"balanced", "strict", "ha_focus", "o3_focus"}));
  EXPECT_EQ(fixed_analysis_profile_keys({"Halpha"}), (Keys{"balanced", "strict"}));
  EXPECT_EQ(fixed_analysis_profile_keys({}), (Keys{"balanced", "strict"}));
  EXPECT_EQ(fixed_analysis_profile_keys({"SII", "Hb"}), (Keys{"balanced", "strict", "s2_focus"}));
}

TEST(FixedAnalysisProfiles, OptionsEnableTheFocusLineOrEveryLine) {
  const std::set<std::string> lines = {"OIII", "Ha"};
  // A focus profile keeps an entry for each line of the night but enables only its own, so Ha is
  // present and switched off.
  const auto o3 = fixed_analysis_options("o3_focus", lines, "O3 focus");
  EXPECT_EQ(o3.name(), "O3 focus");
  EXPECT_EQ(o3.aggregate(), "any_line");
  EXPECT_DOUBLE_EQ(o3.min_coverage(), 0.5);
  ASSERT_EQ(o3.lines().size(), 2u);
  EXPECT_EQ(o3.lines()[0].first, "Ha");  // ascending
  EXPECT_FALSE(o3.lines()[0].second.enabled());
  EXPECT_TRUE(o3.lines()[1].second.enabled());

  // A focus on a line the night lacks falls back to enabling every line, as an unknown key does.
  // Without that fallback, "s2_focus" on Ha and OIII would leave no line enabled.
  for (const char* key : {"s2_focus", "balanced", "nonsense"}) {
    const auto options = fixed_analysis_options(key, lines, "x");
    EXPECT_EQ(options.aggregate(), "any_line") << key;
    EXPECT_TRUE(options.line("Ha").enabled() && options.line("OIII").enabled()) << key;
  }
  const auto strict = fixed_analysis_options("strict", lines, "Strict");
  EXPECT_EQ(strict.aggregate(), "all_lines");
  EXPECT_DOUBLE_EQ(strict.min_coverage(), 0.8);
  // A night without lines is accepted and yields options with no line entries.
  EXPECT_TRUE(fixed_analysis_options("strict", {}, "Strict").lines().empty());
}

TEST(FixedAnalysisProfileSelector, ChecksTheFirstMatchingOfferedProfileOrNone) {
  FixedAnalysisProfileSelector selector;
  const std::set<std::string> lines = {"Ha", "OIII"};
  // Builds options that differ from a profile in one chosen respect. Only Ha takes the mode; OIII
  // keeps the defaults. A clock window is supplied just for modes other than the model one.
  const auto night = [](std::string_view aggregate, double coverage, bool ha, bool o3,
                        std::string_view mode = ao::WINDOW_MODEL) {
    std::vector<ao::ClockPair> windows;
    if (mode != ao::WINDOW_MODEL) windows.emplace_back("22:00", "02:00");
    return ao::NightAnalysisOptions("n", aggregate, coverage,
                                    {{"Ha", ao::LineOption(ha, mode, windows)}, {"OIII", ao::LineOption(o3)}});
  };
  struct Case {
    const char* name;
    ao::NightAnalysisOptions options;
    QString checked;
  };
  // A profile matches only if everything agrees. Coverage 0.6 is neither balanced's 0.5 nor
  // strict's 0.8, and the restrict case has balanced's aggregate, coverage and enabled lines but a
  // different window mode on Ha, so both leave nothing checked.
  const std::vector<Case> cases = {
      {"both lines", night("any_line", 0.5, true, true), "balanced"},
      {"OIII only", night("any_line", 0.5, false, true), "o3_focus"},
      {"strict", night("all_lines", 0.8, true, true), "strict"},
      {"coverage 0.6", night("any_line", 0.6, true, true), ""},
      {"a restrict line", night("any_line", 0.5, true, true, ao::WINDOW_RESTRICT), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One selector serves all cases in turn, so the coverage case, coming right after strict, also
    // shows that an earlier check is cleared when nothing matches.
    selector.set_context(7, lines, c.options);
    EXPECT_EQ(selector.checked_profile(), c.checked);
  }
  selector.set_context(7, lines, night("any_line", 0.5, true, true));
  // Asks about visibility relative to the selector because the selector is never shown; isVisible
  // would be false for both buttons.
  EXPECT_FALSE(selector.profile_button("s2_focus")->isVisibleTo(&selector));
  EXPECT_TRUE(selector.profile_button("o3_focus")->isVisibleTo(&selector));

  // A single line whose options equal both balanced and its focus profile shows balanced;
  // "Halpha" alone offers no Ha focus.
  selector.set_context(8, {"Halpha"},
                       ao::NightAnalysisOptions("n", "any_line", 0.5, {{"Halpha", ao::LineOption(true)}}));
  EXPECT_EQ(selector.checked_profile(), QStringLiteral("balanced"));
  EXPECT_FALSE(selector.profile_button("ha_focus")->isVisibleTo(&selector));
  EXPECT_EQ(selector.label("ha_focus"), QStringLiteral("Ha focus"));
  // An unknown key serves as its own label.
  EXPECT_EQ(selector.label("other"), QStringLiteral("other"));
}

TEST(FixedAnalysisProfileSelector, ClicksEmitOnlyOnceANightIsSetWithTheCheckedScope) {
  FixedAnalysisProfileSelector selector;
  QSignalSpy requested(&selector, &FixedAnalysisProfileSelector::profile_requested);
  // No context has been set, so there is no night to name in a request and the click emits
  // nothing.
  selector.profile_button("strict")->click();
  EXPECT_EQ(requested.count(), 0);

  selector.set_context(42, {"Ha"}, fixed_analysis_options("balanced", {"Ha"}, "Balanced"));
  selector.profile_button("balanced")->click();  // the checked one emits too
  // Changing the scope sends no request by itself: the count below is two, one for each profile
  // click. The scope is read at the moment of a click, so the first request carries the initial
  // "night" and the second "project".
  selector.scope_button("project")->click();
  selector.profile_button("ha_focus")->click();
  ASSERT_EQ(requested.count(), 2);
  EXPECT_EQ(requested.at(0).at(0).toLongLong(), 42);
  EXPECT_EQ(requested.at(0).at(1).toString(), QStringLiteral("balanced"));
  EXPECT_EQ(requested.at(0).at(2).toString(), QStringLiteral("night"));
  EXPECT_EQ(requested.at(1).at(1).toString(), QStringLiteral("ha_focus"));
  EXPECT_EQ(requested.at(1).at(2).toString(), QStringLiteral("project"));
  // The scope choice survives the next context.
  selector.set_context(43, {"Ha"}, fixed_analysis_options("balanced", {"Ha"}, "Balanced"));
  EXPECT_TRUE(selector.scope_button("project")->isChecked());
}

}  // namespace
