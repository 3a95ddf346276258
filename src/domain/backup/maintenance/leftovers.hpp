#pragma once
// What this profile's own interrupted work left on a destination, settled by the engine itself
// before a backup, an integrity check or a recovery works there: runs whose process ended get
// their outcome recorded (the one their inventory holds, where it holds one), their versions still
// "running" are settled from their journals, and the scratch their killed copies left is removed.
// Only runs this profile noted as possibly unsettled are looked at (the outcome notes of
// `backup_run`), so no other version's inventory is read; a note goes once its version is settled
// and its scratch removed. The same settling and scratch removal the maintenance reviews offer do
// the work, each under the destination's locks.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "domain/tasks/task_adapters.hpp"

namespace corvane::backup_leftovers {

namespace fs = std::filesystem;
using Stop = std::shared_ptr<const task_adapters::StopEvent>;

struct Outcome {
  int64_t reconciled = 0;  // runs recorded as ended
  int64_t settled = 0;     // inventories settled from their journals
  int64_t scratch = 0;     // scratch files removed
  bool operator==(const Outcome&) const = default;
};

// Settles this profile's interrupted work on the destination `root`. Runs on the caller's thread
// inside its helper session. A stop and a helper that fell silent pass on; any other failure (a
// destination that cannot be read, another operation at work there) is logged and leaves the
// notes for the next time, as the work that follows reports its own failure.
Outcome settle(const fs::path& root, const Stop& stop = nullptr);

}  // namespace corvane::backup_leftovers
