/*
 * Gives a test a throwaway profile on disk. SetUp creates a randomly named folder and points the
 * environment and settings file into it; TearDown resets the process-wide state, then deletes the
 * folder. The free functions move whole files as raw bytes.
 */
#include "support/profile.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "db/engine.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace corvane::test {

TempDir::TempDir() {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / ("corvane-test-" + std::to_string(rd()));
    std::error_code ec;
    // False means the name is taken or creation failed; either way another random name is tried.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  fs::remove_all(path_, ec);
}

void ProfileTest::SetUp() {
  root_ = std::make_unique<TempDir>();
  const fs::path home = root_->path() / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (root_->path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_->path() / "config").c_str(), 1);
  paths::set_data_dir(std::nullopt);
  platform::set_settings_file(root_->path() / "settings.ini");
}

void ProfileTest::TearDown() {
  db::reset();
  clock::reset_source();
  clock::reset_sleeper();
  clock::reset_monotonic_source();
  log::clear_sinks();
  paths::set_data_dir(std::nullopt);
  platform::set_settings_file(std::nullopt);
  // Goes last, so the engine is reset before its folder disappears.
  root_.reset();
}

// SetUp creates only "home", so this folder may not exist yet.
fs::path ProfileTest::data_dir() const { return root_->path() / "data" / "corvane"; }

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing file reads as an empty string, just like an empty one.
  s << in.rdbuf();
  return s.str();
}

}  // namespace corvane::test
