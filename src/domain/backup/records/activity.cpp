/*
 * Measures a running operation step by step and moves the result between memory and its stored
 * JSON. The recorder changes its steps through calls keyed by step, charges the time between calls
 * to the active step, and passes copies of its state to the callback. Rate and remaining time are
 * worked out from such a copy alone, so they also work on a record read back from storage. Reading
 * checks types and ranges before an activity is returned. Creating the recorder starts the clock,
 * and `finish` sets the final state.
 */
#include "domain/backup/records/activity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_activity {
namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// A stored amount: a non-negative integer that fits (a float or a boolean is none).
std::optional<int64_t> amount_of(const Json& value) {
  // Unsigned values come first because `is_number_integer` is true for them too, and reading
  // 9223372036854775808 as int64_t would not keep its value. Here it gives nothing instead.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number < 0) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

int64_t required_amount(const Json& value, const char* what) {
  const auto amount = amount_of(value);
  if (!amount) throw ValueError(std::string("the activity's ") + what + " is not a non-negative integer");
  return *amount;
}

// Seconds: a finite number of at least 0.
double seconds_of(const Json& value, const char* what) {
  if (!value.is_number()) throw ValueError(std::string("the activity's ") + what + " is not a number");
  const double seconds = value.get<double>();
  if (!std::isfinite(seconds) || seconds < 0) throw ValueError(std::string("the activity's ") + what + " is out of range");
  return seconds;
}

// The fallback stands in for an absent member only; a member that is present but null raises like
// any other non-text.
std::string text_of_member(const Json& object, const char* key, std::string fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_string()) throw ValueError(std::string("the activity's ") + key + " is not text");
  return it->get<std::string>();
}

std::optional<int64_t> optional_amount(const Json& object, const char* key) {
  const auto it = object.find(key);
  // Null reads the same as absent because `serialise` writes null for an amount that was not
  // measured. A stored 0 stays 0.
  if (it == object.end() || it->is_null()) return std::nullopt;
  return required_amount(*it, key);
}

// Builds a step from its stored object. Key and total are required and an unknown member raises,
// while absent optional members take the defaults of a freshly planned step.
Task read_task(const Json& value) {
  if (!value.is_object()) throw ValueError("an activity step is not an object");
  for (const auto& [key, member] : value.items()) {
    if (!one_of(key, {"key", "total", "unit", "done", "status", "seconds"})) {
      throw ValueError("an activity step has the unknown member " + key);
    }
  }
  if (!value.contains("key") || !value.contains("total")) throw ValueError("an activity step has no key or total");
  Task task;
  task.key = text_of_member(value, "key", "");
  task.total = required_amount(value.at("total"), "step total");
  if (const auto done = value.find("done"); done != value.end()) task.done = required_amount(*done, "step amount");
  // An absent amount is 0 here, so the check holds for it as well. It keeps the rule done <= total
  // that the recorder's own steps follow.
  if (task.done > task.total) throw ValueError("an activity step has done more than its total");
  task.unit = text_of_member(value, "unit", std::string(BYTES));
  if (!is_unit(task.unit)) throw ValueError("an activity step has an unknown unit");
  task.status = text_of_member(value, "status", std::string(PENDING));
  if (!is_status(task.status)) throw ValueError("an activity step has an unknown status");
  if (const auto seconds = value.find("seconds"); seconds != value.end()) task.seconds = seconds_of(*seconds, "step seconds");
  return task;
}

}  // namespace

bool is_unit(std::string_view unit) { return one_of(unit, {BYTES, FILES, STEP}); }
bool is_status(std::string_view status) { return one_of(status, {PENDING, RUNNING, COMPLETE, FAILED, STOPPED, SKIPPED}); }
bool is_state(std::string_view state) { return one_of(state, {RUNNING, COMPLETE, FAILED, STOPPED}); }

// ---- Activity ----

