/*
 * Checks how stored capture times become clock text, zoned date-times and session end times. The
 * first two tests call the functions on plain strings; the last fills a database with blocks and
 * frames and asks for the ends of a list of session ids. Throughout, a time without an offset
 * counts as UTC, and an unreadable one gives a placeholder or no entry instead of an error.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/reference/capture_times.hpp"

using namespace corvane;

namespace {

TEST(CaptureTimes, ClockTextIsTheSitesWallClockAndUtcWithoutAKnownZone) {
  // Berlin is one hour ahead of UTC in March and two in July, so the same 21:14 reads 22:14 and
  // 23:14. An explicit offset is applied first: 21:14 at +01:00 is 20:14 UTC. A zone name that is
  // not known falls back to UTC, while a time that cannot be read, such as month 13, gives an en
  // dash.
  const struct {
    const char* value;
    const char* zone;
    const char* clock;
  } cases[] = {
      {"2024-03-01T21:14:05", "Europe/Berlin", "22:14"},
      {"2024-07-01T21:14:05", "Europe/Berlin", "23:14"},
      {"2024-03-01T21:14:05+00:00", "America/New_York", "16:14"},
      {"2024-03-01T21:14:05.900", "", "21:14"},
      {"2024-03-01T21:14:05", "Mars/Olympus", "21:14"},
      {"2024-03-01T21:14:05", "../../etc/passwd", "21:14"},
      {"2024-03-01T21:14:05+01:00", "", "20:14"},
      {"", "Europe/Berlin", "\u2013"},
      {"last night", "Europe/Berlin", "\u2013"},
      {"2024-13-01T21:14:05", "", "\u2013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.zone);
    EXPECT_EQ(capture_times::clock_text(std::string(c.value), c.zone), c.clock);
  }
  EXPECT_EQ(capture_times::clock_text(std::nullopt, "Europe/Berlin"), "\u2013");
}

TEST(CaptureTimes, LocalTimeIsTheSameMomentInTheNamedZone) {
  const auto utc = capture_times::local_datetime(std::string("2024-03-01T21:14:05+01:00"));
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->timeZone(), QTimeZone::utc());
  EXPECT_EQ(utc->toString(Qt::ISODate).toStdString(), "2024-03-01T20:14:05+00:00");

  const auto berlin = capture_times::local_datetime(std::string("2024-03-01T21:14:05"), "Europe/Berlin");
  ASSERT_TRUE(berlin);
  EXPECT_EQ(berlin->timeZone().id(), QByteArray("Europe/Berlin"));
  EXPECT_EQ(berlin->toString(Qt::ISODate).toStdString(), "2024-03-01T22:14:05+01:00");
  // The two inputs show the same clock digits but are different moments: 20:14:05 UTC for the one
  // with +01:00 and 21:14:05 UTC for the one without an offset, hence 3600 seconds.
  EXPECT_EQ(berlin->toSecsSinceEpoch(), utc->toSecsSinceEpoch() + 3600);
}

using SessionEnds = test::ArchiveTest;

TEST_F(SessionEnds, TheLastExposureToEndWinsInTheStoredForm) {
  struct Light {
    std::optional<std::string> at;
    std::optional<double> exposure;
    std::string type = "light";
  };
  // The end is start plus exposure, and the latest end wins, not the latest start: 21:14:05 + 300
  // s is 21:19:05, past 21:16:00 + 60 s = 21:17:00. Fractions are written with six digits and left
  // out when zero. A light without an exposure ends when it starts.
  const struct {
    const char* what;
    std::vector<Light> lights;
    std::optional<std::string> end;
  } cases[] = {
      {"a later start with a shorter exposure ends earlier",
       {{"2024-03-01T21:14:05", 300.0}, {"2024-03-01T21:16:00", 60.0}},
       "2024-03-01T21:19:05"},
      {"half a second", {{"2024-03-01T22:00:00", 0.5}}, "2024-03-01T22:00:00.500000"},
      {"same second, ends half a second apart",
       {{"2024-03-01T23:00:00", 1.5}, {"2024-03-01T23:00:00", 1.0}},
       "2024-03-01T23:00:01.500000"},
      {"the offset is kept", {{"2024-03-01T23:58:05+01:00", 120.0}}, "2024-03-02T00:00:05+01:00"},
      {"no exposure", {{"2024-03-01T21:14:05", std::nullopt}}, "2024-03-01T21:14:05"},
      {"unreadable times", {{"yesterday", 60.0}, {std::nullopt, 60.0}}, std::nullopt},
      {"only darks", {{"2024-03-01T21:14:05", 60.0, "dark"}}, std::nullopt},
  };
  std::vector<int64_t> ids;
  for (const auto& c : cases) {
    const int64_t id = block({.session_date = "2024-03-01"});
    ids.push_back(id);
    for (const auto& l : c.lights) {
      frame({.session_id = id, .captured_at = l.at, .frame_type = l.type, .exposure_seconds = l.exposure});
    }
  }
  // This block has a usable light but stays out of ids, so an entry for it would mean the id list
  // was ignored.
  const int64_t unlisted = block({.session_date = "2024-03-01"});
  frame({.session_id = unlisted, .captured_at = "2024-03-01T21:14:05", .frame_type = "light", .exposure_seconds = 1.0});

  const auto ends = capture_times::session_end_times(db(), ids, raw_data::raw_lights());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Sessions without a readable light are absent from the map, which the comparison turns into
    // nullopt.
    const auto it = ends.find(ids[i]);
    EXPECT_EQ(it == ends.end() ? std::nullopt : std::optional<std::string>(it->second), cases[i].end);
  }
  EXPECT_FALSE(ends.count(unlisted));
  // An empty id list means no sessions, not the whole archive.
  EXPECT_TRUE(capture_times::session_end_times(db(), {}, raw_data::raw_lights()).empty());
}

}  // namespace
