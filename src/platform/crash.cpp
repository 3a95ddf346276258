/*
 * Writes a crash report from inside a signal handler, then lets the signal end the process. arm
 * does the work that may lock, allocate or fail ahead of time: it opens the folder and a spare
 * descriptor, installs on_fatal and copies the file name. The handler itself takes no mutex and
 * reads only the atomics and the name buffer. It claims the dump for its thread, gives up the
 * spare descriptor, appends the stacks and restores the default action. disarm puts the saved
 * handlers back and closes both descriptors.
 */
#include "platform/crash.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/stack_dump.hpp"
#include "util/error.hpp"

namespace corvane::crash {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int SIGNAL_COUNT = static_cast<int>(sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]);

// Serialises arm, disarm and armed. on_fatal must not take it, because the crashing thread may be
// the one holding it.
std::mutex mutex;
bool is_armed = false;
// Indexed like FATAL_SIGNALS and filled only on the step from disarmed to armed.
struct sigaction previous[SIGNAL_COUNT];

// Read by the handler: plain atomics and a name buffer written only while arming.
std::atomic<int> folder_fd{-1};
std::atomic<int> spare_fd{-1};
char file_name[256];
// Zero until the first fatal signal, then the id of the thread that took it; nothing resets it.
std::atomic<pid_t> crashing_thread{0};

