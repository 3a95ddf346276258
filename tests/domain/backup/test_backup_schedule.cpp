// Backup automation settings, calendar, due actions and health on a real catalogue.
#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "domain/tasks/task_history.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::backup_schedule;

namespace {

// Parses ISO text into microseconds since the epoch. The parse result is dereferenced unchecked,
// so callers must pass valid timestamps.
int64_t at(const std::string& text) { return parse_iso(text)->epoch_us; }
std::string text_at(int64_t us) { return iso_utc(us); }

// Gives each test its own catalogue with two jobs and a clock that stands still. The helpers open
// a session per call, so what one call writes is read back by the next in a separate session
// rather than from objects held in memory.
class BackupSchedule : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The base SetUp has to run first because the database is placed in the profile's data
    // directory, and init has to come before the first session.
    db::init(data_dir() / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      for (const char* id : {"job-1", "job-2"}) {
        db::BackupJob job{id, std::string("Job ") + id, "/drive/backups", std::nullopt, false, true, std::nullopt, 0};
        db::insert(db, job);
      }
    });
    // The lambda reads the member on every call, so code that asks the clock sees whatever now_us
    // holds at that moment.
    clock::set_source([this] { return now_us; });
  }

  // Yields an empty optional when the job has no schedule row, which is how the tests tell a
  // refused first save from a stored one.
  std::optional<db::BackupSchedule> record(const std::string& job = "job-1") {
    return db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{job}); });
  }
  // Goes through the real save, with its validation and its computing of due times. Without an
  // instant the save works from the pinned clock.
  void store(const Settings& s, std::optional<int64_t> when = std::nullopt, const std::string& job = "job-1") {
    db::session_scope([&](db::Session& db) { save(db, job, s, when); });
  }
  // Writes the row directly, bypassing save, to set up states that settings alone cannot produce,
  // such as a running action. The revision is not raised here, and the record must already exist
  // because the lookup is dereferenced unchecked.
  void edit(const std::function<void(db::BackupSchedule&)>& change, const std::string& job = "job-1") {
    db::session_scope([&](db::Session& db) {
      auto r = *db::get<db::BackupSchedule>(db, db::Params{job});
      change(r);
      db::update(db, r);
    });
  }
  // Inserts one backup run. A failed run also gets an error text built from its id, so id "broken"
  // gives "OSError: broken failed", which the health test later expects word for word.
  void version(const std::string& id, const std::string& status, const std::string& started,
               std::optional<std::string> finished = std::nullopt, const std::string& job = "job-1") {
    db::session_scope([&](db::Session& db) {
      db::BackupRun run;
      run.id = id;
      run.job_id = job;
      run.name = id;
      run.root = "/drive/backups";
      run.started_at = started;
      run.finished_at = finished;
      run.status = status;
      if (status == "failed") run.error = "OSError: " + id + " failed";
      db::insert(db, run);
    });
  }
  // Turns a thrown Error into "kind: message" so that a table can compare both at once. Other
  // exception types pass through, and a call that does not throw gives a text that matches none of
  // the expected messages.
  template <class F>
  static std::string refusal(F&& fn) {
    try {
      fn();
    } catch (const Error& e) {
      return e.kind() + ": " + e.message();
    }
    return "<no error>";
  }

  // Monday noon UTC. The weekday matters to the calendar cases, where weekday 0 is Monday.
  int64_t now_us = at("2026-03-02T12:00:00+00:00");
};

