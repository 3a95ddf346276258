#pragma once
// The one way the file operations reach the file system: held opens, status read through a
// handle or by name, reads and writes in chunks, the no-replace rename with its link fallback,
// links, removal, flushes of files and folders, name and path limits, free space and folder
// listings. Linux is built here (file_system_posix.cpp with file_system_linux.cpp); macOS and
// Windows have files of their own. Every failure raises the OSError kind of its error number
// with the path, and a Windows failure also carries its system error code.
//
// A seam lets tests make any call fail with a chosen error number, count calls, report file id 0,
// or change what a name leads to between two calls; named points let them stop a process at a
// chosen step. Unset in the program, both cost one atomic read per call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace corvane::platform::files {

namespace fs = std::filesystem;

enum class Type { regular, folder, link, other };

// What the system tells about one directory entry or open file. `file_id` is 0 when the file
// system reports none; `reparse_tag` is the Windows reparse tag (0 elsewhere and for entries
// without one).
struct Status {
  Type type = Type::other;
  uint32_t mode = 0;  // permission bits
  uint64_t device = 0;
  uint64_t file_id = 0;
  uint64_t size = 0;
  uint64_t links = 0;
  int64_t modified_ns = 0;
  int64_t accessed_ns = 0;
  uint32_t reparse_tag = 0;
  bool is_regular() const { return type == Type::regular; }
  bool is_folder() const { return type == Type::folder; }
  bool is_link() const { return type == Type::link; }
  bool operator==(const Status&) const = default;
};

// An open file or folder, closed when destroyed. Belongs to one thread at a time.
class Handle {
 public:
  Handle() = default;
  Handle(intptr_t native, fs::path path) : native_(native), path_(std::move(path)) {}
  ~Handle();
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool is_open() const { return native_ != INVALID; }
  // The name the handle was opened by.
  const fs::path& path() const { return path_; }
  // The descriptor (POSIX) or HANDLE (Windows).
  intptr_t native() const { return native_; }

  // The open file's own status.
  Status status() const;
  // Up to `size` bytes from the current position; 0 at the end.
  size_t read(char* buffer, size_t size) const;
  // Up to `size` bytes from `offset`; 0 at the end.
  size_t read_at(char* buffer, size_t size, uint64_t offset) const;
  void write_all(const char* data, size_t size) const;
  // Forces the file's data and metadata to the device.
  void sync() const;
  // Sets the file's modification time (nanoseconds since the epoch, UTC); the access time stays.
  // A file system that keeps no such time or refuses to set it (FAT, some shares) is left as it
  // is; any other failure raises.
  void set_modified(int64_t modified_ns) const;
  // Closes once; a failure to close is ignored (nothing was written through a read handle, and a
  // written file was flushed before).
  void close() noexcept;

  static constexpr intptr_t INVALID = -1;

 private:
  intptr_t native_ = INVALID;
  fs::path path_;
};

// What a hold lets other handles of the same file do besides reading (Windows; elsewhere a hold
// refuses nothing to anyone). `read_and_delete` is for a second name of a file already held with
// DELETE access under its other name (the raw name of a hard-linked output): a hold sharing only
// reading would be refused while that hold exists, and would refuse it. The first hold still
// keeps everybody else from writing, renaming or deleting the file.
enum class Sharing { read, read_and_delete };

// Holds a file as the one file an operation is about: read-only, never following a link at the
// last name and never blocking on anything that is not a regular file. On Windows `movable`
// adds DELETE access and sharing is as `sharing` says, so no other handle can write (nor, with
// `Sharing::read`, rename or delete) it while held; elsewhere neither changes anything.
Handle hold(const fs::path& path, bool movable, Sharing sharing = Sharing::read);
// Opens a file by name for reading, links followed. `sequential` tells the system the file will
// be read through; a caller reading a byte or two passes false and saves that call.
Handle open_read(const fs::path& path, bool sequential = true);
// Creates a new file for writing; an existing name (or a link there) fails with EEXIST.
Handle create_exclusive(const fs::path& path);
// Opens an existing file for appending: every write lands at its end. A missing file fails
// (nothing is created), and so does a link at its last name.
Handle open_append(const fs::path& path);
// Status of `path`, with or without following a link at its last name.
Status status(const fs::path& path, bool follow_links);
// The same, absent when nothing is there (ENOENT, or a folder on the way is not a folder); other
// failures raise.
std::optional<Status> status_if_exists(const fs::path& path, bool follow_links);
// One name's answer from `statuses_in`: its status, or the error `status` would have raised.
struct NameStatus {
  std::optional<Status> status;
  std::exception_ptr error;
};
// The status of each of `names` in `folder`, links followed, as `status` reads it, but with the
// folder looked up once: many files of one folder cost one walk of its path.
std::vector<NameStatus> statuses_in(const fs::path& folder, const std::vector<fs::path::string_type>& names);

// Creates `new_name` as a second hard link to `existing`; an existing `new_name` fails.
void link(const fs::path& existing, const fs::path& new_name);
// Removes one name of a file.
void unlink(const fs::path& path);
// Creates one folder with the system's default permissions; an existing name fails with EEXIST.
void make_folder(const fs::path& folder);
// Removes one empty folder (a link at the name is not followed; a folder with entries fails).
void remove_folder(const fs::path& folder);
// The real path of an existing file or folder: absolute, every link resolved, every part
// required to exist (a missing part, a link loop or an invalid path fails).
fs::path real_path(const fs::path& path);
// Forces a folder's entries to the device (after a name was created or removed in it). Folders
// whose file system refuses a flush (EINVAL, ENOTSUP) count as flushed; Windows: nothing to do.
void sync_folder(const fs::path& folder);
// Gives the owner read and write permission on a file (a second try to remove it).
void make_owner_writable(const fs::path& path);
// Copies permission bits, access and modification times and, where the system has them, file
// flags and extended attributes of `from` (whose status is `from_status`) onto `to`.
// Attributes the destination cannot take are left out.
void copy_metadata(const fs::path& from, const Status& from_status, const fs::path& to);

