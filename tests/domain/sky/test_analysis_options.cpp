/*
 * Checks the analysis options of a night from construction to the record stored on a session.
 * LineOption and NightAnalysisOptions validate on construction and throw, whereas from_record
 * reads a stored record leniently and falls back to defaults. Clock pairs such as 22:30 to 00:15
 * are local times without a date; clock_intervals places them in the night's window as epoch
 * milliseconds, and configured_segments combines them with base segments according to the line's
 * mode. The last tests save records to sessions and read them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/sky/analysis_options.hpp"
#include "support/errors.hpp"
#include "tunables_fixture.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::analysis_options;
using corvane::night::Interval;
using corvane::test::error_text;

namespace {

// Turns ISO text into epoch milliseconds, the unit of the intervals, from the microseconds of
// parse_iso. Unreadable text records a failure and gives 0, so the test runs on.
int64_t at(const char* iso) {
  const auto parsed = parse_iso(iso);
  EXPECT_TRUE(parsed) << iso;
  return parsed ? parsed->epoch_us / 1000 : 0;
}

// Only the window of a night matters to the clock arithmetic.
night::NightResult night_of(const char* date, double longitude, const char* zone) {
  night::NightResult n;
  n.longitude = longitude;
  n.window_start_ms = night::window_start_ms(date, longitude, zone);
  // The window is one DAY_MS long from its start, even on a night when the clocks change.
  n.window_end_ms = n.window_start_ms + night::DAY_MS;
  return n;
}

const std::set<std::string> HA_OIII{"Ha", "OIII"};

TEST(AnalysisOptions, ConstructionNormalisesClocksAndRefusesBadValues) {
  // Seconds, fractions and offsets are cut off and not applied: 00:15+02:00 becomes 00:15 and is
  // not shifted by two hours.
  const LineOption option(false, WINDOW_RESTRICT, {{"22:30:15.25", "00:15+02:00"}, {"01:05Z", "03:00:00"}});
  EXPECT_EQ(option.intervals(), (std::vector<ClockPair>{{"22:30", "00:15"}, {"01:05", "03:00"}}));

  // Hours need two digits, a trailing blank is refused, and min_coverage excludes 0 but includes
  // 1. An empty set of lines is accepted, while a set whose lines are all off is not.
  const std::vector<std::pair<std::function<void()>, std::string>> cases{
      {[] { LineOption(true, "auto"); }, "unknown window mode 'auto'"},
      {[] { LineOption(true, WINDOW_MANUAL, {{"22:00", "25:00"}}); }, "invalid local time '25:00'"},
      {[] { LineOption(true, WINDOW_MANUAL, {{"7:00", "08:00"}}); }, "invalid local time '7:00'"},
      {[] { LineOption(true, WINDOW_MANUAL, {{"22", "23:00"}}); }, "invalid local time '22'"},
      {[] { LineOption(true, WINDOW_MANUAL, {{"22:00 ", "23:00"}}); }, "invalid local time '22:00 '"},
      {[] { NightAnalysisOptions("n", "best", 0.0); }, "unknown aggregate 'best'"},
      {[] { NightAnalysisOptions("n", AGGREGATE_ALL, 0.0); }, "min_coverage has to be in (0, 1]"},
      {[] { NightAnalysisOptions("n", AGGREGATE_ALL, 1.01); }, "min_coverage has to be in (0, 1]"},
      {[] { NightAnalysisOptions("n", AGGREGATE_ANY, 1.0, {{"Ha", LineOption(false)}}); },
       "at least one filter line has to be active"},
      {[] { NightAnalysisOptions("n", AGGREGATE_ANY, 0.01, {}); }, "<no error>"},
      {[] { NightAnalysisOptions("n", AGGREGATE_ANY, 1.0, {{"Ha", LineOption(false)}, {"SII", LineOption()}}); },
       "<no error>"},
  };
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(error_text(cases[k].first), cases[k].second) << k;
}

TEST(AnalysisOptions, RecordKeepsTheLinesInTheirOrder) {
  // SII is given twice. It keeps its first place in the order but takes the later value, so it
  // comes out enabled and ahead of Ha.
  const NightAnalysisOptions options(
      "Ha late", AGGREGATE_ALL, 0.8,
      {{"SII", LineOption(false)}, {"Ha", LineOption(true, WINDOW_MANUAL, {{"23:00", "01:30"}})}, {"SII", LineOption()}});
  // Compared as text, because the order of the keys is part of what is checked.
  EXPECT_EQ(json_text(options.as_record()),
            R"({"version": 1, "name": "Ha late", "aggregate": "all_lines", "min_coverage": 0.8, "lines": {)"
            R"("SII": {"enabled": true, "window_mode": "model", "intervals": []}, )"
            R"("Ha": {"enabled": true, "window_mode": "manual", "intervals": [["23:00", "01:30"]]}}})");
  EXPECT_EQ(options.line("Ha").window_mode(), "manual");
  // A line without an entry gets the default option and raises no error.
  EXPECT_EQ(options.line("OIII"), LineOption());
}

// A stored record, the lines the night has, and the record expected after reading.
struct ReadCase {
  const char* record;  // nullptr: absent
  std::set<std::string> keys;
  Json expected;
};

TEST(AnalysisOptions, FromRecordReadsWhatItCanForTheNightsLines) {
  const auto read = [](const char* record, const std::set<std::string>& keys) {
    const auto r = record ? std::optional<Json>(parse_json(record)) : std::nullopt;
    return from_record(r, keys, AGGREGATE_ANY, 1.0).as_record();
  };
  const auto expect = [](const char* record) { return parse_json(record); };
  const char* defaults_ha_oiii =
      R"({"version": 1, "name": "Night profile", "aggregate": "any_line", "min_coverage": 1.0, "lines": {)"
      R"("Ha": {"enabled": true, "window_mode": "model", "intervals": []},)"
      R"("OIII": {"enabled": true, "window_mode": "model", "intervals": []}}})";
  // Bad interval entries are dropped one by one, while good pairs beside them stay. The keys
  // decide which lines come out, so an unlisted SII vanishes and a missing Hb gets the defaults.
  // If all lines would be off, as with false and 0 in the fourth row, the defaults are used.
  // Coverage is clamped, 0 to 0.01 and 5 to 1.0, and the text 0.5 is read as a number.
  const std::vector<ReadCase> cases{
      {nullptr, HA_OIII, expect(defaults_ha_oiii)},
      {"[1, 2]", HA_OIII, expect(defaults_ha_oiii)},
      {R"({"name": "", "aggregate": "most", "min_coverage": "abc", "lines": []})", HA_OIII, expect(defaults_ha_oiii)},
      {R"({"lines": {"Ha": {"enabled": false}, "OIII": {"enabled": 0, "window_mode": "manual",)"
       R"( "intervals": [["22:00", "23:00"]]}}})",
       HA_OIII, expect(defaults_ha_oiii)},
      {R"({"name": "Late", "aggregate": "all_lines", "min_coverage": "0.5", "lines": {)"
       R"("Ha": {"enabled": true, "window_mode": "restrict", "intervals": [["22:00", "23:00:30"],)"
       R"( ["22:00", "23:00", "00:00"], ["25:00", "01:00"], ["01:00"], [1, 2], "x", ["02:00", "03:00"]]},)"
       R"("OIII": {"enabled": false, "window_mode": "fixed", "intervals": {}},)"
       R"("SII": {"enabled": false}}})",
       {"Ha", "Hb", "OIII"},
       expect(R"({"version": 1, "name": "Late", "aggregate": "all_lines", "min_coverage": 0.5, "lines": {)"
              R"("Ha": {"enabled": true, "window_mode": "restrict", "intervals": [["22:00", "23:00"], ["02:00", "03:00"]]},)"
              R"("Hb": {"enabled": true, "window_mode": "model", "intervals": []},)"
              R"("OIII": {"enabled": false, "window_mode": "model", "intervals": []}}})")},
      {R"({"min_coverage": 0, "lines": {"Ha": {"window_mode": "manual"}, "OIII": "off"}})", {"Ha", "SII"},
       expect(R"({"version": 1, "name": "Night profile", "aggregate": "any_line", "min_coverage": 0.01, "lines": {)"
              R"("Ha": {"enabled": true, "window_mode": "manual", "intervals": []},)"
              R"("SII": {"enabled": true, "window_mode": "model", "intervals": []}}})")},
      {R"({"min_coverage": 5})", {},
       expect(R"({"version": 1, "name": "Night profile", "aggregate": "any_line", "min_coverage": 1.0, "lines": {}})")},
      {R"({"min_coverage": true, "name": 7})", {},
       expect(R"({"version": 1, "name": "Night profile", "aggregate": "any_line", "min_coverage": 1.0, "lines": {}})")},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.record, c.keys), c.expected) << (c.record ? c.record : "absent");
  // The defaults passed in are clamped too, and a NaN text counts as unreadable.
  EXPECT_EQ(from_record(parse_json(R"({"min_coverage": "nan"})"), {}, AGGREGATE_ALL, 0.0).min_coverage(), 0.01);
  // Without a record the caller's aggregate is used as given.
  EXPECT_EQ(from_record(std::nullopt, {}, AGGREGATE_ALL, 0.7).aggregate(), "all_lines");
}

// ---- Clock windows -------------------------------------------------------------------------

TEST(ClockIntervals, PairsBecomeInstantsOfTheNight) {
  const auto berlin = night_of("2024-06-10", 13.4, "Europe/Berlin");  // window 12:00 CEST to 12:00 CEST
  // Berlin is two hours ahead of UTC, so 22:30 becomes 20:30Z, and 00:15, earlier than its start,
  // falls on the next date. The first 11:00 inside the window is on 11 June, and its end at 13:00
  // is cut at noon. Equal clocks, 12:00 to 12:00, cover the whole window. The result is sorted by
  // start, and overlaps stay separate.
  EXPECT_EQ(clock_intervals({{"22:30", "00:15"}, {"11:00", "13:00"}, {"01:10", "03:00"}, {"12:00", "12:00"}}, berlin,
                            "Europe/Berlin"),
            (std::vector<Interval>{{at("2024-06-10T10:00:00Z"), at("2024-06-11T10:00:00Z")},
                                   {at("2024-06-10T20:30:00Z"), at("2024-06-10T22:15:00Z")},
                                   {at("2024-06-10T23:10:00Z"), at("2024-06-11T01:00:00Z")},
                                   {at("2024-06-11T09:00:00Z"), at("2024-06-11T10:00:00Z")}}));
  EXPECT_TRUE(clock_intervals({}, berlin, "Europe/Berlin").empty());
}

TEST(ClockIntervals, MissingOrUnknownZoneReadsTheClocksAsUtc) {
  // The window still starts at the site's noon; only the clock pairs are read in UTC.
  const auto n = night_of("2024-06-10", 15.0, "");
  // Longitude 15 puts noon at the site one hour before 12:00 UTC, and the values below depend on
  // it.
  ASSERT_EQ(n.window_start_ms, at("2024-06-10T11:00:00Z"));
  // In UTC 10:30 lies before the 11:00 start, so it is taken from the next day and its end is cut
  // from 11:30 to 11:00. The pair from 11:30 still fits on the first day.
  for (const char* zone : {"", "Mars/Olympus_Mons"})
    EXPECT_EQ(clock_intervals({{"22:30", "00:15"}, {"10:30", "11:30"}, {"11:30", "12:00"}}, n, zone),
              (std::vector<Interval>{{at("2024-06-10T11:30:00Z"), at("2024-06-10T12:00:00Z")},
                                     {at("2024-06-10T22:30:00Z"), at("2024-06-11T00:15:00Z")},
                                     {at("2024-06-11T10:30:00Z"), at("2024-06-11T11:00:00Z")}}))
        << zone;
}

TEST(ClockIntervals, ClocksAcrossAChangeToSummerTime) {
  // Clocks in Berlin jump from 02:00 to 03:00 in the night from 30 to 31 March 2024.
  const auto n = night_of("2024-03-30", 13.4, "Europe/Berlin");
  // 01:00 is still winter time, 00:00Z, and 03:30 is summer time, 01:30Z, so the pair lasts 1.5
  // hours and not 2.5. The clock 02:30 does not exist that night; it is read with the winter
  // offset and gives 01:30Z.
  EXPECT_EQ(clock_intervals({{"01:00", "03:30"}, {"02:30", "04:00"}}, n, "Europe/Berlin"),
            (std::vector<Interval>{{at("2024-03-31T00:00:00Z"), at("2024-03-31T01:30:00Z")},
                                   {at("2024-03-31T01:30:00Z"), at("2024-03-31T02:00:00Z")}}));
}

TEST(ClockIntervals, IntersectionsAreSortedAndNotMerged) {
  // The pieces come from 0-30 with 20-60, then 50-100 with 20-60 and with 90-200. 50-100 and
  // 100-120 merely touch, which gives no piece.
  EXPECT_EQ(intersections({{50, 100}, {0, 30}}, {{20, 60}, {90, 200}, {100, 120}}),
            (std::vector<Interval>{{20, 30}, {50, 60}, {90, 100}}));
  // Equal starts are ordered by their end.
  EXPECT_EQ(intersections({{0, 100}}, {{10, 20}, {10, 15}}), (std::vector<Interval>{{10, 15}, {10, 20}}));
  EXPECT_TRUE(intersections({{0, 10}}, {{10, 20}}).empty());
}

TEST(ClockIntervals, ConfiguredSegmentsFollowTheLinesMode) {
  const auto n = night_of("2024-06-10", 0.0, "UTC");  // window 12:00 to 12:00 UTC
  const int64_t h = 3'600'000;
  const int64_t noon = n.window_start_ms;
  const std::vector<Interval> base{{noon + 9 * h, noon + 11 * h}, {noon + 13 * h, noon + 15 * h}};  // 21-23, 01-03
  const std::vector<ClockPair> late{{"22:00", "02:00"}};
  // A full window holds every clock time; a shortened one (12:00 to 04:00) does not.
  auto short_night = n;
  short_night.window_end_ms = noon + 16 * h;
  // Neither start falls inside a window that ends at 04:00: 05:00 is one hour too late and 11:00
  // seven.
  const std::vector<ClockPair> outside{{"05:00", "06:00"}, {"11:00", "13:00"}};
  struct Case {
    LineOption option;
    // nullopt means no limit, whereas an empty list leaves nothing.
    std::optional<std::vector<Interval>> limit;
    std::vector<Interval> expected;
  };
  // Model ignores the clock pairs. Restrict cuts the base with them, so 22:00 to 02:00 leaves
  // 22-23 and 01-02, and without pairs the base stays whole. Manual replaces the base, so the same
  // pair yields one piece across the gap from 23 to 01.
  const std::vector<Case> cases{
      {LineOption(true, WINDOW_MODEL, late), {}, base},
      {LineOption(true, WINDOW_RESTRICT, {}), {}, base},
      {LineOption(true, WINDOW_RESTRICT, late), {}, {{noon + 10 * h, noon + 11 * h}, {noon + 13 * h, noon + 14 * h}}},
      {LineOption(true, WINDOW_MANUAL, late), {}, {{noon + 10 * h, noon + 14 * h}}},
      {LineOption(true, WINDOW_MANUAL, late),
       std::vector<Interval>{{noon + 12 * h, noon + 20 * h}},
       {{noon + 12 * h, noon + 14 * h}}},
      {LineOption(true, WINDOW_MODEL, {}), std::vector<Interval>{}, {}},
  };
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(configured_segments(base, cases[k].option, n, "UTC", cases[k].limit), cases[k].expected) << k;
  // Manual pairs of which none falls in the window leave the base in force instead of an empty
  // result.
  EXPECT_EQ(configured_segments(base, LineOption(true, WINDOW_MANUAL, outside), short_night, "UTC"), base);
  EXPECT_EQ(configured_segments(base, LineOption(true, WINDOW_MANUAL, late), short_night, "UTC"),
            (std::vector<Interval>{{noon + 10 * h, noon + 14 * h}}));
}

// ---- Compact text form ---------------------------------------------------------------------

TEST(CompactIntervals, ParseAndFormat) {
  const std::vector<ClockPair> two{{"22:30", "00:15"}, {"01:10", "03:00"}};
  EXPECT_EQ(parse_intervals("22:30\u201300:15;01:10-03:00"), two);
  // Blanks around the parts are ignored, seconds are cut and not rounded, so 22:30:59 gives 22:30,
  // and the three characters between the first two clocks count as one dash.
  EXPECT_EQ(parse_intervals(" 22:30:59 \u00e2\u20ac\u201c 00:15 ; 01:10 -03:00"), two);
  // Output uses the plain hyphen, whichever dash was read, and has to be readable by
  // parse_intervals again.
  EXPECT_EQ(format_intervals(two), "22:30-00:15; 01:10-03:00");
  EXPECT_EQ(parse_intervals(format_intervals(two)), two);
  EXPECT_TRUE(parse_intervals(" \t").empty());
  EXPECT_EQ(format_intervals({}), "");

  // An empty part between or after semicolons is refused. -01:00 does have its separator, so the
  // complaint there is about the empty start clock.
  const std::vector<std::pair<const char*, const char*>> bad{
      {"22:00", "use start-end, separated by semicolons"},
      {"22:00-23:00;", "use start-end, separated by semicolons"},
      {"22:00-23:00;;01:00-02:00", "use start-end, separated by semicolons"},
      {"22:00-2x:00", "invalid local time '2x:00'"},
      {"-01:00", "invalid local time ''"},
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(error_text([&] { parse_intervals(text); }), message) << text;
}

// ---- Stored on sessions --------------------------------------------------------------------

class SessionOptions : public test::TunablesTest {
 protected:
  int64_t add_session(std::optional<Json> config = std::nullopt) {
    db::ObservingSession s{.session_date = "2024-06-10", .analysis_config = std::move(config)};
    // The insert fills in s.id, so the id can be returned only after it.
    db::insert(db(), s);
    return s.id;
  }
  std::optional<Json> config_of(int64_t id) { return db::get<db::ObservingSession>(db(), id)->analysis_config; }
};

TEST_F(SessionOptions, SaveRecordWritesEverySessionOrNone) {
  const Json old = parse_json(R"({"name": "old"})");
  const int64_t a = add_session(old), b = add_session();
  const Json record = NightAnalysisOptions("Late", AGGREGATE_ALL, 0.9, {{"Ha", LineOption()}}).as_record();

  // The error lists the missing ids sorted and without repeats. Although a exists and comes first,
  // nothing may be written once one id in the list is unknown.
  EXPECT_EQ(error_text([&] { save_record(db(), {a, 99, b, 42, 99}, record); }), "unknown observing sessions [42, 99]");
  EXPECT_EQ(config_of(a), old);
  EXPECT_EQ(config_of(b), std::nullopt);

  save_record(db(), {a, b}, record);
  EXPECT_EQ(config_of(a), record);
  EXPECT_EQ(config_of(b), record);
  // The defaults passed here differ from the stored values, so Late and 0.9 must come from the
  // record. OIII is not in it and is added with default options, which makes two lines.
  const auto read = for_session(*db::get<db::ObservingSession>(db(), b), {"Ha", "OIII"}, AGGREGATE_ANY, 1.0);
  EXPECT_EQ(read.name(), "Late");
  EXPECT_EQ(read.min_coverage(), 0.9);
  EXPECT_EQ(read.lines().size(), 2u);
}

TEST_F(SessionOptions, SaveStoresTheOptionsRecord) {
  const int64_t id = add_session();
  const NightAnalysisOptions options("Night profile", AGGREGATE_ANY, 0.5,
                                     {{"OIII", LineOption(true, WINDOW_RESTRICT, {{"23:00", "01:00"}})}});
  save(db(), id, options);
  EXPECT_EQ(config_of(id), options.as_record());
  // Equality shows that the stored any_line and 0.5 win over the all_lines and 1.0 passed as
  // defaults.
  EXPECT_EQ(for_session(*db::get<db::ObservingSession>(db(), id), {"OIII"}, AGGREGATE_ALL, 1.0), options);
  EXPECT_EQ(error_text([&] { save(db(), 7, options); }), "unknown observing session 7");
}

}  // namespace
