/*
 * Checks how logging is set up, how log files rotate, and how crashes and thread stacks are
 * recorded. In process, a test prepares the profile's log folder, calls logs::configure() and
 * parses the log it wrote; a leftover crash file shows up there before the start line. Runs that
 * must die happen in a helper program with its own profile, whose files are read afterwards.
 * Configuring takes effect once, so logs::reset_for_tests() must come between two set-ups. The
 * stack tests park named threads and look for them in the captured result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/crash.hpp"
#include "platform/fs.hpp"
#include "platform/log_setup.hpp"
#include "platform/paths.hpp"
#include "platform/stack_dump.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "util/log.hpp"
#include "util/thread_name.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct Record {
  std::string level;
  std::string thread;
  std::string logger;
  std::string message;
  std::string trace;  // the lines after the first, joined with line ends
};

// Splits log text into records: a line with a time stamp starts one, other lines continue it.
std::vector<Record> parse_records(const std::string& text) {
  // The level may be padded with blanks before the bracket. The logger name stops at the first
  // colon, so a message may hold colons itself: "qt: a: b" gives the logger "qt" and the message
  // "a: b".
  static const std::regex head(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} (DEBUG|INFO|WARNING|ERROR|CRITICAL) *\[([^\]]*)\] ([^:]+): (.*)$)");
  std::vector<Record> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts; start then moves past the end of the text and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line, m, head)) {
      // Filled by position, so the order of the fields in Record must match the order of the
      // groups in the pattern.
      out.push_back({m[1], m[2], m[3], m[4], {}});
    } else if (!out.empty()) {
      // The separator is added only to a trace that already has text, so blank lines right after
      // the head vanish. Lines before the first head are dropped altogether.
      if (!out.back().trace.empty()) out.back().trace += '\n';
      out.back().trace += line;
    }
    start = end + 1;
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "  thread <name> (<id>):" sections of a stack dump and their frame lines.
std::map<std::string, std::vector<std::string>> thread_sections(const std::string& dump) {
  // The name group is greedy and runs up to the last " (digits):", so a thread name may contain
  // brackets of its own.
  static const std::regex head(R"(  thread (.*) \(\d+\):)");
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string>* current = nullptr;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, head)) {
      // Creates the entry even if no frame follows, so a thread without frames stays visible to
      // the tests. Map entries do not move when others are added, which keeps the pointer valid.
      // Threads with the same name share one section.
      current = &out[m[1]];
    } else if (current && line.rfind("    ", 0) == 0) {
      current->push_back(line.substr(4));
    } else {
      // A line that is neither head nor frame closes the section, so indented text further on is
      // not counted as frames of the last thread.
      current = nullptr;
    }
  }
  return out;
}

class LogSetup : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    const char* level = std::getenv(logs::LEVEL_VARIABLE);
    // Keeps an unset variable apart from an empty one, since TearDown has to restore either
    // exactly.
    saved_level_ = level ? std::optional<std::string>(level) : std::nullopt;
  }
  void TearDown() override {
    // Undoes the one-time set-up, so the next test's configure() does its work again with that
    // test's own profile.
    logs::reset_for_tests();
    if (saved_level_) setenv(logs::LEVEL_VARIABLE, saved_level_->c_str(), 1);
    else unsetenv(logs::LEVEL_VARIABLE);
    ProfileTest::TearDown();
  }
  fs::path logs_dir() const { return data_dir() / "logs"; }
  std::vector<Record> records() const { return parse_records(test::read_file(logs_dir() / logs::LOG_NAME)); }

 private:
  std::optional<std::string> saved_level_;
};

// Named threads that stay blocked until the object ends.
class BlockedThreads {
 public:
  explicit BlockedThreads(const std::vector<std::string>& names, bool block_capture_signal = false) {
    // Lives on the constructor's stack and is used by the threads through a reference. The wait at
    // the end keeps it alive until each thread has counted down, by which time all of them carry
    // their names.
    std::latch named(static_cast<std::ptrdiff_t>(names.size()));
    for (const std::string& name : names) {
      threads_.emplace_back([this, &named, name, block_capture_signal] {
        threads::ScopedName scoped(name);
        if (block_capture_signal) {
          sigset_t set;
          sigemptyset(&set);
          sigaddset(&set, platform::capture_signal());
          // The mask belongs to this thread alone. A signal sent to the thread stays pending, so
          // it cannot answer a request for its stack while the others still can.
          pthread_sigmask(SIG_BLOCK, &set, nullptr);
        }
        std::unique_lock lock(mutex_);
        named.count_down();
        // The condition is checked under the lock, so a spurious wake-up, or a release that comes
        // before the wait, does no harm.
        wake_.wait(lock, [this] { return released_; });
      });
    }
    named.wait();
  }
  ~BlockedThreads() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, so a thread cannot miss the wake-up between checking the flag and
      // going to sleep. Joining then ensures that no thread still uses the members when they are
      // destroyed.
      released_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::vector<std::thread> threads_;
};

// Points into the caller's vector, so the result is valid only as long as that vector is
// unchanged. Gives null when no thread has the name.
const platform::ThreadStack* find_thread(const std::vector<platform::ThreadStack>& stacks, const std::string& name) {
  for (const auto& s : stacks) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace

TEST_F(LogSetup, LevelComesFromTheEnvironment) {
  const struct {
    const char* value;
    // Blanks around the value and its letter case do not matter. An unknown word such as "loud"
    // leaves a level that drops debug records but still writes warnings.
    bool debug_written;
  } cases[] = {{" debug ", true}, {"loud", false}, {"Warning", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv(logs::LEVEL_VARIABLE, c.value, 1);
    ASSERT_TRUE(logs::configure());
    log::Logger("corvane.test").debug("detail");
    log::Logger("corvane.test").warning("summary");
    bool debug = false, warning = false;
    for (const Record& r : records()) {
      debug |= r.level == "DEBUG" && r.message == "detail";
      warning |= r.level == "WARNING" && r.message == "summary";
    }
    EXPECT_EQ(debug, c.debug_written);
    EXPECT_TRUE(warning);
    // Without the reset the next value would not be read, and without the removal the appended
    // file would still hold the records of the last case.
    logs::reset_for_tests();
    fs::remove(logs_dir() / logs::LOG_NAME);
  }
}

TEST_F(LogSetup, ConfiguresOnceAndWritesTheStartLine) {
  test::write_file(logs_dir() / logs::LOG_NAME, "earlier run\n");
  const auto path = logs::configure();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, logs_dir() / "corvane.log");
  // A second call gives the same path and adds nothing: the single record checked below is the
  // start line of the first call. The earlier text has no time stamp, so it does not count as a
  // record.
  EXPECT_EQ(logs::configure(), path);
  const std::string text = test::read_file(*path);
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << "the file is never truncated at start";
  const auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, "INFO");
  EXPECT_EQ(got[0].thread, "MainThread");
  EXPECT_EQ(got[0].message, "CORVANE 0.9.58 starting: data in " + data_dir().string() +
                                ", frozen=" + (platform::is_installed_build() ? "True" : "False"));
  EXPECT_TRUE(crash::armed());
  EXPECT_FALSE(fs::exists(logs_dir() / logs::CRASH_NAME)) << "only a crash creates the crash file";
}

TEST_F(LogSetup, WithoutALogFileTheRestIsStillSetUp) {
  // A folder cannot be opened for writing whatever rights the user has, so this also fails for
  // root, where removed permissions would not.
  fs::create_directories(logs_dir() / logs::LOG_NAME);  // a folder where the file should be
  std::vector<std::string> seen;
  // With no file to read, a sink collects the records. It refers to a local vector, so it is
  // removed before the test goes on to its checks.
  const int sink = log::add_sink([&](const std::string& r) { seen.push_back(r); });
  EXPECT_FALSE(logs::configure());
  QMessageLogger().warning("routed without a file");
  log::remove_sink(sink);
  std::string all;
  // The parser needs line ends between records.
  for (const auto& r : seen) all += r + "\n";
  const auto got = parse_records(all);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].level, "ERROR");
  EXPECT_EQ(got[0].message, "could not open " + (logs_dir() / "corvane.log").string() + "; continuing without a log file");
  EXPECT_TRUE(contains(got[0].trace, "IsADirectoryError")) << got[0].trace;
  // Taken from the end because other records may lie between the failure and the routed message.
  EXPECT_EQ(got.back().logger, "qt");
  EXPECT_EQ(got.back().message, "routed without a file");
  EXPECT_TRUE(crash::armed());
}

TEST_F(LogSetup, RotationHappensBeforeARecordWouldReachTheLimit) {
  // max 100 bytes: 60 bytes on disk, then a line of 39 or 40 bytes (record plus line end).
  const struct {
    size_t line_bytes;
    bool rotated;
  } cases[] = {{39, false}, {40, true}, {41, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line_bytes);
    const test::TempDir dir;
    const fs::path path = dir.path() / "corvane.log";
    test::write_file(path, std::string(59, 'a') + "\n");
    logs::RotatingFile file(path, 100, 4);
    ASSERT_TRUE(file.open());
    // Writing adds a line end, so the record is one byte shorter than its line. 60 + 39 = 99 stays
    // in the file; 60 + 40 = 100 already rotates, because reaching the limit counts as well as
    // passing it.
    const std::string record(c.line_bytes - 1, 'b');
    file.write(record);
    EXPECT_EQ(fs::exists(dir.path() / "corvane.log.1"), c.rotated);
    EXPECT_EQ(test::read_file(path), c.rotated ? record + "\n" : std::string(59, 'a') + "\n" + record + "\n");
  }
}

TEST_F(LogSetup, RotationKeepsAtMostFiveFilesNewestFirst) {
  const test::TempDir dir;
  const fs::path path = dir.path() / "corvane.log";
  logs::RotatingFile file(path, 100, 4);
  ASSERT_TRUE(file.open());
  // Each line takes 69 or 70 bytes, so two never fit under 100 and each write after the first
  // rotates. One record per file remains: 29 in the current file, 28 in .1 and so on to 25 in .4.
  for (int i = 0; i < 30; ++i) file.write("record " + std::to_string(i) + std::string(60, '.'));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Folder iteration has no defined order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"corvane.log", "corvane.log.1", "corvane.log.2", "corvane.log.3",
                                             "corvane.log.4"}));
  EXPECT_EQ(test::read_file(path).rfind("record 29", 0), 0u);
  EXPECT_EQ(test::read_file(dir.path() / "corvane.log.1").rfind("record 28", 0), 0u);
  EXPECT_EQ(test::read_file(dir.path() / "corvane.log.4").rfind("record 25", 0), 0u);
}

TEST_F(LogSetup, ARecordThatWouldReachTwoMillionBytesStartsAFreshFile) {
  const fs::path path = logs_dir() / logs::LOG_NAME;
  test::write_file(path, std::string(1999000, 'x') + "\n");
  ASSERT_TRUE(logs::configure());
  // Measured after configure(), because the start line has been added to the prepared text by
  // then.
  const auto before = static_cast<long long>(fs::file_size(path));
  const log::Logger logger("corvane.test");
  const size_t prefix = log::format_record(0, log::Level::Info, threads::current_name(), logger.name(), "").size();
  // Formatting an empty message gives the length of everything in front of it, and 1 more byte
  // goes to the line end. The finished line is MAX_BYTES - before bytes long, so appending it
  // would land exactly on the limit.
  const std::string message(static_cast<size_t>(logs::MAX_BYTES - before) - prefix - 1, 'm');
  logger.info(message);
  ASSERT_TRUE(fs::exists(logs_dir() / "corvane.log.1"));
  EXPECT_EQ(static_cast<long long>(fs::file_size(logs_dir() / "corvane.log.1")), before);
  const auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, message);
  EXPECT_EQ(static_cast<long long>(fs::file_size(path)), logs::MAX_BYTES - before);
}

TEST_F(LogSetup, ToolkitMessagesGoToTheQtLogger) {
  // Toolkit debug messages would otherwise be dropped by the level. It is set before configure(),
  // which reads it.
  setenv(logs::LEVEL_VARIABLE, "DEBUG", 1);
  ASSERT_TRUE(logs::configure());
  QMessageLogger("page.cpp", 7, nullptr).debug("a debug");
  QMessageLogger("page.cpp", 8, nullptr).info("an info");
  QMessageLogger("page.cpp", 9, nullptr).critical("a critical");
  QMessageLogger().warning("no place");
  const auto got = records();
  ASSERT_EQ(got.size(), 5u);
  const std::pair<std::string, std::string> expected[] = {{"DEBUG", "a debug (page.cpp:7)"},
                                                          {"INFO", "an info (page.cpp:8)"},
                                                          {"ERROR", "a critical (page.cpp:9)"},
                                                          {"WARNING", "no place"}};
  for (size_t i = 0; i < 4; ++i) {
    // Record 0 is the start line, so the toolkit messages begin at 1. A toolkit "critical" is
    // logged as ERROR, and the place is added only when the message carries one.
    EXPECT_EQ(got[i + 1].logger, "qt");
    EXPECT_EQ(got[i + 1].level, expected[i].first);
    EXPECT_EQ(got[i + 1].message, expected[i].second);
  }
}

TEST_F(LogSetup, ToolkitWarningWithItsSourceInAnotherProcess) {
  const fs::path profile = root() / "child";
  std::string out;
  ASSERT_EQ(test::run_program(CORVANE_TEST_HELPER, {"log-qt-warning", QString::fromStdString(profile.string())}, &out),
            0);
  EXPECT_EQ(out, "ok\n");
  const auto got = parse_records(test::read_file(profile / "logs" / "corvane.log"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].level, "WARNING");
  EXPECT_EQ(got[1].logger, "qt");
  EXPECT_EQ(got[1].message, "style sheet could not be parsed (widget.cpp:42)");
}

TEST_F(LogSetup, ACrashFileOfBlanksIsRemovedWithoutARecord) {
  test::write_file(logs_dir() / logs::CRASH_NAME, "  \n\t\n \r\n");
  ASSERT_TRUE(logs::configure());
  const auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, "INFO");
  EXPECT_FALSE(fs::exists(logs_dir() / logs::CRASH_NAME));
}

TEST_F(LogSetup, ACrashFileThatCannotBeWrittenLeavesTheDumpUnarmed) {
  fs::create_directories(logs_dir() / logs::CRASH_NAME);  // a folder: no crash could be appended
  ASSERT_TRUE(logs::configure());
  const auto got = records();
  // The log file itself opened, so the failure is recorded in it, ahead of the start line, and
  // set-up still succeeds.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, "ERROR");
  EXPECT_EQ(got[0].message, "could not arm the crash dump");
  EXPECT_TRUE(contains(got[0].trace, "IsADirectoryError")) << got[0].trace;
  EXPECT_EQ(got[1].level, "INFO");
  EXPECT_FALSE(crash::armed());
}

TEST_F(LogSetup, ACrashLeavesEveryStackAndTheNextStartFoldsItIn) {
  // Outlives the loop on purpose: the dump of the last helper run is used again below.
  std::string dump;
  for (const char* action : {"crash-fault", "crash"}) {
    SCOPED_TRACE(action);
    const fs::path crashed = root() / action;
    // The helper dies from a signal, which run_program reports as -1.
    EXPECT_EQ(test::run_program(CORVANE_TEST_HELPER, {action, QString::fromStdString(crashed.string())}), -1);
    dump = test::read_file(crashed / "logs" / "crash.log");
    ASSERT_TRUE(contains(dump, "Fatal signal SIGSEGV (11)")) << dump;
    // Every thread has a section, and every section carries frames.
    const auto sections = thread_sections(dump);
    for (const auto& [name, frames] : sections) {
      EXPECT_FALSE(frames.empty()) << name;
      for (const auto& f : frames) EXPECT_FALSE(contains(f, "no stack recorded")) << name;
    }
    for (const char* name : {"MainThread", "crash-alpha", "crash-beta"}) {
      EXPECT_TRUE(sections.count(name)) << name << "\n" << dump;
    }
    ASSERT_TRUE(sections.count("MainThread"));
    // Outermost frame first: the program's entry, then main further in.
    const auto& main_frames = sections.at("MainThread");
    EXPECT_TRUE(contains(main_frames.front(), "(_start+")) << dump;
    EXPECT_TRUE(std::any_of(main_frames.begin() + 1, main_frames.end(),
                            [](const std::string& f) { return contains(f, "(main+"); }))
        << dump;
  }

  // Puts the helper's dump where this profile's own crash file would be, as if its previous run
  // had crashed. No line of it looks like the head of a record, so the whole dump ends up in the
  // trace of one CRITICAL record.
  test::write_file(logs_dir() / logs::CRASH_NAME, dump);
  ASSERT_TRUE(logs::configure());
  const auto got = records();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, "CRITICAL");
  EXPECT_TRUE(contains(got[0].message, "previous run ended in a crash"));
  EXPECT_TRUE(contains(got[0].trace, "Fatal signal SIGSEGV"));
  EXPECT_TRUE(contains(got[0].trace, "  thread crash-beta ("));
  EXPECT_EQ(got[1].level, "INFO");
  EXPECT_TRUE(contains(got[1].message, "starting: data in"));
  EXPECT_FALSE(fs::exists(logs_dir() / logs::CRASH_NAME));
}

TEST_F(LogSetup, AnErrorThatEscapesAThreadIsLoggedBeforeTheEnd) {
  const struct {
    const char* action;
    // The thread is named in the message only when it is not the main one.
    const char* message;
    const char* thread;
    const char* trace;
  } cases[] = {
      {"throw-in-thread", "unhandled exception in thread thrower", "thrower", "RuntimeError: broken in a worker"},
      {"throw-in-main", "unhandled exception", "MainThread", "RuntimeError: broken in main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const fs::path profile = root() / c.action;
    EXPECT_EQ(test::run_program(CORVANE_TEST_HELPER, {c.action, QString::fromStdString(profile.string())}), -1);
    const auto got = parse_records(test::read_file(profile / "logs" / "corvane.log"));
    // One start line and one record for the exception, whose trace is a single line with type and
    // text.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].level, "CRITICAL");
    EXPECT_EQ(got[1].thread, c.thread);
    EXPECT_EQ(got[1].message, c.message);
    EXPECT_EQ(got[1].trace, c.trace);
    // The default handling aborts, which the crash dump records as well.
    EXPECT_TRUE(contains(test::read_file(profile / "logs" / "crash.log"), "Fatal signal SIGABRT"));
  }
}

TEST(StackCapture, ListsEveryThreadByNameOutermostFrameFirst) {
  const BlockedThreads blocked({"stack-alpha", "stack-beta"});
  const auto stacks = platform::capture_thread_stacks();
  for (const char* name : {"MainThread", "stack-alpha", "stack-beta"}) {
    const auto* s = find_thread(stacks, name);
    ASSERT_NE(s, nullptr) << name << "\n" << platform::thread_stacks_text(stacks);
    EXPECT_TRUE(s->answered) << name;
    EXPECT_FALSE(s->frames.empty()) << name;
  }
  const auto* self = find_thread(stacks, "MainThread");
  // Frames run from the outermost inwards, so the last one is where the thread stands. It is the
  // test body, which means that the capture leaves out its own frames.
  EXPECT_TRUE(contains(self->frames.back(), "StackCapture_ListsEveryThreadByNameOutermostFrameFirst_Test::TestBody()"))
      << self->frames.back();
  const std::string text = platform::thread_stacks_text(stacks);
  const auto* alpha = find_thread(stacks, "stack-alpha");
  EXPECT_TRUE(contains(text, "  thread stack-alpha (" + std::to_string(alpha->tid) + "):\n    ")) << text;
  EXPECT_FALSE(contains(text, " \n"));
}

TEST(StackCapture, AThreadThatCannotAnswerDoesNotHoldTheCallerUp) {
  const BlockedThreads deaf({"stack-deaf"}, true);
  // The deaf thread never answers, so the capture gives up on it after the limit given here, yet
  // still lists it by name and id.
  const auto stacks = platform::capture_thread_stacks(std::chrono::milliseconds(100));
  const auto* s = find_thread(stacks, "stack-deaf");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->answered);
  EXPECT_TRUE(contains(platform::thread_stacks_text(stacks), "  thread stack-deaf (" + std::to_string(s->tid) +
                                                                 "):\n    (no stack recorded)"));
  EXPECT_TRUE(find_thread(stacks, "MainThread")->answered);
}

TEST(StackCapture, TheSignalSafeFormWritesStraightToADescriptor) {
  platform::install_stack_capture();
  const BlockedThreads blocked({"raw-alpha", "raw-beta"});
  const test::TempDir dir;
  const fs::path path = dir.path() / "stacks.txt";
  // A bare descriptor, because code inside a signal handler may call write() but not streams,
  // which can allocate or take locks.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  platform::write_thread_stacks(fd, nullptr);
  ::close(fd);
  const std::string text = test::read_file(path);
  // The layout matches that of thread_stacks_text, so the same parser reads both.
  const auto sections = thread_sections(text);
  for (const char* name : {"MainThread", "raw-alpha", "raw-beta"}) {
    ASSERT_TRUE(sections.count(name)) << name << "\n" << text;
    EXPECT_FALSE(sections.at(name).empty()) << name;
  }
  EXPECT_FALSE(contains(text, "no stack recorded")) << text;
}
