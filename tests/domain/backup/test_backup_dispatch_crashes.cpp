// The headless schedule pass killed in the middle of each action it runs (backup, check, recovery
// test), and its file helper killed under it: the next pass of the program settles what was left,
// nothing is lost or changed outside the backup records, and the action completes when due again.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/schedule/dispatch.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_history.hpp"
#include "support/backup_destination.hpp"
#include "support/process.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int64_t MINUTE = 60000000;

class DispatchCrashes : public test::BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    backup_tasks::set_helper_options(test::real_helper());
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/b.fits", "Light Frame", 2);
    scan(true);
    saved = db::session_scope([&](db::Session& db) { return backup_jobs::save_job(db, job()); });
    db::session_scope([&](db::Session& db) {
      db::BackupSchedule record;
      record.job_id = saved.id;
      record.background = true;
      db::insert(db, record);
    });
  }
  void TearDown() override {
    backup_tasks::set_helper_options({});
    BackupTest::TearDown();
  }

  template <class F>
  void schedule(F&& change) {
    db::session_scope([&](db::Session& db) {
      auto record = *db::get<db::BackupSchedule>(db, db::Params{saved.id});
      change(record);
      db::update(db, record);
    });
  }
  db::BackupSchedule record() {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{saved.id}); });
  }
  // Only `action` due now.
  void due(const std::string& action) {
    const auto past = std::optional(iso_utc(clock::now_us() - MINUTE));
    schedule([&](db::BackupSchedule& r) {
      r.retry_after.reset();
      r.enabled = action == "backup";
      r.next_backup_at = action == "backup" ? past : std::nullopt;
      r.check_days = action == "check" ? 1 : 0;
      r.next_check_at = action == "check" ? past : std::nullopt;
      r.test_days = action == "test" ? 1 : 0;
      r.next_test_at = action == "test" ? past : std::nullopt;
    });
  }

  // One headless pass in a process of its own, with the catalogue closed here meanwhile: the
  // program itself, or (with a point) the pass that ends itself there or whose helper does.
  int headless(const std::string& point = "", const std::string& helper_point = "") {
    db::reset();
    QStringList args;
    QString program = CORVANE_EXECUTABLE;
    if (!point.empty() || !helper_point.empty()) {
      program = CORVANE_SCHEDULE_HELPER;
      args << QString::fromStdString(point.empty() ? "-" : point)
           << QString::fromStdString(helper_point.empty() ? "-" : helper_point);
    }
    args << "--backup-schedule" << "--profile" << QString::fromStdString(data_dir().string());
    const int code = test::run_program(program, args, nullptr, 300000);
    db::init(data_dir() / "corvane.sqlite3");
    backup_repository::clear_resolved();
    return code;
  }

  // What no interruption may change: the sources and every table but the backup records.
  struct Kept {
    std::map<std::string, std::string> sources;
    std::string tables;
    std::set<std::string> versions;
  };
  Kept take() {
    Kept out;
    for (const auto& item : fs::recursive_directory_iterator(tree())) {
      if (item.is_regular_file()) out.sources[item.path().string()] = sha256_hex(test::read_file(item.path()));
    }
    db::session_scope([&](db::Session& db) {
      for (const auto& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string name = table.text(0);
        if (name.starts_with("backup") || name == "task_summary") continue;
        out.tables += "[" + name + "]\n";
        for (const auto& r : db.query("SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
          for (size_t i = 0; i < r.size(); ++i) out.tables += (r.is_null(i) ? std::string("NULL") : r.text(i)) + "|";
          out.tables += "\n";
        }
      }
      for (const auto& r : db.query("SELECT id FROM backup_run")) out.versions.insert(r.text(0));
    });
    return out;
  }

  // Nothing of the backup records is left running, and the action's external summary ended.
  void nothing_running() {
    db::session_scope([&](db::Session& db) {
      for (const auto& run : db::select<db::BackupRun>(db, "")) {
        EXPECT_NE(run.status, "running") << run.id;
        EXPECT_NE(run.check_status, std::optional<std::string>("running")) << run.id;
      }
      for (const auto& session : db::select<db::BackupRecovery>(db, "")) EXPECT_NE(session.status, "running");
    });
    const auto after = record();
    EXPECT_NE(after.last_state, std::optional<std::string>("running"));
    ASSERT_TRUE(after.last_operation_id);
    const auto summary = db::session_scope(
        [&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{*after.last_operation_id}); });
    ASSERT_TRUE(summary);
    EXPECT_TRUE(task_history::decode(summary->payload).terminal()) << summary->state;
  }

  backup_jobs::Job saved;
  int seed = 10;
};

TEST_F(DispatchCrashes, EachActionKilledOrLosingItsHelperIsSettledAndRunsAgain) {
  // A complete version for the check and the test to start from.
  due("backup");
  ASSERT_EQ(headless(), 0);
  ASSERT_EQ(record().last_state, std::optional<std::string>("complete")) << record().last_error.value_or("");

  struct Case {
    const char* action;
    const char* point;         // where the pass itself is killed
    const char* helper_point;  // where its file helper is killed
  } cases[] = {
      {"backup", "backup-object-published", ""},
      {"check", "scheduled-activity-stored", ""},
      {"test", "recovery-test-file-published", ""},
      {"backup", "", "before publication"},
      {"check", "", "before publication"},
      {"test", "", "before publication"},
  };
  for (const Case& c : cases) {
    const bool pass_killed = *c.point != '\0';
    SCOPED_TRACE(std::string(c.action) + (pass_killed ? " killed at " + std::string(c.point)
                                                      : " helper killed at " + std::string(c.helper_point)));
    // Something new to copy, so the backup reaches its copies.
    capture("n3/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
    ++seed;
    scan(true);
    due(c.action);
    const Kept before = take();

    const int code = headless(c.point, c.helper_point);
    const auto interrupted = record();
    EXPECT_EQ(interrupted.last_action, std::optional<std::string>(c.action));
    if (pass_killed) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(interrupted.last_state, std::optional<std::string>("running"));
    } else {
      // The pass outlives its helper and records the outcome itself.
      EXPECT_EQ(code, 1);
      EXPECT_EQ(interrupted.last_state, std::optional<std::string>("failed"));
    }

    // The next pass settles what a killed pass left.
    headless();
    nothing_running();
    if (pass_killed) {
      const auto settled = record();
      EXPECT_EQ(settled.last_state, std::optional<std::string>("failed"));
      EXPECT_EQ(settled.last_error, std::optional<std::string>(backup_dispatch::ENDED));
      const auto summary = db::session_scope(
          [&](db::Session& db) { return db::get<db::TaskSummary>(db, db::Params{*settled.last_operation_id}); });
      EXPECT_EQ(summary->state, "interrupted");
    }
    const Kept after = take();
    EXPECT_EQ(after.sources, before.sources);
    EXPECT_EQ(after.tables, before.tables);
    for (const std::string& id : before.versions) EXPECT_TRUE(after.versions.contains(id)) << "lost version " << id;
    for (const std::string& problem : test::destination_problems(destination())) ADD_FAILURE() << problem;

    // Due again, the action completes.
    due(c.action);
    EXPECT_EQ(headless(), 0);
    EXPECT_EQ(record().last_action, std::optional<std::string>(c.action));
    EXPECT_EQ(record().last_state, std::optional<std::string>("complete")) << record().last_error.value_or("");
    nothing_running();
    for (const std::string& problem : test::destination_problems(destination())) ADD_FAILURE() << problem;
  }
}

}  // namespace
