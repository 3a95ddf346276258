/*
 * Runs scheduled backup, check and recovery test work in passes: run_due takes the dispatcher
 * lock, settles schedule rows still marked running, collects the due items and runs them one after
 * another. Each item passes through a transaction that re-checks it and marks it running, the work
 * itself outside that transaction, and a second transaction that stores the outcome and next due
 * time. The schedule row is the shared state: its revision guards against stale items, and
 * cancel_requested carries a stop to the watching thread. The other entry points edit the same
 * rows, to queue launch checks, accept a manual check or cancel work.
 */
#include "domain/backup/schedule/dispatch.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/backup/schedule/notifications.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/tasks/task_history.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_dispatch {

namespace fs = std::filesystem;

namespace {

using tasks::Snapshot;
using tasks::State;

constexpr int64_t DAY_US = int64_t(86400) * 1000000;
const char* const PREVIEW_JOURNAL_KIND = "scheduled-backup-preview";

// Missing text and text that does not parse both give nothing, so callers treat an unreadable time
// like one that was never set.
std::optional<int64_t> instant(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto parsed = parse_iso(*text);
  if (!parsed) return std::nullopt;
  return parsed->epoch_us;
}

// The bound is inclusive: a time equal to `at` counts as reached. A missing or unreadable time is
// never reached.
bool reached(const std::optional<std::string>& text, int64_t at) {
  const auto when = instant(text);
  return when && *when <= at;
}

std::optional<db::BackupSchedule> record_of(db::Session& db, const std::string& job_id) {
  return db::get<db::BackupSchedule>(db, db::Params{job_id});
}

// A job that jobs() does not list counts as absent here, and run_item then drops its item.
std::optional<backup_jobs::Job> active_job(db::Session& db, const std::string& job_id) {
  for (auto& job : backup_jobs::jobs(db)) {
    if (job.id == job_id) return std::move(job);
  }
  return std::nullopt;
}

// Sorted by request time because run_item takes the operation id from the first entry.
std::vector<db::BackupLaunchCheck> open_requests(db::Session& db, const std::string& job_id) {
  return db::select<db::BackupLaunchCheck>(db, "WHERE job_id = ? AND finished_at IS NULL ORDER BY requested_at",
                                           {job_id});
}

// A disabled schedule has no next time. Settings that make the calculation raise ValueError also
// give none, so one bad schedule does not abort the transaction that is updating it.
std::optional<std::string> next_backup_text(const db::BackupSchedule& record, int64_t after) {
  if (!record.enabled) return std::nullopt;
  try {
    return iso_utc(backup_schedule::next_backup(backup_schedule::settings(record), after));
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

// Zero or fewer days means the action is not repeated. Days are fixed spans of 86400 seconds, so 7
// days is 604,800 seconds after `from`, whatever the local clock does in between.
std::optional<std::string> days_on(int64_t days, int64_t from) {
  if (days <= 0) return std::nullopt;
  return iso_utc(from + days * DAY_US);
}

// Contention shows up either as a CatalogueBusy exception or as a lock error that is_locked
// recognises. run_due ends its pass quietly on both.
bool catalogue_busy(const std::exception& error) {
  return dynamic_cast<const db::CatalogueBusy*>(&error) != nullptr || db::is_locked(error);
}

// Writes the task's new state into its stored summary.
void store_task(db::Session& db, db::TaskSummary row, const Snapshot& task) {
  // State, revision and finish time are held both in columns and inside the payload. They are
  // written together because stop_operation tests the column without decoding the payload, and the
  // two must agree.
  row.state = std::string(tasks::to_text(task.state));
  row.revision = task.revision;
  row.finished_at = task.finished_at;
  row.payload = task_history::to_payload(task);
  db::update(db, row);
}

// Ends a live external summary as interrupted by a process that ended.
void interrupt_summary(db::Session& db, const std::string& operation_id, const std::string& error) {
  const auto row = db::get<db::TaskSummary>(db, db::Params{operation_id});
  if (!row) return;
  Snapshot task = task_history::decode(row->payload);
  // Summaries that are not external, or that already ended, are left as they are.
  if (!task.spec.external || task.terminal()) return;
  tasks::Changes changes;
  changes.result = std::optional<tasks::Result>(tasks::Result(State::INTERRUPTED, std::nullopt, error));
  // Only queued work may end interrupted directly; a running one passes through finishing.
  if (task.state == State::RUNNING || task.state == State::STOPPING) task = task.transition(State::FINISHING);
  store_task(db, *row, task.transition(State::INTERRUPTED, changes));
}

// The version's destination lock when it can be taken; none while a live operation holds it.
std::optional<std::vector<db::named_locks::Held>> settle_locks(const std::vector<std::string>& roots) {
  // Two spellings of one folder count once, so a version stored under the job's own root takes a
  // single lock instead of asking for the same one twice.
  std::set<std::string> seen;
  std::vector<db::named_locks::Held> held;
  try {
    for (const std::string& root : roots) {
      const std::string absolute = backup_devices::absolute_root(root);
      if (!seen.insert(backup_tasks::case_normalised(absolute)).second) continue;
      held.push_back(db::named_locks::hold_repository(absolute));
    }
  } catch (const db::BackupBusy&) {
    // Locks taken earlier in the loop go away with `held`, so the caller gets the locks for all
    // the roots or none.
    return std::nullopt;
  } catch (const OSError&) {
    // A root that cannot be resolved is treated like a busy one: the version keeps its recorded
    // state.
    return std::nullopt;
  }
  return held;
}

// What a notification needs, copied out so that run_due can send it after the settling transaction
// has closed.
struct Settled {
  std::string job_id;
  std::string name;
  std::string action;
  std::string state;
  std::optional<std::string> error;
};

// Settles a record a process that ended left running.
Settled settle(db::Session& db, db::BackupSchedule& record, const std::string& job_name, const std::string& job_root,
               int64_t now) {
  const std::string now_text_ = iso_utc(now);
  // If a stop had already been requested when the process ended, the work counts as stopped;
  // otherwise it failed. The same word goes to the schedule, its versions and an open recovery
  // test.
  const std::string state = record.cancel_requested ? "stopped" : "failed";
  record.last_state = state;
  record.last_error = ENDED;
  record.last_finished_at = now_text_;
  // Both columns are tested because a finished version may still have a check marked running.
  for (auto run : db::select<db::BackupRun>(db, "WHERE job_id = ? AND (status = 'running' OR check_status = 'running')",
                                            {record.job_id})) {
    // A version some live operation still writes keeps its state; that operation records it.
    const auto locks = settle_locks({run.root, job_root});
    // The locks live until the end of this loop step, so the update below happens while no other
    // holder of the destination lock can be writing the version.
    if (!locks) continue;
    if (run.status == "running") {
      run.status = state;
      run.error = ENDED;
      run.finished_at = now_text_;
    }
    if (run.check_status == std::optional<std::string>("running")) {
      run.check_status = state;
      run.check_error = ENDED;
      run.checked_at = now_text_;
      // Only a failed check withdraws the earlier verification; a stopped one leaves it standing.
      if (state == "failed") run.verified_at.reset();
    }
    db::update(db, run);
  }
  // The next times below count from now, not from the missed due time, so the interrupted action
  // is put off by a full interval.
  const std::string action = record.last_action.value_or("");
  if (action == "backup") {
    if (record.enabled) record.next_backup_at = next_backup_text(record, now);
  } else if (action == "check") {
    // A check that ran only for a launch request never used up the regular date, so that date
    // stays.
    if (record.check_days > 0 && !record.last_launch_only) record.next_check_at = days_on(record.check_days, now);
  } else if (action == "test") {
    if (record.active_test_id) {
      auto session = db::get<db::BackupRecovery>(db, db::Params{*record.active_test_id});
      if (session && session->status == "running") {
        session->status = state;
        session->error = ENDED;
        session->finished_at = now_text_;
        db::update(db, *session);
      } else if (session) {
        // The recovery test had recorded its own end before the process went away, so its result
        // replaces the general state and error set above.
        record.last_state = session->status;
        record.last_error = session->error;
        record.last_finished_at = session->finished_at.value_or(now_text_);
      }
    }
    // The sequence moves on even for an interrupted test. perform passes it as the rotation, so
    // the next test is planned with a new value.
    record.test_sequence += 1;
    record.active_test_id.reset();
    record.pending_test_id.reset();
    record.next_test_at = days_on(record.test_days, now);
  }
  record.retry_after.reset();
  if (action == "check" && record.last_operation_id) {
    // Closes only the requests tied to the ended operation; those carrying another operation id
    // stay open for a later check.
    db.exec("UPDATE backup_launch_check SET finished_at = ? WHERE operation_id = ? AND finished_at IS NULL",
            {now_text_, *record.last_operation_id});
  }
  if (record.last_operation_id) interrupt_summary(db, *record.last_operation_id, *record.last_error);
  db::update(db, record);
  return {record.job_id, job_name, action, *record.last_state, record.last_error};
}

// One due action of one job. The revision is the one read when the item was chosen, and run_item
// drops the item if the row has changed since.
struct Item {
  std::string job_id;
  std::string action;
  int64_t revision = 0;
};

// Starts as "complete", so an action that returns without reporting anything has succeeded. The
// reference is filled as soon as there is something to point to, and run_item uses its presence to
// tell failed from waiting.
struct ActionResult {
  std::string outcome = "complete";
  std::optional<std::string> error;
  std::optional<std::string> reference;
};

// Absent values are written as JSON null, so a reader finds the same keys in every stored plan.
Json plan_json(const backup_plan::Plan& plan) {
  Json entries = Json::array();
  for (const auto& entry : plan.entries) entries.push_back(backup_plan::to_json(entry));
  Json out = Json::object();
  out["job"] = backup_jobs::to_json(plan.job);
  out["entries"] = entries;
  out["errors"] = Json(plan.errors);
  out["free_bytes"] = plan.free_bytes ? Json(*plan.free_bytes) : Json(nullptr);
  out["database_bytes"] = plan.database_bytes;
  out["destination_id"] = plan.destination_id ? Json(*plan.destination_id) : Json(nullptr);
  out["skipped"] = Json(plan.skipped);
  out["accept_skipped"] = plan.accept_skipped;
  return out;
}

// The state as it was before the row was marked running. perform reads the test settings from this
// copy, and the closing transaction compares the pending test id against it.
struct Remembered {
  db::BackupSchedule record;
  backup_jobs::Job job;
  std::vector<db::BackupLaunchCheck> taken;
  bool regular_check = false;
};

// The external task summary a headless pass keeps of one action; nothing for a pass the task
// runtime runs, which records its task itself.
class Summary {
 public:
  // Saving at once makes the summary visible before the action starts.
  explicit Summary(std::optional<Snapshot> task = std::nullopt) : task_(std::move(task)) {
    if (task_) store();
  }
  bool enabled() const { return task_.has_value(); }
  void move(State state, const tasks::Changes& changes = {}) {
    if (!task_) return;
    task_ = task_->transition(state, changes);
    store();
  }
  // Progress raises the task's revision without changing its state, and the progress entry carries
  // the new number: at revision 4 it is stamped 5 and the task then becomes 5. A total of zero or
  // less is stored as unknown, and a negative done count as 0.
  void progress(const backup_activity::Activity& activity) {
    if (!task_) return;
    const auto work = activity.work();
    const std::string phase = !activity.name.empty() ? activity.name : activity.active;
    task_->progress = tasks::Progress(task_->id, task_->revision + 1, phase, std::max<int64_t>(0, work.done),
                                      work.total > 0 ? std::optional<int64_t>(work.total) : std::nullopt);
    task_->revision += 1;
    store();
  }
  // Call this only when enabled() is true; there is no task to refer to otherwise.
  const Snapshot& task() const { return *task_; }

 private:
  void store() const { task_history::History(db::init()).save(*task_); }
  std::optional<Snapshot> task_;
};

// Prepares the request just to read which resources it claims. If that is stopped, times out or
// hits a file error, the claim falls back to storage with no particular place named, so the
// summary can still be written.
std::vector<tasks::Claim> headless_claims(const backup_jobs::Job& job, const std::string& action) {
  backup_tasks::Request request;
  request.action = action;
  request.root = job.root;
  request.name = job.name;
  request.job_id = job.id;
  request.scheduled = true;
  // Only the backup action has a different kind name: "backup" gives "backup.create", while
  // "check" gives "backup.check".
  tasks::Spec minimal({.kind = "backup." + std::string(action == "backup" ? "create" : action), .scope = job.name});
  try {
    StopEvent never;
    return backup_tasks::prepare(minimal, request, never).claims;
  } catch (const backup_io::OperationStopped&) {
  } catch (const backup_io::FileAccessTimeout&) {
  } catch (const OSError&) {
  }
  return {tasks::storage_claim(std::nullopt)};
}

// Finds or creates the task that represents this operation and puts it into the running state. The
// claims are used only for a new task; a task found under the same id keeps the spec it was stored
// with.
Snapshot external_task(const std::string& operation_id, const backup_jobs::Job& job, const std::string& action,
                       bool windows, std::vector<tasks::Claim> claims) {
  const std::string kind = action == "backup" ? "backup.create" : "backup." + action;
  const std::optional<db::TaskSummary> row =
      db::session_scope([&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{operation_id}); });
  if (row) {
    // An earlier waiting attempt under the same id: the same record, one revision on.
    Snapshot earlier = task_history::decode(row->payload);
    if (earlier.state == State::QUEUED) return earlier.transition(State::RUNNING);
    // A summary in any state but queued is reopened by hand. The finish time, result and retry
    // time must be cleared, or the running task would still show how the earlier attempt ended.
    Snapshot again = earlier;
    again.state = State::RUNNING;
    again.revision += 1;
    again.started_at = tasks::now();
    again.finished_at.reset();
    again.result.reset();
    again.retry_at.reset();
    return again;
  }
  tasks::Spec spec({.kind = kind,
                    .scope = job.name,
                    .origin = windows ? tasks::Origin::WINDOWS : tasks::Origin::SCHEDULE,
                    .owner = operation_id,
                    .claims = std::move(claims),
                    .operation_id = operation_id,
                    .external = true});
  Snapshot task{.id = operation_id, .spec = spec};
  return task.transition(State::RUNNING);
}

// Runs the action itself inside the caller's helper session; `result` holds the reference so far
// also when the action raises.
void perform(const Remembered& held, const std::string& action, const std::shared_ptr<StopEvent>& stop,
             const backup_activity::Callback& telemetry, ActionResult& result) {
  const backup_jobs::Job& job = held.job;
  if (action == "backup") {
    // Runs before the plan is built, so the plan sees the destination as this step leaves it.
    backup_leftovers::settle(job.root, stop);
    backup_plan::PlanOptions plan_options;
    plan_options.stop = stop;
    plan_options.telemetry = telemetry;
    plan_options.reuse_catalogue_hashes = true;
    const backup_plan::Plan plan = backup_plan::build_plan(job, plan_options);
    manifest::Manifest::Options journal_options;
    journal_options.kind = PREVIEW_JOURNAL_KIND;
    journal_options.journal = true;
    journal_options.metadata = Json::object();
    journal_options.metadata["job_id"] = job.id;
    journal_options.metadata["plan"] = plan_json(plan);
    // The journal holds the full plan and is opened before anything is executed. It is closed with
    // (1, 0) on success and (0, 1) when execution raises; if the process ends in between, it is
    // left without either.
    manifest::Manifest journal = manifest::Manifest::create(job.root, journal_options);
    std::optional<std::string> run_id;
    backup_run::RunOptions run_options;
    run_options.stop = stop;
    run_options.telemetry = telemetry;
    run_options.scheduled = true;
    // The id is noted as soon as the run begins rather than on return, so that an exception
    // halfway through still leaves run_item a reference to the unfinished version.
    run_options.begun = [&](const std::string& id) {
      run_id = id;
      result.reference = "backup-run:" + id;
    };
    try {
      run_id = backup_run::execute(plan, run_options);
    } catch (...) {
      // A failure to close the journal is swallowed so that the exception from the backup itself
      // is the one that reaches run_item.
      try {
        journal.finish(0, 1);
      } catch (...) {
      }
      throw;
    }
    journal.finish(1, 0);
    result.reference = "backup-run:" + *run_id;
    // Returning normally does not settle the outcome: the stored row decides, and its status and
    // error are copied. If the row is gone, the outcome stays "complete".
    const auto run = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{*run_id}); });
    if (run) {
      result.outcome = run->status;
      result.error = run->error;
    }
    return;
  }
  const auto run = db::session_scope(
      [&](db::Session& db) { return backup_schedule::selected_run(db, held.record, action); });
  if (!run) {
    // Waiting is not a failure. run_item leaves the due dates alone, keeps launch requests open
    // and sets a retry time.
    result.outcome = "waiting";
    result.error = NO_VERSION;
    return;
  }
  result.reference = "backup-run:" + run->id;
  // The folder may be out of reach for now, for example on a drive that is not connected, so the
  // action waits instead of failing.
  if (!backup_io::is_dir(run->root)) {
    result.outcome = "waiting";
    result.error = UNAVAILABLE;
    return;
  }
  backup_leftovers::settle(run->root, stop);
  if (action == "check") {
    backup_verify::VerifyOptions verify_options;
    verify_options.stop = stop;
    verify_options.telemetry = telemetry;
    // An empty list means the version passed. Otherwise the problems are joined one per line into
    // the stored error.
    const auto problems = backup_verify::verify(run->root, run->inventory, verify_options);
    if (!problems.empty()) {
      result.outcome = "failed";
      result.error = join(problems, "\n");
    }
    return;
  }
  // A recovery test.
  const auto first = backup_devices::check(job.id, run->root);
  const fs::path parent = held.record.test_parent.empty() ? paths::subfolder("recovery-tests")
                                                           : fs::path(held.record.test_parent);
  backup_recovery_test::PlanOptions test_options;
  test_options.sample_size = Json(held.record.test_sample_size);
  test_options.include_catalogue = held.record.test_catalogue;
  test_options.stop = stop;
  test_options.telemetry = telemetry;
  // test_sequence grows by one after a test that did not end in waiting, so successive tests are
  // planned with different rotations.
  test_options.rotation = held.record.test_sequence;
  const auto plan = backup_recovery_test::plan(run->root, run->inventory, parent, test_options);
  if (!plan.can_execute()) {
    const auto& errors = plan.recovery.errors;
    // Ends up in run_item's general handler, so a plan that cannot be executed counts as a failed
    // test and not as a waiting one.
    throw RuntimeError(errors.empty() ? std::string(NO_ROOM) : TEST_PREVIEW_FAILED + join(errors, "; "));
  }
  backup_devices::check(job.id, run->root, first.identity);
  backup_recovery_test::ExecuteOptions execute_options;
  execute_options.stop = stop;
  execute_options.telemetry = telemetry;
  std::optional<std::string> session_id;
  // Stores the test id on the schedule row while the test is still going. If the process ends now,
  // settle uses that id to find the recovery record and close it.
  execute_options.begun = [&](const std::string& id) {
    session_id = id;
    result.reference = "recovery-run:" + id;
    db::session_scope([&](db::Session& db) {
      db.exec("UPDATE backup_schedule SET active_test_id = ? WHERE job_id = ?", {id, job.id});
    });
  };
  session_id = backup_recovery_test::execute(plan, execute_options);
  result.reference = "recovery-run:" + *session_id;
  const auto session =
      db::session_scope([&](db::Session& db) { return db::get<db::BackupRecovery>(db, db::Params{*session_id}); });
  if (session) {
    result.outcome = session->status;
    result.error = session->error;
  }
}

