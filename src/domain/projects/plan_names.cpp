/*
 * Turns a plan name into its comparison key by splitting, rejoining and casefolding.
 */
#include "domain/projects/plan_names.hpp"

#include "util/text.hpp"

namespace corvane::plan_names {

std::string normalize_plan_name(std::string_view name) { return casefold(join(split(name), " ")); }

}  // namespace corvane::plan_names
