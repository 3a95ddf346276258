// The window assessment over a small catalogue: Orion's nebula from Munich on the night of
// 2025-02-04 (a 46 % Moon), when the modelled H-alpha window runs from 18:36 to 21:56 UTC and
// O III never opens.

#include <gtest/gtest.h>

#include <thread>

#include "db/errors.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using assessment::AssessmentResult;
using settings::AssessmentFields;
using settings::AssessmentSettings;

constexpr const char* NIGHT = "2025-02-04";
// A 300 s light from here ends at 19:05, well inside the H-alpha window, so its coverage is 100 %.
constexpr const char* IN_HA_WINDOW = "2025-02-04T19:00:00+00:00";
const int64_t RUN_US = parse_iso("2025-02-05T08:00:00+00:00")->epoch_us;

AssessmentSettings with(const std::function<void(AssessmentFields&)>& change) {
  AssessmentFields fields;
  change(fields);
  return AssessmentSettings(fields);
}

class WindowAssessment : public AssessmentTest {
 protected:
  // The base set-up comes first because the site and the filters are written to its catalogue.
  // Fixing the clock makes computed_at comparable with a literal.
  void SetUp() override {
    AssessmentTest::SetUp();
    clock::set_source([] { return RUN_US; });
    backyard_ = site("Backyard", 21.3);
    describe_duo("Duo");
    describe("Ha", "narrowband", Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
  }
  // Without a config the block is judged by the default profile, which the reasons name as Night
  // profile.
  int64_t night_block(std::optional<int64_t> site_id, std::optional<Json> config = std::nullopt) {
    return block({.session_date = std::string(NIGHT), .site_id = site_id, .analysis_config = std::move(config)});
  }
  // Members are returned in the order the object iterates them, so comparisons with this list also
  // pin the order of the detail's members.
  std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
  }
  int64_t backyard_ = 0;
};

TEST_F(WindowAssessment, DuoFilterFollowsTheAggregateRule) {
  // The light is the same in both cases: H-alpha is covered fully and O III not at all. One open
  // line is enough for any_line, while all_lines fails on O III.
  const struct {
    const char* aggregate;
    const char* status;
  } cases[] = {{"any_line", "included"}, {"all_lines", "excluded"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aggregate);
    const int64_t b = night_block(backyard_);
    const int64_t f = light(b, IN_HA_WINDOW, 300, "Duo");
    const AssessmentResult r =
        assessment::assess(db(), std::vector<int64_t>{b}, with([&](auto& s) { s.aggregate = c.aggregate; }));

    const db::Frame stored_frame = stored(f);
    EXPECT_EQ(stored_frame.analysis_status, c.status);
    EXPECT_EQ(stored_frame.analysis_status_source, "talix_window");
    EXPECT_EQ(stored_frame.analysis_status_reason,
              "window Ha in (100%), OIII out (0%); site Backyard (SQM 21.30); T_BB 20.6 / T_NB 23.1, min alt 20 deg, "
              "coverage 100%; profile Night profile");
    const Json& detail = *stored_frame.analysis_detail;
    EXPECT_EQ(keys(detail), (std::vector<std::string>{"model", "computed_at", "site", "settings", "night", "target",
                                                      "filter", "analysis_config", "lines"}));
    EXPECT_EQ(detail["computed_at"], "2025-02-05T08:00:00+00:00");
    EXPECT_EQ(detail["night"]["date"], NIGHT);
    // This is local noon to noon at the site: Europe/Berlin is one hour ahead of UTC in February,
    // so 12:00 there is 11:00 UTC.
    EXPECT_EQ(detail["night"]["window_start"], "2025-02-04T11:00:00+00:00");
    EXPECT_EQ(detail["night"]["window_end"], "2025-02-05T11:00:00+00:00");
    EXPECT_EQ(detail["target"], (Json{{"ra_deg", 83.82}, {"dec_deg", -5.39}, {"source", "frames"}}));
    EXPECT_EQ(detail["settings"]["aggregate"], c.aggregate);
    EXPECT_EQ(detail["filter"], "Duo");
    ASSERT_EQ(detail["lines"].size(), 2U);
    EXPECT_EQ(detail["lines"][0]["line"], "Ha");
    EXPECT_EQ(detail["lines"][0]["usable"], true);
    EXPECT_EQ(detail["lines"][0]["coverage"], 1.0);
    EXPECT_EQ(detail["lines"][1]["line"], "OIII");
    EXPECT_EQ(detail["lines"][1]["usable"], false);
    EXPECT_EQ(detail["lines"][1]["window_minutes"], 0.0);
    EXPECT_EQ(keys(detail["lines"][0]),
              (std::vector<std::string>{"line", "bandwidth_nm", "window_minutes", "coverage", "usable", "sky_source"}));

    EXPECT_EQ(r.sessions, 1);
    EXPECT_EQ(r.included + r.excluded, 1);
    EXPECT_EQ(r.seconds_total, 300.0);
    // Each pair holds the usable seconds and all seconds of a line. The aggregate rule does not
    // touch them, so they are alike in both cases though the verdicts differ.
    EXPECT_EQ(r.per_line.at("Duo / Ha"), std::make_pair(300.0, 300.0));
    EXPECT_EQ(r.per_line.at("Duo / OIII"), std::make_pair(0.0, 300.0));
    EXPECT_EQ(r.usable_fraction(), std::string(c.status) == "included" ? 1.0 : 0.0);
  }
}

