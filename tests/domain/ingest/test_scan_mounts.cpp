// A memory file system mounted below the scanned folder, in a private mount namespace.

#include <sys/mount.h>

#include <cstdlib>

#include "db/crud.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "support/private_mounts.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

class ScanMounts : public IngestTest {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
    IngestTest::TearDown();
  }
  void mount_tmpfs(const fs::path& folder) {
    test::mount_tmpfs(folder, "1m");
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