// Guards the replaceable wait function, which watcher threads read while set_watch_wait may be
// changing it.
std::mutex watch_wait_mutex;
// Returns a reference to the shared slot, so the caller must hold watch_wait_mutex for as long as
// it uses it.
WatchWait& watch_wait_slot() {
  static WatchWait wait;
  return wait;
}

// Copies the function under the mutex but waits outside it; otherwise set_watch_wait would block
// for a whole wait. A true result ends the watcher's loop.
bool watch_wait(const StopEvent& done, double seconds) {
  WatchWait wait;
  {
    const std::lock_guard guard(watch_wait_mutex);
    wait = watch_wait_slot();
  }
  return wait ? wait(done, seconds) : done.wait(seconds);
}

// Watches the stop request and the job while an action runs.
class Watcher {
 public:
  // The thread owns copies of everything it uses, including a share of the done event, and never
  // touches the Watcher object itself.
  Watcher(std::string job_id, std::shared_ptr<const StopEvent> caller, std::shared_ptr<StopEvent> action)
      : done_(std::make_shared<StopEvent>()) {
    thread_ = std::thread([job_id = std::move(job_id), caller = std::move(caller), action = std::move(action),
                           done = done_] {
      threads::set_current_name("backup-schedule-stop");
      while (!watch_wait(*done, WATCH_SECONDS)) {
        // The caller's stop is looked at first, since it needs no database access. The loop goes
        // on after passing it along, because only the done event or a failed read ends the thread.
        if (caller && caller->is_set()) {
          action->set();
          continue;
        }
        try {
          db::Session session(db::init());
          session.set_schedule_stop(true);
          const auto record = record_of(session, job_id);
          const auto job = db::get<db::BackupJob>(session, db::Params{job_id});
          session.rollback();
          // A removed schedule or a deleted job stops the action just as an explicit cancel does.
          if (!record || record->cancel_requested || !job || job->deleted_at) action->set();
        } catch (...) {
          backup_log::logger().warning("cannot read scheduled cancellation for job " + job_id,
                                       std::current_exception());
          // When the cancel flag cannot be read, the action is stopped, because it would otherwise
          // go on with no way to cancel it through the schedule row.
          action->set();
          break;
        }
      }
      threads::forget_current();
    });
  }
  // The event must be set before the join, or the thread would keep polling and the join would not
  // return. The join also means no watcher is left when run_item stores the outcome.
  ~Watcher() {
    done_->set();
    if (thread_.joinable()) thread_.join();
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  std::shared_ptr<StopEvent> done_;
  std::thread thread_;
};

// Runs one work item; whether it ran (false when it was dropped).
bool run_item(const Item& item, const Options& options, int64_t now) {
  // 1–4: re-read, remember and mark running in one session.
  std::optional<Remembered> held;
  std::string operation_id;
  // Each early return leaves `held` empty with nothing written, which is how run_item learns that
  // the item was dropped.
  db::session_scope([&](db::Session& db) {
    auto record = record_of(db, item.job_id);
    auto job = active_job(db, item.job_id);
    // Items run one after another, so a long backup may lie between choosing this item and
    // reaching it. A missing job or a changed revision makes the choice stale.
    if (!record || !job || record->revision != item.revision) return;
    if (options.expected_job && *options.expected_job != *job) return;
    auto requests = open_requests(db, item.job_id);
    // Due is judged at the start time of the pass, as when the item was chosen, but against the
    // current row and requests. If the answer is now another action, the item is dropped.
    if (backup_schedule::due_action(*record, now, !requests.empty()) != std::optional<std::string>(item.action)) {
      return;
    }
    // A caller that named a version gets that version or nothing; if a different one would be
    // selected now, the item is dropped.
    if (item.action != "backup" && options.expected_run_id) {
      const auto selected = backup_schedule::selected_run(db, *record, item.action);
      if ((selected ? selected->id : std::string()) != *options.expected_run_id) return;
    }
    // Copied before the row is changed below, so the remembered record still shows the previous
    // state.
    Remembered r{*record, *job, {}, false};
    if (item.action == "check") {
      // One check can serve the regular date and launch requests together. If the date has passed
      // and two requests are open, this is true, both requests are taken, and a finished check
      // moves the date and closes both.
      r.regular_check = record->check_days > 0 && reached(record->next_check_at, now);
      r.taken = requests;
    }
    // The operation id comes from the caller first, then from the oldest launch request, then from
    // an earlier waiting attempt at the same action, and only then is new. Reuse keeps a retry on
    // the same task summary instead of starting another.
    if (options.operation_id) {
      operation_id = *options.operation_id;
    } else if (!r.taken.empty() && r.taken.front().operation_id) {
      operation_id = *r.taken.front().operation_id;
    } else if (record->last_state == std::optional<std::string>("waiting") &&
               record->last_action == std::optional<std::string>(item.action) && record->last_operation_id) {
      operation_id = *record->last_operation_id;
    } else {
      operation_id = tasks::new_token();
    }
    // All taken requests are moved to one operation id, since settle and stop_operation look them
    // up by it.
    for (auto& request : r.taken) {
      request.operation_id = operation_id;
      db.exec("UPDATE backup_launch_check SET operation_id = ? WHERE job_id = ? AND launch_id = ?",
              {operation_id, request.job_id, request.launch_id});
    }
    record->last_operation_id = operation_id;
    // Kept on the row for settle, which has no other way to tell whether an interrupted check was
    // the regular one.
    if (item.action == "check") record->last_launch_only = !r.regular_check;
    record->active_test_id.reset();
    record->last_state = "running";
    record->last_action = item.action;
    record->last_started_at = iso_utc(now);
    record->last_finished_at.reset();
    record->last_error.reset();
    record->activity.reset();
    record->activity_at.reset();
    record->last_result_reference.reset();
    // A stop left over from an earlier run would otherwise make the watcher cancel this one at its
    // first poll.
    record->cancel_requested = false;
    db::update(db, *record);
    held = std::move(r);
  });
  if (!held) return false;
  const backup_jobs::Job& job = held->job;
  const bool windows = options.background == std::optional<bool>(true);

  // 5: the external summary of a headless pass.
  Summary summary(options.task_owner ? std::nullopt
                                      : std::optional(external_task(operation_id, job, item.action, windows,
                                                                    headless_claims(job, item.action))));

  // 6–7.
  backup_log::logger().info("scheduled " + item.action + " started: job=" + job.id +
                            " mode=" + (windows ? "background" : "foreground"));
  if (options.started) options.started(job.id, item.action);
  // The action gets its own stop event, separate from the caller's. Cancelling this job through
  // its schedule row therefore ends only this item, and run_due goes on with the next.
  auto stop = std::make_shared<StopEvent>();
  // The watcher first looks after one full wait, so a stop that is already set is passed on here.
  if (options.stop && options.stop->is_set()) stop->set();

  // Telemetry: every update to the caller, at most every two seconds to the catalogue.
  std::optional<double> stored_at;
  const backup_activity::Callback telemetry = [&](const backup_activity::Activity& activity) {
    if (options.activity) options.activity(job.id, activity);
    const double now_s = clock::monotonic_seconds();
    // The first update and any update that is not in the running state are stored at once. With a
    // limit of 2 seconds, running updates at 10.0, 11.5 and 12.1 store the first and third; the
    // second reaches only the caller.
    if (stored_at && now_s - *stored_at <= TELEMETRY_SECONDS && activity.state == backup_activity::RUNNING) return;
    stored_at = now_s;
    db::session_scope([&](db::Session& db) {
      db.exec("UPDATE backup_schedule SET activity = ?, activity_at = ? WHERE job_id = ?",
              {db::json_value(activity.serialise()), now_text(), job.id});
    });
    summary.progress(activity);
    // Where crash tests end the process in the middle of any action.
    db::fault_points::reach("scheduled-activity-stored");
  };

  // Declared outside the try block so that the handlers can see a reference set before the
  // exception.
  ActionResult result;
  {
    Watcher watcher(job.id, options.stop, stop);
    // 8–9.
    try {
      auto scope = backup_io::bounded(stop, nullptr, backup_tasks::helper_options());
      perform(*held, item.action, stop, telemetry, result);
    } catch (const db::BackupBusy&) {
      // A backup that has begun a run has a reference and counts as failed; before that it can
      // wait and try again. A test has a reference from the moment its version is chosen. A check
      // may wait in either case, as it starts no run of its own.
      result.outcome = (item.action != "check" && result.reference) ? "failed" : "waiting";
      result.error = DESTINATION_BUSY;
    } catch (const backup_io::OperationStopped&) {
      result.outcome = "stopped";
    } catch (const backup_io::FileAccessTimeout& error) {
      result.outcome = (item.action != "check" && result.reference) ? "failed" : "waiting";
      result.error = error.message();
    } catch (const std::exception& error) {
      // Handlers are tried in order, so this general one has to stay after the specific ones.
      result.outcome = "failed";
      result.error = kind_of(error) + ": " + message_of(error);
      backup_log::logger().error("scheduled " + item.action + " failed for job " + job.id, std::current_exception());
    }
  }
  // 10.
  const int64_t finished = clock::now_us();
  const std::string finished_text = iso_utc(finished);
  const std::string summary_text =
      result.error ? backup_log::errors_text(std::vector<std::string>{*result.error}) : std::string();
  const std::string line =
      "scheduled " + item.action + " " + result.outcome + ": job=" + job.id + " " + summary_text;
  if (result.outcome == "complete" || result.outcome == "stopped") {
    backup_log::logger().info(line);
  } else {
    backup_log::logger().warning(line);
  }
  const bool waiting = result.outcome == "waiting";

  // 11.
  db::session_scope([&](db::Session& db) {
    // The row is read afresh because it may have been edited during the action; writing back the
    // remembered copy would undo such edits.
    auto record = record_of(db, job.id);
    if (!record) return;
    record->last_state = result.outcome;
    record->last_error = result.error;
    record->last_result_reference = result.reference;
    record->last_finished_at = finished_text;
    // The outcome is stored in any case, but dates and retry time change only if the revision is
    // still the item's. A schedule edited meanwhile keeps the dates it has now.
    if (record->revision == item.revision) {
      if (waiting) {
        // The due dates stay in the past, so the action remains due, and retry_after alone holds
        // it back until the delay is over.
        record->retry_after = iso_utc(finished + RETRY_US);
      } else {
        record->retry_after.reset();
        if (item.action == "backup") {
          record->next_backup_at = next_backup_text(*record, finished);
        } else if (item.action == "check" && held->regular_check) {
          record->next_check_at = days_on(record->check_days, finished);
        } else if (item.action == "test") {
          // Cleared only if it is still the request seen at the start. One made while the test ran
          // has a different id and stays pending.
          if (record->pending_test_id == held->record.pending_test_id) record->pending_test_id.reset();
          record->next_test_at = days_on(record->test_days, finished);
          record->test_sequence += 1;
        }
      }
    }
    record->active_test_id.reset();
    db::update(db, *record);
    // After a wait the requests stay open, so the next attempt finds them and continues under
    // their operation id. Otherwise only those taken at the start are closed, and a launch during
    // the check keeps its own request.
    if (!waiting) {
      for (const auto& request : held->taken) {
        db.exec("UPDATE backup_launch_check SET finished_at = ? WHERE job_id = ? AND launch_id = ?",
                {finished_text, request.job_id, request.launch_id});
      }
    }
  });

  // 12–14.
  summary.move(State::FINISHING);
  // The outcome is already stored, so a failed notification is only logged and cannot change it.
  try {
    backup_notifications::deliver(job.id, job.name, item.action, result.outcome, result.error, finished_text);
  } catch (...) {
    backup_log::logger().warning("cannot record backup notification for job " + job.id, std::current_exception());
  }
  if (summary.enabled()) {
    tasks::Changes changes;
    if (waiting) {
      // Matches the retry_after set on the schedule row, as both are `finished` plus the same
      // delay. The summary goes back to queued, the state from which external_task resumes it.
      changes.retry_at = std::optional<std::string>(iso_utc(finished + RETRY_US));
      const auto& task = summary.task();
      changes.progress = std::optional<tasks::Progress>(
          tasks::Progress(task.id, task.revision + 1, result.error.value_or("Waiting")));
      summary.move(State::QUEUED, changes);
    } else {
      // Any outcome other than "complete" or "stopped" becomes FAILED, including a status copied
      // from a stored run.
      const State state = result.outcome == "complete"  ? State::SUCCEEDED
                          : result.outcome == "stopped" ? State::CANCELLED
                                                        : State::FAILED;
      changes.result = std::optional<tasks::Result>(tasks::Result(state, result.reference, result.error));
      summary.move(state, changes);
    }
  }
  // True means the item was attempted, even if it failed, was stopped or has to wait; run_due
  // counts it as such.
  return true;
}

}  // namespace

