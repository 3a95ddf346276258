#include "platform/stack_dump.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "util/error.hpp"
#include "util/thread_name.hpp"

namespace corvane::platform {
namespace {

// Everything a signal handler touches is static storage: slots are never freed, so an answer
// that arrives after its caller gave up writes into memory that is still ours.
constexpr int MAX_FRAMES = 64;
constexpr int SLOT_COUNT = 256;
constexpr int MAX_THREADS = 256;

// Slot life: FREE → RESERVED (a caller owns it and sets tid) → ARMED (the signal is on its way)
// → WRITING (the target thread records) → DONE (the caller reads, then FREE). A caller that
// stops waiting turns ARMED back into FREE, or WRITING into ORPHANED, which the writing thread
// frees when it has finished.
enum SlotState : int { FREE, RESERVED, ARMED, WRITING, DONE, ORPHANED };

struct Slot {
  std::atomic<int> state{FREE};
  std::atomic<pid_t> tid{0};
  int depth = 0;
  void* frames[MAX_FRAMES];
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(sizeof(std::atomic<int>) == sizeof(int));

Slot slots[SLOT_COUNT];
// Bumped and woken by every answer; waiters sleep on it as a futex.
std::atomic<int> answers{0};

pid_t gettid_raw() { return static_cast<pid_t>(syscall(SYS_gettid)); }

uintptr_t interrupted_pc(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Records the calling thread's stack, innermost first, starting at `from` (the interrupted
// instruction of a signal context, or a return address of the caller) so that none of our own
// frames show; when `from` is not among the frames, only the innermost frame is dropped.
int record_stack(void** out, uintptr_t from) {
  void* raw[MAX_FRAMES + 16];
  const int n = backtrace(raw, MAX_FRAMES + 16);
  int start = std::min(1, n);
  for (int i = 0; from && i < n; ++i) {
    if (reinterpret_cast<uintptr_t>(raw[i]) == from) {
      start = i;
      break;
    }
  }
  int depth = 0;
  for (int i = start; i < n && depth < MAX_FRAMES; ++i) out[depth++] = raw[i];
  return depth;
}

void wake_waiters() {
  answers.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, reinterpret_cast<int*>(&answers), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void on_capture_signal(int, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Only requests sent by this process count; a stray signal from outside is ignored.
  if (info && info->si_code == SI_TKILL && info->si_pid == getpid()) {
    const pid_t me = gettid_raw();
    void* frames[MAX_FRAMES];
    int depth = -1;
    bool answered = false;
    for (Slot& slot : slots) {
      if (slot.tid.load(std::memory_order_acquire) != me) continue;
      int expected = ARMED;
      if (!slot.state.compare_exchange_strong(expected, WRITING, std::memory_order_acq_rel)) continue;
      if (slot.tid.load(std::memory_order_acquire) != me) {
        // The slot changed hands between the two reads: give it back untouched.
        expected = WRITING;
        if (!slot.state.compare_exchange_strong(expected, ARMED)) slot.state.store(FREE, std::memory_order_release);
        continue;
      }
      if (depth < 0) depth = record_stack(frames, interrupted_pc(context));
      std::memcpy(slot.frames, frames, sizeof(void*) * static_cast<size_t>(depth));
      slot.depth = depth;
      expected = WRITING;
      if (!slot.state.compare_exchange_strong(expected, DONE, std::memory_order_acq_rel)) {
        slot.state.store(FREE, std::memory_order_release);  // the caller gave up meanwhile
      }
      answered = true;
    }
    if (answered) wake_waiters();
  }
  errno = saved_errno;
}

int signal_number() { return SIGRTMIN + 7; }

// The threads of the process, ascending by id; async-signal-safe.
int list_tasks(pid_t* out, int max) {
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int count = 0;
  alignas(8) char buf[2048];
  for (;;) {
    const ssize_t n = getdents64(dir, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buf + off);
      off += entry->d_reclen;
      pid_t tid = 0;
      const char* p = entry->d_name;
      if (*p < '0' || *p > '9') continue;
      for (; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
      if (count < max) out[count++] = tid;
    }
  }
  ::close(dir);
  for (int i = 1; i < count; ++i) {  // insertion sort: no library call inside a signal handler
    const pid_t v = out[i];
    int j = i - 1;
    for (; j >= 0 && out[j] > v; --j) out[j + 1] = out[j];
    out[j + 1] = v;
  }
  return count;
}

Slot* reserve_slot() {
  for (Slot& slot : slots) {
    int expected = FREE;
    if (slot.state.compare_exchange_strong(expected, RESERVED, std::memory_order_acq_rel)) return &slot;
  }
  return nullptr;
}

// Gives a slot back whatever its state: an answer being written is left to its writer.
void release_slot(Slot* slot) {
  if (!slot) return;
  for (;;) {
    int s = slot->state.load(std::memory_order_acquire);
    int target = FREE;
    if (s == WRITING) target = ORPHANED;
    else if (s != ARMED && s != DONE && s != RESERVED) return;
    if (slot->state.compare_exchange_strong(s, target, std::memory_order_acq_rel)) return;
  }
}

struct Request {
  pid_t tid = 0;
  Slot* slot = nullptr;
};

// Asks every thread but the caller for its stack; async-signal-safe.
int send_requests(const pid_t* tids, int count, pid_t me, Request* out) {
  const pid_t pid = getpid();
  const int sig = signal_number();
  for (int i = 0; i < count; ++i) {
    out[i].tid = tids[i];
    out[i].slot = nullptr;
    if (tids[i] == me) continue;
    Slot* slot = reserve_slot();
    if (!slot) continue;
    slot->depth = 0;
    slot->tid.store(tids[i], std::memory_order_release);
    slot->state.store(ARMED, std::memory_order_release);
    if (syscall(SYS_tgkill, pid, tids[i], sig) != 0) {  // the thread has ended
      release_slot(slot);
      continue;
    }
    out[i].slot = slot;
  }
  return count;
}

long long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until every request is answered or `wait_ms` has passed; async-signal-safe.
void wait_answers(const Request* requests, int count, int wait_ms) {
  const long long deadline = monotonic_ms() + wait_ms;
  for (;;) {
    const int seen = answers.load(std::memory_order_acquire);
    bool pending = false;
    for (int i = 0; i < count && !pending; ++i) {
      if (requests[i].slot && requests[i].slot->state.load(std::memory_order_acquire) != DONE) pending = true;
    }
    if (!pending) return;
    const long long left = deadline - monotonic_ms();
    if (left <= 0) return;
    timespec ts{static_cast<time_t>(left / 1000), static_cast<long>((left % 1000) * 1000000)};
    syscall(SYS_futex, reinterpret_cast<int*>(&answers), FUTEX_WAIT_PRIVATE, seen, &ts, nullptr, 0);
  }
}

std::mutex& capture_mutex() {
  static std::mutex m;
  return m;
}

std::mutex install_mutex;
bool installed = false;

// "module(symbol+0x1f) [0x…]" with the symbol demangled and the module's folder dropped.
std::string frame_text(const char* symbol) {
  std::string text = symbol ? symbol : "?";
  const auto open = text.find('(');
  const auto plus = text.find_first_of("+)", open == std::string::npos ? 0 : open);
  if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && plain) text.replace(open + 1, mangled.size(), plain);
    std::free(plain);
  }
  const auto module_end = text.find('(');
  const auto slash = text.rfind('/', module_end == std::string::npos ? text.size() : module_end);
  if (slash != std::string::npos) text.erase(0, slash + 1);
  return text;
}

std::vector<std::string> symbolise(void* const* frames, int depth) {
  std::vector<std::string> out;
  if (depth <= 0) return out;
  char** symbols = backtrace_symbols(frames, depth);
  for (int i = depth - 1; i >= 0; --i) out.push_back(frame_text(symbols ? symbols[i] : nullptr));
  std::free(symbols);
  return out;
}

// A small buffered writer for signal context: no allocation, only write(2).
class RawWriter {
 public:
  explicit RawWriter(int fd) : fd_(fd) {}
  ~RawWriter() { flush(); }
  void put(const char* text) {
    for (; *text; ++text) put_char(*text);
  }
  void put_char(char c) {
    if (used_ == sizeof buf_) flush();
    buf_[used_++] = c;
  }
  void put_number(long long v) {
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (negative) put_char('-');
    while (n) put_char(digits[--n]);
  }
  void flush() {
    size_t off = 0;
    while (off < used_) {
      const ssize_t n = ::write(fd_, buf_ + off, used_ - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  char buf_[512];
  size_t used_ = 0;
};

void put_kernel_name(RawWriter& out, pid_t tid) {
  if (tid == getpid()) {
    out.put("MainThread");
    return;
  }
  char path[64] = "/proc/self/task/";
  size_t len = std::strlen(path);
  char digits[16];
  int n = 0;
  for (pid_t v = tid; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n) path[len++] = digits[--n];
  const char tail[] = "/comm";
  std::memcpy(path + len, tail, sizeof tail);
  char name[32] = {};
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  ssize_t got = fd >= 0 ? ::read(fd, name, sizeof name - 1) : -1;
  if (fd >= 0) ::close(fd);
  while (got > 0 && (name[got - 1] == '\n' || name[got - 1] == ' ')) name[--got] = '\0';
  out.put(got > 0 ? name : "?");
}

void put_frames(RawWriter& out, int fd, void* const* frames, int depth) {
  if (depth <= 0) {
    out.put("    (no stack recorded)\n");
    return;
  }
  for (int i = depth - 1; i >= 0; --i) {
    out.put("    ");
    out.flush();
    backtrace_symbols_fd(&frames[i], 1, fd);
  }
}

}  // namespace

int capture_signal() { return signal_number(); }

void install_stack_capture() {
  std::lock_guard lock(install_mutex);
  if (installed) return;
  // The first backtrace() loads the unwinder; do it here, never inside a signal handler.
  void* warm[2];
  backtrace(warm, 2);
  struct sigaction action {};
  action.sa_sigaction = on_capture_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal_number(), &action, nullptr) != 0) throw_os_error(errno);
  installed = true;
}

std::vector<ThreadStack> capture_thread_stacks(std::chrono::milliseconds wait) {
  install_stack_capture();
  std::lock_guard lock(capture_mutex());
  pid_t tids[MAX_THREADS];
  const int count = list_tasks(tids, MAX_THREADS);
  const pid_t me = gettid_raw();
  Request requests[MAX_THREADS];
  send_requests(tids, count, me, requests);
  void* own[MAX_FRAMES];
  const int own_depth = record_stack(own, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  wait_answers(requests, count, static_cast<int>(std::max<long long>(0, wait.count())));

  std::vector<ThreadStack> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ThreadStack stack;
    stack.tid = requests[i].tid;
    stack.name = threads::name_of(stack.tid);
    if (stack.tid == me) {
      stack.frames = symbolise(own, own_depth);
      stack.answered = true;
    } else if (Slot* slot = requests[i].slot; slot && slot->state.load(std::memory_order_acquire) == DONE) {
      stack.frames = symbolise(slot->frames, slot->depth);
      stack.answered = true;
    }
    release_slot(requests[i].slot);
    out.push_back(std::move(stack));
  }
  return out;
}

std::string thread_stacks_text(const std::vector<ThreadStack>& stacks) {
  std::string out;
  auto line = [&](std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!out.empty()) out += '\n';
    out += text;
  };
  for (const ThreadStack& s : stacks) {
    line("  thread " + (s.name.empty() ? std::string("?") : s.name) + " (" + std::to_string(s.tid) + "):");
    if (!s.answered) line("    (no stack recorded)");
    for (const std::string& f : s.frames) line("    " + f);
  }
  return out;
}

void write_thread_stacks(int fd, const void* context, int wait_ms) noexcept {
  pid_t tids[MAX_THREADS];
  const int count = list_tasks(tids, MAX_THREADS);
  const pid_t me = gettid_raw();
  Request requests[MAX_THREADS];
  send_requests(tids, count, me, requests);
  void* own[MAX_FRAMES];
  const uintptr_t from =
      context ? interrupted_pc(context) : reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const int own_depth = record_stack(own, from);
  wait_answers(requests, count, wait_ms);

  RawWriter out(fd);
  for (int i = 0; i < count; ++i) {
    out.put("  thread ");
    put_kernel_name(out, requests[i].tid);
    out.put(" (");
    out.put_number(requests[i].tid);
    out.put("):\n");
    if (requests[i].tid == me) {
      put_frames(out, fd, own, own_depth);
    } else if (Slot* slot = requests[i].slot; slot && slot->state.load(std::memory_order_acquire) == DONE) {
      put_frames(out, fd, slot->frames, slot->depth);
    } else {
      out.put("    (no stack recorded)\n");
    }
    release_slot(requests[i].slot);
  }
  out.flush();
}

}  // namespace corvane::platform