// The longest name and the longest path the file system of `folder` allows, as `pathconf` (or
// on Windows the volume's maximum component length) reports them; absent when the system
// reports no limit or the call fails.
std::optional<int64_t> name_max(const fs::path& folder);
std::optional<int64_t> path_max(const fs::path& folder);
// Bytes available to the caller on the volume holding the existing `path`.
uint64_t free_bytes(const fs::path& path);
// Up to `limit` entry names of a folder in listing order, without "." and "..".
std::vector<std::string> list_names(const fs::path& folder, size_t limit);

// ----- No-replace rename -----

// A rename that the file system refuses when the target exists. Windows: MoveFileExW without
// replacing. Elsewhere: the native no-replace rename, and when the system reports that it has
// none for this file system, a hard link under the new name followed by the removal of the old
// one. A target that exists fails with EEXIST, another file system with EXDEV.
void _no_replace(const fs::path& source, const fs::path& target);

enum class NativeRename { done, unavailable };
// The native no-replace rename (`renameat2` on Linux, `renamex_np` on macOS), looked up once per
// process. `unavailable` when there is none or it answers ENOSYS, EINVAL, ENOTSUP or EOPNOTSUPP;
// any other failure raises with both paths.
NativeRename _native_rename(const fs::path& source, const fs::path& target);
// The fallback: link then unlink. A link refused with EPERM, ENOSYS, ENOTSUP, EOPNOTSUPP or EMLINK
// raises NoReplaceUnsupportedError; when the old name cannot be removed, the new one is taken
// back while both still name one file.
void _link_then_unlink(const fs::path& source, const fs::path& target);
// True for a failure that crossed a file-system boundary: error number EXDEV or Windows code 17.
bool crosses_file_system(const std::exception& error);
bool crosses_file_system(std::exception_ptr error);

// The file system offers no way to create a name without risking replacing another file.
class NoReplaceUnsupportedError : public OSError {
 public:
  NoReplaceUnsupportedError(int error_number, std::string_view target);
  std::string kind() const override { return "NoReplaceUnsupportedError"; }
};
inline constexpr std::string_view NO_REPLACE_UNSUPPORTED =
    "this file system cannot create a name without risking replacing another file";

// ----- Windows -----

// The FILE_RENAME_INFO block that renames a held file to `target` (UTF-16, a full path) without
// replacing: flags 0, no root folder, the name's byte count, the name and one NUL character.
// `pointer_size` is the size of a HANDLE of the target system (the layout depends on it).
std::vector<unsigned char> rename_info_buffer(std::u16string_view target, size_t pointer_size = sizeof(void*));
// Where the name starts in that block.
size_t rename_info_name_offset(size_t pointer_size = sizeof(void*));

#if defined(_WIN32)
// Renames the file behind a handle held with DELETE access, whatever its old name leads to now.
void _rename_through(const Handle& handle, const fs::path& source, const fs::path& target);
// Marks the file behind a handle held with DELETE access for deletion; it goes when closed.
void delete_through(const Handle& handle);
// The normalised path Windows reports for an open handle, without its long-path prefix.
fs::path _final_path(const Handle& handle);
// RtlAreLongPathsEnabled, asked once per process; false when the function is not found.
bool long_paths_enabled();
// Holds a folder open (read access, sharing read and write but not delete, the entry itself
// rather than what a link points to), so that neither it nor any folder above it can be renamed
// or removed until the handle closes.
Handle hold_folder(const fs::path& folder);
// Creates one guard file: an empty, hidden, temporary file opened exclusively, sharing reading
// only, removed by the system when its handle closes or the process ends. A taken name fails
// with EEXIST (Windows code 80).
Handle create_guard(const fs::path& file);
#endif

// A path as Windows reports it for an open handle, without the long-path prefix: "\\?\UNC\"
// becomes "\\", a leading "\\?\" is removed.
std::wstring without_long_path_prefix(std::wstring_view path);

// ----- Seam for tests -----

enum class Call {
  hold, open, create, status, read, write, sync, rename, link, unlink, list, limits, free_space, metadata,
  append, make_folder, resolve
};

struct Seam {
  // Called before each system call with the call and the path it concerns (a handle's own path
  // for a call through a handle). A non-zero answer is taken as that call's error number and the
  // call is not made; the hook may also change the disk itself before answering 0.
  std::function<int(Call, const fs::path&)> before;
  // Every status read reports file id 0.
  bool no_file_ids = false;
};
void install_seam(Seam seam);
void clear_seam();

// Named points inside the file operations (a step done, a step about to start). The hook may
// raise, or end the process there.
void reach(std::string_view point);
void install_point_hook(std::function<void(std::string_view)> hook);
// Whether a hook is installed (a step that only splits itself to offer a point asks first).
bool points_installed();

namespace detail {
// The seam's answer for one call (0: make the call).
int seam_error(Call call, const fs::path& path);
void seam_status(Status& status);
// Whether a seam is installed: a shortcut past the per-call seam takes the plain calls then.
bool seam_installed();
// `statuses_in` name by name through full paths.
std::vector<NameStatus> statuses_by_path(const fs::path& folder, const std::vector<fs::path::string_type>& names);
}  // namespace detail

}  // namespace corvane::platform::files
