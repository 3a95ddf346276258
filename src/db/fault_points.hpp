#pragma once
// Named points inside the catalogue's replacement steps and the file operations where tests
// interrupt the work (a failing step, or a process that dies right there). Unset in the
// program: a no-op. The hook also answers the points the platform's file operations reach.

#include <functional>
#include <string_view>

namespace corvane::db::fault_points {

// Calls the installed hook, if any, with the point's name; the hook may throw or end the
// process.
void reach(std::string_view point);
void install(std::function<void(std::string_view)> hook);
void clear();

}  // namespace corvane::db::fault_points
