// The physical disks of a Windows volume: its disk extents, then each physical drive's storage
// device descriptor. Every failure means "cannot be proven" (none), never an error.
#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "domain/backup/helper/storage.hpp"

namespace corvane::backup_storage {
namespace {

constexpr DWORD NAME_BUFFER = 32768;
constexpr DWORD EXTENTS_BUFFER = 65536;
constexpr DWORD GET_VOLUME_DISK_EXTENTS = 0x00560000;
constexpr DWORD QUERY_STORAGE_PROPERTY = 0x002D1400;

// Closes the handle on every way out of a scope, early returns included. Do not copy a Device:
// both copies would close the same handle.
struct Device {
  HANDLE handle;
  ~Device() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// Access 0 asks for neither reading nor writing, which is enough for the queries made here.
HANDLE open_device(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::optional<std::string> control(HANDLE device, DWORD code, const void* input, DWORD input_size, DWORD output_size) {
  std::string out(output_size, '\0');
  DWORD returned = 0;
  if (!::DeviceIoControl(device, code, const_cast<void*>(input), input_size, out.data(), output_size, &returned,
                         nullptr)) {
    return std::nullopt;
  }
  // Cut to what the device really returned, because the layout readers judge a short answer by its
  // size and zero padding would pass for data.
  out.resize(returned);
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> disks(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The path may not exist yet, so the loop below climbs to the nearest existing parent, which
  // lies on the volume to ask about.
  fs::path at = fs::weakly_canonical(fs::u8path(path), error);
  if (error) return std::nullopt;
  while (!fs::exists(at, error) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  std::wstring mount(NAME_BUFFER, L'\0');
  if (!::GetVolumePathNameW(at.wstring().c_str(), mount.data(), NAME_BUFFER)) return std::nullopt;
  std::wstring volume(NAME_BUFFER, L'\0');
  if (!::GetVolumeNameForVolumeMountPointW(mount.c_str(), volume.data(), NAME_BUFFER)) return std::nullopt;
  // The buffer is filled with NULs up to its full length; without the cut, back() would see a NUL
  // and not the backslash.
  volume.resize(::wcslen(volume.c_str()));
  // With the trailing backslash, CreateFileW would open the volume's root folder instead of the
  // volume device.
  if (!volume.empty() && volume.back() == L'\\') volume.pop_back();

  std::optional<std::vector<uint32_t>> numbers;
  {
    const Device device{open_device(volume)};
    if (device.handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto answer = control(device.handle, GET_VOLUME_DISK_EXTENTS, nullptr, 0, EXTENTS_BUFFER);
    if (!answer) return std::nullopt;
    numbers = extent_disks(*answer);
  }
  if (!numbers) return std::nullopt;
  // Property id 0 (the device property), query type 0 (standard), one zero byte of parameters.
  const unsigned char query[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The set both sorts the identities and merges equal ones.
  std::set<std::string> identities;
  for (const uint32_t number : *numbers) {
    const Device drive{open_device(L"\\\\.\\PhysicalDrive" + std::to_wstring(number))};
    if (drive.handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto descriptor = control(drive.handle, QUERY_STORAGE_PROPERTY, query, sizeof(query), EXTENTS_BUFFER);
    const auto identity = descriptor ? descriptor_identity(std::string_view(*descriptor)) : std::nullopt;
    // One unproven disk voids the whole answer, since a partial list would hide a disk that
    // another operation may share.
    if (!identity) return std::nullopt;
    identities.insert(*identity);
  }
  return std::vector<std::string>(identities.begin(), identities.end());
}

}  // namespace corvane::backup_storage

#endif  // _WIN32
