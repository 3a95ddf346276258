#pragma once
// Measured telemetry of a long backup operation: a fixed list of steps planned at the start, each
// with an amount done and planned (bytes, files or single steps) and the time it was the active
// step, plus the item in progress and the time since the start; from these a rate and an estimate
// of the time left. A `Recorder` belongs to one operation on one thread and keeps exact counters;
// it hands immutable `Activity` snapshots to a callback, which other threads may keep and read.
//
// Stored form (`serialise`): {"tasks": [{"key", "total", "unit", "done", "status", "seconds"}],
// "active", "name", "elapsed", "state", "planned": {key: amount}, "reused_bytes",
// "reuse_total"}; the snapshot's `stamp` is never stored.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace corvane::backup_activity {

// Units of a step.
inline constexpr std::string_view BYTES = "bytes";
inline constexpr std::string_view FILES = "files";
inline constexpr std::string_view STEP = "step";

// Statuses of a step; the states of an operation are "running" and the last three.
inline constexpr std::string_view PENDING = "pending";
inline constexpr std::string_view RUNNING = "running";
inline constexpr std::string_view COMPLETE = "complete";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view STOPPED = "stopped";
inline constexpr std::string_view SKIPPED = "skipped";

// The most steps a stored activity may have.
inline constexpr size_t MAX_TASKS = 64;
// Callbacks between forced ones come at most this often.
inline constexpr double EMIT_INTERVAL = 0.1;
// `remaining` waits for this much time and this much byte work before it guesses.
inline constexpr double ESTIMATE_AFTER_SECONDS = 3.0;
inline constexpr int64_t ESTIMATE_AFTER_BYTES = 1048576;

// The shared step keys, so one table of names serves every display.
inline constexpr std::string_view STEP_KEYS[] = {
    "inventory",        "source",           "existing",          "prepare",         "copy",
    "verify",           "catalogue",        "logs",              "finalize",        "recovery_source",
    "recovery_destination", "recovery_space", "recovery_copy",   "recovery_verify", "trash",
    "restore_trash",    "retention_review", "retention_trash",   "retention_finalize", "cleanup_review",
    "cleanup_verify",   "cleanup_delete",   "cleanup_finalize",  "scratch_scan",    "scratch_delete",
    "settle_review",    "settle_publish",   "test_copy",         "test_verify",     "test_fits",
    "test_catalogue",   "recovery_finalize"};

bool is_unit(std::string_view unit);
bool is_status(std::string_view status);
// "running", "complete", "failed" or "stopped".
bool is_state(std::string_view state);

// One measured step.
struct Task {
  std::string key;
  int64_t total = 0;
  std::string unit = std::string(BYTES);
  int64_t done = 0;
  std::string status = std::string(PENDING);
  double seconds = 0.0;
  bool operator==(const Task&) const = default;
};

// Amounts done and planned in the rate unit.
struct Work {
  int64_t done = 0;
  int64_t total = 0;
  bool operator==(const Work&) const = default;
};

// One snapshot of an operation.
struct Activity {
  std::vector<Task> tasks;
  std::string active;
  std::string name;
  double elapsed = 0.0;
  double stamp = 0.0;  // monotonic reading when taken; never stored
  std::string state = std::string(RUNNING);
  std::vector<std::pair<std::string, int64_t>> planned;  // in the order of the steps
  std::optional<int64_t> reused_bytes;
  std::optional<int64_t> reuse_total;

  // The step of `key`, or null.
  const Task* task(std::string_view key) const;
  // The amount `key` was planned with, or nothing.
  std::optional<int64_t> planned_of(std::string_view key) const;
  // "bytes" when a byte step has a non-zero total, else "files".
  std::string rate_unit() const;
  // Done and total of the steps in the rate unit (steps of unit "step" never count).
  Work work() const;
  // Work done per second once something is done and a second has passed.
  std::optional<double> rate() const;
  // Estimated seconds left: 0 when complete; nothing when failed or stopped, too early to tell,
  // or when the data work is over but a closing step is still open.
  std::optional<double> remaining() const;
  Json serialise() const;
  // Equal in everything but `stamp`.
  bool same(const Activity& other) const;
  bool operator==(const Activity&) const = default;
};

// Reads the stored form; any member of the wrong type or out of range raises ValueError (a
// boolean is no number). `stamp` is the reader's own monotonic reading; a finished record has
// no active step or item.
Activity read_activity(const Json& value);

using Callback = std::function<void(const Activity&)>;
// Sets a step's done amount within the item of a `chunk`.
using ChunkProgress = std::function<void(int64_t amount)>;

class Recorder {
 public:
  // Steps in display order, keys unique (ValueError otherwise); with `reuse_total` reuse is
  // measured from 0. Emits the first snapshot at once.
  explicit Recorder(std::vector<Task> tasks, Callback callback = nullptr,
                    std::optional<int64_t> reuse_total = std::nullopt);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // `key` becomes the running active step with `done` as its absolute amount and `name` as the
  // item; a given `total` re-plans it.
  void update(const std::string& key, int64_t done, const std::optional<std::string>& name = std::nullopt,
              std::optional<int64_t> total = std::nullopt);
  // Adds bytes accepted without copying; RuntimeError "reuse measurement was not configured"
  // without a reuse total.
  void reuse(int64_t size);
  // Makes `key` active at once and returns a function that sets its done amount to the amount
  // at this call plus what it is given. The function must not outlive the recorder.
  ChunkProgress chunk(const std::string& key, const std::optional<std::string>& name = std::nullopt);
  // Closes a step: a byte step takes its measured amount as total, other units are done in full.
  void complete(const std::string& key);
  // Plans `key` with `total` without making it active.
  void replan(const std::string& key, int64_t total);
  // Marks a step that has nothing to do as skipped.
  void skip(const std::string& key);
  Activity snapshot() const;
  // Hands a snapshot to the callback: forced ones always, others at most every EMIT_INTERVAL.
  // (Qt's `emit` keyword is an empty macro; a file that includes Qt and calls this must #undef it.)
#pragma push_macro("emit")
#undef emit
  void emit(bool force = false);
#pragma pop_macro("emit")
  // Closes the operation with "complete", "failed" or "stopped"; running steps take the state
  // (pending ones stay pending) unless it is "complete". May be called again with a worse state.
  Activity finish(const std::string& state);

 private:
  Task& step(const std::string& key);
  void account();

  std::vector<Task> tasks_;
  std::vector<std::pair<std::string, int64_t>> planned_;
  Callback callback_;
  std::optional<int64_t> reused_bytes_;
  std::optional<int64_t> reuse_total_;
  std::string active_;
  std::string name_;
  std::string state_ = std::string(RUNNING);
  double started_;
  double accounted_;
  std::optional<double> emitted_;
};

}  // namespace corvane::backup_activity
