// The repository's path rules, inventory reading and discovery, on real folders through the
// real helper.
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::backup_repository;
using test::BackupTest;
namespace fs = std::filesystem;

namespace {

// A checksum must be 64 lower-case hex digits. These have the right form without belonging to any
// content, which is enough because reading an inventory checks the form and not the objects.
const std::string DIGEST_A(64, 'a');
const std::string DIGEST_B(64, 'b');

// The object path is derived from the digest, so the two agree. A test that changes only one of
// them gets an entry that has to be refused.
Json entry_of(const std::string& digest, const std::string& relative) {
  Json entry = Json::object();
  entry["source"] = "/archive/" + relative;
  entry["relative"] = relative;
  entry["digest"] = digest;
  entry["size"] = 10;
  entry["mtime_ns"] = 1700000000000000000;
  entry["frame_id"] = 1;
  entry["project"] = "M 31";
  entry["kind"] = "light";
  entry["present"] = false;
  entry["independent"] = true;
  entry["object"] = object_path(digest);
  entry["verified_at"] = "2024-03-01T21:00:00+00:00";
  entry["target_mtime_ns"] = 1700000000000000001;
  return entry;
}

// Builds an inventory that passes every check, which lets a test damage one member at a time.
// Entries are empty by default, as in a run that has only just started.
Json inventory_of(const std::string& id, const std::string& status, Json entries = Json::array()) {
  Json out = Json::object();
  out["format"] = FORMAT;
  out["id"] = id;
  out["name"] = "Archive copy";
  out["job"] = Json::object();
  out["version"] = "0.9.58";
  out["started_at"] = "2024-03-01T21:00:00+00:00";
  out["status"] = status;
  out["entries"] = std::move(entries);
  out["catalogue"] = nullptr;
  out["errors"] = Json::array();
  out["retry_of"] = nullptr;
  out["planned_files"] = 2;
  out["skipped"] = Json::array();
  out["destination"] = Json{{"identity", "fsuuid-x"}, {"kind", "filesystem"}};
  // A running version has no finishing time. The member is left out rather than set to null.
  if (status != "running") out["finished_at"] = "2024-03-01T22:00:00+00:00";
  return out;
}

class Repository : public BackupTest {
 protected:
  // Writes an inventory (and optionally journal text) of version `id`; returns its relative path.
  std::string version(const Json& inventory, const std::string& id, const std::optional<std::string>& journal = {}) {
    const fs::path folder = destination() / DIRECTORY / RUNS / id;
    // The text is written directly and not through the repository, so that damaged inventories can
    // be stored too. A second call with the same id replaces the first inventory.
    test::write_file(folder / INVENTORY, json_pretty(inventory));
    if (journal) test::write_file(folder / JOURNAL, *journal);
    return inventory_path(id);
  }
  // Read through the helper of the calling test's scope.
  Json read(const std::string& relative) { return read_inventory(destination(), relative); }
};

}  // namespace

TEST_F(Repository, TheLexicalRuleRefusesEveryUnsafeRelativePath) {
  // The rule looks at the text alone and is the same on every platform: drive letters, backslashes
  // and colons are refused even where the file system would allow them. An empty path is refused
  // too.
  for (const std::string path : {"a/../b", "a/./b", "/a", "C:a", "C:/a", "a\\b", "a:b", "", "..", "\\\\server\\share"}) {
    EXPECT_EQ(refusal([&] { _lexical(path); }), "unsafe relative path: " + path) << path;
  }
  // Two dots matter only as a whole component, so "a..b" is an ordinary name.
  for (const std::string& path : std::vector<std::string>{"a/b", "a", ".corvane-backup/objects/aa/" + DIGEST_A, "a..b/c.d"}) {
    EXPECT_EQ(refusal([&] { _lexical(path); }), "<no error>") << path;
  }
}

