/*
 * Checks how mount information is parsed, how a path is matched to its mount, and how both feed
 * the storage facts of a volume. Text becomes mount entries, a table picks the entry for a path
 * and an optional device number, and the facts object adds sizes and readiness. The parsing and
 * lookup tests use invented entries; the others use real folders, one of them with a made-up table
 * that carries the folder's true device number. The last test compares this result with what Qt
 * reports.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/mount_table.hpp"
#include "platform/volume_facts.hpp"
#include "platform/volume_facts_qt.hpp"
#include "support/profile.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::platform;
namespace fs = std::filesystem;

TEST(MountTable, ParsesMountinfoLines) {
  // The optional fields such as shared:1 vary in number and end at the lone dash, so the file
  // system type is found from there. "\040" is an octal escape for a blank. Of the five lines, the
  // malformed one and the one with a relative mount point are dropped.
  const std::string text =
      "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "40 28 8:17 /@astro /mnt/My\\040Disk rw master:3 propagate_from:2 - btrfs /dev/sdb1 rw,subvol=/@astro\n"
      "this line is not a mount\n"
      "41 28 0:52 / /mnt/nas rw - cifs //nas/photos\n"
      "42 28 0:53 / relative rw - tmpfs tmpfs rw\n";
  const auto entries = parse_mountinfo(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (MountEntry{makedev(254, 0), "/", "/", "ext4", "/dev/vda", "rw,discard"}));
  EXPECT_EQ(entries[1].mount_point, "/mnt/My Disk");
  EXPECT_EQ(entries[1].device, makedev(8, 17));
  EXPECT_EQ(entries[1].file_system_type, "btrfs");
  EXPECT_EQ(mount_subvolume(entries[1]), "/@astro");
  EXPECT_EQ(entries[2], (MountEntry{makedev(0, 52), "/", "/mnt/nas", "cifs", "//nas/photos", ""}));
  EXPECT_EQ(mount_subvolume(entries[0]), "");
  // A root other than "/" names the mounted part of the file system even without a subvol option.
  EXPECT_EQ(mount_subvolume(MountEntry{1, "/photos", "/srv/photos", "ext4", "/dev/vda", ""}), "/photos");
  // Both numbers exceed the old eight-bit fields, and 4100 also exceeds twelve bits, so the wide
  // split layout of makedev is needed.
  EXPECT_EQ(linux_device_number(4100, 300000), makedev(4100, 300000));
}

TEST(MountTable, FindsTheMountHoldingAPath) {
  const MountTable table({
      {1, "/", "/", "ext4", "/dev/sda1", ""},
      {2, "/", "/media/astro", "ext4", "/dev/sdb1", ""},
      {1, "/photos", "/srv/photos", "ext4", "/dev/sda1", ""},
      {3, "/", "/media/astro", "ext4", "/dev/sdc1", ""},  // mounted over the first one
  });
  struct Case {
    std::string path;
    std::optional<uint64_t> device;
    size_t entry;
  };
  // Among mounts with the wanted device the longest matching mount point wins, so device 1 gives
  // entry 2 for /srv/photos. Device 2 still finds the covered mount 1. With an unknown device, 99,
  // or none, the later of two equal mount points wins. Matching goes by whole names, so
  // /media/astronomy is not below /media/astro.
  for (const Case& c : {Case{"/home/a.fits", 1, 0}, Case{"/srv/photos/a.fits", 1, 2}, Case{"/media/astro/a", 2, 1},
                        Case{"/media/astro/a", 3, 3}, Case{"/media/astro/a", 99, 3}, Case{"/media/astro", std::nullopt, 3},
                        Case{"/media/astronomy/a", 2, 0}, Case{"/media/astro/sub", 1, 0}}) {
    EXPECT_EQ(table.find(c.path, c.device), c.entry) << c.path;
  }
  EXPECT_EQ(MountTable().find("/a", 1), std::nullopt);
}

class LinuxFacts : public test::ProfileTest {};

TEST_F(LinuxFacts, TheMountTableIsReadOncePerSnapshot) {
  const std::string folder = fs::canonical(root()).string();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  const fs::path table = root() / "mountinfo";
  // Uses the real device number, so the invented mount agrees with what the system reports for the
  // folder.
  test::write_file(table, "1 0 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " / " +
                              folder + " rw - ext4 /dev/corvane-test rw\n");
  auto facts = linux_volume_facts({.mountinfo = table, .disk_folder = root() / "no-disks"});
  // With the file gone, the answers below can only come from what was read when the snapshot was
  // made.
  fs::remove(table);

  // This file does not exist. The given device number makes the lookup possible anyway, while the
  // missing path without one further down is invalid.
  const auto storage = facts->storage(folder + "/Lights/a.fits", st.st_dev);
  EXPECT_TRUE(storage.valid);
  EXPECT_TRUE(storage.ready);
  EXPECT_EQ(storage.root_path, folder);
  EXPECT_EQ(storage.device, "/dev/corvane-test");
  EXPECT_EQ(storage.display_name, folder);
  EXPECT_GT(storage.bytes_total, 0);
  EXPECT_GE(storage.bytes_available, 0);
  EXPECT_EQ(facts->storage(folder), storage);
  EXPECT_FALSE(facts->storage("/elsewhere", st.st_dev).valid);
  EXPECT_FALSE(facts->storage(folder + "/missing").valid);
  EXPECT_EQ(facts->disk_uuid("/dev/corvane-test"), std::nullopt);
}

TEST_F(LinuxFacts, StatusAndExistence) {
  auto facts = read_volume_facts();
  EXPECT_EQ(facts->system(), System::Linux);
  test::write_file(root() / "a.fits", "x");
  EXPECT_TRUE(facts->exists((root() / "a.fits").string()));
  EXPECT_FALSE(facts->exists((root() / "b.fits").string()));
  EXPECT_FALSE(facts->status(root().string()).device == 0);
  EXPECT_TRUE(facts->status(root().string()).is_directory);
  EXPECT_THROW(facts->status((root() / "b.fits").string()), FileNotFoundError);
  fs::create_symlink(root(), root() / "link");
  // The link is resolved, and "new/.." cancels out although "new" does not exist.
  EXPECT_EQ(facts->resolve((root() / "link" / "new" / ".." / "a.fits").string()),
            (fs::canonical(root()) / "a.fits").string());
}

// The storage information other systems use agrees with the mount table where both exist.
TEST_F(LinuxFacts, QtStorageAgreesWithTheMountTable) {
  const std::string folder = fs::canonical(root()).string();
  QtVolumeFacts qt(System::Other);
  const auto from_qt = qt.storage(folder, std::nullopt);
  const auto from_table = read_volume_facts()->storage(folder);
  EXPECT_TRUE(from_qt.valid);
  EXPECT_TRUE(from_qt.ready);
  EXPECT_EQ(from_qt.root_path, from_table.root_path);
  EXPECT_EQ(from_qt.device, from_table.device);
  EXPECT_EQ(from_qt.file_system_type, from_table.file_system_type);
  // "Lights" was never created, so as with the mount table the device number has to stand in for a
  // status.
  EXPECT_EQ(qt.storage(folder + "/Lights", from_qt.device_number).root_path, from_table.root_path);
  EXPECT_FALSE(qt.storage(folder + "/missing", std::nullopt).valid);
}
