#pragma once
// What file_system_posix.cpp needs from the one POSIX system it runs on (file_system_linux.cpp,
// file_system_macos.cpp).
#if !defined(_WIN32)

#include <filesystem>
#include <optional>

namespace corvane::platform::files::detail {

// The native no-replace rename: 0 when done, else the error number; ENOSYS when the system's C
// library offers none.
int native_rename_call(const char* source, const char* target);
// Copies the extended attributes (and on macOS the file flags) of `from` onto `to`, leaving out
// what the destination cannot take.
void copy_extended(const std::filesystem::path& from, const std::filesystem::path& to);
// The real path of an existing path in one walk of it, where the C library's realpath reads
// every name on the way as a link; absent when the system cannot tell it that way (then
// realpath answers, and fails as it always did).
std::optional<std::filesystem::path> walked_real_path(const std::filesystem::path& path);

}  // namespace corvane::platform::files::detail

#endif