TEST_F(Repository, ContainmentResolvesTheFolderAndRefusesWhatLeavesTheRoot) {
  const fs::path outside = root() / "elsewhere";
  fs::create_directories(outside);
  fs::create_directories(destination() / DIRECTORY / OBJECTS);
  // The link has the name of an object folder but leads out of the destination. Its text passes
  // the lexical rule, so only resolving the folder can reveal it.
  fs::create_directory_symlink(outside, destination() / DIRECTORY / OBJECTS / "ab");
  // This link leads to the parent of the destination, so a path through it can come back to the
  // root or reach a folder beside it.
  fs::create_directory_symlink(destination().parent_path(), destination() / "up");
  const backup_io::Bounded scope(nullptr, nullptr, test::real_helper());
  // Neither the folder nor the file exists. The result is still the resolved destination with the
  // rest appended, which a path about to be created needs.
  EXPECT_EQ(_inside(destination(), "a/b.fits"), fs::canonical(destination()) / "a" / "b.fits");
  const std::string through_link = ".corvane-backup/objects/ab/" + std::string(64, 'a');
  EXPECT_EQ(refusal([&] { _inside(destination(), through_link); }), "path escapes the destination: " + through_link);
  // "up/backups" is the root itself.
  EXPECT_EQ(refusal([&] { _inside(destination(), "up/backups"); }), "path escapes the destination: up/backups");
  EXPECT_EQ(refusal([&] { _inside(destination(), "up/other"); }), "path escapes the destination: up/other");
  // The lexical rule comes first: the message is the one for an unsafe path, not the one for a
  // path that escapes.
  EXPECT_EQ(refusal([&] { _inside(destination(), "a/../../x"); }), "unsafe relative path: a/../../x");
}

TEST_F(Repository, TheResolutionCacheKeepsAFolderFiveSecondsAndEmptiesWhenFull) {
  double now = 1000.0;
  // The fake clock lets the test step over the limit without waiting. It reads the local variable
  // by reference, so it must be reset before the test returns.
  clock::set_monotonic_source([&] { return now; });
  const int64_t before = resolutions();
  _resolved(destination());
  _resolved(destination());
  EXPECT_EQ(resolutions() - before, 1);
  // At 1004.9 the folder is 4.9 seconds old and still comes from the cache. The next step makes it
  // 1005.1, past five seconds, and it is resolved again.
  now += 4.9;
  _resolved(destination());
  EXPECT_EQ(resolutions() - before, 1);
  now += 0.2;
  _resolved(destination());
  EXPECT_EQ(resolutions() - before, 2);
  // The loop runs RESOLVE_KEYS + 1 times. Together with the destination already held, that puts
  // the cache over its limit before the last folder arrives.
  for (size_t i = 0; i <= RESOLVE_KEYS; ++i) _resolved(destination() / std::to_string(i));
  // The cache held more than its limit when the next folder came, so it was emptied.
  const int64_t full = resolutions();
  // The clock has not moved since the destination was last resolved, so age cannot explain a new
  // resolution. Only the emptied cache can.
  _resolved(destination());
  EXPECT_EQ(resolutions() - full, 1);
  clock::reset_monotonic_source();
}

TEST_F(Repository, ARunningInventoryTakesTheCompleteLinesOfItsJournal) {
  const backup_io::Bounded scope(nullptr, nullptr, test::real_helper());
  const std::string id(32, 'c');
  std::string journal;
  // Writes one compact entry per line for the digests a, b and c, in that order.
  for (const char d : std::string("abc")) journal += json_compact(entry_of(std::string(64, d), "V-1/n/" + std::string(1, d))) + "\n";
  // The last line has neither an end nor a newline, as when a run dies while writing. It must be
  // dropped without an error and without losing the three lines before it.
  journal += "{\"source\": \"torn";
  const std::string relative = version(inventory_of(id, "running"), id, journal);
  const Json read_back = read(relative);
  // The inventory itself has no entries, so all three come from the journal, and they keep its
  // order.
  ASSERT_EQ(read_back["entries"].size(), 3U);
  EXPECT_EQ(read_back["entries"][2]["digest"], std::string(64, 'c'));

  const std::string other(32, 'd');
  // A running version without a journal is valid and simply has no entries yet.
  EXPECT_TRUE(read(version(inventory_of(other, "running"), other))["entries"].empty());
}