TEST_F(WindowAssessment, SessionWithoutSiteWithdrawsOnlyWindowVerdicts) {
  const int64_t b = night_block(std::nullopt);
  const int64_t judged = light(b, IN_HA_WINDOW, 300, "Duo");
  const int64_t by_hand = light(b, IN_HA_WINDOW, 120, "Duo");
  const int64_t untouched = light(b, IN_HA_WINDOW, 60, "Duo");
  // The three lights cover three states a run can meet: a window verdict, a verdict by hand and
  // none.
  set_verdict(judged, "excluded", "talix_window", "window Ha out (0%)", Json{{"model", "talix_window"}});
  set_verdict(by_hand, "excluded", "manual", "decided by hand: excluded", Json{{"manual", Json::object()}});

  const AssessmentResult r = assessment::assess(db(), std::vector<int64_t>{b});

  EXPECT_EQ(r.sessions, 0);
  EXPECT_EQ(r.sessions_skipped, (std::map<std::string, int64_t>{{"no observing site", 1}}));
  // Without a site no light is judged, so the one decided by hand counts as unassessed too; only
  // the window verdict is reset.
  EXPECT_EQ(r.unassessed, 3);
  EXPECT_EQ(r.skipped_frames, (std::map<std::string, int64_t>{{"no observing site", 3}}));
  EXPECT_EQ(r.reset, 1);
  EXPECT_EQ(r.seconds_total, 0.0);
  // The sum is 300 + 120 + 60. A session skipped as a whole adds to the unassessed seconds but not
  // to the total.
  EXPECT_EQ(r.seconds_unassessed, 480.0);

  // Withdrawing puts the light back to included with source auto and drops the detail, so no
  // figures of a former run outlive it.
  const db::Frame withdrawn = stored(judged);
  EXPECT_EQ(withdrawn.analysis_status, "included");
  EXPECT_EQ(withdrawn.analysis_status_source, "auto");
  EXPECT_EQ(withdrawn.analysis_status_reason, "not assessed: no observing site");
  EXPECT_EQ(withdrawn.analysis_detail, std::nullopt);
  EXPECT_EQ(stored(by_hand).analysis_status_reason, "decided by hand: excluded");
  EXPECT_EQ(stored(by_hand).analysis_status_source, "manual");
  // A light that never had a verdict gets no reason written; its skip shows only in the counters.
  EXPECT_EQ(stored(untouched).analysis_status_reason, std::nullopt);
}

