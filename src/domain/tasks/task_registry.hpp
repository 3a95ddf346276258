#pragma once
// Admission of tasks, value-only: every known task as a Snapshot, folding of duplicate
// submissions, the reasons a task cannot start (Block values), the queue order and the set of
// tasks whose claims are in force. No threads, storage or signals: one owner thread calls it,
// nothing inside is locked, and nothing here blocks.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/tasks/tasks.hpp"

namespace corvane::task_registry {

using tasks::Block;
using tasks::Changes;
using tasks::Progress;
using tasks::Snapshot;
using tasks::Spec;
using tasks::State;

// Block codes the registry produces. The runtime adds its own in front of them.
inline constexpr const char* BLOCK_SHUTDOWN = "shutdown";
inline constexpr const char* BLOCK_CAPACITY = "capacity";
inline constexpr const char* BLOCK_RESOURCE = "resource";
inline constexpr const char* BLOCK_AMBIGUOUS_STORAGE = "ambiguous_storage";
inline constexpr const char* BLOCK_RETRY_BACKOFF = "retry_backoff";
// Block codes of the runtime.
inline constexpr const char* BLOCK_POLICY_LOADING = "policy_loading";
inline constexpr const char* BLOCK_PREPARING = "preparing";
inline constexpr const char* BLOCK_PERSISTENCE_PENDING = "persistence_pending";
inline constexpr const char* BLOCK_PERSISTENCE_FAILED = "persistence_failed";
inline constexpr const char* BLOCK_EXTERNAL_OWNER = "external_owner";

// Capacity of the read lane; the long lane's is `limit`.
inline constexpr int64_t READ_LIMIT = 2;

class Registry {
 public:
  // Registers a queued task for `spec`, or returns the live task that has the same non-empty
  // deduplication key or operation id (fresh = false; nothing registered). After `close`
  // raises RuntimeError "Task admission has stopped".
  std::pair<Snapshot, bool> submit(const Spec& spec);

  // Why the task cannot start now: only "retry_backoff" while its retry time is in the
  // future, else `availability` of its spec; nothing for a task that is not queued.
  std::vector<Block> blockers(const std::string& task_id) const;
  // What would stop a task with this spec from starting now: "shutdown", "capacity", then
  // one "resource"/"ambiguous_storage" block per conflicting requested claim and holder, the
  // holders in ascending id order. Registers and takes nothing.
  std::vector<Block> availability(const Spec& spec) const;
  // The queued tasks in start order at one reference time (epoch microseconds, default now):
  // descending score priority + 10 for manual origin + age seconds / 30; ties by earlier
  // created_at, then registration.
  std::vector<Snapshot> ordered_queue(std::optional<int64_t> reference_us = std::nullopt) const;

  // Moves an unblocked task to running and holds its claims; ValueError "Task is blocked".
  Snapshot start(const std::string& task_id);
  // Applies the snapshot's transition (IllegalTransition when not allowed, nothing changed);
  // a terminal state releases the claims.
  Snapshot transition(const std::string& task_id, State state, const Changes& changes = {});
  // Accepts a progress report of a running or stopping task whose sequence rises; returns the
  // new snapshot (revision plus one), or nothing when the report is dropped.
  std::optional<Snapshot> progress(const Progress& report);

  // The runtime's own bookkeeping: register or replace a snapshot as it is (mirrored
  // external tasks, stored final states), and put claims in or out of force.
  void put(const Snapshot& snapshot);
  void hold(const std::string& task_id);
  void release(const std::string& task_id);

  // Lookups. `at` raises KeyError for an unknown id.
  const Snapshot* find(const std::string& task_id) const;
  const Snapshot& at(const std::string& task_id) const;
  // Every task in registration order, terminal ones included.
  std::vector<Snapshot> snapshots() const;
  const std::set<std::string>& held() const { return held_; }

  int64_t limit() const { return limit_; }
  void set_limit(int64_t limit) { limit_ = limit; }
  int64_t read_limit() const { return READ_LIMIT; }
  bool accepting() const { return accepting_; }
  // Closes admission for good (the runtime's shutdown).
  void close() { accepting_ = false; }

 private:
  Snapshot& entry(const std::string& task_id);

  std::vector<std::string> order_;
  std::map<std::string, Snapshot> tasks_;
  std::set<std::string> held_;
  int64_t limit_ = 2;
  bool accepting_ = true;
};

}  // namespace corvane::task_registry