// A handler running on a thread whose stack overflowed needs a stack of its own.
alignas(16) char alternate_stack[64 * 1024];

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Async-signal-safe text building into a fixed buffer.
struct Line {
  char text[160];
  size_t used = 0;
  // Text that no longer fits is dropped. No terminator is stored, since used carries the length.
  void put(const char* s) {
    for (; *s && used < sizeof text; ++s) text[used++] = *s;
  }
  // Digits come out lowest first and are copied backwards; zeros fill up to width, so 5 with width
  // 2 gives "05". The sign is not counted in width.
  void put_number(long long v, int width = 0) {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest long long value defined, where -v would
    // overflow.
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) put("-");
    for (int pad = n; pad < width; ++pad) put("0");
    while (n && used < sizeof text) text[used++] = digits[--n];
  }
  // Continues after a short write and retries when interrupted; any other failure ends the line
  // quietly, as a crashing process has nobody to report it to.
  void write_to(int fd) const {
    size_t off = 0;
    while (off < used) {
      const ssize_t n = ::write(fd, text + off, used - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
};

// UTC date and time of the crash without the time-zone machinery (which takes locks).
void put_utc_now(Line& line) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const long long secs = ts.tv_sec;
  long long days = secs / 86400;
  long long rest = secs % 86400;
  // Division truncates towards zero, so times before 1970 need a correction: -1 second becomes day
  // -1 with 86399 seconds, that is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Moves day zero to 1 March of year 0. With years starting in March the leap day comes last, so
  // month lengths follow one formula. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306,
  // mp 10, which gives 1 January and, with the year raised for January and February, 1970.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  line.put_number(year, 4);
  line.put("-");
  line.put_number(month, 2);
  line.put("-");
  line.put_number(day, 2);
  line.put(" ");
  line.put_number(rest / 3600, 2);
  line.put(":");
  line.put_number(rest / 60 % 60, 2);
  line.put(":");
  line.put_number(rest % 60, 2);
  line.put(" UTC");
}

void end_with_default(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  // The signal is blocked while its handler runs: it stays pending and, once the handler
  // returns, ends the process with the default action (a fault re-faults the same way).
  raise(sig);
}

void on_fatal(int sig, siginfo_t*, void* context) {
  const pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
  pid_t expected = 0;
  // Only the first thread swaps its id in; a loser finds the winner's id in expected. Finding its
  // own id means a different fatal signal interrupted this thread's dump, which is possible
  // because the handler's mask is empty.
  if (!crashing_thread.compare_exchange_strong(expected, me)) {
    if (expected == me) {  // the dump itself failed: end at once
      end_with_default(sig);
      return;
    }
    // Another thread is writing the dump and will end the process; this thread still answers
    // the stack requests while it waits.
    for (;;) pause();
  }
  // Frees a descriptor slot for the openat below; the exchange makes sure that only one caller
  // closes it.
  if (const int spare = spare_fd.exchange(-1); spare >= 0) ::close(spare);
  const int folder = folder_fd.load();
  // If the folder is not set yet or the open fails, the dump is skipped and the process still ends
  // by the signal.
  const int fd = folder >= 0 ? ::openat(folder, file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
  if (fd >= 0) {
    Line head;
    head.put("Fatal signal ");
    head.put(signal_name(sig));
    head.put(" (");
    head.put_number(sig);
    head.put(") in thread ");
    head.put_number(me);
    head.put(" at ");
    put_utc_now(head);
    head.put("; stacks of every thread:\n");
    head.write_to(fd);
    platform::write_thread_stacks(fd, context);
    Line end;
    end.put("\n");
    end.write_to(fd);
    ::close(fd);
  }
  end_with_default(sig);
}

void ensure_alternate_stack() {
  stack_t current{};
  // A stack the calling thread already has is kept, whoever set it up.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = alternate_stack;
  ours.ss_size = sizeof alternate_stack;
  sigaltstack(&ours, nullptr);
}

}  // namespace

void arm(const fs::path& crash_file) {
  std::lock_guard lock(mutex);
  platform::install_stack_capture();
  // A bare name such as "crash.txt" has no parent path, and an empty path could not be opened.
  const fs::path folder = crash_file.parent_path().empty() ? fs::path(".") : crash_file.parent_path();
  const std::string name = crash_file.filename().string();
  // The name and its terminator must fit file_name, so 255 bytes is the longest accepted.
  if (name.empty() || name.size() >= sizeof file_name) throw_os_error(ENAMETOOLONG, crash_file.string());
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw_os_error(errno, folder.string());
  // The file is created only by a crash: make sure now that it could be written then.
  const int probe = ::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const bool writable = probe >= 0 || (errno == ENOENT && ::faccessat(dir, ".", W_OK, 0) == 0);
  if (probe >= 0) ::close(probe);
  if (!writable) {
    const int err = errno;
    ::close(dir);
    throw_os_error(err, crash_file.string());
  }
  const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (spare < 0) {
    const int err = errno;
    ::close(dir);
    throw_os_error(err, "/dev/null");
  }
  // A second call must not save again: previous would then hold on_fatal itself, and disarm could
  // not bring back the earlier handlers.
  if (!is_armed) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
      if (sigaction(FATAL_SIGNALS[i], &action, &previous[i]) != 0) {
        const int err = errno;
        // Puts back the signals already taken over, so a failed arm leaves the handling as it was.
        for (int j = 0; j < i; ++j) sigaction(FATAL_SIGNALS[j], &previous[j], nullptr);
        ::close(dir);
        ::close(spare);
        throw_os_error(err);
      }
    }
  }
  // On a first call the name is complete before the folder is published; a crash before that finds
  // folder_fd at -1 and writes no dump.
  std::memcpy(file_name, name.c_str(), name.size() + 1);
  if (const int old = folder_fd.exchange(dir); old >= 0) ::close(old);
  if (const int old = spare_fd.exchange(spare); old >= 0) ::close(old);
  ensure_alternate_stack();
  is_armed = true;
}

void disarm() {
  std::lock_guard lock(mutex);
  if (!is_armed) return;
  // Handlers go first, so that later signals no longer enter on_fatal while the descriptors are
  // being closed.
  for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(FATAL_SIGNALS[i], &previous[i], nullptr);
  if (const int old = folder_fd.exchange(-1); old >= 0) ::close(old);
  if (const int old = spare_fd.exchange(-1); old >= 0) ::close(old);
  is_armed = false;
}

bool armed() {
  std::lock_guard lock(mutex);
  return is_armed;
}

}  // namespace corvane::crash
