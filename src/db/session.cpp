/*
 * Runs SQL on one connection that is checked out on first use, and ties each write transaction to
 * a lease on the catalogue's activity. Statements that can write pass through `begin_writing`;
 * plain reads open no transaction. `commit` and `rollback` both finish in `end_outermost`, which
 * gives the lease back, and `close` goes through `rollback`. The free functions find SQLite lock
 * errors inside wrapped exceptions and word them for people.
 */
#include "db/session.hpp"

#include <QCoreApplication>
#include <atomic>

#include "db/write_count.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::db {

namespace {
const log::Logger logger("corvane.db.transactions");
// Shared by all sessions of the process. The release increments pair with the acquire load in
// `write_transactions_ended`.
std::atomic<uint64_t> ended_writes{0};
}  // namespace

Session::Session(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Session::~Session() { close(); }

Connection& Session::connection() {
  if (!connection_) connection_.emplace(engine_->checkout());
  return connection_->get();
}

void Session::begin_writing(const char* statement) {
  // The lease comes before the connection and BEGIN, so a refused activity leaves no transaction
  // open. If BEGIN itself fails, the lease stays until `commit`, `rollback` or `close`.
  if (!schedule_stop_ && !holds_activity()) {
    lease_.emplace(ownership::activity_resolved(engine_->path(), false));
  }
  Connection& c = connection();
  if (!c.in_transaction()) c.exec_script(statement);
}

void Session::before_write() { begin_writing("BEGIN"); }

void Session::begin_write() { begin_writing("BEGIN IMMEDIATE"); }

int64_t Session::exec(std::string_view sql, const Params& params) {
  auto stmt = connection().cached(sql);
  if (!stmt->readonly()) before_write();
  stmt->bind_all(params);
  while (stmt->step()) {
  }
  return connection().changes();
}

std::vector<Row> Session::query(std::string_view sql, const Params& params) {
  std::vector<Row> rows;
  each(sql, params, [&](Row row) { rows.push_back(std::move(row)); });
  return rows;
}

std::optional<Row> Session::query_one(std::string_view sql, const Params& params) {
  auto stmt = connection().cached(sql);
  if (!stmt->readonly()) before_write();
  stmt->bind_all(params);
  if (!stmt->step()) return std::nullopt;
  return stmt->row();
}

std::optional<Value> Session::scalar(std::string_view sql, const Params& params) {
  auto row = query_one(sql, params);
  if (!row || row->size() == 0 || row->is_null(0)) return std::nullopt;
  return (*row)[0];
}

int64_t Session::last_insert_id() { return connection().last_insert_rowid(); }

bool Session::in_transaction() const { return connection_ && connection_->get().in_transaction(); }

void Session::commit() {
  // With nothing open, COMMIT is skipped but the lease still goes back. If COMMIT throws, the
  // transaction and the lease both stay, so the caller must roll back, as `session_scope` does.
  if (in_transaction()) {
    connection_->get().exec_script("COMMIT");
    ended_writes.fetch_add(1, std::memory_order_release);
  }
  end_outermost();
}

void Session::rollback() noexcept {
  if (in_transaction()) {
    try {
      connection_->get().exec_script("ROLLBACK");
    } catch (const std::exception& e) {
      // Logged, not thrown: this often runs while another error is being rethrown or from the
      // destructor.
      logger.warning(std::string("rollback failed: ") + e.what());
    }
    ended_writes.fetch_add(1, std::memory_order_release);
  }
  end_outermost();
}

uint64_t write_transactions_ended() { return ended_writes.load(std::memory_order_acquire); }

void Session::close() noexcept {
  // Must come before the reset, because ROLLBACK needs the connection.
  rollback();
  connection_.reset();
}

void Session::end_outermost() noexcept {
  savepoints_ = 0;
  if (lease_) {
    lease_->release();
    lease_.reset();
  }
}

std::string Session::begin_savepoint() {
  Connection& c = connection();
  // A SAVEPOINT outside a transaction would start its own, and releasing it would commit. This
  // plain BEGIN takes no activity; the first write does that.
  if (!c.in_transaction()) c.exec_script("BEGIN");
  const std::string name = "corvane_sp_" + std::to_string(++savepoints_);
  c.exec_script("SAVEPOINT " + name);
  return name;
}

void Session::release_savepoint(const std::string& name) { connection().exec_script("RELEASE " + name); }

void Session::rollback_to_savepoint(const std::string& name) noexcept {
  try {
    Connection& c = connection();
    // SQLite can drop the whole transaction on some errors, and its savepoints go with it.
    if (!c.in_transaction()) return;
    c.exec_script("ROLLBACK TO " + name);
    // ROLLBACK TO undoes the changes but keeps the savepoint on the stack; RELEASE takes it off.
    c.exec_script("RELEASE " + name);
  } catch (const std::exception& e) {
    logger.warning(std::string("could not roll back to a savepoint: ") + e.what());
  }
}

bool is_locked(std::exception_ptr error) {
  bool locked = false;
  walk_chain(error, [&](const std::exception& e) {
    if (dynamic_cast<const OperationalError*>(&e)) {
      const std::string text = ascii_lower(e.what());
      if (text.find("database is locked") != std::string::npos ||
          text.find("database table is locked") != std::string::npos) {
        locked = true;
        return false;
      }
    }
    return true;
  });
  return locked;
}

bool is_locked(const std::exception& error) {
  if (const auto* op = dynamic_cast<const OperationalError*>(&error)) {
    const std::string text = ascii_lower(op->what());
    if (text.find("database is locked") != std::string::npos ||
        text.find("database table is locked") != std::string::npos) {
      return true;
    }
  }
  // An error thrown with `std::throw_with_nested` carries its cause here; the other overload
  // searches the rest of the chain.
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
    return is_locked(nested->nested_ptr());
  }
  return false;
}

std::string locked_text() {
  return QCoreApplication::translate("DatabaseLock",
                                     "The catalogue is busy: another task, such as a scan, is writing to it right "
                                     "now, so this change was not saved. Wait until that task has finished, then try "
                                     "again.")
      .toStdString();
}

std::string describe(std::exception_ptr error) { return is_locked(error) ? locked_text() : message_of(error); }

std::string describe(const std::exception& error) { return is_locked(error) ? locked_text() : message_of(error); }

}  // namespace corvane::db
