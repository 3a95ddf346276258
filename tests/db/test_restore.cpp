/*
 * Covers the two operations that swap the whole catalogue file: restoring a copy and resetting to
 * an empty catalogue. Both replace the engine, so the tests fetch current_engine() again before
 * counting rows. Failures are brought about by held locks, by fault points inside the operation
 * and by a child process that dies midway. After each, the tests check which rows are live and
 * which files remain in the data and backup folders.
 */
#include <gtest/gtest.h>

#include <future>

#include "db/catalogue_fixture.hpp"
#include "db/catalogue_recovery.hpp"
#include "db/database_reset.hpp"
#include "db/fault_points.hpp"
#include "db/migrations.hpp"
#include "db/named_locks.hpp"
#include "db/ownership.hpp"
#include "db/snapshots.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

namespace {

class Replacing : public test::CatalogueTest {
 protected:
  // Fault points outlive a single call, so a hook left installed would also strike the tests that
  // follow.
  void TearDown() override {
    fault_points::clear();
    CatalogueTest::TearDown();
  }
  std::vector<std::string> backup_names(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(data_dir() / "backups")) {
      const std::string n = e.path().filename().string();
      // rfind with start position 0 can match just at the beginning, which makes this a prefix
      // test.
      if (n.rfind(prefix, 0) == 0) out.push_back(n);
    }
    return out;
  }
  // A copy taken now, then more rows added so that the live catalogue differs from it.
  snapshots::Snapshot copy_with_frames(int before, int after) {
    // With before = 2 and after = 3 the copy holds 2 frames and the live catalogue 5, so a count
    // tells which of the two is open.
    add_frames(before, "a");
    auto copy = snapshots::take(*engine);
    add_frames(after, "b");
    return copy;
  }
  int restore_in_child_dying_at(const snapshots::Snapshot& copy, const char* point) {
    // This process lets go of its engine first, because the child has to own the same catalogue
    // and a second owner would be refused.
    engine.reset();
    reset();
    return test::run_program(CORVANE_TEST_HELPER, {"restore-dies", QString::fromStdString(data_dir().string()),
                                                   QString::fromStdString(copy.path.string()), point});
  }
};

}  // namespace

TEST_F(Replacing, RestorePutsTheCopyBackAndKeepsTheReplacedCatalogue) {
  const auto copy = copy_with_frames(2, 3);
  const fs::path replaced = restore_catalogue(copy);
  engine = current_engine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(count("frame"), 2);
  EXPECT_TRUE(fs::is_regular_file(replaced));
  // The replaced file holds the 2 + 3 frames that were live when the restore began, so nothing
  // added after the copy is lost.
  EXPECT_EQ(snapshots::snapshot_counts(replaced).at("frame"), 5);
  EXPECT_EQ(backup_names("restore-resolved-").size(), 1u);
  EXPECT_TRUE(catalogue_recovery::pending(catalogue()).empty());

  // Restoring the replaced copy brings the previous catalogue back.
  restore_catalogue(*snapshots::parse(replaced));
  EXPECT_EQ(count("frame"), 5);
  // Each of the two restores keeps the catalogue it replaced, so going back does not use up the
  // first recovery copy.
  EXPECT_EQ(snapshots::snapshots(std::string("recovery")).size(), 2u);
}

TEST_F(Replacing, RestoreIsRefusedWhileTheScheduleDispatcherRuns) {
  const auto copy = copy_with_frames(1, 1);
  auto held = named_locks::hold(named_locks::SCHEDULE_DISPATCHER);
  try {
    restore_catalogue(copy);
    FAIL();
  } catch (const BackupBusy& e) {
    EXPECT_STREQ(e.what(), "Another backup operation is already running.");
  }
  // Both frames are still there (1 + 1) and no recovery copy was made, so the refusal came before
  // any file was touched.
  EXPECT_EQ(count("frame"), 2);
  EXPECT_TRUE(snapshots::snapshots(std::string("recovery")).empty());
}

TEST_F(Replacing, InvalidCopyChangesNothing) {
  add_frames(1);
  // An empty file exists and can be opened, so it takes a check of the content to reject it.
  test::write_file(root() / "bad.sqlite3", "");
  snapshots::Snapshot bad{root() / "bad.sqlite3", "routine", 0, 0, std::nullopt};
  EXPECT_THROW(restore_catalogue(bad), ValueError);
  EXPECT_EQ(count("frame"), 1);
  EXPECT_TRUE(catalogue_recovery::pending(catalogue()).empty());
}

TEST_F(Replacing, InterruptedRestoreKeepsTheCatalogueClosedUntilAnotherRestoreFinishes) {
  const auto copy = copy_with_frames(2, 3);
  // The two points lie on either side of the rename: at the first the old catalogue is still in
  // place, at the second the copy already is.
  for (const char* point : {"restore-begun", "restore-published"}) {
    SCOPED_TRACE(point);
    EXPECT_EQ(restore_in_child_dying_at(copy, point), 9);
    ASSERT_EQ(catalogue_recovery::pending(catalogue()).size(), 1u);
    // The second attempt shows that a refused start does not clear the pending record by itself.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(init(), CatalogueRecoveryRequired);
    EXPECT_EQ(current_engine(), nullptr);
    size_t parts = 0;
    for (const auto& s : snapshots::snapshots(std::string("prepared"))) {
      parts += s.path.extension() == ".restore-part" ? 1 : 0;
    }
    // Before the rename the part copy is listed as a prepared copy; after it, it is the catalogue.
    EXPECT_EQ(parts, std::string(point) == "restore-begun" ? 1u : 0u);

    // Another restore is the way out of the closed state; it settles the earlier record as well as
    // its own.
    restore_catalogue(copy);
    engine = current_engine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(count("frame"), 2);
    EXPECT_TRUE(catalogue_recovery::pending(catalogue()).empty());
    // Three more rows make the live catalogue differ from the copy again, so the second round
    // proves a real replacement.
    add_frames(3, point);
  }
  EXPECT_EQ(backup_names("restore-resolved-").size(), 4u);  // two interrupted, two finished
  EXPECT_EQ(backup_names("prepared-").size(), 1u);           // the part copy of the first interruption
}

