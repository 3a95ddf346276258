#pragma once
// Where every thread of the process is right now. Each thread is asked through a real-time
// signal to record its own call stack; the caller waits a bounded time, so a thread that
// cannot answer (signal blocked, stuck in the kernel) is reported as such and never hangs it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane::platform {

struct ThreadStack {
  pid_t tid = 0;
  std::string name;                  // registered name (util/thread_name) or its fallback
  std::vector<std::string> frames;   // outermost frame first
  bool answered = false;             // false: the thread did not record its stack in time
  bool operator==(const ThreadStack&) const = default;
};

// The real-time signal the capture uses. Installing its handler is idempotent; failure raises
// OSError.
int capture_signal();
void install_stack_capture();

// The stacks of every thread of the process, ordered by system id. The calling thread is
// included, its stack ending in the function that called this one. Waits at most `wait` for the other threads together. Any thread may call it;
// calls are served one at a time.
std::vector<ThreadStack> capture_thread_stacks(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

// Lines "  thread <name> (<id>):" each followed by that thread's frames indented by four
// blanks (trailing blanks removed), joined with line ends, no final line end. A thread that
// did not answer shows "    (no stack recorded)".
std::string thread_stacks_text(const std::vector<ThreadStack>& stacks);

// Async-signal-safe: writes the same layout straight to `fd`, naming threads by their kernel
// names (the registry cannot be read inside a signal handler; "MainThread" for the process's
// first thread). `context` is the ucontext of the signal being handled, or null; with it the
// calling thread's stack starts at the interrupted instruction. Waits at most `wait_ms` for
// the other threads. Meant for the crash handler.
void write_thread_stacks(int fd, const void* context, int wait_ms = 2000) noexcept;

}  // namespace corvane::platform
