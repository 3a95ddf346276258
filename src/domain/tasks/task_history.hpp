#pragma once
// The durable side of the task runtime: one `task_summary` row per task whose payload is the
// whole Snapshot as JSON (History), the owner lease by which a runtime proves it is alive, the
// task execution settings (the `app_setting` row "task_execution"), and the persistence
// worker, the one thread "task-history" that runs every bookkeeping job in order and retries a
// busy catalogue.

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/session.hpp"
#include "domain/tasks/tasks.hpp"
#include "platform/fs.hpp"
#include "util/json.hpp"

namespace corvane::task_history {

namespace fs = std::filesystem;
using tasks::Snapshot;

// The payload form of a snapshot: the fields in their fixed order, enumerations as their
// stored texts, absent values as null.
Json to_payload(const Snapshot& snapshot);
// Rebuilds a snapshot from its payload through the value constructors (a spec without a
// catalogue claim regains the shared one). A missing required key, an unknown key of the
// snapshot, spec or progress, a value of the wrong JSON type or outside an enumeration raises
// ValueError.
Snapshot decode(const Json& payload);

inline constexpr int64_t DEFAULT_HISTORY_LIMIT = 200;
inline constexpr const char* INTERRUPTED_ERROR = "Runtime owner exited; fresh submission required";

// The task summaries of one catalogue. Every call opens and closes its own session on the
// calling thread; the object holds nothing else and may be copied.
class History {
 public:
  explicit History(std::shared_ptr<db::Engine> engine);

  // Makes the row match the snapshot, then keeps at most `limit` terminal rows (oldest
  // finished go first; live rows stay). A row of another owner raises RuntimeError "Task
  // execution has a different owner"; a stored revision equal or newer makes this a no-op.
  void save(const Snapshot& snapshot, int64_t limit = DEFAULT_HISTORY_LIMIT) const;
  // Terminal snapshots, newest finished first. ValueError "Invalid history page" for an
  // offset below 0 or a limit outside 1 to 200.
  std::vector<Snapshot> recent(int64_t offset = 0, int64_t limit = 30) const;
  // Marks interrupted every live, non-external row whose owner's lease file exists and can be
  // locked (that owner has exited); returns how many. One activity, one transaction.
  int64_t reconcile() const;

  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  // The catalogue file, resolved and absolute.
  const fs::path& path() const { return path_; }

 private:
  std::shared_ptr<db::Engine> engine_;
  fs::path path_;
};

// A lease held by another live runtime (or by another holder in this process).
class OwnerBusy : public Error {
 public:
  explicit OwnerBusy(std::string token);
  std::string kind() const override { return "OwnerBusy"; }
  const std::string& token() const { return token_; }

 private:
  std::string token_;
};

// "<catalogue>.task-owners/<token>.lock".
fs::path owner_path(const fs::path& catalogue, const std::string& token);

// A runtime's proof of life: an exclusive, non-blocking lock on its lease file, held for the
// object's lifetime and dropped by the system when the process dies. The file is never
// deleted.
class OwnerLease {
 public:
  OwnerLease(OwnerLease&&) noexcept = default;
  OwnerLease& operator=(OwnerLease&&) noexcept = default;
  const fs::path& path() const { return lock_->path(); }

 private:
  friend OwnerLease owner_lease(const fs::path& catalogue, const std::string& token);
  explicit OwnerLease(std::unique_ptr<platform::FileLock> lock) : lock_(std::move(lock)) {}
  std::unique_ptr<platform::FileLock> lock_;
};
// Takes the lease of `token` (creating the folder and a file holding "0" when missing).
// ValueError "Invalid runtime owner token" for a token that is not 32 lowercase hexadecimal
// digits; OwnerBusy when it is held.
OwnerLease owner_lease(const fs::path& catalogue, const std::string& token);

// Task execution settings. Out-of-range values raise ValueError "Task concurrency must be an
// integer from one to four" or "Task history limit must be an integer from one to 10000".
struct Settings {
  int64_t max_parallel = 2;
  int64_t history_limit = DEFAULT_HISTORY_LIMIT;

  explicit Settings(int64_t max_parallel = 2, int64_t history_limit = DEFAULT_HISTORY_LIMIT);
  bool operator==(const Settings&) const = default;
  // From a stored object: missing fields take their defaults; booleans, fractions and
  // unknown fields are refused (ValueError).
  static Settings from_json(const Json& value);
  Json to_json() const;
};
inline constexpr const char* SETTINGS_KEY = "task_execution";
// The stored settings (defaults for a missing row or a null value). Neither commits.
Settings load(db::Session& session);
void save(db::Session& session, const Settings& settings);

// Identifies a job for its submitter; opaque to the worker. Enough for every key the runtime
// uses: ("queued", id, revision), ("settings", generation), ("values", key) …
struct JobKey {
  std::string purpose;
  std::optional<std::string> name;
  std::optional<int64_t> number;
  bool operator==(const JobKey&) const = default;
  auto operator<=>(const JobKey&) const = default;
  // For logs: "('queued', '<id>', 3)" style, empty parts left out.
  std::string text() const;
};

// The answer to one job: its value (empty `std::any` for none) or its error.
struct Delivery {
  JobKey key;
  std::any value;
  std::exception_ptr error;
  bool ok() const { return !error; }
  // The error's text, empty on success.
  std::string error_text() const;
};

// Whether an error, or one it wraps, is CatalogueBusy or SQLite's lock error.
bool is_busy(std::exception_ptr error);
// The wait before the attempt after `attempt` (0-based): min(0.05 · 2^attempt, 1) seconds.
double retry_wait(int attempt);
inline constexpr int ATTEMPTS = 8;

// The persistence worker: one thread "task-history" running jobs first in, first out. Each job
// runs under this runtime's owner lease (taken with the first job, kept until the thread
// ends) and inside `backup_activity` on the catalogue; a busy catalogue is retried up to 8
// attempts with `retry_wait` through clock::sleep_for_seconds. Callbacks run on the worker
// thread, in order: `delivered` once per job, `stopped` once when the thread ends; the owner
// forwards them to its own thread.
class Persistence {
 public:
  using Job = std::function<std::any()>;
  struct Callbacks {
    std::function<void(const Delivery&)> delivered;
    std::function<void()> stopped;
  };

  // Starts the thread at once.
  Persistence(History history, std::string owner, Callbacks callbacks);
  // Queues the end marker when not yet queued and joins the thread.
  ~Persistence();
  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;

  // Queues a job behind everything already queued. RuntimeError after `finish`.
  void enqueue(JobKey key, Job job);
  // Queues the end marker: jobs queued before it still run.
  void finish();
  // Whether the thread has ended (after `stopped`); `join` then returns at once.
  bool ended() const { return ended_.load(); }
  void join();

  const std::string& owner() const { return owner_; }

 private:
  struct Item {
    JobKey key;
    Job job;  // empty: the end marker
  };
  void run();
  Delivery attempt_all(const Item& item);

  History history_;
  std::string owner_;
  Callbacks callbacks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool finishing_ = false;
  std::optional<OwnerLease> lease_;  // worker thread only
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace corvane::task_history
