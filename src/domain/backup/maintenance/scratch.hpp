#pragma once
// Scratch removal: scratch files that a killed helper left beside an object or a version's
// record are never published and only take space. A review lists those whose names are the
// engine's own scratch names, directly in an object folder, a version folder or a version's
// operation logs, once they are a day old (a younger one may belong to a copy another computer
// is writing; it is only counted); the removal reviews again under the destination's lock and
// the helper examines each file once more before it unlinks it. Nothing in the trash or in a
// recovery folder is ever looked at.
//
// Crash points: "scratch-delete-intent" after each intent line, "scratch-deleted" after each
// removal.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "domain/tasks/task_adapters.hpp"

namespace corvane::backup_scratch {

namespace fs = std::filesystem;
using Stop = std::shared_ptr<const task_adapters::StopEvent>;

inline constexpr int64_t MIN_AGE_SECONDS = 86400;

inline constexpr const char* NO_REPOSITORY = "backup_scratch_no_repository";
inline constexpr const char* NOTHING = "backup_scratch_nothing";
inline constexpr const char* CHANGED = "backup_scratch_changed";
inline constexpr const char* UNSAFE = "backup_scratch_unsafe";
inline constexpr const char* JOURNAL_KIND = "backup-scratch-cleanup";

struct Fragment {
  std::string relative;  // from the destination folder, forward slashes
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Fragment&) const = default;
};

struct Plan {
  fs::path root;  // absolute, links not resolved
  std::vector<Fragment> fragments;  // sorted by `relative`
  int64_t recent = 0;               // scratch files younger than MIN_AGE_SECONDS
  std::string identity;
  std::string token;
  // The ended runs of this profile whose scratch the review was limited to; empty: every scratch
  // file of the repository that is a day old.
  std::vector<std::string> runs;
  int64_t total_bytes() const;
  bool operator==(const Plan&) const = default;
};

// SHA-256 hex of the sorted-key JSON of [identity, fragments]; `recent` does not enter it.
std::string _token(const std::string& identity, const std::vector<Fragment>& fragments);

// Reviews the destination folder `destination`; changes nothing. With `runs` (ids of runs of this
// profile that have ended) it lists, whatever their age, only the scratch those runs left: the
// objects' scratch that names the run (".<digest>.<run id>.part") and the scratch in the runs'
// own version folders and operation logs. Their removal also takes a scratch name that is a
// second name of the published file beside it.
Plan plan(const fs::path& destination, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr,
          const std::vector<std::string>& runs = {});
// Removes the fragments of a reviewed plan; returns the bytes freed.
int64_t execute(const Plan& reviewed, const Stop& stop = nullptr, const backup_activity::Callback& telemetry = nullptr);

}  // namespace corvane::backup_scratch
