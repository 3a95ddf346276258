// The integrity check of hand-made versions on real folders through the real helper.
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/verify.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_verify;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Writes backup versions by hand, damages some of them and checks what verify() returns and
// records. entry() stores an object and describes it, write_version() puts the entries on disk and
// adds the run row, and evidence() adds rows pointing at objects. check() then runs the
// verification, and the tests read the run row, the evidence and the verification file. Every
// version uses this one id, so a test that writes a second must delete the first run row. The last
// test only feeds stored status and error texts to damage().
const std::string VERSION = "0123456789abcdef0123456789abcdef";
const std::string JOB_A(32, 'a');
const std::string JOB_B(32, 'b');

class Verify : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    // The same root goes into the jobs and the run row, and one test locks the repository by it.
    root_ = backup_devices::absolute_root(destination().string());
    db::session_scope([&](db::Session& db) {
      db::StorageLocation location;
      location.label = "Disk";
      location.volume_id = "v";
      // The insert fills in location.id, which the frames below refer to, so the location has to
      // go in first.
      db::insert(db, location);
      for (int i = 0; i < 3; ++i) {
        db::Frame frame;
        frame.storage_location_id = location.id;
        frame.relative_path = "f" + std::to_string(i) + ".fits";
        db::insert(db, frame);
        // The ids are kept so that evidence() can name a frame by its index, 0 to 2.
        frames_.push_back(frame.id);
      }
      for (const std::string& id : {JOB_A, JOB_B}) {
        db::BackupJob job;
        job.id = id;
        job.name = id;
        job.root = root_;
        // The limits differ so that a speed of 7 can only come from JOB_A, the job write_version()
        // gives the run.
        job.speed_limit_mibps = id == JOB_A ? 7 : 0;
        db::insert(db, job);
      }
    });
  }
  // An entry whose object holds `content`; the object is written once per content.
  Json entry(const std::string& relative, const std::string& content) {
    // The object's path comes from the digest of its content, so two entries with equal content
    // point at one file.
    const std::string digest = sha256_hex(content);
    const fs::path object = destination() / repo::object_path(digest);
    if (!fs::exists(object)) test::write_file(object, content);
    Json out = Json::object();
    out["source"] = "/archive/" + relative;
    out["relative"] = relative;
    out["digest"] = digest;
    out["size"] = static_cast<int64_t>(content.size());
    out["mtime_ns"] = 1;
    out["frame_id"] = nullptr;
    out["project"] = "";
    out["kind"] = "light";
    out["present"] = false;
    out["independent"] = true;
    out["object"] = repo::object_path(digest);
    out["verified_at"] = "2024-01-01T00:00:00+00:00";
    out["target_mtime_ns"] = 1;
    return out;
  }
  // Writes the version (complete, or running with its entries in the journal) and its row.
  void write_version(const Json& entries, const std::string& status = "complete", Json catalogue = nullptr) {
    Json inventory = Json::object();
    inventory["format"] = repo::FORMAT;
    inventory["id"] = VERSION;
    inventory["name"] = "copy";
    inventory["job"] = Json::object();
    inventory["version"] = "1";
    inventory["started_at"] = "2024-01-01T00:00:00+00:00";
    inventory["status"] = status;
    // A running version lists no entries in its inventory; they go to the journal below instead,
    // one compact JSON object per line.
    inventory["entries"] = status == "running" ? Json::array() : entries;
    inventory["catalogue"] = std::move(catalogue);
    inventory["errors"] = Json::array();
    inventory["retry_of"] = nullptr;
    inventory["planned_files"] = entries.size();
    inventory["skipped"] = Json::array();
    inventory["destination"] = Json::object();
    const fs::path folder = destination() / repo::DIRECTORY / repo::RUNS / VERSION;
    test::write_file(folder / repo::INVENTORY, json_pretty(inventory));
    if (status == "running") {
      std::string journal;
      for (const Json& e : entries) journal += json_compact(e) + "\n";
      test::write_file(folder / repo::JOURNAL, journal);
    }
    db::session_scope([&](db::Session& db) {
      db::BackupRun run;
      run.id = VERSION;
      run.job_id = JOB_A;
      run.name = "copy";
      run.root = root_;
      run.started_at = "2024-01-01T00:00:00+00:00";
      // The row says complete even when the inventory says running, so only the files show that
      // the version is unfinished.
      run.status = "complete";
      run.inventory = repo::inventory_path(VERSION);
      db::insert(db, run);
    });
  }
  // Evidence of `job` and frame `frame` for the object of `e`.
  void evidence(const std::string& job, int frame, const Json& e, bool valid = true) {
    db::session_scope([&](db::Session& db) {
      db::BackupEvidence row;
      row.frame_id = frames_[static_cast<size_t>(frame)];
      row.job_id = job;
      row.source = e["source"];
      // Entries hold the object's path relative to the destination, while evidence holds the full
      // path with links resolved.
      row.target = (fs::canonical(destination()) / e["object"].get<std::string>()).string();
      row.digest = e["digest"];
      row.size_bytes = e["size"];
      // This time and the 2020 date below are deliberately not those of the real file, so a
      // refresh by the check is visible.
      row.target_mtime_ns = 5;
      row.volume_id = "v";
      row.verified_at = "2020-01-01T00:00:00+00:00";
      row.valid = valid;
      db::insert(db, row);
    });
  }
  std::vector<std::string> check(const VerifyOptions& options = {}) {
    // The helper has to exist before verify() runs; as a local it also ends with the call when
    // verify() throws.
    const backup_io::Bounded scope(nullptr, nullptr, test::real_helper());
    return verify(destination(), repo::inventory_path(VERSION), options);
  }
  // The result is dereferenced unchecked, so write_version() must have inserted the row first.
  db::BackupRun run() {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{VERSION}); });
  }
  // Ordered by id, so the rows come back in the order in which evidence() was called and the tests
  // can index them.
  std::vector<db::BackupEvidence> rows() {
    return db::session_scope([](db::Session& db) { return db::select<db::BackupEvidence>(db, "ORDER BY id"); });
  }
  fs::path verification() const {
    return destination() / repo::DIRECTORY / repo::RUNS / VERSION / repo::VERIFICATION;
  }

  std::string root_;
  std::vector<int64_t> frames_;
};

}  // namespace