const Task* Activity::task(std::string_view key) const {
  for (const Task& task : tasks) {
    if (task.key == key) return &task;
  }
  return nullptr;
}

std::optional<int64_t> Activity::planned_of(std::string_view key) const {
  for (const auto& [name, amount] : planned) {
    if (name == key) return amount;
  }
  return std::nullopt;
}

// One byte step with a non-zero total decides for the whole operation. A plan of a byte step with
// total 0 and a file step with total 12 is measured in files.
std::string Activity::rate_unit() const {
  for (const Task& task : tasks) {
    if (task.unit == BYTES && task.total != 0) return std::string(BYTES);
  }
  return std::string(FILES);
}

Work Activity::work() const {
  const std::string unit = rate_unit();
  Work work;
  for (const Task& task : tasks) {
    // Bytes and files are not added together: with 300 of 1000 bytes and 5 of 10 files, the result
    // is 300 of 1000.
    if (task.unit != unit) continue;
    work.done += task.done;
    work.total += task.total;
  }
  return work;
}

std::optional<double> Activity::rate() const {
  const Work measured = work();
  // The time is that of the whole operation, not of the steps counted, so this is an average since
  // the start. The one-second floor also keeps the division away from zero.
  if (measured.done <= 0 || elapsed < 1.0) return std::nullopt;
  return static_cast<double>(measured.done) / elapsed;
}

std::optional<double> Activity::remaining() const {
  if (state != RUNNING) return state == COMPLETE ? std::optional<double>(0.0) : std::nullopt;
  const Work measured = work();
  // File work needs one finished file before an estimate, byte work the larger threshold.
  const int64_t least = rate_unit() == BYTES ? ESTIMATE_AFTER_BYTES : 1;
  const std::optional<double> per_second = rate();
  if (elapsed < ESTIMATE_AFTER_SECONDS || measured.done < least || !per_second) return std::nullopt;
  // With the measured work done, the division below would give 0 and announce the end while a
  // closing step is still open. It is reached only when the steps are all complete or skipped.
  if (measured.done >= measured.total) {
    for (const Task& task : tasks) {
      if (task.status != COMPLETE && task.status != SKIPPED) return std::nullopt;
    }
  }
  // For example, 6000000 of 9000000 bytes after 4 seconds is 1500000 per second, which leaves 2
  // seconds.
  return std::max(0.0, static_cast<double>(measured.total - measured.done) / *per_second);
}

Json Activity::serialise() const {
  Json steps = Json::array();
  for (const Task& task : tasks) {
    steps.push_back(Json{{"key", task.key},     {"total", task.total},   {"unit", task.unit},
                         {"done", task.done},   {"status", task.status}, {"seconds", task.seconds}});
  }
  Json amounts = Json::object();
  for (const auto& [key, amount] : planned) amounts[key] = amount;
  return Json{{"tasks", std::move(steps)},
              {"active", active},
              {"name", name},
              {"elapsed", elapsed},
              {"state", state},
              {"planned", std::move(amounts)},
              {"reused_bytes", reused_bytes ? Json(*reused_bytes) : Json(nullptr)},
              {"reuse_total", reuse_total ? Json(*reuse_total) : Json(nullptr)}};
}

bool Activity::same(const Activity& other) const {
  // Comparing a copy with the stamp made equal lets the defaulted comparison cover the other
  // fields, including ones added to the struct later.
  Activity copy = other;
  copy.stamp = stamp;
  return copy == *this;
}

