// Backup tasks and the due-action dispatcher on a real catalogue, real captures, a real
// destination and the real helper: claims, the task function's refusals and deferrals, what a
// pass runs and records, settling, launch checks, and the headless process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/schedule/dispatch.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_history.hpp"
#include "support/backup_destination.hpp"
#include "support/private_mounts.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using backup_tasks::Request;
using tasks::Claim;
using tasks::Mode;
using tasks::Resource;
using tasks::State;
namespace fs = std::filesystem;

namespace {

// Times here are counts of microseconds since the epoch, so the arithmetic below stays in int64_t.
// A day is 1440 * 60,000,000 = 86,400,000,000, which does not fit in 32 bits.
constexpr int64_t NOW = 1767225600000000;  // 2026-01-01T00:00:00Z
constexpr int64_t MINUTE = 60000000;
constexpr int64_t DAY = 1440 * MINUTE;

// Shared ground for the tests: one saved job over two captured files, plus helpers that edit the
// job's schedule record, run a dispatcher pass and read back what it wrote. A test sets the record
// through schedule(), calls pass() or a backup_tasks function, then compares record(), versions()
// and launch_checks().
class Dispatch : public test::BackupTest {
 protected:
  // The captures are written before the scan so that the catalogue knows them, and the job is
  // stored last. `saved` keeps what save_job returned, and the tests use its id to address rows.
  void SetUp() override {
    BackupTest::SetUp();
    backup_tasks::set_helper_options(test::real_helper());
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/b.fits", "Light Frame", 2);
    scan(true);
    saved = db::session_scope([&](db::Session& db) { return backup_jobs::save_job(db, job()); });
  }
  // The clock source, the watcher's wait and the helper options outlive a single test object.
  // Putting them back here, and not at the end of a test body, also covers a test that leaves
  // early through a failed ASSERT.
  void TearDown() override {
    clock::reset_source();
    backup_dispatch::set_watch_wait({});
    backup_tasks::set_helper_options({});
    BackupTest::TearDown();
  }

  // Stores the job's schedule record as `change` leaves it.
  template <class F>
  void schedule(F&& change) {
    // Reading, changing and writing share one session, so `change` works on the stored values and
    // touches just the fields it names. With no record yet, it gets a default-built one that
    // carries the job id, and the row is inserted instead of updated.
    db::session_scope([&](db::Session& db) {
      auto record = db::get<db::BackupSchedule>(db, db::Params{saved.id});
      const bool fresh = !record;
      if (fresh) {
        record.emplace();
        record->job_id = saved.id;
      }
      change(*record);
      if (fresh) {
        db::insert(db, *record);
      } else {
        db::update(db, *record);
      }
    });
  }
  // Dereferences the optional without a test, so schedule() must have stored a record first. The
  // result is a copy: after another pass it has to be read again.
  db::BackupSchedule record() {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{saved.id}); });
  }
  // Sorted by start time, so index 0 is the oldest version and back() the newest.
  std::vector<db::BackupRun> versions() {
    return db::session_scope([&](db::Session& db) { return db::select<db::BackupRun>(db, "ORDER BY started_at"); });
  }
  std::vector<db::BackupLaunchCheck> launch_checks() {
    return db::session_scope([&](db::Session& db) { return db::select<db::BackupLaunchCheck>(db, "ORDER BY launch_id"); });
  }
  // `options` is taken by value, so the stamp filled in here does not reach the caller. A test can
  // hand the same options to several passes and each gets the time of its own call, or the fixed
  // time when the clock source is replaced. The result is the number of actions run.
  int64_t pass(backup_dispatch::Options options = {}) {
    if (!options.stamp) options.stamp = clock::now_us();
    return backup_dispatch::run_due(options);
  }
  // A complete version through a scheduled backup pass.
  db::BackupRun backed_up() {
    schedule([](db::BackupSchedule& r) {
      r.enabled = true;
      r.next_backup_at = iso_utc(clock::now_us() - MINUTE);
    });
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(record().last_state, std::optional<std::string>("complete")) << record().last_error.value_or("");
    return versions().back();
  }
  // Fills in what every request here needs. Plan, revision, run id and expected job stay at their
  // defaults, and a test sets them where its action depends on them.
  Request request(const std::string& action, bool scheduled = false) {
    Request r;
    r.action = action;
    r.root = saved.root;
    r.name = saved.name;
    r.job_id = saved.id;
    r.scheduled = scheduled;
    return r;
  }
  // weakly_canonical resolves the part of the path that exists and keeps the rest, so it also
  // works for a recovery target that has not been created yet.
  std::string resolved(const fs::path& path) { return fs::weakly_canonical(path).string(); }

  backup_jobs::Job saved;
};

// A spec without claims of its own. The kind stays "backup.check" even for create and recovery
// requests, since these tests look at the claims that prepare() adds.
tasks::Spec minimal() { return tasks::Spec({.kind = "backup.check", .scope = "x"}); }

// Comparing sets leaves the order of the claims, and any repeats, out of the result.
std::set<Claim> as_set(const std::vector<Claim>& claims) { return {claims.begin(), claims.end()}; }

// The storage claim for a device that is not known. Its appearance between admission and start is
// what makes a scheduled task wait longer in the queue test below.
const Claim ANY = tasks::storage_claim(std::nullopt);
const Claim DISPATCHER(Resource::DISPATCHER);
const Claim MUTATION(Resource::MUTATION, "profile", Mode::SHARED);
const Claim CATALOGUE(Resource::CATALOGUE, "profile", Mode::SHARED);

