/*
 * Checks how a path becomes a volume identity: which prefix and digest it gets, the label, sizes
 * and mount reported with it, and the errors raised when no identity can be given. In the first
 * part a FakeVolumeFacts is filled with mounts, serials, UUIDs or share names and handed to
 * volume_info, so Windows, Linux and macOS rules run on one machine. Mounts and folders have to be
 * registered before the query that relies on them. The tests under MachineVolumes use the real
 * mount table instead, so they need /dev/shm and a test folder that lies on a disk.
 */
#include <gtest/gtest.h>

#include "domain/volumes/fake_volume_facts.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "support/profile.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::storage_identity;
using platform::System;
using test::FakeVolumeFacts;
namespace fs = std::filesystem;

namespace {

// Built from a count and a character because the literal "\0" would convert to an empty string. It
// separates the fields of hashed text, so that neighbouring fields cannot run together and give
// the same digest.
const std::string NUL(1, '\0');

std::string digest(const std::string& text) { return sha256_hex(text); }

}  // namespace

// ---- identities built from injected facts ------------------------------------------------

TEST(StorageIdentityWindows, SerialGivesTheVolFormAndItsLabel) {
  struct Case {
    uint32_t serial;
    std::string name;
    std::string identity;
    std::string label;
  };
  // The serial is printed as eight upper-case hex digits with leading zeros, so 0xABCD becomes
  // vol-0000ABCD. That second case also has no volume name, and the label falls back to the
  // display name Data; in the first case ASTRO wins over it.
  for (const Case& c : {Case{0x1A2B3C4D, "ASTRO", "vol-1A2B3C4D", "ASTRO"}, Case{0xABCD, "", "vol-0000ABCD", "Data"}}) {
    FakeVolumeFacts facts(System::Windows);
    facts.mount("E:\\", "\\\\?\\Volume{1111}\\", "NTFS").display_name = "Data";
    facts.windows_volumes["E:\\"] = {c.serial, c.name};
    facts.add("E:\\Photos\\M31");
    const auto d = volume_info("E:\\Photos\\M31", facts);
    EXPECT_EQ(d.volume_id, c.identity);
    EXPECT_EQ(d.label, c.label);
    EXPECT_EQ(d.last_known_mount, "E:\\");
    EXPECT_EQ(d.case_sensitive, false);
    EXPECT_EQ(d.legacy_id, std::nullopt);
    // Nothing above sets sizes, so 1000 and 400 are what the fake gives a mount by itself;
    // changing its defaults breaks these two checks.
    EXPECT_EQ(d.total_bytes, 1000);
    EXPECT_EQ(d.free_bytes, 400);
  }
}

TEST(StorageIdentityWindows, FolderMountWithoutSerialGivesTheGuidFormWhateverTheCase) {
  std::string identities[2];
  const std::string devices[2] = {"\\\\?\\Volume{AbCd-0001}\\", "\\\\?\\Volume{ABCD-0001}\\"};
  for (int i = 0; i < 2; ++i) {
    FakeVolumeFacts facts(System::Windows);
    facts.mount("C:\\", "\\\\?\\Volume{system}\\", "NTFS");
    facts.mount("C:\\mnt\\astro", devices[i], "NTFS");
    std::string asked;
    // Replaces the serial lookup and returns an empty WindowsIdentity, which makes describe hash
    // the device path instead. It also records the root it was asked for: the mount was registered
    // without a final backslash, yet the lookup must receive one, as Windows volume calls expect.
    const auto provider = [&](const std::string& root) {
      asked = root;
      return WindowsIdentity{};
    };
    identities[i] = describe("C:\\mnt\\astro", facts, provider).volume_id;
    EXPECT_EQ(asked, "C:\\mnt\\astro\\");
  }
  // The device path is casefolded before hashing, final backslash included, so AbCd-0001 and
  // ABCD-0001 end in one guid- identity.
  EXPECT_EQ(identities[0], "guid-" + digest(casefold(devices[0])));
  EXPECT_EQ(identities[0], identities[1]);
  EXPECT_TRUE(is_stable(identities[0]));
}