Activity read_activity(const Json& value) {
  if (!value.is_object()) throw ValueError("the activity is not an object");
  Activity activity;
  const auto tasks = value.find("tasks");
  if (tasks == value.end() || !tasks->is_array()) throw ValueError("the activity has no list of steps");
  // Checked before the steps are parsed, so an oversized list costs no parsing of its entries.
  if (tasks->size() > MAX_TASKS) throw ValueError("the activity has too many steps");
  for (const Json& task : *tasks) activity.tasks.push_back(read_task(task));
  activity.state = text_of_member(value, "state", "");
  // A missing state arrives here as empty text and is refused, which makes the member required.
  if (!is_state(activity.state)) throw ValueError("the activity has an unknown state");
  const auto elapsed = value.find("elapsed");
  if (elapsed == value.end()) throw ValueError("the activity has no elapsed time");
  activity.elapsed = seconds_of(*elapsed, "elapsed time");
  activity.active = text_of_member(value, "active", "");
  activity.name = text_of_member(value, "name", "");
  // Matches what `finish` leaves behind, whatever the stored record says about an active step or
  // item.
  if (activity.state != RUNNING) {
    activity.active.clear();
    activity.name.clear();
  }
  if (const auto planned = value.find("planned"); planned != value.end()) {
    if (!planned->is_object()) throw ValueError("the activity's planned amounts are not an object");
    for (const auto& [key, amount] : planned->items()) activity.planned.emplace_back(key, required_amount(amount, "planned amount"));
  }
  activity.reused_bytes = optional_amount(value, "reused_bytes");
  activity.reuse_total = optional_amount(value, "reuse_total");
  activity.stamp = clock::monotonic_seconds();
  return activity;
}

// ---- Recorder ----

Recorder::Recorder(std::vector<Task> tasks, Callback callback, std::optional<int64_t> reuse_total)
    : tasks_(std::move(tasks)), callback_(std::move(callback)), reuse_total_(reuse_total) {
  std::set<std::string> keys;
  // Keys must be unique because `step` returns the first match, so a second step with the same key
  // could not be reached.
  for (const Task& task : tasks_) {
    if (!keys.insert(task.key).second) throw ValueError("activity step " + task.key + " is planned twice");
    if (!is_unit(task.unit) || !is_status(task.status) || task.total < 0 || task.done < 0 || task.done > task.total) {
      throw ValueError("activity step " + task.key + " is not a valid step");
    }
    // The plan is kept apart from the step's total, which later follows the measured amount.
    planned_.emplace_back(task.key, task.total);
  }
  // Having a value here is what tells `reuse` that measuring was asked for.
  if (reuse_total_) reused_bytes_ = 0;
  started_ = clock::monotonic_seconds();
  accounted_ = started_;
  // Comes last because the snapshot reads the clock fields set just above.
  emit(true);
}

// Finds the step to change. The list does not grow after construction, so the reference stays
// valid through the caller. The methods taking a key look it up before changing anything, so an
// unknown key raises with the record untouched.
Task& Recorder::step(const std::string& key) {
  for (Task& task : tasks_) {
    if (task.key == key) return task;
  }
  throw KeyError("unknown activity step " + key);
}

// Charges the time since the last call to the active step, so it has to run before `active_`
// changes. If a step was last accounted at 10.0 and another takes over at 12.5, the first gains
// 2.5 seconds. With no active step the mark still moves, and the next step is not charged for the
// gap.
void Recorder::account() {
  const double now = clock::monotonic_seconds();
  if (!active_.empty()) step(active_).seconds += std::max(0.0, now - accounted_);
  accounted_ = now;
}

void Recorder::update(const std::string& key, int64_t done, const std::optional<std::string>& name,
                      std::optional<int64_t> total) {
  Task& task = step(key);
  if (done < 0 || (total && *total < 0)) throw ValueError("activity amounts cannot be negative");
  account();
  // Compared before `active_` is overwritten; a change of step is emitted at once, while progress
  // within a step is subject to the interval.
  const bool switched = key != active_;
  active_ = key;
  name_ = name.value_or("");
  if (total) {
    for (auto& [planned_key, amount] : planned_) {
      if (planned_key == key) amount = *total;
    }
  }
  task.done = done;
  task.status = std::string(RUNNING);
  // The total gives way when the work exceeds it: 120 done against a given total of 100 makes the
  // total 120, while the plan keeps 100.
  task.total = std::max(done, total.value_or(task.total));
  emit(switched);
}

