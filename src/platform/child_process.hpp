#pragma once
// Child processes that talk through pipes: started with standard input and output as pipes and
// standard error on the null device, inheriting nothing else (no lock file, no catalogue file),
// killed without waiting and waited for with a time limit. Also this process's own standard
// streams as the same kind of pipe ends, for a child that answers its parent.
// `child_process_linux` is built here, `child_process_windows` is the Windows counterpart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// One end of a pipe, owned by whoever holds it (threads share it through shared_ptr). Reads and
// writes block. One thread reads or writes at a time, and `close` never runs while another thread
// is inside `read_some` or `write_all` of the same end: the owners arrange that.
class PipeEnd {
 public:
  virtual ~PipeEnd() = default;
  // Reads at most `size` bytes into `buffer`; 0 at the end of the stream. Failures raise the
  // OSError kinds.
  virtual size_t read_some(char* buffer, size_t size) = 0;
  // Writes every byte. A reader that has gone raises its OSError ("Broken pipe"); it never ends
  // the process by a signal.
  virtual void write_all(std::string_view bytes) = 0;
  // Closes the end; later reads and writes fail. Closing twice does nothing.
  virtual void close() = 0;
};

// A started child process. Used by one thread at a time.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // The system's process id.
  virtual int64_t id() const = 0;
  // The parent's end of the child's standard input.
  virtual std::shared_ptr<PipeEnd> input() = 0;
  // The parent's end of the child's standard output.
  virtual std::shared_ptr<PipeEnd> output() = 0;
  // Asks the system to end the process at once and returns without waiting. A process that has
  // already ended is left alone; any other failure raises its OSError.
  virtual void kill() = 0;
  // Waits at most `seconds` for the process to end; true once it has ended. Never waits when it
  // is known to have ended.
  virtual bool wait(double seconds) = 0;
  // The exit code once `wait` has seen a normal end; none while running or after a kill.
  virtual std::optional<int> exit_code() const = 0;
};

// Starts `command` (the program's path first, then its arguments; no shell, no search of PATH)
// with its standard input and output as pipes and its standard error on the null device; on
// Windows without a console window. Only those three streams reach the child. A process whose
// object is destroyed before it ended is still collected by the system once it ends. Failures
// raise the OSError kinds.
std::unique_ptr<ChildProcess> start_child(const std::vector<std::string>& command);

// This process's own standard input and output, read and written as bytes without any buffering
// of the runtime (on Windows the handles the parent gave, also in a windowed executable).
std::shared_ptr<PipeEnd> standard_input();
std::shared_ptr<PipeEnd> standard_output();

}  // namespace corvane::platform
