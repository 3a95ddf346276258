#pragma once
// The file operations of the backup engine, as the helper answers them: one function per
// operation name, each taking its request (members, path, progress sink) and returning its JSON
// result. Two tables: the operations only the helper answers (their callers bring in-process code
// of their own) and the shared table that `file_operation` also runs in the calling thread.
// Failures raise the OSError kinds (with their numbers) or errors whose text is the refusal.
//
// Adding an operation: write its function here and add one row to the table it belongs to in
// backup_io_operations.cpp; the helper answers it from then on, and a shared one also runs in
// process through `file_operation`.

#include <cstdint>
#include <string>

#include "domain/backup/helper/file_operations.hpp"
#include "domain/backup/helper/io_wire.hpp"

namespace corvane::backup_io {

// Hashing and copying read and write in blocks of this size.
inline constexpr size_t BLOCK_SIZE = 1048576;
// Streamed data reports progress at most this often (plus once at the start and at the end).
inline constexpr double PROGRESS_INTERVAL = 0.1;

// The status "stat" returns (links followed). On the wire its members are "st_size", "st_mtime",
// "st_mtime_ns", "st_dev" and "st_nlink"; the fields drop the prefix because <sys/stat.h> makes
// `st_mtime` a macro.
struct StatResult {
  int64_t size = 0;
  double mtime = 0;      // seconds since the epoch
  int64_t mtime_ns = 0;  // the same in nanoseconds, exact
  uint64_t dev = 0;
  uint64_t nlink = 0;
  bool operator==(const StatResult&) const = default;
};
Json to_json(const StatResult& status);
// Reads the helper's "stat" result; anything else raises ValueError.
StatResult stat_from_json(const Json& value);

// The operations themselves, callable in process. An empty path means the current folder.
StatResult stat_path(const std::string& path);
// Missing entries (and paths through a missing folder or a link loop) are false; other failures,
// a refused access for example, raise.
bool path_exists(const std::string& path);
bool path_is_file(const std::string& path);
bool path_is_dir(const std::string& path);
// The absolute path with every link resolved; a missing tail is kept as written.
std::string resolve_path(const std::string& path);
// SHA-256 of a regular file as 64 lower-case hexadecimal digits, reading blocks of BLOCK_SIZE and
// reporting (phase, bytes so far): 0 first, then at most every PROGRESS_INTERVAL, the size last.
// Each block is charged to `pacer` when one is given.
std::string hash_file(const std::string& path, const Progress& progress, const std::string& phase = "hash",
                      Pacer* pacer = nullptr);
// "hash_files": the SHA-256 of each of the request's "paths", HASH_THREADS files at a time, in
// the paths' order: a digest, or {"error", "errno"} as a "hash" of that path would fail. Progress
// (phase "hash") is the bytes read over all paths. Under a speed limit, one file after another.
inline constexpr size_t HASH_THREADS = 4;
Json hash_files_operation(const OperationCall& call);

// Lets go of the deferred copies nobody published: each dropped unsynced, its thread joined, its
// scratch removed. The helper calls it before it ends, while everything those threads use still
// exists; left to the end of the process, a thread still reading back would meet what the
// process had already taken down.
void end_deferred_copies() noexcept;

// The operation the helper answers under `name` (either table), or null.
const Operation* helper_operation(const std::string& name);
// The operation of the shared table under `name`, or null.
const Operation* shared_operation(const std::string& name);

}  // namespace corvane::backup_io
