// The night review panel over hand-built retrospects: status, metrics, window cards, source
// words, provenance, the subframe detail, the running state and the two requests.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "domain/text/quantities.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/planning_support.hpp"

namespace corvane::test {
namespace {

using namespace ui::planning;
using night::Interval;
using retrospect::FrameRetrospect;
using retrospect::LineRetrospect;
using retrospect::NightRetrospect;

// Expected wording while no subframe has a verdict, shared by the text test and the panel test. It
// replaces the sky and model sentences instead of preceding them.
const QString PENDING_PROVENANCE = QStringLiteral(
    "No quality verdicts are stored yet. The coloured bars show modelled windows and the white track shows captured "
    "subframes. This view never moves files.");

// A Duo line of the Munich night with `captured` lights, `judged` of them with a verdict for the
// line and `usable` of those kept, 300 s each.
LineRetrospect duo_line(const std::string& key, int64_t captured, int64_t judged, int64_t usable) {
  // Exposed minutes follow the captured lights, but both second counts follow the judged ones: 8
  // captured, 5 judged and 5 usable give 40 minutes exposed and 1500 s judged. All exposure lies
  // inside the window, and without verdicts there is no sky source. A key other than Ha gets the
  // OIII window.
  const ModelledNight& m = munich_night();
  LineRetrospect l;
  l.filter_name = "Duo";
  l.line = key;
  l.bandwidth_nm = 7.0;
  l.window = key == "Ha" ? m.ha : m.oiii;
  l.model_window = l.window;
  l.window_minutes = night::duration_minutes(l.window);
  l.captured_frames = captured;
  l.frames = judged;
  l.usable_frames = usable;
  l.seconds_total = 300.0 * static_cast<double>(judged);
  l.seconds_usable = 300.0 * static_cast<double>(usable);
  l.exposed_minutes = 5.0 * static_cast<double>(captured);
  l.inside_minutes = l.exposed_minutes;
  l.sky_source = judged > 0 ? "modelled" : "none";
  return l;
}

// The Munich night with `lights` Duo lights from 21:00 UTC, the first `judged` of them assessed
// (kept in Ha, excluded in OIII).
NightRetrospect munich(int64_t lights, int64_t judged) {
  // `judged` must not exceed `lights`, because the totals take it as given while the loop makes at
  // most `lights` frames. Ids run from 100 and starts are 5 minutes apart. As each judged frame is
  // kept in Ha, it also counts as ready for stacking, although OIII excludes it.
  const ModelledNight& m = munich_night();
  NightRetrospect r;
  r.session_id = 42;
  r.night = "2025-09-20";
  r.project_name = "NGC 7000";
  r.site_name = "Munich";
  r.timezone = "Europe/Berlin";
  r.computed_night = m.night;
  r.target = m.target;
  r.sky = m.sky;
  r.lines = {duo_line("Ha", lights, judged, judged), duo_line("OIII", lights, judged, 0)};
  const int64_t start = ms("2025-09-20T21:00:00+00:00");
  for (int64_t i = 0; i < lights; ++i) {
    const std::string name = "light_" + std::to_string(i + 1) + ".fits";
    r.frames.push_back(i < judged ? subframe(100 + i, name, start + i * 300'000, 300.0, "Duo",
                                             {{"Ha", true}, {"OIII", false}})
                                  : subframe(100 + i, name, start + i * 300'000, 300.0, "Duo"));
  }
  r.light_frames = lights;
  r.exposure_seconds = 300.0 * static_cast<double>(lights);
  r.assessed_frames = judged;
  r.stacking_ready_frames = judged;
  r.stacking_ready_seconds = 300.0 * static_cast<double>(judged);
  return r;
}

// The Munich night with two lights of filters nobody has described: modelled, but without lines.
NightRetrospect undescribed() {
  // The two frames end up with the filters Duo and OIII, so the status has two names to list. The
  // computed night stays, which separates this case from a night that cannot be modelled.
  NightRetrospect r = munich(2, 0);
  r.lines.clear();
  r.skipped = "filter not described";
  r.frames[1].filter_name = "OIII";
  return r;
}

// `night` with the filters of its frames replaced, in frame order.
NightRetrospect with_filters(NightRetrospect night, std::initializer_list<const char*> filters) {
  // The night is taken by value, so the caller's copy is untouched. Fewer filters than frames
  // leave the rest as they were; more make at() throw std::out_of_range.
  std::size_t i = 0;
  for (const char* filter : filters) night.frames.at(i++).filter_name = filter;
  return night;
}

// Without a computed night, lines or frames. An empty `skipped` leads to the general wording about
// missing inputs.
NightRetrospect not_modelled(std::optional<std::string> skipped) {
  NightRetrospect r;
  r.session_id = 9;
  r.night = "2025-09-20";
  r.skipped = std::move(skipped);
  return r;
}

// The texts of the metric strip's values, in order.
QStringList metric_values(const NightReviewPanel& panel) {
  // The strip holds captions and values as labels alike; the captions are told apart by their
  // object name, and whatever else is a label counts as a value.
  QStringList out;
  for (const QLabel* label : panel.metrics()->findChildren<QLabel*>()) {
    if (label->objectName() != QLatin1String("metricLabel")) out << label->text();
  }
  return out;
}

// Gives null when the card has no label of that name, and the callers dereference the result
// directly.
QLabel* card_label(QFrame* card, const char* name) { return card->findChild<QLabel*>(QLatin1String(name)); }

// GoogleTest builds a new fixture for each test, so panel_ starts in its cleared state every time
// and nothing carries over between tests.
class ReviewTest : public KitTest {
 protected:
  NightReviewPanel panel_;
};

// A missing model outranks missing lights: the unmodelled night has neither and is unavailable,
// not empty. Undescribed filters decide the status when all waiting subframes lack a described
// filter. With one waiting Duo frame beside the SII one, assessing can still make progress, so the
// night is partial, at 2 of 4.
TEST(ReviewTexts, StatusFollowsTheAnalysisState) {
  const struct {
    const char* name;
    NightRetrospect night;
    ReviewStatus status;
    QString tone;
  } cases[] = {
      {"pending", munich(2, 0),
       {"pending", "Analysis pending", "2 captured subframes have no TALIX verdict yet.", "Assess night", true},
       "warning"},
      {"partial", munich(8, 5),
       {"partial", "Analysis incomplete", "5 of 8 subframes have a stored verdict.", "Complete analysis", true},
       "warning"},
      {"complete", munich(8, 8),
       {"complete", "Analysis complete", "All 8 captured subframes have a stored verdict.", "Assess again", true},
       "good"},
      {"filters not described", undescribed(),
       {"undescribed", "Filters not described",
        "TALIX judges each subframe by the pass bands of its filter. The subframes still waiting were taken through "
        "filters that are not described yet (Duo, OIII). Describe them on the Equipment page, then assess the night.",
        "Describe filters…", true},
       "warning"},
      {"only the undescribed filter's subframes wait", with_filters(munich(4, 2), {"Duo", "Duo", "SII", "SII"}),
       {"undescribed", "Filters not described",
        "TALIX judges each subframe by the pass bands of its filter. The subframes still waiting were taken through "
        "filters that are not described yet (SII). Describe them on the Equipment page, then assess the night.",
        "Describe filters…", true},
       "warning"},
      {"a described filter's subframe waits too", with_filters(munich(4, 2), {"Duo", "Duo", "SII", "Duo"}),
       {"partial", "Analysis incomplete", "2 of 4 subframes have a stored verdict.", "Complete analysis", true},
       "warning"},
      {"modelled without lights", munich(0, 0),
       {"empty", "No light frames", "There are no captured light frames to assess in this night.", {}, false},
       "muted"},
      {"not modelled", not_modelled("no timestamp"),
       {"unavailable", "Analysis unavailable", "Complete the missing night inputs before running TALIX.", {}, false},
       "danger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(review_status(c.night), c.status);
    EXPECT_EQ(status_tone(c.status.state), c.tone);
  }
  // The running state is not derived from a night, so it is checked apart from the table. A state
  // without a tone of its own falls back to muted.
  EXPECT_EQ(status_tone(running_status().state), QStringLiteral("accent"));
  EXPECT_EQ(status_tone(QStringLiteral("anything")), QStringLiteral("muted"));
  EXPECT_EQ(verdict_tone(QStringLiteral("pending")), QStringLiteral("warning"));
  EXPECT_EQ(verdict_tone(QStringLiteral("included")), QStringLiteral("good"));
  EXPECT_EQ(verdict_tone(QStringLiteral("excluded")), QStringLiteral("danger"));
}

TEST(ReviewTexts, TitleDetailAndMetrics) {
  NightRetrospect r = munich(8, 5);
  EXPECT_EQ(review_title(r), QStringLiteral("NGC 7000 · 2025-09-20"));
  EXPECT_EQ(review_detail(r), QStringLiteral("Munich · windows and subframes share the same time axis"));
  r.analysis_profile = "Moon-safe";
  r.site_name.reset();
  EXPECT_EQ(review_detail(r),
            QStringLiteral("Unknown site · windows and subframes share the same time axis · profile Moon-safe"));
  r.project_name.reset();
  r.night.reset();
  EXPECT_EQ(review_title(r), QStringLiteral("Unassigned target"));
  EXPECT_EQ(review_detail(not_modelled(std::nullopt)), QStringLiteral("This night cannot be modelled: missing inputs."));

  // format_duration is given seconds here, hence the minutes times 60. The length comes from the
  // same modelled night that munich() copies, so the expectation follows the model.
  const QString night = QString::fromStdString(quantities::format_duration(munich_night().night.night_minutes * 60));
  const struct {
    // Captured time counts all lights, 8 × 300 s = 40 min, while the stacking value counts the
    // kept ones, 5 × 300 s = 25 min, marked preliminary as long as some wait. Without a model,
    // unjudged lights show a dash, since no analysis can follow; verdicts already stored are still
    // reported.
    const char* name;
    NightRetrospect night;
    QStringList values;
  } cases[] = {
      {"pending", munich(2, 0), {night, "10 min", "Pending", "Available after analysis"}},
      {"partial", munich(8, 5), {night, "40 min", "5 of 8 subs", "5 subs · 25 min · preliminary"}},
      {"complete", munich(12, 12), {night, "1 h 00 min", "12 of 12 subs", "12 subs · 1 h 00 min"}},
      {"empty", munich(0, 0), {night, "0 min", "–", "–"}},
      {"not modelled", not_modelled("no timestamp"), {"0 min", "0 min", "–", "–"}},
      {"not modelled with lights", [] {
         NightRetrospect r = munich(2, 0);
         r.computed_night.reset();
         return r;
       }(), {"0 min", "10 min", "–", "–"}},
      {"not modelled with verdicts", [] {
         NightRetrospect r = munich(8, 5);
         r.computed_night.reset();
         return r;
       }(), {"0 min", "40 min", "5 of 8 subs", "5 subs · 25 min · preliminary"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList values;
    QStringList names;
    for (const auto& [name, value] : review_metrics(c.night)) {
      names << name;
      values << value;
    }
    EXPECT_EQ(names, (QStringList{"Astronomical night", "Captured", "Assessed", "Ready for stacking"}));
    EXPECT_EQ(values, c.values);
  }
}

// An empty source, an absent one and "auto" all read as not assessed, so a missing origin is not
// presented as a verdict.
TEST(ReviewTexts, SourceWords) {
  const struct {
    std::optional<std::string> source;
    QString word;
  } cases[] = {
      {"measured", "measured sky"},        {"modelled", "modelled sky"},     {"manual", "manual decision"},
      {"talix_window", "automatic TALIX verdict"}, {"mixed", "mixed evidence"}, {"auto", "not assessed"},
      {"", "not assessed"},                {std::nullopt, "not assessed"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_word(c.source), c.word) << c.source.value_or("(none)");
}

// Spans are shown in the given zone and carry no date: 23:10 to 01:00 UTC becomes 01:10 to 03:00
// in Berlin, two hours ahead in September. An empty list gets words instead of an empty string.
TEST(ReviewTexts, WindowCards) {
  const QTimeZone berlin = display_zone("Europe/Berlin");
  const std::vector<Interval> two = {{ms("2025-09-20T19:40:00+00:00"), ms("2025-09-20T21:05:00+00:00")},
                                     {ms("2025-09-20T23:10:00+00:00"), ms("2025-09-21T01:00:00+00:00")}};
  EXPECT_EQ(window_span_text(two, berlin), QStringLiteral("21:40–23:05  ·  01:10–03:00"));
  EXPECT_EQ(window_span_text(two, display_zone(std::nullopt)), QStringLiteral("19:40–21:05  ·  23:10–01:00"));
  EXPECT_EQ(window_span_text({}, berlin), QStringLiteral("No suitable window"));

  const auto line = [](int64_t captured, int64_t judged, int64_t usable, double seconds_usable, double seconds_total) {
    LineRetrospect l = duo_line("Ha", captured, judged, usable);
    l.seconds_usable = seconds_usable;
    l.seconds_total = seconds_total;
    return l;
  };
  // Progress is the usable share of what was judged, with halves rounded to even: 1500 / 2400 is
  // 62.5% and gives 62, 2100 / 2400 is 87.5% and gives 88. Captured less judged, 12 − 9 = 3, are
  // pending and take the place of the sky words. Without any judged frame there is no progress at
  // all, which differs from 0%.
  const struct {
    const char* name;
    LineRetrospect line;
    std::optional<int> progress;
    QString verdict;
  } cases[] = {
      {"five of eight", line(8, 8, 5, 1500, 2400), 62, "5/8 suitable · modelled sky"},
      {"seven of eight", line(8, 8, 7, 2100, 2400), 88, "7/8 suitable · modelled sky"},
      {"some pending", line(12, 9, 7, 2100, 2700), 78, "7/9 suitable · 3 pending"},
      {"no verdicts", line(4, 0, 0, 0, 0), std::nullopt, "Analysis pending · 4 captured subs"},
      {"nothing captured", line(0, 0, 0, 0, 0), std::nullopt, "0/0 suitable · not assessed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCardText text = window_card_text(c.line, berlin);
    EXPECT_EQ(text.progress, c.progress);
    EXPECT_EQ(text.verdict, c.verdict);
    EXPECT_EQ(text.mode, QStringLiteral("TALIX"));
    EXPECT_EQ(text.band, QStringLiteral("Duo · 7 nm"));
  }
  EXPECT_EQ(window_card_text(line(8, 8, 5, 1500, 2400), berlin).progress_tooltip,
            QStringLiteral("5 of 8 assessed subframes suitable for this line"));

  // Inside is 30.5, shown as 30 by rounding to even; outside is taken from the unrounded values,
  // 42.4 − 30.5 = 11.9, shown as 12. The two figures can therefore differ from a subtraction of
  // the rounded ones.
  LineRetrospect odd = duo_line("OIII", 3, 3, 1);
  odd.bandwidth_nm = 6.5;
  odd.exposed_minutes = 42.4;
  odd.inside_minutes = 30.5;
  odd.window_mode = "restrict";
  WindowCardText text = window_card_text(odd, berlin);
  EXPECT_EQ(text.band, QStringLiteral("Duo · 6.5 nm"));
  EXPECT_EQ(text.comparison, QStringLiteral("30 min inside · 12 min outside"));
  EXPECT_EQ(text.mode, QStringLiteral("restricted"));
  odd.window_mode = "manual";
  EXPECT_EQ(window_card_text(odd, berlin).mode, QStringLiteral("manual"));
  odd.inside_minutes = 50.0;  // never a negative outside
  EXPECT_EQ(window_card_text(odd, berlin).comparison, QStringLiteral("50 min inside · 0 min outside"));
  // The window mode is still manual here, so the card shows that an inactive line outranks its
  // mode. Its verdict and progress are withheld although three frames were judged.
  odd.active = false;
  text = window_card_text(odd, berlin);
  EXPECT_EQ(text.mode, QStringLiteral("inactive"));
  EXPECT_EQ(text.verdict, QStringLiteral("Not classified in this profile"));
  EXPECT_EQ(text.progress, std::nullopt);
}

// Three forms: no verdicts give the pending text alone; a partial night puts the count of waiting
// subframes, 8 − 5 = 3, before the basis; a complete one starts with the basis. The notice about
// the model and its time zone follows in the last two.
TEST(ReviewTexts, ProvenanceNamesItsBasis) {
  EXPECT_EQ(provenance_text(munich(2, 0)), PENDING_PROVENANCE);
  const QString tail = u' ' + model_notice("Europe/Berlin") +
                       QStringLiteral(" Suitability stays stored per filter line, ready for a later explicit stacking "
                                      "file plan. This view never moves files.");
  EXPECT_EQ(provenance_text(munich(8, 8)), QStringLiteral("Stored verdicts use the modelled sky where available.") + tail);
  EXPECT_EQ(provenance_text(munich(8, 5)),
            QStringLiteral("The result is preliminary because 3 subframes are still pending. Stored verdicts use the "
                           "modelled sky where available.") +
                tail);
  for (const char* source : {"measured", "mixed"}) {
    NightRetrospect measured = munich(8, 8);
    measured.lines[1].sky_source = source;
    EXPECT_TRUE(provenance_text(measured).startsWith(QStringLiteral("Stored verdicts include measured sky values. ")))
        << source;
  }
  NightRetrospect no_zone = munich(8, 8);
  no_zone.timezone.reset();
  EXPECT_TRUE(provenance_text(no_zone).contains(model_notice(std::nullopt)));
}

// Frames are matched to lines by filter name, and the name "-" collects the frames without a
// filter. So both Duo lines get the same three frames and the RGB line gets frame 7 alone.
TEST(ReviewTexts, BandsCarryTheSubframesOfTheirFilter) {
  NightRetrospect r = munich(3, 2);
  r.frames.push_back(subframe(7, "bare.fits", ms("2025-09-20T23:00:00+00:00"), 60.0, std::nullopt));
  LineRetrospect bare = duo_line("RGB", 1, 0, 0);
  bare.filter_name = "-";
  bare.active = false;
  r.lines.push_back(bare);
  const std::vector<ChartBand> bands = review_bands(r);
  ASSERT_EQ(bands.size(), 3U);
  EXPECT_EQ(bands[0].key, QStringLiteral("Ha"));
  EXPECT_EQ(bands[0].label, QStringLiteral("Ha"));
  EXPECT_EQ(bands[0].frames.size(), 3U);
  EXPECT_EQ(bands[0].segments, r.lines[0].window);
  EXPECT_EQ(bands[0].model_segments, r.lines[0].model_window);
  EXPECT_EQ(bands[0].minutes, r.lines[0].window_minutes);
  // Exposure comes from the captured lights, 3 × 5 = 15 minutes; the usable and assessed minutes
  // come from the seconds of the two judged ones, 600 / 60 = 10.
  EXPECT_EQ(bands[0].exposed_minutes, 15.0);
  EXPECT_EQ(bands[0].usable_minutes, 10.0);
  EXPECT_EQ(bands[0].assessed_minutes, 10.0);
  // Judged with nothing usable is a real zero, not an absent value.
  EXPECT_EQ(bands[1].usable_minutes, 0.0);
  ASSERT_EQ(bands[2].frames.size(), 1U);
  EXPECT_EQ(bands[2].frames[0].frame_id, 7);
  EXPECT_FALSE(bands[2].active);
}

// Goes from a fully measured frame through an inactive line and a manual exclusion to a bare
// frame. The verdict has two levels: that of the clicked line first, then the frame's overall one,
// which is added when a verdict is stored. The state, which sets the tone in the panel, follows
// the line.
TEST(ReviewTexts, SubframeDetail) {
  NightRetrospect r = munich(2, 1);
  r.lines[1].active = false;
  FrameRetrospect f = r.frames[0];
  f.exposure_seconds = 300.0;
  f.gain = 100.0;
  f.temperature_c = -10.04;
  f.background = 0.01234;
  f.noise = 0.002;
  f.clipped_fraction = 0.0005;
  f.background_z = 1.26;
  f.reason = "window";
  FrameDetailText d = frame_detail_text(r, f, "Ha");
  EXPECT_EQ(d.title, QStringLiteral("light_1.fits"));
  // 21:00 UTC is 23:00 in Berlin in September. Figures are rounded for display, −10.04 to −10.0
  // and 1.26 to +1.3, and the clipped fraction 0.0005 becomes 0.050%.
  EXPECT_EQ(d.capture, QStringLiteral("23:00 · 300 s · Duo\nGain 100 · Sensor -10.0 °C"));
  EXPECT_EQ(d.quality, QStringLiteral("Background 0.01 · noise 0.00\nClipped 0.050% · deviation +1.3σ"));
  EXPECT_EQ(d.verdict, QStringLiteral("Ha: suitable · automatic TALIX verdict\noverall suitable"));
  EXPECT_EQ(d.reason, QStringLiteral("Reason: window"));
  EXPECT_EQ(d.state, QStringLiteral("included"));

  // An inactive line is not classified; a stored verdict of the frame still adds the overall one.
  d = frame_detail_text(r, r.frames[1], "OIII");
  EXPECT_EQ(d.verdict, QStringLiteral("OIII: not classified"));
  EXPECT_EQ(d.reason, QStringLiteral("Reason: This signal is inactive in the current night profile."));
  EXPECT_EQ(d.state, QStringLiteral("pending"));
  EXPECT_EQ(frame_detail_text(r, f, "OIII").verdict, QStringLiteral("OIII: not classified\noverall suitable"));

  // With the line active again, its stored OIII verdict counts, and the source changes the words
  // beside it. The deviation −0.04 rounds to zero but keeps its sign.
  r.lines[1].active = true;
  f.status = "excluded";
  f.source = "manual";
  f.reason.reset();
  f.background_z = -0.04;
  d = frame_detail_text(r, f, "OIII");
  EXPECT_EQ(d.verdict, QStringLiteral("OIII: excluded · manual decision\noverall excluded"));
  EXPECT_EQ(d.reason, QStringLiteral("Reason: No reason stored"));
  EXPECT_EQ(d.state, QStringLiteral("excluded"));
  EXPECT_TRUE(d.quality.endsWith(QStringLiteral("deviation -0.0σ")));

  // A frame without gain and temperature has no second capture line, and one without pixel values
  // gets a sentence in place of the figures. Its start is five minutes after the first frame's,
  // hence 23:05.
  FrameRetrospect bare = r.frames[1];
  bare.exposure_seconds = 2.5;
  bare.filter_name.reset();
  d = frame_detail_text(r, bare, "Ha");
  EXPECT_EQ(d.capture, QStringLiteral("23:05 · 2.5 s · Unknown filter"));
  EXPECT_EQ(d.quality,
            QStringLiteral("No pixel measurements stored. Image measurement is not available in this workflow."));
  EXPECT_EQ(d.verdict, QStringLiteral("Analysis pending"));
  EXPECT_EQ(d.reason, QStringLiteral("Reason: TALIX has not stored a verdict for this subframe yet."));
}

// A smaller magnitude is a brighter sky, so the excess is model less measured: 20.311 − 19.824 =
// 0.487 reads as 0.49 brighter. A negative excess is printed without its sign and reads as darker,
// 21.2 − 21.5 giving 0.30. Lines without sky frames say nothing, so the untouched night gives an
// empty text.
TEST(ReviewTexts, MeasuredSkyBesideTheModel) {
  NightRetrospect r = munich(4, 4);
  EXPECT_EQ(measured_sky_text(r), QString());
  r.lines[0].sky_frames = 3;
  r.lines[0].measured_mag = 19.824;
  r.lines[0].predicted_mag = 20.311;
  r.lines[0].excess_mag = 0.487;
  r.lines[1].sky_frames = 1;
  r.lines[1].measured_mag = 21.5;
  r.lines[1].predicted_mag = 21.2;
  r.lines[1].excess_mag = -0.3;
  r.sky_unmeasured_frames = 1;
  EXPECT_EQ(measured_sky_text(r, {QStringLiteral("filter not described")}),
            QStringLiteral("Ha (Duo): measured 19.82 · model 20.31 mag/arcsec² over 3 subframes · 0.49 mag brighter "
                           "than modelled\n"
                           "OIII (Duo): measured 21.50 · model 21.20 mag/arcsec² over 1 subframe · 0.30 mag darker "
                           "than modelled\n"
                           "1 measured subframe has no measured sky: filter not described"));

  FrameRetrospect f = r.frames[0];
  f.background = 812.0;
  f.noise = 3.0;
  f.sky_excess = 0.42;
  EXPECT_TRUE(frame_detail_text(r, f, "Ha").quality.endsWith(QStringLiteral("\nMeasured sky 0.42 mag brighter than modelled")));

  NightReviewPanel panel;
  // The reasons may arrive after the result: the text first ends without a colon, and
  // set_sky_reasons rewrites it for the night already shown.
  panel.set_result(r, 20.0);
  EXPECT_TRUE(panel.measured_sky()->isHidden() == false);
  EXPECT_TRUE(panel.measured_sky()->text().endsWith(QStringLiteral("1 measured subframe has no measured sky")));
  panel.set_sky_reasons({QStringLiteral("filter not described")});
  EXPECT_TRUE(panel.measured_sky()->text().endsWith(QStringLiteral(": filter not described")));
  panel.clear();
  EXPECT_TRUE(panel.measured_sky()->isHidden());
}

// The panel starts in the same state that clear() produces, apart from the hint a caller may pass.
// Without a night there is no session to name, so neither request goes out and the running state
// does not take hold.
TEST_F(ReviewTest, ClearedPanelInvitesAndIgnoresRequests) {
  EXPECT_EQ(panel_.title_label()->text(), QStringLiteral("Select an observing night"));
  EXPECT_EQ(panel_.detail_label()->text(), QStringLiteral("Modelled windows and actual subframes will be compared here."));
  // The panel is never shown in this test, so isVisible() would be false for any child.
  // isVisibleTo asks whether the child would appear once the panel does.
  EXPECT_FALSE(panel_.status_frame()->isVisibleTo(&panel_));
  EXPECT_EQ(metric_values(panel_), (QStringList{"–", "–", "–", "–"}));
  EXPECT_TRUE(panel_.window_cards().empty());
  EXPECT_FALSE(panel_.chart()->night().has_value());
  EXPECT_FALSE(panel_.frame_detail()->isVisibleTo(&panel_));
  EXPECT_TRUE(panel_.provenance()->text().isEmpty());
  panel_.clear(QStringLiteral("No night of this project."));
  EXPECT_EQ(panel_.detail_label()->text(), QStringLiteral("No night of this project."));

  QSignalSpy assess(&panel_, &NightReviewPanel::assessment_requested);
  QSignalSpy configure(&panel_, &NightReviewPanel::configuration_requested);
  panel_.set_assessing(true);
  // click() does nothing on a disabled button. Checking that this one is enabled shows that the
  // silence below comes from the panel and not from the button.
  EXPECT_TRUE(panel_.assessment_button()->isEnabled());
  panel_.assessment_button()->click();
  panel_.configuration_button()->click();
  EXPECT_EQ(assess.count() + configure.count(), 0);
}

// Follows one result into each part of the panel: heading, status, metrics, cards, provenance and
// chart. The progress bar stays hidden since no frame is judged, where a bar at 0 would look like
// a poor verdict.
TEST_F(ReviewTest, PendingNight) {
  panel_.set_result(munich(2, 0), 20.0);
  EXPECT_EQ(panel_.title_label()->text(), QStringLiteral("NGC 7000 · 2025-09-20"));
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis pending"));
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Assess night"));
  EXPECT_EQ(panel_.status_dot()->property("tone").toString(), QStringLiteral("warning"));
  EXPECT_TRUE(panel_.status_frame()->isVisibleTo(&panel_));
  EXPECT_TRUE(panel_.configuration_button()->isVisibleTo(&panel_));
  EXPECT_EQ(metric_values(panel_).mid(2), (QStringList{"Pending", "Available after analysis"}));
  EXPECT_EQ(panel_.provenance()->text(), PENDING_PROVENANCE);
  ASSERT_EQ(panel_.window_cards().size(), 2U);
  EXPECT_EQ(card_label(panel_.window_cards()[0], "nightWindowLine")->property("line").toString(), QStringLiteral("Ha"));
  EXPECT_EQ(card_label(panel_.window_cards()[1], "nightWindowVerdict")->text(),
            QStringLiteral("Analysis pending · 2 captured subs"));
  EXPECT_FALSE(panel_.window_cards()[0]->findChild<QProgressBar*>()->isVisibleTo(&panel_));
  ASSERT_EQ(panel_.chart()->bands().size(), 2U);
  EXPECT_EQ(panel_.chart()->bands()[0].frames.size(), 2U);
  EXPECT_EQ(panel_.chart()->timezone(), "Europe/Berlin");
  EXPECT_EQ(panel_.chart()->min_altitude(), 20.0);
}

// A second result over the first must replace all of it, including the cards.
TEST_F(ReviewTest, PartialAndCompleteNights) {
  panel_.set_result(munich(8, 5), 25.0);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis incomplete"));
  EXPECT_EQ(panel_.status_detail()->text(), QStringLiteral("5 of 8 subframes have a stored verdict."));
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Complete analysis"));
  EXPECT_EQ(metric_values(panel_)[2], QStringLiteral("5 of 8 subs"));
  EXPECT_TRUE(panel_.provenance()->text().startsWith(
      QStringLiteral("The result is preliminary because 3 subframes are still pending.")));
  QProgressBar* bar = panel_.window_cards()[0]->findChild<QProgressBar*>();
  EXPECT_TRUE(bar->isVisibleTo(&panel_));
  // The bar measures the judged frames, not the night: all five judged ones are usable in Ha, so
  // it is full while three are still waiting.
  EXPECT_EQ(bar->value(), 100);

  panel_.set_result(munich(8, 8), 25.0);
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Assess again"));
  EXPECT_EQ(panel_.status_dot()->property("tone").toString(), QStringLiteral("good"));
  EXPECT_EQ(panel_.window_cards().size(), 2U);  // rebuilt, not added to
}

// Three kinds of gap: no model empties the chart and the cards; no lights keeps the model but
// leaves nothing to assess, so both buttons hide as well; no lines keeps the chart's night and the
// assessment button, with a note in place of the cards.
TEST_F(ReviewTest, NightsWithoutModelOrLightsOrLines) {
  panel_.set_result(not_modelled("no timestamp"), 20.0);
  EXPECT_EQ(panel_.detail_label()->text(), QStringLiteral("This night cannot be modelled: no timestamp."));
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis unavailable"));
  EXPECT_FALSE(panel_.assessment_button()->isVisibleTo(&panel_));
  EXPECT_FALSE(panel_.configuration_button()->isVisibleTo(&panel_));
  EXPECT_EQ(metric_values(panel_), (QStringList{"0 min", "0 min", "–", "–"}));
  EXPECT_TRUE(panel_.window_cards().empty());
  EXPECT_FALSE(panel_.chart()->night().has_value());
  EXPECT_TRUE(panel_.provenance()->text().isEmpty());

  panel_.set_result(munich(0, 0), 20.0);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("No light frames"));
  EXPECT_FALSE(panel_.assessment_button()->isVisibleTo(&panel_));
  EXPECT_FALSE(panel_.configuration_button()->isVisibleTo(&panel_));

  NightRetrospect no_lines = munich(2, 0);
  no_lines.lines.clear();
  panel_.set_result(no_lines, 20.0);
  EXPECT_TRUE(panel_.window_cards().empty());
  ASSERT_NE(panel_.windows_note(), nullptr);
  EXPECT_EQ(panel_.windows_note()->text(), QStringLiteral("No filter-line windows available."));
  EXPECT_TRUE(panel_.chart()->night().has_value());
  EXPECT_TRUE(panel_.chart()->bands().empty());
  EXPECT_TRUE(panel_.assessment_button()->isVisibleTo(&panel_));
}

// The id is taken from the shown result, 42 in munich(). clear() drops it, so the last click emits
// nothing and the count stays at one.
TEST_F(ReviewTest, RequestsCarryTheSessionId) {
  QSignalSpy assess(&panel_, &NightReviewPanel::assessment_requested);
  QSignalSpy configure(&panel_, &NightReviewPanel::configuration_requested);
  panel_.set_result(munich(8, 5), 20.0);
  panel_.configuration_button()->click();
  ASSERT_EQ(configure.count(), 1);
  EXPECT_EQ(configure[0][0].toLongLong(), 42);
  panel_.assessment_button()->click();
  ASSERT_EQ(assess.count(), 1);
  EXPECT_EQ(assess[0][0].toLongLong(), 42);
  panel_.clear();
  panel_.assessment_button()->click();
  EXPECT_EQ(assess.count(), 1);
}

TEST_F(ReviewTest, ANightWithoutDescribedFiltersLeadsToTheEquipmentPageInsteadOfAssessing) {
  QSignalSpy assess(&panel_, &NightReviewPanel::assessment_requested);
  QSignalSpy filters(&panel_, &NightReviewPanel::filters_requested);
  // The same button sends a different request depending on the status, so its wording and its
  // signal have to change together. The second count shows that no assessment starts alongside.
  panel_.set_result(undescribed(), 20.0);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Filters not described"));
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Describe filters…"));
  panel_.assessment_button()->click();
  EXPECT_EQ(filters.count(), 1);
  EXPECT_EQ(assess.count(), 0);
  // Once the filters are described the same button assesses again.
  panel_.set_result(munich(2, 0), 20.0);
  panel_.assessment_button()->click();
  EXPECT_EQ(assess.count(), 1);
  EXPECT_EQ(filters.count(), 1);
}

// Running is laid over the shown result: the status words and both buttons change, and ending it
// derives them again from the night the panel still holds, here back to incomplete.
TEST_F(ReviewTest, RunningStateDisablesAndRestores) {
  panel_.set_result(munich(8, 5), 20.0);
  panel_.set_assessing(true);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis running…"));
  EXPECT_EQ(panel_.status_detail()->text(), QStringLiteral("TALIX is evaluating this night's captured subframes."));
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Please wait…"));
  EXPECT_EQ(panel_.status_dot()->property("tone").toString(), QStringLiteral("accent"));
  EXPECT_FALSE(panel_.assessment_button()->isEnabled());
  EXPECT_FALSE(panel_.configuration_button()->isEnabled());
  panel_.set_assessing(false);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis incomplete"));
  EXPECT_EQ(panel_.assessment_button()->text(), QStringLiteral("Complete analysis"));
  EXPECT_TRUE(panel_.assessment_button()->isEnabled());
  EXPECT_TRUE(panel_.configuration_button()->isEnabled());

  // A fresh result replaces the running wording; an unmodelled night keeps its hidden buttons.
  panel_.set_assessing(true);
  // No set_assessing(false) comes in between, so the new result itself has to end the running
  // state and enable the button.
  panel_.set_result(munich(8, 8), 20.0);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis complete"));
  EXPECT_TRUE(panel_.assessment_button()->isEnabled());
  panel_.set_result(not_modelled("no observing site"), 20.0);
  panel_.set_assessing(true);
  panel_.set_assessing(false);
  EXPECT_EQ(panel_.status_title()->text(), QStringLiteral("Analysis unavailable"));
  EXPECT_FALSE(panel_.assessment_button()->isVisibleTo(&panel_));
}

// The frame and project names and the reason contain markup, and must appear with it as plain
// characters. The detail opens in two ways, by a click in the chart and by show_frame, and closes
// by its button or with a new result.
TEST_F(ReviewTest, SubframeDetailOpensFromTheChartAndCloses) {
  NightRetrospect r = munich(4, 2);
  r.frames[0].file_name = HOSTILE.toStdString();
  r.frames[0].reason = "<i>cloud</i>";
  r.project_name = HOSTILE.toStdString();
  r.lines[0].filter_name = r.lines[1].filter_name = "Duo";
  panel_.resize(1100, 1400);
  panel_.set_result(r, 20.0);
  panel_.show();
  NightChart* chart = panel_.chart();
  // Paints the chart before its hit regions are read; the click below is aimed at the first of
  // them, a judged frame in the Ha lane.
  chart->grab();
  ASSERT_FALSE(chart->hit_regions().empty());
  const FrameHit& hit = chart->hit_regions().front();
  QTest::mouseClick(chart, Qt::LeftButton, {}, hit.rect.center().toPoint());
  EXPECT_TRUE(panel_.frame_detail()->isVisible());
  EXPECT_EQ(shown_text(*panel_.frame_title()), HOSTILE);
  EXPECT_EQ(shown_text(*panel_.title_label()), HOSTILE + QStringLiteral(" · 2025-09-20"));
  EXPECT_EQ(panel_.frame_verdict()->text(), QStringLiteral("Ha: suitable · automatic TALIX verdict\noverall suitable"));
  EXPECT_EQ(panel_.frame_verdict()->property("tone").toString(), QStringLiteral("good"));
  EXPECT_EQ(shown_text(*panel_.frame_reason()), QStringLiteral("Reason: <i>cloud</i>"));

  panel_.findChild<QToolButton*>(QStringLiteral("nightFrameClose"))->click();
  EXPECT_FALSE(panel_.frame_detail()->isVisible());
  // Frame 3 is beyond the two judged ones, so its verdict is pending and the tone changes from
  // good to warning.
  panel_.show_frame(r.frames[3], QStringLiteral("OIII"));
  EXPECT_TRUE(panel_.frame_detail()->isVisible());
  EXPECT_EQ(panel_.frame_verdict()->property("tone").toString(), QStringLiteral("warning"));
  // Even the same night given again closes the detail, since a frame opened from an earlier result
  // may no longer match the new one.
  panel_.set_result(r, 20.0);
  EXPECT_FALSE(panel_.frame_detail()->isVisible());
}

}  // namespace
}  // namespace corvane::test
