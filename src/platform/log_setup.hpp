#pragma once
// Setting up the program's log once per process: level from CORVANE_LOG_LEVEL, records to
// standard error and to the rotating "logs/corvane.log" (2,000,000 bytes, four older files),
// the toolkit's messages under "qt", uncaught errors of every thread, and the crash dump with
// every thread's stack, folded into the log at the next start.

#include <filesystem>
#include <optional>

namespace corvane::logs {

namespace fs = std::filesystem;

inline constexpr const char* LOG_NAME = "corvane.log";
inline constexpr const char* CRASH_NAME = "crash.log";
inline constexpr const char* LEVEL_VARIABLE = "CORVANE_LOG_LEVEL";
inline constexpr long long MAX_BYTES = 2000000;
inline constexpr int BACKUP_COUNT = 4;

fs::path log_file();
fs::path crash_file();

// The first successful call does the work and returns the log file's path; later calls
// return the same and change nothing. Absent when no log file could be opened.
std::optional<fs::path> configure();

// Appends one record to a rotating file (exposed for tests of the rotation rule).
class RotatingFile {
 public:
  RotatingFile(fs::path path, long long max_bytes, int backups);
  ~RotatingFile();
  bool open();  // false when the file cannot be opened
  void write(const std::string& record);

 private:
  void rotate();
  fs::path path_;
  long long max_bytes_;
  int backups_;
  int fd_ = -1;
  long long size_ = 0;
};

}  // namespace corvane::logs