TEST_F(Repository, AnInventoryFromElsewhereIsRefusedUnlessEveryMemberIsSound) {
  const backup_io::Bounded scope(nullptr, nullptr, test::real_helper());
  const std::string id(32, 'e');
  const Json good = inventory_of(id, "complete", Json::array({entry_of(DIGEST_A, "V-1/a.fits")}));
  // The undamaged inventory is accepted first. Each refusal below can then come only from the one
  // change that its case makes.
  EXPECT_EQ(read(version(good, id))["entries"].size(), 1U);
  struct Case {
    const char* name;
    std::function<void(Json&)> damage;
    std::string refusal;
  };
  // Two cases concern the range of a time. The 24-digit number does not fit 64 bits, so the parser
  // turns it into a float; 18000000000000000000 fits an unsigned 64-bit integer but is above the
  // signed maximum of about 9.22e18. In the two catalogue cases one member is sound and the other
  // bad, so the message shows which check refused it.
  const std::vector<Case> cases = {
      {"another format", [](Json& v) { v["format"] = "corvane-backup-v2"; }, UNSUPPORTED},
      {"entries a number", [](Json& v) { v["entries"] = 3; }, UNSUPPORTED},
      {"no name", [](Json& v) { v.erase("name"); }, UNSUPPORTED},
      {"upper-case id", [](Json& v) { v["id"] = std::string(32, 'E'); }, INVALID_ID},
      {"short id", [](Json& v) { v["id"] = "abc"; }, INVALID_ID},
      {"size as text", [](Json& v) { v["entries"][0]["size"] = "10"; }, UNSUPPORTED},
      {"negative size", [](Json& v) { v["entries"][0]["size"] = -1; }, UNSUPPORTED},
      {"mtime beyond 64 bits", [](Json& v) { v["entries"][0]["mtime_ns"] = Json::parse("123456789012345678901234"); }, UNSUPPORTED},
      {"mtime above int64", [](Json& v) { v["entries"][0]["mtime_ns"] = uint64_t{18000000000000000000ULL}; }, UNSUPPORTED},
      {"entry not an object", [](Json& v) { v["entries"][0] = "x"; }, UNSUPPORTED},
      {"error not a text", [](Json& v) { v["errors"] = Json::array({1}); }, UNSUPPORTED},
      {"upper-case digest", [](Json& v) { v["entries"][0]["digest"] = std::string(64, 'A'); }, INVALID_CHECKSUM},
      {"object of another digest", [](Json& v) { v["entries"][0]["object"] = object_path(DIGEST_B); }, INVALID_OBJECT},
      {"unsafe relative", [](Json& v) { v["entries"][0]["relative"] = "../x"; }, "unsafe relative path: ../x"},
      {"unsafe catalogue", [](Json& v) { v["catalogue"] = Json{{"path", "/etc/passwd"}, {"digest", DIGEST_A}}; },
       "unsafe relative path: /etc/passwd"},
      {"catalogue digest", [](Json& v) { v["catalogue"] = Json{{"path", "c.sqlite3"}, {"digest", "x"}}; },
       INVALID_CATALOGUE_CHECKSUM},
  };
  for (const Case& c : cases) {
    Json damaged = good;
    c.damage(damaged);
    const std::string relative = version(damaged, id);
    EXPECT_EQ(refusal([&] { read(relative); }), c.refusal) << c.name;
  }
  // The path handed to the reader is checked as well as the paths inside the inventory.
  EXPECT_EQ(refusal([&] { read("../inventory.json"); }), "unsafe relative path: ../inventory.json");
}

