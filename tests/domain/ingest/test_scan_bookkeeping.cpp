// What a scan records besides frames: folders it could not enter and their healing, missing
// evidence and its excuses, filter names.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "db/crud.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "domain/ingest/scan_bookkeeping.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using scan_bookkeeping::KnownFrame;
using scan_bookkeeping::KnownFrames;

// A folder this thread cannot list: no permissions, and (when the tests run as root) the
// thread's right to override them set aside until the object goes.
class LockedFolder {
 public:
  explicit LockedFolder(fs::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0);
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, lowered);
  }
  ~LockedFolder() {
    ::syscall(SYS_capset, &header_, saved_);
    ::chmod(folder_.c_str(), 0755);
  }

 private:
  fs::path folder_;
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
};

class BookkeepingTest : public IngestTest {
 protected:
  std::vector<db::ScanTreeError> tree_errors() { return db::select<db::ScanTreeError>(db(), "ORDER BY id"); }
  std::vector<db::ScanError> scan_errors() { return db::select<db::ScanError>(db(), "ORDER BY id"); }
  int64_t logged(const std::string& text) const {
    return std::count_if(logs.begin(), logs.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  // The volume-relative path of a place below the tree, as the catalogue stores it.
  std::string stored_path(const std::string& rel) {
    const std::string good = db::select<db::Frame>(db(), "ORDER BY id")[0].relative_path;
    return good.substr(0, good.rfind("archive/") + std::string("archive/").size()) + rel;
  }
};

constexpr const char* READS_AGAIN = "scan error cleared, the file reads again: ";

TEST_F(BookkeepingTest, FolderThatCannotBeEnteredKeepsOneRowUntilAScanAboveItHeals) {
  capture("a/one.fits", {.object = "M31"});
  capture("b/locked/two.fits", {.object = "M31"});
  capture("c/three.fits", {.object = "M31"});
  scan();

  scanner::ScanResult first, second;
  {
    LockedFolder lock(tree() / "b/locked");
    first = scan();
    clock::set_source([] { return int64_t{1'720'000'000'000'000}; });
    second = scan();
  }
  EXPECT_EQ(first.tree_errors, 1);
  EXPECT_EQ(first.coverage, "incomplete");
  EXPECT_EQ(first.missing, 0);
  EXPECT_EQ(frame_value("b/locked/two.fits", "availability_state"), "present");
  auto rows = tree_errors();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(ends_with(rows[0].relative_path, "archive/b/locked"));
  EXPECT_NE(rows[0].error.find("Permission denied"), std::string::npos);
  EXPECT_LT(rows[0].first_seen_at, rows[0].last_seen_at);
  EXPECT_EQ(rows[0].scan_root_id, second.scan_root_id);
  EXPECT_EQ(db::select<db::ScanRoot>(db())[0].last_coverage_state, "incomplete");

  // Permissions fixed: a scan of an unrelated subtree has no evidence about the folder ...
  scan("c");
  EXPECT_EQ(tree_errors().size(), 1u);
  // ... a scan of a folder above it does.
  const scanner::ScanResult healed = scan("b");
  EXPECT_EQ(healed.coverage, "complete");
  EXPECT_TRUE(tree_errors().empty());
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& r) {
    return r.find("no current scan tree error in the checked area: ") != std::string::npos;
  }));
}

TEST_F(BookkeepingTest, FilesOfAFailedFolderAreNeverMarkedMissing) {
  capture("keep/a.fits", {.object = "M31"});
  capture("locked/b.fits", {.object = "M31"});
  scan();
  fs::remove(tree() / "keep/a.fits");
  fs::remove(tree() / "locked/b.fits");
  scanner::ScanResult result;
  {
    LockedFolder lock(tree() / "locked");
    result = scan();
  }
  EXPECT_EQ(result.missing, 1);
  EXPECT_EQ(frame_value("keep/a.fits", "availability_state"), "missing");
  EXPECT_EQ(frame_value("locked/b.fits", "availability_state"), "present");
}

TEST(MissingEvidence, OnlyAFrameWithNoExcuseIsMarked) {
  KnownFrames known;
  auto add = [&](int64_t id, const std::string& path, std::optional<std::string> state = std::nullopt) {
    known[path] = KnownFrame{id, path, 1, "1", 1, "light", std::nullopt, std::move(state)};
  };
  add(1, "Lights/M31/seen.fits");
  add(2, "Lights/M31/gone.fits");
  add(3, "Lights/M31/Trash/x.fits");
  add(4, "Lights/M31/failed/y.fits");
  add(5, "Lights/M310/z.fits");
  add(6, "Lights/M31/already.fits", "missing");
  add(7, "Lights/m31/case.fits");
  const auto updates = scan_bookkeeping::missing_evidence(known, {"Lights/M31/seen.fits"}, {"Lights/M31/Trash"},
                                                          {"Lights/M31/failed"}, "Lights/M31", "T", true);
  std::vector<int64_t> ids;
  for (const auto& [id, columns] : updates) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int64_t>{2}));
  EXPECT_EQ(updates.at(2).at("availability_state"), db::Value(std::string("missing")));
  EXPECT_EQ(updates.at(2).at("availability_evidence_at"), db::Value(std::string("T")));

