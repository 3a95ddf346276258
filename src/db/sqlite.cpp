/*
 * Wraps SQLite's C interface so that callers work with typed values and exceptions instead of
 * result codes. A Connection compiles SQL into Statements, binds Values to them, steps them and
 * copies results into Rows, which stay usable after the statement moves on. Failures pass through
 * throw_sqlite, which picks the exception class from the result code. Statements from cached() are
 * shared by SQL text and carry a busy flag from the first step until reset, so a nested use of the
 * same text gets its own statement.
 */
#include "db/sqlite.hpp"

#include "util/text.hpp"

namespace corvane::db {

// The low byte of an extended code is its primary code, so one case catches a whole family:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT. The full code is
// kept in the exception.
void throw_sqlite(int code, std::string message) {
  switch (code & 0xFF) {
    case SQLITE_CONSTRAINT: throw IntegrityError(std::move(message), code);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: throw CorruptError(std::move(message), code);
    case SQLITE_MISUSE:
    case SQLITE_INTERNAL: throw SqliteError(std::move(message), code);
    default: throw OperationalError(std::move(message), code);
  }
}

namespace {
// Must run before any other call on the same handle, because SQLite keeps only the latest error
// there.
[[noreturn]] void fail(sqlite3* db, int code) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  const int ext = db ? sqlite3_extended_errcode(db) : code;
  throw_sqlite(ext, msg ? msg : "unknown SQLite error");
}
}  // namespace

Value to_value(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }
Value to_value(const std::optional<int64_t>& v) { return v ? Value(*v) : Value(); }
Value to_value(const std::optional<double>& v) { return v ? Value(*v) : Value(); }
// Value has no boolean alternative, so true and false are stored as 1 and 0, which Row::boolean
// reads back.
Value to_value(const std::optional<bool>& v) { return v ? Value(int64_t(*v ? 1 : 0)) : Value(); }
Value json_value(const std::optional<Json>& v) {
  if (!v || v->is_null()) return Value();
  return Value(json_text(*v));
}

// Linear search with exact, case-sensitive comparison; when two columns share a name, the leftmost
// wins.
const Value& Row::operator[](std::string_view name) const {
  for (size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == name) return values_[i];
  }
  throw KeyError(std::string("no column ") + std::string(name));
}

// Converts leniently: a real loses its fraction (2.9 gives 2, -2.9 gives -2) and text must parse
// as an integer. NULL, blobs and unparsable text raise ValueError.
int64_t Row::integer(size_t i) const {
  const Value& v = values_.at(i);
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(*p);
  if (auto p = std::get_if<std::string>(&v)) {
    if (auto n = parse_int(*p)) return *n;
  }
  throw ValueError("column " + std::to_string(i) + " is not an integer");
}

double Row::real(size_t i) const {
  const Value& v = values_.at(i);
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::string>(&v)) {
    if (auto n = parse_double(*p)) return *n;
  }
  throw ValueError("column " + std::to_string(i) + " is not a number");
}

// Numbers are formatted and blob bytes are returned unchanged; only NULL raises, so nullable
// columns go through opt_text.
std::string Row::text(size_t i) const {
  const Value& v = values_.at(i);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v)) return float_text(*p);
  if (auto p = std::get_if<Blob>(&v)) return p->bytes;
  throw ValueError("column " + std::to_string(i) + " is NULL");
}

std::optional<int64_t> Row::opt_integer(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return integer(i);
}
std::optional<double> Row::opt_real(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return real(i);
}
std::optional<std::string> Row::opt_text(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}
std::optional<bool> Row::opt_boolean(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return boolean(i);
}
std::optional<Json> Row::opt_json(size_t i) const {
  if (is_null(i)) return std::nullopt;
  return parse_json(text(i));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql_.data(), static_cast<int>(sql_.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) fail(db, rc);
  // SQLite reports success but gives no statement when the text holds only blanks or comments.
  if (!stmt_) throw SqliteError("empty statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto p = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *p);
  } else if (auto p = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *p);
  } else if (auto p = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the Value may be destroyed
    // before the statement is stepped.
    rc = sqlite3_bind_text64(stmt_, index, p->data(), p->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (auto p = std::get_if<Blob>(&value)) {
    rc = sqlite3_bind_blob64(stmt_, index, p->bytes.data(), p->bytes.size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bind_text_in_place(int index, std::string_view text) {
  const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bind_all(const Params& params) {
  // SQLite treats an unbound parameter as NULL, so a list that is too short would otherwise run
  // with silent NULLs.
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_)) {
    throw SqliteError("statement takes " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                      " parameters, " + std::to_string(params.size()) + " given: " + sql_);
  }
  for (size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i + 1), params[i]);
}

bool Statement::step() {
  // Set before stepping and left set after the last row; only reset() or a failed step clears it.
  busy_ = true;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Code and message are copied first, since the reset that follows is another call on the same
  // connection.
  const int ext = sqlite3_extended_errcode(db_);
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  busy_ = false;
  throw_sqlite(ext, msg);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings. Clearing them stops a cached statement from holding on to
  // old values or to a pointer from bind_text_in_place.
  sqlite3_clear_bindings(stmt_);
  busy_ = false;
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

Value Statement::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt_, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      // SQLite returns a null pointer for a zero-length blob, which must still become an empty
      // Blob and not NULL.
      return Blob{std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))};
    }
    default: return std::monostate{};
  }
}

