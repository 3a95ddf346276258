/*
 * Turns a message into one text record and hands it to the registered sinks. Logger::log tests the
 * level, makes trace text from the exception if there is one and goes on to log_with_trace, which
 * formats the record once and passes that same string to each sink. The level is a lone atomic,
 * while the sink table and its id counter share one lock. That lock is held during the sink calls,
 * so a slow sink holds up other threads that log.
 */
#include "util/log.hpp"

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

#include "util/error.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::log {
namespace {

// Atomic so that the level test on each log call needs no lock.
std::atomic<int> current_level{static_cast<int>(Level::Info)};

struct Sinks {
  // Recursive, so a sink that logs on its own thread enters the lock again instead of deadlocking.
  std::recursive_mutex mutex;
  // Keyed by rising id, so sinks run in the order they were added.
  std::map<int, Sink> sinks;
  int next = 1;
};

Sinks& sinks() {
  static Sinks* s = new Sinks;  // never destroyed: threads may log during static destruction
  return *s;
}

}  // namespace

std::string level_name(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
    case Level::NotSet: return "NOTSET";
  }
  return "INFO";
}

Level parse_level(std::string_view text) {
  const std::string word = ascii_upper(strip(text));
  if (word == "DEBUG") return Level::Debug;
  if (word == "INFO") return Level::Info;
  if (word == "WARNING" || word == "WARN") return Level::Warning;
  if (word == "ERROR") return Level::Error;
  if (word == "CRITICAL" || word == "FATAL") return Level::Critical;
  if (word == "NOTSET") return Level::NotSet;
  return Level::Info;
}

void set_level(Level level) { current_level = static_cast<int>(level); }
Level level() { return static_cast<Level>(current_level.load()); }

std::string format_record(int64_t epoch_ms, Level level, std::string_view thread, std::string_view logger,
                          std::string_view message, std::string_view trace) {
  const time_t secs = static_cast<time_t>(epoch_ms / 1000);
  struct tm local {};
  localtime_r(&secs, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d,%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(epoch_ms % 1000));
  std::string name = level_name(level);
  // Pads to the width of CRITICAL, the longest name, so the thread column lines up: INFO gets four
  // spaces.
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  std::string out;
  out.reserve(64 + message.size() + trace.size());
  out += stamp;
  out += ' ';
  out += name;
  out += " [";
  out += thread;
  out += "] ";
  out += logger;
  out += ": ";
  out += message;
  if (!trace.empty()) {
    out += '\n';
    out += trace;
  }
  return out;
}

int add_sink(Sink sink) {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  const int id = s.next++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

void remove_sink(int id) {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

void clear_sinks() {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  s.sinks.clear();
}

bool Logger::enabled(Level lvl) const { return static_cast<int>(lvl) >= current_level.load(); }

void Logger::log(Level lvl, std::string_view message, std::exception_ptr error) const {
  // Tested before trace_text, so a suppressed record does not pay for its trace.
  if (!enabled(lvl)) return;
  log_with_trace(lvl, message, error ? trace_text(error) : std::string());
}

void Logger::log_with_trace(Level lvl, std::string_view message, std::string_view trace) const {
  // Tested again because callers may come here directly, without passing through log.
  if (!enabled(lvl)) return;
  const std::string record =
      format_record(clock::now_ms(), lvl, threads::current_name(), name_, message, trace);
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  for (auto& [id, sink] : s.sinks) sink(record);
}

}  // namespace corvane::log
