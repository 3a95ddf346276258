#pragma once
// The file-operations lock: one file run (organise, quarantine, restore, offload, duplicate
// cleanup, any undo) or check of an interrupted run at a time, across threads and processes.
//
// `hold` enters the catalogue activity of the session's catalogue (shared inside a runtime
// task's activity, exclusive otherwise), then takes the operating-system lock file
// "catalogue-file-operations"; either refusal raises `FileOperationsBusy` at once, never after a
// wait, with the refusal nested. The system releases the lock file when the process ends, so a
// killed run leaves nothing to clean up. A `Held` belongs to the thread that took it.
//
// `checkpoint` is the durable flush of the catalogue a run asks for before it records that the
// catalogue holds everything; `rollback_quietly` rolls back without masking the failure it
// follows.

#include <optional>

#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "db/session.hpp"
#include "util/error.hpp"

namespace corvane::file_operations {

inline constexpr const char* LOCK_KEY = db::named_locks::FILE_OPERATIONS;
inline constexpr const char* BUSY_TEXT = "another file operation, or the check of an interrupted one, is already running";

// Another file run or a check of an interrupted one holds the lock, or another writer holds the
// catalogue.
class FileOperationsBusy : public RuntimeError {
 public:
  FileOperationsBusy() : RuntimeError(BUSY_TEXT) {}
  std::string kind() const override { return "FileOperationsBusy"; }
};

// Both holds of one run; released in reverse order (lock file, then activity) when destroyed.
class Held {
 public:
  Held(db::ownership::ActivityLease activity, db::named_locks::Held lock)
      : activity_(std::move(activity)), lock_(std::move(lock)) {}
  Held(Held&&) noexcept = default;
  Held& operator=(Held&& other) noexcept;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { release(); }
  void release() noexcept;

 private:
  db::ownership::ActivityLease activity_;  // declared first: released last
  db::named_locks::Held lock_;
};

// Takes the lock for the catalogue of `session` (or, without one, the application's catalogue).
[[nodiscard]] Held hold(db::Session& session);
[[nodiscard]] Held hold();

// Commits, asks SQLite for a full write-ahead-log checkpoint on the session's connection and
// commits again. True only when every committed change is now in the database file itself;
// false (logged, rolled back, nothing raised) when a reader keeps the checkpoint from
// completing or anything fails. The checkpoint does not wait for readers.
bool checkpoint(db::Session& session);

// Rolls back after a failed write; a failing rollback is logged and never raised, so it cannot
// hide the failure that came first.
void rollback_quietly(db::Session& session) noexcept;

}  // namespace corvane::file_operations
