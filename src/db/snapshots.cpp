#include "db/snapshots.hpp"

#include "util/error.hpp"

namespace corvane::db::snapshots {

fs::path take_migration_copy(Engine&) {
  // Until verified copies exist, no upgrade may run: an upgrade without a copy could lose data.
  throw RuntimeError("catalogue copies are not available in this build");
}

}  // namespace corvane::db::snapshots
