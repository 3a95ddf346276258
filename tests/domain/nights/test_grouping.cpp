/*
 * Checks, on values in memory and without a catalogue, the rules that sort frames into sessions.
 * The tests build up from the parts of a group's key: the night of a capture time, focal lengths
 * gathered into bands, and the filter that counts for a frame type. Dark flats are told from darks
 * by the same night and rig. The last tests put the parts together in group_into_sessions and look
 * at which frames end up together, in what order, and where a group's fields come from. Most tests
 * walk a table of cases, so a new rule usually needs just a new row.
 */
#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "domain/nights/grouping.hpp"
#include "domain/sky/night.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::grouping;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// ---- Nights --------------------------------------------------------------------------------

TEST(ObservingNight, LocalTimeMinusTwelveHours) {
  // Without a zone, 15 degrees of longitude make one hour. 10:00Z at 15° is 11:00 local time;
  // twelve hours earlier is 23:00 on the 10th, hence that night. With a zone, 10:30Z in Berlin's
  // winter is 11:30 on the clock and still the 10th, although 45° alone would give 13:30 and the
  // 11th. A zone that cannot be resolved falls back to the longitude.
  const struct {
    const char* captured_at;
    std::optional<double> longitude;
    const char* zone;
    std::optional<std::string> night;
  } cases[] = {
      {"2024-03-11T10:00:00+00:00", 15.0, "", "2024-03-10"},
      {"2024-03-11T13:00:00+00:00", -120.0, "", "2024-03-10"},
      {"2024-03-11T13:00:00+00:00", std::nullopt, "", "2024-03-11"},
      // Local mean noon is the border, to the second; text without an offset is UTC.
      {"2024-03-11T11:59:59", std::nullopt, "", "2024-03-10"},
      {"2024-03-11T12:00:00", std::nullopt, "", "2024-03-11"},
      {"2024-03-11T11:00:00", 15.0, "", "2024-03-11"},
      {"2024-03-11T10:59:59.999", 15.0, "", "2024-03-10"},
      {"2024-03-11T13:00:00+02:00", std::nullopt, "", "2024-03-10"},
      // 01:30 local time belongs to the evening before, across a month's end.
      {"2024-03-01T00:30:00Z", 15.0, "", "2024-02-29"},
      // A zone's wall clock wins over the longitude.
      {"2024-03-11T17:30:00Z", 15.0, "Europe/Berlin", "2024-03-11"},
      {"2024-03-11T10:30:00Z", 45.0, "Europe/Berlin", "2024-03-10"},
      {"2024-03-11T10:30:00Z", 45.0, "No/Such_Zone", "2024-03-11"},
      {"2024-03-11T10:30:00Z", 45.0, "../etc/passwd", "2024-03-11"},
      // Daylight-saving time moves the border with the clock (12:30 CEST) …
      {"2024-03-31T10:30:00Z", 15.0, "Europe/Berlin", "2024-03-31"},
      // … while mean solar time does not (11:30).
      {"2024-03-31T10:30:00Z", 15.0, "", "2024-03-30"},
      // A longitude that is not a number counts as none.
      {"2024-03-11T11:00:00Z", NaN, "", "2024-03-10"},
      {"2024-03-11T11:00:00Z", INF, "", "2024-03-10"},
      // No night for an empty or unreadable time.
      {"", 15.0, "", std::nullopt},
      {"yesterday evening", 15.0, "", std::nullopt},
      {"2024-13-01T20:00:00", 15.0, "", std::nullopt},
      {"2024-02-30T20:00:00", 15.0, "", std::nullopt},
  };
  // The -999 only marks a missing longitude in the failure message.
  for (const auto& c : cases)
    EXPECT_EQ(observing_night(c.captured_at, c.longitude, c.zone), c.night)
        << c.captured_at << " " << (c.longitude ? *c.longitude : -999) << " " << c.zone;
}

