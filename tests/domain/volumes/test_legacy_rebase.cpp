/*
 * Exercises adopt_legacy, which takes rows catalogued under an old storage location and
 * re-addresses them to the volume they now lie on. The tests commit starting rows, describe the
 * volume with volume_info from made-up facts, call adopt_legacy in a session, then read back the
 * locations and the backup folder. Starting rows must be committed first, because the prepared
 * copy shows committed data only. Covered are a full move, a rollback by the caller, conflicts,
 * rules already present, nothing to move, a cloned disk, and a mapped drive whose location changes
 * identity in place.
 */
#include <gtest/gtest.h>

#include <set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "db/snapshots.hpp"
#include "domain/volumes/fake_volume_facts.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "support/errors.hpp"
#include "support/profile.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::storage_paths;
using platform::System;
using storage_identity::VolumeDescription;
using test::FakeVolumeFacts;
namespace fs = std::filesystem;

namespace {

// ACollisionChangesNothing compares the whole message, so a change of wording in the domain code
// has to be made here as well.
const std::string CONFLICT =
    "The old and current storage entries conflict. No catalogue addresses were changed. Review the entries before "
    "importing again.";

}  // namespace

// The catalogue is a real database file while the mounts are invented, so backups can be read from
// disk without depending on the machine's own volumes. Sessions live inside the test bodies and
// are gone before TearDown disposes of the engine.
class LegacyRebase : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
    // The mounts overlap: "/" holds every path, and the fake picks the longest mount root
    // containing a path. /media/astro/Lights/a.fits therefore belongs to /dev/sdb1, although an
    // old row can still address it as media/astro/Lights/a.fits below "/".
    facts.mount("/", "/dev/sda1", "ext4");
    facts.mount("/media/astro", "/dev/sdb1", "ext4");
    facts.mount("/media/other", "/dev/sdc1", "ext4");
    // The UUID becomes the volume's identity with a prefix, fsuuid-4a5b-6c7d. The other two
    // devices have none.
    facts.uuids["/dev/sdb1"] = "4a5b-6c7d";
    for (const char* file : {"/media/astro/Lights/a.fits", "/media/astro/Lights/b.fits", "/media/astro/Lights/Trash",
                             "/media/other/x.fits"}) {
      // Adding a file also makes its parent folders exist. A path left out here, such as
      // /media/astro/gone.fits, counts as absent, and a row naming it must not move.
      facts.add(file);
    }
  }
  void TearDown() override {
    engine_->dispose();
    ProfileTest::TearDown();
  }

  // Commits rows so that the catalogue copy sees them.
  template <class F>
  void commit(F&& fn) {
    db::session_scope(engine_, std::forward<F>(fn));
  }
  int64_t location(db::Session& s, const std::string& volume_id, const std::string& mount) {
    db::StorageLocation l{.label = volume_id, .volume_id = volume_id, .last_known_mount = mount};
    db::insert(s, l);
    return l.id;
  }
  // The path is stored as given, so tests can plant untidy or escaping paths that a normalised row
  // would never hold.
  static int64_t frame(db::Session& s, int64_t location_id, const std::string& path) {
    db::Frame f{.storage_location_id = location_id, .relative_path = path, .frame_type = "light"};
    db::insert(s, f);
    return f.id;
  }
  // The paths of a table's rows at the location with this identity.
  std::set<std::string> paths(db::Session& s, const std::string& table, const std::string& volume_id) {
    // A set makes row order irrelevant, but it also merges equal paths at one location, so it
    // cannot reveal a duplicate row.
    std::set<std::string> out;
    for (const auto& r : s.query("SELECT t.relative_path FROM " + table +
                                     " AS t JOIN storage_location AS l ON l.id = t.storage_location_id "
                                     "WHERE l.volume_id = ?",
                                 {volume_id})) {
      out.insert(r.text(0));
    }
    return out;
  }
  std::vector<fs::path> backups(const std::string& prefix) {
    std::vector<fs::path> out;
    // The iterator throws if the folder is missing, so even a test expecting no backups needs the
    // folder to exist.
    for (const auto& e : fs::directory_iterator(db::snapshots::backup_dir())) {
      if (starts_with(e.path().filename().string(), prefix)) out.push_back(e.path());
    }
    return out;
  }

  std::shared_ptr<db::Engine> engine_;
  FakeVolumeFacts facts{System::Linux};
};

