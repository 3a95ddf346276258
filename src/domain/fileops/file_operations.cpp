/*
 * Guards file runs with two holds taken in a fixed order, the catalogue activity and then the
 * named lock, and bundled in one `Held` that gives them back in the opposite order. It also
 * flushes the catalogue's write-ahead log. That path commits, checkpoints without waiting and
 * commits again, and it falls into the quiet rollback when a step throws.
 */
#include "domain/fileops/file_operations.hpp"

#include "db/engine.hpp"
#include "db/errors.hpp"
#include "util/log.hpp"

namespace corvane::file_operations {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.fileops.file_operations");
  return instance;
}

Held take(const std::optional<std::filesystem::path>& catalogue) {
  db::ownership::ActivityLease activity;
  try {
    activity = db::ownership::activity(catalogue);
  } catch (const db::CatalogueUnsafe&) {
    throw;  // a refused catalogue file, not a busy one
  } catch (const db::CatalogueBusy&) {
    std::throw_with_nested(FileOperationsBusy());
  }
  try {
    return Held(std::move(activity), db::named_locks::hold(LOCK_KEY));
  } catch (const db::BackupBusy&) {
    std::throw_with_nested(FileOperationsBusy());
  }
}

// Restores the connection's wait for locks however the checkpoint ends.
class NoWait {
 public:
  explicit NoWait(db::Connection& connection) : connection_(connection) { connection_.set_busy_timeout(0); }
  ~NoWait() { connection_.set_busy_timeout(db::BUSY_TIMEOUT_MS); }
  NoWait(const NoWait&) = delete;
  NoWait& operator=(const NoWait&) = delete;

 private:
  db::Connection& connection_;
};

}  // namespace

// The destructor calls this again after an explicit release or a move, so both members must accept
// a release when they hold nothing.
void Held::release() noexcept {
  lock_.release();
  activity_.release();
}

Held& Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    // Gives up the old holds lock first; assigning member by member would replace the activity
    // while the old lock was still held.
    release();
    activity_ = std::move(other.activity_);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

Held hold(db::Session& session) { return take(session.engine().path()); }

Held hold() { return take(std::nullopt); }

bool checkpoint(db::Session& session) {
  try {
    // SQLite refuses a checkpoint inside an open write transaction, so pending work is committed
    // first.
    session.commit();
    std::optional<db::Row> row;
    {
      // A reader on an older snapshot keeps a full checkpoint from completing; the run then
      // stays open for the next check instead of waiting here.
      db::Connection& connection = session.connection();
      const NoWait no_wait(connection);
      row = connection.query_one("PRAGMA wal_checkpoint(FULL)");
    }
    session.commit();
    // The first column is SQLite's busy flag: 0 means the checkpoint was not blocked, 1 gives
    // false without an exception.
    return row && row->size() > 0 && !row->is_null(0) && row->integer(0) == 0;
  } catch (const std::exception& e) {
    logger().warning("the catalogue could not be flushed to the device: " + recorded_text(e));
    rollback_quietly(session);
    return false;
  }
}

void rollback_quietly(db::Session& session) noexcept {
  try {
    // SQLite reports an error for ROLLBACK outside a transaction, hence the test.
    if (session.in_transaction()) session.connection().exec_script("ROLLBACK");
  } catch (...) {
    logger().error("rolling back after a failed catalogue write failed as well", std::current_exception());
  }
  session.rollback();
}

}  // namespace corvane::file_operations
