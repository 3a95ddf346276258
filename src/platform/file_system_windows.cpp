// The file-system interface on Windows: held handles with read-only sharing, identities from the
// volume serial number and the file index, renames and deletions through a held handle, and
// MoveFileExW without replacing for a rename by name.
#if defined(_WIN32)

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/file_system.hpp"

namespace corvane::platform::files {
namespace {

// Carries out file-system requests with Win32 calls and turns their error codes into thrown errors
// with UTF-8 paths. Access and sharing flags do much of the work: they decide what other processes
// may do to a file while a Handle is open, and what may later be done through it. A file to be
// renamed or deleted through its handle must be opened with DELETE access, as a movable hold is.
// Statuses by path and by handle both end in status_of. Operations that consult the seam do so
// before touching the system.
static_assert(sizeof(void*) == sizeof(HANDLE));

// Copies the UTF-8 units one by one, because a char8_t string does not convert to std::string.
std::string text(const fs::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the buffer, hence the LocalFree below. IGNORE_INSERTS is needed because no
  // arguments are passed for placeholders in the message.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring wide = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  // System messages end in a period and a line break: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "Windows error " + std::to_string(code);
  return text(fs::path(wide));
}

// An empty path2 stands for an error about one path only.
[[noreturn]] void throw_windows(DWORD code, const fs::path& path, const fs::path& path2 = {}) {
  std::rethrow_exception(make_windows_error(code, system_message(code), text(path), path2.empty() ? std::string() : text(path2)));
}

// Call it straight after the failed function: another system call in between may overwrite the
// last error.
[[noreturn]] void throw_last(const fs::path& path, const fs::path& path2 = {}) { throw_windows(::GetLastError(), path, path2); }

void seam(Call call, const fs::path& path) {
  // The seam speaks in errno values, so this goes to throw_os_error and not to throw_windows.
  if (const int err = detail::seam_error(call, path)) throw_os_error(err, text(path));
}

HANDLE native_of(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// FILETIME counts 100 ns ticks from 1601, and the constant is the start of 1970 in those ticks.
// 116444736010000000 leaves 10000000 ticks, which is 1000000000 ns or one second.
int64_t unix_nanoseconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

// The reverse of unix_nanoseconds. What is smaller than a 100 ns tick is lost: 1000000150 ns
// becomes 10000001 ticks after 1970.
FILETIME file_time(int64_t unix_ns) {
  const int64_t ticks = unix_ns / 100 + 116444736000000000LL;
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  out.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return out;
}

// The status of an open handle: the same query for a file read by path and through a hold, so
// identities compare.
Status status_of(HANDLE handle, const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) throw_last(path);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The first query tells only that there is a reparse point; its kind takes this second one.
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) throw_last(path);
  }
  Status out;
  out.reparse_tag = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0;
  // Tested before the folder attribute, since a link to a folder carries both. Other reparse
  // points, such as junctions, count as folder or regular file and are known by reparse_tag.
  if (out.reparse_tag == IO_REPARSE_TAG_SYMLINK) {
    out.type = Type::link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.type = Type::folder;
  } else {
    out.type = Type::regular;
  }
  // Only the read-only attribute is mapped to mode bits. copy_metadata reads it back by testing
  // 0200, which 0666 has and 0444 lacks.
  out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  out.device = info.dwVolumeSerialNumber;
  // The cast comes before the shift, as a 32-bit value can't be shifted by 32. High 1 and low 2
  // give 0x100000002.
  out.file_id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.links = info.nNumberOfLinks;
  out.modified_ns = unix_nanoseconds(info.ftLastWriteTime);
  out.accessed_ns = unix_nanoseconds(info.ftLastAccessTime);
  detail::seam_status(out);
  return out;
}

Handle open_with(Call call, const fs::path& path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
  seam(call, path);
  const HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, creation, flags, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
  if (handle == INVALID_HANDLE_VALUE) throw_last(path);
  return Handle(reinterpret_cast<intptr_t>(handle), path);
}

