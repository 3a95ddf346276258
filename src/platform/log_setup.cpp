/*
 * Sends log records to standard error and to a file that rotates by size, and feeds Qt messages,
 * uncaught exceptions and the last run's crash dump into the same log. The shared State and its
 * mutex tie the public entry points together: hold buffers records through a temporary sink, and
 * configure takes that buffer back, opens the file and installs the lasting sinks and handlers.
 * The Qt and terminate handlers do not take the mutex themselves, since they may fire at any
 * moment. Failing to open the file still leaves the handlers in place.
 */
#include "platform/log_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/thread_name.hpp"

namespace corvane::logs {

fs::path log_file() { return paths::log_dir() / LOG_NAME; }
fs::path crash_file() { return paths::log_dir() / CRASH_NAME; }

RotatingFile::RotatingFile(fs::path path, long long max_bytes, int backups)
    : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {}

RotatingFile::~RotatingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RotatingFile::open() {
  if (fd_ >= 0) ::close(fd_);
  // A failed open leaves fd_ negative, which makes the next write try again.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

// With four backups, ".4" is deleted, ".3" becomes ".4", ".2" becomes ".3", ".1" becomes ".2" and
// the current file becomes ".1". Going from the highest number down keeps a rename from
// overwriting a file that has yet to move. Errors land in ec and are passed over, so logging goes
// on with whatever file open() then finds or creates.
void RotatingFile::rotate() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  auto numbered = [&](int n) {
    fs::path p = path_;
    p += "." + std::to_string(n);
    return p;
  };
  std::error_code ec;
  fs::remove(numbered(backups_), ec);
  for (int n = backups_ - 1; n >= 1; --n) {
    if (fs::exists(numbered(n), ec)) fs::rename(numbered(n), numbered(n + 1), ec);
  }
  if (backups_ > 0) fs::rename(path_, numbered(1), ec);
  else fs::remove(path_, ec);
  open();
}

void RotatingFile::write(const std::string& record) {
  const std::string line = record + "\n";
  if (fd_ < 0 && !open()) return;
  // The size on disk, not a count of our own: another process of the program may append too.
  struct stat st {};
  const long long size = ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  // At a limit of 2,000,000, a file of 1,999,950 bytes rotates before a 50-byte line, because
  // reaching the limit already counts. The size > 0 test lets a record longer than the limit go
  // into an empty file rather than rotate that file for nothing.
  if (size > 0 && size + static_cast<long long>(line.size()) >= max_bytes_) rotate();
  if (fd_ < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  // write may accept only part of the line, so the loop carries on from where it stopped. On a
  // real error the rest of the record is dropped.
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

namespace {

struct State {
  std::mutex mutex;
  // Covers the level and the standard error sink. It stays true after a failed configure, so a
  // retry does not add that sink twice.
  bool started = false;
  bool handlers = false;
  bool crash_armed = false;
  // Sink ids as add_sink returned them; 0 means that none is registered.
  int stderr_sink = 0;
  int file_sink = 0;
  // Records held in memory until the process knows it has something to say (`hold`).
  struct Held {
    std::vector<std::string> records;
    bool warning = false;
  };
  int held_sink = 0;
  // Shared with the sink's lambda, so the buffer outlives whichever of the two lets go first.
  std::shared_ptr<Held> held;
  std::optional<fs::path> path;
  QtMessageHandler previous_qt = nullptr;
};

State& state() {
  static State* s = new State;  // never destroyed: handlers may run during static destruction
  return *s;
}

// Atomic because on_terminate reads it without the state's mutex, which the dying thread might
// itself be holding.
std::atomic<std::terminate_handler> previous_terminate{nullptr};

log::Level qt_level(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return log::Level::Debug;
    case QtInfoMsg: return log::Level::Info;
    case QtWarningMsg: return log::Level::Warning;
    case QtCriticalMsg: return log::Level::Error;
    case QtFatalMsg: return log::Level::Critical;
  }
  return log::Level::Info;
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  try {
    std::string text = message.toStdString();
    // Qt may give no source position, in which case context.file is null and the text stands
    // alone.
    if (context.file && *context.file) text += std::string(" (") + context.file + ":" + std::to_string(context.line) + ")";
    // Every record is written at once, so a fatal message is on disk before the toolkit ends
    // the process.
    log::Logger("qt").log(qt_level(type), text);
  } catch (...) {
  }
}

[[noreturn]] void on_terminate() {
  try {
    const log::Logger logger(LOGGER_NAME);
    const pid_t tid = threads::current_tid();
    std::string message = "unhandled exception";
    // On Linux the main thread's id equals the process id, so only other threads are named in the
    // message.
    if (tid != ::getpid()) {
      std::string name = threads::name_of(tid);
      if (name == "Thread-" + std::to_string(tid)) name = "unnamed";  // the registry's fallback
      message = "unhandled exception in thread " + name;
    }
    // The pointer is null when terminate was called without an exception in flight, for instance
    // by destroying a joinable std::thread.
    if (const std::exception_ptr error = std::current_exception()) {
      logger.critical(message, error);
    } else {
      logger.log_with_trace(log::Level::Critical, message, "terminate called without an active exception");
    }
  } catch (...) {
  }
  // The earlier handler still gets its turn; abort covers the case where there is none or it
  // returns.
  if (const std::terminate_handler previous = previous_terminate.load()) previous();
  std::abort();
}

void install_handlers(State& s) {
  // A second installation would save our own handlers as the previous ones, and on_terminate would
  // then call itself.
  if (s.handlers) return;
  s.previous_qt = qInstallMessageHandler(on_qt_message);
  previous_terminate = std::set_terminate(on_terminate);
  s.handlers = true;
}

void arm_crash_dump(State& s, const log::Logger& logger) {
  if (s.crash_armed) return;
  try {
    crash::arm(crash_file());
    // Set only once arming has succeeded, so a later configure tries again after a failure.
    s.crash_armed = true;
  } catch (...) {
    logger.error("could not arm the crash dump", std::current_exception());
  }
}

// Reports failure as false instead of throwing; `out` may then hold the part read so far.
bool read_all(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void fold_previous_crash(const log::Logger& logger) {
  fs::path path;
  std::string bytes;
  try {
    path = crash_file();
  } catch (...) {
    return;
  }
  if (!read_all(path, bytes)) return;
  // fromUtf8 replaces invalid bytes, so a dump cut off in the middle of a character still gives
  // readable text.
  const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).trimmed();
  if (!text.isEmpty()) {
    logger.log_with_trace(log::Level::Critical, "the previous run ended in a crash; its crash dump follows:",
                          text.toStdString());
  }
  // Removing the dump keeps it from being reported again at the next start. A blank one is removed
  // without a log entry.
  if (::unlink(path.c_str()) != 0) logger.warning("could not remove " + path.string(), make_os_error(errno, path.string()));
}

// Whether a formatted record ("date time LEVEL [thread] …") is a warning or worse.
bool serious(const std::string& record) {
  const size_t date = record.find(' ');
  const size_t time = date == std::string::npos ? date : record.find(' ', date + 1);
  if (time == std::string::npos) return false;
  // In "D T WARNING [main] text" the second blank is at index 3, so the level is read from index
  // 4. Eight characters are enough for "CRITICAL", the longest name tested.
  const std::string_view level = std::string_view(record).substr(time + 1, 8);
  return level.starts_with("WARNING") || level.starts_with("ERROR") || level.starts_with("CRITICAL");
}

// Stops holding records and hands over those held; call with the state's lock taken.
std::vector<std::string> take_held(State& s) {
  // The sink goes first, so that new records do not arrive in a buffer that is being emptied.
  if (s.held_sink) log::remove_sink(s.held_sink);
  s.held_sink = 0;
  std::vector<std::string> records;
  if (s.held) records = std::move(s.held->records);
  s.held.reset();
  return records;
}

}  // namespace

void hold() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.path || s.held) return;
  // After a configure that failed to open the file, the level is already set and is left alone.
  if (!s.started) {
    const char* level = std::getenv(LEVEL_VARIABLE);
    log::set_level(log::parse_level(level ? level : ""));
  }
  s.held = std::make_shared<State::Held>();
  s.held_sink = log::add_sink([held = s.held](const std::string& record) {
    held->records.push_back(record);
    held->warning = held->warning || serious(record);
  });
}

