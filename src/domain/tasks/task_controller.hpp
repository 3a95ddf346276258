#pragma once
// The application's one task runtime. It admits tasks into its registry, stores every state
// change through the persistence worker "task-history" before it takes effect (a task starts
// only once its queued and running states are stored; its terminal state shows only once
// stored, the task meanwhile finishing with its claims held), runs them through their
// adapters, serves pages with three short catalogue lanes, loads settings, history pages and
// reports, mirrors the scheduled dispatcher's tasks and drains at shutdown.
//
// Thread: every member belongs to the GUI thread (the thread that made the runtime); calls
// from other threads are programming errors. Worker threads (persistence, at most two
// preparations, at most two catalogue reads, one per running task) answer only through queued
// calls handled here, in order; every signal is emitted on the GUI thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_history.hpp"
#include "domain/tasks/task_registry.hpp"
#include "domain/tasks/tasks.hpp"

class QEventLoop;
class QThread;

namespace corvane::db {
class Engine;
}

namespace corvane::task_controller {

using task_adapters::Cancelled;
using task_adapters::Context;
using task_adapters::ExecutionAdapter;
using task_adapters::Outcome;
using task_adapters::StopEvent;
using task_history::JobKey;
using task_history::Settings;
using task_registry::Registry;
using tasks::Block;
using tasks::Progress;
using tasks::Snapshot;
using tasks::Spec;

// Works out a task's spec (typically its claims) on a preparation thread; nothing means it
// could not ("Preparation must return a value-only Spec"). Value-only: captures plain values.
using Preparation = std::function<std::optional<Spec>(const StopEvent& stop)>;
// Makes a fresh, unowned adapter for the same work after a deferral.
using AdapterFactory = std::function<ExecutionAdapter*()>;
// A short catalogue job: value-only, opens and closes its own session on the thread that runs
// it, returns a plain value (empty for none).
using ValuesFunction = std::function<std::any()>;
// Loads the report of a backup or recovery run ("backup-run" / "recovery-run", 32-digit id)
// on the persistence worker. Installed by the backup engine.
using ReportLoader =
    std::function<std::any(const std::string& kind, const std::string& id, const std::shared_ptr<db::Engine>& engine)>;

// Where the exit path stands after `drain`.
enum class DrainState {
  CLOSED,   // every task stored terminal, every job answered, `shutdown_finished` emitted
  STALLED,  // nothing runs or is in flight; only failed writes keep it open: retry or abandon
  BUSY,     // the time ran out while executions, preparations, reads or jobs still run
};
struct DrainStatus {
  DrainState state = DrainState::BUSY;
  std::vector<std::string> errors;     // `persistence_errors` at that moment
  std::vector<std::string> executing;  // local tasks whose execution has not ended
};

class TaskController : public QObject {
  Q_OBJECT
 public:
  // Draws the owner token, starts the 1000 ms pump and the persistence worker, and queues the
  // start-up bookkeeping (reconcile, then the stored settings) as its first job.
  explicit TaskController(std::shared_ptr<db::Engine> engine, QObject* parent = nullptr);
  // A last resort: stops what can stop and waits for every thread. Drain first.
  ~TaskController() override;

  // Attributes.
  const std::string& owner() const { return owner_; }
  // Read-only: look tasks up, never change them.
  const Registry& registry() const { return registry_; }
  const Settings& settings() const { return settings_; }
  const task_history::History& history() const { return history_; }
  const std::shared_ptr<db::Engine>& engine() const { return engine_; }
  // The drain after shutdown has completed.
  bool closed() const { return closed_; }

  // Questions; they never block.
  std::vector<Snapshot> snapshots() const { return registry_.snapshots(); }
  bool is_ready() const { return ready_; }
  bool accepting() const { return registry_.accepting(); }
  bool settings_pending() const;
  // Texts of the failed jobs awaiting `retry_persistence`, in the order they failed.
  std::vector<std::string> persistence_errors() const;
  // Why a task waits: runtime reasons ("external_owner"; "preparing", "policy_loading",
  // "persistence_failed" or "persistence_pending") followed by the registry's blockers.
  std::vector<Block> waiting_reasons(const std::string& task_id) const;
  // "policy_loading" while not ready, then the registry's availability for it.
  std::vector<Block> availability(const Spec& spec) const;

  // Admits a task and returns its id (the live duplicate's id when that Spec duplicates one;
  // the new adapter is then deleted unstarted). The runtime adopts the adapter; on any refusal
  // after the adapter check it deletes it. ValueError "Adapter must be unowned and belong to
  // the GUI thread" (the adapter is left alone), ValueError "Local execution requires this
  // runtime's ownership", RuntimeError "Task admission has stopped".
  std::string submit(const Spec& spec, ExecutionAdapter* adapter, Preparation preparation = {},
                     AdapterFactory retry_factory = {});
  // Cancels a queued task at once, asks a running cancellable one to stop, or asks the
  // dispatcher to stop a mirrored one; whether anything was set in motion.
  bool cancel(const std::string& task_id);
  // Queues every failed job again, in the order they failed.
  void retry_persistence();
  // Starts every durable, unblocked queued task in queue order (also runs every second).
  void pump();

