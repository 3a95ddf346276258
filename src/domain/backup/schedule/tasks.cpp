/*
 * Connects backup work to the task system. poll turns due schedules into requests, prepare works
 * out which resources a request must claim, and execute carries it out and turns the end,
 * including exceptions, into an outcome. Claims are worked out again at the start of a run and
 * compared with the admitted ones, because mounts and settings can change in between. Scheduled
 * requests go through the dispatcher and read their result back from the schedule record; manual
 * ones call the operation directly. The weekly snapshot follows the same pattern of preparing,
 * comparing and running.
 */
#include "domain/backup/schedule/tasks.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/backup/schedule/dispatch.hpp"
#include "domain/tasks/task_history.hpp"
#include "domain/volumes/native_paths.hpp"
#include "platform/paths.hpp"
#include "platform/volume_facts.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_tasks {

namespace fs = std::filesystem;

namespace {

using tasks::Claim;
using tasks::Mode;
using tasks::Resource;
using tasks::State;

// A schedule says "backup" where a manual request says "create"; mapping both to one word gives
// them the same key and kind for the same job.
std::string key_action(const std::string& action) { return action == "backup" ? "create" : action; }

// Guards the slot below. The slot hands out a bare reference, so it may be used only while this is
// held.
std::mutex helper_mutex;
backup_io::Options& helper_slot() {
  static backup_io::Options options;
  return options;
}

// A stop event the caller owns, handed to a helper scope that wants shared ownership.
std::shared_ptr<const StopEvent> borrowed(const StopEvent& stop) {
  return std::shared_ptr<const StopEvent>(&stop, [](const StopEvent*) {});
}

void add_unique(std::vector<Claim>& claims, const Claim& claim) {
  if (std::find(claims.begin(), claims.end(), claim) == claims.end()) claims.push_back(claim);
}

void add_all(std::vector<Claim>& claims, const std::vector<Claim>& more) {
  for (const Claim& claim : more) add_unique(claims, claim);
}

// Resolving goes to the file system and can raise or time out; prepare catches that. absolute_text
// below is the counterpart for when the storage does not answer.
std::string resolved_key(const std::string& path) { return case_normalised(backup_io::resolve(path).string()); }

// Works on the text alone and never raises for a path that cannot be made absolute: it then
// normalises the path as given.
std::string absolute_text(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  return (error ? fs::path(path) : absolute).lexically_normal().string();
}

Claim dispatcher_claim() { return Claim(Resource::DISPATCHER, std::string(tasks::PROFILE)); }

// Collects every claim of the request and may raise when storage is slow or absent. What is known
// about the sources decides the route: a finished plan lists them, while a scheduled backup or a
// preview has only the job and must assume the known mounts.
std::vector<Claim> worked_out(const Request& request) {
  std::vector<Claim> out = claims(request.root);
  add_all(out, catalogue_claims(request.action));
  if (request.scheduled) add_unique(out, dispatcher_claim());
  const fs::path catalogue = paths::database_path();
  if (const auto* plan = std::get_if<backup_plan::Plan>(&request.plan)) {
    // Parent folders are gathered in a set so that storage is queried once per folder: a thousand
    // files in one folder cost one query, not a thousand.
    std::set<std::string> folders;
    for (const auto& entry : plan->entries) folders.insert(fs::path(entry.source).parent_path().string());
    for (const std::string& folder : folders) {
      const auto system = platform::current_system();
      // With a drive letter the claim covers the drive's anchor, so folders on one drive share a
      // single source claim; without one the folder itself is claimed.
      const std::string root = native_paths::drive(folder, system).empty() ? folder : native_paths::anchor(folder, system);
      add_unique(out, Claim(Resource::SOURCE, resolved_key(root), Mode::SHARED));
      add_all(out, storage_claims(folder));
    }
    if (plan->job.include_catalogue) add_all(out, storage_claims(catalogue.string()));
  }
  const auto* job = std::get_if<backup_jobs::Job>(&request.plan);
  if ((request.scheduled && request.action == "backup") || job) {
    // The mounts are copied out and the session ends before any storage is queried, so slow file
    // operations do not keep a database session open.
    std::vector<std::string> mounts;
    bool include_catalogue = false;
    db::session_scope([&](db::Session& db) {
      for (const auto& location : db::select<db::StorageLocation>(db, "ORDER BY id")) {
        // Locations that have no recorded mount are left out, as there is no path to claim.
        if (location.last_known_mount && !location.last_known_mount->empty()) {
          mounts.push_back(*location.last_known_mount);
        }
      }
      // A preview carries its job and uses that setting; a scheduled backup has only the job id
      // and reads the stored row.
      if (job) {
        include_catalogue = job->include_catalogue;
      } else if (const auto row = db::get<db::BackupJob>(db, db::Params{request.job_id})) {
        include_catalogue = row->include_catalogue;
      }
    });
    for (const std::string& mount : mounts) {
      add_all(out, storage_claims(mount));
      add_unique(out, Claim(Resource::SOURCE, resolved_key(mount), Mode::SHARED));
    }
    if (include_catalogue) add_all(out, storage_claims(catalogue.string()));
  }
  if (request.scheduled && request.action == "test") {
    std::string parent;
    db::session_scope([&](db::Session& db) {
      if (const auto record = db::get<db::BackupSchedule>(db, db::Params{request.job_id})) parent = record->test_parent;
    });
    // The same default as for the test itself: an empty parent means the folder inside the data
    // folder.
    if (parent.empty()) parent = (paths::data_dir() / "recovery-tests").string();
    add_all(out, claims(parent));
  }
  const backup_recovery::RecoveryPlan* recovery = std::get_if<backup_recovery::RecoveryPlan>(&request.plan);
  // A test plan wraps a recovery plan, so both kinds share the claims on the target folder below.
  if (const auto* test = std::get_if<backup_recovery_test::TestPlan>(&request.plan)) recovery = &test->recovery;
  if (recovery) {
    add_all(out, claims(recovery->root.string()));
    // The recovery writes into this folder, so the shared source claim from claims() is not
    // enough.
    add_unique(out, Claim(Resource::SOURCE, resolved_key(recovery->root.string()), Mode::EXCLUSIVE));
  }
  return out;
}

// Used after a timeout or an operating system error, so it touches no storage: the root is
// normalised as text, and a storage claim without an identity stands in for the devices that could
// not be determined.
std::vector<Claim> fallback(const Request& request) {
  std::vector<Claim> out{tasks::storage_claim(std::nullopt),
                         Claim(Resource::REPOSITORY, case_normalised(absolute_text(request.root)))};
  if (request.scheduled) out.push_back(dispatcher_claim());
  add_all(out, catalogue_claims(request.action));
  return out;
}

tasks::Spec with_claims(const tasks::Spec& spec, std::vector<Claim> claims) {
  tasks::SpecFields fields = spec;
  fields.claims = std::move(claims);
  return tasks::Spec(std::move(fields));
}

// Claims compared as a set: the order a description lists them in carries no meaning.
std::set<Claim> claim_set(const std::vector<Claim>& claims) { return {claims.begin(), claims.end()}; }

// The result is an absolute UTC time, so utc_in(60) is one minute from now.
std::string utc_in(double seconds) { return iso_utc(clock::now_us() + static_cast<int64_t>(seconds * 1e6)); }

// Only "complete" and "stopped" have an outcome of their own; "incomplete", "failed" and unknown
// words all end as failed.
Outcome from_status(const std::string& status, const std::optional<std::string>& error,
                    const std::optional<std::string>& reference) {
  if (status == "complete") return tasks::Result(State::SUCCEEDED, reference, error);
  if (status == "stopped") return tasks::Result(State::CANCELLED, reference, error);
  return tasks::Result(State::FAILED, reference, error);
}

// Progress reports with a rising sequence, and telemetry reported and published.
struct Reporter {
  // Held by reference, so a reporter must not outlive the run it reports on.
  const Context& context;
  // Shared by plain progress and telemetry, so numbers keep rising when the two alternate; the
  // first report is 1.
  int64_t sequence = 0;

