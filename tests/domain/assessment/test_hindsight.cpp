// The night retrospect over small catalogues: Orion's nebula from Munich on the night of
// 2025-02-04, when the modelled H-alpha window runs from about 18:36 to 21:56 UTC and O III
// never opens.

#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/sky/analysis_options.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using night::Interval;
using retrospect::LineRetrospect;
using retrospect::NightRetrospect;

constexpr const char* NIGHT = "2025-02-04";

// Intervals and timeline marks are in milliseconds since the epoch, while the parser gives
// microseconds. The parse result is used unchecked, so the literal must be a valid time.
int64_t ms(const char* iso) { return parse_iso(iso)->epoch_us / 1000; }

// A stored window verdict holding one entry per (line, usable, sky source).
Json window_detail(std::initializer_list<std::tuple<const char*, bool, const char*>> lines) {
  Json entries = Json::array();
  for (const auto& [line, usable, source] : lines) {
    // Coverage follows from the usable flag. The 200 window minutes are a fixed figure that a
    // later test reads back from the timeline, not the window computed for the night.
    entries.push_back(Json{{"line", line}, {"coverage", usable ? 1.0 : 0.0}, {"usable", usable},
                           {"sky_source", source}, {"window_minutes", 200.0}});
  }
  return Json{{"model", "talix_window"}, {"filter", "Duo"}, {"lines", entries}};
}

// Describes two filters: Duo, which gives the lines Ha and OIII, and Ha, which gives one. Tests
// that need a filter without a description use another name, so adding one here could change what
// they check.
class Retrospect : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    backyard_ = site("Backyard", 21.3);
    describe_duo("Duo");
    describe("Ha", "narrowband", Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
  }
  // Each call makes its own project and block for the same night and site, so several cases in one
  // test do not share lights. Without a config the default options apply.
  int64_t night_block(std::optional<Json> config = std::nullopt) {
    const int64_t project_id = project({.name = "M 42"});
    return block({.project_id = project_id, .session_date = std::string(NIGHT), .site_id = backyard_,
                  .analysis_config = std::move(config)});
  }
  // EXPECT_TRUE records a failure without stopping, so an empty result must not be dereferenced;
  // an empty retrospect is returned and the test carries on.
  NightRetrospect of(int64_t block_id) {
    std::optional<NightRetrospect> r = retrospect::retrospect(db(), block_id);
    EXPECT_TRUE(r.has_value());
    return r ? *r : NightRetrospect{};
  }
  // Returns a reference into r, so r must outlive it. A missing line throws, which fails the test,
  // since there is no line to return.
  static const LineRetrospect& line_of(const NightRetrospect& r, const std::string& filter, const std::string& key) {
    for (const LineRetrospect& l : r.lines) {
      if (l.filter_name == filter && l.line == key) return l;
    }
    throw std::runtime_error("no line " + filter + " / " + key);
  }
  int64_t backyard_ = 0;
};

