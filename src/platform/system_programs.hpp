#pragma once
// System programs (the scheduler, the user-id tool, the notification shell) run as child
// processes: an argument list, never a shell; standard output and error captured; no console
// window; a time limit whose end is an error. Tests put a fake runner in place of the real one.
// `system_programs_windows` holds the Windows console-window flag and code page.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

inline constexpr double PROGRAM_TIMEOUT_SECONDS = 15.0;

struct ProgramOutput {
  int exit_code = 0;
  std::string out;  // raw bytes
  std::string err;  // raw bytes
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs `command` (program first; a bare name is looked up on PATH) and waits at most
  // `timeout_seconds`. A program that cannot start raises OSError; the time-out raises
  // RuntimeError "<program> did not finish within <n> seconds" after the child was killed.
  virtual ProgramOutput run(const std::vector<std::string>& command, double timeout_seconds) = 0;
};

// Runs through the installed runner (the real one unless a test put another in place).
ProgramOutput run_program(const std::vector<std::string>& command,
                          double timeout_seconds = PROGRAM_TIMEOUT_SECONDS);
// Puts `runner` in place for the whole process; none brings the real one back. Returns the
// previous one (none for the real one).
std::shared_ptr<ProgramRunner> set_program_runner(std::shared_ptr<ProgramRunner> runner);

// Program output as UTF-8 text: UTF-16 after a byte-order mark (FF FE little-endian, FE FF
// big-endian), UTF-16 little-endian when it begins with "<" and a zero byte, else through
// `fallback` (the console's code page). Undecodable bytes become U+FFFD.
std::string decode_output(std::string_view bytes, const std::function<std::string(std::string_view)>& fallback);
// `decode_output` with the system's console code page (UTF-8 off Windows).
std::string decode_console_output(std::string_view bytes);
// UTF-8 with undecodable bytes replaced.
std::string utf8_replaced(std::string_view bytes);

// What a failed program said: its error output, else its standard output, each decoded by
// `decode` without surrounding blanks; "<program> exit code N" when it said nothing.
std::string failure_text(const std::string& program, const ProgramOutput& output,
                         const std::function<std::string(std::string_view)>& decode = utf8_replaced);

}  // namespace corvane::platform
