#pragma once
// Named operating-system lock files in the data folder's "backup-locks". A lock is taken
// without waiting; a taken lock raises BackupBusy at once. Every hold is a lock of its own: a
// second hold of one key is refused even on the same thread.

#include <filesystem>
#include <memory>
#include <string>

#include "db/errors.hpp"
#include "platform/fs.hpp"

namespace corvane::db::named_locks {

namespace fs = std::filesystem;

inline constexpr const char* FILE_OPERATIONS = "catalogue-file-operations";
inline constexpr const char* SCHEDULE_DISPATCHER = "schedule-dispatcher";

// The lock folder, created when missing.
fs::path lock_dir();
// "<64 hex digits of SHA-256 of the case-normalised key>.lock" in the lock folder.
fs::path lock_path(const std::string& key);

class Held {
 public:
  explicit Held(std::unique_ptr<platform::FileLock> lock) : lock_(std::move(lock)) {}
  Held(Held&&) noexcept = default;
  Held& operator=(Held&&) noexcept = default;
  void release() { lock_.reset(); }

 private:
  std::unique_ptr<platform::FileLock> lock_;
};

// Takes the lock of `key` or raises BackupBusy (with the system error nested).
Held hold(const std::string& key);
// The key of a backup destination: "repository:" + its absolute path, "." and ".." removed.
std::string repository_key(const fs::path& destination);
// Takes the lock of a backup destination.
inline Held hold_repository(const fs::path& destination) { return hold(repository_key(destination)); }

}  // namespace corvane::db::named_locks
