// The Backup manager's read model over a real catalogue and real versions written by the real
// run: what a load records per destination, how a silent helper turns the rest of a load into a
// read of stored values, the task claims, and the disk-side status of a version.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "ui/busy_catalogue.hpp"
#include "util/json.hpp"

using namespace corvane;
using namespace corvane::backup_workspace;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Long enough for a sanitised helper to start on a busy machine, short enough for a test.
constexpr double SHORT_TIMEOUT = 10.0;

// The real helper with scripted faults (see workspace_file_io_main.cpp).
backup_io::Options scripted(std::vector<std::string> rules, double timeout = backup_io::TIMEOUT) {
  std::vector<std::string> command{CORVANE_WORKSPACE_FILE_IO};
  command.insert(command.end(), rules.begin(), rules.end());
  return backup_io::Options{timeout, std::move(command), {}};
}

class Workspace : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    scan();
  }

  // A saved job writing below the destination folder `folder`.
  backup_jobs::Job saved(const std::string& id, const std::string& name, const std::string& folder,
                         bool catalogue = false) {
    backup_jobs::Job chosen = job();
    chosen.id = id;
    chosen.name = name;
    chosen.root = (destination() / folder).string();
    chosen.include_catalogue = catalogue;
    fs::create_directories(chosen.root);
    return db::session_scope([&](db::Session& db) { return backup_jobs::save_job(db, chosen); });
  }
  std::string version(const backup_jobs::Job& chosen) {
    const backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    repo::clear_resolved();
    return backup_run::execute(backup_plan::build_plan(chosen));
  }
  void bind(const std::string& job_id, const std::string& root, const std::string& identity) {
    db::session_scope([&](db::Session& db) {
      db::BackupDestination record{job_id, root, identity, "filesystem", "2024-01-01T00:00:00+00:00"};
      db::insert(db, record);
    });
  }
  void set_status(const std::string& id, const std::string& status) {
    db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_run SET status = ? WHERE id = ?", db::Params{status, id}); });
  }
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  Snapshot load(const backup_io::Options& options, bool check_files = true) {
    const backup_io::Bounded helper(nullptr, nullptr, options);
    return snapshot(check_files);
  }
  std::string identity_of(const std::string& root) {
    const backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    return backup_devices::probe(root).identity;
  }
};

bool has(const Claims& claims, const tasks::Claim& claim) {
  return std::find(claims.begin(), claims.end(), claim) != claims.end();
}

TEST_F(Workspace, AnEmptyCatalogueLoadsEmptyAndIsCheckedOnlyWhenFilesWereChecked) {
  const Snapshot checked = load(test::real_helper());
  EXPECT_TRUE(checked.jobs.empty());
  EXPECT_TRUE(checked.runs.empty());
  EXPECT_TRUE(checked.availability.empty());
  EXPECT_TRUE(checked.destination_state.empty());
  EXPECT_TRUE(checked.resources.empty());
  EXPECT_TRUE(checked.job_resources.empty());
  ASSERT_TRUE(checked.coverage_checked_at.has_value());
  EXPECT_TRUE(checked.coverage_checked_at->ends_with("+00:00"));

  const Snapshot quiet = snapshot(false);  // no helper session: nothing on a drive is asked
  EXPECT_FALSE(quiet.coverage_checked_at.has_value());
  EXPECT_EQ(quiet.coverage, checked.coverage);
}

