#pragma once
// The program's own registry of thread names. The kernel cuts names at 15 bytes; logs and
// stack dumps use the full names kept here.

#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::threads {

// Names the calling thread (registry and, shortened, the kernel's name).
void set_current_name(const std::string& name);
// The calling thread's name: its registered name, "MainThread" for the process's first
// thread, else "Thread-" and its system id.
std::string current_name();
// The name registered for a system thread id, or the fallback above.
std::string name_of(pid_t tid);
// The calling thread's system id.
pid_t current_tid();
// Forgets the calling thread's name (called when a named thread ends).
void forget_current();

// Gives the calling thread a name for the lifetime of the object.
class ScopedName {
 public:
  explicit ScopedName(const std::string& name) { set_current_name(name); }
  ~ScopedName() { forget_current(); }
  ScopedName(const ScopedName&) = delete;
  ScopedName& operator=(const ScopedName&) = delete;
};

}  // namespace corvane::threads