TEST_F(Verify, ASoundVersionRefreshesItsEvidenceAndRecordsTheCheck) {
  const Json a = entry("V/a.fits", "alpha");
  // Three entries but two objects: a.fits and b.fits share "alpha".
  write_version(Json::array({a, entry("V/b.fits", "alpha"), entry("V/c.fits", "gamma")}));
  // The evidence starts out invalid, so finding it valid afterwards shows that the check itself
  // restored it.
  evidence(JOB_A, 0, a, false);
  std::optional<backup_activity::Activity> last;
  VerifyOptions options;
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  EXPECT_EQ(check(options), std::vector<std::string>{});
  const db::BackupRun checked = run();
  EXPECT_EQ(checked.check_status, "complete");
  EXPECT_FALSE(checked.check_error);
  EXPECT_TRUE(checked.checked_at);
  EXPECT_TRUE(checked.verified_at);
  const db::BackupEvidence refreshed = rows().at(0);
  EXPECT_TRUE(refreshed.valid);
  EXPECT_NE(refreshed.verified_at, "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(refreshed.target_mtime_ns, backup_io::stat(refreshed.target).mtime_ns);
  const Json written = parse_json(test::read_file(verification()));
  EXPECT_EQ(written["errors"], Json::array());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, "complete");
  // Five bytes for each of the two objects make 10; counting per entry would give 15.
  EXPECT_EQ(last->task("verify")->done, 10);  // "alpha" once, "gamma"
  // write_version() was given no catalogue copy, so there is nothing for this task to check.
  EXPECT_EQ(last->task("catalogue")->status, "skipped");
  EXPECT_EQ(_run_speed(destination(), repo::inventory_path(VERSION)), 7);
  // A path that matches no run gives 0 instead of an error.
  EXPECT_EQ(_run_speed(destination(), "other"), 0);
}

TEST_F(Verify, DamagedAndMissingObjectsAreNamedOnceAndTheirEvidenceInvalidated) {
  const Json a = entry("V/a.fits", "alpha");
  const Json b = entry("V/b.fits", "bravo");
  const Json c = entry("V/c.fits", "charlie");
  const Json d = entry("V/d.fits", "delta");
  write_version(Json::array({a, entry("V/a2.fits", "alpha"), b, c, d}));
  evidence(JOB_A, 0, a);
  // Evidence of a second job for the same object: one damaged file must invalidate the rows of
  // both jobs.
  evidence(JOB_B, 0, a);
  // Starts out invalid and points at the one undamaged object, so the check has to turn it valid
  // while the version as a whole fails.
  evidence(JOB_A, 1, d, false);
  test::write_file(destination() / a["object"].get<std::string>(), "alphA");  // one flipped byte
  test::write_file(destination() / b["object"].get<std::string>(), "bra");    // truncated
  fs::remove(destination() / c["object"].get<std::string>());
  const std::vector<std::string> problems = check();
  // Three problems, not four: a2.fits shares the damaged object of a.fits, which is reported once
  // under the first entry that uses it.
  ASSERT_EQ(problems.size(), 3U);
  EXPECT_EQ(problems[0], "V/a.fits: checksum mismatch");
  EXPECT_EQ(problems[1], "V/b.fits: checksum mismatch");
  EXPECT_TRUE(problems[2].starts_with("V/c.fits: [Errno 2] ")) << problems[2];
  const auto evidence_rows = rows();
  EXPECT_FALSE(evidence_rows[0].valid);
  EXPECT_FALSE(evidence_rows[1].valid);
  EXPECT_TRUE(evidence_rows[2].valid);  // its object read back sound
  const db::BackupRun checked = run();
  EXPECT_EQ(checked.check_status, "failed");
  // The problems are stored one per line, the form that damage() takes apart again in the last
  // test.
  EXPECT_EQ(checked.check_error, join(problems, "\n"));
  EXPECT_FALSE(checked.verified_at);
  EXPECT_EQ(parse_json(test::read_file(verification()))["errors"], Json(problems));
}

