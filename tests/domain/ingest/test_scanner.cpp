// The folder scan over small capture trees: counts of a first scan, what a rescan opens and
// writes, availability, unreadable files, unreachable roots, stops, worker independence,
// ignore rules and hostile names.

#include <sys/stat.h>

#include <atomic>
#include <set>

#include "db/crud.hpp"
#include "domain/headers/xisf_reader.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_hash.hpp"
#include "support/errors.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using scanner::ScanOptions;
using scanner::ScanResult;

class ScannerTest : public IngestTest {
 protected:
  void three_nights();
};

// Three nights: M 31 in L and Ha with flats and darks; M 33 with flats and dark flats;
// NGC 7000 with bias frames. Plus a stack, a text file and a damaged FITS.
void ScannerTest::three_nights() {
  ScannerTest& t = *this;
  auto at = [](const char* date, int i) { return cat(date, "T2", i, ":00:00"); };
  for (int i = 0; i < 3; ++i) t.capture(cat("2024-03-01/M31/L/light_", i, ".fits"), {.object = "M31", .date_obs = at("2024-03-01", i), .filter = "L"});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-01/M31/Ha/light_", i, ".fit"), {.object = "M31", .date_obs = at("2024-03-01", i), .filter = "Ha"});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-01/flats/flat_", i, ".fits"), {.type = "Flat Field", .object = "FlatWizard", .date_obs = at("2024-03-01", 3), .filter = "L", .exposure = 1.5});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-01/darks/dark_", i, ".fits"), {.type = "Dark Frame", .date_obs = at("2024-03-01", 3)});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-02/M33/light_", i, ".FITS"), {.object = "M 33", .date_obs = at("2024-03-02", i), .filter = "R"});
  t.capture("2024-03-02/flats/flat_R.fits", {.type = "Flat Field", .object = "FlatWizard", .date_obs = at("2024-03-02", 3), .filter = "R", .exposure = 1.5});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-02/flats/darkflat_", i, ".fts"), {.type = "Dark Frame", .date_obs = at("2024-03-02", 3), .exposure = 1.5});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-05/NGC7000/light_", i, ".fits"), {.object = "NGC7000", .date_obs = at("2024-03-05", i), .filter = "Ha"});
  for (int i = 0; i < 2; ++i) t.capture(cat("2024-03-05/bias/bias_", i, ".fits"), {.type = "Bias Frame", .date_obs = at("2024-03-05", 0), .exposure = 0.0});
  t.bytes("2024-03-01/M31/stack_M31.tif", std::string(100, 'x'));
  t.bytes("2024-03-01/M31/notes.txt", "seeing was fine");
  t.bytes("2024-03-02/broken.fits", "SIMPLE  = this is not a FITS header");
}

// Readers that count every file they open.
struct Counting {
  std::atomic<int> opened{0};
  scanner::Readers readers() {
    return {[this](const fs::path& p) {
              ++opened;
              return fits_reader::read_frame_metadata(p);
            },
            [this](const fs::path& p) {
              ++opened;
              return platform::file_hash(p);
            },
            [this](const fs::path& p) {
              ++opened;
              return xisf_reader::read_keywords(p);
            }};
  }
};

