#pragma once
// The catalogue engine: a pool of SQLite connections to one file, carrying the file's
// ownership guard from its creation until it is disposed and its last connection came back.
// Plus the one process-wide engine that `init` opens and `reset` closes.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "db/ownership.hpp"
#include "db/sqlite.hpp"

namespace corvane::db {

// Every connection waits at most this long for SQLite's own write lock.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Engine {
 public:
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The absolute, resolved path of the database file.
  const fs::path& path() const { return path_; }
  ownership::EngineGuard& guard() const { return *guard_; }

  // A pooled connection, handed back when the lease ends. Any thread may hold one, one
  // thread at a time.
  class Lease {
   public:
    Lease(Lease&& other) noexcept
        : engine_(std::move(other.engine_)), connection_(std::move(other.connection_)), token_(other.token_) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }
    Connection& get() const { return *connection_; }

   private:
    friend class Engine;
    Lease(std::shared_ptr<Engine> engine, std::unique_ptr<Connection> connection, uint64_t token)
        : engine_(std::move(engine)), connection_(std::move(connection)), token_(token) {}
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<Connection> connection_;
    uint64_t token_;
  };
  // Takes ownership again when needed (CatalogueBusy when retired or during another
  // thread's maintenance), then hands out an idle connection or opens a new one with the
  // connection settings applied.
  Lease checkout();

  // Closes idle connections and gives the ownership lease back once every checked-out
  // connection has returned. A later checkout takes ownership again unless retired.
  void dispose();
  bool disposed() const;

  // Builds an engine on a resolved path with its guard attached; no schema step.
  static std::shared_ptr<Engine> open_unmigrated(const fs::path& resolved);

 private:
  Engine(fs::path path, std::unique_ptr<ownership::EngineGuard> guard);
  std::unique_ptr<Connection> connect();
  void give_back(std::unique_ptr<Connection> connection, uint64_t token);

  std::weak_ptr<Engine> self_;
  fs::path path_;
  std::unique_ptr<ownership::EngineGuard> guard_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  bool disposed_ = false;
  std::atomic<uint64_t> next_token_{1};
};

// Builds an engine on `path` (default: the profile's catalogue): refuses a hard-linked file
// (CatalogueUnsafe) or a catalogue owned elsewhere (CatalogueBusy), then brings the schema to
// the head revision. On a schema failure the engine is disposed before the error propagates.
std::shared_ptr<Engine> create_db_engine(const std::optional<fs::path>& path = {});

// The process-wide engine: opened by the first call, returned unchanged by later ones
// whatever path they pass. After an error no engine is set and a later call tries again.
std::shared_ptr<Engine> init(const std::optional<fs::path>& path = {});
// Disposes the process-wide engine, if any. Safe when nothing is open.
void reset();
// The open process-wide engine, or null.
std::shared_ptr<Engine> current_engine();

}  // namespace corvane::db