// No verdict is stored here, so what is filled in comes from the sky model, the options and the
// shutter times, while figures drawn from verdicts stay at zero.
TEST_F(Retrospect, NightWithoutAssessmentIsPendingWithWindowsFilled) {
  const int64_t b = night_block();
  light(b, "2025-02-04T19:00:00+00:00", 300, "Duo");
  light(b, "2025-02-04T19:05:00+00:00", 300, "Duo");

  const NightRetrospect r = of(b);

  EXPECT_TRUE(r.computed());
  EXPECT_EQ(r.analysis_state(), "pending");
  EXPECT_EQ(r.pending_frames(), 2);
  EXPECT_EQ(r.night, NIGHT);
  EXPECT_EQ(r.project_name, "M 42");
  EXPECT_EQ(r.site_name, "Backyard");
  EXPECT_EQ(r.timezone, "Europe/Berlin");
  EXPECT_EQ(r.skipped, std::nullopt);
  EXPECT_EQ(r.analysis_profile, "Night profile");
  EXPECT_EQ(r.analysis_aggregate, "any_line");
  EXPECT_EQ(r.analysis_min_coverage, 1.0);
  EXPECT_EQ(r.light_frames, 2);
  EXPECT_EQ(r.exposure_seconds, 600.0);
  EXPECT_EQ(r.filters(), std::vector<std::string>{"Duo"});
  ASSERT_EQ(r.lines.size(), 2U);

  const LineRetrospect& ha = r.lines[0];
  EXPECT_EQ(ha.line, "Ha");
  EXPECT_EQ(ha.label(), "Ha");
  EXPECT_EQ(ha.bandwidth_nm, 7.0);
  // 18:36 to 21:56 is 200 minutes, and the bracket leaves 5 either way, so small shifts in the
  // model still pass.
  EXPECT_GT(ha.window_minutes, 195.0);
  EXPECT_LT(ha.window_minutes, 205.0);
  EXPECT_EQ(ha.window, ha.model_window);  // default options, and the target stands high all along
  // Both lights lie wholly inside the window and touch each other.
  EXPECT_EQ(ha.exposed, (std::vector<Interval>{{ms("2025-02-04T19:00:00+00:00"), ms("2025-02-04T19:10:00+00:00")}}));
  EXPECT_EQ(ha.exposed_minutes, 10.0);
  EXPECT_EQ(ha.inside_minutes, 10.0);
  EXPECT_NEAR(ha.caught_fraction(), 10.0 / ha.window_minutes, 1e-12);
  const LineRetrospect& oiii = r.lines[1];
  EXPECT_EQ(oiii.line, "OIII");
  EXPECT_EQ(oiii.window_minutes, 0.0);
  EXPECT_EQ(oiii.inside_minutes, 0.0);
  // A window of zero length gives a fraction of 0, not a division by zero.
  EXPECT_EQ(oiii.caught_fraction(), 0.0);
  for (const LineRetrospect& l : r.lines) {
    SCOPED_TRACE(l.line);
    EXPECT_EQ(l.filter_name, "Duo");
    EXPECT_EQ(l.sky_source, "none");
    // frames counts lights with a verdict for the line, captured_frames the lights shot through
    // the filter. With nothing judged they are 0 and 2.
    EXPECT_EQ(l.frames, 0);
    EXPECT_EQ(l.captured_frames, 2);
    EXPECT_EQ(l.usable_fraction(), 0.0);
    EXPECT_TRUE(l.active);
    EXPECT_EQ(l.window_mode, "model");
  }
  ASSERT_EQ(r.frames.size(), 2U);
  EXPECT_EQ(r.frames[0].status, "pending");
  EXPECT_FALSE(r.frames[0].assessed());
  EXPECT_EQ(r.frames[0].source, std::nullopt);
  EXPECT_TRUE(r.frames[0].line_verdicts.empty());
}

TEST_F(Retrospect, ExposedIntervalsJoinOnlyWhatTouches) {
  const struct {
    const char* name;
    std::vector<Interval> shutters;
    std::vector<Interval> joined;
  } cases[] = {
      {"a 1 s gap stays a gap", {{0, 300'000}, {301'000, 601'000}}, {{0, 300'000}, {301'000, 601'000}}},
      {"touching subframes join", {{300'000, 600'000}, {0, 300'000}}, {{0, 600'000}}},
      {"an overlap joins to the union", {{0, 300'000}, {100'000, 200'000}, {250'000, 400'000}}, {{0, 400'000}}},
      {"nothing", {}, {}},
  };
  // Input need not be sorted: the second case gives the later shutter first. Times are in
  // milliseconds, so 300'000 to 301'000 is a 1 s gap and stays open, while an end equal to the
  // next start joins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retrospect::join_exposures(c.shutters), c.joined);
  }

  // Through a whole night: the gap survives, a light without capture time is counted but not drawn.
  const int64_t b = night_block();
  const int64_t first = light(b, "2025-02-04T19:00:00+00:00", 300, "Ha");
  // The first light ends at 19:05:00 and this one starts a second later, so two intervals remain,
  // whose lengths add up to 10 minutes.
  const int64_t second = light(b, "2025-02-04T19:05:01+00:00", 300, "Ha");
  // Without a capture time this light still adds to the frame count and the exposure sum, 3 x 300
  // = 900 s.
  frame({.session_id = b, .frame_type = "light", .exposure_seconds = 300.0, .filter = "Ha"});
  const NightRetrospect r = of(b);
  ASSERT_EQ(r.lines.size(), 1U);
  EXPECT_EQ(r.lines[0].exposed.size(), 2U);
  EXPECT_NEAR(r.lines[0].exposed_minutes, 10.0, 1e-9);
  EXPECT_EQ(r.lines[0].captured_frames, 3);
  EXPECT_EQ(r.light_frames, 3);
  EXPECT_EQ(r.exposure_seconds, 900.0);
  std::vector<int64_t> on_timeline;
  for (const auto& f : r.frames) on_timeline.push_back(f.frame_id);
  EXPECT_EQ(on_timeline, (std::vector<int64_t>{first, second}));
}