TEST_F(Repository, DiscoveryIndexesNewVersionsAndStopsAtAnUnreadableOne) {
  const std::string known(32, '1');
  const std::string fresh(32, '2');
  version(inventory_of(known, "complete"), known);
  version(inventory_of(fresh, "complete", Json::array({entry_of(DIGEST_A, "V/a"), entry_of(DIGEST_B, "V/b")})), fresh);
  // The row marks this version as known already, so discovery has to pass over it and count only
  // the other one.
  db::session_scope([&](db::Session& db) {
    db::BackupRun run;
    run.id = known;
    run.name = "known";
    run.root = destination().string();
    run.started_at = "2024-01-01T00:00:00+00:00";
    run.status = "complete";
    run.inventory = inventory_path(known);
    db::insert(db, run);
  });
  EXPECT_EQ(discover(destination()), 1);
  const auto row = db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{fresh}); });
  ASSERT_TRUE(row);
  // The catalogue says "imported" although the inventory says "complete", and no job is attached.
  // This tells a version found on the drive from a run made here.
  EXPECT_EQ(row->status, "imported");
  EXPECT_FALSE(row->job_id);
  // Both figures are worked out from the entries: two of them with 10 bytes each give 20.
  EXPECT_EQ(row->file_count, 2);
  EXPECT_EQ(row->size_bytes, 20);
  EXPECT_EQ(row->finished_at, "2024-03-01T22:00:00+00:00");
  EXPECT_EQ(row->inventory, inventory_path(fresh));
  // The version entered by the first call is now known, so a repeat adds nothing.
  EXPECT_EQ(discover(destination()), 0);

  // A third version sorts between a new one and a broken one: the new one stays entered.
  const std::string added(32, '3');
  version(inventory_of(added, "complete"), added);
  Json broken = inventory_of(std::string(32, '4'), "complete");
  broken["format"] = "other";
  version(broken, std::string(32, '4'));
  // Discovery stops with an error at version 4. Version 3 must already be stored by then, so
  // versions have to be entered one by one and not in a single transaction that the error would
  // undo.
  EXPECT_EQ(refusal([&] { discover(destination()); }), UNSUPPORTED);
  EXPECT_TRUE(db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{added}); }));
}

TEST_F(Repository, AnEntryPathIsTheVolumeFolderAndThePathBelowTheMount) {
  // The folder name carries the first 12 hex digits of the hashed volume identity, which keeps two
  // volumes with the same label apart.
  const std::string digest = sha256_hex("fsuuid-1").substr(0, 12);
  const fs::path mount = fs::canonical(tree());
  // The colon of the label becomes an underscore, since the result must itself pass the rule for
  // relative paths.
  EXPECT_EQ(entry_relative("Astro:Disk", "fsuuid-1", mount.string(), mount / "night" / "a.fits"),
            "Astro_Disk-" + digest + "/night/a.fits");
  // An empty label, or one that is only dots, cannot serve as a folder name, and "Archive" takes
  // its place.
  EXPECT_EQ(entry_relative("", "fsuuid-1", mount.string(), mount / "a.fits"), "Archive-" + digest + "/a.fits");
  EXPECT_EQ(entry_relative("..", "fsuuid-1", mount.string(), mount / "a.fits"), "Archive-" + digest + "/a.fits");
  // The file is not below the mount, so no path relative to it exists and only the file name is
  // kept. The same happens below when no mount is known: the folder "n" is lost.
  EXPECT_EQ(entry_relative("Disk", "fsuuid-1", mount.string(), root() / "other" / "b.fits"), "Disk-" + digest + "/b.fits");
  EXPECT_EQ(entry_relative("Disk", "fsuuid-1", std::nullopt, mount / "n" / "c.fits"), "Disk-" + digest + "/c.fits");
}

TEST_F(Repository, TheVolumeIdentityIsThatOfTheNearestExistingFolder) {
  const backup_io::Bounded scope(nullptr, nullptr, test::real_helper());
  const std::string here = volume_identity(destination());
  EXPECT_FALSE(here.empty());
  // Neither of the last two folders exists, so the search has to climb two levels. A destination
  // can thus be identified before it is created.
  EXPECT_EQ(volume_identity(destination() / "not" / "yet"), here);
}

TEST_F(Repository, AWindowsPathLeavesRoomForAScratchName) {
  // The folder has 3 + 230 = 233 characters. With a separator and a name of 20 the path has 254
  // and is accepted; with a name of 30 it has 264 and is refused.
  const std::string folder = "C:\\" + std::string(230, 'f');
  EXPECT_FALSE(too_long_for_windows(folder + "\\" + std::string(20, 'n')));
  EXPECT_TRUE(too_long_for_windows(folder + "\\" + std::string(30, 'n')));
  // A short name in a long folder still needs room for the scratch copy beside it.
  EXPECT_TRUE(too_long_for_windows("C:\\" + std::string(250, 'f') + "\\a"));
}