TEST_F(Workspace, EachDestinationIsRecordedAsItAnswersAndUnreachableOnesDoNotStopTheOthers) {
  const auto unplugged = saved("11111111111111111111111111111111", "A unplugged", "unplugged");
  const auto moved = saved("22222222222222222222222222222222", "B moved", "moved");
  const auto fresh = saved("33333333333333333333333333333333", "C fresh", "fresh");
  const auto kept = saved("44444444444444444444444444444444", "D kept", "kept");
  bind(moved.id, moved.root, "fsuuid-another-disk");
  bind(kept.id, kept.root, identity_of(kept.root));

  const Snapshot loaded = load(scripted({"fail:destination_info:unplugged:" + std::to_string(ENODEV)}));
  ASSERT_EQ(loaded.jobs.size(), 4u);
  EXPECT_EQ(loaded.jobs[0].name, "A unplugged");  // by name
  struct Case {
    std::string id;
    bool available;
    std::string state;
  };
  for (const Case& c : std::vector<Case>{{unplugged.id, false, UNAVAILABLE},
                                         {moved.id, false, CHANGED},
                                         {fresh.id, true, UNBOUND},
                                         {kept.id, true, BOUND}}) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(loaded.availability.at(c.id), c.available);
    EXPECT_EQ(loaded.destination_state.at(c.id), c.state);
    EXPECT_EQ(loaded.capacity.contains(c.id), c.available);
  }
  EXPECT_GT(loaded.capacity.at(fresh.id).first, 0);
  EXPECT_TRUE(loaded.coverage_checked_at.has_value());
  EXPECT_EQ(loaded.bindings.size(), 2u);

  // A drive-checked load never leaks into a plain one.
  const Snapshot quiet = snapshot(false);
  EXPECT_TRUE(quiet.availability.empty());
  EXPECT_TRUE(quiet.capacity.empty());
  EXPECT_TRUE(quiet.destination_state.empty());
  EXPECT_TRUE(quiet.job_resources.empty());
}

TEST_F(Workspace, AHelperSilentOnTheSecondProbeTurnsTheRestOfTheLoadIntoStoredValues) {
  const auto first = saved("11111111111111111111111111111111", "A first", "a");
  const auto second = saved("22222222222222222222222222222222", "B second", "b");
  const auto third = saved("33333333333333333333333333333333", "C third", "c");
  const std::string id = version(first);

  const Snapshot whole = load(test::real_helper());
  ASSERT_EQ(whole.coverage.size(), 1u);
  EXPECT_EQ(whole.coverage[0].backed_up, 1);  // the evidence proves the copy
  EXPECT_EQ(whole.runs.at(0).status, "complete");
  EXPECT_FALSE(whole.job_resources.empty());

  const Snapshot cut = load(scripted({"silent:destination_info:2"}, SHORT_TIMEOUT));
  EXPECT_EQ(cut.destination_state.at(first.id), BOUND);  // its backup bound it
  EXPECT_EQ(cut.destination_state.at(second.id), UNAVAILABLE);
  EXPECT_FALSE(cut.availability.at(second.id));
  EXPECT_FALSE(cut.availability.contains(third.id));
  EXPECT_FALSE(cut.destination_state.contains(third.id));
  EXPECT_EQ(cut.coverage[0].backed_up, 0);
  EXPECT_FALSE(cut.coverage_checked_at.has_value());
  EXPECT_TRUE(cut.resources.empty());
  EXPECT_TRUE(cut.job_resources.empty());
  ASSERT_EQ(cut.runs.size(), 1u);
  EXPECT_EQ(cut.runs[0].id, id);
}

TEST_F(Workspace, JobClaimsCarryTheirRootTheSourcesAndTheCatalogueOnlyWhenTheJobIncludesIt) {
  const auto with = saved("11111111111111111111111111111111", "A with catalogue", "with", true);
  const auto without = saved("22222222222222222222222222222222", "B without", "without", false);
  const auto same = saved("33333333333333333333333333333333", "C same root", "with", false);
  // Each location answers a disk of its own, so the claims tell where they came from.
  const Snapshot loaded = load(scripted({"answer:physical_storage:corvane.sqlite3:[\"disk-catalogue\"]",
                                         "answer:physical_storage:backups:[\"disk-destination\"]",
                                         "answer:physical_storage:*:[\"disk-source\"]"}));
  const tasks::Claim catalogue = tasks::storage_claim("disk-catalogue");
  const tasks::Claim destination = tasks::storage_claim("disk-destination");
  const tasks::Claim source = tasks::storage_claim("disk-source");

  EXPECT_EQ(loaded.resources.size(), 2u);  // one per distinct root
  for (const auto& [root, claims] : loaded.resources) {
    SCOPED_TRACE(root);
    EXPECT_TRUE(has(claims, destination));
    EXPECT_EQ(claims.front().resource, tasks::Resource::REPOSITORY);
  }
  EXPECT_TRUE(has(loaded.job_resources.at(with.id), catalogue));
  EXPECT_FALSE(has(loaded.job_resources.at(without.id), catalogue));
  EXPECT_FALSE(has(loaded.job_resources.at(same.id), catalogue));
  for (const auto& [job_id, claims] : loaded.job_resources) {
    SCOPED_TRACE(job_id);
    EXPECT_TRUE(has(claims, source));
    EXPECT_TRUE(has(claims, destination));
    for (size_t i = 0; i < claims.size(); ++i) {
      EXPECT_FALSE(has(Claims(claims.begin(), claims.begin() + static_cast<long>(i)), claims[i])) << "twice";
    }
  }

  // A catalogue location that cannot be read falls back to the claim every storage user meets.
  const Snapshot unreadable = load(scripted({"fail:physical_storage:corvane.sqlite3:" + std::to_string(EIO)}));
  EXPECT_TRUE(has(unreadable.job_resources.at(with.id), tasks::storage_claim(std::nullopt)));
}

