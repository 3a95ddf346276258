#pragma once
// Verdicts a person makes by hand, and the two read-outs of usable exposure. A hand verdict
// keeps what it overruled (the window evidence stays in the detail record beside "manual", and
// the previous status, source and reason under "was"), no assessment ever overwrites it, and
// only `clear_by_hand` withdraws it. Figures count per frame (`totals`) or per line of a filter
// (`line_summary`).
//
// Everything runs in the caller's session on the caller's thread and never commits; a write
// while another writer holds the catalogue is refused with CatalogueBusy by the catalogue.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::hand_verdicts {

// The raw lights of the whole archive, counted per frame (a duo subframe counts once).
struct ArchiveTotals {
  int64_t lights = 0;
  int64_t assessed = 0;  // with a decided source
  int64_t included = 0;  // decided and kept
  int64_t excluded = 0;  // decided and ruled out
  double seconds_total = 0.0;
  double seconds_usable = 0.0;  // decided and kept

  int64_t unassessed() const { return lights - assessed; }
  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  bool operator==(const ArchiveTotals&) const = default;
};

// Usable exposure of one line of one filter.
struct LineSummary {
  std::string filter_name;  // "-" for frames without one
  std::string line;
  std::optional<double> bandwidth_nm;  // from the first verdict of the group
  int64_t frames = 0;
  int64_t usable_frames = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  int64_t measured_frames = 0;
  int64_t undecided_frames = 0;

  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  double undecided_fraction() const {
    return measured_frames > 0 ? static_cast<double>(undecided_frames) / static_cast<double>(measured_frames) : 0.0;
  }
  bool decided() const { return undecided_frames == 0; }
  bool operator==(const LineSummary&) const = default;
};

// Sets a hand verdict on every listed frame (unknown ids are ignored) and returns how many were
// written. A status other than "included" or "excluded" raises ValueError "a verdict is
// included or excluded, not '<status>'" before anything is read.
int64_t set_by_hand(db::Session& db, const std::vector<int64_t>& frame_ids, std::string_view status,
                    const std::optional<std::string>& note = std::nullopt);

// Withdraws the hand verdicts among the listed frames (others are left alone): they become
// unjudged, with their detail dropped. Returns the blocks that lost one, each once, in the
// order first met, for the caller to reassess.
std::vector<int64_t> clear_by_hand(db::Session& db, const std::vector<int64_t>& frame_ids);

ArchiveTotals totals(db::Session& db);

// Usable exposure per (filter, line) of every frame with a decided verdict and a detail,
// within one project when given; by filter name, then most exposure first.
std::vector<LineSummary> line_summary(db::Session& db, std::optional<int64_t> project_id = std::nullopt);

// "decided by hand: <status>", then "; " and the note when not empty, then "; replaced: " and
// the replaced reason when not empty.
std::string hand_reason(std::string_view status, const std::optional<std::string>& note,
                        const std::optional<std::string>& replaced);

}  // namespace corvane::hand_verdicts