  // Service lanes. `read_values` and `write_values` run in order with the bookkeeping on the
  // persistence worker (busy retries included); `read_catalogue_values` runs at most two
  // read-only functions in parallel. Answers arrive as `values_loaded`. All ignored while
  // closing, and while the same key is pending (a queued catalogue read is replaced instead).
  void read_values(const std::string& key, ValuesFunction function);
  void write_values(const std::string& key, ValuesFunction function);
  void read_catalogue_values(const std::string& key, ValuesFunction function);
  // Mirrors a task of the scheduled dispatcher (external, newer revision, no local adapter).
  void observe(const Snapshot& snapshot);
  // RuntimeError "Runtime is closing" after shutdown.
  void update_settings(const Settings& settings);
  void load_history(int64_t generation, int64_t offset = 0, int64_t limit = 30);
  // Nothing while closing. ValueError "Unsupported task report reference" for a reference that
  // names no backup or recovery run; RuntimeError "Backup and recovery reports are not available
  // in this version" while no report loader is installed.
  void load_report(int64_t request, const std::optional<std::string>& reference);
  // Process-wide; the backup engine installs its loaders here.
  static void set_report_loader(ReportLoader loader);

  // Stops admission, cancels what can stop and begins the drain. Once; later calls do nothing.
  void shutdown();
  // The exit path's bounded wait: `shutdown`, then a local event loop until the runtime has
  // closed, or has stalled on failed writes, or `timeout_ms` has passed. It drops nothing:
  // on STALLED the caller retries (`retry_persistence`, then `drain` again) or quits
  // (`abandon`); on BUSY it may wait again.
  DrainStatus drain(int timeout_ms);
  DrainStatus drain_status() const;
  // The "quit anyway" answer while closing: gives up every failed write and every write that
  // fails from now on, and every local task that is not executing, logging each as an error.
  // Tasks whose final state was thereby never stored stay live in the catalogue and are marked
  // interrupted by the next runtime's reconcile. Executions that still run are waited for.
  void abandon();

 signals:
  void changed(const corvane::tasks::Snapshot& snapshot);
  void progress(const corvane::tasks::Progress& report);
  void persistence_failed(const std::string& task_id, const std::string& error);
  void persistence_changed();
  void ready();
  void policy_changed(const corvane::task_history::Settings& settings);
  void admission_changed();
  void value(const std::string& task_id, const std::any& value);
  void external_stop_requested(const std::string& task_id);
  void shutdown_finished();
  void history_loaded(int64_t generation, const std::vector<corvane::tasks::Snapshot>& snapshots);
  void report_loaded(int64_t request, const std::any& report, const std::string& error);
  void values_loaded(const std::string& key, const std::any& value, const std::string& error);

 private:
  struct Worker;  // a preparation or catalogue read on a thread of its own

  void assert_gui_thread() const;
  void queue_job(const JobKey& key, task_history::Persistence::Job job);
  void queue_write(const char* purpose, const Snapshot& snapshot);
  void on_delivered(const task_history::Delivery& delivery);
  void on_stored(const task_history::Delivery& delivery);
  void on_failed(const task_history::Delivery& delivery);
  void on_persistence_stopped();
  bool task_write_pending(const std::string& task_id, const char* purpose) const;
  bool task_write_failed(const std::string& task_id) const;
  void drop_error(const JobKey& key);

  void adopt(const std::string& task_id, ExecutionAdapter* adapter);
  bool is_current(const std::string& task_id, const ExecutionAdapter* adapter) const;
  void start_stored(const std::string& task_id);
  void on_progress(const ExecutionAdapter* adapter, const Progress& report);
  void on_value(const ExecutionAdapter* adapter, const std::string& task_id, const std::any& value);
  void on_outcome(const ExecutionAdapter* adapter, const std::string& task_id, Outcome outcome);
  void on_joined(const ExecutionAdapter* adapter, const std::string& task_id);
  void final_stored(const JobKey& key);
  void end_queued(const std::string& task_id, tasks::Result result);
  void forget_adapter(const std::string& task_id);

  void start_preparations();
  bool preparing(const std::string& task_id) const;
  void collect_preparations();
  void prepared(const std::string& task_id, Worker& worker);
  void start_reads();
  void collect_reads();
  void test_drain();
  bool stalled() const;

  std::shared_ptr<db::Engine> engine_;
  std::string owner_;
  Registry registry_;
  Settings settings_;
  task_history::History history_;
  QTimer pump_timer_;

  bool ready_ = false;
  bool closing_ = false;
  bool persistence_stopping_ = false;
  bool closed_ = false;
  bool abandoning_ = false;
  QEventLoop* drain_loop_ = nullptr;  // the loop of a running `drain`

  std::map<std::string, ExecutionAdapter*> adapters_;
  std::set<std::string> started_;
  std::map<JobKey, task_history::Persistence::Job> pending_;
  std::vector<std::pair<JobKey, std::string>> errors_;
  std::set<std::string> durable_;
  std::set<std::string> joined_;
  std::map<std::string, Outcome> outcomes_;
  std::map<std::string, double> progress_written_;
  std::map<std::string, Snapshot> awaiting_;

  std::map<std::string, std::unique_ptr<Worker>> preparations_;
  std::vector<std::pair<std::string, Preparation>> preparation_queue_;
  std::set<std::string> preparing_stored_;
  std::map<std::string, AdapterFactory> retry_factories_;
  std::map<std::string, Preparation> repeat_preparations_;

  std::optional<int64_t> history_generation_;
  int64_t settings_generation_ = 0;
  std::map<std::string, std::unique_ptr<Worker>> reads_;
  std::vector<std::pair<std::string, ValuesFunction>> read_queue_;

  // Declared last: destroyed (and joined) first, while everything its answers touch exists.
  std::unique_ptr<task_history::Persistence> persistence_;
};

// The application's one runtime for `engine`, kept by the application object: a new one when
// none is kept or the kept one has closed. RuntimeError "Drain task runtime before switching
// catalogues" while the kept runtime is open on another engine. Application thread only.
TaskController* application_tasks(const std::shared_ptr<db::Engine>& engine);

}  // namespace corvane::task_controller

Q_DECLARE_METATYPE(corvane::tasks::Snapshot)
Q_DECLARE_METATYPE(corvane::task_history::Settings)