TEST_F(Dispatch, PreparedClaimsFollowTheRequest) {
  const std::string dest = resolved(destination());
  const std::vector<Claim> repository{Claim(Resource::REPOSITORY, dest), Claim(Resource::SOURCE, dest, Mode::SHARED)};
  const task_adapters::StopEvent stop;

  // A manual check: the destination's repository and storage only.
  auto check = backup_tasks::prepare(minimal(), request("check"), stop).claims;
  // Equality of whole sets, so a claim too many fails as surely as a missing one. The create and
  // recovery cases further down use count() and leave room for other claims.
  EXPECT_EQ(as_set(check), (std::set<Claim>{repository[0], repository[1], ANY, CATALOGUE}));

  // A scheduled check adds the dispatcher.
  auto scheduled = backup_tasks::prepare(minimal(), request("check", true), stop).claims;
  EXPECT_EQ(as_set(scheduled), (std::set<Claim>{repository[0], repository[1], ANY, CATALOGUE, DISPATCHER}));

  // A reviewed plan adds every source folder shared, and the catalogue mutation.
  Request create = request("create");
  backup_plan::Plan plan;
  plan.job = saved;
  // Two files in two folders must give two source claims, on n1 and n2: the claim is on the folder
  // that holds the entry, not on the file.
  for (const char* rel : {"n1/a.fits", "n2/b.fits"}) {
    backup_plan::Entry entry;
    entry.source = (tree() / rel).string();
    plan.entries.push_back(entry);
  }
  create.plan = plan;
  const auto created = as_set(backup_tasks::prepare(minimal(), create, stop).claims);
  EXPECT_TRUE(created.count(Claim(Resource::SOURCE, resolved(tree() / "n1"), Mode::SHARED)));
  EXPECT_TRUE(created.count(Claim(Resource::SOURCE, resolved(tree() / "n2"), Mode::SHARED)));
  EXPECT_TRUE(created.count(MUTATION));
  EXPECT_TRUE(created.count(repository[0]));

  // A recovery claims its target folder exclusively.
  Request recovery = request("recovery");
  backup_recovery::RecoveryPlan recovered;
  recovered.root = root() / "restored";
  recovery.plan = recovered;
  const auto target = resolved(root() / "restored");
  const auto recovering = as_set(backup_tasks::prepare(minimal(), recovery, stop).claims);
  EXPECT_TRUE(recovering.count(Claim(Resource::SOURCE, target, Mode::EXCLUSIVE)));
  EXPECT_TRUE(recovering.count(Claim(Resource::REPOSITORY, target)));

  // A helper that never answers: the fallback claims, keyed by the root as written.
  backup_tasks::set_helper_options(backup_io::Options{0.3, {"/bin/sh", "-c", "exec sleep 30"}, {}});
  const auto silent = backup_tasks::prepare(minimal(), request("backup", true), stop).claims;
  // Without an answer the root cannot be resolved, so the repository claim carries saved.root as
  // stored, and the shared source claim on the destination is absent.
  EXPECT_EQ(as_set(silent),
            (std::set<Claim>{ANY, Claim(Resource::REPOSITORY, saved.root), DISPATCHER, MUTATION, CATALOGUE}));
}

TEST_F(Dispatch, TheTaskRefusesClaimsThatChangedWhileQueued) {
  clock::set_source([] { return NOW; });
  const task_adapters::StopEvent never;
  // Plays the part of the time in the queue. prepare() yields the claims the request has now, and
  // the edits turn them into those it was admitted with. execute() then finds a difference, just
  // as if the surroundings had changed in between.
  const auto admitted_with = [&](const Request& r, std::vector<Claim> drop, std::vector<Claim> add) {
    auto fields = static_cast<tasks::SpecFields>(backup_tasks::prepare(minimal(), r, never));
    for (const Claim& claim : drop) std::erase(fields.claims, claim);
    for (const Claim& claim : add) fields.claims.push_back(claim);
    return tasks::Spec(fields);
  };
  const auto run = [&](const Request& r, const tasks::Spec& spec) {
    task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
    context.report = [](const tasks::Progress&) {};
    context.spec = spec;
    return backup_tasks::execute(r, context, std::string(32, 'f'));
  };
  // A path that no request here claims, so adding it is certain to make the two sets differ.
  const Claim extra(Resource::SOURCE, "/elsewhere", Mode::SHARED);

  // A manual write never runs under other claims than the reviewed ones, and writes nothing.
  const auto manual = run(request("check"), admitted_with(request("check"), {}, {extra}));
  EXPECT_EQ(std::get<tasks::Result>(manual), tasks::Result(State::FAILED, std::nullopt, backup_tasks::SCOPE_CHANGED));

  // A scheduled one waits: a second, or 15 minutes when the storage became unknown.
  const Request scheduled = request("check", true);
  struct Case {
    std::vector<Claim> drop, add;
    int64_t wait;
  } cases[] = {{{}, {extra}, 1000000}, {{ANY}, {}, 15 * MINUTE}};
  // With the clock fixed at NOW the retry times are exact. The extra claim gives 00:00:01Z.
  // Dropping ANY means the task was admitted with known storage and now finds it unknown, which
  // gives 00:15:00Z.
  for (const Case& c : cases) {
    const auto outcome = run(scheduled, admitted_with(scheduled, c.drop, c.add));
    ASSERT_TRUE(std::holds_alternative<tasks::Deferral>(outcome)) << c.wait;
    EXPECT_EQ(std::get<tasks::Deferral>(outcome),
              (tasks::Deferral{iso_utc(NOW + c.wait), backup_tasks::RESOURCES_CHANGED}));
  }

  // Unknown work.
  EXPECT_EQ(std::get<tasks::Result>(run(request("rewind"), admitted_with(request("rewind"), {}, {}))),
            tasks::Result(State::FAILED, std::nullopt, backup_tasks::UNSUPPORTED));
  EXPECT_TRUE(versions().empty());
}

TEST_F(Dispatch, AScheduledTaskWaitsForABusyDispatcherAndEndsWhenTheScheduleChanged) {
  clock::set_source([] { return NOW; });
  schedule([](db::BackupSchedule& r) {
    r.enabled = true;
    r.revision = 4;
    r.next_backup_at = iso_utc(NOW - MINUTE);
  });
  // The test itself holds the dispatcher's lock for the whole body, so both runs below meet it
  // busy.
  const auto held = db::named_locks::hold(db::named_locks::SCHEDULE_DISPATCHER);
  const auto run = [&](std::optional<int64_t> revision) {
    Request r = request("backup", true);
    r.revision = revision;
    r.expected_job = saved;
    task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
    context.report = [](const tasks::Progress&) {};
    return backup_tasks::execute(r, context, std::string(32, 'f'));
  };
  // Revision 4 matches the record, so the task is still wanted and is put off by a minute, to
  // 00:01:00Z. Revision 3 is out of date and ends as cancelled although the lock is still held: a
  // task that can no longer apply does not go on waiting for its turn.
  EXPECT_EQ(std::get<tasks::Deferral>(run(4)),
            (tasks::Deferral{iso_utc(NOW + MINUTE), backup_tasks::DISPATCHER_IN_USE}));
  EXPECT_EQ(std::get<tasks::Result>(run(3)),
            tasks::Result(State::CANCELLED, std::nullopt, backup_tasks::SCHEDULE_CHANGED));
  EXPECT_TRUE(versions().empty());
}

