// The file-system interface on Linux and macOS (the native rename and extended attributes come
// from file_system_linux.cpp and file_system_macos.cpp).
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_system.hpp"
#include "platform/file_system_posix.hpp"

namespace corvane::platform::files {
namespace {

// Turns file-system requests into POSIX calls and their failures into thrown OS errors that carry
// the path. Most operations first ask the seam, which can put an error in place of the real call.
// Opens go through open_with and come back as a Handle, while the status calls, by path or by
// descriptor, share from_stat, so their results compare field by field. A rename that must not
// replace tries the system's native call first and falls back to a link and an unlink where that
// is unavailable.
int descriptor(intptr_t native) { return static_cast<int>(native); }

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Pipes, sockets and devices match no branch and keep the type that Status starts with.
Status from_stat(const struct stat& st) {
  Status out;
  if (S_ISREG(st.st_mode)) {
    out.type = Type::regular;
  } else if (S_ISDIR(st.st_mode)) {
    out.type = Type::folder;
  } else if (S_ISLNK(st.st_mode)) {
    out.type = Type::link;
  }
  // Drops the file-type bits and keeps permissions with set-id and sticky bits: 0100644 becomes
  // 0644.
  out.mode = static_cast<uint32_t>(st.st_mode & 07777);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.file_id = static_cast<uint64_t>(st.st_ino);
  out.size = static_cast<uint64_t>(st.st_size);
  out.links = static_cast<uint64_t>(st.st_nlink);
#if defined(__APPLE__)
  out.modified_ns = nanoseconds(st.st_mtimespec);
  out.accessed_ns = nanoseconds(st.st_atimespec);
#else
  out.modified_ns = nanoseconds(st.st_mtim);
  out.accessed_ns = nanoseconds(st.st_atim);
#endif
  // Comes last, when all the fields above are filled in.
  detail::seam_status(out);
  return out;
}

// Raises the seam's error for a call, if it has one.
void seam(Call call, const fs::path& path) {
  // Zero means the seam has nothing to raise, and the caller goes on to the real call.
  if (const int err = detail::seam_error(call, path)) throw_os_error(err, path.string());
}

// The mode counts only when flags hold O_CREAT. O_CLOEXEC keeps the descriptor out of programs
// started later, and O_NOCTTY keeps a terminal path from becoming the controlling terminal.
Handle open_with(Call call, const fs::path& path, int flags, mode_t mode = 0) {
  seam(call, path);
  int fd = -1;
  // A signal can interrupt an open that waits; that is no failure of the path, so it is tried
  // again.
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_os_error(errno, path.string());
  return Handle(fd, path);
}

bool one_of(int err, std::initializer_list<int> values) {
  for (int v : values) {
    if (v == err) return true;
  }
  return false;
}

}  // namespace

// Asks the descriptor, so the answer is about the file that was opened even if its path now names
// another one.
Status Handle::status() const {
  seam(Call::status, path_);
  struct stat st{};
  if (::fstat(descriptor(native_), &st) != 0) throw_os_error(errno, path_.string());
  return from_stat(st);
}

// May return fewer bytes than asked for; zero for a nonzero size means the end of the file.
size_t Handle::read(char* buffer, size_t size) const {
  seam(Call::read, path_);
  for (;;) {
    const ssize_t got = ::read(descriptor(native_), buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw_os_error(errno, path_.string());
  }
}

// pread leaves the descriptor's own position alone, so these reads don't disturb a sequence of
// read calls.
size_t Handle::read_at(char* buffer, size_t size, uint64_t offset) const {
  seam(Call::read, path_);
  for (;;) {
    const ssize_t got = ::pread(descriptor(native_), buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw_os_error(errno, path_.string());
  }
}

void Handle::write_all(const char* data, size_t size) const {
  seam(Call::write, path_);
  // One write may take only part of the data: if 4 of 10 bytes go out, the next round starts at
  // byte 4 with 6 left. An interrupted write moves nothing and is repeated as it was.
  while (size > 0) {
    const ssize_t done = ::write(descriptor(native_), data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path_.string());
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
}

void Handle::sync() const {
  seam(Call::sync, path_);
  if (::fsync(descriptor(native_)) != 0) throw_os_error(errno, path_.string());
}

void Handle::set_modified(int64_t modified_ns) const {
  seam(Call::metadata, path_);
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; tv_sec is ignored with this value.
  times[0].tv_nsec = UTIME_OMIT;
  // Floor division: a time before the epoch keeps its nanoseconds positive.
  int64_t seconds = modified_ns / 1000000000;
  int64_t rest = modified_ns % 1000000000;
  // For -1 ns the division gives 0 seconds and rest -1, which becomes -1 seconds and 999999999 ns,
  // inside the range futimens accepts.
  if (rest < 0) {
    --seconds;
    rest += 1000000000;
  }
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(rest);
  // These errors mean the time can't be set here and are passed over; others, such as EIO, throw.
  if (::futimens(descriptor(native_), times) != 0 && !one_of(errno, {EPERM, ENOTSUP, EOPNOTSUPP, EINVAL, EACCES})) {
    throw_os_error(errno, path_.string());
  }
}

void Handle::close() noexcept {
  if (native_ != INVALID) {
    ::close(descriptor(native_));
    // Marks the handle as closed, so a second call can't close a descriptor number that has since
    // been given to another file.
    native_ = INVALID;
  }
}

// A link as the last name is refused, not followed. O_NONBLOCK keeps the open of a pipe without a
// writer from waiting forever. The other two parameters have no effect here.
Handle hold(const fs::path& path, bool /*movable*/, Sharing /*sharing*/) {
  return open_with(Call::hold, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

// Unlike hold, this follows links.
Handle open_read(const fs::path& path, bool sequential) {
  Handle handle = open_with(Call::open, path, O_RDONLY | O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
  // Offset 0 with length 0 covers the whole file. It is only a hint, so its result is not checked.
  if (sequential) ::posix_fadvise(descriptor(handle.native()), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return handle;
}

// O_EXCL makes the check and the creation one step: a taken name fails with EEXIST, even when it
// is a dangling link. The umask takes its bits off 0666.
Handle create_exclusive(const fs::path& path) {
  return open_with(Call::create, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// Without O_CREAT a missing file is an error. O_APPEND puts each write at the end the file has at
// that moment.
Handle open_append(const fs::path& path) {
  return open_with(Call::append, path, O_WRONLY | O_APPEND | O_NOFOLLOW);
}

Status status(const fs::path& path, bool follow_links) {
  seam(Call::status, path);
  struct stat st{};
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) throw_os_error(errno, path.string());
  return from_stat(st);
}

// Absent also covers a path that leads through a non-folder (ENOTDIR, as in file.txt/x) and, when
// links are followed, a dangling link. Other failures, such as a denied search, still throw.
std::optional<Status> status_if_exists(const fs::path& path, bool follow_links) {
  // Missing paths are the common answer of plans over many targets: no exception for them.
  const auto missing = [](int err) { return err == ENOENT || err == ENOTDIR; };
  if (const int err = detail::seam_error(Call::status, path)) {
    if (missing(err)) return std::nullopt;
    throw_os_error(err, path.string());
  }
  struct stat st{};
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) {
    const int err = errno;
    if (missing(err)) return std::nullopt;
    throw_os_error(err, path.string());
  }
  return from_stat(st);
}

std::vector<NameStatus> statuses_in(const fs::path& folder, const std::vector<std::string>& names) {
  // The loop below never asks the seam for errors, so an installed seam takes the route by full
  // path.
  if (detail::seam_installed()) return detail::statuses_by_path(folder, names);
  // Only a search of the folder is needed, as for the full paths: no read permission asked.
#if defined(O_PATH)
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int folder_fd = ::open(folder.c_str(), flags);
  if (folder_fd < 0) return detail::statuses_by_path(folder, names);
  const Handle held(folder_fd, folder);
  // out[at] belongs to names[at], duplicates included. A failed name gets its error in its own
  // entry and doesn't stop the rest.
  std::vector<NameStatus> out(names.size());
  for (size_t at = 0; at < names.size(); ++at) {
    const std::string& name = names[at];
    // fstatat would ignore folder_fd for an absolute name and reject an empty one.
    if (name.empty() || name.find('/') != std::string::npos) {
      // Not one entry of the folder: the full path decides.
      out[at] = std::move(detail::statuses_by_path(folder, {name}).front());
      continue;
    }
    struct stat st{};
    // Looked up from the open folder, so its path isn't walked again for each name. The flag 0
    // follows links.
    if (::fstatat(folder_fd, name.c_str(), &st, 0) == 0) {
      out[at].status = from_stat(st);
    } else {
      out[at].error = make_os_error(errno, (folder / name).string());
    }
  }
  return out;
}

void link(const fs::path& existing, const fs::path& new_name) {
  if (const int err = detail::seam_error(Call::link, existing)) throw_os_error(err, existing.string(), new_name.string());
  if (::link(existing.c_str(), new_name.c_str()) != 0) throw_os_error(errno, existing.string(), new_name.string());
}

void unlink(const fs::path& path) {
  seam(Call::unlink, path);
  if (::unlink(path.c_str()) != 0) throw_os_error(errno, path.string());
}

// A folder that already exists is an error (EEXIST), not a success. The umask applies to 0777.
void make_folder(const fs::path& folder) {
  seam(Call::make_folder, folder);
  if (::mkdir(folder.c_str(), 0777) != 0) throw_os_error(errno, folder.string());
}

// Asks the seam under the same call as unlink. rmdir takes only an empty folder.
void remove_folder(const fs::path& folder) {
  seam(Call::unlink, folder);
  if (::rmdir(folder.c_str()) != 0) throw_os_error(errno, folder.string());
}

fs::path real_path(const fs::path& path) {
  seam(Call::resolve, path);
  if (auto walked = detail::walked_real_path(path)) return std::move(*walked);
  // Given a null buffer, realpath allocates the result, which has to be freed after the copy.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) throw_os_error(errno, path.string());
  fs::path out(real);
  ::free(real);
  return out;
}

// Makes changes to the folder's entries, such as a new or renamed file, last through a crash. The
// seam is asked twice, for the open and for the sync.
void sync_folder(const fs::path& folder) {
  Handle handle = open_with(Call::open, folder, O_RDONLY | O_DIRECTORY);
  seam(Call::sync, folder);
  // Some file systems can't sync a folder and answer EINVAL or ENOTSUP; that is accepted.
  if (::fsync(descriptor(handle.native())) != 0 && errno != EINVAL && errno != ENOTSUP) {
    throw_os_error(errno, folder.string());
  }
}

void make_owner_writable(const fs::path& path) {
  const Status st = status(path, false);
  seam(Call::metadata, path);
  // Only adds the owner's read and write bits: 0444 becomes 0644.
  if (::chmod(path.c_str(), static_cast<mode_t>(st.mode | S_IRUSR | S_IWUSR)) != 0) throw_os_error(errno, path.string());
}

// Mode and times come from from_status, not from a new look at the source; from serves only the
// extended attributes and flags.
void copy_metadata(const fs::path& from, const Status& from_status, const fs::path& to) {
  seam(Call::metadata, to);
  // A destination that keeps no permissions or times (FAT, some shares) refuses them; the copy
  // itself is still the verified one.
  auto refused = [](int err) { return one_of(err, {EPERM, ENOTSUP, EOPNOTSUPP, EINVAL, EACCES}); };
  if (::chmod(to.c_str(), static_cast<mode_t>(from_status.mode & 07777)) != 0 && !refused(errno)) {
    throw_os_error(errno, to.string());
  }
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(from_status.accessed_ns / 1000000000);
  times[0].tv_nsec = static_cast<long>(from_status.accessed_ns % 1000000000);
  times[1].tv_sec = static_cast<time_t>(from_status.modified_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(from_status.modified_ns % 1000000000);
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0 && !refused(errno)) throw_os_error(errno, to.string());
  // Must stay last: on macOS it can set an immutable flag, after which the mode and time changes
  // above would be refused.
  detail::copy_extended(from, to);
}

std::optional<int64_t> name_max(const fs::path& folder) {
  if (detail::seam_error(Call::limits, folder)) return std::nullopt;
  errno = 0;
  const long value = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for "no limit" and for a failure; either way the caller learns no
  // limit.
  if (value <= 0) return std::nullopt;
  return value;
}

std::optional<int64_t> path_max(const fs::path& folder) {
  if (detail::seam_error(Call::limits, folder)) return std::nullopt;
  errno = 0;
  const long value = ::pathconf(folder.c_str(), _PC_PATH_MAX);
  if (value <= 0) return std::nullopt;
  return value;
}

uint64_t free_bytes(const fs::path& path) {
  seam(Call::free_space, path);
  struct statvfs st{};
  if (::statvfs(path.c_str(), &st) != 0) throw_os_error(errno, path.string());
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes. Both are widened first so the product can't overflow a narrower type.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

// Names come in the folder's own order, unsorted, and reading stops once limit names are found.
std::vector<std::string> list_names(const fs::path& folder, size_t limit) {
  seam(Call::list, folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) throw_os_error(errno, folder.string());
  std::vector<std::string> out;
  while (out.size() < limit) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // Saved before closedir, which may change errno.
      const int err = errno;
      ::closedir(dir);
      if (err != 0) throw_os_error(err, folder.string());
      return out;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

// A seam error is sorted like one from the system. An existing target (EEXIST) is not in the list
// and throws, so it never leads to the fallback.
NativeRename _native_rename(const fs::path& source, const fs::path& target) {
  int err = detail::seam_error(Call::rename, source);
  if (err == 0) err = detail::native_rename_call(source.c_str(), target.c_str());
  if (err == 0) return NativeRename::done;
  // EINVAL is what a file system without support for the no-replace flag answers.
  if (one_of(err, {ENOSYS, EINVAL, ENOTSUP, EOPNOTSUPP})) return NativeRename::unavailable;
  throw_os_error(err, source.string(), target.string());
}

void _no_replace(const fs::path& source, const fs::path& target) {
  // Real failures have already thrown, so the line below runs only when the native rename is
  // unavailable.
  if (_native_rename(source, target) == NativeRename::done) return;
  _link_then_unlink(source, target);
}

#if !defined(__linux__) && !defined(__APPLE__)
namespace detail {
// ENOSYS makes _native_rename report unavailable, which sends _no_replace to the link and unlink.
int native_rename_call(const char*, const char*) { return ENOSYS; }
void copy_extended(const fs::path&, const fs::path&) {}
}  // namespace detail
#endif

}  // namespace corvane::platform::files

#endif
