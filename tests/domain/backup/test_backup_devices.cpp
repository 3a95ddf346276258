// Destination binding against the real file system and a catalogue of the test's own.
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/volumes/fake_volume_facts.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::backup_devices;
namespace fs = std::filesystem;

namespace {

// Covers how a backup destination is recognised: a probe derives an identity from the path, a
// binding stores it for a job, a check compares the two, and a rebinding replaces the stored one
// after a review. Each test starts with a catalogue of its own that holds one job, "job-1", whose
// root is an existing folder and which has no binding yet. Some tests use the machine's real file
// system; others describe disks with FakeVolumeFacts, handed straight to destination_info or
// installed as the source that probes read. That source is shared by the whole process, so
// TearDown has to take it out again.
class BackupDevices : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The profile has to be set up first, since data_dir() belongs to it.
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
    // Takes out a fake source a test may have installed; left in place, it would answer the probes
    // of the next test.
    backup_io::set_volume_facts_source(nullptr, false);
    db::reset();
    ProfileTest::TearDown();
  }
  fs::path destination() const { return root() / "drive" / "backups"; }
  // Stores the given identity without probing the path, so a test can bind the job to a drive that
  // is not there. The sizes are zero because these tests compare only the identity.
  void bind_as(const std::string& identity) {
    db::session_scope([&](db::Session& db) {
      backup_devices::bind(db, "job-1", destination().string(), DestinationInfo{identity, "filesystem", 0, 0, true});
    });
  }
  // Returns the exception itself, so a test can compare the expected and the actual identity.
  // nullopt means the call passed; an exception of another type goes through and fails the test.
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
  // The real identity differs from machine to machine, so it is probed and not written down.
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
  // The reviewed identity equals the actual one here, yet the check refuses and names the bound
  // disk as expected: the binding is judged first and a matching review cannot override it.
  const auto bound = changed([&] { check("job-1", destination().string(), here); });
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->expected(), "fsuuid-another-disk");
  // The binding is found by the job; the unrelated path does not prevent that, and the root
  // returned is the one that was bound.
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
  // Changes the binding behind the plan's back. The plan still names the old identity as previous,
  // and rebind() must notice the difference.
  bind_as("fsuuid-rebound-meanwhile");
  // EXPECT_THROW looks only at the type, so the inner catch compares the message and throws the
  // exception again.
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
  // A refused rebinding must leave no journal, or the list would show a change that did not
  // happen.
  EXPECT_TRUE(manifest::list_manifests(BINDING_JOURNAL_KIND).empty());

  const RebindPlan plan = rebind_plan("job-1", destination().string());
  const DestinationInfo info = rebind(plan);
  EXPECT_EQ(expected("job-1", "")->identity, info.identity);
  EXPECT_EQ(check("job-1", destination().string()).identity, info.identity);
  const auto journals = manifest::list_manifests(BINDING_JOURNAL_KIND);
  ASSERT_EQ(journals.size(), 1U);
  const manifest::Manifest journal = manifest::Manifest::open(journals.front());
  EXPECT_EQ(journal.run()["job_id"], "job-1");
  // The journal names the identity that was really replaced, not the one seen by the stale plan.
  EXPECT_EQ(journal.run()["previous"], "fsuuid-rebound-meanwhile");
  EXPECT_EQ(journal.run()["identity"], info.identity);
  EXPECT_EQ(journal.run()["identity_kind"], info.kind);
  ASSERT_TRUE(journal.ended());
  // The journal is closed, and its one move stands for the one binding replaced.
  EXPECT_EQ((*journal.ended())["moved"], 1);
}

TEST_F(BackupDevices, ARebindingOfADeletedJobOrAnotherPathIsRefused) {
  // The parent of the job's root. The folder exists, so the refusal is about the path not being
  // the job's and not about a missing folder.
  const RebindPlan plan = rebind_plan("job-1", (root() / "drive").string());
  EXPECT_FALSE(plan.previous);
  EXPECT_THROW(rebind(plan), ValueError);
  EXPECT_TRUE(manifest::list_manifests(BINDING_JOURNAL_KIND).empty());
  // The refused call must not have stored a binding either.
  EXPECT_FALSE(expected("job-1", ""));
}

