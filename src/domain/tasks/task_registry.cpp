/*
 * Keeps the tasks in a map by id, with a separate vector for registration order and a set of ids
 * whose claims are in force. A spec enters through `submit`, waits as a queued snapshot, is ranked
 * by `ordered_queue`, and leaves the queue through `start`, which asks `blockers` first. From
 * `start` until a terminal transition or `release`, the task counts against its lane and its
 * claims block conflicting specs. Ids in the vector and the set must also be in the map, because
 * they are looked up with a throwing `at`.
 */
#include "domain/tasks/task_registry.hpp"

#include <algorithm>

#include "util/time_text.hpp"

namespace corvane::task_registry {

using namespace tasks;
namespace {

// Empty keys and ids never match, so tasks without them are not folded together. An operation id
// must be present in both specs to be equal.
bool duplicates(const Spec& requested, const Spec& live) {
  if (!requested.deduplication_key.empty() && requested.deduplication_key == live.deduplication_key) return true;
  return requested.operation_id && !requested.operation_id->empty() && requested.operation_id == live.operation_id;
}

bool has_unidentified_storage(const Spec& spec) {
  return std::ranges::any_of(spec.claims,
                             [](const Claim& c) { return c.resource == Resource::STORAGE && c.key == ANY_VOLUME; });
}

}  // namespace

std::pair<Snapshot, bool> Registry::submit(const Spec& spec) {
  if (!accepting_) throw RuntimeError("Task admission has stopped");
  for (const auto& id : order_) {
    const Snapshot& task = tasks_.at(id);
    // Terminal tasks are passed over, so the same work can be submitted again once its earlier
    // task has ended.
    if (!task.terminal() && duplicates(spec, task.spec)) return {task, false};
  }
  Snapshot fresh{.id = new_token(), .spec = spec};
  put(fresh);
  return {fresh, true};
}

std::vector<Block> Registry::blockers(const std::string& task_id) const {
  const Snapshot& task = at(task_id);
  if (task.state != State::QUEUED) return {};
  // The backoff hides other reasons: until the retry time is reached, capacity and claims are not
  // examined.
  if (task.retry_at && *task.retry_at > now()) return {Block{BLOCK_RETRY_BACKOFF, std::nullopt, std::nullopt}};
  return availability(task.spec);
}

std::vector<Block> Registry::availability(const Spec& spec) const {
  std::vector<Block> blocks;
  if (!accepting_) blocks.push_back(Block{BLOCK_SHUTDOWN, std::nullopt, std::nullopt});
  const int64_t capacity = spec.lane == Lane::READ ? READ_LIMIT : limit_;
  // Capacity counts held tasks of the same lane, not tasks in the running state. With a limit of 2
  // and two held tasks in the lane, 2 >= 2 blocks a third.
  const auto in_lane =
      std::ranges::count_if(held_, [&](const std::string& id) { return tasks_.at(id).spec.lane == spec.lane; });
  if (in_lane >= capacity) blocks.push_back(Block{BLOCK_CAPACITY, std::nullopt, std::nullopt});
  for (const auto& holder_id : held_) {  // a std::set: ascending id order
    const Spec& holder = tasks_.at(holder_id).spec;
    for (const Claim& claim : spec.claims) {
      const bool hit = std::ranges::any_of(holder.claims, [&](const Claim& other) { return conflicts(claim, other); });
      if (!hit) continue;
      // The storage conflict is ambiguous when either side claims ANY_VOLUME, whether in this
      // claim or in any claim of the holder.
      const bool ambiguous =
          claim.resource == Resource::STORAGE && (claim.key == ANY_VOLUME || has_unidentified_storage(holder));
      blocks.push_back(Block{ambiguous ? BLOCK_AMBIGUOUS_STORAGE : BLOCK_RESOURCE, holder_id, claim});
    }
  }
  return blocks;
}

std::vector<Snapshot> Registry::ordered_queue(std::optional<int64_t> reference_us) const {
  const int64_t reference = reference_us.value_or(clock::now_us());
  struct Entry {
    double score;
    const Snapshot* task;
  };
  std::vector<Entry> queue;
  for (const auto& id : order_) {
    const Snapshot& task = tasks_.at(id);
    if (task.state != State::QUEUED) continue;
    double age = 0;
    // A creation time that does not parse, or lies after the reference, counts as age zero.
    if (const auto created = parse_iso(task.created_at)) {
      age = std::max(0.0, static_cast<double>(reference - created->epoch_us) / 1e6);
    }
    // Age outweighs origin in the end, since 10 points equal 300 seconds of waiting. At equal
    // priority 0, a scheduled task aged 360 seconds scores 12 and goes before a manual one aged 30
    // seconds, which scores 11.
    const double score =
        static_cast<double>(task.spec.priority) + (task.spec.origin == Origin::MANUAL ? 10.0 : 0.0) + age / 30.0;
    queue.push_back(Entry{score, &task});
  }
  // Stable: equal score and equal created_at keep registration order.
  std::ranges::stable_sort(queue, [](const Entry& a, const Entry& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.task->created_at < b.task->created_at;
  });
  std::vector<Snapshot> out;
  out.reserve(queue.size());
  for (const auto& e : queue) out.push_back(*e.task);
  return out;
}

Snapshot Registry::start(const std::string& task_id) {
  // A task that is not queued has no blockers and passes this check, so whether it may run is left
  // to `transition`. The claims are held only after that succeeds.
  if (!blockers(task_id).empty()) throw ValueError("Task is blocked");
  Snapshot running = transition(task_id, State::RUNNING);
  held_.insert(task_id);
  return running;
}

Snapshot Registry::transition(const std::string& task_id, State state, const Changes& changes) {
  Snapshot& task = entry(task_id);
  // The new snapshot is computed before the entry is assigned, so an exception leaves the stored
  // task and its claims as they were.
  Snapshot next = task.transition(state, changes);
  task = next;
  if (next.terminal()) held_.erase(task_id);
  return next;
}

std::optional<Snapshot> Registry::progress(const Progress& report) {
  auto it = tasks_.find(report.task_id);
  if (it == tasks_.end()) return std::nullopt;
  Snapshot& task = it->second;
  if (task.state != State::RUNNING && task.state != State::STOPPING) return std::nullopt;
  // Sequences must rise strictly: after 5, another 5 or a 4 is dropped. The first report is taken
  // with any sequence.
  if (task.progress && task.progress->sequence >= report.sequence) return std::nullopt;
  task.progress = report;
  task.revision += 1;
  return task;
}

void Registry::put(const Snapshot& snapshot) {
  auto [it, inserted] = tasks_.insert_or_assign(snapshot.id, snapshot);
  // A replaced snapshot keeps its place in the order. `held_` is not touched here, even when the
  // new snapshot is terminal.
  if (inserted) order_.push_back(snapshot.id);
}

void Registry::hold(const std::string& task_id) {
  // Called only for its KeyError, which keeps unknown ids out of `held_`.
  entry(task_id);
  held_.insert(task_id);
}

void Registry::release(const std::string& task_id) { held_.erase(task_id); }

const Snapshot* Registry::find(const std::string& task_id) const {
  auto it = tasks_.find(task_id);
  return it == tasks_.end() ? nullptr : &it->second;
}

const Snapshot& Registry::at(const std::string& task_id) const {
  if (const Snapshot* task = find(task_id)) return *task;
  throw KeyError("Unknown task: " + task_id);
}

Snapshot& Registry::entry(const std::string& task_id) { return const_cast<Snapshot&>(at(task_id)); }

std::vector<Snapshot> Registry::snapshots() const {
  std::vector<Snapshot> out;
  out.reserve(order_.size());
  for (const auto& id : order_) out.push_back(tasks_.at(id));
  return out;
}

}  // namespace corvane::task_registry
