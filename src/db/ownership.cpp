/*
 * Decides who may use a catalogue file, between processes through a lock file and between threads
 * through one registry keyed by path. Ownership is counted, so leases within the process share one
 * lock; activities add a reader or writer claim per thread; engine guards keep a lease while their
 * engine is live or has connections out. Barriers take an exclusive activity first and then check
 * the guards. Conflicts throw CatalogueBusy at once instead of waiting.
 */
#include "db/ownership.hpp"

#include <map>
#include <mutex>

#include "db/engine.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace corvane::db::ownership {
namespace {

// The lock file is held while the count is above zero: with an engine and an activity the count is
// 2, and the lock goes when the second release erases the entry.
struct Owner {
  std::unique_ptr<platform::FileLock> lock;
  int count = 0;
};

// Several threads may read, or one thread may write. Both sides count nesting, and the writer may
// also hold reads of its own.
struct ActivityRecord {
  std::map<std::thread::id, int> readers;
  std::optional<std::thread::id> writer;
  int depth = 0;
};

// One registry for the process, guarded by one reentrant mutex. It is held for bookkeeping
// and the lock-file attempt only, never while a guarded block runs.
struct Registry {
  std::recursive_mutex mutex;
  std::map<std::string, Owner> owners;
  std::map<std::string, ActivityRecord> activities;
  std::map<std::string, std::thread::id> marks;
  std::set<EngineGuard*> guards;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static engine
  return *r;
}

// Number of ShareScopes open on this thread; above zero, non-exclusive activities count as reads.
thread_local int depth = 0;

bool marked_by_other(Registry& r, const std::string& key) {
  auto it = r.marks.find(key);
  return it != r.marks.end() && it->second != std::this_thread::get_id();
}

// Takes the thread that acquired the claim, not the current one, so a lease released on another
// thread still clears the right entry.
void release_activity(const std::string& key, bool shared, std::thread::id thread) noexcept {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.activities.find(key);
  if (it == r.activities.end()) return;
  ActivityRecord& rec = it->second;
  if (shared) {
    auto reader = rec.readers.find(thread);
    if (reader != rec.readers.end() && --reader->second <= 0) rec.readers.erase(reader);
  } else if (rec.writer == thread) {
    if (--rec.depth <= 0) {
      rec.depth = 0;
      rec.writer.reset();
    }
  }
}

}  // namespace

std::string key_of(const fs::path& resolved) {
#if defined(_WIN32)
  std::string k = resolved.string();
  for (char& c : k) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
#else
  return resolved.string();
#endif
}

fs::path lock_file_of(const fs::path& resolved) { return platform::with_suffix(resolved, ".owner.lock"); }

fs::path target(const std::optional<fs::path>& path) {
  fs::path chosen;
  if (path) {
    chosen = *path;
  } else if (auto engine = current_engine()) {
    chosen = engine->path();
  } else {
    chosen = paths::database_path();
  }
  const fs::path resolved = platform::resolved(chosen);
  std::error_code ec;
  // The lock file is named after the path, so a second hard link to the same data would get a
  // different lock and could have a second owner. A file that does not exist yet passes.
  if (fs::exists(resolved, ec) && platform::hard_link_count(resolved) > 1) throw CatalogueUnsafe();
  return resolved;
}

// Process ownership --------------------------------------------------------------------------

OwnershipLease& OwnershipLease::operator=(OwnershipLease&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

void OwnershipLease::release() noexcept {
  if (key_.empty()) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.owners.find(key_);
  if (it != r.owners.end() && --it->second.count <= 0) r.owners.erase(it);
  key_.clear();
}

OwnershipLease hold_resolved(const fs::path& resolved) {
  const std::string key = key_of(resolved);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Checked before the count: threads of this process share the lock file, so the mark is what
  // keeps them out during maintenance.
  if (marked_by_other(r, key)) throw CatalogueBusy();
  auto it = r.owners.find(key);
  if (it != r.owners.end()) {
    ++it->second.count;
    return OwnershipLease(key);
  }
  std::error_code ec;
  fs::create_directories(resolved.parent_path(), ec);
  std::unique_ptr<platform::FileLock> file;
  try {
    file = platform::FileLock::try_lock(lock_file_of(resolved));
  } catch (const std::exception&) {
    std::throw_with_nested(CatalogueBusy());
  }
  r.owners[key] = Owner{std::move(file), 1};
  return OwnershipLease(key);
}

OwnershipLease hold(const std::optional<fs::path>& path) { return hold_resolved(target(path)); }

// Writer activities ---------------------------------------------------------------------------

ActivityLease::ActivityLease(ActivityLease&& other) noexcept
    : key_(std::move(other.key_)),
      shared_(other.shared_),
      thread_(other.thread_),
      ownership_(std::move(other.ownership_)) {
  other.key_.clear();
}

ActivityLease& ActivityLease::operator=(ActivityLease&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    shared_ = other.shared_;
    thread_ = other.thread_;
    ownership_ = std::move(other.ownership_);
    other.key_.clear();
  }
  return *this;
}

void ActivityLease::release() noexcept {
  if (key_.empty()) return;
  ownership_.release();
  release_activity(key_, shared_, thread_);
  key_.clear();
}