namespace {

using platform::System;

// A Linux disk at /media/astro: its file-system UUID, under a device number, with a subvolume.
std::unique_ptr<test::FakeVolumeFacts> astro_disk(const std::string& uuid, uint64_t number,
                                                  const std::string& subvolume = "") {
  auto facts = std::make_unique<test::FakeVolumeFacts>(System::Linux);
  facts->mount("/", "/dev/sda1", "ext4", 1);
  // mount() returns the entry it made, so the subvolume can be set on it directly.
  facts->mount("/media/astro", "/dev/sdb1", "btrfs", number).subvolume = subvolume;
  facts->uuids["/dev/sdb1"] = uuid;
  // The system disk has a UUID of its own, so a path resolved to the wrong mount would give a
  // visibly different identity.
  facts->uuids["/dev/sda1"] = "system-disk";
  facts->add("/media/astro/backups");
  return facts;
}

}  // namespace

TEST(DestinationIdentity, TheIdentityFollowsTheFileSystemAndNotItsDeviceNumber) {
  // Each case owns its facts through a unique_ptr and can only be moved, so the table is filled
  // with push_back; an initializer list would have to copy.
  struct Case {
    const char* name;
    std::unique_ptr<test::FakeVolumeFacts> facts;
    std::string path;
    DestinationInfo info;
  };
  auto share = std::make_unique<test::FakeVolumeFacts>(System::Linux);
  share->mount("/", "/dev/sda1", "ext4", 1);
  share->mount("/mnt/nas", "//NAS/Astro", "cifs", 7);
  share->add("/mnt/nas/backups");
  auto memory = std::make_unique<test::FakeVolumeFacts>(System::Linux);
  memory->mount("/", "/dev/sda1", "ext4", 1);
  // No UUID is given for this mount, so the identity has to fall back to the device number, 33.
  memory->mount("/run/backups", "tmpfs", "tmpfs", 33);
  memory->add("/run/backups");
  auto windows = std::make_unique<test::FakeVolumeFacts>(System::Windows);
  windows->mount("E:\\", "\\\\?\\Volume{ab-CD}\\", "NTFS", 4);
  windows->add("E:\\backups");
  auto unc = std::make_unique<test::FakeVolumeFacts>(System::Windows);
  unc->mount("\\\\NAS\\Astro", "", "", 8);
  unc->add("\\\\NAS\\Astro\\backups");
  // The UUID "ABCD-1234" in lower case behind its prefix, so a difference in case alone does not
  // look like another disk.
  const std::string astro = "fsuuid-abcd-1234";
  std::vector<Case> cases;
  cases.push_back({"disk", astro_disk("ABCD-1234", 5), "/media/astro/backups", {astro, "filesystem", 1000, 400, true}});
  cases.push_back({"same disk, another number", astro_disk("ABCD-1234", 9), "/media/astro/backups",
                   {astro, "filesystem", 1000, 400, true}});
  cases.push_back({"subvolume", astro_disk("ABCD-1234", 5, "/@backups"), "/media/astro/backups",
                   {astro, "filesystem", 1000, 400, true}});
  // The folder does not exist yet: the identity comes from the disk it would lie on, and only the
  // last field, false, differs from the first case.
  cases.push_back({"not there yet", astro_disk("ABCD-1234", 5), "/media/astro/backups/new/deeper",
                   {astro, "filesystem", 1000, 400, false}});
  // The counterpart of the second case: the number stays 5 and the UUID changes, so the identity
  // must change too.
  cases.push_back({"another disk, same number", astro_disk("0011-2233", 5), "/media/astro/backups",
                   {"fsuuid-0011-2233", "filesystem", 1000, 400, true}});
  cases.push_back({"share", std::move(share), "/mnt/nas/backups",
                   {storage_identity::share_identity("smb", "//NAS/Astro"), "network", 1000, 400, true}});
  cases.push_back({"no identity", std::move(memory), "/run/backups", {"device-33", "filesystem", 1000, 400, true}});
  cases.push_back({"windows volume", std::move(windows), "E:\\backups",
                   {"\\\\?\\volume{ab-cd}\\", "windows-volume", 1000, 400, true}});
  cases.push_back({"windows share", std::move(unc), "\\\\NAS\\Astro\\backups",
                   {"network:\\\\nas\\astro", "network", 1000, 400, true}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for the system's volume lookup and knows only drive E. The network path gets no
    // volume name and must be identified by its share.
    const auto volume_name = [](const std::string& path) -> std::optional<std::string> {
      if (path.starts_with("E:")) return "\\\\?\\Volume{ab-CD}\\";
      return std::nullopt;
    };
    EXPECT_EQ(backup_io::destination_info(c.path, *c.facts, volume_name), c.info);
  }
  // Without a volume name Windows keeps the device number.
  auto bare = std::make_unique<test::FakeVolumeFacts>(System::Windows);
  bare->mount("F:\\", "", "FAT32", 12);
  EXPECT_EQ(backup_io::destination_info("F:\\", *bare, nullptr).identity, "device-12");
  // Slashes become backslashes and the letters lower case, so both spellings of a share give one
  // identity.
  EXPECT_EQ(backup_io::network_identity("//Nas/Share"), "network:\\\\nas\\share");
  // A server without a share name does not identify a destination, and a path with a single
  // leading slash is a local one.
  EXPECT_EQ(backup_io::network_identity("\\\\nas"), std::nullopt);
  EXPECT_EQ(backup_io::network_identity("/media/astro"), std::nullopt);
}

// Every run binds its destination again: the same drive at the same place stays recognised since
// it was first seen, so a run (a failed one too) never moves that time; another drive does.
TEST_F(BackupDevices, BindingTheSameDriveAgainKeepsTheTimeItWasFirstRecognised) {
  const auto bound_at = [] {
    return db::session_scope([](db::Session& db) { return db::get<db::BackupDestination>(db, db::Params{"job-1"}); })
        ->bound_at;
  };
  bind_as("fsuuid-first");
  db::session_scope([](db::Session& db) {
    // An old time is written by hand, so a binding that renews it is noticed without waiting for
    // the clock to move.
    db.exec("UPDATE backup_destination SET bound_at = '2024-01-01T00:00:00+00:00' WHERE job_id = 'job-1'");
  });
  bind_as("fsuuid-first");
  EXPECT_EQ(bound_at(), "2024-01-01T00:00:00+00:00");
  // A different identity counts as a new drive, so the time starts again.
  bind_as("fsuuid-second");
  EXPECT_NE(bound_at(), "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(db::session_scope([](db::Session& db) { return backup_devices::bindings(db); }).at("job-1").identity,
            "fsuuid-second");
}

TEST_F(BackupDevices, AnotherDiskAtTheBoundPathUnderTheSameNumberIsRefused) {
  const std::string path = "/media/astro/backups";
  // The fake is installed for the whole process, so the bound path need not exist on the machine
  // running the test.
  backup_io::set_volume_facts_source([] { return astro_disk("ABCD-1234", 5); }, false);
  db::session_scope([&](db::Session& db) { backup_devices::bind(db, "job-1", path, probe(path)); });
  // Plugged in again under another number: still the bound disk.
  backup_io::set_volume_facts_source([] { return astro_disk("ABCD-1234", 9); }, false);
  EXPECT_EQ(check("job-1", path).identity, "fsuuid-abcd-1234");
  // Another disk that took the number over.
  backup_io::set_volume_facts_source([] { return astro_disk("0011-2233", 5); }, false);
  // The same path and the same number 5 as when it was bound. Only the UUID tells the two disks
  // apart, so a comparison by number would accept the wrong one.
  const auto refused = changed([&] { check("job-1", path); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->expected(), "fsuuid-abcd-1234");
  EXPECT_EQ(refused->actual(), "fsuuid-0011-2233");
}

TEST_F(BackupDevices, AKeptSnapshotIsReadAgainOnlyForADeviceNumberNotMetBefore) {
  // Captured by reference, so assigning it later changes what the next snapshot will say while the
  // kept one stays as it was.
  int number = 5;
  backup_io::set_volume_facts_source([&] { return astro_disk("ABCD-1234", static_cast<uint64_t>(number)); }, true);
  probe("/media/astro/backups");
  // Same disk and same number as the probe before, so the kept snapshot answers and the count
  // stays at one.
  probe("/media/astro");
  EXPECT_EQ(backup_io::volume_facts_reads(), 1);
  number = 9;
  // The kept snapshot still knows the disk under 5; a new snapshot is only read for a new number.
  EXPECT_EQ(probe("/media/astro").identity, "fsuuid-abcd-1234");
  EXPECT_EQ(backup_io::volume_facts_reads(), 1);
  // The system disk has number 1, which no probe has met so far, so a second snapshot is read.
  // That one already lists the other disk under 9.
  probe("/");
  EXPECT_EQ(backup_io::volume_facts_reads(), 2);
  // The disk is now found under 9, again a number not met before, which costs the third read. The
  // probe after it meets 9 a second time and reads nothing.
  probe("/media/astro");
  EXPECT_EQ(backup_io::volume_facts_reads(), 3);
  probe("/media/astro");
  EXPECT_EQ(backup_io::volume_facts_reads(), 3);
}
