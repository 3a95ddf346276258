/*
 * Lends out SQLite connections to one catalogue file and keeps returned ones for reuse, telling
 * the ownership guard about each loan. checkout() hands out a Lease, whose destructor passes the
 * connection to give_back(). The mutex covers the idle list and the disposed flag. One
 * process-wide engine is created by init() and dropped by reset().
 */
#include "db/engine.hpp"

#include "db/migrations.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace corvane::db {

Engine::Engine(fs::path path, std::unique_ptr<ownership::EngineGuard> guard)
    : path_(std::move(path)), guard_(std::move(guard)) {}

Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    idle_.clear();
    disposed_ = true;
  }
  guard_->disposed();
}

std::shared_ptr<Engine> Engine::open_unmigrated(const fs::path& resolved) {
  auto guard = ownership::protect(resolved);
  // Read the path before the guard is moved: argument evaluation order is unspecified.
  fs::path database = guard->database();
  std::shared_ptr<Engine> engine(new Engine(std::move(database), std::move(guard)));
  // checkout() locks this reference to give each lease a share of the engine, so the engine
  // outlives its leases.
  engine->self_ = engine;
  return engine;
}

std::unique_ptr<Connection> Engine::connect() {
  auto connection = Connection::open(path_);
  // Set first, so the statements below can already wait for a lock. Foreign keys and synchronous
  // are settings of the connection, not the file, and must be repeated for each new one.
  connection->set_busy_timeout(BUSY_TIMEOUT_MS);
  connection->exec_script("PRAGMA journal_mode=WAL");
  connection->exec_script("PRAGMA foreign_keys=ON");
  connection->exec_script("PRAGMA synchronous=NORMAL");
  return connection;
}

Engine::Lease Engine::checkout() {
  guard_->open();
  const uint64_t token = next_token_++;
  guard_->record(token);
  std::unique_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (!connection) {
    try {
      connection = connect();
    } catch (...) {
      // No lease exists yet to report the end of this token, so it is done here.
      guard_->finished(token);
      throw;
    }
  }
  return Lease(self_.lock(), std::move(connection), token);
}

void Engine::give_back(std::unique_ptr<Connection> connection, uint64_t token) {
  if (connection) {
    // An unfinished transaction is rolled back, or the next borrower would inherit it.
    if (connection->in_transaction()) {
      try {
        connection->exec_script("ROLLBACK");
      } catch (...) {
        connection.reset();  // a connection that cannot roll back is not reused
      }
    }
    std::lock_guard lock(mutex_);
    if (connection && !disposed_) idle_.push_back(std::move(connection));
  }
  // A connection that was not kept is closed before the guard hears that the loan is over.
  connection.reset();
  guard_->finished(token);
}

Engine::Lease::~Lease() {
  if (engine_) engine_->give_back(std::move(connection_), token_);
}

void Engine::dispose() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    // Idle connections are swapped out and closed outside the mutex; those on loan close when
    // given back, because disposed_ is set.
    closing.swap(idle_);
    disposed_ = true;
  }
  closing.clear();
  guard_->disposed();
}

bool Engine::disposed() const {
  std::lock_guard lock(mutex_);
  return disposed_;
}

std::shared_ptr<Engine> create_db_engine(const std::optional<fs::path>& path) {
  const fs::path resolved = ownership::target(path ? *path : paths::database_path());
  auto engine = Engine::open_unmigrated(resolved);
  try {
    migrations::ensure_current(*engine);
  } catch (...) {
    engine->dispose();
    throw;
  }
  return engine;
}

namespace {
std::recursive_mutex process_mutex;
std::shared_ptr<Engine> process_engine;
}  // namespace

std::shared_ptr<Engine> init(const std::optional<fs::path>& path) {
  std::lock_guard lock(process_mutex);
  // The path counts only when no engine exists; otherwise the current one is returned unchanged.
  if (!process_engine) process_engine = create_db_engine(path);
  return process_engine;
}

void reset() {
  std::shared_ptr<Engine> engine;
  {
    std::lock_guard lock(process_mutex);
    // Other holders of the pointer keep a disposed engine, while the next init() creates a new
    // one.
    engine.swap(process_engine);
  }
  if (engine) engine->dispose();
}

std::shared_ptr<Engine> current_engine() {
  std::lock_guard lock(process_mutex);
  return process_engine;
}

}  // namespace corvane::db
