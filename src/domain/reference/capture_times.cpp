#include "domain/reference/capture_times.hpp"

#include <QByteArray>
#include <QTimeZone>
#include <cmath>
#include <cstdio>

#include "util/time_text.hpp"

namespace corvane::capture_times {

namespace {

QTimeZone zone_named(std::string_view name) {
  if (name.empty()) return QTimeZone::utc();
  const QTimeZone zone(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  return zone.isValid() ? zone : QTimeZone::utc();
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The end of an exposure in the stored text's form, or absent when the text cannot be read or
// the end leaves the years 1 to 9999.
std::optional<std::string> end_text(const std::string& captured_at, std::optional<double> exposure) {
  const auto start = parse_iso(captured_at);
  if (!start) return std::nullopt;
  const double seconds = exposure.value_or(0.0);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
  const int64_t end_us = start->epoch_us + static_cast<int64_t>(std::nearbyint(seconds * 1e6));
  const int offset = start->offset_seconds.value_or(0);
  const int64_t local_days = floor_div(end_us + int64_t{offset} * 1000000, int64_t{86400} * 1000000);
  if (local_days < days_from_civil(1, 1, 1) || local_days >= days_from_civil(10000, 1, 1)) return std::nullopt;
  if (start->offset_seconds) return iso_at_offset(end_us, offset);
  std::string naive = iso_utc(end_us);
  naive.resize(naive.size() - 6);  // the "+00:00" a stored value without an offset never had
  return naive;
}

}  // namespace

std::optional<QDateTime> local_datetime(const std::optional<std::string>& value, std::string_view timezone) {
  if (!value || value->empty()) return std::nullopt;
  const auto parsed = parse_iso(*value);
  if (!parsed) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(floor_div(parsed->epoch_us, 1000), zone_named(timezone));
}

std::string clock_text(const std::optional<std::string>& value, std::string_view timezone) {
  const auto local = local_datetime(value, timezone);
  if (!local) return NO_TIME;
  // Digits written here, so no locale can change them.
  const QTime time = local->time();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour(), time.minute());
  return text;
}

std::map<int64_t, std::string> session_end_times(db::Session& db, const std::vector<int64_t>& session_ids,
                                                 const query::Sql& condition) {
  std::map<int64_t, std::string> ends;
  for (const query::Sql& in : query::in_chunks("frame", "session_id", session_ids)) {
    // One aggregate only, so SQLite hands back the other columns of the row holding the maximum.
    const query::Sql sql =
        query::Sql(
            "SELECT frame.session_id, MAX(julianday(frame.captured_at) + COALESCE(frame.exposure_seconds, 0) / "
            "86400.0),"
            " frame.captured_at, frame.exposure_seconds FROM frame WHERE frame.captured_at IS NOT NULL AND ") +
        in + query::Sql(" AND ") + condition + query::Sql(" GROUP BY frame.session_id");
    db.each(sql.text, sql.params, [&](const db::Row& row) {
      if (row.is_null(1) || row.is_null(2)) return;
      if (auto end = end_text(row.text(2), row.opt_real(3))) ends.emplace(row.integer(0), std::move(*end));
    });
  }
  return ends;
}

}  // namespace corvane::capture_times
