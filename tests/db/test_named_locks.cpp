/*
 * Checks the locks that keep backup operations apart, within one thread, between threads and
 * between processes. A hold lasts as long as the returned object, and a second hold on the same
 * key fails at once with BackupBusy instead of waiting. The other process is a helper program
 * whose first output line tells whether it got the lock.
 */
#include <gtest/gtest.h>

#include <future>

#include "db/named_locks.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::db;
namespace fs = std::filesystem;

class NamedLocks : public test::ProfileTest {};

TEST_F(NamedLocks, FileIsNamedByTheDigestOfTheKey) {
  auto held = named_locks::hold(named_locks::SCHEDULE_DISPATCHER);
  // Hashing the key gives a valid file name for any key, including repository keys that contain
  // slashes.
  const fs::path file = data_dir() / "backup-locks" / (sha256_hex("schedule-dispatcher") + ".lock");
  EXPECT_EQ(named_locks::lock_path("schedule-dispatcher"), file);
  EXPECT_EQ(test::read_file(file), "0");
}

TEST_F(NamedLocks, SecondHoldIsRefusedOnTheSameThreadAnotherThreadAndAnotherProcess) {
  {
    auto held = named_locks::hold("schedule-dispatcher");
    try {
      named_locks::hold("schedule-dispatcher");
      FAIL();
    } catch (const BackupBusy& e) {
      EXPECT_STREQ(e.what(), "Another backup operation is already running.");
    }
    // get() rethrows the exception from the other thread, so the refusal reaches this check.
    EXPECT_THROW(std::async(std::launch::async, [] { named_locks::hold("schedule-dispatcher"); }).get(), BackupBusy);
    test::Helper other({"hold-lock", QString::fromStdString(data_dir().string()), "schedule-dispatcher"});
    EXPECT_EQ(other.first_line(), "busy");
    auto different = named_locks::hold("catalogue-file-operations");  // keys are independent
  }
  test::Helper other({"hold-lock", QString::fromStdString(data_dir().string()), "schedule-dispatcher"});
  EXPECT_EQ(other.first_line(), "held");
  EXPECT_THROW(named_locks::hold("schedule-dispatcher"), BackupBusy);
  other.kill();  // a killed holder leaves the file behind; the next hold succeeds
  auto mine = named_locks::hold("schedule-dispatcher");
}

TEST_F(NamedLocks, RepositoryKeysUseTheAbsoluteLexicalPath) {
  const auto cwd = fs::current_path();
  // Dot segments are resolved as text against the working directory, so neither folder has to
  // exist. Different spellings of one path thus share a lock, as /mnt/y/../x and /mnt/x do below.
  EXPECT_EQ(named_locks::repository_key("backups/../disk"), "repository:" + (cwd / "disk").string());
  EXPECT_EQ(named_locks::repository_key("/mnt/a/./b/"), "repository:/mnt/a/b");
  auto held = named_locks::hold_repository("/mnt/x");
  EXPECT_THROW(named_locks::hold_repository("/mnt/y/../x"), BackupBusy);
}

TEST_F(NamedLocks, OpenFailuresPropagateUnchanged) {
  fs::create_directories(data_dir());
  // A plain file where the lock folder belongs makes the open fail; that must surface as OSError
  // and not be mistaken for a busy lock.
  test::write_file(data_dir() / "backup-locks", "not a folder");
  EXPECT_THROW(named_locks::hold("k"), OSError);
}
