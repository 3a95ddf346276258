#pragma once
// The one error hierarchy of CORVANE. Every error carries the text a person reads (already
// translated where it is shown) and a stable kind name that journals, run history and reports
// store as "<kind>: <message>" and parse back.

#include <exception>
#include <string>
#include <string_view>

namespace corvane {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // The stable name of the error's kind, as stored in journals and reports.
  virtual std::string kind() const { return "Error"; }

 private:
  std::string message_;
};

// Declares an error kind whose stored name is the class name.
#define CORVANE_ERROR_KIND(Name, Base)                         \
  class Name : public Base {                                   \
   public:                                                     \
    using Base::Base;                                          \
    std::string kind() const override { return #Name; }        \
  }

CORVANE_ERROR_KIND(ValueError, Error);
CORVANE_ERROR_KIND(RuntimeError, Error);
CORVANE_ERROR_KIND(KeyError, Error);

// Operating-system failures, named as the recorded texts name them. Each carries the error
// number under its POSIX value (0 when the failure did not come from a system call) and, for a
// failure of a Windows call, the Windows system error code it was mapped from (0 otherwise), so
// callers tell a target that exists (EEXIST), a missing file (ENOENT) and a file-system boundary
// (EXDEV) apart without reading the text.
class OSError : public Error {
 public:
  explicit OSError(std::string message, int error_number = 0, unsigned long windows_code = 0)
      : Error(std::move(message)), error_number_(error_number), windows_code_(windows_code) {}
  std::string kind() const override { return "OSError"; }
  int error_number() const noexcept { return error_number_; }
  unsigned long windows_code() const noexcept { return windows_code_; }

 private:
  int error_number_;
  unsigned long windows_code_;
};
CORVANE_ERROR_KIND(FileNotFoundError, OSError);
CORVANE_ERROR_KIND(FileExistsError, OSError);
CORVANE_ERROR_KIND(PermissionError, OSError);
CORVANE_ERROR_KIND(IsADirectoryError, OSError);
CORVANE_ERROR_KIND(NotADirectoryError, OSError);
CORVANE_ERROR_KIND(BlockingIOError, OSError);  // a lock or resource held elsewhere

// Throws the OSError kind for `err` with the text "[Errno N] <strerror>: '<path>'" (without
// the path part when `path` is empty; " -> '<path2>'" follows when a second path is given). The
// error carries `err` as its error number.
[[noreturn]] void throw_os_error(int err, std::string_view path = {});
[[noreturn]] void throw_os_error(int err, std::string_view path, std::string_view path2);
// The same error as an exception pointer, for chaining.
std::exception_ptr make_os_error(int err, std::string_view path = {});
std::exception_ptr make_os_error(int err, std::string_view path, std::string_view path2);
// The errno kind name ("FileNotFoundError", … "OSError").
std::string os_error_kind(int err);
// "[Errno N] <text>: '<path>'" with the program's own text in place of the system's, for
// errors that carry an error number but say what went wrong in this program's words.
std::string os_error_text(int err, std::string_view text, std::string_view path = {}, std::string_view path2 = {});
// The system's message for an error number ("No such file or directory").
std::string errno_message(int err);
// The error number an error carries: an OSError's own, 0 for every other error.
int error_number_of(const std::exception& e);
int error_number_of(std::exception_ptr e);

// The error number the C runtime gives a Windows system error code (80 and 183 give EEXIST,
// 2 and 3 ENOENT, 5 and 32 EACCES, 17 EXDEV …; codes it does not list give EINVAL).
int errno_from_windows_code(unsigned long code);
// The OSError kind of a failed Windows call: the kind of the mapped error number, the text
// "[WinError N] <message>: '<path>'", the mapped error number and the code.
std::exception_ptr make_windows_error(unsigned long code, std::string_view message, std::string_view path = {},
                                      std::string_view path2 = {});

// "<kind>: <message>" for any exception, as journals and run history store it.
std::string recorded_text(const std::exception& e);
std::string recorded_text(std::exception_ptr e);
// The kind name of any exception ("Error" kinds by their own name, other standard exceptions
// by a neutral name).
std::string kind_of(const std::exception& e);
// The message of any exception (an Error's message, else what()).
std::string message_of(const std::exception& e);
std::string message_of(std::exception_ptr e);
// The message of any exception, or its kind name when the message is empty.
std::string message_or_kind(std::exception_ptr e);

// Every error of a chain built with std::throw_with_nested, outermost first. Stops at the end
// of the chain or when an error repeats.
template <class Visit>
void walk_chain(std::exception_ptr e, Visit&& visit);

// A readable trace of an error and the errors it wraps, one per line.
std::string trace_text(std::exception_ptr e);

}  // namespace corvane

#include "util/error_walk.hpp"