  void progress(const std::string& phase, int64_t current, int64_t total) {
    if (context.report) {
      // A negative count is raised to 0 and a total of 0 or less is sent as none: progress("x",
      // -1, 0) reports 0 of an unknown total.
      context.report(tasks::Progress(context.task_id, ++sequence, phase, std::max<int64_t>(0, current),
                                     total > 0 ? std::optional<int64_t>(total) : std::nullopt));
    }
  }
  void telemetry(const backup_activity::Activity& activity) {
    const auto work = activity.work();
    progress(!activity.name.empty() ? activity.name : activity.active, work.done, work.total);
    context.publish(Published("activity", activity));
  }
};

// Lets the dispatcher run exactly one action, pinned to the job, revision and version seen when
// the request was made. The dispatcher returns only a count, so the outcome is read from the
// schedule record afterwards.
Outcome scheduled(const Request& request, const Context& context, const std::string& owner, Reporter& reporter) {
  backup_dispatch::Options options;
  options.only_job = request.job_id;
  options.only_action = request.action;
  options.expected_revision = request.revision;
  options.operation_id = context.task_id;
  // A backup creates its version and so has none to expect; a check or test must work on the one
  // that was selected.
  if (request.action != "backup") options.expected_run_id = request.run_id;
  options.expected_job = request.expected_job;
  options.task_owner = owner;
  options.stop = context.stop;
  options.activity = [&](const std::string&, const backup_activity::Activity& activity) { reporter.telemetry(activity); };
  const int64_t ran = backup_dispatch::run_due(options);
  // Zero means nothing ran, either because the request is out of date or because the dispatcher
  // was occupied. The conditions that made the action due are tested again to tell the two apart:
  // still valid means try again in a minute, otherwise the task is cancelled.
  if (ran == 0) {
    const bool unchanged = db::session_scope([&](db::Session& db) {
      const auto record = db::get<db::BackupSchedule>(db, db::Params{request.job_id});
      // A request without a revision never matches and therefore counts as changed.
      if (!record || request.revision != std::optional<int64_t>(record->revision)) return false;
      std::optional<backup_jobs::Job> job;
      for (auto& active : backup_jobs::jobs(db)) {
        if (active.id == request.job_id) job = active;
      }
      if (!job || (request.expected_job && *request.expected_job != *job)) return false;
      // An open start-up request can make a check due by itself, so it has to enter the decision
      // here as it does in poll.
      const bool launch = !db::select<db::BackupLaunchCheck>(
                               db, "WHERE job_id = ? AND finished_at IS NULL LIMIT 1", {request.job_id})
                               .empty();
      if (backup_schedule::due_action(*record, clock::now_us(), launch) != std::optional<std::string>(request.action)) {
        return false;
      }
      if (request.action == "backup") return true;
      const auto selected = backup_schedule::selected_run(db, *record, request.action);
      return selected && selected->id == request.run_id;
    });
    if (unchanged) return tasks::Deferral{utc_in(60), DISPATCHER_IN_USE};
    return tasks::Result(State::CANCELLED, std::nullopt, SCHEDULE_CHANGED);
  }
  const auto record =
      db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{request.job_id}); });
  if (!record) return tasks::Result(State::FAILED, std::nullopt, SCHEDULE_CHANGED);
  // A record that has run but shows no state is treated as failed rather than successful.
  const std::string state = record->last_state.value_or("failed");
  // Waiting is not an end: the task is put off to the recorded time, or by 15 minutes when none is
  // recorded.
  if (state == "waiting") {
    return tasks::Deferral{record->retry_after.value_or(utc_in(15 * 60)), record->last_error.value_or("")};
  }
  return from_status(state, record->last_error, record->last_result_reference);
}

