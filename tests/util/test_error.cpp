#include <gtest/gtest.h>

#include <cerrno>

#include "util/error.hpp"

using namespace corvane;

TEST(Errors, OperatingSystemKindsAndText) {
  const std::pair<int, const char*> cases[] = {{ENOENT, "FileNotFoundError"}, {EEXIST, "FileExistsError"},
                                               {EACCES, "PermissionError"},   {EISDIR, "IsADirectoryError"},
                                               {EIO, "OSError"},              {EWOULDBLOCK, "BlockingIOError"}};
  for (auto [err, kind] : cases) EXPECT_EQ(os_error_kind(err), kind);
  try {
    throw_os_error(ENOENT, "/tmp/x y");
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(recorded_text(e), "FileNotFoundError: [Errno 2] No such file or directory: '/tmp/x y'");
  }
}

TEST(Errors, ChainsAreWalkedOutermostFirst) {
  std::exception_ptr chained;
  try {
    try {
      throw ValueError("inner");
    } catch (...) {
      std::throw_with_nested(RuntimeError("outer"));
    }
  } catch (...) {
    chained = std::current_exception();
  }
  std::vector<std::string> seen;
  walk_chain(chained, [&](const std::exception& e) {
    seen.push_back(recorded_text(e));
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"RuntimeError: outer", "ValueError: inner"}));
  EXPECT_EQ(trace_text(chained), "RuntimeError: outer\n  caused by: ValueError: inner");
}