TEST_F(Dispatch, APassRunsOneActionPerJobAndRecordsIt) {
  // Taken before the schedule is written, so that the times the passes record later can be
  // compared with it. Backup and check are both a minute overdue, which forces the pass to choose.
  const int64_t start = clock::now_us();
  schedule([&](db::BackupSchedule& r) {
    r.enabled = true;
    r.next_backup_at = iso_utc(start - MINUTE);
    r.check_days = 3;
    r.next_check_at = iso_utc(start - MINUTE);
  });
  std::vector<std::string> started;
  backup_dispatch::Options options;
  options.started = [&](const std::string& job, const std::string& action) { started.push_back(job + ":" + action); };
  EXPECT_EQ(pass(options), 1);
  auto after = record();
  EXPECT_EQ(started, (std::vector<std::string>{saved.id + ":backup"}));
  EXPECT_EQ(after.last_state, std::optional<std::string>("complete")) << after.last_error.value_or("");
  EXPECT_EQ(after.last_action, std::optional<std::string>("backup"));
  ASSERT_EQ(versions().size(), 1u);
  EXPECT_EQ(after.last_result_reference, std::optional<std::string>("backup-run:" + versions()[0].id));
  // The times are compared as text, which follows the order in time because the ISO form puts the
  // largest unit first and both sides are in UTC.
  EXPECT_GT(*after.next_backup_at, iso_utc(start));
  EXPECT_EQ(after.next_check_at, std::optional<std::string>(iso_utc(start - MINUTE)));  // the check waits

  // The headless pass kept an external summary of the action.
  const auto summary = db::session_scope(
      [&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{*after.last_operation_id}); });
  ASSERT_TRUE(summary);
  const auto task = task_history::decode(summary->payload);
  EXPECT_EQ(task.state, State::SUCCEEDED);
  EXPECT_TRUE(task.spec.external);
  EXPECT_EQ(task.spec.kind, "backup.create");
  EXPECT_EQ(task.spec.origin, tasks::Origin::SCHEDULE);
  EXPECT_EQ(task.result->reference, after.last_result_reference);

  // The next pass checks the new version and moves the check on.
  EXPECT_EQ(pass(options), 1);
  after = record();
  EXPECT_EQ(started.back(), saved.id + ":check");
  EXPECT_EQ(after.last_state, std::optional<std::string>("complete")) << after.last_error.value_or("");
  // The check runs after `start`, so its next due time lies about three days after that. The
  // minute taken off keeps the lower bound clear of small differences in how the time is counted.
  EXPECT_GT(*after.next_check_at, iso_utc(start + 3 * DAY - MINUTE));
  EXPECT_EQ(versions()[0].check_status, std::optional<std::string>("complete"));
  EXPECT_EQ(pass(options), 0);  // nothing due any more
}

TEST_F(Dispatch, ABusyOrMissingDestinationMakesTheActionWait) {
  const auto version = backed_up();
  // Leaves one action due. The check and test times lie in the past in each case, and an interval
  // of 0 days is what switches them off. retry_after has to be cleared, because the waiting case
  // before it set one and the job would rest until then.
  const auto due = [&](const std::string& action) {
    schedule([&](db::BackupSchedule& r) {
      r.retry_after.reset();
      r.next_backup_at = action == "backup" ? std::optional(iso_utc(clock::now_us() - MINUTE)) : std::nullopt;
      r.check_days = action == "check" ? 1 : 0;
      r.next_check_at = iso_utc(clock::now_us() - MINUTE);
      r.test_days = action == "test" ? 1 : 0;
      r.next_test_at = iso_utc(clock::now_us() - MINUTE);
    });
  };
  // With the destination busy, a backup and a check are put off and tried again, while a test
  // counts as failed. The reason recorded is the same for the three.
  struct Case {
    std::string action;
    std::string state;
  } cases[] = {{"backup", "waiting"}, {"check", "waiting"}, {"test", "failed"}};
  for (const Case& c : cases) {
    due(c.action);
    const auto before = record();
    {
      // The lock lives in its own block and is released before the next case, and before the steps
      // after the loop that need a free destination.
      const auto held = db::named_locks::hold_repository(destination());
      EXPECT_EQ(pass(), 1) << c.action;
    }
    const auto after = record();
    EXPECT_EQ(after.last_action, std::optional<std::string>(c.action));
    EXPECT_EQ(after.last_state, std::optional<std::string>(c.state)) << c.action;
    EXPECT_EQ(after.last_error, std::optional<std::string>(backup_dispatch::DESTINATION_BUSY)) << c.action;
    if (c.state == "waiting") {
      // The clock runs freely in this test, so the expected retry time is worked out from the
      // finish time the record itself holds. The due times must stay as they were, otherwise the
      // missed action would be skipped until its next turn.
      EXPECT_EQ(after.retry_after, std::optional(iso_utc(parse_iso(*after.last_finished_at)->epoch_us +
                                                         backup_dispatch::RETRY_US)));
      EXPECT_EQ(after.next_backup_at, before.next_backup_at);
      EXPECT_EQ(after.next_check_at, before.next_check_at);
    }
  }

  // An unmounted destination: the check waits, its due time and launch requests stay.
  due("check");
  schedule([](db::BackupSchedule& r) { r.startup_check = "launch"; });
  backup_dispatch::request_launch_checks(std::string(32, '1'));
  // Moving the folder aside stands for a drive that is not mounted. It stays under root(), so it
  // can be moved back unchanged.
  fs::rename(destination(), root() / "away");
  EXPECT_EQ(pass(), 1);
  auto after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("waiting"));
  EXPECT_EQ(after.last_error, std::optional<std::string>(backup_dispatch::UNAVAILABLE));
  EXPECT_EQ(after.last_result_reference, std::optional<std::string>("backup-run:" + version.id));
  ASSERT_EQ(launch_checks().size(), 1u);
  // An unfinished request keeps asking for its check, so the check is still owed once the
  // destination returns.
  EXPECT_FALSE(launch_checks()[0].finished_at);
  EXPECT_EQ(pass(), 0);  // resting until the retry time
  fs::rename(root() / "away", destination());

  // No complete version to check.
  db::session_scope([](db::Session& db) { db.exec("UPDATE backup_run SET status = 'failed'"); });
  schedule([](db::BackupSchedule& r) { r.retry_after.reset(); });
  EXPECT_EQ(pass(), 1);
  after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("waiting"));
  EXPECT_EQ(after.last_error, std::optional<std::string>(backup_dispatch::NO_VERSION));
}