bool Statement::is_null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

int64_t Statement::integer(int i) const {
  if (sqlite3_column_type(stmt_, i) == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, i);
  // Other column types take the slower route through a one-value Row, so both readers convert
  // alike.
  return Row({column(i)}, nullptr).integer(0);
}

// Text and blobs are viewed in SQLite's own memory without a copy. Numbers are formatted into
// `scratch`, which must therefore outlive the view; NULL raises ValueError.
std::string_view Statement::text(int i, std::string& scratch) const {
  const int type = sqlite3_column_type(stmt_, i);
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt_, i)) : sqlite3_column_blob(stmt_, i);
    const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt_, i));
    return p ? std::string_view(static_cast<const char*>(p), size) : std::string_view();
  }
  return scratch = Row({column(i)}, nullptr).text(0);
}

std::shared_ptr<const std::vector<std::string>> Statement::column_names() const {
  if (!names_) {
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < column_count(); ++i) {
      const char* n = sqlite3_column_name(stmt_, i);
      names->emplace_back(n ? n : "");
    }
    names_ = std::move(names);
  }
  return names_;
}

Row Statement::row() const {
  std::vector<Value> values;
  const int n = column_count();
  values.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values.push_back(column(i));
  return Row(std::move(values), column_names());
}

bool Statement::readonly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

std::unique_ptr<Connection> Connection::open(const fs::path& path, OpenMode mode) {
  // NOMUTEX leaves out SQLite's per-connection lock, so callers must not use one connection from
  // two threads at the same time.
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the error text, so the text is read
    // before the handle is closed.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    throw_sqlite(ext, msg + ": '" + path.string() + "'");
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db, path));
}

Connection::~Connection() {
  // Cached statements are finalised before the close; sqlite3_close_v2 would otherwise keep the
  // connection alive until the last one is gone.
  cache_.clear();
  sqlite3_close_v2(db_);
}

void Connection::exec_script(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  std::string owned(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw_sqlite(sqlite3_extended_errcode(db_), msg);
  }
}

Connection::CachedStatement Connection::cached(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    it = cache_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
  } else if (it->second->busy()) {
    // Resetting the kept statement here would cut off the loop still reading it. The extra
    // statement is owned by the returned wrapper and finalised with it.
    auto fresh = std::make_unique<Statement>(db_, sql);
    Statement* raw = fresh.get();
    return CachedStatement(raw, std::move(fresh));
  }
  return CachedStatement(it->second.get(), nullptr);
}

std::unique_ptr<Statement> Connection::prepare(std::string_view sql) { return std::make_unique<Statement>(db_, sql); }

int64_t Connection::exec(std::string_view sql, const Params& params) {
  auto stmt = cached(sql);
  stmt->bind_all(params);
  // Steps to the end so that a statement returning rows also completes. The count returned is
  // meaningful after an INSERT, UPDATE or DELETE.
  while (stmt->step()) {
  }
  return changes();
}

std::vector<Row> Connection::query(std::string_view sql, const Params& params) {
  auto stmt = cached(sql);
  stmt->bind_all(params);
  std::vector<Row> rows;
  while (stmt->step()) rows.push_back(stmt->row());
  return rows;
}

std::optional<Row> Connection::query_one(std::string_view sql, const Params& params) {
  auto stmt = cached(sql);
  stmt->bind_all(params);
  if (!stmt->step()) return std::nullopt;
  // The row is copied out before the wrapper resets the statement; further rows are never fetched.
  return stmt->row();
}

void Connection::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

std::string like_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The escape character itself is escaped too: 50%_a becomes 50\%\_a.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // An embedded quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace corvane::db
