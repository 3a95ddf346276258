#include "domain/ingest/run_cache.hpp"

#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::run_cache {

namespace {
const log::Logger LOG("corvane.domain.run_cache");

int64_t pragma(db::Connection& connection, const char* name, int64_t fallback) {
  const auto row = connection.query_one(cat("PRAGMA ", name));
  return row && !row->is_null(0) ? row->integer(0) : fallback;
}
}  // namespace

RunCache::RunCache(db::Session& session) : connection_(session.connection()) {
  cache_size_ = pragma(connection_, "cache_size", cache_size_);
  mmap_size_ = pragma(connection_, "mmap_size", mmap_size_);
  autocheckpoint_ = pragma(connection_, "wal_autocheckpoint", autocheckpoint_);
  connection_.exec_script("PRAGMA cache_size = -131072");
  connection_.exec_script("PRAGMA mmap_size = 1073741824");
  connection_.exec_script("PRAGMA wal_autocheckpoint = 16384");
}

RunCache::~RunCache() {
  try {
    connection_.exec_script(cat("PRAGMA cache_size = ", cache_size_));
    connection_.exec_script(cat("PRAGMA mmap_size = ", mmap_size_));
    connection_.exec_script(cat("PRAGMA wal_autocheckpoint = ", autocheckpoint_));
  } catch (const std::exception& e) {
    LOG.warning(cat("the catalogue connection keeps the settings of a scan: ", e.what()));
  }
}

}  // namespace corvane::run_cache
