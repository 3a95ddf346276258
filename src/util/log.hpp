#pragma once
// The program's log records: "time level [thread] logger: message", with an error's trace on
// the lines after it. Any thread may log; records are written whole, one at a time. Where the
// records go (file, standard error) is decided once per process by the log set-up.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::log {

enum class Level : int { NotSet = 0, Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

std::string level_name(Level level);
// Level from the CORVANE_LOG_LEVEL rules: trimmed, upper-cased; WARN and FATAL as synonyms,
// NOTSET lets everything through; anything else gives INFO.
Level parse_level(std::string_view text);
void set_level(Level level);
Level level();

// One formatted record, without a trailing line end.
std::string format_record(int64_t epoch_ms, Level level, std::string_view thread, std::string_view logger,
                          std::string_view message, std::string_view trace = {});

// A sink receives each formatted record. Sinks are called under the log's lock, in order.
using Sink = std::function<void(const std::string& record)>;
int add_sink(Sink sink);
void remove_sink(int id);
// Drops every sink (tests and process shut-down).
void clear_sinks();

class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool enabled(Level level) const;
  void log(Level level, std::string_view message, std::exception_ptr error = nullptr) const;
  void debug(std::string_view message) const { log(Level::Debug, message); }
  void info(std::string_view message) const { log(Level::Info, message); }
  void warning(std::string_view message, std::exception_ptr error = nullptr) const {
    log(Level::Warning, message, error);
  }
  void error(std::string_view message, std::exception_ptr error = nullptr) const { log(Level::Error, message, error); }
  void critical(std::string_view message, std::exception_ptr error = nullptr) const {
    log(Level::Critical, message, error);
  }
  // Logs with a trace text already made (for traces that are not C++ errors).
  void log_with_trace(Level level, std::string_view message, std::string_view trace) const;

 private:
  std::string name_;
};

}  // namespace corvane::log
