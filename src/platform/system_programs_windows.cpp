// Windows side of the system programs: children without a console window, and output in the
// console's OEM code page.
#ifdef _WIN32

#include <windows.h>

#include <QProcess>

#include <string>
#include <string_view>

#include "platform/system_programs.hpp"

namespace corvane::platform {

void configure_program(QProcess& process) {
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
}

std::string console_text(std::string_view bytes) {
  if (bytes.empty()) return {};
  UINT page = GetConsoleOutputCP();
  if (page == 0) page = GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (wide <= 0) return utf8_replaced(bytes);
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), size, text.data(), wide);
  return QString::fromStdWString(text).toStdString();
}

}  // namespace corvane::platform

#endif
