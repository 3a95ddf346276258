/*
 * Checks how microseconds since the epoch become ISO text and how ISO text is read back. Reading
 * yields the instant and, separately, the offset that was written, which stays absent when the
 * text has none.
 */
#include <gtest/gtest.h>

#include "util/time_text.hpp"

using namespace corvane;

TEST(TimeText, CatalogueFormOmitsZeroMicroseconds) {
  EXPECT_EQ(iso_utc(0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(iso_utc(1712000000123456), "2024-04-01T19:33:20.123456+00:00");
  EXPECT_EQ(iso_utc(1712000000000000), "2024-04-01T19:33:20+00:00");
  EXPECT_EQ(iso_utc_seconds(1712000000123456), "2024-04-01T19:33:20+00:00");
  EXPECT_EQ(iso_at_offset(0, -5 * 3600), "1969-12-31T19:00:00-05:00");
  // One microsecond before the epoch belongs to the previous second, so the division must round
  // down and not towards zero.
  EXPECT_EQ(iso_utc(-1), "1969-12-31T23:59:59.999999+00:00");
}

TEST(TimeText, InjectedClock) {
  // The replaced clock is shared state and stays in force until reset_source.
  clock::set_source([] { return int64_t{1700000000000000}; });
  EXPECT_EQ(now_text(), "2023-11-14T22:13:20+00:00");
  clock::reset_source();
  EXPECT_NE(now_text(), "2023-11-14T22:13:20+00:00");
}

TEST(ParseIso, TextWithoutOffsetIsUtc) {
  struct Case {
    const char* text;
    std::optional<int64_t> us;
    std::optional<int> offset;
  } cases[] = {
      {"2026-08-10T21:30:00", 1786397400000000, std::nullopt},
      {"2026-08-10 21:30:00.5", 1786397400500000, std::nullopt},
      {"2026-08-10T21:30:00Z", 1786397400000000, 0},
      {"2026-08-10T23:30:00+02:00", 1786397400000000, 7200},
      {"2026-08-10T16:30:00-0500", 1786397400000000, -18000},
      {"2026-08-10T21:30", 1786397400000000, std::nullopt},
      {"2026-08-10T21:30:00.1234567", 1786397400123456, std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = parse_iso(c.text);
    ASSERT_TRUE(t) << c.text;
    // 23:30 at +02:00 is 21:30 UTC, so it gives the same instant as the plain 21:30 text.
    EXPECT_EQ(t->epoch_us, *c.us) << c.text;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
  }
  EXPECT_TRUE(parse_iso("2026-08-10")->date_only);
  for (const char* bad : {"", "2026-13-01", "2025-02-29", "2026-08-10T25:00", "2026/08/10", "2026-08-10T21:30:00+"}) {
    EXPECT_FALSE(parse_iso(bad)) << bad;
  }
}