// An operation's options with the task's stop, progress and telemetry.
template <class Options, class ProgressFn>
Options reporting(const Context& context, const ProgressFn& progress, const backup_activity::Callback& telemetry) {
  Options options;
  options.stop = context.stop;
  options.progress = progress;
  options.telemetry = telemetry;
  return options;
}

// The reference is an output that is filled as soon as the operation names its record, so execute
// can still attach it to the result when the operation is stopped or throws.
Outcome run(const Request& request, const Context& context, const std::string& owner,
            std::optional<std::string>& reference) {
  Reporter reporter{context};
  // An event that is not set here, for callers that pass no stop; it is static so that borrowed()
  // can point to it without owning it.
  static const StopEvent never;
  if (context.spec) {
    const tasks::Spec again = prepare(*context.spec, request, context.stop ? *context.stop : never);
    const auto admitted = claim_set(context.spec->claims);
    const auto now = claim_set(again.claims);
    if (admitted != now) {
      // A manual request ends here when its claims differ, while a scheduled one is only put off.
      if (!request.scheduled) return tasks::Result(State::FAILED, std::nullopt, SCOPE_CHANGED);
      const Claim any = tasks::storage_claim(std::nullopt);
      // Storage that has just become unidentifiable gets 15 minutes to return; any other
      // difference is retried after one second.
      const bool unknown = now.count(any) > 0 && admitted.count(any) == 0;
      return tasks::Deferral{utc_in(unknown ? 15 * 60 : 1), RESOURCES_CHANGED};
    }
  }
  if (request.scheduled) return scheduled(request, context, owner, reporter);
  const auto progress = [&](int64_t done, int64_t total, const std::string& name) {
    reporter.progress(name, done, total);
  };
  const backup_activity::Callback telemetry = [&](const backup_activity::Activity& a) { reporter.telemetry(a); };
  if (request.action == "preview") {
    const auto* job = std::get_if<backup_jobs::Job>(&request.plan);
    // The plan can hold several types; a wrong one for the action raises, and execute turns that
    // into a failed result.
    if (!job) throw ValueError(UNSUPPORTED);
    auto options = reporting<backup_plan::PlanOptions>(context, progress, telemetry);
    options.reuse_catalogue_hashes = true;
    options.skip_unavailable = true;
    options.verify_existing = request.verify_existing;
    context.publish(Published("result", backup_plan::build_plan(*job, options)));
    return tasks::Result(State::SUCCEEDED);
  }
  if (request.action == "create") {
    const auto* plan = std::get_if<backup_plan::Plan>(&request.plan);
    if (!plan) throw ValueError(UNSUPPORTED);
    // Leftovers are settled before the run begins. If that throws, the reference is still empty
    // and the result names no version.
    backup_leftovers::settle(plan->job.root, context.stop);
    auto options = reporting<backup_run::RunOptions>(context, progress, telemetry);
    options.retry_of = request.retry_of;
    // Set from the callback as well as from the return value, because a run that throws never
    // returns its id.
    options.begun = [&](const std::string& id) { reference = "backup-run:" + id; };
    const std::string id = backup_run::execute(*plan, options);
    reference = "backup-run:" + id;
    const auto version = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
    if (!version) return tasks::Result(State::FAILED, reference, INCOMPLETE);
    std::optional<std::string> error = version->error;
    // An incomplete version without an error text of its own gets the standard one, so the failure
    // is not shown without a reason.
    if (!error && version->status == "incomplete") error = INCOMPLETE;
    return from_status(version->status, error, reference);
  }
  if (request.action == "check") {
    // The version exists already, so the reference is set first and even an early stop points to
    // it.
    reference = "backup-run:" + request.run_id;
    backup_leftovers::settle(request.root, context.stop);
    const auto options = reporting<backup_verify::VerifyOptions>(context, progress, telemetry);
    std::vector<std::string> problems;
    try {
      // Acceptance follows on both ways out, normal return and exception; the exception is passed
      // on afterwards so that execute still sees the stop or failure.
      problems = backup_verify::verify(request.root, request.inventory, options);
    } catch (...) {
      backup_dispatch::accept_manual_check(request.run_id);
      throw;
    }
    backup_dispatch::accept_manual_check(request.run_id);
    if (problems.empty()) return tasks::Result(State::SUCCEEDED, reference);
    std::string text;
    // Problems are joined one per line, without a leading or trailing line break.
    for (const auto& problem : problems) text += (text.empty() ? "" : "\n") + problem;
    return tasks::Result(State::FAILED, reference, text);
  }
  if (request.action == "test" || request.action == "recovery") {
    std::string id;
    const auto begun = [&](const std::string& session) { reference = "recovery-run:" + session; };
    if (request.action == "test") {
      const auto* plan = std::get_if<backup_recovery_test::TestPlan>(&request.plan);
      if (!plan) throw ValueError(UNSUPPORTED);
      backup_leftovers::settle(plan->recovery.source_root, context.stop);
      backup_recovery_test::ExecuteOptions options;
      options.stop = context.stop;
      options.telemetry = telemetry;
      options.begun = begun;
      id = backup_recovery_test::execute(*plan, options);
    } else {
      const auto* plan = std::get_if<backup_recovery::RecoveryPlan>(&request.plan);
      if (!plan) throw ValueError(UNSUPPORTED);
      backup_leftovers::settle(plan->source_root, context.stop);
      auto options = reporting<backup_recovery::RecoverOptions>(context, progress, telemetry);
      // The id of a recovery is taken from this callback, while a test returns its own; this one
      // therefore fills both the id and the reference.
      options.begun = [&](const std::string& session) {
        id = session;
        begun(session);
      };
      backup_recovery::recover(*plan, options);
    }
    // Without an id there is no record to look up, which happens when a recovery returns without
    // having announced a session.
    if (id.empty()) return tasks::Result(State::FAILED, reference, UNSUPPORTED);
    reference = "recovery-run:" + id;
    const auto record =
        db::session_scope([&](db::Session& db) { return db::get<db::BackupRecovery>(db, db::Params{id}); });
    if (!record) return tasks::Result(State::FAILED, reference);
    return from_status(record->status, record->error, reference);
  }
  return tasks::Result(State::FAILED, std::nullopt, UNSUPPORTED);
}

}  // namespace

