// The night analysis dialog's preview arithmetic: which window each line card gets, which frames
// count as inside it, and how the window and the summary read.

#include <gtest/gtest.h>

#include <ostream>

#include "domain/sky/analysis_options.hpp"
#include "ui/analysis_dialog_support.hpp"
#include "ui/assessment/analysis_preview.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using analysis_options::NightAnalysisOptions;
namespace ua = corvane::ui::assessment;

// Passes hand-built nights and options straight to the preview functions and compares the labels,
// bar values, minutes and summaries they return, without creating a dialog. Most cases start from
// the same eight Ha lights and change one thing, such as the zone, the options or the sky, so a
// different result can be traced to that change. PrintTo makes failed QString comparisons
// readable. It stands in the global namespace, beside QString, because GoogleTest finds it by
// argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Describes Ha alone. The default coverage of 1.0 means a light has to lie wholly inside the
// window to count.
NightAnalysisOptions ha(LineOption option, double coverage = 1.0) {
  return NightAnalysisOptions("Test", "any_line", coverage, {{"Ha", std::move(option)}});
}

// Eight ten-minute Ha lights from 20:00 UTC: the three before 20:30 lie outside the model window.
retrospect::NightRetrospect ha_night() {
  return NightBuilder().line("Duo 7nm", "Ha", {HA_WINDOW}).frames("Duo 7nm", 8, utc(0, 20, 0), 600).get();
}

// The bars show how halves are rounded: 62.5 becomes 62, 12.5 becomes 12 and 37.5 becomes 38, so a
// half goes to the even neighbour. Cutting off would give 37 for the last, and rounding up would
// give 63 and 13 for the others.
TEST(AnalysisPreview, OneLinePerWindowChoice) {
  struct Case {
    const char* name;
    NightAnalysisOptions options;
    std::optional<std::string> zone;
    QString label;
    int bar;
    QString summary;
  };
  // One hour ahead of UTC on this January night. The manual case of 21:00 to 21:35 is therefore
  // 20:00 to 20:35 UTC: three lights fit, and the fourth, from 20:30 to 20:40, is only half
  // covered and does not count.
  const std::optional<std::string> berlin = "Europe/Berlin";
  const Case cases[] = {
      {"model", ha(LineOption(true)), berlin, "5/8 inside", 62, "Time-window preview · Ha: 340 min selected"},
      {"restricted in local time", ha(LineOption(true, "restrict", {{"21:30", "21:40"}})), berlin, "1/8 inside", 12,
       "Time-window preview · Ha: 10 min selected"},
      {"restriction outside the model", ha(LineOption(true, "restrict", {{"04:00", "05:00"}})), berlin, "0/8 inside", 0,
       "Time-window preview · Ha: 0 min selected"},
      {"manual beyond the model", ha(LineOption(true, "manual", {{"21:00", "21:35"}})), berlin, "3/8 inside", 38,
       "Time-window preview · Ha: 35 min selected"},
      {"manual past midnight", ha(LineOption(true, "manual", {{"23:30", "01:00"}})), berlin, "0/8 inside", 0,
       "Time-window preview · Ha: 90 min selected"},
      {"no zone reads UTC", ha(LineOption(true, "restrict", {{"20:30", "20:40"}})), std::nullopt, "1/8 inside", 12,
       "Time-window preview · Ha: 10 min selected"},
      {"unknown zone reads UTC", ha(LineOption(true, "restrict", {{"20:30", "20:40"}})), "Mars/Olympus_Mons",
       "1/8 inside", 12, "Time-window preview · Ha: 10 min selected"},
  };
  for (const Case& c : cases) {
    // Only the zone is replaced. The lights and the model window keep their UTC times, so a case
    // changes nothing but how the clock times in the options are read.
    const auto night = NightBuilder(ha_night()).zone(c.zone).get();
    const ua::Preview preview = ua::preview(night, c.options);
    ASSERT_TRUE(preview.available) << c.name;
    ASSERT_EQ(preview.lines.size(), 1u) << c.name;
    EXPECT_EQ(preview.lines[0].label, c.label) << c.name;
    EXPECT_EQ(preview.lines[0].bar, c.bar) << c.name;
    // The total stays at 8 in every case, because lights outside the window remain in the
    // denominator.
    EXPECT_EQ(preview.lines[0].total, 8) << c.name;
    EXPECT_EQ(preview.summary, c.summary) << c.name;
  }
}

