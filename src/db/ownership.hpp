#pragma once
// Who may write the catalogue. One process owns a catalogue file at a time (an operating-system
// lock on "<catalogue>.owner.lock"); inside it one writer thread at a time, except work the
// task runtime admitted, which shares. Nothing waits: every refusal is an immediate
// CatalogueBusy, raised before anything changed. Barriers (`schema`, `maintenance`) also refuse
// open connections and other engines while they run.
//
// All leases below are scoped objects bound to the thread that took them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "db/errors.hpp"

namespace corvane::db {

class Engine;
class Session;

namespace ownership {

namespace fs = std::filesystem;

// The catalogue file an operation means: `path` resolved, else the open engine's file, else
// the profile's catalogue. A file with more than one hard link raises CatalogueUnsafe.
fs::path target(const std::optional<fs::path>& path = {});
// The per-catalogue key (the resolved path, case-normalised as the system compares paths).
std::string key_of(const fs::path& resolved);
// The lock file beside a resolved catalogue path.
fs::path lock_file_of(const fs::path& resolved);

// Process ownership. Nested holds in one process count leases; the lock is taken by the first
// and released with the last.
class OwnershipLease {
 public:
  OwnershipLease() = default;
  OwnershipLease(OwnershipLease&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }
  OwnershipLease& operator=(OwnershipLease&& other) noexcept;
  ~OwnershipLease() { release(); }
  void release() noexcept;
  bool held() const { return !key_.empty(); }

 private:
  friend OwnershipLease hold_resolved(const fs::path& resolved);
  explicit OwnershipLease(std::string key) : key_(std::move(key)) {}
  std::string key_;
};
OwnershipLease hold(const std::optional<fs::path>& path = {});
OwnershipLease hold_resolved(const fs::path& resolved);

// A writer activity (exclusive, or shared while the thread's share depth is above zero) with
// process ownership for as long as it lasts.
class ActivityLease {
 public:
  ActivityLease() = default;
  ActivityLease(ActivityLease&& other) noexcept;
  ActivityLease& operator=(ActivityLease&& other) noexcept;
  ~ActivityLease() { release(); }
  void release() noexcept;
  bool held() const { return !key_.empty(); }
  bool shared() const { return shared_; }

 private:
  friend ActivityLease activity_resolved(const fs::path& resolved, bool exclusive);
  std::string key_;
  bool shared_ = false;
  std::thread::id thread_;
  OwnershipLease ownership_;
};
ActivityLease activity(const std::optional<fs::path>& path = {}, bool exclusive = false);
ActivityLease activity_resolved(const fs::path& resolved, bool exclusive);

// Raises this thread's share depth and holds a shared activity for its lifetime. Only for
// work the task runtime admitted and for short task bookkeeping writes.
class ShareScope {
 public:
  explicit ShareScope(const std::optional<fs::path>& path);
  ~ShareScope();
  ShareScope(const ShareScope&) = delete;
  ShareScope& operator=(const ShareScope&) = delete;

 private:
  ActivityLease lease_;
};
// Held around the catalogue tasks' whole execution (scan, checksum backfill).
inline ShareScope task_activity(const std::optional<fs::path>& path = {}) { return ShareScope(path); }
// Held by backup executions, the dispatcher and the task runtime's bookkeeping writes.
inline ShareScope backup_activity(const std::optional<fs::path>& path = {}) { return ShareScope(path); }
// This thread's share depth.
int share_depth();

// `coordinated` (long domain operations holding one activity) lives in db/session.hpp.

class Barrier;
Barrier schema(Engine& engine);
Barrier maintenance(const std::optional<fs::path>& path, Engine* closing);

// The guard every engine carries: holds the catalogue's ownership from the engine's creation
// until it is disposed and its last checked-out connection came back.
class EngineGuard {
 public:
  ~EngineGuard();
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;

  const fs::path& database() const { return database_; }
  const std::string& key() const { return key_; }

  // Before a connection is created or handed out: takes ownership again if needed; refused
  // when retired or while another thread is inside the maintenance barrier.
  void open();
  // A connection (by token) is being created or handed out; call after `open`.
  void record(uint64_t token);
  // A connection came back, was closed or failed to open.
  void finished(uint64_t token);
  // The engine was disposed.
  void disposed();
  bool retired() const;
  bool live() const;
  bool holds_lease() const;
  size_t connections() const;

 private:
  friend std::unique_ptr<EngineGuard> protect(const fs::path& database);
  friend Barrier schema(Engine& engine);
  friend Barrier maintenance(const std::optional<fs::path>& path, Engine* closing);
  EngineGuard(fs::path database, std::string key);
  void release_if_closed();

  fs::path database_;
  std::string key_;
  std::optional<OwnershipLease> lease_;
  bool live_ = false;
  bool retired_ = false;
  std::set<uint64_t> connections_;
};
// Creates and opens the guard of an engine on a resolved catalogue path.
std::unique_ptr<EngineGuard> protect(const fs::path& database);

// The migration barrier (`schema`) and the maintenance barrier (`maintenance`).
class Barrier {
 public:
  ~Barrier();
  Barrier(Barrier&& other) noexcept
      : activity_(std::move(other.activity_)), key_(std::move(other.key_)), marks_(other.marks_) {
    other.marks_ = false;
  }
  Barrier& operator=(Barrier&&) = delete;

 private:
  friend Barrier schema(Engine& engine);
  friend Barrier maintenance(const std::optional<fs::path>& path, Engine* closing);
  Barrier() = default;
  ActivityLease activity_;
  std::string key_;
  bool marks_ = false;
};
// Exclusive activity; refused while any connection of the file is checked out or another
// engine of the process is live on it.
Barrier schema(Engine& engine);
// Exclusive activity plus the maintenance mark for the file; refused while connections are
// checked out or engines other than `closing` are live. Disposes and retires `closing`.
Barrier maintenance(const std::optional<fs::path>& path = {}, Engine* closing = nullptr);

}  // namespace ownership
}  // namespace corvane::db
