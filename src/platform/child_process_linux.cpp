// Linux child processes: posix_spawn with every descriptor above 2 closed in the child, a process
// descriptor for waits with a time limit, and SIGPIPE kept away from the writing thread.
#if defined(__linux__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/child_process.hpp"
#include "util/error.hpp"

extern char** environ;

namespace corvane::platform {
namespace {

class FdPipeEnd final : public PipeEnd {
 public:
  // `owned` ends are closed with the object; the process's own standard streams are not.
  FdPipeEnd(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdPipeEnd() override {
    if (owned_) close();
  }

  size_t read_some(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t got = ::read(descriptor(), buffer, size);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw_os_error(errno);
    }
  }

  void write_all(std::string_view bytes) override {
    // A write to a pipe whose reader has gone raises SIGPIPE in the writing thread, which would end
    // the whole process. With the signal blocked here the write fails with EPIPE instead, and the
    // signal it left pending is taken back before the mask is restored.
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigset_t pending_before;
    sigpending(&pending_before);
    int failure = 0;
    while (!bytes.empty()) {
      const ssize_t put = ::write(descriptor(), bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    if (failure == EPIPE && !sigismember(&pending_before, SIGPIPE)) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failure != 0) throw_os_error(failure);
  }

  void close() override {
    const std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int descriptor() {
    const std::lock_guard lock(mutex_);
    if (fd_ < 0) throw_os_error(EBADF);
    return fd_;
  }

  std::mutex mutex_;
  int fd_;
  bool owned_;
};

// Keeps a new descriptor clear of 0, 1 and 2, so the child's dup2 onto them always makes a copy
// (a parent started with a closed standard stream would otherwise hand out those numbers).
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int err = errno;
  ::close(fd);
  if (moved < 0) throw_os_error(err);
  return moved;
}

void make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw_os_error(errno);
  try {
    ends[0] = above_standard_streams(ends[0]);
    ends[1] = above_standard_streams(ends[1]);
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    throw;
  }
}

class LinuxChildProcess final : public ChildProcess {
 public:
  LinuxChildProcess(pid_t pid, int process_fd, int input_fd, int output_fd)
      : pid_(pid),
        process_fd_(process_fd),
        input_(std::make_shared<FdPipeEnd>(input_fd, true)),
        output_(std::make_shared<FdPipeEnd>(output_fd, true)) {}

  ~LinuxChildProcess() override {
    if (process_fd_ >= 0) ::close(process_fd_);
    if (!ended_ && !reap()) {
      // Still running (a kill the system has not carried out yet, or a process stuck in the
      // kernel): a thread of its own collects it whenever it ends, so no zombie stays behind.
      const pid_t pid = pid_;
      try {
        std::thread([pid] {
          int status = 0;
          while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
          }
        }).detach();
      } catch (...) {
        // No thread to spare: the process stays a zombie until this one ends.
      }
    }
  }

  int64_t id() const override { return pid_; }
  std::shared_ptr<PipeEnd> input() override { return input_; }
  std::shared_ptr<PipeEnd> output() override { return output_; }

  void kill() override {
    if (ended_) return;
    if (::kill(pid_, SIGKILL) == 0) return;
    const int err = errno;
    if (reap()) return;
    throw_os_error(err);
  }

  bool wait(double seconds) override {
    if (ended_ || reap()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    for (;;) {
      const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return reap();
      const int ms = static_cast<int>(std::ceil(left * 1000.0));
      if (process_fd_ >= 0) {
        pollfd watch{process_fd_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, ms);
        if (ready < 0 && errno != EINTR) throw_os_error(errno);
      } else {
        // Kernels before 5.3 have no process descriptor: look again every few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
      }
      if (reap()) return true;
    }
  }

  std::optional<int> exit_code() const override { return exit_code_; }

 private:
  // Collects the process if it has ended; true once it has.
  bool reap() {
    if (ended_) return true;
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    ended_ = true;  // collected now, or (ECHILD) by someone else
    if (got == pid_ && WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    return true;
  }

  pid_t pid_;
  int process_fd_;
  std::shared_ptr<FdPipeEnd> input_;
  std::shared_ptr<FdPipeEnd> output_;
  bool ended_ = false;
  std::optional<int> exit_code_;
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::unique_ptr<ChildProcess> start_child(const std::vector<std::string>& command) {
  if (command.empty()) throw_os_error(EINVAL);
  int to_child[2];
  int from_child[2];
  make_pipe(to_child);
  try {
    make_pipe(from_child);
  } catch (...) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    throw;
  }
  auto close_all = [&] {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
  };

  SpawnSetup setup;
  int err = posix_spawn_file_actions_adddup2(&setup.actions, to_child[0], 0);
  if (err == 0) err = posix_spawn_file_actions_adddup2(&setup.actions, from_child[1], 1);
  if (err == 0) err = posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  // Whatever the parent holds open without close-on-exec (or opened by a library meanwhile)
  // stays out of the child: a child that cannot be killed must not keep a lock or a catalogue.
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // The child starts with no blocked signals and the usual dispositions, whatever the thread
  // that starts it blocked or ignored.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
  if (err == 0) err = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (err == 0) err = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  if (err == 0) {
    err = posix_spawnattr_setflags(&setup.attributes,
                                   static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  if (err != 0) {
    close_all();
    throw_os_error(err);
  }

  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  err = posix_spawn(&pid, command.front().c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (err != 0) {
    close_all();
    throw_os_error(err, command.front());
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The child is ours and not yet collected, so its id cannot have been reused. The process
  // descriptor comes close-on-exec from the kernel.
  const int process_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return std::make_unique<LinuxChildProcess>(pid, process_fd, to_child[1], from_child[0]);
}

std::shared_ptr<PipeEnd> standard_input() { return std::make_shared<FdPipeEnd>(0, false); }
std::shared_ptr<PipeEnd> standard_output() { return std::make_shared<FdPipeEnd>(1, false); }

}  // namespace corvane::platform

#endif
