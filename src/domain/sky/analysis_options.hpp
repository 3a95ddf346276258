#pragma once
// The analysis choices of one night: which lines count, whether one usable line suffices, how
// much of an exposure must lie in the window, and clock windows that restrict or replace the
// modelled one. Immutable, validated values; their stored record (a session's analysis_config
// and a profile's config); the tolerant reading of a stored record for the lines a night has;
// and the clock arithmetic that turns a line's choice into window intervals. Storing works
// inside the caller's unit of work and never commits.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/sky/night.hpp"
#include "util/json.hpp"

namespace corvane::analysis_options {

inline constexpr std::string_view WINDOW_MODEL = "model";        // the modelled window
inline constexpr std::string_view WINDOW_RESTRICT = "restrict";  // modelled ∩ clock windows
inline constexpr std::string_view WINDOW_MANUAL = "manual";      // clock windows instead
inline constexpr std::string_view AGGREGATE_ANY = "any_line";
inline constexpr std::string_view AGGREGATE_ALL = "all_lines";
inline constexpr std::string_view DEFAULT_NAME = "Night profile";

// A local clock window (start, end), each "HH:MM"; an end not after the start lies on the next day.
using ClockPair = std::pair<std::string, std::string>;

// An ISO 8601 time of day ("HH:MM" at least; seconds and fractions dropped, an offset ignored)
// as "HH:MM". ValueError "invalid local time '<text>'" for anything else.
std::string clock_text(std::string_view text);

// The choice for one line. Construction normalises the clocks and raises ValueError for a mode
// outside the three ("unknown window mode 'x'") or an unreadable clock.
class LineOption {
 public:
  LineOption() = default;
  explicit LineOption(bool enabled, std::string_view window_mode = WINDOW_MODEL,
                      std::vector<ClockPair> intervals = {});

  bool enabled() const { return enabled_; }
  const std::string& window_mode() const { return window_mode_; }
  const std::vector<ClockPair>& intervals() const { return intervals_; }
  // {"enabled", "window_mode", "intervals": [[start, end], …]}
  Json as_record() const;

  bool operator==(const LineOption&) const = default;

 private:
  bool enabled_ = true;
  std::string window_mode_ = std::string(WINDOW_MODEL);
  std::vector<ClockPair> intervals_;
};

// Line key ("Ha", "OIII", "SII", "Hb", "RGB") → option, in the order given; a repeated key
// replaces the earlier option in its place.
using Lines = std::vector<std::pair<std::string, LineOption>>;

// One night's configuration. Construction raises ValueError, checked in this order: "unknown
// aggregate 'x'", "min_coverage has to be in (0, 1]", "at least one filter line has to be active"
// (lines given, none enabled). No lines at all is valid.
class NightAnalysisOptions {
 public:
  NightAnalysisOptions();  // "Night profile", any line, full coverage, no lines
  NightAnalysisOptions(std::string name, std::string_view aggregate, double min_coverage, Lines lines = {});

  const std::string& name() const { return name_; }
  const std::string& aggregate() const { return aggregate_; }
  double min_coverage() const { return min_coverage_; }
  const Lines& lines() const { return lines_; }
  // The option stored for the key, or a default option.
  LineOption line(std::string_view key) const;
  // {"version": 1, "name", "aggregate", "min_coverage", "lines": {key: line record, …}}
  Json as_record() const;

  bool operator==(const NightAnalysisOptions&) const = default;

 private:
  std::string name_;
  std::string aggregate_;
  double min_coverage_ = 1.0;
  Lines lines_;
};

// The options for exactly the given line keys (ascending) from a stored record. Never fails:
// what cannot be read takes the defaults (the aggregate and coverage given, an enabled "model"
// line without clock windows, the name "Night profile"); coverage is clamped to [0.01, 1]; a
// record in which no line is enabled reads with every line back at its default.
NightAnalysisOptions from_record(const std::optional<Json>& record, const std::set<std::string>& line_keys,
                                 std::string_view default_aggregate, double default_coverage);
// `from_record` of the session's analysis_config.
NightAnalysisOptions for_session(const db::ObservingSession& session, const std::set<std::string>& line_keys,
                                 std::string_view default_aggregate, double default_coverage);

// Stores the options' record on one session. ValueError "unknown observing session <id>".
void save(db::Session& session, int64_t session_id, const NightAnalysisOptions& options);
// Stores a copy of the record on every listed session. When any id has no session nothing is
// written and ValueError "unknown observing sessions [a, b]" names the missing ids, ascending.
void save_record(db::Session& session, const std::vector<int64_t>& session_ids, const Json& record);

// Every positive overlap of one interval from each list, sorted by start then end, not merged.
std::vector<night::Interval> intersections(const std::vector<night::Interval>& first,
                                           const std::vector<night::Interval>& second);
// The clock windows as instants of the night, read in the named IANA zone (UTC when there is
// none or the zone database does not know it), clipped to the night's window, sorted. A pair
// whose start falls nowhere into the window is dropped.
std::vector<night::Interval> clock_intervals(const std::vector<ClockPair>& pairs, const night::NightResult& night,
                                             std::string_view timezone = {});
// The window a line is judged against: the base as modelled, restricted to or replaced by the
// line's clock windows (the base when none falls into the night), then cut to the hard limit.
std::vector<night::Interval> configured_segments(const std::vector<night::Interval>& base, const LineOption& option,
                                                 const night::NightResult& night, std::string_view timezone = {},
                                                 const std::optional<std::vector<night::Interval>>& hard_limit =
                                                     std::nullopt);

// The compact text form "22:30-00:15; 01:10-03:00". Parsing takes an en dash (also as its
// Windows-1252 misreading) for the hyphen and raises ValueError "use start-end, separated by
// semicolons" for a part without one; a blank text gives no pairs.
std::vector<ClockPair> parse_intervals(std::string_view text);
std::string format_intervals(const std::vector<ClockPair>& pairs);

}  // namespace corvane::analysis_options
