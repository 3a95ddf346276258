/*
 * Maps a key to a lock file and tries its lock once. The SHA-256 name keeps file names short and
 * legal even when the key is a path.
 */
#include "db/named_locks.hpp"

#include "platform/paths.hpp"
#include "util/text.hpp"

namespace corvane::db::named_locks {

namespace {
// On Windows "C:/Data" and "c:\data" both become "c:\data" and so share one lock; elsewhere the
// key is used as it stands.
std::string normalised(const std::string& key) {
#if defined(_WIN32)
  std::string k = ascii_lower(key);
  for (char& c : k) {
    if (c == '/') c = '\\';
  }
  return k;
#else
  return key;
#endif
}
}  // namespace

fs::path lock_dir() { return paths::subfolder("backup-locks"); }

fs::path lock_path(const std::string& key) { return lock_dir() / (sha256_hex(normalised(key)) + ".lock"); }

Held hold(const std::string& key) {
  const fs::path path = lock_path(key);
  std::unique_ptr<platform::FileLock> lock;
  try {
    lock = platform::FileLock::try_lock(path);
  } catch (const BlockingIOError&) {
    // Only a lock held elsewhere is a refusal; open failures propagate unchanged.
    std::throw_with_nested(BackupBusy());
  }
  return Held(std::move(lock));
}

std::string repository_key(const fs::path& destination) {
  return "repository:" + platform::absolute_lexical(destination).string();
}

}  // namespace corvane::db::named_locks