// Queues one check per launch for schedules that ask for it. Calling it again with the same launch
// id adds nothing, because a request that already finished also counts as present.
void request_launch_checks(const std::string& launch_id) {
  db::session_scope([&](db::Session& db) {
    const std::string now = now_text();
    for (const auto& record : db::select<db::BackupSchedule>(
             db, "WHERE startup_check = 'launch' AND job_id IN (SELECT id FROM backup_job WHERE deleted_at IS NULL)")) {
      const auto mine = db::select<db::BackupLaunchCheck>(db, "WHERE job_id = ? AND launch_id = ?",
                                                          {record.job_id, launch_id});
      if (mine.empty()) {
        // A new request joins the operation of one that is still open, so several launches without
        // a check in between are served by one check and shown as one task.
        const auto open = open_requests(db, record.job_id);
        std::optional<std::string> operation;
        for (const auto& request : open) {
          if (request.operation_id) {
            operation = request.operation_id;
            break;
          }
        }
        db::BackupLaunchCheck request{record.job_id, launch_id, now, std::nullopt,
                                      operation ? operation : std::optional(tasks::new_token())};
        db::insert(db, request);
      }
      // Keeps the 200 most recently finished requests of each job; with 203 finished, the three
      // oldest go. Open requests are neither counted nor deleted.
      db.exec(
          "DELETE FROM backup_launch_check WHERE job_id = ? AND finished_at IS NOT NULL AND launch_id NOT IN "
          "(SELECT launch_id FROM backup_launch_check WHERE job_id = ? AND finished_at IS NOT NULL "
          "ORDER BY finished_at DESC LIMIT 200)",
          {record.job_id, record.job_id});
    }
  });
}