TEST_F(WindowAssessment, SessionLevelSkips) {
  // A light with an unreadable time gives no night; one without a position and a block
  // without project give no pointing.
  const struct {
    const char* name;
    std::optional<std::string> session_date;
    std::string captured_at;
    std::optional<double> ra;
    const char* reason;
  } cases[] = {
      {"no night", std::nullopt, "sometime", 83.82, "no night date"},
      {"no pointing", std::string(NIGHT), IN_HA_WINDOW, std::nullopt, "no pointing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t b = block({.session_date = c.session_date, .site_id = backyard_});
    // Written with frame because light always sets a position; here the declination is missing
    // along with the right ascension.
    frame({.session_id = b,
           .captured_at = c.captured_at,
           .frame_type = "light",
           .exposure_seconds = 300.0,
           .filter = "Duo",
           .frame_ra_deg = c.ra,
           .frame_dec_deg = c.ra ? std::optional(-5.39) : std::nullopt});
    const AssessmentResult r = assessment::assess(db(), std::vector<int64_t>{b});
    EXPECT_EQ(r.sessions_skipped, (std::map<std::string, int64_t>{{c.reason, 1}}));
    EXPECT_EQ(r.skipped_frames, (std::map<std::string, int64_t>{{c.reason, 1}}));
  }
}

TEST_F(WindowAssessment, FrameLevelSkipsAndInstantExposures) {
  const int64_t b = night_block(backyard_);
  const int64_t undescribed = light(b, IN_HA_WINDOW, 300, "Mystery");
  const int64_t no_time = light(b, "not a time", 300, "Duo");
  // One second before the computed night. The exposure reaches into the night, yet the light
  // counts as outside it.
  const int64_t early = light(b, "2025-02-04T10:59:59+00:00", 300, "Duo");
  const int64_t at_start = light(b, "2025-02-04T11:00:00+00:00", 0, "Duo");
  // Zero seconds leave no duration to take a share of, so the instant counts as fully covered if
  // the window holds it and as uncovered if not. The opening time itself is inside, one second
  // earlier is not.
  const int64_t at_window = light(b, "2025-02-04T18:36:00+00:00", 0, "Ha");
  const int64_t before_window = light(b, "2025-02-04T18:35:59+00:00", 0, "Ha");
  // An earlier window verdict gives the run something to withdraw; the other two skipped lights
  // have none and stay unwritten.
  set_verdict(early, "included", "talix_window", "window Ha in (100%)", Json{{"model", "talix_window"}});

  const AssessmentResult r = assessment::assess(db(), std::vector<int64_t>{b});

  EXPECT_EQ(r.skipped_frames,
            (std::map<std::string, int64_t>{
                {"filter not described", 1}, {"no timestamp", 1}, {"outside the computed night", 1}}));
  // The three skipped lights of 300 s make up both sums, as the judged ones last zero seconds.
  // Unlike the lights of a skipped session, lights skipped one by one do count in the total.
  EXPECT_EQ(r.seconds_total, 900.0);
  EXPECT_EQ(r.seconds_unassessed, 900.0);
  EXPECT_EQ(stored(undescribed).analysis_detail, std::nullopt);
  EXPECT_EQ(stored(no_time).analysis_detail, std::nullopt);
  EXPECT_EQ(stored(early).analysis_status_reason, "not assessed: outside the computed night");
  EXPECT_EQ(stored(at_start).analysis_status_source, "talix_window");
  EXPECT_EQ((*stored(at_window).analysis_detail)["lines"][0]["coverage"], 1.0);
  EXPECT_EQ((*stored(before_window).analysis_detail)["lines"][0]["coverage"], 0.0);
  EXPECT_EQ(r.included + r.excluded + r.unassessed + r.protected_lights, 6);
}

TEST_F(WindowAssessment, HandVerdictInModelledSessionIsProtected) {
  const int64_t b = night_block(backyard_);
  const int64_t f = light(b, IN_HA_WINDOW, 300, "Duo");
  set_verdict(f, "excluded", "manual", "decided by hand: excluded", Json{{"manual", Json::object()}});

  const AssessmentResult r = assessment::assess(db(), std::vector<int64_t>{b});

  // The seconds of a protected light still enter the total, but it is in none of the verdict
  // counters and the text written by hand stays.
  EXPECT_EQ(r.protected_lights, 1);
  EXPECT_EQ(r.seconds_total, 300.0);
  EXPECT_EQ(r.included + r.excluded + r.unassessed, 0);
  EXPECT_EQ(stored(f).analysis_status_reason, "decided by hand: excluded");
}

TEST_F(WindowAssessment, MeasuredSkyReplacesTheModelledBrightness) {
  // The decisive member has three states: true or false when a measurement was used, empty when
  // the model decided. A larger magnitude is a darker sky: 23.09 misses the threshold of 23.1 by
  // 0.01, less than its error of 0.08, so the line is out but undecided, while 23.5 passes. In the
  // last case 21.0 would be too bright if the measurement were used.
  const struct {
    const char* name;
    double measured;
    std::optional<double> error;
    bool use_measured;
    const char* part;
    std::optional<bool> decisive;
  } cases[] = {
      {"inside its error bar", 23.09, 0.08, true,
       "Ha out (measured 23.09\xC2\xB1"
       "0.08 vs 23.1, 100% high enough, inside its own error bar)",
       false},
      {"dark enough", 23.5, std::nullopt, true,
       "Ha in (measured 23.50\xC2\xB1"
       "0.00 vs 23.1, 100% high enough)",
       true},
      {"measurements off", 21.0, 0.05, false, "Ha in (100%)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t b = night_block(backyard_);
    const int64_t f = light(b, IN_HA_WINDOW, 300, "Ha");
    db::Frame row = stored(f);
    Json line{{"line", "Ha"}, {"measured_mag", c.measured}};
    if (c.error) line["error_mag"] = *c.error;
    // H-alpha is stored twice and the later entry must win. If the 20.0 were taken, the 23.50 case
    // would come out as too bright.
    row.sky_measured = Json{{"lines", Json::array({Json{{"line", "Ha"}, {"measured_mag", 20.0}}, line})}};
    db::update(db(), row);

    const AssessmentResult r =
        assessment::assess(db(), std::vector<int64_t>{b}, with([&](auto& s) { s.use_measured_sky = c.use_measured; }));

    const db::Frame judged = stored(f);
    EXPECT_TRUE(judged.analysis_status_reason->starts_with(std::string("window ") + c.part + "; site "))
        << *judged.analysis_status_reason;
    const Json& record = (*judged.analysis_detail)["lines"][0];
    EXPECT_EQ(record["sky_source"], c.decisive ? "measured" : "modelled");
    EXPECT_EQ(record.contains("decisive"), c.decisive.has_value());
    if (c.decisive) {
      EXPECT_EQ(record["decisive"], *c.decisive);
      EXPECT_EQ(record["measured_mag"], c.measured);
      EXPECT_EQ(record["threshold_mag"], 23.1);
      EXPECT_EQ(record["error_mag"], c.error.value_or(0.0));
    }
    EXPECT_EQ(r.measured_lines, c.decisive ? 1 : 0);
    // An empty optional is not equal to false, so the modelled case is not counted as undecided.
    // The lines above test only whether the optional holds a value.
    EXPECT_EQ(r.undecided_lines, c.decisive == false ? 1 : 0);
  }
}

TEST_F(WindowAssessment, BackgroundOutlierIsOneSided) {
  // The limit is 3.0 and only a score above it excludes: 3.01 does, though the reason rounds it to
  // +3.0. A very low background, -5.0, does not exclude the light.
  const struct {
    double z;
    const char* status;
    const char* ending;
  } cases[] = {
      {3.0, "included", "; profile Night profile"},
      {3.01, "excluded", "; background far above the rest of its night (+3.0\xCF\x83)"},
      {-5.0, "included", "; profile Night profile"},
  };
  const db::ObservingSession b = *db::get<db::ObservingSession>(db(), night_block(backyard_));
  const int64_t f = light(b.id, IN_HA_WINDOW, 300, "Ha");
  // The session is assessed directly, with filters keyed by raw name and scores by frame id, so
  // exact scores can be given without pixel data. Each case judges the same light again and
  // replaces the last verdict.
  assessment::FilterDefinitions filters;
  for (auto& d : db::select<db::FilterDefinition>(db())) filters.emplace(d.raw_name, d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    AssessmentResult r;
    assessment::assess_session(db(), b, db::select<db::ObservingSite>(db()),
                               with([](auto& s) { s.max_background_z = 3.0; }), r, filters, {{f, c.z}});
    const db::Frame judged = stored(f);
    EXPECT_EQ(judged.analysis_status, c.status);
    EXPECT_TRUE(judged.analysis_status_reason->ends_with(c.ending)) << *judged.analysis_status_reason;
    EXPECT_EQ((*judged.analysis_detail)["background_z"], c.z);
    // An outlier makes the line unusable too, although its window is open.
    EXPECT_EQ((*judged.analysis_detail)["lines"][0]["usable"], std::string(c.status) == "included");
  }
}

TEST_F(WindowAssessment, ScoresComeFromThePixelQualityOfTheBlock) {
  const int64_t b = night_block(backyard_);
  std::vector<int64_t> ids;
  // Four equal backgrounds set the level of the block. The last light's expected score equals (101
  // - 100) / 1.0, its excess over that level in units of the recorded noise.
  for (const double background : {100.0, 100.0, 100.0, 100.0, 101.0}) {
    const int64_t f = light(b, IN_HA_WINDOW, 300, "Ha");
    db::Frame row = stored(f);
    row.quality = Json{{"background", background}, {"noise", 1.0}};
    db::update(db(), row);
    ids.push_back(f);
  }
  assessment::assess(db(), std::vector<int64_t>{b});
  EXPECT_EQ((*stored(ids.front()).analysis_detail)["background_z"], 0.0);
  EXPECT_EQ((*stored(ids.back()).analysis_detail)["background_z"], 1.0);
}

TEST_F(WindowAssessment, TooBrightSiteGetsOneNotePerRun) {
  describe("OIII", "narrowband", Json::array({Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 6.0}}}));
  db().exec("UPDATE observing_site SET sqm = 19.5 WHERE id = ?", {backyard_});
  // Both blocks share the site and the filter, so a note written per block would appear twice.
  const std::vector<int64_t> blocks{night_block(backyard_), night_block(backyard_)};
  for (const int64_t b : blocks) light(b, IN_HA_WINDOW, 300, "OIII");

  const AssessmentResult absolute =
      assessment::assess(db(), blocks, with([](auto& s) { s.relative_thresholds = false; }));
  EXPECT_EQ(absolute.notes,
            (std::vector<std::string>{"Backyard is SQM 19.50; OIII 6 nm needs 20.17 or darker before its window can "
                                      "open at all. Measure the site, or lower the threshold."}));
  EXPECT_TRUE(assessment::assess(db(), blocks).notes.empty());
}

