#pragma once
// Replacing the open catalogue while the program runs: by a new, empty one (`reset_database`)
// or by a stored copy (`restore_catalogue`). Both run under the maintenance barrier, so the
// catalogue is never left unowned between closing and reopening, and both reopen the
// process-wide engine before they return. Image files are never touched.

#include <filesystem>
#include <optional>

#include "db/session.hpp"
#include "db/snapshots.hpp"

namespace corvane::db {

// Replaces the catalogue (default: the open engine's file, else the profile's) with an empty
// one at the head revision. The caller must have taken a verified copy first. The old file's
// log is folded in before anything is deleted, so a failure at any step loses nothing.
void reset_database(const std::optional<fs::path>& path = std::nullopt);

// Replaces the catalogue with a stored copy; returns where the replaced catalogue was saved.
fs::path restore_catalogue(const snapshots::Snapshot& copy, const std::optional<fs::path>& path = std::nullopt);

namespace database_reset {

// What a reset removes, counted before it happens.
struct ResetSummary {
  int64_t frames = 0;
  int64_t projects = 0;
  int64_t described_filters = 0;
  int64_t sites = 0;
  int64_t aliases = 0;
  int64_t settings = 0;
  int64_t calibration_exclusions = 0;
  int64_t assessed_lights = 0;
  bool operator==(const ResetSummary&) const = default;
};

// Read-only counts in the caller's session.
ResetSummary summarise(Session& session);

}  // namespace database_reset
}  // namespace corvane::db