// Each block lacks one thing the window needs. The result then names the reason in skipped and
// leaves lines, sky, target and profile empty, yet lights with a readable time still reach the
// timeline.
TEST_F(Retrospect, UnresolvedNightsKeepTheirTimeline) {
  const int64_t no_site = block({.session_date = std::string(NIGHT)});
  light(no_site, "2025-02-04T19:00:00+00:00", 300, "Ha");
  const int64_t no_night = block({.site_id = backyard_});
  // With no session date and a capture time that cannot be parsed, there is nothing to take the
  // night from, and the light cannot be placed on the timeline.
  light(no_night, "not a time", 300, "Ha");
  const int64_t no_pointing = block({.session_date = std::string(NIGHT), .site_id = backyard_});
  // Stored without right ascension and declination, so the night has no target position to compute
  // with.
  frame({.session_id = no_pointing, .captured_at = "2025-02-04T19:00:00+00:00", .frame_type = "light",
         .exposure_seconds = 300.0, .filter = "Ha"});
  const int64_t empty = block({.session_date = std::string(NIGHT), .site_id = backyard_});
  // A dark is not a light, so the block counts as empty. The reason is then "no timestamp" and the
  // site name stays unset, although the block has a site.
  frame({.session_id = empty, .captured_at = "2025-02-04T19:00:00+00:00", .frame_type = "dark"});

  const struct {
    const char* name;
    int64_t block_id;
    const char* skipped;
    std::optional<std::string> site_name;
    std::optional<std::string> night;
    size_t timeline;
    std::string_view state;
  } cases[] = {
      {"no site", no_site, "no observing site", std::nullopt, std::string(NIGHT), 1, "pending"},
      {"no night", no_night, "no night date", "Backyard", std::nullopt, 0, "pending"},
      {"no pointing", no_pointing, "no pointing", "Backyard", std::string(NIGHT), 1, "pending"},
      {"no lights", empty, "no timestamp", std::nullopt, std::string(NIGHT), 0, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NightRetrospect r = of(c.block_id);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(r.site_name, c.site_name);
    EXPECT_EQ(r.night, c.night);
    EXPECT_EQ(r.frames.size(), c.timeline);
    EXPECT_EQ(r.analysis_state(), c.state);
    EXPECT_FALSE(r.computed());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FALSE(r.sky.has_value());
    EXPECT_FALSE(r.target.has_value());
    EXPECT_EQ(r.analysis_profile, std::nullopt);
  }
  // An unknown block gives no result at all, unlike a known block whose night cannot be worked
  // out.
  EXPECT_EQ(retrospect::retrospect(db(), 9999), std::nullopt);
}

TEST_F(Retrospect, VerdictFiguresReadTheStoredVerdicts) {
  const int64_t b = night_block();
  const int64_t window_kept = light(b, "2025-02-04T19:00:00+00:00", 300, "Duo");
  const int64_t measured_out = light(b, "2025-02-04T19:05:00+00:00", 300, "Duo");
  const int64_t hand_excluded = light(b, "2025-02-04T19:10:00+00:00", 120, "Duo");
  const int64_t hand_never_judged = light(b, "2025-02-04T19:15:00+00:00", 60, "Duo");
  const int64_t unjudged = light(b, "2025-02-04T19:20:00+00:00", 300, "Duo");
  set_verdict(window_kept, "included", "talix_window", "window", window_detail({{"Ha", true, "modelled"},
                                                                               {"OIII", false, "modelled"}}));
  set_verdict(measured_out, "excluded", "talix_window", "window", window_detail({{"Ha", false, "measured"},
                                                                                {"OIII", false, "measured"}}));
  // The window's entry still calls Ha usable; the hand verdict beside it must win when usable
  // frames are picked.
  Json hand = window_detail({{"Ha", true, "modelled"}, {"OIII", false, "modelled"}});
  hand["manual"] = Json{{"status", "excluded"}};
  set_verdict(hand_excluded, "excluded", "manual", "decided by hand: excluded", hand);
  // This record holds a hand verdict and no lines, so the light counts as assessed and ready for
  // stacking but adds nothing to the Ha verdict figures. Its 60 s and the 300 s kept by the window
  // make the 360 below.
  set_verdict(hand_never_judged, "included", "manual", "decided by hand: included",
              Json{{"manual", Json{{"status", "included"}}}});

  const NightRetrospect r = of(b);

  EXPECT_EQ(r.analysis_state(), "partial");
  EXPECT_EQ(r.assessed_frames, 4);
  EXPECT_EQ(r.pending_frames(), 1);
  EXPECT_EQ(r.stacking_ready_frames, 2);  // kept by the window, and kept by hand without a line
  EXPECT_EQ(r.stacking_ready_seconds, 360.0);

  const LineRetrospect& ha = line_of(r, "Duo", "Ha");
  EXPECT_EQ(ha.frame_ids, (std::vector<int64_t>{window_kept, measured_out, hand_excluded}));
  EXPECT_EQ(ha.usable_frame_ids, std::vector<int64_t>{window_kept});  // the hand "excluded" wins over usable
  EXPECT_EQ(ha.frames, 3);
  EXPECT_EQ(ha.usable_frames, 1);
  // 300 + 300 + 120 = 720 s for the three lights with an Ha entry. The other two lights raise
  // captured_frames to 5 but not this sum.
  EXPECT_EQ(ha.seconds_total, 720.0);
  EXPECT_EQ(ha.seconds_usable, 300.0);
  EXPECT_DOUBLE_EQ(ha.usable_fraction(), 300.0 / 720.0);
  EXPECT_EQ(ha.sky_source, "mixed");
  EXPECT_EQ(ha.captured_frames, 5);

  const auto& timeline = r.frames;
  ASSERT_EQ(timeline.size(), 5U);
  EXPECT_EQ(timeline[1].frame_id, measured_out);
  EXPECT_EQ(timeline[1].status, "excluded");
  EXPECT_EQ(timeline[1].source, "talix_window");
  EXPECT_EQ(timeline[1].reason, "window");
  ASSERT_TRUE(timeline[1].verdict_for("OIII").has_value());
  EXPECT_EQ(timeline[1].verdict_for("OIII")->sky_source, "measured");
  EXPECT_EQ(timeline[1].verdict_for("OIII")->window_minutes, 200.0);
  EXPECT_EQ(timeline[3].frame_id, hand_never_judged);
  EXPECT_TRUE(timeline[3].assessed());
  EXPECT_TRUE(timeline[3].line_verdicts.empty());
  EXPECT_EQ(timeline[4].frame_id, unjudged);
  EXPECT_EQ(timeline[4].status, "pending");
  EXPECT_EQ(timeline[1].verdict_for("SII"), std::nullopt);

  const auto selection = retrospect::stacking_selection(r, "Duo", "Ha");
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ(selection->session_id, b);
  EXPECT_EQ(selection->frame_ids, std::vector<int64_t>{window_kept});
  EXPECT_EQ(retrospect::stacking_selection(r, "Duo", "SII"), std::nullopt);
  // The Ha filter is described, but no light was shot through it, so the night has no such line to
  // select.
  EXPECT_EQ(retrospect::stacking_selection(r, "Ha", "Ha"), std::nullopt);
}

TEST_F(Retrospect, LineSourceNamesWhereItsVerdictsCameFrom) {
  const Json hand_ha = [] {
    Json d = window_detail({{"Ha", true, "modelled"}});
    d["manual"] = Json{{"status", "included"}};
    return d;
  }();
  const Json unnamed = Json{{"lines", Json::array({Json{{"line", "Ha"}, {"usable", true}}})}};
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::optional<Json>>> verdicts;  // (source, detail) per light
    const char* sky_source;
  } cases[] = {
      {"nothing judged", {{"auto", std::nullopt}}, "none"},
      {"modelled", {{"talix_window", window_detail({{"Ha", true, "modelled"}})}}, "modelled"},
      {"measured", {{"talix_window", window_detail({{"Ha", true, "measured"}})}}, "measured"},
      {"an entry without a source is modelled", {{"talix_window", unnamed}}, "modelled"},
      {"by hand", {{"manual", hand_ha}}, "manual"},
      {"by hand and by the window", {{"manual", hand_ha}, {"talix_window", unnamed}}, "mixed"},
      {"measured and modelled",
       {{"talix_window", window_detail({{"Ha", true, "measured"}})}, {"talix_window", unnamed}},
       "mixed"},
  };
  // The line takes the source of its verdicts when they agree and "mixed" otherwise. A hand
  // verdict counts as "manual" whatever sky source its window entry names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t b = night_block();
    for (const auto& [source, detail] : c.verdicts) {
      set_verdict(light(b, "2025-02-04T19:00:00+00:00", 300, "Ha"), "included", source, std::nullopt, detail);
    }
    // The retrospect is a temporary that lives to the end of this statement, long enough for the
    // reference line_of returns.
    EXPECT_EQ(line_of(of(b), "Ha", "Ha").sky_source, c.sky_source);
  }
}