// Rebuilds what a process leaves when it ends in the middle of a backup: the version, the task
// summary and the schedule record all say "running", and nobody holds the repository. The next
// backup is a day away, so the pass has settling to do and nothing to start.
TEST_F(Dispatch, ARecordLeftRunningIsSettledByTheNextPass) {
  const auto version = backed_up();
  const std::string operation(32, 'c');
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET status = 'running', finished_at = NULL WHERE id = ?", {version.id});
    tasks::Spec spec({.kind = "backup.create", .scope = "x", .owner = operation, .operation_id = operation,
                      .external = true});
    const auto task = tasks::Snapshot{.id = operation, .spec = spec}.transition(State::RUNNING);
    db::TaskSummary row{operation, operation, "running", task.revision, task.created_at, std::nullopt,
                        task_history::to_payload(task)};
    db::insert(db, row);
  });
  schedule([&](db::BackupSchedule& r) {
    r.last_state = "running";
    r.last_action = "backup";
    r.cancel_requested = true;
    r.last_operation_id = operation;
    r.next_backup_at = iso_utc(clock::now_us() + DAY);
  });
  backup_dispatch::Options settle;
  // The pass settles old records without running actions, hence the count of 0.
  settle.reconcile_only = true;
  EXPECT_EQ(pass(settle), 0);
  const auto after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("stopped"));
  EXPECT_EQ(after.last_error, std::optional<std::string>(backup_dispatch::ENDED));
  EXPECT_EQ(versions()[0].status, "stopped");
  EXPECT_EQ(versions()[0].error, std::optional<std::string>(backup_dispatch::ENDED));
  const auto summary =
      db::session_scope([&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{operation}); });
  // The same ended work is recorded in two ways: the version and the schedule say "stopped", the
  // task summary "interrupted".
  EXPECT_EQ(summary->state, "interrupted");

  // A version some live operation still holds keeps its state.
  db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_run SET status = 'running'"); });
  schedule([](db::BackupSchedule& r) { r.last_state = "running"; });
  {
    // The held repository lock is the sign that some process may still be writing the version. The
    // schedule record is settled all the same, but the version must not be marked as ended under a
    // live writer.
    const auto held = db::named_locks::hold_repository(destination());
    EXPECT_EQ(pass(settle), 0);
  }
  EXPECT_EQ(record().last_state, std::optional<std::string>("stopped"));
  EXPECT_EQ(versions()[0].status, "running");
}

TEST_F(Dispatch, ASettledTestTakesTheOutcomeOfItsEndedSession) {
  backed_up();
  const std::string session(32, 'd');
  // The test's session had already finished when its process ended, but the schedule record was
  // not brought up to date. Settling must take "complete" from the session row instead of
  // recording a stop.
  db::session_scope([&](db::Session& db) {
    db::BackupRecovery row;
    row.id = session;
    row.name = "test";
    row.kind = "test";
    row.status = "complete";
    row.finished_at = "2026-01-01T00:00:00+00:00";
    db::insert(db, row);
  });
  schedule([&](db::BackupSchedule& r) {
    r.last_state = "running";
    r.last_action = "test";
    r.active_test_id = session;
    r.test_sequence = 2;
  });
  backup_dispatch::Options settle;
  settle.reconcile_only = true;
  pass(settle);
  const auto after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("complete"));
  // The finished test counts: the sequence goes from 2 to 3, and the active id is cleared so that
  // no later pass settles the same session again.
  EXPECT_EQ(after.test_sequence, 3);
  EXPECT_FALSE(after.active_test_id);
}

TEST_F(Dispatch, OneCheckAnswersTheLaunchRequestsOfEveryStart) {
  backed_up();
  schedule([](db::BackupSchedule& r) { r.startup_check = "launch"; });
  backup_dispatch::request_launch_checks(std::string(32, '1'));
  backup_dispatch::request_launch_checks(std::string(32, '1'));  // the same start asks once
  backup_dispatch::request_launch_checks(std::string(32, '2'));
  ASSERT_EQ(launch_checks().size(), 2u);
  // The second start joins the operation of the first, so one check can answer both requests.
  EXPECT_EQ(launch_checks()[0].operation_id, launch_checks()[1].operation_id);

  // The poll offers it as a start-up check of the newest version.
  const auto polled = backup_tasks::poll();
  // Two launch rows give a single request.
  ASSERT_EQ(polled.requests.size(), 1u);
  EXPECT_EQ(polled.requests[0].action, "check");
  EXPECT_TRUE(polled.requests[0].startup);
  EXPECT_EQ(polled.requests[0].run_id, versions()[0].id);

  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(record().last_state, std::optional<std::string>("complete")) << record().last_error.value_or("");
  // This test gives the check no due date of its own, so the launch requests are the sole reason
  // it ran, and the record says so.
  EXPECT_TRUE(record().last_launch_only);
  for (const auto& request : launch_checks()) EXPECT_TRUE(request.finished_at);
  EXPECT_TRUE(backup_tasks::poll().requests.empty());
}