TEST_F(WindowAssessment, DisabledLinesLeaveTheFilterList) {
  // L has a width but no lines of its own. With RGB disabled in the profile nothing is left to
  // judge it by, and it is treated like a filter that was not described.
  describe("L", "broadband", std::nullopt, 89.0);
  const Json config = parse_json(R"({"version": 1, "name": "Ha only", "aggregate": "any_line", "min_coverage": 1.0,
    "lines": {"Ha": {"enabled": true}, "OIII": {"enabled": false}, "RGB": {"enabled": false}}})");
  const int64_t b = night_block(backyard_, config);
  const int64_t duo = light(b, IN_HA_WINDOW, 300, "Duo");
  const int64_t broadband = light(b, IN_HA_WINDOW, 300, "L");

  const AssessmentResult r = assessment::assess(db(), std::vector<int64_t>{b});

  const db::Frame judged = stored(duo);
  // Only H-alpha remains of the two Duo lines; O III is left out entirely and not listed as
  // unusable.
  ASSERT_EQ((*judged.analysis_detail)["lines"].size(), 1U);
  EXPECT_EQ((*judged.analysis_detail)["analysis_config"]["name"], "Ha only");
  EXPECT_TRUE(judged.analysis_status_reason->ends_with("; profile Ha only"));
  EXPECT_EQ(stored(broadband).analysis_detail, std::nullopt);
  EXPECT_EQ(r.skipped_frames, (std::map<std::string, int64_t>{{"filter not described", 1}}));
}