TEST_F(BackupSchedule, NextBackupFollowsTheLocalWallClockAcrossClockChanges) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // Berlin is UTC+1 in winter, so 22:00 there is 21:00 UTC. The result lies strictly after the
  // given instant: asking at exactly 21:00 UTC gives the next day. On 29 March 02:30 does not
  // exist, and the result is 01:30 UTC, which is 03:30 local. On 25 October 02:30 happens twice,
  // at 00:30 and 01:30 UTC; the first is used, and asking from there skips the second and goes on
  // to 26 October.
  struct Case {
    const char* name;
    std::string frequency;
    std::string time;
    int64_t weekday;
    std::string after;
    std::string expected;
  } cases[] = {
      {"a minute before", "daily", "22:00", 0, "2026-03-02T20:59:00+00:00", "2026-03-02T21:00:00+00:00"},
      {"exactly at the time", "daily", "22:00", 0, "2026-03-02T21:00:00+00:00", "2026-03-03T21:00:00+00:00"},
      {"weekly after the hour", "weekly", "22:00", 0, "2026-03-02T21:30:00+00:00", "2026-03-09T21:00:00+00:00"},
      {"weekly to a later day", "weekly", "06:15", 4, "2026-03-02T21:30:00+00:00", "2026-03-06T05:15:00+00:00"},
      {"skipped wall time", "daily", "02:30", 0, "2026-03-29T00:00:00+00:00", "2026-03-29T01:30:00+00:00"},
      {"repeated wall time", "daily", "02:30", 0, "2026-10-24T23:00:00+00:00", "2026-10-25T00:30:00+00:00"},
      {"after the first of two", "daily", "02:30", 0, "2026-10-25T00:30:00+00:00", "2026-10-26T01:30:00+00:00"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.frequency = c.frequency;
    s.at_time = c.time;
    s.weekday = c.weekday;
    EXPECT_EQ(text_at(next_backup(s, at(c.after), berlin)), c.expected) << c.name;
  }
  // next_backup checks the time text itself, so settings that never went through save are refused
  // too, with a different message from the one save gives.
  Settings broken;
  broken.at_time = "25:00";
  EXPECT_EQ(refusal([&] { next_backup(broken, now_us, berlin); }), "ValueError: invalid backup calendar");
}

TEST_F(BackupSchedule, SaveRefusesWhatItCannotStoreAndStoresNothing) {
  // The job row stays in the table and only carries a deletion time, so job-2 tests a job that is
  // present but deleted, while job-9 has no row at all. Both must give the same refusal.
  db::session_scope([](db::Session& db) {
    db.exec("UPDATE backup_job SET deleted_at = '2026-01-01T00:00:00+00:00' WHERE id = 'job-2'");
  });
  // Each row spoils one thing in otherwise default settings, so a refusal can be put down to that
  // one value. Since many rows share a message, the name is what identifies a failing case.
  struct Case {
    const char* name;
    std::function<void(Settings&)> change;
    std::string job;
    std::string expected;
  } cases[] = {
      {"seconds", [](Settings& s) { s.at_time = "22:00:30"; }, "job-1", "ValueError: invalid backup schedule"},
      {"no time", [](Settings& s) { s.at_time = "late"; }, "job-1", "ValueError: invalid backup schedule"},
      {"hour 24", [](Settings& s) { s.at_time = "24:00"; }, "job-1", "ValueError: invalid backup schedule"},
      {"weekday 7", [](Settings& s) { s.weekday = 7; }, "job-1", "ValueError: invalid backup schedule"},
      {"frequency", [](Settings& s) { s.frequency = "hourly"; }, "job-1", "ValueError: invalid backup schedule"},
      {"warning 0", [](Settings& s) { s.warning_days = 0; }, "job-1", "ValueError: invalid backup schedule"},
      {"check 366", [](Settings& s) { s.check_days = 366; }, "job-1", "ValueError: invalid backup schedule"},
      {"sample", [](Settings& s) { s.test_sample_size = 5001; }, "job-1", "ValueError: invalid backup schedule"},
      {"notifications", [](Settings& s) { s.notifications = "some"; }, "job-1", "ValueError: invalid backup schedule"},
      {"language", [](Settings& s) { s.notification_language = "fr"; }, "job-1", "ValueError: invalid backup schedule"},
      {"startup", [](Settings& s) { s.startup_check = "always"; }, "job-1", "ValueError: invalid backup schedule"},
      {"deleted job", [](Settings&) {}, "job-2", "ValueError: the backup job is unavailable"},
      {"unknown job", [](Settings&) {}, "job-9", "ValueError: the backup job is unavailable"},
      {"relative parent", [](Settings& s) { s.test_parent = "tests/here"; }, "job-1",
       "ValueError: the recovery test parent must be an absolute folder"},
  };
  for (const Case& c : cases) {
    Settings s;
    c.change(s);
    EXPECT_EQ(refusal([&] { store(s, std::nullopt, c.job); }), c.expected) << c.name;
    // Nothing has been saved for these jobs before, so a row found here could only have come from
    // the refused save.
    EXPECT_FALSE(record(c.job)) << c.name;
  }
  // The same settings must first be accepted with an absolute test parent. That way the later
  // refusal can only come from the running state.
  Settings valid;
  valid.enabled = true;
  valid.test_parent = (root() / "tests").string();
  store(valid);
  edit([](db::BackupSchedule& r) { r.last_state = "running"; });
  const auto before = record();
  // A real difference is needed here: if the refused save wrote anything, the comparison of the
  // whole record with its earlier copy would show it.
  valid.check_days = 3;
  EXPECT_EQ(refusal([&] { store(valid); }), "BackupBusy: Stop the scheduled operation before changing its settings.");
  EXPECT_EQ(record(), before);
}