TEST(StorageIdentityWindows, OneShareGivesOneIdentityHoweverItIsReached) {
  const std::string expected = "share-" + digest("smb" + NUL + "//nas/photos");
  FakeVolumeFacts facts(System::Windows);
  facts.mount("\\\\NAS\\Photos\\", "", "NTFS");
  facts.add("\\\\NAS\\Photos\\2024");
  facts.mount("\\\\nas\\photos\\", "", "NTFS");
  EXPECT_EQ(volume_info("\\\\NAS\\Photos\\2024", facts).volume_id, expected);
  EXPECT_EQ(volume_info("\\\\nas\\photos", facts).volume_id, expected);

  // A drive letter mapped onto the share: the share identity, and the drive's own as legacy.
  facts.mount("Z:\\", "", "NTFS");
  facts.add("Z:\\Astro");
  facts.windows_volumes["Z:\\"] = {0x1A2B3C4D, "photos"};
  facts.drive_kinds["Z:\\"] = platform::DriveKind::Remote;
  // Keyed by the folder asked about, not by the drive root. The share path \\NAS\Photos\Astro is
  // cut to host and share and folded to //nas/photos, so a subfolder still gives the identity of
  // the whole share.
  facts.universal_names["Z:\\Astro"] = "\\\\NAS\\Photos\\Astro";
  const auto mapped = volume_info("Z:\\Astro", facts);
  EXPECT_EQ(mapped.volume_id, expected);
  EXPECT_EQ(mapped.legacy_id, "vol-1A2B3C4D");

  // A mapped drive that cannot name its share cannot be identified safely.
  facts.universal_names.clear();
  EXPECT_THROW(volume_info("Z:\\Astro", facts), StorageIdentityError);
}

TEST(StorageIdentity, ShareNamespacesFoldHostAndShareOnlyForSmb) {
  // The user name before the @ is dropped and host and share are lower-cased, but folders below
  // the share keep their case, because a server may tell Sub from sub.
  EXPECT_EQ(share_namespace("smb", "//astro@NAS/Photos/Sub"), "//nas/photos/Sub");
  EXPECT_EQ(share_identity("smb", "//astro@NAS/Photos/Sub"), share_identity("smb", "//nas/photos/Sub"));
  EXPECT_NE(share_identity("smb", "//astro@NAS/Photos/Sub"), share_identity("smb", "//nas/photos/sub"));
  // NFS names pass through untouched, so NAS and nas count as different hosts. The protocol is
  // hashed along with the name, and the same text under nfs and smb therefore gives two
  // identities.
  EXPECT_EQ(share_namespace("nfs", "NAS:/Export/Astro"), "NAS:/Export/Astro");
  EXPECT_NE(share_identity("nfs", "NAS:/export"), share_identity("nfs", "nas:/export"));
  EXPECT_NE(share_identity("nfs", "nas:/export"), share_identity("smb", "nas:/export"));
}

TEST(StorageIdentityLinux, FactsGiveTheirForms) {
  const std::string uuid = "9F3C2E10-AB12-4C5D-8E9F-001122334455";
  const std::string fsuuid = "fsuuid-" + ascii_lower(uuid);
  struct Case {
    std::string type, device, subvolume, uuid, identity;
  };
  // An accepted UUID is lower-cased and used; a btrfs subvolume other than / adds .sub- and a
  // digest of its path, since subvolumes share one UUID. Where the UUID is missing or not
  // accepted, as with abc, the identity is a digest of system, mount path, device and subvolume.
  // An empty subvolume keeps its place in that text, which is why two of those rows end in a NUL.
  // Network types take the share identity instead.
  const Case cases[] = {
      {"ext4", "/dev/sdb1", "", uuid, fsuuid},
      {"btrfs", "/dev/sdb1", "/astro", uuid, fsuuid + ".sub-" + digest("/astro")},
      {"btrfs", "/dev/sdb1", "/", uuid, fsuuid},
      {"ext4", "/dev/sdb1", "", "abc", "mount-" + digest("linux" + NUL + "/mnt/a" + NUL + "/dev/sdb1" + NUL)},
      {"tmpfs", "tmpfs", "", "", "mount-" + digest("linux" + NUL + "/mnt/a" + NUL + "tmpfs" + NUL)},
      {"cifs", "//astro@NAS/Photos/Sub", "", "", share_identity("smb", "//nas/photos/Sub")},
      {"nfs4", "nas:/export", "", "", share_identity("nfs", "nas:/export")},
      {"btrfs", "/dev/sdb1", "/astro", "", "mount-" + digest("linux" + NUL + "/mnt/a" + NUL + "/dev/sdb1" + NUL + "/astro")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.device + " " + c.subvolume);
    FakeVolumeFacts facts(System::Linux);
    facts.mount("/", "/dev/sda1", "ext4");
    facts.mount("/mnt/a", c.device, c.type).subvolume = c.subvolume;
    if (!c.uuid.empty()) facts.uuids[c.device] = c.uuid;
    facts.add("/mnt/a/Lights");
    // The path asked about lies below the mount, while the expected digests hold /mnt/a: it is the
    // mount path that is hashed, so folders of one volume agree.
    EXPECT_EQ(volume_info("/mnt/a/Lights", facts).volume_id, c.identity);
  }
}