// ReadFile and WriteFile take a 32-bit length, so one call is capped at 1 GiB. write_all sends 3
// GiB in three or more rounds; a read just returns less than asked.
DWORD chunk(size_t size) { return static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size); }

}  // namespace

// Checks where the name starts in the rename structure: byte 20 with 8-byte handles, byte 12 with
// 4-byte ones. rename_info_buffer is told only the handle size, so a different layout has to stop
// the build.
static_assert(offsetof(FILE_RENAME_INFO, FileName) == 2 * sizeof(HANDLE) + 4);

Status Handle::status() const {
  seam(Call::status, path_);
  return status_of(native_of(native_), path_);
}

// At the end of a file ReadFile succeeds with zero bytes, so zero is returned without an error.
size_t Handle::read(char* buffer, size_t size) const {
  seam(Call::read, path_);
  DWORD got = 0;
  if (!::ReadFile(native_of(native_), buffer, chunk(size), &got, nullptr)) throw_last(path_);
  return got;
}

// The offset travels in the OVERLAPPED structure, split in two halves. On a handle opened without
// overlapped mode this also moves the file position, so a following read continues after these
// bytes.
size_t Handle::read_at(char* buffer, size_t size, uint64_t offset) const {
  seam(Call::read, path_);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(native_of(native_), buffer, chunk(size), &got, &at)) {
    const DWORD code = ::GetLastError();
    // With an explicit offset, the end of the file arrives as an error; it is turned into the same
    // zero that read gives.
    if (code == ERROR_HANDLE_EOF) return 0;
    throw_windows(code, path_);
  }
  return got;
}

void Handle::write_all(const char* data, size_t size) const {
  seam(Call::write, path_);
  while (size > 0) {
    DWORD done = 0;
    if (!::WriteFile(native_of(native_), data, chunk(size), &done, nullptr)) throw_last(path_);
    // A call may take less than the whole rest, because of chunk or the device, so the loop moves
    // on by what was really written.
    data += done;
    size -= done;
  }
}

// FlushFileBuffers needs a handle opened for writing; one from hold or open_read is refused.
void Handle::sync() const {
  seam(Call::sync, path_);
  if (!::FlushFileBuffers(native_of(native_))) throw_last(path_);
}

void Handle::set_modified(int64_t modified_ns) const {
  seam(Call::metadata, path_);
  const FILETIME modified = file_time(modified_ns);
  // The two nulls leave the creation and access times as they are.
  if (!::SetFileTime(native_of(native_), nullptr, nullptr, &modified)) {
    const DWORD code = ::GetLastError();
    // A share or volume that keeps no times refuses; the copy itself is still the verified one.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_PARAMETER) return;
    throw_last(path_);
  }
}

void Handle::close() noexcept {
  if (native_ != INVALID) {
    ::CloseHandle(native_of(native_));
    // Keeps a second close from hitting a handle value that Windows may have reused.
    native_ = INVALID;
  }
}

Handle hold(const fs::path& path, bool movable, Sharing sharing) {
  // Write sharing is never given, so nobody can open the file for writing during the hold, and the
  // hold itself fails while a writer has it open. read_and_delete still lets others rename or
  // delete it.
  const DWORD share = FILE_SHARE_READ | (sharing == Sharing::read_and_delete ? FILE_SHARE_DELETE : 0);
  // movable asks for DELETE access, without which _rename_through and delete_through fail on this
  // handle. The reparse flag opens a link itself and not its target.
  return open_with(Call::hold, path, GENERIC_READ | (movable ? DELETE : 0), share, OPEN_EXISTING,
                   FILE_FLAG_OPEN_REPARSE_POINT);
}

// Lets others write while it reads, but not delete or rename the file, as delete sharing is
// missing. Links are followed.
Handle open_read(const fs::path& path, bool sequential) {
  return open_with(Call::open, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                   sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL);
}

