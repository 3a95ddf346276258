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

}  // namespace corvane::test
