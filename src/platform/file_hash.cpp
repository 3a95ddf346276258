/*
 * Hashes a regular file by feeding it chunk by chunk to Sha256; Closer releases the descriptor on
 * every way out.
 */
#include "platform/file_hash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::platform {

std::string file_hash(const fs::path& path, size_t chunk_bytes) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
  // can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw_os_error(errno, path.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw_os_error(errno, path.string());
  if (!S_ISREG(st.st_mode)) throw_os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path.string());
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  Sha256 hash;
  thread_local std::vector<unsigned char> buffer;
  // The buffer is kept per thread between calls. It holds at least one byte, because a zero-length
  // read would look like the end of the file.
  if (buffer.size() != chunk_bytes) buffer.assign(std::max<size_t>(chunk_bytes, 1), 0);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path.string());
    }
    if (got == 0) break;
    hash.update(buffer.data(), static_cast<size_t>(got));
  }
  return hash.hex_digest();
}

}  // namespace corvane::platform
