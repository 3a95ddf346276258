/*
 * Supplies the current time, sleeping and a monotonic clock, and converts between epoch
 * microseconds and ISO 8601 text. Each clock function uses a replaceable hook if one is set and
 * the system otherwise; the three hooks share one reader-writer lock. Writing shifts the time by
 * its offset, splits it into days and seconds and turns the days into a date with civil_from_days.
 * Reading runs the other way through days_from_civil and subtracts the offset to reach UTC.
 */
#include "util/time_text.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "util/text.hpp"

namespace corvane {
namespace clock {
namespace {

std::shared_mutex mutex;
std::function<int64_t()> source;
std::function<void(double)> sleeper;
std::function<double()> monotonic;

}  // namespace

int64_t now_us() {
  {
    std::shared_lock lock(mutex);
    // The source runs under the shared lock, so it must not call set_source, which would wait for
    // that same lock.
    if (source) return source();
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void set_source(std::function<int64_t()> s) {
  std::unique_lock lock(mutex);
  source = std::move(s);
}

void reset_source() { set_source(nullptr); }

void sleep_for_seconds(double seconds) {
  std::function<void(double)> s;
  {
    std::shared_lock lock(mutex);
    // Copies the hook and calls it after the lock is released, so a long sleep does not block the
    // setters and the hook may be replaced meanwhile.
    s = sleeper;
  }
  if (s) {
    s(seconds);
    return;
  }
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void set_sleeper(std::function<void(double)> s) {
  std::unique_lock lock(mutex);
  sleeper = std::move(s);
}

void reset_sleeper() { set_sleeper(nullptr); }

double monotonic_seconds() {
  {
    std::shared_lock lock(mutex);
    if (monotonic) return monotonic();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_monotonic_source(std::function<double()> s) {
  std::unique_lock lock(mutex);
  monotonic = std::move(s);
}

void reset_monotonic_source() { set_monotonic_source(nullptr); }

}  // namespace clock

// Counts days from 1970-01-01 in the Gregorian calendar by 400-year eras of 146097 days. For
// 1970-01-01 the shifted year is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080
// - 719468 gives 0.
int64_t days_from_civil(int y, unsigned m, unsigned d) {
  // January and February count to the year before, so years start in March and the leap day falls
  // at the very end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first to land in the era
  // below.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil. Day 0 gives doe 135080, yoe 369 and doy 306, then mp 10, which is
// January counted from March, and so 1970-01-01.
void civil_from_days(int64_t z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not slip
  // into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (month <= 2));
}

namespace {

// Rounds toward minus infinity, which times before 1970 need: -1 microsecond gives second -1 with
// 999999 microseconds left, not second 0 with a negative rest.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string format(int64_t epoch_us, int offset_seconds, bool with_fraction) {
  const int64_t local_us = epoch_us + static_cast<int64_t>(offset_seconds) * 1000000;
  const int64_t secs = floor_div(local_us, 1000000);
  const int64_t micros = local_us - secs * 1000000;
  const int64_t days = floor_div(secs, 86400);
  const int64_t sod = secs - days * 86400;
  int y;
  unsigned mo, d;
  civil_from_days(days, y, mo, d);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", y, mo, d, static_cast<int>(sod / 3600),
                        static_cast<int>((sod / 60) % 60), static_cast<int>(sod % 60));
  std::string out(buf, static_cast<size_t>(n));
  // A whole second is written without a fraction, so the text length varies even when a fraction
  // is asked for.
  if (with_fraction && micros != 0) {
    n = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
    out.append(buf, static_cast<size_t>(n));
  }
  const int off = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  // The sign is written apart from the hours because an offset of -1800 has zero hours: it becomes
  // "-00:30".
  n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_seconds < 0 ? '-' : '+', off / 3600, (off / 60) % 60);
  out.append(buf, static_cast<size_t>(n));
  return out;
}

bool digits(std::string_view s, size_t pos, size_t count, int& value) {
  // Checks the length first, so callers may ask for digits beyond the end and simply get false.
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string now_text() { return iso_utc(clock::now_us()); }
std::string iso_utc(int64_t epoch_us) { return format(epoch_us, 0, true); }
std::string iso_at_offset(int64_t epoch_us, int offset_seconds) { return format(epoch_us, offset_seconds, true); }
std::string iso_utc_seconds(int64_t epoch_us) { return format(epoch_us, 0, false); }

// Reads a date, then optionally a time, a fraction and a zone, with `pos` marking how far the text
// is used up. Any part that does not fit makes the whole text absent.
std::optional<IsoTime> parse_iso(std::string_view text) {
  const std::string owned = strip(text);
  std::string_view s = owned;
  int y, mo, d;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d)) {
    return std::nullopt;
  }
  // February is allowed 29 days here; the leap-year test below refuses the 29th in other years.
  static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1]) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return std::nullopt;
  IsoTime out;
  int64_t secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400;
  int64_t micros = 0;
  size_t pos = 10;
  if (pos == s.size()) {
    // A date alone stands for its midnight in UTC.
    out.epoch_us = secs * 1000000;
    out.date_only = true;
    return out;
  }
  if (s[pos] != 'T' && s[pos] != ' ' && s[pos] != 't') return std::nullopt;
  ++pos;
  int hh, mm, ss = 0;
  if (!digits(s, pos, 2, hh) || pos + 2 >= s.size() || s[pos + 2] != ':' || !digits(s, pos + 3, 2, mm)) {
    return std::nullopt;
  }
  pos += 5;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2, ss)) return std::nullopt;
    pos += 3;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      size_t start = pos;
      int64_t frac = 0;
      int scale = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Digits after the sixth are read but dropped, not rounded: ".1234567" gives 123456
        // microseconds. Shorter fractions are filled up below, so ".5" gives 500000.
        if (scale < 6) {
          frac = frac * 10 + (s[pos] - '0');
          ++scale;
        }
        ++pos;
      }
      if (pos == start) return std::nullopt;
      while (scale < 6) {
        frac *= 10;
        ++scale;
      }
      micros = frac;
    }
  }
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  secs += hh * 3600 + mm * 60 + ss;
  if (pos < s.size()) {
    const char sign = s[pos];
    if (sign == 'Z' || sign == 'z') {
      out.offset_seconds = 0;
      ++pos;
    } else if (sign == '+' || sign == '-') {
      int oh = 0, om = 0;
      if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
      pos += 3;
      // Minutes may follow with a colon, without one or not at all: "+02:00", "+0200" and "+02"
      // all give 7200 seconds.
      if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, om)) return std::nullopt;
        pos += 3;
      } else if (pos < s.size()) {
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      const int off = oh * 3600 + om * 60;
      out.offset_seconds = sign == '-' ? -off : off;
    } else {
      return std::nullopt;
    }
    // Whatever is left after the zone makes the text invalid.
    if (pos != s.size()) return std::nullopt;
  }
  // Local time minus its offset is UTC, so 12:00+02:00 becomes 10:00. Where no offset was set, the
  // time counts as UTC.
  out.epoch_us = (secs - out.offset_seconds.value_or(0)) * 1000000 + micros;
  return out;
}

}  // namespace corvane