// One old location at "/" holds rows that must move, rows that must stay, and rules that lie above
// the volume. Of the six frames only a.fits and b.fits move, because the others are on another
// mount, gone, outside the volume or climb out of it.
TEST_F(LegacyRebase, RowsOfTheOldNamespaceMoveOntoTheVolumeTheyNowLieOn) {
  int64_t moved_frame = 0;
  std::string media_rule_created;
  commit([&](db::Session& s) {
    const int64_t old = location(s, "/", "/");
    db::ScanRoot root{.storage_location_id = old, .relative_path = "media/astro/Lights"};
    db::insert(s, root);
    moved_frame = frame(s, old, "media/astro/Lights/a.fits");
    // The leading slash and the doubled separator must not hide that this file is on the volume;
    // it ends up as Lights/b.fits.
    frame(s, old, "/media/astro/Lights//b.fits");
    frame(s, old, "media/other/x.fits");             // on another mount now
    frame(s, old, "media/astro/gone.fits");          // no longer there
    frame(s, old, "home/astro/y.fits");              // outside the volume
    frame(s, old, "media/astro/../../etc/passwd");   // would leave the volume
    // This rule covers the volume from above, so it cannot simply move: it stays at "/" for the
    // other mounts and is repeated on the new volume as "", its root. The fixed creation time lets
    // the test check that the repeated rule keeps it.
    db::IgnoredPath media{.storage_location_id = old, .relative_path = "media", .created_at = "2024-01-02T03:04:05+00:00"};
    db::insert(s, media);
    media_rule_created = media.created_at;
    db::IgnoredPath trash{.storage_location_id = old, .relative_path = "media/astro/Lights/Trash"};
    db::insert(s, trash);
    // The rule for everything is likewise repeated as "" on the volume. The media/astro rule below
    // would also become "" there, and it is expected to stay at the old location, leaving one
    // purpose rule on the new one.
    db::CapturePurposeRule everything{.storage_location_id = old, .relative_path = "", .purpose = "auxiliary"};
    db::insert(s, everything);
    db::CapturePurposeRule astro{.storage_location_id = old, .relative_path = "media/astro", .purpose = "auxiliary"};
    db::insert(s, astro);
  });
  const VolumeDescription volume = storage_identity::volume_info("/media/astro", facts);
  ASSERT_EQ(volume.volume_id, "fsuuid-4a5b-6c7d");

  commit([&](db::Session& s) { adopt_legacy(s, volume, facts); });

  // A new session sees just what the previous one committed, so these checks cover stored rows and
  // not staged ones.
  db::Session s(engine_);
  const auto created = db::select<db::StorageLocation>(s, "WHERE volume_id = ?", {volume.volume_id});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].last_known_mount, "/media/astro");
  EXPECT_EQ(created[0].label, volume.label);
  EXPECT_EQ(paths(s, "frame", volume.volume_id), (std::set<std::string>{"Lights/a.fits", "Lights/b.fits"}));
  EXPECT_EQ(paths(s, "frame", "/"), (std::set<std::string>{"media/other/x.fits", "media/astro/gone.fits",
                                                           "home/astro/y.fits", "media/astro/../../etc/passwd"}));
  EXPECT_EQ(paths(s, "scan_root", volume.volume_id), (std::set<std::string>{"Lights"}));
  EXPECT_EQ(paths(s, "ignored_path", volume.volume_id), (std::set<std::string>{"", "Lights/Trash"}));
  EXPECT_EQ(paths(s, "ignored_path", "/"), (std::set<std::string>{"media"}));
  EXPECT_EQ(paths(s, "capture_purpose_rule", volume.volume_id), (std::set<std::string>{""}));
  EXPECT_EQ(paths(s, "capture_purpose_rule", "/"), (std::set<std::string>{"", "media/astro"}));
  EXPECT_EQ(s.query_one("SELECT created_at FROM ignored_path WHERE storage_location_id = ? AND relative_path = ''",
                        {created[0].id})
                ->text(0),
            media_rule_created);
  EXPECT_EQ(db::get<db::Frame>(s, moved_frame)->relative_path, "Lights/a.fits");

  // The prepared copy holds the catalogue as it was, and the record names every address.
  const auto copies = backups("prepared-");
  const auto records = backups("storage-rebind-");
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(db::snapshots::parse(copies[0])->kind, db::snapshots::PREPARED);
  // The name carries 32 characters between the prefix and the extension.
  EXPECT_EQ(records[0].filename().string().size(), std::string("storage-rebind-.json").size() + 32);
  // All six frames are in the copy, moved or not, and the single storage location below shows that
  // it was taken before the new volume's row was added.
  EXPECT_EQ(db::snapshots::snapshot_counts(copies[0]).at("frame"), 6);
  {
    auto copy = db::Connection::open(copies[0], db::OpenMode::ReadOnly);
    EXPECT_EQ(copy->query_one("SELECT COUNT(*) FROM storage_location")->integer(0), 1);
  }
  const Json record = parse_json(test::read_file(records[0]));
  EXPECT_EQ(record["state"], "planned");
  EXPECT_EQ(record["copy"], copies[0].string());
  EXPECT_EQ(record["old_volume"], "/");
  EXPECT_EQ(record["new_volume"], volume.volume_id);
  EXPECT_EQ(record["mount"], "/media/astro");
  // The six addresses are one scan root, two frames, two ignored paths and one purpose rule. Rows
  // that stay behind are not listed.
  ASSERT_EQ(record["addresses"].size(), 6u);
  EXPECT_EQ(record["addresses"][1],
            (Json{{"table", "frame"}, {"id", moved_frame}, {"old", "media/astro/Lights/a.fits"}, {"new", "Lights/a.fits"},
                  {"inherited", false}}));
  EXPECT_EQ(record["addresses"][3]["old"], "media");
  EXPECT_EQ(record["addresses"][3]["new"], "");
  EXPECT_EQ(record["addresses"][3]["inherited"], true);
}

