#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "util/text.hpp"

namespace corvane {

// SHA-256 of a stream of blocks, each hashed on a thread of its own while the caller reads or
// writes the next, so a verified copy costs about what its reads and writes cost. Unthreaded, a
// block is hashed at once on the caller's thread.
class BlockHasher {
 public:
  explicit BlockHasher(bool threaded = true);
  BlockHasher(const BlockHasher&) = delete;
  BlockHasher& operator=(const BlockHasher&) = delete;
  ~BlockHasher();

  // Starts hashing `size` bytes at `data`, which stay untouched until `wait` returns. The block
  // before must have been waited for.
  void start(const char* data, size_t size);
  // Waits for the block started last; a failure to hash it is raised here, on the caller's thread.
  void wait();
  std::string hex_digest() { return hash_.hex_digest(); }

 private:
  void run();

  Sha256 hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool busy_ = false;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: starts once everything it uses is there
};

}  // namespace corvane
