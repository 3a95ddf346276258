// The macOS part of the file-system interface: renamex_np with RENAME_EXCL, file flags and
// extended attributes.
#if defined(__APPLE__)

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system_posix.hpp"
#include "util/error.hpp"

namespace corvane::platform::files::detail {
namespace {

// Carries a copied file's extras and makes the rename that refuses an existing target, for the
// shared POSIX code. native_rename_call gives back an error number instead of throwing, so its
// caller can choose a fallback. copy_extended throws, except for errors that refused accepts as a
// destination's limits.
constexpr unsigned RENAME_EXCL_VALUE = 4;

using Renamex = int (*)(const char*, const char*, unsigned);

// Looked up once: a system without renamex_np has no native no-replace rename.
Renamex renamex_function() {
  // The static keeps the first answer, null included, for the life of the process.
  static const Renamex function = reinterpret_cast<Renamex>(::dlsym(RTLD_DEFAULT, "renamex_np"));
  return function;
}

bool refused(int err) { return err == EPERM || err == ENOTSUP || err == EACCES || err == ENOATTR; }

}  // namespace

int native_rename_call(const char* source, const char* target) {
  const Renamex function = renamex_function();
  if (!function) return ENOSYS;
  return function(source, target, RENAME_EXCL_VALUE) == 0 ? 0 : errno;
}

// With no answer here, real_path goes on to realpath.
std::optional<std::filesystem::path> walked_real_path(const std::filesystem::path&) { return std::nullopt; }

void copy_extended(const std::filesystem::path& from, const std::filesystem::path& to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0, 0);
  if (size > 0) {
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size(), 0);
    for (size_t at = 0; got > 0 && at < static_cast<size_t>(got);) {
      const size_t end = names.find('\0', at);
      // Names come back to back, each ended by a zero byte: "a\0bc\0" gives "a" at 0, then "bc" at
      // 2, and stops at 5.
      if (end == std::string::npos || end == at) break;
      const std::string name = names.substr(at, end - at);
      at = end + 1;
      const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0, 0, 0);
      if (length < 0) continue;
      std::string value(static_cast<size_t>(length), '\0');
      const ssize_t read = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size(), 0, 0);
      if (read < 0) continue;
      if (::setxattr(to.c_str(), name.c_str(), value.data(), static_cast<size_t>(read), 0, 0) != 0 && !refused(errno)) {
        throw_os_error(errno, to.string());
      }
    }
  }
  // Flags go last: an immutable flag set earlier would refuse the attribute writes above.
  struct stat st{};
  if (::stat(from.c_str(), &st) == 0 && st.st_flags != 0) {
    if (::chflags(to.c_str(), st.st_flags) != 0 && !refused(errno)) throw_os_error(errno, to.string());
  }
}

}  // namespace corvane::platform::files::detail

#endif