void Recorder::reuse(int64_t size) {
  if (!reused_bytes_) throw RuntimeError("reuse measurement was not configured");
  *reused_bytes_ += size;
  emit(true);
}

ChunkProgress Recorder::chunk(const std::string& key, const std::optional<std::string>& name) {
  const int64_t base = step(key).done;
  update(key, base, name);
  // The base is fixed when the item starts, so amounts are absolute within the item and not added
  // up: from a base of 500, reports of 100 and then 250 set 600 and then 750. Key and name are
  // captured by value because the function outlives this call's arguments.
  return [this, key, name, base](int64_t amount) { update(key, base + amount, name); };
}

void Recorder::complete(const std::string& key) {
  Task& task = step(key);
  account();
  // A byte step planned at 1000 that measured 940 closes as 940 of 940; a file step at 7 of 10
  // closes as 10 of 10. The plan is not touched, so planned and actual amounts can still be
  // compared.
  if (task.unit == BYTES) {
    task.total = task.done;
  } else {
    task.done = task.total;
  }
  task.status = std::string(COMPLETE);
  if (active_ == key) active_.clear();
  emit(true);
}

void Recorder::replan(const std::string& key, int64_t total) {
  Task& task = step(key);
  if (total < 0) throw ValueError("activity amounts cannot be negative");
  for (auto& [planned_key, amount] : planned_) {
    if (planned_key == key) amount = total;
  }
  // A new plan below the amount already done cannot push the total under it.
  task.total = std::max(task.done, total);
  emit(false);
}

void Recorder::skip(const std::string& key) {
  Task& task = step(key);
  // Time up to now goes to the step that was active, which need not be the one being skipped.
  account();
  task.status = std::string(SKIPPED);
  if (active_ == key) active_.clear();
  emit(true);
}

Activity Recorder::snapshot() const {
  const double now = clock::monotonic_seconds();
  Activity activity;
  activity.tasks = tasks_;
  // The active step's time since the last accounting is added to the copy only, so taking a
  // snapshot changes nothing in the recorder and the same seconds are not charged twice.
  if (!active_.empty()) {
    for (Task& task : activity.tasks) {
      if (task.key == active_) task.seconds += std::max(0.0, now - accounted_);
    }
  }
  activity.active = active_;
  activity.name = name_;
  activity.elapsed = std::max(0.0, now - started_);
  activity.stamp = now;
  activity.state = state_;
  activity.planned = planned_;
  activity.reused_bytes = reused_bytes_;
  activity.reuse_total = reuse_total_;
  return activity;
}

void Recorder::emit(bool force) {
  if (!callback_) return;
  const double now = clock::monotonic_seconds();
  // An unforced call inside the interval is dropped, not queued; a later snapshot carries its
  // change. Forced ones restart the interval too: after one at 5.00, a call at 5.05 is dropped and
  // one at 5.12 goes through.
  if (!force && emitted_ && now - *emitted_ < EMIT_INTERVAL) return;
  emitted_ = now;
  callback_(snapshot());
}

Activity Recorder::finish(const std::string& state) {
  if (state != COMPLETE && state != FAILED && state != STOPPED) throw ValueError("unknown final activity state " + state);
  // Runs while the active step is still known, so its last seconds are counted before it is
  // cleared.
  account();
  if (state != COMPLETE) {
    for (Task& task : tasks_) {
      // On a second call, steps that already took an earlier final state are no longer running and
      // keep it; the operation's own state is replaced.
      if (task.status == RUNNING) task.status = state;
    }
  }
  // A finished record names no item, so its stored form reads back the same.
  active_.clear();
  name_.clear();
  state_ = state;
  emit(true);
  return snapshot();
}

}  // namespace corvane::backup_activity
