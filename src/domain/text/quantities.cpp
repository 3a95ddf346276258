/*
 * Formats durations, sizes, shares and dates for display. Numbers are rounded before they are
 * split or limited, so no carry is lost. The date functions parse the stored text, then take both
 * the pattern and the locale of the names from the "Dates" catalogue through written_date.
 * local_time throws on text it cannot parse, while the three calendar-day functions hand such text
 * back unchanged.
 */
#include "domain/text/quantities.hpp"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::quantities {
namespace {

// QT_TRANSLATE_NOOP3 expands to a braced pair of text and comment, which initialises this struct,
// so the order of the two members matters.
struct Pattern {
  const char* source;
  const char* comment;
};

const Pattern SHORT_DATE = QT_TRANSLATE_NOOP3("Dates", "MMM d, yyyy", "short date pattern");
const Pattern SHORT_TIME = QT_TRANSLATE_NOOP3("Dates", "HH:mm", "short time pattern");

// The pattern and the names both come from the catalogue, so a date reads in the interface
// language whatever the locale of the system says: one language never shows two shapes of a date.
QString written_date(const QDate& date, const Pattern& english) {
  return date_names().toString(date, QCoreApplication::translate("Dates", english.source, english.comment));
}

}  // namespace

QLocale date_names() {
  return QLocale(QCoreApplication::translate("Dates", "en_US", "locale of the month and weekday names"));
}

std::string format_duration(double seconds) {
  // Rounded to whole minutes before the hours are split off: 3599 s becomes 60 minutes and reads
  // "1 h 00 min", and 150 s, or 2.5 minutes, goes to the even 2.
  const auto minutes = static_cast<long long>(round_half_even(seconds / 60.0));
  const long long hours = minutes / 60;
  const long long rest = minutes % 60;
  if (hours >= 1) return std::to_string(hours) + " h " + (rest < 10 ? "0" : "") + std::to_string(rest) + " min";
  return std::to_string(minutes) + " min";
}

std::string format_bytes(int64_t bytes) {
  static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Stops at TB, the last unit, so larger values just grow there. A negative size never enters the
  // loop and stays in bytes.
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  return format_fixed(value, unit < 2 ? 0 : 1) + " " + units[unit];
}

int64_t whole_percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  const auto rounded =
      static_cast<int64_t>(round_half_even(static_cast<double>(part) * 100.0 / static_cast<double>(whole)));
  // 999 of 1000 is 99.9, which rounds to 100 and is held at 99; 1 of 1000 is 0.1, which rounds to
  // 0 and is raised to 1 below.
  if (part < whole && rounded >= 100) return 99;
  if (part > 0 && rounded <= 0) return 1;
  return rounded;
}

std::string local_time(const std::optional<std::string>& stamp, bool seconds) {
  if (!stamp || stamp->empty()) return "—";
  const auto parsed = parse_iso(*stamp);
  if (!parsed || parsed->date_only) throw ValueError("not an ISO-8601 date and time: " + *stamp);
  QDateTime when;
  if (parsed->offset_seconds) {
    // Integer division cuts toward zero, so a time before 1970 with a fraction needs one second
    // less: -1500000 µs gives -1, corrected to -2.
    const int64_t secs = parsed->epoch_us / 1000000 - (parsed->epoch_us % 1000000 < 0 ? 1 : 0);
    when = QDateTime::fromSecsSinceEpoch(secs).toLocalTime();
  } else {
    // Without an offset the wall-clock reading is local: rebuild it field by field.
    const int64_t us = parsed->epoch_us;
    const int64_t secs = us / 1000000 - (us % 1000000 < 0 ? 1 : 0);
    // The fields are read back in UTC, so that no offset shifts them, and then declared local.
    const QDateTime utc_fields = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    when = QDateTime(utc_fields.date(), utc_fields.time(), Qt::LocalTime);
  }
  const QString date = written_date(when.date(), SHORT_DATE);
  // Like the date, the time's pattern comes from the catalogue: a locale's own short format
  // carries seconds in some locales and not in others.
  const QString time = when.time().toString(
      seconds ? QStringLiteral("HH:mm:ss")
              : QCoreApplication::translate("Dates", SHORT_TIME.source, SHORT_TIME.comment));
  return (date + QStringLiteral(" · ") + time).toStdString();
}

std::string long_date(const std::string& iso_date) {
  const QDate date = QDate::fromString(QString::fromStdString(iso_date), Qt::ISODate);
  if (!date.isValid()) return iso_date;
  return written_date(date, QT_TRANSLATE_NOOP3("Dates", "dddd, MMMM d, yyyy", "long date pattern")).toStdString();
}

std::string short_date(const std::string& iso_date) {
  const QDate date = QDate::fromString(QString::fromStdString(iso_date), Qt::ISODate);
  if (!date.isValid()) return iso_date;
  return written_date(date, SHORT_DATE).toStdString();
}

std::string weekday_date(const std::string& iso_date) {
  const QDate date = QDate::fromString(QString::fromStdString(iso_date), Qt::ISODate);
  if (!date.isValid()) return iso_date;
  return written_date(date, QT_TRANSLATE_NOOP3("Dates", "ddd, MMM d, yyyy", "date pattern with the weekday"))
      .toStdString();
}

}  // namespace corvane::quantities