TEST_F(Verify, TheCatalogueCopyIsHashedAndValidated) {
  const std::string garbage = "not a catalogue";
  const std::string path = ".corvane-backup/runs/" + VERSION + "/catalogue.sqlite3";
  test::write_file(destination() / path, garbage);
  // The digest matches the garbage, so the hash comparison passes and the refusal has to come from
  // validating the content.
  write_version(Json::array(), "complete", Json{{"path", path}, {"digest", sha256_hex(garbage)}});
  const std::vector<std::string> refused = check();
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_NE(refused[0], CATALOGUE_MISMATCH);
  EXPECT_FALSE(refused[0].empty());

  // Now the file has one byte more than the recorded digest covers, so the mismatch is what gets
  // reported.
  test::write_file(destination() / path, garbage + "!");
  // write_version() inserts a row with the same id again, which would collide with the first one.
  db::session_scope([](db::Session& db) { db.exec("DELETE FROM backup_run"); });
  write_version(Json::array(), "complete", Json{{"path", path}, {"digest", sha256_hex(garbage)}});
  EXPECT_EQ(check(), std::vector<std::string>{CATALOGUE_MISMATCH});
}

TEST_F(Verify, ARunningVersionIsCheckedAgainstItsJournal) {
  const Json a = entry("V/a.fits", "alpha");
  // The entry stands only in the journal; a check that read the inventory alone would find nothing
  // to compare and report no problem.
  write_version(Json::array({a}), "running");
  test::write_file(destination() / a["object"].get<std::string>(), "damaged");
  EXPECT_EQ(check(), std::vector<std::string>{"V/a.fits: checksum mismatch"});
}

TEST_F(Verify, AStopOrABusyDestinationLeavesTheVersionAsItWas) {
  write_version(Json::array({entry("V/a.fits", "alpha")}));
  auto stop = std::make_shared<task_adapters::StopEvent>();
  // Set before the check begins, so the check meets the stop on its way and never gets to write
  // its verification file.
  stop->set();
  VerifyOptions options;
  options.stop = stop;
  EXPECT_EQ(refusal([&] { check(options); }), backup_plan::STOPPED_TEXT);
  EXPECT_EQ(run().check_status, "stopped");
  EXPECT_FALSE(fs::exists(verification()));

  // The lock is held to the end of the test. The refused check must not touch the row, which still
  // says "stopped" from the check before.
  const auto held = db::named_locks::hold_repository(root_);
  EXPECT_EQ(refusal([&] { check(); }), "Another backup operation is already running.");
  EXPECT_EQ(run().check_status, "stopped");
}

TEST_F(Verify, AnInvalidInventoryEndsTheCheckAsFailed) {
  write_version(Json::array({entry("V/a.fits", "alpha")}));
  const fs::path inventory = destination() / repo::inventory_path(VERSION);
  // The inventory is read back and changed in one field, so the format is the only thing wrong
  // with it.
  Json damaged = parse_json(test::read_file(inventory));
  damaged["format"] = "other";
  test::write_file(inventory, json_pretty(damaged));
  // The error reaches the caller and is recorded in the run row as well, there with its type name
  // in front.
  EXPECT_EQ(refusal([&] { check(); }), repo::UNSUPPORTED);
  EXPECT_EQ(run().check_status, "failed");
  EXPECT_EQ(run().check_error, std::string("ValueError: ") + repo::UNSUPPORTED);
}

// A failed check as the version's card reads it back: the files it named, the catalogue copy,
// or the error that ended it before its end.
TEST(VerifyDamage, AFailedChecksRecordSaysWhatItFound) {
  struct Case {
    std::optional<std::string> status;
    std::optional<std::string> error;
    std::optional<Damage> damage;
  };
  // In the three-line error, two lines name files and the last names the catalogue, giving files =
  // 2 and catalogue = true. A colon alone doesn't make a line a file: "FileAccessTimeout: read did
  // not answer" counts as the error that ended the check. A failed check without any text still
  // gives a Damage, with an empty ended, while the other statuses give none.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, std::nullopt},
      {"complete", std::nullopt, std::nullopt},
      {"stopped", std::nullopt, std::nullopt},
      {"failed", "Disk-1a2b3c/M31/a.fits: checksum mismatch", Damage{.files = 1}},
      {"failed",
       "Disk-1a2b3c/M31/a.fits: checksum mismatch\nDisk-1a2b3c/M31/b.fits: [Errno 2] No such file or directory: "
       "'/mnt/x/.corvane-backup/objects/ab/ab12'\ncatalogue checksum mismatch",
       Damage{.files = 2, .catalogue = true}},
      {"failed", "The catalogue failed its integrity check.", Damage{.catalogue = true}},
      {"failed", "FileAccessTimeout: read did not answer", Damage{.ended = "FileAccessTimeout: read did not answer"}},
      {"failed", "ValueError: unsafe relative path: a/../b", Damage{.ended = "ValueError: unsafe relative path: a/../b"}},
      {"failed", std::nullopt, Damage{.ended = ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(damage(c.status, c.error), c.damage) << c.error.value_or("<none>");
}
