#pragma once
// A thin RAII layer over SQLite's C API: connections, prepared statements with bound
// parameters and typed column reads, and one error type per SQLite failure class.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::db {

namespace fs = std::filesystem;

// SQLite failures. `code` is SQLite's extended result code.
class SqliteError : public Error {
 public:
  SqliteError(std::string message, int code = SQLITE_ERROR) : Error(std::move(message)), code_(code) {}
  int code() const { return code_; }
  int primary_code() const { return code_ & 0xFF; }
  std::string kind() const override { return "DatabaseError"; }

 private:
  int code_;
};
// Locks, busy files, missing tables, I/O and disk-full failures.
class OperationalError : public SqliteError {
 public:
  using SqliteError::SqliteError;
  std::string kind() const override { return "OperationalError"; }
};
// NOT NULL, unique, foreign-key and other constraint failures.
class IntegrityError : public SqliteError {
 public:
  using SqliteError::SqliteError;
  std::string kind() const override { return "IntegrityError"; }
};
// A damaged file or a file that is not a database.
class CorruptError : public SqliteError {
 public:
  using SqliteError::SqliteError;
  std::string kind() const override { return "DatabaseError"; }
};

[[noreturn]] void throw_sqlite(int code, std::string message);

// A bound value or a column read: NULL, integer, real, text or blob.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using Params = std::vector<Value>;

inline Value null_value() { return std::monostate{}; }
Value to_value(const std::optional<std::string>& v);
Value to_value(const std::optional<int64_t>& v);
Value to_value(const std::optional<double>& v);
Value to_value(const std::optional<bool>& v);
// A JSON column: absent and JSON null are both SQL NULL.
Value json_value(const std::optional<Json>& v);

// One result row, with the statement's column names shared between rows.
class Row {
 public:
  Row(std::vector<Value> values, std::shared_ptr<const std::vector<std::string>> names)
      : values_(std::move(values)), names_(std::move(names)) {}
  size_t size() const { return values_.size(); }
  const Value& operator[](size_t i) const { return values_.at(i); }
  const Value& operator[](std::string_view name) const;
  bool is_null(size_t i) const { return std::holds_alternative<std::monostate>(values_.at(i)); }
  int64_t integer(size_t i) const;
  double real(size_t i) const;
  std::string text(size_t i) const;
  bool boolean(size_t i) const { return integer(i) != 0; }
  std::optional<int64_t> opt_integer(size_t i) const;
  std::optional<double> opt_real(size_t i) const;
  std::optional<std::string> opt_text(size_t i) const;
  std::optional<bool> opt_boolean(size_t i) const;
  // A JSON column's value; absent for SQL NULL. Malformed JSON raises ValueError.
  std::optional<Json> opt_json(size_t i) const;
  const std::vector<std::string>& names() const { return *names_; }
  const std::vector<Value>& values() const { return values_; }

 private:
  std::vector<Value> values_;
  std::shared_ptr<const std::vector<std::string>> names_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, const Value& value);  // 1-based
  // A text bound where it lies, not copied: it must stay unchanged until the statement is reset.
  void bind_text_in_place(int index, std::string_view text);
  void bind_all(const Params& params);
  // Steps once; true when a row is ready.
  bool step();
  void reset();
  int column_count() const;
  Value column(int i) const;
  Row row() const;
  // Reads of the current row in place, for passes over many rows: what they return follows
  // Row's rules, and a view stays valid until the next step.
  bool is_null(int i) const;
  int64_t integer(int i) const;
  std::string_view text(int i, std::string& scratch) const;
  std::shared_ptr<const std::vector<std::string>> column_names() const;
  // True for statements that cannot change the database (SELECT, transaction control).
  bool readonly() const;
  const std::string& sql() const { return sql_; }
  sqlite3_stmt* handle() const { return stmt_; }
  bool busy() const { return busy_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  bool busy_ = false;
  mutable std::shared_ptr<const std::vector<std::string>> names_;
};

enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

class Connection {
 public:
  // Opens a file by its path (never as a URI, so no part of a path can change what is opened).
  static std::unique_ptr<Connection> open(const fs::path& path, OpenMode mode = OpenMode::ReadWriteCreate);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without parameters.
  void exec_script(std::string_view sql);
  // Runs one statement with parameters; returns the number of changed rows.
  int64_t exec(std::string_view sql, const Params& params = {});
  std::vector<Row> query(std::string_view sql, const Params& params = {});
  std::optional<Row> query_one(std::string_view sql, const Params& params = {});
  // A prepared statement kept for reuse; a fresh one when the kept one is in use.
  std::unique_ptr<Statement> prepare(std::string_view sql);
  class CachedStatement;
  CachedStatement cached(std::string_view sql);

  bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
  int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  int64_t changes() const { return sqlite3_changes64(db_); }
  void set_busy_timeout(int milliseconds);
  sqlite3* handle() const { return db_; }
  const fs::path& path() const { return path_; }

 private:
  Connection(sqlite3* db, fs::path path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_;
  fs::path path_;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> cache_;
  friend class CachedStatement;
};

// A statement from the connection's cache, reset when it goes out of scope.
class Connection::CachedStatement {
 public:
  CachedStatement(Statement* stmt, std::unique_ptr<Statement> owned) : stmt_(stmt), owned_(std::move(owned)) {}
  CachedStatement(CachedStatement&& other) noexcept : stmt_(other.stmt_), owned_(std::move(other.owned_)) {
    other.stmt_ = nullptr;
  }
  ~CachedStatement() {
    if (stmt_) stmt_->reset();
  }
  Statement* operator->() const { return stmt_; }
  Statement& operator*() const { return *stmt_; }

 private:
  Statement* stmt_;
  std::unique_ptr<Statement> owned_;
};

// Escapes a text for a LIKE pattern used with ESCAPE '\'.
std::string like_escape(std::string_view text);
// Quotes an identifier from the program's own table list.
std::string quote_identifier(std::string_view name);

}  // namespace corvane::db
