#pragma once
// Time as the catalogue stores it: ISO-8601 text in UTC with the offset "+00:00", microseconds
// only when they are not zero, never "Z". Text without an offset is UTC, never local time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

namespace clock {
// Microseconds since the Unix epoch (UTC) from the process clock. Tests replace the source
// with `set_source`; `reset_source` brings the system clock back.
int64_t now_us();
inline int64_t now_ms() { return now_us() / 1000; }
void set_source(std::function<int64_t()> source);
void reset_source();

// Waits used by retry loops; tests replace them so that nothing sleeps.
void sleep_for_seconds(double seconds);
void set_sleeper(std::function<void(double)> sleeper);
void reset_sleeper();

// A monotonic reading in seconds, for elapsed-time decisions; replaceable like the clock.
double monotonic_seconds();
void set_monotonic_source(std::function<double()> source);
void reset_monotonic_source();
}  // namespace clock

// The catalogue's default time: now, UTC, "YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00".
std::string now_text();
// The same form for a given instant.
std::string iso_utc(int64_t epoch_us);
// The instant at a fixed offset (seconds east of UTC), "+HH:MM" written out.
std::string iso_at_offset(int64_t epoch_us, int offset_seconds);
// Whole seconds, no fraction: "YYYY-MM-DDTHH:MM:SS+00:00".
std::string iso_utc_seconds(int64_t epoch_us);

struct IsoTime {
  int64_t epoch_us = 0;                // the instant in UTC
  std::optional<int> offset_seconds;   // the offset the text carried; absent when it had none
  bool date_only = false;
  bool operator==(const IsoTime&) const = default;
};
// Parses "YYYY-MM-DD", optionally followed by "T" or " " and "HH:MM[:SS[.f…]]" and an offset
// ("Z", "+HH:MM", "+HHMM", "+HH"); text without an offset is taken as UTC.
std::optional<IsoTime> parse_iso(std::string_view text);

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t days_from_civil(int year, unsigned month, unsigned day);
void civil_from_days(int64_t days, int& year, unsigned& month, unsigned& day);

}  // namespace corvane