TEST_F(WindowAssessment, ScopeProgressAndEmptyBlocks) {
  const int64_t empty = night_block(backyard_);
  // A block without lights counts neither as assessed nor as skipped, but the progress callback
  // still reports it.
  frame({.session_id = empty, .frame_type = "dark", .exposure_seconds = 300.0});
  const int64_t judged = night_block(backyard_);
  light(judged, IN_HA_WINDOW, 300, "Duo");
  std::vector<std::tuple<int64_t, int64_t, int64_t, std::string>> calls;

  // No list means every block of the catalogue, whereas the empty list at the end means none and
  // gives a blank result.
  const AssessmentResult r = assessment::assess(db(), std::nullopt, std::nullopt,
                                                [&](int64_t done, int64_t total, int64_t id, const std::string& night) {
                                                  calls.emplace_back(done, total, id, night);
                                                });

  EXPECT_EQ(r.sessions, 1);
  EXPECT_TRUE(r.sessions_skipped.empty());
  EXPECT_EQ(calls, (std::vector<std::tuple<int64_t, int64_t, int64_t, std::string>>{{1, 2, empty, NIGHT},
                                                                                    {2, 2, judged, NIGHT}}));
  EXPECT_EQ(assessment::assess(db(), std::vector<int64_t>{}), AssessmentResult{});
}

