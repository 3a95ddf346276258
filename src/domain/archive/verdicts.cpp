/*
 * Turns the verdict columns of `frame` into SQL conditions with bound values, beside a C++ test of
 * the source that must accept the same values as its SQL twin.
 */
#include "domain/archive/verdicts.hpp"

#include <string>

namespace corvane::verdicts {

bool decided(std::string_view source) { return source == SOURCE || source == SOURCE_MANUAL; }

}  // namespace corvane::verdicts

namespace corvane::verdicts::detail {

using query::column;
using query::Sql;

// A null column makes the comparison null, so neither this condition nor its NOT selects the row.
Sql kept(std::string_view frame) {
  return Sql(column(frame, "analysis_status") + " = ?", {std::string(STATUS_INCLUDED)});
}

Sql decided(std::string_view frame) {
  return Sql(column(frame, "analysis_status_source") + " IN (?, ?)", {std::string(SOURCE), std::string(SOURCE_MANUAL)});
}

Sql confirmed_kept(std::string_view frame) { return query::all_of({decided(frame), kept(frame)}); }

Sql ruled_out(std::string_view frame) {
  return Sql(column(frame, "analysis_status") + " = ?", {std::string(STATUS_EXCLUDED)});
}

Sql unjudged(std::string_view frame) { return Sql(column(frame, "analysis_detail") + " IS NULL"); }

}  // namespace corvane::verdicts::detail