// A frame's night and the modelled window of that night agree at every moment, including days
// on which a zone's noon was skipped or repeated.
TEST(ObservingNight, AlwaysNamesTheNightWhoseWindowHoldsTheMoment) {
  // Each place is probed around a date that is awkward for it. Apia left out 30 December 2011
  // altogether, and Berlin and New York change their clocks. The two rows without a zone lie on
  // either side of the 180° meridian, where mean solar time is nearly twelve hours ahead of UTC or
  // behind it.
  const struct {
    const char* around;
    double longitude;
    const char* zone;
  } places[] = {
      {"2000-01-15T00:00:00Z", 32.5, "Africa/Khartoum"},
      {"2011-12-30T00:00:00Z", -171.8, "Pacific/Apia"},
      {"1969-09-30T00:00:00Z", 167.7, "Pacific/Kwajalein"},
      {"2024-03-31T00:00:00Z", 15.0, "Europe/Berlin"},
      {"2024-11-03T00:00:00Z", -74.0, "America/New_York"},
      {"2024-06-01T00:00:00Z", 179.9, ""},
      {"2024-06-01T00:00:00Z", -179.9, ""},
  };
  for (const auto& p : places) {
    const int64_t centre_us = parse_iso(p.around)->epoch_us;
    // Six days in steps of 17 minutes give 509 moments per place. Since 17 shares no factor with
    // the 1440 minutes of a day, the samples fall on different clock times each day.
    for (int64_t minutes = -3 * 24 * 60; minutes <= 3 * 24 * 60; minutes += 17) {
      const int64_t us = centre_us + minutes * 60'000'000LL;
      const auto night = observing_night(iso_utc(us), p.longitude, p.zone);
      ASSERT_TRUE(night);
      const int64_t start = night::window_start_ms(*night, p.longitude, p.zone);
      // The next night's start serves as this night's end, so the two checks below describe a
      // half-open window: a moment on the border belongs to the later night, and neighbouring
      // windows neither overlap nor leave a gap.
      const int64_t next = night::window_start_ms(night::parse_night_date(*night).addDays(1), p.longitude, p.zone);
      // The moments are whole minutes, so dividing microseconds by 1000 loses nothing, even for
      // the negative values before 1970.
      EXPECT_LE(start, us / 1000) << p.zone << " " << iso_utc(us) << " " << *night;
      EXPECT_LT(us / 1000, next) << p.zone << " " << iso_utc(us) << " " << *night;
    }
  }
}

// ---- Focal lengths -------------------------------------------------------------------------

TEST(FocalLengths, ToleranceAndSameness) {
  // The tolerance is 2 % of the smaller value, which makes it symmetric: 535 and 545 match in
  // either order. Sameness is wider: it also holds for two equal values that have no tolerance,
  // and for two missing ones.
  const struct {
    std::optional<double> a, b;
    bool within, same;
  } cases[] = {
      {535.0, 545.0, true, true},  // 545 <= 545.7
      {545.0, 535.0, true, true},
      {535.0, 546.0, false, false},
      {535.0, 535.0, true, true},
      {std::nullopt, std::nullopt, false, true},
      {535.0, std::nullopt, false, false},
      {0.0, std::nullopt, false, false},
      // Zero and below match only equal values, never a tolerance around them.
      {0.0, 0.0, false, true},
      {-5.0, -5.0, false, true},
      {-5.0, -5.05, false, false},
      {0.0, 0.01, false, false},
      {NaN, 535.0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? *c.a : -1) << " / " << (c.b ? *c.b : -1));
    // The tolerance is defined for two numbers only. In rows with a missing value the within
    // column is not checked.
    if (c.a && c.b) {
      EXPECT_EQ(within_focal_tolerance(*c.a, *c.b), c.within);
    }
    EXPECT_EQ(same_focal_length(c.a, c.b), c.same);
  }
}