  const auto folded = scan_bookkeeping::missing_evidence(known, {"Lights/M31/seen.fits"}, {}, {}, "Lights/M31", "T",
                                                         false);
  EXPECT_TRUE(folded.contains(7));
  EXPECT_FALSE(folded.contains(5));
}

TEST_F(BookkeepingTest, FilterNamesInUseGetDefinitionsOnce) {
  capture("a.fits", {.object = "M31", .filter = "Ha"});
  capture("b.fits", {.object = "M31"});
  capture("c.fits", {.object = "M31", .filter = "   "});
  capture("d.fits", {.type = "Dark Frame", .filter = "OIII"});
  const scanner::ScanResult first = scan();
  EXPECT_EQ(first.filters_discovered, (std::vector<std::string>{"", "Ha", "OIII"}));
  EXPECT_EQ(count("filter_definition", "raw_name = '' AND kind = 'unassigned'"), 1);

  db().exec("UPDATE filter_definition SET kind = 'narrowband' WHERE raw_name = 'Ha'");
  db().commit();
  capture("e.fits", {.object = "M31", .filter = "Ha"});
  EXPECT_TRUE(scan().filters_discovered.empty());
  EXPECT_EQ(count("filter_definition", "raw_name = 'Ha' AND kind = 'narrowband'"), 1);
}

TEST_F(BookkeepingTest, StorageLocationKeepsMeasuredSizesWhenUnreachable) {
  capture("a.fits", {.object = "M31"});
  scan();
  const db::StorageLocation reached = db::select<db::StorageLocation>(db())[0];
  ASSERT_TRUE(reached.total_bytes);
  EXPECT_EQ(reached.last_seen_at, "2024-03-09T16:00:00+00:00");

  clock::set_source([] { return int64_t{1'720'000'000'000'000}; });
  fs::rename(tree(), root() / "gone");
  scan();
  const db::StorageLocation after = db::select<db::StorageLocation>(db())[0];
  EXPECT_EQ(after.total_bytes, reached.total_bytes);
  EXPECT_EQ(after.last_seen_at, reached.last_seen_at);
}

// A damaged file's row is cleared only by a complete run that read the file's folder: neither a
// run that could not enter the folder nor one stopped in its output pass says it reads again.
TEST_F(BookkeepingTest, UnreadableFileIsClearedOnlyByACompleteRunThatReadIt) {
  capture("good.fits", {.object = "M31"});
  bytes("sub/bad.fits", std::string(3000, 'x'));
  bytes("out/masterLight.xisf", fx::xisf_bytes(fx::xisf_header_xml({{"OBJECT", "'M31'"}})));
  scan();
  ASSERT_EQ(scan_errors().size(), 1u);
  const db::ScanError recorded = scan_errors()[0];

  capture("sub/bad.fits", {.object = "M31"});  // repaired, but not looked at
  scanner::ScanResult locked;
  {
    LockedFolder lock(tree() / "sub");
    locked = scan();
  }
  EXPECT_EQ(locked.coverage, "incomplete");
  EXPECT_EQ(scan_errors(), std::vector<db::ScanError>{recorded});

  // Stopped once both FITS files are read, in the output pass (which opens the changed master).
  bytes("out/masterLight.xisf", fx::xisf_bytes(fx::xisf_header_xml({{"OBJECT", "'M33'"}, {"FILTER", "'Ha'"}})));
  bool stop = false;
  int fits_read = 0;
  scanner::ScanOptions stopping;
  stopping.should_stop = [&] { return stop; };
  stopping.on_progress = [&](int64_t, int64_t, const std::string& path) {
    if (ends_with(path, ".fits") && ++fits_read == 2) stop = true;
  };
  const scanner::ScanResult partial = scan("", stopping);
  ASSERT_TRUE(stop);
  EXPECT_EQ(partial.coverage, "partial");
  EXPECT_EQ(scan_errors(), std::vector<db::ScanError>{recorded});
  EXPECT_EQ(logged(READS_AGAIN), 0);

  const scanner::ScanResult complete = scan();
  EXPECT_EQ(complete.coverage, "complete");
  EXPECT_TRUE(scan_errors().empty());
  EXPECT_EQ(logged(READS_AGAIN), 1);
  EXPECT_EQ(logged(READS_AGAIN + stored_path("sub/bad.fits")), 1);
}

TEST_F(BookkeepingTest, UnreadableFileBelowAnIgnoreRuleKeepsItsRow) {
  capture("good.fits", {.object = "M31"});
  bytes("sub/bad.fits", std::string(3000, 'x'));
  scan();
  ASSERT_EQ(scan_errors().size(), 1u);
  const db::ScanError recorded = scan_errors()[0];

  db::IgnoredPath rule{.storage_location_id = recorded.storage_location_id, .relative_path = stored_path("sub")};
  db::insert(db(), rule);
  db().commit();
  const scanner::ScanResult result = scan();
  EXPECT_EQ(result.coverage, "complete");
  EXPECT_EQ(scan_errors(), std::vector<db::ScanError>{recorded});
  EXPECT_EQ(logged(READS_AGAIN), 0);
}

}  // namespace
}  // namespace corvane::test