TEST_F(WindowAssessment, AnotherWriterRefusesTheRunAtOnce) {
  const int64_t b = night_block(backyard_);  // this thread's session now holds the catalogue
  const int64_t f = light(b, IN_HA_WINDOW, 300, "Duo");
  // An exception that leaves a thread's function ends the program, so it is carried back to this
  // thread for the check.
  std::exception_ptr error;
  std::thread other([&] {
    db::Session session(db().engine_ptr());
    try {
      assessment::assess(session, std::vector<int64_t>{b});
    } catch (...) {
      error = std::current_exception();
    }
  });
  // This thread keeps its write open while it waits here, so a run that waited for that write to
  // end could not get its turn. It has to give up with an error instead.
  other.join();
  // Rethrowing an empty exception pointer is undefined, so the test stops here if nothing was
  // thrown.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), db::CatalogueBusy);
  EXPECT_EQ(stored(f).analysis_detail, std::nullopt);
}

// ---- Small services -----------------------------------------------------------------------

TEST(ExposureInterval, FromCaptureTimeAndExposure) {
  const int64_t t0 = 1738695600000;  // 2025-02-04T19:00:00Z
  // A time without an offset is read as UTC, and 20:00+01:00 is the same instant as 19:00 UTC. The
  // interval is in milliseconds, so 1.5 s adds 1500. A missing exposure gives an interval of no
  // length, a missing or unreadable time none at all.
  const struct {
    std::optional<std::string> captured_at;
    std::optional<double> seconds;
    std::optional<night::Interval> expected;
  } cases[] = {
      {"2025-02-04T19:00:00+00:00", 300.0, night::Interval{t0, t0 + 300000}},
      {"2025-02-04T19:00:00", 1.5, night::Interval{t0, t0 + 1500}},
      {"2025-02-04T20:00:00+01:00", std::nullopt, night::Interval{t0, t0}},
      {"", 300.0, std::nullopt},
      {"yesterday", 300.0, std::nullopt},
      {std::nullopt, 300.0, std::nullopt},
  };
  for (const auto& c : cases) {
    db::Frame f;
    f.captured_at = c.captured_at;
    f.exposure_seconds = c.seconds;
    EXPECT_EQ(assessment::exposure_interval(f), c.expected) << c.captured_at.value_or("(none)");
  }
}