// Lets a check run by hand stand in for the scheduled one. It needs a version that belongs to a
// job and a check that has ended; any other status changes nothing.
void accept_manual_check(const std::string& run_id) {
  db::session_scope([&](db::Session& db) {
    const auto run = db::get<db::BackupRun>(db, db::Params{run_id});
    if (!run || !run->job_id || !run->checked_at || !run->check_status) return;
    const std::string& status = *run->check_status;
    if (status != "failed" && status != "stopped" && status != "complete") return;
    auto record = record_of(db, *run->job_id);
    if (!record) return;
    const auto checked = instant(run->checked_at);
    if (!checked) return;
    if (record->check_days > 0) {
      const auto next = instant(record->next_check_at);
      // The date moves only if it is unset or was already due when the check was made. With a
      // 7-day interval and a date on day 10, a check on day 12 moves it to day 19, while one on
      // day 8 leaves it.
      if (!next || *next <= *checked) {
        record->next_check_at = days_on(record->check_days, *checked);
        db::update(db, *record);
      }
    }
    const State state = status == "complete" ? State::SUCCEEDED : status == "failed" ? State::FAILED : State::CANCELLED;
    const tasks::Result result(state, "backup-run:" + run->id, run->check_error);
    for (const auto& request : open_requests(db, *run->job_id)) {
      const auto requested = instant(request.requested_at);
      // A launch request made after the check is not answered by it and stays open.
      if (requested && *requested <= *checked) backup_schedule::finish_request(db, request, result);
    }
  });
}

