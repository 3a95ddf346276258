/*
 * Keeps the analysis settings of a night, stores them as JSON on the session and turns their local
 * clock times into instants. The constructors and `parse_intervals` are strict and raise on bad
 * input, while `from_record` is lenient: it replaces or drops unusable stored values before it
 * calls those constructors. For the windows, `clock_intervals` places clock pairs within one
 * night, and `configured_segments` combines them with the base segments according to the window
 * mode. Clock texts are reduced to HH:MM when an option is built, so later steps see one form.
 */
#include "domain/sky/analysis_options.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::analysis_options {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads ISO 8601 times of day: HH:MM[:SS[.f…]] with an optional offset (Z, ±HH:MM[:SS[.f…]],
// ±HHMM). Only hour and minute are kept.
std::optional<std::pair<int, int>> read_clock(std::string_view t) {
  // The cursor is shared: both lambdas below move it, and each check relies on the previous one
  // having consumed its characters.
  size_t i = 0;
  const auto two = [&](int& out, int max) {
    if (i + 2 > t.size() || !is_digit(t[i]) || !is_digit(t[i + 1])) return false;
    out = (t[i] - '0') * 10 + (t[i + 1] - '0');
    i += 2;
    return out <= max;
  };
  const auto fraction = [&] {
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
      const size_t begin = ++i;
      while (i < t.size() && is_digit(t[i])) ++i;
      // A missing fraction is fine, but a point or comma needs at least one digit, so "21:30:15."
      // is refused.
      return i > begin;
    }
    return true;
  };
  // Seconds and offset are checked and then discarded: "21:30:45+02:00" gives 21 and 30, with no
  // shift for the offset.
  int hour = 0, minute = 0, unused = 0;
  if (!two(hour, 23) || i >= t.size() || t[i] != ':') return std::nullopt;
  ++i;
  if (!two(minute, 59)) return std::nullopt;
  if (i < t.size() && t[i] == ':') {
    ++i;
    if (!two(unused, 59) || !fraction()) return std::nullopt;
  }
  if (i < t.size()) {
    if (t[i] == 'Z') {
      ++i;
    } else if (t[i] == '+' || t[i] == '-') {
      ++i;
      if (!two(unused, 23)) return std::nullopt;
      const bool colon = i < t.size() && t[i] == ':';
      if (colon) ++i;
      // Minutes are required in an offset, so "+02" alone is refused.
      if (!two(unused, 59)) return std::nullopt;
      // Offset seconds are read only after the colon form; in "+0200:30" the ":30" is left over
      // and fails the final check.
      if (colon && i < t.size() && t[i] == ':') {
        ++i;
        if (!two(unused, 59) || !fraction()) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  // Anything left over, a trailing blank included, makes the text invalid; callers strip
  // beforehand where blanks are allowed.
  if (i != t.size()) return std::nullopt;
  return std::pair{hour, minute};
}

// Correct for 0 to 99 only, which the limits in `read_clock` ensure for hours and minutes.
std::string two_digits(int v) { return std::string{char('0' + v / 10), char('0' + v % 10)}; }

bool known_mode(std::string_view mode) {
  return mode == WINDOW_MODEL || mode == WINDOW_RESTRICT || mode == WINDOW_MANUAL;
}
bool known_aggregate(std::string_view aggregate) { return aggregate == AGGREGATE_ANY || aggregate == AGGREGATE_ALL; }

// Milliseconds from midnight to the clock reading, which the caller adds to the start of a day.
int64_t clock_ms(std::string_view text) {
  const auto clock = read_clock(text);
  if (!clock) throw ValueError(cat("invalid local time '", text, "'"));
  return clock->first * 3'600'000LL + clock->second * night::MINUTE_MS;
}

// Rounds towards minus infinity where plain division rounds towards zero: -1 by 10 gives -1, not
// 0. Without it, times before 1970 would land on the wrong day.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The end breaks ties, so the order does not depend on how the intervals were produced.
// Overlapping intervals are kept apart, not merged.
void sort_intervals(std::vector<night::Interval>& intervals) {
  std::sort(intervals.begin(), intervals.end(), [](const night::Interval& a, const night::Interval& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
}

std::string ids_text(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (size_t k = 0; k < ids.size(); ++k) out += (k ? ", " : "") + std::to_string(ids[k]);
  return out + "]";
}

bool session_exists(db::Session& session, int64_t id) {
  return session.scalar("SELECT id FROM session WHERE id = ?", {id}).has_value();
}

// An UPDATE for an unknown id changes no row and raises nothing, so callers check with
// `session_exists` first.
void store(db::Session& session, int64_t id, const Json& record) {
  session.exec("UPDATE session SET analysis_config = ? WHERE id = ?", {db::json_value(record), id});
}

}  // namespace

std::string clock_text(std::string_view text) {
  const auto clock = read_clock(text);
  if (!clock) throw ValueError(cat("invalid local time '", text, "'"));
  return two_digits(clock->first) + ":" + two_digits(clock->second);
}

// ---- Records -------------------------------------------------------------------------------

LineOption::LineOption(bool enabled, std::string_view window_mode, std::vector<ClockPair> intervals)
    : enabled_(enabled), window_mode_(window_mode), intervals_(std::move(intervals)) {
  if (!known_mode(window_mode_)) throw ValueError(cat("unknown window mode '", window_mode_, "'"));
  // Rewrites each time in place as HH:MM, so "21:30:59Z" is kept as "21:30"; a time that cannot be
  // read raises ValueError.
  for (auto& [start, end] : intervals_) {
    start = clock_text(start);
    end = clock_text(end);
  }
}

Json LineOption::as_record() const {
  Json intervals = Json::array();
  for (const auto& [start, end] : intervals_) intervals.push_back(Json::array({start, end}));
  Json out = Json::object();
  out["enabled"] = enabled_;
  out["window_mode"] = window_mode_;
  out["intervals"] = std::move(intervals);
  return out;
}

NightAnalysisOptions::NightAnalysisOptions() : NightAnalysisOptions(std::string(DEFAULT_NAME), AGGREGATE_ANY, 1.0) {}

NightAnalysisOptions::NightAnalysisOptions(std::string name, std::string_view aggregate, double min_coverage,
                                           Lines lines)
    : name_(std::move(name)), aggregate_(aggregate), min_coverage_(min_coverage) {
  if (!known_aggregate(aggregate_)) throw ValueError(cat("unknown aggregate '", aggregate_, "'"));
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(min_coverage_ > 0.0 && min_coverage_ <= 1.0)) throw ValueError("min_coverage has to be in (0, 1]");
  for (auto& [key, option] : lines) {
    const auto same = std::find_if(lines_.begin(), lines_.end(), [&](const auto& l) { return l.first == key; });
    if (same != lines_.end()) {
      // For a repeated key the last option wins but keeps the position of the first.
      same->second = std::move(option);
    } else {
      lines_.emplace_back(std::move(key), std::move(option));
    }
  }
  // An empty list is accepted; only a list whose lines are all switched off is refused.
  if (!lines_.empty() && std::none_of(lines_.begin(), lines_.end(), [](const auto& l) { return l.second.enabled(); }))
    throw ValueError("at least one filter line has to be active");
}

LineOption NightAnalysisOptions::line(std::string_view key) const {
  for (const auto& [k, option] : lines_)
    if (k == key) return option;
  // An unknown key gets default settings rather than an error.
  return LineOption();
}

// The keys have to match those `from_record` looks up, or a saved setting silently falls back to
// its default. "version" is written but not read there.
Json NightAnalysisOptions::as_record() const {
  Json lines = Json::object();
  for (const auto& [key, option] : lines_) lines[key] = option.as_record();
  Json out = Json::object();
  out["version"] = 1;
  out["name"] = name_;
  out["aggregate"] = aggregate_;
  out["min_coverage"] = min_coverage_;
  out["lines"] = std::move(lines);
  return out;
}

// ---- Reading a stored record ---------------------------------------------------------------

namespace {

// Accepts a number or a string holding one. The range is left to the caller, which clamps.
std::optional<double> coverage_of(const Json& value) {
  std::optional<double> out;
  if (value.is_number()) out = value.get<double>();
  if (value.is_string()) out = parse_double(value.get<std::string>());
  // NaN would pass no range check after clamping, so it counts as unreadable.
  if (out && std::isnan(*out)) out.reset();
  return out;
}

// Expects an object. Each member falls back on its own, so an unknown mode does not cost the entry
// its intervals.
LineOption line_of(const Json& entry) {
  std::string mode(WINDOW_MODEL);
  if (const auto it = entry.find("window_mode");
      it != entry.end() && it->is_string() && known_mode(it->get<std::string>()))
    mode = it->get<std::string>();
  std::vector<ClockPair> intervals;
  if (const auto it = entry.find("intervals"); it != entry.end() && it->is_array()) {
    for (const Json& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
      const auto start = read_clock(pair[0].get<std::string>());
      const auto end = read_clock(pair[1].get<std::string>());
      // Both ends are tested first because the `LineOption` constructor raises on an unreadable
      // time; a bad pair is dropped and the others stay. The raw text is passed on, and the
      // constructor shortens it.
      if (start && end) intervals.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  bool enabled = true;
  if (const auto it = entry.find("enabled"); it != entry.end()) enabled = truthy(*it);
  return LineOption(enabled, mode, std::move(intervals));
}

}  // namespace

NightAnalysisOptions from_record(const std::optional<Json>& record, const std::set<std::string>& line_keys,
                                 std::string_view default_aggregate, double default_coverage) {
  // A missing record, or one that is no object, is read as an empty object, so every lookup below
  // takes its default without a special case.
  static const Json EMPTY = Json::object();
  const Json& r = record && record->is_object() ? *record : EMPTY;

  std::string aggregate(default_aggregate);
  if (const auto it = r.find("aggregate"); it != r.end() && it->is_string() && known_aggregate(it->get<std::string>()))
    aggregate = it->get<std::string>();

  double coverage = default_coverage;
  if (const auto it = r.find("min_coverage"); it != r.end())
    if (const auto read = coverage_of(*it)) coverage = *read;
  // The constructor refuses 0 and anything above 1, so a stored 0 or -2 becomes 0.01 and a stored
  // 5 becomes 1.
  coverage = std::clamp(coverage, 0.01, 1.0);

  const Json* stored_lines = nullptr;
  if (const auto it = r.find("lines"); it != r.end() && it->is_object()) stored_lines = &*it;
  Lines lines;
  // The requested keys decide which lines exist. Stored lines under other keys are ignored, so
  // saving the result drops them.
  for (const std::string& key : line_keys) {  // a std::set iterates in ascending order
    const Json* entry = nullptr;
    if (stored_lines)
      if (const auto it = stored_lines->find(key); it != stored_lines->end() && it->is_object()) entry = &*it;
    lines.emplace_back(key, entry ? line_of(*entry) : LineOption());
  }
  // The constructor would refuse a set with every line switched off. Resetting affects all lines
  // completely, so their stored modes and intervals are lost as well.
  if (!lines.empty() && std::none_of(lines.begin(), lines.end(), [](const auto& l) { return l.second.enabled(); }))
    for (auto& line : lines) line.second = LineOption();

  std::string name(DEFAULT_NAME);
  if (const auto it = r.find("name"); it != r.end() && it->is_string() && !it->get<std::string>().empty())
    name = it->get<std::string>();
  return NightAnalysisOptions(std::move(name), aggregate, coverage, std::move(lines));
}

NightAnalysisOptions for_session(const db::ObservingSession& session, const std::set<std::string>& line_keys,
                                 std::string_view default_aggregate, double default_coverage) {
  return from_record(session.analysis_config, line_keys, default_aggregate, default_coverage);
}

// ---- Storing -------------------------------------------------------------------------------

void save(db::Session& session, int64_t session_id, const NightAnalysisOptions& options) {
  if (!session_exists(session, session_id)) throw ValueError(cat("unknown observing session ", session_id));
  store(session, session_id, options.as_record());
}

void save_record(db::Session& session, const std::vector<int64_t>& session_ids, const Json& record) {
  std::set<int64_t> missing;
  // All ids are checked before the first write, so one unknown id leaves every session unchanged.
  // The set reports each missing id once, in ascending order.
  for (int64_t id : session_ids)
    if (!missing.contains(id) && !session_exists(session, id)) missing.insert(id);
  if (!missing.empty())
    throw ValueError("unknown observing sessions " + ids_text({missing.begin(), missing.end()}));
  // The record is stored as given, without validation; its content is only sorted out when
  // `from_record` reads it.
  for (int64_t id : session_ids) store(session, id, record);
}

// ---- Clock windows -------------------------------------------------------------------------

std::vector<night::Interval> intersections(const std::vector<night::Interval>& first,
                                           const std::vector<night::Interval>& second) {
  std::vector<night::Interval> out;
  // Compares every pair, so neither input has to be sorted. Intervals that merely touch give
  // nothing: 0 to 10 and 10 to 20 have no overlap, while 0 to 10 and 5 to 20 give 5 to 10.
  for (const auto& a : first)
    for (const auto& b : second) {
      const night::Interval overlap{std::max(a.start, b.start), std::min(a.end, b.end)};
      if (overlap.end > overlap.start) out.push_back(overlap);
    }
  sort_intervals(out);
  return out;
}

std::vector<night::Interval> clock_intervals(const std::vector<ClockPair>& pairs, const night::NightResult& night,
                                             std::string_view timezone) {
  std::vector<night::Interval> out;
  if (pairs.empty()) return out;
  // UTC stays in force when the zone name is empty or not known to Qt.
  QTimeZone zone = QTimeZone::utc();
  if (!timezone.empty()) {
    const QTimeZone named(QByteArray(timezone.data(), static_cast<qsizetype>(timezone.size())));
    if (named.isValid()) zone = named;
  }
  // Wall-clock times are handled as epoch milliseconds of the same clock reading in UTC.
  const auto wall_of = [&](int64_t t) {
    // The offset is looked up for the given instant, so the two ends of a night with a clock
    // change may use different offsets. Qt returns seconds, hence the factor.
    return t + zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(t, Qt::UTC)) * 1000LL;
  };
  const int64_t window_start = night.window_start_ms, window_end = night.window_end_ms;
  const int64_t wall_start = wall_of(window_start), wall_end = wall_of(window_end);
  const int64_t first_day = floor_div(wall_start, night::DAY_MS);
  for (const auto& [start_text, end_text] : pairs) {
    const int64_t start_clock = clock_ms(start_text), end_clock = clock_ms(end_text);
    std::optional<int64_t> start_wall;
    // Looks for the day on which the start time falls inside the window. For a window from 18:00
    // on day 10 to 08:00 on day 11, "21:30" fits day 10, but "02:00" is too early on day 10 and
    // fits day 11.
    for (int64_t day = first_day - 1; day <= first_day + 1 && !start_wall; ++day) {
      const int64_t candidate = day * night::DAY_MS + start_clock;
      if (candidate >= wall_start && candidate < wall_end) start_wall = candidate;
    }
    // The start alone decides whether a pair belongs to this night; without a fitting start the
    // pair is left out.
    if (!start_wall) continue;
    // Subtracting the start clock leads back to midnight of the chosen day, from which the end is
    // counted.
    int64_t end_wall = *start_wall - start_clock + end_clock;
    // An end at or before the start belongs to the next day: 22:00 to 02:00 lasts four hours by
    // the clock, and equal times span a whole day.
    if (end_wall <= *start_wall) end_wall += night::DAY_MS;
    // Each end is converted from wall time separately, because the zone's offset may change
    // between them, and is then cut to the night's window.
    const int64_t left = std::max(window_start, night::instant_of_wall_time(zone, *start_wall));
    const int64_t right = std::min(window_end, night::instant_of_wall_time(zone, end_wall));
    if (right > left) out.push_back({left, right});
  }
  sort_intervals(out);
  return out;
}

std::vector<night::Interval> configured_segments(const std::vector<night::Interval>& base, const LineOption& option,
                                                 const night::NightResult& night, std::string_view timezone,
                                                 const std::optional<std::vector<night::Interval>>& hard_limit) {
  const auto custom = clock_intervals(option.intervals(), night, timezone);
  std::vector<night::Interval> out;
  // Without usable custom intervals, the restrict and manual modes also fall back to the base
  // segments instead of leaving the night without a window.
  if (option.window_mode() == WINDOW_MODEL || custom.empty()) {
    out = base;
  } else if (option.window_mode() == WINDOW_RESTRICT) {
    out = intersections(base, custom);
  } else {
    // Manual mode replaces the base segments, so the result may reach beyond them.
    out = custom;
  }
  // Applied last and in every mode, so manual times cannot pass the limit either.
  if (hard_limit) out = intersections(out, *hard_limit);
  return out;
}

// ---- Compact text form ---------------------------------------------------------------------

namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since it would match at every step and the loop would
// not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::vector<ClockPair> parse_intervals(std::string_view text) {
  std::vector<ClockPair> out;
  // Blank text means no intervals and is not an error.
  if (strip(text).empty()) return out;
  // An en dash, and what its UTF-8 bytes become when read as Windows-1252 ("â€“").
  std::string normal = replace_all(std::string(text), "\u00e2\u20ac\u201c", "-");
  normal = replace_all(std::move(normal), "\u2013", "-");
  for (const std::string& part : split(normal, ";")) {
    // The first hyphen separates the two times, so a start time cannot carry a negative offset in
    // this form.
    const size_t hyphen = part.find('-');
    if (hyphen == std::string::npos) throw ValueError("use start-end, separated by semicolons");
    out.emplace_back(clock_text(strip(std::string_view(part).substr(0, hyphen))),
                     clock_text(strip(std::string_view(part).substr(hyphen + 1))));
  }
  return out;
}

// Gives text such as "21:30-02:00; 03:00-04:00", which `parse_intervals` can read back because it
// strips the blanks around each time.
std::string format_intervals(const std::vector<ClockPair>& pairs) {
  std::vector<std::string> parts;
  parts.reserve(pairs.size());
  for (const auto& [start, end] : pairs) parts.push_back(start + "-" + end);
  return join(parts, "; ");
}

}  // namespace corvane::analysis_options