ActivityLease activity_resolved(const fs::path& resolved, bool exclusive) {
  const std::string key = key_of(resolved);
  const auto me = std::this_thread::get_id();
  // Outside a ShareScope even a non-exclusive activity claims the writer role.
  const bool shared = depth > 0 && !exclusive;
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    ActivityRecord& rec = r.activities[key];
    if (rec.writer && *rec.writer != me) throw CatalogueBusy();
    if (shared) {
      ++rec.readers[me];
    } else {
      // Reads of this thread do not stop it from becoming the writer; reads of another thread do.
      for (const auto& [thread, count] : rec.readers) {
        if (thread != me && count > 0) throw CatalogueBusy();
      }
      rec.writer = me;
      ++rec.depth;
    }
  }
  ActivityLease lease;
  lease.key_ = key;
  lease.shared_ = shared;
  lease.thread_ = me;
  try {
    lease.ownership_ = hold_resolved(resolved);
  } catch (...) {
    // The claim is already recorded and has to be withdrawn when ownership is refused; otherwise
    // this thread would go on blocking the others.
    lease.release();
    throw;
  }
  return lease;
}

ActivityLease activity(const std::optional<fs::path>& path, bool exclusive) {
  return activity_resolved(target(path), exclusive);
}

ShareScope::ShareScope(const std::optional<fs::path>& path) {
  // Raised before the activity is requested, which is what makes it a shared one. A throwing
  // constructor gets no destructor call, so the count is put back below. The scope must end on the
  // thread that began it, as the count is per thread.
  ++depth;
  try {
    lease_ = activity(path, false);
  } catch (...) {
    --depth;
    throw;
  }
}

ShareScope::~ShareScope() {
  lease_.release();
  --depth;
}

int share_depth() { return depth; }

// Engine guards ------------------------------------------------------------------------------

EngineGuard::EngineGuard(fs::path database, std::string key) : database_(std::move(database)), key_(std::move(key)) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.guards.insert(this);
}

EngineGuard::~EngineGuard() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Unregistered under the mutex so that a barrier walking the guards does not meet a destroyed
  // one.
  r.guards.erase(this);
  lease_.reset();
}

std::unique_ptr<EngineGuard> protect(const fs::path& database) {
  const fs::path resolved = target(database);
  std::unique_ptr<EngineGuard> guard(new EngineGuard(resolved, key_of(resolved)));
  // The constructor registers the guard before it is live; if open throws, the destructor
  // unregisters it.
  guard->open();
  return guard;
}

void EngineGuard::open() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (retired_) throw CatalogueBusy();
  if (marked_by_other(r, key_)) throw CatalogueBusy();
  // Locks the registry mutex again, which a recursive mutex allows. A guard disposed with
  // connections still out keeps its lease, so reopening does not take a second one.
  if (!lease_) lease_.emplace(hold_resolved(database_));
  live_ = true;
}

void EngineGuard::record(uint64_t token) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  connections_.insert(token);
}

void EngineGuard::finished(uint64_t token) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  connections_.erase(token);
  release_if_closed();
}

void EngineGuard::disposed() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  live_ = false;
  release_if_closed();
}

// Both conditions are needed: after a dispose with two connections out, the lease stays until the
// second finished call. Callers hold the mutex.
void EngineGuard::release_if_closed() {
  if (!live_ && connections_.empty() && lease_) lease_.reset();
}

bool EngineGuard::retired() const {
  std::lock_guard lock(registry().mutex);
  return retired_;
}
bool EngineGuard::live() const {
  std::lock_guard lock(registry().mutex);
  return live_;
}
bool EngineGuard::holds_lease() const {
  std::lock_guard lock(registry().mutex);
  return lease_.has_value();
}
size_t EngineGuard::connections() const {
  std::lock_guard lock(registry().mutex);
  return connections_.size();
}

// Barriers -----------------------------------------------------------------------------------

Barrier schema(Engine& engine) {
  Barrier barrier;
  barrier.activity_ = activity_resolved(engine.path(), true);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const std::string key = key_of(engine.path());
  for (EngineGuard* g : r.guards) {
    if (g->key_ != key) continue;
    // This includes the engine's own guard: its recorded connections must be finished too.
    if (!g->connections_.empty()) throw CatalogueBusy();
    if (g->live_ && g != &engine.guard()) throw CatalogueBusy();
  }
  return barrier;
}

Barrier maintenance(const std::optional<fs::path>& path, Engine* closing) {
  const fs::path resolved = target(path);
  const std::string key = key_of(resolved);
  Barrier barrier;
  barrier.activity_ = activity_resolved(resolved, true);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  EngineGuard* closing_guard = closing ? &closing->guard() : nullptr;
  if (closing_guard && closing_guard->key_ != key) throw CatalogueBusy();
  for (EngineGuard* g : r.guards) {
    if (g->key_ != key) continue;
    if (!g->connections_.empty()) throw CatalogueBusy();
    if (g->live_ && g != closing_guard) throw CatalogueBusy();
  }
  const auto me = std::this_thread::get_id();
  auto mark = r.marks.find(key);
  // A nested maintenance on the same thread leaves the mark for the outer barrier to erase;
  // otherwise the end of the inner one would let other threads in early.
  const bool nested = mark != r.marks.end() && mark->second == me;
  r.marks[key] = me;
  barrier.key_ = key;
  barrier.marks_ = !nested;
  if (closing) {
    // Comes after the checks, so a refused maintenance leaves the engine usable. The barrier's
    // activity still counts as an owner, so the lock file stays held although the engine gives up
    // its lease.
    closing->dispose();
    closing_guard->retired_ = true;
  }
  return barrier;
}

Barrier::~Barrier() {
  if (marks_) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.marks.erase(key_);
  }
  activity_.release();
}

}  // namespace corvane::db::ownership
