/*
 * Answers the general volume questions through Qt, the standard library and a direct status call.
 * `storage` takes a device number from the caller or from `status`, looks for a kept volume on
 * that device whose root contains the path, and asks Qt only when there is none. Root paths go
 * through `resolve` before they are kept, because `lies_within` compares them as text with paths
 * that callers have resolved. Lookups therefore change `by_device_`.
 */
#include "platform/volume_facts_qt.hpp"

#include <QDir>
#include <QStorageInfo>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/error.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

QString native_q(const std::string& path) { return QString::fromStdString(path); }

std::string native_text(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Paths travel as UTF-8 text on Windows and as the bytes they are elsewhere.
fs::path path_of(const std::string& text) {
#if defined(_WIN32)
  // Built from char8_t text, since a path made from plain char would be read in the system's code
  // page and not as UTF-8.
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(text);
#endif
}

std::string text_of(const fs::path& path) {
#if defined(_WIN32)
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
#else
  return path.string();
#endif
}

bool is_separator(char c, System system) { return c == '/' || (system == System::Windows && c == '\\'); }

// Folds the letters A to Z only; other letters have to match exactly.
char fold(char c, System system) {
  return system == System::Windows && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `path` is `root` or lies below it, with the system's separators and letter case.
bool lies_within(const std::string& path, const std::string& root, System system) {
  // After the prefix matches, the next character decides: root `/mnt/a` holds `/mnt/a/x` but not
  // `/mnt/ab`, where `b` follows. A root that ends in a separator, such as `/`, needs no further
  // test. An empty root holds nothing.
  if (root.empty() || path.size() < root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i) {
    const bool both_separators = is_separator(path[i], system) && is_separator(root[i], system);
    if (!both_separators && fold(path[i], system) != fold(root[i], system)) return false;
  }
  return path.size() == root.size() || is_separator(root.back(), system) || is_separator(path[root.size()], system);
}

#if defined(_WIN32)
// The error numbers of the few Windows failures a status call meets, as the OSError kinds name them.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}
#endif

}  // namespace

std::string QtVolumeFacts::resolve(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path_of(path), ec);
  if (ec) throw_os_error(ec.value(), path);
  fs::path out = fs::weakly_canonical(absolute, ec);
  // When the links cannot be resolved, the absolute path is only tidied as text, so a result is
  // still given.
  if (ec) out = absolute.lexically_normal();
  out.make_preferred();
  return text_of(out);
}

FileStatus QtVolumeFacts::status(const std::string& path) {
#if defined(_WIN32)
  const std::wstring wide = path_of(path).wstring();
  // Backup semantics are required to open a folder. Asking for attributes only, with full sharing,
  // keeps the call from clashing with programs that have the file open.
  HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw_os_error(errno_of(::GetLastError()), path);
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  // Read before CloseHandle, which may change the last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) throw_os_error(errno_of(error), path);
  // The volume serial number plays the part of the device number on Windows.
  return FileStatus{info.dwVolumeSerialNumber, (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw_os_error(errno, path);
  return FileStatus{static_cast<uint64_t>(st.st_dev), S_ISDIR(st.st_mode)};
#endif
}

bool QtVolumeFacts::exists(const std::string& path) {
  // With an error code the check does not throw, and a failure counts as "does not exist".
  std::error_code ec;
  return fs::exists(path_of(path), ec);
}

StorageFacts QtVolumeFacts::storage(const std::string& path, std::optional<uint64_t> device) {
  if (!device) {
    try {
      device = status(path).device;
    } catch (const std::exception&) {
      return {};
    }
  }
  // One volume may be mounted at several places; a kept answer serves the paths below its root.
  const auto [first, last] = by_device_.equal_range(*device);
  for (auto it = first; it != last; ++it) {
    if (lies_within(path, it->second.root_path, system_)) return it->second;
  }
  // Qt reads the system's mount list for every storage object, so each volume is asked once.
  const QStorageInfo info(native_q(path));
  StorageFacts f;
  f.valid = info.isValid();
  f.ready = info.isReady();
  f.root_path = info.rootPath().isEmpty() ? std::string() : resolve(native_text(info.rootPath()));
  f.device = info.device().toStdString();
  f.subvolume = info.subvolume().toStdString();
  f.file_system_type = info.fileSystemType().toStdString();
  f.name = info.name().toStdString();
  f.display_name = info.displayName().toStdString();
  f.device_number = *device;
  f.bytes_total = info.bytesTotal();
  f.bytes_available = info.bytesAvailable();
  // Only a valid volume with a root is kept. Other answers are asked for again next time, and an
  // empty root could not match in `lies_within` anyway.
  if (f.valid && !f.root_path.empty()) by_device_.emplace(*device, f);
  return f;
}

#if !defined(_WIN32) && !defined(__APPLE__) && !defined(__linux__)
std::unique_ptr<VolumeFacts> posix_volume_facts() { return std::make_unique<QtVolumeFacts>(System::Other); }
#endif

}  // namespace corvane::platform
