#pragma once
// The integrity check of one version: every object read back once and compared with its name,
// the catalogue copy hashed and validated, and the outcome recorded in the version's check
// columns, in the validity of every evidence row that points at its objects (whatever job wrote
// it) and in `verification.json`. It repairs nothing, and holds the destination's repository lock
// for its whole duration.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "domain/backup/repository/plan.hpp"

namespace corvane::backup_verify {

namespace fs = std::filesystem;

inline constexpr const char* CHECKSUM_MISMATCH = "checksum mismatch";
inline constexpr const char* CATALOGUE_MISMATCH = "catalogue checksum mismatch";

struct VerifyOptions {
  std::shared_ptr<const backup_plan::StopEvent> stop;
  // (entries done, entries in all, the current file name).
  backup_plan::PlanProgress progress;
  backup_activity::Callback telemetry;
};

// Checks the version whose inventory is `inventory` (relative to `root`) and returns its
// problems, empty when it is sound. A stop, an unreadable or invalid inventory, a refused path or
// a silent helper end it with their error after the check columns recorded it; a destination
// another operation holds refuses at once (BackupBusy).
std::vector<std::string> verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options = {});
// The check itself, without the lock, the speed limit and the check columns' start and end.
std::vector<std::string> _verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options);
// The speed limit of the job that wrote the version (0 when the version or its job is unknown).
int _run_speed(const fs::path& root, const std::string& inventory);

}  // namespace corvane::backup_verify
