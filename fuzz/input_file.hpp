#pragma once
// For readers that take a path: each input goes to one temporary file per fuzzing process,
// removed when the process ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::fuzz_input {

inline std::filesystem::path& path_slot() {
  static std::filesystem::path path;
  return path;
}

inline void remove_file() {
  std::error_code ec;
  if (!path_slot().empty()) std::filesystem::remove(path_slot(), ec);
}

// The file named "corvane-fuzz-<stem>-<process id><suffix>" in the temporary folder, fixed by
// the first call.
inline const std::filesystem::path& path(const std::string& stem, const std::string& suffix) {
  if (path_slot().empty()) {
    path_slot() = std::filesystem::temp_directory_path() /
                  ("corvane-fuzz-" + stem + "-" + std::to_string(::getpid()) + suffix);
    std::atexit(remove_file);
  }
  return path_slot();
}

// Writes the input there; false when it cannot be written whole.
inline bool write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

}  // namespace corvane::fuzz_input
