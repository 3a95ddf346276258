#pragma once
// Connection settings for the length of one scan or checksum run. Such a run touches every
// frame row of a tree, and with SQLite's small default page cache the same pages would be read
// and spilled again and again; its many small commits would each pay for a checkpoint of the
// write-ahead log. The session's connection gets a large cache, mapped reads and a later
// checkpoint threshold, and its own settings back when the run ends. Used on the run's thread.

#include <cstdint>

#include "db/session.hpp"

namespace corvane::run_cache {

class RunCache {
 public:
  explicit RunCache(db::Session& session);
  ~RunCache();
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

 private:
  db::Connection& connection_;
  int64_t cache_size_ = -2000;
  int64_t mmap_size_ = 0;
  int64_t autocheckpoint_ = 1000;
};

}  // namespace corvane::run_cache