bool any_log(const std::vector<std::string>& logs, const std::string& text) {
  return std::any_of(logs.begin(), logs.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

TEST_F(ScannerTest, FirstScanOfThreeNightsCountsEveryOutcome) {
  three_nights();
  const ScanResult result = scan();

  EXPECT_EQ(result.files_seen, 19);
  EXPECT_EQ(result.frames_added, 18);
  EXPECT_EQ(result.frames_updated, 0);
  EXPECT_EQ(result.frames_unchanged, 0);
  EXPECT_EQ(result.dark_flats_reclassified, 2);
  EXPECT_EQ(result.projects_created, 3);
  EXPECT_EQ(result.sessions_created, 9);
  EXPECT_EQ(result.filters_discovered, (std::vector<std::string>{"Ha", "L", "R"}));
  ASSERT_EQ(result.unreadable.size(), 1u);
  EXPECT_EQ(result.unreadable[0].path, (tree() / "2024-03-02/broken.fits").string());
  EXPECT_EQ(result.artifacts.by_kind, (std::map<std::string, int64_t>{{"stack", 1}}));
  EXPECT_EQ(result.missing, 0);
  EXPECT_EQ(result.tree_errors, 0);
  EXPECT_EQ(result.coverage, "complete");
  EXPECT_FALSE(result.stopped);

  const auto roots = db::select<db::ScanRoot>(db());
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(result.scan_root_id, roots[0].id);
  EXPECT_EQ(roots[0].scan_count, 1);
  EXPECT_EQ(roots[0].files_seen, 19);
  EXPECT_EQ(roots[0].frames_added, 18);
  EXPECT_EQ(roots[0].unreadable_files, 1);
  EXPECT_EQ(roots[0].artifact_files, 1);
  EXPECT_EQ(roots[0].last_coverage_state, "complete");

  EXPECT_TRUE(any_log(logs, cat("scan of ", tree().string(),
                                " done: 18 added, 0 updated, 0 unchanged, 1 unreadable, 0 missing, coverage complete; "
                                "committing")));
  EXPECT_EQ(frame_value("2024-03-02/flats/darkflat_0.fts", "frame_type"), "dark_flat");
  EXPECT_EQ(frame_value("2024-03-01/darks/dark_0.fits", "frame_type"), "dark");
  EXPECT_EQ(frame_value("2024-03-01/M31/L/light_0.fits", "availability_state"), "present");
  EXPECT_EQ(frame_value("2024-03-01/M31/L/light_0.fits", "filter_header"), "L");
  EXPECT_EQ(count("project", "name IN ('M 31', 'M 33', 'NGC 7000')"), 3);
  EXPECT_EQ(count("scan_error"), 1);
  EXPECT_EQ(count("frame", "file_hash IS NOT NULL"), 0);
}

TEST_F(ScannerTest, UnchangedRescanOpensNothingAndMovesOnlyTheEvidence) {
  three_nights();
  scan();
  const std::string before = dump();
  clock::set_source([] { return int64_t{1'720'000'000'000'000}; });

  Counting counting;
  const ScanResult again = scan("", {.readers = counting.readers()});
  EXPECT_EQ(counting.opened, 1);  // only the damaged file, which has no row to compare with
  EXPECT_EQ(again.frames_unchanged, 18);
  EXPECT_EQ(again.frames_added + again.frames_updated + again.missing, 0);
  EXPECT_EQ(again.artifacts.unchanged, 1);
  EXPECT_EQ(again.artifacts.described, 0);
  EXPECT_EQ(count("frame", "scanned_at = availability_evidence_at AND scanned_at LIKE '2024-07-03%'"), 18);
  EXPECT_EQ(db::select<db::ScanRoot>(db())[0].scan_count, 2);
  EXPECT_NE(before, dump());

  // Once the damaged file is gone as well, a rescan opens no file at all.
  fs::remove(tree() / "2024-03-02/broken.fits");
  Counting quiet;
  scan("", {.readers = quiet.readers()});
  EXPECT_EQ(quiet.opened, 0);
}

TEST_F(ScannerTest, TouchedFileIsReadAgainAndDeletedFileIsMissingOnce) {
  three_nights();
  scan();
  const fs::path touched = tree() / "2024-03-01/M31/L/light_1.fits";
  fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
  fs::remove(tree() / "2024-03-05/bias/bias_1.fits");

  const ScanResult second = scan();
  EXPECT_EQ(second.frames_updated, 1);
  EXPECT_EQ(second.frames_unchanged, 16);
  EXPECT_EQ(second.missing, 1);
  EXPECT_EQ(frame_value("2024-03-05/bias/bias_1.fits", "availability_state"), "missing");
  const std::string evidence = frame_value("2024-03-05/bias/bias_1.fits", "availability_evidence_at");

  clock::set_source([] { return int64_t{1'720'000'000'000'000}; });
  const ScanResult third = scan();
  EXPECT_EQ(third.missing, 0);
  EXPECT_EQ(third.frames_updated, 0);
  EXPECT_EQ(frame_value("2024-03-05/bias/bias_1.fits", "availability_evidence_at"), evidence);
  EXPECT_EQ(count("frame"), 18);
}

TEST_F(ScannerTest, ChangedFileLosesItsChecksumUnlessAskedAndUnchangedKeepsIt) {
  capture("a.fits", {.object = "M31", .filter = "L"});
  capture("b.fits", {.object = "M31", .filter = "L"});
  const ScanResult first = scan("", {.compute_hashes = true});
  EXPECT_EQ(first.frames_added, 2);
  EXPECT_EQ(frame_value("a.fits", "file_hash"), platform::file_hash(tree() / "a.fits"));

  const fs::path a = tree() / "a.fits";
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(1));
  scan();
  EXPECT_EQ(frame_value("a.fits", "file_hash"), "NULL");
  EXPECT_EQ(frame_value("b.fits", "file_hash"), platform::file_hash(tree() / "b.fits"));
}

TEST_F(ScannerTest, DamagedFileIsRecordedUntilItReadsAgain) {
  capture("good.fits", {.object = "M31"});
  bytes("sub/bad.fits", std::string(3000, 'x'));
  const ScanResult first = scan();
  ASSERT_EQ(first.unreadable.size(), 1u);
  EXPECT_FALSE(first.unreadable[0].error.empty());
  const auto errors = db::select<db::ScanError>(db());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].size_bytes, 3000);
  EXPECT_EQ(errors[0].error, first.unreadable[0].error);
  EXPECT_EQ(errors[0].scan_root_id, first.scan_root_id);
  EXPECT_EQ(frame_value("sub/bad.fits", "id"), "<no frame>");

  capture("sub/bad.fits", {.object = "M31"});
  const ScanResult second = scan();
  EXPECT_TRUE(second.unreadable.empty());
  EXPECT_EQ(second.frames_added, 1);
  EXPECT_EQ(count("scan_error"), 0);
  EXPECT_TRUE(any_log(logs, "scan error cleared, the file reads again: "));
  EXPECT_TRUE(any_log(logs, "archive/sub/bad.fits"));
}

TEST_F(ScannerTest, MissingRootIsUnreachableAndChangesNoCounter) {
  capture("night/a.fits", {.object = "M31"});
  capture("night/b.fits", {.object = "M31"});
  scan();
  const db::ScanRoot before = db::select<db::ScanRoot>(db())[0];
  fs::rename(tree(), root() / "unplugged");

  const ScanResult result = scan();
  EXPECT_EQ(result.coverage, "unreachable");
  EXPECT_EQ(result.scan_root_id, before.id);
  EXPECT_EQ(result.files_seen, 0);
  db::ScanRoot after = db::select<db::ScanRoot>(db())[0];
  EXPECT_EQ(after.last_coverage_state, "unreachable");
  after.last_coverage_state = before.last_coverage_state;
  EXPECT_EQ(after, before);
  EXPECT_EQ(count("frame", "availability_state = 'present'"), 2);
  EXPECT_EQ(count("scan_tree_error"), 1);
  EXPECT_TRUE(any_log(logs, ": the folder cannot be entered: "));

  // A root never imported that cannot be entered adds nothing at all: no volume, no location, no
  // folder error; the result names the cause.
  const std::string known = dump();
  const ScanResult never = scanner::scan_folder(db(), (root() / "elsewhere").string());
  db().commit();
  EXPECT_EQ(never.coverage, "unreachable");
  EXPECT_EQ(never.scan_root_id, std::nullopt);
  EXPECT_EQ(never.unreachable_errno, ENOENT);
  EXPECT_EQ(dump(), known);
  EXPECT_EQ(count("scan_root"), 1);
  EXPECT_EQ(count("scan_tree_error", "scan_root_id IS NULL"), 0);
}

TEST_F(ScannerTest, StopDuringTheReadLeavesTheCatalogueAsItWas) {
  three_nights();
  const std::string empty = dump();
  int asked = 0;
  try {
    scan("", {.should_stop = [&] { return ++asked > 5; }});
    FAIL() << "no stop";
  } catch (const scanner::ScanStopped& stop) {
    EXPECT_EQ(stop.read(), 4);
    EXPECT_EQ(stop.total(), 19);
    EXPECT_EQ(std::string(stop.what()), "stopped after reading 4 of 19 files");
    EXPECT_EQ(scanner::stopped_result(stop).stopped_before_writing, true);
  }
  EXPECT_EQ(dump(), empty);

  scan();
  fs::remove(tree() / "2024-03-05/bias/bias_0.fits");
  capture("2024-03-09/new.fits", {.object = "M 101"});
  const std::string scanned = dump();
  int walk_asked = 0;
  EXPECT_THROW(scan("", {.walk_stop = [&] { return ++walk_asked > 3; }}), scanner::ScanStopped);
  EXPECT_THROW(scan("", {.should_stop = [&] { return true; }}), scanner::ScanStopped);
  EXPECT_EQ(dump(), scanned);
}

TEST_F(ScannerTest, OneWorkerAndEightWorkersWriteTheSameCatalogue) {
  three_nights();
  for (int i = 0; i < 40; ++i) {
    capture(cat("2024-03-07/M42/light_", i, ".fits"), {.object = "M42", .date_obs = cat("2024-03-07T22:", 10 + i, ":00"), .filter = i % 2 ? "R" : "G"});
  }
  bytes("2024-03-07/M42/zz_broken.fits", "SIMPLE");
  // The free space of the disk moves between the runs; everything else must not.
  const char* unmeasured = "UPDATE storage_location SET free_bytes = NULL";
  scan("", {.workers = 1});
  db().exec(unmeasured);
  db().commit();
  const std::string one = dump();

  fs::create_directories(root() / "second");
  auto other = db::create_db_engine(root() / "second" / "corvane.sqlite3");
  {
    db::Session session(other);
    scanner::scan_folder(session, tree().string(), {.workers = 8});
    session.exec(unmeasured);
    session.commit();
    EXPECT_EQ(dump(session), one);
  }
  other->dispose();
}

TEST_F(ScannerTest, ChosenFolderBelowAnIgnoreRuleIsRefused) {
  capture("keep/a.fits", {.object = "M31"});
  capture("skip/deep/b.fits", {.object = "M31"});
  scan();
  const auto location = db::select<db::StorageLocation>(db())[0];
  const auto keep = db::select<db::Frame>(db(), "WHERE relative_path LIKE '%keep/a.fits'")[0];
  const std::string skip_rel = keep.relative_path.substr(0, keep.relative_path.size() - std::string("keep/a.fits").size()) + "skip";
  db::IgnoredPath rule{.storage_location_id = location.id, .relative_path = skip_rel};
  db::insert(db(), rule);
  db().commit();

  const std::string before = dump();
  try {
    scan("skip/deep");
    FAIL() << "not refused";
  } catch (const scanner::IgnoredScanPathError& e) {
    EXPECT_EQ(e.relative_path(), skip_rel + "/deep");
    EXPECT_EQ(e.rule().relative_path, skip_rel);
    EXPECT_EQ(std::string(e.what()), skip_rel + "/deep");
  }
  EXPECT_EQ(dump(), before);
  // A scan of the whole tree neither walks nor judges the ignored folder.
  fs::remove_all(tree() / "skip");
  const ScanResult result = scan();
  EXPECT_EQ(result.missing, 0);
  EXPECT_EQ(frame_value("skip/deep/b.fits", "availability_state"), "present");
}

TEST_F(ScannerTest, HostileNamesAndLinksScanAndRescanCleanly) {
  const std::vector<std::string> names = {"with space/a b.fits", "quote's \"x\"/c.fits", "50% _done#?/d.fits",
                                          "Nébuleuse/é.fits",     "50X _done#?/e.fits",  "a_b/f.fits",
                                          "axb/g.fits"};
  for (const std::string& name : names) capture(name, {.object = "M31"});
  fs::create_directory_symlink(tree() / "with space", tree() / "linked folder");
  fs::create_symlink(tree() / "a_b/f.fits", tree() / "z_link.fits");
  const ScanResult first = scan();
  EXPECT_EQ(first.frames_added, 7);
  EXPECT_TRUE(first.unreadable.empty());

  // A subtree rescan narrows by a pattern holding %, _ and non-ASCII letters: every frame is
  // found again, and siblings that only match a careless pattern are left alone.
  fs::remove(tree() / "axb/g.fits");
  fs::remove(tree() / "50X _done#?/e.fits");
  for (const std::string folder : {"50% _done#?", "Nébuleuse", "a_b", "quote's \"x\""}) {
    const ScanResult again = scan(folder);
    EXPECT_EQ(again.frames_unchanged, 1) << folder;
    EXPECT_EQ(again.frames_added + again.missing, 0) << folder;
  }
  EXPECT_EQ(scan().missing, 2);
}

TEST_F(ScannerTest, SkipXisfRecordsXisfWithoutOpeningItAndFitsAsUsual) {
  capture("a.fits", {.object = "M31"});
  bytes("pi/master/masterLight.xisf", fx::xisf_bytes(fx::xisf_header_xml({{"OBJECT", "'M31'"}})));
  Counting counting;
  const ScanResult result = scan("", {.skip_xisf = true, .readers = counting.readers()});
  EXPECT_EQ(result.frames_added, 1);
  EXPECT_EQ(counting.opened, 1);
  EXPECT_EQ(result.artifacts.skipped, 1);
  const auto rows = db::select<db::PipelineArtifact>(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, "stack");
  EXPECT_GT(rows[0].file_size_bytes.value_or(0), 0);
  EXPECT_EQ(rows[0].described_at, std::nullopt);
}

TEST_F(ScannerTest, WalkOrderIsCaseFoldedAndTopDown) {
  for (const char* name : {"b.fits", "B/x.fits", "a/y.fits", "C.fits", "A.FITS", "c/z.fits"}) capture(name, {.object = "M31"});
  std::vector<std::string> seen;
  scan("", {.on_progress = [&](int64_t, int64_t, const std::string& path) { seen.push_back(path.substr(tree().string().size() + 1)); }});
  EXPECT_EQ(seen, (std::vector<std::string>{"A.FITS", "b.fits", "C.fits", "a/y.fits", "B/x.fits", "c/z.fits", "c/z.fits"}));
  const auto listed = scanner::iter_fits_files(tree());
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed.front(), tree() / "A.FITS");
}

TEST(FileHash, DigestsWholeFilesAcrossChunkBoundaries) {
  TempDir dir;
  const std::vector<std::pair<size_t, size_t>> cases = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 4}, {4096, 1000}};
  for (const auto& [size, chunk] : cases) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
    const fs::path p = dir.path() / cat("f", size);
    write_file(p, content);
    EXPECT_EQ(platform::file_hash(p, chunk), sha256_hex(content)) << size << "/" << chunk;
  }
  write_file(dir.path() / "abc", "abc");
  EXPECT_EQ(platform::file_hash(dir.path() / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THROW(platform::file_hash(dir.path() / "absent"), FileNotFoundError);
  EXPECT_THROW(platform::file_hash(dir.path()), IsADirectoryError);
  ::mkfifo((dir.path() / "pipe").c_str(), 0600);
  EXPECT_THROW(platform::file_hash(dir.path() / "pipe"), OSError);
}

}  // namespace
}  // namespace corvane::test