// adopt_legacy leaves its changes in the caller's transaction: they are visible in that session,
// and a rollback undoes both the new location and the moved frame.
TEST_F(LegacyRebase, StagedRowsRollBackWithTheCallersTransaction) {
  commit([&](db::Session& s) { frame(s, location(s, "/", "/"), "media/astro/Lights/a.fits"); });
  const auto volume = storage_identity::volume_info("/media/astro", facts);
  {
    db::Session s(engine_);
    adopt_legacy(s, volume, facts);
    EXPECT_EQ(paths(s, "frame", volume.volume_id), (std::set<std::string>{"Lights/a.fits"}));
    s.rollback();
  }
  db::Session s(engine_);
  EXPECT_EQ(paths(s, "frame", "/"), (std::set<std::string>{"media/astro/Lights/a.fits"}));
  EXPECT_TRUE(paths(s, "frame", volume.volume_id).empty());
}

// The old row would become Lights/a.fits on a volume that already has a frame at that path. The
// conflict must be found before anything is written, hence no open transaction and no backup
// files.
TEST_F(LegacyRebase, ACollisionChangesNothing) {
  const auto volume = storage_identity::volume_info("/media/astro", facts);
  commit([&](db::Session& s) {
    frame(s, location(s, "/", "/"), "media/astro/Lights/a.fits");
    frame(s, location(s, volume.volume_id, "/media/astro"), "Lights/a.fits");
  });
  db::Session s(engine_);
  EXPECT_EQ(test::error_text([&] { adopt_legacy(s, volume, facts); }), CONFLICT);
  // The second call checks the type of the error; it meets the same conflict only because the
  // first changed nothing.
  EXPECT_THROW(adopt_legacy(s, volume, facts), StorageCatalogueConflict);
  EXPECT_EQ(paths(s, "frame", "/"), (std::set<std::string>{"media/astro/Lights/a.fits"}));
  EXPECT_EQ(paths(s, "frame", volume.volume_id), (std::set<std::string>{"Lights/a.fits"}));
  EXPECT_FALSE(s.in_transaction());
  EXPECT_TRUE(backups("prepared-").empty());
  EXPECT_TRUE(backups("storage-rebind-").empty());
}

// Unlike a frame, an inherited rule that meets an equal one is no conflict. Both rules map to "",
// which the volume already has, so they are skipped while the frame still moves.
TEST_F(LegacyRebase, InheritedRulesAlreadyInForceAreSkipped) {
  const auto volume = storage_identity::volume_info("/media/astro", facts);
  commit([&](db::Session& s) {
    const int64_t old = location(s, "/", "/");
    const int64_t current = location(s, volume.volume_id, "/media/astro");
    for (int64_t at : {old, current}) {
      db::IgnoredPath ignored{.storage_location_id = at, .relative_path = at == old ? "media" : ""};
      db::insert(s, ignored);
      db::CapturePurposeRule aux{.storage_location_id = at, .relative_path = "", .purpose = "auxiliary"};
      db::insert(s, aux);
    }
    frame(s, old, "media/astro/Lights/a.fits");
  });
  db::Session s(engine_);
  adopt_legacy(s, volume, facts);
  EXPECT_EQ(paths(s, "ignored_path", volume.volume_id), (std::set<std::string>{""}));
  EXPECT_EQ(paths(s, "capture_purpose_rule", volume.volume_id), (std::set<std::string>{""}));
  EXPECT_EQ(paths(s, "frame", volume.volume_id), (std::set<std::string>{"Lights/a.fits"}));
  s.rollback();
}

