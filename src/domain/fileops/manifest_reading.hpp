#pragma once
// How often run records are read in full: a counting seam for tests and benchmarks.

#include <cstdint>

namespace corvane::manifest {

// How often this process has read a record's lines from its file (each full reading counts once;
// the lines of a snapshot in use count at its reading only).
int64_t lines_read();

}  // namespace corvane::manifest