TEST_F(Retrospect, StoredDetailsOfTheWrongShapeCountAsAbsent) {
  const int64_t b = night_block();
  const int64_t text = light(b, "2025-02-04T19:00:00+00:00", 300, "Ha");
  const int64_t odd_lines = light(b, "2025-02-04T19:05:00+00:00", 300, "Ha");
  const int64_t odd_entry = light(b, "2025-02-04T19:10:00+00:00", 300, "Ha");
  set_verdict(text, "included", "talix_window", std::nullopt, Json("not a record"));
  set_verdict(odd_lines, "included", "talix_window", std::nullopt, Json{{"lines", "Ha"}});
  set_verdict(odd_entry, "included", "talix_window", std::nullopt,
              Json{{"lines", Json::array({"Ha", Json{{"line", "Ha"}, {"usable", "yes"}, {"coverage", "all"}},
                                          Json{{"line", 7}}, Json{{"line", "Ha"}, {"usable", true}}})}});
  // Broken text has to be written by SQL, because set_verdict takes a Json value. It replaces the
  // string record stored above.
  db().exec("UPDATE frame SET analysis_detail = '{broken' WHERE id = ?", {text});

  const NightRetrospect r = of(b);

  // The frame with broken text counts as pending although its source is the window. The one whose
  // "lines" is a string counts as assessed but has no line entries.
  EXPECT_EQ(r.assessed_frames, 2);
  const LineRetrospect& ha = line_of(r, "Ha", "Ha");
  EXPECT_EQ(ha.frame_ids, std::vector<int64_t>{odd_entry});  // counted once, by its first entry
  EXPECT_EQ(ha.usable_frames, 0);
  EXPECT_EQ(ha.sky_source, "modelled");
  const auto& verdicts = r.frames[2].line_verdicts;
  ASSERT_EQ(verdicts.size(), 2U);
  // Wrong types and missing keys fall back to false, zero and "none". The line figures above still
  // count the absent source as "modelled".
  EXPECT_EQ(verdicts[0], (retrospect::FrameLineRetrospect{"Ha", false, 0.0, 0.0, "none"}));
  EXPECT_EQ(verdicts[1].usable, true);
  EXPECT_EQ(r.frames[0].status, "pending");
}