// The only frame lies outside the volume, so neither a transaction nor a copy of the catalogue is
// started.
TEST_F(LegacyRebase, NothingToMoveLeavesNoCopy) {
  commit([&](db::Session& s) { frame(s, location(s, "/", "/"), "home/astro/y.fits"); });
  db::Session s(engine_);
  adopt_legacy(s, storage_identity::volume_info("/media/astro", facts), facts);
  EXPECT_FALSE(s.in_transaction());
  EXPECT_TRUE(backups("prepared-").empty());
}

// Two mounted disks share one UUID, and the catalogue last knew that identity at /media/clone
// while /media/astro asks for it. The call must refuse, since the identity does not tell which
// disk the rows belong to.
TEST_F(LegacyRebase, ACloneOfTheVolumeStopsTheRebaseBeforeTheCopy) {
  facts.mount("/media/clone", "/dev/sdd1", "ext4");
  facts.uuids["/dev/sdd1"] = "4a5b-6c7d";
  const auto volume = storage_identity::volume_info("/media/astro", facts);
  commit([&](db::Session& s) {
    frame(s, location(s, "/", "/"), "media/astro/Lights/a.fits");
    location(s, volume.volume_id, "/media/clone");
  });
  db::Session s(engine_);
  EXPECT_THROW(adopt_legacy(s, volume, facts), storage_identity::DuplicateStorageIdentityError);
  EXPECT_TRUE(backups("prepared-").empty());
}

// Here the location row itself takes the share's identity and keeps its id, so its frames follow
// without any change of path.
TEST_F(LegacyRebase, AMappedDriveTakesItsShareIdentity) {
  FakeVolumeFacts windows(System::Windows);
  windows.mount("Z:\\", "", "NTFS");
  windows.windows_volumes["Z:\\"] = {0x1A2B3C4D, ""};
  windows.drive_kinds["Z:\\"] = platform::DriveKind::Remote;
  windows.universal_names["Z:\\"] = "\\\\nas\\photos";
  const auto volume = storage_identity::volume_info("Z:\\", windows);
  // The old identity is the volume serial number 0x1A2B3C4D written as hexadecimal after "vol-".
  ASSERT_EQ(volume.legacy_id, "vol-1A2B3C4D");
  int64_t drive = 0;
  commit([&](db::Session& s) {
    drive = location(s, "vol-1A2B3C4D", "Z:\\");
    frame(s, drive, "Astro/a.fits");
  });
  {
    db::Session s(engine_);
    adopt_legacy(s, volume, windows);
    EXPECT_EQ(db::get<db::StorageLocation>(s, drive)->volume_id, volume.volume_id);
    EXPECT_EQ(paths(s, "frame", volume.volume_id), (std::set<std::string>{"Astro/a.fits"}));
    // The rollback restores the old identity, which the second half needs. The record is a file,
    // so it survives and can be read below.
    s.rollback();
  }
  const auto records = backups("storage-rebind-");
  ASSERT_EQ(records.size(), 1u);
  const Json record = parse_json(test::read_file(records[0]));
  EXPECT_EQ(record["old_volume"], "vol-1A2B3C4D");
  EXPECT_EQ(record["new_volume"], volume.volume_id);
  EXPECT_EQ(record["mount"], "Z:\\");
  // No row gets a new path, so the list is empty although a record is still written.
  EXPECT_EQ(record["addresses"], Json::array());

  // The share already has a location of its own: the two cannot be combined here.
  commit([&](db::Session& s) { location(s, volume.volume_id, "\\\\nas\\photos"); });
  db::Session s(engine_);
  EXPECT_THROW(adopt_legacy(s, volume, windows), StorageCatalogueConflict);
  EXPECT_EQ(db::get<db::StorageLocation>(s, drive)->volume_id, "vol-1A2B3C4D");
}
