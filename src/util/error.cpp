/*
 * Turns errno values and Windows codes into the matching error class, and turns exceptions back
 * into a kind, a text or a number. The exception builders all end in make_for, which picks the
 * class from the errno; a Windows code is mapped to an errno first. The functions that read an
 * exception_ptr rethrow it to reach the object, and answer a null pointer with an empty string or
 * 0.
 */
#include "util/error.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <typeinfo>

namespace corvane {
namespace {

// Escapes quotes and backslashes so that the closing quote stays recognizable: it's becomes
// 'it\'s'. Other bytes, line breaks included, pass through unchanged.
std::string quoted(std::string_view path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += "'";
  return out;
}

// Each path is tested on its own, so an empty first path with a second one gives "text -> 'b'".
std::string with_paths(std::string text, std::string_view path, std::string_view path2) {
  if (!path.empty()) text += ": " + quoted(path);
  if (!path2.empty()) text += " -> " + quoted(path2);
  return text;
}

template <class E>
std::exception_ptr make(std::string text, int err, unsigned long windows_code) {
  return std::make_exception_ptr(E(std::move(text), err, windows_code));
}

// Only err decides the class; windows_code is merely carried along. A number without a case, 0
// included, becomes a plain OSError that still holds the number.
std::exception_ptr make_for(int err, std::string text, unsigned long windows_code = 0) {
  switch (err) {
    case ENOENT: return make<FileNotFoundError>(std::move(text), err, windows_code);
    case EEXIST: return make<FileExistsError>(std::move(text), err, windows_code);
    case EACCES:
    case EPERM: return make<PermissionError>(std::move(text), err, windows_code);
    case EISDIR: return make<IsADirectoryError>(std::move(text), err, windows_code);
    case ENOTDIR: return make<NotADirectoryError>(std::move(text), err, windows_code);
    // On Linux EAGAIN has the same value, so the Windows codes mapped to EAGAIN below end up as
    // this class too.
    case EWOULDBLOCK: return make<BlockingIOError>(std::move(text), err, windows_code);
    default: return make<OSError>(std::move(text), err, windows_code);
  }
}

}  // namespace

// Builds a throwaway error and asks its virtual kind(), so the name always agrees with the class
// make_for picks: ENOENT gives "FileNotFoundError".
std::string os_error_kind(int err) {
  try {
    std::rethrow_exception(make_for(err, {}));
  } catch (const Error& e) {
    return e.kind();
  }
}

std::string errno_message(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error");
}

std::string os_error_text(int err, std::string_view text, std::string_view path, std::string_view path2) {
  return with_paths("[Errno " + std::to_string(err) + "] " + std::string(text), path, path2);
}

std::exception_ptr make_os_error(int err, std::string_view path) {
  return make_for(err, os_error_text(err, errno_message(err), path));
}

std::exception_ptr make_os_error(int err, std::string_view path, std::string_view path2) {
  return make_for(err, os_error_text(err, errno_message(err), path, path2));
}

void throw_os_error(int err, std::string_view path) { std::rethrow_exception(make_os_error(err, path)); }

void throw_os_error(int err, std::string_view path, std::string_view path2) {
  std::rethrow_exception(make_os_error(err, path, path2));
}

int error_number_of(const std::exception& e) {
  const auto* os = dynamic_cast<const OSError*>(&e);
  return os ? os->error_number() : 0;
}

// Looks at the outermost error only: a RuntimeError that wraps an OSError gives 0. Use walk_chain
// to reach the inner ones.
int error_number_of(std::exception_ptr e) {
  if (!e) return 0;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return error_number_of(ex);
  } catch (...) {
    return 0;
  }
}