// Cancels work that has not started. The revision must match the one the request was made against,
// and a request without a revision matches nothing. A running action is left alone; stop_operation
// handles that case.
void cancel_pending(const backup_tasks::Request& request, const std::string& operation_id) {
  db::session_scope([&](db::Session& db) {
    auto record = record_of(db, request.job_id);
    if (!record || std::optional<int64_t>(record->revision) != request.revision ||
        record->last_state == std::optional<std::string>("running")) {
      return;
    }
    const int64_t now = clock::now_us();
    const std::string now_text_ = iso_utc(now);
    record->last_state = "stopped";
    record->last_action = request.action;
    record->last_operation_id = operation_id;
    record->last_finished_at = now_text_;
    record->retry_after.reset();
    if (request.action == "backup") {
      // The next time is worked out from now, so the cancelled backup moves to its next slot
      // instead of staying due.
      record->next_backup_at = next_backup_text(*record, now);
    } else if (request.action == "check") {
      // A regular date still in the future is kept, since then only the launch requests were
      // pending. A passed or unreadable one moves on by a full interval.
      if (record->check_days > 0 && (!instant(record->next_check_at) || *instant(record->next_check_at) <= now)) {
        record->next_check_at = days_on(record->check_days, now);
      }
      // Closes the job's open requests whatever operation id they carry.
      db.exec("UPDATE backup_launch_check SET finished_at = ? WHERE job_id = ? AND finished_at IS NULL",
              {now_text_, request.job_id});
    } else if (request.action == "test") {
      // test_sequence is not advanced, because no test was run with the current value.
      record->pending_test_id.reset();
      record->next_test_at = days_on(record->test_days, now);
    }
    db::update(db, *record);
  });
}

