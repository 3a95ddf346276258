#pragma once
// The conditions over `frame` every figure of one project's read model is counted with. "Usable"
// here means confirmed kept: judged by the window assessment or by hand, and included. A light
// nobody judged counts in the totals but never as usable, unlike the archive-wide figures.

#include <cstdint>
#include <string_view>
#include <vector>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "util/json.hpp"

namespace corvane::project_conditions {

namespace detail {
inline query::Sql excluded(std::string_view frame) {
  return query::all_of({verdicts::DECIDED(frame), verdicts::RULED_OUT(frame)});
}
}  // namespace detail

// Raw frames of any type: no processing origin.
inline constexpr query::Condition IS_RAW{"frame", &raw_data::raw_frames_only};
// Raw science lights.
inline constexpr query::Condition IS_LIGHT{"frame", &raw_data::raw_lights};
// Judged by the window assessment or by hand.
inline constexpr query::Condition JUDGED = verdicts::DECIDED;
// Judged and included.
inline constexpr query::Condition INCLUDED = verdicts::CONFIRMED_KEPT;
// Judged and excluded.
inline constexpr query::Condition EXCLUDED{"frame", &detail::excluded};

// "(SELECT value FROM json_each(?))" for "IN": one bound JSON array stands for a whole id list,
// so the statement text never depends on the list.
inline query::Sql id_list(const std::vector<int64_t>& ids) {
  return query::Sql("(SELECT value FROM json_each(?))", {json_compact(Json(ids))});
}

}  // namespace corvane::project_conditions