TEST_F(Dispatch, CancelledAndStoppedWorkIsRecorded) {
  clock::set_source([] { return NOW; });
  schedule([](db::BackupSchedule& r) {
    r.enabled = true;
    r.revision = 2;
    r.next_backup_at = iso_utc(NOW - MINUTE);
    r.startup_check = "launch";
  });
  // Cancelled while queued: stopped, the next backup moved on, not offered again.
  Request queued = request("backup", true);
  // Must equal the stored revision, or the cancellation is ignored, as the stale case below shows.
  queued.revision = 2;
  backup_dispatch::cancel_pending(queued, std::string(32, 'a'));
  auto after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("stopped"));
  EXPECT_GT(*after.next_backup_at, iso_utc(NOW));
  EXPECT_TRUE(backup_tasks::poll().requests.empty());

  // A stale revision changes nothing.
  schedule([](db::BackupSchedule& r) { r.last_state.reset(); });
  queued.revision = 1;
  backup_dispatch::cancel_pending(queued, std::string(32, 'a'));
  EXPECT_FALSE(record().last_state);

  // Stopping a queued external task cancels it and finishes its launch requests.
  backup_dispatch::request_launch_checks(std::string(32, '1'));
  // The summary is stored under the operation id that the launch request already carries. That
  // shared id is how stop_operation reaches both the queued task and the request.
  const std::string operation = *launch_checks()[0].operation_id;
  db::session_scope([&](db::Session& db) {
    tasks::Spec spec({.kind = "backup.check", .scope = "x", .owner = operation, .operation_id = operation,
                      .external = true});
    const tasks::Snapshot task{.id = operation, .spec = spec};
    db::TaskSummary row{operation, operation, "queued", 0, task.created_at, std::nullopt, task_history::to_payload(task)};
    db::insert(db, row);
  });
  backup_dispatch::stop_operation(operation);
  EXPECT_TRUE(launch_checks()[0].finished_at);
  const auto summary =
      db::session_scope([&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{operation}); });
  EXPECT_EQ(summary->state, "cancelled");

  // A running one gets the stop request.
  schedule([&](db::BackupSchedule& r) {
    r.last_state = "running";
    r.last_operation_id = operation;
  });
  backup_dispatch::stop_operation(operation);
  EXPECT_TRUE(record().cancel_requested);
}

TEST_F(Dispatch, TheHeadlessProcessExitCodes) {
  const auto headless = [](const std::string& arguments) {
    // std::system returns a wait status, not the exit code, so the code has to be taken out with
    // WEXITSTATUS.
    const int status = std::system((std::string(CORVANE_EXECUTABLE) + " --backup-schedule " + arguments).c_str());
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(headless(""), 2);
  EXPECT_EQ(headless("--profile " + (root() / "empty").string()), 2);
  // The catalogue owned by this process: deferred.
  EXPECT_EQ(headless("--profile " + data_dir().string()), 0);

  // A background backup that fails in this run; a foreground one does not count.
  schedule([](db::BackupSchedule& r) {
    r.enabled = true;
    r.background = true;
    r.next_backup_at = "2020-01-01T00:00:00+00:00";
  });
  // The root becomes an ordinary file, and no folder can be created beneath a file, so the backup
  // has to fail. Writing the row directly leaves the schedule as it was just set.
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_job SET root = ? WHERE id = ?", {(tree() / "n1" / "a.fits").string(), saved.id});
  });
  // This process gives up the catalogue so that the child can own it, and opens it again
  // afterwards. record() and session_scope need the reopened catalogue, so init must come before
  // them.
  db::reset();
  EXPECT_EQ(headless("--profile " + data_dir().string()), 1);
  db::init(data_dir() / "corvane.sqlite3");
  EXPECT_EQ(record().last_state, std::optional<std::string>("failed"));
  const auto summary = db::session_scope(
      [&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{*record().last_operation_id}); });
  ASSERT_TRUE(summary);
  // The origin tells the separate process's work apart from that of a pass run inside this
  // process, which is recorded as SCHEDULE.
  EXPECT_EQ(task_history::decode(summary->payload).spec.origin, tasks::Origin::WINDOWS);
  // The job's root is still unusable here. What changes is the background flag, and with it the
  // exit code goes from 1 to 0.
  schedule([](db::BackupSchedule& r) {
    r.background = false;
    r.next_backup_at = "2020-01-01T00:00:00+00:00";
  });
  db::reset();
  EXPECT_EQ(headless("--profile " + data_dir().string()), 0);
  // Opened once more because TearDown still follows.
  db::init(data_dir() / "corvane.sqlite3");
}

// The watcher's waits, each held until the test lets one pass (a quarter second gone by) or
// releases them all, when they wait as the real one does.
class Stepper {
 public:
  // Notes the request before blocking, so tick() can see that the watcher has come round again. A
  // granted tick is used up and reported as false, the answer for a wait that ran its time without
  // a stop. After release() the call is passed to the stop event with the seconds asked for.
  bool wait(const task_adapters::StopEvent& done, double seconds) {
    std::unique_lock lock(mutex_);
    asked_.push_back(seconds);
    changed_.notify_all();
    // The condition is tested under the lock, so a tick granted before this point is not lost and
    // a wake-up without cause is ignored.
    changed_.wait(lock, [&] { return ticks_ > 0 || released_; });
    if (ticks_ > 0) {
      --ticks_;
      return false;
    }
    // The lock must go before the real wait, or tick(), release() and asked() would be blocked for
    // as long as it lasts.
    lock.unlock();
    return done.wait(seconds);
  }
  // Lets one wait pass and waits until the watcher has looked and waits again.
  bool tick() {
    std::unique_lock lock(mutex_);
    // Counts from the waits asked so far. With the watcher in its third wait, asked_ holds 3
    // entries and `next` is 4: the fourth entry can appear only after the third wait returned and
    // the watcher had its look. The watcher should therefore already be waiting when this is
    // called. False means that a minute went by without it.
    const size_t next = asked_.size() + 1;
    ++ticks_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return asked_.size() >= next || released_; });
  }
  // Cannot be undone: released_ stays true, and later waits go straight to the stop event.
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<double> asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  // Guards the fields below, which the watcher's thread and the test's thread both use.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<double> asked_;
  int ticks_ = 0;
  bool released_ = false;
};

// A one-way signal between the action's thread and the test.
class Latch {
 public:
  // Opening again does no harm, so the activity callback may call it on each report.
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns at once when the latch is already open, so it does not matter which thread comes
  // first. False means that a minute passed, which lets the test fail instead of hanging.
  bool await() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The processes this one started from `program` that have not ended.
std::vector<int> live_children(const std::string& program) {
  std::vector<int> out;
  // Processes come and go while /proc is read. The error code makes the loop end quietly where the
  // throwing form would abort the test.
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    // Folders named by digits alone are processes; /proc holds other entries too.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process that ended since the listing has no readable stat file and is passed over.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the last one is sought. From "12 (a) b) S 7" the text after it is "S 7": the state, then the
    // parent's id.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // A zombie (Z) has ended and is merely not yet collected by its parent, so it does not count
    // as alive.
    if (parent != ::getpid() || state == 'Z' || state == 'X') continue;
    std::ifstream command(entry.path() / "cmdline");
    std::string first;
    // The arguments in cmdline are separated by NUL bytes, so this reads the first one. It must
    // equal `program` exactly, including the path it was started with.
    std::getline(command, first, '\0');
    if (first == program) out.push_back(std::stoi(name));
  }
  return out;
}