// An empty function brings back the plain timed wait on the event. A watcher uses the new function
// from its next wait on.
void set_watch_wait(WatchWait wait) {
  const std::lock_guard guard(watch_wait_mutex);
  watch_wait_slot() = std::move(wait);
}

void stop_operation(const std::string& operation_id) {
  db::session_scope([&](db::Session& db) {
    const auto running =
        db::select<db::BackupSchedule>(db, "WHERE last_state = 'running' AND last_operation_id = ?", {operation_id});
    if (!running.empty()) {
      // Running work is only flagged. The watcher of the process running it sees the flag at its
      // next poll, and that process then records the end, so nothing else is touched here.
      db.exec("UPDATE backup_schedule SET cancel_requested = 1 WHERE job_id = ?", {running.front().job_id});
      return;
    }
    // Nothing is running under this id, so its requests are closed directly and no later pass
    // picks them up.
    db.exec("UPDATE backup_launch_check SET finished_at = ? WHERE operation_id = ? AND finished_at IS NULL",
            {now_text(), operation_id});
    const auto row = db::get<db::TaskSummary>(db, db::Params{operation_id});
    // Only a queued summary can be cancelled from here; one in another state stays as recorded.
    if (!row || row->state != "queued") return;
    tasks::Changes changes;
    changes.result = std::optional<tasks::Result>(tasks::Result(State::CANCELLED));
    store_task(db, *row, task_history::decode(row->payload).transition(State::CANCELLED, changes));
  });
}

