/*
 * Checks where the program's data, database, log and manifest paths lie, first as derived from the
 * environment and then with a replaced data folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/paths.hpp"
#include "support/profile.hpp"

using namespace corvane;

class Paths : public test::ProfileTest {};

TEST_F(Paths, DataFolderFollowsXdgAndHome) {
  EXPECT_EQ(paths::data_dir(), data_dir());
  EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
  EXPECT_EQ(paths::database_path(), data_dir() / "corvane.sqlite3");
  EXPECT_FALSE(std::filesystem::exists(paths::database_path()));

  unsetenv("XDG_DATA_HOME");
  const auto home = std::filesystem::path(std::getenv("HOME"));
  EXPECT_EQ(paths::database_path(), home / ".local" / "share" / "corvane" / "corvane.sqlite3");
  // An empty variable counts as unset, so the path falls back to HOME.
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(paths::data_dir(), home / ".local" / "share" / "corvane");
}

TEST_F(Paths, ReplacedFolderIsUsedUnchanged) {
  const auto profile = root() / "profile";
  paths::set_data_dir(profile);
  EXPECT_EQ(paths::data_dir(), profile);
  // Must be checked before log_dir() is asked for below, since that call creates the log folder
  // and with it the profile.
  EXPECT_FALSE(std::filesystem::exists(profile));  // not created by the replacement
  EXPECT_EQ(paths::database_path(), profile / "corvane.sqlite3");
  EXPECT_EQ(paths::log_dir(), profile / "logs");
  EXPECT_TRUE(std::filesystem::is_directory(profile / "logs"));
  EXPECT_EQ(paths::manifest_dir(), profile / "manifests");
}

TEST_F(Paths, VersionText) { EXPECT_EQ(paths::version(), "0.9.58"); }