TEST_F(Retrospect, AnAssessedNightIsCompleteAndAgreesWithItsVerdicts) {
  const int64_t b = night_block();
  const int64_t inside = light(b, "2025-02-04T19:00:00+00:00", 300, "Duo");
  const int64_t late = light(b, "2025-02-04T23:00:00+00:00", 300, "Duo");
  // Verdicts are stored by assess and read back by the retrospect, so this call must come first;
  // without it both lights would be pending.
  assessment::assess(db(), std::vector<int64_t>{b});

  const NightRetrospect r = of(b);

  EXPECT_EQ(r.analysis_state(), "complete");
  const LineRetrospect& ha = line_of(r, "Duo", "Ha");
  EXPECT_EQ(ha.frame_ids, (std::vector<int64_t>{inside, late}));
  EXPECT_EQ(ha.usable_frame_ids, std::vector<int64_t>{inside});
  EXPECT_EQ(ha.sky_source, "modelled");
  EXPECT_EQ(ha.inside_minutes, 5.0);
  EXPECT_EQ(line_of(r, "Duo", "OIII").usable_frames, 0);
  // The light at 19:00 lies inside the Ha window, and under the default "any_line" that is enough
  // although OIII is unusable. The one at 23:00 starts after the window closes at about 21:56.
  EXPECT_EQ(r.stacking_ready_frames, 1);
  ASSERT_EQ(r.frames.size(), 2U);
  EXPECT_EQ(r.frames[0].status, "included");
  EXPECT_EQ(r.frames[0].verdict_for("Ha")->coverage, 1.0);
  EXPECT_EQ(r.frames[1].status, "excluded");
}

