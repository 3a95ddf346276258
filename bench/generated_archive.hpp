#pragma once
// A generated archive for benchmarks and tests: capture blocks of lights with realistic headers
// on nights three to a night, darks and flats among them, projects (some hidden, some out of the
// statistics), sites in several zones, setups, two volumes, window verdicts, auxiliary
// exposures, blocks still waiting for a target, a setup or a site, and import folders. The same
// shape always gives the same rows.

#include <array>
#include <cstdint>
#include <string>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::bench {

// The names capture programs write into the archive's headers.
inline constexpr std::array<const char*, 12> TARGETS{"M 31",   "M 33",    "M 42",   "M 101",   "NGC 7000",
                                                     "NGC 6960", "IC 1396", "IC 434", "Sh2-129", "NGC 2237",
                                                     "M 8",    "M 16"};
inline constexpr std::array<const char*, 3> CAMERAS{"ZWO ASI2600MM Pro", "ZWO ASI533MC Pro", "QHY268M"};
inline constexpr std::array<const char*, 3> TELESCOPES{"RC8", "Esprit 100", "RedCat 51"};
inline constexpr std::array<const char*, 7> FILTERS{"Ha", "OIII", "SII", "L", "R", "G", "B"};

struct ArchiveShape {
  int frames = 100000;
  int blocks = 3000;
  int projects = 300;
  int blocks_per_night = 3;
  std::string first_night = "2021-01-03";
  int imports = 4;
  std::string last_import = "2025-11-11T21:03:45+00:00";
};

// A light's header of about sixty cards, as capture programs write them.
Json capture_header(const std::string& target, const std::string& filter, const std::string& stamp, int seq);

// Fills the caller's session (the caller commits).
void fill_archive(db::Session& session, const ArchiveShape& shape = {});

}  // namespace corvane::bench
