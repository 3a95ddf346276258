// The organiser across a real file-system boundary: the destination is a memory file system in a
// private mount namespace, so plans count the bytes to copy, transfers copy, the catalogue gets
// the new volume's row, and failed copies in either direction leave the source where it was.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "db/crud.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_system.hpp"
#include "platform/volume_facts.hpp"
#include "support/private_mounts.hpp"

namespace corvane::test {
namespace {

using namespace corvane::organizer;
namespace files = corvane::platform::files;

class OrganiserVolumes : public IngestTest {
 protected:
  void TearDown() override {
    files::clear_seam();
    if (mounted_) ::umount2(other().c_str(), MNT_DETACH);
    IngestTest::TearDown();
  }
  fs::path other() const { return root() / "other"; }
  void mount_other() {
    mount_tmpfs(other(), "16m");
    mounted_ = true;
  }
  void planned_light() {
    capture("in/a.fits", Shot{.object = "M31", .filter = "Ha"});
    bytes("in/a_thn.jpg", "thumbnail");
    scan();
    db::Project project;
    project.name = "M 31";
    db::insert(db(), project);
    db().exec("UPDATE frame SET project_id = ?", {project.id});
    db().commit();
  }
  bool mounted_ = false;
};

}  // namespace

TEST_F(OrganiserVolumes, PlansCountTheBytesToCopyAndTheCatalogueFollowsTheVolume) {
  if (!in_private_namespace()) return;
  mount_other();
  planned_light();
  const OrganisePlan plan = build_plan(db(), other() / "organised");
  ASSERT_EQ(plan.moves.size(), 1u);
  const PlannedMove& move = plan.moves[0];
  EXPECT_EQ(plan.required_bytes,
            static_cast<int64_t>(fs::file_size(tree() / "in/a.fits") + fs::file_size(tree() / "in/a_thn.jpg")));
  EXPECT_FALSE(same_volume(move.source, move.target));
  EXPECT_TRUE(move.crosses_volume());
  EXPECT_TRUE(same_volume(move.source, tree() / "elsewhere/a.fits"));
  // The volume told by the source folder's listing is the one each file's own look-up tells.
  const OrganisePlan per_file = _build_plan_per_file(db(), other() / "organised");
  EXPECT_EQ(per_file.moves, plan.moves);
  EXPECT_EQ(per_file.required_bytes, plan.required_bytes);

  const auto transfer = transfer_file(move.source, move.target, &*plan.area);
  EXPECT_TRUE(transfer.digest);  // copied and verified
  EXPECT_FALSE(fs::exists(move.source));
  const std::string old_location = frame_value("in/a.fits", "storage_location_id");
  ASSERT_TRUE(apply_to_catalogue(db(), move.frame_id, move.target));
  EXPECT_EQ(count("storage_location"), 2);
  const auto location = db().scalar("SELECT storage_location_id FROM frame WHERE id = ?", {move.frame_id});
  EXPECT_NE(std::to_string(std::get<int64_t>(*location)), old_location);
  const auto relative = db().scalar("SELECT relative_path FROM frame WHERE id = ?", {move.frame_id});
  EXPECT_EQ(std::get<std::string>(*relative), "organised/Projects/M 31/2024-03-01/Esprit 100/LIGHT/Ha/a.fits");
}

TEST_F(OrganiserVolumes, FailedCopiesInEitherDirectionKeepTheSource) {
  if (!in_private_namespace()) return;
  mount_other();
  struct Case {
    const char* name;
    files::Call call;
    int error;
  } cases[] = {{"EIO reading", files::Call::read, EIO}, {"ENOSPC writing", files::Call::write, ENOSPC},
               {"EIO flushing", files::Call::sync, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(tree() / "in/a.fits", "frame bytes");
    write_file(other() / "organised/b.fits", "other bytes");
    const auto area = destination_area::approve(other() / "organised");
    files::install_seam({[&](files::Call call, const fs::path&) { return call == c.call ? c.error : 0; }});
    EXPECT_ANY_THROW(transfer_file(tree() / "in/a.fits", other() / "organised/M 31/a.fits", &area));
    EXPECT_ANY_THROW(take_back_transfer(other() / "organised/b.fits", tree() / "back/b.fits", other() / "organised",
                                        std::nullopt));
    files::clear_seam();
    EXPECT_EQ(read_file(tree() / "in/a.fits"), "frame bytes");
    EXPECT_EQ(read_file(other() / "organised/b.fits"), "other bytes");
    EXPECT_FALSE(fs::exists(other() / "organised/M 31/a.fits"));
    EXPECT_FALSE(fs::exists(tree() / "back/b.fits"));
  }
}

TEST_F(OrganiserVolumes, ARunsVolumeLookUpsAnswerAsEachFilesOwnLookUp) {
  if (!in_private_namespace()) return;
  mount_other();
  capture("in/a.fits", Shot{.object = "M31"});
  scan();
  ASSERT_EQ(count("storage_location"), 1);
  for (const char* name : {"a/1.fits", "a/2.fits", "b/3.fits", "m/7.fits"}) write_file(tree() / name, "bytes");
  for (const char* name : {"x/4.fits", "x/5.fits"}) write_file(other() / name, "bytes");

  TargetVolumes volumes;
  int64_t lookups = 0;
  const auto same = [&](const fs::path& target, bool full, bool compare_free = true) {
    SCOPED_TRACE(target.string());
    const db::StorageLocation cached = volumes.location_for(db(), target);
    const db::StorageLocation single = location_for(db(), target);
    EXPECT_EQ(cached.id, single.id);
    EXPECT_EQ(cached.volume_id, single.volume_id);
    EXPECT_EQ(cached.label, single.label);
    EXPECT_EQ(cached.last_known_mount, single.last_known_mount);
    EXPECT_EQ(cached.total_bytes, single.total_bytes);
    // The archive's disk is shared with the machine, so only the memory file system's free space
    // holds still between the two look-ups.
    if (compare_free) {
      EXPECT_EQ(cached.free_bytes, single.free_bytes);
    }
    EXPECT_EQ(count("storage_location", "id = ?", {cached.id}), 1);
    if (full) ++lookups;
    EXPECT_EQ(volumes.full_lookups(), lookups);
    return cached;
  };
  // A sibling folder on a mount already looked up takes that mount's volume where the system
  // names mounts.
  const bool mount_ids = platform::read_volume_facts()->mount_key(tree().string()).mount_id.has_value();
  const db::StorageLocation archive = same(tree() / "a/1.fits", true, false);
  same(tree() / "a/2.fits", false, false);
  same(tree() / "b/3.fits", !mount_ids, false);
  // A target on another mount: a new volume row, made in a transaction that is then refused.
  const db::StorageLocation made = volumes.location_for(db(), other() / "x/4.fits");
  ++lookups;
  EXPECT_EQ(count("storage_location"), 2);
  db().rollback();
  EXPECT_EQ(count("storage_location", "id = ?", {made.id}), 0);
  const db::StorageLocation other_volume = same(other() / "x/5.fits", false);
  EXPECT_NE(other_volume.id, archive.id);
  EXPECT_EQ(count("storage_location"), 2);
  // The other volume fills up while the run goes on: its free space is read again per file.
  write_file(other() / "filler", std::string(1 << 20, 'f'));
  same(other() / "x/4.fits", false);
  // A target that is not there is looked up in full from what is.
  same(tree() / "a/gone.fits", true, false);
  same(other() / "y/missing/6.fits", true);
  // A folder another file system was mounted over after its first file.
  same(tree() / "m/7.fits", !mount_ids, false);
  mount_tmpfs(tree() / "m", "1m");
  write_file(tree() / "m/8.fits", "bytes");
  const db::StorageLocation covered = same(tree() / "m/8.fits", true);
  EXPECT_NE(covered.id, archive.id);
  EXPECT_NE(covered.id, other_volume.id);
  ::umount2((tree() / "m").c_str(), MNT_DETACH);
  same(tree() / "a/1.fits", false, false);
  EXPECT_EQ(count("storage_location"), 3);
}

// A new folder takes the volume of a mount looked up before only when it is that very mount: a
// bind mount or another mount of the same device is looked up in full, and every answer is the
// one a look-up of its own gives.
TEST_F(OrganiserVolumes, AMountsVolumeServesItsNewFoldersOnlyOnThatMount) {
  if (!in_private_namespace()) return;
  mount_other();
  capture("in/a.fits", Shot{.object = "M31"});
  scan();
  const auto facts = platform::read_volume_facts();
  if (!facts->mount_key(tree().string()).mount_id) GTEST_SKIP() << "the system names no mounts";
  write_file(other() / "y/0.fits", "bytes");
  write_file(tree() / "a/0.fits", "bytes");
  const auto bind = [](const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  };
  bind(other() / "y", tree() / "bound");   // part of the memory file system
  bind(other(), tree() / "again");         // all of it, mounted a second time
  bind(tree() / "a", tree() / "disk");     // part of the archive's disk
  // The system's answer itself: a bind mount shares the device, never the mount id.
  const platform::MountKey archive_key = facts->mount_key((tree() / "a/0.fits").string());
  const platform::MountKey other_key = facts->mount_key((other() / "y/0.fits").string());
  const platform::MountKey bound_key = facts->mount_key((tree() / "bound/0.fits").string());
  EXPECT_EQ(archive_key.device, facts->status((tree() / "a/0.fits").string()).device);
  EXPECT_EQ(bound_key.device, other_key.device);
  EXPECT_NE(bound_key.mount_id, other_key.mount_id);
  EXPECT_EQ(facts->mount_key((tree() / "disk/0.fits").string()).device, archive_key.device);
  EXPECT_NE(facts->mount_key((tree() / "disk/0.fits").string()).mount_id, archive_key.mount_id);

  struct Case {
    const char* name;
    fs::path target;
    bool full;          // a look-up in full rather than a mount or folder looked up before
    bool steady_space;  // a memory file system, whose free space holds still between two reads
  };
  const Case cases[] = {
      {"first file", tree() / "a/1.fits", true, false},
      {"same folder", tree() / "a/2.fits", false, false},
      {"sibling folder", tree() / "b/3.fits", false, false},
      {"new nested folder", tree() / "c/d/4.fits", false, false},
      {"another file system", other() / "x/5.fits", true, true},
      {"sibling on that file system", other() / "z/6.fits", false, true},
      {"bind mount of part of it", tree() / "bound/7.fits", true, true},
      {"folder below that bind mount", tree() / "bound/sub/8.fits", false, true},
      {"bind mount of all of it", tree() / "again/x/9.fits", true, true},
      {"bind mount of the archive's disk", tree() / "disk/10.fits", true, false},
      {"the bound folder on its own mount", other() / "y/11.fits", false, true},
  };
  TargetVolumes volumes;
  int64_t lookups = 0;
  std::set<int64_t> rows;
  const auto same = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    write_file(c.target, "bytes");
    const db::StorageLocation cached = volumes.location_for(db(), c.target);
    const db::StorageLocation single = location_for(db(), c.target);
    EXPECT_EQ(cached.id, single.id);
    EXPECT_EQ(cached.volume_id, single.volume_id);
    EXPECT_EQ(cached.label, single.label);
    EXPECT_EQ(cached.last_known_mount, single.last_known_mount);
    EXPECT_EQ(cached.total_bytes, single.total_bytes);
    if (c.steady_space) {
      EXPECT_EQ(cached.free_bytes, single.free_bytes);
    }
    if (c.full) ++lookups;
    EXPECT_EQ(volumes.full_lookups(), lookups);
    rows.insert(cached.id);
  };
  for (const Case& c : cases) same(c);
  // The archive, the memory file system, and each bind mount is a volume of its own.
  EXPECT_EQ(rows.size(), 5u);
  // A bind mount taken away: its folder is the archive's again, the mount looked up first.
  ASSERT_EQ(::umount2((tree() / "bound").c_str(), MNT_DETACH), 0);
  same({"a bind mount gone", tree() / "bound/12.fits", false, false});
  // The memory file system gone from one of its places and mounted again there: a new mount.
  ASSERT_EQ(::umount2((tree() / "again").c_str(), MNT_DETACH), 0);
  mount_tmpfs(tree() / "again", "1m");
  same({"another mount where one was", tree() / "again/y/13.fits", true, true});
  ::umount2((tree() / "again").c_str(), MNT_DETACH);
  ::umount2((tree() / "disk").c_str(), MNT_DETACH);
}

}  // namespace corvane::test
