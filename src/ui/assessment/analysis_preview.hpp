#pragma once
// The arithmetic behind the night analysis dialog's live preview, apart from its widgets: per
// line card how many of the night's captured frames a candidate configuration would count as
// inside its window, and the summary of selected minutes. Clock texts are read in the night's
// zone (UTC when it has none or the zone is unknown). Pure functions on plain values; the
// texts are translated in context "AnalysisConfigDialog". Any thread.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/assessment/hindsight.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/night.hpp"

namespace corvane::ui::assessment {

// The line record each card is built from: the first record of every line key, in the order
// the keys first appear. A key carried by two filters is described, and counted, by its first
// filter alone.
std::vector<const retrospect::LineRetrospect*> card_lines(const retrospect::NightRetrospect& night);
// The set of line keys of the night.
std::set<std::string> line_keys(const retrospect::NightRetrospect& night);

// The local clock time "HH:mm" of an instant in the named zone.
QString clock_time(int64_t instant_ms, const std::optional<std::string>& timezone);
// The modelled window as local clock pairs, one per interval.
std::vector<analysis_options::ClockPair> clock_pairs(const std::vector<night::Interval>& window,
                                                     const std::optional<std::string>& timezone);
// "21:30-03:10, 04:00-04:30", or "no window" (translated) when empty.
QString window_text(const std::vector<night::Interval>& window, const std::optional<std::string>& timezone);

struct LinePreview {
  std::string line;
  bool active = false;
  int64_t suitable = 0;
  int64_t total = 0;       // the captured frames of the line's filter
  int bar = 0;             // 100 · suitable / total, half to even; 0 without frames
  double minutes = 0.0;    // the configured window's length
  QString label;           // "{suitable}/{total} inside", or "Not classified" when inactive
  bool operator==(const LinePreview&) const = default;
};

struct Preview {
  // False without a candidate or without a modelled night: the lines keep what they showed.
  bool available = false;
  std::vector<LinePreview> lines;  // one per card, in card order, when available
  QString summary;
};

// The preview of a candidate configuration over the night; `settings` adds the altitude limit
// when the night also has its sky.
Preview preview(const retrospect::NightRetrospect& night,
                const std::optional<analysis_options::NightAnalysisOptions>& candidate,
                const std::optional<night::WindowSettings>& settings = std::nullopt);

}  // namespace corvane::ui::assessment
