// The file-I/O helper end to end: the real helper ("corvane --backup-file-io") for the protocol
// and the operations, a helper that misbehaves on purpose (tests/support) for the parent's
// failure paths, with a silence limit of 1 s where the program waits 30 s.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include "db/engine.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/helper/io_inventory.hpp"
#include "domain/backup/repository/plan.hpp"
#include "support/profile.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::backup_io;
namespace fs = std::filesystem;

namespace {

// Keeps the program's own silence limit, so a slow machine does not turn an operation under test
// into a timeout. The empty last field leaves the launcher at its default.
Options real_helper() { return Options{TIMEOUT, {CORVANE_EXECUTABLE, "--backup-file-io"}, {}}; }

// The mode picks the misbehaviour and goes first on the command line. Anything in `extra` follows
// it, such as the path of the control pipe that "slow-progress" is given.
Options fake_helper(const std::string& mode, const std::vector<std::string>& extra = {}) {
  Options options{1.0, {CORVANE_FAKE_FILE_IO, mode}, {}};
  options.command.insert(options.command.end(), extra.begin(), extra.end());
  return options;
}

// The argument object for operations on a single path. A timeout message also takes the path it
// names from this "path" key.
Json path_of(const fs::path& path) { return Json{{"path", path.string()}}; }

bool ascii(const std::string& text) {
  // The loop variable has to be unsigned. As a signed char the byte 0xc3 would be -61 and would
  // pass the comparison below.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Every log record of the test.
class LogRecords {
 public:
  // The sink may be called from whichever thread logs, hence the lock. It is registered while
  // `id_` is initialised; `id_` is declared last, so the mutex and the vector already exist when
  // the first record arrives.
  LogRecords() : id_(log::add_sink([this](const std::string& record) {
    const std::lock_guard lock(mutex_);
    records_.push_back(record);
  })) {}
  // Unregisters the sink before the members it writes to are destroyed.
  ~LogRecords() { log::remove_sink(id_); }
  // True if one record holds the level as a word between spaces and ends with the message. The
  // start of a record is not compared, so callers need not know what precedes the message.
  bool has(const std::string& level, const std::string& message) {
    const std::lock_guard lock(mutex_);
    for (const std::string& record : records_) {
      // The size test comes before the subtraction: for a record shorter than the message,
      // `record.size() - message.size()` would wrap around to a huge offset and `compare` would
      // throw.
      if (record.find(" " + level + " ") != std::string::npos &&
          record.size() >= message.size() && record.compare(record.size() - message.size(), message.size(), message) == 0) {
        return true;
      }
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> records_;
  int id_;
};

// A monotonic clock the test moves by hand. `step_to` returns once the waiting loop has read the
// new time twice, i.e. after one whole pass of the loop at that time.
class SteppedClock {
 public:
  SteppedClock() {
    // Counts the read and returns the value under one lock, so a read counted after `step_to`
    // stored a new time has also returned that new time.
    clock::set_monotonic_source([this] {
      const std::lock_guard lock(mutex_);
      ++reads_;
      changed_.notify_all();
      return value_;
    });
  }
  // Puts the real clock back before the members go, because the installed source captures `this`.
  // Threads that read the clock must be joined before this object dies.
  ~SteppedClock() { clock::reset_monotonic_source(); }
  double value() {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  // Waits for two more reads of the clock.
  bool settle() {
    std::unique_lock lock(mutex_);
    // One read is not enough: it only shows that the loop has picked up the time, not that it has
    // acted on it. The second read can come only after the pass that followed the first.
    const uint64_t target = reads_ + 2;
    // The 60 s are real time, since the condition variable does not use the injected clock. False
    // means the loop stopped reading the clock.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reads_ >= target; });
  }
  bool step_to(double value) {
    {
      // The lock ends with this block because `settle` takes the same mutex, which is not
      // recursive. Reads that slip in between already return the new value and do no harm.
      const std::lock_guard lock(mutex_);
      value_ = value;
    }
    return settle();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  double value_ = 0;
  uint64_t reads_ = 0;
};

// A flag one thread raises and another waits for (bounded, so a fault fails instead of hanging).
class Signal {
 public:
  // The flag is never lowered again, so a `wait` that starts after the raise returns at once and
  // no wake-up can be lost.
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  // Returns false if the flag was not raised within 60 s; callers assert on the result.
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// A helper started for real whose kill does nothing, as a process stuck in the kernel behaves.
class Unkillable final : public platform::ChildProcess {
 public:
  explicit Unkillable(std::unique_ptr<platform::ChildProcess> real) : real_(std::move(real)) {}
  // Ends the real process after all, so that the test leaves none behind. The session has given up
  // on it by then.
  ~Unkillable() override {
    real_->kill();
    real_->wait(30);
  }
  int64_t id() const override { return real_->id(); }
  std::shared_ptr<platform::PipeEnd> input() override { return real_->input(); }
  std::shared_ptr<platform::PipeEnd> output() override { return real_->output(); }
  // Only the kill is suppressed. `wait` and `exit_code` still report the real process, so the
  // session sees a helper that goes on running after it was told to die.
  void kill() override {}
  bool wait(double seconds) override { return real_->wait(seconds); }
  std::optional<int> exit_code() const override { return real_->exit_code(); }

 private:
  std::unique_ptr<platform::ChildProcess> real_;
};

// Runs the action and returns the text of the error it throws. E must be named by the caller; an
// exception of another type passes through and fails the test, so the expected type is checked
// along with the text.
template <class E>
std::string error_text(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

class BackupIo : public test::ProfileTest {
 protected:
  fs::path folder() const { return root() / "files"; }
  // Writes the file and returns its path, so a call can stand inside a larger path expression. The
  // default content is 10 bytes long, which is the size the stat checks below expect.
  fs::path file(const std::string& name, const std::string& bytes = "frame data") const {
    test::write_file(folder() / name, bytes);
    return folder() / name;
  }
};

// These add nothing to the fixture. They give the failure and scope tests suite names of their
// own, by which they can be selected.
class BackupIoFailures : public BackupIo {};
class BackupIoScopes : public BackupIo {};

}  // namespace

// ---- the real helper, line by line ----

TEST_F(BackupIo, TheHelperIsReadyBeforeReadingAndEndsWithItsInput) {
  // The helper flag stands behind another option and its value here. The ready line below shows
  // that it is found there and takes precedence over the rendering that the other option asks for.
  auto helper = platform::start_child({CORVANE_EXECUTABLE, "--render", "out.png", "--backup-file-io"});
  LineReader lines([&](char* buffer, size_t size) { return helper->output()->read_some(buffer, size); });
  EXPECT_EQ(lines.next(), "{\"ready\": true}");
  // Closing the pipe is the normal way to end the helper: it sees the end of its input, writes
  // nothing more and exits with 0.
  helper->input()->close();
  EXPECT_EQ(lines.next(), std::nullopt);
  ASSERT_TRUE(helper->wait(60));
  EXPECT_EQ(helper->exit_code(), 0);
  // The helper set up no log and opened no catalogue.
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(BackupIo, TheHelperAnswersRequestLinesInOrder) {
  // Several blocks and a non-ASCII name.
  std::string bytes;
  // 3145745 bytes, so the last block is a partial one. The values repeat every 251 bytes, and
  // 1048576 is not a multiple of 251 (the remainder is 149), so neighbouring blocks differ and a
  // swapped or repeated block would change the digest.
  for (int64_t i = 0; i < 3 * 1048576 + 17; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
  const fs::path frame = file("Lum\xc3\xa9 001.fits", bytes);

  auto helper = platform::start_child({CORVANE_EXECUTABLE, "--backup-file-io"});
  LineReader lines([&](char* buffer, size_t size) { return helper->output()->read_some(buffer, size); });
  ASSERT_EQ(lines.next(), "{\"ready\": true}");
  // Sends one line. `request_line` already ends its text with a line feed while the raw strings
  // below do not, so one is added only where it is absent. The line must not be empty, because
  // `back` needs a character.
  const auto ask = [&](std::string line) {
    if (line.back() != '\n') line += '\n';
    // Holds for the accented file name as well: the request carries it escaped, not as raw bytes.
    ASSERT_TRUE(ascii(line));
    helper->input()->write_all(line);
  };
  // Answers up to and including the result or error line.
  const auto answers = [&] {
    std::vector<std::string> out;
    // Progress lines are collected and reading goes on. The loop stops at a line that starts as a
    // result or an error, or at the end of the output, so a helper that dies gives a short list
    // instead of a hang.
    while (auto line = lines.next()) {
      EXPECT_TRUE(ascii(*line)) << *line;
      out.push_back(*line);
      if (line->rfind("{\"result\"", 0) == 0 || line->rfind("{\"error\"", 0) == 0) break;
    }
    return out;
  };

  ask(request_line("hash", 0, path_of(frame)));
  const std::vector<std::string> hashed = answers();
  // The least possible is three lines: progress at 0, progress at the full size and the result.
  // How many more lie between them is left open.
  ASSERT_GE(hashed.size(), 3u);
  EXPECT_EQ(hashed.front(), "{\"phase\": \"hash\", \"progress\": 0}");
  // Progress counts the bytes read so far, so the line before the result carries the file's whole
  // size, 3145745.
  EXPECT_EQ(hashed[hashed.size() - 2], "{\"phase\": \"hash\", \"progress\": " + std::to_string(bytes.size()) + "}");
  EXPECT_EQ(hashed.back(), "{\"result\": \"" + sha256_hex(bytes) + "\"}");

  // The number travels in a field of its own and the text has no "[Errno 2]" in front. That prefix
  // is put there when the parent turns the answer into an exception.
  ask(request_line("stat", 0, path_of(folder() / "missing.fits")));
  EXPECT_EQ(answers(), std::vector<std::string>{"{\"error\": \"No such file or directory: '" +
                                                 (folder() / "missing.fits").string() + "'\", \"errno\": 2}"});
  // A line that cannot be parsed gets one error answer and does not end the helper; the requests
  // after it are still served. The parser's wording is not compared, only that there is no error
  // number.
  ask("this is not json");
  const std::vector<std::string> malformed = answers();
  ASSERT_EQ(malformed.size(), 1u);
  EXPECT_NE(malformed[0].find("\"errno\": null"), std::string::npos);
  ask(R"({"speed_limit_mibps": 0, "path": "/"})");
  EXPECT_EQ(answers(), std::vector<std::string>{R"({"error": "invalid backup file request: no operation", "errno": null})"});
  ask(R"({"operation": "move", "speed_limit_mibps": 0, "source": "/a", "target": "/b"})");
  EXPECT_EQ(answers(), std::vector<std::string>{R"({"error": "unsupported backup file operation", "errno": null})"});
  // Without "path" the helper works on ".".
  ask(R"({"operation": "is_dir", "speed_limit_mibps": 0})");
  EXPECT_EQ(answers(), std::vector<std::string>{R"({"result": true})"});
  ask(R"({"operation": "resolve", "speed_limit_mibps": 0})");
  // The child inherits the working directory of this process, so "." resolves to the same folder
  // on both sides.
  EXPECT_EQ(answers(), std::vector<std::string>{"{\"result\": \"" + fs::current_path().string() + "\"}"});

  helper->input()->close();
  ASSERT_TRUE(helper->wait(60));
  EXPECT_EQ(helper->exit_code(), 0);
}

// ---- sessions with the real helper ----

TEST_F(BackupIo, AMissingFileFailsOneCallAndTheSessionGoesOn) {
  const fs::path present = file("present.fits");
  const fs::path missing = folder() / "it's missing.fits";
  // No stop event and no silence callback. The session is current for this thread until `scope`
  // ends, and its helper is started by the first call, not here.
  auto scope = bounded(nullptr, nullptr, real_helper());
  Session& session = scope.session();
  try {
    session.call("stat", nullptr, path_of(missing));
    FAIL() << "no error";
  } catch (const FileNotFoundError& e) {
    // The message quotes the path and escapes the apostrophe inside it with a backslash.
    EXPECT_EQ(e.message(), "[Errno 2] No such file or directory: '" + folder().string() + "/it\\'s missing.fits'");
  }
  EXPECT_FALSE(session.broken());
  EXPECT_EQ(stat_from_json(session.call("stat", nullptr, path_of(present))).size, 10);
  // `sent` is an optional: empty before a session has written any request, true once one has gone
  // out.
  EXPECT_EQ(session.sent(), true);
}

TEST_F(BackupIo, WrappersGiveTheSameAnswersThroughTheHelperAndInProcess) {
  // The space, "#" and "%" in the name have to arrive as they are, neither decoded nor taken for a
  // format.
  const fs::path frame = file("light #1 50%.fits", std::string(4096, 'x'));
  // A time beyond a double's integers, so its nanoseconds must travel exactly.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, frame.c_str(), times, 0), 0);
  fs::create_directories(folder() / "night");
  fs::create_symlink(frame, folder() / "link.fits");
  fs::create_symlink(folder() / "gone.fits", folder() / "dangling.fits");
  // The checks below use positions in this list: 2 is a link to a file, 3 a link to nothing, 6
  // goes up from a link to a file, and 7 has two missing parts at its end.
  const std::vector<fs::path> paths = {frame,
                                       folder() / "night",
                                       folder() / "link.fits",
                                       folder() / "dangling.fits",
                                       folder() / "missing.fits",
                                       frame / "below-a-file",
                                       folder() / "link.fits" / "..",
                                       folder() / "night" / "missing" / "tail.fits"};
  struct Answers {
    std::vector<bool> exists, is_file, is_dir;
    std::vector<fs::path> resolved;
    StatResult status;
    bool operator==(const Answers&) const = default;
  };
  // The free functions use the thread's current session if there is one and work in process
  // otherwise. The same lambda therefore measures both ways, depending on whether it runs before
  // or after `bounded`.
  const auto gather = [&] {
    Answers out;
    for (const fs::path& path : paths) {
      out.exists.push_back(backup_io::exists(path));
      out.is_file.push_back(backup_io::is_file(path));
      out.is_dir.push_back(backup_io::is_dir(path));
      out.resolved.push_back(backup_io::resolve(path));
    }
    // Goes through the link on purpose: size, time and link count must be those of the file it
    // points to.
    out.status = backup_io::stat(folder() / "link.fits");
    return out;
  };
  const Answers here = gather();
  // Position 6 is false although its text leads back to an existing folder: the system will not
  // step up from a regular file. Resolving the same path succeeds, as position 6 of `resolved`
  // shows below.
  EXPECT_EQ(here.exists, (std::vector<bool>{true, true, true, false, false, false, false, false}));
  EXPECT_EQ(here.is_file, (std::vector<bool>{true, false, true, false, false, false, false, false}));
  EXPECT_EQ(here.resolved[2], frame);
  EXPECT_EQ(here.resolved[3], folder() / "gone.fits");  // a link is followed even to nothing
  EXPECT_EQ(here.resolved[6], folder());
  EXPECT_EQ(here.resolved[7], folder() / "night" / "missing" / "tail.fits");
  // Doubles of this magnitude lie 256 apart, so a time that passed through one on its way could
  // not come back with these last digits.
  EXPECT_EQ(here.status.mtime_ns, 1700000000123456789);
  EXPECT_EQ(here.status.size, 4096);
  EXPECT_EQ(here.status.nlink, 1u);

  auto scope = bounded(nullptr, nullptr, real_helper());
  const Answers there = gather();
  // Shows that the second round really used a helper. Without this check, two rounds in process
  // would agree as well and prove nothing.
  EXPECT_NE(scope.session().process(), nullptr);
  EXPECT_TRUE(here == there);
  EXPECT_EQ(there.status, here.status);
  EXPECT_THROW(backup_io::stat(folder() / "dangling.fits"), FileNotFoundError);
}

TEST_F(BackupIo, FolderStampsAnswerAsAStatOfEachPathAndJudgeChangesAlike) {
  // Stamps as a preview recorded them, then each file changed one way.
  const timespec when[2] = {{1700000000, 5}, {1700000000, 5}};
  // Writes first and sets the time afterwards, since writing would move it. Files made by this
  // lambda share one modification time, so only what a case changes can tell them apart.
  const auto stamped = [&](const std::string& name, const std::string& bytes) {
    const fs::path path = file(name, bytes);
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    return path;
  };
  // `unchanged` is the verdict expected when size and time are compared with the recorded stamp;
  // `fails` marks a case whose file can no longer be measured.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
    bool unchanged;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"same.fits", [](const fs::path&) {}, true, false},
      {"grown.fits",
       [&](const fs::path& path) {
         // The size goes from 10 to 15 bytes and the old time is put back, so the size alone must
         // give the change away.
         test::write_file(path, "frame data plus");
         ::utimensat(AT_FDCWD, path.c_str(), when, 0);
       },
       false, false},
      {"touched.fits",
       [](const fs::path& path) {
         // One second later with the content left alone, so here only the time differs.
         const timespec later[2] = {{1700000001, 5}, {1700000001, 5}};
         ::utimensat(AT_FDCWD, path.c_str(), later, 0);
       },
       false, false},
      // Another file under the old name with the old size and time: the stamp rule cannot tell.
      {"replaced.fits",
       [&](const fs::path& path) {
         const fs::path other = stamped("other.fits", "FRAME DATA");
         fs::rename(other, path);
       },
       true, false},
      {"missing.fits", [](const fs::path& path) { fs::remove(path); }, false, true},
  };
  // The first entries of these lists run parallel to `cases`. Further paths are appended to
  // `paths` later, so only indices below `cases.size()` have a recorded stamp and inode.
  std::vector<fs::path> paths;
  std::vector<StatResult> recorded;
  std::vector<uint64_t> inodes;
  for (const Case& c : cases) {
    paths.push_back(stamped(c.name, "frame data"));
    recorded.push_back(backup_io::stat(paths.back()));
    struct stat st{};
    ::stat(paths.back().c_str(), &st);
    inodes.push_back(st.st_ino);
  }
  // The changes start only after the stamps of the whole list have been taken, so they cannot
  // disturb one another's records.
  for (size_t i = 0; i < cases.size(); ++i) cases[i].change(paths[i]);
  // Paths a folder lookup cannot serve the same way: through a link, and below a file.
  fs::create_symlink(paths[0], folder() / "link.fits");
  fs::create_symlink(folder() / "gone.fits", folder() / "dangling.fits");
  paths.push_back(folder() / "link.fits");
  paths.push_back(folder() / "dangling.fits");
  paths.push_back(paths[0] / "below-a-file.fits");
  // The folder "night" does not exist in this test, so the folder lookup itself has to fail with
  // the error a plain stat of the path gives.
  paths.push_back(folder() / "night" / "missing.fits");
  // Forms that are not cut as plain text: a doubled and a trailing separator, a folder in the root.
  paths.emplace_back(folder().string() + "//same.fits");
  paths.emplace_back(folder().string() + "/");
  paths.emplace_back("/");
  paths.emplace_back("/nonexistent-corvane-entry");
  paths.push_back(folder() / "." / "same.fits");
  // Fails, because the system has to enter the missing "night" before it can go up again.
  // Shortening the path as text would find same.fits and give a different answer.
  paths.push_back(folder() / "night" / ".." / "same.fits");

  // A status, or the kind and text of the error.
  using Answer = std::variant<StatResult, std::string>;
  // The yardstick: one stat for each path. The kind of an error is kept with its text, so an error
  // of the wrong type does not pass for the right one.
  const auto plain = [&] {
    std::vector<Answer> out;
    for (const fs::path& path : paths) {
      try {
        out.emplace_back(backup_io::stat(path));
      } catch (const OSError& e) {
        out.emplace_back(e.kind() + ": " + e.what());
      }
    }
    return out;
  };
  // Brings batch answers into the same form. An answer without a status carries a stored
  // exception, which is rethrown here to get at its kind and text.
  const auto answered = [](const std::vector<NameStatus>& found) {
    std::vector<Answer> out;
    for (const NameStatus& answer : found) {
      if (answer.status) {
        out.emplace_back(*answer.status);
        continue;
      }
      try {
        std::rethrow_exception(answer.error);
      } catch (const OSError& e) {
        out.emplace_back(e.kind() + ": " + e.what());
      }
    }
    return out;
  };
  const auto fast = [&] {
    // The object gets the whole list at once and is then asked by position, which lets it group
    // the paths by folder before it measures them.
    backup_plan::FolderStamps stamps(paths);
    std::vector<NameStatus> found;
    for (size_t i = 0; i < paths.size(); ++i) found.push_back(stamps.at(i));
    return answered(found);
  };
  // The same paths measured many folders a request.
  const auto spread = [&] { return answered(backup_io::stat_paths(paths)); };
  // Taken before a session exists, so this is what the process itself measures. The rounds through
  // the helper are compared with it.
  const std::vector<Answer> here = plain();
  EXPECT_EQ(fast(), here);
  EXPECT_EQ(spread(), here);
  auto scope = bounded(nullptr, nullptr, real_helper());
  const std::vector<Answer> there = plain();
  // The count after the plain round is the starting point; the checks below look only at what the
  // batch lookups add to it.
  const int64_t stats = scope.session().requests().at("stat");
  const std::vector<Answer> folded = fast();
  EXPECT_EQ(folded, there);
  EXPECT_EQ(there, here);
  // One request for all the folders, also for a folder that is missing or a file.
  EXPECT_EQ(scope.session().requests().count("stat_names"), 0u);
  // Only the three paths that their folder and name do not give again (a doubled or trailing
  // separator, the root) are measured alone.
  EXPECT_EQ(scope.session().requests().at("stat_folders"), 1);
  EXPECT_EQ(scope.session().requests().at("stat"), stats + 3);
  // Measuring by `stat_paths` costs one more folder request and no further single stat.
  EXPECT_EQ(spread(), there);
  EXPECT_EQ(scope.session().requests().at("stat_folders"), 2);
  EXPECT_EQ(scope.session().requests().at("stat"), stats + 3);

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(std::holds_alternative<std::string>(folded[i]), cases[i].fails);
    if (cases[i].fails) {
      EXPECT_EQ(std::get<std::string>(folded[i]).rfind("FileNotFoundError: [Errno 2]", 0), 0u);
      continue;
    }
    const StatResult& now = std::get<StatResult>(folded[i]);
    // The rule for a changed file written out: it counts as unchanged only if both size and
    // nanosecond time equal the recorded ones. The replaced file passes although it is another
    // file.
    EXPECT_EQ(now.size == recorded[i].size && now.mtime_ns == recorded[i].mtime_ns, cases[i].unchanged);
  }
  // The replaced file was looked up afresh, not remembered.
  backup_plan::FolderStamps stamps(paths);
  // Index 3 is replaced.fits. Its inode must differ from the one noted before the rename, while
  // same.fits at index 0 keeps its own.
  EXPECT_NE(stamps.at(3).file_id, inodes[3]);
  EXPECT_EQ(stamps.at(0).file_id, inodes[0]);

  // Folders of files that all answer, long enough for the answer to be read straight from its
  // line, in an order that goes back to a folder already met.
  std::vector<fs::path> many;
  for (int i = 0; i < 40; ++i) {
    // Files 1, 4, 7 and so on go to "b", the rest to "a", so the list runs a, b, a, a, b. The
    // sizes go from 0 to 39 bytes, so an answer given to the wrong path would show.
    many.push_back(stamped((i % 3 == 1 ? "b/" : "a/") + std::to_string(i) + ".fits", std::string(static_cast<size_t>(i), 'x')));
  }
  // The lambdas hold `paths` by reference, so from here on they measure the new list.
  paths = many;
  const std::vector<Answer> all_there = plain();
  EXPECT_EQ(spread(), all_there);
  EXPECT_EQ(fast(), all_there);
}

// The inventory and journal a run writes from texts rendered entry by entry are the bytes the
// helper wrote when it rendered the values itself, in process and through the helper alike.
TEST_F(BackupIo, RenderedInventoriesAndJournalLinesAreWrittenAsTheValuesWere) {
  // The frame that both ways of writing share. "entries" is empty in it and has other members
  // before and after it, so the rendered items have to be placed in the middle of the text.
  Json inventory = Json::object();
  inventory["format"] = 2;
  // Holds characters of two, three and four bytes in UTF-8. The job and the errors below add bytes
  // that are not UTF-8 at all, which must also come out the same both ways.
  inventory["name"] = "Nebul\xc3\xa6 \xe2\x80\x93 \xf0\x9f\x94\xad";
  inventory["job"] = Json{{"sources", Json::array({"/Nacht_\xe4\xf6", "/data"})}, {"speed", 1.5}, {"empty", Json::object()}};
  inventory["entries"] = Json::array();
  inventory["catalogue"] = nullptr;
  // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
  // and the "e" is one.
  inventory["errors"] = Json::array({"Stra\xdf" "e \"quoted\"\n\\"});
  std::vector<Json> entries;
  for (const std::string& source : {std::string("/data/M42_Stra\xdf" "e_001.fits"), std::string("/data/N\xc3\xa9" "bula.fits"),
                                    std::string("/data/100% \xff\ttab.fits"), std::string("/plain.fits")}) {
    Json entry = Json::object();
    entry["source"] = source;
    entry["relative"] = source.substr(1);
    entry["size"] = static_cast<int64_t>(source.size()) * 5760;
    // The largest signed 64-bit number; a detour through a double would change its last digits.
    entry["mtime_ns"] = std::numeric_limits<int64_t>::max();
    entry["frame_id"] = entries.empty() ? Json(nullptr) : Json(static_cast<uint64_t>(entries.size()));
    entry["independent"] = entries.size() % 2 == 0;
    // For the fourth entry this is 0.1 * 3, which as a double is 0.30000000000000004 and not 0.3,
    // so the two renderers must agree on how they print doubles.
    entry["exposure"] = 0.1 * static_cast<double>(entries.size());
    entry["tags"] = entries.empty() ? Json::array() : Json::array({"a", Json::array({1, 2})});
    entries.push_back(std::move(entry));
  }
  // Nothing has been written below the folder yet, and the first round starts with `atomic_json`
  // and not with a helper of the fixture.
  fs::create_directories(folder());
  // Writes the same inventory and journal twice, once from values and once from finished text, and
  // compares the files. `where` keeps the files of the two rounds apart.
  const auto write_both = [&](const std::string& where, size_t count) {
    SCOPED_TRACE(where + " " + std::to_string(count));
    Json value = inventory;
    std::vector<std::string> items;
    std::string lines;
    for (size_t i = 0; i < count; ++i) {
      value["entries"].push_back(entries[i]);
      // Depth 2 is where an entry stands, inside the list inside the object. Rendered for another
      // depth, its indentation would not match the text of the whole value.
      items.push_back(json_pretty_at(entries[i], 2));
      lines += json_compact_unicode(entries[i]) + "\n";
    }
    const std::string tag = where + "-" + std::to_string(count);
    backup_io::atomic_json(folder() / ("value-" + tag + ".json"), value);
    std::string text = json_pretty_with_items(inventory, "entries", items);
    // The writer takes `text` by reference and may use it while it works, so a copy is kept to
    // show that the caller gets it back unaltered.
    const std::string sent = text;
    backup_io::atomic_json_text(folder() / ("text-" + tag + ".json"), text);
    EXPECT_EQ(text, sent);
    EXPECT_EQ(test::read_file(folder() / ("text-" + tag + ".json")), test::read_file(folder() / ("value-" + tag + ".json")));
    // Parsing gives the value again, including the strings whose bytes are not UTF-8.
    EXPECT_EQ(parse_json(test::read_file(folder() / ("text-" + tag + ".json"))), value);
    const std::vector<Json> values(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(count));
    backup_io::append_json_batch(folder() / ("value-" + tag + ".jsonl"), values);
    backup_io::append_json_text(folder() / ("text-" + tag + ".jsonl"), lines);
    if (count == 0) {
      // Nothing is sent for no lines, as for no values.
      EXPECT_FALSE(fs::exists(folder() / ("text-" + tag + ".jsonl")));
      EXPECT_FALSE(fs::exists(folder() / ("value-" + tag + ".jsonl")));
    } else {
      EXPECT_EQ(test::read_file(folder() / ("text-" + tag + ".jsonl")), test::read_file(folder() / ("value-" + tag + ".jsonl")));
    }
    // A failed write gives the text back, and a torn last line is refused before anything is written.
    const fs::path below_a_file = file("a file") / "inventory.json";
    EXPECT_THROW(backup_io::atomic_json_text(below_a_file, text), OSError);
    EXPECT_EQ(text, sent);
    // The second line has no line feed. The whole text is refused, the complete first line
    // included, so no half record reaches the journal.
    std::string torn = "{\"a\":1}\n{\"b\":";
    EXPECT_THROW(backup_io::append_json_text(folder() / ("torn-" + tag + ".jsonl"), torn), Error);
    EXPECT_EQ(torn, "{\"a\":1}\n{\"b\":");
    EXPECT_FALSE(fs::exists(folder() / ("torn-" + tag + ".jsonl")));
  };
  for (const size_t count : {size_t{0}, size_t{1}, entries.size()}) write_both("here", count);
  auto scope = bounded(nullptr, nullptr, real_helper());
  for (const size_t count : {size_t{0}, entries.size()}) write_both("there", count);
  // Compares the two rounds with each other: the helper's file must match, byte for byte, the one
  // this process wrote.
  EXPECT_EQ(test::read_file(folder() / "text-there-4.json"), test::read_file(folder() / "text-here-4.json"));
}

TEST_F(BackupIo, LinesSentAheadAreAnsweredWhenCollectedAndCallsMeanwhileKeepTheAnswer) {
  const fs::path present = file("present.fits");
  const fs::path journal = folder() / "journal.jsonl";
  const fs::path below_a_file = file("a file") / "journal.jsonl";
  // Without a helper the lines are appended at once and nothing is left to collect.
  std::string lines = "{\"a\":1}\n";
  backup_io::append_json_text_ahead(journal, lines);
  EXPECT_EQ(lines, "{\"a\":1}\n");
  EXPECT_NO_THROW(backup_io::collect_sent());
  EXPECT_EQ(test::read_file(journal), "{\"a\":1}\n");

  auto scope = bounded(nullptr, nullptr, real_helper());
  Session& session = scope.session();
  lines = "{\"b\":2}\n{\"c\":3}\n";
  backup_io::append_json_text_ahead(journal, lines);
  EXPECT_EQ(lines, "{\"b\":2}\n{\"c\":3}\n");  // lent to the request and given back
  EXPECT_TRUE(session.sending());
  // One at a time: another is refused until the answer is collected.
  EXPECT_THROW(backup_io::append_json_text_ahead(journal, lines), RuntimeError);
  // A call meanwhile waits for the answer and keeps it.
  EXPECT_EQ(stat_from_json(session.call("stat", nullptr, path_of(present))).size, 10);
  // Still true although the answer has been read: the state ends with its collection, not with its
  // arrival.
  EXPECT_TRUE(session.sending());
  EXPECT_NO_THROW(backup_io::collect_sent());
  EXPECT_FALSE(session.sending());
  EXPECT_EQ(test::read_file(journal), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");

  // The helper's failure of the request is raised by the collection, not by the call before it,
  // and leaves the session usable.
  backup_io::append_json_text_ahead(below_a_file, lines);
  EXPECT_EQ(stat_from_json(session.call("stat", nullptr, path_of(present))).size, 10);
  // The type of the error survives the wait: it is what a direct append to this path would raise.
  EXPECT_THROW(backup_io::collect_sent(), NotADirectoryError);
  EXPECT_FALSE(session.broken());
  EXPECT_FALSE(session.sending());
  EXPECT_NO_THROW(backup_io::collect_sent());  // nothing left
  backup_io::append_json_text_ahead(journal, lines);
  EXPECT_NO_THROW(backup_io::collect_sent());
  // The failed request left no trace in the journal, and the later one follows in order.
  EXPECT_EQ(test::read_file(journal), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n{\"b\":2}\n{\"c\":3}\n");
}

TEST_F(BackupIo, LongListingsAndStatusesThroughTheHelperAreWhatThisProcessMeasures) {
  // Enough names for answers read straight from their text, then the same folder with what only
  // the full decoder reads: a name that is not UTF-8, and a name that is missing.
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("Light_" + std::to_string(i) + ".fits");
  for (const std::string& name : names) file(name, std::string(static_cast<size_t>(names.size() % 7), 'x'));
  // Turns an answer into text so that whole lists can be compared. The double time is printed with
  // nine decimals to show a difference in its fraction. The file identity is left out because it
  // is not the same in process.
  const auto statuses = [&](const std::vector<std::string>& asked) {
    std::vector<std::string> out;
    for (const NameStatus& found : stat_names(folder(), asked)) {
      out.push_back(found.error ? error_text<OSError>([&] { std::rethrow_exception(found.error); })
                                : std::to_string(found.status->size) + " " + std::to_string(found.status->mtime_ns) + " " +
                                      std::to_string(found.status->dev) + " " + std::to_string(found.status->nlink) + " " +
                                      format_fixed(found.status->mtime, 9));
    }
    return out;
  };
  // Only the helper tells the file's identity.
  const auto identities = [&](const std::vector<std::string>& asked) {
    std::vector<uint64_t> out;
    for (const NameStatus& found : stat_names(folder(), asked)) out.push_back(found.file_id);
    return out;
  };
  // The last name contains a byte that is not UTF-8. "missing.fits" is never created, so its
  // answer is an error in the second round.
  std::vector<std::string> odd = names;
  odd.push_back("missing.fits");
  odd.push_back("M42_Stra\xdf" "e.fits");
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain);
    // Created only for the second round, so the first listing holds nothing but the 60 plain
    // names.
    if (!plain) file(odd.back(), "frame");
    const std::vector<std::string>& asked = plain ? names : odd;
    const FileStamps listed_here = scan_files(folder());
    const std::vector<std::string> measured_here = statuses(asked);
    // Ends with the loop body, so the next round's first measurements are made in process again.
    auto scope = bounded(nullptr, nullptr, real_helper());
    EXPECT_EQ(scan_files(folder()), listed_here);
    EXPECT_EQ(statuses(asked), measured_here);
    std::vector<uint64_t> inodes;
    for (const std::string& name : asked) {
      struct stat st{};
      // A name that cannot be measured is expected to carry the identity 0.
      inodes.push_back(::stat((folder() / name).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0);
    }
    EXPECT_EQ(identities(asked), inodes);
    // 60 names in the first round and 61 in the second: the odd name is listed, the missing one is
    // not.
    EXPECT_EQ(listed_here.size(), plain ? names.size() : names.size() + 1);
  }
}

TEST_F(BackupIo, AnInPlaceWriteWritesWhatTheCopyingOneWritesAndGivesTheValueBack) {
  Json value = Json::object();
  value["status"] = "complete";
  value["entries"] = Json::array();
  for (int i = 0; i < 300; ++i) {
    value["entries"].push_back(Json{{"relative", "N\xc3\xa9" "bula/" + std::to_string(i) + ".fits"}, {"size", i},
                                    {"nested", Json::array({Json::object(), nullptr, 1.5})}});
  }
  // A copy to compare with, because the in-place writer works on `value` itself and only promises
  // to restore it.
  const Json original = value;
  fs::create_directories(folder());
  const fs::path below_a_file = file("a file") / "inventory.json";
  // The copying writer's file serves as the model for the in-place one. Run once in process and
  // once through the helper.
  const auto compare = [&](const std::string& where) {
    SCOPED_TRACE(where);
    backup_io::atomic_json(folder() / ("copied-" + where + ".json"), value);
    backup_io::atomic_json_in_place(folder() / ("in-place-" + where + ".json"), value);
    EXPECT_EQ(value, original);
    EXPECT_EQ(test::read_file(folder() / ("in-place-" + where + ".json")),
              test::read_file(folder() / ("copied-" + where + ".json")));
    // A failing write gives the value back all the same.
    EXPECT_THROW(backup_io::atomic_json_in_place(below_a_file, value), OSError);
    EXPECT_EQ(value, original);
  };
  compare("here");
  auto scope = bounded(nullptr, nullptr, real_helper());
  compare("there");
  EXPECT_EQ(test::read_file(folder() / "in-place-there.json"), test::read_file(folder() / "in-place-here.json"));
}

TEST_F(BackupIo, AnInventoryIsReadHashedAndCheckedInOneStep) {
  namespace repo = backup_repository;
  // Builds a consistent entry: the digest is that of the content, and the object path is derived
  // from the digest. The same content therefore always gives the same object.
  const auto entry = [](const std::string& content) {
    const std::string digest = sha256_hex(content);
    Json out = Json::object();
    for (const auto& [name, value] : std::vector<std::pair<std::string, Json>>{
             {"source", "/archive/" + content}, {"relative", "Archive/" + content}, {"digest", digest},
             {"size", 10}, {"mtime_ns", 1}, {"frame_id", nullptr}, {"project", "M 31"}, {"kind", "light"},
             {"present", false}, {"independent", true}, {"object", repo::object_path(digest)},
             {"verified_at", "2024-03-01T21:00:00+00:00"}, {"target_mtime_ns", 2}}) {
      out[name] = value;
    }
    return out;
  };
  const auto inventory = [&](const std::string& status, Json entries) {
    Json out = Json::object();
    for (const auto& [name, value] : std::vector<std::pair<std::string, Json>>{
             {"format", repo::FORMAT}, {"id", std::string(32, 'a')}, {"name", "Night \u00e9"}, {"job", Json::object()},
             {"version", "1"}, {"started_at", "2024-03-01T21:00:00+00:00"}, {"status", status},
             {"entries", std::move(entries)}, {"catalogue", nullptr}, {"errors", Json::array()},
             {"retry_of", nullptr}, {"planned_files", 2}, {"skipped", Json::array()},
             {"destination", Json::object()}}) {
      out[name] = value;
    }
    return json_pretty(out);
  };
  Json wrong_object = entry("b");
  // The digest still belongs to "b" but the path is that of "c". Both are well formed; only
  // deriving the path from the digest again reveals the mismatch.
  wrong_object["object"] = repo::object_path(sha256_hex("c"));
  struct Case {
    std::string name;
    std::string text;
    std::string refusal;  // empty: read
    bool running = false;
  };
  const std::vector<Case> cases = {
      {"complete", inventory("complete", Json::array({entry("a"), entry("b"), entry("a")})), ""},
      {"running", inventory("running", Json::array()), "", true},
      {"not JSON", "{\"format\": ", "invalid JSON"},
      {"not an object", "[1, 2]", repo::UNSUPPORTED},
      {"foreign object", inventory("complete", Json::array({wrong_object})), repo::INVALID_OBJECT},
  };
  // Gives one text for each case, either the id with its objects or the refusal. The comparison of
  // the two rounds thus covers the wording of the errors too.
  const auto read_all = [&] {
    std::vector<std::string> out;
    for (const Case& c : cases) {
      const fs::path path = file(c.name + ".json", c.text);
      try {
        const InventoryObjects found = inventory_objects(path);
        // The digest is taken over the file's own bytes, not over a rendering of the parsed value.
        EXPECT_EQ(found.digest, sha256_hex(c.text)) << c.name;
        EXPECT_EQ(found.running, c.running) << c.name;
        out.push_back(cat(found.id, ":", json_compact(Json(found.objects))));
      } catch (const ValueError& e) {
        // Compares only the beginning, as a parser may add details. The first condition makes a
        // refusal fail the test for a case that should have been read.
        EXPECT_TRUE(!c.refusal.empty() && std::string(e.what()).starts_with(c.refusal)) << c.name << ": " << e.what();
        out.push_back(e.what());
      }
    }
    return out;
  };
  const std::vector<std::string> here = read_all();
  EXPECT_EQ(here[0], cat(std::string(32, 'a'), ":", json_compact(Json::array({repo::object_path(sha256_hex("a")),
                                                                              repo::object_path(sha256_hex("b")),
                                                                              repo::object_path(sha256_hex("a"))}))));
  // A running inventory gives neither id nor objects, although its text contains an id.
  EXPECT_EQ(here[1], ":[]");
  auto scope = bounded(nullptr, nullptr, real_helper());
  EXPECT_EQ(read_all(), here);
  // One request for each case, the refused ones included: reading, hashing and checking do not
  // travel separately. Counted before the missing file below adds another.
  EXPECT_EQ(scope.session().requests().at("inventory_objects"), static_cast<int64_t>(cases.size()));
  EXPECT_THROW(inventory_objects(folder() / "missing.json"), FileNotFoundError);
}

TEST_F(BackupIo, HashingReportsProgressToTheCaller) {
  // One byte more than two blocks, 2097153 in all, so the last report comes after a partial block.
  const std::string bytes(2 * 1048576 + 1, 'a');
  const fs::path frame = file("flat.fits", bytes);
  auto scope = bounded(nullptr, nullptr, real_helper());
  std::vector<std::pair<std::string, int64_t>> reports;
  const Json digest =
      scope.session().call("hash", [&](const std::string& phase, int64_t n) { reports.emplace_back(phase, n); },
                           path_of(frame));
  EXPECT_EQ(digest, sha256_hex(bytes));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), std::make_pair(std::string("hash"), int64_t{0}));
  EXPECT_EQ(reports.back(), std::make_pair(std::string("hash"), static_cast<int64_t>(bytes.size())));
  // In process the same operation gives the same digest.
  EXPECT_EQ(hash_file(frame.string(), [](const std::string&, int64_t) {}), sha256_hex(bytes));

  // A caller that gives up inside its progress callback leaves a request unanswered: its late
  // answer must never be taken for the next request's, so the session breaks.
  EXPECT_EQ(error_text<RuntimeError>([&] {
              // The callback throws at the first report, while the helper is still at work. The
              // exception reaches the caller unchanged and is not wrapped in a file error.
              scope.session().call("hash", [](const std::string&, int64_t) { throw RuntimeError("enough"); },
                                   path_of(frame));
            }),
            "enough");
  EXPECT_TRUE(scope.session().broken());
  EXPECT_EQ(error_text<OSError>([&] { scope.session().call("stat", nullptr, path_of(frame)); }),
            "the backup file helper is no longer available");
}

TEST_F(BackupIo, HashingManyFilesAnswersEachAsItsOwnHashWould) {
  const std::string large(3 * 1048576 + 7, 'l');
  // Positions matter below: 0 is the large file, 3 is missing, 4 is a folder and 5 will be the
  // pipe.
  std::vector<fs::path> paths = {file("large.fits", large), file("small.fits"), file("empty.fits", ""),
                                 folder() / "missing.fits", folder()};
  ASSERT_EQ(::mkfifo((folder() / "pipe.fits").c_str(), 0600), 0);
  paths.push_back(folder() / "pipe.fits");
  for (int i = 0; i < 6; ++i) paths.push_back(file("more_" + std::to_string(i) + ".fits", std::string(1048576 + i, 'm')));
  // The first file once more: it must be answered twice, and its bytes count twice in the total.
  paths.push_back(paths[0]);
  int64_t readable = 0;
  for (const fs::path& path : paths) {
    // Adds up what can be read: 12582951 bytes with the large file counted twice. The missing
    // path, the folder and the pipe add nothing.
    if (fs::is_regular_file(path)) readable += static_cast<int64_t>(fs::file_size(path));
  }
  auto scope = bounded(nullptr, nullptr, real_helper());
  // Each path's own "hash": its digest, or the kind and text of its error.
  const auto alone = [&](const fs::path& path) -> std::pair<std::string, std::string> {
    try {
      return {"digest", scope.session().call("hash", nullptr, path_of(path)).get<std::string>()};
    } catch (const OSError& e) {
      return {e.kind(), e.what()};
    }
  };
  // Unlimited (several files at once) and under a speed limit (one after another).
  for (const int limit : {0, 1024}) {
    SCOPED_TRACE(limit);
    Json arguments = Json::object();
    arguments["paths"] = Json::array();
    for (const fs::path& path : paths) arguments["paths"].push_back(path.string());
    arguments["speed_limit_mibps"] = limit;
    std::vector<int64_t> reports;
    const Json answers = scope.session().call(
        "hash_files", [&](const std::string& phase, int64_t n) { if (phase == "hash") reports.push_back(n); }, arguments);
    ASSERT_TRUE(answers.is_array());
    ASSERT_EQ(answers.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i].string());
      const Json& answer = answers[i];
      // An answer is a string for a digest and an object for an error. Anything else leaves an
      // empty digest, which matches no real one.
      std::pair<std::string, std::string> together{"digest", answer.is_string() ? answer.get<std::string>() : ""};
      if (answer.is_object()) {
        try {
          // Builds the exception a single call would have raised. An answer without an error
          // number becomes 5, as it does for a failed single call.
          std::rethrow_exception(error_of_answer(answer["errno"].is_number_integer() ? answer["errno"].get<int>() : 5,
                                                 answer["error"].get<std::string>(), paths[i].string()));
        } catch (const OSError& e) {
          together = {e.kind(), e.what()};
        }
      }
      EXPECT_EQ(together, alone(paths[i]));
    }
    EXPECT_EQ(answers[0], sha256_hex(large));
    EXPECT_EQ(answers[3]["errno"], ENOENT);
    EXPECT_EQ(answers[5]["errno"], EINVAL);  // a pipe is never read
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), readable);
    // Progress is one running total over the files, and it must not go back even when several are
    // hashed at once.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
  EXPECT_FALSE(scope.session().broken());
}

TEST_F(BackupIo, UnknownOperationsAreRefusedInProcessAndByTheHelper) {
  const fs::path frame = file("a.fits");
  // In process the refusal keeps its type. Through the helper it comes back without an error
  // number and is raised as an OSError with number 5 and the path, as checked below.
  EXPECT_EQ(error_text<ValueError>([&] { file_operation("no_such_operation", frame); }),
            "unsupported backup file operation");
  auto scope = bounded(nullptr, nullptr, real_helper());
  // An empty batch sends nothing: no helper is even started.
  append_json_batch(frame, {});
  EXPECT_EQ(scope.session().process(), nullptr);
  EXPECT_EQ(error_text<OSError>([&] { file_operation("no_such_operation", frame); }),
            "[Errno 5] unsupported backup file operation: '" + frame.string() + "'");
  EXPECT_FALSE(scope.session().broken());
}

TEST_F(BackupIo, TheHelperHoldsNoDescriptorOfTheParent) {
  // The catalogue and the lock stay in variables so that they are still held when the helper is
  // started by the first call.
  auto engine = db::init();
  auto lock = db::named_locks::hold("repository:/backups/disk");
  auto scope = bounded(nullptr, nullptr, real_helper());
  ASSERT_TRUE(scope.session().call("exists", nullptr, path_of(data_dir())).get<bool>());
  std::set<std::string> open;
  // This folder has one entry for each open descriptor of the process, named by its number.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(scope.session().process()->id()) + "/fd")) {
    open.insert(entry.path().filename().string());
  }
  // Standard input, output and error and nothing else. A descriptor inherited from the parent
  // would show up as a further number.
  EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"}));
}

// ---- failures, with a helper that misbehaves ----

TEST_F(BackupIoFailures, AHelperThatNeverGetsReadyTimesOut) {
  LogRecords records;
  auto scope = bounded(nullptr, nullptr, fake_helper("no-ready"));
  Session& session = scope.session();
  try {
    session.call("stat", nullptr, path_of("/x"));
    FAIL() << "no timeout";
  } catch (const FileAccessTimeout& e) {
    // The wait for the ready line is reported as an operation named "start". No request has gone
    // out at that point, so the path is empty and the text ends after the colon.
    EXPECT_EQ(std::string(e.what()), "File access timed out after 1s (start): ");
    EXPECT_EQ(e.operation(), "start");
    EXPECT_EQ(e.path(), "");
    EXPECT_EQ(e.kind(), "FileAccessTimeout");
  }
  // The trailing space stands before the empty path and is part of the record.
  EXPECT_TRUE(records.has("ERROR", "corvane.backup: backup file timeout: start "));
  EXPECT_TRUE(session.broken());
  ASSERT_TRUE(session.process()->wait(30));
  // An exit code exists only for a process that ended by itself; its absence shows that the
  // session killed this one.
  EXPECT_EQ(session.process()->exit_code(), std::nullopt);  // killed, not ended
  EXPECT_EQ(error_text<OSError>([&] { session.call("stat", nullptr, path_of("/x")); }),
            "the backup file helper is no longer available");
}

TEST_F(BackupIoFailures, AHelperSilentInARequestTimesOutNamingIt) {
  LogRecords records;
  {
    auto scope = bounded(nullptr, nullptr, fake_helper("silent"));
    Session& session = scope.session();
    EXPECT_EQ(error_text<FileAccessTimeout>([&] { session.call("hash", nullptr, path_of("/archive/M 31/a.fits")); }),
              "File access timed out after 1s (hash): /archive/M 31/a.fits");
    // The request had left before the silence began, so its outcome is unknown to the caller,
    // unlike with a helper that never started.
    EXPECT_EQ(session.sent(), true);
    EXPECT_TRUE(session.broken());
    ASSERT_TRUE(session.process()->wait(30));
    EXPECT_EQ(session.process()->exit_code(), std::nullopt);
    EXPECT_EQ(error_text<OSError>([&] { session.call("stat", nullptr, path_of("/x")); }),
              "the backup file helper is no longer available");
  }
  EXPECT_TRUE(records.has("ERROR", "corvane.backup: backup file timeout: hash /archive/M 31/a.fits"));
  EXPECT_EQ(current(), nullptr);
  // Without a "path" the request's "source" names it.
  auto scope = bounded(nullptr, nullptr, fake_helper("silent"));
  EXPECT_EQ(error_text<FileAccessTimeout>(
                [&] { scope.session().call("copy", nullptr, Json{{"source", "/archive/b.fits"}, {"target", "/d/b.fits"}}); }),
            "File access timed out after 1s (copy): /archive/b.fits");
}

TEST_F(BackupIoFailures, AStopEndsTheCallAndTheHelper) {
  const fs::path control = root() / "control";
  // The pipe exists before the helper is started with its path. Through it the test decides when
  // the helper speaks.
  ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
  auto stop = std::make_shared<StopEvent>();
  int64_t helper = 0;
  std::string outcome;
  // The call blocks, so it runs on a thread of its own while this one feeds the pipe. The scope is
  // opened in there too, because sessions belong to the thread that opened them.
  std::thread caller([&] {
    auto scope = bounded(stop, nullptr, fake_helper("slow-progress", {control.string()}));
    try {
      // The callback only sets the event and returns. It is the waiting call that has to notice
      // the stop, although the helper says nothing further.
      scope.session().call("hash", [&](const std::string&, int64_t) { stop->set(); }, path_of("/archive/a.fits"));
      outcome = "no stop";
    } catch (const OperationStopped& e) {
      outcome = e.kind() + ":" + e.message();
      helper = scope.session().process()->id();
      // Faults are appended to `outcome` and compared after the join, so a single check covers
      // what happened on the thread.
      if (!scope.session().broken()) outcome += " not broken";
      if (!scope.session().process()->wait(30)) outcome += " still running";
      if (error_text<OSError>([&] { scope.session().call("stat"); }) != "the backup file helper is no longer available") {
        outcome += " callable";
      }
    }
  });
  {
    // Opening a pipe for writing blocks until the helper opens it for reading.
    std::ofstream told(control);
    told << R"({"phase": "hash", "progress": 1})" << std::endl;
  }
  caller.join();
  // The kind, a colon and an empty message, with no fault appended.
  EXPECT_EQ(outcome, "OperationStopped:");
  // Collected: the process is gone, not a zombie.
  EXPECT_EQ(::kill(static_cast<pid_t>(helper), 0), -1);
}

TEST_F(BackupIoFailures, AHelperThatEndsOrTalksNonsenseBreaksTheSession) {
  {
    auto scope = bounded(nullptr, nullptr, fake_helper("exit"));
    EXPECT_EQ(error_text<OSError>([&] { scope.session().call("stat", nullptr, path_of("/x")); }),
              "the backup file helper exited unexpectedly");
    EXPECT_TRUE(scope.session().broken());
  }
  {
    auto scope = bounded(nullptr, nullptr, fake_helper("not-json"));
    try {
      scope.session().call("stat", nullptr, path_of("/archive/x.fits"));
      FAIL() << "no error";
    } catch (const OSError& e) {
      EXPECT_EQ(e.kind(), "OSError");
      // An answer that cannot be read is reported with number 5 and the path, like a failure of
      // the operation itself. The session stays open, and only the next call finds that the helper
      // has ended.
      EXPECT_EQ(e.message().rfind("[Errno 5] ", 0), 0u) << e.message();
      EXPECT_NE(e.message().find("'/archive/x.fits'"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(scope.session().broken());
    EXPECT_EQ(error_text<OSError>([&] { scope.session().call("stat", nullptr, path_of("/x")); }),
              "the backup file helper exited unexpectedly");
    EXPECT_TRUE(scope.session().broken());
  }
  {
    // A helper that no longer reads: the write fails (and does not end this process by a signal).
    auto scope = bounded(nullptr, nullptr, fake_helper("closes-input"));
    EXPECT_EQ(error_text<OSError>([&] { scope.session().call("stat", nullptr, path_of("/x")); }), "[Errno 32] Broken pipe");
    EXPECT_TRUE(scope.session().broken());
    EXPECT_TRUE(scope.session().process()->wait(30));
  }
}

TEST_F(BackupIoFailures, AWriteThatHangsNeitherHoldsTheCallerNorOutlivesWhatItUses) {
  // More than a pipe holds, to a helper that no longer reads: the writer thread stays blocked
  // while the call times out, the scope ends and the session is gone.
  Json arguments = path_of("/archive/report.html");
  // 1 MiB, while a Linux pipe holds 64 KiB by default, so the write cannot finish unless the other
  // side reads.
  arguments["content"] = std::string(1 << 20, 'x');
  {
    auto scope = bounded(nullptr, nullptr, fake_helper("stops-reading"));
    EXPECT_THROW(scope.session().call("publish_text", nullptr, arguments), FileAccessTimeout);
    EXPECT_TRUE(scope.session().broken());
  }
  // Reaching this line is part of the test: closing the session did not wait for the blocked
  // writer.
  EXPECT_EQ(current(), nullptr);
}

TEST_F(BackupIoFailures, SilenceIsNoticedOnTheInjectedClockUntilProgressComes) {
  const fs::path control = root() / "control";
  ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
  // Installed before the thread starts, so the session measures from time 0 on this clock from the
  // beginning.
  SteppedClock clock;
  struct Notice {
    double at, silence;
    std::string operation, path;
    bool operator==(const Notice&) const = default;
  };
  std::vector<Notice> notices;
  std::vector<std::pair<std::string, int64_t>> reports;
  Signal progressed;
  Json result;
  std::thread caller([&] {
    Options options = fake_helper("slow-progress", {control.string()});
    // The longest silence on the stepped clock is 6 s, so with 30 s no timeout cuts in. The fake's
    // usual 1 s would end the call at the first step.
    options.timeout = 30;
    auto scope = bounded(
        nullptr,
        [&](const std::string& operation, const std::string& path, double silence) {
          // Runs on the calling thread. `notices` and `reports` need no lock because they are read
          // only after the join.
          notices.push_back({clock.value(), silence, operation, path});
        },
        options);
    result = scope.session().call(
        "hash",
        [&](const std::string& phase, int64_t n) {
          reports.emplace_back(phase, n);
          progressed.raise();
        },
        path_of("/archive/a.fits"));
  });
  {
    std::ofstream told(control);  // opens once the helper has the request
    // Makes sure the waiting loop is running at time 0 before the first step.
    ASSERT_TRUE(clock.settle());
    // Silence counts from 0 here: 4.9 is too early, 5.0 gives the first notice, 5.5 and 5.9 give
    // none, and 6.0, one second after the first, gives the next.
    for (double t : {4.9, 5.0, 5.5, 5.9, 6.0}) ASSERT_TRUE(clock.step_to(t));
    told << R"({"progress": 7})" << std::endl;  // without a phase
    // The clock must stay at 6.0 until the progress has been taken in. If it moved on earlier, the
    // silence would count from 7.5 and the notices below would come later.
    ASSERT_TRUE(progressed.wait());
    // Counted from 6.0 now: 10.9 is 4.9 s of silence and gives nothing, 11.0 is 5.0 s and 12.0 is
    // 6.0 s. A count that had not restarted would have given a notice at 7.5.
    for (double t : {7.5, 10.9, 11.0, 11.2, 12.0}) ASSERT_TRUE(clock.step_to(t));
    told << R"({"result": "done"})" << std::endl;
  }
  caller.join();
  EXPECT_EQ(result, "done");
  // Progress without a phase is reported under the name of the operation.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, int64_t>>{{"hash", 7}}));
  EXPECT_EQ(notices, (std::vector<Notice>{{5.0, 5.0, "hash", "/archive/a.fits"},
                                          {6.0, 6.0, "hash", "/archive/a.fits"},
                                          {11.0, 5.0, "hash", "/archive/a.fits"},
                                          {12.0, 6.0, "hash", "/archive/a.fits"}}));
}

TEST_F(BackupIoFailures, ClosingKillsAHelperThatIgnoresTheEndOfItsInput) {
  LogRecords records;
  int64_t helper = 0;
  {
    auto scope = bounded(nullptr, nullptr, fake_helper("ignore-eof"));
    EXPECT_EQ(scope.session().call("stat", nullptr, path_of("/x")), Json());
    helper = scope.session().process()->id();
    scope.session().close();
    // A wait of 0 s does not give the helper any more time, so it must already have been collected
    // when `close` returned.
    EXPECT_TRUE(scope.session().process()->wait(0));
    EXPECT_EQ(scope.session().process()->exit_code(), std::nullopt);
  }
  EXPECT_EQ(::kill(static_cast<pid_t>(helper), 0), -1);
  EXPECT_FALSE(records.has("WARNING", "backup file helper termination is pending in the OS"));

  // A kill the system never carries out: closing gives up after the second grace period.
  Options options = fake_helper("ignore-eof");
  // The launcher replaces the way the child is started: the process is real, but the session only
  // gets hold of the wrapper that ignores the kill.
  options.launcher = [](const std::vector<std::string>& command) {
    return std::make_unique<Unkillable>(platform::start_child(command));
  };
  {
    auto scope = bounded(nullptr, nullptr, options);
    // The scope ends right after this call, and its end closes the session. That is where the
    // helper has to be given up.
    EXPECT_EQ(scope.session().call("stat", nullptr, path_of("/x")), Json());
  }
  EXPECT_TRUE(records.has("WARNING", "corvane.backup: backup file helper termination is pending in the OS"));
}

// ---- scopes ----

TEST_F(BackupIoScopes, AScopeWithoutCallsStartsNothing) {
  EXPECT_EQ(current(), nullptr);
  {
    // A helper in this mode would run into the timeout if it were started, so a needless start
    // could not go unnoticed.
    auto scope = bounded(nullptr, nullptr, fake_helper("no-ready"));
    EXPECT_EQ(current(), &scope.session());
    EXPECT_EQ(scope.session().process(), nullptr);
    EXPECT_EQ(scope.session().sent(), std::nullopt);
    // Closing a session that has no helper does nothing and does not mark it as broken.
    scope.session().close();
    EXPECT_FALSE(scope.session().broken());
  }
  EXPECT_EQ(current(), nullptr);
}

TEST_F(BackupIoScopes, NestedScopesUseTheirOwnHelpers) {
  const fs::path frame = file("a.fits");
  auto outer = bounded(nullptr, nullptr, real_helper());
  EXPECT_TRUE(backup_io::exists(frame));
  // Kept to show later that the outer session goes on with the same process and does not start
  // another.
  const int64_t outer_helper = outer.session().process()->id();
  {
    auto inner = bounded(nullptr, nullptr, real_helper());
    EXPECT_EQ(current(), &inner.session());
    // The free functions turn to the innermost scope, so this call is what starts the second
    // helper.
    EXPECT_TRUE(backup_io::is_file(frame));
    ASSERT_NE(inner.session().process(), nullptr);
    EXPECT_NE(inner.session().process()->id(), outer_helper);
  }
  EXPECT_EQ(current(), &outer.session());
  EXPECT_FALSE(backup_io::is_dir(frame));
  EXPECT_EQ(outer.session().process()->id(), outer_helper);
  // Leaving a scope by an error restores the outer session too.
  try {
    // The inner scope is left by unwinding, so it is its destructor that makes the outer session
    // current again.
    auto inner = bounded(nullptr, nullptr, real_helper());
    throw RuntimeError("left early");
  } catch (const RuntimeError&) {
  }
  EXPECT_EQ(current(), &outer.session());
}

TEST_F(BackupIoScopes, ThreadsHaveHelpersOfTheirOwn) {
  // Keeps both helpers running until both process ids have been noted. If one ended first, the
  // system could give its id to the other and the comparison below would fail by chance.
  std::latch both_open(2);
  int64_t helpers[2] = {0, 0};
  // Each thread writes only the element with its own number, so the arrays need no lock; they are
  // read after the joins.
  std::string faults[2];
  const auto work = [&](int which) {
    auto scope = bounded(nullptr, nullptr, fake_helper("echo"));
    for (int i = 0; i < 25; ++i) {
      const std::string path = "/thread-" + std::to_string(which) + "/" + std::to_string(i);
      const Json echoed = scope.session().call("stat", nullptr, path_of(path));
      // The fake sends the request line back as its result, so a line that got into the other
      // thread's helper would show the wrong path here. The 0 is the speed limit that the session
      // puts into its requests.
      std::string sent = request_line("stat", 0, path_of(path));
      sent.pop_back();  // the line feed
      if (echoed != sent) faults[which] += echoed.dump() + "; ";
      if (i == 0) {
        helpers[which] = scope.session().process()->id();
        // Waits in the first round only; the other 24 rounds of the two threads overlap freely.
        both_open.arrive_and_wait();
      }
    }
    if (current() != &scope.session()) faults[which] += "not current; ";
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(faults[0], "");
  EXPECT_EQ(faults[1], "");
  EXPECT_NE(helpers[0], helpers[1]);
  // The scopes on the two threads never became current on this one.
  EXPECT_EQ(current(), nullptr);
}