TEST_F(Retrospect, NightOptionsShapeTheWindowButNotTheFigures) {
  using analysis_options::LineOption;
  // Ha gets a window by the site's local clock and OIII is switched off. Aggregate and minimum
  // coverage differ from the defaults "any_line" and 1.0, so falling back to those would show.
  const analysis_options::NightAnalysisOptions options(
      "Clock night", "all_lines", 0.5,
      {{"Ha", LineOption(true, "manual", {{"19:00", "20:00"}})}, {"OIII", LineOption(false)}});
  const int64_t b = night_block(options.as_record());
  // 17:30 UTC is 18:30 in Berlin, half an hour before the manual window opens, so no minute falls
  // inside.
  light(b, "2025-02-04T17:30:00+00:00", 300, "Duo");

  const NightRetrospect r = of(b);

  EXPECT_EQ(r.analysis_profile, "Clock night");
  EXPECT_EQ(r.analysis_aggregate, "all_lines");
  EXPECT_EQ(r.analysis_min_coverage, 0.5);
  const LineRetrospect& ha = line_of(r, "Duo", "Ha");
  EXPECT_EQ(ha.window_mode, "manual");
  EXPECT_EQ(ha.configured_intervals, (std::vector<analysis_options::ClockPair>{{"19:00", "20:00"}}));
  // Berlin's clock in winter is UTC + 1.
  EXPECT_EQ(ha.window, (std::vector<Interval>{{ms("2025-02-04T18:00:00+00:00"), ms("2025-02-04T19:00:00+00:00")}}));
  // The manual window stands beside the modelled one and does not overwrite it.
  EXPECT_NE(ha.model_window, ha.window);
  EXPECT_EQ(ha.inside_minutes, 0.0);
  const LineRetrospect& oiii = line_of(r, "Duo", "OIII");
  // A line switched off stays listed, with its captured frames and exposure.
  EXPECT_FALSE(oiii.active);
  EXPECT_EQ(oiii.captured_frames, 1);
  EXPECT_EQ(oiii.exposed_minutes, 5.0);
}

TEST_F(Retrospect, FiltersWithoutDescriptionGiveNoLine) {
  const int64_t mixed = night_block();
  light(mixed, "2025-02-04T19:00:00+00:00", 300, "Mystery");
  light(mixed, "2025-02-04T19:05:00+00:00", 300, "Duo");
  const NightRetrospect r = of(mixed);
  // The Mystery light gives no line but stays on the timeline, and skipped stays empty because the
  // Duo light still gives lines.
  EXPECT_EQ(r.lines.size(), 2U);
  EXPECT_EQ(r.filters(), std::vector<std::string>{"Duo"});
  EXPECT_EQ(r.skipped, std::nullopt);
  EXPECT_EQ(r.frames.size(), 2U);

  const int64_t undescribed = night_block();
  light(undescribed, "2025-02-04T19:00:00+00:00", 300, "Mystery");
  const NightRetrospect none = of(undescribed);
  // The night itself was resolved, so computed() is true even though no filter gives a line. On
  // nights without a site, date or pointing it is false.
  EXPECT_TRUE(none.computed());
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.skipped, "filter not described");

  // Lights without a filter are found under "-" when the nameless filter is described.
  describe("", "broadband", std::nullopt, 89.0);
  const int64_t nameless = night_block();
  // The coordinates are needed here, since a night without them ends as "no pointing".
  const int64_t f = frame({.session_id = nameless, .captured_at = "2025-02-04T19:00:00+00:00", .frame_type = "light",
                           .exposure_seconds = 300.0, .frame_ra_deg = 83.82, .frame_dec_deg = -5.39});
  set_verdict(f, "included", "talix_window", "window", Json{{"lines", Json::array({Json{{"line", "RGB"}, {"usable", true}}})}});
  const NightRetrospect plain = of(nameless);
  ASSERT_EQ(plain.lines.size(), 1U);
  EXPECT_EQ(plain.lines[0].filter_name, "-");
  EXPECT_EQ(plain.lines[0].line, "RGB");
  // The dash names the line and is what a selection must ask for; the frame itself keeps an empty
  // filter name.
  EXPECT_EQ(plain.frames[0].filter_name, std::nullopt);
  EXPECT_EQ(retrospect::stacking_selection(plain, "-", "RGB")->frame_ids, std::vector<int64_t>{f});
}

