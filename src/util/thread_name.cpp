/*
 * Maps system thread ids to full names under one mutex, with a made-up name for ids that were not
 * registered.
 */
#include "util/thread_name.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace corvane::threads {
namespace {

// Never destroyed: a helper's reader thread may end while the process exits, after the static
// destructors ran.
std::mutex& registry_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<pid_t, std::string>& registry() {
  static auto* r = new std::map<pid_t, std::string>;
  return *r;
}

std::string fallback(pid_t tid) {
  // On Linux the first thread's id equals the process id.
  if (tid == getpid()) return "MainThread";
  return "Thread-" + std::to_string(tid);
}

}  // namespace

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void set_current_name(const std::string& name) {
  const pid_t tid = current_tid();
  {
    std::lock_guard lock(registry_mutex());
    registry()[tid] = name;
  }
  // The kernel allows 16 bytes including the terminator and refuses a longer name outright, so it
  // is cut first.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void forget_current() {
  std::lock_guard lock(registry_mutex());
  // The system may give the id to a later thread, which would otherwise inherit this name.
  registry().erase(current_tid());
}

std::string name_of(pid_t tid) {
  std::lock_guard lock(registry_mutex());
  auto it = registry().find(tid);
  return it != registry().end() ? it->second : fallback(tid);
}

std::string current_name() { return name_of(current_tid()); }

}  // namespace corvane::threads
