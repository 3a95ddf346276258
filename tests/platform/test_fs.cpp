/*
 * Checks renaming without replacement, link counts, lock files and lexical paths by their effect
 * on real files under root().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/fs.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace fs = std::filesystem;

class FileSystem : public test::ProfileTest {};

TEST_F(FileSystem, NoReplaceRenameRefusesAnExistingDestination) {
  test::write_file(root() / "a", "A");
  test::write_file(root() / "b", "B");
  EXPECT_THROW(platform::rename_no_replace(root() / "a", root() / "b"), FileExistsError);
  EXPECT_EQ(test::read_file(root() / "b"), "B");
  platform::rename_no_replace(root() / "a", root() / "c");
  EXPECT_EQ(test::read_file(root() / "c"), "A");
  EXPECT_FALSE(fs::exists(root() / "a"));
  platform::fsync_dir(root());
}

TEST_F(FileSystem, HardLinkCount) {
  test::write_file(root() / "x", "x");
  EXPECT_EQ(platform::hard_link_count(root() / "x"), 1u);
  fs::create_hard_link(root() / "x", root() / "y");
  EXPECT_EQ(platform::hard_link_count(root() / "x"), 2u);
}

TEST_F(FileSystem, SecondLockOfOneFileIsRefusedInTheSameProcess) {
  const auto path = root() / "locks" / "a.lock";
  fs::create_directories(path.parent_path());
  {
    // The lock lasts until the end of this block, which is what allows the same path to be locked
    // again below.
    auto first = platform::FileLock::try_lock(path);
    EXPECT_EQ(test::read_file(path), "0");
    // Classic fcntl record locks do not conflict within one process, so this refusal needs more
    // than such a lock.
    EXPECT_THROW(platform::FileLock::try_lock(path), BlockingIOError);
  }
  auto again = platform::FileLock::try_lock(path);
  EXPECT_EQ(test::read_file(path), "0");  // never rewritten
}

TEST_F(FileSystem, LexicalAbsolutePaths) {
  const auto cwd = fs::current_path();
  // The test creates neither "a" nor "b"; "b/.." cancels out in the text.
  EXPECT_EQ(platform::absolute_lexical("a/./b/../c"), cwd / "a" / "c");
  EXPECT_EQ(platform::absolute_lexical("/x/y/"), fs::path("/x/y"));
}
