#pragma once
// Stored capture times as a person reads them: a stored time without an offset is UTC and is
// shown in the observing site's IANA zone, never in the computer's own zone; the end of a
// capture block is the end of its last exposure.

#include <QDateTime>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/archive/query.hpp"

namespace corvane::capture_times {

// The en dash shown for a missing or unreadable time.
inline constexpr const char* NO_TIME = "\u2013";

// The stored capture time as a moment in the named zone; absent for an empty or unreadable
// value. No zone, an unknown zone or an invalid name gives UTC; never throws.
std::optional<QDateTime> local_datetime(const std::optional<std::string>& value, std::string_view timezone = {});

// "HH:MM" (24-hour) of `local_datetime`, or NO_TIME when it gives nothing.
std::string clock_text(const std::optional<std::string>& value, std::string_view timezone = {});

// For each listed capture block, the moment its last exposure that meets `condition` ended: the
// stored capture time plus the exposure (0 when unknown), in the stored value's own ISO-8601
// form (its offset kept, none when it had none). `condition` is a fragment over the table
// named "frame" (e.g. `raw_data::raw_lights()`). Blocks without a readable answer are absent;
// an empty list asks nothing. Reads only.
std::map<int64_t, std::string> session_end_times(db::Session& db, const std::vector<int64_t>& session_ids,
                                                 const query::Sql& condition);

}  // namespace corvane::capture_times
