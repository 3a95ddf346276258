// Child processes with pipes: what reaches the child, killing without waiting, waits with a
// limit, and writes to a child that stopped reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/child_process.hpp"
#include "util/error.hpp"

using namespace corvane;
using platform::start_child;

namespace {

std::string read_all(platform::PipeEnd& end) {
  std::string out;
  char buffer[256];
  while (const size_t got = end.read_some(buffer, sizeof buffer)) out.append(buffer, got);
  return out;
}

}  // namespace

TEST(ChildProcess, PipesCarryBothWaysAndStandardErrorIsDiscarded) {
  auto child = start_child({"/bin/sh", "-c", "echo to-error >&2; while read -r line; do echo \"got $line\"; done"});
  child->input()->write_all("one\ntwo words\n");
  child->input()->close();
  child->input()->close();  // a second close does nothing
  EXPECT_EQ(read_all(*child->output()), "got one\ngot two words\n");
  ASSERT_TRUE(child->wait(60));
  EXPECT_EQ(child->exit_code(), 0);
  EXPECT_TRUE(child->wait(0));  // an ended process is not waited for again
}

TEST(ChildProcess, OnlyTheStandardStreamsReachTheChild) {
  // A descriptor left open without close-on-exec, as a library might leave one.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GT(leaked, 2);
  const std::string fd = std::to_string(leaked);
  auto child = start_child({"/bin/sh", "-c",
                            "if [ -e /proc/self/fd/" + fd + " ]; then echo open; else echo closed; fi; "
                            "[ -e /proc/self/fd/2 ] && readlink /proc/self/fd/2"});
  child->input()->close();
  EXPECT_EQ(read_all(*child->output()), "closed\n/dev/null\n");
  ::close(leaked);
  EXPECT_TRUE(child->wait(60));
}

TEST(ChildProcess, KillDoesNotWaitAndWaitsHaveALimit) {
  auto child = start_child({"/bin/cat"});
  EXPECT_FALSE(child->wait(0.05));  // cat runs until its input ends
  child->kill();
  ASSERT_TRUE(child->wait(60));
  EXPECT_EQ(child->exit_code(), std::nullopt);
  child->kill();  // killing an ended process is no error
  EXPECT_EQ(read_all(*child->output()), "");
  const int64_t pid = child->id();
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);  // collected, not a zombie
}

TEST(ChildProcess, WritingToAChildThatStoppedReadingFailsWithoutASignal) {
  auto child = start_child({"/bin/true"});
  ASSERT_TRUE(child->wait(60));
  try {
    // More than a pipe holds, so the write cannot succeed by filling the buffer.
    child->input()->write_all(std::string(1 << 20, 'x'));
    FAIL() << "the write succeeded";
  } catch (const OSError& e) {
    EXPECT_EQ(e.message(), "[Errno 32] Broken pipe");
  }
  // The signal the write raised was taken back: none is left pending for this thread.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcess, AProgramThatCannotStartRaises) {
  EXPECT_THROW(start_child({"/nonexistent/program"}), FileNotFoundError);
  EXPECT_THROW(start_child({}), OSError);
}