TEST_F(BackupSchedule, SaveRaisesTheRevisionAndRecomputesDueTimesUnlessOnlyTheStartupCheckChanged) {
  Settings s;
  s.enabled = true;
  s.check_days = 2;
  s.test_days = 5;
  // Check and test times are the save instant plus their day counts: 2 March plus 2 days is 4
  // March, and plus 5 days is 7 March, both at the same time of day.
  store(s, at("2026-03-02T12:00:00+00:00"));
  auto first = *record();
  EXPECT_EQ(first.revision, 1);
  EXPECT_TRUE(first.next_backup_at);
  EXPECT_EQ(first.next_check_at, "2026-03-04T12:00:00+00:00");
  EXPECT_EQ(first.next_test_at, "2026-03-07T12:00:00+00:00");

  // Fills the fields whose fate differs between the next two saves. These values are kept by the
  // first and cleared by the second.
  edit([](db::BackupSchedule& r) {
    r.retry_after = "2026-03-02T13:00:00+00:00";
    r.notification_key = "k";
    r.pending_test_id = "v1";
  });
  // Only the start-up check: due times, retry time and key stay.
  s.startup_check = "launch";
  // Saving a day later makes a wrong recomputation visible: the check would move from 4 to 5
  // March. The revision still rises, since the row did change.
  store(s, at("2026-03-03T12:00:00+00:00"));
  auto second = *record();
  EXPECT_EQ(second.revision, 2);
  EXPECT_EQ(second.startup_check, "launch");
  EXPECT_EQ(second.next_backup_at, first.next_backup_at);
  EXPECT_EQ(second.next_check_at, first.next_check_at);
  EXPECT_EQ(second.next_test_at, first.next_test_at);
  EXPECT_EQ(second.retry_after, "2026-03-02T13:00:00+00:00");
  EXPECT_EQ(second.notification_key, "k");

  // Nothing changed: due times from the save instant, retry time and key cleared, the pending
  // test dropped with the after-backup test off.
  store(s, at("2026-03-04T12:00:00+00:00"));
  auto third = *record();
  EXPECT_EQ(third.revision, 3);
  EXPECT_EQ(third.next_check_at, "2026-03-06T12:00:00+00:00");
  EXPECT_EQ(third.next_test_at, "2026-03-09T12:00:00+00:00");
  EXPECT_NE(third.next_backup_at, first.next_backup_at);
  EXPECT_FALSE(third.retry_after);
  EXPECT_FALSE(third.notification_key);
  EXPECT_FALSE(third.pending_test_id);

  // Zero days switches the periodic check or test off, and disabling the schedule leaves no backup
  // time, so all three due times must end up empty.
  s.enabled = false;
  s.check_days = 0;
  s.test_days = 0;
  store(s, at("2026-03-05T12:00:00+00:00"));
  auto off = *record();
  EXPECT_FALSE(off.next_backup_at);
  EXPECT_FALSE(off.next_check_at);
  EXPECT_FALSE(off.next_test_at);
}