TEST_F(Dispatch, AStopEndsACheckAtTheWatchersNextLookAndKillsItsHelper) {
  const auto version = backed_up();
  struct Case {
    const char* name;
    bool by_request;  // the job's stop request in the catalogue, else the caller's stop event
  } cases[] = {{"stop request", true}, {"caller stop", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schedule([](db::BackupSchedule& r) {
      r.retry_after.reset();
      r.check_days = 1;
      r.next_check_at = iso_utc(clock::now_us() - MINUTE);
    });
    // The check's helper stops answering once it hashes the first objects.
    backup_tasks::set_helper_options(backup_io::Options{backup_io::TIMEOUT, {CORVANE_STALLED_FILE_IO, "hash_files"}, {}});
    // Declared before the thread and before `joined`, as are the latches and the options. Locals
    // are destroyed in reverse order, so the thread is joined before the objects it uses go away.
    Stepper stepper;
    backup_dispatch::set_watch_wait(
        [&](const task_adapters::StopEvent& done, double seconds) { return stepper.wait(done, seconds); });
    Latch hashing;
    Latch ended;
    backup_dispatch::Options options;
    const auto caller = std::make_shared<task_adapters::StopEvent>();
    options.stop = caller;
    // Called while the action runs on the other thread, so it does no more than open latches.
    // "verify" as the active step marks the point where the helper is hashing; a state other than
    // RUNNING marks the end of the action.
    options.activity = [&](const std::string&, const backup_activity::Activity& activity) {
      if (activity.state != backup_activity::RUNNING) {
        ended.open();
      } else if (activity.active == "verify") {
        hashing.open();
      }
    };
    // Starts at -1 to tell a pass that never returned from one that ran nothing. It is written by
    // the other thread, so it may be read only after the join.
    int64_t ran = -1;
    std::thread dispatching([&] { ran = pass(options); });
    // Whatever ends this case, the pass is stopped and joined.
    struct Joined {
      Stepper& stepper;
      task_adapters::StopEvent& stop;
      std::thread& thread;
      // The stop is set first, so the watcher finds it as soon as release() lets its wait go on.
      // Joining without the release could block for good, with the watcher held in the Stepper. On
      // the normal path the thread is already joined and joinable() is false.
      ~Joined() {
        stop.set();
        stepper.release();
        if (thread.joinable()) thread.join();
      }
    } joined{stepper, *caller, dispatching};
    const bool under_way = hashing.await();
    EXPECT_TRUE(under_way);
    const auto helpers = live_children(CORVANE_STALLED_FILE_IO);
    EXPECT_EQ(helpers.size(), 1u);

    // Without a stop the watcher looks and lets the check go on.
    EXPECT_TRUE(stepper.tick());
    {
      // Read as the watcher reads, beside the running action's catalogue activity.
      db::Session session(db::init());
      session.set_schedule_stop(true);
      EXPECT_EQ(db::get<db::BackupSchedule>(session, db::Params{saved.id})->last_state,
                std::optional<std::string>("running"));
      session.rollback();
    }
    if (c.by_request) {
      backup_schedule::request_stop(saved.id);
    } else {
      caller->set();
    }
    // One more look of the watcher, and no other, ends the check: the helper session sees the
    // action's stop at its own next look and kills the helper.
    stepper.tick();
    // Awaited before release(), so the end can be credited to the looks granted by tick() and not
    // to waits running freely.
    EXPECT_TRUE(ended.await());
    stepper.release();
    dispatching.join();
    EXPECT_EQ(ran, 1);
    // Each wait must have been asked with the same interval, since the Stepper itself ignores the
    // length while it is in control.
    for (const double seconds : stepper.asked()) EXPECT_EQ(seconds, backup_dispatch::WATCH_SECONDS);
    const auto after = record();
    EXPECT_EQ(after.last_state, std::optional<std::string>("stopped")) << after.last_error.value_or("");
    // A stop that was asked for is not an error, so the reason stays empty while the reference
    // still names the version being checked.
    EXPECT_FALSE(after.last_error);
    EXPECT_EQ(after.last_result_reference, std::optional<std::string>("backup-run:" + version.id));
    EXPECT_EQ(versions()[0].check_status, std::optional<std::string>("stopped"));
    EXPECT_TRUE(live_children(CORVANE_STALLED_FILE_IO).empty());
    // The hook refers to this round's Stepper, which is about to be destroyed, so it has to be
    // removed before the next round.
    backup_dispatch::set_watch_wait({});
    backup_tasks::set_helper_options(test::real_helper());
  }
}

TEST_F(Dispatch, AnItemWhoseScheduleWasSavedMeanwhileIsDropped) {
  backup_jobs::Job second = job();
  // The copy would share the first job's id, name and root, so the three are replaced. The root
  // gets a folder of its own, which lets both jobs back up without meeting in one repository.
  second.id = std::string(32, 'f');  // runs after the first job
  second.name = "Second copy";
  second.root = (root() / "drive" / "second").string();
  fs::create_directories(second.root);
  const int64_t due = clock::now_us() - MINUTE;
  db::session_scope([&](db::Session& db) {
    backup_jobs::save_job(db, second);
    db::BackupSchedule record;
    record.job_id = second.id;
    record.enabled = true;
    record.revision = 3;
    record.next_backup_at = iso_utc(due);
    db::insert(db, record);
  });
  schedule([&](db::BackupSchedule& r) {
    r.enabled = true;
    r.next_backup_at = iso_utc(due);
  });
  const auto second_record = [&] {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{second.id}); });
  };

  // While the first job's backup begins, the second job's schedule is saved and left due: only
  // its revision tells the queued item that it is stale.
  std::vector<std::string> started;
  backup_dispatch::Options options;
  // Runs as the first job's action begins, when the pass has already put the second job's item in
  // its queue. It returns early for the second job, so the later pass can run it without having
  // its revision raised again.
  options.started = [&](const std::string& job_id, const std::string& action) {
    started.push_back(job_id + ":" + action);
    if (job_id != saved.id) return;
    db::session_scope([&](db::Session& db) {
      backup_schedule::save(db, second.id, backup_schedule::settings(second_record()));
      // Put back after the save, so the due time is the same as when the item was queued and
      // cannot be the reason for dropping it.
      db.exec("UPDATE backup_schedule SET next_backup_at = ? WHERE job_id = ?", {iso_utc(due), second.id});
    });
  };
  // The dropped item is not counted and not announced through `started`.
  EXPECT_EQ(pass(options), 1);
  EXPECT_EQ(started, (std::vector<std::string>{saved.id + ":backup"}));
  const auto dropped = second_record();
  // The save raised the revision from 3 to 4. Apart from that, the record shows no sign of the
  // dropped item: no state, no operation, and the due time still in place for the next pass.
  EXPECT_EQ(dropped.revision, 4);
  EXPECT_FALSE(dropped.last_state);
  EXPECT_FALSE(dropped.last_operation_id);
  EXPECT_EQ(dropped.next_backup_at, std::optional<std::string>(iso_utc(due)));
  ASSERT_EQ(versions().size(), 1u);
  EXPECT_EQ(versions()[0].job_id, std::optional<std::string>(saved.id));

  // The next pass takes it up under its new revision.
  EXPECT_EQ(pass(options), 1);
  EXPECT_EQ(started.back(), second.id + ":backup");
  EXPECT_EQ(second_record().last_state, std::optional<std::string>("complete")) << second_record().last_error.value_or("");
}

