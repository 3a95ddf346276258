// The volume name of a Windows destination: the mount point holding the folder, then that mount
// point's volume GUID path. Every failure means "no volume name", and the device number stays.
#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>

#include "domain/backup/helper/file_operations.hpp"

namespace corvane::backup_io {
namespace {

constexpr DWORD NAME_BUFFER = 32768;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::optional<std::string> windows_volume_name(const std::string& path) {
  const std::wstring wide = std::filesystem::u8path(path).wstring();
  std::wstring mount(NAME_BUFFER, L'\0');
  if (!::GetVolumePathNameW(wide.c_str(), mount.data(), NAME_BUFFER)) return std::nullopt;
  std::wstring volume(NAME_BUFFER, L'\0');
  if (!::GetVolumeNameForVolumeMountPointW(mount.c_str(), volume.data(), NAME_BUFFER)) return std::nullopt;
  volume.resize(::wcslen(volume.c_str()));
  if (volume.empty()) return std::nullopt;
  return utf8(volume);
}

}  // namespace corvane::backup_io

#else

#include "domain/backup/helper/file_operations.hpp"

namespace corvane::backup_io {

// Elsewhere a destination has no volume name, and its device number identifies it.
std::optional<std::string> windows_volume_name(const std::string&) { return std::nullopt; }

}  // namespace corvane::backup_io

#endif  // _WIN32