TEST_F(BackupSchedule, LeavingTheLaunchPolicyCancelsOpenRequestsAndTheirQueuedTasks) {
  Settings s;
  s.startup_check = "launch";
  store(s);
  // The token ties two rows together: the launch request stores it as its task id, and the task
  // summary uses it as its key. Cancelling has to follow that link.
  const tasks::Snapshot queued{.id = tasks::new_token(),
                               .spec = tasks::Spec({.kind = "backup.check", .scope = "job-1", .owner = tasks::new_token()})};
  db::session_scope([&](db::Session& db) {
    // One request is still open and one was finished earlier. Only the open one may be closed, and
    // the other must keep its original finish time.
    db::BackupLaunchCheck open{"job-1", "launch-1", "2026-03-02T11:00:00+00:00", std::nullopt, queued.id};
    db::BackupLaunchCheck done{"job-1", "launch-0", "2026-03-01T11:00:00+00:00", "2026-03-01T11:05:00+00:00",
                               std::nullopt};
    db::insert(db, open);
    db::insert(db, done);
    // The task state is held twice, in the summary's state column and inside the encoded payload,
    // so the assertions below check both.
    db::TaskSummary summary{queued.id, queued.spec.owner, "queued", 0, queued.created_at, std::nullopt,
                            task_history::to_payload(queued)};
    db::insert(db, summary);
  });
  s.startup_check = "schedule";
  store(s);
  db::session_scope([&](db::Session& db) {
    const auto open = db::get<db::BackupLaunchCheck>(db, db::Params{"job-1", "launch-1"});
    // No instant was passed to save, so the finish time is that of the pinned clock.
    EXPECT_EQ(open->finished_at, text_at(now_us));
    EXPECT_EQ(db::get<db::BackupLaunchCheck>(db, db::Params{"job-1", "launch-0"})->finished_at,
              "2026-03-01T11:05:00+00:00");
    const auto summary = db::get<db::TaskSummary>(db, db::Params{queued.id});
    EXPECT_EQ(summary->state, "cancelled");
    const auto task = task_history::decode(summary->payload);
    EXPECT_EQ(task.result, tasks::Result(tasks::State::CANCELLED, std::nullopt, "Startup policy changed"));
  });
}

TEST_F(BackupSchedule, FinishRequestCarriesAQueuedTaskThroughToItsResult) {
  const tasks::Snapshot queued{.id = tasks::new_token(),
                               .spec = tasks::Spec({.kind = "backup.check", .scope = "job-1", .owner = tasks::new_token()})};
  const db::BackupLaunchCheck request{"job-1", "launch-1", "2026-03-02T11:00:00+00:00", std::nullopt, queued.id};
  db::session_scope([&](db::Session& db) {
    auto r = request;
    db::insert(db, r);
    db::TaskSummary summary{queued.id, queued.spec.owner, "queued", 0, queued.created_at, std::nullopt,
                            task_history::to_payload(queued)};
    db::insert(db, summary);
  });
  const tasks::Result result(tasks::State::SUCCEEDED, "backup-run:" + std::string(32, 'a'));
  // The task is still queued at this point and no worker has touched it; finish_request alone has
  // to bring it to its end state.
  db::session_scope([&](db::Session& db) { finish_request(db, request, result); });
  db::session_scope([&](db::Session& db) {
    const auto summary = db::get<db::TaskSummary>(db, db::Params{queued.id});
    EXPECT_EQ(summary->state, "succeeded");
    // The summary starts at revision 0, and each state change adds one: running is 1, finishing is
    // 2, succeeded is 3.
    EXPECT_EQ(summary->revision, 3);  // through running and finishing
    EXPECT_TRUE(summary->finished_at);
    const auto task = task_history::decode(summary->payload);
    EXPECT_EQ(task.state, tasks::State::SUCCEEDED);
    EXPECT_EQ(task.result, result);
    // A start time must be present even though the task goes from queued to its result within a
    // single call.
    EXPECT_TRUE(task.started_at);
    // A summary no longer queued is left alone.
    db.exec("UPDATE backup_launch_check SET finished_at = NULL");
    finish_request(db, request, tasks::Result(tasks::State::FAILED, std::nullopt, "later"));
    EXPECT_EQ(db::get<db::TaskSummary>(db, db::Params{queued.id})->state, "succeeded");
    EXPECT_TRUE(db::get<db::BackupLaunchCheck>(db, db::Params{"job-1", "launch-1"})->finished_at);
  });
}

