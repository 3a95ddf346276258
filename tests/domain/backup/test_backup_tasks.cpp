// Backup requests as runtime tasks: keys, kinds, catalogue claims, origins and the job policies.
#include <gtest/gtest.h>

#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::backup_tasks;

namespace {

// Checks how a backup request turns into a task key, a kind, claims and an origin, and which jobs
// the catalogue lists with their settings. The first test runs a table of actions through
// request(), whose fixed job and run ids show up in the expected keys. The second fills a database
// in the profile's data folder and reads it back through policies().
Request request(std::string action, bool scheduled = false) {
  Request r;
  r.action = std::move(action);
  r.job_id = "job-1";
  r.run_id = "run-1";
  r.scheduled = scheduled;
  return r;
}

TEST(BackupTasks, KeysAndKindsFollowTheActionTable) {
  // Preview and create are keyed by job, so repeated requests for one job share a key; check, test
  // and recovery are keyed by run. The action "backup" maps to the same key and kind as "create".
  struct Case {
    std::string action;
    bool scheduled;
    std::string key;
    std::string kind;
    bool mutation;
  } cases[] = {
      {"preview", false, "backup:preview:job-1", "backup.preview", true},
      {"create", false, "backup:create:job-1", "backup.create", true},
      {"backup", true, "backup:create:job-1", "backup.create", true},
      {"check", false, "backup:check:run-1", "backup.check", false},
      {"check", true, "backup:check:run-1", "backup.check", false},
      {"test", true, "backup:test:run-1", "backup.test", false},
      {"recovery", false, "backup:recovery:run-1", "backup.recovery", false},
  };
  for (const Case& c : cases) {
    const Request r = request(c.action, c.scheduled);
    EXPECT_EQ(key(r), c.key) << c.action;
    EXPECT_EQ(kind(r), c.kind) << c.action;
    const auto claims = catalogue_claims(c.action);
    if (c.mutation) {
      EXPECT_EQ(claims, (std::vector<tasks::Claim>{
                            tasks::Claim(tasks::Resource::MUTATION, "profile", tasks::Mode::SHARED)}))
          << c.action;
    } else {
      EXPECT_TRUE(claims.empty()) << c.action;
    }
  }
  Request launch = request("check", true);
  // The startup flag wins over the origin passed in; without the flag the passed origin stays, and
  // with none passed the result is MANUAL.
  launch.startup = true;
  EXPECT_EQ(origin(launch, tasks::Origin::SCHEDULE), tasks::Origin::STARTUP);
  EXPECT_EQ(origin(request("check", true), tasks::Origin::SCHEDULE), tasks::Origin::SCHEDULE);
  EXPECT_EQ(origin(request("preview")), tasks::Origin::MANUAL);
}

class BackupPolicies : public test::ProfileTest {};

TEST_F(BackupPolicies, EveryActiveJobWithItsSettingsByName) {
  db::init(data_dir() / "corvane.sqlite3");
  db::session_scope([](db::Session& db) {
    // Zeta goes in before Alpha, so the expected order can't come from insertion. Gone gets a
    // deletion time and must drop out, which leaves two.
    for (const char* name : {"Zeta", "Alpha", "Gone"}) {
      db::BackupJob job{std::string("id-") + name, name, "/drive", std::nullopt, false, true, std::nullopt, 0};
      if (std::string(name) == "Gone") job.deleted_at = "2026-01-01T00:00:00+00:00";
      db::insert(db, job);
    }
    // Only Zeta has a schedule row; Alpha has none and must still be listed, with default
    // settings.
    db::BackupSchedule schedule;
    schedule.job_id = "id-Zeta";
    schedule.startup_check = "launch";
    db::insert(db, schedule);
  });
  const auto listed = db::session_scope([](db::Session& db) { return policies(db); });
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first.name, "Alpha");
  EXPECT_EQ(listed[0].second, backup_schedule::Settings{});
  EXPECT_EQ(listed[1].first.name, "Zeta");
  EXPECT_EQ(listed[1].second.startup_check, "launch");
}

}  // namespace
