// The checksum run over raw frames without a checksum: stops keep their batches, files that
// vanished or changed are left alone, a checksum written meanwhile is never overwritten.

#include "db/crud.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/ingest_fixture.hpp"
#include "platform/file_hash.hpp"
#include "util/text.hpp"

namespace corvane::test {
namespace {

using checksum_backfill::HashBackfillResult;

class ChecksumBackfillTest : public IngestTest {
 protected:
  // Numbering from 100 keeps three digits for up to 900 files, so name order equals number order.
  // The scan uses its default options, which leave file_hash empty and make every frame a
  // candidate.
  void frames(int n) {
    for (int i = 0; i < n; ++i) capture(cat("night/light_", 100 + i, ".fits"), {.object = "M31", .filter = "L"});
    scan();
  }
  std::string stored_hash(const std::string& rel) { return frame_value(rel, "file_hash"); }
};

// The stop is asked for before each file: call 31 is the first to answer true, so 30 files are
// done. Their checksums must be stored even though the run ended early.
TEST_F(ChecksumBackfillTest, StoppingAfterThirtyFilesKeepsThirty) {
  frames(40);
  int asked = 0;
  std::vector<int64_t> progress;
  const HashBackfillResult result = checksum_backfill::run(
      db(), {.on_progress = [&](int64_t i, int64_t total, const std::string&) { progress.push_back(i * 1000 + total); },
             .should_stop = [&] { return ++asked > 30; }});
  EXPECT_EQ(result, (HashBackfillResult{.total = 40, .hashed = 30, .unreachable = 0, .changed = 0, .stopped = true}));
  EXPECT_EQ(progress.size(), 30u);
  EXPECT_EQ(progress.back(), 30040);
  // Counted in the catalogue, so the result's figure is checked against what was really stored.
  EXPECT_EQ(count("frame", "file_hash IS NOT NULL"), 30);
  EXPECT_EQ(stored_hash("night/light_100.fits"), platform::file_hash(tree() / "night/light_100.fits"));
  EXPECT_EQ(stored_hash("night/light_139.fits"), "NULL");

  // A second run needs no saved position: it takes the frames that still lack a checksum, here the
  // last ten.
  const HashBackfillResult rest = checksum_backfill::run(db());
  EXPECT_EQ(rest, (HashBackfillResult{.total = 10, .hashed = 10}));
  const HashBackfillResult none = checksum_backfill::run(db());
  EXPECT_EQ(none, HashBackfillResult{});
}

TEST_F(ChecksumBackfillTest, VanishedFileIsUnreachableAndRewrittenFileChanged) {
  frames(3);
  fs::remove(tree() / "night/light_100.fits");
  // The size no longer matches the catalogued one. Storing a digest now would tie the old row to
  // new content, so the row stays empty.
  write_file(tree() / "night/light_101.fits", "rewritten with another size");
  // A folder whose name merely begins like the file must not disturb it; light_102 is hashed as
  // usual.
  fs::create_directory(tree() / "night/light_102.fits.d");
  const HashBackfillResult result = checksum_backfill::run(db());
  EXPECT_EQ(result, (HashBackfillResult{.total = 3, .hashed = 1, .unreachable = 1, .changed = 1}));
  EXPECT_EQ(stored_hash("night/light_100.fits"), "NULL");
  EXPECT_EQ(stored_hash("night/light_101.fits"), "NULL");
  EXPECT_EQ(stored_hash("night/light_102.fits"), platform::file_hash(tree() / "night/light_102.fits"));
}

// Files are read ahead on several threads in batches; every digest must still land on its own
// frame and every outcome be counted once, across batch and commit boundaries.
TEST_F(ChecksumBackfillTest, ReadAheadKeepsEachDigestWithItsFrame) {
  constexpr int N = 700;
  frames(N);
  // Removal comes first, so a file hit by both loops, such as i = 14, exists again with other
  // content and counts as changed, not as unreachable.
  for (int i = 0; i < N; i += 7) fs::remove(tree() / cat("night/light_", 100 + i, ".fits"));
  // The text is far shorter than a FITS file, which fills whole blocks of 2880 bytes, so the size
  // always differs from the catalogued one.
  for (int i = 3; i < N; i += 11) write_file(tree() / cat("night/light_", 100 + i, ".fits"), cat("other size ", i));
  int removed = 0, rewritten = 0;
  // Of 700 files, 100 are removed and 64 rewritten, with 9 in both groups. That leaves 91
  // unreachable, 64 changed and 545 hashed.
  for (int i = 0; i < N; ++i) {
    if (i % 11 == 3) {
      ++rewritten;  // written again after a removal too
    } else if (i % 7 == 0) {
      ++removed;
    }
  }
  const HashBackfillResult result = checksum_backfill::run(db());
  EXPECT_EQ(result, (HashBackfillResult{.total = N, .hashed = N - removed - rewritten, .unreachable = removed,
                                        .changed = rewritten}));
  for (int i = 0; i < N; ++i) {
    const std::string rel = cat("night/light_", 100 + i, ".fits");
    const bool kept = i % 7 != 0 && i % 11 != 3;
    // Hashes each file again on its own, so a digest stored on a neighbouring frame would show up.
    EXPECT_EQ(stored_hash(rel), kept ? platform::file_hash(tree() / rel) : "NULL") << rel;
  }
}

TEST_F(ChecksumBackfillTest, ChecksumWrittenMeanwhileIsNotOverwritten) {
  frames(2);
  const std::string target = (tree() / "night/light_101.fits").string();
  int touched = 0;
  // The hook stands in for the real hashing and lets the test change the catalogue between reading
  // a file and storing its digest.
  const HashBackfillResult result = checksum_backfill::run(
      db(), {.hash_file = [&](const fs::path& p) {
        if (p.string() == target) {
          // A rescan with checksums stores one for this frame while the run reads it.
          db().exec("UPDATE frame SET file_hash = 'from a rescan' WHERE relative_path LIKE '%night/light_101.fits'");
          db().commit();
          ++touched;
        }
        return platform::file_hash(p);
      }});
  // Proves the hook met its target; with a path that never matched, the test would not cover the
  // case.
  EXPECT_EQ(touched, 1);
  // The frame that already got a checksum is counted as changed, not as hashed.
  EXPECT_EQ(result, (HashBackfillResult{.total = 2, .hashed = 1, .changed = 1}));
  EXPECT_EQ(stored_hash("night/light_101.fits"), "from a rescan");
}

TEST_F(ChecksumBackfillTest, FileTouchedWhileHashedOrMovedRowIsChanged) {
  frames(2);
  const fs::path touched = tree() / "night/light_100.fits";
  const HashBackfillResult result = checksum_backfill::run(
      db(), {.hash_file = [&](const fs::path& p) {
        // The digest is taken before the time is moved, so it is correct for the bytes read, yet
        // the file no longer matches what was recorded about it.
        const std::string digest = platform::file_hash(p);
        if (p == touched) fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(3));
        if (p.filename() == "light_101.fits") {
          // With another mount the row now leads to a different path than the one just read, so
          // its digest may not be stored.
          db().exec("UPDATE storage_location SET last_known_mount = '/elsewhere'");
          db().commit();
        }
        return digest;
      }});
  EXPECT_EQ(result, (HashBackfillResult{.total = 2, .hashed = 0, .changed = 2}));
  EXPECT_EQ(count("frame", "file_hash IS NOT NULL"), 0);
}

TEST_F(ChecksumBackfillTest, ProcessedFramesAreNeverCandidates) {
  frames(2);
  // A processing origin marks the frame as processed, which takes it out of the candidates even
  // without a checksum.
  db().exec("UPDATE frame SET processing_origin = 'integrated' WHERE relative_path LIKE '%light_100.fits'");
  db().commit();
  const auto items = checksum_backfill::candidates(db());
  ASSERT_EQ(items.size(), 1u);
  // Candidates carry the full path, with the mount already joined on.
  EXPECT_EQ(items[0].source, (tree() / "night/light_101.fits").string());
  EXPECT_EQ(checksum_backfill::run(db()).total, 1);
  EXPECT_EQ(stored_hash("night/light_100.fits"), "NULL");
}

TEST(AbsoluteSource, JoinsTheMountUnlessThePathStandsAloneAndNeverLeavesTheVolume) {
  using checksum_backfill::absolute_source;
  // An absolute path ignores the mount, and without a mount a relative path stays as it is. In the
  // last case the first .. only cancels a, while the second would climb above the mount, so there
  // is no result.
  EXPECT_EQ(absolute_source("a/b.fits", "/media/astro"), "/media/astro/a/b.fits");
  EXPECT_EQ(absolute_source("/abs/b.fits", "/media/astro"), "/abs/b.fits");
  EXPECT_EQ(absolute_source("a/b.fits", std::nullopt), "a/b.fits");
  EXPECT_EQ(absolute_source("a/../../etc/passwd", "/media/astro"), std::nullopt);
}

}  // namespace
}  // namespace corvane::test