TEST_F(Dispatch, AVersionThatSkippedFilesWithoutAnErrorIsAnIncompleteBackup) {
  Request create = request("create");
  backup_plan::Plan plan = backup_plan::build_plan(saved);
  // The skipped file is added to a finished plan by hand, so nothing goes wrong during the copy
  // itself. accept_skipped lets the plan run in spite of it.
  plan.skipped.push_back((tree() / "n3" / "gone.fits").string() + ": [Errno 2] No such file or directory");
  plan.accept_skipped = true;
  create.plan = plan;
  task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
  context.report = [](const tasks::Progress&) {};
  const auto outcome = backup_tasks::execute(create, context, std::string(32, 'f'));
  ASSERT_EQ(versions().size(), 1u);
  const auto version = versions()[0];
  EXPECT_EQ(version.status, "incomplete");
  // The version carries no error text, so a result built from that alone would look like success.
  // The task must judge by the status and supply INCOMPLETE as its own message, with the reference
  // still naming the version.
  EXPECT_FALSE(version.error);
  EXPECT_EQ(std::get<tasks::Result>(outcome),
            tasks::Result(State::FAILED, "backup-run:" + version.id, backup_tasks::INCOMPLETE));
}

TEST_F(Dispatch, TheEngineSettlesItsOwnInterruptedRunBeforeItWritesToTheDestinationAgain) {
  namespace repo = backup_repository;
  // A run stopped in its copies: its inventory stays "running"; the scratch its killed copies
  // would leave is put beside it, with a copy someone else is writing at this moment.
  const auto interrupted = [&] {
    // A new file per call gives the run something to copy; with nothing new, the copy step where
    // it is stopped might not come up. Both the name and the number come from the count of
    // versions so far: with none it is n5/x0.fits and 50.
    capture("n5/x" + std::to_string(versions().size()) + ".fits", "Light Frame", 50 + static_cast<int>(versions().size()));
    scan(true);
    backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    repo::clear_resolved();
    const backup_plan::Plan plan = backup_plan::build_plan(saved);
    auto stop = std::make_shared<task_adapters::StopEvent>();
    backup_run::RunOptions options;
    options.stop = stop;
    options.telemetry = [&](const backup_activity::Activity& activity) {
      // Sets the stop from inside the run, at its first report of a copy, so that it ends partway
      // whatever the speed of the machine.
      if (activity.active == "copy") stop->set();
    };
    const std::string id = backup_run::execute(plan, options);
    const fs::path version = destination() / repo::DIRECTORY / repo::RUNS / id;
    // Confirms the starting point: an inventory still marked "running" is what the later write has
    // to settle.
    EXPECT_EQ(parse_json(test::read_file(version / repo::INVENTORY))["status"], "running");
    const std::string digest = plan.entries.front().digest;
    // Objects are spread over folders named by the first two characters of their digest, so the
    // scratch copy must go into the matching one.
    const fs::path objects = destination() / repo::DIRECTORY / repo::OBJECTS / digest.substr(0, 2);
    // Four kinds of leftovers: an object copy whose name carries the run's id, and partial files
    // for the catalogue, the journal and the inventory inside the version's own folder.
    test::write_file(objects / ("." + digest + "." + id + ".part"), "partial");
    test::write_file(version / ".0123456789ab.part", "partial catalogue");
    test::write_file(version / repo::OPERATION_LOGS / ".abcdef012345.part", "partial journal");
    test::write_file(version / (".inventory.json." + std::string(32, 'a') + ".part"), "{");
    return id;
  };
  // Named like an object copy, but with a run id that belongs to neither interrupted run. Settling
  // may clear the scratch of its own runs and must leave this one, because its writer could still
  // be at work.
  const std::string foreign = "." + std::string(64, 'e') + "." + std::string(32, 'f') + ".part";
  test::write_file(destination() / repo::DIRECTORY / repo::OBJECTS / "ee" / foreign, "another computer's copy");
  const auto settled = [&](const std::string& id) {
    EXPECT_EQ(parse_json(test::read_file(destination() / repo::inventory_path(id)))["status"], "stopped");
    // The list must hold the foreign copy and nothing else, which shows both that the run's own
    // scratch is gone and that the other was spared.
    std::vector<std::string> left = test::unsettled(destination());
    EXPECT_EQ(left, (std::vector<std::string>{"scratch left: .corvane-backup/objects/ee/" + foreign})) << join(left, "\n");
    EXPECT_EQ(backup_run::_noted_runs(), std::vector<std::string>{});
  };

  // The backup task.
  const std::string first = interrupted();
  // The plan is built after the interruption, so it describes the destination as the stopped run
  // left it.
  Request create = request("create");
  {
    backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    repo::clear_resolved();
    create.plan = backup_plan::build_plan(saved);
  }
  task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
  context.report = [](const tasks::Progress&) {};
  EXPECT_EQ(std::get<tasks::Result>(backup_tasks::execute(create, context, std::string(32, 'f'))).state, State::SUCCEEDED);
  settled(first);

  // The dispatcher's scheduled check of the version just written.
  const std::string second = interrupted();
  schedule([](db::BackupSchedule& r) {
    r.enabled = true;
    r.check_days = 1;
    r.next_check_at = iso_utc(clock::now_us() - MINUTE);
  });
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(record().last_action, std::optional<std::string>("check"));
  settled(second);
}

