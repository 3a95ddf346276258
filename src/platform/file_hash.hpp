#pragma once
// The content digest by which the catalogue, the journals and the copies recognise a file.

#include <cstddef>
#include <filesystem>
#include <string>

namespace corvane::platform {

namespace fs = std::filesystem;

inline constexpr size_t HASH_CHUNK_BYTES = 1'048'576;

// Lower-case hex SHA-256 of the whole file, read in chunks with a sequential-access hint.
// Failures raise the OSError kinds; anything but a regular file is refused without blocking.
std::string file_hash(const fs::path& path, size_t chunk_bytes = HASH_CHUNK_BYTES);

}  // namespace corvane::platform
