// Any bytes as the answer of a scheduler program and as a unit file: the output decoder always
// yields text, the task reader and the user-id reader accept it or raise a library error, and a
// SID that is accepted has the form it was checked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/backup/schedule/systemd.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "platform/system_programs.hpp"
#include "util/error.hpp"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::decode_output(bytes, [](std::string_view b) { return platform::utf8_replaced(b); });
  (void)backup_windows::task_description(text);
  try {
    const std::string sid = backup_windows::parse_sid(text);
    if (sid.rfind("S-", 0) != 0) __builtin_trap();
  } catch (const Error&) {
  }
  (void)backup_systemd::unit_description(bytes);
  return 0;
}
