#include "util/error.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <typeinfo>

namespace corvane {
namespace {

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error");
}

std::string quoted(std::string_view path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += "'";
  return out;
}

std::string os_message(int err, std::string_view path, std::string_view path2) {
  std::string text = "[Errno " + std::to_string(err) + "] " + errno_text(err);
  if (!path.empty()) text += ": " + quoted(path);
  if (!path2.empty()) text += " -> " + quoted(path2);
  return text;
}

template <class E>
std::exception_ptr make(std::string text) {
  return std::make_exception_ptr(E(std::move(text)));
}

std::exception_ptr make_for(int err, std::string text) {
  switch (err) {
    case ENOENT: return make<FileNotFoundError>(std::move(text));
    case EEXIST:
    case ENOTEMPTY: return err == EEXIST ? make<FileExistsError>(std::move(text)) : make<OSError>(std::move(text));
    case EACCES:
    case EPERM: return make<PermissionError>(std::move(text));
    case EISDIR: return make<IsADirectoryError>(std::move(text));
    case ENOTDIR: return make<NotADirectoryError>(std::move(text));
    case EWOULDBLOCK: return make<BlockingIOError>(std::move(text));
    default: return make<OSError>(std::move(text));
  }
}

}  // namespace

std::string os_error_kind(int err) {
  try {
    std::rethrow_exception(make_for(err, {}));
  } catch (const Error& e) {
    return e.kind();
  }
}

std::exception_ptr make_os_error(int err, std::string_view path) {
  return make_for(err, os_message(err, path, {}));
}

std::exception_ptr make_os_error_with_text(int err, std::string_view text, std::string_view path) {
  std::string message = "[Errno " + std::to_string(err) + "] " + std::string(text);
  if (!path.empty()) message += ": " + quoted(path);
  return make_for(err, std::move(message));
}

void throw_os_error(int err, std::string_view path) { std::rethrow_exception(make_os_error(err, path)); }

void throw_os_error(int err, std::string_view path, std::string_view path2) {
  std::rethrow_exception(make_for(err, os_message(err, path, path2)));
}

std::string kind_of(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->kind();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  if (dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::out_of_range*>(&e)) {
    return "ValueError";
  }
  return "RuntimeError";
}

std::string message_of(const std::exception& e) {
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
    return "RuntimeError: unknown error";
  }
}

std::string trace_text(std::exception_ptr e) {
  std::ostringstream out;
  bool first = true;
  walk_chain(e, [&](const std::exception& ex) {
    if (!first) out << "\n  caused by: ";
    out << recorded_text(ex);
    first = false;
    return true;
  });
  if (first && e) out << "RuntimeError: unknown error";
  return out.str();
}

}  // namespace corvane
