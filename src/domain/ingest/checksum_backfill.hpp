#pragma once
// Fills in the SHA-256 checksum of raw frames catalogued without one: each file is read once in
// full, off the interface thread, and its digest stored only while both the file and its
// catalogue row are exactly as the scan left them. Processing output is never read. Runs on the
// calling thread with that thread's session, which alone writes; files are read ahead on a few
// worker threads and their outcomes taken in order. Commits every COMMIT_BATCH digests itself.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::checksum_backfill {

namespace fs = std::filesystem;

inline constexpr size_t COMMIT_BATCH = 25;

struct HashBackfillResult {
  int64_t total = 0;
  int64_t hashed = 0;
  int64_t unreachable = 0;
  int64_t changed = 0;
  bool stopped = false;
  bool operator==(const HashBackfillResult&) const = default;
};

// One raw frame without a checksum, as plain values taken before any file is touched.
struct WorkItem {
  int64_t frame_id = 0;
  std::optional<std::string> source;  // absolute place of the file; none when the row names none
  std::optional<int64_t> file_size_bytes;
  std::optional<std::string> file_mtime;
  std::string relative_path;
  int64_t storage_location_id = 0;
  std::optional<std::string> last_known_mount;
  bool operator==(const WorkItem&) const = default;
};

// The absolute place of a catalogued file: the stored path joined to the volume's last mount,
// unless the stored path is absolute already or the volume has no mount (then the stored path as
// it is). None when ".." segments of the stored path would leave the volume.
std::optional<std::string> absolute_source(const std::string& relative_path,
                                           const std::optional<std::string>& last_known_mount);

// Raw frames without a checksum, in ascending frame id.
std::vector<WorkItem> candidates(db::Session& session);

struct Options {
  // (index from 1, total, source path), before each file is read.
  std::function<void(int64_t, int64_t, const std::string&)> on_progress;
  // Asked before each file; a read already begun runs to its end.
  std::function<bool()> should_stop;
  // The digest routine; `platform::file_hash` when empty (tests count the files it opens). A given
  // routine runs on the calling thread, one file after another, so it may use the session.
  std::function<std::string(const fs::path&)> hash_file;
};

// Hashes every candidate inside one catalogue activity. A catalogue error propagates; batches
// already committed stay.
HashBackfillResult run(db::Session& session, const Options& options = {});

}  // namespace corvane::checksum_backfill