// Returns a copy made under the lock, so a later set_helper_options does not change a scope
// already opened with it.
backup_io::Options helper_options() {
  const std::lock_guard guard(helper_mutex);
  return helper_slot();
}

void set_helper_options(backup_io::Options options) {
  const std::lock_guard guard(helper_mutex);
  helper_slot() = std::move(options);
}

// Makes paths comparable as claim keys. On Windows D:/Backup becomes d:\backup, with only the
// letters A to Z folded; elsewhere the text stays as it is, since case can distinguish files
// there.
std::string case_normalised(const std::string& path) {
  if (platform::current_system() != platform::System::Windows) return path;
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One path may lie on several devices, each of which becomes a claim. Unusable answers and empty
// names are skipped, and if nothing remains the claim without an identity is used, so the list is
// never empty.
std::vector<Claim> storage_claims(const std::string& path) {
  const Json found = backup_io::file_operation("physical_storage", path);
  std::vector<Claim> out;
  if (found.is_array()) {
    for (const auto& identity : found) {
      if (identity.is_string() && !identity.get<std::string>().empty()) {
        add_unique(out, Claim(Resource::STORAGE, identity.get<std::string>()));
      }
    }
  }
  if (out.empty()) out.push_back(tasks::storage_claim(std::nullopt));
  return out;
}

// The folder is resolved once, so the repository and source claims carry the same key and the
// storage query sees the same path.
std::vector<Claim> claims(const std::string& root) {
  const std::string resolved = backup_io::resolve(root).string();
  const std::string key = case_normalised(resolved);
  std::vector<Claim> out{Claim(Resource::REPOSITORY, key), Claim(Resource::SOURCE, key, Mode::SHARED)};
  add_all(out, storage_claims(resolved));
  return out;
}

// Replaces the claims of the specification with freshly worked out ones. A stop is passed on and
// must not become a fallback; a timeout or operating system error yields the coarser claims
// instead of failing the task.
tasks::Spec prepare(const tasks::Spec& spec, const Request& request, const StopEvent& stop) {
  std::vector<Claim> found;
  try {
    auto scope = backup_io::bounded(borrowed(stop), nullptr, helper_options());
    found = worked_out(request);
  } catch (const backup_io::OperationStopped&) {
    throw;
  } catch (const backup_io::FileAccessTimeout&) {
    found = fallback(request);
  } catch (const OSError&) {
    found = fallback(request);
  }
  return with_claims(spec, std::move(found));
}

// Standard exceptions do not leave this method: both kinds of stop become cancelled, the rest
// failed with its message, each with the reference known so far.
Outcome execute(const Request& request, const Context& context, const std::string& owner) {
  std::optional<std::string> reference;
  try {
    // Both scopes are named variables because they must last for the whole run; as unnamed
    // temporaries they would end on the same line.
    const db::ownership::ShareScope activity = db::ownership::backup_activity();
    auto scope = backup_io::bounded(context.stop, nullptr, helper_options());
    return run(request, context, owner, reference);
  } catch (const backup_io::OperationStopped&) {
    return tasks::Result(State::CANCELLED, reference);
  } catch (const task_adapters::Cancelled&) {
    return tasks::Result(State::CANCELLED, reference);
  } catch (const std::exception&) {
    return tasks::Result(State::FAILED, reference, message_or_kind(std::current_exception()));
  }
}

tasks::Spec prepare_weekly(const tasks::Spec& spec, db::Engine& database, const StopEvent& stop) {
  // The mutation claim stays first in the list; the handlers below rely on that position.
  std::vector<Claim> found{Claim(Resource::MUTATION, std::string(tasks::PROFILE), Mode::SHARED)};
  try {
    auto scope = backup_io::bounded(borrowed(stop), nullptr, helper_options());
    add_all(found, storage_claims(database.path().string()));
    add_all(found, storage_claims(db::snapshots::backup_dir().string()));
  } catch (const backup_io::OperationStopped&) {
    throw;
  } catch (const backup_io::FileAccessTimeout&) {
    // The failure may come after the first path has already added claims, so the partial ones are
    // dropped and only the mutation claim is kept beside the unidentified storage.
    found = {found.front(), tasks::storage_claim(std::nullopt)};
  } catch (const OSError&) {
    found = {found.front(), tasks::storage_claim(std::nullopt)};
  }
  return with_claims(spec, std::move(found));
}

// Any change of claims since admission fails the task without a deferral. After that it reports
// success whether or not a snapshot was due.
Outcome weekly(db::Engine& database, const Context& context) {
  static const StopEvent never;
  if (context.spec) {
    const auto again = prepare_weekly(*context.spec, database, context.stop ? *context.stop : never);
    if (claim_set(again.claims) != claim_set(context.spec->claims)) {
      return tasks::Result(State::FAILED, std::nullopt, WEEKLY_STORAGE_CHANGED);
    }
  }
  db::snapshots::take_if_due(database);  // logs its own failure; the start never depends on it
  return tasks::Result(State::SUCCEEDED);
}

// Gathers what the task system needs to know: new requests for due actions and the tasks recorded
// by external runs. The order matters: launch checks are recorded and old states reconciled first,
// so the session below reads their results.
Poll poll(const std::optional<std::string>& launch_id) {
  if (launch_id) backup_dispatch::request_launch_checks(*launch_id);
  backup_dispatch::Options settle;
  settle.reconcile_only = true;
  backup_dispatch::run_due(settle);
  // Taken once, so that all schedules are judged at the same instant.
  const int64_t now = clock::now_us();
  return db::session_scope([&](db::Session& db) {
    Poll out;
    std::set<std::string> launch_jobs;
    for (const auto& request : db::select<db::BackupLaunchCheck>(db, "WHERE finished_at IS NULL")) {
      launch_jobs.insert(request.job_id);
    }
    std::map<std::string, backup_jobs::Job> jobs;
    // The key is copied before the job is moved, because the map's pair builds its first member
    // first.
    for (auto& job : backup_jobs::jobs(db)) jobs.emplace(job.id, std::move(job));
    std::set<std::string> stopping;
    for (const auto& record : db::select<db::BackupSchedule>(db, "ORDER BY job_id")) {
      const auto job = jobs.find(record.job_id);
      // A schedule whose job is no longer listed is passed over.
      if (job == jobs.end()) continue;
      if (record.last_state == std::optional<std::string>("running")) {
        // A running action is not offered again. Its operation id is the task id handed over in
        // scheduled(), which lets the stop request be matched with a task summary below.
        if (record.cancel_requested && record.last_operation_id) stopping.insert(*record.last_operation_id);
        continue;
      }
      const bool launch = launch_jobs.count(record.job_id) > 0;
      const auto due = backup_schedule::due_action(record, now, launch);
      if (!due) continue;
      Request request;
      if (*due != "backup") {
        const auto run = backup_schedule::selected_run(db, record, *due);
        // The version is fixed at this point; scheduled() passes its id on and later compares it
        // with a new selection.
        request.run_id = run ? run->id : std::string();
        if (run) request.inventory = run->inventory;
      }
      request.action = *due;
      request.root = job->second.root;
      request.name = job->second.name;
      request.job_id = job->second.id;
      request.scheduled = true;
      request.revision = record.revision;
      // Only a check can come from the start-up request; a backup or test that is due at the same
      // moment keeps its ordinary origin.
      request.startup = *due == "check" && launch;
      request.expected_job = job->second;
      out.requests.push_back(std::move(request));
    }
    for (const auto& row : db::select<db::TaskSummary>(db, "ORDER BY created_at, id")) {
      std::optional<tasks::Snapshot> task;
      try {
        task = task_history::decode(row.payload);
      } catch (const ValueError&) {
        continue;  // a summary this build cannot read is not mirrored
      }
      if (!task->spec.external) continue;
      // The stored summary still says running, so the stop request known from the schedule is laid
      // over it in this copy; the row is not changed.
      if (task->state == State::RUNNING && stopping.count(task->id)) task->state = State::STOPPING;
      out.tasks.push_back(std::move(*task));
    }
    return out;
  });
}

// Identifies equal work. Creating and previewing belong to a job, the others to a version: a
// scheduled and a manual backup of job 7 both give "backup:create:7", and a check of version 9
// gives "backup:check:9".
std::string key(const Request& request) {
  const std::string action = key_action(request.action);
  const bool per_job = action == "create" || action == "preview";
  return "backup:" + action + ":" + (per_job ? request.job_id : request.run_id);
}

std::string kind(const Request& request) { return "backup." + key_action(request.action); }

// Both words for a backup are accepted because callers pass the action unmapped. A preview claims
// the catalogue too; checks, tests and recoveries add nothing here.
std::vector<tasks::Claim> catalogue_claims(const std::string& action) {
  if (action == "backup" || action == "create" || action == "preview") {
    return {tasks::Claim(tasks::Resource::MUTATION, std::string(tasks::PROFILE), tasks::Mode::SHARED)};
  }
  return {};
}

tasks::Origin origin(const Request& request, tasks::Origin given) {
  return request.startup ? tasks::Origin::STARTUP : given;
}

// Pairs each listed job with its settings, using the defaults where no record exists. Records
// without a listed job drop out.
std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> policies(db::Session& db) {
  std::map<std::string, db::BackupSchedule> records;
  for (auto& record : db::select<db::BackupSchedule>(db)) records.emplace(record.job_id, std::move(record));
  std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> out;
  for (auto& job : backup_jobs::jobs(db)) {
    // The lookup needs the job's id and so has to come before the job is moved into the result.
    const auto found = records.find(job.id);
    auto settings = backup_schedule::settings(found == records.end() ? std::nullopt : std::optional(found->second));
    out.emplace_back(std::move(job), std::move(settings));
  }
  return out;
}

}  // namespace corvane::backup_tasks