// CREATE_NEW fails when the name exists, so an existing file is never opened or cut short. Others
// may read the new file meanwhile, but not write it.
Handle create_exclusive(const fs::path& path) {
  return open_with(Call::create, path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
}

Handle open_append(const fs::path& path) {
  // Append access without general write access makes Windows put each write at the end of the
  // file. OPEN_EXISTING makes a missing file an error.
  return open_with(Call::append, path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

Status status(const fs::path& path, bool follow_links) {
  seam(Call::status, path);
  // Folders can be opened only with the backup flag.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Asking for attributes alone, with all sharing allowed, works even on a file that another
  // process holds without sharing.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw_last(path);
  // Takes the handle over before status_of, which can throw.
  Handle owner(reinterpret_cast<intptr_t>(handle), path);
  return status_of(handle, path);
}

std::optional<Status> status_if_exists(const fs::path& path, bool follow_links) {
  try {
    return status(path, follow_links);
  } catch (const OSError& e) {
    // Relies on the errno value the error carries, so seam errors and Windows errors are sorted
    // alike. Others pass on unchanged.
    if (e.error_number() == ENOENT || e.error_number() == ENOTDIR) return std::nullopt;
    throw;
  }
}

std::vector<NameStatus> statuses_in(const fs::path& folder, const std::vector<fs::path::string_type>& names) {
  return detail::statuses_by_path(folder, names);
}

void link(const fs::path& existing, const fs::path& new_name) {
  if (const int err = detail::seam_error(Call::link, existing)) throw_os_error(err, text(existing), text(new_name));
  // CreateHardLinkW takes the new name first, the reverse of this function's order. It fails if
  // the new name exists.
  if (!::CreateHardLinkW(new_name.c_str(), existing.c_str(), nullptr)) throw_last(existing, new_name);
}

void unlink(const fs::path& path) {
  seam(Call::unlink, path);
  // DeleteFileW refuses a read-only file; make_owner_writable clears that attribute.
  if (!::DeleteFileW(path.c_str())) throw_last(path);
}

void make_folder(const fs::path& folder) {
  seam(Call::make_folder, folder);
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) throw_last(folder);
}

void remove_folder(const fs::path& folder) {
  seam(Call::unlink, folder);
  if (!::RemoveDirectoryW(folder.c_str())) throw_last(folder);
}

fs::path real_path(const fs::path& path) {
  // Access 0 is enough to ask for a name, so no read permission is needed. Without the reparse
  // flag the open follows links, and the handle ends at the real target.
  const Handle handle = open_with(Call::resolve, path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  return _final_path(handle);
}

// Does nothing on Windows: the seam is not asked and no error can come from here.
void sync_folder(const fs::path&) {}

void make_owner_writable(const fs::path& path) {
  seam(Call::metadata, path);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw_last(path);
  // Clears one bit and writes the others back, so hidden, system and archive attributes stay.
  if (!::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) throw_last(path);
}

void copy_metadata(const fs::path&, const Status& from_status, const fs::path& to) {
  seam(Call::metadata, to);
  {
    // The inner block ends this handle's life before the attributes are changed by path below.
    const HANDLE handle = ::CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_last(to);
    Handle owner(reinterpret_cast<intptr_t>(handle), to);
    const FILETIME accessed = file_time(from_status.accessed_ns);
    const FILETIME modified = file_time(from_status.modified_ns);
    if (!::SetFileTime(handle, nullptr, &accessed, &modified)) throw_last(to);
  }
  // 0444 has no 0200 bit, so the copy becomes read-only. With 0666 the attributes stay untouched;
  // a read-only mark already on the target is not removed.
  if (!(from_status.mode & 0200)) {
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw_last(to);
    if (!::SetFileAttributesW(to.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) throw_last(to);
  }
}

std::optional<int64_t> name_max(const fs::path& folder) {
  if (detail::seam_error(Call::limits, folder)) return std::nullopt;
  const fs::path root = folder.root_path();
  DWORD longest = 0;
  // Windows keeps this limit per volume, so the root is asked. A failure or a zero both count as
  // unknown.
  if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) || longest == 0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(longest);
}

std::optional<int64_t> path_max(const fs::path&) { return std::nullopt; }

uint64_t free_bytes(const fs::path& path) {
  seam(Call::free_space, path);
  ULARGE_INTEGER available{};
  // The first result is what the calling user may still use, which a quota can make smaller than
  // the volume's free space.
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) throw_last(path);
  return available.QuadPart;
}

std::vector<std::string> list_names(const fs::path& folder, size_t limit) {
  seam(Call::list, folder);
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileW((folder / L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A folder normally lists "." and "..", but the root of an empty volume has neither and
    // reports this code: an empty list, not a failure.
    if (code == ERROR_FILE_NOT_FOUND) return {};
    throw_windows(code, folder);
  }
  std::vector<std::string> out;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") out.push_back(text(fs::path(name)));
  } while (out.size() < limit && ::FindNextFileW(find, &entry));
  // Read before FindClose can change it. When the limit ended the loop, FindNextFileW was not
  // called last and the last error means nothing, so the normal end code stands in.
  const DWORD code = out.size() < limit ? ::GetLastError() : ERROR_NO_MORE_FILES;
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) throw_windows(code, folder);
  return out;
}

NativeRename _native_rename(const fs::path&, const fs::path&) { return NativeRename::unavailable; }

void _no_replace(const fs::path& source, const fs::path& target) {
  if (const int err = detail::seam_error(Call::rename, source)) throw_os_error(err, text(source), text(target));
  // Flags 0 leave out both replacing and copying: an existing target fails, and so does moving a
  // file to another volume.
  if (!::MoveFileExW(source.c_str(), target.c_str(), 0)) throw_last(source, target);
}

// Renames the file behind the handle, whatever its path names by now. source serves only the seam
// and the error text.
void _rename_through(const Handle& handle, const fs::path& source, const fs::path& target) {
  if (const int err = detail::seam_error(Call::rename, source)) throw_os_error(err, text(source), text(target));
  // Made absolute so that the target does not depend on how a relative name would be read in this
  // call.
  const std::wstring full = fs::absolute(target).wstring();
  // wchar_t has 16 bits on Windows, so the units carry over one to one.
  const std::u16string name(full.begin(), full.end());
  std::vector<unsigned char> buffer = rename_info_buffer(name, sizeof(HANDLE));
  if (!::SetFileInformationByHandle(native_of(handle.native()), FileRenameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size()))) {
    throw_last(source, target);
  }
}