TEST_F(Workspace, AVersionShowsWhatItsDestinationSaysAndItsStoredStatusWhenNothingCanBeRead) {
  const auto chosen = saved("11111111111111111111111111111111", "A", "a");
  const std::string back = version(chosen);
  capture("n2/b.fits", "Light Frame", 2);
  scan();
  const std::string purging = version(chosen);
  capture("n3/c.fits", "Light Frame", 3);
  scan();
  const std::string trashed = version(chosen);

  {
    const backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    for (const std::string& id : {purging, trashed}) {
      repo::clear_resolved();
      backup_trash::remove(backup_trash::plan(chosen.root, repo::inventory_path(id)));
    }
  }
  // A purge that began on the destination while the catalogue still says "deleted".
  for (const auto& item : fs::directory_iterator(fs::path(chosen.root) / repo::DIRECTORY / backup_trash::TRASH)) {
    const fs::path ledger = item.path() / backup_trash::LEDGER;
    Json value = parse_json(test::read_file(ledger));
    if (value["run_id"] == purging) {
      value["state"] = "purging";
      test::write_file(ledger, value.dump(2));
    }
  }
  set_status(back, "deleted");       // its inventory is still there: the catalogue is behind
  set_status(trashed, "complete");  // the destination has it in the trash
  db::BackupRun missing = row(back);
  missing.root = (root() / "unplugged").string();
  missing.status = "verified";

  struct Case {
    std::string name;
    db::BackupRun row;
    std::string status;
  };
  const std::vector<Case> cases{{"back on the destination", row(back), "complete"},
                                {"being purged", row(purging), "purging"},
                                {"in the trash", row(trashed), "deleted"},
                                {"root missing", missing, "verified"}};
  for (const bool through_helper : {true, false}) {
    std::unique_ptr<backup_io::Bounded> helper;
    if (through_helper) helper = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (through_helper ? " (helper)" : " (in process)"));
      EXPECT_EQ(physical_status(c.row), c.status);
    }
  }

  // The stored status when the load does not check files.
  const Snapshot quiet = snapshot(false);
  ASSERT_EQ(quiet.runs.size(), 3u);
  EXPECT_EQ(quiet.runs[0].status, "complete");
  EXPECT_EQ(quiet.runs[2].status, "deleted");
  EXPECT_EQ(quiet.runs[2].job_id, chosen.id);

  // A broken helper answers nothing more: every status is the stored one.
  {
    const backup_io::Bounded silent(nullptr, nullptr, scripted({"silent:stat:1", "silent:exists:1"}, SHORT_TIMEOUT));
    EXPECT_EQ(physical_status(row(trashed)), "complete");
    EXPECT_TRUE(backup_io::current()->broken());
    EXPECT_EQ(physical_status(row(back)), "deleted");
  }

  // The load with drive checks shows the same, and the version the catalogue held as present
  // while the destination has it in the trash is indexed as trashed from then on.
  const Snapshot loaded = load(test::real_helper());
  ASSERT_EQ(loaded.runs.size(), 3u);
  EXPECT_EQ(loaded.runs[0].id, trashed);  // newest first
  EXPECT_EQ(loaded.runs[0].status, "deleted");
  EXPECT_EQ(loaded.runs[2].status, "complete");
  EXPECT_EQ(row(trashed).status, "deleted");
  EXPECT_EQ(snapshot(false).runs[0].status, "deleted");
}

