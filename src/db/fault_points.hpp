#pragma once
// Named points inside the catalogue's replacement steps where tests interrupt the work (a
// failing step, or a process that dies right there). Unset in the program: a no-op.

#include <functional>
#include <string_view>

namespace corvane::db::fault_points {

// Calls the installed hook, if any, with the point's name; the hook may throw or end the
// process.
void reach(std::string_view point);
void install(std::function<void(std::string_view)> hook);
void clear();

}  // namespace corvane::db::fault_points
