#pragma once
// A generated archive for benchmarks and tests: capture blocks of lights with realistic headers
// on nights three to a night, darks and flats among them, projects (some hidden, some out of the
// statistics), sites in several zones, setups, two volumes, window verdicts, auxiliary
// exposures, blocks still waiting for a target, a setup or a site, and import folders. The same
// shape always gives the same rows.

#include <cstdint>
#include <string>

#include "db/session.hpp"

namespace corvane::bench {

struct ArchiveShape {
  int frames = 100000;
  int blocks = 3000;
  int projects = 300;
  int blocks_per_night = 3;
  std::string first_night = "2021-01-03";
  int imports = 4;
  std::string last_import = "2025-11-11T21:03:45+00:00";
};

// Fills the caller's session (the caller commits).
void fill_archive(db::Session& session, const ArchiveShape& shape = {});

}  // namespace corvane::bench
