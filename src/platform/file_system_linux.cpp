// The Linux part of the file-system interface: renameat2 with RENAME_NOREPLACE and extended
// attributes.
#if defined(__linux__)

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system_posix.hpp"
#include "util/error.hpp"

namespace corvane::platform::files::detail {
namespace {

constexpr int AT_FDCWD_VALUE = -100;
constexpr unsigned RENAME_NOREPLACE_VALUE = 1;

using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);

// Looked up once: a C library without renameat2 has no native no-replace rename.
Renameat2 renameat2_function() {
  static const Renameat2 function = reinterpret_cast<Renameat2>(::dlsym(RTLD_DEFAULT, "renameat2"));
  return function;
}

// Attribute names of a file, or nothing when it has none or keeps none.
std::vector<std::string> attribute_names(const std::filesystem::path& path) {
  const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return {};
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
  if (got <= 0) return {};
  std::vector<std::string> out;
  for (size_t at = 0; at < static_cast<size_t>(got);) {
    const size_t end = names.find('\0', at);
    if (end == std::string::npos || end == at) break;
    out.push_back(names.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool refused(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EACCES || err == ENODATA; }

}  // namespace

int native_rename_call(const char* source, const char* target) {
  const Renameat2 function = renameat2_function();
  if (!function) return ENOSYS;
  return function(AT_FDCWD_VALUE, source, AT_FDCWD_VALUE, target, RENAME_NOREPLACE_VALUE) == 0 ? 0 : errno;
}

std::optional<std::filesystem::path> walked_real_path(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char buffer[PATH_MAX + 1];
  const ssize_t size = ::readlink(link, buffer, sizeof buffer);
  ::close(handle);
  // No /proc, a path too long, one outside this process's root ("(unreachable)/…") or a name
  // removed meanwhile ("… (deleted)", which a real name can also end with): realpath decides.
  if (size <= 0 || size >= PATH_MAX || buffer[0] != '/') return std::nullopt;
  const std::string_view text(buffer, static_cast<size_t>(size));
  if (text.ends_with(" (deleted)")) return std::nullopt;
  return std::filesystem::path(std::string(text));
}

void copy_extended(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const std::string& name : attribute_names(from)) {
    const ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) continue;
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) continue;
    if (::setxattr(to.c_str(), name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0 && !refused(errno)) {
      throw_os_error(errno, to.string());
    }
  }
}

}  // namespace corvane::platform::files::detail

#endif