// A move into the trash cut after its rename, before the catalogue heard of it: the catalogue
// still holds the version as present. The next load that checks the drives finds the live trash
// entry, indexes the version as trashed (so it shows in the trash) and logs it by name, once.
TEST_F(Workspace, AVersionWhoseTrashMoveLostItsCatalogueUpdateShowsInTheTrashAfterADriveCheck) {
  const auto chosen = saved("11111111111111111111111111111111", "Nightly", "a");
  const std::string kept = version(chosen);
  capture("n2/b.fits", "Light Frame", 2);
  scan();
  const std::string cut = version(chosen);
  {
    const backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
    repo::clear_resolved();
    const backup_trash::TrashPlan reviewed = backup_trash::plan(chosen.root, repo::inventory_path(cut));
    db::fault_points::install([](std::string_view reached) {
      if (reached == "trash-renamed") throw OSError("[Errno 5] Input/output error", EIO);
    });
    EXPECT_THROW(backup_trash::remove(reviewed), OSError);
    db::fault_points::install(nullptr);
  }
  ASSERT_EQ(row(cut).status, "complete");
  ASSERT_FALSE(fs::exists(fs::path(chosen.root) / repo::inventory_path(cut)));

  // Without drive checks nothing is known of the trash.
  EXPECT_EQ(snapshot(false).runs[0].status, "complete");
  const auto repaired = [&] {
    int64_t lines = 0;
    for (const std::string& line : logs) {
      if (line.find("trash index repaired: version " + cut + " (Nightly)") != std::string::npos) ++lines;
    }
    return lines;
  };
  EXPECT_EQ(repaired(), 0);

  const Snapshot loaded = load(test::real_helper());
  ASSERT_EQ(loaded.runs.size(), 2u);
  EXPECT_EQ(loaded.runs[0].id, cut);
  EXPECT_EQ(loaded.runs[0].status, "deleted");
  EXPECT_EQ(loaded.runs[1].status, "complete");
  EXPECT_EQ(row(cut).status, "deleted");
  EXPECT_EQ(row(kept).status, "complete");
  EXPECT_EQ(repaired(), 1);

  // Repaired once: later loads find nothing more to repair.
  load(test::real_helper());
  EXPECT_EQ(repaired(), 1);
}

TEST_F(Workspace, ARunLeftRunningByAnEndedProcessIsSettledByTheLoadUnlessTheCatalogueIsBusy) {
  const auto chosen = saved("11111111111111111111111111111111", "A", "a");
  const std::string id = version(chosen);
  set_status(id, "running");
  {
    const test::BusyCatalogue busy;
    const Snapshot read = snapshot(false);  // the load goes on without settling
    ASSERT_EQ(read.runs.size(), 1u);
    EXPECT_EQ(read.runs[0].status, "running");
    EXPECT_TRUE(read.runs[0].live);
  }
  const Snapshot loaded = snapshot(false);
  ASSERT_EQ(loaded.runs.size(), 1u);
  EXPECT_NE(loaded.runs[0].status, "running");
  EXPECT_FALSE(loaded.runs[0].live);
}

TEST_F(Workspace, TheDestinationCapacityIsTheVolumeOfTheNearestExistingFolder) {
  const std::string absent = (destination() / "not" / "yet").string();
  const auto in_process = destination_capacity(absent);
  ASSERT_TRUE(in_process.has_value());
  EXPECT_GT(in_process->first, 0);
  EXPECT_LE(in_process->second, in_process->first);
  const backup_io::Bounded helper(nullptr, nullptr, test::real_helper());
  const auto through_helper = destination_capacity(absent);
  ASSERT_TRUE(through_helper.has_value());
  EXPECT_EQ(through_helper->first, in_process->first);
}

}  // namespace
