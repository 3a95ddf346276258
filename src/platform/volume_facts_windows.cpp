// Windows volume facts: the volume serial and name of a drive root, its drive type, and the
// universal name of a path on a mapped network drive.
#if defined(_WIN32)

#include <windows.h>
#include <winnetwk.h>

#include <QString>
#include <vector>

#include "platform/volume_facts_qt.hpp"

namespace corvane::platform {
namespace {

std::wstring wide(const std::string& text) { return QString::fromStdString(text).toStdWString(); }
std::string utf8(const wchar_t* text) { return QString::fromWCharArray(text).toStdString(); }

using UniversalNameCall = DWORD(WINAPI*)(LPCWSTR, DWORD, LPVOID, LPDWORD);

class WindowsVolumeFacts final : public QtVolumeFacts {
 public:
  WindowsVolumeFacts() : QtVolumeFacts(System::Windows) {}

  std::optional<WindowsVolume> windows_volume(const std::string& drive_root) override {
    wchar_t name[261] = {};
    wchar_t file_system[261] = {};
    DWORD serial = 0;
    if (!::GetVolumeInformationW(wide(drive_root).c_str(), name, 261, &serial, nullptr, nullptr, file_system, 261)) {
      return std::nullopt;
    }
    return WindowsVolume{static_cast<uint32_t>(serial), utf8(name)};
  }

  DriveKind drive_kind(const std::string& drive_root) override {
    return ::GetDriveTypeW(wide(drive_root).c_str()) == DRIVE_REMOTE ? DriveKind::Remote : DriveKind::Local;
  }

  std::optional<std::string> universal_name(const std::string& path) override {
    // The network library is loaded on demand; a system without it has no mapped shares to name.
    HMODULE library = ::LoadLibraryW(L"mpr.dll");
    if (!library) return std::nullopt;
    // Through the generic function pointer type: a direct cast from FARPROC draws a warning.
    const auto call = reinterpret_cast<UniversalNameCall>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library, "WNetGetUniversalNameW")));
    std::optional<std::string> out;
    if (call) {
      std::vector<unsigned char> buffer(65536);
      DWORD size = static_cast<DWORD>(buffer.size());
      if (call(wide(path).c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size) == NO_ERROR) {
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
        if (info->lpUniversalName) out = utf8(info->lpUniversalName);
      }
    }
    ::FreeLibrary(library);
    return out;
  }
};

}  // namespace

std::unique_ptr<VolumeFacts> windows_volume_facts() { return std::make_unique<WindowsVolumeFacts>(); }

}  // namespace corvane::platform

#endif