TEST(AnalysisPreview, RequiredCoverageDecidesAFrameHalfInside) {
  // 20:20 to 20:40 against a window opening at 20:30; an empty and a reversed exposure never count.
  const auto night = NightBuilder()
                         .line("Duo 7nm", "Ha", {HA_WINDOW})
                         .frame("Duo 7nm", utc(0, 20, 20), utc(0, 20, 40))
                         .frame("Duo 7nm", utc(0, 21, 0), utc(0, 21, 0))
                         .frame("Duo 7nm", utc(0, 22, 0), utc(0, 21, 0))
                         .get();
  // The first light is inside for 10 of its 20 minutes, a share of exactly 0.5. The limit is
  // inclusive, so 0.5 accepts it and 0.51 does not. Even at 0.01 the other two lights do not
  // count, though they stay in the total of 3.
  const std::pair<double, QString> cases[] = {{0.5, "1/3 inside"}, {0.51, "0/3 inside"}, {0.01, "1/3 inside"}};
  for (const auto& [coverage, label] : cases)
    EXPECT_EQ(ua::preview(night, ha(LineOption(true), coverage)).lines.at(0).label, label) << coverage;
}

// Four line entries become three cards, since the second Ha entry adds none. One light can count
// on several cards: the five Duo 7nm lights serve both Ha and OIII, while the three Ha 3nm lights
// are counted nowhere.
TEST(AnalysisPreview, FramesAreCountedByTheFirstFilterOfALine) {
  const auto night = NightBuilder()
                         .line("Duo 7nm", "Ha", {HA_WINDOW})
                         .line("Duo 7nm", "OIII", {HA_WINDOW})
                         .line("Ha 3nm", "Ha", {HA_WINDOW})
                         .line("-", "RGB", {HA_WINDOW})
                         .frames("Duo 7nm", 5, utc(0, 21, 0), 60)
                         .frames("Ha 3nm", 3, utc(0, 22, 0), 60)
                         .frames(std::nullopt, 2, utc(0, 23, 0), 60)
                         .frames("", 1, utc(0, 23, 30), 60)
                         .get();
  const auto cards = ua::card_lines(night);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]->filter_name, "Duo 7nm");
  EXPECT_EQ(cards[1]->line, "OIII");
  EXPECT_EQ(cards[2]->line, "RGB");
  const auto preview =
      ua::preview(night, NightAnalysisOptions("Test", "any_line", 1.0, {{"Ha", LineOption(true)}}));
  ASSERT_EQ(preview.lines.size(), 3u);
  EXPECT_EQ(preview.lines[0].label, "5/5 inside");
  EXPECT_EQ(preview.lines[1].label, "5/5 inside");  // OIII is not described: its default counts
  EXPECT_EQ(preview.lines[2].label, "3/3 inside");  // lights without a filter name, absent or empty
}

TEST(AnalysisPreview, InactiveLinesAreNotClassified) {
  const auto night = test::dual_band_night();
  // Inactive lines keep their place in the result, so the entries still match the cards by index.
  // Only the summary leaves them out.
  const auto one = ua::preview(night, NightAnalysisOptions("Test", "all_lines", 1.0,
                                                           {{"Ha", LineOption(true)},
                                                            {"OIII", LineOption(false)},
                                                            {"RGB", LineOption(false)}}));
  ASSERT_EQ(one.lines.size(), 3u);
  EXPECT_EQ(one.lines[1].label, "Not classified");
  EXPECT_EQ(one.lines[1].bar, 0);
  EXPECT_FALSE(one.lines[1].active);
  EXPECT_EQ(one.summary, "Time-window preview · Ha: 340 min selected");
  // SII is active but this night does not have it. The summary looks at the night's own lines and
  // finds none in use.
  const auto all = ua::preview(night, NightAnalysisOptions("Test", "any_line", 1.0,
                                                           {{"Ha", LineOption(false)},
                                                            {"OIII", LineOption(false)},
                                                            {"RGB", LineOption(false)},
                                                            {"SII", LineOption(true)}}));
  EXPECT_EQ(all.summary, "No active signal");
  // An empty description is not the same as switching lines off: each line of the night falls back
  // to its default and counts as active.
  const auto both = ua::preview(night, NightAnalysisOptions("Test", "any_line", 1.0, {}));
  EXPECT_EQ(both.summary, "Time-window preview · Ha: 340 min selected · OIII: 180 min selected · RGB: 210 min selected");
}