TEST_F(BackupSchedule, DueActionTakesBackupBeforeCheckBeforeTest) {
  const std::string past = "2026-03-02T11:00:00+00:00";
  const std::string future = "2026-03-02T13:00:00+00:00";
  // A due time equal to now counts as due. A launch request counts as a due check only under the
  // launch policy, and a pending test is due without any test time as long as testing after
  // backups is on. A retry time still ahead holds back everything, while one that has passed has
  // no effect.
  struct Case {
    const char* name;
    std::function<void(db::BackupSchedule&)> change;
    bool launch;
    std::optional<std::string> expected;
  } cases[] = {
      {"nothing set", [](db::BackupSchedule&) {}, false, std::nullopt},
      {"all due", [&](db::BackupSchedule& r) { r.next_backup_at = r.next_check_at = r.next_test_at = past; }, false,
       "backup"},
      {"backup off", [&](db::BackupSchedule& r) { r.enabled = false; r.next_backup_at = r.next_check_at = past; },
       false, "check"},
      {"check not yet", [&](db::BackupSchedule& r) { r.next_check_at = future; r.next_test_at = past; }, false, "test"},
      {"exactly now", [&](db::BackupSchedule& r) { r.next_backup_at = "2026-03-02T12:00:00+00:00"; }, false, "backup"},
      {"launch request", [&](db::BackupSchedule& r) { r.startup_check = "launch"; r.next_test_at = past; }, true,
       "check"},
      {"request without launch policy", [](db::BackupSchedule&) {}, true, std::nullopt},
      {"pending test", [](db::BackupSchedule& r) { r.pending_test_id = "v1"; }, false, "test"},
      {"pending test without after-backup", [](db::BackupSchedule& r) { r.pending_test_id = "v1"; r.test_after_backup = false; },
       false, std::nullopt},
      {"later retry blocks all",
       [&](db::BackupSchedule& r) { r.next_backup_at = r.next_check_at = past; r.retry_after = future; }, true,
       std::nullopt},
      {"retry passed", [&](db::BackupSchedule& r) { r.next_check_at = past; r.retry_after = past; }, false, "check"},
  };
  // The baseline has everything switched on but no due times, so it yields no action by itself.
  // What a row expects therefore comes from its own change and the launch flag.
  for (const Case& c : cases) {
    db::BackupSchedule r;
    r.job_id = "job-1";
    r.enabled = true;
    r.check_days = 1;
    r.test_days = 1;
    r.test_after_backup = true;
    c.change(r);
    EXPECT_EQ(due_action(r, now_us, c.launch), c.expected) << c.name;
  }
}

TEST_F(BackupSchedule, SelectedRunPrefersThePendingCompleteVersionForATest) {
  // The versions are laid out as traps: the latest run of job-1 failed, and the latest complete
  // run overall belongs to job-2. Picking simply the newest of either kind would give the wrong
  // id.
  version("old", "complete", "2026-03-01T10:00:00+00:00");
  version("new", "complete", "2026-03-02T10:00:00+00:00");
  version("newest", "failed", "2026-03-02T11:00:00+00:00");
  version("other", "complete", "2026-03-02T11:30:00+00:00", std::nullopt, "job-2");
  // The pending version is honoured only for a test, and only if it is complete and belongs to the
  // same job. A failed, foreign or missing id falls back to the newest complete version, here
  // "new", and a check ignores the pending id altogether.
  struct Case {
    std::optional<std::string> pending;
    std::string action;
    std::string expected;
  } cases[] = {
      {"old", "test", "old"},      {"old", "check", "new"},  {std::nullopt, "test", "new"},
      {"newest", "test", "new"},   {"other", "test", "new"}, {"missing", "test", "new"},
  };
  db::session_scope([&](db::Session& db) {
    for (const Case& c : cases) {
      // The record exists only in memory; its job id and pending id are enough for the selection.
      db::BackupSchedule r;
      r.job_id = "job-1";
      r.pending_test_id = c.pending;
      const auto run = selected_run(db, r, c.action);
      ASSERT_TRUE(run);
      EXPECT_EQ(run->id, c.expected) << c.pending.value_or("-") << " " << c.action;
    }
    // A job without versions gives no run rather than an error.
    db::BackupSchedule none;
    none.job_id = "job-3";
    EXPECT_FALSE(selected_run(db, none, "check"));
  });
}

TEST_F(BackupSchedule, RequestStopGetsThroughWhileAnotherThreadHoldsTheCatalogueActivity) {
  store(Settings{});
  edit([](db::BackupSchedule& r) { r.last_state = "running"; });
  // Two promises fix the order of the threads: the first reports that the lease is taken, the
  // second tells the holder to let go. Without the first, the main thread could reach the store
  // before the lease is held.
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    auto lease = db::ownership::activity();
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  // Shows that the lease really blocks ordinary writes. It uses job-2 because job-1 is marked
  // running, and that alone would make a save fail for another reason.
  EXPECT_THROW(store(Settings{}, std::nullopt, "job-2"), db::CatalogueBusy);
  // Called while the other thread still holds the lease; this must neither throw nor wait for the
  // release.
  request_stop("job-1");
  // The holder waits on this promise, so it must be set before the join or the join would never
  // return.
  release.set_value();
  holder.join();
  EXPECT_TRUE(record()->cancel_requested);
  const auto h = db::session_scope([&](db::Session& db) { return health(db, now_us); });
  // A running job with a stop request is reported as stopping.
  EXPECT_TRUE(h.at("job-1").stopping);
}

