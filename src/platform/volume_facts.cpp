/*
 * Selects the platform at compile time and supplies the base answers of `VolumeFacts`.
 * `read_volume_facts` calls the one factory that matches the build; the Windows, macOS and general
 * Unix factories are declared here, the Linux one in the header. The base methods cover facts a
 * system does not offer.
 */
#include "platform/volume_facts.hpp"

namespace corvane::platform {

#if defined(_WIN32)
std::unique_ptr<VolumeFacts> windows_volume_facts();
#elif defined(__APPLE__)
std::unique_ptr<VolumeFacts> mac_volume_facts();
#elif !defined(__linux__)
std::unique_ptr<VolumeFacts> posix_volume_facts();
#endif

System current_system() {
#if defined(_WIN32)
  return System::Windows;
#elif defined(__APPLE__)
  return System::MacOS;
#elif defined(__linux__)
  return System::Linux;
#else
  return System::Other;
#endif
}

// `Other` leaves the switch and shares the final return, which also covers a value outside the
// enumerators.
std::string system_name(System system) {
  switch (system) {
    case System::Linux: return "linux";
    case System::MacOS: return "darwin";
    case System::Windows: return "win32";
    case System::Other: break;
  }
  return "unix";
}

// Calls the virtual `status`, so a failure raises just as it does there.
MountKey VolumeFacts::mount_key(const std::string& path) { return MountKey{status(path).device, std::nullopt}; }
// These defaults mean "not known", so a system's class overrides just the facts it can supply.
std::optional<std::string> VolumeFacts::disk_uuid(const std::string&) { return std::nullopt; }
std::optional<WindowsVolume> VolumeFacts::windows_volume(const std::string&) { return std::nullopt; }
DriveKind VolumeFacts::drive_kind(const std::string&) { return DriveKind::Unknown; }
std::optional<std::string> VolumeFacts::universal_name(const std::string&) { return std::nullopt; }
MacVolume VolumeFacts::mac_resource_facts(const std::string&) { return {}; }
std::optional<MacVolume> VolumeFacts::mac_diskutil_facts(const std::string&) { return std::nullopt; }

std::unique_ptr<VolumeFacts> read_volume_facts() {
#if defined(_WIN32)
  return windows_volume_facts();
#elif defined(__APPLE__)
  return mac_volume_facts();
#elif defined(__linux__)
  return linux_volume_facts();
#else
  return posix_volume_facts();
#endif
}

}  // namespace corvane::platform
