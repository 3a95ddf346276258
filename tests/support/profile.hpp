#pragma once
// Test fixture: every test gets its own data folder, home folder and settings file, and leaves
// no process-wide engine, clock or log sink behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvane::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The per-user data folder of this test (XDG_DATA_HOME/corvane).
  fs::path data_dir() const;
  const fs::path& root() const { return root_->path(); }

 private:
  std::unique_ptr<TempDir> root_;
};

// Writes a file with the given bytes, creating its folder.
void write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);

}  // namespace corvane::test