TEST_F(BackupSchedule, HealthWarnsInItsOrderAndShowsTheRetryTime) {
  // job-2 has no record: default settings, no due times, only "never".
  version("done", "complete", "2026-02-23T11:00:00+00:00", "2026-02-23T12:00:00+00:00");
  // Takes the instant as an argument so that one set of rows can be judged at several times
  // without moving the clock.
  const auto warnings_at = [&](int64_t when) {
    return db::session_scope([&](db::Session& db) { return health(db, when); });
  };
  // The backup finished on 23 February at 12:00, exactly seven days earlier, and that is not yet
  // too old. The age counts from the finish: measured from the start at 11:00, it would already be
  // past the limit.
  auto h = warnings_at(at("2026-03-02T12:00:00+00:00"));
  // Both jobs get an entry although neither has a schedule record yet.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.at("job-1").warnings, std::vector<std::string>{});
  EXPECT_EQ(h.at("job-1").last_backup, "2026-02-23T12:00:00+00:00");
  EXPECT_EQ(h.at("job-2").warnings, std::vector<std::string>{"never"});
  EXPECT_EQ(h.at("job-2").settings, Settings{});
  EXPECT_FALSE(h.at("job-2").next_backup);
  // One second past seven days is enough for the warning.
  h = warnings_at(at("2026-03-02T12:00:01+00:00"));
  EXPECT_EQ(h.at("job-1").warnings, std::vector<std::string>{"old"});

  // A failed newest version over a complete one, a failed check, a failed automatic action and
  // both due times passed.
  version("broken", "failed", "2026-03-02T10:00:00+00:00");
  // This deleted run is the newest of all, yet the "failed" warning below must still come from the
  // run before it.
  version("gone", "deleted", "2026-03-02T11:00:00+00:00");
  db::session_scope([](db::Session& db) {
    // The failed check sits on the older complete version, not on the newest run, so it has to be
    // found there.
    db.exec(
        "UPDATE backup_run SET checked_at = '2026-03-01T00:00:00+00:00', check_status = 'failed', "
        "check_error = 'OSError: unreadable' WHERE id = 'done'");
  });
  Settings s;
  s.enabled = true;
  s.check_days = 1;
  s.test_days = 1;
  // Saved on 20 February with one-day intervals, so check and test fell due on 21 February, well
  // before the instant examined below.
  store(s, at("2026-02-20T12:00:00+00:00"));
  edit([](db::BackupSchedule& r) {
    r.last_state = "failed";
    r.last_action = "backup";
    r.retry_after = "2026-03-02T12:15:00+00:00";
  });
  // Exactly noon again, so the complete version is still within its seven days and "old" stays out
  // of the list.
  h = warnings_at(at("2026-03-02T12:00:00+00:00"));
  const Health& job = h.at("job-1");
  EXPECT_EQ(job.warnings,
            (std::vector<std::string>{"failed", "check_failed", "automation_failed", "check_due", "test_due"}));
  // The pending retry at 12:15 is shown in place of the stored backup time, which was computed
  // from the February save.
  EXPECT_EQ(job.next_backup, "2026-03-02T12:15:00+00:00");
  EXPECT_EQ(job.next_check, "2026-02-21T12:00:00+00:00");
  EXPECT_EQ(job.check_state, "failed");
  EXPECT_EQ(job.error, "OSError: unreadable");
  EXPECT_EQ(job.state, "failed");

  // Without a record error the check's error shows, then the newest version's.
  edit([](db::BackupSchedule& r) { r.last_error = "RuntimeError: stopped short"; });
  // The record's own error comes first, ahead of the failed check.
  EXPECT_EQ(warnings_at(now_us).at("job-1").error, "RuntimeError: stopped short");
  // Only the status changes; the check's error text stays in the row. It must no longer be shown
  // once the check does not count as failed.
  db::session_scope([](db::Session& db) { db.exec("UPDATE backup_run SET check_status = 'complete'"); });
  edit([](db::BackupSchedule& r) { r.last_error.reset(); });
  // With no record error and no failed check left, the text comes from the failed run, as written
  // by the version helper.
  EXPECT_EQ(warnings_at(now_us).at("job-1").error, "OSError: broken failed");
}

}  // namespace
