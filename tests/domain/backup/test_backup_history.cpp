// The recovery history on a real catalogue of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/fileops/manifest.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::backup_history;
namespace fs = std::filesystem;

namespace {

// Drives recovery records from begin through finish to the functions that read them back, on a
// catalogue holding one job and two versions. start() is the short way in: it makes a fresh
// journal, begins a record with it and returns the id that finish, load and report take. Time
// comes from now_us, which stands still until a test adds to it, so records begun without a step
// between them share their start time.
class BackupHistory : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db::init(data_dir() / "corvane.sqlite3");
    db::session_scope([&](db::Session& db) {
      db::BackupJob job{"job-1", "Archive", "/drive/backups", std::nullopt, false, true, std::nullopt, 0};
      db::insert(db, job);
      for (const char* id : {"v1", "v2"}) {
        db::BackupRun run;
        run.id = id;
        // v1 belongs to the job and v2 to none, so a lookup by version finds both while a lookup
        // by job must leave v2 out.
        run.job_id = std::string(id) == "v1" ? std::optional<std::string>("job-1") : std::nullopt;
        run.name = std::string("Version ") + id;
        run.root = "/drive/backups";
        run.started_at = "2026-01-01T00:00:00+00:00";
        db::insert(db, run);
      }
    });
    // The source reads the member at each call, so adding 1000000 to now_us moves the clock on by
    // one second for whatever is recorded next.
    clock::set_source([this] { return now_us; });
  }

  manifest::Manifest journal() {
    manifest::Manifest::Options options;
    options.kind = "backup-recovery-test";
    return manifest::Manifest::create(root() / "restore", options);
  }
  // The name, source root and total are left empty so that begin has to fill them in: the first
  // two from the version, the total from `items`.
  std::string start(const std::string& backup_id, const std::string& kind = "test", int64_t items = 3) {
    manifest::Manifest manifest = journal();
    return begin(RecoveryStart{backup_id, "", "", (root() / "restore").string(), std::nullopt, items}, manifest, kind,
                 "sample");
  }

  int64_t now_us = 1767225600000000;  // 2026-01-01T00:00:00Z
};

}  // namespace