TEST(NightDate, StoredLabelThenFirstLightThatGivesOne) {
  db::ObservingSession s;
  s.site_lon = 150.0;
  db::Frame unreadable, east, own;
  unreadable.captured_at = "no time";
  east.captured_at = "2025-02-04T08:00:00+00:00";  // 18:00 local at the block's 150° E
  own = east;
  own.site_lon = -75.0;  // 03:00 local by the light's own longitude: the night before
  EXPECT_EQ(assessment::night_date_for(s, {unreadable, east}), "2025-02-04");
  EXPECT_EQ(assessment::night_date_for(s, {own}), "2025-02-03");
  db::Frame morning;
  morning.captured_at = "2025-02-05T03:00:00+00:00";
  // 03:00 UTC is 13:00 at 150° E, past local noon, so the light belongs to the night that begins
  // on the 5th.
  EXPECT_EQ(assessment::night_date_for(s, {morning}), "2025-02-05");
  s.session_date = "2025-01-01";
  EXPECT_EQ(assessment::night_date_for(s, {east}), "2025-01-01");
  // An empty label counts as no label, and with no readable light there is no date.
  s.session_date = "";
  EXPECT_EQ(assessment::night_date_for(s, {unreadable}), std::nullopt);
}

TEST_F(WindowAssessment, TargetPositionFromFramesThenProject) {
  // The project's position differs from that of the lights, so the result shows which was taken.
  // Lights come first, then the project; without either the position is empty and the source is
  // "none".
  const int64_t m42 = project({.name = "M 42", .ra = 83.8, .dec = -5.4});
  const int64_t with_lights = block({.project_id = m42});
  light(with_lights, IN_HA_WINDOW, 300, "Duo", 10.0, 20.0);
  const int64_t only_project = block({.project_id = m42});
  const int64_t nothing = block({});
  const auto at = [&](int64_t id) {
    return assessment::target_position(db(), *db::get<db::ObservingSession>(db(), id));
  };
  EXPECT_EQ(at(with_lights), (assessment::TargetPosition{10.0, 20.0, "frames"}));
  EXPECT_EQ(at(only_project), (assessment::TargetPosition{83.8, -5.4, "project"}));
  EXPECT_EQ(at(nothing), (assessment::TargetPosition{std::nullopt, std::nullopt, "none"}));
}

TEST(MeasuredLines, ReadMemberByMember) {
  // A value that is not an object gives nothing. In the list the later Ha entry wins and its null
  // error becomes 0.0; entries with an empty line name, or with a brightness that is null or text,
  // are dropped without affecting the others.
  const struct {
    const char* stored;
    std::map<std::string, std::pair<double, double>> expected;
  } cases[] = {
      {R"([1, 2])", {}},
      {R"({"lines": [{"line": "Ha", "measured_mag": 20.0, "error_mag": 0.1},
                     {"line": "Ha", "measured_mag": 21.0, "error_mag": null},
                     {"line": "OIII", "measured_mag": null},
                     {"line": "", "measured_mag": 19.0},
                     {"line": "SII", "measured_mag": "bright"}]})",
       {{"Ha", {21.0, 0.0}}}},
  };
  for (const auto& c : cases) {
    db::Frame f;
    f.sky_measured = parse_json(c.stored);
    EXPECT_EQ(assessment::measured_lines(f), c.expected) << c.stored;
  }
}

}  // namespace
}  // namespace corvane::test