// Marks the file for deletion; the name goes away once the handles to it are closed.
void delete_through(const Handle& handle) {
  seam(Call::unlink, handle.path());
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(native_of(handle.native()), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    throw_last(handle.path());
  }
}

fs::path _final_path(const Handle& handle) {
  std::wstring buffer(512, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(native_of(handle.native()), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
  if (length == 0) throw_last(handle.path());
  // A path that fits returns its length without the final zero, one that doesn't returns the size
  // needed with it. A path of 600 characters gives 601, the buffer grows to 602, and the second
  // call returns 600.
  if (length >= buffer.size()) {
    buffer.assign(length + 1, L'\0');
    length = ::GetFinalPathNameByHandleW(native_of(handle.native()), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) throw_last(handle.path());
  }
  // Cuts the unused zeros, which would otherwise become part of the path.
  buffer.resize(length);
  return fs::path(without_long_path_prefix(buffer));
}

bool long_paths_enabled() {
  // Asked once and kept for the life of the process. If ntdll does not offer the function, the
  // answer is false.
  static const bool enabled = [] {
    using Query = BOOLEAN(WINAPI*)();
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
    return query ? query() != 0 : false;
  }();
  return enabled;
}

// Others may work with the folder, but without delete sharing they can't rename or remove it while
// the handle is open. The backup flag is what lets a folder be opened.
Handle hold_folder(const fs::path& folder) {
  return open_with(Call::hold, folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

// The file exists as long as its handle: Windows deletes it on close, also when the process dies.
// CREATE_NEW lets one caller win, and a second one fails while the file is there. DELETE access is
// required by the delete-on-close flag.
Handle create_guard(const fs::path& file) {
  return open_with(Call::create, file, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                   FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
}

}  // namespace corvane::platform::files

#endif