TEST_F(Dispatch, ABackupRefusedForLackOfRoomNamesTheCauseAndBothFiguresInTheTaskResult) {
  Request create = request("create");
  backup_plan::Plan plan = backup_plan::build_plan(saved);
  // Sets the free space to 1048576 bytes, which the message shows as 1.0 MB. The ASSERT makes sure
  // the plan really is refused before the task is tried with it.
  plan.free_bytes = 1048576;
  ASSERT_FALSE(plan.can_execute());
  create.plan = plan;
  task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
  context.report = [](const tasks::Progress&) {};
  const auto outcome = std::get<tasks::Result>(backup_tasks::execute(create, context, std::string(32, 'f')));
  EXPECT_EQ(outcome.state, State::FAILED);
  // The task passes on the plan's own wording, so the user reads the same cause and figures in
  // both places.
  EXPECT_EQ(outcome.error, std::optional<std::string>(plan.refusal()));
  EXPECT_TRUE(plan.refusal().starts_with("the backup plan cannot be executed: the destination has 1.0 MB"))
      << plan.refusal();
  EXPECT_TRUE(versions().empty());
}

TEST_F(Dispatch, AScheduledBackupRefusedForLackOfRoomRecordsTheCauseAndBothFigures) {
  // The test mounts a file system, so it goes no further unless it runs in a private mount
  // namespace.
  if (!test::in_private_namespace()) return;
  // A drive of one megabyte: less than the new data and the spare megabyte the plan keeps free.
  test::mount_tmpfs(destination().parent_path(), "1m");
  // The fresh mount covers the folder that was there before, so the destination has to be created
  // again on the small drive.
  fs::create_directories(destination());
  schedule([](db::BackupSchedule& r) {
    r.enabled = true;
    r.next_backup_at = iso_utc(clock::now_us() - MINUTE);
  });
  // Cleared so that the log line sought below can come from this pass alone.
  logs.clear();
  EXPECT_EQ(pass(), 1);
  const auto after = record();
  EXPECT_EQ(after.last_state, std::optional<std::string>("failed"));
  const std::string error = after.last_error.value_or("");
  // The schedule record and the log put the kind of error in front, which the result of a manual
  // task does not have.
  const std::string cause = "ValueError: the backup plan cannot be executed: the destination has ";
  EXPECT_TRUE(error.starts_with(cause)) << error;
  // Both figures, told apart even where they round to the same size text.
  std::smatch figures;
  // Accepts sizes such as "1.0 MB" or "1.0 MB (1048576 B)". The exact byte count in brackets is
  // optional and captured with the figure, so two amounts that round to the same text can still
  // differ in the comparison below.
  ASSERT_TRUE(std::regex_match(error, figures,
                               std::regex(".* has ([0-9.]+ [KMG]?B(?: \\([0-9]+ B\\))?) free, but the backup needs "
                                          "([0-9.]+ [KMG]?B(?: \\([0-9]+ B\\))?)")))
      << error;
  EXPECT_NE(figures[1].str(), figures[2].str()) << error;
  EXPECT_TRUE(versions().empty());
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const std::string& line) {
    return line.find("scheduled backup failed") != std::string::npos && line.find(cause) != std::string::npos;
  })) << join(logs, "\n");
  // The headless pass's task summary carries it too.
  const auto summary = db::session_scope(
      [&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{*after.last_operation_id}); });
  ASSERT_TRUE(summary);
  const auto task = task_history::decode(summary->payload);
  ASSERT_TRUE(task.result);
  EXPECT_EQ(task.result->error, after.last_error);
}

TEST_F(Dispatch, AManualCheckStoppedOrFailingStillServesTheScheduledCheck) {
  const auto version = backed_up();
  const fs::path inventory = destination() / version.inventory;
  // The second case overwrites the inventory, so the readable text is kept to put back at the end.
  const std::string intact = test::read_file(inventory);
  struct Case {
    const char* name;
    bool stopped;  // else the version cannot be read
    State state;
    const char* check_status;
  } cases[] = {{"stopped", true, State::CANCELLED, "stopped"}, {"error", false, State::FAILED, "failed"}};
  int launch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schedule([](db::BackupSchedule& r) {
      r.startup_check = "launch";
      r.check_days = 2;
      r.next_check_at = iso_utc(clock::now_us() - MINUTE);
    });
    // A new id per round, 32 times '1' and then 32 times '2', so the second round files a request
    // of its own and does not repeat the first.
    backup_dispatch::request_launch_checks(std::string(32, static_cast<char>('1' + launch++)));
    test::write_file(inventory, c.stopped ? intact : std::string("not an inventory"));

    Request check = request("check");
    check.run_id = version.id;
    check.inventory = version.inventory;
    task_adapters::Context context{.task_id = std::string(32, 'e'), .stop = std::make_shared<task_adapters::StopEvent>()};
    context.report = [](const tasks::Progress&) {};
    // The stop is set before the task begins, so the check is cancelled whatever the speed of the
    // machine.
    if (c.stopped) context.stop->set();
    const auto outcome = std::get<tasks::Result>(backup_tasks::execute(check, context, std::string(32, 'f')));
    EXPECT_EQ(outcome.state, c.state);
    // Even a cancelled or failed check names the version it was about.
    EXPECT_EQ(outcome.reference, std::optional<std::string>("backup-run:" + version.id));

    const auto checked = versions()[0];
    EXPECT_EQ(checked.check_status, std::optional<std::string>(c.check_status));
    ASSERT_TRUE(checked.checked_at);
    // The next check counts from the moment this one ended, not from the overdue date: checked at
    // noon on the 1st with an interval of 2 days, it is due at noon on the 3rd.
    EXPECT_EQ(record().next_check_at, std::optional(iso_utc(parse_iso(*checked.checked_at)->epoch_us + 2 * DAY)));
    // A check that was stopped or failed still answers the launch requests, so the same start does
    // not ask for it again.
    for (const auto& request : launch_checks()) EXPECT_TRUE(request.finished_at) << request.launch_id;
  }
  test::write_file(inventory, intact);
}

}  // namespace
