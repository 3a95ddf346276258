/*
 * Wraps POSIX and std::filesystem calls so that most failures surface as an exception carrying the
 * system error and the path, while a few functions answer with a plain result instead. Functions
 * that open a descriptor close it before they report a system error; only a successful FileLock
 * keeps its own. The rest works out where the program's data lives: a mutex-guarded override wins,
 * then a folder found from the executable's position, then the staging folder. Both build checks
 * start from that same answer, so an override changes them too.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/file_system.hpp"
#include "util/error.hpp"

namespace corvane::platform {

void fsync_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno, path.string());
  const int rc = ::fsync(fd);
  // close may overwrite errno, so the fsync error is saved first.
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw_os_error(err, path.string());
}

void fsync_dir(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno, path.string());
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems refuse fsync on folders; that is not a failure of the rename itself.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) throw_os_error(err, path.string());
}

void rename_no_replace(const fs::path& from, const fs::path& to) { files::_no_replace(from, to); }

void replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw_os_error(errno, from.string(), to.string());
}

unsigned long hard_link_count(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw_os_error(errno, path.string());
  return static_cast<unsigned long>(st.st_nlink);
}

bool remove_if_exists(const fs::path& path) {
  // Unlinks without asking first whether the file exists, which leaves no gap between a check and
  // the removal. Only ENOENT counts as "not there".
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  throw_os_error(errno, path.string());
}

void remove_quietly(const fs::path& path) noexcept {
  std::error_code ec;
  fs::remove(path, ec);
}

fs::path with_suffix(const fs::path& path, const std::string& suffix) {
  fs::path out = path;
  // += joins the text without a separator; /= would name a child of the path instead.
  out += suffix;
  return out;
}

std::string read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno, path.string());
  std::string out;
  char buf[8192];
  // read may return fewer bytes than asked for, so only a result of 0 means the end of the file.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw_os_error(err, path.string());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) throw_os_error(ec.value(), path.string());
  fs::path out = fs::weakly_canonical(abs, ec);
  // When links cannot be resolved, the result is still absolute, but normalized by its text alone.
  if (ec) return abs.lexically_normal();
  return out;
}

fs::path absolute_lexical(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) throw_os_error(ec.value(), path.string());
  // "/a/b/../" becomes "/a/" here and "/a" after the next step; the root "/" is left whole.
  fs::path out = abs.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last element.
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

// LOCK_UN releases the lock even if a forked child still holds a copy of the descriptor; close
// alone would not.
FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::lseek(fd_, 0, SEEK_SET);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

std::unique_ptr<FileLock> FileLock::try_lock(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw_os_error(errno, path.string());
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size == 0) {
    if (::write(fd, "0", 1) == 1) ::fsync(fd);
  }
  ::lseek(fd, 0, SEEK_SET);
  // LOCK_NB turns a busy lock into an immediate error. On success the descriptor passes to the
  // FileLock, which closes it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    throw_os_error(err, path.string());
  }
  return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

fs::path executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  // An empty path stands for failure; installed_data_dir tests for it.
  return ec ? fs::path() : p;
}

namespace {

std::mutex installed_mutex;
std::optional<fs::path> installed_override;

}  // namespace

void set_installed_data_dir(std::optional<fs::path> folder) {
  std::lock_guard lock(installed_mutex);
  installed_override = std::move(folder);
}

fs::path installed_data_dir() {
  {
    // The mutex covers only the copy of the override, not the file-system lookups below.
    std::lock_guard lock(installed_mutex);
    if (installed_override) return *installed_override;
  }
  const fs::path exe = executable_path();
  if (!exe.empty()) {
    // "/usr/bin/corvane" gives "/usr/share/corvane": one parent_path drops the file name, the
    // other the "bin" folder.
    const fs::path candidate = exe.parent_path().parent_path() / "share" / "corvane";
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return fs::path(CORVANE_BUILD_STAGE_DIR);
}

bool is_installed_build() {
  std::error_code ec;
  return fs::exists(installed_data_dir() / "build-info.json", ec);
}

bool runs_from_build_tree() {
  std::error_code ec;
  // equivalent compares the folders themselves, not their spelling, so a path through a link
  // matches as well. An error counts as false.
  return fs::equivalent(installed_data_dir(), fs::path(CORVANE_BUILD_STAGE_DIR), ec) && !ec;
}

}  // namespace corvane::platform