// Returns how many items were attempted. If another dispatcher holds the lock, the result is 0 at
// once, without waiting.
int64_t run_due(const Options& options) {
  std::optional<db::named_locks::Held> lock;
  try {
    lock.emplace(db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER));
  } catch (const db::BackupBusy&) {
    return 0;
  }
  try {
    const db::ownership::ShareScope activity = db::ownership::backup_activity();
    // One time serves the whole pass, for settling, choosing and re-checking, so that an item
    // cannot stop being due merely because earlier ones took long.
    const int64_t now = options.stamp ? *options.stamp : clock::now_us();
    std::vector<Settled> settled;
    std::vector<Item> items;
    // Settling and choosing share one transaction, which closes before any action runs, so long
    // work does not keep the catalogue occupied.
    db::session_scope([&](db::Session& db) {
      std::set<std::string> launch_jobs;
      for (const auto& request : db::select<db::BackupLaunchCheck>(db, "WHERE finished_at IS NULL")) {
        launch_jobs.insert(request.job_id);
      }
      std::map<std::string, backup_jobs::Job> jobs;
      // The key is copied before the job is moved, because a pair sets its first member before its
      // second.
      for (auto& job : backup_jobs::jobs(db)) jobs.emplace(job.id, std::move(job));
      for (auto record : db::select<db::BackupSchedule>(db, "ORDER BY job_id")) {
        const auto job = jobs.find(record.job_id);
        if (job == jobs.end()) continue;
        // The filters come before settling, so a pass settles only records it covers.
        if (options.background && record.background != *options.background) continue;
        if (options.only_job && record.job_id != *options.only_job) continue;
        // Actions run only while the dispatcher lock is held, and this pass holds it now, so a
        // running mark must come from a process that ended. The settled record goes on to the due
        // test and may run again in this pass.
        if (record.last_state == std::optional<std::string>("running")) {
          settled.push_back(settle(db, record, job->second.name, job->second.root, now));
        }
        const auto retry = instant(record.retry_after);
        // A waiting action is skipped until its retry time. A missing time, or one equal to now,
        // does not hold it back.
        if (retry && *retry > now) continue;
        const auto due = backup_schedule::due_action(record, now, launch_jobs.count(record.job_id) > 0);
        if (!due) continue;
        // due_action names a single action, so each schedule adds at most one item per pass. If
        // that is not the action asked for, the schedule is skipped.
        if (options.only_action && *due != *options.only_action) continue;
        if (options.expected_revision && record.revision != *options.expected_revision) continue;
        items.push_back({record.job_id, *due, record.revision});
      }
    });
    // Sent after the transaction has closed, so a failed notification cannot undo the settling and
    // is only logged.
    for (const auto& s : settled) {
      try {
        backup_notifications::deliver(s.job_id, s.name, s.action, s.state, s.error, iso_utc(now));
      } catch (...) {
        backup_log::logger().warning("cannot record interrupted backup notification for job " + s.job_id,
                                     std::current_exception());
      }
    }
    if (options.reconcile_only) return 0;
    int64_t count = 0;
    for (const Item& item : items) {
      // Checked between items. An item already running learns of the stop through its watcher.
      if (options.stop && options.stop->is_set()) break;
      if (run_item(item, options, now)) ++count;
    }
    return count;
  } catch (const std::exception& error) {
    // A busy or locked catalogue ends the pass with 0 instead of an error; other exceptions reach
    // the caller.
    if (catalogue_busy(error)) return 0;
    throw;
  }
}

}  // namespace corvane::backup_dispatch
