// The Linux part of the file-system interface: renameat2 with RENAME_NOREPLACE and extended
// attributes.
#if defined(__linux__)

#include <dlfcn.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>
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
