// Destination binding against the real file system and a catalogue of the test's own.
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "domain/backup/backup_devices.hpp"
#include "domain/fileops/manifest.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::backup_devices;
namespace fs = std::filesystem;

namespace {

class BackupDevices : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    db::init(data_dir() / "corvane.sqlite3");
    fs::create_directories(destination());
    db::session_scope([&](db::Session& db) {
      db::BackupJob job;
      job.id = "job-1";
      job.name = "Archive";
      job.root = destination().string();
      db::insert(db, job);
    });
  }
  void TearDown() override {
    db::reset();
    ProfileTest::TearDown();
  }
  fs::path destination() const { return root() / "drive" / "backups"; }
  void bind_as(const std::string& identity) {
    db::session_scope([&](db::Session& db) {
      backup_devices::bind(db, "job-1", destination().string(), DestinationInfo{identity, "filesystem", 0, 0, true});
    });
  }
  template <class F>
  std::optional<DestinationChanged> changed(F&& fn) {
    try {
      fn();
    } catch (const DestinationChanged& e) {
      return e;
    }
    return std::nullopt;
  }
};

}  // namespace

TEST_F(BackupDevices, CheckComparesTheBindingFirstAndThenTheReviewedIdentity) {
  const std::string here = probe(destination().string()).identity;
  // Unbound: any identity passes unless a reviewed one differs.
  EXPECT_EQ(check("job-1", destination().string()).identity, here);
  EXPECT_EQ(check("job-1", destination().string(), here).identity, here);
  const auto reviewed = changed([&] { check("job-1", destination().string(), std::string("fsuuid-reviewed")); });
  ASSERT_TRUE(reviewed);
  EXPECT_EQ(reviewed->message(), "backup_destination_changed");
  EXPECT_EQ(reviewed->expected(), "fsuuid-reviewed");
  EXPECT_EQ(reviewed->actual(), here);

  bind_as("fsuuid-another-disk");
  const auto bound = changed([&] { check("job-1", destination().string(), here); });
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->expected(), "fsuuid-another-disk");
  const auto binding = expected("job-1", "/anywhere");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->root, destination().string());
  EXPECT_EQ(db::session_scope([](db::Session& db) { return bindings(db); }).size(), 1U);
}

TEST_F(BackupDevices, ARebindingRefusesAStaleReviewAndJournalsAGoodOne) {
  bind_as("fsuuid-another-disk");
  const RebindPlan stale = rebind_plan("job-1", destination().string());
  ASSERT_TRUE(stale.previous);
  EXPECT_EQ(stale.previous->identity, "fsuuid-another-disk");
  bind_as("fsuuid-rebound-meanwhile");
  EXPECT_THROW(
      {
        try {
          rebind(stale);
        } catch (const ValueError& e) {
          EXPECT_EQ(e.message(), PREVIEW_CHANGED);
          throw;
        }
      },
      ValueError);
  EXPECT_TRUE(manifest::list_manifests(BINDING_JOURNAL_KIND).empty());

  const RebindPlan plan = rebind_plan("job-1", destination().string());
  const DestinationInfo info = rebind(plan);
  EXPECT_EQ(expected("job-1", "")->identity, info.identity);
  EXPECT_EQ(check("job-1", destination().string()).identity, info.identity);
  const auto journals = manifest::list_manifests(BINDING_JOURNAL_KIND);
  ASSERT_EQ(journals.size(), 1U);
  const manifest::Manifest journal = manifest::Manifest::open(journals.front());
  EXPECT_EQ(journal.run()["job_id"], "job-1");
  EXPECT_EQ(journal.run()["previous"], "fsuuid-rebound-meanwhile");
  EXPECT_EQ(journal.run()["identity"], info.identity);
  EXPECT_EQ(journal.run()["identity_kind"], info.kind);
  ASSERT_TRUE(journal.ended());
  EXPECT_EQ((*journal.ended())["moved"], 1);
}

TEST_F(BackupDevices, ARebindingOfADeletedJobOrAnotherPathIsRefused) {
  const RebindPlan plan = rebind_plan("job-1", (root() / "drive").string());
  EXPECT_FALSE(plan.previous);
  EXPECT_THROW(rebind(plan), ValueError);
  EXPECT_TRUE(manifest::list_manifests(BINDING_JOURNAL_KIND).empty());
  EXPECT_FALSE(expected("job-1", ""));
}
