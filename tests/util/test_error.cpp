/*
 * Checks how error numbers and Windows codes become typed exceptions, and how these are turned
 * back into text and numbers. Exceptions are thrown or built through the helpers, then examined by
 * catching them or through an exception_ptr.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "util/error.hpp"

using namespace corvane;

TEST(Errors, OperatingSystemKindsAndText) {
  // EIO stands for the numbers without a kind of their own, which fall back to the plain OSError.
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
      // Must run inside the handler: throw_with_nested attaches the exception being handled, here
      // the ValueError.
      std::throw_with_nested(RuntimeError("outer"));
    }
  } catch (...) {
    chained = std::current_exception();
  }
  std::vector<std::string> seen;
  walk_chain(chained, [&](const std::exception& e) {
    seen.push_back(recorded_text(e));
    // Returning true continues the walk to the nested exception.
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"RuntimeError: outer", "ValueError: inner"}));
  EXPECT_EQ(trace_text(chained), "RuntimeError: outer\n  caused by: ValueError: inner");
}

TEST(Errors, OperatingSystemErrorsCarryTheirNumber) {
  const int numbers[] = {ENOENT, EEXIST, EXDEV, EINVAL, EPERM, EIO};
  for (int err : numbers) {
    try {
      // Several exception types come out of this loop, and all must be catchable as OSError;
      // otherwise one would escape and fail the test.
      throw_os_error(err, "/a", "/b");
    } catch (const OSError& e) {
      EXPECT_EQ(e.error_number(), err);
      // Errors made from an errno carry no Windows code, which reads as 0.
      EXPECT_EQ(e.windows_code(), 0u);
      EXPECT_EQ(error_number_of(e), err);
    }
    EXPECT_EQ(error_number_of(make_os_error(err, "/a")), err);
  }
  // An exception without a number and an empty pointer both give 0 instead of failing.
  EXPECT_EQ(error_number_of(std::make_exception_ptr(ValueError("no number"))), 0);
  EXPECT_EQ(error_number_of(std::exception_ptr()), 0);
  // The caller's text takes the place of the system's own, while number and path are formatted as
  // usual.
  EXPECT_EQ(os_error_text(EAGAIN, "the source changed", "/s"), "[Errno 11] the source changed: '/s'");
}

TEST(Errors, WindowsCodesMapAsTheCRuntimeMapsThem) {
  // Several codes may share one errno, as 80 and 183 do. 19 and 36 are the ends of a range mapped
  // to EACCES, and an unknown code such as 999999 becomes EINVAL.
  const std::pair<unsigned long, int> cases[] = {{80, EEXIST}, {183, EEXIST}, {2, ENOENT}, {3, ENOENT}, {5, EACCES},
                                                 {32, EACCES}, {17, EXDEV},   {112, ENOSPC}, {145, ENOTEMPTY},
                                                 {19, EACCES}, {36, EACCES},  {999999, EINVAL}};
  for (auto [code, err] : cases) EXPECT_EQ(errno_from_windows_code(code), err) << code;
  try {
    std::rethrow_exception(make_windows_error(183, "Cannot create a file when that file already exists", "C:\\a", "C:\\b"));
  } catch (const FileExistsError& e) {
    EXPECT_EQ(e.error_number(), EEXIST);
    EXPECT_EQ(e.windows_code(), 183u);
    // Paths are quoted with their backslashes doubled: C:\a appears as 'C:\\a' in the message,
    // which takes four backslashes in this literal.
    EXPECT_EQ(e.message(), "[WinError 183] Cannot create a file when that file already exists: 'C:\\\\a' -> 'C:\\\\b'");
  }
}