int errno_from_windows_code(unsigned long code) {
  // The C runtime's own table; every code it does not list becomes EINVAL.
  switch (code) {
    case 1: return EINVAL;    // ERROR_INVALID_FUNCTION
    case 2:                   // ERROR_FILE_NOT_FOUND
    case 3:                   // ERROR_PATH_NOT_FOUND
    case 15:                  // ERROR_INVALID_DRIVE
    case 18:                  // ERROR_NO_MORE_FILES
    case 53:                  // ERROR_BAD_NETPATH
    case 67:                  // ERROR_BAD_NET_NAME
    case 161:                 // ERROR_BAD_PATHNAME
    case 206: return ENOENT;  // ERROR_FILENAME_EXCED_RANGE
    case 4: return EMFILE;    // ERROR_TOO_MANY_OPEN_FILES
    case 5:                   // ERROR_ACCESS_DENIED
    case 16:                  // ERROR_CURRENT_DIRECTORY
    case 65:                  // ERROR_NETWORK_ACCESS_DENIED
    case 82:                  // ERROR_CANNOT_MAKE
    case 83:                  // ERROR_FAIL_I24
    case 108:                 // ERROR_DRIVE_LOCKED
    case 132:                 // ERROR_SEEK_ON_DEVICE
    case 158:                 // ERROR_NOT_LOCKED
    case 167: return EACCES;  // ERROR_LOCK_FAILED
    case 6:                   // ERROR_INVALID_HANDLE
    case 114:                 // ERROR_INVALID_TARGET_HANDLE
    case 130: return EBADF;   // ERROR_DIRECT_ACCESS_HANDLE
    case 7:                   // ERROR_ARENA_TRASHED
    case 8:                   // ERROR_NOT_ENOUGH_MEMORY
    case 9: return ENOMEM;    // ERROR_INVALID_BLOCK
    case 10: return E2BIG;    // ERROR_BAD_ENVIRONMENT
    case 11: return ENOEXEC;  // ERROR_BAD_FORMAT
    case 12:                  // ERROR_INVALID_ACCESS
    case 13:                  // ERROR_INVALID_DATA
    case 87: return EINVAL;   // ERROR_INVALID_PARAMETER
    case 17: return EXDEV;    // ERROR_NOT_SAME_DEVICE
    case 80:                  // ERROR_FILE_EXISTS
    case 183: return EEXIST;  // ERROR_ALREADY_EXISTS
    case 89:                  // ERROR_NO_PROC_SLOTS
    case 164:                 // ERROR_MAX_THRDS_REACHED
    case 215: return EAGAIN;  // ERROR_NESTING_NOT_ALLOWED
    case 109: return EPIPE;   // ERROR_BROKEN_PIPE
    case 112: return ENOSPC;  // ERROR_DISK_FULL
    case 128:                 // ERROR_WAIT_NO_CHILDREN
    case 129: return ECHILD;  // ERROR_CHILD_NOT_COMPLETE
    case 145: return ENOTEMPTY;  // ERROR_DIR_NOT_EMPTY
    case 1816: return ENOMEM;    // ERROR_NOT_ENOUGH_QUOTA
    default: break;
  }
  // Inclusive ranges for codes without a case above: 32 gives EACCES and 193 gives ENOEXEC, while
  // 37 falls through to EINVAL.
  if (code >= 19 && code <= 36) return EACCES;    // write protection to sharing-buffer exhaustion
  if (code >= 188 && code <= 202) return ENOEXEC;  // the invalid executable formats
  return EINVAL;
}

// The class follows the mapped errno while text and object keep the original code: 183 maps to
// EEXIST, so the result is a FileExistsError whose text starts with "[WinError 183]".
std::exception_ptr make_windows_error(unsigned long code, std::string_view message, std::string_view path,
                                      std::string_view path2) {
  const int err = errno_from_windows_code(code);
  return make_for(err, with_paths("[WinError " + std::to_string(code) + "] " + std::string(message), path, path2), code);
}

// Error comes first because its own kind() is the most exact name. For the rest, invalid_argument
// and out_of_range, which std::stoi throws, count as "ValueError", and whatever is left is
// "RuntimeError".
std::string kind_of(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->kind();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  if (dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::out_of_range*>(&e)) {
    return "ValueError";
  }
  return "RuntimeError";
}

std::string message_of(const std::exception& e) {
  // message() returns the whole string, where what() would end at an embedded null byte.
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
  return e.what();
}

std::string message_of(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return message_of(ex);
  } catch (...) {
    return "unknown error";
  }
}

// An empty message gives way to the kind, so ValueError("") reads "ValueError" rather than blank.
std::string message_or_kind(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::string text = message_of(ex);
    return text.empty() ? kind_of(ex) : text;
  } catch (...) {
    return "UnknownError";
  }
}

std::string recorded_text(const std::exception& e) { return kind_of(e) + ": " + message_of(e); }

std::string recorded_text(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return recorded_text(ex);
  } catch (...) {
    // Keeps the "<kind>: <message>" shape even for a thrown value that is no std::exception, so
    // stored text can still be split the same way.
    return "RuntimeError: unknown error";
  }
}

// Joins the recorded text of each error in the chain: a ValueError "bad" around an OSError "gone"
// gives "ValueError: bad", then on the next line "  caused by: OSError: gone".
std::string trace_text(std::exception_ptr e) {
  std::ostringstream out;
  bool first = true;
  walk_chain(e, [&](const std::exception& ex) {
    if (!first) out << "\n  caused by: ";
    out << recorded_text(ex);
    first = false;
    return true;
  });
  // first is still true when the outermost exception is no std::exception, since walk_chain then
  // ends without a visit. Such an exception deeper down simply ends the trace.
  if (first && e) out << "RuntimeError: unknown error";
  return out.str();
}

}  // namespace corvane
