#pragma once
// How often run records are read in full: a counting seam for tests and benchmarks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/json.hpp"

namespace corvane::manifest {

// How often this process has read a record's lines from its file (each full reading counts once;
// the lines of a snapshot in use count at its reading only).
int64_t lines_read();

// One line of a record parsed as the general JSON parser parses it; nothing when it is not JSON
// (a torn fragment, garbage, a bad encoding). Lines in the writer's own flat shape take a short
// way that gives the same value.
std::optional<Json> parse_line(std::string_view line);

}  // namespace corvane::manifest