TEST_F(BackupHistory, BeginRecordsThePlanAndTiesTheJournalToTheRecord) {
  // The version is gone before begin runs. The record is still made, with a null backup_id instead
  // of an id that leads nowhere, and keeps the names passed in.
  db::session_scope([](db::Session& db) { db.exec("DELETE FROM backup_run WHERE id = 'v2'"); });
  manifest::Manifest manifest = journal();
  const std::string id = begin(RecoveryStart{std::string("v2"), "Own name", "/elsewhere", "/restore", 120, 4}, manifest,
                               "recovery", "selected", true, 7);
  EXPECT_EQ(id.size(), 32U);
  EXPECT_EQ(manifest.run()["session_id"], id);
  // The tie is the journal's last line. Without strip() the closing newline would leave an empty
  // last element, and parsing that would fail.
  const std::vector<std::string> lines = split(strip(test::read_file(manifest.path())), "\n");
  EXPECT_EQ(parse_json(lines.back()), (Json{{"kind", "recovery-history"}, {"session_id", id}}));

  const Json record = load(id);
  EXPECT_TRUE(record["backup_id"].is_null());
  EXPECT_EQ(record["name"], "Own name");
  EXPECT_EQ(record["source_root"], "/elsewhere");
  EXPECT_EQ(record["destination"], "/restore");
  EXPECT_EQ(record["started_at"], "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(record["status"], "running");
  EXPECT_EQ(record["total_files"], 120);
  EXPECT_EQ(record["selected_files"], 4);
  EXPECT_EQ(record["catalogue_status"], "pending");
  EXPECT_EQ(record["manifest"], manifest.path().string());
  EXPECT_EQ(record["scheduled"], true);
  EXPECT_EQ(record["rotation"], 7);

  // Without names of its own the plan takes the version's.
  const Json from_version = load(start("v1", "recovery"));
  EXPECT_EQ(from_version["backup_id"], "v1");
  EXPECT_EQ(from_version["name"], "Version v1");
  EXPECT_EQ(from_version["source_root"], "/drive/backups");
  // No total was given, so the 3 selected files stand for it; above, 120 and 4 were given and stay
  // apart.
  EXPECT_EQ(from_version["total_files"], 3);
  EXPECT_EQ(from_version["scheduled"], false);
}

TEST_F(BackupHistory, FinishRecordsTheOutcomeAndTheReportShowsIt) {
  const std::string id = start("v1");
  // Ninety seconds in microseconds, which puts finished_at at 00:01:30.
  now_us += 90000000;
  // The task's 30 units equal the sizes of the two results below, 10 + 20, and the size the report
  // shows.
  backup_activity::Recorder recorder({backup_activity::Task{"test_copy", 30}});
  recorder.update("test_copy", 30);
  const Json details = Json::array({Json{{"relative", "a/b.fits"}, {"digest", "d1"}, {"size", 10}, {"checksum", "ok"},
                                         {"fits", "complete"}, {"fits_hdus", 1}},
                                    Json{{"relative", "c.txt"}, {"digest", "d2"}, {"size", 20}, {"checksum", "ok"},
                                         {"fits", "skipped"}}});
  finish(id, "complete", Finish{2, 1, 1, "valid", std::nullopt, recorder.finish("complete"), details});
  const Json record = load(id);
  EXPECT_EQ(record["status"], "complete");
  EXPECT_EQ(record["finished_at"], "2026-01-01T00:01:30+00:00");
  EXPECT_EQ(record["session"]["state"], "complete");
  EXPECT_EQ(record["details"], details);

  const Json shown = report(id);
  EXPECT_EQ(shown["format"], "corvane-recovery-report-v1");
  EXPECT_EQ(shown["root"], (root() / "restore").string());
  // The count does not follow the list of results: `details` has two entries, while the record was
  // begun with three files.
  EXPECT_EQ(shown["file_count"], 3);
  EXPECT_EQ(shown["size_bytes"], 30);
  EXPECT_EQ(shown["planned_files"], 3);
  EXPECT_EQ(shown["files"], details);
  EXPECT_EQ(shown["check"], Json::object());
  EXPECT_EQ(shown["kind"], "test");

  EXPECT_EQ(report(start("v1"))["files"], Json::array());  // no results yet
  // Both readers take an id and return Json, so one loop covers them. The id is as long as a real
  // one, 32 characters, but belongs to no record.
  for (const auto& read : {load, report}) {
    try {
      read("0123456789abcdef0123456789abcdef");
      FAIL() << "an unknown record was read";
    } catch (const ValueError& e) {
      EXPECT_EQ(e.message(), "the recovery session is unavailable");
    }
  }
}

TEST_F(BackupHistory, PagesAreNewestFirstAndNeverLongerThanAHundred) {
  // Of the numbers 0 to 104, 53 are even and become recoveries, 52 are odd and become tests. The
  // one-second step gives each record its own start time, so the order is certain.
  for (int i = 0; i < 105; ++i) {
    start("v1", i % 2 ? "test" : "recovery");
    now_us += 1000000;
  }
  db::session_scope([](db::Session& db) {
    EXPECT_EQ(count(db), 105);
    EXPECT_EQ(count(db, "test"), 52);
    // The arguments are offset and limit; a limit of 500 is cut to 100.
    const std::vector<Json> page = records(db, 0, 500);
    ASSERT_EQ(page.size(), 100U);
    // Comparing text is enough here: these times share one format and offset, so they sort as the
    // moments do.
    EXPECT_GT(page[0]["started_at"].get<std::string>(), page[1]["started_at"].get<std::string>());
    EXPECT_FALSE(page[0].contains("session"));
    EXPECT_FALSE(page[0].contains("details"));
    EXPECT_EQ(page[0]["scheduled"], false);
    // Skipping 100 of 105 records leaves 5, fewer than the 30 asked for.
    EXPECT_EQ(records(db, 100, 30).size(), 5U);
    const std::vector<Json> tests = records(db, 0, 30, "test");
    ASSERT_EQ(tests.size(), 30U);
    for (const Json& row : tests) EXPECT_EQ(row["kind"], "test");
    EXPECT_EQ(records(db, 0, 3)[2], page[2]);
  });
}

TEST_F(BackupHistory, TheLatestTestRanksByTimeThenByTheGreaterId) {
  // Two tests of one version in the same second; a recovery later never counts.
  const std::string a = start("v1");
  const std::string b = start("v1");
  now_us += 5000000;
  // Newer than both tests of v1, so it would win if the kind were not looked at.
  start("v1", "recovery");
  const std::string unversioned = start("v2");  // v2 has no job
  start("gone");                                // no such version: recorded without one
  db::session_scope([&](db::Session& db) {
    const std::map<std::string, Json> by_version = latest_tests(db);
    ASSERT_EQ(by_version.size(), 2U);
    // Start times are equal, so the greater id decides. Ids are not known in advance, hence the
    // comparison as text here.
    EXPECT_EQ(by_version.at("v1")["id"], std::max(a, b));
    EXPECT_EQ(by_version.at("v2")["id"], unversioned);
    std::vector<std::string> keys;
    for (const auto& [key, value] : by_version.at("v1").items()) keys.push_back(key);
    // The order of the keys is checked as well as their names, which works because Json keeps them
    // as they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "backup_id", "started_at", "mode", "status", "selected_files",
                                              "total_files"}));
    const std::map<std::string, Json> by_job = latest_job_tests(db);
    // Neither v2, which has no job, nor the record without a version can add an entry.
    ASSERT_EQ(by_job.size(), 1U);
    EXPECT_EQ(by_job.at("job-1")["id"], std::max(a, b));
    EXPECT_EQ(by_job.at("job-1")["scheduled"], false);
    EXPECT_EQ(by_job.at("job-1").size(), 10U);
  });
}