bool held_warning() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.held && s.held->warning;
}

void drop_held() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  take_held(s);
}

std::optional<fs::path> configure() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.path) return s.path;
  // Ends the holding before the lasting sinks are added, so configure's own records are not
  // buffered.
  const std::vector<std::string> held = take_held(s);
  if (!s.started) {
    const char* level = std::getenv(LEVEL_VARIABLE);
    log::set_level(log::parse_level(level ? level : ""));
    // fcntl fails when the process was started with standard error closed. No sink is added then,
    // since descriptor 2 could later belong to an unrelated file.
    if (::fcntl(STDERR_FILENO, F_GETFD) != -1) {
      s.stderr_sink = log::add_sink([](const std::string& record) {
        const std::string line = record + "\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
      });
    }
    s.started = true;
  }
  const log::Logger logger(LOGGER_NAME);
  // Declared outside the try so that the handler can tell the cases apart: still empty means
  // log_file() itself threw, and only the bare name can be shown.
  fs::path path;
  std::shared_ptr<RotatingFile> file;
  try {
    path = log_file();
    file = std::make_shared<RotatingFile>(path, MAX_BYTES, BACKUP_COUNT);
    if (!file->open()) throw_os_error(errno, path.string());
  } catch (...) {
    const std::string shown = path.empty() ? std::string(LOG_NAME) : path.string();
    logger.error("could not open " + shown + "; continuing without a log file", std::current_exception());
    install_handlers(s);
    arm_crash_dump(s, logger);
    return std::nullopt;
  }
  // The lambda's shared pointer keeps the file open for as long as the sink exists.
  s.file_sink = log::add_sink([file](const std::string& record) { file->write(record); });
  install_handlers(s);
  s.path = path;
  // Comes before arming because both use crash_file(), and folding unlinks whatever stands at that
  // path.
  fold_previous_crash(logger);
  arm_crash_dump(s, logger);
  logger.info("CORVANE " + paths::version() + " starting: data in " + paths::data_dir().string() +
              ", frozen=" + (platform::is_installed_build() ? "True" : "False"));
  // Written straight to the file, so held records do not show up on standard error. They follow
  // the start line although they were made before it.
  for (const std::string& record : held) file->write(record);
  return s.path;
}

void reset_for_tests() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  take_held(s);
  if (s.stderr_sink) log::remove_sink(s.stderr_sink);
  if (s.file_sink) log::remove_sink(s.file_sink);
  if (s.handlers) {
    qInstallMessageHandler(s.previous_qt);
    // exchange hands back the saved handler and clears it in one step.
    std::set_terminate(previous_terminate.exchange(nullptr));
  }
  crash::disarm();
  log::set_level(log::Level::Info);
  s.started = false;
  s.handlers = false;
  s.crash_armed = false;
  s.stderr_sink = 0;
  s.file_sink = 0;
  s.path.reset();
  s.previous_qt = nullptr;
}

}  // namespace corvane::logs