TEST(FocalLengths, BandsAnchorOnTheSmallestMemberAndTakeTheLowerWeightedMedian) {
  using Counts = std::map<double, int64_t>;
  // A band takes in lengths up to 2 % above its smallest member. From 535 it ends at 545.7, so 550
  // opens a new band although it is within 2 % of 545. Each member maps to the lowest value at
  // which the running count reaches half the total: with 535 once and 536 three times, 1 is short
  // of 2, so 536 stands for both. With two each, 535 already reaches 2.
  const struct {
    const char* what;
    Counts counts;
    FocalBands bands;
  } cases[] = {
      {"never chained", {{535, 1}, {540, 1}, {545, 1}, {550, 1}}, {{535, 540}, {540, 540}, {545, 540}, {550, 550}}},
      {"heavier lower", {{535, 3}, {536, 2}}, {{535, 535}, {536, 535}}},
      {"equal weights go low", {{535, 2}, {536, 2}}, {{535, 535}, {536, 535}}},
      {"heavier upper", {{535, 1}, {536, 3}}, {{535, 536}, {536, 536}}},
      {"other train", {{535, 1}, {560, 1}}, {{535, 535}, {560, 560}}},
      {"unusable and uncounted", {{0, 5}, {-3, 2}, {NaN, 1}, {INF, 1}, {400, 0}, {410, -2}, {420, 1}}, {{420, 420}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(focal_length_bands(c.counts), c.bands);
  }

  // One value per frame counts repeats, and the order of arrival does not matter.
  std::vector<std::optional<double>> values{535, 536, 536, 536, std::nullopt, 0.0, 560, 561, -1.0};
  // 535 counts once and 536 three times, so that band settles on 536; 560 and 561 count once each,
  // and the tie goes to 560. The missing, zero and negative values appear in no band.
  const FocalBands expected{{535, 536}, {536, 536}, {560, 560}, {561, 560}};
  // A fixed seed, so that a failing order comes up again on the next run.
  std::mt19937 shuffle(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(values.begin(), values.end(), shuffle);
    EXPECT_EQ(focal_length_bands(values), expected);
  }
}

TEST(FocalLengths, BandedLengthOfAFrame) {
  const FocalBands bands{{535, 535}, {536, 535}};
  // Bands only replace a length they contain. Values that never enter a band, such as zero or a
  // missing length, come back unchanged and are not turned into one another.
  const struct {
    std::optional<double> focal;
    const FocalBands* bands;
    std::optional<double> banded;
  } cases[] = {
      {536.0, &bands, 535.0},
      {535.0, &bands, 535.0},
      {600.0, &bands, 600.0},  // not in the bands: its own value
      {536.0, nullptr, 536.0},
      {std::nullopt, &bands, std::nullopt},
      {0.0, &bands, 0.0},
      {-12.0, &bands, -12.0},
  };
  for (const auto& c : cases) {
    const FrameRecord r{.instrument = "ASI2600MM", .telescope = "RC8", .focal_length_mm = c.focal};
    EXPECT_EQ(banded_focal_length(r, c.bands), c.banded);
    // The signature holds the banded length, so frames at 535 and 536 mm get equal signatures and
    // count as one rig.
    EXPECT_EQ(setup_signature(r, c.bands), (RigSignature{"ASI2600MM", "RC8", c.banded}));
  }
}

// ---- Blocks --------------------------------------------------------------------------------

TEST(SessionFilter, OnlyFilteredTypesCarryAFilter) {
  // The filter is trimmed, and a blank one counts as none. Types outside light, flat and dark flat
  // give no filter whatever the header says; a missing type does the same.
  const struct {
    std::optional<std::string> type, filter, expected;
  } cases[] = {
      {"light", " Ha ", "Ha"},      {"flat", "L", "L"},           {"dark_flat", "OIII", "OIII"},
      {"light", "   ", std::nullopt}, {"light", std::nullopt, std::nullopt}, {"dark", "Ha", std::nullopt},
      {"bias", "R", std::nullopt},  {"master", "L", std::nullopt}, {std::nullopt, "L", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(session_filter({.frame_type = c.type, .filter = c.filter}), c.expected)
        << c.type.value_or("-") << " " << c.filter.value_or("-");
}

// At longitude 15 the default time, 21:00Z, is 22:00 local time, so the night is 2024-03-10. The
// record has no object unless a test sets one.
FrameRecord frame(std::string type, std::optional<double> exposure, std::string captured_at = "2024-03-10T21:00:00Z",
                  std::optional<double> focal = 535.0, std::string telescope = "RC8") {
  return {.captured_at = captured_at,
          .site_lon = 15.0,
          .instrument = "ASI2600MM",
          .telescope = telescope,
          .focal_length_mm = focal,
          .frame_type = type,
          .filter = "Ha",
          .exposure_seconds = exposure};
}

TEST(DarkFlats, ADarkMatchingAFlatButNoLightOfItsNightAndRigBecomesADarkFlat) {
  // Each dark is judged against flats of 1.5 s and 2 s and a light of 2 s. 1.50004 rounds to
  // 1.5000 and matches the first flat. 2.0 matches a flat too, but the light has the same
  // exposure, so the frame stays a dark. The one at 536 mm shares a band with the 535 mm frames
  // and thus their rig.
  const struct {
    const char* what;
    FrameRecord dark;
    const char* type;
  } cases[] = {
      {"matches a flat", frame("dark", 1.5), "dark_flat"},
      {"matches after rounding to 4 places", frame("dark", 1.50004), "dark_flat"},
      {"matches a flat of the same night after midnight", frame("dark", 1.5, "2024-03-11T02:00:00Z"), "dark_flat"},
      {"focal length in the flats' band", frame("dark", 1.5, "2024-03-10T21:00:00Z", 536.0), "dark_flat"},
      {"matches a light as well", frame("dark", 2.0), "dark"},
      {"matches nothing", frame("dark", 300.0), "dark"},
      {"no exposure", frame("dark", std::nullopt), "dark"},
      {"another night", frame("dark", 1.5, "2024-03-12T21:00:00Z"), "dark"},
      {"another rig", frame("dark", 1.5, "2024-03-10T21:00:00Z", 535.0, "Refractor"), "dark"},
      {"not a dark", frame("bias", 1.5), "bias"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FrameRecord> batch{frame("flat", 1.5), frame("flat", 2.0), frame("light", 2.0), c.dark};
    batch[0].object = "M 42";  // target and filter are not part of the comparison
    batch[3].filter = "L";
    const bool changes = std::string(c.type) == "dark_flat";
    // The return value is the number of records changed. The checks after it make sure that the
    // flat and the light used for comparison keep their type.
    EXPECT_EQ(reclassify_dark_flats(std::span<FrameRecord>(batch)), changes ? 1 : 0);
    EXPECT_EQ(batch[3].frame_type, c.type);
    EXPECT_EQ(batch[0].frame_type, "flat");
    EXPECT_EQ(batch[2].frame_type, "light");
  }
}

// The same rule works on a second record type, in place. Telescope, focal length and longitude are
// left unset on all three records, and equal gaps do not keep a dark from matching its flat.
TEST(DarkFlats, MetadataRecordsChangeInPlace) {
  std::vector<fits_reader::FrameMetadata> batch(3);
  for (auto& m : batch) {
    m.captured_at = "2024-03-10T21:00:00Z";
    m.instrument = "ASI2600MM";
    m.exposure_seconds = 3.0;
  }
  batch[0].frame_type = "flat";
  batch[1].frame_type = "dark";
  batch[2].frame_type = "dark";
  batch[2].exposure_seconds = 60.0;
  EXPECT_EQ(reclassify_dark_flats(std::span<fits_reader::FrameMetadata>(batch)), 1);
  EXPECT_EQ(batch[1].frame_type, "dark_flat");
  EXPECT_EQ(batch[2].frame_type, "dark");
}

// Reduces groups to frame ids but keeps both orders, so comparing the result also checks the
// sequence of the groups and of the frames within them.
std::vector<std::vector<int64_t>> ids_of(const std::vector<SessionGroup>& groups) {
  std::vector<std::vector<int64_t>> out;
  for (const auto& g : groups) {
    out.emplace_back();
    for (const auto& f : g.frames) out.back().push_back(f.frame_id);
  }
  return out;
}

TEST(Grouping, OneGroupPerTargetNightRigAndFilter) {
  const auto light = [](int64_t id, std::string time, std::optional<double> focal, std::string filter = "Ha",
                        std::optional<std::string> object = "M 42") {
    FrameRecord r = frame("light", 300.0, time, focal);
    r.frame_id = id;
    r.filter = filter;
    r.object = object;
    return r;
  };
  // Groups are expected in the order in which their first frame arrives, and frames in batch
  // order: with filters Ha, OIII and " Ha" the result is {1, 3} and then {2}. A missing object and
  // an empty one are the same, while "M 42" and "M42" stay apart at this stage. Times that are
  // empty or unreadable share one group without a night.
  const struct {
    const char* what;
    std::vector<FrameRecord> batch;
    std::vector<std::vector<int64_t>> groups;
  } cases[] = {
      {"a night spans midnight", {light(1, "2024-03-10T21:00:00Z", 535), light(2, "2024-03-11T03:00:00Z", 535)}, {{1, 2}}},
      {"the next night", {light(1, "2024-03-10T21:00:00Z", 535), light(2, "2024-03-11T21:00:00Z", 535)}, {{1}, {2}}},
      {"focal scatter", {light(1, "2024-03-10T21:00:00Z", 536), light(2, "2024-03-10T22:00:00Z", 535)}, {{1, 2}}},
      {"a reducer", {light(1, "2024-03-10T21:00:00Z", 535), light(2, "2024-03-10T22:00:00Z", 560)}, {{1}, {2}}},
      {"no focal length", {light(1, "2024-03-10T21:00:00Z", 535), light(2, "2024-03-10T22:00:00Z", std::nullopt)}, {{1}, {2}}},
      {"zero focal lengths", {light(1, "2024-03-10T21:00:00Z", 0.0), light(2, "2024-03-10T22:00:00Z", 0.0),
                              light(3, "2024-03-10T22:00:00Z", std::nullopt)}, {{1, 2}, {3}}},
      {"filters", {light(1, "2024-03-10T21:00:00Z", 535, "Ha"), light(2, "2024-03-10T22:00:00Z", 535, "OIII"),
                   light(3, "2024-03-10T23:00:00Z", 535, " Ha")}, {{1, 3}, {2}}},
      {"objects compared exactly", {light(1, "2024-03-10T21:00:00Z", 535, "Ha", "M 42"),
                                    light(2, "2024-03-10T22:00:00Z", 535, "Ha", "M42"),
                                    light(3, "2024-03-10T22:00:00Z", 535, "Ha", std::nullopt),
                                    light(4, "2024-03-10T22:00:00Z", 535, "Ha", "")}, {{1}, {2}, {3, 4}}},
      {"no capture time", {light(1, "", 535), light(2, "garbage", 535), light(3, "2024-03-10T21:00:00Z", 535)},
       {{1, 2}, {3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids_of(group_into_sessions(c.batch)), c.groups);
  }
}

TEST(Grouping, GroupFieldsComeFromTheKeyAndTheFirstFrame) {
  // The first frame is at 536 mm and the other two at 535, which separates a value taken from the
  // band from one taken from the first frame.
  std::vector<FrameRecord> batch{frame("light", 300.0, "2024-03-10T21:00:00Z", 536.0),
                                 frame("light", 300.0, "2024-03-10T22:00:00Z", 535.0),
                                 frame("light", 300.0, "2024-03-10T23:00:00Z", 535.0)};
  batch[0].object = batch[1].object = batch[2].object = "NGC 7000";
  batch[0].filter = " Ha ";
  batch[0].site_lat = 48.0;
  batch[0].site_elev_m = 500.0;
  // A differing latitude on the second frame shows that the site is the first frame's, neither an
  // average nor the last value seen.
  batch[1].site_lat = 50.0;
  const auto groups = group_into_sessions(batch);
  // Must stop the test on failure, because the next line refers to the first group.
  ASSERT_EQ(groups.size(), 1u);
  const SessionGroup& g = groups[0];
  EXPECT_EQ(g.object, "NGC 7000");
  EXPECT_EQ(g.night, "2024-03-10");
  EXPECT_EQ(g.instrument, "ASI2600MM");
  EXPECT_EQ(g.telescope, "RC8");
  EXPECT_EQ(g.focal_length_mm, 535.0);  // the band's lower median
  EXPECT_EQ(g.filter_name, "Ha");
  EXPECT_EQ(g.site_lat, 48.0);
  EXPECT_EQ(g.site_lon, 15.0);
  EXPECT_EQ(g.site_elev_m, 500.0);
  // The frames stay as they came in: the first still has 536 mm and the untrimmed " Ha ", although
  // the group says 535 and "Ha".
  EXPECT_EQ(g.frames, batch);

  // Without a capture time there is no night at all, not an empty text.
  EXPECT_EQ(group_into_sessions(std::vector<FrameRecord>{{.frame_type = "light"}})[0].night, std::nullopt);
}

TEST(Grouping, CalibrationFramesWithoutObjectGroupByNightAndRig) {
  // Eight darks with four filter values and two exposures get ids 1 to 8 and must form a single
  // group, as neither property is part of a dark's key. The flats follow as 9, 10 and 11 and do
  // split by filter.
  std::vector<FrameRecord> batch;
  int64_t id = 0;
  for (const char* filter : {"Ha", "OIII", "", "L"}) {
    for (double exposure : {60.0, 120.0}) {
      FrameRecord dark = frame("dark", exposure);
      dark.filter = filter;
      dark.frame_id = ++id;
      batch.push_back(dark);
    }
  }
  for (const char* filter : {"Ha", "OIII", "Ha"}) {
    FrameRecord flat = frame("flat", 1.5);
    flat.filter = filter;
    flat.frame_id = ++id;
    batch.push_back(flat);
  }
  const auto groups = group_into_sessions(batch);
  // Flat 11 joins flat 9 although the OIII flat came between them, so frames of one group need not
  // be adjacent in the batch.
  EXPECT_EQ(ids_of(groups), (std::vector<std::vector<int64_t>>{{1, 2, 3, 4, 5, 6, 7, 8}, {9, 11}, {10}}));
  EXPECT_EQ(groups[0].filter_name, std::nullopt);
  EXPECT_EQ(groups[1].filter_name, "Ha");
  EXPECT_EQ(groups[2].filter_name, "OIII");
}

}  // namespace
