// The destination area against real volume boundaries and a volume that is full: memory file
// systems mounted in a private user and mount namespace.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "domain/fileops/destination_area.hpp"
#include "support/private_mounts.hpp"
#include "support/profile.hpp"

namespace corvane::test {
namespace {

using namespace corvane::destination_area;
using corvane::destination::AreaChangedError;
using corvane::destination::TargetRefusedError;

class AreaVolumes : public ProfileTest {
 protected:
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    ProfileTest::TearDown();
  }
  fs::path mounted(const std::string& relative, const std::string& size) {
    mount_tmpfs(root() / relative, size);
    mounts_.push_back(root() / relative);
    return root() / relative;
  }

 private:
  std::vector<fs::path> mounts_;
};

TEST_F(AreaVolumes, AFolderOnAnotherVolumeIsRefusedOnTheWay) {
  if (!in_private_namespace()) return;
  fs::create_directories(root() / "out");
  const Area area = approve(root() / "out");
  mounted("out/card", "1m");
  const std::string text = "the folder 'card' on the way is on another volume";
  try {
    (void)area.writing(area.root / "card" / "night");
    ADD_FAILURE() << "written onto another volume";
  } catch (const TargetRefusedError& e) {
    EXPECT_EQ(e.issue().code(), "other_volume");
    EXPECT_EQ(e.issue().text(), text);
  }
  EXPECT_FALSE(fs::exists(area.root / "card" / "night"));
  const std::optional<Issue> planned = Targets(area).issue({"card", "night", "light.fits"});
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->text(), text);
  // A move from the card into the area has to copy.
  write_file(area.root / "card" / "light.fits", "x");
  EXPECT_TRUE(area.crosses_file_system(area.root / "card" / "light.fits"));
}

TEST_F(AreaVolumes, TooLittleRoomIsRefusedBeforeTheRunStarts) {
  if (!in_private_namespace()) return;
  const fs::path small = mounted("small", "1m");
  const Area area = approve(small / "organised");
  area.confirm(1024);
  const std::optional<uint64_t> free = area.free_bytes();
  ASSERT_TRUE(free);
  EXPECT_LE(*free, uint64_t{1} << 20);
  try {
    area.confirm(uint64_t{2} << 20);
    ADD_FAILURE() << "no refusal";
  } catch (const AreaChangedError& e) {
    EXPECT_EQ(e.issue().code(), "no_space");
    EXPECT_EQ(e.issue().text(), "2097152 bytes are needed and only " + std::to_string(*free) +
                                    " are free at the destination now");
  }
}

}  // namespace
}  // namespace corvane::test
