// Windows: the Desktop Window Manager's DwmSetWindowAttribute, loaded at run time so that a
// system without it simply gets no request.
#if defined(_WIN32)

#include <windows.h>

#include "ui/theme/window_chrome.hpp"

namespace corvane::ui::theme::chrome {

SetAttribute native_set_attribute() {
  using Fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Loaded once and kept for the life of the process.
  static const Fn fn = []() -> Fn {
    HMODULE library = LoadLibraryW(L"dwmapi");
    if (!library) return nullptr;
    // Through the generic function pointer type: a direct cast from FARPROC draws a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DwmSetWindowAttribute")));
  }();
  if (!fn) return {};
  return [](quintptr handle, unsigned attribute, const void* value, unsigned size) -> long {
    return static_cast<long>(fn(reinterpret_cast<HWND>(handle), attribute, value, size));
  };
}

}  // namespace corvane::ui::theme::chrome

#endif