// Two different gaps give the same answer. Either there are no options to apply, as with an
// unfinished form, or the night has no computed model. In both cases the summary asks for complete
// windows.
TEST(AnalysisPreview, NoPreviewWithoutCandidateOrModel) {
  const QString incomplete = "Complete the active time windows to see a preview.";
  const auto night = ha_night();
  EXPECT_FALSE(ua::preview(night, std::nullopt).available);
  EXPECT_EQ(ua::preview(night, std::nullopt).summary, incomplete);
  const auto unmodelled = NightBuilder(night).uncomputed().get();
  const auto preview = ua::preview(unmodelled, ha(LineOption(true)));
  EXPECT_FALSE(preview.available);
  EXPECT_TRUE(preview.lines.empty());
  EXPECT_EQ(preview.summary, incomplete);
}

TEST(AnalysisPreview, AltitudeLimitOnlyWithSettingsAndSky) {
  // The target stands above 20° from 23:00 to 01:00 UTC.
  const auto night =
      NightBuilder(ha_night())
          .sky({{utc(0, 12, 0), 10.0}, {utc(0, 23, 0), 30.0}, {utc(1, 1, 0), 10.0}, {utc(1, 12, 0), 10.0}})
          .get();
  // The 120 minutes match an altitude of 30° held from the 23:00 sample until the next one at
  // 01:00, all of it inside the model window. A straight line between the samples would cross 20°
  // at other times.
  EXPECT_EQ(ua::preview(night, ha(LineOption(true)), night::WindowSettings{}).lines.at(0).minutes, 120.0);
  // Each of the two inputs alone leaves the full 340 minutes: here the sky without settings, and
  // below the settings without a sky.
  EXPECT_EQ(ua::preview(night, ha(LineOption(true))).lines.at(0).minutes, 340.0);
  EXPECT_EQ(ua::preview(ha_night(), ha(LineOption(true)), night::WindowSettings{}).lines.at(0).minutes, 340.0);
}

TEST(AnalysisPreview, ModelWindowInLocalClockTime) {
  // The second window, 03:00 to 04:05 UTC, shows that several windows are joined with a comma and
  // each is converted separately, here to 04:00-05:05.
  const std::vector<night::Interval> two{HA_WINDOW, {utc(1, 3, 0), utc(1, 4, 5)}};
  const struct {
    std::vector<night::Interval> window;
    std::optional<std::string> zone;
    QString text;
  } cases[] = {
      {{HA_WINDOW}, "Europe/Berlin", "21:30-03:10"},
      {{HA_WINDOW}, std::nullopt, "20:30-02:10"},
      {{HA_WINDOW}, "", "20:30-02:10"},
      {{HA_WINDOW}, "Not/AZone", "20:30-02:10"},
      {{HA_WINDOW}, "America/New_York", "15:30-21:10"},
      {two, "Europe/Berlin", "21:30-03:10, 04:00-05:05"},
      {{}, "Europe/Berlin", "no window"},
  };
  // A zone that is absent or unknown falls back to UTC instead of failing. New York is five hours
  // behind, so 20:30 turns into 15:30 and the window no longer crosses midnight.
  for (const auto& c : cases) EXPECT_EQ(ua::window_text(c.window, c.zone), c.text) << c.text.toStdString();
  const std::vector<analysis_options::ClockPair> pairs{{"21:30", "03:10"}, {"04:00", "05:05"}};
  // The same conversion as the text, but as start and end pairs, the form that the line options
  // take.
  EXPECT_EQ(ua::clock_pairs(two, "Europe/Berlin"), pairs);
}

}  // namespace
