#pragma once
// What no interruption of a backup run may leave on its destination: an object whose bytes are
// not its name's, anything but a scratch name holding a partial object, a version that cannot be
// read, or a version (complete or still running, through its journal) naming an object that is
// missing or of another size.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// Every fault found below `destination` (the job's root), one text each; empty when sound.
std::vector<std::string> destination_problems(const std::filesystem::path& destination);

// What the engine's own settling leaves no trace of before its next write: a version inventory
// still "running", and any scratch file (a name beginning with "." and ending in ".part") in the
// repository outside its trash. One text each; empty when there is none.
std::vector<std::string> unsettled(const std::filesystem::path& destination);

// The integrity check of every version whose inventory is on the destination: one text per
// problem found, naming the version; empty when every version checks clean.
std::vector<std::string> failed_checks(const std::filesystem::path& destination);

}  // namespace corvane::test
