/*
 * Works out how a candidate set of options would judge the frames of one night and words the
 * result as translated text, without touching a widget or keeping state between calls. The preview
 * takes one record per line key, turns the line's option into time segments, counts the frames
 * that overlap them enough, and gathers the minutes of the active lines into one summary. Every
 * clock text goes through the same zone lookup, so times shown for one night share a single
 * fallback.
 */
#include "ui/assessment/analysis_preview.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::assessment {

namespace ao = corvane::analysis_options;

namespace {

// Must equal the context the texts are catalogued under; on a mismatch Qt returns the source text
// untranslated.
constexpr const char* CONTEXT = "AnalysisConfigDialog";
QString tr_(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
const QString SEPARATOR = QStringLiteral(" · ");

// An absent, empty or unknown zone name yields UTC, so callers can format without checking
// validity.
QTimeZone zone_of(const std::optional<std::string>& timezone) {
  if (timezone && !timezone->empty()) {
    const QTimeZone named(QByteArray::fromStdString(*timezone));
    if (named.isValid()) return named;
  }
  return QTimeZone::utc();
}

QString clock_in(int64_t instant_ms, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(instant_ms, zone).toString(QStringLiteral("HH:mm"));
}

// Absent and empty names both become NO_FILTER, so such frames still match a record carrying that
// name. The reference points into `frame` or to the static, hence the static: a local string would
// dangle.
const std::string& filter_of(const retrospect::FrameRetrospect& frame) {
  static const std::string none(retrospect::NO_FILTER);
  return frame.filter_name && !frame.filter_name->empty() ? *frame.filter_name : none;
}

}  // namespace

// The first record of a key wins and night order is kept. The pointers lead into `night.lines`, so
// the night must outlive them and its vector must not change meanwhile.
std::vector<const retrospect::LineRetrospect*> card_lines(const retrospect::NightRetrospect& night) {
  std::vector<const retrospect::LineRetrospect*> out;
  std::set<std::string> seen;
  for (const auto& line : night.lines)
    if (seen.insert(line.line).second) out.push_back(&line);
  return out;
}

std::set<std::string> line_keys(const retrospect::NightRetrospect& night) {
  std::set<std::string> keys;
  for (const auto& line : night.lines) keys.insert(line.line);
  return keys;
}

QString clock_time(int64_t instant_ms, const std::optional<std::string>& timezone) {
  return clock_in(instant_ms, zone_of(timezone));
}

// Dates and seconds are dropped: an interval from 22:30:40 to 02:15 the next day becomes ("22:30",
// "02:15"), with the end reading earlier than the start.
std::vector<ao::ClockPair> clock_pairs(const std::vector<night::Interval>& window,
                                       const std::optional<std::string>& timezone) {
  const QTimeZone zone = zone_of(timezone);
  std::vector<ao::ClockPair> out;
  out.reserve(window.size());
  for (const auto& interval : window)
    out.emplace_back(clock_in(interval.start, zone).toStdString(), clock_in(interval.end, zone).toStdString());
  return out;
}

QString window_text(const std::vector<night::Interval>& window, const std::optional<std::string>& timezone) {
  if (window.empty()) return tr_("no window");
  const QTimeZone zone = zone_of(timezone);
  QStringList parts;
  for (const auto& interval : window) parts << clock_in(interval.start, zone) + u'-' + clock_in(interval.end, zone);
  return parts.join(QStringLiteral(", "));
}

Preview preview(const retrospect::NightRetrospect& night, const std::optional<ao::NightAnalysisOptions>& candidate,
                const std::optional<night::WindowSettings>& settings) {
  Preview out;
  if (!candidate || !night.computed_night) {
    out.summary = tr_("Complete the active time windows to see a preview.");
    return out;
  }
  out.available = true;
  const std::string timezone = night.timezone.value_or(std::string());
  std::optional<std::vector<night::Interval>> limit;
  // Without both settings and sky data the limit stays absent, which differs from an empty list of
  // intervals.
  if (settings && night.sky) limit = night::above_altitude(*night.sky, *settings);
  const double required = candidate->min_coverage();
  QStringList parts;
  for (const retrospect::LineRetrospect* record : card_lines(night)) {
    LinePreview line{.line = record->line};
    const ao::LineOption option = candidate->line(record->line);
    line.active = option.enabled();
    if (!line.active) {
      line.label = tr_("Not classified");
      // An inactive line keeps its entry but adds nothing to `parts`.
      out.lines.push_back(std::move(line));
      continue;
    }
    const std::vector<night::Interval> segments =
        ao::configured_segments(record->model_window, option, *night.computed_night, timezone, limit);
    for (const auto& frame : night.frames) {
      if (filter_of(frame) != record->filter_name) continue;
      ++line.total;
      // A frame without positive duration stays in the total but can't be suitable; skipping it
      // also avoids dividing by zero.
      if (frame.end_ms <= frame.start_ms) continue;
      // The share of the exposure inside the segments: 240 s of a 300 s frame gives 0.8, which
      // meets a required 0.75. Reaching the requirement exactly is enough.
      const double coverage = static_cast<double>(night::overlap_ms({frame.start_ms, frame.end_ms}, segments)) /
                              static_cast<double>(frame.end_ms - frame.start_ms);
      if (coverage >= required) ++line.suitable;
    }
    // Halves go to the even neighbour: 1 of 8 frames is 12.5 and shows 12, 3 of 8 is 37.5 and
    // shows 38. A line without frames shows 0.
    line.bar = line.total > 0 ? static_cast<int>(round_half_even(100.0 * static_cast<double>(line.suitable) /
                                                                 static_cast<double>(line.total)))
                              : 0;
    line.minutes = night::duration_minutes(segments);
    line.label = window::fill(tr_("{suitable}/{total} inside"), {{QStringLiteral("suitable"), QString::number(line.suitable)},
                                                                {QStringLiteral("total"), QString::number(line.total)}});
    parts << window::fill(tr_("{line}: {minutes} min selected"),
                          {{QStringLiteral("line"), QString::fromStdString(record->line)},
                           {QStringLiteral("minutes"), QString::fromStdString(format_fixed(line.minutes, 0))}});
    // Moved only now because the summary text above still reads `line.minutes`.
    out.lines.push_back(std::move(line));
  }
  // `parts` is empty when every line is inactive and also when the night has no lines.
  out.summary = parts.isEmpty() ? tr_("No active signal")
                                : window::fill(tr_("Time-window preview{separator}{summary}"),
                                               {{QStringLiteral("separator"), SEPARATOR},
                                                {QStringLiteral("summary"), parts.join(SEPARATOR)}});
  return out;
}

}  // namespace corvane::ui::assessment
