// Backup jobs in a catalogue of the test's own: saving, soft deletion, the retry check and the
// settlement of runs an ended process left running.
#include <gtest/gtest.h>

#include <limits>

#include "db/crud.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::backup_jobs;
using test::BackupTest;
namespace fs = std::filesystem;

namespace {

// Tests how backup jobs are saved, removed, restored, retried and settled, using real rows in the
// fixture's own database. Each helper runs its work in a session of its own, so a test changes
// something in one session and reads the outcome in the next. The job from the fixture keeps one
// id, which makes a repeated save an edit of the same row; tests that need several jobs assign
// other ids. Runs are inserted directly as rows, so a test can set up states such as a run still
// marked running without copying anything.
class Jobs : public BackupTest {
 protected:
  // Returns the job as save_job hands it back, not the argument: name trimmed, root absolute.
  // Later comparisons and remove_job need that form.
  Job saved(const Job& given) {
    return db::session_scope([&](db::Session& db) { return save_job(db, given); });
  }
  std::optional<db::BackupJob> row(const std::string& id) {
    return db::session_scope([&](db::Session& db) { return db::get<db::BackupJob>(db, db::Params{id}); });
  }
  db::BackupRun run_row(const std::string& id, const std::string& status, const std::optional<std::string>& job_id) {
    db::BackupRun run;
    run.id = id;
    run.job_id = job_id;
    run.name = "copy";
    run.root = destination().string();
    run.started_at = "2024-03-01T21:00:00+00:00";
    run.status = status;
    run.inventory = ".corvane-backup/runs/" + id + "/inventory.json";
    // Set for every status, so the settlement test can tell a failed run, which loses this time,
    // from a run whose check alone was interrupted, which keeps it.
    run.verified_at = "2024-03-01T21:00:00+00:00";
    return run;
  }
  void insert(db::BackupRun run) {
    db::session_scope([&](db::Session& db) { db::insert(db, run); });
  }
  // The result is dereferenced without a test, so the id must have been inserted before. For a row
  // that may be absent, row() returns an optional.
  db::BackupRun read_run(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
};

}  // namespace

TEST_F(Jobs, SavingTrimsTheNameMakesTheRootAbsoluteAndRefusesEmptyFields) {
  Job given = job();
  given.name = "  Nightly  ";
  // Relative and with a closing slash on purpose: from a current directory /w this is stored as
  // /w/relative/backups.
  given.root = "relative/backups/";
  const Job stored = saved(given);
  EXPECT_EQ(stored.name, "Nightly");
  EXPECT_EQ(stored.root, (fs::current_path() / "relative" / "backups").string());
  EXPECT_EQ(row(stored.id)->root, stored.root);
  EXPECT_EQ(db::session_scope([](db::Session& db) { return jobs(db); }), std::vector<Job>{stored});

  // An empty id asks save_job to make one, 32 characters long like the ids written out in the
  // other tests.
  Job fresh = job();
  fresh.id.clear();
  EXPECT_EQ(saved(fresh).id.size(), 32U);

  // Blank text counts as empty once trimmed. Either field alone is enough for the refusal, and
  // both give the same message.
  for (const auto& [name, root] : std::vector<std::pair<std::string, std::string>>{{"  ", "/x"}, {"n", " "}}) {
    Job empty = job();
    empty.name = name;
    empty.root = root;
    EXPECT_EQ(refusal([&] { saved(empty); }), NAME_AND_DESTINATION);
  }
}

TEST_F(Jobs, ANewRootDropsTheBindingAndADeletedJobIsNotEdited) {
  const Job stored = saved(job());
  const auto bind = [&] {
    db::session_scope([&](db::Session& db) {
      backup_devices::bind(db, stored.id, stored.root, backup_devices::DestinationInfo{"fsuuid-1", "filesystem", 0, 0, true});
    });
  };
  // Asked anew at each call, so the answer follows the saves made in between.
  const auto bound = [&] { return backup_devices::expected(stored.id, "").has_value(); };
  bind();
  Job renamed = stored;
  renamed.name = "Renamed";
  // The added slash is only another spelling of the same root. Roots are compared after
  // normalising, so neither it nor the new name costs the job its binding.
  renamed.root = stored.root + "/";
  saved(renamed);
  EXPECT_TRUE(bound());
  Job moved = stored;
  moved.root = (root() / "other").string();
  saved(moved);
  EXPECT_FALSE(bound());

  // remove_job compares its argument with the stored job, so it gets the value that the latest
  // save returned.
  const Job current = saved(moved);
  db::session_scope([&](db::Session& db) { remove_job(db, current); });
  // The row stays and only gains a deletion time. The plain listing leaves it out, while jobs(db,
  // true) still returns it.
  EXPECT_TRUE(row(current.id)->deleted_at);
  EXPECT_EQ(refusal([&] { saved(current); }), RESTORE_FIRST);
  EXPECT_TRUE(db::session_scope([](db::Session& db) { return jobs(db); }).empty());
  EXPECT_EQ(db::session_scope([](db::Session& db) { return jobs(db, true); }).size(), 1U);
  db::session_scope([&](db::Session& db) {
    restore_job(db, current.id);
    // An id without a row is passed over without an error, and the restore made before it in the
    // same session still holds.
    restore_job(db, "unknown");
  });
  EXPECT_FALSE(row(current.id)->deleted_at);
}

TEST_F(Jobs, DeletionRefusesAReviewThatNoLongerMatches) {
  const Job reviewed = saved(job());
  // Only the speed limit differs, which shows that the comparison covers the settings and not just
  // the id, name and root.
  Job faster = reviewed;
  faster.speed_limit_mibps = 50;
  saved(faster);
  EXPECT_EQ(refusal([&] { db::session_scope([&](db::Session& db) { remove_job(db, reviewed); }); }), CHANGED_SINCE_PREVIEW);
  EXPECT_FALSE(row(reviewed.id)->deleted_at);
  // With no row to compare, removal ends without a refusal and creates nothing.
  Job unknown = reviewed;
  unknown.id = "ffffffffffffffffffffffffffffffff";
  db::session_scope([&](db::Session& db) { remove_job(db, unknown); });
  EXPECT_FALSE(row(unknown.id));
}

TEST_F(Jobs, ASpeedLimitIsAWholeNumberFromZeroTo1024) {
  // No value is coerced: true is not 1, 1.5 is not cut to 1, "3" is not parsed and null does not
  // stand for a missing limit. -1 and 1025 lie just outside the range.
  for (const Json& bad : {Json(true), Json(-1), Json(1025), Json(1.5), Json("3"), Json(nullptr)}) {
    EXPECT_EQ(refusal([&] { make_job("i", "n", "/r", std::nullopt, false, true, bad); }), "invalid backup speed limit")
        << bad.dump();
    Json stored = to_json(job());
    stored["speed_limit_mibps"] = bad;
    EXPECT_EQ(refusal([&] { job_from_json(stored); }), "invalid backup speed limit") << bad.dump();
  }
  EXPECT_EQ(make_job("i", "n", "/r", std::vector<int64_t>{2, 1}, true, false, Json(1024)).speed_limit_mibps, 1024);
  // A missing key, unlike null, is accepted, so a job written without a limit still equals the
  // fixture's job.
  Json old = to_json(job(std::vector<int64_t>{3}));
  old.erase("speed_limit_mibps");
  EXPECT_EQ(job_from_json(old), job(std::vector<int64_t>{3}));
}

TEST_F(Jobs, ARetryNeedsAnEndedRunOfAnActiveJobWithUnchangedSettings) {
  const Job stored = saved(job(std::vector<int64_t>{1, 2}));
  insert(run_row(std::string(32, '1'), "complete", stored.id));
  insert(run_row(std::string(32, '2'), "failed", stored.id));
  insert(run_row(std::string(32, '3'), "stopped", std::nullopt));
  // Gives the refusal's message, or "<no error>" when the retry is allowed.
  const auto retry = [&](const std::string& id) {
    return refusal([&] { db::session_scope([&](db::Session& db) { return retry_job(db, id); }); });
  };
  EXPECT_EQ(retry(std::string(32, '1')), RETRY_UNAVAILABLE);
  EXPECT_EQ(retry("unknown"), RETRY_UNAVAILABLE);
  EXPECT_EQ(retry(std::string(32, '3')), RETRY_JOB_REMOVED);
  // Without a local report only the root is compared.
  EXPECT_EQ(retry(std::string(32, '2')), "<no error>");

  backup_reports::Payload payload;
  payload.job = to_json(stored);
  payload.job.erase("speed_limit_mibps");  // older reports have none: it counts as 0
  backup_reports::save(std::string(32, '2'), payload);
  EXPECT_EQ(retry(std::string(32, '2')), "<no error>");
  Job faster = stored;
  faster.speed_limit_mibps = 10;
  saved(faster);
  EXPECT_EQ(retry(std::string(32, '2')), RETRY_SETTINGS_CHANGED);
  // Puts the original settings back, so the next refusal comes from the moved root and not from
  // the speed limit.
  saved(stored);
  Job moved = stored;
  moved.root = (root() / "elsewhere").string();
  saved(moved);
  // Without the report the check falls back to the root recorded in the run, which the moved job
  // no longer has.
  fs::remove(backup_reports::location(std::string(32, '2')));
  EXPECT_EQ(retry(std::string(32, '2')), RETRY_SETTINGS_CHANGED);
  db::session_scope([&](db::Session& db) { remove_job(db, moved); });
  // The root still differs here, but a deleted job is reported ahead of changed settings.
  EXPECT_EQ(retry(std::string(32, '2')), RETRY_JOB_REMOVED);
}

// Files handed over by their fields are saved as the same files handed over as values.
TEST_F(Jobs, AReportOfFilesByTheirFieldsIsTheReportOfTheSameFilesAsValues) {
  // Values that are easy to write differently on two paths: quotes, a backslash, a tab, a byte
  // that is not valid UTF-8, an embedded NUL and the largest 64-bit size. The third name is split
  // after \xdf because a hex escape would take the following e as another digit, and "\0y" needs
  // its length because a plain literal would end at the NUL.
  const std::vector<backup_reports::File> files{
      {"n1/a.fits", "/data/n1/a.fits", "raw", std::string(64, 'a'), 5760},
      {"Ω Cen/Straße \"x\"\\\t.fits", "/data/Ω Cen/Straße.fits", "", "", 0},
      {"M42_Stra\xdf" "e 100%.fits", std::string("\0y", 2), "raw", "d", std::numeric_limits<int64_t>::max()},
  };
  backup_reports::Payload typed;
  typed.job = Json{{"name", "Nightly"}};
  typed.planned_files = 3;
  typed.files = files;
  backup_reports::Payload valued = typed;
  valued.files.clear();
  // Each value also carries an "object" key that the typed files lack. The texts can only match if
  // the report leaves it out.
  for (const backup_reports::File& file : files) {
    valued.entries.push_back(Json{{"relative", file.relative},
                                  {"source", file.source},
                                  {"kind", file.kind},
                                  {"digest", file.digest},
                                  {"size", file.size},
                                  {"object", "ignored"}});
  }
  const std::string id(32, '5');
  const std::string text = test::read_file(backup_reports::save(id, typed));
  // Removed so that the second text surely comes from the second save.
  fs::remove(backup_reports::location(id));
  EXPECT_EQ(text, test::read_file(backup_reports::save(id, valued)));
  EXPECT_EQ(text, json_pretty(backup_reports::report_file(id, typed, false), 2));
}

TEST_F(Jobs, RunsLeftRunningByAnEndedProcessAreSettledOnlyWhenTheirLockIsFree) {
  const Job stored = saved(job());
  // A root of its own gives this job a different repository lock, so holding it leaves the other
  // runs free to be settled.
  const Job other = saved([&] {
    Job j = job();
    j.id = std::string(32, 'b');
    j.root = (root() / "second").string();
    return j;
  }());
  insert(run_row(std::string(32, '1'), "running", stored.id));
  insert(run_row(std::string(32, '2'), "running", other.id));
  // The copy itself was finished; only a later check was under way. Settlement must touch the
  // check fields and leave the status alone.
  db::BackupRun checked = run_row(std::string(32, '3'), "complete", stored.id);
  checked.check_status = "running";
  insert(checked);
  db::session_scope([&](db::Session& db) {
    Job j = job();
    j.id = std::string(32, 'c');
    save_job(db, j);
    db::BackupSchedule schedule;
    schedule.job_id = j.id;
    // A requested cancellation decides the outcome: this job's run is settled as stopped, where
    // the others become failed.
    schedule.cancel_requested = true;
    schedule.last_state = "running";
    db::insert(db, schedule);
  });
  insert(run_row(std::string(32, '4'), "running", std::string(32, 'c')));

  {
    // Another operation still writes the second job's destination.
    const auto held = db::named_locks::hold_repository(other.root);
    // Three rows change but the result is 2: runs 1 and 4 get an end status, while run 3 only has
    // its check ended. Run 2 is left alone because its lock is held.
    EXPECT_EQ(reconcile_interrupted(), 2);
    EXPECT_EQ(read_run(std::string(32, '2')).status, "running");
  }
  const db::BackupRun failed = read_run(std::string(32, '1'));
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.error, INTERRUPTED);
  EXPECT_TRUE(failed.finished_at);
  EXPECT_FALSE(failed.verified_at);
  EXPECT_EQ(read_run(std::string(32, '4')).status, "stopped");
  const db::BackupRun check = read_run(std::string(32, '3'));
  EXPECT_EQ(check.status, "complete");
  EXPECT_EQ(check.check_status, "stopped");
  EXPECT_EQ(check.check_error, INTERRUPTED);
  EXPECT_TRUE(check.checked_at);
  EXPECT_TRUE(check.verified_at);
  bool warned = false;
  for (const std::string& line : logs) {
    warned |= line.find("backup run " + std::string(32, '1') +
                        " was left running by an ended process; recorded as failed") != std::string::npos;
  }
  EXPECT_TRUE(warned);

  // The lock was released at the end of the block, so run 2 can now be settled, and it is the only
  // one left.
  EXPECT_EQ(reconcile_interrupted(), 1);
  EXPECT_EQ(read_run(std::string(32, '2')).status, "failed");
  // The whole row is compared, so a further pass that rewrote even the finishing time would show.
  const db::BackupRun again = read_run(std::string(32, '1'));
  EXPECT_EQ(reconcile_interrupted(), 0);
  EXPECT_EQ(read_run(std::string(32, '1')), again);
}
