#pragma once
// The verdict conditions over `frame` through which every count reads the verdict columns.
// `KEPT` answers how much may be used (an archive nobody assessed counts in full);
// `CONFIRMED_KEPT` answers how much is known to be good. Call a condition with the alias the
// query gives `frame` (default "frame") and combine it with the caller's own by AND.

#include <string_view>

#include "domain/archive/query.hpp"

namespace corvane::verdicts {

inline constexpr std::string_view STATUS_INCLUDED = "included";
inline constexpr std::string_view STATUS_EXCLUDED = "excluded";
inline constexpr std::string_view SOURCE = "talix_window";
inline constexpr std::string_view SOURCE_AUTO = "auto";
inline constexpr std::string_view SOURCE_MANUAL = "manual";

// Whether a stored `analysis_status_source` is a decision, the window's or a person's, as
// `DECIDED` tests it; "auto" (an unjudged default) and none are not. An undecided frame reads
// "not assessed" whatever its default status says.
bool decided(std::string_view source);

namespace detail {
query::Sql kept(std::string_view frame);
query::Sql decided(std::string_view frame);
query::Sql confirmed_kept(std::string_view frame);
query::Sql ruled_out(std::string_view frame);
query::Sql unjudged(std::string_view frame);
}  // namespace detail

// `analysis_status` is "included": nothing ruled the frame out, unjudged frames included.
inline constexpr query::Condition KEPT{"frame", &detail::kept};
// `analysis_status_source` is "talix_window" or "manual"; "auto" is no decision.
inline constexpr query::Condition DECIDED{"frame", &detail::decided};
// `DECIDED` and `KEPT`.
inline constexpr query::Condition CONFIRMED_KEPT{"frame", &detail::confirmed_kept};
// `analysis_status` is "excluded", by the window or by hand.
inline constexpr query::Condition RULED_OUT{"frame", &detail::ruled_out};
// `analysis_detail` is null: no verdict record at all.
inline constexpr query::Condition UNJUDGED{"frame", &detail::unjudged};

}  // namespace corvane::verdicts
