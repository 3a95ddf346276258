#pragma once
// Withdrawal of the results that rest on a frame's filter or position: window verdicts go back
// to the unjudged default, hand verdicts stay in force with the old evidence moved into a
// history list, and measured sky brightness is cleared for the changed frames and for every
// measured raw light of a photometric group the change touches. Callers run it before they
// change the input, inside their own transaction; nothing here commits.
//
// Stored details are read member by member: a detail without "filter" or "lines", or of the
// wrong shape, proves nothing and never raises. Catalogue errors pass to the caller.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"

namespace corvane::withdrawal {

inline constexpr std::string_view FILTER_HISTORY = "filter_history";
inline constexpr std::string_view POSITION_HISTORY = "position_history";

// Frame id → the filter the frame carries after the change (absent for no name).
using Changes = std::map<int64_t, std::optional<std::string>>;

// Withdraws one frame's verdict in memory. A window verdict is reset completely (included,
// "auto", no reason, no detail). Any other verdict with a detail keeps status, source and
// reason; its detail becomes its "manual" record (when there is one) and the history list
// under `history_key`, extended by one entry holding whatever else the detail held. A frame
// without detail is left alone.
void withdraw_assessment(db::Frame& frame, std::string_view history_key = FILTER_HISTORY);

// Withdraws everything that rests on the listed frames' current inputs, before the caller
// changes them: their verdicts and sky measurements, and the sky measurements of the measured
// raw lights in their photometric groups (old filter, new filter and the filter their verdict
// names), whose verdicts are withdrawn too where a line used the measured sky. Unknown ids
// are skipped. Ids are read in batches of 500.
void invalidate(db::Session& db, const Changes& changes, std::string_view history_key = FILTER_HISTORY);

// Frames whose stored verdict names another filter than the one they carry (absent and empty
// count as the same), mapped to their current filter: ready to hand to `invalidate`.
Changes stale_filter_contexts(db::Session& db);

// Withdraws the results of every stale frame in one savepoint; returns their ids ascending.
// A second run finds nothing.
std::vector<int64_t> repair_stale_contexts(db::Session& db);

}  // namespace corvane::withdrawal
