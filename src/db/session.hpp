#pragma once
// The unit of work. A session belongs to the thread that made it. Reads run outside any
// transaction; the first write statement takes the session's catalogue activity (refused at
// once with CatalogueBusy) and begins a deferred transaction. The activity is returned when
// the outermost transaction ends. Commit reports its failure; destruction only rolls back.

#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <type_traits>

#include "db/engine.hpp"

namespace corvane::db {

class Session {
 public:
  explicit Session(std::shared_ptr<Engine> engine);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Engine& engine() const { return *engine_; }
  std::shared_ptr<Engine> engine_ptr() const { return engine_; }
  // The session's connection, checked out on first use.
  Connection& connection();

  // Runs one statement; a statement that can write takes the activity and begins the
  // transaction first. Returns the number of changed rows.
  int64_t exec(std::string_view sql, const Params& params = {});
  std::vector<Row> query(std::string_view sql, const Params& params = {});
  std::optional<Row> query_one(std::string_view sql, const Params& params = {});
  // The first column of the first row, or absent (no row, or NULL).
  std::optional<Value> scalar(std::string_view sql, const Params& params = {});
  // Streams rows to `fn` without collecting them.
  template <class F>
  void each(std::string_view sql, const Params& params, F&& fn);
  // As `each`, handing the statement itself for reads in place (no row is built).
  template <class F>
  void each_step(std::string_view sql, const Params& params, F&& fn);
  int64_t last_insert_id();

  // The hook before any write: takes the activity unless the session carries the
  // schedule-stop marker or holds one already, then begins the transaction.
  void before_write();
  // As `before_write`, but the transaction holds the write lock from its start (when none is
  // open yet): the reads before its first write then see the very catalogue it writes over, and
  // a read followed by a write costs one transaction, not one for each read.
  void begin_write();

  void commit();
  void rollback() noexcept;
  void close() noexcept;
  bool in_transaction() const;

  // The schedule-stop marker: such a session never takes an activity.
  void set_schedule_stop(bool on) { schedule_stop_ = on; }
  bool schedule_stop() const { return schedule_stop_; }
  bool holds_activity() const { return lease_.has_value() && lease_->held(); }

  // Nested transactions (used by `savepoint`).
  std::string begin_savepoint();
  void release_savepoint(const std::string& name);
  void rollback_to_savepoint(const std::string& name) noexcept;

 private:
  void end_outermost() noexcept;
  // Takes the activity as `before_write` says, then opens the transaction with `statement`.
  void begin_writing(const char* statement);

  std::shared_ptr<Engine> engine_;
  std::optional<Engine::Lease> connection_;
  std::optional<ownership::ActivityLease> lease_;
  bool schedule_stop_ = false;
  int savepoints_ = 0;
};

template <class F>
void Session::each(std::string_view sql, const Params& params, F&& fn) {
  auto stmt = connection().cached(sql);
  if (!stmt->readonly()) before_write();
  stmt->bind_all(params);
  while (stmt->step()) fn(stmt->row());
}

template <class F>
void Session::each_step(std::string_view sql, const Params& params, F&& fn) {
  auto stmt = connection().cached(sql);
  if (!stmt->readonly()) before_write();
  stmt->bind_all(params);
  while (stmt->step()) fn(static_cast<const Statement&>(*stmt));
}

// One unit of work on the given engine: commit on return, roll back and rethrow on error,
// always close.
template <class F>
auto session_scope(std::shared_ptr<Engine> engine, F&& fn) -> std::invoke_result_t<F, Session&> {
  Session session(std::move(engine));
  if constexpr (std::is_void_v<std::invoke_result_t<F, Session&>>) {
    try {
      fn(session);
      session.commit();
    } catch (...) {
      session.rollback();
      throw;
    }
  } else {
    try {
      auto result = fn(session);
      session.commit();
      return result;
    } catch (...) {
      session.rollback();
      throw;
    }
  }
}

// One unit of work on the process-wide catalogue, opening it on first use.
template <class F>
auto session_scope(F&& fn) -> std::invoke_result_t<F, Session&> {
  return session_scope(init(), std::forward<F>(fn));
}

// A nested transaction that stays part of the caller's unit of work: released on return,
// rolled back to on error (which is rethrown). Commit belongs to the session's owner.
template <class F>
auto savepoint(Session& session, F&& fn) -> std::invoke_result_t<F> {
  const std::string name = session.begin_savepoint();
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      fn();
      session.release_savepoint(name);
    } else {
      auto result = fn();
      session.release_savepoint(name);
      return result;
    }
  } catch (...) {
    session.rollback_to_savepoint(name);
    throw;
  }
}

// True when an error, or an error it wraps, is SQLite's "database is locked" or
// "database table is locked" (any letter case).
bool is_locked(std::exception_ptr error);
bool is_locked(const std::exception& error);
// The translated busy text a person reads for SQLite's lock error.
std::string locked_text();
// `locked_text` for a locked error, else the error's own text.
std::string describe(std::exception_ptr error);
std::string describe(const std::exception& error);

namespace ownership {
// Runs a long domain operation whose first argument is `session` inside one activity on the
// session's catalogue, so the whole call holds it, not only its writes.
template <class F, class... Args>
decltype(auto) coordinated(Session& session, F&& operation, Args&&... args) {
  ActivityLease lease = activity_resolved(session.engine().path(), false);
  return std::invoke(std::forward<F>(operation), session, std::forward<Args>(args)...);
}
}  // namespace ownership

}  // namespace corvane::db
