// A memory file system mounted below the scanned folder. Mounting never touches the machine's
// own mount table: each test runs its body again in a child process with a private user and
// mount namespace of its own.

#include <sys/mount.h>

#include <cstdlib>

#include "db/crud.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

constexpr const char* PRIVATE_MARK = "CORVANE_PRIVATE_MOUNTS";

// True in the child that may mount; in the parent, runs the current test in that child.
bool in_private_namespace() {
  if (std::getenv(PRIVATE_MARK)) return true;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string out;
  const int code = run_program("unshare",
                               {"--user", "--map-root-user", "--mount", "--propagation", "private",
                                QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                                QString::fromStdString(cat("--gtest_filter=", test->test_suite_name(), ".", test->name()))},
                               &out, 120000, {QString(PRIVATE_MARK) + "=1"});
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  return false;
}

class ScanMounts : public IngestTest {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
    IngestTest::TearDown();
  }
  void mount_tmpfs(const fs::path& folder) {
    fs::create_directories(folder);
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    mounted_ = folder;
  }

 private:
  std::optional<fs::path> mounted_;
};

TEST_F(ScanMounts, FolderOnSeparateStorageIsAWalkErrorAndLeavesItsFramesAlone) {
  if (!in_private_namespace()) return;
  capture("night/a.fits", {.object = "M31"});
  capture("mnt/b.fits", {.object = "M31"});
  scan();

  mount_tmpfs(tree() / "mnt");
  capture("mnt/c.fits", {.object = "M31"});
  const scanner::ScanResult result = scan();

  EXPECT_EQ(result.tree_errors, 1);
  EXPECT_EQ(result.coverage, "incomplete");
  EXPECT_EQ(result.frames_unchanged, 1);
  EXPECT_EQ(result.frames_added, 0);
  EXPECT_EQ(result.missing, 0);
  EXPECT_EQ(frame_value("mnt/b.fits", "availability_state"), "present");
  const auto errors = db::select<db::ScanTreeError>(db());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].error.find("This folder is on separate mounted storage. Import it separately."),
            std::string::npos);
  EXPECT_NE(errors[0].error.find("[Errno 18]"), std::string::npos);
  EXPECT_EQ(db::select<db::ScanRoot>(db())[0].last_coverage_state, "incomplete");
}

}  // namespace
}  // namespace corvane::test
