#pragma once
// File-system services that the catalogue and file runs rely on. Failures raise the OSError
// kinds with the system's text.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::platform {

namespace fs = std::filesystem;

// Flushes a file's data and metadata to disk.
void fsync_file(const fs::path& path);
// Flushes a folder's entries to disk (after a rename or create inside it).
void fsync_dir(const fs::path& path);
// Renames without ever replacing an existing destination (FileExistsError when it exists): the
// native no-replace rename, or where the file system has none, a hard link and the removal of
// the old name (`files::_no_replace`). NoReplaceUnsupportedError when neither is possible.
void rename_no_replace(const fs::path& from, const fs::path& to);
// Renames over an existing destination atomically.
void replace_file(const fs::path& from, const fs::path& to);
// Number of hard links of an existing file.
unsigned long hard_link_count(const fs::path& path);
// Removes a file when it exists; true when one was removed.
bool remove_if_exists(const fs::path& path);
// Removes a file or empty folder if it is there, ignoring every failure (clean-up after an error).
void remove_quietly(const fs::path& path) noexcept;
// `path` with `suffix` appended to its last name ("corvane.sqlite3" + "-wal").
fs::path with_suffix(const fs::path& path, const std::string& suffix);
// A whole file's bytes; failures raise the OSError kinds.
std::string read_file(const fs::path& path);
// Absolute path with links resolved where they exist (the missing tail is kept as written).
fs::path resolved(const fs::path& path);
// Absolute path with "." and ".." removed lexically; links are not resolved.
fs::path absolute_lexical(const fs::path& path);

// An exclusive operating-system lock on a lock file, held until destroyed. The file is opened
// close-on-exec so that children never inherit the lock; each lock is its own open file
// description, so a second lock of the same file in one process is refused too.
class FileLock {
 public:
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const fs::path& path() const { return path_; }

  // Creates the file when missing, writes "0" into an empty file, and takes the lock without
  // waiting. A lock held elsewhere raises OSError (EWOULDBLOCK); open failures raise theirs.
  static std::unique_ptr<FileLock> try_lock(const fs::path& path);

 private:
  FileLock(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  fs::path path_;
};

// The executable's own path.
fs::path executable_path();
// The folder with the data installed with the program (icon, build identity, migrations,
// translations, deep-sky files): "<exe>/../share/corvane" in an install or a build tree, else
// the build tree's staging folder.
fs::path installed_data_dir();
// Points the installed-data locator at `folder` for the rest of the process, so a run can
// stand on another installation's files; `std::nullopt` returns to the default.
void set_installed_data_dir(std::optional<fs::path> folder);
// True when the program runs as an installed build (a build identity file is present).
bool is_installed_build();
// True when the installed data the program uses is the staging folder of the tree it was built
// in, i.e. the program runs where it was built rather than from a package or an install.
bool runs_from_build_tree();

}  // namespace corvane::platform
