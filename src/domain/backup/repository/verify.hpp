#pragma once
// The integrity check of one version: every object read back once and compared with its name,
// the catalogue copy hashed and validated, and the outcome recorded in the version's check
// columns, in the validity of every evidence row that points at its objects (whatever job wrote
// it) and in `verification.json`. It repairs nothing, and holds the destination's repository lock
// for its whole duration.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// What a version's last check recorded when it failed: how many of its files it found damaged or
// missing, whether the catalogue copy failed, or the error that ended the check before its end
// (`ended`, the recorded "Kind: message"). Every problem line names a file by its path inside the
// version, which always has a folder; an ended check records one line that starts with an
// error's kind.
struct Damage {
  int64_t files = 0;
  bool catalogue = false;
  std::optional<std::string> ended;
  bool operator==(const Damage&) const = default;
};
// None unless `check_status` is "failed".
std::optional<Damage> damage(const std::optional<std::string>& check_status,
                             const std::optional<std::string>& check_error);

}  // namespace corvane::backup_verify