TEST_F(Retrospect, TimelineCarriesCaptureFactsAndPixelQuality) {
  const int64_t b = night_block();
  // Stored first but captured last, so the timeline must sort by start time. It has no file_name,
  // and the relative path stands in for it.
  const int64_t later = frame({.session_id = b, .relative_path = "night/later.fits", .captured_at = "2025-02-04T19:10:00",
                               .frame_type = "light", .exposure_seconds = 300.0, .filter = "Ha", .gain = 100.0,
                               .ccd_temp_c = -10.0, .frame_ra_deg = 83.82, .frame_dec_deg = -5.39,
                               .quality = Json{{"background", 1000.0}, {"noise", 12.0}, {"clipped_fraction", 0.001}}});
  const int64_t earlier = frame({.session_id = b, .file_name = "earlier.fits", .captured_at = "2025-02-04T19:00:00+00:00",
                                 .frame_type = "light", .filter = "Ha", .frame_ra_deg = 83.82, .frame_dec_deg = -5.39});
  // Starts together with the light stored before it; the tie leaves them in the order of storing.
  const int64_t same_start = light(b, "2025-02-04T19:00:00+00:00", 60, "Ha");
  frame({.session_id = b, .captured_at = "2025-02-04T19:20:00+00:00", .frame_type = "light", .filter = "Ha",
         .processing_origin = "integrated"});
  frame({.session_id = b, .captured_at = "2025-02-04T19:20:00+00:00", .frame_type = "light", .filter = "Ha",
         .capture_purpose = "auxiliary"});

  const NightRetrospect r = of(b);

  // Of five frames typed as light, the integrated one and the auxiliary one are left out.
  EXPECT_EQ(r.light_frames, 3);
  ASSERT_EQ(r.frames.size(), 3U);
  EXPECT_EQ(r.frames[0].frame_id, earlier);
  EXPECT_EQ(r.frames[1].frame_id, same_start);
  EXPECT_EQ(r.frames[2].frame_id, later);
  const retrospect::FrameRetrospect& e = r.frames[0];
  EXPECT_EQ(e.file_name, "earlier.fits");
  // A missing exposure counts as 0 s, so start and end coincide.
  EXPECT_EQ(e.exposure_seconds, 0.0);
  EXPECT_EQ(e.start_ms, e.end_ms);
  EXPECT_EQ(e.background, std::nullopt);
  // Without pixel measurements the outlier flag is empty, not false.
  EXPECT_EQ(e.quality_outlier, std::nullopt);
  const retrospect::FrameRetrospect& l = r.frames[2];
  EXPECT_EQ(l.file_name, "night/later.fits");
  EXPECT_EQ(l.captured_at, "2025-02-04T19:10:00");  // a time without offset is UTC
  EXPECT_EQ(l.start_ms, ms("2025-02-04T19:10:00+00:00"));
  EXPECT_EQ(l.end_ms, ms("2025-02-04T19:15:00+00:00"));
  EXPECT_EQ(l.filter_name, "Ha");
  EXPECT_EQ(l.gain, 100.0);
  EXPECT_EQ(l.temperature_c, -10.0);
  EXPECT_EQ(l.background, 1000.0);
  EXPECT_EQ(l.noise, 12.0);
  EXPECT_EQ(l.clipped_fraction, 0.001);
  // This is the one light with measurements, so its background equals the session median and its
  // deviation is 0.
  EXPECT_EQ(l.background_z, 0.0);
  EXPECT_EQ(l.quality_outlier, false);
  EXPECT_EQ(l.quality_reference, "session median");
}

}  // namespace
}  // namespace corvane::test
