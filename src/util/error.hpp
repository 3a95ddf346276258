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

// Operating-system failures, named as the recorded texts name them.
CORVANE_ERROR_KIND(OSError, Error);
CORVANE_ERROR_KIND(FileNotFoundError, OSError);
CORVANE_ERROR_KIND(FileExistsError, OSError);
CORVANE_ERROR_KIND(PermissionError, OSError);
CORVANE_ERROR_KIND(IsADirectoryError, OSError);
CORVANE_ERROR_KIND(NotADirectoryError, OSError);
CORVANE_ERROR_KIND(BlockingIOError, OSError);  // a lock or resource held elsewhere

// Throws the OSError kind for `err` with the text "[Errno N] <strerror>: '<path>'" (without
// the path part when `path` is empty).
[[noreturn]] void throw_os_error(int err, std::string_view path = {});
[[noreturn]] void throw_os_error(int err, std::string_view path, std::string_view path2);
// The same error as an exception pointer, for chaining.
std::exception_ptr make_os_error(int err, std::string_view path = {});
// The errno kind name ("FileNotFoundError", … "OSError").
std::string os_error_kind(int err);
// The OSError kind for `err` with a text of the caller's instead of the system's:
// "[Errno N] <text>: '<path>'" (the path part left out when `path` is empty). For failures that
// another process reported by number and text.
std::exception_ptr make_os_error_with_text(int err, std::string_view text, std::string_view path = {});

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
