#pragma once
// The one comparison key of stacking plan names: two plans of one project may not share it.
// Pure, any thread.

#include <string>
#include <string_view>

namespace corvane::plan_names {

// White-space runs become one blank, none at the ends, then full Unicode case folding
// ("Deep  Ha" and "deep ha" are one name; the sharp s folds to "ss").
std::string normalize_plan_name(std::string_view name);

}  // namespace corvane::plan_names