TEST_F(Replacing, MissingOrDamagedCatalogueIsReplacedAnyway) {
  const auto copy = copy_with_frames(1, 0);
  engine.reset();
  reset();
  test::write_file(catalogue(), "this is not a database");
  // The side files belong to the old database; left behind, they would no longer match the
  // overwritten main file.
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(catalogue().string() + suffix);
  const fs::path replaced = catalogue_recovery::restore(copy);
  EXPECT_EQ(test::read_file(replaced), "this is not a database");
  fs::remove(catalogue());
  const fs::path none = catalogue_recovery::restore(copy);
  // With no catalogue to set aside, the returned path names a file that was not created, so a
  // caller has to check that it exists.
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(snapshots::snapshot_counts(catalogue()).at("frame"), 1);
}

TEST_F(Replacing, ResetLeavesAnEmptyOwnedCatalogueAtTheHead) {
  add_frames(4);
  reset_database();
  engine = current_engine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(count("frame"), 0);
  EXPECT_EQ(migrations::stored_revision(*engine), migrations::head_revision());
  // "busy" shows that this process owns the new file without a gap that would let another one in.
  test::Helper other({"hold-catalogue", QString::fromStdString(catalogue().string())});
  EXPECT_EQ(other.first_line(), "busy");
  for (const auto& e : fs::directory_iterator(data_dir())) {
    EXPECT_EQ(e.path().filename().string().find(".reset-"), std::string::npos) << e.path();
  }
}

TEST_F(Replacing, ResetIsRefusedWhileATaskWritesAndChangesNothing) {
  add_frames(2);
  std::promise<void> holding, release;
  std::thread task([&] {
    auto share = ownership::task_activity(catalogue());
    holding.set_value();
    release.get_future().wait();
  });
  // Waiting here makes sure the task has its share before the reset starts; without it the reset
  // could win the race and succeed.
  holding.get_future().wait();
  EXPECT_THROW(reset_database(), CatalogueBusy);
  release.set_value();
  task.join();
  // The same engine object is still current, so the refusal came before the engine was closed.
  EXPECT_EQ(current_engine(), engine);
  EXPECT_EQ(count("frame"), 2);
}

TEST_F(Replacing, FailedRenameKeepsTheOldCatalogueWithAllItsRows) {
  add_frames(5);
  // The failure is injected at the rename, after the new catalogue has been built, so the clean-up
  // of the temporary file is tested too.
  fault_points::install([](std::string_view point) {
    if (point == "reset-rename") throw_os_error(EIO, "rename");
  });
  EXPECT_THROW(reset_database(), OSError);
  engine = current_engine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(count("frame"), 5);
  for (const auto& e : fs::directory_iterator(data_dir())) {
    EXPECT_EQ(e.path().filename().string().find(".reset-"), std::string::npos) << e.path();
  }
}

// A reset killed before its clean-up leaves its temporary catalogue; the next reset removes it
// and nothing else of the folder.
TEST_F(Replacing, AResetRemovesTheTemporaryCataloguesOfKilledResets) {
  add_frames(2);
  const fs::path target = ownership::target(std::nullopt);
  const std::string left = "." + target.filename().string() + ".reset-0123456789abcdef.sqlite3";
  // The leftovers include a write-ahead log and an owner lock, so removing the database file alone
  // would not be enough.
  for (const char* suffix : {"", "-wal", ".owner.lock"}) test::write_file(target.parent_path() / (left + suffix), "x");
  // This name contains ".reset-" but does not start with the temporary prefix; a clean-up that
  // searched anywhere in the name would delete it.
  test::write_file(target.parent_path() / "notes.reset-keep.txt", "kept");
  reset_database();
  engine = current_engine();
  EXPECT_EQ(count("frame"), 0);
  const std::string temporary = "." + target.filename().string() + ".reset-";
  for (const auto& e : fs::directory_iterator(target.parent_path())) {
    EXPECT_NE(e.path().filename().string().rfind(temporary, 0), 0u) << e.path();
  }
  EXPECT_TRUE(fs::exists(target.parent_path() / "notes.reset-keep.txt"));
}

TEST_F(Replacing, SummaryCountsWhatAResetRemoves) {
  EXPECT_EQ(session_scope([](Session& s) { return database_reset::summarise(s); }), database_reset::ResetSummary{});
  add_frames(3);
  session_scope([](Session& s) {
    s.exec("UPDATE frame SET analysis_status_source = 'manual' WHERE id = 1");
    s.exec("UPDATE frame SET analysis_status_source = 'talix_window' WHERE id = 2");
    // A setting whose value is NULL still counts as a row that the reset removes.
    s.exec("INSERT INTO app_setting (key, value) VALUES ('features', NULL)");
  });
  const auto summary = session_scope([](Session& s) { return database_reset::summarise(s); });
  EXPECT_EQ(summary.frames, 3);
  EXPECT_EQ(summary.projects, 1);
  EXPECT_EQ(summary.settings, 1);
  // Frame 1 was judged by hand and frame 2 by talix_window; frame 3 keeps its default source and
  // is not counted.
  EXPECT_EQ(summary.assessed_lights, 2);
}
