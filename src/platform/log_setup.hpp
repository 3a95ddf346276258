#pragma once
// Setting up the program's log once per process: level from CORVANE_LOG_LEVEL, records to
// standard error and to the rotating "logs/corvane.log" (2,000,000 bytes, four older files),
// the toolkit's messages under "qt", uncaught errors of every thread, and the crash dump with
// every thread's stack, folded into the log at the next start.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::logs {

namespace fs = std::filesystem;

inline constexpr const char* LOG_NAME = "corvane.log";
inline constexpr const char* CRASH_NAME = "crash.log";
inline constexpr const char* LEVEL_VARIABLE = "CORVANE_LOG_LEVEL";
inline constexpr long long MAX_BYTES = 2000000;
inline constexpr int BACKUP_COUNT = 4;
// The logger of the set-up's own records (start line, folded crash, failures).
inline constexpr const char* LOGGER_NAME = "corvane.platform.log_setup";

// Paths in the log folder, whether or not they were opened.
fs::path log_file();
fs::path crash_file();

// The first successful call does the work and returns the log file's path; later calls
// return the same and change nothing. Absent when no log file could be opened: the program
// then runs without one (the toolkit's messages, uncaught errors and the crash dump are set up
// all the same), and a later call tries to open the file again.
std::optional<fs::path> configure();

// A process that may well have nothing to say (the headless dispatcher, started every minute)
// holds its records in memory instead of opening the log: `configure` later writes them into the
// log after its start line; `drop_held` forgets them. `held_warning`: a held record is a warning
// or worse. Holding starts only before the first `configure`.
void hold();
bool held_warning();
void drop_held();

// Undoes everything `configure` installed (sinks, toolkit handler, terminate handler, crash
// dump, level) so that a test can configure again.
void reset_for_tests();

// Appends records to a file, moving it to ".1" … ".<backups>" before a record would take it
// to `max_bytes`. Not thread-safe by itself: the log calls its sinks one at a time.
class RotatingFile {
 public:
  RotatingFile(fs::path path, long long max_bytes, int backups);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;
  // Opens for appending, never truncating; false (errno set) when the file cannot be opened.
  bool open();
  // Writes one record and a line end with one write call.
  void write(const std::string& record);

 private:
  void rotate();
  fs::path path_;
  long long max_bytes_;
  int backups_;
  int fd_ = -1;
};

}  // namespace corvane::logs