TEST(StorageIdentity, CaseSensitivityFollowsTheFileSystemType) {
  struct Case {
    System system;
    std::string type;
    bool sensitive;
  };
  // fuseblk is what Linux reports for block devices mounted through FUSE, NTFS disks among them,
  // so it counts as case-insensitive although it does not name the real file system.
  for (const Case& c : {Case{System::Linux, "ext4", true}, Case{System::Linux, "ntfs", false},
                        Case{System::Linux, "fuseblk", false}, Case{System::Linux, "exFAT", false},
                        Case{System::Linux, "vfat", false}, Case{System::MacOS, "msdos", false},
                        Case{System::MacOS, "ntfs-3g", false}}) {
    FakeVolumeFacts facts(c.system);
    facts.mount("/Volumes/X", "/dev/disk4s1", c.type);
    EXPECT_EQ(volume_info("/Volumes/X", facts).case_sensitive, c.sensitive) << c.type;
  }
}

TEST(StorageIdentityMac, ResourceFactsWinAndTheDiskUtilityFillsTheRest) {
  using platform::MacVolume;
  const std::string uuid = "ABCD1234-0000-4000-8000-0000000000EF";
  struct Case {
    std::string name;
    MacVolume resources;
    std::optional<MacVolume> diskutil;
    std::string identity;
    bool sensitive;
    int diskutil_calls;
  };
  const std::string mount_form = "mount-" + digest("darwin" + NUL + "/Volumes/Astro" + NUL + "/dev/disk4s1" + NUL);
  // The first row knows both UUID and case flag and so costs no utility call. In the "resources
  // win" row the utility supplies the missing UUID, but the known flag false stands against its
  // Case-sensitive HFS+. Without a flag the personality decides: Case-sensitive APFS gives true,
  // plain APFS false. With neither, the volume counts as case-sensitive.
  const Case cases[] = {
      {"resources only", MacVolume{uuid, false, std::nullopt}, std::nullopt, "fsuuid-" + ascii_lower(uuid), false, 0},
      {"utility uuid and personality", MacVolume{}, MacVolume{uuid, std::nullopt, "Case-sensitive APFS"},
       "fsuuid-" + ascii_lower(uuid), true, 1},
      {"resources win", MacVolume{std::nullopt, false, std::nullopt}, MacVolume{uuid, std::nullopt, "Case-sensitive HFS+"},
       "fsuuid-" + ascii_lower(uuid), false, 1},
      {"insensitive personality", MacVolume{}, MacVolume{std::nullopt, std::nullopt, "APFS"}, mount_form, false, 1},
      {"nothing known", MacVolume{}, std::nullopt, mount_form, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVolumeFacts facts(System::MacOS);
    facts.mount("/Volumes/Astro", "/dev/disk4s1", "apfs");
    facts.mac_resources["/Volumes/Astro"] = c.resources;
    // Without an entry the utility has nothing to tell, but the attempt still counts: the last row
    // expects one call.
    if (c.diskutil) facts.mac_diskutil["/Volumes/Astro"] = *c.diskutil;
    const auto d = volume_info("/Volumes/Astro", facts);
    EXPECT_EQ(d.volume_id, c.identity);
    EXPECT_EQ(d.case_sensitive, c.sensitive);
    EXPECT_EQ(facts.diskutil_calls, c.diskutil_calls);
  }
  // A network volume is never asked about further and is known by its share.
  FakeVolumeFacts facts(System::MacOS);
  facts.mount("/Volumes/photos", "//astro@NAS/Photos", "smbfs");
  EXPECT_EQ(volume_info("/Volumes/photos", facts).volume_id, share_identity("smb", "//nas/photos"));
  EXPECT_EQ(facts.diskutil_calls, 0);
}

TEST(StorageIdentity, StableForms) {
  const std::string hex(64, 'a');
  struct Case {
    std::string identity;
    bool stable;
  };
  // The text alone is judged. A serial may be in either case but needs eight digits, a share-
  // digest must be lower-case, a guid- digest of 63 digits fails, and a .sub- suffix has to be a
  // digest. The mount- form is refused even with a full digest, because it is derived from the
  // mount path and cannot follow a volume to another place.
  for (const Case& c : {Case{"vol-1A2B3C4D", true}, Case{"vol-1a2b3c4d", true}, Case{"vol-1A2B3C4", false},
                        Case{"fsuuid-9f3c-01", true}, Case{"fsuuid-", false}, Case{"fsuuid-a_b", false},
                        Case{"share-" + hex, true}, Case{"share-" + std::string(64, 'A'), false},
                        Case{"guid-" + hex, true}, Case{"guid-" + hex.substr(1), false},
                        Case{"fsuuid-ab12.sub-" + hex, true}, Case{"fsuuid-ab12.sub-xyz", false},
                        Case{"mount-" + hex, false}, Case{"offline-" + hex, false}, Case{"E:\\", false},
                        Case{"/", false}}) {
    EXPECT_EQ(is_stable(c.identity), c.stable) << c.identity;
  }
}

TEST(StorageIdentity, UnsafeStorageIsRefusedAndRootErrorsPassUnchanged) {
  FakeVolumeFacts facts(System::Linux);
  facts.mount("/", "/dev/sda1", "ext4");
  facts.mount("/mnt/slow", "/dev/sdc1", "ext4").ready = false;
  facts.add("/mnt/slow/a");
  EXPECT_THROW(volume_info("/mnt/slow/a", facts), StorageIdentityError);
  // The / mount would cover this path, but the path itself is missing, and that arrives as
  // FileNotFoundError, not turned into a StorageIdentityError.
  EXPECT_THROW(volume_info("/nowhere", facts), FileNotFoundError);

  FakeVolumeFacts unmounted(System::Linux);
  unmounted.add("/data");
  EXPECT_THROW(volume_info("/data", unmounted), StorageIdentityError);
  // A path that does not exist yet is looked up through its nearest existing folder, /data here,
  // so the failure is the absent mount and not the absent file.
  EXPECT_THROW(mounted_root("/data/new", unmounted), StorageIdentityError);
}

TEST(StorageIdentity, UnknownSizesStayEmpty) {
  FakeVolumeFacts facts(System::Linux);
  auto& volume = facts.mount("/", "/dev/sda1", "ext4");
  // -1 marks an unknown size. It has to become an empty value, or callers would compute with a
  // negative byte count.
  volume.bytes_total = -1;
  volume.bytes_available = -1;
  const auto d = volume_info("/", facts);
  EXPECT_EQ(d.total_bytes, std::nullopt);
  EXPECT_EQ(d.free_bytes, std::nullopt);
  EXPECT_EQ(d.label, "/");
}

TEST(StorageIdentity, ExistingAncestorTakesOnlyAbsenceForAbsence) {
  FakeVolumeFacts facts(System::Linux);
  facts.mount("/", "/dev/sda1", "ext4");
  facts.add("/data/astro");
  EXPECT_EQ(existing_ancestor("/data/astro/new/deeper", facts), "/data/astro");
  EXPECT_EQ(existing_ancestor("/data/astro", facts), "/data/astro");
  // A denied folder is not a missing one. Climbing past it to /data/astro would hide the refusal,
  // so the PermissionError has to come through.
  facts.deny("/data/astro/locked");
  EXPECT_THROW(existing_ancestor("/data/astro/locked/new", facts), PermissionError);

  FakeVolumeFacts empty(System::Linux);
  // Nothing is registered, not even /, so the climb runs out of folders and raises instead of
  // returning an empty path.
  EXPECT_THROW(existing_ancestor("/a/b", empty), FileNotFoundError);
}

TEST(StorageIdentity, RelocationTellsACloneFromAMovedOrDoublyMountedVolume) {
  const auto setup = [](FakeVolumeFacts& facts) {
    facts.mount("/", "/dev/sda1", "ext4");
    // Two devices carry one UUID, as after a block-by-block copy. /dev/sda1 gets none, so a path
    // on the system disk yields a different identity in the mount- form.
    facts.uuids["/dev/sdb1"] = facts.uuids["/dev/sdc1"] = "1234-abcd";
  };
  // The original at /media/a and its clone at /media/b, both mounted.
  FakeVolumeFacts both(System::Linux);
  setup(both);
  both.mount("/media/a", "/dev/sdb1", "ext4");
  both.mount("/media/b", "/dev/sdc1", "ext4");
  const auto clone = volume_info("/media/b", both);
  EXPECT_EQ(clone.volume_id, "fsuuid-1234-abcd");
  // The old mount still answers with the same UUID from another device, so accepting the move
  // would merge two disks. The next two calls pass because the old mount equals the new one or is
  // empty.
  EXPECT_THROW(check_relocation("/media/a", clone, both), DuplicateStorageIdentityError);
  EXPECT_NO_THROW(check_relocation("/media/b", clone, both));
  EXPECT_NO_THROW(check_relocation("", clone, both));

  // The original unplugged: its old mount folder is a plain folder of the system disk.
  FakeVolumeFacts moved(System::Linux);
  setup(moved);
  moved.mount("/media/b", "/dev/sdc1", "ext4");
  moved.add("/media/a");
  // /media/a now resolves to the / mount, whose identity differs from the clone's, so nothing is
  // left to clash with.
  EXPECT_NO_THROW(check_relocation("/media/a", volume_info("/media/b", moved), moved));
  EXPECT_NO_THROW(check_relocation("/media/gone", volume_info("/media/b", moved), moved));

  // One volume reachable under two mount paths.
  FakeVolumeFacts twice(System::Linux);
  setup(twice);
  twice.mount("/media/a", "/dev/sdb1", "ext4", 42);
  twice.mount("/media/b", "/dev/sdb1", "ext4", 42);
  // Equal identities are no clash here: both mounts name /dev/sdb1, whereas in the clone case the
  // devices differ.
  EXPECT_NO_THROW(check_relocation("/media/a", volume_info("/media/b", twice), twice));
}

// ---- this machine's own volumes ----------------------------------------------------------

class MachineVolumes : public test::ProfileTest {
 protected:
  const std::string shm = "/dev/shm";
};

TEST_F(MachineVolumes, MemoryFolderHasOnlyAMountIdentity) {
  const fs::path ram = fs::path(shm) / ("corvane-" + random_hex(6));
  fs::create_directories(ram / "Lights");
  const auto d = volume_info((ram / "Lights").string());
  // Removed before the checks, so a failed expectation leaves nothing behind in memory; d already
  // holds its values.
  fs::remove_all(ram);
  EXPECT_TRUE(starts_with(d.volume_id, "mount-")) << d.volume_id;
  EXPECT_FALSE(is_stable(d.volume_id));
  EXPECT_EQ(d.last_known_mount, shm);
  EXPECT_EQ(d.case_sensitive, true);
  EXPECT_TRUE(d.total_bytes.has_value());
}

TEST_F(MachineVolumes, DiskWithAUuidLinkGetsItsUuid) {
  // The disk links are this test's own; the mount table and sizes are the machine's.
  auto facts = platform::read_volume_facts();
  // Symlinks are resolved first because the mount table lists real paths.
  const std::string folder = fs::canonical(root()).string();
  const auto storage = facts->storage(folder);
  ASSERT_TRUE(starts_with(storage.device, "/dev/")) << "the test folder must lie on a disk: " << storage.device;
  const fs::path disk = root() / "disk";
  fs::create_directories(disk / "by-uuid");
  fs::create_directories(disk / "by-label");
  fs::create_symlink(storage.device, disk / "by-uuid" / "0042ABCD-1111-4000-8000-00000000FACE");
  // Writes a backslash followed by x20, the way udev escapes a space in a link name; the label
  // must decode it to "Astro Disk".
  fs::create_symlink(storage.device, disk / "by-label" / "Astro\\x20Disk");
  auto linked = platform::linux_volume_facts({.disk_folder = disk});
  const auto d = volume_info(folder, *linked);
  EXPECT_EQ(d.volume_id, "fsuuid-0042abcd-1111-4000-8000-00000000face");
  EXPECT_EQ(d.label, "Astro Disk");
  EXPECT_EQ(d.last_known_mount, storage.root_path);
}

TEST_F(MachineVolumes, SameFileSystemWithinAVolumeOnly) {
  const fs::path disk = fs::canonical(root());
  test::write_file(disk / "Lights" / "a.fits", "x");
  const fs::path ram = fs::path(shm) / ("corvane-" + random_hex(6));
  fs::create_directories(ram);
  auto facts = platform::read_volume_facts();
  // Sorted/new does not exist, so the target is compared through its nearest existing ancestor.
  // The source gets no such help: missing.fits below gives false although both paths lie on one
  // disk.
  EXPECT_TRUE(same_filesystem((disk / "Lights" / "a.fits").string(), (disk / "Sorted" / "new" / "a.fits").string(), *facts));
  EXPECT_FALSE(same_filesystem((disk / "Lights" / "a.fits").string(), (ram / "a.fits").string(), *facts));
  EXPECT_FALSE(same_filesystem((disk / "missing.fits").string(), (disk / "b.fits").string(), *facts));
  EXPECT_EQ(mounted_root((ram / "not" / "yet").string(), *facts), shm);
  EXPECT_TRUE(storage_paths::is_volume_root("/", *facts));
  EXPECT_TRUE(storage_paths::is_volume_root(shm, *facts));
  EXPECT_FALSE(storage_paths::is_volume_root(ram.string(), *facts));
  fs::remove_all(ram);
}
